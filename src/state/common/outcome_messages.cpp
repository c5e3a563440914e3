#include "state/common/outcome_messages.h"

#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/common/ui_hooks.h"

namespace outcome_messages {

bool show(const QString &text, bool topBanner) {
    ServiceLocator &locator = get_it_bindings::getIt();
    if (!locator.isRegistered<LocalDatas>())
        return false;
    QObject *context = locator.get<LocalDatas>().currentContext.messageTarget();
    if (!context)
        return false;
    return ui_hooks::show(context, text, topBanner ? ui_hooks::Banner::Top : ui_hooks::Banner::Snack);
}

bool show(const QList<ApiOutcome::Message> &messages) {
    bool said = false;
    for (const ApiOutcome::Message &message : messages)
        said = show(message.text, message.topBanner) || said;
    return said;
}

bool show(const ApiReport &report) {
    return show(report.messages);
}

bool show(const ApiOutcome &outcome) {
    return outcome.message && show(outcome.message->text, outcome.message->topBanner);
}

} // namespace outcome_messages
