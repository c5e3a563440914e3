#pragma once

#include "views/account/expiry_timer.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class DecoratedTextField;
class ForgotPasswordBloc;
class GradientButton;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVariantAnimation;

namespace forgot_password_detail {

// A box that opens to a height and closes to nothing, in a straight line over 600 ms.
class GrowBox : public QWidget {
    Q_OBJECT
public:
    // openHeightPercent: of the window's height.
    GrowBox(QWidget *content, double openHeightPercent, QWidget *parent = nullptr);

    QWidget *const content;
    bool isOpen() const { return mOpen; }
    void setOpen(bool open);
    // The height the box takes when fully open.
    int openHeight() const;

private:
    const double mPercent;
    QVariantAnimation *mAnimation;
    bool mOpen = false;
};

} // namespace forgot_password_detail

// Lets a provider who cannot sign in set a new password with a code sent to the account's e-mail
// address. Its state holder comes from the route.
class ForgotPasswordScreen : public QWidget {
    Q_OBJECT
public:
    explicit ForgotPasswordScreen(QWidget *parent = nullptr);

    DecoratedTextField *emailField() const { return mEmail; }
    DecoratedTextField *otpField() const { return mOtp; }
    DecoratedTextField *passwordField() const { return mPassword; }
    DecoratedTextField *confirmPasswordField() const { return mConfirm; }
    forgot_password_detail::GrowBox *otpBox() const { return mOtpBox; }
    forgot_password_detail::GrowBox *passwordBox() const { return mPasswordBox; }
    // The resend countdown; null while it is not shown.
    ExpiryTimer *expiryTimer() const { return mTimer; }
    GradientButton *actionButton() const { return mAction; }
    QString actionText() const;
    QWidget *successBox() const { return mSuccess; }
    QWidget *veil() const { return mVeil; }
    QToolButton *backButton() const { return mBack; }

    // The action button: the step of the state on show.
    void submit();

protected:
    void showEvent(QShowEvent *event) override;

private:
    ForgotPasswordBloc *bloc();
    void render();
    void resend();

    QPointer<ForgotPasswordBloc> mBloc;
    QToolButton *mBack;
    DecoratedTextField *mEmail;
    DecoratedTextField *mOtp;
    DecoratedTextField *mPassword;
    DecoratedTextField *mConfirm;
    forgot_password_detail::GrowBox *mOtpBox;
    forgot_password_detail::GrowBox *mPasswordBox;
    QWidget *mTimerRow;
    QHBoxLayout *mTimerLayout;
    QPointer<ExpiryTimer> mTimer;
    GradientButton *mAction;
    QLabel *mActionLabel;
    QWidget *mSuccess;
    QWidget *mVeil;
    int mStepShown = -1; // the state whose field was given the caret last
};
