#pragma once

#include <qcoro/qcorotask.h>

class HiveServices;
class LocalDatas;

namespace independent_threads {
struct Notice;
}

namespace get_it_bindings {
// Gives the services their hooks to the screens, then registers the shared services and state
// holders in their fixed order, awaiting the audio session's set-up and the opening of the store.
// Raises when the store cannot be opened (its lock is held, a box is damaged or cannot be read).
[[nodiscard]] QCoro::Task<> bindings();

// The upload session's report port: shows each notice on the session start-up registered. The
// session is registered after the upload session (the registrations keep their order), so it is
// asked for when a notice comes; a notice before it has nowhere to go.
void reportUploadNotice(const independent_threads::Notice &notice);

// The session and the store start-up registers, or none before they are: the ports of the
// services start-up builds before them (the network checker's session, the session's store).
LocalDatas *registeredSession();
HiveServices *registeredStore();
} // namespace get_it_bindings
