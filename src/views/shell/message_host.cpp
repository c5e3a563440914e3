/*
 * Fades snack bars through a window one at a time and lays timed banners over it. A snack bar goes
 * from the queue through showNext to its entrance, hold and exit; finishSnack is the one place
 * where it ends, and it calls showNext so that the next in line follows. Controllers are children
 * of their host, and both sides change the shared queue and phase directly. A window resize places
 * the current snack bar and the banners again.
 */
#include "views/shell/message_host.h"

#include "base/common/delays.h"
#include "views/shell/navigator.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>

namespace curves {

QEasingCurve easeIn() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace curves

SnackBarController::SnackBarController(QWidget *widget, MessagePlacement placement,
                                       std::chrono::milliseconds transition,
                                       std::chrono::milliseconds duration, QObject *parent)
    : QObject(parent), mWidget(widget), mPlacement(std::move(placement)), mTransition(transition),
      mDuration(duration), mTimer(new QTimer(this)) {
    mTimer->setSingleShot(true);
    mTimer->setTimerType(Qt::PreciseTimer);
    connect(mTimer, &QTimer::timeout, this, [this] { close(Reason::Timeout); });
}

void SnackBarController::close(Reason reason) {
    auto *host = qobject_cast<MessageHost *>(parent());
    switch (mPhase) {
    case Phase::Queued:
        mReason = reason;
        // Taken out before finishSnack runs, since that deletes the controller and calls showNext,
        // while the queue holds bare pointers.
        if (host)
            host->mQueue.erase(std::remove(host->mQueue.begin(), host->mQueue.end(), this),
                               host->mQueue.end());
        if (host)
            host->finishSnack(this);
        return;
    case Phase::Entering:
    case Phase::Holding: {
        mReason = reason;
        mPhase = Phase::Leaving;
        mTimer->stop();
        if (mAnimation)
            mAnimation->stop();
        // The effect installed by showNext goes with its widget; without it there is nothing to
        // fade, so the snack bar finishes at once.
        auto *effect = mWidget ? qobject_cast<QGraphicsOpacityEffect *>(mWidget->graphicsEffect()) : nullptr;
        if (!effect) {
            if (host)
                host->finishSnack(this);
            return;
        }
        mAnimation = new QPropertyAnimation(effect, "opacity", this);
        mAnimation->setDuration(delays::ms(mTransition));
        // Starts from the present opacity: closed at 0.4 during the entrance, it fades from 0.4 to
        // 0 without a jump, over the full transition.
        mAnimation->setStartValue(effect->opacity());
        mAnimation->setEndValue(0.0);
        mAnimation->setEasingCurve(curves::easeIn());
        connect(mAnimation, &QPropertyAnimation::finished, this, [this, host] {
            if (host)
                host->finishSnack(this);
        });
        mAnimation->start();
        return;
    }
    // The exit is under way or over, so a second close changes nothing and the first reason is the
    // one reported.
    case Phase::Leaving:
    case Phase::Done:
        return;
    }
}

MessageHost::MessageHost(QWidget *window) : QObject(window), mWindow(window) {
    if (window)
        window->installEventFilter(this);
}

MessageHost *MessageHost::of(const QWidget *context) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        window = MainWindow::instance();
    if (!window)
        return nullptr;
    // A window has to keep one host, or two queues could show snack bars at the same time; a new
    // host is the window's child, so this search finds it next time.
    for (QObject *child : window->children()) {
        if (auto *host = qobject_cast<MessageHost *>(child))
            return host;
    }
    return new MessageHost(window);
}

SnackBarController *MessageHost::showSnackBar(QWidget *widget, MessagePlacement placement,
                                              std::chrono::milliseconds transition,
                                              std::chrono::milliseconds duration) {
    widget->setParent(mWindow);
    // Hidden explicitly, so that it does not appear with the window while it waits in the queue.
    widget->hide();
    auto *controller = new SnackBarController(widget, std::move(placement), transition, duration, this);
    mQueue.push_back(controller);
    showNext();
    return controller;
}

