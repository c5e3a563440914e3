#pragma once

#include "Models/json_reader.h"

#include <optional>

// The per-filter visit counts for the date the list shows (or for all dates).
struct CountList {
    qint64 read_count = 0;
    qint64 unread_count = 0;
    qint64 ehr_posted_count = 0;
    qint64 inactive_count = 0;
    qint64 paused_status = 0;

    // Never fails: a missing or non-numeric count makes all five 0.
    static CountList fromJson(const Json &json);
    // None when any count is missing or not a number, so that a caller can keep the counts it had
    // instead of showing zeros for an unreadable reply.
    static std::optional<CountList> tryFromJson(const Json &json);
    // The filter labels keyed by filter: all, read, unread, deleted, paused, "posted in ehr".
    Json toJson() const;

    bool operator==(const CountList &) const = default;
};
