#pragma once

#include "base/visits/appointment_details.h"
#include "base/visits/upload_audio_model.h"
#include "base/visits/upload_direct_appointment.h"
#include "services/common/ports.h"
#include "services/server/api_result.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class ApiServices;
class HiveServices;
class LocalDatas;
class QNetworkAccessManager;

// The recording uploads. Each job runs in a background worker of its own: a new thread with its
// own network client, made in that thread. The main side and the worker exchange copies of
// plain records over ports; nothing is shared. A job's results reach only the session
// (LocalDatas), the local store and the owner's report port (UploadPorts), on the main thread,
// after the worker has answered.
namespace independent_threads {

// What one upload came to, in the operations' result type: accepted when the service took it;
// refused when it said no (its status, and in `refusal` its words when it gave any); failed when
// nothing was sent or the exchange broke off (status 0 unless one came before the break).
using UploadResult = ApiResult<>;
// The results of a job, one per recording, in the job's order.
using UploadResults = QList<UploadResult>;
// Whether the service took each, for a caller that only counts.
QList<bool> takenEach(const UploadResults &results);

// The one message a worker gets per job: a copy of the payload, the session token, the send end
// the answer goes to, and the job start of the session the job began in (UploadPorts::onJobStart).
// The answer is one result per recording.
template <typename Payload> struct JobMessage {
    Payload payload;
    QString token;
    ports::SendPort<UploadResults> replyTo;
    std::function<void(QNetworkAccessManager &)> onStart;
};

template <typename Payload> using WorkerEnd = ports::SendPort<JobMessage<Payload>>;

// Told by the queue worker as soon as the visit of the batch's record at `index` exists on the
// server, so that a later drain continues that visit instead of creating another one. The worker
// sends its recording only once the main side answers on `ack`: true once the entry holds the
// visit on disk, false when it could not (the batch then stops there).
struct QueuedVisit {
    int index = -1;
    QString appointmentId;
    QString patientId;
    QString audioId;
    QString txtFileName;
    ports::SendPort<bool> ack;
};

// Told by the queue worker as soon as the service took the upload of the batch's record at
// `index`. The worker sends nothing more until the main side answers on `ack`: true once the
// entry has left the queue on disk, false when it could not (the batch then stops there).
struct TakenUpload {
    int index = -1;
    ports::SendPort<bool> ack;
};

// The queue worker's payload: the queued records, where it tells each visit it created and each
// upload the service took.
struct QueueBatch {
    QList<UploadAudioModel> records;
    ports::SendPort<QueuedVisit> created;
    ports::SendPort<TakenUpload> taken;
};
// Where a new worker announces the send end of its own port.
template <typename Payload> using Handshake = ports::SendPort<WorkerEnd<Payload>>;

// ---- The session and its owner -----------------------------------------------------------------
// The uploads show nothing themselves: each word for the provider goes, with its kind, to the owner
// that built the session, which shows it (the client: in the snack bar of the screen the session
// names for messages).
struct Notice {
    enum class Kind {
        Kept,        // a refused online or direct upload waits in the queue (keptMessage, refusedKeptMessage)
        NotKept,     // a refused upload whose recording is gone (notKeptMessage)
        Unconfirmed, // taken uploads the visit list has not shown in time (unconfirmedMessage)
        SentAgain,   // a taken upload joined the queue again (sentAgainMessage)
        Queued,      // a recovered recording joined the queue (unreferencedQueuedMessage)
        NotQueued,   // either could not join it (unreferencedNotQueuedMessage)
        // The store's word about a set-aside or damaged queue (HiveServices::takeQueueNotice), once
        // the home page has opened: on the current screen, else on the window.
        QueueNotice,
        // A drain stopped because the queue could not be written (storeStoppedMessage).
        StoreStopped,
    };
    Kind kind = Kind::Kept;
    QString text;
    bool operator==(const Notice &) const = default;
};

// What the session is built with. The client gives the report and the watch and leaves the rest
// as they are; a test gives its fakes.
struct UploadPorts {
    // Hears each notice as it comes, on the main thread; none: nothing is told.
    std::function<void(const Notice &)> report;
    // The clock of the taken uploads (when taken, their bound); none: the system clock.
    std::function<QDateTime()> clock;
    // The wait for a worker's reply (before scaling) in place of replyDeadline.
    std::optional<std::chrono::milliseconds> replyDeadline;
    // Runs on the worker's thread as each job message begins, with the worker's network client.
    std::function<void(QNetworkAccessManager &)> onJobStart;
    // Whether the visit list is checked now and then while taken uploads wait
    // (startConfirmationWatch).
    bool confirmationWatch = false;
};

// What the uploads act on: the signed-in session, the local store (the queue and the taken
// uploads) and the server client, whose visit list confirms the taken uploads.
struct UploadServices {
    LocalDatas &session;
    HiveServices &store;
    ApiServices &api;
};

// The upload session of the process: its services and its ports. The client builds one at
// start-up and attaches it; a test builds and attaches one of its own. The functions below act
// through the session attached last.
class UploadSession {
public:
    explicit UploadSession(UploadServices services, UploadPorts ports = {});
    // For an owner that builds the session before its services: the getter gives them each time an
    // upload asks, which is only once they are built.
    explicit UploadSession(std::function<UploadServices()> services, UploadPorts ports = {});
    // A session that goes while attached leaves none attached.
    ~UploadSession();
    UploadSession(const UploadSession &) = delete;
    UploadSession &operator=(const UploadSession &) = delete;

