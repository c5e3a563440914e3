#include "services/visits/upload_internals.h"

#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/visits/file_size.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/storage_services.h"
#include "services/visits/recording_owners.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace independent_threads {

using namespace internal;

namespace {

bool gDrainRunning = false;

// Entries whose online or direct job runs in this process; the drain leaves them alone.
QSet<QString> gLiveEntries;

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
    HiveServices &store = hive();
    try {
        if (!co_await store.updatePendingUploadAudio(start.entry, start.entry))
            co_await store.storePendingUploadAudios(start.entry);
        start.written = true;
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
    }
    co_return start;
}

// The service took the upload: the entry leaves the queue and waits, with its recording, until
// the visit list shows it. False when that could not be written (the entry then stays queued).
[[nodiscard]] QCoro::Task<bool> settleTaken(UploadAudioModel entry) {
    gLiveEntries.remove(entry.entryId);
    HiveServices &store = hive();
    UploadAudioModel taken = entry;
    taken.inFlight = false;
    taken.unconfirmed = false;
    taken.takenAt = now().toString(Qt::ISODate);
    if (taken.entryId.isEmpty())
        taken.entryId = newEntryId();
    try {
        co_await store.markUploadTaken(taken);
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
    HiveServices &store = hive();
    try {
        if (!recordingThere) {
            // Nothing is left to send: the entry would fail at every drain.
            co_await store.removePendingUploadAudioEntry(start.entry);
        } else {
            kept = co_await store.updatePendingUploadAudio(start.entry, waiting);
            if (!kept) {
                co_await store.storePendingUploadAudios(waiting);
                kept = true;
            }
        }
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
    }
    if (kept)
        session().pendingUploadCount += 1;
    if (kept)
        tell(Notice::Kind::Kept, keptMessage);
    else
        tell(Notice::Kind::NotKept, notKeptMessage);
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
    HiveServices &store = hive();
    UploadAudioModel waiting = entry;
    waiting.inFlight = false;
    try {
        if (co_await store.updatePendingUploadAudio(entry, waiting))
            co_return true;
        co_await store.storePendingUploadAudios(waiting);
        co_return true;
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
    }
    co_return false;
}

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
        co_await runJob<UploadAudioModel>(&uploadAudioAlone, record, sessionToken(), deadlineFor(1));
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
        &startUploadDirectVisit, std::move(job), sessionToken(), deadlineFor(1));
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
    HiveServices &store = hive();
    if (visit.index < 0 || visit.index >= sent->size() || session().sessionSerial != serial)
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
        if (co_await store.updatePendingUploadAudio(was, now))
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
    HiveServices &store = hive();
    QList<UploadAudioModel> queue;
    try {
        queue = store.getPendingUploadAudios();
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
    const std::chrono::milliseconds limit = deadlineFor(count);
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
    HiveServices &store = hive();
    int reclaimed = 0;
    try {
        for (const UploadAudioModel &entry : store.getPendingUploadAudios()) {
            if (!entry.inFlight || gLiveEntries.contains(entry.entryId) || !belongsToSession(entry))
                continue;
            UploadAudioModel waiting = entry;
            waiting.inFlight = false;
            if (co_await store.updatePendingUploadAudio(entry, waiting))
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
    HiveServices &store = hive();
    const QList<UploadAudioModel> queue = store.getPendingUploadAudios();
    return int(std::count_if(queue.begin(), queue.end(), &drainable));
}

std::optional<QSet<QString>> internal::queuedRecordingPaths() {
    QSet<QString> named;
    HiveServices &store = hive();
    try {
        for (const UploadAudioModel &entry : store.getPendingUploadAudios() + store.getTakenUploads())
            if (entry.recordedPath)
                named.insert(QFileInfo(*entry.recordedPath).absoluteFilePath());
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Pending Uploads "));
        return std::nullopt;
    }
    return named;
}

QStringList unreferencedRecordings() {
    const std::optional<QSet<QString>> queued = queuedRecordingPaths();
    if (!queued)
        return {};
    const QSet<QString> &named = *queued;
    QStringList out;
    const std::optional<QString> provider = session().providerId();
    const QDir folder(StorageServices::getAppSupportPath());
    for (const QFileInfo &file :
         folder.entryInfoList({QStringLiteral("visit_*")}, QDir::Files | QDir::NoSymLinks, QDir::Name))
        if (!named.contains(file.absoluteFilePath()) &&
            recording_owners::belongsTo(file.absoluteFilePath(), provider))
            out.append(file.absoluteFilePath());
    return out;
}

bool deleteUnreferencedRecording(const QString &path) {
    const QFileInfo file(path);
    if (!HiveServices::isClientCopy(path) || !unreferencedRecordings().contains(file.absoluteFilePath()))
        return false;
    return StorageServices::deleteFile(file.absoluteFilePath());
}

void internal::queuedOneMore(Notice::Kind kind, const QString &text) {
    session().pendingUploadCount += 1;
    tell(kind, text);
    if (session().isOnline) {
        detached(startUploadOfflineAudios(), "pending-upload drain");
    }
}

[[nodiscard]] QCoro::Task<bool> queueUnreferencedRecording(QString path, RecoveredPatient patient) {
    HiveServices &store = hive();
    const QFileInfo file(path);
    if (!HiveServices::isClientCopy(path) || !file.isFile() ||
        !unreferencedRecordings().contains(file.absoluteFilePath())) {
        tell(Notice::Kind::NotQueued, unreferencedNotQueuedMessage);
        co_return false;
    }
    // When it was recorded, not when its file last changed (for a killed take: the kill).
    const QDateTime made = recording_owners::startedAt(file.absoluteFilePath());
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
        co_await store.storePendingUploadAudios(entry);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
        tell(Notice::Kind::NotQueued, unreferencedNotQueuedMessage);
        co_return false;
    }
    queuedOneMore(Notice::Kind::Queued, unreferencedQueuedMessage);
    co_return true;
}

void announceQueueNotice() {
    HiveServices &store = hive();
    // Said once the passcode has let the provider in, not over the splash; kept while no owner
    // hears it.
    if (!session().homeOpened || !sessionPorts().report)
        return;
    const QString notice = store.takeQueueNotice();
    if (!notice.isEmpty())
        tell(Notice::Kind::QueueNotice, notice);
}

} // namespace independent_threads
