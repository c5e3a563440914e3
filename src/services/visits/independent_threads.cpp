#include "services/visits/independent_threads.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/value_extensions.h"
#include "base/visits/file_size.h"
#include "base/visits/new_patient.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/common/storage_services.h"
#include "services/common/store_retrive_keys.h"
#include "services/common/ui_hooks.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "services/server/one_shot_body.h"
#include "services/server/transport.h"
#include "services/visits/recorder.h"
#include "services/visits/upload_sender.h"
#include "services/visits/visit_save_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

using namespace std::chrono_literals;

namespace independent_threads {

namespace {

const QString kUploadAction = QStringLiteral("?actionVal=addPelmarAppAudioContent&moduleVal=DictavoNotes");
const QString kCreateAction = QStringLiteral("?actionVal=addUnknownAppAudioContent&moduleVal=DictavoNotes");
const QString kThreadErrorLabel = QStringLiteral("indpendent thread error ");
const QString kNotUploaded = QStringLiteral("Not uploaded");

// The fields a paused continuation leaves out: the visit already exists with them.
const QStringList kPausedContinuationDrops = {
    QStringLiteral("PatientName"),       QStringLiteral("ApptReason"), QStringLiteral("ApptTemplateId"),
    QStringLiteral("ApptDate"),          QStringLiteral("ApptTime"),   QStringLiteral("AppointmentType"),
    QStringLiteral("AppointmentTypeId"), QStringLiteral("age"),        QStringLiteral("genderTxt"),
    QStringLiteral("ApptTemplateTxt")};

QString orEmpty(const std::optional<QString> &value) {
    return value.value_or(QString());
}

bool isPausedContinuation(const UploadAudioModel &record) {
    return !record.audioCompleted && record.exsistingAppointment;
}

FormFields withoutPausedContinuationFields(FormFields fields, const UploadAudioModel &record) {
    if (!isPausedContinuation(record))
        return fields;
    fields.removeIf([](const auto &field) { return kPausedContinuationDrops.contains(field.first); });
    return fields;
}

// Reply bodies can carry visit details: the developer log gets their size only.
QString replySummary(int status, const QByteArray &body) {
    return QStringLiteral("HTTP %1, %2 bytes").arg(status).arg(body.size());
}

std::mutex &hookMutex() {
    static std::mutex mutex;
    return mutex;
}
std::function<void(QNetworkAccessManager &)> &hookSlot() {
    static std::function<void(QNetworkAccessManager &)> hook;
    return hook;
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
    out.body = reply->readAll();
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

// A message that may come, or a deadline that may pass first. Both settle from the event loop,
// never from inside the port's handler, so the waiting coroutine may close the port at once.
template <typename Message> struct Arrival {
    std::optional<Message> message;
    bool settled = false;
    std::coroutine_handle<> waiting;

    void settle() {
        if (settled)
            return;
        settled = true;
        if (waiting)
            std::exchange(waiting, {}).resume();
    }
};

template <typename Message> struct ArrivalAwaiter {
    std::shared_ptr<Arrival<Message>> state;
    bool await_ready() const noexcept { return state->settled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiting = handle; }
    void await_resume() const noexcept {}
};

// The port's next message, or none when the deadline passed first.
template <typename Message>
[[nodiscard]] QCoro::Task<std::optional<Message>> nextWithin(ports::ReceivePort<Message> *port,
                                                             std::chrono::milliseconds limit) {
    auto state = std::make_shared<Arrival<Message>>();
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [state] { state->settle(); });
    port->setHandler([state, guard = QPointer<QTimer>(timer)](Message message) {
        if (state->message || !guard)
            return;
        state->message = std::move(message);
        QMetaObject::invokeMethod(
            guard.data(), [state] { state->settle(); }, Qt::QueuedConnection);
    });
    timer->start(delays::ms(limit));
    ArrivalAwaiter<Message> arrival{state};
    co_await arrival;
    timer->stop();
    timer->deleteLater();
    co_return std::move(state->message);
}

// ---- The three jobs, on the worker's thread -----------------------------------------------------

[[nodiscard]] QCoro::Task<QList<bool>> onlineJob(QNetworkAccessManager *nam, UploadAudioModel record,
                                                 QString token) {
    QList<bool> flags;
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
        if (!isTakenUpload(reply)) {
            DevDebugExtension::toLog(replySummary(reply.status, reply.body), QStringLiteral("error :"));
            throw std::runtime_error("Failed to upload data: " + std::to_string(reply.status));
        }
        // The recording stays until the service's visit list shows it.
        DevDebugExtension::toLog(QStringLiteral("Upload API ended with this data >> ") +
                                 replySummary(reply.status, reply.body));
        flags.append(true);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), kThreadErrorLabel);
        flags.append(false);
    }
    co_return flags;
}

[[nodiscard]] QCoro::Task<QList<bool>> directJob(QNetworkAccessManager *nam, UploadDirectAppointment job,
                                                 QString token) {
    QList<bool> flags;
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
        const QString name = baseName(job.recordedPath);
        MultipartBody form = buildForm(fields, std::move(file), name, contentTypeFor(name));
        const Reply reply = co_await postForm(
            nam, makeRequest(StoreRetriveKeys::baseUrl() + kUploadAction, token, AuthForm::Spaced),
            std::move(form), true);
        if (isTakenUpload(reply)) {
            flags.append(true);
            DevDebugExtension::toPrint(QStringLiteral("Upload Success! ") +
                                       replySummary(reply.status, reply.body));
        } else if (reply.status >= 200 && reply.status <= 299) {
            flags.append(false);
            DevDebugExtension::toPrint(QStringLiteral("Upload Failed: ") + reply.reason);
        } else {
            flags.append(false);
            DevDebugExtension::toPrint(QStringLiteral("Upload error: ") + reply.errorText);
            if (reply.status != 0)
                DevDebugExtension::toPrint(QStringLiteral("Server Response: ") +
                                           replySummary(reply.status, reply.body));
        }
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), kThreadErrorLabel);
        flags.append(false);
    }
    co_return flags;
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

