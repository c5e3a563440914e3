/*
 * Picks the reply by the action each request names, so one handler can serve a whole screen; the
 * counts and notifications are fixed when it is made.
 */
#include "support/home_replies.h"

namespace test_support {

FakeServer::Handler homeReplies(std::function<QByteArray()> visits, QByteArray counts,
                                QByteArray notifications) {
    return [visits = std::move(visits), counts = std::move(counts), notifications = std::move(notifications)](
               const RecordedRequest &request) -> std::optional<ScriptedReply> {
        const QByteArray action = actionOf(request);
        // `visits` must hold a function: calling an empty one throws std::bad_function_call.
        if (action == "getAppointmentList")
            return ScriptedReply::json(visits());
        if (action == "get_dropdown_counts_2")
            return ScriptedReply::json(counts);
        if (action == "getTicketNotify")
            return ScriptedReply::json(notifications);
        return ScriptedReply::json(R"({"status":"success","data":[]})");
    };
}

} // namespace test_support
