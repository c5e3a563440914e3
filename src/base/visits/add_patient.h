#pragma once

#include "base/common/json_reader.h"

#include <QString>

#include <optional>

// The values of a patient form, handed to the save and to the upload.
struct AddPatient {
    std::optional<QString> txtMRN;
    std::optional<QString> txtGender;
    std::optional<QString> txtAppDate;
    std::optional<QString> txtAppTime;
    std::optional<QString> txtAppReason;
    std::optional<QString> txtPatientType;
    std::optional<QString> patient_id;
    std::optional<QString> txtdobdate;
    std::optional<QString> txtage;
    std::optional<QString> apptTemplateTxt;
    std::optional<QString> apptTemplateId;
    std::optional<QString> patientName;

    // patientName first; absent values as null.
    Json toJson() const;

    bool operator==(const AddPatient &) const = default;
};
