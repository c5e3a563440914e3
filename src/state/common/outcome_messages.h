#pragma once

#include "services/server/api_outcome.h"
#include "services/server/api_result.h"

#include <QString>

class LocalDatas;

// The asking side of the operations, which report what the provider is to be told instead of
// showing it: the state holders and screens show it through these, right after the operation
// comes back, and learn whether anything was said.
namespace outcome_messages {

// Shows a text where the operations' messages have always gone: on the screen `local` names for
// messages (the window once that screen is gone), in the snack bar or the top banner. False when
// there was no screen to show it on.
bool show(const LocalDatas &local, const QString &text, bool topBanner = false);
// Shows the result's messages in order. False when there was nothing to show or no screen.
bool show(const LocalDatas &local, const QList<ApiOutcome::Message> &messages);
bool show(const LocalDatas &local, const ApiReport &report);
bool show(const LocalDatas &local, const ApiOutcome &outcome);

// Shows the result's messages and gives its value, or `fallback` when it has none: for the callers
// that take the neutral value of a failed read.
template <typename T> T shown(const LocalDatas &local, ApiResult<T> result, T fallback = T()) {
    show(local, result);
    return std::move(result).valueOr(std::move(fallback));
}

} // namespace outcome_messages
