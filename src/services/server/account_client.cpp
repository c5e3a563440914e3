// Sign-in, password and sign-up operations of the API client.

#include "services/server/account_client.h"

#include "services/server/profile_client.h"

#include "base/common/dev_debug_extension.h"
#include "services/common/device_info_services.h"
#include "services/common/get_it_bindings.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/secrets.h"

namespace {

// Builds the JSON bodies of the account requests, sends them through the frame and hands back the
// outcome as ApiResult. Where only acceptance matters, flag() does the whole exchange; login and
// getScribeList call report() because they read the payload. A sign-in runs from the device
// identifier through the credentials request to doBasicThings, which puts the token into the
// session and the store before loading data. If that preparation is not accepted, forgetToken
// clears both places again.
const char *const kIsFrom = "Mobile";

Json string(const QString &text) {
    return json_reader::write(text);
}

// The three identity fields every sign-up code request carries.
Json signUpIdentity(const CreateAccountModel &model) {
    Json body = Json::object();
    body["txtProvEmail"] = string(model.txtProvEmail);
    body["txtProvMobileCountryCode"] = string(model.txtProvMobileCountryCode);
    body["txtProvMobileNo"] = string(model.txtProvMobileNo);
    return body;
}

// Common body of the three password reset requests: forgotPassword sends it as it is, the other
// two add their fields to the copy they get.
Json passwordStep(const QString &email) {
    Json body = Json::object();
    body["txtForGotEmail"] = string(email);
    body["accId"] = ApiRules::accId;
    body["isFrom"] = kIsFrom;
    return body;
}

} // namespace

QCoro::Task<> AccountClient::forgetToken() {
    // The session's copy goes first, so it is gone even when the store throws. That exception ends
    // in the log, which lets login still return its own result.
    mLocal.jwt.reset();
    try {
        co_await mHive().deleteJwtToken();
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                 QStringLiteral("login could not forget the token =>"));
    }
}

QCoro::Task<ApiResult<>> AccountClient::login(QString password, QString userName) {
    ApiResult<> out;
    QString deviceId;
    try {
        // Without a device identifier no credentials are sent.
        deviceId = co_await mDevice.getAndroidId();
    } catch (const std::exception &e) {
        logError(api::ops::login, QString::fromUtf8(e.what()));
        co_return out;
    }
    Json body = Json::object();
    body["accId"] = accId;
    body["txtUserName"] = string(userName);
    body["txtPassword"] = string(password);
    body["device_id"] = string(deviceId);
    const ApiOutcome outcome = co_await report(api::ops::login, std::move(body));
    out.take(outcome);
    if (!outcome.accepted())
        co_return out;
    const auto token = outcome.payload.is_object() ? outcome.payload.find("jwt") : outcome.payload.end();
    // The object test comes first so that the iterator is not dereferenced for a payload of
    // another type. A null payload or {"jwt": 5} ends here as Unreadable; {"jwt": "abc"} goes on.
    if (!outcome.payload.is_object() || token == outcome.payload.end() || !token->is_string()) {
        logError(api::ops::login, QStringLiteral("the reply holds no session token"));
        out.kind = ApiOutcome::Unreadable;
        co_return out;
    }
    const ApiResult<> prepared = co_await doBasicThings(json_reader::fromUtf8(token->get<std::string>()));
    out.follow(prepared);
    if (!prepared.accepted()) {
        // The server did accept the credentials, so the failed preparation has to be written into
        // the kind. doBasicThings may already have set the token by then, hence the clean-up.
        out.kind = ApiOutcome::Failed;
        co_await forgetToken();
    }
    co_return out;
}

