#include "views/shell/service_bindings.h"

#include "base/common/detached.h"
#include "services/common/device_info_services.h"
#include "services/common/file_picker_services.h"
#include "services/common/get_it_bindings.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/network_connection_checker.h"
#include "services/common/service_locator.h"
#include "services/print/pdf_font_provider.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "services/support/chat_listener.h"
#include "services/visits/audio_session_manager.h"
#include "services/visits/independent_threads.h"
#include "services/visits/visit_save_services.h"
#include "state/account/details_bloc.h"
#include "state/common/outcome_messages.h"
#include "state/common/theme_bloc.h"
#include "views/account/local_auth_services.h"
#include "views/shell/widget_ui_hooks.h"
#include "views/visits/upload_notices.h"

namespace get_it_bindings {

namespace {
void startDrain() {
    detached(independent_threads::startUploadOfflineAudios(), "pending-upload drain");
}

// No screen asked for the reload when the network came back: what it has to say goes where the
// messages go.
[[nodiscard]] QCoro::Task<> reconnectAndTell() {
    const ApiResult<> reconnected =
        co_await reconnectDataSettings(getIt().get<LocalDatas>(), getIt().get<ApiServices>());
    outcome_messages::show(getIt().get<LocalDatas>(), reconnected);
}

// The session load and the reconnect step call into services registered after them.
void wireSteps(NetworkConnectionChecker &checker) {
    SessionLoadSteps &steps = sessionLoadSteps();
    steps.dropDownCounts = [] [[nodiscard]] (QDateTime now) -> QCoro::Task<ApiResult<>> {
        co_return co_await getIt().get<ApiServices>().dropDownCounts(now);
    };
    steps.getTemplates = [] [[nodiscard]] () -> QCoro::Task<ApiResult<QList<TemplateModel>>> {
        co_return co_await getIt().get<ApiServices>().getTemplates();
    };
    steps.genralTemplates = [] [[nodiscard]] () -> QCoro::Task<ApiResult<QList<TemplateModel>>> {
        co_return co_await getIt().get<ApiServices>().genralTemplates();
    };
    steps.getPatientTypes = [] [[nodiscard]] () -> QCoro::Task<ApiResult<QStringList>> {
        co_return co_await getIt().get<ApiServices>().getPatientTypes();
    };
    steps.startUploadOfflineAudios = &startDrain;
    checker.setReconnectReload(&reconnectAndTell);
    checker.setStartQueueDrain(&startDrain);
}

// The upload session is registered first, before the session, the server client and the store it
// acts on (the registrations keep their order), so it is handed this getter: nothing uploads
// before bindings() has registered them all.
independent_threads::UploadServices registeredUploadServices() {
    ServiceLocator &locator = getIt();
    return {locator.get<LocalDatas>(), locator.get<HiveServices>(), locator.get<ApiServices>()};
}
} // namespace

LocalDatas *registeredSession() {
    ServiceLocator &locator = getIt();
    return locator.isRegistered<LocalDatas>() ? &locator.get<LocalDatas>() : nullptr;
}

HiveServices *registeredStore() {
    ServiceLocator &locator = getIt();
    return locator.isRegistered<HiveServices>() ? &locator.get<HiveServices>() : nullptr;
}

void reportUploadNotice(const independent_threads::Notice &notice) {
    upload_notices::show(registeredSession(), notice);
}

[[nodiscard]] QCoro::Task<> bindings() {
    // Before any service runs: the services reach the screens only through these.
    widget_ui_hooks::install();
    ServiceLocator &locator = getIt();
    // The uploads tell the provider nothing themselves: their notices are shown here. Uploads the
    // service took are checked against its visit list while the client runs.
    auto *uploads = new independent_threads::UploadSession(
        &registeredUploadServices, {.report = &reportUploadNotice, .confirmationWatch = true});
    locator.registerSingleton(uploads);
    independent_threads::attach(*uploads);
    // Built before the session: its probes find the session when they end.
    auto *checker = new NetworkConnectionChecker(&registeredSession);
    locator.registerSingleton(checker);
    wireSteps(*checker);
    locator.registerSingleton(new LocalAuthServices);
    auto *session = new AudioSessionManager;
    locator.registerSingleton(session);
    co_await session->initialize();
    locator.registerSingleton(new FilePickerServices);
    locator.registerSingleton(new DeviceInfoServices);
    auto *dio = new DioServices;
    locator.registerSingleton(dio);
    PdfFontProvider::instance().attach(dio);
    // Built before the store: its sign-out wipe finds the store when it comes.
    auto *local = new LocalDatas(&registeredStore);
    locator.registerSingleton(local);
    locator.registerLazySingleton<ChatListener>([local] { return new ChatListener(*local); });
    // The store is built after the API client and its boxes open later still: the client is handed
    // the way to it, asked when an operation needs it (by then it is there).
    auto *api = new ApiServices(locator.get<LocalDatas>(), locator.get<DioServices>(),
                                locator.get<DeviceInfoServices>(),
                                []() -> HiveServices & { return getIt().get<HiveServices>(); });
    api->setSignInPort(widget_ui_hooks::signInPort());
    locator.registerSingleton(api);
    auto *hive = new HiveServices;
    locator.registerSingleton(hive);
    co_await hive->openBoxes();
    // The saves act on what is built by now.
    VisitSaveServices::instance().attach(*local, *hive, *api);
    locator.registerSingleton(new DetailsBloc);
    locator.registerSingleton(new ThemeBloc(*hive, !hive->getTheme()));
}

} // namespace get_it_bindings
