#pragma once

#include "base/common/json_reader.h"

#include <QString>

// The data part of the visit-creation reply; its ids are the ones callers use.
struct PatientData {
    QString resStatus;
    QString resMessgae;
    QString appointment_id;
    QString patient_id;
    QString audioId;
    QString generalProviderId = QStringLiteral("null");

    static PatientData fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const PatientData &) const = default;
};

// The whole reply of the visit-creation operation.
struct NewPatient {
    QString AppointmentId;
    QString PatientId;
    QString AudioId;
    QString message;
    QString status;
    PatientData data;

    static NewPatient fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const NewPatient &) const = default;
};
