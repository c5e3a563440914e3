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
// the visit list shows it. False when that could not be written (the entry then stays queued;
// `why` gets the store's words).
[[nodiscard]] QCoro::Task<bool> settleTaken(UploadAudioModel entry, std::shared_ptr<QString> why = {}) {
    gLiveEntries.remove(entry.entryId);
    HiveServices &store = hive();
    UploadAudioModel taken = entry;
    taken.inFlight = false;
    taken.unconfirmed = false;
    taken.refusal.reset();
    taken.takenAt = now().toString(Qt::ISODate);
    if (taken.entryId.isEmpty())
        taken.entryId = newEntryId();
    try {
        co_await store.markUploadTaken(taken);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                 QStringLiteral("Removing an uploaded entry failed => "));
        if (why)
            *why = QString::fromUtf8(e.what());
        co_return false;
    }
    startConfirmationWatch();
    co_return true;
}

// After a failed upload the card stops showing it as running, and the recording waits in the
// pending-upload queue with its visit's ids and its form, so that the next drain continues that
// visit the way this job would have.
[[nodiscard]] QCoro::Task<> keepForLater(JobStart start, UploadResult result) {
    DevDebugExtension::toLog(kNotUploaded);
    gLiveEntries.remove(start.entry.entryId);
    LocalDatas &datas = session();
    if (start.entry.appointment_id)
        datas.uploadingAppointmentIds.removeOne(*start.entry.appointment_id);
    UploadAudioModel waiting = afterNotTaken(start.entry, result);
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
    if (!kept)
        tell(Notice::Kind::NotKept, notKeptMessage);
    else if (waiting.refusal)
        // Said at once, in the service's words.
        tell(Notice::Kind::Kept, refusedKeptMessage(*waiting.refusal));
    else
        tell(Notice::Kind::Kept, keptMessage);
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
    m.audioBefore = job.audioBefore;
    return m;
}

} // namespace

QList<bool> takenEach(const UploadResults &results) {
    QList<bool> out;
    out.reserve(results.size());
    for (const UploadResult &result : results)
        out.append(result.accepted());
    return out;
}

QString refusalWords(const UploadResult &result) {
    if (result.refusal && !result.refusal->trimmed().isEmpty())
        return result.refusal->trimmed();
    return result.status > 0 ? QStringLiteral("status %1").arg(result.status)
                             : QStringLiteral("no reason given");
}

QString refusedKeptMessage(const QString &words) {
    return QStringLiteral("The service refused the upload (%1). The recording is kept in Pending Uploads, "
                          "where you can send it again.")
        .arg(words);
}

UploadAudioModel afterNotTaken(UploadAudioModel entry, const UploadResult &result) {
    if (result.kind == ApiOutcome::Refused)
        entry.refusal = refusalWords(result);
    else
        entry.refusal.reset();
    return entry;
}

bool lookUpBeforeSending(const UploadAudioModel &entry) {
    return entry.appointment_id && !entry.appointment_id->trimmed().isEmpty();
}

QString storeStoppedMessage(const QString &why) {
    // No room left on the disk, or none left for the file (a quota, a size limit): the same remedy.
    if (why.contains(QLatin1String("No space left"), Qt::CaseInsensitive) ||
        why.contains(QLatin1String("File too large"), Qt::CaseInsensitive))
        return QStringLiteral("The disk is full: the upload queue could not be written, so the uploads have "
                              "stopped. They go on once there is room again.");
    return QStringLiteral(
               "The upload queue could not be written (%1), so the uploads have stopped. They go on "
               "once it can be written again.")
        .arg(why);
}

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

