#include "state/support/ticket_bloc.h"

#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

TicketBloc::TicketBloc(ApiServices &api, QObject *parent) : Bloc(LoadingState{}, parent), mApi(&api) {}

QCoro::Task<> TicketBloc::onEvent(TicketBlocTypes::TicketEvent) {
    const std::weak_ptr<void> alive = aliveToken();
    emitState(LoadingState{});
    QList<Ticket> tickets = outcome_messages::shown(co_await mApi->getTickets());
    if (alive.expired())
        co_return;
    emitState(LoadedState{std::move(tickets)});
}
