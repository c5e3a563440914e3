#pragma once

// The API client of a test built as start-up builds it, over what the test registered.

#include "services/common/device_info_services.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"

namespace test_support {

// The store the test registered, reached the way start-up hands it to the API client: found when
// an operation asks for it, so that it may be registered after the client (as start-up does),
// replaced by one opened anew, or, where no operation needs one, left out.
inline HiveServices &registeredHive() {
    return get_it_bindings::getIt().get<HiveServices>();
}

// Registers an HTTP client, the machine's id (the platform's) and the API client over them, the
// session registered and the store as registeredHive reaches it.
inline ApiServices &registerApiClient() {
    auto &locator = get_it_bindings::getIt();
    auto *dio = new DioServices;
    locator.registerSingleton(dio);
    auto *device = new DeviceInfoServices;
    locator.registerSingleton(device);
    auto *api = new ApiServices(locator.get<LocalDatas>(), *dio, *device, &registeredHive);
    locator.registerSingleton(api);
    return *api;
}

} // namespace test_support
