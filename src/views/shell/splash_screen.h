#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

// The first screen: decides between the landing screen and, through the session load and the
// app lock, the home screen.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);

    static QString footerText();
    // Said on the landing screen when the stored passcode cannot be read.
    static QString unreadablePinText();

private:
    [[nodiscard]] QCoro::Task<> decide();
    void signOutForUnreadablePin();

    std::optional<QString> mToken;
};
