#include "base/common/validators.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Any Unicode white space counts as a blank, not only U+0020: a pasted tab, line break or
// no-break space is as invisible to the provider as a space.
bool containsBlank(const QString &value) {
    for (const QChar c : value) {
        if (c.isSpace())
            return true;
    }
    return false;
}

bool containsAny(const QString &value, QStringView characters) {
    for (const QChar c : value) {
        if (characters.contains(c))
            return true;
    }
    return false;
}

bool containsInRange(const QString &value, char16_t first, char16_t last) {
    for (const QChar c : value) {
        if (c.unicode() >= first && c.unicode() <= last)
            return true;
    }
    return false;
}

// The patterns are matched against the whole text: a plain "$" would also accept a final line
// break.
bool matchesWhole(const QRegularExpression &pattern, const QString &value) {
    return pattern.match(value).hasMatch();
}

const QRegularExpression &emailPattern() {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"([a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,})")));
    return pattern;
}

// A whole decimal number, optionally signed, with blanks around it.
bool readsAsWholeNumber(const QString &value) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(\s*[+-]?[0-9]+\s*)")),
        QRegularExpression::UseUnicodePropertiesOption);
    return matchesWhole(pattern, value);
}

// A decimal number: digits with an optional sign, decimal point and exponent. No blanks, no
// "NaN" or "Infinity".
bool readsAsNumber(const QString &value) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)")));
    return matchesWhole(pattern, value);
}

QString minimumLengthMessage(const QString &label) {
    return label + QStringLiteral(" must contain atleast 2 letters");
}

} // namespace

std::optional<QString> Validators::validateEmailTextField(const QString &value) {
    if (value.isEmpty())
        return QStringLiteral("Login ID cannot be empty");
    if (!matchesWhole(emailPattern(), value))
        return QStringLiteral("Please enter a valid email address");
    if (value.size() > 60)
        return QStringLiteral("Login ID must be less than 60 characters");
    if (value.size() < 8)
        return QStringLiteral("Login ID must contain 8 characters");
    return std::nullopt;
}

std::optional<QString> Validators::basicPasswordValidation(const QString &value) {
    if (value.isEmpty())
        return QStringLiteral("Password can't be empty");
    if (containsBlank(value))
        return QStringLiteral("Password can't contain spaces");
    return std::nullopt;
}

std::optional<QString> Validators::validatePasswordTextField(const QString &value, const QString &other) {
    if (value.isEmpty())
        return QStringLiteral("Password cannot be empty");
    if (containsBlank(value))
        return QStringLiteral("Password cannot contain spaces");
    if (value.size() < 8)
        return QStringLiteral("Password must be at least 8 characters long");
    if (!containsInRange(value, u'A', u'Z'))
        return QStringLiteral("Password must contain at least one uppercase letter");
    if (!containsInRange(value, u'a', u'z'))
        return QStringLiteral("Password must contain at least one lowercase letter");
    if (!containsInRange(value, u'0', u'9'))
        return QStringLiteral("Password must contain at least one digit");
    if (!containsAny(value, u"@$!%*?&"))
        return QStringLiteral("Password must contain at least one special character (@$!%*?&)");
    if (value != other)
        return QStringLiteral("Confirm Password mismatch");
    return std::nullopt;
}

std::optional<QString> Validators::otpValidator(const QString &value) {
    if (value.isEmpty())
        return QStringLiteral("OTP Needs to be filled");
    if (value.size() != 5 || !readsAsWholeNumber(value))
        return QStringLiteral("Enter valid OTP !");
    return std::nullopt;
}

std::optional<QString> Validators::phoneNumberValidation(const QString &value) {
    if (value.isEmpty())
        return QStringLiteral("Mobile Number can't be empty ");
    if (containsBlank(value))
        return QStringLiteral("Phone Number can't contain\n spaces");
    if (value.size() > 15)
        return QStringLiteral("Phone number must be under 15\n digits");
    if (value.size() < 7)
        return QStringLiteral("Phone number must be above 6\n digits");
    if (!readsAsNumber(value))
        return QLatin1Char('"') + value + QStringLiteral("\" is not a valid number");
    return std::nullopt;
}

std::optional<QString> Validators::validateName(const QString &value, const QString &label, bool isPractice) {
    // Curly and straight double quotes, backtick, bar and the listed symbols. Letters of any
    // alphabet, digits, blanks and . , ' - / $ stay allowed.
    static constexpr QStringView forbidden = u"\u201C\u201D\"`|!@#<>?:_~;[]\\=+)(*&^%";
    if (value.isEmpty())
        return label + QStringLiteral(" is required.");
    if (containsAny(value, forbidden))
        return QStringLiteral("Enter a valid ") + label;
    // Characters as the provider typed them: a character outside the basic plane (many a
    // Chinese or Japanese name's) is one, not the two halves it is stored as.
    const qsizetype length = value.size() - std::count_if(value.cbegin(), value.cend(),
                                                          [](QChar c) { return c.isLowSurrogate(); });
    if (!isPractice && length > 50)
        return label + QStringLiteral(" must be under 50 characters");
    if (isPractice && length > 200)
        return label + QStringLiteral(" must be less than 200 characters");
    if (length < 2)
        return minimumLengthMessage(label);
    return std::nullopt;
}

std::optional<QString> Validators::nomralValidate(const QString &value, const QString &label,
                                                  bool isTempalteName) {
    if (value.isEmpty()) {
        if (isTempalteName)
            return QStringLiteral("Please enter a template name.");
        return std::nullopt;
    }
    if (value.size() < 2)
        return minimumLengthMessage(label);
    return std::nullopt;
}
