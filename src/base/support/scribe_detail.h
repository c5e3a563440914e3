/*
 * A plain value record of one scribe, converted from and to JSON and compared field by field.
 */
#pragma once

#include "base/common/json_reader.h"

#include <QDateTime>
#include <QString>

// The provider's assigned scribe. Every field is required.
struct ScribeDetail {
    qint64 id = 0;
    QString email;
    QString practice_name;
    QString detected_timezone;
    QString scribe_id;
    QDateTime created_at;
    // Held as text, unlike created_at, so it needs parsing before it can be compared or sorted as
    // a time.
    QString assignedDtTime;
    QString name;
    QString year_of_exp;
    QString ehr_name;
    QString speciality_name;
    QString profile_picture;
    QString dispPicPath;
    QString specialty_array;
    QString ehr_array;
    QString gender;

    static ScribeDetail fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const ScribeDetail &) const = default;
};
