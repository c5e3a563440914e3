#include "state/settings/hipaa_bloc.h"

#include "services/common/service_locator.h"
#include "services/server/api_services.h"

HipaaBloc::HipaaBloc(QObject *parent) : Bloc(HipaaInitial{}, parent) {}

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
    const std::optional<bool> read = co_await get_it_bindings::getIt().get<ApiServices>().hipaaValueRead();
    if (alive.expired())
        co_return;
    // A failed read is no answer: showing "off" would tell the provider something untrue.
    if (read)
        emitState(HipaaFecthed{*read});
    else
        emitState(HipaaUnknown{});
}

QCoro::Task<> HipaaBloc::change(bool value) {
    const std::weak_ptr<void> alive = aliveToken();
    const std::optional<bool> before = this->value();
    // The switch shows the new value at once; it goes back unless the server takes it.
    emitState(HipaaLoading{value, true});
    bool saved = false;
    try {
        saved = co_await get_it_bindings::getIt().get<ApiServices>().hipaaComplainceActivate(value);
    } catch (const std::exception &) {
        saved = false;
    }
    if (alive.expired())
        co_return;
    if (saved)
        emitState(HipaaFecthed{value});
    else if (before)
        emitState(HipaaFecthed{*before});
    else
        emitState(HipaaUnknown{});
}
