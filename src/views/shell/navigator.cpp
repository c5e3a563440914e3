#include "views/shell/navigator.h"

#include "base/common/detached.h"
#include "base/common/logging.h"
#include "services/common/crash_log.h"
#include "views/common/focus_ring.h"
#include "views/common/sizes.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/message_host.h"
#include "views/shell/unsaved_work.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>

#include <QCloseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>

#include <csignal>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace navigator_detail {

void RouteCompletion::complete(const QVariant &result) {
    if (done)
        return;
    done = true;
    value = result;
    auto handles = std::move(waiters);
    waiters.clear();
    for (auto handle : handles) {
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        else
            handle.resume();
    }
}

} // namespace navigator_detail

namespace {

// Whether nothing between the widget and the layer is hidden. A widget a layout has not shown yet
// (its show is queued for the next pass of the event loop) counts as shown: content built again
// just before the route above it closes would otherwise lose the keyboard to the page.
bool shownWithin(const QWidget *widget, const QWidget *layer) {
    for (; widget && widget != layer; widget = widget->parentWidget()) {
        if (widget->isWindow() ||
            (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            return false;
    }
    return widget == layer;
}

bool isEnter(const QKeyEvent *event) {
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           !(event->modifiers() & ~Qt::KeypadModifier);
}

// A button that Enter may press: a check box or a switch is left to Space, so that Enter never
// flips a choice the provider did not look at.
QAbstractButton *pressableButton(QWidget *focus) {
    auto *button = qobject_cast<QAbstractButton *>(focus);
    if (!button || button->isCheckable() || !button->isEnabled() || !button->isVisible())
        return nullptr;
    return button;
}

Navigator::RouteBuilder &routeBuilder() {
    static Navigator::RouteBuilder builder;
    return builder;
}

Navigator::ErrorPageBuilder &errorPageBuilder() {
    static Navigator::ErrorPageBuilder builder;
    return builder;
}

Navigator::ContextRecorder &contextRecorder() {
    static Navigator::ContextRecorder recorder;
    return recorder;
}

QPointer<MainWindow> &mainWindow() {
    static QPointer<MainWindow> window;
    return window;
}

QWidget *notFoundPage() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(QStringLiteral("404 Not Found"), page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

// Dims the route below and keeps presses from reaching it; a press outside the content may
// close the route.
class RouteBarrier : public QWidget {
public:
    RouteBarrier(QWidget *content, const Navigator::OverlayOptions &options, QWidget *parent)
        : QWidget(parent), mContent(content), mOptions(options) {
        content->setParent(this);
        setFocusPolicy(Qt::StrongFocus);
        // Holding the focus for a dialog without controls, it is no control to ring.
        setProperty("ownFocusMark", true);
        // A dialog whose content grows (an error line under a field) is given its new size;
        // otherwise its layout squeezes the line over the field above it.
        content->installEventFilter(this);
    }

    void centreContent() {
        if (!mContent)
            return;
        QSize size = mContent->sizeHint().expandedTo(mContent->minimumSizeHint());
        if (mContent->hasHeightForWidth())
            size.setHeight(mContent->heightForWidth(size.width()));
        size = size.boundedTo(this->size());
        mContent->setGeometry(
            QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }

    // Where the keyboard starts when the route opens, as in a desktop dialog: the content's own
    // choice (its focus proxy), else the first field to type in, else its default button, else its
    // first control.
    QWidget *initialFocus() const {
        if (!mContent)
            return nullptr;
        if (mContent->focusProxy() || (mContent->focusPolicy() & Qt::TabFocus))
            return mContent;
        const QList<QWidget *> controls = tabControls();
        const auto field = std::find_if(controls.begin(), controls.end(), takesTyping);
        if (field != controls.end())
            return *field;
        if (QPushButton *button = defaultButton())
            return button;
        return controls.isEmpty() ? mContent.data() : controls.first();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), mOptions.barrierColor); }

    void resizeEvent(QResizeEvent *) override { centreContent(); }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == mContent && event->type() == QEvent::LayoutRequest)
            centreContent();
        return QWidget::eventFilter(watched, event);
    }

    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        if (!mOptions.barrierDismissible ||
            (mContent && mContent->geometry().contains(event->position().toPoint())))
            return;
        auto *navigator = qobject_cast<Navigator *>(parentWidget());
        if (navigator && navigator->topWidget() == mContent)
            navigator->requestPop();
    }

