/*
 * Holds the one process-wide registry, built on the first call.
 */
#include "services/common/service_locator.h"

namespace get_it_bindings {
ServiceLocator &getIt() {
    static ServiceLocator locator;
    return locator;
}
} // namespace get_it_bindings
