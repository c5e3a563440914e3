#pragma once

#include "base/common/json_reader.h"

#include <QString>

#include <optional>

// The signed-in provider's profile. Members bear the server's keys.
struct UserInfo {
    // The plan a profile without one is on.
    static inline const QString defaultPlanName = QStringLiteral("Tavine (Free Version)");

    QString provider_id = QStringLiteral("null");
    std::optional<QString> title;
    std::optional<QString> email;
    std::optional<QString> mobile;
    std::optional<QString> country_code;
    std::optional<QString> practice_name;
    std::optional<QString> f_name;
    std::optional<QString> l_name;
    std::optional<QString> provider_name;
    QString speciality = QStringLiteral("null");
    std::optional<QString> specialty_name;
    // Compared as text with template ids.
    QString defprompt_id = QStringLiteral("null");
    Json defprompt_name;
    // "yes" in any letter case switches the consent prompt on.
    std::optional<QString> isenable_patconsent;
    Json patconsent_content;
    std::optional<QString> provider_signature;
    // Never the empty text: an empty address is held as none.
    std::optional<QString> profileImagePath;
    bool is_google = false;
    bool store_id = false;
    QString plan_name = defaultPlanName;
    // Derived from plan_name on reading; plans without a human scribe hide the scribe features.
    bool isAiOnlyPlan = true;
    std::optional<QString> adr1;
    std::optional<QString> adr2;
    std::optional<QString> city;
    std::optional<QString> state;
    QString zip;

    static UserInfo fromJson(const Json &json);
    Json toJson() const;

    static bool planIsAiOnly(const QString &planName);
    // Whether the patient-consent prompt is on.
    bool consentEnabled() const;

    bool operator==(const UserInfo &) const = default;
};

// The profile save form, sent as the text fields of the profile multipart form.
struct SaveUserInfo {
    QString txtProvTitle;
    QString txtProvName;
    QString txtProvSpecialtyId;
    QString txtProvSpecialtyName;
    QString txtPracticeName;
    QString txtProvSign;
    QString txtProvEmail;
    QString txtProvPhone;
    QString txtProvCountryCode;
    QString txtAddress1;
    QString txtAddress2;
    QString txtCity;
    QString txtState;
    QString txtZipcode;

    Json toJson() const;

    bool operator==(const SaveUserInfo &) const = default;
};
