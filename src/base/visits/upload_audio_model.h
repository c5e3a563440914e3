#pragma once

#include "base/common/json_reader.h"

#include <QString>

#include <optional>

// One recording with its visit fields: an entry of the pending-upload queue and the payload of the
// upload workers. Members bear the stored keys. A record written by toJson reads back equal.
struct UploadAudioModel {
    QString patientName;
    std::optional<QString> appointment_id;
    std::optional<QString> fileSize;
    std::optional<QString> patient_id;
    // "yyyy-MM-dd", the day of saving.
    std::optional<QString> selDate;
    std::optional<QString> txtAudioPriority;
    // "Record" or "Dictate".
    std::optional<QString> txtAudioType;
    std::optional<QString> txtAudioTypeDuration;
    std::optional<QString> txtDocComments;
    std::optional<QString> txtFileLength;
    std::optional<QString> txtFirstName;
    std::optional<QString> txtLastName;
    std::optional<QString> txtGender;
    std::optional<QString> txtIsAddendum;
    // Starts with the save time "yyyy_MM_dd_HH_mm_ss".
    std::optional<QString> txtFileName;
    std::optional<QString> txtAppTime;
    std::optional<QString> reason;
    // Local path of the recording.
    std::optional<QString> recordedPath;
    QString patientType;
    std::optional<QString> apptTemplateTxt;
    std::optional<QString> apptTemplateId;
    QString age;
    // The empty text for a visit not yet created.
    QString audioId;
    // A picked file rather than a recording made here.
    bool is_upload = false;
    // Finished (true) or paused (false).
    bool audioCompleted = false;
    // Continues a visit that exists on the server.
    bool exsistingAppointment = false;

    // Bookkeeping of the queue, stored only when set (entries written before these existed read
    // back with the defaults).
    // The entry's identity in the queue; stays the same while the entry changes.
    QString entryId;
    // The provider whose session made the entry; absent for entries of older versions.
    std::optional<QString> providerId;
    // The form the upload goes in: uploadFormOnline, uploadFormDirect, or absent for a visit
    // that the queue creates (or continues with the ids it stored).
    std::optional<QString> uploadForm;
    // An online or direct job runs for the entry (or ran, when the client ended during it).
    bool inFlight = false;
    // When the service took the upload (ISO 8601, local time); set once the entry has left the
    // queue to wait until the service's visit list shows it.
    std::optional<QString> takenAt;
    // The visit list did not show it within its time: it waits for the provider to send it again.
    bool unconfirmed = false;
    // The service refused its last upload: its words, else its status. Absent when it was not
    // sent (or never tried).
    std::optional<QString> refusal;
    // The audio its visit showed when the recording was saved (a paused visit's earlier part):
    // the visit list shows this recording once the visit shows other audio or has left the
    // waiting states.
    std::optional<QString> audioBefore;
    // "yyyy-MM-dd": the day the queue created its visit, on whose list the visit may show.
    std::optional<QString> visitDay;

    inline static const QString uploadFormOnline = QStringLiteral("online");
    inline static const QString uploadFormDirect = QStringLiteral("direct");

    static UploadAudioModel fromJson(const Json &json);
    // is_upload first, then the texts, then audioCompleted and exsistingAppointment; absent
    // texts as null.
    Json toJson() const;

    bool operator==(const UploadAudioModel &) const = default;
};
