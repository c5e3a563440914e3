#pragma once

#include "base/common/date_and_time.h"

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

// Every record exchanged with the server is read and written through these rules, so that one
// unreadable row is told apart in one place and key order is kept both ways.
using Json = nlohmann::ordered_json;

class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json_reader {

// The object a record is read from; anything else is unreadable.
const Json &object(const Json &value);

// Required JSON string.
QString text(const Json &obj, const char *key);
// JSON string or null; a missing key counts as null.
std::optional<QString> optText(const Json &obj, const char *key);
// Any JSON value as its text form (12 as "12", true as "true"); missing or null give `fallback`.
QString asText(const Json &obj, const char *key, const QString &fallback = QStringLiteral("null"));
// Required JSON integer.
qint64 integer(const Json &obj, const char *key);
// JSON integer or null.
std::optional<qint64> optInteger(const Json &obj, const char *key);
// JSON boolean; missing or null give `fallback`.
bool flag(const Json &obj, const char *key, bool fallback);
// Text form parsed as an ISO-8601 date or date-time.
QDateTime date(const Json &obj, const char *key);
// Kept as it comes; missing gives null.
Json any(const Json &obj, const char *key);
// Like `date`, but a missing key or a null gives no date; a present value must parse.
std::optional<QDateTime> optDate(const Json &obj, const char *key);
// Like `optDate`, kept as the text's date and time (see DateAndTime).
std::optional<DateAndTime> optDateAndTime(const Json &obj, const char *key);
// Like `asText`, but a missing key or a null gives no text.
std::optional<QString> optAsText(const Json &obj, const char *key);
// The value's text form read as a decimal integer (the number 5 and the text "5" alike); missing,
// null or anything that is not a whole decimal number gives none. Never throws on the value.
std::optional<qint64> decimal(const Json &obj, const char *key);
// Required JSON boolean.
bool flag(const Json &obj, const char *key);
// A text read as a decimal integer: optional sign, then digits only.
std::optional<qint64> parseDecimal(const QString &text);

// Text form of one JSON value as the server's clients show it.
QString valueText(const Json &value);

// Writing helpers.
Json write(const QString &value);
Json write(const std::optional<QString> &value);
std::string utf8(const QString &value);
QString fromUtf8(const std::string &value);

// ISO-8601: "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", "T" or blank between date and time, optional
// fraction and zone. Without a zone the time is local.
std::optional<QDateTime> parseIso8601(const QString &text);
// The same read, kept as the text's date and time: a time with a zone or offset in UTC.
std::optional<DateAndTime> parseDateAndTime(const QString &text);
// The date, "T", the time to the millisecond, and "Z" for a time held in UTC.
QString writeIso8601(const QDateTime &value);
QString writeIso8601(const DateAndTime &value);

// The deepest nesting of arrays and objects a reply may have. Every walk over a parsed value
// (copies, repairs, readers, the value's own destructor) recurses once per level: a bound here
// keeps all of them off the end of the stack.
inline constexpr int maxDepth = 64;

// Parses a reply body; throws ReadError when it is not JSON or nests deeper than maxDepth.
Json parse(const QByteArray &body);

} // namespace json_reader
