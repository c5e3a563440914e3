/*
 * Draws a rounded text pill and runs a countdown that gives way to a child widget when it reaches
 * zero. Each timer tick lowers the remaining seconds and passes them to publish(), which switches
 * between label and child and emits the value. A left click released on the shown child restarts
 * the countdown and then calls the resend callback.
 */
#include "views/account/expiry_timer.h"

#include "base/common/delays.h"
#include "services/common/local_datas.h"
#include "views/common/app_colors.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>

#include <algorithm>

using namespace std::chrono_literals;

namespace {
QFont letterSpaced(int pixels) {
    QFont font = theme_roles::font(pixels);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}
} // namespace

// --- ResendPill ---

ResendPill::ResendPill(Fill how, const QString &text, QWidget *parent)
    : QWidget(parent), fill(how), mLabel(new QLabel(text, this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 16, 6);
    mLabel->setObjectName(QStringLiteral("text"));
    mLabel->setFont(letterSpaced(14));
    mLabel->setAlignment(Qt::AlignCenter);
    theme_roles::setRole(mLabel, "lightText");
    layout->addWidget(mLabel);
    setCursor(Qt::PointingHandCursor);
}

QString ResendPill::text() const {
    return mLabel->text();
}

void ResendPill::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF box = QRectF(rect());
    if (fill == Fill::Gradient)
        painter.setBrush(widgets::appGradient(box));
    else
        painter.setBrush(theme_roles::color(theme_roles::Color::PrimaryFill, ThemeDatas::of(this)));
    // A pill 30 high gets radius 15, so its ends are half circles; above a height of 50 the radius
    // stays at 25.
    const double radius = std::min(25.0, box.height() / 2);
    painter.drawRoundedRect(box, radius, radius);
}

// --- ExpiryTimer ---

ExpiryTimer::ExpiryTimer(QWidget *childControl, int total, std::function<void()> resend, QWidget *parent)
    : QWidget(parent), child(childControl), seconds(total), onResend(std::move(resend)),
      mTimer(new QTimer(this)), mStack(new QStackedLayout(this)), mLabel(new QLabel(this)), mRemaining(total),
      mShown(total) {
    mStack->setContentsMargins(0, 0, 0, 0);
    mLabel->setObjectName(QStringLiteral("countdown"));
    mLabel->setAlignment(Qt::AlignCenter);
    mLabel->setFont(LocalDatas::deviceFontStyle());
    theme_roles::setRole(mLabel, "text");
    mStack->addWidget(mLabel);
    // Without a child the label is the only page, and publish() clears its text at zero instead of
    // switching.
    if (child)
        mStack->addWidget(child);

    connect(mTimer, &QTimer::timeout, this, &ExpiryTimer::tick);
    // Starting the timer shows nothing by itself, so the full time is published right after it
    // rather than one tick later.
    restart();
    publish(mRemaining);
}

ExpiryTimer::~ExpiryTimer() {
    mTimer->stop();
}

// For 65 this gives " 1:05": 65 / 60 is 1, and the remainder 5 is padded to two digits. Minutes
// are not padded, and the leading space is part of the text.
QString ExpiryTimer::countdownText(int value) {
    return QStringLiteral(" %1:%2").arg(value / 60).arg(value % 60, 2, 10, QLatin1Char('0'));
}

QString ExpiryTimer::text() const {
    return showsChild() ? QString() : mLabel->text();
}

bool ExpiryTimer::isRunning() const {
    return mTimer->isActive();
}

// Starting a running QTimer begins its interval anew. The lower bound of 1 ms matters because an
// interval of 0 would fire on every pass of the event loop.
void ExpiryTimer::restart() {
    mRemaining = seconds;
    // One timer only: a restart while the last tick is still due must not make it count twice.
    mTimer->start(std::max(1, delays::ms(1s)));
}

void ExpiryTimer::tick() {
    // The timer stops one tick after zero is first published. From 2 the ticks publish 1, 0 and 0
    // again, so listeners must accept a repeated zero, and isRunning() is still true between the
    // two.
    if (mRemaining < 1) {
        publish(0);
        mTimer->stop();
        return;
    }
    --mRemaining;
    publish(mRemaining);
}

// Both the ticks and a restart come through here, so the visible page and the emitted value agree.
void ExpiryTimer::publish(int value) {
    mShown = value;
    if (value >= 1) {
        mLabel->setText(countdownText(value));
        mStack->setCurrentWidget(mLabel);
    } else if (child) {
        mStack->setCurrentWidget(child);
    } else {
        mLabel->clear();
    }
    Q_EMIT published(value);
}

void ExpiryTimer::mousePressEvent(QMouseEvent *event) {
    // The press is taken while the child shows, so that the release comes back here.
    if (event->button() == Qt::LeftButton && showsChild())
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void ExpiryTimer::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the widget does not count, so a press can be cancelled by dragging away.
    // While the countdown shows, clicks go to the base class.
    if (event->button() != Qt::LeftButton || !showsChild() || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    restart();
    // The new countdown shows at once, so a second tap cannot ask for another code straight away.
    publish(mRemaining);
    // A copy: asking for a new code may take this countdown off the screen.
    const std::function<void()> callback = onResend;
    // An empty std::function throws when called, hence the test. The call comes last because this
    // widget may be gone when it returns, so no member may be used after it.
    if (callback)
        callback();
}
