#pragma once

#include "platform/bloc.h"

struct CreateTicketBlocTypes {
    struct FecthIssueTypes {};
    struct CreateTicketInitial {};
    using CreateTicketEvent = std::variant<FecthIssueTypes>;
    using CreateTicketState = std::variant<CreateTicketInitial>;
};

// The new-ticket form's holder; the route adds FecthIssueTypes as soon as the screen asks for it.
class CreateTicketBloc
    : public Bloc<CreateTicketBlocTypes::CreateTicketEvent, CreateTicketBlocTypes::CreateTicketState> {
    Q_OBJECT
public:
    using FecthIssueTypes = CreateTicketBlocTypes::FecthIssueTypes;

    explicit CreateTicketBloc(QObject *parent = nullptr)
        : Bloc(CreateTicketBlocTypes::CreateTicketInitial{}, parent) {}

    int eventsReceived = 0;

protected:
    QCoro::Task<> onEvent(CreateTicketBlocTypes::CreateTicketEvent) override {
        ++eventsReceived;
        co_return;
    }
};
