#include "state/support/create_ticket_bloc.h"

#include "base/common/dev_debug_extension.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"

#include <algorithm>

CreateTicketBloc::CreateTicketBloc(QObject *parent)
    : Bloc(CreateTicketLoading{}, parent), mApi(&get_it_bindings::getIt().get<ApiServices>()) {}

QCoro::Task<> CreateTicketBloc::onEvent(create_ticket::CreateTicketEvent event) {
    const std::weak_ptr<void> alive = aliveToken();
    ApiServices *api = mApi;
    if (std::holds_alternative<UpdateDatas>(event)) {
        mCategories = std::get<UpdateDatas>(event).categories;
        emitState(CreateTicketLoaded{mCategories, std::nullopt});
        co_return;
    }
    if (std::holds_alternative<FecthIssueTypes>(event)) {
        QList<IssueCategoryModel> categories;
        try {
            categories = co_await api->getIssueCate();
        } catch (const std::exception &e) {
            // A request that fails outright leaves the sheet empty, as a refusal does.
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("getIssueCate =>"));
            categories.clear();
        }
        if (alive.expired())
            co_return;
        mCategories = std::move(categories);
        emitState(CreateTicketLoaded{mCategories, std::nullopt});
        co_return;
    }
    const CreateTicket ticket = std::get<CreateTicket>(event);
    emitState(CreateTicketLoading{});
    bool created = false;
    try {
        created = co_await api->createTicket(ticket.supportType, ticket.priority, ticket.description,
                                             ticket.attachmentPath);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("createTicket =>"));
        created = false;
    }
    if (alive.expired())
        co_return;
    if (!created) {
        emitState(CreateTicketLoaded{mCategories, notCreated});
        co_return;
    }
    // Created is not kept: the form stays with its entries until the ticket list shows the ticket.
    const QList<Ticket> listed = co_await api->getTickets();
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
