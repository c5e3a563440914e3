#pragma once

class ApiServices;
class DeviceInfoServices;
class DioServices;
class FilePickerServices;
class HiveServices;
class LocalDatas;
class ServiceLocator;

// What start-up built once, as the route table hands it on: each screen and state holder is given
// the parts it needs through its constructor, so that nothing below the start-up bindings and the
// route table looks a dependency up, and a test builds a screen around the parts it chose. A part
// is asked for only when a route needs it (a page that needs none builds without any); one that
// start-up did not register throws, never reaching a screen as absent.
class AppServices {
public:
    explicit AppServices(ServiceLocator &locator) : mLocator(locator) {}

    ApiServices &api() const;
    LocalDatas &local() const;
    HiveServices &hive() const;
    FilePickerServices &files() const;
    DioServices &dio() const;
    DeviceInfoServices &deviceInfo() const;

private:
    ServiceLocator &mLocator;
};
