/*
 * Carries a recording or picked file from a save request to either a running upload job or an
 * entry in the pending queue. Both kinds of save check the file, copy it on a worker thread when a
 * copy is wanted, measure the file that will travel, and build the record for the job or the
 * queue. The outcome then decides which file goes: the copy when a save comes to nothing, the
 * original take once a separate copy is in use. The attached session holds what the steps share,
 * namely the current upload, the appointment ids being uploaded and the pending count, so attach
 * must come before a save. A further group of functions keeps takes left open when a session ends.
 */
#include "services/visits/visit_save_services.h"

#include "base/common/date_patterns.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/shown_back_kinds.h"
#include "base/common/value_extensions.h"
#include "base/visits/file_size.h"
#include "base/visits/visit_templates.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/storage_services.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "services/visits/independent_threads.h"
#include "services/visits/recorder.h"
#include "services/visits/recording_owners.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <memory>
#include <stdexcept>

namespace {

// The static lives inside the function, so it is built on first use and does not depend on the
// start-up order of other statics. An empty slot means the system clock.
std::function<QDateTime()> &clockSlot() {
    static std::function<QDateTime()> clock;
    return clock;
}

// The length of a file that can be opened for reading, or none.
std::optional<qint64> readableSize(const QString &path) {
    QFile file(path);
    // Opening the file proves that it can be read, which its mere existence would not. An empty
    // file still gives a size of 0, which differs from none, so callers must test the optional and
    // not the number.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.size();
}

// The upload flag wins over the dictate flag: a picked dictation is created as "upload", while
// uploadRecord still gives its record the audio type "Dictate".
QString visitKind(const VisitSave &save) {
    if (save.isUpload)
        return QStringLiteral("upload");
    return save.isDictate ? QStringLiteral("Dictate") : QStringLiteral("Record");
}

VisitSaveOutcome notSaved(const QString &message) {
    VisitSaveOutcome out;
    out.kind = VisitSaveOutcome::Kind::NotSaved;
    out.message = message;
    return out;
}

// A copy made for a save that came to nothing is not kept: the original stays where it was.
void dropCopy(const QString &copy, const QString &original) {
    // The two paths are equal when no copy was wanted or when copying failed and fell back to the
    // original. Deleting then would destroy the only recording.
    if (copy != original)
        StorageServices::deleteFile(copy);
}

// Once the save holds its own copy, the take it was made from is of no more use.
void dropTakeOf(const VisitSaveOutcome &out, const QString &original) {
    // If the copy failed, the outcome carries the original path itself and the upload still has to
    // read that file, so the take stays. An outcome that was not saved leaves it in place too.
    if (out.saved() && !out.recordedPath.isEmpty() && out.recordedPath != original)
        StorageServices::dropTake(original);
}

} // namespace

