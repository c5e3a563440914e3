/*
 * Gives a screen navigation, snack bars, a loader, dialogs and a sliding top banner, all asked for
 * with one of its widgets. The navigator or message host is looked up from that widget, and where
 * none is found nothing is shown. Dialogs and the loader are frames pushed as overlay routes; the
 * returned task completes when the route is popped, so closing one means popping it. Snack bars
 * and the banner go to the message host together with a function that works out their rectangle
 * from the window's size.
 */
#include "views/common/extensions.h"

#include "base/common/delays.h"
#include "base/common/logging.h"
#include "views/common/app_colors.h"
#include "views/common/app_designs.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/message_host.h"
#include "views/shell/navigator.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

// The local static runs the registration once, however often this is called. Q_INIT_RESOURCE must
// not be used inside a namespace, so this function has to stay outside the unnamed one below.
static void initAssets() {
    static const bool done = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// The gap before the top banner's message.
constexpr int kTopSnackGap = 12;

// A finished task with an empty value, for functions that return a task without being coroutines
// and so cannot co_return one themselves.
[[nodiscard]] QCoro::Task<QVariant> noValue() {
    co_return QVariant();
}

QFont pixelFont(int pixels, int weight = QFont::Normal) {
    return theme_roles::font(pixels, weight);
}

// The frame every dialog sits in: the theme's dialog background with the shared dialog shape.
QFrame *dialogFrame() {
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("klvrDialog"));
    frame->setProperty(ThemeDatas::roleProperty, QStringLiteral("outlinedDialog"));
    return frame;
}

QPushButton *dialogButton(const QString &text, const char *role, const QString &name) {
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    theme_roles::setRole(button, role);
    return button;
}

// Wrapped text grows taller as it gets narrower, so a widget that supports this is asked for its
// height at the width it will really get. The others answer with their size hint.
int heightFor(const QWidget *widget, int width) {
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

} // namespace

