/*
 * Splits a pattern into tokens and walks them either to read a text or to write one. Reading moves
 * one shared position through the text while each token stores its part in a Fields, and the
 * date-time is built and checked only after the last token has matched and the text is used up.
 * Writing runs the same tokens over a date and a time, so both directions agree on how a pattern
 * is split. No state outlives a call.
 */
#include "base/common/date_patterns.h"

#include <array>
#include <vector>

namespace date_patterns {

namespace {

constexpr std::array<QStringView, 12> shortMonths = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                     u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
constexpr std::array<QStringView, 12> longMonths = {u"January",   u"February", u"March",    u"April",
                                                    u"May",       u"June",     u"July",     u"August",
                                                    u"September", u"October",  u"November", u"December"};

// A run of one letter, or a stretch of plain text. "hh:mm aa" gives h with count 2, the literal
// ":", m with 2, the literal " " and a with 2.
struct Token {
    QChar letter; // null for a literal
    int count = 0;
    QString literal;
};

// A letter listed here also needs a case in readToken, which otherwise refuses the text, and in
// formatParts, which otherwise writes nothing for it.
bool isPatternLetter(QChar c) {
    switch (c.unicode()) {
    case 'y':
    case 'M':
    case 'd':
    case 'H':
    case 'h':
    case 'm':
    case 's':
    case 'S':
    case 'a':
        return true;
    default:
        return false;
    }
}

std::vector<Token> tokenize(QStringView pattern) {
    std::vector<Token> tokens;
    auto appendLiteral = [&tokens](QChar c) {
        if (tokens.empty() || !tokens.back().letter.isNull())
            tokens.push_back(Token{});
        tokens.back().literal.append(c);
    };
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            // '' is one apostrophe, inside or outside a quoted run.
            if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('\'')) {
                appendLiteral(c);
                i += 2;
                continue;
            }
            ++i;
            // A quote that is never closed makes the rest of the pattern literal.
            while (i < pattern.size()) {
                if (pattern[i] == QLatin1Char('\'')) {
                    if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('\'')) {
                        appendLiteral(pattern[i]);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                appendLiteral(pattern[i]);
                ++i;
            }
            continue;
        }
        if (isPatternLetter(c)) {
            qsizetype j = i;
            while (j < pattern.size() && pattern[j] == c)
                ++j;
            tokens.push_back(Token{c, int(j - i), {}});
            i = j;
            continue;
        }
        appendLiteral(c);
        ++i;
    }
    return tokens;
}

