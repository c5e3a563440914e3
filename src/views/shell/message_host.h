#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

class QPropertyAnimation;
class QTimer;

// The standard ease-in and ease-out curves (cubic Béziers 0.42,0,1,1 and 0,0,0.58,1).
namespace curves {
QEasingCurve easeIn();
QEasingCurve easeOut();
} // namespace curves

// Where a message widget goes, given the window's size and the widget.
using MessagePlacement = std::function<QRect(const QSize &window, const QWidget *widget)>;

// One snack bar, from the moment it is queued until it has left the window. Owned by the host;
// hold it through a QPointer.
class SnackBarController : public QObject {
    Q_OBJECT
public:
    enum class Reason { Timeout, Dismiss, Action, Removed };
    Q_ENUM(Reason)

    QWidget *widget() const { return mWidget; }
    bool isShowing() const { return mPhase != Phase::Queued && mPhase != Phase::Done; }

    // Dismisses the snack bar: a queued one leaves the queue, a showing one starts its exit.
    void close(Reason reason = Reason::Dismiss);

Q_SIGNALS:
    // The snack bar became visible (its entrance starts).
    void shown();
    // It has left the window (after its exit), or left the queue unshown.
    void closed(SnackBarController::Reason reason);

private:
    friend class MessageHost;
    enum class Phase { Queued, Entering, Holding, Leaving, Done };

    SnackBarController(QWidget *widget, MessagePlacement placement, std::chrono::milliseconds transition,
                       std::chrono::milliseconds duration, QObject *parent);

    QPointer<QWidget> mWidget;
    MessagePlacement mPlacement;
    std::chrono::milliseconds mTransition;
    std::chrono::milliseconds mDuration;
    Phase mPhase = Phase::Queued;
    Reason mReason = Reason::Timeout;
    QTimer *mTimer = nullptr;
    QPropertyAnimation *mAnimation = nullptr;
};

// The message area of one window: snack bars one at a time in arrival order, top banners laid over
// everything. Dialogs and the modal loader are overlay routes of the window's navigator.
class MessageHost : public QObject {
    Q_OBJECT
public:
    explicit MessageHost(QWidget *window);

    // The host of the context's window; a null context (a screen that is gone) gets the main window's.
    // Created on first use for windows that have none.
    static MessageHost *of(const QWidget *context);

    QWidget *window() const { return mWindow; }

    // Queues a snack bar; the host owns widget from now on. It shows when the ones before it have
    // gone, enters over `transition`, stays `duration`, then leaves over `transition`.
    SnackBarController *showSnackBar(QWidget *widget, MessagePlacement placement,
                                     std::chrono::milliseconds transition = std::chrono::milliseconds(250),
                                     std::chrono::milliseconds duration = std::chrono::seconds(3));
    SnackBarController *currentSnackBar() const { return mCurrent; }
    // Snack bars waiting behind the one showing.
    int queuedSnackBars() const { return static_cast<int>(mQueue.size()); }

    // Lays a banner over everything (later banners uppermost); it is removed `lifetime` after now.
    void showBanner(QWidget *banner, MessagePlacement placement,
                    std::chrono::milliseconds lifetime = std::chrono::seconds(3));
    // Banners present, oldest first.
    QList<QWidget *> banners() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class SnackBarController;
    void showNext();
    void place(QWidget *widget, const MessagePlacement &placement) const;
    void finishSnack(SnackBarController *controller);

    QPointer<QWidget> mWindow;
    std::deque<SnackBarController *> mQueue;
    QPointer<SnackBarController> mCurrent;
    struct Banner {
        QPointer<QWidget> widget;
        MessagePlacement placement;
    };
    std::vector<Banner> mBanners;
};
