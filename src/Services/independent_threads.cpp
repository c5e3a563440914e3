/*
 * Uploads audio recordings with their visit data, each job on a short-lived worker thread so that
 * the caller's event loop stays free. A starter copies what the job needs from the session, runJob
 * starts a thread, and the worker answers the handshake with the port that takes its one job
 * message. The worker builds a multipart form, posts it and sends back a list of flags. Back on
 * the caller's side the starters turn those flags into session changes: a failed upload goes to
 * the pending queue, and a later drain sends that queue again. The worker jobs do not touch the
 * session.
 */
#include "Services/independent_threads.h"

#include "Models/new_patient_model.h"
#include "Services/dio_services.h"
#include "Services/hive_services.h"
#include "Services/local_datas.h"
#include "Services/one_shot_body.h"
#include "Services/storage_services.h"
#include "Services/store_retrive_keys.h"
#include "Services/transport.h"
#include "Utils/dev_debug_extension.h"
#include "Utils/extensions.h"
#include "platform/delays.h"
#include "platform/service_locator.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <qcoro/qcoronetworkreply.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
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

// An absent value becomes an empty string, so the form still carries the field, with no content,
// instead of leaving it out.
QString orEmpty(const std::optional<QString> &value) {
    return value.value_or(QString());
}

// Both conditions count: an unfinished recording without an existing visit is not a continuation
// and keeps its full form.
bool isPausedContinuation(const UploadAudioModel &record) {
    return !record.audioCompleted && record.exsistingAppointment;
}

// Works on its own copy of the list and keeps the order of what remains. The online form has 19
// fields and loses the ten listed above, so nine go out; dateTimeString is not among the dropped
// ones, so date and time still reach the server through it.
FormFields withoutPausedContinuationFields(FormFields fields, const UploadAudioModel &record) {
    if (!isPausedContinuation(record))
        return fields;
    fields.removeIf([](const auto &field) { return kPausedContinuationDrops.contains(field.first); });
    return fields;
}

// Reply bodies can carry visit details: the developer log gets their size only.
QString replySummary(int status, const QByteArray &body) {
    // Status 200 with a body of 15 bytes gives "HTTP 200, 15 bytes".
    return QStringLiteral("HTTP %1, %2 bytes").arg(status).arg(body.size());
}

// Guards hookSlot(), which is written by setJobHook and read on the worker threads. As a
// function-local static it is built on first use, whichever thread comes first.
std::mutex &hookMutex() {
    static std::mutex mutex;
    return mutex;
}
// Hands out a bare reference, so the caller must hold hookMutex() for as long as it uses it.
std::function<void(QNetworkAccessManager &)> &hookSlot() {
    static std::function<void(QNetworkAccessManager &)> hook;
    return hook;
}

// ---- Requests ---------------------------------------------------------------------------------

enum class AuthForm { Joined, Spaced };

// With the token "abc", Joined sends "Bearerabc" and Spaced sends "Bearer abc". The direct job
// asks for Spaced, the online and queued jobs for Joined.
QNetworkRequest makeRequest(const QString &url, const QString &token, AuthForm form) {
    RequestOptions options;
    const QByteArray bearer = form == AuthForm::Joined ? QByteArray("Bearer") : QByteArray("Bearer ");
    options.headers.append({QByteArray("Authorization"), bearer + token.toUtf8()});
    // Transfer time-out and no redirects, as for every request of the client: a stalled upload
    // must end in a false flag instead of holding its worker (and the drain) forever.
    return DioServices::makeRequest(url, options);
}

// Plain copies of what the jobs need from a QNetworkReply, so that the result outlives the Qt
// object. A status of 0 means that no HTTP status line arrived, as after a failed connection.
struct Reply {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    QString reason;
    transport::Breach breach = transport::Breach::None;
};

// Must run while the reply object still exists. readAll() empties the reply, so the body can be
// taken this way once only; later steps use the copy.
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

// The frame's rule, the one every request of the client is judged by. Only then may a
// recording go.
bool isAcceptedReply(const Reply &reply) {
    // The exchange counts as whole only if Qt reports no error and the guard recorded no breach.
    // The status alone does not decide, since a connection can break after a 200 has arrived.
    return transport::accepted(
        reply.status, reply.error == QNetworkReply::NoError && reply.breach == transport::Breach::None,
        reply.body);
}

