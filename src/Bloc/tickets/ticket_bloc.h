#pragma once

#include "platform/bloc.h"

struct TicketBlocTypes {
    struct FecthTicket {};
    struct TicketInitial {};
    using TicketEvent = std::variant<FecthTicket>;
    using TicketState = std::variant<TicketInitial>;
};

// The ticket list's holder; the route adds FecthTicket as soon as the screen asks for it.
class TicketBloc : public Bloc<TicketBlocTypes::TicketEvent, TicketBlocTypes::TicketState> {
    Q_OBJECT
public:
    using FecthTicket = TicketBlocTypes::FecthTicket;

    explicit TicketBloc(QObject *parent = nullptr) : Bloc(TicketBlocTypes::TicketInitial{}, parent) {}

    int eventsReceived = 0;

protected:
    QCoro::Task<> onEvent(TicketBlocTypes::TicketEvent) override {
        ++eventsReceived;
        co_return;
    }
};
