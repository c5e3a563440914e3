/*
 * Reads the five visit counts from a reply, all or nothing, and writes them out as filter labels.
 */
#include "Models/count_list_model.h"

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
    // A count of 0 passes, since this tests whether each value was read and not its size.
    if (!read || !unread || !posted || !inactive || !paused)
        return std::nullopt;
    return CountList{*read, *unread, *posted, *inactive, *paused};
}

// Callers cannot tell an unreadable reply from five real zeros here; tryFromJson keeps them apart.
CountList CountList::fromJson(const Json &json) {
    return tryFromJson(json).value_or(CountList{});
}

Json CountList::toJson() const {
    const auto label = [](const char *name, qint64 count) {
        return utf8(QString::fromLatin1(name) + QStringLiteral(" (") + QString::number(count) +
                    QLatin1Char(')'));
    };
    Json j = Json::object();
    // With 3 read, 2 unread and 1 paused this gives "All (6)"; deleted and posted visits are not
    // added in.
    j["all"] = label("All", read_count + unread_count + paused_status);
    j["read"] = label("Read", read_count);
    j["unread"] = label("Unread", unread_count);
    j["deleted"] = label("Deleted", inactive_count);
    j["paused"] = label("Paused", paused_status);
    j["posted in ehr"] = label("Posted in EHR", ehr_posted_count);
    return j;
}
