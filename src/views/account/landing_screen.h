#pragma once

#include <QList>
#include <QSize>
#include <QWidget>

class ApiServices;
class HiveServices;
class LocalDatas;
class LoginScreen;
class QLabel;

// The page that holds the sign-in card; shown after sign-out and after a password reset.
class LandingScreen : public QWidget {
    Q_OBJECT
public:
    // The sign-in card is handed `api` and `hive`; `local` is told when this page is the one for
    // messages.
    LandingScreen(ApiServices &api, HiveServices &hive, LocalDatas &local, QWidget *parent = nullptr);

    LoginScreen *loginCard() const { return mLogin; }

    static const QStringList &certificateLogos();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void recordContext();
    // The sizes that go by the window, taken again whenever the window's size changes.
    void applySizes();
    LocalDatas &mLocal;
    LoginScreen *mLogin;
    QWidget *mTopSpace;
    QLabel *mLogo;
    QList<QLabel *> mBadges;
    QSize mSizedFor;
};
