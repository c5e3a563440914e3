#pragma once

#include <QString>

#include <optional>

// The rules of the program's text fields. Each returns the message to show under the field, or
// nothing when the text is valid. Lengths count the text as typed (UTF-16 units, blanks
// included); no rule trims, and a null text counts as empty.
class Validators {
public:
    // The sign-in e-mail (login ID).
    static std::optional<QString> validateEmailTextField(const QString &value);
    // A password field that only needs something without blanks (sign-in).
    static std::optional<QString> basicPasswordValidation(const QString &value);
    // A new password, checked against its confirmation (or the confirmation against the password).
    static std::optional<QString> validatePasswordTextField(const QString &value, const QString &other);
    // The 5-character one-time code.
    static std::optional<QString> otpValidator(const QString &value);
    // The mobile number without its country code.
    static std::optional<QString> phoneNumberValidation(const QString &value);
    // Name-like fields; label is the field's name as the form shows it.
    static std::optional<QString> validateName(const QString &value, const QString &label,
                                               bool isPractice = false);
    // The template editor's fields: only the template name is required.
    static std::optional<QString> nomralValidate(const QString &value, const QString &label,
                                                 bool isTempalteName = false);
};
