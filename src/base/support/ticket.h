#pragma once

#include "base/common/json_reader.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One support ticket of the provider.
class Ticket {
public:
    QString ticket_id = QStringLiteral("null");
    QString user_name;
    QString user_email;
    QString isread = QStringLiteral("null");
    QString user_role;
    QString support_type;
    QString priority_type;
    QString issue_description;
    std::optional<QString> attachment_file;
    std::optional<QString> attachment_path;
    // "Pending", "Inprogress" or "Closed".
    QString ticket_status = QStringLiteral("Closed");
    QString ticket_statusname;
    // Local time.
    QDateTime posteddate;
    QString postedtime;
    qint64 isReply = 0;

    // The server's pattern of posteddate.
    static constexpr const char *postedDatePattern = "MM/dd/yy hh:mm aa";

    static Ticket fromJson(const Json &row);
    // posteddate goes back in the pattern it came in.
    Json toJson() const;

    // The status text of the server's status code: 1 pending, 2 in progress, anything else closed.
    static QString statusText(const Json &code);
};