[[nodiscard]] QCoro::Task<bool> uploadQueued(QNetworkAccessManager *nam, UploadAudioModel record,
                                             QString token, ports::SendPort<QueuedVisit> created, int index) {
    // A recording kept after a failed online or direct upload goes again in that upload's form.
    if (record.uploadForm == UploadAudioModel::uploadFormDirect) {
        const QList<bool> flags = co_await directJob(nam, directJobOf(record), token);
        co_return !flags.isEmpty() && flags.first();
    }
    if (record.uploadForm == UploadAudioModel::uploadFormOnline) {
        const QList<bool> flags = co_await onlineJob(nam, record, token);
        co_return !flags.isEmpty() && flags.first();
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
            created.send(
                QueuedVisit{index, visit.appointmentId, visit.patientId, visit.audioId, *record.txtFileName});
        }
        const QString name = baseName(*record.recordedPath);
        DevDebugExtension::toLog(QStringLiteral("converted to multipart file "));
        const FormFields fields = withoutPausedContinuationFields(
            queuedUploadFields(record, visit.appointmentId, visit.patientId, visit.audioId), record);
        MultipartBody form = buildForm(fields, std::move(file), name, contentTypeFor(name));
        const Reply reply = co_await postForm(
            nam, makeRequest(StoreRetriveKeys::baseUrl() + kUploadAction, token, AuthForm::Joined),
            std::move(form), false);
        // A broken exchange or a plain refusal keeps the entry: sent again later is better than lost.
        if (!isTakenUpload(reply))
            throw std::runtime_error("Failed to upload data: " + std::to_string(reply.status) + " " +
                                     reply.errorText.toStdString());
        DevDebugExtension::toLog(QStringLiteral("Upload API ended with this data >> ") +
                                 replySummary(reply.status, reply.body));
        co_return true;
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), kThreadErrorLabel);
    }
    co_return false;
}

// How long the worker waits for the main side to write that an upload was taken: far beyond a
// write, so only a main side that is gone or stuck runs past it.
constexpr std::chrono::milliseconds kAckDeadline = 30min;

[[nodiscard]] QCoro::Task<QList<bool>> queueJob(QNetworkAccessManager *nam, QueueBatch batch, QString token) {
    DevDebugExtension::toLog(QStringLiteral("files are recived from main function : file length => ") +
                             QString::number(batch.records.size()));
    QList<bool> flags;
    ports::ReceivePort<bool> acks;
    for (qsizetype i = 0; i < batch.records.size(); ++i) {
        const bool taken = co_await uploadQueued(nam, batch.records[i], token, batch.created, int(i));
        flags.append(taken);
        if (!taken)
            continue;
        // The entry leaves the queue on disk before the next upload goes: a client ended from
        // here on does not send it again.
        std::optional<bool> acked;
        if (batch.taken.send(TakenUpload{int(i), acks.sendEnd()}))
            acked = co_await nextWithin(&acks, kAckDeadline);
        if (!acked || !*acked) {
            DevDebugExtension::toLog(QStringLiteral("A taken upload could not be written; the others wait."),
                                     kThreadErrorLabel);
            while (flags.size() < batch.records.size())
                flags.append(false);
            break;
        }
    }
    co_return flags;
}

// ---- Worker side --------------------------------------------------------------------------------

template <typename Payload>
using Job = QCoro::Task<QList<bool>> (*)(QNetworkAccessManager *, Payload, QString);

// Everything a worker owns. Made on the worker's thread, so its port and its network client
// belong to that thread; deleted there when the thread ends.
template <typename Payload> struct Worker {
    explicit Worker(Job<Payload> job) : job(job) {}
    Job<Payload> job;
    QNetworkAccessManager nam;
    ports::ReceivePort<JobMessage<Payload>> port;
    std::deque<JobMessage<Payload>> pending;
    bool busy = false;
};

// Serves the waiting messages one at a time. The worker outlives this: its thread cannot end
// before the last reply has been read on the main side.
template <typename Payload> [[nodiscard]] QCoro::Task<> serve(Worker<Payload> *worker) {
    worker->busy = true;
    while (!worker->pending.empty()) {
        JobMessage<Payload> message = std::move(worker->pending.front());
        worker->pending.pop_front();
        std::function<void(QNetworkAccessManager &)> hook;
        {
            const std::lock_guard lock(hookMutex());
            hook = hookSlot();
        }
        if (hook)
            hook(worker->nam);
        QList<bool> flags;
        try {
            flags = co_await worker->job(&worker->nam, std::move(message.payload), std::move(message.token));
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), kThreadErrorLabel);
            flags = {false};
        }
        message.replyTo.send(flags);
    }
    worker->busy = false;
}

template <typename Payload> void openWorker(Handshake<Payload> handshake, Job<Payload> job) {
    auto *worker = new Worker<Payload>(job);
    QObject::connect(QThread::currentThread(), &QThread::finished, [worker] { delete worker; });
    worker->port.setHandler([worker](JobMessage<Payload> message) {
        worker->pending.push_back(std::move(message));
        if (!worker->busy) {
            detached(serve(worker), "upload worker");
        }
    });
    handshake.send(worker->port.sendEnd());
}

// ---- Main side ----------------------------------------------------------------------------------

std::optional<std::chrono::milliseconds> &deadlineOverride() {
    static std::optional<std::chrono::milliseconds> deadline;
    return deadline;
}

// Spawns a worker for one job message and gives its one reply; no flags when the worker did not
// answer within the deadline. Both ports are closed when this completes; the worker's thread
// has ended, or ends by itself once a worker that overran its deadline gets back to its loop.
template <typename Payload>
[[nodiscard]] QCoro::Task<QList<bool>> runJob(void (*entry)(Handshake<Payload>), Payload payload,
                                              QString token, std::chrono::milliseconds limit) {
    ports::ReceivePort<WorkerEnd<Payload>> handshake;
    ports::ReceivePort<QList<bool>> replies;
    auto thread = std::make_unique<QThread>();
    // No context object: the entry runs on the new thread as it starts.
    QObject::connect(thread.get(), &QThread::started, [entry, end = handshake.sendEnd()] { entry(end); });
    thread->start();
    std::optional<QList<bool>> flags;
    const std::optional<WorkerEnd<Payload>> worker = co_await nextWithin(&handshake, limit);
    if (worker) {
        worker->send(JobMessage<Payload>{std::move(payload), std::move(token), replies.sendEnd()});
        flags = co_await nextWithin(&replies, limit);
    }
    replies.close();
    handshake.close();
    thread->quit();
    if (!flags) {
        DevDebugExtension::toLog(QStringLiteral("The upload worker did not answer in time."),
                                 kThreadErrorLabel);
        // Still busy with its job: it must not hold the main thread. Its late answer goes nowhere.
        QThread *running = thread.release();
        QObject::connect(running, &QThread::finished, running, &QObject::deleteLater);
        if (running->isFinished())
            running->deleteLater();
        co_return QList<bool>{};
    }
    // The worker has answered and idles in its event loop: it stops at once.
    thread->wait();
    co_return *flags;
}

