/*
 * Builds the bar at the top of the window: logo, offline notice, notification bell, and the
 * provider's name and picture, which open a menu. Outside changes arrive as signals: the network
 * checker drives setOnline, the details bloc refreshProfile and the theme bloc applyTheme, while
 * show and resize events run applySizes. The bell polls on its own timer, and both menus are
 * AppBarPopup windows that report the chosen value by signal and delete themselves on closing. The
 * coroutines poll, loadPicture and signOut can outlive their widget, so they hold guarded pointers
 * and test them again after waiting.
 */
#include "Utils/custom_app_bar.h"

#include "Bloc/details/details_bloc.h"
#include "Bloc/theme/theme_bloc.h"
#include "Services/api_services.h"
#include "Services/dio_services.h"
#include "Services/hive_services.h"
#include "Services/local_auth_services.h"
#include "Services/local_datas.h"
#include "Utils/app_colors.h"
#include "Utils/dev_debug_extension.h"
#include "Utils/extensions.h"
#include "Utils/network_connection_checker.h"
#include "Utils/sizes.h"
#include "Utils/theme_data.h"
#include "Utils/widgets.h"
#include "platform/delays.h"
#include "platform/logging.h"
#include "platform/navigator.h"
#include "platform/recorder.h"
#include "platform/service_locator.h"

#include <QApplication>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cmath>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE cannot be used inside one. The
// static local makes the registration run once per process, however many bars are built.
static void initAppBarAssets() {
    static const bool done = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

using namespace std::chrono_literals;

// The CustomAppBar constructor calls initAppBarAssets before it loads either of these paths; code
// that loads them earlier has to do the same.
const QString logoPath = QStringLiteral(":/assets/logo/logo.png");
const QString accountPath = QStringLiteral(":/assets/others/account.png");
const QString offlineText = QStringLiteral("You are offline!");
const QColor badgeRed = app_colors_detail::argb(0xFFF44336);

// A profile picture larger than this is not worth the memory of a 40-pixel avatar.
constexpr qint64 maxPictureBytes = 10 * 1024 * 1024;
// Counts time without progress rather than total time: the transfer is aborted when no bytes move
// for this long, so a slow but steady download goes on.
constexpr int pictureTimeoutMs = 30000;

// The size is held at 1 or more because QFont rejects a pixel size of zero or less.
QFont textFont(int pixels, int weight = QFont::Normal) {
    QFont font = LocalDatas::deviceFontStyle();
    font.setPixelSize(std::max(1, pixels));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Writes a colour for a Qt style sheet with its alpha in the 0 to 255 range, so opaque red 244,
// 67, 54 becomes rgba(244, 67, 54, 255).
QString css(const QColor &c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

ServiceLocator &locator() {
    return get_it_bindings::getIt();
}

// ---- the menu icons, painted on a 24-unit grid

enum class Icon { Person, Ticket, Feedback, Password, Exit, Notifications };

// Every shape below uses coordinates from 0 to 24, and the painter's scale fits them to the
// requested size: at 30 pixels the factor is 1.25, so the middle, 12, lands on pixel 15. The size
// is held at 1 or more because a painter cannot work on an empty pixmap. Filled shapes use the
// brush set here; the outlined ones replace it with a pen.
QPixmap icon(Icon kind, int size, const QColor &color) {
    QPixmap pixmap(std::max(1, size), std::max(1, size));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixmap.width() / 24.0, pixmap.height() / 24.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    switch (kind) {
    case Icon::Person: {
        painter.drawEllipse(QPointF(12, 8), 4, 4);
        QPainterPath body;
        body.moveTo(4, 20);
        body.lineTo(4, 18);
        body.cubicTo(4, 15.3, 9.3, 14, 12, 14);
        body.cubicTo(14.7, 14, 20, 15.3, 20, 18);
        body.lineTo(20, 20);
        body.closeSubpath();
        painter.drawPath(body);
        break;
    }
    // The half circles at both sides and the three slots are subtracted from the body rather than
    // painted over it, so whatever lies behind the icon shows through them. The slots are 2.2 high
    // and start every 3.5 units, which leaves gaps of 1.3.
    case Icon::Ticket: {
        QPainterPath ticket;
        ticket.addRoundedRect(QRectF(2, 5, 20, 14), 1.5, 1.5);
        QPainterPath notches;
        notches.addEllipse(QPointF(2, 12), 2.2, 2.2);
        notches.addEllipse(QPointF(22, 12), 2.2, 2.2);
        for (double y : {7.0, 10.5, 14.0})
            notches.addRect(QRectF(14.2, y, 1.6, 2.2));
        painter.drawPath(ticket.subtracted(notches));
        break;
    }
    // Bubble and tail overlap between y = 15 and y = 17. They are united first because a path
    // simply holding both would leave that overlap unfilled under the default fill rule; the
    // exclamation mark is then cut out of the joined shape.
    case Icon::Feedback: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(2, 2, 20, 15), 2, 2);
        QPainterPath tail;
        tail.moveTo(2, 15);
        tail.lineTo(2, 22);
        tail.lineTo(7, 17);
        tail.closeSubpath();
        QPainterPath mark;
        mark.addRect(QRectF(11, 5, 2, 6));
        mark.addRect(QRectF(11, 12.5, 2, 2));
        painter.drawPath(bubble.united(tail).subtracted(mark));
        break;
    }
    // Three asterisks over a line. Each one is three strokes through its centre, reaching 2.6
    // units either way: at 90 degrees the offset is (0, 2.6), so the stroke runs from y = 7.4 to y
    // = 12.6.
    case Icon::Password: {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
        for (double x : {5.0, 12.0, 19.0}) {
            for (double angle : {90.0, 30.0, 150.0}) {
                const double r = qDegreesToRadians(angle);
                const QPointF d(2.6 * std::cos(r), 2.6 * std::sin(r));
                painter.drawLine(QPointF(x, 10) - d, QPointF(x, 10) + d);
            }
        }
        painter.drawLine(QPointF(2.5, 18), QPointF(21.5, 18));
        break;
    }
    case Icon::Exit:
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(
            QPolygonF({QPointF(12, 3.5), QPointF(4, 3.5), QPointF(4, 20.5), QPointF(12, 20.5)}));
        painter.drawLine(QPointF(9, 12), QPointF(21, 12));
        painter.drawPolyline(QPolygonF({QPointF(17, 8), QPointF(21, 12), QPointF(17, 16)}));
        break;
    case Icon::Notifications: {
        QPainterPath bell;
        bell.moveTo(12, 3);
        bell.cubicTo(8.2, 3, 6, 6, 6, 10);
        bell.lineTo(6, 15.5);
        bell.lineTo(4, 17.5);
        bell.lineTo(4, 18.5);
        bell.lineTo(20, 18.5);
        bell.lineTo(20, 17.5);
        bell.lineTo(18, 15.5);
        bell.lineTo(18, 10);
        bell.cubicTo(18, 6, 15.8, 3, 12, 3);
        bell.closeSubpath();
        bell.addEllipse(QPointF(12, 20.3), 2, 2);
        bell.addEllipse(QPointF(12, 2.8), 1.3, 1.3);
        painter.drawPath(bell);
        break;
    }
    }
    return pixmap;
}

// Maps a menu value to its icon. Logout has no test of its own and gets Exit as the fallback, and
// so would a new menu value that is not added here.
Icon iconOf(const QString &value) {
    if (value == QLatin1String("profile"))
        return Icon::Person;
    if (value == QLatin1String("tickets"))
        return Icon::Ticket;
    if (value == QLatin1String("feedback"))
        return Icon::Feedback;
    if (value == QLatin1String("change_passcode"))
        return Icon::Password;
    return Icon::Exit;
}

QLabel *passiveLabel(QWidget *parent) {
    auto *label = new QLabel(parent);
    // Presses belong to the entry around it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The opening curve: slow at first, then straight on to the end.
QEasingCurve easeInToLinear() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // A Bezier easing curve has to end at (1, 1), so only the first two points, the control
    // points, shape it.
    curve.addCubicBezierSegment(QPointF(0.67, 0.03), QPointF(0.65, 0.09), QPointF(1.0, 1.0));
    return curve;
}

// The profile pictures go through the client's one HTTP manager, which lives for the process.
QNetworkAccessManager &pictureClient() {
    if (locator().isRegistered<DioServices>())
        return locator().get<DioServices>().dio();
    // Used when no DioServices is registered. It is made once, on first need, and belongs to the
    // application object, which deletes it on the way out; a plain static object would be
    // destroyed only after the application is gone.
    static QNetworkAccessManager *fallback = new QNetworkAccessManager(QCoreApplication::instance());
    return *fallback;
}

} // namespace