namespace ContextExtension {

void navigationPush(QWidget *context, const QString &name, const QVariant &arg) {
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        return;
    navigator->push(name, arg);
    Navigator::recordContext(context);
}

void navigationPushRemoveUntil(QWidget *context, const QString &name) {
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        return;
    navigator->pushRemoveUntil(name);
    Navigator::recordContext(navigator->topWidget());
}

[[nodiscard]] QCoro::Task<QVariant> forwardAndBack(QWidget *context, QString name, QVariant arg) {
    // The caller's screen may be destroyed while the route is open, so it is watched by a guarded
    // pointer across the wait. The name and the argument are taken by value because references
    // could dangle once the coroutine is suspended.
    const QPointer<QWidget> caller(context);
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        co_return QVariant();
    // The route's number ties the wait to this push, so the value comes from this route and not
    // from another one opened over it.
    const int route = navigator->push(name, arg);
    QVariant value = co_await navigator->popped(route);
    if (caller)
        Navigator::recordContext(caller);
    co_return value;
}

void navigatorPop(QWidget *context, const QVariant &value) {
    if (Navigator *navigator = Navigator::of(context))
        navigator->pop(value);
}

std::function<void(const QVariant &)> navigatorPopCallback(QWidget *context) {
    // The callback may outlive the widget; the guard then gives null, and the pop is made with a
    // null context instead of a dangling pointer.
    return [guard = QPointer<QWidget>(context)](const QVariant &value) { navigatorPop(guard.data(), value); };
}

QPointer<SnackBarController> toSnack(QWidget *context, const QString &message, std::optional<double> width) {
    MessageHost *host = MessageHost::of(context);
    if (!host)
        return nullptr;
    // Built only once a host is known: the frame has no parent of its own until it is handed over.
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("klvrSnack"));
    frame->setProperty(ThemeDatas::roleProperty, QStringLiteral("snack"));
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(16, 14, 8, 14);
    auto *label = widgets::plainLabel(message, frame);
    label->setObjectName(QStringLiteral("message"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(pixelFont(20));
    layout->addWidget(label, 1);
    auto *closeButton = new QToolButton(frame);
    closeButton->setObjectName(QStringLiteral("close"));
    closeButton->setText(QStringLiteral("\u2715"));
    closeButton->setCursor(Qt::PointingHandCursor);
    layout->addWidget(closeButton);

    // Before rounding, a window of 1000 by 700 gives a left edge of 750 and a width of 1000 - 10 -
    // 750 = 240. The lower edge lies at 700 - 560 = 140, so a bar 60 high starts at 80. A longer
    // message grows upwards from that edge until y is held at 0, and a `width` beyond the right
    // margin gives a width of 0 rather than a negative one.
    auto placement = [width](const QSize &window, const QWidget *widget) {
        const double left = width ? *width : window.width() * 0.75;
        const double right = window.width() * 0.01;
        const double bottom = window.height() * 0.8;
        const int x = sizes::px(left);
        const int w = std::max(0, sizes::px(window.width() - right) - x);
        const int h = heightFor(widget, w);
        const int y = std::max(0, sizes::px(window.height() - bottom) - h);
        return QRect(x, y, w, h);
    };
    SnackBarController *controller =
        host->showSnackBar(frame, placement, std::chrono::seconds(1), std::chrono::seconds(3));
    // With the controller as the connection's context, Qt drops the handler when the controller is
    // destroyed, so a late click cannot reach a dead pointer.
    QObject::connect(closeButton, &QToolButton::clicked, controller,
                     [controller] { controller->close(SnackBarController::Reason::Dismiss); });
    return controller;
}

QPointer<SnackBarController> toSnackWithButton(QWidget *context, std::function<void()> onTap) {
    MessageHost *host = MessageHost::of(context);
    if (!host)
        return nullptr;
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("klvrSnackAction"));
    frame->setProperty(ThemeDatas::roleProperty, QStringLiteral("actionSnack"));
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(16, 10, 16, 10);
    auto *label = new QLabel(QStringLiteral("Your recording is too short!"), frame);
    label->setObjectName(QStringLiteral("message"));
    label->setFont(pixelFont(20));
    layout->addWidget(label, 1);
    auto *action = new QPushButton(QStringLiteral("Delete"), frame);
    action->setObjectName(QStringLiteral("action"));
    layout->addWidget(action);

    // Spans the window and rests on its lower edge: a bar 50 high in a window 700 high starts at
    // 650.
    auto placement = [](const QSize &window, const QWidget *widget) {
        const int h = heightFor(widget, window.width());
        return QRect(0, window.height() - h, window.width(), h);
    };
    SnackBarController *controller = host->showSnackBar(frame, placement);
    QObject::connect(action, &QPushButton::clicked, controller, [controller, onTap] {
        // An empty onTap is allowed; the button then only closes the bar.
        if (onTap)
            onTap();
        controller->close(SnackBarController::Reason::Action);
    });
    return controller;
}

[[nodiscard]] QCoro::Task<QVariant> showPopUpLoader(QWidget *context) {
    // The loader's animation is read from the resources, so they have to be registered before the
    // movie is created.
    initAssets();
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        return noValue();
    auto *box = new QFrame;
    // setLoaderText() recognises the loader by this object name, so the two must change together.
    box->setObjectName(QStringLiteral("klvrLoader"));
    theme_roles::setRole(box, "clearFrame");
    auto *layout = new QVBoxLayout(box);
    const int padding = sizes::scaledPx(20, navigator);
    layout->setContentsMargins(padding, padding, padding, padding);
    auto *label = new QLabel(box);
    label->setObjectName(QStringLiteral("loader"));
    label->setAlignment(Qt::AlignCenter);
    // The label is the movie's parent, so the animation is destroyed with the loader.
    auto *movie = new QMovie(QStringLiteral(":/assets/loader/loader.gif"), QByteArray(), label);
    label->setMovie(movie);
    movie->start();
    layout->addWidget(label, 0, Qt::AlignCenter);
    Navigator::OverlayOptions options;
    // A press beside the loader leaves it up, so the step it covers is not exposed halfway; the
    // caller's pop takes it away.
    options.barrierDismissible = false;
    const int route = navigator->pushOverlay(box, options, QStringLiteral("loader"));
    // The task is passed on without being awaited here: the loader is already pushed when this
    // function returns, and the caller can start its work before waiting for the pop.
    return navigator->popped(route);
}

void setLoaderText(QWidget *context, int loaderRoute, const QString &text) {
    Navigator *navigator = Navigator::of(context);
    // A text that comes late, when the loader has been popped or another route lies over it, is
    // dropped here. A negative route number stands for no loader.
    if (!navigator || loaderRoute < 0 || navigator->topRouteId() != loaderRoute)
        return;
    QWidget *box = navigator->topWidget();
    if (!box || box->objectName() != QLatin1String("klvrLoader") || !box->layout())
        return;
    // The line is created with the first text and found by its name for the later ones, so
    // repeated progress texts replace each other instead of piling up.
    auto *line = box->findChild<QLabel *>(QStringLiteral("loaderText"));
    if (!line) {
        line = widgets::plainLabel(QString(), box);
        line->setObjectName(QStringLiteral("loaderText"));
        line->setAlignment(Qt::AlignCenter);
        // Over the dark barrier, in the colour that reads on it.
        theme_roles::setRole(line, "lightText");
        box->layout()->addWidget(line);
    }
    widgets::setPlainText(line, text);
}

[[nodiscard]] QCoro::Task<QVariant> showAlertPopUp(QWidget *context, QWidget *content,
                                                   std::function<void()> onOk, const QString &title,
                                                   AlertOptions options) {
    Navigator *navigator = Navigator::of(context);
    if (!navigator) {
        // The dialog would have owned the content; with no navigator there is no dialog, so it is
        // deleted here rather than leaked.
        delete content;
        return noValue();
    }
    QFrame *frame = dialogFrame();
    frame->setMinimumWidth(280);
    auto *outer = new QVBoxLayout(frame);
    outer->setContentsMargins(15, 15, 15, 15);
    auto *titleLabel = widgets::plainLabel(title, frame);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    titleLabel->setFont(pixelFont(18));
    theme_roles::setRole(titleLabel, "text");
    outer->addWidget(titleLabel);

    auto *body = new QVBoxLayout;
    // The frame has no parent yet and so no window to measure by; the navigator is passed for the
    // scaling instead.
    const int inset = sizes::scaledPx(8, navigator);
    body->setContentsMargins(inset, inset, inset, inset);
    if (content)
        body->addWidget(content);
    // OK is added first in both cases. RightToLeft places the first widget at the right, so only
    // the look changes, while the adding order below stays the same.
    auto *row = new QBoxLayout(options.changePlace ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight);
    row->setSpacing(sizes::px(sizes::widthPercent(3, navigator)));
    QPushButton *ok = dialogButton(options.okText.value_or(QStringLiteral("OK")), "dialogButton",
                                   QStringLiteral("okButton"));
    QPushButton *cancel = dialogButton(options.cancelText.value_or(QStringLiteral("CANCEL")),
                                       "dialogCancelButton", QStringLiteral("cancelButton"));
    // Equal widths whatever the texts: both at least as wide as the wider one, sharing the rest.
    const int buttonWidth = std::max(ok->sizeHint().width(), cancel->sizeHint().width());
    ok->setMinimumWidth(buttonWidth);
    cancel->setMinimumWidth(buttonWidth);
    // The question opens with its answer under the keyboard: Enter gives it, Tab reaches the other.
    (options.cancelIsDefault ? cancel : ok)->setDefault(true);
    row->addWidget(ok, 1);
    row->addWidget(cancel, 1);
    body->addLayout(row);
    outer->addLayout(body);

    QObject::connect(ok, &QPushButton::clicked, frame, [onOk] {
        if (onOk)
            onOk();
    });
    // The cancel action is copied into the handler because `options` is gone by the time the
    // button is pressed. The frame is also the connection's context, so the captured pointer is
    // not used after the frame is destroyed.
    QObject::connect(cancel, &QPushButton::clicked, frame, [frame, cancelOnTap = options.cancelOnTap] {
        if (cancelOnTap)
            cancelOnTap();
        else
            navigatorPop(frame);
    });

    Navigator::OverlayOptions overlay;
    overlay.barrierDismissible = options.barrierDismissible;
    // Esc answers as the cancel button does, even where a press beside the dialog does not.
    if (options.onEscape)
        overlay.onEscape = options.onEscape;
    else
        overlay.onEscape = [cancelButton = QPointer<QPushButton>(cancel)] {
            // Clicking the button runs its own handler, so a cancelOnTap given by the caller
            // applies to Esc too. Once the button is destroyed, Esc does nothing here.
            if (cancelButton)
                cancelButton->click();
        };
    const int route = navigator->pushOverlay(frame, overlay, QStringLiteral("dialog"));
    return navigator->popped(route);
}

[[nodiscard]] QCoro::Task<QVariant> showContentDialog(QWidget *context, QWidget *viewer) {
    Navigator *navigator = Navigator::of(context);
    if (!navigator) {
        delete viewer;
        return noValue();
    }
    QFrame *frame = dialogFrame();
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (viewer)
        layout->addWidget(viewer);
    // Margins and spacing are set to 0 above, so this strip under the viewer is the only space the
    // layout adds around it.
    layout->addSpacing(sizes::px(sizes::heightPercent(1, navigator)));
    const int route = navigator->pushOverlay(frame, Navigator::OverlayOptions(), QStringLiteral("dialog"));
    return navigator->popped(route);
}

} // namespace ContextExtension

