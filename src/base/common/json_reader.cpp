/*
 * Turns JSON members into checked Qt values and back, and throws ReadError when a required member
 * is missing or a value has the wrong kind. The functions that take an object and a key look the
 * member up and mostly hand the pointer to the matching reader for one value, which callers of
 * Members use directly, so both ways obey the same rules. Dates are first read by fixed positions
 * and go to a regular expression only when that does not recognise the form. parse() measures the
 * nesting of a reply before it lets the JSON library build anything.
 */
#include "base/common/json_reader.h"

#include "base/common/json_members.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace json_reader {

namespace {
// Does not return, so the readers below may use a pointer right after checking it with this call.
[[noreturn]] void fail(const char *key, const char *what) {
    throw ReadError(std::string("field \"") + key + "\": " + what);
}

// Null means the key is absent; a member holding null gives a pointer to a null value, and callers
// that treat the two alike test both. The pointer leads into obj and is good only as long as obj
// stays unchanged.
const Json *find(const Json &obj, const char *key) {
    if (!obj.is_object())
        throw ReadError("record is not a JSON object");
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}
} // namespace

// Returns the same reference it was given, so it can check a value inside an initialiser without a
// copy.
const Json &object(const Json &value) {
    if (!value.is_object())
        throw ReadError("record is not a JSON object");
    return value;
}

std::string utf8(const QString &value) {
    return value.toStdString();
}
QString fromUtf8(const std::string &value) {
    return QString::fromStdString(value);
}

// Takes no copy, so the value must outlive this object. mObject has to be declared before mNext in
// the class, because mNext is set from it.
Members::Members(const Json &value) : mObject(object(value)), mNext(mObject.cbegin()) {}

const Json *Members::find(const char *key) {
    // With the keys a, b, c asked for in that order, each call matches here and moves on by one,
    // with no search.
    if (mNext != mObject.cend() && mNext.key() == key)
        return &*mNext++;
    auto it = mObject.find(key);
    if (it == mObject.cend())
        return nullptr;
    // Moves on from the key just found, so a reader that skips members is back in step at once. A
    // missing key returns earlier and leaves mNext alone: asked for a, x, b, only x costs a
    // search.
    mNext = std::next(it);
    return &*it;
}

QString textOf(const Json *v, const char *key) {
    if (!v)
        fail(key, "missing");
    if (!v->is_string())
        fail(key, "not a text");
    return fromUtf8(v->get_ref<const std::string &>());
}

// Missing and null both give nothing, but a value of another kind still throws instead of passing
// for absent.
std::optional<QString> optTextOf(const Json *v, const char *key) {
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_string())
        fail(key, "not a text");
    return fromUtf8(v->get_ref<const std::string &>());
}

QString asTextOf(const Json *v, const QString &fallback) {
    if (!v || v->is_null())
        return fallback;
    return valueText(*v);
}

qint64 integerOf(const Json *v, const char *key) {
    if (!v)
        fail(key, "missing");
    // The test goes by how the number was written: 3.0 is held as a float and refused, although
    // its value is whole.
    if (!v->is_number_integer())
        fail(key, "not an integer");
    return v->get<qint64>();
}

std::optional<qint64> optIntegerOf(const Json *v, const char *key) {
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_number_integer())
        fail(key, "not an integer");
    return v->get<qint64>();
}

QString text(const Json &obj, const char *key) {
    return textOf(find(obj, key), key);
}

std::optional<QString> optText(const Json &obj, const char *key) {
    return optTextOf(find(obj, key), key);
}

QString valueText(const Json &value) {
    if (value.is_null())
        return QStringLiteral("null");
    // A text is taken as it is, because dump() would add quotes and escapes. Other values get
    // their JSON form, so 12 gives "12" and true gives "true".
    if (value.is_string())
        return fromUtf8(value.get_ref<const std::string &>());
    return fromUtf8(value.dump());
}

QString asText(const Json &obj, const char *key, const QString &fallback) {
    return asTextOf(find(obj, key), fallback);
}

qint64 integer(const Json &obj, const char *key) {
    return integerOf(find(obj, key), key);
}

std::optional<qint64> optInteger(const Json &obj, const char *key) {
    return optIntegerOf(find(obj, key), key);
}

bool flag(const Json &obj, const char *key, bool fallback) {
    const Json *v = find(obj, key);
    // Here null counts as missing and takes the fallback; the flag() without a fallback refuses
    // null as not a flag.
    if (!v || v->is_null())
        return fallback;
    if (!v->is_boolean())
        fail(key, "not a flag");
    return v->get<bool>();
}