    // Tab and Shift+Tab go round the content only: leaving it would give the keys to the page
    // behind the dialog, where Space or Enter presses buttons the provider cannot see.
    bool focusNextPrevChild(bool next) override {
        QWidget *start = QApplication::focusWidget();
        if (!start || !isAncestorOf(start))
            start = this;
        QWidget *candidate = start;
        for (;;) {
            candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
            if (!candidate || candidate == start)
                return true;
            if (candidate != this && isAncestorOf(candidate) && candidate->isVisibleTo(this) &&
                candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus) &&
                !candidate->focusProxy()) {
                candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
    }

    bool event(QEvent *event) override {
        // Esc belongs to the route on top: a page below may bind it as a shortcut to its own back
        // button (the note pane does), which would otherwise fire behind the dialog and leave the
        // dialog open. Claiming the override turns the key into a key press for the focus widget,
        // which comes up here unless the content handles it. Content that binds Esc itself keeps
        // its shortcut.
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !contentBindsEscape()) {
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }

    void keyPressEvent(QKeyEvent *event) override {
        // Keys the content leaves unhandled come here; Esc closes the route as a press outside does.
        if (isEnter(event) && (pressFocusedButton() || pressDefaultButton())) {
            event->accept();
            return;
        }
        if (event->key() != Qt::Key_Escape) {
            QWidget::keyPressEvent(event);
            return;
        }
        event->accept();
        auto *navigator = qobject_cast<Navigator *>(parentWidget());
        if (!navigator || navigator->topWidget() != mContent)
            return;
        if (mOptions.onEscape) {
            const std::function<void()> onEscape = mOptions.onEscape; // may delete this barrier
            onEscape();
        } else if (mOptions.barrierDismissible) {
            navigator->requestPop();
        }
    }

private:
    // Enter presses the dialog button the keyboard is on, as in any desktop dialog: a push button
    // outside a QDialog leaves the key unhandled. A check box or a switch is left to Space, so
    // that Enter never flips a choice the provider did not look at.
    bool pressFocusedButton() {
        QAbstractButton *button = pressableButton(QApplication::focusWidget());
        if (!button || !mContent || !mContent->isAncestorOf(button))
            return false;
        button->click(); // may pop this route; the barrier is deleted later
        return true;
    }

    // Enter in a field of the dialog answers with its default button, as a desktop dialog does;
    // a text of several lines keeps Enter for its line breaks.
    bool pressDefaultButton() {
        QWidget *focus = QApplication::focusWidget();
        if (focus && (qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus)))
            return false;
        QPushButton *button = defaultButton();
        if (!button)
            return false;
        button->click();
        return true;
    }

    // The content's controls that Tab reaches, in the order it reaches them.
    QList<QWidget *> tabControls() const {
        QList<QWidget *> out;
        for (QWidget *candidate = mContent->nextInFocusChain(); candidate && candidate != mContent;
             candidate = candidate->nextInFocusChain()) {
            if (mContent->isAncestorOf(candidate) && candidate->isVisibleTo(mContent) &&
                candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus) &&
                !candidate->focusProxy())
                out << candidate;
        }
        return out;
    }

    static bool takesTyping(const QWidget *widget) {
        if (const auto *line = qobject_cast<const QLineEdit *>(widget))
            return !line->isReadOnly();
        if (const auto *text = qobject_cast<const QTextEdit *>(widget))
            return !text->isReadOnly();
        if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
            return !plain->isReadOnly();
        if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
            return !spin->isReadOnly();
        return false;
    }

    QPushButton *defaultButton() const {
        if (!mContent)
            return nullptr;
        const QList<QPushButton *> buttons = mContent->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            if (button->isDefault() && button->isEnabled() && button->isVisibleTo(mContent))
                return button;
        }
        return nullptr;
    }

    bool contentBindsEscape() const {
        if (!mContent)
            return false;
        const QKeySequence escape(Qt::Key_Escape);
        const QList<QShortcut *> shortcuts = mContent->findChildren<QShortcut *>();
        if (std::any_of(shortcuts.begin(), shortcuts.end(),
                        [&escape](const QShortcut *s) { return s->isEnabled() && s->key() == escape; }))
            return true;
        const QList<QAbstractButton *> buttons = mContent->findChildren<QAbstractButton *>();
        return std::any_of(buttons.begin(), buttons.end(), [&escape](const QAbstractButton *b) {
            return b->isEnabled() && b->shortcut() == escape;
        });
    }

    QPointer<QWidget> mContent;
    Navigator::OverlayOptions mOptions;
};

} // namespace

