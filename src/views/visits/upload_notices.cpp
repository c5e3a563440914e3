#include "views/visits/upload_notices.h"

#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/common/ui_hooks.h"

namespace upload_notices {

void show(const independent_threads::Notice &notice) {
    // The one look-up left in the visit screens: this is the upload session's report port, which
    // start-up registers before the session data exists (the registrations keep their order), so
    // the session is found when a notice comes, and a notice before it has nowhere to go.
    ServiceLocator &locator = get_it_bindings::getIt();
    if (!locator.isRegistered<LocalDatas>())
        return;
    QObject *target = locator.get<LocalDatas>().currentContext.messageTarget();
    if (!target && notice.kind == independent_threads::Notice::Kind::QueueNotice)
        target = ui_hooks::mainWindow();
    if (target)
        ui_hooks::show(target, notice.text);
}

} // namespace upload_notices
