#include "services/visits/upload_internals.h"

#include "base/common/dev_debug_extension.h"
#include "base/common/value_extensions.h"
#include "base/visits/new_patient.h"
#include "services/common/store_retrive_keys.h"
#include "services/server/dio_services.h"
#include "services/server/one_shot_body.h"
#include "services/server/transport.h"
#include "services/visits/recording_owners.h"
#include "services/visits/upload_sender.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <qcoro/qcoronetworkreply.h>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace independent_threads {

using namespace internal;

namespace {

const QString kUploadAction = QStringLiteral("?actionVal=addPelmarAppAudioContent&moduleVal=DictavoNotes");
const QString kCreateAction = QStringLiteral("?actionVal=addUnknownAppAudioContent&moduleVal=DictavoNotes");

// Reply bodies can carry visit details: the developer log gets their size only.
QString replySummary(int status, const QByteArray &body) {
    return QStringLiteral("HTTP %1, %2 bytes").arg(status).arg(body.size());
}

// ---- Requests ---------------------------------------------------------------------------------

enum class AuthForm { Joined, Spaced };

QNetworkRequest makeRequest(const QString &url, const QString &token, AuthForm form) {
    RequestOptions options;
    const QByteArray bearer = form == AuthForm::Joined ? QByteArray("Bearer") : QByteArray("Bearer ");
    options.headers.append({QByteArray("Authorization"), bearer + token.toUtf8()});
    // Transfer time-out and no redirects, as for every request of the client: a stalled upload
    // must end in a false flag instead of holding its worker (and the drain) forever.
    return DioServices::makeRequest(url, options);
}

struct Reply {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    QString reason;
    transport::Breach breach = transport::Breach::None;
};

Reply readReply(QNetworkReply *reply) {
    Reply out;
    out.breach = transport::breachOf(reply);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    out.status = status.isValid() ? status.toInt() : 0;
    out.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    out.error = reply->error();
    out.errorText = reply->errorString();
    out.body = transport::body(reply);
    return out;
}

bool unbroken(const Reply &reply) {
    return reply.error == QNetworkReply::NoError && reply.breach == transport::Breach::None;
}

// The frame's rule, for the visit creation: its ids must be read from the reply.
bool isAcceptedReply(const Reply &reply) {
    return transport::accepted(reply.status, unbroken(reply), reply.body);
}

// An upload's reply proves nothing either way unless it refuses plainly: what the service kept
// shows in its visit list.
bool isTakenUpload(const Reply &reply) {
    return transport::taken(reply.status, unbroken(reply), reply.body);
}

// The reply as the operations judge theirs: taken, refused (a status, or a refusal with its
// words) or failed (the exchange broke off).
UploadResult resultOf(const Reply &reply) {
    ApiOutcome outcome;
    outcome.status = reply.status;
    const bool answered = reply.status > 0 && (reply.status < 200 || reply.status > 299);
    if (isTakenUpload(reply)) {
        outcome.kind = ApiOutcome::Accepted;
    } else if (!answered && (!unbroken(reply) || reply.status == 0)) {
        // No answer, or one cut off: not known to have reached the service.
        outcome.kind = ApiOutcome::Failed;
    } else {
        outcome.kind = ApiOutcome::Refused;
        try {
            const Json body = json_reader::parse(reply.body);
            if (body.is_object())
                outcome.body = body;
        } catch (const std::exception &) {
            // No JSON: the status says it.
        }
    }
    return UploadResult(outcome);
}

// Nothing went out, for a reason of the client's own (logged).
UploadResult notSent() {
    return UploadResult(ApiOutcome{});
}

// The form: the text fields in their order, then the one file part. Takes the opened file.
MultipartBody buildForm(const FormFields &fields, std::unique_ptr<QFile> file, const QString &fileName,
                        const QByteArray &contentType) {
    MultipartBody form;
    for (const auto &[name, value] : fields)
        form.addField(name, value);
    // Streamed from disk as the request goes out, read once: the stack cannot send it again.
    form.addFileStream(QStringLiteral("audioFile"), std::move(file), dispositionFileName(fileName),
                       contentType);
    return form;
}

std::unique_ptr<QFile> openRecording(const std::optional<QString> &path) {
    if (!path || path->isEmpty())
        throw std::runtime_error("The record names no recording.");
    const QFileInfo info(*path);
    if (!info.exists() || !info.isFile())
        throw std::runtime_error("The recording does not exist.");
    auto file = std::make_unique<QFile>(*path);
    if (!file->open(QIODevice::ReadOnly))
        throw std::runtime_error("The recording cannot be read: " + file->errorString().toStdString());
    return file;
}

[[nodiscard]] QCoro::Task<Reply> postForm(QNetworkAccessManager *nam, QNetworkRequest request,
                                          MultipartBody form, bool showProgress) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, form.contentType());
    std::unique_ptr<OneShotBody> body = form.finish();
    const transport::Limits limits{transport::uploadDeadline(body->size())};
    std::function<void(qint64, qint64)> progress;
    if (showProgress)
        progress = [shown = -1](qint64 sent, qint64 total) mutable {
            // Once per whole percent: the socket reports far more often than anyone reads.
            const int percent = total > 0 ? int(sent * 100 / total) : 100;
            if (total <= 0 || percent == shown)
                return;
            shown = percent;
            DevDebugExtension::toPrint(QStringLiteral("Upload Progress: ") +
                                       QString::number(double(sent) / double(total) * 100.0, 'f', 2) +
                                       QStringLiteral("%"));
        };
    // Sent on this worker's thread, straight from the file into the socket; the manager's proxy
    // holds for it too. Built apart from the co_await: g++ 12 may destroy temporaries of that
    // expression twice.
    QCoro::Task<upload_sender::Outcome> sending =
        upload_sender::post(std::move(request), std::move(body), limits, nam->proxy(), std::move(progress));
    upload_sender::Outcome outcome = co_await std::move(sending);
    Reply out;
    out.status = outcome.status;
    out.body = std::move(outcome.body);
    out.error = outcome.error;
    out.errorText = outcome.errorText;
    out.reason = outcome.reason;
    out.breach = outcome.breach;
    co_return out;
}

