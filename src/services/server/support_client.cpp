// Support and billing: tickets and their threads, feedback, the ticket notifications, the scribe
// chat's history and identity, the billing plans, the subscription and the receipts.

#include "services/server/support_client.h"

#include "base/common/delays.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/value_extensions.h"
#include "services/common/local_datas.h"
#include "services/server/api_internal.h"

#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cstring>

using api_internal::acceptedRows;
using api_internal::errorText;
using api_internal::readableRows;
using json_reader::utf8;
using namespace std::chrono_literals;

namespace {

// Uses the machine's local time, not UTC, so the stamp follows the user's clock and time zone.
Json timeStamp() {
    return utf8(DateTypes::toCreateTicketDate(QDateTime::currentDateTime()));
}

// A request body that can be read only once. The network layer quietly sends a request again
// when the connection drops before any reply byte arrives; with a body it cannot rewind, that
// second send fails instead of reaching the server, so the form goes at most once.
class ReadOnceBody final : public QIODevice {
public:
    // Opens itself because the network layer needs a device that is already open for reading.
    explicit ReadOnceBody(QByteArray data) : mData(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override {
        // QIODevice may have pulled bytes into its own buffer that the reader has not had yet. The
        // base class counts those: with all 100 bytes taken from mData and 40 still buffered, the
        // answer is 40, not 0.
        return qint64(mData.size()) - mPos + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *out, qint64 max) override {
        const qint64 n = qMin(max, qint64(mData.size()) - mPos);
        // The two results differ for a sequential device: -1 says that no more data will come, 0
        // only that none was delivered this time. A request for 0 bytes in mid-body must therefore
        // not return -1. An empty body gives -1 at once.
        if (n <= 0)
            return mPos >= mData.size() ? -1 : 0;
        std::memcpy(out, mData.constData() + mPos, size_t(n));
        mPos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray mData;
    // Bytes handed out so far, from 0 to mData.size(); it only grows, which is what makes the body
    // readable once.
    qint64 mPos = 0;
};

// POSTs text fields as "multipart/form-data", once, without the JSON client's retry.
[[nodiscard]] QCoro::Task<ApiReply> postFormOnce(QNetworkAccessManager *manager, QString url,
                                                 QList<QPair<QByteArray, QString>> fields,
                                                 RequestOptions options) {
    // 32 random hexadecimal digits keep the boundary from turning up inside a value; the values
    // are not searched for it.
    const QByteArray boundary = "klvr-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray body;
    // Each part is a boundary line, one header, an empty line and the value in UTF-8. Names are
    // inserted as they stand, so callers must pass plain ones without quotes or line breaks.
    for (const auto &[name, value] : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                value.toUtf8() + "\r\n";
    // The two extra dashes at the end close the form; without fields this line is the whole body.
    body += "--" + boundary + "--\r\n";
    QNetworkRequest request = DioServices::makeRequest(url, options);
    // Set after makeRequest() so that this type is the one that counts. The boundary stands here
    // without the two dashes that precede it in the body.
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("multipart/form-data; boundary=") + boundary);
    // A sequential device cannot tell Qt its full length, and an unbuffered upload needs it up
    // front. This must come before the body is moved into the device, since its size cannot be
    // relied on afterwards.
    request.setHeader(QNetworkRequest::ContentLengthHeader, qint64(body.size()));
    // Without this Qt would first copy a sequential body into a buffer of its own, which it can
    // rewind, and the quiet second send would work again.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *device = new ReadOnceBody(std::move(body));
    QNetworkReply *reply = manager->post(request, device);
    // The device has to live as long as the upload reads from it. Until this line nothing owns it;
    // from here it is deleted together with the reply.
    device->setParent(reply);
    DioServices::guard(reply, options);
    co_await reply;
    // The coroutine may be resumed from within the reply's own finished signal, so a direct delete
    // would pull the object from under its caller. deleteLater() waits for the event loop, which
    // keeps the reply valid for readReply() below.
    reply->deleteLater();
    co_return DioServices::readReply(reply, options.limits);
}

} // namespace

QCoro::Task<ApiResult<QList<IssueCategoryModel>>> SupportClient::getIssueCate() {
    const api::Operation &op = api::ops::getIssueCate;
    const ApiOutcome outcome = co_await report(op);
    co_return acceptedRows<IssueCategoryModel>(mFrame, op, outcome);
}

QCoro::Task<ApiResult<QList<Ticket>>> SupportClient::getTickets() {
    const api::Operation &op = api::ops::getTickets;
    // The request carries an empty JSON array, where the other bodies built in these methods are
    // objects.
    Json body = Json::array();
    const ApiOutcome outcome = co_await report(op, std::move(body));
    // One ticket the client cannot read leaves the others on the list.
    co_return readableRows<Ticket>(mFrame, op, outcome);
}

QCoro::Task<ApiResult<QList<TicketMessage>>> SupportClient::getTicketChat(qint64 ticketId) {
    const api::Operation &op = api::ops::getTicketChat;
    Json body = Json::object();
    body["ticketid"] = ticketId;
    const ApiOutcome outcome = co_await report(op, std::move(body));
    // As in getTickets(), a message that cannot be read is left out and the rest of the thread is
    // kept.
    co_return readableRows<TicketMessage>(mFrame, op, outcome);
}

QCoro::Task<ApiResult<>> SupportClient::sendTicketReply(QString message, qint64 ticketId) {
    const api::Operation &op = api::ops::sendTicketReply;
    Json body = Json::object();
    body["ticketid"] = ticketId;
    body["message"] = utf8(message);
    body["dateTimeString"] = timeStamp();
    ApiResult<> out = co_await flag(op, std::move(body));
    // The message itself stays out of the log: it may name a patient.
    if (out.accepted())
        DevDebugExtension::toLog(QStringLiteral("Ticket Messages Sent Succeffully"));
    else
        logError(op, QStringLiteral("the reply was not sent"));
    co_return out;
}

QCoro::Task<ApiResult<QList<FeedbackModel>>> SupportClient::getFeedbacks() {
    const api::Operation &op = api::ops::getFeedbacks;
    const ApiOutcome outcome = co_await report(op);
    co_return readableRows<FeedbackModel>(mFrame, op, outcome);
}

QCoro::Task<ApiResult<>> SupportClient::sendFeedBack(QString text) {
    Json body = Json::object();
    body["txtSupportContent"] = utf8(text);
    body["accId"] = accId;
    body["dateTimeString"] = timeStamp();
    co_return co_await flag(api::ops::sendFeedBack, std::move(body));
}

QCoro::Task<ApiResult<QList<NotificationsModel>>> SupportClient::getNotification() {
    const api::Operation &op = api::ops::getNotification;
    // Remembered before the wait, because another session may have begun by the time the coroutine
    // goes on.
    const quint64 session = mLocal.sessionSerial;
    // The pause comes before the request, so a caller that asks again after each answer is paced
    // by it and needs no timer of its own.
    co_await delays::wait(3s);
    // The session that asked may have ended during the wait: its poll ends with it.
    if (mLocal.sessionSerial != session)
        co_return ApiResult<QList<NotificationsModel>>(ApiOutcome{});
    const ApiOutcome outcome = co_await report(op);
    co_return acceptedRows<NotificationsModel>(mFrame, op, outcome);
}

// Does not use report(): the history has its own address, takes a form instead of JSON and answers
// with text. The reply is therefore judged here step by step, from the held-back check to the
// verdict.
QCoro::Task<ApiResult<QList<SupportModel>>> SupportClient::getSupportChat(QString scribeUserId) {
    const api::Operation &op = api::ops::getSupportChat;
    // Read before the first wait. Without a loaded profile the sender is an empty text, and the
    // request is still made.
    const QString sender = mLocal.userInfo ? mLocal.userInfo->provider_id : QString();
    QList<QPair<QByteArray, QString>> fields{{"sender", sender}, {"receiver", scribeUserId}};
    ApiResult<QList<SupportModel>> out;
    if (heldBack(op))
        co_return out;
    ApiReply reply;
    try {
        reply =
            co_await postFormOnce(&mDio.dio(), chatHistoryUrl(), std::move(fields), options(op, mLocal.jwt));
    } catch (const std::exception &e) {
        logError(op, errorText(e));
        co_return out;
    }
    // A reply has arrived, so from here on a failure means Unreadable and no longer a request that
    // could not be made.
    out.kind = ApiOutcome::Unreadable;
    try {
        // The script answers with a JSON text; a body the client already decoded is not that.
        if (reply.isJson())
            throw ReadError("the history did not come as text");
        // Read with the history's own bounds, not only the reply's: a count, a message size, a depth.
        support_model::History history =
            support_model::readHistory(std::get<QString>(reply.body).toUtf8(), StoreRetriveKeys::data);
        // The text is parsed before this check because the envelope it yields is part of the
        // decision: either a bad status or a plain refusal in the envelope is enough. The status
        // is judged without a body, hence the null pointer.
        if (transport::verdict(reply.status, true, nullptr) != transport::Verdict::Accepted ||
            transport::refusesPlainly(history.envelope)) {
            logError(op, QStringLiteral("the server refused the history"));
            out.kind = ApiOutcome::Refused;
            co_return out;
        }
        // Checked after the refusal, so a refusing reply that carries no list ends as Refused and
        // not as Unreadable.
        if (!history.listed)
            throw ReadError("payload is not a list");
        // The first reasons tell what went wrong; a hostile reply's millions add nothing.
        constexpr qsizetype reasonsLogged = 20;
        // With 25 rows left out, the loop logs the first 20 reasons and the line after it says "5
        // more rows left out".
        for (qsizetype i = 0; i < std::min(history.leftOut.size(), reasonsLogged); ++i)
            logError(op, history.leftOut.at(i));
        if (history.leftOut.size() > reasonsLogged)
            logError(op, QStringLiteral("%1 more rows left out").arg(history.leftOut.size() - reasonsLogged));
        if (history.dropped > 0)
            logError(op, QStringLiteral("%1 older messages left out, %2 kept")
                             .arg(history.dropped)
                             .arg(support_model::maxHistoryMessages));
        // Rows left out and older messages dropped are only logged; what remains still counts as
        // an accepted history. The list is moved out last, after the log lines have used the
        // counts.
        out.kind = ApiOutcome::Accepted;
        out.value = std::move(history.messages);
    } catch (const std::exception &e) {
        logError(op, errorText(e));
        out.kind = ApiOutcome::Unreadable;
        out.value.reset();
    }
    co_return out;
}

QCoro::Task<ApiResult<std::pair<QString, std::optional<QString>>>> SupportClient::getScribeNameAndProfile() {
    const api::Operation &op = api::ops::getScribeNameAndProfile;
    const ApiOutcome outcome = co_await report(op);
    ApiResult<std::pair<QString, std::optional<QString>>> out(outcome);
    if (!outcome.accepted())
        co_return out;
    try {
        const Json &row = json_reader::object(firstRow(outcome.payload));
        const std::optional<QString> name = json_reader::optText(row, "name");
        // A missing name is replaced by "Scribe", but a missing picture stays missing, so the
        // caller must be ready for an empty second half.
        out.value =
            std::make_pair(name.value_or(QStringLiteral("Scribe")), json_reader::optText(row, "profile_url"));
    } catch (const std::exception &e) {
        logError(op, errorText(e));
        out.kind = ApiOutcome::Unreadable;
    }
    co_return out;
}

QCoro::Task<ApiResult<qint64>> SupportClient::getConvID() {
    const api::Operation &op = api::ops::getConvID;
    const ApiOutcome outcome = co_await report(op);
    ApiResult<qint64> out(outcome);
    if (!outcome.accepted())
        co_return out;
    try {
        // The payload is itself the object here, not a list of rows, and the id comes as decimal
        // text that is turned into a number.
        out.value = json_reader::parseDecimal(
            json_reader::text(json_reader::object(outcome.payload), "scribeUserId"));
    } catch (const std::exception &e) {
        logError(op, errorText(e));
        out.kind = ApiOutcome::Unreadable;
    }
    co_return out;
}

QCoro::Task<ApiResult<QList<PlanModel>>> SupportClient::getPlans() {
    const api::Operation &op = api::ops::getPlans;
    const ApiOutcome outcome = co_await report(op);
    ApiResult<QList<PlanModel>> out(outcome);
    if (!outcome.accepted())
        co_return out;
    try {
        if (!outcome.payload.is_array())
            throw ReadError("the plan groups are not a list");
        // Flattens the groups in order: one with 2 plans and one with 3 give a single list of 5.
        // The list is built aside and moved out at the end, so one bad group makes the whole reply
        // Unreadable instead of giving a partial list.
        QList<PlanModel> plans;
        for (const Json &group : outcome.payload)
            plans.append(rows<PlanModel>(json_reader::any(json_reader::object(group), "plans")));
        out.value = std::move(plans);
    } catch (const std::exception &e) {
        logError(op, errorText(e));
        out.kind = ApiOutcome::Unreadable;
    }
    co_return out;
}

// Every path sets out.value, so the caller has a text to show whatever happens. The flag beside
// the text tells whether the server answered with an accepted status: false when held back, failed
// or refused, true otherwise, even if the body could not be read.
QCoro::Task<ApiResult<SupportClient::RemainingTime>> SupportClient::getExpiryRemainingTime() {
    const api::Operation &op = api::ops::getExpiryRemainingTime;
    const QString fallback = QStringLiteral("Something went wrong !");
    ApiResult<RemainingTime> out;
    if (heldBack(op)) {
        out.value = RemainingTime{fallback, false, std::nullopt};
        co_return out;
    }
    // Judged here rather than by report(): an answer of HTTP 200 counts as reached whatever its body.
    ApiReply reply;
    try {
        reply = co_await mDio.getMethod(url(op), options(op, mLocal.jwt));
    } catch (const std::exception &e) {
        logError(op, errorText(e));
        out.value = RemainingTime{fallback, false, std::nullopt};
        co_return out;
    }
    // Only the status is judged, with no body passed in, so a body that reports a failure does not
    // lead to Refused here.
    if (transport::verdict(reply.status, true, nullptr) != transport::Verdict::Accepted) {
        out.kind = ApiOutcome::Refused;
        out.value = RemainingTime{fallback, false, std::nullopt};
        co_return out;
    }
    try {
        if (!reply.isJson())
            throw ReadError("the reply is not JSON");
        const Json &body = json_reader::object(reply.json());
        const Json data = json_reader::any(body, StoreRetriveKeys::data);
        const Json &row = json_reader::object(firstRow(data));
        // Set before the texts are read; if reading one throws, the lines after the catch turn the
        // kind back to Unreadable.
        out.kind = ApiOutcome::Accepted;
        out.value =
            RemainingTime{json_reader::text(row, "message"), true, json_reader::optText(row, "plan_name")};
        co_return out;
    } catch (const std::exception &e) {
        logError(op, errorText(e));
    }
    // Reached only after a throw above. The fallback text goes with true, because the server did
    // answer.
    out.kind = ApiOutcome::Unreadable;
    out.value = RemainingTime{fallback, true, std::nullopt};
    co_return out;
}

QCoro::Task<ApiResult<>> SupportClient::cancelCurrentSubscription() {
    const api::Operation &op = api::ops::cancelCurrentSubscription;
    const ApiOutcome outcome = co_await report(op);
    // The server's message is only written to the log here; the caller gets the outcome itself.
    if (outcome.accepted())
        if (const auto message = api_internal::messageOf(outcome.body))
            DevDebugExtension::toLog(*message, QStringLiteral("cancelCurrentSubscription =>"));
    co_return ApiResult<>(outcome);
}

QCoro::Task<ApiResult<QList<Receipt>>> SupportClient::getReceipts() {
    const api::Operation &op = api::ops::getReceipts;
    const ApiOutcome outcome = co_await report(op);
    co_return acceptedRows<Receipt>(mFrame, op, outcome);
}

QCoro::Task<ApiResult<>> SupportClient::contactUs(ContactUsModel model) {
    const api::Operation &op = api::ops::contactUs;
    Json body = model.toJson();
    // Both branches below only log, so the caller has to check the returned result to learn
    // whether the form was taken.
    ApiResult<> out = co_await flag(op, std::move(body));
    if (out.accepted())
        DevDebugExtension::toLog(QStringLiteral("Messages Fecthed Succeffully "));
    else
        logError(op, QStringLiteral("Messages Not Fecthed"));
    co_return out;
}