// ---- AppBarMenuEntry

AppBarMenuEntry::AppBarMenuEntry(QString value, QColor background, QWidget *parent)
    : QAbstractButton(parent), value(std::move(value)), background(std::move(background)) {
    setObjectName(QStringLiteral("menuEntry"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint the entry when the pointer enters or leaves, which paintEvent relies on for
    // its highlight.
    setAttribute(Qt::WA_Hover);
}

// Paints the whole face, since QAbstractButton draws nothing itself. Pointer, keyboard focus and
// press share one highlight, laid over the entry's own background so that a striped entry keeps
// its stripe colour underneath.
void AppBarMenuEntry::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), background);
    if (underMouse() || hasFocus() || isDown())
        painter.fillRect(rect(), ThemeDatas::of(this).hoverColor);
}

// The entry has no text of its own, so its size comes from the layout the caller puts inside it.
// AppBarPopup::open measures the popup through these hints.
QSize AppBarMenuEntry::sizeHint() const {
    return layout() ? layout()->totalSizeHint() : QAbstractButton::sizeHint();
}

// ---- AppBarPopup

AppBarPopup::AppBarPopup(int minimumWidth, std::optional<int> maximumHeight, QWidget *owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      mMaximumHeight(maximumHeight) {
    setObjectName(QStringLiteral("appBarPopup"));
    // Closing deletes the popup, whether by fadeOut or by a click outside, which closes a
    // Qt::Popup window. A pointer to it that is kept across an emitted signal must therefore be
    // guarded, as in choose.
    setAttribute(Qt::WA_DeleteOnClose);
    // The window itself stays see-through, so that while mContent fades, what lies behind the
    // popup shows and not an opaque rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumWidth(minimumWidth);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    mContent = new QWidget(this);
    mContent->setObjectName(QStringLiteral("popupContent"));
    mContent->setAutoFillBackground(true);
    QPalette pal = mContent->palette();
    pal.setColor(QPalette::Window, ThemeDatas::of(owner).scaffoldBackground);
    mContent->setPalette(pal);
    outer->addWidget(mContent);

    auto *contentLayout = new QVBoxLayout(mContent);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(mContent);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the entry list follow the popup's width, so long text wraps and only the height is left
    // to scroll.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("popupEntries"));
    list->setAutoFillBackground(false);
    mColumn = new QVBoxLayout(list);
    mColumn->setContentsMargins(0, 8, 0, 8);
    mColumn->setSpacing(0);
    scroll->setWidget(list);
    contentLayout->addWidget(scroll);

    // The effect sits on the content and starts at zero; open and fadeOut change it through the
    // one shared animation, whose values are passed on below.
    mFade = new QGraphicsOpacityEffect(mContent);
    mFade->setOpacity(0.0);
    mContent->setGraphicsEffect(mFade);
    mAnimation = new QVariantAnimation(this);
    connect(mAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { mFade->setOpacity(value.toDouble()); });
}

// Returns an empty entry for the caller to lay out. Entries must be added and filled before open,
// which measures them once and sets the popup's size. The value is captured by the click handler
// and comes back unchanged through the chosen signal.
AppBarMenuEntry *AppBarPopup::addEntry(const QString &value, QColor background) {
    auto *entry = new AppBarMenuEntry(value, std::move(background), mColumn->parentWidget());
    mColumn->addWidget(entry);
    mEntries.append(entry);
    connect(entry, &QAbstractButton::clicked, this, [this, value] { choose(value); });
    return entry;
}

double AppBarPopup::opacity() const {
    return mFade->opacity();
}

// Sizes the popup from its entries, moves it inside the owner's window, shows it and fades it in.
// The width is settled first because wrapped text gives its height only for a known width. With a
// minimum width of 300 and a hint of 220 the popup is 300 wide; 700 pixels of entries under a
// limit of 500 give a height of 500, and the rest scrolls.
void AppBarPopup::open(QPoint globalTopLeft) {
    QWidget *list = mColumn->parentWidget();
    const int width = std::max(minimumWidth(), list->sizeHint().width());
    int height = list->hasHeightForWidth() ? list->heightForWidth(width) : list->sizeHint().height();
    if (mMaximumHeight)
        height = std::min(height, *mMaximumHeight);
    resize(width, height);

    // Kept inside the window it belongs to.
    if (QWidget *owner = parentWidget()) {
        const QWidget *window = owner->window();
        const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
        // Keeps the upper bound from dropping below the lower one, which std::clamp does not
        // allow. In a window 800 wide starting at 100, a 300-wide popup has lastX = 600, so an x
        // of 750 becomes 600. If the window is only 200 wide, 100 + 200 - 300 gives 0 and lastX is
        // raised to 100: the popup then starts at the window's left edge.
        const int lastX = std::max(area.left(), area.left() + area.width() - width);
        const int lastY = std::max(area.top(), area.top() + area.height() - height);
        globalTopLeft.setX(std::clamp(globalTopLeft.x(), area.left(), lastX));
        globalTopLeft.setY(std::clamp(globalTopLeft.y(), area.top(), lastY));
    }
    move(globalTopLeft);
    show();

    mAnimation->stop();
    mAnimation->setStartValue(0.0);
    mAnimation->setEndValue(1.0);
    mAnimation->setEasingCurve(easeInToLinear());
    mAnimation->setDuration(std::max(1, delays::ms(transitionDuration)));
    mAnimation->start();
}

// Turns a right edge into the left edge that open expects, so the width has to be worked out by
// the same formula as there. With the right edge at 900 and a width of 180 the popup starts at
// 720, unless open then moves it to stay inside the window.
void AppBarPopup::openRightAligned(QPoint globalTopRight) {
    QWidget *list = mColumn->parentWidget();
    const int width = std::max(minimumWidth(), list->sizeHint().width());
    open(QPoint(globalTopRight.x() - width, globalTopRight.y()));
}

// mClosing lets one choice through; a second click during the fade is ignored. The signal goes out
// before the fade starts, and a receiver may destroy the popup by replacing the screen that owns
// it, so self is tested before any further member is used.
void AppBarPopup::choose(const QString &value) {
    if (mClosing)
        return;
    mClosing = true;
    const QPointer<AppBarPopup> self(this);
    Q_EMIT chosen(value);
    if (self)
        fadeOut();
}

// Starts from the present opacity, so an entry chosen while the popup is still at 0.4 fades from
// 0.4 to 0 without a jump to full. Mouse input is switched off for the fade.
void AppBarPopup::fadeOut() {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    mAnimation->stop();
    mAnimation->setStartValue(mFade->opacity());
    mAnimation->setEndValue(0.0);
    mAnimation->setEasingCurve(QEasingCurve::InSine);
    mAnimation->setDuration(std::max(1, delays::ms(transitionDuration)));
    // Closing waits for the end of the fade, because close also deletes the popup together with
    // its animation.
    connect(mAnimation, &QVariantAnimation::finished, this, &QWidget::close, Qt::SingleShotConnection);
    mAnimation->start();
}

// ---- MyBlinkingButton

MyBlinkingButton::MyBlinkingButton(QString text, QColor color, QWidget *parent)
    : QWidget(parent), text(std::move(text)), color(std::move(color)) {
    setObjectName(QStringLiteral("offlineNotice"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The constructor's parameter hides the member of the same name and was already moved from in
    // the initialiser list, so the text has to be read through this; the same holds for the colour
    // below.
    mButton = new QPushButton(this->text, this);
    mButton->setObjectName(QStringLiteral("offlineNoticeButton"));
    mButton->setFlat(true);
    mButton->setFocusPolicy(Qt::NoFocus);
    mButton->setFont(textFont(14, QFont::Medium));
    mButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background-color: %1; border: none;"
                                          " border-radius: 4px; padding: 8px 16px; }")
                               .arg(css(this->color)));
    // Pressing it does nothing: it only tells.
    layout->addWidget(mButton);

    // Starts fully transparent: the notice cannot be seen until showEvent starts the animation
    // that raises the opacity.
    mEffect = new QGraphicsOpacityEffect(this);
    mEffect->setOpacity(0.0);
    setGraphicsEffect(mEffect);
}

double MyBlinkingButton::opacity() const {
    return mEffect->opacity();
}

bool MyBlinkingButton::isBlinking() const {
    return animationController && animationController->state() == QAbstractAnimation::Running;
}

// Starts the blinking whenever the notice appears, so callers only need to change its visibility.
// A show event that comes while the animation is running leaves it alone, so the rhythm is not
// broken; one that has stopped is replaced by a new one.
void MyBlinkingButton::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (isBlinking())
        return;
    delete animationController;
    animationController = new QVariantAnimation(this);
    // Up over one half period, down over the next, for as long as it is shown.
    animationController->setStartValue(0.0);
    animationController->setKeyValueAt(0.5, 1.0);
    animationController->setEndValue(0.0);
    // One loop holds both halves: a half period of 500 ms gives a 1000 ms loop that reaches full
    // opacity at 500. The lower limit of 2 leaves at least one millisecond for each half.
    animationController->setDuration(std::max(2, 2 * delays::ms(halfPeriod)));
    animationController->setLoopCount(-1);
    connect(animationController, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { mEffect->setOpacity(value.toDouble()); });
    animationController->start();
}

