#pragma once

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace navigator_detail {

// The outcome of one route, set once when the route is popped or removed. Waiting coroutines are
// resumed on the next turn of the event loop, never from inside pop(), so that a waiter that
// navigates again does not run while the stack is being changed.
struct RouteCompletion {
    bool done = false;
    QVariant value;
    std::vector<std::coroutine_handle<>> waiters;

    void complete(const QVariant &result);
};

struct RouteAwaiter {
    std::shared_ptr<RouteCompletion> completion;

    bool await_ready() const noexcept { return completion->done; }
    void await_suspend(std::coroutine_handle<> handle) { completion->waiters.push_back(handle); }
    QVariant await_resume() const { return completion->value; }
};

// A route's value as a T, when it holds one that is valid.
template <typename T> std::optional<T> valueAs(const QVariant &value) {
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    T typed = value.value<T>();
    if constexpr (requires { typed.isValid(); }) {
        if (!typed.isValid())
            return std::nullopt;
    }
    return typed;
}

} // namespace navigator_detail

// The one stack of routes of a window. Screens are full-size pages; dialogs, sheets and the modal
// loader are overlay routes drawn over the route below behind a barrier. pop() always closes the
// top route, whatever it is.
class Navigator : public QWidget {
    Q_OBJECT
public:
    // Builds the screen of a named route; nullptr means the name is unknown. Installed once by the
    // route table.
    using RouteBuilder = std::function<QWidget *(const QString &name, const QVariant &arg)>;
    // Builds the route table's error page, shown for an unknown name and for a route whose
    // builder raised.
    using ErrorPageBuilder = std::function<QWidget *()>;
    // Told the screen the provider acts from once a navigation has settled: the screen the
    // messages of what it started go to.
    using ContextRecorder = std::function<void(QWidget *screen)>;

    struct OverlayOptions {
        // A press on the barrier outside the content pops the route.
        bool barrierDismissible = true;
        QColor barrierColor = QColor(0, 0, 0, 0x8A);
        // What Esc does while the route is on top; when empty, Esc pops a route the barrier may
        // close and leaves the others (the modal loader, the lock) alone.
        std::function<void()> onEscape;
    };

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // A builder that raises (a route given an argument of the wrong type) is a programming error:
    // it is written to the crash log and the error page is shown. Without an error page builder
    // a plain "404 Not Found" page stands in.
    static void setRouteBuilder(RouteBuilder builder, ErrorPageBuilder errorPage = {});
    // Installed once beside the route builder by whoever holds the session; until then (and after
    // an empty one) nothing is recorded.
    static void setContextRecorder(ContextRecorder recorder);
    // Hands a live screen to the installed recorder; a null one is not recorded.
    static void recordContext(QWidget *screen);

    // The navigator holding the given widget; for a widget outside any navigator (or null), the
    // main window's.
    static Navigator *of(const QWidget *context);

    // Each returns the id of the new route (for popped()).
    int push(const QString &name, const QVariant &arg = {});
    // Pushes the route and removes every route beneath it; the removed routes complete with no value.
    int pushRemoveUntil(const QString &name, const QVariant &arg = {});
    // The navigator takes ownership of content.
    int pushOverlay(QWidget *content, const OverlayOptions &options,
                    const QString &name = QStringLiteral("dialog"));

    // Pops the top route with the value. The last route is never popped (the window would be empty);
    // returns false then.
    bool pop(const QVariant &value = {});
    // The provider's way back (Esc, a back arrow, a press beside a dialog): pops the top route once
    // the unsaved work it holds is saved or discarded; the provider keeping it leaves the route.
    // Completes with whether the route went.
    [[nodiscard]] QCoro::Task<bool> leaveTop(QVariant value = {});
    // Starts leaveTop() without waiting for it.
    void requestPop(const QVariant &value = {});
    // pushRemoveUntil() once the unsaved work of every route is settled; false when the provider
    // keeps editing.
    [[nodiscard]] QCoro::Task<bool> replaceAllSettled(QString name, QVariant arg = {});

    // Completes with the value the route was popped with (none when it was removed, or is unknown).
    [[nodiscard]] QCoro::Task<QVariant> popped(int routeId) const;
    // The same value as a T: none when the route closed without one, with a value of another
    // type, or with an invalid one (a type that knows validity).
    template <typename T> [[nodiscard]] QCoro::Task<std::optional<T>> poppedAs(int routeId) const {
        const QVariant value = co_await popped(routeId);
        co_return navigator_detail::valueAs<T>(value);
    }

