#pragma once

#include "base/onboarding/create_account_model.h"
#include "base/onboarding/scribe_model.h"
#include "services/server/api_frame.h"

#include <qcoro/qcorotask.h>

class ApiServices;
class DeviceInfoServices;
class ProfileClient;

// Sign-in, password and sign-up.
class AccountClient : public ApiArea {
public:
    // `front` is the client this one is part of: the session data load after a sign-in goes
    // through it.
    AccountClient(ApiFrame &frame, ProfileClient &profile, HiveAccess hive, DeviceInfoServices &device,
                  ApiServices &front)
        : ApiArea(frame), mProfile(profile), mHive(std::move(hive)), mDevice(device), mFront(front) {}

    // Signs in and prepares the session (doBasicThings). Accepted only when both the sign-in and
    // the preparation succeeded; a failed preparation leaves no token in the session or the store.
    // A token that cannot be kept says why in the messages.
    [[nodiscard]] QCoro::Task<ApiResult<>> login(QString password, QString userName);
    // Token into the session and the store, then the specialities and the session data load.
    // Failed when any step fails (logged under the sign-in).
    [[nodiscard]] QCoro::Task<ApiResult<>> doBasicThings(QString token);
    [[nodiscard]] QCoro::Task<ApiResult<>> forgotPassword(QString email);
    [[nodiscard]] QCoro::Task<ApiResult<>> forgotPasswordOTPverify(QString email, QString code);
    [[nodiscard]] QCoro::Task<ApiResult<>> resetPasswordRequest(QString email, QString newPassword);
    [[nodiscard]] QCoro::Task<ApiResult<>> createAccount(CreateAccountModel model);
    [[nodiscard]] QCoro::Task<ApiResult<>> resendNewUserMobileOTP(CreateAccountModel model);
    [[nodiscard]] QCoro::Task<ApiResult<>> resendNewUserEmailOTP(CreateAccountModel model);
    [[nodiscard]] QCoro::Task<ApiResult<>> verifyNewUserMobileOTP(CreateAccountModel model, QString code);
    [[nodiscard]] QCoro::Task<ApiResult<>> verifyNewUserEmailOTP(CreateAccountModel model, QString code);
    // No value on any failure.
    [[nodiscard]] QCoro::Task<ApiResult<QList<ScribeModel>>> getScribeList();

private:
    // A sign-in that could not be finished must not look signed in, now or after a restart.
    [[nodiscard]] QCoro::Task<> forgetToken();

    // The sign-in prepares the session with the specialities.
    ProfileClient &mProfile;
    // Where the session's token is kept between runs.
    HiveAccess mHive;
    // The machine's identifier the sign-in sends.
    DeviceInfoServices &mDevice;
    ApiServices &mFront;
};
