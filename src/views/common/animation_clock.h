#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

// The one clock of the interface's endless animations (the spinning icons). It ticks at
// `framesPerSecond` only while some widget in sight has joined it; a turn that slow still reads as
// one, and every spinner steps on the same frame instead of each running its own 60 Hz timer.
// A member whose widget is hidden, clipped out of sight or in a minimised window is dropped on the
// next frame: it joins again when it is painted (scrolled or shown back into sight) or its window
// comes back from the task bar.
// Calls `changed(minimised)` each time the window the widget is in now is minimised or restored,
// for as long as the widget lives. Called again (after the widget moved to another window, as on
// each show) it follows the new window.
void watchMinimised(QWidget *widget, std::function<void(bool minimised)> changed);

class AnimationClock : public QObject {
    Q_OBJECT
public:
    static constexpr int framesPerSecond = 10;

    // The clock of the interface thread.
    static AnimationClock &shared();

    // Calls `frame` on every tick while the widget is in sight; joining again replaces it.
    void join(QWidget *widget, std::function<void()> frame);
    void leave(QWidget *widget);
    bool isMember(const QWidget *widget) const;
    bool isRunning() const { return mTimer.isActive(); }

    // Degrees of a turn taking `period` (scaled through the delay facility), from the clock's
    // start to its last tick: every spinner shows the same angle.
    double angle(std::chrono::milliseconds period) const;

    // Whether a widget can be seen at all: shown, its window not minimised and some of it not
    // clipped away by its parents.
    static bool inSight(const QWidget *widget);

    // Ticks since the process started; for tests.
    qint64 ticks() const { return mTicks; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AnimationClock();
    void tick();
    void startOrStop();

    struct Member {
        QPointer<QWidget> widget;
        std::function<void()> frame;
    };
    std::vector<Member> mMembers;
    // Members dropped for a minimised window, back when it is restored.
    std::vector<Member> mParked;
    QTimer mTimer;
    QElapsedTimer mSince;
    // When the last tick came, on mSince.
    qint64 mFrameAt = 0;
    qint64 mTicks = 0;
};
