/*
 * Switches between two states: RecordReqeust opens the recorder, and the one other event,
 * ResetAddendum, closes it.
 */
#include "state/notes/addendum_bloc.h"

AddendumBloc::AddendumBloc(QObject *parent) : Bloc(AddendumInitial{}, parent) {}

QCoro::Task<> AddendumBloc::onEvent(AddendumBlocTypes::AddendumEvent event) {
    if (std::holds_alternative<RecordReqeust>(event))
        emitState(ShowAddendumRecorder{});
    else
        emitState(AddendumInitial{});
    co_return;
}
