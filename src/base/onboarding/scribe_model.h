/*
 * Holds one scribe's details as texts, with JSON conversion both ways and equality over all
 * members.
 */
#pragma once

#include "base/common/json_reader.h"

#include <QString>

// One scribe offered at sign-up.
struct ScribeModel {
    // A default scribe has the four-letter text "null" here, not an empty string, so isEmpty()
    // does not reveal an id that was never filled.
    QString id = QStringLiteral("null");
    QString user_id = QStringLiteral("null");
    QString name;
    QString email;
    QString year_of_exp;
    QString ehr_name;
    QString speciality_name;
    QString profile_picture;
    QString gender;
    QString no_of_prov_assigned;
    QString scribe_type;
    QString postedby = QStringLiteral("null");
    QString posteddate;
    QString updatedby = QStringLiteral("null");
    QString updateddate;
    QString status = QStringLiteral("null");

    static ScribeModel fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const ScribeModel &) const = default;
};
