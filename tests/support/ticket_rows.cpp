/*
 * Builds the JSON of a successful reply and of one support ticket, with the fields that tests vary
 * as parameters and fixed values for the rest.
 */
#include "support/ticket_rows.h"

namespace test_support {

QByteArray acceptedWith(const Json &data) {
    return QByteArray::fromStdString(Json{{"status", "success"}, {"data", data}}.dump());
}

Json listedTicket(int id, const char *priority, int status, int isReply, const char *description) {
    // Ticket 12 alone names an attachment file; the others carry a JSON null there, while
    // attachment_path is the same for all. The status name follows the number: 1 gives Pending, 2
    // gives In Progress, and every other value, not just 3, gives Closed.
    return Json{{"ticket_id", id},
                {"user_name", "Dr Alex Morgan"},
                {"user_email", "a@example.com"},
                {"isread", 0},
                {"user_role", "provider"},
                {"support_type", "Billing"},
                {"priority_type", priority},
                {"issue_description", description},
                {"attachment_file", id == 12 ? Json("scan.png") : Json(nullptr)},
                {"attachment_path", "uploads/scan.png"},
                {"ticket_status", status},
                {"ticket_statusname", status == 1   ? "Pending"
                                      : status == 2 ? "In Progress"
                                                    : "Closed"},
                {"posteddate", "12/14/26 09:05 AM"},
                {"postedtime", "09:05"},
                {"isReply", isReply}};
}

} // namespace test_support
