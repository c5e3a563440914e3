// The visit workflow's operations: the dated list and its counts, the card actions, the visit
// of a recording without a known patient, the direct visit, the patient search and types.

#include "services/server/visits_client.h"
#include "base/common/detached.h"

#include "base/common/value_extensions.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/server/api_internal.h"

#include <stdexcept>

using api_internal::errorText;
using json_reader::utf8;

namespace {

// The server's key for a visit-list filter.
const char *filterKey(VisitFilter filter) {
    // The cases name each filter without a default label, so a compiler that warns about unhandled
    // enum values can point at a filter added without a key.
    switch (filter) {
    case VisitFilter::All:
        return "all";
    case VisitFilter::Read:
        return "read";
    case VisitFilter::Unread:
        return "un_read";
    case VisitFilter::Deleted:
        return "deleted";
    case VisitFilter::Paused:
        return "paused";
    case VisitFilter::PostedInEhr:
        return "ehr_status";
    }
    // Reached only by a value outside the named filters; it asks for the unfiltered list.
    return "all";
}

// No day becomes an explicit JSON null, so the key is always present in the body.
Json selDate(const std::optional<QDateTime> &day) {
    return day ? Json(utf8(DateTypes::toNormalDate(*day))) : Json(nullptr);
}

} // namespace

namespace {

Json appointmentsBody(VisitFilter filter, const std::optional<QDateTime> &day) {
    Json body = Json::object();
    body["selDate"] = selDate(day);
    // The filter's name is itself the key, with 1 as its value: Unread without a day gives selDate
    // null and un_read 1.
    body[filterKey(filter)] = 1;
    return body;
}

} // namespace

QList<AppointmentDetails> VisitsClient::appointmentRows(const Json &payload) {
    // Thrown rather than returned as an empty list, which would look like a day without visits.
    if (!payload.is_array())
        throw ReadError("the visit list is not a list");
    QList<AppointmentDetails> out;
    out.reserve(qsizetype(payload.size()));
    // Rows are repaired one by one, and only where needed. A throw from any row leaves the
    // function, and the rows already read are lost with it.
    for (const Json &row : payload)
        out.append(needsApostropheRepair(row) ? AppointmentDetails::fromJson(repairApostrophes(row))
                                              : AppointmentDetails::fromJson(row));
    return out;
}

// Fetches and reads the list in one go, unlike getAppointmentsReply with acceptAppointments, where
// the caller reads the rows in between.
QCoro::Task<ApiResult<QList<AppointmentDetails>>>
VisitsClient::getAppointments(VisitFilter filter, std::optional<QDateTime> day) {
    const api::Operation &op = api::ops::getAppointments;
    const ApiOutcome outcome = co_await report(op, appointmentsBody(filter, day));
    ApiResult<QList<AppointmentDetails>> out(outcome);
    if (!outcome.accepted())
        co_return out;
    try {
        // Assigned only after every row was read, so a throw leaves the value unset.
        out.value = appointmentRows(outcome.payload);
    } catch (const std::exception &e) {
        // One unreadable row empties the whole list rather than showing part of a day.
        logError(op, errorText(e));
        // The reply had been accepted up to here; the kind is changed so that callers do not take
        // the missing value for success.
        out.kind = ApiOutcome::Unreadable;
    }
    co_return out;
}

QCoro::Task<VisitsClient::AppointmentsReply>
VisitsClient::getAppointmentsReply(VisitFilter filter, std::optional<QDateTime> day,
                                   std::shared_ptr<ByteFeed> feed) {
    const api::Operation &op = api::ops::getAppointments;
    AppointmentsReply out;
    // The default reply goes back: not received, status 0, so answered() is false.
    if (heldBack(op))
        co_return out;
    RequestOptions opts = options(op, mLocal.jwt);
    // Bytes are kept whole only when no feed takes them. This must be read before feed is moved
    // into the options below, which empties it.
    opts.keepBytes = !feed;
    if (feed) {
        // Held nowhere whole: the reader keeps records, and bounds the list by its rows.
        opts.limits.maxReplyBytes = transport::streamedListCap;
        opts.feed = std::move(feed);
    }
    try {
        const ApiReply reply = co_await mDio.postMethod(url(op), appointmentsBody(filter, day), opts);
        // Set only when the exchange returned without throwing. A 503 thrown as TransportError
        // therefore gives received false and status 503, and answered() is still true.
        out.received = true;
        out.status = reply.status;
        out.bytes = reply.bytes;
    } catch (const TransportError &e) {
        logError(op, QString::fromUtf8(e.what()));
        out.status = e.status;
        // A 401 counts against the session only while a token is held; without one there is no
        // session to end.
        if (e.status == 401 && mLocal.jwt)
            sessionRefused();
    }
    co_return out;
}

