/*
 * Turns one server row into a ticket and a ticket back into JSON. Reading replaces the numeric
 * status code with its display text and parses the posting date with the shared pattern, which
 * writing uses again. A row whose date does not parse yields no ticket at all, since the read
 * throws.
 */
#include "base/support/ticket.h"

#include "base/common/record_dates.h"

namespace jr = json_reader;

QString Ticket::statusText(const Json &code) {
    // Only a JSON number can match: 1 gives "Pending", while the string "1" falls through to
    // "Closed".
    if (code.is_number()) {
        if (code == 1)
            return QStringLiteral("Pending");
        if (code == 2)
            return QStringLiteral("Inprogress");
    }
    return QStringLiteral("Closed");
}

Ticket Ticket::fromJson(const Json &row) {
    jr::object(row);
    Ticket t;
    t.ticket_id = jr::asText(row, "ticket_id");
    t.user_name = jr::text(row, "user_name");
    t.user_email = jr::text(row, "user_email");
    t.isread = jr::asText(row, "isread");
    t.user_role = jr::text(row, "user_role");
    // A missing type ends up as empty text, whereas the attachments below stay absent, so callers
    // can tell no attachment from an empty name.
    t.support_type = jr::optText(row, "support_type").value_or(QString());
    t.priority_type = jr::optText(row, "priority_type").value_or(QString());
    t.issue_description = jr::text(row, "issue_description");
    t.attachment_file = jr::optText(row, "attachment_file");
    t.attachment_path = jr::optText(row, "attachment_path");
    t.ticket_status = statusText(jr::any(row, "ticket_status"));
    t.ticket_statusname = jr::text(row, "ticket_statusname");
    const auto posted =
        record_dates::parse(jr::text(row, "posteddate"), QString::fromLatin1(postedDatePattern));
    if (!posted)
        throw ReadError("field \"posteddate\": not a date");
    t.posteddate = *posted;
    t.postedtime = jr::text(row, "postedtime");
    t.isReply = jr::integer(row, "isReply");
    return t;
}

Json Ticket::toJson() const {
    Json out = Json::object();
    out["ticket_id"] = jr::write(ticket_id);
    out["user_name"] = jr::write(user_name);
    out["user_email"] = jr::write(user_email);
    out["isread"] = jr::write(isread);
    out["user_role"] = jr::write(user_role);
    out["support_type"] = jr::write(support_type);
    out["priority_type"] = jr::write(priority_type);
    out["issue_description"] = jr::write(issue_description);
    out["attachment_file"] = jr::write(attachment_file);
    out["attachment_path"] = jr::write(attachment_path);
    // Written as the display text, not as the number the server sent.
    out["ticket_status"] = jr::write(ticket_status);
    out["ticket_statusname"] = jr::write(ticket_statusname);
    out["posteddate"] = jr::write(record_dates::format(posteddate, QString::fromLatin1(postedDatePattern)));
    out["postedtime"] = jr::write(postedtime);
    out["isReply"] = isReply;
    return out;
}
