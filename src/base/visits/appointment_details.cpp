/*
 * Reads a visit row into a record, writes it back as JSON, and derives the texts and states a list
 * shows for it. Both ways of reading end in fromMembers, which takes the values by their position
 * in keys(). The message for a tapped row and the display status are each chosen from the visit
 * kind first and the status code second, so one code can mean different things for different
 * kinds. Durations are parsed strictly and yield empty text when malformed.
 */
#include "base/visits/appointment_details.h"

#include "base/common/date_patterns.h"
#include "base/common/json_members.h"

#include <QStringList>

using namespace json_reader;

// The position of a name is the index fromMembers reads it by: audioType is 20, docFile is 28.
// Inserting or moving a name shifts the later ones, so the indexes there must change with it. The
// array is built once and shared by reference.
const std::array<const char *, AppointmentDetails::keyCount> &AppointmentDetails::keys() {
    static const std::array<const char *, keyCount> names{
        "bookingappointment_id",
        "patient_id",
        "booktime_date",
        "is_read",
        "ehr_posted_status",
        "booktime_status",
        "appDate",
        "start_time",
        "patient_fname",
        "patient_lname",
        "patient_name",
        "mrn",
        "age",
        "DOB",
        "gender",
        "phone_code",
        "mobile",
        "email",
        "appreason_name",
        "reason_forvisit",
        "audioType",
        "assembly_ai_content",
        "level4_edited_content",
        "audioFile",
        "audio_length",
        "documentStatus",
        "audioId",
        "status",
        "docFile",
        "docId",
        "file_name",
        "visit_cc",
        "MeetingID",
        "isASRDocumented",
        "isPlainTextDocumented",
        "audio_status",
    };
    return names;
}

AppointmentDetails AppointmentDetails::fromJson(const Json &json) {
    // In the order of the keys: a row sent in that order is read without a search.
    Members members(json);
    // Starts as all null, and a key the row lacks leaves null in its place.
    std::array<const Json *, keyCount> values{};
    for (int i = 0; i < keyCount; ++i)
        values[std::size_t(i)] = members.find(keys()[std::size_t(i)]);
    return fromMembers(values);
}

// The pointers need to stay valid only during the call, because the record takes its own copies.
AppointmentDetails AppointmentDetails::fromMembers(const std::array<const Json *, keyCount> &v) {
    const auto &k = keys();
    // The value and key of field i.
    const auto at = [&](std::size_t i) { return std::pair<const Json *, const char *>{v[i], k[i]}; };
    // Accepts a value that is not text, such as a numeric id, but keeps missing and null apart
    // from any text by returning no value.
    const auto optAsText = [](const Json *value) -> std::optional<QString> {
        if (!value || value->is_null())
            return std::nullopt;
        return valueText(*value);
    };
    const auto optText = [&](std::size_t i) { return optTextOf(at(i).first, at(i).second); };
    AppointmentDetails a;
    a.bookingappointment_id = asTextOf(v[0], QStringLiteral("null"));
    a.patient_id = asTextOf(v[1], QStringLiteral("null"));
    // Missing and null both leave the date unset; only a present value is read as a date.
    if (v[2] && !v[2]->is_null())
        a.booktime_date = dateAndTimeOf(v[2], k[2]);
    a.is_read = asTextOf(v[3], QStringLiteral("null"));
    a.ehr_posted_status = asTextOf(v[4], QStringLiteral("null"));
    a.booktime_status = optText(5);
    a.appDate = optText(6);
    a.start_time = optText(7);
    a.patient_fname = optText(8);
    a.patient_lname = optText(9);
    a.patient_name = optText(10);
    // Blank names count as absent: "  Ann " becomes "Ann", and "   " becomes no value, so callers
    // need only test for presence.
    if (a.patient_name) {
        *a.patient_name = a.patient_name->trimmed();
        if (a.patient_name->isEmpty())
            a.patient_name.reset();
    }
    a.mrn = optText(11);
    a.age = optText(12);
    a.DOB = optText(13);
    a.gender = optText(14);
    a.phone_code = optText(15);
    a.mobile = optText(16);
    a.email = optText(17);
    a.appreason_name = optText(18);
    a.reason_forvisit = optText(19).value_or(QString());
    a.audioType = optText(20);
    a.assembly_ai_content = optText(21);
    a.level4_edited_content = optText(22);
    a.audioFile = optText(23);
    a.audio_length = optText(24);
    a.documentStatus = optText(25);
    a.audioId = optAsText(v[26]);
    a.status = asTextOf(v[27], QStringLiteral("null"));
    // Copied as raw JSON whatever its shape, with JSON null standing for a missing key.
    a.docFile = v[28] ? *v[28] : Json();
    a.docId = optText(29);
    a.file_name = optText(30);
    // chooseStatus takes the mere presence of a file name as a sign of a recording, so empty text
    // must not survive here.
    if (a.file_name && a.file_name->isEmpty())
        a.file_name.reset();
    a.visit_cc = optText(31);
    a.MeetingID = optText(32);
    a.isASRDocumented = optText(33);
    a.isPlainTextDocumented = optText(34);
    a.audio_status = asTextOf(v[35], QStringLiteral("2"));
    return a;
}