// Takes over where getAppointmentsReply stops: the reply is judged first, and the rows' own error
// counts only for an accepted reply. True means that the rows read by the caller may be used.
bool VisitsClient::acceptAppointments(int status, std::optional<Json> envelope, const QString &rowsError) {
    const api::Operation &op = api::ops::getAppointments;
    ApiReply reply;
    reply.status = status;
    // The list is read every few seconds while the home page is open: the first to hear that the
    // service no longer takes the session's token.
    const bool refused = mLocal.jwt && refusesSession(status, envelope.value_or(Json::object()));
    // The envelope is moved out here, so the check for a refused session above has to come first.
    // Without an envelope the reply keeps its default body and is judged on that.
    if (envelope)
        reply.body = std::move(*envelope);
    if (!judge(op, std::move(reply), "data").accepted()) {
        if (refused)
            sessionRefused();
        return false;
    }
    if (!rowsError.isEmpty()) {
        // One unreadable row empties the whole list rather than showing part of a day.
        logError(op, rowsError);
        return false;
    }
    return true;
}

// Gives its data through the shared mLocal.countList rather than the result, which carries only
// the outcome.
QCoro::Task<ApiResult<>> VisitsClient::dropDownCounts(std::optional<QDateTime> day) {
    const api::Operation &op = api::ops::dropDownCounts;
    Json body = Json::object();
    body["selDate"] = selDate(day);
    const ApiOutcome outcome = co_await report(op, std::move(body));
    ApiResult<> out(outcome);
    if (!outcome.accepted())
        co_return out;
    const std::optional<CountList> counts = CountList::tryFromJson(outcome.payload);
    if (!counts) {
        // Zeros would tell the provider the filters are empty; the last known counts are closer.
        logError(op, QStringLiteral("the counts cannot be read"));
        out.kind = ApiOutcome::Unreadable;
        co_return out;
    }
    // Replaced as a whole and only after a complete read, so old and new counts are never mixed.
    mLocal.countList = *counts;
    co_return out;
}

QCoro::Task<ApiResult<>> VisitsClient::changeAsReadNotes(QString bookingAppointmentId, QString action) {
    Json body = Json::object();
    body["is_read_bookingappointment_id"] = utf8(bookingAppointmentId);
    body["action_type"] = utf8(action);
    co_return co_await flag(api::ops::changeAsReadNotes, std::move(body));
}

// Sends the same fields as changeAsReadNotes with a fixed action. The same request goes out for
// posting and for withdrawing, so sending it twice is not the same as sending it once.
QCoro::Task<ApiResult<>> VisitsClient::postAndUnpostInEHR(QString bookingAppointmentId) {
    Json body = Json::object();
    body["is_read_bookingappointment_id"] = utf8(bookingAppointmentId);
    body["action_type"] = "post_hr";
    co_return co_await flag(api::ops::postAndUnpostInEHR, std::move(body));
}