    int depth() const { return static_cast<int>(mRoutes.size()); }
    QStringList routeNames() const;
    int topRouteId() const;
    // The page, or for an overlay route its content.
    QWidget *topWidget() const;
    QWidget *routeWidget(int index) const;
    bool isOverlay(int index) const;

Q_SIGNALS:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Route {
        int id = 0;
        QString name;
        bool overlay = false;
        QPointer<QWidget> layer;  // what the navigator places: the page, or the barrier
        QPointer<QWidget> widget; // the page, or the overlay's content
        std::shared_ptr<navigator_detail::RouteCompletion> completion;
        QPointer<QWidget> focusWhenCovered; // given back when the route above it closes
    };

    QWidget *buildPage(const QString &name, const QVariant &arg);
    int addRoute(Route route);
    void finish(Route &route, const QVariant &value);
    void relayout();

    std::vector<Route> mRoutes;
    int mNextId = 1;
};

// The application's main window: the navigator fills it; its message host lies over it. Closing it
// (its close button, Alt+F4, SIGTERM from the session) first settles the unsaved work it holds.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    Navigator *navigator() const { return mNavigator; }

    // The main window most recently created and still alive, or null.
    static MainWindow *instance();

    // Sizes the window for the free area of the screen it opens on: the design size where the
    // frame fits with it, less where not, and a minimum the screen can hold; the frame is moved
    // inside that area. Until the window manager has framed the window its frame is estimated;
    // the window is fitted again once the real frame is known.
    void fitToScreen();

    // While the provider stays in a session the service has ended ("Keep editing"): a strip above
    // the pages says so, and its "Sign in" (like leaving a page) calls `signIn`, which asks the
    // expired session's question again. An empty `signIn` takes the strip away.
    void showSessionEnded(std::function<void()> signIn);
    bool sessionEnded() const { return bool(mSessionEndedSignIn); }
    // Asks the question again; nothing while the session has not ended.
    void signInAfterSessionEnded();
    QWidget *sessionEndedNotice() const { return mSessionNotice; }
    inline static const QString sessionEndedText =
        QStringLiteral("Your session has ended: what you type stays here, but saving needs a new sign-in.");

    // Turns SIGTERM into a close of the main window (through the unsaved-work question), or a quit
    // when there is no window. Installed once by the start-up.
    static void installTerminationHandler();
    // SIGTERM came (a start-up that is still preparing ends instead of opening the window).
    static bool terminationRequested();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    [[nodiscard]] static QCoro::Task<> closeSettled(QPointer<MainWindow> self);

    Navigator *mNavigator;
    QWidget *mSessionNotice = nullptr;
    std::function<void()> mSessionEndedSignIn;
    bool mRefitWhenFramed = false;
    bool mSettled = false;
    bool mClosing = false;
};

// Lookup of state holders along the parent chain: a view owns the holders it creates, and its
// descendants find the nearest one of the wanted type.
class BlocProvider {
public:
    // Makes owner the holder's parent (and so its owner).
    template <typename T> static T *provide(QWidget *owner, T *bloc) {
        bloc->setParent(owner);
        return bloc;
    }

    // Registers a factory on owner; the holder is created on the first of<T>() that reaches owner.
    template <typename T> static void provideLazily(QWidget *owner, std::function<T *()> factory) {
        auto *slot = new LazySlot(owner);
        slot->type = std::type_index(typeid(T));
        slot->factory = [factory]() -> QObject * { return factory(); };
    }

    // The nearest holder of type T on context or an ancestor. For a view that cannot work without
    // it: a miss means a route or a parent forgot to provide it, which would leave a page that does
    // nothing, so it is reported as a programming error (and stops a debug build).
    template <typename T> static T *of(const QWidget *context) {
        if (T *found = find<T>(context))
            return found;
        reportMissing(typeid(T), context);
        return nullptr;
    }

    // The same look-up for a caller that works without a holder (a part that may stand outside its
    // page, a check of where it stands): null on a miss, nothing reported.
    template <typename T> static T *find(const QWidget *context) {
        for (const QWidget *w = context; w; w = w->parentWidget()) {
            for (QObject *child : w->children()) {
                if (T *found = dynamic_cast<T *>(child))
                    return found;
                auto *slot = dynamic_cast<LazySlot *>(child);
                if (slot && slot->type == std::type_index(typeid(T)))
                    return static_cast<T *>(slot->create(const_cast<QWidget *>(w)));
            }
        }
        return nullptr;
    }

    // Logs that no holder of the type stands above the widget, naming both, and stops a debug
    // build unless stopping is turned off.
    static void reportMissing(const std::type_info &type, const QWidget *context);
    // Whether a reported miss stops a debug build; the tests of the report turn it off.
    static void setStopOnMissing(bool stop);

private:
    class LazySlot : public QObject {
    public:
        explicit LazySlot(QObject *parent) : QObject(parent) {}
        QObject *create(QWidget *owner);

        std::type_index type = std::type_index(typeid(void));
        std::function<QObject *()> factory;
        QPointer<QObject> instance;
    };
};
