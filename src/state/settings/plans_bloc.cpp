/*
 * Answers a fetch by showing the loading state, pausing, and then emitting the plans the request
 * gave, unless the bloc is destroyed during either wait.
 */
#include "state/settings/plans_bloc.h"

#include "base/common/delays.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

#include <QPointer>

PlansBloc::PlansBloc(ApiServices &api, const LocalDatas &local, QObject *parent)
    : Bloc(PlansInitial{}, parent), mApi(&api), mLocal(local) {}

bool PlansBloc::isActive(const PlanModel &plan) {
    // A plan without a status is not active; "Active" and "ACTIVE" both are.
    return plan.payment_status && plan.payment_status->toLower() == QLatin1String("active");
}

QCoro::Task<> PlansBloc::onEvent(PlansBlocTypes::PlansEvent) {
    const QPointer<PlansBloc> self(this);
    ApiServices *api = mApi;
    const LocalDatas &local = mLocal;
    emitState(PlansLoading{});
    co_await delays::wait(std::chrono::seconds(2));
    if (!self)
        co_return;
    // Messages are shown through the local reference before the pointer is tested, so they appear
    // even when the bloc has gone.
    QList<PlanModel> plans = outcome_messages::shown(local, co_await api->getPlans());
    if (!self)
        co_return;
    self->emitState(PlansLoaded{std::move(plans)});
}
