#pragma once

#include "base/common/json_reader.h"

#include <QString>

#include <optional>

// A provider's text macro: typing the short text stands for the long text.
class MacrosModel {
public:
    QString long_text;
    QString short_text;
    // None for a macro the server has not stored yet.
    std::optional<qint64> id;

    static MacrosModel fromJson(const Json &row);
    // id, short_text, long_text: the update body of a stored macro.
    Json toJson() const;
    // short_text, long_text: the insert body of a new macro.
    Json toInsetJson() const;

    bool operator==(const MacrosModel &) const = default;
};
