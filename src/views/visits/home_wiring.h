#pragma once

#include "views/visits/home_factories.h"

namespace home_wiring {
// The program's parts of the home screen: the real app bar, list, panels and forms. The one place
// that knows them; the route table hands this set to the home page.
HomeFactories factories();
} // namespace home_wiring