LocalDatas &session() {
    return get_it_bindings::getIt().get<LocalDatas>();
}

QString sessionToken() {
    return session().jwt.value_or(QString());
}

bool gDrainRunning = false;

} // namespace

// ---- Form pieces ----------------------------------------------------------------------------------

QString isFrom(const UploadAudioModel &record) {
    if (record.audioCompleted)
        return QStringLiteral("DirectVisit");
    return record.exsistingAppointment ? QStringLiteral("DirectVisit_pause")
                                       : QStringLiteral("audio_not_clear_pause");
}

QString dateTimeString(const UploadAudioModel &record) {
    return orEmpty(record.selDate) + QLatin1Char(' ') + orEmpty(record.txtAppTime) + QStringLiteral(":00");
}

FormFields onlineUploadFields(const UploadAudioModel &record) {
    FormFields fields = {
        {QStringLiteral("is_from"), isFrom(record)},
        {QStringLiteral("PatientName"), record.patientName},
        {QStringLiteral("PatientTempId"), orEmpty(record.patient_id)},
        {QStringLiteral("AppointmentId"), orEmpty(record.appointment_id)},
        {QStringLiteral("ApptReason"), orEmpty(record.reason)},
        {QStringLiteral("txtFileName"), orEmpty(record.txtFileName)},
        {QStringLiteral("ApptTemplateId"), orEmpty(record.apptTemplateId)},
        {QStringLiteral("ApptDate"), orEmpty(record.selDate)},
        {QStringLiteral("ApptTime"), orEmpty(record.txtAppTime)},
        {QStringLiteral("txtAudioType"), orEmpty(record.txtAudioType)},
        {QStringLiteral("AppointmentType"), record.patientType},
        {QStringLiteral("AppointmentTypeId"), QString()},
        {QStringLiteral("age"), record.age},
        {QStringLiteral("genderTxt"), orEmpty(record.txtGender)},
        {QStringLiteral("AudioId"), record.audioId},
        {QStringLiteral("fileSize"), orEmpty(record.fileSize)},
        {QStringLiteral("duration"), orEmpty(record.txtFileLength)},
        {QStringLiteral("ApptTemplateTxt"), orEmpty(record.apptTemplateTxt)},
    };
    const QPair<QString, QString> stamp{QStringLiteral("dateTimeString"), dateTimeString(record)};
    // A picked file leads with the time stamp, a recording ends with it.
    if (record.is_upload)
        fields.prepend(stamp);
    else
        fields.append(stamp);
    return fields;
}

FormFields queuedUploadFields(const UploadAudioModel &record, const QString &appointmentId,
                              const QString &patientId, const QString &audioId) {
    return {
        {QStringLiteral("is_from"), isFrom(record)},
        {QStringLiteral("PatientName"), record.patientName},
        {QStringLiteral("PatientTempId"), patientId},
        {QStringLiteral("AppointmentId"), appointmentId},
        {QStringLiteral("ApptReason"), orEmpty(record.reason)},
        {QStringLiteral("ApptTemplateId"), orEmpty(record.apptTemplateId)},
        {QStringLiteral("ApptTemplateTxt"), orEmpty(record.apptTemplateTxt)},
        {QStringLiteral("ApptDate"), orEmpty(record.selDate)},
        {QStringLiteral("ApptTime"), orEmpty(record.txtAppTime)},
        {QStringLiteral("txtAudioType"), orEmpty(record.txtAudioType)},
        {QStringLiteral("AppointmentType"), record.patientType},
        {QStringLiteral("AppointmentTypeId"), QString()},
        {QStringLiteral("age"), record.age},
        {QStringLiteral("genderTxt"), orEmpty(record.txtGender)},
        {QStringLiteral("fileSize"), orEmpty(record.fileSize)},
        {QStringLiteral("duration"), orEmpty(record.txtFileLength)},
        {QStringLiteral("txtFileName"), orEmpty(record.txtFileName)},
        {QStringLiteral("AudioId"), audioId},
        {QStringLiteral("dateTimeString"), dateTimeString(record)},
    };
}

FormFields directUploadFields(const UploadDirectAppointment &job) {
    if (!job.appointmentTime.isValid())
        throw std::runtime_error("The appointment time is missing.");
    return {
        {QStringLiteral("fileSize"), job.fileSize},
        {QStringLiteral("duration"), job.duration},
        {QStringLiteral("txtFileName"), job.txtFileName},
        {QStringLiteral("txtAudioType"), job.txtAudioType},
        {QStringLiteral("ApptDate"), job.appointmentTime.toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("ApptTime"), job.appointmentTime.toString(QStringLiteral("HH:mm"))},
        {QStringLiteral("PatientId"), job.patientId},
        {QStringLiteral("DEF"), QString()},
        {QStringLiteral("AppointmentId"), job.appointmentId},
        {QStringLiteral("AudioId"), job.audioId},
        {QStringLiteral("is_from"),
         job.completed ? QStringLiteral("DirectVisit") : QStringLiteral("DirectVisit_pause")},
    };
}

