#pragma once

#include "services/server/api_result.h"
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
    using FindTicket = create_ticket::FindTicket;
    using CreateTicketLoading = create_ticket::CreateTicketLoading;
    using CreateTicketLoaded = create_ticket::CreateTicketLoaded;

    static inline const QString notCreated = QStringLiteral("The ticket was not created. Please try again.");
    static inline const QString notShownText = QStringLiteral(
        "Sent. Your ticket list does not show this ticket yet; your entries are kept here until it does.");

    CreateTicketBloc(ApiServices &api, const LocalDatas &local, QObject *parent = nullptr);

    const QList<IssueCategoryModel> &categories() const { return mCategories; }
    // The ticket sent last that the service took and its list does not show yet: the form that
    // holds it unchanged only looks again (FindTicket).
    const std::optional<CreateTicket> &sent() const { return mSent; }

Q_SIGNALS:
    // The server took the ticket: the form closes.
    void ticketCreated();

protected:
    [[nodiscard]] QCoro::Task<> onEvent(create_ticket::CreateTicketEvent event) override;

private:
    ApiServices *mApi;
    const LocalDatas &mLocal;
    // Reads the list and goes on as it shows the ticket or not.
    [[nodiscard]] QCoro::Task<> settle(CreateTicket ticket, ApiResult<> sent);
    QList<IssueCategoryModel> mCategories;
    std::optional<CreateTicket> mSent;
};
