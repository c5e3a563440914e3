#pragma once

#include <QWidget>

class LoginScreen;

// The page that holds the sign-in card; shown after sign-out and after a password reset.
class LandingScreen : public QWidget {
    Q_OBJECT
public:
    explicit LandingScreen(QWidget *parent = nullptr);

    LoginScreen *loginCard() const { return mLogin; }

    static const QStringList &certificateLogos();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void recordContext();
    LoginScreen *mLogin;
};
