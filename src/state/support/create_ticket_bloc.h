#pragma once

#include "state/common/bloc.h"
#include "state/support/create_ticket_event.h"
#include "state/support/create_ticket_state.h"

class ApiServices;
class LocalDatas;

// The new-ticket form's holder; the route adds FecthIssueTypes as soon as the screen asks for it.
class CreateTicketBloc : public Bloc<create_ticket::CreateTicketEvent, create_ticket::CreateTicketState> {
    Q_OBJECT
public:
    using FecthIssueTypes = create_ticket::FecthIssueTypes;
    using UpdateDatas = create_ticket::UpdateDatas;
    using CreateTicket = create_ticket::CreateTicket;
    using CreateTicketLoading = create_ticket::CreateTicketLoading;
    using CreateTicketLoaded = create_ticket::CreateTicketLoaded;

    static inline const QString notCreated = QStringLiteral("The ticket was not created. Please try again.");
    static inline const QString notShownText = QStringLiteral(
        "The ticket does not show in your list, so it may not have been created. Your entries are "
        "still here; please try again.");

    CreateTicketBloc(ApiServices &api, const LocalDatas &local, QObject *parent = nullptr);

    const QList<IssueCategoryModel> &categories() const { return mCategories; }

Q_SIGNALS:
    // The server took the ticket: the form closes.
    void ticketCreated();

protected:
    [[nodiscard]] QCoro::Task<> onEvent(create_ticket::CreateTicketEvent event) override;

private:
    ApiServices *mApi;
    const LocalDatas &mLocal;
    QList<IssueCategoryModel> mCategories;
};
