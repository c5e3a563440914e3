/*
 * Creates the application's services and registers them with the service locator, one after
 * another in a coroutine. ChatListener alone is registered through a factory. The audio session
 * setup and the opening of the storage boxes are awaited, so a caller has to wait for the returned
 * task before using what is registered after them.
 */
#include "Services/service_bindings.h"

#include "Bloc/details/details_bloc.h"
#include "Bloc/theme/theme_bloc.h"
#include "Services/api_services.h"
#include "Services/audio_session_manager.h"
#include "Services/device_info_services.h"
#include "Services/dio_services.h"
#include "Services/file_picker_services.h"
#include "Services/hive_services.h"
#include "Services/local_auth_services.h"
#include "Services/local_datas.h"
#include "Utils/chat_listener.h"
#include "Utils/network_connection_checker.h"
#include "platform/service_locator.h"

namespace get_it_bindings {

QCoro::Task<> bindings() {
    ServiceLocator &locator = getIt();
    locator.registerSingleton(new NetworkConnectionChecker);
    locator.registerSingleton(new LocalAuthServices);
    auto *session = new AudioSessionManager;
    locator.registerSingleton(session);
    co_await session->initialize();
    locator.registerSingleton(new FilePickerServices);
    locator.registerSingleton(new DeviceInfoServices);
    locator.registerSingleton(new DioServices);
    locator.registerSingleton(new LocalDatas);
    locator.registerLazySingleton<ChatListener>([] { return new ChatListener; });
    locator.registerSingleton(new ApiServices);
    auto *hive = new HiveServices;
    locator.registerSingleton(hive);
    co_await hive->openBoxes();
    locator.registerSingleton(new DetailsBloc);
    // Reads the stored theme, so it has to follow openBoxes. The flag is inverted: a stored true
    // hands ThemeBloc false.
    locator.registerSingleton(new ThemeBloc(!hive->getTheme()));
}

} // namespace get_it_bindings
