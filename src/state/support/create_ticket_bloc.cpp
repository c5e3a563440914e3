#include "state/support/create_ticket_bloc.h"

#include "base/common/dev_debug_extension.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

#include <algorithm>

CreateTicketBloc::CreateTicketBloc(ApiServices &api, const LocalDatas &local, QObject *parent)
    : Bloc(CreateTicketLoading{}, parent), mApi(&api), mLocal(local) {}

QCoro::Task<> CreateTicketBloc::onEvent(create_ticket::CreateTicketEvent event) {
    const std::weak_ptr<void> alive = aliveToken();
    // Taken before the first request: the holder may be gone when it comes back.
    ApiServices *api = mApi;
    const LocalDatas &local = mLocal;
    if (std::holds_alternative<UpdateDatas>(event)) {
        mCategories = std::get<UpdateDatas>(event).categories;
        emitState(CreateTicketLoaded{mCategories, std::nullopt});
        co_return;
    }
    if (std::holds_alternative<FecthIssueTypes>(event)) {
        // A request that fails outright leaves the sheet empty, as a refusal does.
        QList<IssueCategoryModel> categories = outcome_messages::shown(local, co_await api->getIssueCate());
        if (alive.expired())
            co_return;
        mCategories = std::move(categories);
        emitState(CreateTicketLoaded{mCategories, std::nullopt});
        co_return;
    }
    const CreateTicket ticket = std::get<CreateTicket>(event);
    emitState(CreateTicketLoading{});
    const ApiResult<> sent = co_await api->createTicket(ticket.supportType, ticket.priority,
                                                        ticket.description, ticket.attachmentPath);
    outcome_messages::show(local, sent);
    const bool created = sent.accepted();
    if (alive.expired())
        co_return;
    if (!created) {
        emitState(CreateTicketLoaded{mCategories, notCreated});
        co_return;
    }
    // Created is not kept: the form stays with its entries until the ticket list shows the ticket.
    const QList<Ticket> listed = outcome_messages::shown(local, co_await api->getTickets());
    if (alive.expired())
        co_return;
    const auto same = [](const QString &a, const QString &b) { return a.trimmed() == b.trimmed(); };
    const bool shown = std::any_of(listed.cbegin(), listed.cend(), [&](const Ticket &t) {
        return same(t.issue_description, ticket.description) && same(t.support_type, ticket.supportType);
    });
    if (!shown) {
        emitState(CreateTicketLoaded{mCategories, notShownText});
        co_return;
    }
    Q_EMIT ticketCreated();
}
