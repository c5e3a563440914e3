#pragma once

#include "base/common/json_reader.h"

#include <QString>

#include <optional>

// One row of the patient search.
struct SearchPatientModel {
    QString patient_id = QStringLiteral("null");
    std::optional<QString> mrn;
    std::optional<QString> patient_fname;
    std::optional<QString> patient_lname;
    std::optional<QString> patientname;
    std::optional<QString> gender;
    // Read, but not written back.
    QString patient_age = QStringLiteral("null");

    static SearchPatientModel fromJson(const Json &json);
    // The first six keys; patient_age is left out.
    Json toJson() const;

    bool operator==(const SearchPatientModel &) const = default;
};