// Returns a copy, which stays good after obj is gone. A missing key and a null value look the same
// in the answer.
Json any(const Json &obj, const char *key) {
    const Json *v = find(obj, key);
    return v ? *v : Json();
}

Json write(const QString &value) {
    return Json(utf8(value));
}
// No value is written as JSON null, which the optional readers turn back into no value.
Json write(const std::optional<QString> &value) {
    return value ? Json(utf8(*value)) : Json();
}

std::optional<QString> optAsText(const Json &obj, const char *key) {
    const Json *v = find(obj, key);
    if (!v || v->is_null())
        return std::nullopt;
    return valueText(*v);
}

bool flag(const Json &obj, const char *key) {
    const Json *v = find(obj, key);
    if (!v)
        fail(key, "missing");
    if (!v->is_boolean())
        fail(key, "not a flag");
    return v->get<bool>();
}

// Accepts one optional sign and then ASCII digits only. An empty text or a lone sign stops at the
// size test.
std::optional<qint64> parseDecimal(const QString &text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    if (i == text.size())
        return std::nullopt;
    // Needed because toLongLong() ignores blanks around a number, so " 12" would pass without this
    // loop.
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // The digits are right but the number may not fit: 9223372036854775808 is one too large and
    // gives nothing.
    if (!ok)
        return std::nullopt;
    return value;
}

// Takes 12 and "12" alike, as both become the same text. A value such as 1.5 or true gives nothing
// instead of throwing.
std::optional<qint64> decimal(const Json &obj, const char *key) {
    const Json *v = find(obj, key);
    if (!v || v->is_null())
        return std::nullopt;
    return parseDecimal(valueText(*v));
}

namespace {
// The forms the server writes, read by position without the pattern, which costs far more per
// row: "yyyy-MM-dd", or that with "T" or a blank, "HH:mm:ss", an optional fraction and an optional
// zone ("Z", or an offset of hours and optional minutes, a blank allowed before it). Read from the
// text as it is, UTF-16 or the reply's own UTF-8; any other text goes by the pattern.
char16_t unitOf(QChar c) {
    return c.unicode();
}
// Every byte of a multibyte UTF-8 character is 0x80 or above, so none can be mistaken for a digit
// or a separator.
char16_t unitOf(char c) {
    return char16_t(static_cast<unsigned char>(c));
}

// Does no bounds check, nor do the two helpers below; the caller must know that the positions lie
// inside the text.
template <typename Text> bool isDigitAt(const Text &text, qsizetype at) {
    const char16_t c = unitOf(text[at]);
    return c >= u'0' && c <= u'9';
}

// Returns -1 when a character is no digit, which cannot clash with a real value: "07" gives 7 and
// "0x" gives -1.
template <typename Text> int digitsAt(const Text &text, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (!isDigitAt(text, i))
            return -1;
        value = value * 10 + int(unitOf(text[i]) - u'0');
    }
    return value;
}

template <typename Text> bool charAt(const Text &text, qsizetype at, char16_t expected) {
    return unitOf(text[at]) == expected;
}

