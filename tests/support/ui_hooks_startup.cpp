// Compiled into every test program: the services and state holders reach the screens through the
// hooks the client installs at start-up, and the tests see them as the client does.
#include "views/shell/widget_ui_hooks.h"

#include <QCoreApplication>

namespace {
void installUiHooks() {
    widget_ui_hooks::install();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(installUiHooks)
