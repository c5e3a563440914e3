#pragma once

// Gives the services and state holders their way to the screens (ui_hooks): messages through the
// window's message host, navigation through the context's navigator, and the file picker's
// dialog. Called once at start-up, before any service runs.
#include "services/server/api_services.h"

namespace widget_ui_hooks {
void install();
// The port through which the API client ends a refused session on screen: every route gives way
// to the sign-in screen, which says why.
ApiServices::SignInPort signInPort();
} // namespace widget_ui_hooks
