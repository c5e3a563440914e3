/*
 * Holds the pricing request's values, all as text and empty until set, for conversion to JSON.
 */
#pragma once

#include "base/common/json_reader.h"

#include <QString>

// The business pricing request.
class ContactUsModel {
public:
    QString numProviders;
    QString groupName;
    QString phoneNumber;
    QString countryCode;
    QString specialityText;
    QString specialityId;

    Json toJson() const;
};
