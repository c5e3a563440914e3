#include "state/settings/preference_bloc.h"

#include "services/common/service_locator.h"
#include "services/server/api_services.h"

namespace {

[[nodiscard]] QCoro::Task<QList<TemplateModel>> templates() {
    try {
        co_return co_await get_it_bindings::getIt().get<ApiServices>().getTemplates();
    } catch (const std::exception &) {
        co_return QList<TemplateModel>();
    }
}

} // namespace

QCoro::Task<> PreferenceBloc::onEvent(PreferenceBlocTypes::PreferenceEvent event) {
    const std::weak_ptr<void> alive = aliveToken();
    if (auto *consent = std::get_if<PreferenceEnableConsent>(&event)) {
        emitState(PreferenceLoaded{consent->templates});
        co_return;
    }
    emitState(PreferenceLoading{});
    if (auto *save = std::get_if<PreferenceUpdateData>(&event)) {
        bool saved = false;
        try {
            // On success the operation reloads the profile itself, and is done only once it has.
            saved = co_await get_it_bindings::getIt().get<ApiServices>().updatePreference(
                save->templateId, save->templateName, save->consentEnabled, save->consentText);
        } catch (const std::exception &) {
            saved = false;
        }
        if (alive.expired())
            co_return;
        lastSave = saved;
    }
    QList<TemplateModel> list = co_await templates();
    if (alive.expired())
        co_return;
    emitState(PreferenceLoaded{std::move(list)});
}