[[nodiscard]] QCoro::Task<Reply> postJson(QNetworkAccessManager *nam, QNetworkRequest request,
                                          QByteArray body) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // Once only: a second send would create a second visit.
    auto oneShot = std::make_unique<OneShotBody>();
    oneShot->appendBytes(body);
    QNetworkReply *reply = OneShotBody::post(*nam, request, std::move(oneShot));
    transport::guard(reply, transport::Limits{});
    co_await reply;
    reply->deleteLater();
    co_return readReply(reply);
}

struct CreatedVisit {
    QString appointmentId;
    QString patientId;
    QString audioId;
};

[[nodiscard]] QCoro::Task<CreatedVisit> createVisit(QNetworkAccessManager *nam, UploadAudioModel record,
                                                    QString token) {
    CreatedVisit created;
    try {
        Json body = Json::object();
        body["txtAudioType"] =
            record.is_upload ? std::string("upload") : orEmpty(record.txtAudioType).toStdString();
        body["usrSysTime"] = orEmpty(record.txtAppTime).toStdString();
        const Reply reply = co_await postJson(
            nam, makeRequest(StoreRetriveKeys::baseUrl() + kCreateAction, token, AuthForm::Joined),
            QByteArray::fromStdString(body.dump()));
        if (!isAcceptedReply(reply)) {
            DevDebugExtension::toLog(QStringLiteral("Error is here"));
            co_return created;
        }
        const PatientData data = NewPatient::fromJson(json_reader::parse(reply.body)).data;
        created = {data.appointment_id, data.patient_id, data.audioId};
        DevDebugExtension::toLog(QStringLiteral("Appointment created => ") + created.appointmentId);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()));
    }
    co_return created;
}

// An entry that carries its visit's ids (kept after a failed online or direct upload) continues
// that visit; any other entry is a new visit, created first.
bool carriesVisit(const UploadAudioModel &record) {
    return record.appointment_id && !record.appointment_id->isEmpty();
}

