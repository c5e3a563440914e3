#pragma once

#include <qcoro/qcorotask.h>

namespace get_it_bindings {
// Gives the services their hooks to the screens, then registers the shared services and state
// holders in their fixed order, awaiting the audio session's set-up and the opening of the store.
// Raises when the store cannot be opened (its lock is held, a box is damaged or cannot be read).
[[nodiscard]] QCoro::Task<> bindings();
} // namespace get_it_bindings
