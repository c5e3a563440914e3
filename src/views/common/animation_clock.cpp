/*
 * Drives repeated widget animations from one shared timer and reports when a widget's window is
 * minimised. Widgets join with a frame callback; each tick records one common time, calls the
 * members in sight and drops the others. Members dropped because of a minimised window are parked,
 * and an event filter on that window joins them again when it is restored. The timer runs only
 * while there are members. watchMinimised is separate and uses a small filter object owned by the
 * widget.
 */
#include "views/common/animation_clock.h"

#include "base/common/delays.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

AnimationClock &AnimationClock::shared() {
    // Parentless and never deleted: widgets may leave it during the application's teardown.
    static AnimationClock *clock = new AnimationClock;
    return *clock;
}

AnimationClock::AnimationClock() {
    // 1000 / 10 gives 100 ms before scaling. The floor of 1 matters because a QTimer with interval
    // 0 fires on every pass of the event loop.
    mTimer.setInterval(std::max(1, delays::ms(std::chrono::milliseconds(1000 / framesPerSecond))));
    mTimer.setTimerType(Qt::CoarseTimer);
    connect(&mTimer, &QTimer::timeout, this, &AnimationClock::tick);
    mSince.start();
}

// Does not check for sight; the next tick does that. Dropping the parked entry keeps a widget from
// being in both lists.
void AnimationClock::join(QWidget *widget, std::function<void()> frame) {
    for (Member &member : mMembers) {
        if (member.widget == widget) {
            member.frame = std::move(frame);
            return;
        }
    }
    std::erase_if(mParked, [widget](const Member &m) { return !m.widget || m.widget == widget; });
    mMembers.push_back({widget, std::move(frame)});
    startOrStop();
}

void AnimationClock::leave(QWidget *widget) {
    std::erase_if(mMembers, [widget](const Member &m) { return !m.widget || m.widget == widget; });
    std::erase_if(mParked, [widget](const Member &m) { return !m.widget || m.widget == widget; });
    startOrStop();
}

bool AnimationClock::isMember(const QWidget *widget) const {
    return std::any_of(mMembers.begin(), mMembers.end(),
                       [widget](const Member &m) { return m.widget == widget; });
}

// With a scaled period of 1000 and mFrameAt at 2250, the remainder is 250, a quarter of a turn, so
// the result is 90. The floor of 1.0 prevents a division by zero.
double AnimationClock::angle(std::chrono::milliseconds period) const {
    const double length = std::max(1.0, double(delays::ms(period)));
    return std::fmod(double(mFrameAt), length) / length * 360.0;
}

bool AnimationClock::inSight(const QWidget *widget) {
    if (!widget || !widget->isVisible())
        return false;
    const QWidget *window = widget->window();
    // Widgets in a minimised window still count as visible in Qt, so the window has to be asked
    // separately.
    if (window->isMinimized())
        return false;
    return !widget->visibleRegion().isEmpty();
}

void AnimationClock::tick() {
    ++mTicks;
    // One moment per frame: spinners painted at different moments of a busy frame still agree.
    mFrameAt = mSince.elapsed();
    // A frame may make members join or leave: work on the members as they were.
    const std::vector<Member> now = mMembers;
    for (const Member &member : now) {
        QWidget *widget = member.widget;
        // An earlier frame in this tick may have destroyed this widget or made it leave; its
        // callback must then not run.
        if (!widget || !isMember(widget))
            continue;
        if (!inSight(widget)) {
            if (widget->isVisible() && widget->window()->isMinimized()) {
                // Installing the same filter again does not double it, so several members of one
                // window need only one removal in eventFilter.
                widget->window()->installEventFilter(this);
                mParked.push_back(member);
            }
            std::erase_if(mMembers, [widget](const Member &m) { return m.widget == widget; });
            continue;
        }
        member.frame();
    }
    std::erase_if(mMembers, [](const Member &m) { return !m.widget; });
    startOrStop();
}

bool AnimationClock::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::WindowStateChange) {
        auto *window = qobject_cast<QWidget *>(watched);
        if (window && !window->isMinimized()) {
            window->removeEventFilter(this);
            // The members are collected first and joined afterwards, because join itself erases
            // from mParked and must not do so during this pass.
            std::vector<Member> back;
            std::erase_if(mParked, [&back, window](const Member &m) {
                if (!m.widget)
                    return true;
                if (m.widget->window() != window)
                    return false;
                back.push_back(m);
                return true;
            });
            for (Member &member : back)
                join(member.widget, std::move(member.frame));
        }
    }
    return QObject::eventFilter(watched, event);
}

// The isActive check matters: calling start on a running QTimer begins its interval anew, so
// frequent joins would keep pushing the tick back.
void AnimationClock::startOrStop() {
    if (mMembers.empty())
        mTimer.stop();
    else if (!mTimer.isActive())
        mTimer.start();
}

namespace {
class MinimisedWatch : public QObject {
public:
    MinimisedWatch(QWidget *owner, std::function<void(bool)> changed)
        : QObject(owner), mChanged(std::move(changed)) {}
    // The callback is replaced even when the window is the same. mWindow becomes null if the old
    // window is destroyed, so there is then no filter to remove.
    void follow(QWidget *window, std::function<void(bool)> changed) {
        mChanged = std::move(changed);
        if (window == mWindow)
            return;
        if (mWindow)
            mWindow->removeEventFilter(this);
        mWindow = window;
        if (mWindow)
            mWindow->installEventFilter(this);
    }

protected:
    // Any state change of the window calls through, so maximising reports false and the same value
    // can arrive twice in a row.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == mWindow && event->type() == QEvent::WindowStateChange)
            mChanged(mWindow->isMinimized());
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(bool)> mChanged;
    QPointer<QWidget> mWindow;
};
} // namespace

// The object name finds the watch of an earlier call, so a widget keeps a single one. The present
// state is not reported, only later changes.
void watchMinimised(QWidget *widget, std::function<void(bool minimised)> changed) {
    auto *watch =
        widget->findChild<MinimisedWatch *>(QStringLiteral("klvrMinimisedWatch"), Qt::FindDirectChildrenOnly);
    if (!watch) {
        watch = new MinimisedWatch(widget, {});
        watch->setObjectName(QStringLiteral("klvrMinimisedWatch"));
    }
    watch->follow(widget->window(), std::move(changed));
}