Navigator::Navigator(QWidget *parent) : QWidget(parent) {}

Navigator::~Navigator() {
    for (Route &route : mRoutes)
        route.completion->complete(QVariant());
}

void Navigator::setRouteBuilder(RouteBuilder builder, ErrorPageBuilder errorPage) {
    routeBuilder() = std::move(builder);
    errorPageBuilder() = std::move(errorPage);
}

void Navigator::setContextRecorder(ContextRecorder recorder) {
    contextRecorder() = std::move(recorder);
}

void Navigator::recordContext(QWidget *screen) {
    if (screen && contextRecorder())
        contextRecorder()(screen);
}

Navigator *Navigator::of(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<const Navigator *>(w))
            return const_cast<Navigator *>(navigator);
    }
    MainWindow *window = MainWindow::instance();
    return window ? window->navigator() : nullptr;
}

QWidget *Navigator::buildPage(const QString &name, const QVariant &arg) {
    QWidget *page = nullptr;
    if (routeBuilder()) {
        try {
            page = routeBuilder()(name, arg);
        } catch (const std::exception &error) {
            // Only the name and the builder's text go to the log: the argument may hold patient data.
            crash_log::report(QStringLiteral("route \"%1\" could not be built: %2")
                                  .arg(name, QString::fromUtf8(error.what())));
            return errorPageBuilder() ? errorPageBuilder()() : notFoundPage();
        }
    }
    if (!page) {
        qCWarning(klvrDev).noquote() << "unknown route =>" << name;
        page = errorPageBuilder() ? errorPageBuilder()() : notFoundPage();
    }
    return page;
}

int Navigator::push(const QString &name, const QVariant &arg) {
    Route route;
    route.name = name;
    route.widget = buildPage(name, arg);
    route.layer = route.widget;
    route.widget->setParent(this);
    route.widget->setAutoFillBackground(true);
    return addRoute(std::move(route));
}

int Navigator::pushRemoveUntil(const QString &name, const QVariant &arg) {
    const int id = push(name, arg);
    std::vector<Route> removed(std::make_move_iterator(mRoutes.begin()),
                               std::make_move_iterator(mRoutes.end() - 1));
    mRoutes.erase(mRoutes.begin(), mRoutes.end() - 1);
    for (Route &route : removed)
        finish(route, QVariant());
    Q_EMIT routesChanged();
    return id;
}

int Navigator::pushOverlay(QWidget *content, const OverlayOptions &options, const QString &name) {
    Route route;
    route.name = name;
    route.overlay = true;
    route.widget = content;
    route.layer = new RouteBarrier(content, options, this);
    return addRoute(std::move(route));
}

