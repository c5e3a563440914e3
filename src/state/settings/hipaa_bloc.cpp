#include "state/settings/hipaa_bloc.h"

#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

HipaaBloc::HipaaBloc(ApiServices &api, const LocalDatas &local, QObject *parent)
    : Bloc(HipaaInitial{}, parent), mApi(api), mLocal(local) {}

std::optional<bool> HipaaBloc::value() const {
    return std::visit(
        [](const auto &s) -> std::optional<bool> {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, HipaaUnknown>)
                return std::nullopt;
            else
                return s.value;
        },
        state());
}

QCoro::Task<> HipaaBloc::onEvent(HipaaBlocTypes::HipaaEvent event) {
    if (std::holds_alternative<FetchHipaaStatus>(event))
        co_await fetch();
    else
        co_await change(std::get<ChangeHipaaStatus>(event).value);
}

QCoro::Task<> HipaaBloc::fetch() {
    const std::weak_ptr<void> alive = aliveToken();
    emitState(HipaaLoading{false, false});
    // Taken before the request: the holder may be gone when it comes back.
    const LocalDatas &local = mLocal;
    const ApiResult<bool> read = co_await mApi.hipaaValueCheck();
    outcome_messages::show(local, read);
    if (alive.expired())
        co_return;
    // A failed read is no answer: showing "off" would tell the provider something untrue.
    if (read.value)
        emitState(HipaaFecthed{*read.value});
    else
        emitState(HipaaUnknown{});
}

QCoro::Task<> HipaaBloc::change(bool value) {
    const std::weak_ptr<void> alive = aliveToken();
    const std::optional<bool> before = this->value();
    // The switch shows the new value at once; it goes back unless the server takes it.
    emitState(HipaaLoading{value, true});
    const LocalDatas &local = mLocal;
    const ApiResult<> result = co_await mApi.hipaaComplainceActivate(value);
    outcome_messages::show(local, result);
    const bool saved = result.accepted();
    if (alive.expired())
        co_return;
    if (saved)
        emitState(HipaaFecthed{value});
    else if (before)
        emitState(HipaaFecthed{*before});
    else
        emitState(HipaaUnknown{});
}
