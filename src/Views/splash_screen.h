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

private:
    QCoro::Task<> decide();

    std::optional<QString> mToken;
};
