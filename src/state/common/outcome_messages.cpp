#include "state/common/outcome_messages.h"

#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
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

namespace {
// The session of the callers that were not handed one; none before start-up registered it.
const LocalDatas *registeredSession() {
    ServiceLocator &locator = get_it_bindings::getIt();
    return locator.isRegistered<LocalDatas>() ? &locator.get<LocalDatas>() : nullptr;
}
} // namespace

bool show(const QString &text, bool topBanner) {
    const LocalDatas *local = registeredSession();
    return local && show(*local, text, topBanner);
}

bool show(const QList<ApiOutcome::Message> &messages) {
    const LocalDatas *local = registeredSession();
    return local && show(*local, messages);
}

bool show(const ApiReport &report) {
    return show(report.messages);
}

bool show(const ApiOutcome &outcome) {
    const LocalDatas *local = registeredSession();
    return local && show(*local, outcome);
}

} // namespace outcome_messages