// Drops the animation so that a hidden notice costs no timer ticks. The pointer must be cleared as
// well, because isBlinking and the next showEvent both read it.
void MyBlinkingButton::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    delete animationController;
    animationController = nullptr;
    mEffect->setOpacity(0.0);
}

// ---- NotificationsWidget

NotificationsWidget::NotificationsWidget(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("notifications"));
    setFixedSize(50, 50);

    mBell = new QToolButton(this);
    mBell->setObjectName(QStringLiteral("bell"));
    mBell->setToolTip(QStringLiteral("Notifications"));
    mBell->setGeometry(0, 0, 50, 50);
    mBell->setIcon(QIcon(icon(Icon::Notifications, 30, ThemeDatas::of(this).primaryColor)));
    mBell->setIconSize(QSize(30, 30));
    mBell->setAutoRaise(true);
    mBell->setCursor(Qt::PointingHandCursor);
    mBell->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(mBell, &QToolButton::clicked, this, &NotificationsWidget::openMenu);

    mBadge = new QLabel(this);
    mBadge->setObjectName(QStringLiteral("badge"));
    mBadge->setAlignment(Qt::AlignCenter);
    // The badge lies over a corner of the bell; without this it would swallow clicks meant for the
    // button.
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

// Zero or less gives an empty text, 7 gives 7, 99 is still written out and 100 becomes 99+.
QString NotificationsWidget::badgeText(int count) {
    if (count <= 0)
        return QString();
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

void NotificationsWidget::tick() {
    // A slow server must not pile up requests: the next poll waits for the one under way.
    if (mPolling)
        return;
    // A QCoro task starts running when it is called and goes on after the task object is dropped,
    // so nothing has to hold it. The guarded pointer covers the case where the bell is destroyed
    // in the meantime.
    auto task = poll(QPointer<NotificationsWidget>(this));
    Q_UNUSED(task);
}

QCoro::Task<> NotificationsWidget::poll(QPointer<NotificationsWidget> self) {
    if (!self || !locator().isRegistered<ApiServices>())
        co_return;
    // Set only after the early return above and before the wait: tick reads it to skip a poll
    // while this one is out, so a path that left it set would end polling for good.
    self->mPolling = true;
    QList<NotificationsModel> list;
    try {
        list = co_await locator().get<ApiServices>().getNotification();
    } catch (const std::exception &e) {
        qCDebug(klvrDev).noquote() << "notification poll failed =>" << e.what();
    }
    // The bell may have gone with its screen while the request was out.
    if (!self)
        co_return;
    self->mPolling = false;
    self->apply(list);
    // Tested once more because apply emits notificationsChanged, and a receiver of that signal
    // could have destroyed the bell.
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
    // Reads mCount, so it has to come after the count has been updated.
    showBadge();
    Q_EMIT notificationsChanged();
}

// Draws the count in a circle wide enough for the larger of the text's width and height, plus 10.
// A digit 7 wide and 14 high gives a diameter of 24 and a corner radius of 12; with the 5-pixel
// margin for single digits the badge starts at 50 - 5 - 24 = 21. From 10 up the margin goes, and
// 99+ takes a smaller font to keep the circle small.
void NotificationsWidget::showBadge() {
    if (mCount == 0) {
        mBadge->hide();
        return;
    }
    const QString label = badgeText(mCount);
    const QFont font = textFont(mCount > 99 ? 8 : 12);
    const QFontMetrics metrics(font);
    const int diameter = std::max(metrics.horizontalAdvance(label), metrics.height()) + 10;
    mBadge->setFont(font);
    mBadge->setText(label);
    mBadge->setFixedSize(diameter, diameter);
    mBadge->setStyleSheet(
        QStringLiteral("QLabel { color: white; background-color: %1; border-radius: %2px; }")
            .arg(css(badgeRed))
            .arg(diameter / 2));
    const int right = mCount < 10 ? 5 : 0;
    mBadge->move(width() - right - diameter, 0);
    mBadge->show();
    mBadge->raise();
}

// Does nothing without notifications or while a menu is already up. The popup is filled from the
// list as it stands now, so a poll that finishes while the menu is open changes the badge but not
// the entries on show.
void NotificationsWidget::openMenu() {
    if (mNotifications.isEmpty() || mMenu)
        return;
    const AppTheme &theme = ThemeDatas::of(this);
    auto *popup = new AppBarPopup(300, 500, this);
    popup->setObjectName(QStringLiteral("notificationsMenu"));
    const QColor stripe = ColorExtenstion::getOpacity(AppColors::greyColor, 0.2);
    for (int i = 0; i < mNotifications.size(); ++i) {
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
        // The text comes from the server; without this QLabel would guess the format and could
        // render markup in it as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        text->setFont(textFont(14));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(css(theme.secondaryHeaderColor)));
        QLabel *by = passiveLabel(entry);
        by->setObjectName(QStringLiteral("senderAndDate"));
        by->setText(n.sendername + QLatin1Char(' ') + n.posteddate);
        by->setTextFormat(Qt::PlainText);
        by->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        by->setFont(textFont(11));
        by->setStyleSheet(QStringLiteral("color: %1;").arg(css(theme.secondaryHeaderColor)));
        column->addWidget(text);
        column->addWidget(by);
    }
    // Whichever entry is chosen, the ticket list shows it.
    connect(popup, &AppBarPopup::chosen, this, [this](const QString &) {
        ContextExtension::navigationPush(this, QStringLiteral("/tickets_screen"));
    });
    mMenu = popup;
    // Opens just below the bell, left edges aligned. Near the right side of the window open moves
    // it back: in a window 1000 wide the 300-wide menu starts no further right than 700.
    popup->open(mapToGlobal(QPoint(0, height())));
}

// ---- CustomAppBar

namespace {
// A flat button sized by the face laid out inside it rather than by a text of its own.
class FaceButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override { return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint(); }
    // Without this the minimum would come from the button's own empty text, and a narrow row could
    // squeeze the name and picture below the size they need.
    QSize minimumSizeHint() const override {
        return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint();
    }
};
} // namespace

