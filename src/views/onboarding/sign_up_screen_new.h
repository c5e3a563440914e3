#pragma once

#include "base/onboarding/create_account_model.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class ApiServices;
class ChoiceField;
class CountryDropDownWidget;
class DecoratedTextField;
class GradientButton;
class LocalDatas;
class OTPVerify;
class QCheckBox;
class QPushButton;
class QToolButton;

// The in-app account creation: the form, then the e-mail code and the mobile code, each in a
// sheet, then the sign-in page. An account the server has made but whose codes are not yet
// confirmed is remembered: the provider is told so, and "Create Account" with the same e-mail
// address and mobile number asks for a new code instead of making the account again.
class SignUpScreenNew : public QWidget {
    Q_OBJECT
public:
    // Which code the made account still waits for.
    enum class Pending { Nothing, EmailCode, MobileCode };

    static const QStringList &titles();

    // `api` makes the account and checks its codes; `local` holds the specialities and names the
    // screen the messages go to.
    SignUpScreenNew(ApiServices &api, LocalDatas &local, QWidget *parent = nullptr);

    ChoiceField *titleField() const { return mTitle; }
    DecoratedTextField *nameField() const { return mName; }
    CountryDropDownWidget *countryDropDown() const { return mCountry; }
    DecoratedTextField *mobileField() const { return mMobile; }
    ChoiceField *specialtyField() const { return mSpecialty; }
    DecoratedTextField *emailField() const { return mEmail; }
    DecoratedTextField *passwordField() const { return mPassword; }
    QCheckBox *termsBox() const { return mTerms; }
    QPushButton *privacyLink() const { return mPrivacy; }
    QPushButton *termsLink() const { return mTermsOfUse; }
    GradientButton *createButton() const { return mCreate; }
    QPushButton *signInButton() const { return mSignIn; }
    QToolButton *backButton() const { return mBack; }

    std::optional<QString> selectedTitle() const;
    std::optional<QString> selectedSpecialty() const;
    QString countryCode() const { return mCountryCode; }
    bool termsAccepted() const { return mTermsAccepted; }
    // The request as the fields stand.
    CreateAccountModel record() const;
    Pending pending() const { return mPending; }
    // The code panel of the sheet on show, or null.
    OTPVerify *codeSheet() const;
    bool isBusy() const { return mBusy; }

    // "Create Account".
    void createAccount();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // What the steps use, copied into each: a step may outlive the page.
    struct Services {
        ApiServices *api;
        LocalDatas *local;
    };

    [[nodiscard]] static QCoro::Task<> loadSpecialities(QPointer<SignUpScreenNew> self);
    [[nodiscard]] static QCoro::Task<> create(QPointer<SignUpScreenNew> self, CreateAccountModel model);
    [[nodiscard]] static QCoro::Task<> resume(QPointer<SignUpScreenNew> self, CreateAccountModel model);
    // The codes still to confirm, from the pending one on; loaderId is the loader beneath the
    // e-mail sheet (0 when there is none).
    [[nodiscard]] static QCoro::Task<> confirmCodes(QPointer<SignUpScreenNew> self, CreateAccountModel model,
                                                    int loaderId);
    // True when the server accepted a code before the sheet closed.
    [[nodiscard]] static QCoro::Task<bool> showOtpBottomSheet(QPointer<SignUpScreenNew> self,
                                                              CreateAccountModel model, bool isMobile);
    // Closes the panel's sheet with true once the server accepts the code.
    [[nodiscard]] static QCoro::Task<> verify(Services services, QPointer<OTPVerify> panel,
                                              CreateAccountModel model, bool isMobile, QString code);
    // Asked when a sheet was closed without a confirmed code: true to send a new code now.
    [[nodiscard]] static QCoro::Task<bool> offerResend(QPointer<SignUpScreenNew> self, bool isMobile);
    [[nodiscard]] static QCoro::Task<> resend(Services services, CreateAccountModel model, bool isMobile);
    void refreshSpecialities();
    void closeRoute(int routeId);
    void setBusy(bool busy);

    Services mServices;
    QToolButton *mBack = nullptr;
    QWidget *mForm;
    ChoiceField *mTitle;
    DecoratedTextField *mName;
    CountryDropDownWidget *mCountry;
    DecoratedTextField *mMobile;
    ChoiceField *mSpecialty;
    DecoratedTextField *mEmail;
    DecoratedTextField *mPassword;
    QCheckBox *mTerms;
    QPushButton *mPrivacy;
    QPushButton *mTermsOfUse;
    GradientButton *mCreate;
    QPushButton *mSignIn;
    QPointer<QWidget> mSheet;

    QString mCountryCode = QStringLiteral("+1");
    bool mTermsAccepted = false;
    bool mBusy = false;
    Pending mPending = Pending::Nothing;
    // The account the server has made, while a code is still to confirm.
    std::optional<CreateAccountModel> mMade;
};