// How long the worker waits for the main side to write that an upload was taken, or a visit
// created: far beyond a write, so only a main side that is gone or stuck runs past it.
constexpr std::chrono::milliseconds kAckDeadline = 30min;

struct QueuedOutcome {
    UploadResult result;
    // The main side could not write the visit created for it: the batch stops here.
    bool stop = false;
};

[[nodiscard]] QCoro::Task<QueuedOutcome> uploadQueued(QNetworkAccessManager *nam, UploadAudioModel record,
                                                      QString token, ports::SendPort<QueuedVisit> created,
                                                      int index) {
    QueuedOutcome out{notSent()};
    // A recording kept after a failed online or direct upload goes again in that upload's form.
    if (record.uploadForm == UploadAudioModel::uploadFormDirect) {
        const UploadResults results = co_await directJob(nam, directJobOf(record), token);
        out.result = results.isEmpty() ? notSent() : results.first();
        co_return out;
    }
    if (record.uploadForm == UploadAudioModel::uploadFormOnline) {
        const UploadResults results = co_await onlineJob(nam, record, token);
        out.result = results.isEmpty() ? notSent() : results.first();
        co_return out;
    }
    try {
        // Opened before the visit is created: a lost recording must not leave an empty visit on
        // the server at every drain.
        std::unique_ptr<QFile> file = openRecording(record.recordedPath);
        CreatedVisit visit;
        if (carriesVisit(record)) {
            visit = {*record.appointment_id, orEmpty(record.patient_id), record.audioId};
        } else {
            visit = co_await createVisit(nam, record, token);
            // Without ids the server cannot place the recording: the entry waits for a later drain.
            if (visit.appointmentId.isEmpty())
                throw std::runtime_error("The visit could not be created.");
            record.txtFileName = orEmpty(record.txtFileName) + QStringLiteral("_") + visit.appointmentId +
                                 visit.patientId + QStringLiteral(".mp3");
            // The entry holds its visit on disk before the recording goes: a client ended from here
            // on continues this visit instead of creating another.
            ports::ReceivePort<bool> written;
            std::optional<bool> acked;
            if (created.send(QueuedVisit{index, visit.appointmentId, visit.patientId, visit.audioId,
                                         *record.txtFileName, written.sendEnd()}))
                acked = co_await nextWithin(&written, kAckDeadline);
            if (!acked || !*acked) {
                DevDebugExtension::toLog(
                    QStringLiteral("A created visit could not be written; nothing more goes."),
                    kThreadErrorLabel);
                out.stop = true;
                co_return out;
            }
        }
        const QString name = recording_owners::shownName(*record.recordedPath);
        DevDebugExtension::toLog(QStringLiteral("converted to multipart file "));
        const FormFields fields = withoutPausedContinuationFields(
            queuedUploadFields(record, visit.appointmentId, visit.patientId, visit.audioId), record);
        MultipartBody form = buildForm(fields, std::move(file), name, contentTypeFor(name));
        const Reply reply = co_await postForm(
            nam, makeRequest(StoreRetriveKeys::baseUrl() + kUploadAction, token, AuthForm::Joined),
            std::move(form), false);
        // A broken exchange or a plain refusal keeps the entry: sent again later is better than lost.
        out.result = resultOf(reply);
        if (out.result.accepted())
            DevDebugExtension::toLog(QStringLiteral("Upload API ended with this data >> ") +
                                     replySummary(reply.status, reply.body));
        else
            DevDebugExtension::toLog(QStringLiteral("Failed to upload data: ") +
                                         QString::number(reply.status) + QLatin1Char(' ') + reply.errorText,
                                     kThreadErrorLabel);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), kThreadErrorLabel);
    }
    co_return out;
}

} // namespace

// ---- The three jobs, on the worker's thread -----------------------------------------------------

