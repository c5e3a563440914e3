/*
 * Hands an outcome's message, if it has one, to ui_hooks::show for the current message target.
 */
#include "views/common/outcome_messages.h"

#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/common/ui_hooks.h"

namespace outcome_messages {

bool show(const ApiOutcome &outcome) {
    ServiceLocator &locator = get_it_bindings::getIt();
    // Registration is checked before get is called below, so an outcome arriving without a session
    // object simply returns false.
    if (!outcome.message || !locator.isRegistered<LocalDatas>())
        return false;
    QObject *context = locator.get<LocalDatas>().currentContext.messageTarget();
    if (!context)
        return false;
    return ui_hooks::show(context, outcome.message->text,
                          outcome.message->topBanner ? ui_hooks::Banner::Top : ui_hooks::Banner::Snack);
}

} // namespace outcome_messages
