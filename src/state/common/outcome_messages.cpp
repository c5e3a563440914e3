/*
 * Finds the screen for messages through `local` and hands it the text. The other overloads end in
 * the one that takes a text, and its false, given when there is no screen, travels back to the
 * caller.
 */
#include "state/common/outcome_messages.h"

#include "services/common/local_datas.h"
#include "services/common/ui_hooks.h"

namespace outcome_messages {

bool show(const LocalDatas &local, const QString &text, bool topBanner) {
    QObject *context = local.currentContext.messageTarget();
    if (!context)
        return false;
    return ui_hooks::show(context, text, topBanner ? ui_hooks::Banner::Top : ui_hooks::Banner::Snack);
}

bool show(const LocalDatas &local, const QList<ApiOutcome::Message> &messages) {
    bool said = false;
    // `show` stands left of `||` so that one shown message does not short-circuit the later ones.
    for (const ApiOutcome::Message &message : messages)
        said = show(local, message.text, message.topBanner) || said;
    return said;
}

bool show(const LocalDatas &local, const ApiReport &report) {
    return show(local, report.messages);
}

bool show(const LocalDatas &local, const ApiOutcome &outcome) {
    return outcome.message && show(local, outcome.message->text, outcome.message->topBanner);
}

} // namespace outcome_messages
