#include "views/onboarding/walk_rules.h"

#include <QRegularExpression>
#include <QUrl>

namespace walk_rules {

namespace {

bool whole(const QRegularExpression &pattern, const QString &text) {
    return pattern.match(text).hasMatch();
}

// Words of ASCII letters joined by one blank each.
const QRegularExpression &namePattern() {
    static const QRegularExpression p(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]+(?:[ ][A-Za-z]+)*")));
    return p;
}

// \w and \d stay ASCII here, as in the browser engines the rules were first written for. The
// first class, once written "\w-\." (a range PCRE2 refuses), means word characters, dots and
// hyphens.
const QRegularExpression &emailPattern() {
    static const QRegularExpression p(
        QRegularExpression::anchoredPattern(QStringLiteral("[\\w.-]+@([\\w-]+\\.)+[\\w-]{2,4}")));
    return p;
}

} // namespace

Message cardNumber(const QString &text) {
    if (text.size() == 16)
        return std::nullopt;
    return QStringLiteral("please enter 16 digit number");
}

Message cvv(const QString &text) {
    static const QRegularExpression p(QRegularExpression::anchoredPattern(QStringLiteral("\\d{3,4}")));
    if (text.isEmpty())
        return QStringLiteral("Required field");
    if (!whole(p, text))
        return QStringLiteral("Invalid format");
    return std::nullopt;
}

Message personName(const QString &text, const QString &empty, const QString &invalid) {
    if (text.isEmpty())
        return empty;
    if (!whole(namePattern(), text))
        return invalid;
    return std::nullopt;
}

Message email(const QString &text, const QString &empty, const QString &invalid) {
    if (text.isEmpty())
        return empty;
    if (!whole(emailPattern(), text))
        return invalid;
    return std::nullopt;
}

Message address(const QString &text) {
    // White space in the Unicode sense, as the rule's first engine read "\s".
    static const QRegularExpression p(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9\\s.,#\"\\-/]{5,100}")),
        QRegularExpression::UseUnicodePropertiesOption);
    if (text.isEmpty())
        return QStringLiteral("Enter address");
    if (!whole(p, text))
        return QStringLiteral("Invalid address format");
    return std::nullopt;
}

Message city(const QString &text) {
    static const QRegularExpression p(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z-]+(?:[ ][A-Za-z]+)*")));
    if (text.isEmpty())
        return QStringLiteral("Enter City Name");
    if (!whole(p, text))
        return QStringLiteral("City name is not valid");
    return std::nullopt;
}

Message zip(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("ZIP code is required");
    if (text.size() > 6)
        return QStringLiteral("Give valid ZIP");
    return std::nullopt;
}

Message accessLink(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("Please provide the EHR access link");
    // Absolute: a scheme and no fragment. A text the parser refuses outright gets the same message.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.hasFragment())
        return QStringLiteral("Please provide valid URL format");
    return std::nullopt;
}

Message required(const QString &text, const QString &empty) {
    if (text.isEmpty())
        return empty;
    return std::nullopt;
}

Message choice(const std::optional<QString> &value, const QString &none) {
    if (!value)
        return none;
    return std::nullopt;
}

} // namespace walk_rules
