#pragma once

#include <QString>

#include <optional>

// The field rules of the walk-through's forms. Each gives the message to show, or none when the
// value is valid. Patterns match the whole text as typed, case-sensitive, without trimming.
namespace walk_rules {

using Message = std::optional<QString>;

// Payment form.
Message cardNumber(const QString &text);
Message cvv(const QString &text);
// Letters, with single blanks between words; `empty` is the message for no text.
Message personName(const QString &text, const QString &empty,
                   const QString &invalid = QStringLiteral("Invalid format"));
Message email(const QString &text, const QString &empty, const QString &invalid);
Message address(const QString &text);
Message city(const QString &text);
Message zip(const QString &text);

// EHR information.
Message accessLink(const QString &text);
Message required(const QString &text, const QString &empty);

// A choice that must be made.
Message choice(const std::optional<QString> &value, const QString &none);

// The fixed messages of the choices.
inline const QString monthMissing = QStringLiteral("Required field shouldn\"t be empty");
inline const QString yearMissing = QStringLiteral("Select year");
inline const QString stateMissing = QStringLiteral("Select State");
inline const QString ehrMissing = QStringLiteral("Please select your EHR system");

} // namespace walk_rules