// Prepares the banner without starting it: one animation from 0 to 1 drives both the fade and the
// slide through step(), and the first show event sets it going.
TopSnackBar::TopSnackBar(const QString &text, QWidget *parent)
    : QWidget(parent), message(text), mController(new QVariantAnimation(this)),
      mFade(new QGraphicsOpacityEffect(this)) {
    // A child of the window's message host, never a window of its own: its rounded corners show
    // the window beneath without a translucent surface, which needs a compositor.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(0);
    layout->addSpacing(kTopSnackGap);
    auto *label = widgets::plainLabel(message, this);
    label->setObjectName(QStringLiteral("message"));
    label->setWordWrap(true);
    label->setFont(pixelFont(14, QFont::Medium));
    theme_roles::setRole(label, "lightText");
    layout->addWidget(label, 1);

    // Fully transparent from the start, so the banner cannot flash at its final place before the
    // entrance begins.
    mFade->setOpacity(0.0);
    setGraphicsEffect(mFade);
    mController->setStartValue(0.0);
    mController->setEndValue(1.0);
    mController->setDuration(delays::ms(std::chrono::milliseconds(400)));
    connect(mController, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { step(v.toDouble()); });
}

// Adds up what the layout needs around an unwrapped line: margins of 24 on both sides, the gap of
// 12, and a text 200 wide with 2 to spare give 24 + 12 + 202 + 24 = 262. The size hint is the
// fallback when the label or the layout is not there.
int TopSnackBar::oneLineWidth() const {
    const auto *label = findChild<QLabel *>(QStringLiteral("message"));
    if (!label || !layout())
        return sizeHint().width();
    const QMargins margins = layout()->contentsMargins();
    // The label's own sizeHint picks a narrow block for wrapped text, several lines high: over
    // the app bar that reaches down into the page beneath (the note header's name and date).
    const int text = QFontMetrics(label->font()).horizontalAdvance(label->text()) + 2;
    return margins.left() + kTopSnackGap + text + margins.right();
}

