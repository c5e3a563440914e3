#pragma once

namespace home_wiring {
// Puts the real app bar, list, panels and forms into the home screen's slots.
void install();
} // namespace home_wiring
