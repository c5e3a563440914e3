#pragma once

// Gives the services and state holders their way to the screens (ui_hooks): messages through the
// window's message host, navigation through the context's navigator, and the file picker's
// dialog. Called once at start-up, before any service runs.
namespace widget_ui_hooks {
void install();
} // namespace widget_ui_hooks
