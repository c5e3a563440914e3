#include "state/settings/preference_bloc.h"

#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

namespace {

[[nodiscard]] QCoro::Task<QList<TemplateModel>> templates(ApiServices &api, const LocalDatas &local) {
    ApiResult<QList<TemplateModel>> listed = co_await api.getTemplates();
    outcome_messages::show(local, listed);
    co_return std::move(listed).valueOr();
}

} // namespace

QCoro::Task<> PreferenceBloc::onEvent(PreferenceBlocTypes::PreferenceEvent event) {
    const std::weak_ptr<void> alive = aliveToken();
    // Taken before the first request: the holder may be gone when it comes back.
    ApiServices &api = mApi;
    const LocalDatas &local = mLocal;
    if (auto *consent = std::get_if<PreferenceEnableConsent>(&event)) {
        emitState(PreferenceLoaded{consent->templates});
        co_return;
    }
    emitState(PreferenceLoading{});
    if (auto *save = std::get_if<PreferenceUpdateData>(&event)) {
        // On success the operation reloads the profile itself, and is done only once it has.
        const ApiResult<> result = co_await api.updatePreference(save->templateId, save->templateName,
                                                                 save->consentEnabled, save->consentText);
        outcome_messages::show(local, result);
        const bool saved = result.accepted();
        if (alive.expired())
            co_return;
        lastSave = saved;
    }
    QList<TemplateModel> list = co_await templates(api, local);
    if (alive.expired())
        co_return;
    emitState(PreferenceLoaded{std::move(list)});
}
