#include "state/support/ticket_bloc.h"

#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

TicketBloc::TicketBloc(ApiServices &api, const LocalDatas &local, QObject *parent)
    : Bloc(LoadingState{}, parent), mApi(&api), mLocal(local) {}

QCoro::Task<> TicketBloc::onEvent(TicketBlocTypes::TicketEvent) {
    const std::weak_ptr<void> alive = aliveToken();
    emitState(LoadingState{});
    // Taken before the request: the holder may be gone when it comes back.
    const LocalDatas &local = mLocal;
    QList<Ticket> tickets = outcome_messages::shown(local, co_await mApi->getTickets());
    if (alive.expired())
        co_return;
    emitState(LoadedState{std::move(tickets)});
}
