#pragma once

// Plain stand-ins for every part of the home screen, for tests of the page itself or of roads
// that only pass through it: each part is a titled box named "<part>StandIn"; the list has no
// state holder and the chat no panel. Change single factories of the set to put fakes or real
// parts in their place.

#include "views/visits/home_factories.h"

namespace test_support {

HomeFactories homeStandIns();

} // namespace test_support
