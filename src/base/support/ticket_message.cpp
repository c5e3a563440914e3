/*
 * Reads a thread message, checking also the fields it does not keep.
 */
#include "base/support/ticket_message.h"

namespace jr = json_reader;

TicketMessage TicketMessage::fromJson(const Json &row) {
    jr::object(row);
    // Read only for the check; the value is dropped.
    jr::text(row, "ticketid");
    TicketMessage m;
    m.sendername = jr::text(row, "sendername");
    m.message = jr::text(row, "message");
    jr::text(row, "file");
    jr::integer(row, "status");
    m.posteddate = jr::text(row, "posteddate");
    return m;
}
