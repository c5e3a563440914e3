#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedLayout;
class QTimer;

// The rounded "Resend" control the countdowns end in: the app gradient or the primary colour
// behind white letter-spaced text. It takes no presses itself, so a tap reaches the countdown.
class ResendPill : public QWidget {
    Q_OBJECT
public:
    enum class Fill { Gradient, Primary };

    explicit ResendPill(Fill fill, const QString &text = QStringLiteral("Resend"), QWidget *parent = nullptr);

    const Fill fill;
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *mLabel;
};

// The resend countdown of the one-time-code forms: " 2:00" down to " 0:01", once a second, then
// the child control; a tap on the child starts the countdown again and asks for a new code.
class ExpiryTimer : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of child.
    ExpiryTimer(QWidget *child, int seconds, std::function<void()> onResend, QWidget *parent = nullptr);
    ~ExpiryTimer() override;

    QWidget *const child;
    const int seconds;
    const std::function<void()> onResend;

    // What the countdown has left, and the value on show (the last one published).
    int remainingSeconds() const { return mRemaining; }
    int shownValue() const { return mShown; }
    bool showsChild() const { return mShown < 1; }
    // The countdown as shown, or empty while the child is shown.
    QString text() const;
    bool isRunning() const;

    // " m:ss" for a value of 1 or more.
    static QString countdownText(int value);

Q_SIGNALS:
    // Every new remaining value, at each tick and when a tap restarts the countdown.
    void published(int value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void tick();
    void publish(int value);
    void restart();

    QTimer *mTimer;
    QStackedLayout *mStack;
    QLabel *mLabel;
    int mRemaining;
    int mShown;
};