QString baseName(const QString &path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QByteArray dispositionFileName(const QString &name) {
    QByteArray out;
    for (const char c : baseName(name).toUtf8()) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray contentTypeFor(const QString &fileName) {
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QByteArrayLiteral("application/octet-stream");
    return type.name().toUtf8();
}

namespace testing {
void setJobHook(std::function<void(QNetworkAccessManager &)> hook) {
    const std::lock_guard lock(hookMutex());
    hookSlot() = std::move(hook);
}
} // namespace testing

namespace {
std::function<QDateTime()> &clockSlot() {
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime now() {
    return clockSlot() ? clockSlot()() : QDateTime::currentDateTime();
}
} // namespace

namespace testing {
void setClock(std::function<QDateTime()> clock) {
    clockSlot() = std::move(clock);
}
} // namespace testing

// ---- Worker entries -------------------------------------------------------------------------------

void uploadAudioAlone(Handshake<UploadAudioModel> handshake) {
    openWorker<UploadAudioModel>(std::move(handshake), &onlineJob);
}

void startUploadDirectVisit(Handshake<UploadDirectAppointment> handshake) {
    openWorker<UploadDirectAppointment>(std::move(handshake), &directJob);
}

void pendingUploads(Handshake<QueueBatch> handshake) {
    openWorker<QueueBatch>(std::move(handshake), &queueJob);
}

// ---- Starters -------------------------------------------------------------------------------------

namespace {

void tellProvider(const QString &message) {
    if (QObject *target = session().currentContext.messageTarget())
        ui_hooks::show(target, message);
}

HiveServices *hive() {
    auto &locator = get_it_bindings::getIt();
    return locator.isRegistered<HiveServices>() ? &locator.get<HiveServices>() : nullptr;
}

// Entries whose online or direct job runs in this process; the drain leaves them alone.
QSet<QString> gLiveEntries;

QString newEntryId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// What a job needs to know when it ends: which session started it and which entry stands for it.
struct JobStart {
    quint64 serial = 0;
    UploadAudioModel entry;
    bool written = false;
};

bool sameSession(const JobStart &start) {
    return session().sessionSerial == start.serial;
}

// The recording's entry is in the queue before its job starts, marked in flight: a client that
// ends during the job finds it at the next start.
[[nodiscard]] QCoro::Task<JobStart> holdEntry(UploadAudioModel entry) {
    JobStart start{session().sessionSerial, std::move(entry)};
    if (start.entry.entryId.isEmpty())
        start.entry.entryId = newEntryId();
    if (!start.entry.providerId)
        start.entry.providerId = session().providerId();
    start.entry.inFlight = true;
    gLiveEntries.insert(start.entry.entryId);
    if (HiveServices *store = hive()) {
        try {
            if (!co_await store->updatePendingUploadAudio(start.entry, start.entry))
                co_await store->storePendingUploadAudios(start.entry);
            start.written = true;
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
        }
    }
    co_return start;
}

// The service took the upload: the entry leaves the queue and waits, with its recording, until
// the visit list shows it. False when that could not be written (the entry then stays queued).
[[nodiscard]] QCoro::Task<bool> settleTaken(UploadAudioModel entry) {
    gLiveEntries.remove(entry.entryId);
    HiveServices *store = hive();
    if (!store)
        co_return false;
    UploadAudioModel taken = entry;
    taken.inFlight = false;
    taken.unconfirmed = false;
    taken.takenAt = now().toString(Qt::ISODate);
    if (taken.entryId.isEmpty())
        taken.entryId = newEntryId();
    try {
        co_await store->markUploadTaken(taken);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                 QStringLiteral("Removing an uploaded entry failed => "));
        co_return false;
    }
    startConfirmationWatch();
    co_return true;
}

// After a failed upload the card stops showing it as running, and the recording waits in the
// pending-upload queue with its visit's ids and its form, so that the next drain continues that
// visit the way this job would have.
[[nodiscard]] QCoro::Task<> keepForLater(JobStart start) {
    DevDebugExtension::toLog(kNotUploaded);
    gLiveEntries.remove(start.entry.entryId);
    LocalDatas &datas = session();
    if (start.entry.appointment_id)
        datas.uploadingAppointmentIds.removeOne(*start.entry.appointment_id);
    UploadAudioModel waiting = start.entry;
    waiting.inFlight = false;
    const bool recordingThere = waiting.recordedPath && QFileInfo(*waiting.recordedPath).isFile();
    bool kept = false;
    if (HiveServices *store = hive()) {
        try {
            if (!recordingThere) {
                // Nothing is left to send: the entry would fail at every drain.
                co_await store->removePendingUploadAudioEntry(start.entry);
            } else {
                kept = co_await store->updatePendingUploadAudio(start.entry, waiting);
                if (!kept) {
                    co_await store->storePendingUploadAudios(waiting);
                    kept = true;
                }
            }
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
        }
    }
    if (kept)
        session().pendingUploadCount += 1;
    tellProvider(kept ? keptMessage : notKeptMessage);
}

// A job of a session that has ended since it started: its accepted entry still leaves the queue,
// and nothing of the session now signed in is touched.
[[nodiscard]] QCoro::Task<> settleForeignOutcome(JobStart start, bool accepted) {
    if (accepted)
        co_await settleTaken(start.entry);
    gLiveEntries.remove(start.entry.entryId);
    DevDebugExtension::toLog(
        QStringLiteral("An upload started before a sign-out ended; the new session is left as it is."));
}

UploadAudioModel queueEntryFor(const UploadDirectAppointment &job) {
    UploadAudioModel m;
    m.patientName = job.patientName;
    m.appointment_id = job.appointmentId;
    m.patient_id = job.patientId;
    m.audioId = job.audioId;
    m.fileSize = job.fileSize;
    m.txtFileLength = job.duration;
    m.txtFileName = job.txtFileName;
    m.txtAudioType = job.txtAudioType;
    if (job.appointmentTime.isValid()) {
        m.selDate = job.appointmentTime.toString(QStringLiteral("yyyy-MM-dd"));
        m.txtAppTime = job.appointmentTime.toString(QStringLiteral("HH:mm"));
    }
    m.recordedPath = job.recordedPath;
    m.patientType = QStringLiteral("Established Patient");
    m.age = QString();
    m.audioCompleted = job.completed;
    // The visit exists on the server: a paused one goes as its continuation.
    m.exsistingAppointment = true;
    m.uploadForm = UploadAudioModel::uploadFormDirect;
    return m;
}

} // namespace

[[nodiscard]] QCoro::Task<std::optional<UploadAudioModel>> holdInQueue(UploadAudioModel entry) {
    JobStart start = co_await holdEntry(std::move(entry));
    if (!start.written) {
        gLiveEntries.remove(start.entry.entryId);
        co_return std::nullopt;
    }
    co_return start.entry;
}

[[nodiscard]] QCoro::Task<bool> releaseToQueue(UploadAudioModel entry) {
    gLiveEntries.remove(entry.entryId);
    HiveServices *store = hive();
    if (!store)
        co_return false;
    UploadAudioModel waiting = entry;
    waiting.inFlight = false;
    try {
        if (co_await store->updatePendingUploadAudio(entry, waiting))
            co_return true;
        co_await store->storePendingUploadAudios(waiting);
        co_return true;
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
    }
    co_return false;
}

UploadDirectAppointment directJobOf(const UploadAudioModel &entry) {
    UploadDirectAppointment job;
    job.fileSize = orEmpty(entry.fileSize);
    job.duration = orEmpty(entry.txtFileLength);
    job.txtFileName = orEmpty(entry.txtFileName);
    job.txtAudioType = orEmpty(entry.txtAudioType);
    job.appointmentTime = QDateTime(QDate::fromString(orEmpty(entry.selDate), QStringLiteral("yyyy-MM-dd")),
                                    QTime::fromString(orEmpty(entry.txtAppTime), QStringLiteral("HH:mm")));
    job.patientId = orEmpty(entry.patient_id);
    job.appointmentId = orEmpty(entry.appointment_id);
    job.audioId = entry.audioId;
    job.recordedPath = orEmpty(entry.recordedPath);
    job.completed = entry.audioCompleted;
    job.patientName = entry.patientName;
    return job;
}

std::chrono::milliseconds replyDeadline(qsizetype recordings) {
    using namespace std::chrono;
    if (deadlineOverride())
        return *deadlineOverride();
    // Far beyond what the requests' own deadlines allow: this only ends a worker that is stuck.
    return duration_cast<milliseconds>(1h) * (1 + std::clamp<qsizetype>(recordings, 1, 100));
}

namespace testing {
void setReplyDeadline(std::optional<std::chrono::milliseconds> deadline) {
    deadlineOverride() = deadline;
}
} // namespace testing

[[nodiscard]] QCoro::Task<QList<bool>> callOnlineUploadIsolate() {
    const std::optional<UploadAudioModel> current = session().currentUpload;
    if (!current) {
        DevDebugExtension::toLog(QStringLiteral("No upload is waiting."), kThreadErrorLabel);
        co_return QList<bool>{};
    }
    // The handlers act on the record this job sent, not on what currentUpload holds later.
    const UploadAudioModel record = *current;
    UploadAudioModel entry = record;
    entry.uploadForm = UploadAudioModel::uploadFormOnline;
    const JobStart start = co_await holdEntry(std::move(entry));
    const QList<bool> flags =
        co_await runJob<UploadAudioModel>(&uploadAudioAlone, record, sessionToken(), replyDeadline(1));
    const bool accepted = !flags.isEmpty() && flags.first();
    if (!sameSession(start)) {
        co_await settleForeignOutcome(start, accepted);
        co_return flags;
    }
    LocalDatas &datas = session();
    // The first flag tells the upload; a second one only the deletion of the sent recording.
    if (!accepted) {
        if (datas.currentUpload && *datas.currentUpload == record)
            datas.currentUpload.reset();
        co_await keepForLater(start);
        co_return flags;
    }
    co_await settleTaken(start.entry);
    if (record.appointment_id)
        datas.uploadingAppointmentIds.removeOne(*record.appointment_id);
    if (datas.currentUpload && *datas.currentUpload == record)
        datas.currentUpload.reset();
    co_return flags;
}

[[nodiscard]] QCoro::Task<QList<bool>> callUploadInIsolated(UploadDirectAppointment job) {
    const JobStart start = co_await holdEntry(queueEntryFor(job));
    const QString appointmentId = job.appointmentId;
    const QList<bool> flags = co_await runJob<UploadDirectAppointment>(
        &startUploadDirectVisit, std::move(job), sessionToken(), replyDeadline(1));
    const bool accepted = !flags.isEmpty() && flags.first();
    if (!sameSession(start)) {
        co_await settleForeignOutcome(start, accepted);
        co_return flags;
    }
    if (accepted) {
        session().uploadingAppointmentIds.removeOne(appointmentId);
        co_await settleTaken(start.entry);
    } else {
        co_await keepForLater(start);
    }
    co_return flags.isEmpty() ? QList<bool>{false} : flags;
}

bool isDrainRunning() {
    return gDrainRunning;
}

bool belongsToSession(const UploadAudioModel &entry) {
    if (!entry.providerId)
        return true;
    const std::optional<QString> provider = session().providerId();
    return provider && *provider == *entry.providerId;
}

namespace {

bool drainable(const UploadAudioModel &entry) {
    return belongsToSession(entry) && !(entry.inFlight && gLiveEntries.contains(entry.entryId));
}

bool gDrainRequested = false;

// The visit the worker created for a sent record goes into its entry at once.
[[nodiscard]] QCoro::Task<> rememberVisit(std::shared_ptr<QList<UploadAudioModel>> sent, quint64 serial,
                                          QueuedVisit visit) {
    HiveServices *store = hive();
    if (!store || visit.index < 0 || visit.index >= sent->size() || session().sessionSerial != serial)
        co_return;
    const UploadAudioModel was = sent->at(visit.index);
    UploadAudioModel now = was;
    now.appointment_id = visit.appointmentId;
    now.patient_id = visit.patientId;
    now.audioId = visit.audioId;
    now.txtFileName = visit.txtFileName;
    if (now.entryId.isEmpty())
        now.entryId = newEntryId();
    try {
        if (co_await store->updatePendingUploadAudio(was, now))
            (*sent)[visit.index] = now;
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
    }
}

// A queued entry whose upload the service took leaves the queue (by identity: entries saved
// meanwhile, or left by failed uploads, keep their places) and the count falls. False when the
// queue could not be written.
[[nodiscard]] QCoro::Task<bool> leaveQueueAsTaken(UploadAudioModel entry, quint64 serial) {
    if (!co_await settleTaken(std::move(entry)))
        co_return false;
    if (session().sessionSerial == serial) {
        LocalDatas &datas = session();
        datas.pendingUploadCount = std::max(0, datas.pendingUploadCount - 1);
    }
    co_return true;
}

// The worker's word that the service took one upload; it waits for the answer before the next.
[[nodiscard]] QCoro::Task<> acknowledgeTaken(std::shared_ptr<QList<UploadAudioModel>> sent,
                                             std::shared_ptr<QSet<int>> settled, quint64 serial,
                                             TakenUpload upload) {
    bool written = false;
    if (upload.index >= 0 && upload.index < sent->size() && !settled->contains(upload.index)) {
        written = co_await leaveQueueAsTaken(sent->at(upload.index), serial);
        if (written)
            settled->insert(upload.index);
    }
    upload.ack.send(written);
}

// One run over the queue as stored now.
[[nodiscard]] QCoro::Task<QList<bool>> drainOnce() {
    HiveServices *store = hive();
    if (!store)
        co_return QList<bool>{};
    QList<UploadAudioModel> queue;
    try {
        queue = store->getPendingUploadAudios();
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                 QStringLiteral("Error While decoding the offline data => "));
        co_return QList<bool>{};
    }
    announceQueueNotice();
    queue.removeIf([](const UploadAudioModel &entry) { return !drainable(entry); });
    if (queue.isEmpty())
        co_return QList<bool>{};

    const quint64 serial = session().sessionSerial;
    auto sent = std::make_shared<QList<UploadAudioModel>>(queue);
    auto settled = std::make_shared<QSet<int>>();
    ports::ReceivePort<QueuedVisit> created;
    created.setHandler([sent, serial](QueuedVisit visit) {
        detached(rememberVisit(sent, serial, std::move(visit)), "remember a queued visit");
    });
    ports::ReceivePort<TakenUpload> taken;
    taken.setHandler([sent, settled, serial](TakenUpload upload) {
        detached(acknowledgeTaken(sent, settled, serial, std::move(upload)), "acknowledge a taken upload");
    });
    const qsizetype count = queue.size();
    // Built apart from the co_await: g++ 12 may destroy temporaries of that expression twice.
    QueueBatch batch{std::move(queue), created.sendEnd(), taken.sendEnd()};
    const QString token = sessionToken();
    const std::chrono::milliseconds limit = replyDeadline(count);
    QList<bool> flags = co_await runJob<QueueBatch>(&pendingUploads, std::move(batch), token, limit);
    created.close();
    taken.close();
    if (flags.isEmpty())
        flags = QList<bool>(count, false);
    const qsizetype handled = std::min(flags.size(), sent->size());
    for (qsizetype i = 0; i < handled; ++i) {
        if (!flags[i]) {
            DevDebugExtension::toLog(kNotUploaded);
            continue;
        }
        // Each taken upload left the queue as the worker told it; one whose word did not come
        // leaves now.
        if (!settled->contains(int(i)))
            co_await leaveQueueAsTaken(sent->at(i), serial);
    }
    co_return flags;
}

} // namespace

[[nodiscard]] QCoro::Task<QList<bool>> startUploadOfflineAudios() {
    // The session data load and a returning network can both ask for a drain; two at once would
    // send the same entries twice. A request during a drain runs once after it, over the queue
    // as it then stands, so that entries added meanwhile are not left waiting.
    if (gDrainRunning) {
        DevDebugExtension::toLog(QStringLiteral("A drain of the pending uploads is already running."));
        gDrainRequested = true;
        co_return QList<bool>{};
    }
    gDrainRunning = true;
    // Released on every way out, a throw included.
    struct Release {
        ~Release() {
            gDrainRunning = false;
            gDrainRequested = false;
        }
    } release;

    QList<bool> flags;
    do {
        gDrainRequested = false;
        flags += co_await drainOnce();
    } while (gDrainRequested);
    co_return flags;
}

[[nodiscard]] QCoro::Task<> reclaimInterruptedUploads() {
    HiveServices *store = hive();
    if (!store)
        co_return;
    int reclaimed = 0;
    try {
        for (const UploadAudioModel &entry : store->getPendingUploadAudios()) {
            if (!entry.inFlight || gLiveEntries.contains(entry.entryId) || !belongsToSession(entry))
                continue;
            UploadAudioModel waiting = entry;
            waiting.inFlight = false;
            if (co_await store->updatePendingUploadAudio(entry, waiting))
                ++reclaimed;
        }
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
    }
    if (reclaimed > 0)
        DevDebugExtension::toLog(
            QStringLiteral("%1 uploads interrupted when the client ended wait in the queue again.")
                .arg(reclaimed));
    const QStringList orphans = unreferencedRecordings();
    if (!orphans.isEmpty())
        DevDebugExtension::toLog(
            QStringLiteral("%1 recordings are in no pending upload: ").arg(orphans.size()) +
                orphans.join(QStringLiteral(", ")),
            QStringLiteral("Pending Uploads "));
}

int drainableCount() {
    HiveServices *store = hive();
    if (!store)
        return 0;
    const QList<UploadAudioModel> queue = store->getPendingUploadAudios();
    return int(std::count_if(queue.begin(), queue.end(), &drainable));
}

namespace {

// The recordings the queue names, by absolute path; none when the queue cannot be read, since then
// every file would look unnamed.
std::optional<QSet<QString>> queuedRecordingPaths() {
    QSet<QString> named;
    if (HiveServices *store = hive()) {
        try {
            for (const UploadAudioModel &entry : store->getPendingUploadAudios() + store->getTakenUploads())
                if (entry.recordedPath)
                    named.insert(QFileInfo(*entry.recordedPath).absoluteFilePath());
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Pending Uploads "));
            return std::nullopt;
        }
    }
    return named;
}

} // namespace

QStringList unreferencedRecordings() {
    const std::optional<QSet<QString>> queued = queuedRecordingPaths();
    if (!queued)
        return {};
    const QSet<QString> &named = *queued;
    QStringList out;
    const QDir folder(StorageServices::getAppSupportPath());
    for (const QFileInfo &file :
         folder.entryInfoList({QStringLiteral("visit_*")}, QDir::Files | QDir::NoSymLinks, QDir::Name))
        if (!named.contains(file.absoluteFilePath()))
            out.append(file.absoluteFilePath());
    return out;
}

namespace {

// The takes that were there when this run started: only those are of earlier runs.
QStringList gEarlierTakes;

// The takes of `candidates` that are still there and that no entry names; none when the queue
// cannot be read, since then every take would look unnamed.
QStringList unnamedTakes(const QStringList &candidates) {
    const std::optional<QSet<QString>> named = queuedRecordingPaths();
    if (!named)
        return {};
    QStringList out;
    for (const QString &take : candidates)
        if (!named->contains(take) && StorageServices::isTake(take) && QFileInfo(take).isFile())
            out << take;
    return out;
}

bool isEarlierTake(const QString &path) {
    return !path.isEmpty() && earlierTakes().contains(QFileInfo(path).absoluteFilePath());
}

} // namespace

QStringList sweepLeftovers() {
    StorageServices::clearDownloadedAudio();
    gEarlierTakes = unnamedTakes(StorageServices::takes());
    if (!gEarlierTakes.isEmpty())
        DevDebugExtension::toLog(QString::number(gEarlierTakes.size()),
                                 QStringLiteral("unsaved recording takes of earlier runs found =>"));
    return gEarlierTakes;
}

QStringList earlierTakes() {
    return unnamedTakes(gEarlierTakes);
}

TakeFacts takeFacts(const QString &path) {
    const QFileInfo file(path);
    TakeFacts facts;
    // "audio-<ms since the epoch>.wav"
    bool read = false;
    const qint64 ms = file.completeBaseName().mid(QStringLiteral("audio-").size()).toLongLong(&read);
    facts.started = read && ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms) : file.lastModified();
    const qint64 bytesPerSecond = recorder::targetFormat().bytesForDuration(1000000);
    const qint64 samples = std::max<qint64>(0, file.size() - recorder::WavWriter::headerBytes);
    facts.length = std::chrono::seconds(bytesPerSecond > 0 ? samples / bytesPerSecond : 0);
    return facts;
}