[[nodiscard]] QCoro::Task<UploadResults> callOnlineUploadIsolate() {
    const std::optional<UploadAudioModel> current = session().currentUpload;
    if (!current) {
        DevDebugExtension::toLog(QStringLiteral("No upload is waiting."), kThreadErrorLabel);
        co_return UploadResults{};
    }
    // The handlers act on the record this job sent, not on what currentUpload holds later.
    const UploadAudioModel record = *current;
    UploadAudioModel entry = record;
    entry.uploadForm = UploadAudioModel::uploadFormOnline;
    const JobStart start = co_await holdEntry(std::move(entry));
    const UploadResults results =
        co_await runJob<UploadAudioModel>(&uploadAudioAlone, record, sessionToken(), deadlineFor(1));
    const UploadResult result = results.isEmpty() ? UploadResult{} : results.first();
    if (!sameSession(start)) {
        co_await settleForeignOutcome(start, result.accepted());
        co_return results;
    }
    LocalDatas &datas = session();
    if (!result.accepted()) {
        if (datas.currentUpload && *datas.currentUpload == record)
            datas.currentUpload.reset();
        co_await keepForLater(start, result);
        co_return results;
    }
    co_await settleTaken(start.entry);
    if (record.appointment_id)
        datas.uploadingAppointmentIds.removeOne(*record.appointment_id);
    if (datas.currentUpload && *datas.currentUpload == record)
        datas.currentUpload.reset();
    co_return results;
}

[[nodiscard]] QCoro::Task<UploadResults> callUploadInIsolated(UploadDirectAppointment job) {
    const JobStart start = co_await holdEntry(queueEntryFor(job));
    const QString appointmentId = job.appointmentId;
    UploadResults results = co_await runJob<UploadDirectAppointment>(&startUploadDirectVisit, std::move(job),
                                                                     sessionToken(), deadlineFor(1));
    if (results.isEmpty())
        results = {UploadResult{}};
    const UploadResult result = results.first();
    if (!sameSession(start)) {
        co_await settleForeignOutcome(start, result.accepted());
        co_return results;
    }
    if (result.accepted()) {
        session().uploadingAppointmentIds.removeOne(appointmentId);
        co_await settleTaken(start.entry);
    } else {
        co_await keepForLater(start, result);
    }
    co_return results;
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

// Visits the queue created whose ids could not be written into their entries, by entry: a later
// drain of this run continues them instead of creating others.
QHash<QString, QueuedVisit> gUnwrittenVisits;

// What tells an entry apart while its visit waits to be written: its identity, else (an entry of
// an older version) its recording.
QString unwrittenKey(const UploadAudioModel &entry) {
    return entry.entryId.isEmpty() ? entry.recordedPath.value_or(QString()) : entry.entryId;
}

UploadAudioModel withVisit(UploadAudioModel entry, const QueuedVisit &visit) {
    entry.appointment_id = visit.appointmentId;
    entry.patient_id = visit.patientId;
    entry.audioId = visit.audioId;
    entry.txtFileName = visit.txtFileName;
    entry.visitDay = now().date().toString(QStringLiteral("yyyy-MM-dd"));
    return entry;
}

// What one drain shares with the handlers of its worker's words.
struct DrainState {
    QList<UploadAudioModel> sent;
    QSet<int> settled;
    quint64 serial = 0;
    // Why the drain stopped: the store's words about a write that failed.
    QString stoppedBy;
};

// The visit the worker created for a sent record goes into its entry at once; the worker sends
// the recording only once it is written.
[[nodiscard]] QCoro::Task<> rememberVisit(std::shared_ptr<DrainState> drain, QueuedVisit visit) {
    HiveServices &store = hive();
    bool written = false;
    if (visit.index >= 0 && visit.index < drain->sent.size() && session().sessionSerial == drain->serial) {
        const UploadAudioModel was = drain->sent.at(visit.index);
        UploadAudioModel now = withVisit(was, visit);
        if (now.entryId.isEmpty())
            now.entryId = newEntryId();
        try {
            written = co_await store.updatePendingUploadAudio(was, now);
            if (!written)
                drain->stoppedBy = QStringLiteral("the queue entry is gone");
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
            drain->stoppedBy = QString::fromUtf8(e.what());
        }
        if (written) {
            drain->sent[visit.index] = now;
            gUnwrittenVisits.remove(unwrittenKey(was));
        } else if (!unwrittenKey(was).isEmpty()) {
            gUnwrittenVisits.insert(unwrittenKey(was), visit);
        }
    }
    visit.ack.send(written);
}

// A queued entry whose upload the service took leaves the queue (by identity: entries saved
// meanwhile, or left by failed uploads, keep their places) and the count falls. False when the
// queue could not be written (`why` gets the store's words).
[[nodiscard]] QCoro::Task<bool> leaveQueueAsTaken(UploadAudioModel entry, quint64 serial,
                                                  std::shared_ptr<QString> why = {}) {
    if (!co_await settleTaken(std::move(entry), why))
        co_return false;
    if (session().sessionSerial == serial) {
        LocalDatas &datas = session();
        datas.pendingUploadCount = std::max(0, datas.pendingUploadCount - 1);
    }
    co_return true;
}

// The worker's word that the service took one upload; it waits for the answer before the next.
[[nodiscard]] QCoro::Task<> acknowledgeTaken(std::shared_ptr<DrainState> drain, TakenUpload upload) {
    bool written = false;
    if (upload.index >= 0 && upload.index < drain->sent.size() && !drain->settled.contains(upload.index)) {
        auto why = std::make_shared<QString>();
        written = co_await leaveQueueAsTaken(drain->sent.at(upload.index), drain->serial, why);
        if (written)
            drain->settled.insert(upload.index);
        else
            drain->stoppedBy = *why;
    }
    upload.ack.send(written);
}

// Entries that hold their visit's id, looked for in the visit lists of their days before they
// go again: the service may hold the audio already (an upload cut off, or refused after it was
// kept). Gives each one's outcome, by its place in `entries`.
[[nodiscard]] QCoro::Task<QHash<int, shown_back::Outcome>> lookUp(QList<UploadAudioModel> entries) {
    QHash<int, shown_back::Outcome> out;
    QHash<QDate, VisitListRead> lists;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const UploadAudioModel &entry = entries.at(i);
        if (!lookUpBeforeSending(entry))
            continue;
        QList<shown_back::Listing> listings;
        for (const QDate &day : uploadDays(entry)) {
            if (!lists.contains(day))
                lists.insert(day, co_await readVisitList(day));
            const VisitListRead &read = lists.value(day);
            listings.append(uploadListing(entry, read.read, read.rows));
        }
        out.insert(int(i), shown_back::judgeAny(awaitedUpload(entry), listings));
    }
    co_return out;
}

