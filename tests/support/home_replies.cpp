#include "support/home_replies.h"

#include <QUrlQuery>

namespace test_support {

QByteArray actionOf(const RecordedRequest &request) {
    return QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("actionVal")).toUtf8();
}

FakeServer::Handler homeReplies(std::function<QByteArray()> visits, QByteArray counts,
                                QByteArray notifications) {
    return [visits = std::move(visits), counts = std::move(counts), notifications = std::move(notifications)](
               const RecordedRequest &request) -> std::optional<ScriptedReply> {
        const QByteArray action = actionOf(request);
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