QString earlierTakeQuestion(const TakeFacts &facts) {
    return QStringLiteral("An unsaved recording of %1 %2, %3 long, was found on this computer. Keep it for "
                          "upload? It then waits in Pending Uploads, where you can send it with the "
                          "patient's details or delete it.")
        .arg(DateTypes::toDisplayDate(facts.started), DateTypes::toNormalTime(facts.started),
             DurConvertor::toRec(facts.length));
}

std::optional<QString> keepEarlierTake(const QString &path) {
    if (!isEarlierTake(path))
        return std::nullopt;
    const QString take = QFileInfo(path).absoluteFilePath();
    QString target;
    try {
        target = VisitSaveServices::copyTarget(take, visit_records::stamp(takeFacts(take).started));
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Recovered recording "));
        return std::nullopt;
    }
    // The takes folder lies inside the application-support folder: a rename, whole or not at all.
    if (!QFile::rename(take, target)) {
        DevDebugExtension::toLog(QStringLiteral("An earlier take could not be moved for upload."));
        return std::nullopt;
    }
    StorageServices::makePrivate(target);
    DevDebugExtension::toLog(target, QStringLiteral("Recovered recording "));
    return target;
}

bool deleteEarlierTake(const QString &path) {
    return isEarlierTake(path) && StorageServices::dropTake(QFileInfo(path).absoluteFilePath());
}

