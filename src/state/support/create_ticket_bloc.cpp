#include "state/support/create_ticket_bloc.h"

#include "base/common/dev_debug_extension.h"
#include "base/common/shown_back_kinds.h"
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
    if (std::holds_alternative<FindTicket>(event)) {
        if (!mSent)
            co_return;
        emitState(CreateTicketLoading{});
        ApiResult<> taken;
        taken.kind = ApiOutcome::Accepted;
        co_await settle(*mSent, std::move(taken));
        co_return;
    }
    const CreateTicket ticket = std::get<CreateTicket>(event);
    emitState(CreateTicketLoading{});
    ApiResult<> sent = co_await api->createTicket(ticket.supportType, ticket.priority, ticket.description,
                                                  ticket.attachmentPath);
    outcome_messages::show(local, sent);
    if (alive.expired())
        co_return;
    co_await settle(ticket, std::move(sent));
}

QCoro::Task<> CreateTicketBloc::settle(CreateTicket ticket, ApiResult<> sent) {
    const std::weak_ptr<void> alive = aliveToken();
    ApiServices *api = mApi;
    const LocalDatas &local = mLocal;
    // Created is not kept: the form stays with its entries until the ticket list shows the ticket.
    // A refused one is looked for too: a service that made it before it failed lists it.
    const ApiResult<QList<Ticket>> listed = co_await api->getTickets();
    outcome_messages::show(local, listed);
    if (alive.expired())
        co_return;
    const shown_back::Outcome outcome =
        shown_back::judge(shown_back::ticket(ticket.description, ticket.supportType, {}),
                          listingOf(listed, [](const Ticket &t) { return shown_back::rowOf(t); }));
    if (outcome == shown_back::Outcome::Shown) {
        mSent.reset();
        Q_EMIT ticketCreated();
        co_return;
    }
    if (sent.accepted()) {
        mSent = ticket;
        emitState(CreateTicketLoaded{mCategories, notShownText});
        co_return;
    }
    if (mSent && *mSent != ticket)
        mSent.reset();
    emitState(CreateTicketLoaded{mCategories, sent.refusal.value_or(notCreated)});
}