void MessageHost::showNext() {
    while (!mCurrent && !mQueue.empty()) {
        SnackBarController *next = mQueue.front();
        mQueue.pop_front();
        if (!next->mWidget) {
            finishSnack(next);
            continue;
        }
        mCurrent = next;
        QWidget *widget = next->mWidget;
        auto *effect = new QGraphicsOpacityEffect(widget);
        // Fully transparent and placed before it is shown, so no frame appears at full opacity or
        // in the wrong spot.
        effect->setOpacity(0.0);
        widget->setGraphicsEffect(effect);
        place(widget, next->mPlacement);
        widget->show();
        widget->raise();
        next->mPhase = SnackBarController::Phase::Entering;
        next->mAnimation = new QPropertyAnimation(effect, "opacity", next);
        next->mAnimation->setDuration(delays::ms(next->mTransition));
        next->mAnimation->setStartValue(0.0);
        next->mAnimation->setEndValue(1.0);
        next->mAnimation->setEasingCurve(curves::easeIn());
        connect(next->mAnimation, &QPropertyAnimation::finished, next, [next] {
            if (next->mPhase != SnackBarController::Phase::Entering)
                return;
            next->mPhase = SnackBarController::Phase::Holding;
            // The hold is counted from the end of the entrance: with the defaults, nominally 250
            // ms in, 3 s held and 250 ms out make 3.5 s.
            next->mTimer->start(delays::ms(next->mDuration));
        });
        Q_EMIT next->shown();
        next->mAnimation->start();
    }
}

void MessageHost::finishSnack(SnackBarController *controller) {
    if (controller->mPhase == SnackBarController::Phase::Done)
        return;
    controller->mPhase = SnackBarController::Phase::Done;
    controller->mTimer->stop();
    if (controller->mWidget) {
        controller->mWidget->hide();
        controller->mWidget->deleteLater();
    }
    // Cleared before closed is emitted, so a listener that queues another snack bar can have the
    // queue move on straight away.
    if (mCurrent == controller)
        mCurrent = nullptr;
    Q_EMIT controller->closed(controller->mReason);
    // Deferred, because the controller's own timer or animation may still be delivering the signal
    // that led here.
    controller->deleteLater();
    showNext();
}

void MessageHost::showBanner(QWidget *banner, MessagePlacement placement,
                             std::chrono::milliseconds lifetime) {
    banner->setParent(mWindow);
    place(banner, placement);
    banner->show();
    banner->raise();
    mBanners.erase(
        std::remove_if(mBanners.begin(), mBanners.end(), [](const Banner &b) { return !b.widget; }),
        mBanners.end());
    mBanners.push_back({banner, std::move(placement)});
    QTimer::singleShot(delays::ms(lifetime), Qt::PreciseTimer, banner, [banner] {
        banner->hide();
        banner->deleteLater();
    });
}

QList<QWidget *> MessageHost::banners() const {
    QList<QWidget *> present;
    for (const Banner &banner : mBanners) {
        // isHidden, not isVisible: a banner still counts while the window itself is hidden, but
        // not between its own hide and its deletion.
        if (banner.widget && !banner.widget->isHidden())
            present << banner.widget;
    }
    return present;
}

void MessageHost::place(QWidget *widget, const MessagePlacement &placement) const {
    if (mWindow && placement)
        widget->setGeometry(placement(mWindow->size(), widget));
}

bool MessageHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == mWindow && event->type() == QEvent::Resize) {
        if (mCurrent && mCurrent->mWidget)
            place(mCurrent->mWidget, mCurrent->mPlacement);
        for (const Banner &banner : mBanners) {
            if (banner.widget)
                place(banner.widget, banner.placement);
        }
    }
    return QObject::eventFilter(watched, event);
}