bool deleteUnreferencedRecording(const QString &path) {
    const QFileInfo file(path);
    if (!HiveServices::isClientCopy(path) || !unreferencedRecordings().contains(file.absoluteFilePath()))
        return false;
    return StorageServices::deleteFile(file.absoluteFilePath());
}

// One more recording stands in the queue by the provider's choice: counted, told, and sent now if
// the service is there.
namespace {
void queuedOneMore(const QString &message) {
    session().pendingUploadCount += 1;
    tellProvider(message);
    if (session().isOnline) {
        detached(startUploadOfflineAudios(), "pending-upload drain");
    }
}
} // namespace

[[nodiscard]] QCoro::Task<bool> queueUnreferencedRecording(QString path, RecoveredPatient patient) {
    HiveServices *store = hive();
    const QFileInfo file(path);
    if (!store || !HiveServices::isClientCopy(path) || !file.isFile() ||
        !unreferencedRecordings().contains(file.absoluteFilePath())) {
        tellProvider(unreferencedNotQueuedMessage);
        co_return false;
    }
    const QDateTime made = file.lastModified();
    UploadAudioModel entry;
    entry.patientName = patient.name.trimmed().isEmpty() ? QStringLiteral("Unknown") : patient.name.trimmed();
    entry.patientType = QStringLiteral("New Patient");
    entry.age = patient.age.trimmed();
    entry.txtGender = patient.gender;
    if (!patient.reason.trimmed().isEmpty())
        entry.reason = patient.reason.trimmed();
    entry.audioId = QString();
    entry.audioCompleted = true;
    entry.txtAudioType = QStringLiteral("Record");
    entry.fileSize = getFileSizeString(file.size());
    entry.selDate = made.toString(QStringLiteral("yyyy-MM-dd"));
    entry.txtAppTime = made.toString(QStringLiteral("H:mm"));
    entry.txtFileName = made.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
    entry.recordedPath = file.absoluteFilePath();
    entry.entryId = newEntryId();
    entry.providerId = session().providerId();
    try {
        co_await store->storePendingUploadAudios(entry);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
        tellProvider(unreferencedNotQueuedMessage);
        co_return false;
    }
    queuedOneMore(unreferencedQueuedMessage);
    co_return true;
}