namespace visit_records {

QString stamp(const QDateTime &time) {
    return date_patterns::format(time, date_patterns::fileStamp);
}

// The column decides how the same form is written. NewVisit capitalizes name and reason and blanks
// an age of "0", ContinuedVisit adds the earlier audio, and Queued leaves out the ids and uses the
// bare stamp as file name.
UploadAudioModel uploadRecord(const VisitSave &save, Column column, const QString &recordedPath,
                              const QString &stampText, const QDate &today, const Ids &ids,
                              qint64 fileBytes) {
    const AddPatient &p = save.patient;
    const QString name = p.patientName.value_or(QString());
    const QString age = p.txtage.value_or(QStringLiteral("0"));

    UploadAudioModel m;
    m.patientName = column == Column::NewVisit ? DevDebugExtension::capitalize(name) : name;
    // A queued entry has no visit on the server yet, so its ids stay unset, and callers may pass
    // an empty Ids for it.
    if (column != Column::Queued) {
        m.appointment_id = ids.appointmentId;
        m.patient_id = ids.patientId;
        m.audioId = ids.audioId;
    }
    m.fileSize = getFileSizeString(fileBytes);
    // The day the form showed, which goes with the time it showed: a visit saved just after
    // midnight is not filed under the next day at the evening's time.
    const std::optional<QDate> shownDay =
        p.txtAppDate ? date_patterns::parseDate(*p.txtAppDate, date_patterns::displayDate) : std::nullopt;
    m.selDate = DateTypes::toNormalDate(shownDay.value_or(today));
    m.txtAudioPriority = QStringLiteral("0");
    m.txtAudioType = save.isDictate ? QStringLiteral("Dictate") : QStringLiteral("Record");
    m.txtAudioTypeDuration = QString();
    m.txtDocComments = QString();
    m.txtFileLength = save.duration;
    m.txtGender = p.txtGender;
    m.txtAppTime = p.txtAppTime;
    if (p.txtAppReason)
        m.reason =
            column == Column::NewVisit ? DevDebugExtension::capitalize(*p.txtAppReason) : *p.txtAppReason;
    m.patientType = p.txtPatientType.value_or(QString());
    m.apptTemplateTxt = p.apptTemplateTxt;
    m.apptTemplateId = p.apptTemplateId;
    // A missing age has become "0" above, so a new visit sends an empty text both for no age and
    // for a typed "0". The other two columns keep the "0".
    m.age = column == Column::NewVisit && age == QLatin1String("0") ? QString() : age;
    // The two ids follow each other without a separator: stamp 2024_03_05_09_07_02 with
    // appointment 81 and patient 44 gives 2024_03_05_09_07_02_8144.mp3. The ending is fixed,
    // whatever extension the recording at recordedPath has.
    m.txtFileName = column == Column::Queued ? stampText
                                             : stampText + QLatin1Char('_') + ids.appointmentId +
                                                   ids.patientId + QStringLiteral(".mp3");
    m.recordedPath = recordedPath;
    m.is_upload = save.isUpload;
    m.audioCompleted = save.audioCompleted;
    m.exsistingAppointment = column == Column::ContinuedVisit && save.continuedIsExisting;
    if (column == Column::ContinuedVisit && save.pausedData)
        m.audioBefore = save.pausedData->audio;
    return m;
}

QDateTime appointmentTimeOf(const AppointmentDetails &row, const QDateTime &fallback) {
    // Both parts are needed to form a time. With one of them missing the fallback is used, which
    // directJob sets to the moment of the save.
    if (!row.appDate || !row.start_time)
        return fallback;
    const auto parsed = date_patterns::parse(QString(*row.appDate + QLatin1Char(' ') + *row.start_time),
                                             date_patterns::appointmentDateTime);
    return parsed.value_or(fallback);
}

UploadDirectAppointment directJob(const DirectVisitSave &save, const QString &recordedPath,
                                  const QDateTime &now, qint64 fileBytes) {
    const AppointmentDetails &row = save.details;
    UploadDirectAppointment job;
    job.fileSize = getFileSizeString(fileBytes);
    job.duration = save.duration;
    // Built like the name in uploadRecord for an online visit, with the ids taken from the
    // selected row instead of a server answer.
    job.txtFileName =
        stamp(now) + QLatin1Char('_') + row.bookingappointment_id + row.patient_id + QStringLiteral(".mp3");
    job.txtAudioType = save.isDictate ? QStringLiteral("Dictate") : QStringLiteral("Record");
    job.appointmentTime = appointmentTimeOf(row, now);
    job.patientId = row.patient_id;
    job.appointmentId = row.bookingappointment_id;
    job.audioId = row.audioId.value_or(QString());
    job.audioBefore = shown_back::audioOf(row);
    job.recordedPath = recordedPath;
    job.completed = save.audioCompleted;
    job.patientName = row.patient_name.value_or(QStringLiteral("Unknown"));
    return job;
}

// Fills in a patient form from the row and sends it through uploadRecord, so queue entries from
// both kinds of save have the same shape. The row's own ids are not carried over, since the entry
// is to become a new visit.
UploadAudioModel queuedForKnownPatient(const DirectVisitSave &save, const QString &recordedPath,
                                       const QDateTime &now, qint64 fileBytes) {
    const AppointmentDetails &row = save.details;
    AddPatient patient;
    patient.patientName = row.patient_name.value_or(QStringLiteral("Unknown"));
    patient.txtMRN = QString();
    const QString gender = row.gender.value_or(QString());
    // The bare word "gender", in upper or lower case, counts as no answer, just like an empty
    // text.
    patient.txtGender = gender.isEmpty() || gender.compare(QLatin1String("gender"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("Unspecified")
                            : gender;
    // uploadRecord reads this text back to find the day. The same moment also supplies its
    // fallback day.
    patient.txtAppDate = DateTypes::toDisplayDate(now);
    // The hour is on the 24-hour clock and gets no leading zero: nine in the morning starts with
    // "9", two in the afternoon with "14".
    patient.txtAppTime = QString::number(now.time().hour()) + QLatin1Char(':') +
                         IntegerExtentionForConversion::toTwoDigit(now.time().minute());
    if (!row.reason_forvisit.isEmpty())
        patient.txtAppReason = DevDebugExtension::capitalize(row.reason_forvisit);
    patient.txtPatientType = QStringLiteral("Established Patient");
    patient.patient_id = QString();
    patient.txtdobdate = QString();
    // An empty age counts as a missing one. The "0" survives into the entry because the Queued
    // column does not blank it.
    patient.txtage = row.age && !row.age->isEmpty() ? *row.age : QStringLiteral("0");
    const visit_templates::Choice fallback = visit_templates::serviceDefault();
    patient.apptTemplateId = fallback.id;
    patient.apptTemplateTxt = fallback.name;

    VisitSave visit;
    visit.patient = patient;
    visit.path = save.path;
    visit.audioCompleted = save.audioCompleted;
    visit.duration = save.duration;
    visit.isUpload = save.isUpload;
    visit.isDictate = save.isDictate;
    return uploadRecord(visit, Column::Queued, recordedPath, stamp(now), now.date(), Ids{}, fileBytes);
}

} // namespace visit_records

// The constructor is private and this static is the one instance, so the attached services are
// shared by all callers.
VisitSaveServices &VisitSaveServices::instance() {
    static VisitSaveServices service;
    return service;
}

// Only addresses are kept and nothing is owned, so the three objects must outlive the saves that
// use them. Attaching another session during a save is noticed in saveVisitFrom, which compares
// the pointer after waiting for the server.
void VisitSaveServices::attach(LocalDatas &session, HiveServices &store, ApiServices &api) {
    mSession = &session;
    mStore = &store;
    mApi = &api;
}

LocalDatas &VisitSaveServices::session() const {
    // attach sets all three pointers together, so testing this one also covers the store and the
    // server client.
    if (!mSession)
        throw std::logic_error("the visit saves were given no services");
    return *mSession;
}

void VisitSaveServices::setClock(std::function<QDateTime()> clock) {
    clockSlot() = std::move(clock);
}

QDateTime VisitSaveServices::now() {
    // The first call fetches the slot to test it, the second fetches it again and runs the clock
    // inside.
    return clockSlot() ? clockSlot()() : QDateTime::currentDateTime();
}

QString VisitSaveServices::noRoomMessage(qint64 bytes) {
    return QStringLiteral("There is not enough free disk space to keep a copy of this file (%1 needed).")
        .arg(getFileSizeString(bytes));
}

bool VisitSaveServices::looksLikeAudio(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Twelve bytes are enough for the longest check: "RIFF", four bytes of length, then "WAVE" at
    // offset 8. A shorter file gives a shorter head, and the comparisons below then fail without
    // reading past its end.
    const QByteArray head = file.read(12);
    // The cast matters where char is signed: a byte of 0xFF would otherwise be -1 and never equal
    // 0xFF. Positions beyond the head read as 0.
    const auto at = [&head](int i) { return i < head.size() ? quint8(head[i]) : quint8(0); };
    // RIFF, and the 64-bit forms recorders write past 4 GB (RF64, BW64).
    if ((head.startsWith("RIFF") || head.startsWith("RF64") || head.startsWith("BW64")) &&
        head.mid(8, 4) == "WAVE")
        return true;
    if (head.startsWith("ID3") || head.startsWith("OggS") || head.startsWith("fLaC"))
        return true;
    // An MPEG audio or AAC frame without a tag in front: eleven bits of frame sync.
    if (at(0) == 0xFF && (at(1) & 0xE0) == 0xE0)
        return true;
    // The MP4 family (m4a): a box whose type is "ftyp" comes first.
    return head.mid(4, 4) == "ftyp";
}

// The order of the checks picks the message. An empty file would fail the audio test as well, so
// it is caught first and told as empty. Emptiness and content are tested for picked files only,
// while size and disk room apply to recordings too.
QString VisitSaveServices::refusalBeforeCopy(const QString &path, bool picked, bool copies) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return QString();
    const qint64 size = info.size();
    if (picked && size == 0)
        return emptyFileMessage;
    if (picked && !looksLikeAudio(path))
        return notAudioMessage;
    // The limit itself is allowed: a file of exactly 2147483648 bytes passes, one byte more is
    // refused.
    if (size > largestUploadBytes)
        return tooLargeMessage;
    if (copies) {
        // The copy and a little room beside it: a disk filled to the last byte helps no one.
        constexpr qint64 margin = 16LL * 1024 * 1024;
        const qint64 free = DioServices::freeSpaceFor(StorageServices::getAppSupportPath());
        // A negative figure does not stop the save. Otherwise a file of 100 MiB needs 116 MiB
        // free: with 110 it is refused, with exactly 116 it goes on.
        if (free >= 0 && free < size + margin)
            return noRoomMessage(size);
    }
    return QString();
}

QString VisitSaveServices::copyTarget(const QString &path, const QString &stampText, const QString &mark) {
    const QString folder = StorageServices::getAppSupportPath();
    // The recording's own extension, reduced to letters and digits; the name carries no
    // patient particulars.
    QString suffix = QFileInfo(path).suffix();
    // An ending such as "m-4a" becomes "m4a". At most eight characters are kept, and if none
    // remain the name is written without a dot.
    suffix.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    suffix = suffix.left(8);
    const QString base = QStringLiteral("visit_") + stampText;
    QString target;
    // Two copies made within one second share a stamp. The plain name is tried first, then the
    // same name with _1, _2 and so on until one is not taken. The number is added before the mark
    // is applied.
    for (int n = 0;; ++n) {
        const QString name =
            recording_owners::marked(base + (n ? QLatin1Char('_') + QString::number(n) : QString()), mark) +
            (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        target = StorageServices::pathIn(folder, name);
        if (!QFileInfo::exists(target))
            return target;
    }
}

namespace {
// The copy's outcome as it comes back from the worker thread.
struct CopyResult {
    // The path that storeData returned; empty when the copy failed.
    QString kept;
    // The text of the exception; keepCopyOffThread takes an empty one as success.
    QString error;
};

// Exceptions are turned into text here, so the future delivers a plain value and the awaiting
// coroutine needs no handler of its own. The arguments come by value, which gives the worker its
// own copies.
CopyResult copyOnWorker(QString path, QString target, StorageServices::CopyProgress reporter) {
    CopyResult out;
    try {
        out.kept = StorageServices::storeData(path, target, reporter);
    } catch (const std::exception &e) {
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}
} // namespace

// The parameters are taken by value because the coroutine goes on after its caller's expression
// has ended, when references could dangle. A failed copy is not an error to the caller: it gets
// the original path back and saves from there.
QCoro::Task<QString> VisitSaveServices::keepCopyOffThread(QString path, QString stampText,
                                                          std::function<void(qint64, qint64)> progress,
                                                          QString mark) {
    QString target;
    try {
        target = copyTarget(path, stampText, mark);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Recording copy failed "));
        DevDebugExtension::toLog(path, QStringLiteral("Recording path"));
        co_return path;
    }
    // Told on the interface thread, once per whole percent: a copy of gigabytes does not flood it.
    StorageServices::CopyProgress reporter;
    if (progress)
        reporter = [progress, last = std::make_shared<int>(-1)](qint64 copied, qint64 total) {
            // A total of 0 counts as 100 percent, which avoids dividing by zero. The counter
            // starts at -1 so that 0 percent is told as well, and it is held by a shared pointer
            // so that copies of the reporter go on from the same value.
            const int percent = total > 0 ? int(copied * 100 / total) : 100;
            if (percent == *last)
                return;
            *last = percent;
            // The reporter is called on the worker thread. The queued call runs later on the
            // thread of the application object, so it captures its values by copy.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [progress, copied, total] { progress(copied, total); },
                Qt::QueuedConnection);
        };
    // Started apart from the co_await: g++ 12 may free what such an expression holds twice.
    QFuture<CopyResult> copying = QtConcurrent::run(&copyOnWorker, path, target, std::move(reporter));
    const CopyResult result = co_await copying;
    if (!result.error.isEmpty()) {
        DevDebugExtension::toLog(result.error, QStringLiteral("Recording copy failed "));
        DevDebugExtension::toLog(path, QStringLiteral("Recording path"));
        co_return path;
    }
    DevDebugExtension::toLog(result.kept, QStringLiteral("Recording path"));
    co_return result.kept;
}

// Blocks until the copy is finished. keepUnsavedTake relies on this: it may remove the take only
// once the copy is on disk. Errors from choosing the name and from copying both end in the
// original path.
QString VisitSaveServices::keepCopy(const QString &path, const QString &stampText, const QString &mark) {
    QString kept = path;
    try {
        kept = StorageServices::storeData(path, copyTarget(path, stampText, mark));
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Recording copy failed "));
        kept = path;
    }
    DevDebugExtension::toLog(kept, QStringLiteral("Recording path"));
    return kept;
}

QString VisitSaveServices::markForCopyOf(const QString &path) const {
    // A mark is read only from the recorder's own takes; the name of any other file is not
    // consulted.
    const QString own = StorageServices::isTake(path) ? recording_owners::markIn(path) : QString();
    // With no session attached and no mark of its own, the file gets an empty mark.
    if (!own.isEmpty() || !mSession)
        return own;
    return recording_owners::markOf(mSession->providerId());
}

void VisitSaveServices::keepUnsavedTake(const QString &path) {
    // Named by when the take began, as Pending Uploads then shows it.
    const QString kept = keepCopy(path, visit_records::stamp(recording_owners::startedAt(path)),
                                  instance().markForCopyOf(path));
    // Equal paths mean that the copy failed. The take is then the only recording left and must not
    // be dropped.
    if (kept != path) {
        StorageServices::dropTake(path);
        // The provider was told where it waits as the session ended.
        independent_threads::noteTold({kept});
    }
}

void VisitSaveServices::keepOpenTakes(QObject *root) {
    for (const QString &take : recorder::endOpenTakes(root))
        keepUnsavedTake(take);
}

void VisitSaveServices::startUpload(const UploadAudioModel &record) {
    LocalDatas &local = session();
    // The upload job takes no argument, so the record has to stand in the session before the job
    // is started below.
    local.currentUpload = record;
    local.uploadingAppointmentIds.append(record.appointment_id.value_or(QString()));
    detached(independent_threads::callOnlineUploadIsolate(), "online upload");
}

QCoro::Task<VisitSaveOutcome> VisitSaveServices::enqueue(UploadAudioModel record) {
    LocalDatas &local = session();
    // The entry belongs to whoever is signed in at the time of the write, whatever the record held
    // before.
    record.providerId = local.providerId();
    // An id that is already there is kept, so a record that stands for an existing entry does not
    // become a second one.
    if (record.entryId.isEmpty())
        record.entryId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool stored = false;
    try {
        co_await mStore->storePendingUploadAudios(record);
        stored = true;
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
    }
    if (!stored)
        co_return notSaved(queueFailedMessage);
    // Counted only after the store has taken the entry, so a failed write leaves the count as it
    // was.
    local.pendingUploadCount += 1;
    VisitSaveOutcome out;
    out.kind = VisitSaveOutcome::Kind::Queued;
    out.recordedPath = record.recordedPath.value_or(QString());
    co_return out;
}

QCoro::Task<VisitSaveOutcome> VisitSaveServices::saveVisit(VisitSave save) {
    // Noted now because save is moved away below, and the original path is needed afterwards to
    // decide about the take.
    const QString original = save.path;
    const bool picked = save.isUpload;
    VisitSaveOutcome out = co_await saveVisitFrom(std::move(save));
    // A picked file stays where the provider keeps it.
    if (!picked)
        dropTakeOf(out, original);
    co_return out;
}

QCoro::Task<VisitSaveOutcome> VisitSaveServices::saveVisitFrom(VisitSave save) {
    LocalDatas &local = session();
    // Read once, so a change of network during the copy does not switch this save from one branch
    // to another.
    const bool online = local.isOnline;
    // One moment serves the copy's name, the queue entry and the new visit's record, however long
    // the copy and the server take.
    const QDateTime started = now();
    const QString stampText = visit_records::stamp(started);
    DevDebugExtension::toLog(save.path, QStringLiteral("Event path =>"));

    if (const QString refused = refusalBeforeCopy(save.path, save.isUpload, save.keepCopy);
        !refused.isEmpty())
        co_return notSaved(refused);
    // Each co_await stands alone: g++ 12 mishandles one inside a conditional expression.
    QString recorded = save.path;
    if (save.keepCopy)
        recorded =
            co_await keepCopyOffThread(save.path, stampText, save.copyProgress, markForCopyOf(save.path));
    // Measured after the copy step, on the file that will travel, and this size goes into the
    // record. It also catches a file that was missing from the start, which refusalBeforeCopy lets
    // through.
    const std::optional<qint64> size = readableSize(recorded);
    if (!size) {
        dropCopy(recorded, save.path);
        co_return notSaved(unreadableMessage);
    }

    // The paused visit brings its ids along, so nothing is created on the server and no queue
    // entry is held. The time is taken afresh here, so the record's stamp can be later than the
    // one in the copy's name.
    if (online && save.pausedData) {
        const PausedData &paused = *save.pausedData;
        const QDateTime at = now();
        const UploadAudioModel record = visit_records::uploadRecord(
            save, visit_records::Column::ContinuedVisit, recorded, visit_records::stamp(at), at.date(),
            {paused.bookingappointmentId, paused.patientId, paused.audioId}, *size);
        startUpload(record);
        VisitSaveOutcome out;
        out.kind = VisitSaveOutcome::Kind::Uploading;
        out.recordedPath = recorded;
        co_return out;
    }

    if (online) {
        // Until the server has the recording it stands in the queue: a client that ends while the
        // visit is created or the upload runs finds it there at the next start.
        const quint64 serial = local.sessionSerial;
        // May come back empty; the save then goes on without a held entry and writes a queue entry
        // only if the visit cannot be created.
        const std::optional<UploadAudioModel> held =
            co_await independent_threads::holdInQueue(visit_records::uploadRecord(
                save, visit_records::Column::Queued, recorded, stampText, started.date(), {}, *size));
        // Stays empty when the exchange fails, when the call throws and when the answer carries no
        // value. All three lead to the queue below.
        std::optional<PatientData> created;
        try {
            ApiResult<PatientData> creation = co_await mApi->addUnknownPerson(visitKind(save));
            // Called before the failure test, so the caller hears of failures too, and before the
            // answer's value is moved out.
            if (save.showCreation)
                save.showCreation(creation);
            if (creation.failed())
                DevDebugExtension::toLog(
                    QStringLiteral("the visit could not be created: the exchange failed"),
                    QStringLiteral("Visit creation failed "));
            else
                created = std::move(creation.value);
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Visit creation failed "));
        }
        // The pointer shows whether another session was attached, the serial whether the same
        // object now serves a new sign-in. Either one alone would miss the other case.
        if (mSession != &local || local.sessionSerial != serial) {
            // Signed out meanwhile: nothing of this save goes into the next session. The copy stays
            // on disk and is offered among the pending uploads.
            DevDebugExtension::toLog(QStringLiteral("The session ended while the visit was created."));
            co_return notSaved(unsavedMessage);
        }
        if (created) {
            UploadAudioModel record = visit_records::uploadRecord(
                save, visit_records::Column::NewVisit, recorded, stampText, started.date(),
                {created->appointment_id, created->patient_id, created->audioId}, *size);
            // The upload takes over the id and provider of the held entry, so both stand for the
            // same recording and not for two.
            if (held) {
                record.entryId = held->entryId;
                record.providerId = held->providerId;
            }
            startUpload(record);
            VisitSaveOutcome out;
            out.kind = VisitSaveOutcome::Kind::Uploading;
            out.recordedPath = recorded;
            co_return out;
        }
        // No visit on the server: the queue creates it when it drains.
        VisitSaveOutcome out;
        // The held entry is released as it stands and counted here, because enqueue, which
        // otherwise does the counting, is not called. With no held entry, or if the release fails,
        // enqueue writes a record built anew.
        if (held && co_await independent_threads::releaseToQueue(*held)) {
            local.pendingUploadCount += 1;
            out.kind = VisitSaveOutcome::Kind::Queued;
            out.recordedPath = recorded;
        } else {
            out = co_await enqueue(visit_records::uploadRecord(save, visit_records::Column::Queued, recorded,
                                                               stampText, started.date(), {}, *size));
        }
        if (out.saved())
            out.message = creationFailedNotice;
        else
            dropCopy(recorded, save.path);
        co_return out;
    }

    DevDebugExtension::toLog(
        QStringLiteral(
            "Stored to local data so that we can upload it once the doctor got internet connection"),
        QStringLiteral("message "));
    // A paused visit continued offline comes here as well. The Queued column carries neither its
    // ids nor its earlier audio, so it waits as a new visit.
    VisitSaveOutcome out = co_await enqueue(visit_records::uploadRecord(
        save, visit_records::Column::Queued, recorded, stampText, started.date(), {}, *size));
    if (!out.saved())
        dropCopy(recorded, save.path);
    co_return out;
}

QCoro::Task<VisitSaveOutcome> VisitSaveServices::saveDirectVisit(DirectVisitSave save) {
    const QString original = save.path;
    const bool picked = save.isUpload;
    VisitSaveOutcome out = co_await saveDirectVisitFrom(std::move(save));
    if (!picked)
        dropTakeOf(out, original);
    co_return out;
}

QCoro::Task<VisitSaveOutcome> VisitSaveServices::saveDirectVisitFrom(DirectVisitSave save) {
    const QDateTime started = now();
    // A direct save makes a copy in all cases, so the disk room is checked each time.
    if (const QString refused = refusalBeforeCopy(save.path, save.isUpload, true); !refused.isEmpty())
        co_return notSaved(refused);
    const QString stampText = visit_records::stamp(started);
    const QString recorded =
        co_await keepCopyOffThread(save.path, stampText, save.copyProgress, markForCopyOf(save.path));
    const std::optional<qint64> size = readableSize(recorded);
    if (!size) {
        dropCopy(recorded, save.path);
        co_return notSaved(unreadableMessage);
    }

    // Without an audio id directJob would have nothing to attach the recording to, so this test
    // must come before it. An empty id is treated like a missing one.
    if (!save.details.audioId || save.details.audioId->isEmpty()) {
        VisitSaveOutcome out =
            co_await enqueue(visit_records::queuedForKnownPatient(save, recorded, started, *size));
        if (out.saved())
            out.message = noAudioIdNotice;
        else
            dropCopy(recorded, save.path);
        co_return out;
    }

    const UploadDirectAppointment job = visit_records::directJob(save, recorded, started, *size);
    LocalDatas &local = session();
    // Marked before the job starts, so the list already holds the appointment when the job begins.
    // The job gets its data as an argument and leaves currentUpload alone, unlike startUpload.
    local.uploadingAppointmentIds.append(job.appointmentId);
    detached(independent_threads::callUploadInIsolated(job), "direct visit upload");
    DevDebugExtension::toLog(recorded, QStringLiteral("Recorded Path "));
    DevDebugExtension::toLog(QStringLiteral("Direct Visit Hitted"));
    VisitSaveOutcome out;
    out.kind = VisitSaveOutcome::Kind::Uploading;
    // The job is started offline too. With this flag set banner() returns nothing, so the provider
    // is not told that the audio is on its way.
    out.reportedByTheJob = !local.isOnline;
    out.recordedPath = recorded;
    co_return out;
}
