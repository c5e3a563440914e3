/*
 * Decides whether a visit shows the recorder, the player or nothing, putting a loading state of
 * nominally one second before the choice. Each event takes a new generation number, and a start
 * whose number is no longer current after the wait ends silently.
 */
#include "state/visits/pc_start_visit_bloc.h"

#include "base/common/delays.h"

using namespace std::chrono_literals;

QCoro::Task<> PCStartVisitBloc::onEvent(PCStartVisitBlocTypes::PCStartVisitEvent event) {
    const quint64 generation = ++mGeneration;
    if (std::holds_alternative<CloseCurrentRecording>(event)) {
        emitState(StartVisitInitial{});
        co_return;
    }
    const StartVisit start = std::get<StartVisit>(event);
    const std::weak_ptr<void> alive = aliveToken();
    emitState(StartVisitLoading{});
    co_await delays::wait(1s);
    // If a start takes number 4 and a close during the wait takes 5, then 4 != 5 and the closed
    // visit is not shown.
    if (alive.expired() || generation != mGeneration)
        co_return;
    switch (start.kind) {
    case RecordTypes::upload:
        // An upload without a path has nothing to play, so it falls back to the initial state.
        if (start.path)
            emitState(ShowPlayer{start.details, *start.path, start.pausedData});
        else
            emitState(StartVisitInitial{});
        break;
    case RecordTypes::record:
        emitState(ShowRecorder{start.details, false, start.pausedData});
        break;
    case RecordTypes::dictate:
        emitState(ShowRecorder{start.details, true, start.pausedData});
        break;
    }
}
