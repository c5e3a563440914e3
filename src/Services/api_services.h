#pragma once

#include "Models/basic_info_model.h"
#include "Models/create_account_model.h"
#include "Models/json_reader.h"
#include "Models/schedule_models/schedule_model.h"
#include "Models/scribe_models/scribe_detail.h"
#include "Models/sign_up_models/scribe_model.h"
#include "Services/api_operations.h"
#include "Services/dio_services.h"
#include "Services/store_retrive_keys.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class LocalDatas;

// The judged outcome of one exchange.
struct ApiOutcome {
    enum Kind { Accepted, Refused, Unreadable, Failed };
    Kind kind = Failed;
    Json body;    // the whole reply object when it was JSON
    Json payload; // the body's "data" (or the payload key the operation names); null when absent
    bool accepted() const { return kind == Accepted; }
};

// The one client of the service's API. Keeps no state between requests: the token and the
// current context are read from LocalDatas on every call.
class ApiServices : public StoreRetriveKeys {
public:
    ApiServices();

    static constexpr int accId = 2;

    // URL of an operation.
    static QString url(const api::Operation &op);
    // Headers of a header form with the given token.
    static RequestOptions options(const api::Operation &op, const std::optional<QString> &token);

    // Sends one operation and judges the reply. A transport failure raises for operations
    // marked so, and is otherwise logged and reported as Failed. Refusals show the server's
    // message as the operation says.
    QCoro::Task<ApiOutcome> run(const api::Operation &op, std::optional<Json> body = std::nullopt,
                                const char *payloadKey = "data");
    // Accepted or not, for the many operations whose result is a success flag.
    QCoro::Task<bool> runFlag(const api::Operation &op, std::optional<Json> body = std::nullopt);

    // Rows of a list payload as records; one unreadable row makes the whole list unreadable.
    template <typename T> static QList<T> rows(const Json &payload) {
        if (!payload.is_array())
            throw ReadError("payload is not a list");
        QList<T> out;
        out.reserve(qsizetype(payload.size()));
        for (const Json &row : payload)
            out.append(T::fromJson(row));
        return out;
    }
    // The first row of a list payload.
    static const Json &firstRow(const Json &payload);

    // Visit rows and the note come with "&#039;" for apostrophes.
    static Json repairApostrophes(const Json &row);

    // Shows a text as the operation's refusals are shown (snack bar or top banner).
    void showMessage(const QString &text, bool topBanner) const;
    // The refusal message of a reply by the operation's mode; false when a needed value is not text.
    bool showRefusal(const api::Operation &op, const Json &body) const;
    void logError(const api::Operation &op, const QString &error) const;

    // ---- sign-in, password and sign-up
    // Signs in and prepares the session (doBasicThings). A refused or unreadable reply gives
    // false, and so does a failed preparation, which leaves no token in the session or the store.
    // A transport failure of the sign-in request, or a failed device-id lookup, raises.
    QCoro::Task<bool> login(QString password, QString userName);
    // Token into the session and the store, then the specialities and the session data load.
    // Catches nothing.
    QCoro::Task<> doBasicThings(QString token);
    // No request: clears the token and wipes the session.
    QCoro::Task<> logout();
    QCoro::Task<bool> forgotPassword(QString email);
    QCoro::Task<bool> forgotPasswordOTPverify(QString email, QString code);
    QCoro::Task<bool> resetPasswordRequest(QString email, QString newPassword);
    QCoro::Task<bool> createAccount(CreateAccountModel model);
    QCoro::Task<bool> resendNewUserMobileOTP(CreateAccountModel model);
    QCoro::Task<bool> resendNewUserEmailOTP(CreateAccountModel model);
    QCoro::Task<bool> verifyNewUserMobileOTP(CreateAccountModel model, QString code);
    QCoro::Task<bool> verifyNewUserEmailOTP(CreateAccountModel model, QString code);
    // Empty on any failure.
    QCoro::Task<QList<ScribeModel>> getScribeList();

    // ---- profile and settings
    // Sets LocalDatas::userInfo: from the server when online (or the site answers), else, and on
    // a refused or unreadable reply, the stored copy. Raises on a transport failure of the
    // profile request.
    QCoro::Task<> getBasicInfo();
    // Replaces LocalDatas::specialities with the master list. Raises on a transport failure.
    QCoro::Task<> getAllSpec();
    // Uploads the profile form (and picture), then reloads the profile. A failed upload raises.
    QCoro::Task<> updateBasicInfo(std::optional<QString> imagePath, SaveUserInfo info);
    QCoro::Task<bool> removeProfileImage();
    // Shows the server's message: top banner when accepted, snack bar when refused. Raises on a
    // transport failure.
    QCoro::Task<> updatePassword(QString oldPassword, QString newPassword, QString confirmPassword);
    QCoro::Task<bool> sendOTP(QString mobile, QString countryCode);
    QCoro::Task<bool> verifyOTP(QString mobile, QString countryCode, QString code);
    // Saves the default template and the consent prompt, then reloads the profile.
    QCoro::Task<bool> updatePreference(std::optional<QString> defPromptId,
                                       std::optional<QString> defPromptName, bool isEnableConsent,
                                       std::optional<QString> consentText);
    QCoro::Task<bool> hipaaValueCheck();
    QCoro::Task<bool> hipaaComplainceActivate(bool enable);
    QCoro::Task<std::optional<ScribeDetail>> getScribeDetail();
    // The days whose entry is not null, in the reply's order; empty on any failure.
    QCoro::Task<QList<ScheduleModel>> getDocSchedule();
    QCoro::Task<bool> setDocSchedule(QList<ScheduleModel> schedule);
    // The schedule request's JSON text; a day given twice keeps its last times.
    static QString scheduleText(const QList<ScheduleModel> &schedule);

    // ---- visits

    // ---- notes, macros, templates, print settings

    // ---- support, notifications, chat history, billing

private:
    ApiOutcome judge(const api::Operation &op, const ApiReply &reply, const char *payloadKey) const;

    LocalDatas &mLocal;
    DioServices &mDio;
};
