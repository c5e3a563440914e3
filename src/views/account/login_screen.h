#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

class DecoratedTextField;
class GradientButton;
class QPushButton;
class QLabel;

// The sign-in card of the landing screen.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);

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
