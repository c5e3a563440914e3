/*
 * Shows an upload notice on the target the session names for messages, falls back to the main
 * window for queue and store notices, and drops the notice when no target is found.
 */
#include "views/visits/upload_notices.h"

#include "services/common/local_datas.h"
#include "services/common/ui_hooks.h"

namespace upload_notices {

void show(const LocalDatas *session, const independent_threads::Notice &notice) {
    if (!session)
        return;
    QObject *target = session->currentContext.messageTarget();
    // The store's troubles are said whatever screen is up.
    using Kind = independent_threads::Notice::Kind;
    if (!target && (notice.kind == Kind::QueueNotice || notice.kind == Kind::StoreStopped))
        target = ui_hooks::mainWindow();
    if (target)
        ui_hooks::show(target, notice.text);
}

} // namespace upload_notices