// The provider's picture in a circle, with the online dot at its lower right.
class CustomAppBar::Avatar : public QWidget {
public:
    explicit Avatar(QWidget *parent) : QWidget(parent), mDefault(accountPath) {
        setObjectName(QStringLiteral("avatar"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The widget needs whole pixels while painting uses the exact radius: 12.3 gives a diameter of
    // 24.6 and a 25-pixel square, so the circle is not cut off at the edge.
    void setMetrics(double radius, double dot, double edge) {
        mRadius = radius;
        mDot = dot;
        mEdge = edge;
        const int side = int(std::ceil(2 * radius));
        setFixedSize(side, side);
        update();
    }
    // A null pixmap is a valid argument and brings the default picture back.
    void setPicture(const QPixmap &picture) {
        mPicture = picture;
        update();
    }
    void setDotColor(const QColor &color) {
        mDotColor = color;
        update();
    }

    bool hasPicture() const { return !mPicture.isNull(); }
    QColor dotColor() const { return mDotColor; }
    double radius() const { return mRadius; }
    double dot() const { return mDot; }
    double edge() const { return mEdge; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF circle(0, 0, 2 * mRadius, 2 * mRadius);
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.setPen(Qt::NoPen);
        // The circle is filled first, so transparent parts of a picture show the theme's
        // background.
        painter.setBrush(ThemeDatas::of(this).scaffoldBackground);
        painter.drawPath(clip);
        const QPixmap &image = mPicture.isNull() ? mDefault : mPicture;
        if (!image.isNull()) {
            painter.save();
            painter.setClipPath(clip);
            // Covers the circle, cut to its centre.
            const QSizeF size = QSizeF(image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
            // A 200 by 100 picture over a 24-pixel circle is scaled to 48 by 24 and starts at x =
            // 12 - 24 = -12, so 12 pixels on either side fall outside the clip.
            const QRectF target(circle.center().x() - size.width() / 2,
                                circle.center().y() - size.height() / 2, size.width(), size.height());
            painter.drawPixmap(target, image, QRectF(image.rect()));
            // Lifts the circular clip; the dot sits in the corner of the square and would
            // otherwise lose its outer part.
            painter.restore();
        }
        // The dot's box touches the lower right corner of the circle's square: with radius 12 and
        // dot 10 it starts at 24 - 10 = 14. The white disc is drawn at full size and the coloured
        // one smaller by mEdge on each side, which leaves a white ring.
        const QRectF dot(circle.right() - mDot, circle.bottom() - mDot, mDot, mDot);
        painter.setBrush(Qt::white);
        painter.drawEllipse(dot);
        painter.setBrush(mDotColor);
        painter.drawEllipse(dot.adjusted(mEdge, mEdge, -mEdge, -mEdge));
    }

private:
    QPixmap mDefault;
    QPixmap mPicture;
    QColor mDotColor = AppColors::errorTextColor;
    double mRadius = 12;
    double mDot = 10;
    double mEdge = 1;
};

// The first text is what the menu shows; the second is the value that iconOf and choose compare
// against. A new item therefore needs a branch in both, or it gets the exit icon and does nothing
// when chosen.
const QList<CustomAppBar::MenuItem> &CustomAppBar::menuItems() {
    static const QList<MenuItem> items{
        {QStringLiteral("Profile"), QStringLiteral("profile")},
        {QStringLiteral("Tickets"), QStringLiteral("tickets")},
        {QStringLiteral("Feedback"), QStringLiteral("feedback")},
        {QStringLiteral("Change Passcode"), QStringLiteral("change_passcode")},
        {QStringLiteral("Logout"), QStringLiteral("logout")},
    };
    return items;
}

CustomAppBar::CustomAppBar(QWidget *parent) : QWidget(parent) {
    // Has to run before the avatar and applySizes load their pictures from the resources.
    initAppBarAssets();
    setObjectName(QStringLiteral("customAppBar"));

    auto *row = new QHBoxLayout(this);
    // Room for the line along the bottom.
    row->setContentsMargins(0, 0, 0, 5);
    row->setSpacing(0);
    row->addSpacing(20);

    mLogo = new QLabel(this);
    mLogo->setObjectName(QStringLiteral("appBarLogo"));
    mLogo->setContentsMargins(9, 9, 9, 9); // 3 around the box, 6 inside it
    mLogo->setAlignment(Qt::AlignCenter);
    row->addWidget(mLogo);
    row->addStretch(1);

    mNotice = new MyBlinkingButton(offlineText, badgeRed, this);
    row->addWidget(mNotice, 0, Qt::AlignVCenter);

    mBell = new NotificationsWidget(this);
    row->addWidget(mBell, 0, Qt::AlignVCenter);
    row->addSpacing(10);

    mProfileButton = new FaceButton(this);
    mProfileButton->setObjectName(QStringLiteral("profileButton"));
    mProfileButton->setToolTip(QStringLiteral("Profile"));
    mProfileButton->setFlat(true);
    mProfileButton->setCursor(Qt::PointingHandCursor);
    mProfileButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto *face = new QHBoxLayout(mProfileButton);
    face->setContentsMargins(8, 8, 8, 8);
    face->setSpacing(0);
    mName = passiveLabel(mProfileButton);
    mName->setObjectName(QStringLiteral("providerName"));
    mName->setTextFormat(Qt::PlainText);
    mName->setFont(textFont(22));
    face->addWidget(mName, 0, Qt::AlignVCenter);
    mNameGap = new QWidget(mProfileButton);
    mNameGap->setObjectName(QStringLiteral("nameGap"));
    mNameGap->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->addWidget(mNameGap);
    mAvatar = new Avatar(mProfileButton);
    face->addWidget(mAvatar, 0, Qt::AlignVCenter);
    mTrailingGap = new QWidget(mProfileButton);
    mTrailingGap->setObjectName(QStringLiteral("trailingGap"));
    mTrailingGap->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->addWidget(mTrailingGap);
    row->addWidget(mProfileButton, 0, Qt::AlignVCenter);
    connect(mProfileButton, &QPushButton::clicked, this, &CustomAppBar::openProfileMenu);

    // Each service is looked up only if registered, so the bar can also be built without them and
    // then keeps its starting look. Passing this as receiver ends the connections when the bar is
    // destroyed.
    ServiceLocator &services = locator();
    // Each listener starts with no value: offline until the first probe says otherwise.
    if (services.isRegistered<NetworkConnectionChecker>())
        connect(&services.get<NetworkConnectionChecker>(), &NetworkConnectionChecker::stream, this,
                &CustomAppBar::setOnline);
    if (services.isRegistered<DetailsBloc>())
        connect(&services.get<DetailsBloc>(), &BlocBase::stateChanged, this, &CustomAppBar::refreshProfile);
    if (services.isRegistered<ThemeBloc>())
        connect(&services.get<ThemeBloc>(), &BlocBase::stateChanged, this, &CustomAppBar::applyTheme);

    // Agrees with the avatar's starting dot colour, the offline one. The blinking itself starts
    // when the bar is shown and the notice gets its show event.
    mNotice->setVisible(true);
    // First pass, so that the bar has usable sizes at once; showEvent and resizeEvent repeat it
    // when the window's width turns out different.
    applySizes();
    applyTheme();
    refreshProfile();
}

CustomAppBar::~CustomAppBar() = default;

// The break is inclusive: a window 700 wide gets 80, one of 699 gets 56.
int CustomAppBar::preferredHeight(int windowWidth) {
    return windowWidth >= 700 ? 80 : 56;
}

QSize CustomAppBar::sizeHint() const {
    return QSize(QWidget::sizeHint().width(), preferredHeight(sizes::windowSize(this).width()));
}

QCoro::Task<> CustomAppBar::changePasscode(QWidget *context) {
    return app_lock::changePasscode(context);
}

QString CustomAppBar::providerName() const {
    return mName->text();
}

QColor CustomAppBar::dotColor() const {
    return mAvatar->dotColor();
}

double CustomAppBar::avatarRadius() const {
    return mAvatar->radius();
}

double CustomAppBar::dotDiameter() const {
    return mAvatar->dot();
}

double CustomAppBar::dotEdge() const {
    return mAvatar->edge();
}

bool CustomAppBar::showsProfilePicture() const {
    return mAvatar->hasPicture();
}

// Accepts absolute http and https addresses with a host. An empty text, a relative path such as
// /img/a.png and a file address are refused, and refreshProfile then shows the default picture.
// The scheme is compared in lower case.
bool CustomAppBar::isPictureAddress(const QString &address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Changing the notice's visibility is enough to start or stop its blinking, through its own show
// and hide events.
void CustomAppBar::setOnline(bool online) {
    mOnline = online;
    mNotice->setVisible(!online);
    mAvatar->setDotColor(online ? AppColors::greenIconColor : AppColors::errorTextColor);
}

// Brings name and picture in line with the session. The name is set each time, but a picture is
// fetched only for a new address, since the details bloc may report many changes that leave it
// alone. Without a session or user the name is emptied and the default picture returns.
void CustomAppBar::refreshProfile() {
    ServiceLocator &services = locator();
    const LocalDatas *session = services.isRegistered<LocalDatas>() ? &services.get<LocalDatas>() : nullptr;
    const UserInfo *info = session && session->userInfo ? &*session->userInfo : nullptr;
    mName->setText(info && info->provider_name ? *info->provider_name : QString());

    const QString address = info && info->profileImagePath ? *info->profileImagePath : QString();
    if (!isPictureAddress(address)) {
        ++mPictureTicket; // a load still out is no longer wanted
        // Worked out before the fields below are cleared, so pictureChanged is emitted only if a
        // picture was shown or a load was under way.
        const bool changed = !mPictureAddress.isEmpty() || showsProfilePicture();
        mPictureAddress.clear();
        mAvatar->setPicture(QPixmap());
        if (changed)
            Q_EMIT pictureChanged();
        return;
    }
    // The same address shown or on its way: nothing to fetch again.
    if (address == mPictureAddress)
        return;
    // Recorded before the load starts, so further profile changes during the download meet the
    // test above and do not start a second one.
    mPictureAddress = address;
    const bool hadPicture = showsProfilePicture();
    // The default picture stands in while the new one loads, so the previous user's picture is not
    // shown beside a new name.
    mAvatar->setPicture(QPixmap());
    if (hadPicture)
        Q_EMIT pictureChanged();
    // Each load carries the ticket number current at its start. If address A went out with ticket
    // 1 and address B follows with ticket 2, A's late answer finds 2 in mPictureTicket and is
    // dropped, whichever of the two finishes first.
    auto task = loadPicture(QPointer<CustomAppBar>(this), address, ++mPictureTicket);
    Q_UNUSED(task);
}

QCoro::Task<> CustomAppBar::loadPicture(QPointer<CustomAppBar> self, QString address, quint64 ticket) {
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(pictureTimeoutMs);
    QNetworkReply *reply = pictureClient().get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The total is -1 when the server announces no length, so the bytes received are checked
        // as well. The abort ends the wait below with an error, and the default picture stays.
        if (received > maxPictureBytes || total > maxPictureBytes)
            reply->abort();
    });
    co_await reply;
    // Only schedules the deletion for a later pass of the event loop. The reply can still be read
    // below because this coroutine does not wait again.
    reply->deleteLater();
    if (!self || self->mPictureTicket != ticket)
        co_return;
    QPixmap picture;
    // Without an HTTP answer the attribute is empty and reads as 0, which the range test rejects
    // along with redirects and server errors.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        picture.loadFromData(reply->readAll());
    if (picture.isNull()) {
        qCDebug(klvrDev).noquote() << "profile picture could not be loaded =>" << reply->errorString();
        // Tried again on the next profile change.
        self->mPictureAddress.clear();
    }
    // After a failure the picture is null, so this shows the default one; pictureChanged is
    // emitted either way.
    self->mAvatar->setPicture(picture);
    Q_EMIT self->pictureChanged();
}

// Reapplies the colours that are baked into style sheets and the bell's pixmap and so do not
// follow the theme by themselves. A true value from getTheme means light, as does a missing
// HiveServices. The drop shadow belongs to the dark look alone.
void CustomAppBar::applyTheme() {
    const AppTheme &theme = ThemeDatas::of(this);
    mName->setStyleSheet(QStringLiteral("color: %1;").arg(css(theme.secondaryHeaderColor)));
    mBell->bell()->setIcon(QIcon(icon(Icon::Notifications, 30, theme.primaryColor)));
    const bool light = !locator().isRegistered<HiveServices>() || locator().get<HiveServices>().getTheme();
    if (light) {
        // The widget owns its effect, so setting null also deletes the shadow. In the other branch
        // an existing shadow is kept rather than built again.
        setGraphicsEffect(nullptr);
    } else if (!qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect())) {
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(ColorExtenstion::getOpacity(theme.shadowColor, 0.2));
        shadow->setOffset(0, 28);
        shadow->setBlurRadius(35);
        setGraphicsEffect(shadow);
    }
    update();
}

// Works from the window's width, not the bar's own. The early return skips reloading the logo, and
// it stops repeated work when setFixedHeight below brings another resizeEvent; for that
// mAppliedWidth has to be set before the height.
void CustomAppBar::applySizes() {
    const QSize window = sizes::windowSize(this);
    const int width = window.width();
    if (width == mAppliedWidth)
        return;
    mAppliedWidth = width;
    const int height = preferredHeight(width);
    setFixedHeight(height);

    // Takes off the 5-pixel bottom margin of the row and the logo's own 9 above and below: a
    // height of 80 leaves 57, and 56 leaves 33.
    const int logoSide = std::max(1, height - 5 - 18);
    QPixmap logo(logoPath);
    if (!logo.isNull()) {
        // The height normally decides, and the width may reach four times that: a 300 by 100 logo
        // at side 57 becomes 171 by 57. The picture is loaded afresh each time, so repeated
        // resizing does not wear down its quality.
        logo = logo.scaled(logoSide * 4, logoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPixmap rounded(logo.size());
        rounded.fill(Qt::transparent);
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rounded.rect()), 8, 8);
        painter.setClipPath(box);
        painter.drawPixmap(0, 0, logo);
        // Painting has to end before the label takes its copy, because the two pixmaps share their
        // data.
        painter.end();
        mLogo->setPixmap(rounded);
    }

    // Narrow windows get a larger avatar and dot with a thicker ring, and gaps that follow the
    // window: at a width of 600 the name gap is worked out as 18 and the trailing one as 6.
    const bool wide = width > 700;
    const double radius = sizes::scaled(wide ? 12 : 20, this);
    const double dot = sizes::scaled(wide ? 10 : 15, this);
    const double edge = sizes::scaled(wide ? 1 : 3, this);
    mAvatar->setMetrics(radius, dot, edge);
    mNameGap->setFixedWidth(wide ? 15 : sizes::px(width * 0.03));
    mTrailingGap->setFixedWidth(sizes::px(width * 0.01));
    updateGeometry();
}

void CustomAppBar::paintEvent(QPaintEvent *) {
    const AppTheme &theme = ThemeDatas::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), theme.scaffoldBackground);
    painter.fillRect(QRect(0, height() - 1, width(), 1), theme.primaryColor);
}

