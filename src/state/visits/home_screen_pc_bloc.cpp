/*
 * Answers each home screen event with one new state, and logs tab changes on the way.
 */
#include "state/visits/home_screen_pc_bloc.h"

#include "base/common/dev_debug_extension.h"

QCoro::Task<> HomeScreenPcBloc::onEvent(HomeScreenPcBlocTypes::HomeScreenPcEvent event) {
    if (const auto *change = std::get_if<ChangeTab>(&event)) {
        DevDebugExtension::toLog(QStringLiteral("Tab changed to %1").arg(change->tab));
        emitState(CurrentTab{change->tab});
    } else {
        // Only ShowStatic is left here; an event type added to the variant would also land in this
        // branch.
        emitState(ShowStaticTab{});
    }
    co_return;
}
