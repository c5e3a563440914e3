/*
 * Converts scribe chat messages between JSON and SupportModel and groups them by day for display.
 * History rows and pushed messages have separate readers, but both turn the date into local time
 * through the same helper, which the sorting and the day labels build on.
 */
#include "Models/scribe_models/support_model.h"

#include "Models/record_dates.h"

#include <algorithm>

namespace {
namespace jr = json_reader;

// Only a null under `key` leads to the fallback; an empty string does not.
QString textOrFallback(const Json &row, const char *key, const char *fallbackKey) {
    if (jr::any(row, key).is_null())
        return jr::text(row, fallbackKey);
    return jr::text(row, key);
}

QDateTime localDate(const Json &row) {
    const auto parsed = jr::parseIso8601(jr::text(row, "date"));
    // Refusing the message here keeps undated ones out of the sort and the day labels.
    if (!parsed)
        throw ReadError("field \"date\": not a date");
    return parsed->toLocalTime();
}
} // namespace

SupportModel SupportModel::fromJson(const Json &row) {
    jr::object(row);
    SupportModel m;
    m.sender = textOrFallback(row, "sender", "sender_id");
    m.receiver = textOrFallback(row, "receiver", "receiver_id");
    m.message = jr::text(row, "message");
    m.is_read = jr::integer(row, "is_read");
    m.conversation_id = jr::integer(row, "conversation_id");
    m.date = localDate(row);
    return m;
}

// Stricter than fromJson: the parties are read from the `_id` keys alone, with no fallback.
SupportModel SupportModel::fromStreamJson(const Json &row) {
    jr::object(row);
    SupportModel m;
    m.sender = jr::text(row, "sender_id");
    m.receiver = jr::text(row, "receiver_id");
    m.message = jr::text(row, "message");
    m.date = localDate(row);
    m.is_read = 1;
    m.conversation_id = 0;
    return m;
}

// Writes the keys that fromJson tries first, so reading the result back needs no fallback.
Json SupportModel::toJson() const {
    Json out = Json::object();
    out["sender"] = jr::write(sender);
    out["receiver"] = jr::write(receiver);
    out["message"] = jr::write(message);
    out["is_read"] = is_read;
    out["conversation_id"] = conversation_id;
    out["date"] = jr::write(jr::writeIso8601(date.toLocalTime()));
    return out;
}

namespace support_model {

GroupedMessages groupMessagesByDate(QList<SupportModel> &messages) {
    // Stable, so messages of the same instant keep the order they came in.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const SupportModel &a, const SupportModel &b) { return a.date < b.date; });
    GroupedMessages groups;
    for (const SupportModel &m : messages) {
        // The local day decides: messages at 23:50 on 1 March and 00:10 on 2 March land in two
        // groups, though only twenty minutes apart.
        const QString label = record_dates::format(m.date.toLocalTime(), u"MMM dd, yyyy");
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == label; });
        if (group == groups.end())
            groups.append({label, {m}});
        else
            group->second.append(m);
    }
    return groups;
}

} // namespace support_model
