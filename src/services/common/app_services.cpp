/*
 * Fetches each shared service from the locator by its type, anew at every call, since nothing is
 * cached here. Only a reference to the locator is held, so the locator must outlive this object.
 */
#include "services/common/app_services.h"

#include "services/common/device_info_services.h"
#include "services/common/file_picker_services.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"

// Const covers only the held reference: callers still get a service they can change.
ApiServices &AppServices::api() const {
    return mLocator.get<ApiServices>();
}

LocalDatas &AppServices::local() const {
    return mLocator.get<LocalDatas>();
}

HiveServices &AppServices::hive() const {
    return mLocator.get<HiveServices>();
}

FilePickerServices &AppServices::files() const {
    return mLocator.get<FilePickerServices>();
}

DioServices &AppServices::dio() const {
    return mLocator.get<DioServices>();
}

DeviceInfoServices &AppServices::deviceInfo() const {
    return mLocator.get<DeviceInfoServices>();
}