int Navigator::addRoute(Route route) {
    route.id = mNextId++;
    route.completion = std::make_shared<navigator_detail::RouteCompletion>();
    const int id = route.id;
    if (!mRoutes.empty()) {
        Route &covered = mRoutes.back();
        const auto within = [&covered](QWidget *w) {
            return w && covered.layer && covered.layer->isAncestorOf(w) ? w : nullptr;
        };
        // A route chosen from a popup (the profile menu) comes while the popup holds the focus:
        // the window's own focus is then the one to give back.
        QWidget *focus = within(QApplication::focusWidget());
        if (!focus && covered.layer)
            focus = within(covered.layer->window()->focusWidget());
        covered.focusWhenCovered = focus;
    }
    mRoutes.push_back(std::move(route));
    relayout();
    Route &top = mRoutes.back();
    top.layer->raise();
    top.layer->show();
    if (top.overlay) {
        static_cast<RouteBarrier *>(top.layer.data())->centreContent();
        // Keys the content leaves go up to the barrier (Esc).
        auto *barrier = static_cast<RouteBarrier *>(top.layer.data());
        if (QWidget *start = barrier->initialFocus())
            start->setFocus(Qt::OtherFocusReason);
    } else if (QWidget *focus = QApplication::focusWidget(); !focus || !top.layer->isAncestorOf(focus)) {
        // The keys go to the new page unless it took them itself: the focus would otherwise stay
        // with a hidden widget of the page below, and the new page's own keys (Esc for its back
        // arrow) would not reach it.
        top.widget->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT routesChanged();
    return id;
}

bool Navigator::pop(const QVariant &value) {
    if (mRoutes.size() <= 1) {
        qCWarning(klvrDev) << "pop on the last route ignored";
        return false;
    }
    Route route = std::move(mRoutes.back());
    mRoutes.pop_back();
    finish(route, value);
    relayout();
    // The keys go back to the route now on top: the focus would otherwise stay with the closed
    // route's hidden widgets, and the page's own keys (Esc for its back arrow) would go nowhere.
    Route &top = mRoutes.back();
    if (QWidget *focus = QApplication::focusWidget();
        top.layer && (!focus || !top.layer->isAncestorOf(focus))) {
        QWidget *back = top.focusWhenCovered;
        if (back && shownWithin(back, top.layer) && back->isEnabled())
            back->setFocus(Qt::OtherFocusReason);
        else if (top.widget)
            top.widget->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT routesChanged();
    return true;
}

QCoro::Task<bool> Navigator::leaveTop(QVariant value) {
    const QPointer<Navigator> self(this);
    const int route = topRouteId();
    const QVariant result = std::move(value);
    if (depth() <= 1)
        co_return false;
    const bool clear = co_await unsaved_work::settle(topWidget());
    // The provider may have gone elsewhere while the question was open.
    if (!self || !clear || self->topRouteId() != route)
        co_return false;
    co_return self->pop(result);
}

void Navigator::requestPop(const QVariant &value) {
    detached(leaveTop(value), "leave a page");
}

QCoro::Task<bool> Navigator::replaceAllSettled(QString name, QVariant arg) {
    const QPointer<Navigator> self(this);
    const bool clear = co_await unsaved_work::settle(self.data());
    if (!self || !clear)
        co_return false;
    self->pushRemoveUntil(name, arg);
    co_return true;
}

void Navigator::finish(Route &route, const QVariant &value) {
    // The layer may be the sender of the click that popped it: hide now, delete when the event is done.
    if (route.layer) {
        route.layer->hide();
        route.layer->deleteLater();
    }
    route.completion->complete(value);
}

namespace {
// The awaiter is a named local: g++ 12 destroys a temporary awaiter in `co_return co_await` twice.
[[nodiscard]] QCoro::Task<QVariant>
awaitCompletion(std::shared_ptr<navigator_detail::RouteCompletion> completion) {
    navigator_detail::RouteAwaiter awaiter{std::move(completion)};
    QVariant value = co_await awaiter;
    co_return value;
}
} // namespace

QCoro::Task<QVariant> Navigator::popped(int routeId) const {
    std::shared_ptr<navigator_detail::RouteCompletion> completion;
    for (const Route &route : mRoutes) {
        if (route.id == routeId)
            completion = route.completion;
    }
    if (!completion) {
        completion = std::make_shared<navigator_detail::RouteCompletion>();
        completion->done = true;
    }
    return awaitCompletion(completion);
}

QStringList Navigator::routeNames() const {
    QStringList names;
    for (const Route &route : mRoutes)
        names << route.name;
    return names;
}

int Navigator::topRouteId() const {
    return mRoutes.empty() ? 0 : mRoutes.back().id;
}

QWidget *Navigator::topWidget() const {
    return mRoutes.empty() ? nullptr : mRoutes.back().widget.data();
}

QWidget *Navigator::routeWidget(int index) const {
    return index >= 0 && index < depth() ? mRoutes[static_cast<size_t>(index)].widget.data() : nullptr;
}

bool Navigator::isOverlay(int index) const {
    return index >= 0 && index < depth() && mRoutes[static_cast<size_t>(index)].overlay;
}

void Navigator::keyPressEvent(QKeyEvent *event) {
    // Enter presses the button the keyboard is on, on a page as in a dialog: outside a dialog a
    // push button or a tool button leaves the key unhandled, and it comes up here.
    if (isEnter(event)) {
        QAbstractButton *button = pressableButton(QApplication::focusWidget());
        if (button && isAncestorOf(button)) {
            event->accept();
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void Navigator::resizeEvent(QResizeEvent *) {
    relayout();
}

void Navigator::relayout() {
    // The top page and the overlays above it are visible; pages further down stay built but hidden.
    size_t firstVisible = 0;
    for (size_t i = mRoutes.size(); i-- > 0;) {
        if (!mRoutes[i].overlay) {
            firstVisible = i;
            break;
        }
    }
    for (size_t i = 0; i < mRoutes.size(); ++i) {
        QWidget *layer = mRoutes[i].layer;
        if (!layer)
            continue;
        layer->setGeometry(rect());
        layer->setVisible(i >= firstVisible);
    }
}

MainWindow::MainWindow(QWidget *parent) : QWidget(parent), mNavigator(new Navigator(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mNavigator);
    setMinimumSize(sizes::minimumWindowSize);
    resize(sizes::designSize);
    new MessageHost(this);
    FocusRing::attach(this);
    mainWindow() = this;
}

MainWindow::~MainWindow() = default;

void MainWindow::showSessionEnded(std::function<void()> signIn) {
    mSessionEndedSignIn = std::move(signIn);
    if (!mSessionEndedSignIn) {
        if (mSessionNotice)
            mSessionNotice->hide();
        return;
    }
    if (!mSessionNotice) {
        auto *strip = new QFrame(this);
        strip->setObjectName(QStringLiteral("sessionEndedNotice"));
        theme_roles::setRole(strip, "tintPanel");
        strip->setAttribute(Qt::WA_StyledBackground);
        // A line over the page: the page keeps the rest of the window.
        strip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(16, 6, 16, 6);
        row->setSpacing(12);
        QLabel *text = widgets::plainLabel(sessionEndedText, strip);
        text->setObjectName(QStringLiteral("sessionEndedText"));
        text->setWordWrap(true);
        theme_roles::setRole(text, "text");
        row->addWidget(text, 1);
        auto *button = new QPushButton(QStringLiteral("Sign in"), strip);
        button->setObjectName(QStringLiteral("sessionEndedSignIn"));
        button->setCursor(Qt::PointingHandCursor);
        theme_roles::setRole(button, "dialogButton");
        connect(button, &QPushButton::clicked, this, &MainWindow::signInAfterSessionEnded);
        row->addWidget(button);
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, strip);
        mSessionNotice = strip;
    }
    mSessionNotice->show();
}

void MainWindow::signInAfterSessionEnded() {
    // Copied: the call may take the strip away, and this with it.
    const std::function<void()> signIn = mSessionEndedSignIn;
    if (signIn)
        signIn();
}

void MainWindow::fitToScreen() {
    QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QMargins frame = windowHandle() && isVisible() ? windowHandle()->frameMargins() : QMargins();
    // A title bar and thin borders, as most window managers draw them, until the real frame is known.
    mRefitWhenFramed = frame.isNull();
    if (mRefitWhenFramed)
        frame = QMargins(4, 32, 4, 4);
    setMinimumSize(sizes::fittedMinimumSize(available.size(), frame));
    resize(sizes::fittedWindowSize(available.size(), frame));
    const QSize outer = size().grownBy(frame);
    if (!available.contains(QRect(pos(), outer)))
        move(available.topLeft() + QPoint(std::max(0, available.width() - outer.width()) / 2,
                                          std::max(0, available.height() - outer.height()) / 2));
}

bool MainWindow::event(QEvent *event) {
    const bool handled = QWidget::event(event);
    const QEvent::Type type = event->type();
    // The type first: the navigator's construction sends events before the flag is set.
    if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) && mRefitWhenFramed &&
        isVisible() && windowHandle() && !windowHandle()->frameMargins().isNull())
        fitToScreen();
    return handled;
}

MainWindow *MainWindow::instance() {
    return mainWindow().data();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (mSettled || (!unsaved_work::anyUnsaved(this) && unsaved_work::openVisitTakes(this).isEmpty())) {
        event->accept();
        return;
    }
    // The window stays until the provider has answered for what is not saved.
    event->ignore();
    // One question at a time: a second close while one is open asks nothing more.
    if (mClosing)
        return;
    detached(closeSettled(this), "close the window");
}

QCoro::Task<> MainWindow::closeSettled(QPointer<MainWindow> self) {
    // Cleared however the questions end, a raised exception included.
    struct Asking {
        QPointer<MainWindow> window;
        explicit Asking(QPointer<MainWindow> w) : window(std::move(w)) { window->mClosing = true; }
        ~Asking() {
            if (window)
                window->mClosing = false;
        }
    };
    {
        const Asking asking(self);
        // In a session the service has ended nothing can be saved: the question offers none.
        bool clear = co_await unsaved_work::settle(self.data(), self->sessionEnded()
                                                                    ? unsaved_work::Asking::SessionExpired
                                                                    : unsaved_work::Asking::Leaving);
        if (clear && self)
            clear = co_await unsaved_work::settleOpenTakes(self.data());
        if (!self || !clear)
            co_return;
    }
    self->mSettled = true;
    self->close();
}

namespace {

int &terminationPipeWrite() {
    static int fd = -1;
    return fd;
}

bool &terminationAsked() {
    static bool asked = false;
    return asked;
}

// Only a write of one byte: everything else waits for the event loop.
void onTerminate(int) {
    const char byte = 1;
    if (terminationPipeWrite() >= 0) [[maybe_unused]]
        const ssize_t written = ::write(terminationPipeWrite(), &byte, 1);
}

} // namespace

bool MainWindow::terminationRequested() {
    return terminationAsked();
}

void MainWindow::installTerminationHandler() {
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
        qCWarning(klvrDev) << "no termination handler: the socket pair could not be made";
        return;
    }
    installed = true;
    terminationPipeWrite() = fds[0];
    auto *notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd = fds[1]] {
        char bytes[16];
        while (::read(fd, bytes, sizeof bytes) > 0) {
        }
        terminationAsked() = true;
        if (MainWindow *window = MainWindow::instance(); window && window->isVisible()) {
            window->close();
        } else if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            // The start-up's failure message (a second copy refused the store) stands before
            // the program's own loop runs, where a quit would go unheard: the message is closed,
            // and the start-up ends with it.
            dialog->reject();
        } else {
            QCoreApplication::quit();
        }
    });
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

namespace {
bool stopOnMissingHolder = true;

QString readableTypeName(const std::type_info &type) {
    int status = 0;
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString out = QString::fromLatin1(status == 0 && name ? name : type.name());
    std::free(name);
    return out;
}
} // namespace

void BlocProvider::reportMissing(const std::type_info &type, const QWidget *context) {
    QString widget = QStringLiteral("no widget");
    if (context) {
        widget = QString::fromLatin1(context->metaObject()->className());
        if (!context->objectName().isEmpty())
            widget += QStringLiteral(" \"%1\"").arg(context->objectName());
    }
    qCCritical(klvrDev).noquote() << "No" << readableTypeName(type) << "is provided above" << widget;
    Q_ASSERT_X(!stopOnMissingHolder, "BlocProvider::of", "a required state holder is not provided");
}

void BlocProvider::setStopOnMissing(bool stop) {
    stopOnMissingHolder = stop;
}

QObject *BlocProvider::LazySlot::create(QWidget *owner) {
    if (!instance) {
        instance = factory();
        if (instance)
            instance->setParent(owner);
    }
    return instance.data();
}
