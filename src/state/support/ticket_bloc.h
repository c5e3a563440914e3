#pragma once

#include "base/support/ticket.h"
#include "state/common/bloc.h"

#include <QList>

class ApiServices;
class LocalDatas;

struct TicketBlocTypes {
    // Loads the provider's tickets.
    struct FecthTicket {};
    struct LoadingState {};
    struct LoadedState {
        QList<Ticket> tickets;
    };
    using TicketEvent = std::variant<FecthTicket>;
    using TicketState = std::variant<LoadingState, LoadedState>;
};

// The ticket list's holder; the route adds FecthTicket as soon as the screen asks for it.
class TicketBloc : public Bloc<TicketBlocTypes::TicketEvent, TicketBlocTypes::TicketState> {
    Q_OBJECT
public:
    using FecthTicket = TicketBlocTypes::FecthTicket;
    using LoadingState = TicketBlocTypes::LoadingState;
    using LoadedState = TicketBlocTypes::LoadedState;

    TicketBloc(ApiServices &api, const LocalDatas &local, QObject *parent = nullptr);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(TicketBlocTypes::TicketEvent event) override;

private:
    ApiServices *mApi;
    const LocalDatas &mLocal;
};
