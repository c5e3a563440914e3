#pragma once

#include "state/common/bloc.h"

#include <QObject>
#include <QPointer>
#include <QString>

class ApiServices;
class LocalDatas;

struct ForgotPasswordBlocTypes {
    struct SendVerificationOTP {
        QString email;
    };
    struct VerifyVerificationOTP {
        QString email;
        QString otp;
    };
    struct UpdatePassword {
        QString email;
        QString password; // the new password
        // The screen that asked; the landing screen is shown from it once the password is changed.
        QPointer<QObject> context;
    };
    struct ForgotPasswordInitial {};
    struct LoadingState {};
    struct OTPSent {};
    struct OTPWrong {};
    struct OTPVerifed {};
    struct PasswordResetSuccess {};
    using ForgotPasswordEvent = std::variant<SendVerificationOTP, VerifyVerificationOTP, UpdatePassword>;
    using ForgotPasswordState = std::variant<ForgotPasswordInitial, LoadingState, OTPSent, OTPWrong,
                                             OTPVerifed, PasswordResetSuccess>;
};

// The forgotten-password screen's steps: send a code to the e-mail address, check it, set the new
// password. Refusals are shown by the operations themselves; the states only steer the screen.
class ForgotPasswordBloc : public Bloc<ForgotPasswordBlocTypes::ForgotPasswordEvent,
                                       ForgotPasswordBlocTypes::ForgotPasswordState> {
    Q_OBJECT
public:
    using SendVerificationOTP = ForgotPasswordBlocTypes::SendVerificationOTP;
    using VerifyVerificationOTP = ForgotPasswordBlocTypes::VerifyVerificationOTP;
    using UpdatePassword = ForgotPasswordBlocTypes::UpdatePassword;
    using ForgotPasswordInitial = ForgotPasswordBlocTypes::ForgotPasswordInitial;
    using LoadingState = ForgotPasswordBlocTypes::LoadingState;
    using OTPSent = ForgotPasswordBlocTypes::OTPSent;
    using OTPWrong = ForgotPasswordBlocTypes::OTPWrong;
    using OTPVerifed = ForgotPasswordBlocTypes::OTPVerifed;
    using PasswordResetSuccess = ForgotPasswordBlocTypes::PasswordResetSuccess;

    // How long a refused code shows before the code is asked for again.
    static constexpr std::chrono::milliseconds wrongCodePause{1000};
    // How long the success shows before the landing screen.
    static constexpr std::chrono::milliseconds successPause{2000};

    // `api` makes the requests; `local` names the screen their messages go to.
    ForgotPasswordBloc(ApiServices &api, LocalDatas &local, QObject *parent = nullptr);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(ForgotPasswordBlocTypes::ForgotPasswordEvent event) override;

private:
    [[nodiscard]] QCoro::Task<> sendVerificationOTP(SendVerificationOTP event);
    [[nodiscard]] QCoro::Task<> verifyVerificationOTP(VerifyVerificationOTP event);
    [[nodiscard]] QCoro::Task<> updatePassword(UpdatePassword event);
    // A request that could not be made: said on screen, and the step is offered again.
    void requestFailed(const char *operation, ForgotPasswordBlocTypes::ForgotPasswordState again);

    ApiServices *mApi;
    LocalDatas *mLocal;
};
