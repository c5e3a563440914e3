/*
 * Names the visit kinds and picks out the ids needed to continue a paused visit.
 */
#include "base/visits/record_types.h"

#include "base/common/shown_back_kinds.h"

QString recordTypesText(RecordTypes kind) {
    switch (kind) {
    case RecordTypes::record:
        return QStringLiteral("RecordTypes.record");
    case RecordTypes::dictate:
        return QStringLiteral("RecordTypes.dictate");
    case RecordTypes::upload:
        return QStringLiteral("RecordTypes.upload");
    }
    // Reached only by a value outside the three enumerators.
    return QString();
}

std::optional<PausedData> PausedData::fromSelection(const std::optional<AppointmentDetails> &row) {
    if (!row || appointment_detail_model::chooseStatus(*row) != QLatin1String("paused"))
        return std::nullopt;
    // A missing audioId becomes an empty text, so the result is still set.
    return PausedData{row->patient_id, row->bookingappointment_id, row->audioId.value_or(QString()),
                      shown_back::audioOf(*row)};
}