// The list shows the entry's visit with its audio: it is done, and goes as a confirmed upload.
[[nodiscard]] QCoro::Task<bool> settleShown(UploadAudioModel entry, quint64 serial,
                                            std::shared_ptr<QString> why) {
    if (!co_await leaveQueueAsTaken(entry, serial, why))
        co_return false;
    try {
        UploadAudioModel taken = entry;
        for (const UploadAudioModel &listed : hive().getTakenUploads())
            if (listed.entryId == entry.entryId)
                taken = listed;
        co_await hive().removeTakenUpload(taken);
    } catch (const std::exception &e) {
        // It waits as a taken upload: the next look at the list confirms it.
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Upload confirmation "));
    }
    DevDebugExtension::toLog(
        QStringLiteral("The visit list shows a queued upload already; it is not sent again."));
    co_return true;
}

// One run over the queue as stored now.
[[nodiscard]] QCoro::Task<UploadResults> drainOnce() {
    HiveServices &store = hive();
    QList<UploadAudioModel> queue;
    try {
        queue = store.getPendingUploadAudios();
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                 QStringLiteral("Error While decoding the offline data => "));
        co_return UploadResults{};
    }
    announceQueueNotice();
    queue.removeIf([](const UploadAudioModel &entry) { return !drainable(entry); });
    if (queue.isEmpty())
        co_return UploadResults{};

    auto drain = std::make_shared<DrainState>();
    drain->serial = session().sessionSerial;
    // A visit created by an earlier drain of this run whose id could not be written: continued,
    // and written now if it can be.
    for (UploadAudioModel &entry : queue) {
        const QString key = unwrittenKey(entry);
        const auto unwritten = gUnwrittenVisits.constFind(key);
        if (unwritten == gUnwrittenVisits.cend() ||
            (entry.appointment_id && !entry.appointment_id->isEmpty()))
            continue;
        UploadAudioModel now = withVisit(entry, *unwritten);
        if (now.entryId.isEmpty())
            now.entryId = newEntryId();
        try {
            if (co_await store.updatePendingUploadAudio(entry, now))
                gUnwrittenVisits.remove(key);
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
        }
        entry = now;
    }

    UploadResults results(queue.size());
    const QHash<int, shown_back::Outcome> looked = co_await lookUp(queue);
    QList<int> sending;
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const shown_back::Outcome outcome = looked.value(int(i), shown_back::Outcome::NotShown);
        if (outcome == shown_back::Outcome::NotShown) {
            sending.append(int(i));
            continue;
        }
        if (outcome == shown_back::Outcome::CannotTell) {
            // Not sent while the list cannot tell whether the service holds it.
            DevDebugExtension::toLog(QStringLiteral("A queued upload waits: the visit list could not tell."));
            continue;
        }
        auto why = std::make_shared<QString>();
        if (co_await settleShown(queue.at(i), drain->serial, why)) {
            results[i].kind = ApiOutcome::Accepted;
        } else {
            drain->stoppedBy = *why;
            break;
        }
    }

    if (drain->stoppedBy.isEmpty() && !sending.isEmpty()) {
        for (int at : std::as_const(sending))
            drain->sent.append(queue.at(at));
        ports::ReceivePort<QueuedVisit> created;
        created.setHandler([drain](QueuedVisit visit) {
            detached(rememberVisit(drain, std::move(visit)), "remember a queued visit");
        });
        ports::ReceivePort<TakenUpload> taken;
        taken.setHandler([drain](TakenUpload upload) {
            detached(acknowledgeTaken(drain, std::move(upload)), "acknowledge a taken upload");
        });
        const qsizetype count = drain->sent.size();
        // Built apart from the co_await: g++ 12 may destroy temporaries of that expression twice.
        QueueBatch batch{drain->sent, created.sendEnd(), taken.sendEnd()};
        const QString token = sessionToken();
        const std::chrono::milliseconds limit = deadlineFor(count);
        UploadResults sent = co_await runJob<QueueBatch>(&pendingUploads, std::move(batch), token, limit);
        created.close();
        taken.close();
        sent.resize(count);
        for (qsizetype i = 0; i < count; ++i) {
            results[sending.at(i)] = sent.at(i);
            if (!sent.at(i).accepted()) {
                DevDebugExtension::toLog(kNotUploaded);
                // What it came to waits with it, for Pending Uploads to say.
                if (sent.at(i).kind == ApiOutcome::Refused || drain->sent.at(i).refusal) {
                    const UploadAudioModel was = drain->sent.at(i);
                    try {
                        co_await store.updatePendingUploadAudio(was, afterNotTaken(was, sent.at(i)));
                    } catch (const std::exception &e) {
                        DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                                 QStringLiteral("Queue write failed "));
                    }
                }
                continue;
            }
            // Each taken upload left the queue as the worker told it; one whose word did not come
            // leaves now.
            if (!drain->settled.contains(int(i))) {
                auto why = std::make_shared<QString>();
                if (!co_await leaveQueueAsTaken(drain->sent.at(i), drain->serial, why) &&
                    drain->stoppedBy.isEmpty())
                    drain->stoppedBy = *why;
            }
        }
    }
    if (!drain->stoppedBy.isEmpty()) {
        DevDebugExtension::toLog(drain->stoppedBy, QStringLiteral("The drain stopped: "));
        tell(Notice::Kind::StoreStopped, storeStoppedMessage(drain->stoppedBy));
    }
    co_return results;
}

} // namespace

[[nodiscard]] QCoro::Task<UploadResults> startUploadOfflineAudios() {
    // The session data load and a returning network can both ask for a drain; two at once would
    // send the same entries twice. A request during a drain runs once after it, over the queue
    // as it then stands, so that entries added meanwhile are not left waiting.
    if (gDrainRunning) {
        DevDebugExtension::toLog(QStringLiteral("A drain of the pending uploads is already running."));
        gDrainRequested = true;
        co_return UploadResults{};
    }
    gDrainRunning = true;
    // Released on every way out, a throw included.
    struct Release {
        ~Release() {
            gDrainRunning = false;
            gDrainRequested = false;
        }
    } release;

    UploadResults results;
    do {
        gDrainRequested = false;
        results += co_await drainOnce();
    } while (gDrainRequested);
    co_return results;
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
