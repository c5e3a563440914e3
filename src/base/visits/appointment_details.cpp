#include "base/visits/appointment_details.h"

#include "base/common/date_patterns.h"

#include <QStringList>

using namespace json_reader;

AppointmentDetails AppointmentDetails::fromJson(const Json &json) {
    const Json &o = object(json);
    AppointmentDetails a;
    a.bookingappointment_id = asText(o, "bookingappointment_id");
    a.patient_id = asText(o, "patient_id");
    a.booktime_date = optDateAndTime(o, "booktime_date");
    a.is_read = asText(o, "is_read");
    a.ehr_posted_status = asText(o, "ehr_posted_status");
    a.booktime_status = optText(o, "booktime_status");
    a.appDate = optText(o, "appDate");
    a.start_time = optText(o, "start_time");
    a.patient_fname = optText(o, "patient_fname");
    a.patient_lname = optText(o, "patient_lname");
    a.patient_name = optText(o, "patient_name");
    if (a.patient_name) {
        *a.patient_name = a.patient_name->trimmed();
        if (a.patient_name->isEmpty())
            a.patient_name.reset();
    }
    a.mrn = optText(o, "mrn");
    a.age = optText(o, "age");
    a.DOB = optText(o, "DOB");
    a.gender = optText(o, "gender");
    a.phone_code = optText(o, "phone_code");
    a.mobile = optText(o, "mobile");
    a.email = optText(o, "email");
    a.appreason_name = optText(o, "appreason_name");
    a.reason_forvisit = optText(o, "reason_forvisit").value_or(QString());
    a.audioType = optText(o, "audioType");
    a.assembly_ai_content = optText(o, "assembly_ai_content");
    a.level4_edited_content = optText(o, "level4_edited_content");
    a.audioFile = optText(o, "audioFile");
    a.audio_length = optText(o, "audio_length");
    a.documentStatus = optText(o, "documentStatus");
    a.audioId = optAsText(o, "audioId");
    a.status = asText(o, "status");
    a.docFile = any(o, "docFile");
    a.docId = optText(o, "docId");
    a.file_name = optText(o, "file_name");
    if (a.file_name && a.file_name->isEmpty())
        a.file_name.reset();
    a.visit_cc = optText(o, "visit_cc");
    a.MeetingID = optText(o, "MeetingID");
    a.isASRDocumented = optText(o, "isASRDocumented");
    a.isPlainTextDocumented = optText(o, "isPlainTextDocumented");
    a.audio_status = asText(o, "audio_status", QStringLiteral("2"));
    return a;
}

Json AppointmentDetails::toJson() const {
    Json j = Json::object();
    j["bookingappointment_id"] = write(bookingappointment_id);
    j["patient_id"] = write(patient_id);
    j["booktime_date"] =
        booktime_date ? Json(utf8(date_patterns::format(booktime_date->date, date_patterns::normalDate)))
                      : Json();
    j["is_read"] = write(is_read);
    j["ehr_posted_status"] = write(ehr_posted_status);
    j["booktime_status"] = write(booktime_status);
    j["appDate"] = write(appDate);
    j["start_time"] = write(start_time);
    j["patient_fname"] = write(patient_fname);
    j["patient_lname"] = write(patient_lname);
    j["patient_name"] = write(patient_name);
    j["mrn"] = write(mrn);
    j["age"] = write(age);
    j["DOB"] = write(DOB);
    j["gender"] = write(gender);
    j["phone_code"] = write(phone_code);
    j["mobile"] = write(mobile);
    j["email"] = write(email);
    j["appreason_name"] = write(appreason_name);
    j["reason_forvisit"] = write(reason_forvisit);
    j["audioType"] = write(audioType);
    j["assembly_ai_content"] = write(assembly_ai_content);
    j["level4_edited_content"] = write(level4_edited_content);
    j["audioFile"] = write(audioFile);
    j["audio_length"] = write(audio_length);
    j["documentStatus"] = write(documentStatus);
    j["audioId"] = write(audioId);
    j["status"] = write(status);
    j["docFile"] = docFile;
    j["docId"] = write(docId);
    j["file_name"] = write(file_name);
    j["visit_cc"] = write(visit_cc);
    j["MeetingID"] = write(MeetingID);
    j["isASRDocumented"] = write(isASRDocumented);
    j["isPlainTextDocumented"] = write(isPlainTextDocumented);
    j["audio_status"] = write(audio_status);
    return j;
}