// None when the text is not in one of these forms; an empty answer for a form whose date or time
// does not exist. Gives what the pattern gives for the same text.
template <typename Text> std::optional<std::optional<DateAndTime>> byPosition(const Text &text) {
    const qsizetype size = qsizetype(text.size());
    // The sizes admitted make the fixed positions readable: 10 characters for a date, at least 19
    // for a date with time. "2024-05-01T10:30" has 16 and is left to the pattern.
    if (size < 10 || (size > 10 && size < 19) || !charAt(text, 4, u'-') || !charAt(text, 7, u'-'))
        return std::nullopt;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return std::nullopt;
    int hour = 0, minute = 0, second = 0, msec = 0;
    // Minutes east of UTC, when the text names a zone.
    std::optional<int> offset;
    if (size > 10) {
        if ((!charAt(text, 10, u' ') && !charAt(text, 10, u'T')) || !charAt(text, 13, u':') ||
            !charAt(text, 16, u':'))
            return std::nullopt;
        hour = digitsAt(text, 11, 2);
        minute = digitsAt(text, 14, 2);
        second = digitsAt(text, 17, 2);
        if (hour < 0 || minute < 0 || second < 0)
            return std::nullopt;
        qsizetype at = 19;
        if (at < size && (charAt(text, at, u'.') || charAt(text, at, u','))) {
            const qsizetype from = ++at;
            // Runs over all digits of the fraction, though just three are used, so that the zone
            // is looked for after the last one: .1234 gives 123.
            while (at < size && isDigitAt(text, at))
                ++at;
            if (at == from)
                return std::nullopt;
            // Milliseconds from the first three digits, short ones padded: ".5" is 500.
            for (qsizetype i = from; i < from + 3; ++i)
                msec = msec * 10 + (i < at ? int(unitOf(text[i]) - u'0') : 0);
        }
        // A blank with nothing after it passes as well, as it does with the pattern, which sees
        // the text trimmed.
        if (at < size && charAt(text, at, u' '))
            ++at;
        if (at < size) {
            if (charAt(text, at, u'Z') || charAt(text, at, u'z')) {
                offset = 0;
                ++at;
            } else if (charAt(text, at, u'+') || charAt(text, at, u'-')) {
                const int sign = charAt(text, at, u'-') ? -1 : 1;
                // A sign needs two digits of hours after it, so this test must come before
                // digitsAt() reads them.
                if (at + 3 > size)
                    return std::nullopt;
                const int hours = digitsAt(text, at + 1, 2);
                if (hours < 0)
                    return std::nullopt;
                at += 3;
                int minutes = 0;
                // Minutes after a colon, or straight after the hours.
                const bool colon = at < size && charAt(text, at, u':');
                // For +05 nothing is left and the minutes stay 0; +0530 and +05:30 both give 30.
                // In +05:3 the size test yields -1, and the form is turned down.
                if (colon || at < size) {
                    at += colon ? 1 : 0;
                    minutes = at + 2 <= size ? digitsAt(text, at, 2) : -1;
                    if (minutes < 0)
                        return std::nullopt;
                    at += 2;
                }
                // The sign covers hours and minutes together: -05:30 gives -330, not -270.
                offset = sign * (hours * 60 + minutes);
            } else {
                return std::nullopt;
            }
        }
        // Characters left over mean that this is not one of the forms, so the pattern decides.
        if (at != size)
            return std::nullopt;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    // The typed empty value fills the outer optional and leaves the inner one empty. For
    // 2024-02-30 that tells the caller the form was recognised and the answer is no; a plain
    // nullopt would send it on to the pattern for nothing.
    if (!date.isValid() || !time.isValid())
        return std::optional<DateAndTime>();
    if (!offset)
        return std::optional<DateAndTime>(DateAndTime(date, time));
    // An offset of zero is treated like Z. Any other is subtracted to reach UTC: 10:00 with +02:00
    // has the offset 120, so 7200 seconds come off and 08:00 is held.
    if (*offset == 0)
        return std::optional<DateAndTime>(DateAndTime(date, time, true));
    // A time with an offset is held in UTC, as the server's clients do.
    return std::optional<DateAndTime>(DateAndTime(QDateTime(date, time, Qt::UTC).addSecs(-*offset * 60)));
}
} // namespace

std::optional<DateAndTime> parseDateAndTime(const QString &input) {
    if (const auto quick = byPosition(QStringView(input)))
        return *quick;
    // Built once and kept, since compiling it is costly. Beyond the quick forms it takes times
    // without seconds or minutes and times without colons: T10 and T1030 both match.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"((\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?)"
                       R"( ?(Z|z|[+-]\d{2}(?::?\d{2})?)?)?)")));
    // Blanks around the text are dropped, and the anchors make the whole remainder match, so
    // trailing characters are refused.
    const auto m = pattern.match(input.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!day.isValid())
        return std::nullopt;
    // A group that took no part in the match is captured as empty, which leaves that part of the
    // time at zero.
    int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    int msec = 0;
    // Padding with two zeros and cutting to three digits gives milliseconds: "5" becomes "500",
    // and "1234" becomes "123".
    if (!m.captured(7).isEmpty())
        msec = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    // Without a zone the time is kept as a wall-clock time, not marked as UTC.
    if (zone.isEmpty())
        return DateAndTime(day, time);
    if (zone == QLatin1String("Z") || zone == QLatin1String("z"))
        return DateAndTime(day, time, true);
    // Sign and colon are removed so that all offset forms read alike: +05:30 becomes 0530, thus
    // 330 minutes, and 10:00 is held as 04:30 UTC.
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int offsetMinutes = digits.left(2).toInt() * 60 + (digits.size() > 2 ? digits.mid(2).toInt() : 0);
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    // A time with an offset is held in UTC, as the server's clients do.
    return DateAndTime(QDateTime(day, time, Qt::UTC).addSecs(-sign * offsetMinutes * 60));
}