void CustomAppBar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applySizes();
}

// The bar may have been built before it was placed in its final window, so the width is checked
// again when it appears.
void CustomAppBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applySizes();
}

// Builds the menu anew for each opening, so it picks up the theme of that moment. A press while
// the menu is up does nothing.
void CustomAppBar::openProfileMenu() {
    if (mMenu)
        return;
    const AppTheme &theme = ThemeDatas::of(this);
    auto *popup = new AppBarPopup(0, std::nullopt, this);
    popup->setObjectName(QStringLiteral("profileMenu"));
    const QColor iconColor = ColorExtenstion::getOpacity(theme.secondaryHeaderColor, 0.8);
    for (const MenuItem &item : menuItems()) {
        AppBarMenuEntry *entry = popup->addEntry(item.value);
        // Five entries of 48 plus the list's margins of 8 above and below make a popup 256 high.
        entry->setFixedHeight(48);
        auto *line = new QHBoxLayout(entry);
        line->setContentsMargins(16, 0, 16, 0);
        line->setSpacing(12);
        QLabel *glyph = passiveLabel(entry);
        glyph->setObjectName(QStringLiteral("icon"));
        glyph->setPixmap(icon(iconOf(item.value), 24, iconColor));
        QLabel *label = passiveLabel(entry);
        label->setObjectName(QStringLiteral("label"));
        label->setText(item.label);
        label->setFont(textFont(14));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(css(theme.secondaryHeaderColor)));
        line->addWidget(glyph);
        line->addWidget(label, 1);
    }
    connect(popup, &AppBarPopup::chosen, this, &CustomAppBar::choose);
    mMenu = popup;
    // The popup's right edge meets the button's, and its top lies 56 pixels below the button's top
    // whatever height the button has.
    popup->openRightAligned(mProfileButton->mapToGlobal(QPoint(mProfileButton->width(), 56)));
}

