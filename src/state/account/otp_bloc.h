#pragma once

#include "state/common/bloc.h"

#include <QString>

#include <chrono>

class ApiServices;
class LocalDatas;

struct OtpBlocTypes {
    // The dial code and the number as now typed in the profile form.
    struct CheckNumberChange {
        QString countryCode;
        QString mobile;
    };
    struct SendOTP {
        QString countryCode;
        QString mobile;
    };
    struct VerifyOTP {
        QString countryCode;
        QString mobile;
        QString otp;
    };
    struct OtpInitial {};
    struct OtpLoader {};
    struct OtpSent {};
    struct OtpWrong {};
    struct OtpDone {};
    struct OtpError {};
    struct NumberChanged {};
    using OtpEvent = std::variant<CheckNumberChange, SendOTP, VerifyOTP>;
    using OtpState = std::variant<OtpInitial, OtpLoader, OtpSent, OtpWrong, OtpDone, OtpError, NumberChanged>;
};

// The change of the provider's mobile number in the profile form: notices a number that differs
// from the verified one, sends a code to it, checks the code and re-loads the profile.
class OtpBloc : public Bloc<OtpBlocTypes::OtpEvent, OtpBlocTypes::OtpState> {
    Q_OBJECT
public:
    using CheckNumberChange = OtpBlocTypes::CheckNumberChange;
    using SendOTP = OtpBlocTypes::SendOTP;
    using VerifyOTP = OtpBlocTypes::VerifyOTP;
    using OtpInitial = OtpBlocTypes::OtpInitial;
    using OtpLoader = OtpBlocTypes::OtpLoader;
    using OtpSent = OtpBlocTypes::OtpSent;
    using OtpWrong = OtpBlocTypes::OtpWrong;
    using OtpDone = OtpBlocTypes::OtpDone;
    using OtpError = OtpBlocTypes::OtpError;
    using NumberChanged = OtpBlocTypes::NumberChanged;

    // Every pause between two states.
    static constexpr std::chrono::milliseconds basicDelay{2000};

    // The profile's dial code and number, the pair verified so far; `api` makes the requests and
    // `local` names the screen their messages go to.
    OtpBloc(ApiServices &api, LocalDatas &local, QString countryCode, QString mobile,
            QObject *parent = nullptr);

    // The verified pair: the profile's at first, then the last one verified here.
    QString countryCode;
    QString mobile;

protected:
    [[nodiscard]] QCoro::Task<> onEvent(OtpBlocTypes::OtpEvent event) override;

private:
    void checkNumberChange(CheckNumberChange event);
    [[nodiscard]] QCoro::Task<> sendOTP(SendOTP event);
    [[nodiscard]] QCoro::Task<> verifyOTP(VerifyOTP event);

    ApiServices *mApi;
    LocalDatas *mLocal;
};