// The form: the text fields in their order, then the one file part. Takes the opened file.
MultipartBody buildForm(const FormFields &fields, std::unique_ptr<QFile> file, const QString &fileName,
                        const QByteArray &contentType) {
    // The form owns the file from here on, which keeps it open while the request is still
    // streaming from it after this function has returned.
    MultipartBody form;
    for (const auto &[name, value] : fields)
        form.addField(name, value);
    // Streamed from disk as the request goes out, read once: the stack cannot send it again.
    form.addFileStream(QStringLiteral("audioFile"), std::move(file), dispositionFileName(fileName),
                       contentType);
    return form;
}

// Returns an open file or throws; there is no null result to test for. The jobs call it inside
// their try blocks, so a missing path or an unreadable file ends as a false flag.
std::unique_ptr<QFile> openRecording(const std::optional<QString> &path) {
    if (!path || path->isEmpty())
        throw std::runtime_error("The record names no recording.");
    const QFileInfo info(*path);
    // The isFile() test also turns away a directory, which does exist.
    if (!info.exists() || !info.isFile())
        throw std::runtime_error("The recording does not exist.");
    auto file = std::make_unique<QFile>(*path);
    if (!file->open(QIODevice::ReadOnly))
        throw std::runtime_error("The recording cannot be read: " + file->errorString().toStdString());
    return file;
}

// Request and form are taken by value because they must live in the coroutine's frame across the
// wait. The network client is only borrowed: it belongs to the Worker, which outlives the job.
QCoro::Task<Reply> postForm(QNetworkAccessManager *nam, QNetworkRequest request, MultipartBody form,
                            bool showProgress) {
    // Taken from the form before finish() turns it into the body that is sent.
    request.setHeader(QNetworkRequest::ContentTypeHeader, form.contentType());
    std::unique_ptr<OneShotBody> body = form.finish();
    // The deadline follows the size of the body, so a long recording gets its own limit. It has to
    // be worked out before the body is moved into post() on the next line.
    const transport::Limits limits{transport::uploadDeadline(body->size())};
    QNetworkReply *reply = OneShotBody::post(*nam, request, std::move(body));
    transport::guard(reply, limits);
    if (showProgress)
        QObject::connect(reply, &QNetworkReply::uploadProgress, [](qint64 sent, qint64 total) {
            // Qt can report a total of 0 or, for an unknown size, -1; neither can be divided by.
            // With 512 of 2048 bytes sent the line reads 25.00%.
            if (total > 0)
                DevDebugExtension::toPrint(QStringLiteral("Upload Progress: ") +
                                           QString::number(double(sent) / double(total) * 100.0, 'f', 2) +
                                           QStringLiteral("%"));
        });
    co_await reply;
    // deleteLater() only marks the reply for deletion. It goes when control is back in the event
    // loop, so readReply below still has a live object; a plain delete here would not allow that.
    reply->deleteLater();
    co_return readReply(reply);
}

// The counterpart of postForm for a small body held in memory: it uses the default limits instead
// of a deadline derived from the size.
QCoro::Task<Reply> postJson(QNetworkAccessManager *nam, QNetworkRequest request, QByteArray body) {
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

// ---- The three jobs, on the worker's thread -----------------------------------------------------

QCoro::Task<QList<bool>> onlineJob(QNetworkAccessManager *nam, UploadAudioModel record, QString token) {
    // An accepted picked file gives {true}, an accepted recording gives {true, result of the
    // deletion}, and a failure before acceptance gives {false}. callOnlineUploadIsolate relies on
    // the first flag being the one for the upload.
    QList<bool> flags;
    try {
        // Opened before anything is sent, so a lost recording fails without a request.
        std::unique_ptr<QFile> file = openRecording(record.recordedPath);
        DevDebugExtension::toLog(QStringLiteral("converted to multipart file "));
        // The body closes the recording once it has read it whole, before it may be deleted below.
        MultipartBody form =
            buildForm(withoutPausedContinuationFields(onlineUploadFields(record), record), std::move(file),
                      orEmpty(record.txtFileName), "application/octet-stream");
        const Reply reply = co_await postForm(
            nam, makeRequest(StoreRetriveKeys::baseUrl() + kUploadAction, token, AuthForm::Joined),
            std::move(form), false);
        // A reply broken on its way back, or a refusal, is no proof that the server kept the
        // recording.
        if (!isAcceptedReply(reply)) {
            // The reply is logged here and the throw hands over to the catch below, so a refusal
            // and a local error take the same way to the false flag.
            DevDebugExtension::toLog(replySummary(reply.status, reply.body), QStringLiteral("error :"));
            throw std::runtime_error("Failed to upload data: " + std::to_string(reply.status));
        }
        DevDebugExtension::toLog(replySummary(reply.status, reply.body));
        flags.append(true);
        // Only a recording made by the app is removed after the server has accepted it; a picked
        // file stays where it is. The path can be dereferenced because openRecording has already
        // thrown for an absent one.
        if (!record.is_upload) {
            DevDebugExtension::toLog(QStringLiteral("Upload API ended with this data >> ") +
                                     replySummary(reply.status, reply.body));
            flags.append(StorageServices::deleteFile(*record.recordedPath));
        }
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), kThreadErrorLabel);
        flags.append(false);
    }
    co_return flags;
}