    const UploadPorts &ports() const { return mPorts; }
    UploadServices services() const { return mServices(); }

private:
    std::function<UploadServices()> mServices;
    UploadPorts mPorts;
};

// The session the functions below act through from now on. Without one they raise where they need
// its services, and tell nothing.
void attach(UploadSession &session);

// ---- Starters, on the main thread -------------------------------------------------------------
// Callers need not await them; the task gives the worker's results once they have been applied.

// Reported when an online or direct upload failed: whether its recording waits in the queue.
inline const QString keptMessage =
    QStringLiteral("The upload failed. The recording is kept and will be sent again.");
// The service refused it: its words (or its status), and where the recording waits.
QString refusedKeptMessage(const QString &words);
// What the service said of a refused upload: its words, else its status.
QString refusalWords(const UploadResult &result);
// What an entry whose upload was not taken holds for next time, decided in one place: the
// service's words when it refused (Pending Uploads shows them and offers to send it now), none when
// it was not sent. An entry that holds its visit's id is looked up in the visit list before it
// goes again, whatever the reason (lookUpBeforeSending).
UploadAudioModel afterNotTaken(UploadAudioModel entry, const UploadResult &result);
bool lookUpBeforeSending(const UploadAudioModel &entry);
// Reported when a drain stopped because the queue on disk could not be written: why, in the
// store's words ("The disk is full: ..." when no room is left).
QString storeStoppedMessage(const QString &why);
inline const QString notKeptMessage =
    QStringLiteral("The upload failed and its recording could not be kept for a later upload.");

// Before a job starts its recording stands in the queue, marked in flight, under the signed-in
// provider; it leaves the queue once the service took the upload. A job's outcome reaches only
// the session that started it: after a sign-out nothing of it is written into the next session.
//
// Taken or not: a recording upload counts as refused only when its reply says so plainly
// (transport::taken: a status outside 2xx, a broken exchange, or a JSON object that refuses with
// a message); any other reply, an empty body or "1" included, is taken. A taken upload is never
// reported as failed and never sent again by itself. Its recording is not deleted on the reply:
// it waits, as a taken upload (HiveServices::getTakenUploads), until the service's visit list
// shows that visit with its audio (confirmTakenUploads); one the list has not shown by
// confirmationBound comes back to Pending Uploads as not confirmed, and goes again only when the
// provider sends it again.

// Uploads LocalDatas::currentUpload as it is now (the caller has set it and added its
// appointment id to LocalDatas::uploadingAppointmentIds). Either way the id leaves
// uploadingAppointmentIds and currentUpload is cleared when it still holds this record. A refused
// upload leaves the record, with its visit's ids and its form, waiting in the pending-upload
// queue (count raised by one) and reports Kept (refusedKeptMessage with the service's words when it
// refused, else keptMessage), or NotKept (notKeptMessage) when the recording is gone. The results:
// one.
[[nodiscard]] QCoro::Task<UploadResults> callOnlineUploadIsolate();

// The upload of a recording for an appointment picked in the visit list (the caller has added
// its appointment id to uploadingAppointmentIds). The result removes that id (first occurrence);
// one not taken keeps the recording in the queue in the direct form, as above.
[[nodiscard]] QCoro::Task<UploadResults> callUploadInIsolated(UploadDirectAppointment job);

// Writes the entry into the queue marked in flight (with an identity and the signed-in provider)
// before the work that stands for it starts; none when it could not be written. No drain sends
// it until releaseToQueue or the job started for it ends.
[[nodiscard]] QCoro::Task<std::optional<UploadAudioModel>> holdInQueue(UploadAudioModel entry);
// Lets a held entry wait in the queue like any other; false when it could not be written.
[[nodiscard]] QCoro::Task<bool> releaseToQueue(UploadAudioModel entry);

// Drains the pending-upload queue as stored now. One drain runs at a time: a start while one
// runs gives no results and makes the running drain go over the queue once more when it ends
// (however many starts came meanwhile); that drain's task gives the results of all its runs.
// Entries carrying an appointment id continue that visit; others have their visit created
// first, and fail when it cannot be. Each entry whose upload the service took leaves the queue
// (by identity) as a taken upload, on disk, before the worker sends the next one, and
// LocalDatas::pendingUploadCount falls by one (never below 0): a client ended at any moment
// sends again at most the one upload that was under way. A result not taken keeps the entry and
// its file, with what it came to (afterNotTaken).
// An entry that holds its visit's id is first looked for in that visit's day lists: one the list
// shows with its audio is not sent again (it leaves the queue as shown), one the lists cannot
// tell about waits for a later drain, one they lack goes. Its result is then accepted (shown) or
// failed (not sent, waits).
// Only the signed-in provider's entries go, and none whose job runs now. A visit created for an
// entry is stored in it at once; when that, or an entry's leaving, cannot be written, the drain
// stops before the next upload and reports StoreStopped (storeStoppedMessage), so that no visit is
// created or sent twice. The wait for the worker is bounded (replyDeadline): a worker that never
// answers gives no results, and the drain ends and lets the next one run.
[[nodiscard]] QCoro::Task<UploadResults> startUploadOfflineAudios();
bool isDrainRunning();

// At start-up: entries left in flight by a client that ended during their job go back to the
// queue, and recording copies that no entry names are reported.
[[nodiscard]] QCoro::Task<> reclaimInterruptedUploads();
// The entries a drain would send now.
int drainableCount();
// Whether the entry belongs to the signed-in provider (entries of older versions, which name
// none, belong to whoever is signed in).
bool belongsToSession(const UploadAudioModel &entry);
// The signed-in provider's recording copies in the application-support folder that no queue entry
// and no taken upload names (another provider's are left out). They are never deleted: nobody
// accepted them.
QStringList unreferencedRecordings();

// ---- Taken uploads, until the service shows them ----------------------------------------------
// The end of the day after the one the upload was taken on (local time): by then the visit list
// has shown a kept recording, or it comes back to Pending Uploads as not confirmed.
QDateTime confirmationBound(const UploadAudioModel &taken);
// What the visit list must show of an upload, and its rows as the judge reads them: the visit the
// client created or was given (appointment id, and audio id when known) with the audio (a row that
// has left the waiting states "paused" and "empty", or shows audio other than what the visit
// showed when the recording was saved, audioBefore).
shown_back::Awaited awaitedUpload(const UploadAudioModel &upload);
shown_back::Listing uploadListing(const UploadAudioModel &upload, shown_back::Read read,
                                  const QList<AppointmentDetails> &rows);
// Whether a visit row shows the upload, as the judge reads a list of that one row.
bool listShowsUpload(const AppointmentDetails &row, const UploadAudioModel &taken);
// The days on whose lists an upload's visit may show: the visit's own day and the day it was
// created or taken on.
QList<QDate> uploadDays(const UploadAudioModel &upload);
// The most rows a look-up over every date reads; past it the list cannot tell.
inline constexpr qsizetype everyDateRowBound = 50000;
// The signed-in provider's taken uploads that the list showed among `rows` are done: each one's
// recording is deleted (when the client owns it), then its record. Gives how many.
[[nodiscard]] QCoro::Task<int> confirmTakenUploads(QList<AppointmentDetails> rows);
// Asks the service's visit list for the days of the signed-in provider's taken uploads and
// confirms what it shows; those it has not shown by their bound are asked for once over every
// date (read as it arrives, bounded by rows), and what is still not shown is marked not confirmed
// (and Unconfirmed reported): offered to the provider, never sent by itself. Gives whether any
// was confirmed or marked.
[[nodiscard]] QCoro::Task<bool> checkTakenUploads();
// The taken uploads of the signed-in provider the list has not shown in time; Pending Uploads
// offers them to be sent again or deleted.
QList<UploadAudioModel> unconfirmedUploads();
// The provider's choices for such an upload (or any taken one): it joins the queue again (and a
// drain starts while online: SentAgain reported, else NotQueued), or it is deleted with its
// recording. False when it is no more.
[[nodiscard]] QCoro::Task<bool> sendTakenAgain(UploadAudioModel taken);
[[nodiscard]] QCoro::Task<bool> deleteTakenUpload(UploadAudioModel taken);
inline const QString unconfirmedMessage = QStringLiteral(
    "A recording you saved has not shown up in your visit list. It waits in Pending Uploads, where you "
    "can send it again.");
inline const QString sentAgainMessage = QStringLiteral("The recording waits in the upload queue again.");
// When the session was built with the watch (the client's is): after each taken upload, and while
// taken ones wait, the list is checked now and then (checkTakenUploads): soon after an upload,
// then less and less often while nothing changes (watchPause).
void startConfirmationWatch();
// The pause before the watch's next check, after `quiet` checks in a row that changed nothing.
std::chrono::milliseconds watchPause(int quiet);
// At start-up: deletes the audio downloaded for playback by earlier runs (a copy of what the
// service holds), and notes the recording takes they left that no queue entry or taken upload
// names (none when the queue cannot be read). Those are never deleted here: the provider is asked
// about each (earlierTakes). Gives them.
QStringList sweepLeftovers();
// The takes noted at start-up that are still there, still named by no entry, and the signed-in
// provider's (or nobody's in particular).
QStringList earlierTakes();
// When a take began (from its name, else its file's time) and how long it runs (from its size:
// the recorder writes one fixed format).
struct TakeFacts {
    QDateTime started;
    std::chrono::seconds length{0};
};
TakeFacts takeFacts(const QString &path);
// "An unsaved recording of 12/14/2026 09:05 AM, 00:03:21 long, was found. ..."
QString earlierTakeQuestion(const TakeFacts &facts);
// The provider keeps such a take for upload: it moves beside the copies as a recovered recording,
// which Pending Uploads offers to send with a patient's details or to delete. Gives its new path;
// none when it is no such take or could not be moved (it then stays where it was).
std::optional<QString> keepEarlierTake(const QString &path);
// The provider deletes such a take; false when it is no such take or could not be deleted.
bool deleteEarlierTake(const QString &path);
// What the provider has heard of already, so that each recording waiting outside the queue or
// come back as not confirmed is told of once after the passcode: a list of keys in the
// application-support folder (a recording's path; a taken upload's id and time). A key whose
// recording has gone is dropped at the next write.
QStringList untold(const QStringList &keys);
void noteTold(const QStringList &keys);
// The key of a taken upload that came back as not confirmed.
QString unconfirmedKey(const UploadAudioModel &taken);
inline const QString earlierTakeNotKeptMessage = QStringLiteral(
    "The recording could not be moved to Pending Uploads. It stays on this computer and is offered "
    "again at the next start.");
inline const QString earlierTakeNotDeletedMessage = QStringLiteral(
    "The recording could not be deleted. It stays on this computer and is offered again at the next start.");
// The patient a recovered recording is sent for; an empty name sends it for "Unknown".
struct RecoveredPatient {
    QString name;
    QString gender = QStringLiteral("Unspecified");
    QString age;
    QString reason;
};
// Queues such a recording as a new visit of that patient; false when it is no such recording or
// the queue could not take it. Reports Queued or NotQueued.
[[nodiscard]] QCoro::Task<bool> queueUnreferencedRecording(QString path, RecoveredPatient patient = {});
// Deletes such a recording (the provider's word); false when it is no such recording or could
// not be deleted.
bool deleteUnreferencedRecording(const QString &path);
inline const QString unreferencedQueuedMessage =
    QStringLiteral("The recording waits in the upload queue as a new visit.");
inline const QString unreferencedNotQueuedMessage =
    QStringLiteral("The recording could not be added to the upload queue.");
// Reports the store's message about a set-aside or damaged queue (QueueNotice), once, when the
// home page has opened (before that the start-up notices say it).
void announceQueueNotice();

// The longest wait for a worker's reply to a job carrying that many recordings, unless the session
// was built with another.
std::chrono::milliseconds replyDeadline(qsizetype recordings);
// The direct upload job that a queue entry in the direct form stands for.
UploadDirectAppointment directJobOf(const UploadAudioModel &entry);

// ---- Worker entries, on the worker's thread ---------------------------------------------------
// Each opens the worker's port, announces it on the handshake and serves job messages one at a
// time until the thread ends.
void uploadAudioAlone(Handshake<UploadAudioModel> handshake);
void startUploadDirectVisit(Handshake<UploadDirectAppointment> handshake);
void pendingUploads(Handshake<QueueBatch> handshake);

// ---- Form pieces ------------------------------------------------------------------------------
using FormFields = QList<QPair<QString, QString>>;

// "DirectVisit" when the recording is finished, else "DirectVisit_pause" when it continues a
// visit on the server, else "audio_not_clear_pause".
QString isFrom(const UploadAudioModel &record);
// selDate, a blank, txtAppTime, ":00" (missing parts as empty texts).
QString dateTimeString(const UploadAudioModel &record);
// The fields of the online upload, in their order.
FormFields onlineUploadFields(const UploadAudioModel &record);
// The fields of the queue's upload once the visit exists (ids empty when its creation failed).
FormFields queuedUploadFields(const UploadAudioModel &record, const QString &appointmentId,
                              const QString &patientId, const QString &audioId);
// The fields of the direct upload; throws when the appointment time is not valid.
FormFields directUploadFields(const UploadDirectAppointment &job);
// The last component of a path, split at "/" and "\".
QString baseName(const QString &path);
// A file name as it goes into a Content-Disposition header: separators cut off as baseName does,
// quotes and backslashes escaped, line breaks percent-encoded.
QByteArray dispositionFileName(const QString &name);
// The standard MIME type of the name's extension, "application/octet-stream" when none fits.
QByteArray contentTypeFor(const QString &fileName);

} // namespace independent_threads