double TopSnackBar::progress() const {
    return mController->currentValue().toDouble();
}

// The banner must already be placed when it is shown, because the position found here is kept as
// the end of the slide. A later show neither reads the position again nor repeats the entrance.
void TopSnackBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (mStarted)
        return;
    mStarted = true;
    mFinalPos = pos();
    // Moves the banner to its starting point before the first paint, without waiting for the
    // animation's first value.
    step(0.0);
    mController->start();
}

// Places the banner for progress t. With curves that run from 0 to 1, a banner 50 high with a
// final y of 15 starts at 15 - 50 = -35 and ends at 15. Both values are worked out from the kept
// final position, so the steps do not add up rounding errors.
void TopSnackBar::step(double t) {
    static const QEasingCurve slide = curves::easeOut();
    static const QEasingCurve fade = curves::easeIn();
    mFade->setOpacity(fade.valueForProgress(t));
    move(mFinalPos.x(), mFinalPos.y() - static_cast<int>(height() * (1.0 - slide.valueForProgress(t))));
}

void TopSnackBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    const auto &colours = theme_roles::gradientColors();
    // The colours are spread evenly: three of them stand at 0, 0.5 and 1. A single colour is put
    // at 0, which avoids a division by zero.
    for (int i = 0; i < colours.size(); ++i)
        gradient.setColorAt(colours.size() == 1 ? 0.0 : double(i) / (colours.size() - 1), colours[i]);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

namespace extensions {

void showTopSnack(QWidget *context, const QString &message) {
    MessageHost *host = MessageHost::of(context);
    if (!host)
        return;
    // At least 16 px stay free at each side: a window 400 wide allows 368. A banner of 262 then
    // starts at (400 - 262) / 2 = 69, while a longer message is held to 368 and wraps, with its
    // height taken at that width. The cast relies on this function being passed only with the
    // TopSnackBar created below.
    auto placement = [](const QSize &window, const QWidget *widget) {
        const int available = std::max(0, window.width() - 32);
        const auto *banner = static_cast<const TopSnackBar *>(widget);
        const int w = std::min(banner->oneLineWidth(), available);
        const int h = heightFor(widget, w);
        return QRect((window.width() - w) / 2, 15, w, h);
    };
    host->showBanner(new TopSnackBar(message), placement, std::chrono::seconds(3));
}

} // namespace extensions

namespace ColorExtenstion {

QColor getOpacity(const QColor &color, double opacity) {
    return app_colors_detail::withOpacity(color, opacity);
}

} // namespace ColorExtenstion