QString padded(qint64 value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Reads between `minDigits` and `maxDigits` ASCII digits at `pos`.
std::optional<int> readNumber(QStringView text, qsizetype &pos, int minDigits, int maxDigits) {
    int value = 0;
    int digits = 0;
    // Takes as many digits as allowed, so "930" against HHmm reads 93 as the hour and is refused;
    // 9 is not tried. On failure pos may already have moved, which does not matter because parse
    // gives up at once.
    while (digits < maxDigits && pos < text.size() && text[pos] >= QLatin1Char('0') &&
           text[pos] <= QLatin1Char('9')) {
        value = value * 10 + (text[pos].unicode() - '0');
        ++pos;
        ++digits;
    }
    if (digits < minDigits)
        return std::nullopt;
    return value;
}

// The longest month name at `pos`, without regard to letter case; 1 to 12.
std::optional<int> readMonthName(QStringView text, qsizetype &pos, bool preferLong) {
    const auto tryNames = [&](const std::array<QStringView, 12> &names) -> std::optional<int> {
        for (int m = 0; m < 12; ++m) {
            const QStringView name = names[m];
            if (text.mid(pos).startsWith(name, Qt::CaseInsensitive)) {
                pos += name.size();
                return m + 1;
            }
        }
        return std::nullopt;
    };
    // The long names go first, since "March" also starts with "Mar" and would leave "ch" unread.
    // An abbreviation is still accepted for MMMM.
    if (preferLong) {
        if (auto m = tryNames(longMonths))
            return m;
    }
    return tryNames(shortMonths);
}

// What has been read so far, starting from the values used for fields the pattern leaves out. The
// hours start at -1 so that parse can tell an hour of 0 from none.
struct Fields {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour24 = -1;
    int hour12 = -1;
    int minute = 0;
    int second = 0;
    int msec = 0;
    int pm = -1; // -1 no marker, 0 AM, 1 PM
    bool hasTime = false;
};

// Matches one token at pos, moves pos past it and stores the value. Ranges are checked here field
// by field; whether day, month and year fit together is left to parse.
bool readToken(const Token &t, QStringView text, qsizetype &pos, Fields &f) {
    if (t.letter.isNull()) {
        if (!text.mid(pos).startsWith(t.literal))
            return false;
        pos += t.literal.size();
        return true;
    }
    std::optional<int> n;
    switch (t.letter.unicode()) {
    case 'y':
        if (t.count == 2) {
            // Exactly two digits: "2024" against a final yy gives 2020 and leaves "24", which the
            // end check in parse refuses.
            n = readNumber(text, pos, 2, 2);
            if (!n)
                return false;
            f.year = 2000 + *n;
        } else {
            n = readNumber(text, pos, t.count >= 3 ? t.count : 1, qMax(4, t.count));
            if (!n)
                return false;
            f.year = *n;
        }
        return true;
    case 'M':
        n = t.count >= 3 ? readMonthName(text, pos, t.count >= 4) : readNumber(text, pos, 1, 2);
        if (!n || *n < 1 || *n > 12)
            return false;
        f.month = *n;
        return true;
    case 'd':
        n = readNumber(text, pos, 1, 2);
        if (!n || *n < 1 || *n > 31)
            return false;
        f.day = *n;
        return true;
    case 'H':
        n = readNumber(text, pos, 1, 2);
        if (!n || *n > 23)
            return false;
        f.hour24 = *n;
        f.hasTime = true;
        return true;
    case 'h':
        n = readNumber(text, pos, 1, 2);
        if (!n || *n < 1 || *n > 12)
            return false;
        f.hour12 = *n;
        f.hasTime = true;
        return true;
    case 'm':
        n = readNumber(text, pos, 1, 2);
        if (!n || *n > 59)
            return false;
        f.minute = *n;
        f.hasTime = true;
        return true;
    case 's':
        n = readNumber(text, pos, 1, 2);
        if (!n || *n > 59)
            return false;
        f.second = *n;
        f.hasTime = true;
        return true;
    case 'S': {
        const qsizetype start = pos;
        n = readNumber(text, pos, 1, t.count);
        if (!n)
            return false;
        // Scale the fraction to milliseconds.
        qint64 value = *n;
        // The digits count as a decimal fraction: "5" becomes 500 and "05" becomes 50. Digits
        // beyond the third are cut off, so "1239" gives 123.
        for (qsizetype digits = pos - start; digits < 3; ++digits)
            value *= 10;
        for (qsizetype digits = pos - start; digits > 3; --digits)
            value /= 10;
        f.msec = int(value);
        f.hasTime = true;
        return true;
    }
    case 'a':
        if (text.mid(pos).startsWith(u"AM", Qt::CaseInsensitive))
            f.pm = 0;
        else if (text.mid(pos).startsWith(u"PM", Qt::CaseInsensitive))
            f.pm = 1;
        else
            return false;
        pos += 2;
        f.hasTime = true;
        return true;
    default:
        return false;
    }
}

QString formatParts(QDate date, QTime time, QStringView pattern) {
    QString out;
    for (const Token &t : tokenize(pattern)) {
        if (t.letter.isNull()) {
            out += t.literal;
            continue;
        }
        switch (t.letter.unicode()) {
        case 'y':
            out += t.count == 2 ? padded(((date.year() % 100) + 100) % 100, 2) : padded(date.year(), t.count);
            break;
        case 'M':
            if (t.count >= 4)
                out += longMonths[date.month() - 1];
            else if (t.count == 3)
                out += shortMonths[date.month() - 1];
            else
                out += padded(date.month(), t.count);
            break;
        case 'd':
            out += padded(date.day(), t.count);
            break;
        case 'H':
            out += padded(time.hour(), t.count);
            break;
        case 'h': {
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            const int h = time.hour() % 12;
            out += padded(h == 0 ? 12 : h, t.count);
            break;
        }
        case 'm':
            out += padded(time.minute(), t.count);
            break;
        case 's':
            out += padded(time.second(), t.count);
            break;
        case 'S': {
            // The fraction starts from three digits and is cut, not rounded: 987 ms gives "98" for
            // SS, and 7 ms gives "00700" for SSSSS.
            QString fraction = padded(time.msec(), 3);
            while (fraction.size() < t.count)
                fraction += QLatin1Char('0');
            out += fraction.left(t.count);
            break;
        }
        case 'a':
            out += time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            break;
        default:
            break;
        }
    }
    return out;
}

} // namespace

std::optional<QDateTime> parse(QStringView text, QStringView pattern) {
    Fields f;
    qsizetype pos = 0;
    for (const Token &t : tokenize(pattern)) {
        if (!readToken(t, text, pos, f))
            return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    // Catches what the single ranges let through, such as February 30.
    const QDate date(f.year, f.month, f.day);
    if (!date.isValid())
        return std::nullopt;
    // A clock change can skip midnight, so startOfDay is asked for the first moment the day really
    // has.
    if (!f.hasTime)
        return date.startOfDay();
    // A 24-hour field wins over a 12-hour one and ignores the marker. Otherwise 12 AM gives 12 %
    // 12 = 0 and 12 PM gives 0 + 12 = 12; without a marker the hour counts as morning.
    int hour = 0;
    if (f.hour24 >= 0)
        hour = f.hour24;
    else if (f.hour12 >= 0)
        hour = f.hour12 % 12 + (f.pm == 1 ? 12 : 0);
    const QTime time(hour, f.minute, f.second, f.msec);
    if (!time.isValid())
        return std::nullopt;
    const QDateTime value(date, time);
    if (!value.isValid())
        return std::nullopt; // a local time skipped by a clock change
    return value;
}

// Goes through parse, so a time in the pattern must match and be valid too, even though it is then
// dropped.
std::optional<QDate> parseDate(QStringView text, QStringView pattern) {
    const auto value = parse(text, pattern);
    if (!value)
        return std::nullopt;
    return value->date();
}

QString format(const QDateTime &value, QStringView pattern) {
    // An invalid date has month 0, which would index before the start of the month names in
    // formatParts.
    if (!value.isValid())
        return {};
    return formatParts(value.date(), value.time(), pattern);
}

QString format(QDate date, QStringView pattern) {
    if (!date.isValid())
        return {};
    // Time letters in the pattern show midnight, so hh:mm aa gives "12:00 AM".
    return formatParts(date, QTime(0, 0), pattern);
}

QString format(QTime time, QStringView pattern) {
    if (!time.isValid())
        return {};
    return formatParts(QDate(1970, 1, 1), time, pattern);
}

} // namespace date_patterns
