#pragma once

#include "services/server/api_outcome.h"

// The screens' side of the operations that report what the provider is to be told instead of
// showing it.
namespace outcome_messages {

// Shows the outcome's message where the operations' messages have always gone: on the screen the
// session names for messages (the window once that screen is gone), in the snack bar or the top
// banner. False when there was nothing to show or no screen to show it on.
bool show(const ApiOutcome &outcome);

} // namespace outcome_messages
