#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The upload job of a recording for an appointment picked in the visit list; handed whole to its
// worker, never written as JSON.
struct UploadDirectAppointment {
    QString fileSize;
    QString duration;
    // Save time "yyyy_MM_dd_HH_mm_ss", "_", appointment id and patient id, ".mp3".
    QString txtFileName;
    // "Dictate" or "Record".
    QString txtAudioType;
    QDateTime appointmentTime;
    QString patientId;
    QString appointmentId;
    QString audioId;
    QString recordedPath;
    // Finished (true) or paused (false).
    bool completed = false;
    // Not sent: names the entry when a failed upload waits in the pending-upload queue.
    QString patientName;
    // Not sent: the audio the visit showed when the recording was saved (none when it had none),
    // for the visit list to show this one by.
    std::optional<QString> audioBefore;

    bool operator==(const UploadDirectAppointment &) const = default;
};
