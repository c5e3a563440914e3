#pragma once

#include <QPointer>
#include <QWidget>

// The keyboard's place in a window: a ring around the control that has the focus, drawn over the
// window while the provider works by keyboard (from a key press until the next press of the
// mouse). Many controls paint themselves or wear a sheet without a focus frame (round buttons,
// tiles, the bell, outlined drop-downs whose border does not change): one ring for all of them
// says where Space, Enter and the arrows go.
//
// A control may shape its ring: the property "focusRingInset" (int, pixels inside its rectangle
// where the ring goes) and "focusRingRound" (bool, a circle or pill rather than rounded corners).
// Item views mark their current item themselves and get no ring; a control with the property
// "ownFocusMark" set draws its own mark too.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    // One ring per window, made on first use and owned by it.
    static FocusRing *attach(QWidget *window);
    static FocusRing *of(const QWidget *window);

    // The control the ring stands around, or null while none is shown.
    QWidget *target() const { return mShown ? mTarget.data() : nullptr; }
    // Where the ring is drawn, in the window's coordinates (empty while none is shown).
    QRect ringRect() const { return mShown ? mRing : QRect(); }
    // Whether the provider works by keyboard now.
    bool keyboardMode() const { return mKeyboard; }

    // Whether a control gets a ring when it has the focus.
    static bool wantsRing(const QWidget *widget);
    // For a view that marks its current item itself: `surface` (its viewport) repaints whenever the
    // window's ring goes from mouse to keyboard and back.
    static void repaintOnModeChange(QWidget *view, QWidget *surface);

Q_SIGNALS:
    void keyboardModeChanged(bool keyboard);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit FocusRing(QWidget *window);
    void follow(QWidget *now);
    void scheduleUpdate();
    void place();

    QPointer<QWidget> mTarget;
    QRect mRing;
    QRect mClip;
    bool mRound = false;
    bool mKeyboard = false;
    bool mShown = false;
    bool mQueued = false;
};