QCoro::Task<ApiResult<>> AccountClient::doBasicThings(QString token) {
    ApiResult<> out;
    try {
        // Set before the loads below, because the frame reads mLocal.jwt at each exchange to build
        // the request headers.
        mLocal.jwt = token;
        co_await mHive().storeJwtToken(token);
    } catch (const secrets::SecretsError &e) {
        // The token cannot be kept: the provider is told why and where, not just left signed out.
        logError(api::ops::login, QString::fromUtf8(e.what()));
        // An error text of "Store locked" reads "Store locked. Sign-in could not be completed.";
        // the general handler below adds no message.
        out.messages.append(
            {QStringLiteral("%1. Sign-in could not be completed.").arg(QString::fromUtf8(e.what())), false});
        co_return out;
    } catch (const std::exception &e) {
        logError(api::ops::login, QString::fromUtf8(e.what()));
        co_return out;
    }
    const ApiResult<> specialities = co_await mProfile.getAllSpec();
    out.follow(specialities);
    if (specialities.failed())
        co_return out;
    const ApiResult<> loaded = co_await get_it_bindings::basicDataSettings(mLocal, mFront);
    out.follow(loaded);
    // Narrows the load's result to two kinds, since login goes on only when accepted() holds.
    out.kind = loaded.failed() ? ApiOutcome::Failed : ApiOutcome::Accepted;
    co_return out;
}

QCoro::Task<ApiResult<>> AccountClient::forgotPassword(QString email) {
    co_return co_await flag(api::ops::forgotPassword, passwordStep(email));
}

QCoro::Task<ApiResult<>> AccountClient::forgotPasswordOTPverify(QString email, QString code) {
    Json body = passwordStep(email);
    body["txtVerifyOTP"] = string(code);
    co_return co_await flag(api::ops::forgotPasswordOTPverify, std::move(body));
}

QCoro::Task<ApiResult<>> AccountClient::resetPasswordRequest(QString email, QString newPassword) {
    Json body = passwordStep(email);
    body["txtNewPass"] = string(newPassword);
    // Both fields get the same value, so a mismatch between two typed entries can only be noticed
    // before this call.
    body["txtConfirmPass"] = string(newPassword);
    co_return co_await flag(api::ops::resetPasswordRequest, std::move(body));
}

QCoro::Task<ApiResult<>> AccountClient::createAccount(CreateAccountModel model) {
    // Nothing is added here: the body is exactly what toJson() gives.
    co_return co_await flag(api::ops::createAccount, model.toJson());
}

QCoro::Task<ApiResult<>> AccountClient::resendNewUserMobileOTP(CreateAccountModel model) {
    Json body = signUpIdentity(model);
    body["accId"] = accId;
    body["isFrom"] = kIsFrom;
    co_return co_await flag(api::ops::resendNewUserMobileOTP, std::move(body));
}

QCoro::Task<ApiResult<>> AccountClient::resendNewUserEmailOTP(CreateAccountModel model) {
    Json body = signUpIdentity(model);
    // Unlike the mobile resend, this body carries no isFrom.
    body["accId"] = accId;
    co_return co_await flag(api::ops::resendNewUserEmailOTP, std::move(body));
}

QCoro::Task<ApiResult<>> AccountClient::verifyNewUserMobileOTP(CreateAccountModel model, QString code) {
    // Starts from the whole model, not just the three identity fields the email check sends.
    Json body = model.toJson();
    body["isFrom"] = kIsFrom;
    body["txtVerifyOTP"] = string(code);
    co_return co_await flag(api::ops::verifyNewUserMobileOTP, std::move(body));
}

QCoro::Task<ApiResult<>> AccountClient::verifyNewUserEmailOTP(CreateAccountModel model, QString code) {
    Json body = signUpIdentity(model);
    // Goes out as the text "2", where the other bodies built here carry the number 2.
    body["accId"] = std::to_string(accId);
    body["txtVerifyOTP"] = string(code);
    body["isFrom"] = kIsFrom;
    co_return co_await flag(api::ops::verifyNewUserEmailOTP, std::move(body));
}

QCoro::Task<ApiResult<QList<ScribeModel>>> AccountClient::getScribeList() {
    const ApiOutcome outcome = co_await report(api::ops::getScribeList);
    ApiResult<QList<ScribeModel>> out(outcome);
    if (!outcome.accepted())
        co_return out;
    try {
        // rows() throws on a payload that is no list or on one unreadable row, before anything is
        // assigned: with five rows and a bad third, the caller gets no value rather than two. An
        // empty list is a valid value.
        out.value = rows<ScribeModel>(outcome.payload);
    } catch (const std::exception &e) {
        logError(api::ops::getScribeList, QString::fromUtf8(e.what()));
        out.kind = ApiOutcome::Unreadable;
    }
    co_return out;
}
