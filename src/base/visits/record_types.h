#pragma once

#include "base/visits/appointment_details.h"

#include <QString>

#include <optional>

// The visit kinds: capture a conversation, dictate notes, send an existing audio file.
enum class RecordTypes { record, dictate, upload };

// "RecordTypes." followed by the kind's name.
QString recordTypesText(RecordTypes kind);

// The ids of a paused visit being continued.
struct PausedData {
    QString patientId;
    QString bookingappointmentId;
    QString audioId;
    // The audio the row showed: the visit shows the continuation once it shows other audio.
    QString audio;

    bool operator==(const PausedData &) const = default;

    // Set only when the row's display status is "paused".
    static std::optional<PausedData> fromSelection(const std::optional<AppointmentDetails> &row);
};
