/*
 * Shows a bell that asks the server for notifications on a timer, counts them on a badge and lists
 * them in a popup when clicked. Each timer tick starts at most one poll; its reply goes through
 * apply(), which replaces the stored list, redraws the badge and emits a signal. The popup is
 * built from that stored list, so opening it sends no request. Choosing an entry reads the list
 * again to find the ticket to open. The poll is a coroutine that can outlive the widget, so it
 * reaches the widget through a QPointer.
 */
#include "views/shell/notifications_widget.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/logging.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"
#include "views/common/app_colors.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/visits/home_helpers.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using app_bar_detail::passiveLabel;
using app_bar_detail::textFont;

namespace {

// The count on a round badge in the error colour; the text takes its colour by role.
class Badge : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override {
        {
            // The inner scope ends this painter before QLabel paints the text, since only one
            // painter may be active on a widget at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme_roles::color(theme_roles::Color::Error));
            painter.drawEllipse(QRectF(rect()));
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

// ---- NotificationsWidget

NotificationsWidget::NotificationsWidget(ApiServices &api, LocalDatas &local, QWidget *parent)
    : QWidget(parent), mApi(api), mLocal(local) {
    setObjectName(QStringLiteral("notifications"));
    setFixedSize(50, 50);

    mBell = new QToolButton(this);
    mBell->setObjectName(QStringLiteral("bell"));
    mBell->setToolTip(QStringLiteral("Notifications"));
    mBell->setGeometry(0, 0, 50, 50);
    mBell->setIcon(
        icons::icon(icons::IconName::Notifications, icons::ThemeRole::Primary, QSize(30, 30), this));
    mBell->setIconSize(QSize(30, 30));
    mBell->setAutoRaise(true);
    mBell->setCursor(Qt::PointingHandCursor);
    theme_roles::setRole(mBell, "bareTool");
    connect(mBell, &QToolButton::clicked, this, &NotificationsWidget::openMenu);

    mBadge = new Badge(this);
    mBadge->setObjectName(QStringLiteral("badge"));
    theme_roles::setRole(mBadge, "lightText");
    mBadge->setAlignment(Qt::AlignCenter);
    // The badge overlaps the bell, so presses on it must fall through to the button for the menu
    // to open there too.
    mBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    mBadge->hide();

    // The first tick comes one period after the bell appears.
    timer.setInterval(std::max(1, delays::ms(pollPeriod)));
    connect(&timer, &QTimer::timeout, this, &NotificationsWidget::tick);
    timer.start();
}

NotificationsWidget::~NotificationsWidget() {
    timer.stop();
}

std::optional<QString> NotificationsWidget::ticketNumberOf(const QString &text) {
    // The lookahead refuses a longer run of digits instead of cutting it short: "ticket #41" gives
    // "41", while # followed by 19 digits gives no match. Eighteen digits always fit a signed
    // 64-bit integer. Only the first match in the text counts.
    static const QRegularExpression number(QStringLiteral("#(\\d{1,18})(?!\\d)"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// Zero or less gives an empty text, 99 gives "99" and 100 gives "99+".
QString NotificationsWidget::badgeText(int count) {
    if (count <= 0)
        return QString();
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

void NotificationsWidget::tick() {
    // A slow server must not pile up requests: the next poll waits for the one under way.
    if (mPolling)
        return;
    detached(poll(QPointer<NotificationsWidget>(this)), "notifications poll");
}

QCoro::Task<> NotificationsWidget::poll(QPointer<NotificationsWidget> self) {
    if (!self)
        co_return;
    // Set before the first suspension, so a tick that fires while the request is out sees it and
    // returns.
    self->mPolling = true;
    // Taken before the request: the bell may be gone when it returns, its messages not.
    LocalDatas &local = self->mLocal;
    const QList<NotificationsModel> list =
        outcome_messages::shown(local, co_await self->mApi.getNotification());
    // The bell may have gone with its screen while the request was out.
    if (!self)
        co_return;
    self->mPolling = false;
    self->apply(list);
    // Slots connected to notificationsChanged() run inside apply() and may delete the widget, so
    // the pointer is tested again before the second signal.
    if (self)
        Q_EMIT self->polled();
}

void NotificationsWidget::apply(const QList<NotificationsModel> &list) {
    // The list is judged by its length only.
    if (list.size() == mNotifications.size())
        return;
    mNotifications = list;
    mCount = int(list.size());
    DevDebugExtension::toLog(QStringLiteral("new notification recevied"));
    showBadge();
    Q_EMIT notificationsChanged();
}

void NotificationsWidget::showBadge() {
    if (mCount == 0) {
        mBadge->hide();
        return;
    }
    const QString label = badgeText(mCount);
    const QFont font = textFont(mCount > 99 ? 8 : 12);
    const QFontMetrics metrics(font);
    // The larger of text width and height sets both sides, which keeps the ellipse a circle. With
    // a height of 15 and a text 8 wide, the diameter is 15 + 10 = 25.
    const int diameter = std::max(metrics.horizontalAdvance(label), metrics.height()) + 10;
    mBadge->setFont(font);
    mBadge->setText(label);
    mBadge->setFixedSize(diameter, diameter);
    // A single digit sits 5 pixels in from the right edge, longer labels touch it. In the 50 pixel
    // widget a badge of 25 showing one digit starts at x = 50 - 5 - 25 = 20.
    const int right = mCount < 10 ? 5 : 0;
    mBadge->move(width() - right - diameter, 0);
    mBadge->show();
    mBadge->raise();
}

void NotificationsWidget::openMenu() {
    if (mNotifications.isEmpty() || mMenu)
        return;
    auto *popup = new AppBarPopup(300, 500, this);
    popup->setObjectName(QStringLiteral("notificationsMenu"));
    const QColor stripe = ColorExtenstion::getOpacity(AppColors::greyColor, 0.2);
    for (int i = 0; i < mNotifications.size(); ++i) {
        // The id, turned into text, is the entry's key: chosen() hands it back and the handler
        // below looks the notification up by it.
        const NotificationsModel &n = mNotifications[i];
        // Every second entry on grey.
        AppBarMenuEntry *entry =
            popup->addEntry(QString::number(n.id), i % 2 == 1 ? stripe : QColor(Qt::transparent));
        auto *column = new QVBoxLayout(entry);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(2);
        QLabel *text = passiveLabel(entry);
        text->setObjectName(QStringLiteral("notifyTxt"));
        text->setText(n.notifyTxt);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        text->setFont(textFont(14));
        theme_roles::setRole(text, "text");
        QLabel *by = passiveLabel(entry);
        by->setObjectName(QStringLiteral("senderAndDate"));
        by->setText(n.sendername + QLatin1Char(' ') + DateTypes::toShownMoment(n.posteddate));
        by->setTextFormat(Qt::PlainText);
        by->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        by->setFont(textFont(11));
        theme_roles::setRole(by, "text");
        column->addWidget(text);
        column->addWidget(by);
    }
    // The ticket list, with the thread of the ticket the entry names ("... ticket #41") opened.
    connect(popup, &AppBarPopup::chosen, this, [this](const QString &id) {
        // Stays invalid when the text names no ticket, or when a poll has replaced the list since
        // the menu opened and the id is gone; the ticket list is then pushed without a ticket.
        QVariant ticket;
        for (const NotificationsModel &n : std::as_const(mNotifications))
            if (QString::number(n.id) == id)
                if (const std::optional<QString> number = ticketNumberOf(n.notifyTxt))
                    ticket = *number;
        // The callback may run after the bell is gone, so it holds a guarded pointer and then does
        // nothing.
        const QPointer<NotificationsWidget> self(this);
        home_screen::leaveRunningVisitThen(this, [self, ticket] {
            if (self)
                ContextExtension::navigationPush(self, QStringLiteral("/tickets_screen"), ticket);
        });
    });
    mMenu = popup;
    popup->open(mapToGlobal(QPoint(0, height())));
}
