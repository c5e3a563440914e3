/*
 * Reads the visit counts from a reply and turns them into the labels of the list's filters.
 * Reading is all or nothing, and the labels are computed on demand from the stored counts.
 */
#include "base/visits/count_list.h"

#include <QString>

using namespace json_reader;

std::optional<CountList> CountList::tryFromJson(const Json &json) {
    if (!json.is_object())
        return std::nullopt;
    const auto read = decimal(json, "read_count");
    const auto unread = decimal(json, "unread_count");
    const auto posted = decimal(json, "ehr_posted_count");
    const auto inactive = decimal(json, "inactive_count");
    const auto paused = decimal(json, "paused_status");
    // One unreadable count rejects the whole set, so the labels never mix real counts with
    // defaults.
    if (!read || !unread || !posted || !inactive || !paused)
        return std::nullopt;
    return CountList{*read, *unread, *posted, *inactive, *paused};
}

// Hides a failed read behind a default record; use tryFromJson where the difference matters.
CountList CountList::fromJson(const Json &json) {
    return tryFromJson(json).value_or(CountList{});
}

// Writes finished labels, not the counts under the keys that tryFromJson reads.
Json CountList::toJson() const {
    Json j = Json::object();
    j["all"] = utf8(label(VisitFilter::All));
    j["read"] = utf8(label(VisitFilter::Read));
    j["unread"] = utf8(label(VisitFilter::Unread));
    j["deleted"] = utf8(label(VisitFilter::Deleted));
    j["paused"] = utf8(label(VisitFilter::Paused));
    j["posted in ehr"] = utf8(label(VisitFilter::PostedInEhr));
    return j;
}

QList<VisitFilter> CountList::filters() {
    return {VisitFilter::All,     VisitFilter::Read,   VisitFilter::Unread,
            VisitFilter::Deleted, VisitFilter::Paused, VisitFilter::PostedInEhr};
}

QString CountList::label(VisitFilter filter) const {
    const auto labelled = [](const char *name, qint64 count) {
        return QString::fromLatin1(name) + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
    };
    switch (filter) {
    case VisitFilter::All:
        // Deleted and posted visits are not added: 3 read, 2 unread and 1 paused give "All (6)".
        return labelled("All", read_count + unread_count + paused_status);
    case VisitFilter::Read:
        return labelled("Read", read_count);
    case VisitFilter::Unread:
        return labelled("Unread", unread_count);
    case VisitFilter::Deleted:
        return labelled("Deleted", inactive_count);
    case VisitFilter::Paused:
        return labelled("Paused", paused_status);
    case VisitFilter::PostedInEhr:
        return labelled("Posted in EHR", ehr_posted_count);
    }
    return QString();
}