// Receives the value of the chosen entry; one that matches no branch is ignored. The passcode and
// sign-out coroutines run on after this returns, so their task objects can be dropped.
void CustomAppBar::choose(const QString &value) {
    if (value == QLatin1String("profile")) {
        ContextExtension::navigationPush(this, QStringLiteral("/settings_screen"));
    } else if (value == QLatin1String("tickets")) {
        ContextExtension::navigationPush(this, QStringLiteral("/tickets_screen"));
    } else if (value == QLatin1String("feedback")) {
        ContextExtension::navigationPush(this, QStringLiteral("/feedback_screen"));
    } else if (value == QLatin1String("change_passcode")) {
        auto task = changePasscode(this);
        Q_UNUSED(task);
    } else if (value == QLatin1String("logout")) {
        auto task = signOut(QPointer<QWidget>(this));
        Q_UNUSED(task);
    }
}

namespace {

// The recordings of this window that have not been handed on yet (running or paused).
QList<recorder::RecorderController *> unfinishedRecordings(Navigator *navigator) {
    QList<recorder::RecorderController *> out;
    if (!navigator)
        return out;
    // findChildren searches the whole tree under the navigator, so a recorder on a screen further
    // down the stack counts too.
    for (recorder::RecorderController *controller : navigator->findChildren<recorder::RecorderController *>())
        if (controller->hasRecording())
            out << controller;
    return out;
}

int queuedRecordings() {
    return locator().isRegistered<HiveServices>()
               ? int(locator().get<HiveServices>().getPendingUploadAudios().size())
               : 0;
}

// Called only with 1 or more, so the plural form does not have to cover zero.
QString signOutQuestion(int unsent) {
    if (unsent == 1)
        return QStringLiteral("1 recording has not been uploaded yet. Sign out anyway?");
    return QStringLiteral("%1 recordings have not been uploaded yet. Sign out anyway?").arg(unsent);
}

} // namespace

