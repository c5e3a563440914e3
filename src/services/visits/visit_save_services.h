#pragma once

#include "base/visits/add_patient.h"
#include "base/visits/appointment_details.h"
#include "base/visits/record_types.h"
#include "base/visits/upload_audio_model.h"
#include "base/visits/upload_direct_appointment.h"
#include "services/server/api_result.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ApiServices;
class HiveServices;
class LocalDatas;

// What became of a saved recording. A visit counts as saved only once an upload job has been
// started for it or it stands in the pending-upload queue; only then may the provider be told
// that the audio will be uploaded.
struct VisitSaveOutcome {
    enum class Kind {
        // An upload job runs for it.
        Uploading,
        // It waits in the pending-upload queue.
        Queued,
        // Neither: nothing was sent or queued, and `message` says why.
        NotSaved,
    };
    Kind kind = Kind::NotSaved;
    // For NotSaved, the reason as the provider reads it; for a saved visit, an extra notice to
    // show beside the usual banner (empty when there is none).
    QString message;
    // The recording the upload or the queue entry carries (empty for NotSaved).
    QString recordedPath;

    // The upload job was started while the network was down: what becomes of it is told by the
    // job itself (kept for a later upload, or sent after all), not announced now as on its way.
    bool reportedByTheJob = false;

    bool saved() const { return kind != Kind::NotSaved; }

    inline static const QString uploadingBanner = QStringLiteral("Audio will be uploaded soon!");
    inline static const QString queuedBanner =
        QStringLiteral("Saved offline: it will be uploaded when the connection is back.");
    // The banner of a saved visit: a queued one must not read like one on its way. Empty when the
    // notice already tells where the recording waits.
    QString banner() const {
        if (kind == Kind::Uploading)
            return reportedByTheJob ? QString() : uploadingBanner;
        if (kind == Kind::Queued && message.isEmpty())
            return queuedBanner;
        return QString();
    }
};

// A visit saved from a patient form: a new visit, or a paused one continued.
struct VisitSave {
    AddPatient patient;
    // The recording or the picked file.
    QString path;
    bool audioCompleted = false;
    // "HH:MM:SS", "0:00:00" for a picked file.
    QString duration;
    // A picked file rather than a recording made here.
    bool isUpload = false;
    bool isDictate = false;
    std::optional<PausedData> pausedData;
    // The patient panel sends a copy kept in the application-support folder; the add-patient form
    // sends the file where it lies.
    bool keepCopy = true;
    // exsistingAppointment of the upload record of a continued paused visit.
    bool continuedIsExisting = true;
    // Hears how far the copy has come (on the interface thread); may be empty.
    std::function<void(qint64 copied, qint64 total)> copyProgress;
    // Shows the server's messages about creating the new visit, the moment its answer comes: the
    // save shows nothing itself, the side that started it does. May be empty.
    std::function<void(const ApiReport &creation)> showCreation;
};

// A recording for a visit selected in the list whose patient is known.
struct DirectVisitSave {
    QString path;
    bool audioCompleted = false;
    QString duration;
    AppointmentDetails details;
    bool isDictate = false;
    bool isUpload = false;
    // As VisitSave::copyProgress.
    std::function<void(qint64 copied, qint64 total)> copyProgress;
};

// The records the saves send, built from plain values so that each column can be checked alone.
namespace visit_records {

enum class Column {
    // Online, a visit just created on the server.
    NewVisit,
    // Online, a paused visit continued.
    ContinuedVisit,
    // Offline, or when no upload can start: the entry becomes a new visit when the queue drains.
    Queued,
};

struct Ids {
    QString appointmentId;
    QString patientId;
    QString audioId;
};

// The local time as "yyyy_MM_dd_HH_mm_ss".
QString stamp(const QDateTime &time);

// The upload record of a form save. `ids` are used by the two online columns; `fileBytes` is the
// length of the recording that goes. Its day is the form's appointment date (the one shown beside
// the time it sends), `today` only when the form gives none that can be read.
UploadAudioModel uploadRecord(const VisitSave &save, Column column, const QString &recordedPath,
                              const QString &stampText, const QDate &today, const Ids &ids, qint64 fileBytes);

// The visit's appDate, a blank and its start_time read as "MM/dd/yyyy hh:mm a"; the fallback when
// they cannot be read.
QDateTime appointmentTimeOf(const AppointmentDetails &row, const QDateTime &fallback);

// The direct upload job of a known appointment.
UploadDirectAppointment directJob(const DirectVisitSave &save, const QString &recordedPath,
                                  const QDateTime &now, qint64 fileBytes);

// A queue entry for a known patient's recording that cannot go to its visit directly: a new visit
// carrying that patient's particulars.
UploadAudioModel queuedForKnownPatient(const DirectVisitSave &save, const QString &recordedPath,
                                       const QDateTime &now, qint64 fileBytes);

} // namespace visit_records

// Saves visits and starts their uploads. The panels that ask for a save are gone a second later,
// so the whole road of a save (the copy, the visit creation, the upload start, the queue write)
// runs here, apart from any view, and its results reach the session, the local store and the
// outcome the caller may await.
class VisitSaveServices {
public:
    static VisitSaveServices &instance();

