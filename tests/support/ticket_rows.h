#pragma once

// Support tickets as the server lists them, for the tests that show the support pages.

#include "base/common/json_reader.h"

#include <QByteArray>

namespace test_support {

// A reply that says success and carries `data`.
QByteArray acceptedWith(const Json &data);

// One ticket of the list; status 1 pending, 2 in progress, 3 closed. Ticket 12 has a picture
// attached.
Json listedTicket(int id, const char *priority, int status, int isReply, const char *description);

} // namespace test_support
