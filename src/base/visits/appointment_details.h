#pragma once

#include "base/common/json_reader.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <utility>

// One row of the visit list. Members bear the server's keys.
struct AppointmentDetails {
    QString bookingappointment_id = QStringLiteral("null");
    QString patient_id = QStringLiteral("null");
    // As the server wrote it, read without a time-zone lookup.
    std::optional<DateAndTime> booktime_date;
    QString is_read = QStringLiteral("null");
    QString ehr_posted_status = QStringLiteral("null");
    std::optional<QString> booktime_status;
    // "MM/dd/yyyy".
    std::optional<QString> appDate;
    std::optional<QString> start_time;
    std::optional<QString> patient_fname;
    std::optional<QString> patient_lname;
    // Trimmed; never blank.
    std::optional<QString> patient_name;
    std::optional<QString> mrn;
    std::optional<QString> age;
    std::optional<QString> DOB;
    std::optional<QString> gender;
    std::optional<QString> phone_code;
    std::optional<QString> mobile;
    std::optional<QString> email;
    std::optional<QString> appreason_name;
    // The empty text when the server sends none.
    QString reason_forvisit;
    // Visit kind: "record", "dictate" or "upload" in any letter case.
    std::optional<QString> audioType;
    std::optional<QString> assembly_ai_content;
    std::optional<QString> level4_edited_content;
    std::optional<QString> audioFile;
    // "HH:MM:SS".
    std::optional<QString> audio_length;
    std::optional<QString> documentStatus;
    std::optional<QString> audioId;
    // Processing status code "0" to "7".
    QString status = QStringLiteral("null");
    Json docFile;
    std::optional<QString> docId;
    // Never the empty text.
    std::optional<QString> file_name;
    std::optional<QString> visit_cc;
    std::optional<QString> MeetingID;
    std::optional<QString> isASRDocumented;
    std::optional<QString> isPlainTextDocumented;
    QString audio_status = QStringLiteral("2");

    static AppointmentDetails fromJson(const Json &json);
    // The row's keys, in the order the server sends them and the record reads them.
    static constexpr int keyCount = 36;
    static const std::array<const char *, keyCount> &keys();
    // The record from each key's value as found in the row, null for a key the row lacks: the
    // same reading as fromJson, for readers that meet the members one by one.
    static AppointmentDetails fromMembers(const std::array<const Json *, keyCount> &values);
    // The 36 keys for the local visit cache; booktime_date as "yyyy-MM-dd" (null when absent).
    Json toJson() const;

    // The message for a tapped row, and whether the visit is still being processed.
    std::pair<std::optional<QString>, bool> showSnackText() const;
    // "| " and the duration text, or the empty text for no recording length.
    QString aLength() const;

    bool operator==(const AppointmentDetails &) const = default;
};

namespace appointment_detail_model {

// The display status of a row: "loading", "paused", "completed", "warning" or "empty".
QString chooseStatus(const AppointmentDetails &row);
// "HH:MM:SS" as "mm:ss sec|min|mins" under an hour, "HH:mm hrs" from an hour on; the empty text
// for a malformed length.
QString formatDuration(const QString &length);

} // namespace appointment_detail_model
