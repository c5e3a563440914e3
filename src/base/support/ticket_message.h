#pragma once

#include "base/common/json_reader.h"

#include <QString>

// One message of a ticket's thread. posteddate is shown exactly as the server sent it.
class TicketMessage {
public:
    QString sendername;
    QString message;
    QString posteddate;

    // The row must be complete (ticketid, sendername, message, file, status, posteddate) even
    // though only three of its values are kept.
    static TicketMessage fromJson(const Json &row);
};
