#include "support/app_bar_parts.h"

#include "services/common/local_datas.h"
#include "services/common/network_connection_checker.h"
#include "services/common/service_locator.h"
#include "support/settings_fixture.h"

#include <QUrl>

namespace test_support {

void registerAppBarParts() {
    registerSettingsHolders();
    ServiceLocator &locator = get_it_bindings::getIt();
    if (locator.isRegistered<NetworkConnectionChecker>())
        return;
    // Kept to the end of the run: the checker reports to it until the locator lets it go.
    static LocalDatas *const probed = new LocalDatas;
    locator.registerSingleton(
        new NetworkConnectionChecker(QUrl(QStringLiteral("http://127.0.0.1:9/")), probed));
}

} // namespace test_support