    // The session, the store and the server client the saves act on, given by start-up once it has
    // built them (a test gives its own). A save before that raises.
    void attach(LocalDatas &session, HiveServices &store, ApiServices &api);

    inline static const QString unreadableMessage =
        QStringLiteral("The recording could not be read, so it was not saved.");
    inline static const QString queueFailedMessage =
        QStringLiteral("The recording could not be kept for a later upload. Please try again.");
    inline static const QString unsavedMessage =
        QStringLiteral("The recording could not be saved. Please try again.");
    inline static const QString creationFailedNotice =
        QStringLiteral("The visit could not be created now; the recording waits in Pending Uploads.");
    inline static const QString noAudioIdNotice = QStringLiteral(
        "This visit cannot take a recording directly; it waits in Pending Uploads as a new visit.");
    inline static const QString emptyFileMessage =
        QStringLiteral("The picked file is empty: it holds no audio. Pick an m4a, mp3 or wav recording.");
    inline static const QString notAudioMessage =
        QStringLiteral("The picked file is not an audio recording. Pick an m4a, mp3 or wav recording.");
    // The largest recording the service takes in one upload.
    static constexpr qint64 largestUploadBytes = 2LL * 1024 * 1024 * 1024;
    inline static const QString tooLargeMessage =
        QStringLiteral("The file is larger than the 2 GB the service takes, so it was not saved.");
    // "There is not enough free disk space to keep a copy of this file (... needed)."
    static QString noRoomMessage(qint64 bytes);

    // What stops the file from being saved, told before anything is copied or sent: a picked
    // file that is empty or holds no audio, a file larger than the service takes, a copy the
    // disk cannot hold (`copies`). Empty when it may go on (a file that cannot be read is told
    // later, as unreadableMessage).
    static QString refusalBeforeCopy(const QString &path, bool picked, bool copies);
    // Whether the file begins as a WAV (RIFF, RF64 or BW64), MP3 (with or without its tag), AAC, M4A,
    // Ogg or FLAC file.
    static bool looksLikeAudio(const QString &path);

    // Online and new: the visit is created on the server, then the recording is uploaded;
    // online and continued: uploaded to the paused visit; offline: queued. A visit the server
    // does not create is queued instead, so that the recording is not dropped.
    [[nodiscard]] QCoro::Task<VisitSaveOutcome> saveVisit(VisitSave save);

    // The direct upload of a known appointment. An appointment without an audio id cannot take
    // it: the recording is queued as a new visit for that patient instead.
    [[nodiscard]] QCoro::Task<VisitSaveOutcome> saveDirectVisit(DirectVisitSave save);

    // The online upload of the record: it becomes the current upload, its appointment id is
    // marked as uploading, and the upload job starts (not awaited).
    void startUpload(const UploadAudioModel &record);

    // Where keepCopy puts the copy: "visit_", the stamp, a number when that name is taken, the
    // owner's mark (recording_owners; none: the copy is nobody's in particular) and the file's own
    // extension. Throws StorageServices::StorageError.
    static QString copyTarget(const QString &path, const QString &stampText, const QString &mark = {});
    // Copies the file into the application-support folder under a name made of the stamp and the
    // mark, and gives the copy's path; the original's path when the copy cannot be made.
    static QString keepCopy(const QString &path, const QString &stampText, const QString &mark = {});
    // The same copy made on a worker thread (a long recording or a large picked file would hold
    // the interface for seconds), telling `progress` on the interface thread how far it came.
    [[nodiscard]] static QCoro::Task<QString>
    keepCopyOffThread(QString path, QString stampText,
                      std::function<void(qint64 copied, qint64 total)> progress = {}, QString mark = {});
    // The mark of a copy of `path`: the take's own, else the signed-in provider's.
    QString markForCopyOf(const QString &path) const;
    // A take stopped because the session ends (no visit was saved for it): kept as a copy in the
    // application-support folder, named by the time the take began and marked as its provider's,
    // where Pending Uploads offers it, and the take itself removed.
    static void keepUnsavedTake(const QString &path);
    // The session ends: every recording inside root that was neither saved nor given up (running,
    // paused, or stopped and waiting on the patient form) is kept as above.
    static void keepOpenTakes(QObject *root);

    // The clock of the saves (tests fix it); an empty function restores the system clock.
    static void setClock(std::function<QDateTime()> clock);
    static QDateTime now();

private:
    VisitSaveServices() = default;
    LocalDatas &session() const;
    [[nodiscard]] QCoro::Task<VisitSaveOutcome> enqueue(UploadAudioModel record);
    [[nodiscard]] QCoro::Task<VisitSaveOutcome> saveVisitFrom(VisitSave save);
    [[nodiscard]] QCoro::Task<VisitSaveOutcome> saveDirectVisitFrom(DirectVisitSave save);

    LocalDatas *mSession = nullptr;
    HiveServices *mStore = nullptr;
    ApiServices *mApi = nullptr;
};
