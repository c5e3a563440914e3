#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

class ApiServices;
class DecoratedTextField;
class GradientButton;
class HiveServices;
class LocalDatas;
class QPushButton;
class QLabel;

// The sign-in card of the landing screen.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    // `api` signs in (and out again when no passcode is made), `hive` keeps the passcode, `local`
    // names the screen the sign-in's messages go to.
    LoginScreen(ApiServices &api, HiveServices &hive, LocalDatas &local, QWidget *parent = nullptr);

    // The form every card shares.
    static constexpr const char *formKey = "loginForm";

    DecoratedTextField *emailField() const { return mEmail; }
    DecoratedTextField *passwordField() const { return mPassword; }
    GradientButton *signInButton() const { return mSignIn; }
    QPushButton *forgotButton() const { return mForgot; }
    QLabel *signUpLink() const { return mSignUp; }

    // The service's web sign-up page: the API's origin with the sign-up path and fragment.
    static QUrl signUpUrl();
    // Hands the sign-up page to the desktop's browser; false when it may not or could not be opened.
    static bool openSignUp();

    void submit();
    // The card's sizes and type from the window it is in; the landing calls it on every resize.
    void applySizes();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    [[nodiscard]] QCoro::Task<> signIn(QString email, QString password);
    // Closes this card's loader, and nothing else that may have come over it.
    void closeLoader();
    void showSignUpLine();

    ApiServices &mApi;
    HiveServices &mHive;
    LocalDatas &mLocal;
    DecoratedTextField *mEmail;
    DecoratedTextField *mPassword;
    GradientButton *mSignIn;
    QPushButton *mForgot;
    QLabel *mSignUp;
    QWidget *mCard;
    QLabel *mTitle;
    QWidget *mGapBelowCard;
    bool mBusy = false;
    bool mFocusGiven = false;
    int mLoaderRoute = 0;
};