// ---- Taken uploads, until the service shows them --------------------------------------------------

namespace {

QDateTime takenTime(const UploadAudioModel &taken) {
    return QDateTime::fromString(taken.takenAt.value_or(QString()), Qt::ISODate);
}

// The name as the service may have stored it: what a file name of its own making keeps of it.
QString reducedName(const QString &name) {
    QString out = name;
    for (QChar &c : out)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('.') && c != QLatin1Char('_') &&
            c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return out;
}

bool namesFile(const std::optional<QString> &shown, const QString &sent) {
    if (!shown || shown->isEmpty() || sent.isEmpty())
        return false;
    const QString name = baseName(*shown);
    return name == sent || name.endsWith(sent) || name.endsWith(reducedName(sent));
}

QList<UploadAudioModel> takenOfSession() {
    QList<UploadAudioModel> out;
    if (HiveServices *store = hive())
        out = store->getTakenUploads();
    out.removeIf([](const UploadAudioModel &taken) { return !belongsToSession(taken); });
    return out;
}

// The visit rows of one day (none: every date) as the service lists them now; none when the list
// could not be had or read. Asked quietly: a failure here shows nothing.
[[nodiscard]] QCoro::Task<std::optional<QList<AppointmentDetails>>> visitRows(std::optional<QDateTime> day) {
    auto &locator = get_it_bindings::getIt();
    if (!locator.isRegistered<ApiServices>())
        co_return std::nullopt;
    ApiServices::AppointmentsReply reply;
    try {
        reply = co_await locator.get<ApiServices>().getAppointmentsReply(VisitFilter::All, std::move(day));
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Upload confirmation "));
        co_return std::nullopt;
    }
    if (!reply.received)
        co_return std::nullopt;
    try {
        const Json body = json_reader::parse(reply.bytes);
        if (transport::verdict(reply.status, true, &body) != transport::Verdict::Accepted ||
            !transport::saysSuccess(body) || !body.contains("data"))
            co_return std::nullopt;
        co_return ApiServices::appointmentRows(body.at("data"));
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Upload confirmation "));
    }
    co_return std::nullopt;
}

bool gWatchEnabled = false;
bool gWatching = false;

} // namespace