[[nodiscard]] QCoro::Task<UploadResults> internal::onlineJob(QNetworkAccessManager *nam,
                                                             UploadAudioModel record, QString token) {
    UploadResults results;
    try {
        std::unique_ptr<QFile> file = openRecording(record.recordedPath);
        DevDebugExtension::toLog(QStringLiteral("converted to multipart file "));
        // The body closes the recording once it has read it whole, before it may be deleted below.
        MultipartBody form =
            buildForm(withoutPausedContinuationFields(onlineUploadFields(record), record), std::move(file),
                      orEmpty(record.txtFileName), "application/octet-stream");
        const Reply reply = co_await postForm(
            nam, makeRequest(StoreRetriveKeys::baseUrl() + kUploadAction, token, AuthForm::Joined),
            std::move(form), false);
        results.append(resultOf(reply));
        if (!results.first().accepted())
            DevDebugExtension::toLog(replySummary(reply.status, reply.body), QStringLiteral("error :"));
        else
            // The recording stays until the service's visit list shows it.
            DevDebugExtension::toLog(QStringLiteral("Upload API ended with this data >> ") +
                                     replySummary(reply.status, reply.body));
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), kThreadErrorLabel);
        results = {notSent()};
    }
    co_return results;
}

[[nodiscard]] QCoro::Task<UploadResults> internal::directJob(QNetworkAccessManager *nam,
                                                             UploadDirectAppointment job, QString token) {
    UploadResults results;
    try {
        co_await delays::wait(5000ms);
        const FormFields fields = directUploadFields(job);
        Json logged = Json::object();
        for (const auto &[name, value] : fields)
            logged[name.toStdString()] = value.toStdString();
        logged["PatientTempId"] = job.patientId.toStdString();
        logged["audioFile"] = job.recordedPath.toStdString();
        DevDebugExtension::toLog(QString::fromStdString(logged.dump()), QStringLiteral("New Data : "));

        std::unique_ptr<QFile> file = openRecording(job.recordedPath);
        const QString name = recording_owners::shownName(job.recordedPath);
        MultipartBody form = buildForm(fields, std::move(file), name, contentTypeFor(name));
        const Reply reply = co_await postForm(
            nam, makeRequest(StoreRetriveKeys::baseUrl() + kUploadAction, token, AuthForm::Spaced),
            std::move(form), true);
        results.append(resultOf(reply));
        if (results.first().accepted()) {
            DevDebugExtension::toPrint(QStringLiteral("Upload Success! ") +
                                       replySummary(reply.status, reply.body));
        } else if (reply.status >= 200 && reply.status <= 299) {
            DevDebugExtension::toPrint(QStringLiteral("Upload Failed: ") + reply.reason);
        } else {
            DevDebugExtension::toPrint(QStringLiteral("Upload error: ") + reply.errorText);
            if (reply.status != 0)
                DevDebugExtension::toPrint(QStringLiteral("Server Response: ") +
                                           replySummary(reply.status, reply.body));
        }
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), kThreadErrorLabel);
        results = {notSent()};
    }
    co_return results;
}

[[nodiscard]] QCoro::Task<UploadResults> internal::queueJob(QNetworkAccessManager *nam, QueueBatch batch,
                                                            QString token) {
    DevDebugExtension::toLog(QStringLiteral("files are recived from main function : file length => ") +
                             QString::number(batch.records.size()));
    UploadResults results;
    ports::ReceivePort<bool> acks;
    for (qsizetype i = 0; i < batch.records.size(); ++i) {
        const QueuedOutcome outcome =
            co_await uploadQueued(nam, batch.records[i], token, batch.created, int(i));
        results.append(outcome.result);
        bool stop = outcome.stop;
        if (!stop && outcome.result.accepted()) {
            // The entry leaves the queue on disk before the next upload goes: a client ended from
            // here on does not send it again.
            std::optional<bool> acked;
            if (batch.taken.send(TakenUpload{int(i), acks.sendEnd()}))
                acked = co_await nextWithin(&acks, kAckDeadline);
            stop = !acked || !*acked;
            if (stop)
                DevDebugExtension::toLog(
                    QStringLiteral("A taken upload could not be written; the others wait."),
                    kThreadErrorLabel);
        }
        if (stop) {
            while (results.size() < batch.records.size())
                results.append(notSent());
            break;
        }
    }
    co_return results;
}

} // namespace independent_threads