QCoro::Task<QList<bool>> directJob(QNetworkAccessManager *nam, UploadDirectAppointment job, QString token) {
    QList<bool> flags;
    try {
        // The job pauses for five seconds before it looks at its data or the file. This holds up
        // only the worker, but the caller's flags come at least that much later.
        co_await delays::wait(5000ms);
        // Throws when the appointment time is invalid; the catch below turns that into {false}
        // before the file is opened.
        const FormFields fields = directUploadFields(job);
        Json logged = Json::object();
        for (const auto &[name, value] : fields)
            logged[name.toStdString()] = value.toStdString();
        logged["PatientTempId"] = job.patientId.toStdString();
        logged["audioFile"] = job.recordedPath.toStdString();
        DevDebugExtension::toLog(QString::fromStdString(logged.dump()), QStringLiteral("New Data : "));

        // Opened after the pause, so the check covers the file as it is at the time of sending.
        std::unique_ptr<QFile> file = openRecording(job.recordedPath);
        const QString name = baseName(job.recordedPath);
        MultipartBody form = buildForm(fields, std::move(file), name, contentTypeFor(name));
        const Reply reply = co_await postForm(
            nam, makeRequest(StoreRetriveKeys::baseUrl() + kUploadAction, token, AuthForm::Spaced),
            std::move(form), true);
        // Each of the three outcomes adds one flag. The middle one takes replies with a 2xx status
        // that isAcceptedReply still refused, for instance because the exchange broke; there the
        // reason phrase is printed, as Qt may have no error text.
        if (isAcceptedReply(reply)) {
            flags.append(true);
            DevDebugExtension::toPrint(QStringLiteral("Upload Success! ") +
                                       replySummary(reply.status, reply.body));
        } else if (reply.status >= 200 && reply.status <= 299) {
            flags.append(false);
            DevDebugExtension::toPrint(QStringLiteral("Upload Failed: ") + reply.reason);
        } else {
            flags.append(false);
            DevDebugExtension::toPrint(QStringLiteral("Upload error: ") + reply.errorText);
            // Status 0 means that no server answered, so there is no response to print.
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

// The ids the server gave a new visit. An empty appointmentId is the sign that the creation
// failed.
struct CreatedVisit {
    QString appointmentId;
    QString patientId;
    QString audioId;
};

// Does not report failure by throwing a standard exception: a refusal, or an exception on the way,
// comes back as a CreatedVisit with empty ids, and uploadQueued tests for that.
QCoro::Task<CreatedVisit> createVisit(QNetworkAccessManager *nam, UploadAudioModel record, QString token) {
    CreatedVisit created;
    try {
        Json body = Json::object();
        // For a picked file the type is "upload", whatever txtAudioType holds.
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
        // Reached only once the whole body has been read into the model, so a reply that fails to
        // parse leaves all the ids empty.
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
    // An id that is present but empty counts as none, so such an entry gets a new visit.
    return record.appointment_id && !record.appointment_id->isEmpty();
}

// Sends one queued entry and returns true only after an accepted reply. Standard exceptions are
// caught here, so one bad entry costs its own flag and the entries after it still get their turn.
QCoro::Task<bool> uploadQueued(QNetworkAccessManager *nam, UploadAudioModel record, QString token) {
    try {
        // Opened before the visit is created: a lost recording must not leave an empty visit on
        // the server at every drain.
        std::unique_ptr<QFile> file = openRecording(record.recordedPath);
        CreatedVisit visit;
        if (carriesVisit(record)) {
            // The visit is known, so nothing is created and the file name stays as it was stored.
            visit = {*record.appointment_id, orEmpty(record.patient_id), record.audioId};
        } else {
            visit = co_await createVisit(nam, record, token);
            // Without ids the server cannot place the recording: the entry waits for a later drain.
            if (visit.appointmentId.isEmpty())
                throw std::runtime_error("The visit could not be created.");
            // The new ids become part of the name: "note" with appointment "12" and patient "7"
            // gives "note_127.mp3". This changes only the worker's copy; the stored entry keeps
            // its name, which matters because the drain later removes entries by identity.
            record.txtFileName = orEmpty(record.txtFileName) + QStringLiteral("_") + visit.appointmentId +
                                 visit.patientId + QStringLiteral(".mp3");
        }
        // The file part is named after the file on disk, while txtFileName travels as a text field
        // of its own.
        const QString name = baseName(*record.recordedPath);
        DevDebugExtension::toLog(QStringLiteral("converted to multipart file "));
        const FormFields fields = withoutPausedContinuationFields(
            queuedUploadFields(record, visit.appointmentId, visit.patientId, visit.audioId), record);
        MultipartBody form = buildForm(fields, std::move(file), name, contentTypeFor(name));
        const Reply reply = co_await postForm(
            nam, makeRequest(StoreRetriveKeys::baseUrl() + kUploadAction, token, AuthForm::Joined),
            std::move(form), false);
        // A broken exchange or a refusal keeps the entry: sent again later is better than lost.
        if (!isAcceptedReply(reply))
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

// Sends the entries one after another, not side by side. Flag i belongs to records[i], and
// drainOnce depends on that order to know which entries it may remove.
QCoro::Task<QList<bool>> queueJob(QNetworkAccessManager *nam, QList<UploadAudioModel> records,
                                  QString token) {
    DevDebugExtension::toLog(QStringLiteral("files are recived from main function : file length => ") +
                             QString::number(records.size()));
    QList<bool> flags;
    for (const UploadAudioModel &record : records)
        flags.append(co_await uploadQueued(nam, record, token));
    co_return flags;
}

// ---- Worker side --------------------------------------------------------------------------------

template <typename Payload>
using Job = QCoro::Task<QList<bool>> (*)(QNetworkAccessManager *, Payload, QString);

// Everything a worker owns. Made on the worker's thread, so its port and its network client
// belong to that thread; deleted there when the thread ends.
template <typename Payload> struct Worker {
    // The fields below are used on the worker's thread alone, so they need no lock. The job is a
    // plain function pointer and holds no state of its own.
    explicit Worker(Job<Payload> job) : job(job) {}
    Job<Payload> job;
    QNetworkAccessManager nam;
    ports::ReceivePort<JobMessage<Payload>> port;
    // Messages that arrive while serve() is waiting for the network are parked here.
    std::deque<JobMessage<Payload>> pending;
    // True while a serve() coroutine is running, so that the port's handler does not start a
    // second one over the same queue.
    bool busy = false;
};

// Serves the waiting messages one at a time. The worker outlives this: its thread cannot end
// before the last reply has been read on the main side.
template <typename Payload> QCoro::Task<> serve(Worker<Payload> *worker) {
    // Set before the first wait. From then on the event loop can deliver another message, whose
    // handler must see that a run is under way.
    worker->busy = true;
    while (!worker->pending.empty()) {
        // Moved out and popped before the wait, so the queue holds only messages that nobody has
        // started on.
        JobMessage<Payload> message = std::move(worker->pending.front());
        worker->pending.pop_front();
        std::function<void(QNetworkAccessManager &)> hook;
        {
            // The hook is copied under the lock and called after its release. A slow hook then
            // blocks nobody, and one that calls setJobHook does not lock the mutex twice.
            const std::lock_guard lock(hookMutex());
            hook = hookSlot();
        }
        if (hook)
            hook(worker->nam);
        QList<bool> flags;
        try {
            // The network client is passed as a pointer and remains valid across the wait, since
            // the Worker is deleted only when the thread finishes.
            flags = co_await worker->job(&worker->nam, std::move(message.payload), std::move(message.token));
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), kThreadErrorLabel);
            // The main side waits for a reply without a time limit of its own, so a job that
            // throws must still answer. The list has one flag even when the message held many
            // entries.
            flags = {false};
        }
        message.replyTo.send(flags);
    }
    worker->busy = false;
}

// Runs on the new thread and returns quickly; the job itself is driven later by that thread's
// event loop when a message comes in.
template <typename Payload> void openWorker(Handshake<Payload> handshake, Job<Payload> job) {
    auto *worker = new Worker<Payload>(job);
    // Connected without a context object, the lambda runs on the thread that emits finished, which
    // is the worker's own. The network client is thus destroyed on the thread it lives on.
    QObject::connect(QThread::currentThread(), &QThread::finished, [worker] { delete worker; });
    worker->port.setHandler([worker](JobMessage<Payload> message) {
        worker->pending.push_back(std::move(message));
        if (!worker->busy) {
            // serve() begins at once and runs up to its first wait. The task object may then go
            // out of scope, because a QCoro coroutine carries on without it.
            auto task = serve(worker);
            Q_UNUSED(task);
        }
    });
    // Comes last: once the other side holds this end it may send, and the handler has to be in
    // place by then.
    handshake.send(worker->port.sendEnd());
}

// ---- Main side ----------------------------------------------------------------------------------

// Spawns a worker for one job message and gives its one reply. The worker's thread has ended
// and both ports are closed when this completes.
template <typename Payload>
QCoro::Task<QList<bool>> runJob(void (*entry)(Handshake<Payload>), Payload payload, QString token) {
    // Both ports live in the coroutine's frame and so last through the waits below. The first
    // brings the worker's sending end, the second the flags.
    ports::ReceivePort<WorkerEnd<Payload>> handshake;
    ports::ReceivePort<QList<bool>> replies;
    auto thread = std::make_unique<QThread>();
    // No context object: the entry runs on the new thread as it starts.
    QObject::connect(thread.get(), &QThread::started, [entry, end = handshake.sendEnd()] { entry(end); });
    // Once the entry has returned, the default QThread::run() stays in its event loop, which the
    // worker needs for its port and for its network traffic.
    thread->start();
    const WorkerEnd<Payload> worker = co_await handshake.next();
    worker.send(JobMessage<Payload>{std::move(payload), std::move(token), replies.sendEnd()});
    QList<bool> flags = co_await replies.next();
    replies.close();
    handshake.close();
    // The worker has answered and idles in its event loop: it stops at once.
    thread->quit();
    // A QThread must not be destroyed while it runs, so the unique_ptr may let go only after this
    // wait. It blocks the calling thread until the worker has been deleted by the finished
    // handler.
    thread->wait();
    co_return flags;
}

LocalDatas &session() {
    return get_it_bindings::getIt().get<LocalDatas>();
}

// Read on the caller's side and sent along with the job. Without a stored token the result is
// empty and the request goes out with the bare scheme word.
QString sessionToken() {
    return session().jwt.value_or(QString());
}

// A plain bool without a lock: it holds only as long as drains are started and asked about on one
// thread.
bool gDrainRunning = false;

} // namespace

// ---- Form pieces ----------------------------------------------------------------------------------

QString isFrom(const UploadAudioModel &record) {
    if (record.audioCompleted)
        return QStringLiteral("DirectVisit");
    return record.exsistingAppointment ? QStringLiteral("DirectVisit_pause")
                                       : QStringLiteral("audio_not_clear_pause");
}

// "2030-01-02" and "14:30" give "2030-01-02 14:30:00". Seconds are fixed at 00 because the stored
// time has none.
QString dateTimeString(const UploadAudioModel &record) {
    return orEmpty(record.selDate) + QLatin1Char(' ') + orEmpty(record.txtAppTime) + QStringLiteral(":00");
}

// Takes the ids from the record itself. Absent values go out as empty fields, so the set of names
// is the same for each record until withoutPausedContinuationFields cuts it.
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

// The ids come as arguments because an entry for a new visit has none of its own; uploadQueued
// passes in either the stored or the newly created ones. Here the time stamp stands last for
// picked files too.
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

// Throws rather than sending an empty date. Date and time are split from one value: half past two
// in the afternoon becomes "14:30" in ApptTime.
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

// Accepts both kinds of separator, even mixed: "a/b\c.mp3" gives "c.mp3". Without a separator both
// searches return -1, the cut falls at 0 and the whole name comes back; a path that ends in a
// separator gives an empty name.
QString baseName(const QString &path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// Makes the name fit for a quoted header value, where a bare quote would end the value and a line
// break would end the header line. A quote becomes a backslash and a quote, a line feed becomes
// %0A. Going byte by byte is sound in UTF-8, since the bytes of a multi-byte character never equal
// an ASCII one.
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

// Judges by the extension alone and does not read the file, so a bare name will do. An unknown
// extension falls back to the general binary type.
QByteArray contentTypeFor(const QString &fileName) {
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QByteArrayLiteral("application/octet-stream");
    return type.name().toUtf8();
}

namespace testing {
// Takes effect with the next message a worker serves; a job already under way is not touched. An
// empty function switches the hook off.
void setJobHook(std::function<void(QNetworkAccessManager &)> hook) {
    const std::lock_guard lock(hookMutex());
    hookSlot() = std::move(hook);
}
} // namespace testing

// ---- Worker entries -------------------------------------------------------------------------------

void uploadAudioAlone(Handshake<UploadAudioModel> handshake) {
    // These entries are plain functions so that runJob can take them as pointers. Each one fixes
    // which job its worker runs for its kind of payload.
    openWorker<UploadAudioModel>(std::move(handshake), &onlineJob);
}

void startUploadDirectVisit(Handshake<UploadDirectAppointment> handshake) {
    openWorker<UploadDirectAppointment>(std::move(handshake), &directJob);
}

void pendingUploads(Handshake<QList<UploadAudioModel>> handshake) {
    openWorker<QList<UploadAudioModel>>(std::move(handshake), &queueJob);
}

// ---- Starters -------------------------------------------------------------------------------------

namespace {

// Without a widget to show it on, the message is dropped silently.
void tellProvider(const QString &message) {
    if (QWidget *target = session().currentContext.messageTarget())
        ContextExtension::toSnack(target, message);
}

// After a failed upload the card stops showing it as running, and the recording waits in the
// pending-upload queue with its visit's ids, so that the next drain continues that visit.
QCoro::Task<> keepForLater(UploadAudioModel entry) {
    DevDebugExtension::toLog(kNotUploaded);
    LocalDatas &datas = session();
    if (entry.appointment_id)
        datas.uploadingAppointmentIds.removeOne(*entry.appointment_id);
    // Becomes true only when the file is still there, the queue service is registered and the
    // write has gone through. In the other cases the user is told that the recording was not kept.
    bool kept = false;
    if (entry.recordedPath && QFileInfo(*entry.recordedPath).isFile() &&
        get_it_bindings::getIt().isRegistered<HiveServices>()) {
        try {
            co_await get_it_bindings::getIt().get<HiveServices>().storePendingUploadAudios(entry);
            kept = true;
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
        }
    }
    // Raised only after a successful write, so the count keeps step with the stored queue.
    if (kept)
        session().pendingUploadCount += 1;
    tellProvider(kept ? keptMessage : notKeptMessage);
}

// Rebuilds a direct job as a queue entry that needs no second visit: with a non-empty appointment
// id carriesVisit is true. An invalid time leaves date and time unset here, where
// directUploadFields would throw, so the recording can still be queued.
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
    // With exsistingAppointment set below, a job that is not completed yields "DirectVisit_pause",
    // the same value the direct form sends.
    m.audioCompleted = job.completed;
    // The visit exists on the server: a paused one goes as its continuation.
    m.exsistingAppointment = true;
    return m;
}

} // namespace

QCoro::Task<QList<bool>> callOnlineUploadIsolate() {
    const std::optional<UploadAudioModel> current = session().currentUpload;
    if (!current) {
        DevDebugExtension::toLog(QStringLiteral("No upload is waiting."), kThreadErrorLabel);
        co_return QList<bool>{};
    }
    // The handlers act on the record this job sent, not on what currentUpload holds later.
    const UploadAudioModel record = *current;
    const QList<bool> flags = co_await runJob<UploadAudioModel>(&uploadAudioAlone, record, sessionToken());
    LocalDatas &datas = session();
    // The first flag tells the upload; a second one only the deletion of the sent recording.
    if (flags.isEmpty() || !flags.first()) {
        // Cleared only if it still holds the record that was sent; an upload chosen during the
        // wait must stay.
        if (datas.currentUpload && *datas.currentUpload == record)
            datas.currentUpload.reset();
        co_await keepForLater(record);
        co_return flags;
    }
    // Reached only when the upload was accepted. With {true, false} the first flag releases the
    // visit and the second merely logs; the recording is not queued, since that would send it
    // again.
    for (const bool flag : flags) {
        if (!flag) {
            DevDebugExtension::toLog(kNotUploaded);
            continue;
        }
        if (record.appointment_id)
            datas.uploadingAppointmentIds.removeOne(*record.appointment_id);
        if (datas.currentUpload && *datas.currentUpload == record)
            datas.currentUpload.reset();
    }
    co_return flags;
}

QCoro::Task<QList<bool>> callUploadInIsolated(UploadDirectAppointment job) {
    // Built before the job is moved into the worker's message, because the failure path needs its
    // data afterwards.
    const UploadAudioModel entry = queueEntryFor(job);
    const QList<bool> flags =
        co_await runJob<UploadDirectAppointment>(&startUploadDirectVisit, std::move(job), sessionToken());
    for (const bool flag : flags) {
        // The id can be dereferenced without a test: queueEntryFor sets it for each job.
        if (flag)
            session().uploadingAppointmentIds.removeOne(*entry.appointment_id);
        else
            co_await keepForLater(entry);
    }
    co_return flags;
}

bool isDrainRunning() {
    return gDrainRunning;
}

namespace {

// Remembers that a drain was asked for while one was running. Several such requests collapse into
// a single further run.
bool gDrainRequested = false;

// One run over the queue as stored now.
QCoro::Task<QList<bool>> drainOnce() {
    QList<UploadAudioModel> queue;
    try {
        // A snapshot: entries stored after this line are not part of the run. The copy is kept
        // beside the worker's own to match flags with entries.
        queue = get_it_bindings::getIt().get<HiveServices>().getPendingUploadAudios();
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                 QStringLiteral("Error While decoding the offline data => "));
        co_return QList<bool>{};
    }
    // Spares the cost of starting a thread for nothing.
    if (queue.isEmpty())
        co_return QList<bool>{};

    const QList<bool> flags =
        co_await runJob<QList<UploadAudioModel>>(&pendingUploads, queue, sessionToken());
    // The flags can be fewer than the entries. If the worker answers with its single {false} for
    // three entries, only the first is looked at, and all three stay in the queue.
    const qsizetype handled = std::min(flags.size(), queue.size());
    for (qsizetype i = 0; i < handled; ++i) {
        if (!flags[i]) {
            DevDebugExtension::toLog(kNotUploaded);
            continue;
        }
        // By identity: entries saved meanwhile, or left by failed uploads, keep their places.
        bool removed = false;
        try {
            removed =
                co_await get_it_bindings::getIt().get<HiveServices>().removePendingUploadAudioEntry(queue[i]);
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                     QStringLiteral("Removing an uploaded entry failed => "));
        }
        // The entry was sent but is still stored, or was already gone, so the count stays as it
        // is.
        if (!removed)
            continue;
        LocalDatas &datas = session();
        // Held at 0 from below, since the counter is kept apart from the stored queue: 3 becomes
        // 2, and 0 stays 0.
        datas.pendingUploadCount = std::max(0, datas.pendingUploadCount - 1);
    }
    co_return flags;
}

} // namespace

QCoro::Task<QList<bool>> startUploadOfflineAudios() {
    // The session data load and a returning network can both ask for a drain; two at once would
    // send the same entries twice. A request during a drain runs once after it, over the queue
    // as it then stands, so that entries added meanwhile are not left waiting.
    if (gDrainRunning) {
        DevDebugExtension::toLog(QStringLiteral("A drain of the pending uploads is already running."));
        gDrainRequested = true;
        // The caller gets an empty list, the same as for an empty queue; the results go to the
        // caller whose drain is running.
        co_return QList<bool>{};
    }
    // Set before the first wait, so a second call that comes in during it finds the flag up.
    gDrainRunning = true;
    // Clears both flags however the coroutine ends, by return or by exception. A flag left set
    // would turn away all later drains.
    struct Release {
        ~Release() {
            gDrainRunning = false;
            gDrainRequested = false;
        }
    } release;

    QList<bool> flags;
    do {
        // Cleared before the run, not after it: a request that comes in during the wait then
        // survives until the test at the end of the loop.
        gDrainRequested = false;
        // The flags of successive runs are joined into one list. An entry that failed in the first
        // run can be tried again in the second and then appears twice.
        flags += co_await drainOnce();
    } while (gDrainRequested);
    co_return flags;
}

} // namespace independent_threads
