#pragma once

// The server side of a home screen on screen: the day's visits, their counts and the
// notifications, for tests that look at the home as the provider sees it.

#include "support/fake_server.h"

#include <QByteArray>

#include <functional>

namespace test_support {

// Answers the visit list (built when asked, so that it is of the day), its counts and the
// notifications with the given bodies, and every other action with an empty success.
FakeServer::Handler homeReplies(std::function<QByteArray()> visits, QByteArray counts,
                                QByteArray notifications);

} // namespace test_support
