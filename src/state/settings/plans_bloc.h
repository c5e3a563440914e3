/*
 * Declares the plan tab's single event, its three states and the holder that moves from initial to
 * loading to loaded.
 */
#pragma once

#include "base/account/plan_model.h"
#include "state/common/bloc.h"

#include <QList>

class ApiServices;
class LocalDatas;

struct PlansBlocTypes {
    struct FecthPlans {};
    struct PlansInitial {};
    struct PlansLoading {};
    struct PlansLoaded {
        QList<PlanModel> plans;
    };
    using PlansEvent = std::variant<FecthPlans>;
    using PlansState = std::variant<PlansInitial, PlansLoading, PlansLoaded>;
};

// The plan tab's holder: after a pause of 2 s, the provider's plans.
class PlansBloc : public Bloc<PlansBlocTypes::PlansEvent, PlansBlocTypes::PlansState> {
    Q_OBJECT
public:
    using FecthPlans = PlansBlocTypes::FecthPlans;
    using PlansInitial = PlansBlocTypes::PlansInitial;
    using PlansLoading = PlansBlocTypes::PlansLoading;
    using PlansLoaded = PlansBlocTypes::PlansLoaded;

    // Both arguments are kept by address, not copied: they must outlive the bloc and a request
    // still running after it.
    PlansBloc(ApiServices &api, const LocalDatas &local, QObject *parent = nullptr);

    // "payment_status" in lower case reads "active".
    static bool isActive(const PlanModel &plan);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(PlansBlocTypes::PlansEvent event) override;

private:
    // A pointer, so that the event handler can copy it to a local before its first wait.
    ApiServices *mApi;
    const LocalDatas &mLocal;
};