// Asks first if recordings would be left behind, then stops the running ones, logs out and shows
// the landing screen. Two queued recordings and one paused make a question about 3. The running
// ones are looked up again after the answer, since that list may have changed while the dialog was
// open.
QCoro::Task<> CustomAppBar::signOut(QPointer<QWidget> context) {
    // The bar goes with the home screen; the navigator stays.
    const QPointer<Navigator> navigator = Navigator::of(context);
    // Signing out empties the upload queue: the provider decides whether that is what they want.
    const int unsent = queuedRecordings() + int(unfinishedRecordings(navigator).size());
    if (unsent > 0) {
        // Only the OK button closes the dialog with true; any other result fails the comparison
        // below and leaves the user signed in.
        std::function<void()> onOk = [navigator] {
            if (navigator)
                navigator->pop(QVariant(true));
        };
        QCoro::Task<QVariant> asked =
            ContextExtension::showAlertPopUp(context, nullptr, std::move(onOk), signOutQuestion(unsent));
        const QVariant answer = co_await std::move(asked);
        if (!navigator || answer != QVariant(true))
            co_return;
        // A recording in progress ends complete on disk, in the client's folder, where it can be
        // offered again later; the sign-out below only forgets the queue.
        for (recorder::RecorderController *controller : unfinishedRecordings(navigator))
            controller->stop();
    }
    // Awaited, so the landing screen appears only once the logout call is done; the navigator may
    // have gone by then and is tested again.
    if (locator().isRegistered<ApiServices>())
        co_await locator().get<ApiServices>().logout();
    if (navigator)
        ContextExtension::navigationPushRemoveUntil(navigator, QStringLiteral("/landing_screen"));
}
