// Profile and settings operations of the API client.

#include "services/server/profile_client.h"

#include "base/common/dev_debug_extension.h"
#include "base/common/value_extensions.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/server/http_services.h"
#include "services/server/origins.h"
#include "services/server/transport.h"

namespace {

Json string(const QString &text) {
    return json_reader::write(text);
}

// The privacy and consent fields travel as these words, not as JSON booleans; hipaaValueCheck()
// reads its setting as a word too.
QString yesNo(bool value) {
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// "09:05" as the schedule screens send it.
QString clockText(const QTime &time) {
    return extensions::formatNumber(time.hour()) + QLatin1Char(':') + extensions::formatNumber(time.minute());
}

// An hour above 23 or a minute above 59, such as "25:00", makes an invalid QTime and so a
// ReadError, which readDocSchedule() catches for that day alone.
QTime clockTime(const Json &day, const char *key) {
    const TimeOfDay time = DateTimeFormats::toTime(json_reader::text(day, key));
    const QTime out(time.hour, time.minute);
    if (!out.isValid())
        throw ReadError(std::string("the schedule's \"") + key + "\" is not a time of day");
    return out;
}

} // namespace

// Tries the site probe, then the profile request, then the stored copy. updateBasicInfo() and
// updatePreference() call it after a save, so each accepted save also reloads the specialities
// when the profile can be read.
QCoro::Task<ApiResult<>> ProfileClient::getBasicInfo() {
    ApiResult<> out;
    // The public site tells whether the network is up when the checker has not said so yet.
    int probe = 0;
    try {
        const ApiReply reply = co_await mDio.postMethod(origins::site() + QStringLiteral("/"));
        probe = reply.status;
    } catch (const std::exception &) {
        // 0 can never equal 200, so a probe that throws counts as a site that did not answer.
        probe = 0;
    }
    // Both signs must be against a connection before the request is skipped. With isOnline false
    // and a probe of 200, the request is still made; with a probe of 503 the stored copy is taken,
    // and the specialities stay as they are.
    if (!mLocal.isOnline && probe != 200) {
        mLocal.setUserInfo(hive().getUserData());
        out.kind = ApiOutcome::Accepted;
        co_return out;
    }
    const ApiOutcome outcome = co_await report(api::ops::getBasicInfo, Json::object());
    out.take(outcome);
    // A request that could not be made leaves userInfo untouched; only the outcomes past this
    // point reach the stored copy at the end.
    if (outcome.kind == ApiOutcome::Failed)
        co_return out;
    if (outcome.accepted()) {
        try {
            const UserInfo info = UserInfo::fromJson(firstRow(outcome.payload));
            // Memory is set before the store is written. If storing throws, the catch below logs
            // it and the stored copy replaces this profile at the end.
            mLocal.setUserInfo(info);
            co_await hive().storeUserData(info);
            const ApiResult<> specialities = co_await getAllSpec();
            out.follow(specialities);
            // When the master list fails, control falls through to the stored copy, which was
            // written a few lines above.
            if (!specialities.failed())
                co_return out;
            logError(api::ops::getBasicInfo, QStringLiteral("the specialities could not be had"));
        } catch (const std::exception &e) {
            logError(api::ops::getBasicInfo, QString::fromUtf8(e.what()));
        }
    }
    // Refused or unreadable: the profile stored last time.
    mLocal.setUserInfo(hive().getUserData());
    co_return out;
}

QCoro::Task<ApiResult<>> ProfileClient::getAllSpec() {
    const ApiOutcome outcome = co_await report(api::ops::getAllSpec);
    ApiResult<> out(outcome);
    if (!outcome.accepted())
        co_return out;
    // rows() has to finish before the assignment takes place, so a throw from it leaves the
    // earlier list intact and only turns the result to Unreadable.
    try {
        // Replaced, not appended: every reload gives the whole master list.
        mLocal.specialities = rows<Speciality>(outcome.payload);
    } catch (const std::exception &e) {
        logError(api::ops::getAllSpec, QString::fromUtf8(e.what()));
        out.kind = ApiOutcome::Unreadable;
    }
    co_return out;
}

// The form goes through HttpServices instead of report(), so this method does by hand what the
// others leave to report(): the held-back check, the headers, the verdict on the reply and the
// refusal's message. The parameters are taken by value because the coroutine outlives the caller's
// expression while it waits.
QCoro::Task<ApiResult<>> ProfileClient::updateBasicInfo(std::optional<QString> imagePath, SaveUserInfo info) {
    const api::Operation &op = api::ops::updateBasicInfo;
    ApiResult<> out;
    // A held-back operation returns the same untouched result as an upload that throws below, and
    // nothing is sent.
    if (heldBack(op))
        co_return out;
    UploadReply reply;
    try {
        reply = co_await HttpServices::httpuploadProfileFormData(options(op, mLocal.jwt).headers, imagePath,
                                                                 info, url(op));
    } catch (const std::exception &e) {
        logError(op, QString::fromUtf8(e.what()));
        co_return out;
    }
    ApiOutcome outcome;
    // Starting from Unreadable means that a throw at any point below leaves the right kind behind
    // without setting it in the catch.
    outcome.kind = ApiOutcome::Unreadable;
    try {
        const Json body = json_reader::parse(reply.body.toUtf8());
        if (!body.is_object())
            throw ReadError("the reply is not a JSON object");
        outcome.body = body;
        // Two conditions must hold: the verdict on status and body, and the body's own statement
        // of success. An accepted status whose body does not say so is handled as a refusal.
        if (transport::verdict(reply.status, true, &body) == transport::Verdict::Accepted &&
            transport::saysSuccess(body)) {
            // Taken: a reload that fails afterwards leaves the save as it is.
            outcome.kind = ApiOutcome::Accepted;
            out.take(outcome);
            out.follow(co_await getBasicInfo());
            co_return out;
        }
        // refusalMessage() fills outcome.message. When it reports failure, the throw skips the
        // Refused line and the outcome stays Unreadable.
        if (!refusalMessage(op, body, outcome.message))
            throw ReadError("the reply's message is not text");
        outcome.kind = ApiOutcome::Refused;
    } catch (const std::exception &e) {
        logError(op, QString::fromUtf8(e.what()));
    }
    out.take(outcome);
    co_return out;
}

QCoro::Task<ApiResult<>> ProfileClient::removeProfileImage() {
    Json body = Json::object();
    body["id"] = "";
    co_return co_await flag(api::ops::removeProfileImage, std::move(body));
}

QCoro::Task<ApiResult<>> ProfileClient::updatePassword(QString oldPassword, QString newPassword,
                                                       QString confirmPassword) {
    Json body = Json::object();
    body["txtOldPass"] = string(oldPassword);
    body["txtNewPass"] = string(newPassword);
    body["txtConfirmPass"] = string(confirmPassword);
    // The account id goes as text here, while sendOTP() and verifyOTP() send it as a number.
    body["accId"] = std::to_string(accId);
    const ApiOutcome outcome = co_await report(api::ops::updatePassword, std::move(body));
    ApiResult<> out(outcome);
    if (!outcome.accepted())
        co_return out;
    // The message is looked up in the whole body, not in the payload. The change is already
    // accepted by now, so a missing, null or non-text message costs only the notice and not the
    // result.
    const auto message = outcome.body.find(StoreRetriveKeys::message);
    if (message == outcome.body.end() || message->is_null())
        co_return out;
    if (!message->is_string()) {
        logError(api::ops::updatePassword, QStringLiteral("the reply's message is not text"));
        co_return out;
    }
    out.messages.append({json_reader::fromUtf8(message->get<std::string>()), true});
    co_return out;
}

QCoro::Task<ApiResult<>> ProfileClient::sendOTP(QString mobile, QString countryCode) {
    Json body = Json::object();
    body["txtProvMobileNo"] = string(mobile);
    body["txtProvMobileCountryCode"] = string(countryCode);
    body["accId"] = accId;
    body["isFrom"] = "Mobile";
    co_return co_await flag(api::ops::sendOTP, std::move(body));
}

QCoro::Task<ApiResult<>> ProfileClient::verifyOTP(QString mobile, QString countryCode, QString code) {
    Json body = Json::object();
    body["accId"] = accId;
    body["txtProvMobileNo"] = string(mobile);
    body["txtProvMobileCountryCode"] = string(countryCode);
    body["isFrom"] = "Mobile";
    // Blanks around a typed or pasted code are dropped, so " 4821 " goes out as "4821".
    body["txtVerifyOTP"] = string(code.trimmed());
    co_return co_await flag(api::ops::verifyOTP, std::move(body));
}

QCoro::Task<ApiResult<>> ProfileClient::updatePreference(std::optional<QString> defPromptId,
                                                         std::optional<QString> defPromptName,
                                                         bool isEnableConsent,
                                                         std::optional<QString> consentText) {
    Json body = Json::object();
    body["defPromptId"] = json_reader::write(defPromptId);
    body["defPromptName"] = json_reader::write(defPromptName);
    body["isEnableConsent"] = string(yesNo(isEnableConsent));
    body["consentText"] = json_reader::write(consentText);
    ApiResult<> out = co_await flag(api::ops::updatePreference, std::move(body));
    // A save that was not accepted ends here: there is nothing new to load, and the reload would
    // only cost requests.
    if (!out.accepted())
        co_return out;
    const ApiResult<> reloaded = co_await getBasicInfo();
    out.follow(reloaded);
    // Stricter than updateBasicInfo(): a reload that fails turns the whole result into Failed,
    // although the server has already taken the preferences. A caller that tries again sends the
    // same values a second time.
    if (reloaded.failed()) {
        logError(api::ops::updatePreference, QStringLiteral("the profile could not be reloaded"));
        out.kind = ApiOutcome::Failed;
    }
    co_return out;
}

QCoro::Task<ApiResult<bool>> ProfileClient::hipaaValueCheck() {
    const ApiOutcome outcome = co_await report(api::ops::hipaaValueCheck);
    ApiResult<bool> out(outcome);
    if (!outcome.accepted())
        co_return out;
    try {
        const Json &row = json_reader::object(firstRow(outcome.payload));
        // The case does not matter, so "Yes" and "YES" both mean on; any other text, "true" and
        // "1" included, means off. A throw happens before the assignment and leaves the value
        // empty, so "unknown" stays distinct from "off".
        out.value = json_reader::asText(row, "is_hipaaenable").toLower() == QLatin1String("yes");
    } catch (const std::exception &e) {
        logError(api::ops::hipaaValueCheck, QString::fromUtf8(e.what()));
        out.kind = ApiOutcome::Unreadable;
    }
    co_return out;
}

QCoro::Task<ApiResult<>> ProfileClient::hipaaComplainceActivate(bool enable) {
    Json body = Json::object();
    body["isHipaa"] = string(yesNo(enable));
    // Sent as "No" whether the setting is being turned on or off.
    body["isAudio"] = "No";
    co_return co_await flag(api::ops::hipaaComplainceActivate, std::move(body));
}

QCoro::Task<ApiResult<ScribeDetail>> ProfileClient::getScribeDetail() {
    const ApiOutcome outcome = co_await report(api::ops::getScribeDetail);
    ApiResult<ScribeDetail> out(outcome);
    if (!outcome.accepted())
        co_return out;
    try {
        // The value is assigned only after fromJson() has returned, so an unreadable reply gives a
        // result without a value, never a half-filled one.
        out.value = ScribeDetail::fromJson(firstRow(outcome.payload));
    } catch (const std::exception &e) {
        logError(api::ops::getScribeDetail, QString::fromUtf8(e.what()));
        out.kind = ApiOutcome::Unreadable;
    }
    co_return out;
}

// Narrows readDocSchedule() to the readable days. The names of unreadable days are lost here, so a
// caller that must tell such a day from an unset one needs readDocSchedule() itself.
QCoro::Task<ApiResult<QList<ScheduleModel>>> ProfileClient::getDocSchedule() {
    const ApiResult<ScheduleRead> read = co_await readDocSchedule();
    ApiResult<QList<ScheduleModel>> out;
    // The two results differ in their value type, so only the ApiReport part they share is copied;
    // the days follow separately when there are some.
    static_cast<ApiReport &>(out) = read;
    if (read.value)
        out.value = read.value->days;
    co_return out;
}

QCoro::Task<ApiResult<ProfileClient::ScheduleRead>> ProfileClient::readDocSchedule() {
    const ApiOutcome outcome = co_await report(api::ops::getDocSchedule);
    ApiResult<ScheduleRead> out(outcome);
    if (!outcome.accepted())
        co_return out;
    // The value exists from here on, so an accepted reply with a null payload means an empty week
    // and not a missing one.
    ScheduleRead &read = out.value.emplace();
    if (outcome.payload.is_null())
        co_return out;
    if (!outcome.payload.is_object()) {
        logError(api::ops::getDocSchedule, QStringLiteral("the schedule is not keyed by weekday"));
        co_return out;
    }
    for (auto it = outcome.payload.begin(); it != outcome.payload.end(); ++it) {
        // A null entry is a day without hours: it goes into neither list.
        if (it.value().is_null())
            continue;
        const QString name = json_reader::fromUtf8(it.key());
        // One unreadable day costs only that day: the others are still the provider's week.
        try {
            const Json &day = json_reader::object(it.value());
            // Both times are read before append() runs, so a day with a good start and a bad end
            // is not added in part.
            read.days.append(ScheduleModel{name, clockTime(day, "start"), clockTime(day, "end")});
        } catch (const std::exception &e) {
            logError(api::ops::getDocSchedule, QString::fromUtf8(e.what()));
            // Kept by name so that a caller can tell a day that could not be read from one that
            // has no hours.
            read.unreadableDays.append(name);
        }
    }
    co_return out;
}

// A Monday from 09:05 to 17:30 becomes a "Monday" entry under "schedule" with start "09:05", end
// "17:30" and isActive true. Days absent from the list are simply absent from the text, and an
// empty list gives an empty "schedule" object.
QString ProfileClient::scheduleText(const QList<ScheduleModel> &schedule) {
    Json days = Json::object();
    for (const ScheduleModel &entry : schedule) {
        Json day = Json::object();
        day["start"] = string(clockText(entry.start));
        day["end"] = string(clockText(entry.end));
        day["isActive"] = true;
        // A repeated day keeps its first place and takes the later times.
        days[json_reader::utf8(entry.day)] = std::move(day);
    }
    Json body = Json::object();
    body["schedule"] = std::move(days);
    return json_reader::fromUtf8(body.dump());
}

QCoro::Task<ApiResult<>> ProfileClient::setDocSchedule(QList<ScheduleModel> schedule) {
    // The body is a JSON string that holds the schedule's JSON text, not the object itself, so the
    // schedule is encoded twice. The parentheses matter: with braces the JSON library may build a
    // one-element array instead.
    Json body(json_reader::utf8(scheduleText(schedule)));
    co_return co_await flag(api::ops::setDocSchedule, std::move(body));
}
