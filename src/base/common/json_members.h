#pragma once

#include "base/common/json_reader.h"

// A record's members read in the order its reader asks for them: the server sends a row's keys in
// the order the record lists them, so each key is found at the place after the last one instead
// of by a search through the whole row. A key elsewhere is searched for, with the same answer.
namespace json_reader {

class Members {
public:
    // Throws ReadError when the value is not an object.
    explicit Members(const Json &value);
    // The member's value, or null when the key is missing.
    const Json *find(const char *key);

private:
    const Json &mObject;
    Json::const_iterator mNext;
};

// The readers of json_reader.h for one member's value as found, null when the key is missing.
QString textOf(const Json *value, const char *key);
std::optional<QString> optTextOf(const Json *value, const char *key);
QString asTextOf(const Json *value, const QString &fallback);
qint64 integerOf(const Json *value, const char *key);
std::optional<qint64> optIntegerOf(const Json *value, const char *key);
QDateTime dateOf(const Json *value, const char *key);
DateAndTime dateAndTimeOf(const Json *value, const char *key);

} // namespace json_reader
