#pragma once

namespace test_support {

// What the home page's app bar is built from besides the fixture's services, for a test that does
// not follow the network: the details and theme holders (as registerSettingsHolders registers
// them), and a network checker whose probes a port of this machine refuses and that reports to a
// session of its own, so the fixture's session and servers see nothing of it and the bar shows
// "offline", as it does before a first probe. Each part is registered only when missing.
void registerAppBarParts();

} // namespace test_support
