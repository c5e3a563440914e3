#include "base/support/support_model.h"

#include "base/common/record_dates.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

namespace {
namespace jr = json_reader;

QString textOrFallback(const Json &row, const char *key, const char *fallbackKey) {
    if (jr::any(row, key).is_null())
        return jr::text(row, fallbackKey);
    return jr::text(row, key);
}

QDateTime localDate(const Json &row) {
    const auto parsed = jr::parseIso8601(jr::text(row, "date"));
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

namespace {

// Keeps the newest `limit` of `messages`, in date order (stable: one instant keeps its order).
void keepNewest(QList<SupportModel> &messages, qsizetype limit, qsizetype &dropped) {
    std::stable_sort(messages.begin(), messages.end(),
                     [](const SupportModel &a, const SupportModel &b) { return a.date < b.date; });
    if (messages.size() <= limit)
        return;
    const qsizetype extra = messages.size() - limit;
    messages.remove(0, extra);
    dropped += extra;
}

} // namespace

History readHistory(const QByteArray &body, const char *rowsKey) {
    // The keys a row is read from; any other is skipped unread, so that a row stays small.
    static const std::set<std::string> rowKeys{"sender",  "receiver", "sender_id",       "receiver_id",
                                               "message", "is_read",  "conversation_id", "date"};
    // Keys of the reply itself beyond the rows: its status and message, with room to spare.
    constexpr int maxReplyKeys = 64;
    // Depths as the parser counts them: 0 the reply, 1 its list, 2 a row (3 for a row's keys).
    constexpr int rowDepth = historyDepth - 1;
    History out;
    std::string topKey;
    int replyKeys = 0;
    bool inRows = false;
    qsizetype place = 0;
    const auto leaveOut = [&](const QString &why) {
        // A reply of a million bad rows gets an account of bounded size.
        if (out.leftOut.size() < maxHistoryMessages)
            out.leftOut.append(QStringLiteral("row %1 left out: %2").arg(place).arg(why));
        ++place;
    };
    const Json::parser_callback_t callback = [&](int depth, Json::parse_event_t event, Json &parsed) {
        using Event = Json::parse_event_t;
        switch (event) {
        case Event::key:
            if (depth == 1) {
                topKey = parsed.get<std::string>();
                return topKey == rowsKey || ++replyKeys <= maxReplyKeys;
            }
            return inRows && rowKeys.count(parsed.get<std::string>()) > 0;
        case Event::object_start:
        case Event::array_start:
            if (depth == 0)
                return true;
            if (depth == 1) {
                // Of the reply's values only the rows may be a container.
                inRows = topKey == rowsKey && event == Event::array_start;
                out.listed = out.listed || inRows;
                return inRows;
            }
            // A row's own values are never containers: skipped unread, however deep.
            return depth == rowDepth && inRows;
        case Event::array_end:
            if (depth == 1)
                inRows = false;
            if (depth == rowDepth && inRows) {
                leaveOut(QStringLiteral("not an object"));
                return false;
            }
            return true;
        case Event::object_end:
            if (depth != rowDepth || !inRows)
                return true;
            try {
                // Measured as the UTF-8 it came in, before it is turned into anything.
                const auto text = parsed.find("message");
                if (text != parsed.end() && text->is_string() &&
                    text->get_ref<const std::string &>().size() > size_t(maxMessageBytes))
                    throw ReadError("message larger than " + std::to_string(maxMessageBytes) + " bytes");
                out.messages.append(SupportModel::fromJson(parsed));
                ++place;
                if (out.messages.size() >= 2 * maxHistoryMessages)
                    keepNewest(out.messages, maxHistoryMessages, out.dropped);
            } catch (const std::exception &e) {
                leaveOut(QString::fromUtf8(e.what()));
            }
            // Read: not kept as JSON.
            return false;
        case Event::value:
            if (depth == rowDepth && inRows) {
                leaveOut(QStringLiteral("not an object"));
                return false;
            }
            return true;
        }
        return true;
    };
    try {
        out.envelope = Json::parse(body.constData(), body.constData() + body.size(), callback);
    } catch (const Json::exception &e) {
        throw ReadError(std::string("reply is not JSON: ") + e.what());
    }
    // A list skipped inside the reply leaves its key behind, holding nothing.
    if (out.envelope.is_object())
        for (auto it = out.envelope.begin(); it != out.envelope.end();)
            it = it->is_discarded() ? out.envelope.erase(it) : std::next(it);
    keepNewest(out.messages, maxHistoryMessages, out.dropped);
    return out;
}

} // namespace support_model
