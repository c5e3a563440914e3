/*
 * Builds the text fields that go ahead of the recording in an upload's multipart form, and the
 * file name and content type that go with the file part. The job coroutines call one of the three
 * field builders, pass online and queued fields through the paused continuation filter, and hand
 * the list to buildForm, which writes it in list order. A queued record marked for the direct form
 * is first turned into a direct job here. The functions share no changing state: each result
 * depends on its arguments alone.
 */
#include "services/visits/upload_internals.h"

#include <QDate>
#include <QMimeDatabase>
#include <QTime>

#include <algorithm>
#include <stdexcept>

namespace independent_threads {

using namespace internal;

namespace {

// The fields a paused continuation leaves out: the visit already exists with them.
const QStringList kPausedContinuationDrops = {
    QStringLiteral("PatientName"),       QStringLiteral("ApptReason"), QStringLiteral("ApptTemplateId"),
    QStringLiteral("ApptDate"),          QStringLiteral("ApptTime"),   QStringLiteral("AppointmentType"),
    QStringLiteral("AppointmentTypeId"), QStringLiteral("age"),        QStringLiteral("genderTxt"),
    QStringLiteral("ApptTemplateTxt")};

// This must stay in step with isFrom: the records matched here are the ones labelled
// DirectVisit_pause there.
bool isPausedContinuation(const UploadAudioModel &record) {
    return !record.audioCompleted && record.exsistingAppointment;
}

} // namespace

FormFields internal::withoutPausedContinuationFields(FormFields fields, const UploadAudioModel &record) {
    if (!isPausedContinuation(record))
        return fields;
    // Names are matched exactly, so a field renamed in a builder must be renamed in the drop list
    // too. The rest keep their order, and dateTimeString still goes out although ApptDate and
    // ApptTime are dropped.
    fields.removeIf([](const auto &field) { return kPausedContinuationDrops.contains(field.first); });
    return fields;
}

// A completed recording is a DirectVisit whatever exsistingAppointment says; that flag only tells
// the two pauses apart.
QString isFrom(const UploadAudioModel &record) {
    if (record.audioCompleted)
        return QStringLiteral("DirectVisit");
    return record.exsistingAppointment ? QStringLiteral("DirectVisit_pause")
                                       : QStringLiteral("audio_not_clear_pause");
}

// The seconds are appended unconditionally, so txtAppTime has to hold hours and minutes only:
// "2024-03-05" and "09:30" give "2024-03-05 09:30:00".
QString dateTimeString(const UploadAudioModel &record) {
    return orEmpty(record.selDate) + QLatin1Char(' ') + orEmpty(record.txtAppTime) + QStringLiteral(":00");
}

// The visit's ids come from the record itself, since this path creates no visit beforehand.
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

// The ids are passed in because a visit created during the drain has them in createVisit's reply,
// not in the record. The file name does come from the record, which uploadQueued has by then
// extended for a new visit: "a" with ids 12 and 7 becomes "a_127.mp3".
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
    // An invalid QDateTime formats as empty text, so without this check the form would go out with
    // no date or time. directJob catches the exception and reports the upload as not sent.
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
    // Both separators count, whatever the platform. For "C:\rec\a.mp3" the cut is 6 and the result
    // "a.mp3"; with no separator both searches give -1, so the whole name is kept.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// The result stands inside a quoted header value, where a bare quote would end the name and a line
// break would end the header. Working byte by byte is sound because UTF-8 multibyte sequences
// contain no ASCII bytes.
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
    // Matching by extension judges the name alone, so the file is neither opened nor required to
    // exist.
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QByteArrayLiteral("application/octet-stream");
    return type.name().toUtf8();
}

UploadDirectAppointment directJobOf(const UploadAudioModel &entry) {
    UploadDirectAppointment job;
    job.fileSize = orEmpty(entry.fileSize);
    job.duration = orEmpty(entry.txtFileLength);
    job.txtFileName = orEmpty(entry.txtFileName);
    job.txtAudioType = orEmpty(entry.txtAudioType);
    // A date that does not parse leaves the QDateTime invalid, which directUploadFields then
    // rejects before anything is sent.
    job.appointmentTime = QDateTime(QDate::fromString(orEmpty(entry.selDate), QStringLiteral("yyyy-MM-dd")),
                                    QTime::fromString(orEmpty(entry.txtAppTime), QStringLiteral("HH:mm")));
    job.patientId = orEmpty(entry.patient_id);
    job.appointmentId = orEmpty(entry.appointment_id);
    job.audioId = entry.audioId;
    job.recordedPath = orEmpty(entry.recordedPath);
    job.completed = entry.audioCompleted;
    job.patientName = entry.patientName;
    job.audioBefore = entry.audioBefore;
    return job;
}

} // namespace independent_threads
