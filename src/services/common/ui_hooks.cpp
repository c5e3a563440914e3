/*
 * Keeps one program-wide set of callbacks and forwards each call to its member, checking first
 * that it is filled: an empty one gives false, null or no action, and true for the expired
 * session.
 */
#include "services/common/ui_hooks.h"

namespace ui_hooks {

namespace {
// Built on first use, so it is ready even for a call made during static initialisation.
Hooks &installed() {
    static Hooks hooks;
    return hooks;
}
} // namespace

void install(Hooks hooks) {
    // Replaces the whole set: a member left empty in the new one switches off the hook installed
    // before.
    installed() = std::move(hooks);
}

bool show(QObject *context, const QString &text, Banner banner) {
    const Hooks &hooks = installed();
    return hooks.show ? hooks.show(context, text, banner) : false;
}

QObject *mainWindow() {
    const Hooks &hooks = installed();
    return hooks.mainWindow ? hooks.mainWindow() : nullptr;
}

void pop(QObject *context) {
    const Hooks &hooks = installed();
    if (hooks.pop)
        hooks.pop(context);
}

QObject *replaceAll(QObject *context, const QString &route) {
    const Hooks &hooks = installed();
    return hooks.replaceAll ? hooks.replaceAll(context, route) : nullptr;
}

[[nodiscard]] QCoro::Task<bool> settleExpiredSession(QObject *window) {
    // Copied: a hook installed anew while the question is open must not be freed under it.
    const std::function<QCoro::Task<bool>(QObject *)> hook = installed().settleExpiredSession;
    if (!hook)
        co_return true;
    co_return co_await hook(window);
}

void sessionEnded(QObject *window, std::function<void()> signIn) {
    const Hooks &hooks = installed();
    if (hooks.sessionEnded)
        hooks.sessionEnded(window, std::move(signIn));
}

} // namespace ui_hooks