QDateTime confirmationBound(const UploadAudioModel &taken) {
    const QDateTime at = takenTime(taken);
    // A record that does not say when it was taken is due at once.
    if (!at.isValid())
        return QDateTime::fromSecsSinceEpoch(0);
    return QDateTime(at.date().addDays(2), QTime(0, 0));
}

QString sentFileName(const UploadAudioModel &taken) {
    if (taken.uploadForm == UploadAudioModel::uploadFormOnline)
        return orEmpty(taken.txtFileName);
    return baseName(orEmpty(taken.recordedPath));
}

bool listShowsUpload(const AppointmentDetails &row, const UploadAudioModel &taken) {
    if (!taken.appointment_id || taken.appointment_id->isEmpty() ||
        row.bookingappointment_id != *taken.appointment_id)
        return false;
    const QString status = appointment_detail_model::chooseStatus(row);
    if (status != QLatin1String("paused") && status != QLatin1String("empty"))
        return true;
    const QString sent = sentFileName(taken);
    return namesFile(row.file_name, sent) || namesFile(row.audioFile, sent);
}

[[nodiscard]] QCoro::Task<int> confirmTakenUploads(QList<AppointmentDetails> rows) {
    HiveServices *store = hive();
    if (!store || rows.isEmpty())
        co_return 0;
    int confirmed = 0;
    for (const UploadAudioModel &taken : takenOfSession()) {
        const bool shown = std::any_of(rows.cbegin(), rows.cend(), [&taken](const AppointmentDetails &row) {
            return listShowsUpload(row, taken);
        });
        if (!shown)
            continue;
        try {
            if (co_await store->removeTakenUpload(taken))
                ++confirmed;
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Upload confirmation "));
        }
    }
    if (confirmed > 0)
        DevDebugExtension::toLog(QString::number(confirmed),
                                 QStringLiteral("Uploads the visit list shows =>"));
    co_return confirmed;
}

[[nodiscard]] QCoro::Task<> checkTakenUploads() {
    HiveServices *store = hive();
    if (!store)
        co_return;
    QList<UploadAudioModel> waiting = takenOfSession();
    if (waiting.isEmpty())
        co_return;
    // The day the upload was taken (a visit created then) and the visit's own day.
    QList<QDate> days;
    for (const UploadAudioModel &taken : std::as_const(waiting)) {
        for (const QDate day : {takenTime(taken).date(),
                                QDate::fromString(orEmpty(taken.selDate), QStringLiteral("yyyy-MM-dd"))})
            if (day.isValid() && !days.contains(day))
                days.append(day);
    }
    for (const QDate &day : std::as_const(days)) {
        const std::optional<QList<AppointmentDetails>> rows =
            co_await visitRows(QDateTime(day, QTime(12, 0)));
        if (rows)
            co_await confirmTakenUploads(*rows);
    }
    const QDateTime at = now();
    auto due = [&at](const UploadAudioModel &taken) {
        return !taken.unconfirmed && at >= confirmationBound(taken);
    };
    waiting = takenOfSession();
    if (std::none_of(waiting.cbegin(), waiting.cend(), due))
        co_return;
    // Before a recording comes back, the list of every date is asked once: its visit may lie on
    // another day.
    const std::optional<QList<AppointmentDetails>> every = co_await visitRows(std::nullopt);
    if (!every)
        co_return;
    co_await confirmTakenUploads(*every);
    int marked = 0;
    for (const UploadAudioModel &taken : takenOfSession()) {
        if (!due(taken))
            continue;
        UploadAudioModel back = taken;
        back.unconfirmed = true;
        try {
            if (co_await store->updateTakenUpload(taken, back))
                ++marked;
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Upload confirmation "));
        }
    }
    if (marked > 0)
        tellProvider(unconfirmedMessage);
}

QList<UploadAudioModel> unconfirmedUploads() {
    QList<UploadAudioModel> out = takenOfSession();
    out.removeIf([](const UploadAudioModel &taken) { return !taken.unconfirmed; });
    return out;
}

[[nodiscard]] QCoro::Task<bool> sendTakenAgain(UploadAudioModel taken) {
    HiveServices *store = hive();
    if (!store)
        co_return false;
    UploadAudioModel queued = taken;
    queued.takenAt.reset();
    queued.unconfirmed = false;
    queued.inFlight = false;
    bool moved = false;
    try {
        moved = co_await store->requeueTakenUpload(taken, queued);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
    }
    if (!moved) {
        tellProvider(unreferencedNotQueuedMessage);
        co_return false;
    }
    queuedOneMore(sentAgainMessage);
    co_return true;
}

[[nodiscard]] QCoro::Task<bool> deleteTakenUpload(UploadAudioModel taken) {
    HiveServices *store = hive();
    if (!store)
        co_return false;
    try {
        co_return co_await store->removeTakenUpload(taken);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
    }
    co_return false;
}

void setConfirmationWatch(bool on) {
    gWatchEnabled = on;
}

namespace {

// Every so often while taken uploads wait: soon after an upload, then every minute.
[[nodiscard]] QCoro::Task<> watchTakenUploads() {
    gWatching = true;
    struct Release {
        ~Release() { gWatching = false; }
    } release;
    std::chrono::milliseconds pause = 5s;
    for (;;) {
        co_await delays::wait(pause);
        pause = 60s;
        if (!gWatchEnabled)
            co_return;
        const QList<UploadAudioModel> waiting = takenOfSession();
        if (std::none_of(waiting.cbegin(), waiting.cend(),
                         [](const UploadAudioModel &taken) { return !taken.unconfirmed; }))
            co_return;
        if (session().jwt && session().isOnline)
            co_await checkTakenUploads();
    }
}

} // namespace

void startConfirmationWatch() {
    if (!gWatchEnabled || gWatching)
        return;
    detached(watchTakenUploads(), "upload confirmation");
}

void announceQueueNotice() {
    HiveServices *store = hive();
    // Said once the passcode has let the provider in, not over the splash.
    if (!store || !session().homeOpened)
        return;
    QObject *target = session().currentContext.messageTarget();
    if (!target)
        target = ui_hooks::mainWindow();
    if (!target)
        return;
    const QString notice = store->takeQueueNotice();
    if (!notice.isEmpty())
        ui_hooks::show(target, notice);
}

} // namespace independent_threads
