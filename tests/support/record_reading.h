#pragma once

// The helpers of the record tests: reading a record from JSON text and writing it back.

#include "base/common/json_reader.h"

#include <QString>

namespace record_reading {

// Whether f ran without a ReadError (anything else it raises goes on).
template <class F> bool reads(F &&f) {
    try {
        f();
        return true;
    } catch (const ReadError &) {
        return false;
    }
}

inline Json parsed(const QString &text) {
    return json_reader::parse(text.toUtf8());
}

// Whether the record reads from the JSON text.
template <typename Record> bool readable(const QString &text) {
    return reads([&] { Record::fromJson(parsed(text)); });
}

inline QString dumped(const Json &json) {
    return QString::fromStdString(json.dump());
}

} // namespace record_reading