std::optional<QDateTime> parseIso8601(const QString &input) {
    const auto parsed = parseDateAndTime(input);
    if (!parsed)
        return std::nullopt;
    return parsed->toDateTime();
}

namespace {
// A present value's date; throws when it is none.
DateAndTime dateAndTimeOf(const Json &value, const char *key) {
    // The server's own forms straight from the reply's bytes; anything else through the text.
    if (value.is_string()) {
        // Reads the stored string in place, without making a QString. An answer with an empty
        // inside is final: the form was right but the day or time does not exist.
        if (const auto quick = byPosition(value.get_ref<const std::string &>())) {
            if (!*quick)
                fail(key, "not a date");
            return **quick;
        }
    }
    // Values that are no text come here too: the number 2024 becomes "2024", matches no form and
    // throws.
    const auto parsed = parseDateAndTime(valueText(value));
    if (!parsed)
        fail(key, "not a date");
    return *parsed;
}

} // namespace

QDateTime dateOf(const Json *v, const char *key) {
    // Missing or null is read as the text "null", which is no date.
    if (!v || v->is_null())
        fail(key, "not a date");
    return dateAndTimeOf(*v, key).toDateTime();
}

DateAndTime dateAndTimeOf(const Json *v, const char *key) {
    if (!v || v->is_null())
        fail(key, "not a date");
    // Passing the value and not the pointer picks the overload above for a present value, so this
    // does not call itself.
    return dateAndTimeOf(*v, key);
}

QDateTime date(const Json &obj, const char *key) {
    return dateOf(find(obj, key), key);
}

std::optional<QDateTime> optDate(const Json &obj, const char *key) {
    const Json *v = find(obj, key);
    // Only an absent or null member gives nothing; a malformed date still throws.
    if (!v || v->is_null())
        return std::nullopt;
    return dateAndTimeOf(*v, key).toDateTime();
}

std::optional<DateAndTime> optDateAndTime(const Json &obj, const char *key) {
    const Json *v = find(obj, key);
    if (!v || v->is_null())
        return std::nullopt;
    return dateAndTimeOf(*v, key);
}

QString writeIso8601(const QDateTime &value) {
    QString out = value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Z is added for UTC alone. A text without it is read back by parseDateAndTime() as a
    // wall-clock time.
    if (value.timeSpec() == Qt::UTC)
        out += QLatin1Char('Z');
    return out;
}

QString writeIso8601(const DateAndTime &value) {
    if (!value.date.isValid() || !value.time.isValid())
        return writeIso8601(value.toDateTime());
    // Written as held, with no zone lookup: a wall-clock time the clocks skip is kept too.
    QString out = value.date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') +
                  value.time.toString(QStringLiteral("HH:mm:ss.zzz"));
    if (value.utc)
        out += QLatin1Char('Z');
    return out;
}

namespace {
// The nesting depth of a JSON text, counted over its brackets outside strings, without building
// anything; stops counting once past `limit`. A text that is not JSON gets some number, and the
// parser rejects it anyway.
int nestingDepth(const QByteArray &text, int limit) {
    // Traced on {"a":[1]}: the brace makes depth 1, the bracket 2, and the closers bring it back
    // to 0, so the answer is 2.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the character after a backslash, so an escaped quote does not end the string
            // and brackets after it are not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            deepest = std::max(deepest, ++depth);
            // Stops at limit + 1, which is enough for the caller's comparison and spares the rest
            // of a long text.
            if (deepest > limit)
                return deepest;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}
} // namespace

Json parse(const QByteArray &body) {
    // Checked first because the library would otherwise build the tree however deep it goes.
    // Exactly maxDepth levels pass, the same bound that parseListed() keeps.
    if (nestingDepth(body, maxDepth) > maxDepth)
        throw ReadError("reply nests deeper than " + std::to_string(maxDepth) + " levels");
    // The library's exceptions are turned into ReadError, so callers have one type to catch for
    // bad replies and bad members alike.
    try {
        return Json::parse(body.constData(), body.constData() + body.size());
    } catch (const Json::exception &e) {
        throw ReadError(std::string("reply is not JSON: ") + e.what());
    }
}

} // namespace json_reader