Json AppointmentDetails::toJson() const {
    Json j = Json::object();
    j["bookingappointment_id"] = write(bookingappointment_id);
    j["patient_id"] = write(patient_id);
    // Only the calendar date is written; the time of day read with it is not carried over.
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

// The one place where the visit kind is decided, ignoring letter case: "Record" and "RECORD" are
// the same. An absent or unknown type gives None, which both status switches treat as a case of
// its own.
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
    // Twelve digits at most keeps the sum within 64 bits: 999999999999 hours times 3600 is about
    // 3.6e15, far below the limit of about 9.2e18.
    if (part.isEmpty() || part.size() > 12)
        return std::nullopt;
    for (const QChar c : part) {
        // Compared with the ASCII range, so signs, spaces and digits of other scripts are refused.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return part.toLongLong();
}

QString twoDigits(qint64 value) {
    // Pads to a minimum width and never cuts: 7 gives "07", 100 gives "100".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// The flag is true only together with a message, but a message may come with false, as the
// failures do. No message and false means there is nothing to report. Codes outside the listed
// ones, including the default "null", end in the issues text, except for uploads, which never give
// a message.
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
        // Code 3 is silent here, while for a recording it still means that notes are being
        // generated; chooseStatus likewise calls it completed for a dictation.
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
    // Zero length is caught before formatting, which would otherwise give "00:00 sec".
    if (!audio_length || *audio_length == QLatin1String("00:00:00"))
        return QString();
    return QStringLiteral("| ") + appointment_detail_model::formatDuration(*audio_length);
}

namespace appointment_detail_model {

// Uses the same kinds as showSnackText but its own table of codes, so a new status code has to be
// considered in both.
QString chooseStatus(const AppointmentDetails &row) {
    const QString loading = QStringLiteral("loading");
    const QString paused = QStringLiteral("paused");
    const QString completed = QStringLiteral("completed");
    const QString warning = QStringLiteral("warning");
    const QString empty = QStringLiteral("empty");
    const QString &status = row.status;
    // Matters only for code 2, where it separates a recording that can be resumed from one that
    // has ended.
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
        // The condition groups as (not ended and has a file name), so a dictation shows as paused
        // only when both hold.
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
    // Minutes and seconds must stay below 60, so "00:75:00" is refused rather than carried into
    // the hours; hours have no such bound.
    if (!hours || !minutes || !seconds || *minutes >= 60 || *seconds >= 60)
        return QString();
    const qint64 total = *hours * 3600 + *minutes * 60 + *seconds;
    // The unit follows the total in seconds: "00:00:45" gives "00:45 sec", "00:01:30" is 90 and
    // gives "01:30 min", and "00:02:00" is 120 and gives "02:00 mins".
    if (total < 3600) {
        const QString unit = total < 60    ? QStringLiteral("sec")
                             : total < 120 ? QStringLiteral("min")
                                           : QStringLiteral("mins");
        return twoDigits(total / 60) + QLatin1Char(':') + twoDigits(total % 60) + QLatin1Char(' ') + unit;
    }
    // Seconds are cut off, not rounded: "01:05:30" is 3930 seconds and gives "01:05 hrs".
    return twoDigits(total / 3600) + QLatin1Char(':') + twoDigits((total % 3600) / 60) +
           QStringLiteral(" hrs");
}

} // namespace appointment_detail_model
