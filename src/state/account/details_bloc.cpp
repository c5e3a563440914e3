/*
 * Answers each event alike, with a fresh UpdateState.
 */
#include "state/account/details_bloc.h"

QCoro::Task<> DetailsBloc::onEvent(DetailsEvent event) {
    Q_UNUSED(event);
    emitState(UpdateState{});
    co_return;
}
