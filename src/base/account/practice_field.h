#pragma once

#include "base/common/json_reader.h"

#include <QString>

#include <optional>

// One entry of the master specialty list.
struct Speciality {
    std::optional<QString> speciality_name;
    // Arrives as a number or as a numeric text; anything else is held as none.
    std::optional<qint64> speciality_id;
    std::optional<QString> language_model_16khz;
    std::optional<QString> acoustic_model_16khz;
    std::optional<QString> weightage_16khz;
    std::optional<QString> language_model_8khz;
    std::optional<QString> acoustic_model_8khz;
    std::optional<QString> weightage_8khz;
    std::optional<QString> date;

    static Speciality fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const Speciality &) const = default;
};
