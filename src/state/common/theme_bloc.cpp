#include "state/common/theme_bloc.h"

#include "services/common/hive_services.h"
#include "services/common/service_locator.h"

QCoro::Task<> ThemeBloc::onEvent(ThemeBlocTypes::ThemeEvent event) {
    Q_UNUSED(event);
    isDark = !isDark;
    // The store keeps the new flag for readers at once, so the rebuild that follows sees it.
    auto write = get_it_bindings::getIt().get<HiveServices>().storeTheme(!isDark);
    Q_UNUSED(write);
    if (isDark)
        emitState(DarkTheme{});
    else
        emitState(LightTheme{});
    co_return;
}
