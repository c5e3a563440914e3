#include "state/common/theme_bloc.h"

#include "base/common/detached.h"
#include "services/common/hive_services.h"

QCoro::Task<> ThemeBloc::onEvent(ThemeBlocTypes::ThemeEvent event) {
    Q_UNUSED(event);
    isDark = !isDark;
    // The store keeps the new flag for readers at once, so the rebuild that follows sees it.
    detached(mHive.storeTheme(!isDark), "theme store");
    if (isDark)
        emitState(DarkTheme{});
    else
        emitState(LightTheme{});
    co_return;
}