namespace {

enum class Kind { None, Record, Dictate, Upload };

Kind kindOf(const AppointmentDetails &row) {
    if (!row.audioType)
        return Kind::None;
    const QString kind = row.audioType->toLower();
    if (kind == QLatin1String("record"))
        return Kind::Record;
    if (kind == QLatin1String("dictate"))
        return Kind::Dictate;
    if (kind == QLatin1String("upload"))
        return Kind::Upload;
    return Kind::None;
}

bool isOneOf(const QString &value, std::initializer_list<const char *> codes) {
    for (const char *code : codes) {
        if (value == QLatin1String(code))
            return true;
    }
    return false;
}

// A whole decimal number of ASCII digits, small enough to add up safely.
std::optional<qint64> durationPart(const QString &part) {
    if (part.isEmpty() || part.size() > 12)
        return std::nullopt;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return part.toLongLong();
}

QString twoDigits(qint64 value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

std::pair<std::optional<QString>, bool> AppointmentDetails::showSnackText() const {
    using Result = std::pair<std::optional<QString>, bool>;
    const QString uploaded = QStringLiteral("Audio uploaded");
    const QString notClear = QStringLiteral("Audio not clear");
    const QString failed = QStringLiteral("Failed to generate notes");
    const QString issues = QStringLiteral("Issues in records");
    switch (kindOf(*this)) {
    case Kind::Record:
        if (isOneOf(status, {"0", "6"}))
            return Result{uploaded, true};
        if (isOneOf(status, {"1", "2"}))
            return Result{std::nullopt, false};
        if (isOneOf(status, {"3", "7"}))
            return Result{QStringLiteral("Generating Notes"), true};
        if (status == QLatin1String("4"))
            return Result{notClear, false};
        if (status == QLatin1String("5"))
            return Result{failed, false};
        return Result{issues, false};
    case Kind::Dictate:
        if (isOneOf(status, {"0", "6"}))
            return Result{uploaded, true};
        if (isOneOf(status, {"1", "2", "3"}))
            return Result{std::nullopt, false};
        if (status == QLatin1String("4"))
            return Result{notClear, false};
        if (status == QLatin1String("5"))
            return Result{failed, false};
        return Result{issues, false};
    case Kind::Upload:
        return Result{std::nullopt, false};
    case Kind::None:
        break;
    }
    return Result{issues, false};
}

QString AppointmentDetails::aLength() const {
    if (!audio_length || *audio_length == QLatin1String("00:00:00"))
        return QString();
    return QStringLiteral("| ") + appointment_detail_model::formatDuration(*audio_length);
}

namespace appointment_detail_model {

QString chooseStatus(const AppointmentDetails &row) {
    const QString loading = QStringLiteral("loading");
    const QString paused = QStringLiteral("paused");
    const QString completed = QStringLiteral("completed");
    const QString warning = QStringLiteral("warning");
    const QString empty = QStringLiteral("empty");
    const QString &status = row.status;
    const bool audioEnded = row.audio_status == QLatin1String("3");
    switch (kindOf(row)) {
    case Kind::Record:
        if (status == QLatin1String("0"))
            return loading;
        if (status == QLatin1String("1"))
            return completed;
        if (status == QLatin1String("2"))
            return audioEnded ? empty : paused;
        if (isOneOf(status, {"3", "6", "7"}))
            return loading;
        if (isOneOf(status, {"4", "5"}))
            return warning;
        return empty;
    case Kind::Dictate:
        if (status == QLatin1String("0"))
            return loading;
        if (status == QLatin1String("2"))
            return !audioEnded && row.file_name ? paused : empty;
        if (status == QLatin1String("3"))
            return completed;
        if (status == QLatin1String("4"))
            return warning;
        return empty;
    case Kind::Upload:
        return status == QLatin1String("2") ? paused : warning;
    case Kind::None:
        break;
    }
    return empty;
}

QString formatDuration(const QString &length) {
    const QStringList parts = length.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return QString();
    const auto hours = durationPart(parts[0]);
    const auto minutes = durationPart(parts[1]);
    const auto seconds = durationPart(parts[2]);
    if (!hours || !minutes || !seconds || *minutes >= 60 || *seconds >= 60)
        return QString();
    const qint64 total = *hours * 3600 + *minutes * 60 + *seconds;
    if (total < 3600) {
        const QString unit = total < 60    ? QStringLiteral("sec")
                             : total < 120 ? QStringLiteral("min")
                                           : QStringLiteral("mins");
        return twoDigits(total / 60) + QLatin1Char(':') + twoDigits(total % 60) + QLatin1Char(' ') + unit;
    }
    return twoDigits(total / 3600) + QLatin1Char(':') + twoDigits((total % 3600) / 60) +
           QStringLiteral(" hrs");
}

} // namespace appointment_detail_model