// The server's answer decides the result. Trouble with the local cache afterwards is only logged,
// since the visit is already deleted there.
QCoro::Task<ApiResult<>> VisitsClient::deleteSOUPNotes(QString bookingAppointmentId) {
    const api::Operation &op = api::ops::deleteSOUPNotes;
    Json body = Json::object();
    body["AppointmentId"] = utf8(bookingAppointmentId);
    const ApiResult<> outcome = co_await flag(op, std::move(body));
    // A visit the server did not delete must stay in the cache.
    if (!outcome.accepted())
        co_return outcome;

    QList<AppointmentDetails> cached;
    try {
        cached = mHive().getLocalAppointments();
    } catch (const std::exception &e) {
        logError(op, errorText(e));
        co_return outcome;
    }
    // Drops every row with this id, not just the first, and gives the number dropped.
    const auto removed = cached.removeIf([&bookingAppointmentId](const AppointmentDetails &row) {
        return row.bookingappointment_id == bookingAppointmentId;
    });
    // Written back only when something left: a cache that read as empty (or could not be read
    // whole) is not replaced by nothing.
    if (removed == 0)
        co_return outcome;
    try {
        // Awaited, so the caller resumes only after the store has finished or failed.
        co_await mHive().storeLocalAppointments(cached);
    } catch (const std::exception &e) {
        logError(op, errorText(e));
    }
    co_return outcome;
}

QCoro::Task<ApiResult<PatientData>> VisitsClient::addUnknownPerson(QString visitKind) {
    const api::Operation &op = api::ops::addUnknownPerson;
    Json body = Json::object();
    body["txtAudioType"] = utf8(visitKind);
    // The computer's local time on a 24-hour clock with leading zeros, such as 09:05 or 14:30.
    body["usrSysTime"] = utf8(QTime::currentTime().toString(QStringLiteral("HH:mm")));
    const ApiOutcome outcome = co_await report(op, std::move(body));
    ApiResult<PatientData> out(outcome);
    if (!outcome.accepted())
        co_return out;
    try {
        // Read from the whole reply body, not from the payload the other operations use;
        // NewPatient finds its data in it.
        out.value = NewPatient::fromJson(outcome.body).data;
    } catch (const std::exception &e) {
        logError(op, errorText(e));
        out.kind = ApiOutcome::Unreadable;
    }
    co_return out;
}

// The appointment is taken by value, as the other operations take their strings: the coroutine may
// outlive the caller's own objects while it waits.
QCoro::Task<ApiResult<>> VisitsClient::createDirectAppointment(DirectAppointment appointment) {
    const api::Operation &op = api::ops::createDirectAppointment;
    Json body = appointment.toJson();
    co_return co_await flag(op, std::move(body));
}

QCoro::Task<ApiResult<QList<SearchPatientModel>>> VisitsClient::getPatientList(QString searchText) {
    const api::Operation &op = api::ops::getPatientList;
    Json body = Json::object();
    body["txtSearch"] = utf8(searchText);
    const ApiOutcome outcome = co_await report(op, std::move(body));
    ApiResult<QList<SearchPatientModel>> out(outcome);
    // A refusal is logged with the server's message, or the word "refused" when there is none. The
    // result keeps its Refused kind and has no value.
    if (outcome.kind == ApiOutcome::Refused) {
        logError(op, api_internal::messageOf(outcome.body).value_or(QStringLiteral("refused")));
        co_return out;
    }
    if (!outcome.accepted())
        co_return out;
    try {
        // A list without matches is still a value; only a failure leaves the value unset.
        out.value = rows<SearchPatientModel>(outcome.payload);
    } catch (const std::exception &e) {
        logError(op, errorText(e));
        out.kind = ApiOutcome::Unreadable;
    }
    co_return out;
}

QCoro::Task<ApiResult<QStringList>> VisitsClient::getPatientTypes() {
    const api::Operation &op = api::ops::getPatientTypes;
    const ApiOutcome outcome = co_await report(op);
    ApiResult<QStringList> out(outcome);
    if (!outcome.accepted())
        co_return out;
    // Names are gathered in a local list and moved into the result only at the end, so a throw
    // partway cannot hand out some of the types.
    QStringList types;
    try {
        if (!outcome.payload.is_array())
            throw ReadError("the patient types are not a list");
        for (const Json &row : outcome.payload)
            types.append(json_reader::text(json_reader::object(row), "apptype_name"));
    } catch (const std::exception &e) {
        logError(op, errorText(e));
        out.kind = ApiOutcome::Unreadable;
        co_return out;
    }
    out.value = std::move(types);
    co_return out;
}
