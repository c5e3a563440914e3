#pragma once

#include "base/common/json_reader.h"

#include <QString>

// The sign-up request body. It carries the password: never log it or its JSON form.
struct CreateAccountModel {
    qint64 accId = 2;
    QString txtProvEmail;
    QString txtProvPassword;
    QString txtProvMobileCountryCode;
    QString txtProvMobileNo;
    QString txtProvTitle;
    QString txtProvFName;
    // The chosen specialty's id as text.
    QString txtProvSpecialtyId;
    QString txtProvSpecialtyName;

    Json toJson() const;

    bool operator==(const CreateAccountModel &) const = default;
};
