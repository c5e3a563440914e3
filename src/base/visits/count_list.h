#pragma once

#include "base/common/json_reader.h"

#include <QList>
#include <QString>

#include <optional>

// The visit-list filters, in the order the status filter offers them. Behaviour goes by the
// filter; its label (which carries its count) is for display only.
enum class VisitFilter { All, Read, Unread, Deleted, Paused, PostedInEhr };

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
    // Every filter, in the order of the status filter.
    static QList<VisitFilter> filters();
    // The filter's label with its count ("Unread (3)").
    QString label(VisitFilter filter) const;

    bool operator==(const CountList &) const = default;
};
