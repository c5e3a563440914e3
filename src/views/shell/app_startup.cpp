#include "views/shell/app_startup.h"

#include "services/common/box_store.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/secrets.h"
#include "services/common/service_locator.h"
#include "services/server/trusted_authorities.h"
#include "services/visits/independent_threads.h"
#include "state/common/theme_bloc.h"
#include "views/shell/app_routes.h"
#include "views/shell/my_app.h"
#include "views/shell/navigator.h"
#include "views/shell/service_bindings.h"
#include "views/shell/startup_notices.h"
#include "views/visits/home_wiring.h"

#include <QLocale>
#include <QMessageBox>
#include <qcoro/qcorotask.h>

#include <cstdio>

namespace app_startup {

namespace {
// Gives the failure's text, or an empty text when the store and the services are ready.
[[nodiscard]] QCoro::Task<QString> startServices() {
    try {
        co_await get_it_bindings::bindings();
        // A key file that is there but cannot be read would only show later, as a session that
        // silently does not open; it is a failure of the store's opening.
        secrets::checkKeyFile();
    } catch (const std::exception &e) {
        co_return failureText(e);
    }
    co_return QString();
}
} // namespace

QString failureText(const std::exception &error) {
    const QString what = QString::fromUtf8(error.what());
    if (dynamic_cast<const BoxLockedError *>(&error))
        return QStringLiteral("KLVR could not open its local store: %1\n"
                              "Is another copy of KLVR already running? Close it and start again.")
            .arg(what);
    if (dynamic_cast<const BoxDamagedError *>(&error))
        return QStringLiteral("KLVR could not open its local store: %1").arg(what);
    if (dynamic_cast<const secrets::SecretsError *>(&error))
        return QStringLiteral("KLVR could not open its local store. %1").arg(what);
    return QStringLiteral("KLVR could not open its local store in %1: %2").arg(HiveServices::folder(), what);
}

void showFailure(const QString &text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("KLVR"), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

QString run(MyApp &root, const Places &places) {
    // The client speaks English (United States) only: dates, numbers and texts follow it
    // whatever the machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Before the first connection of any thread.
    trusted_authorities::adoptEnvironment();
    secrets::setKeyFolder(places.appData);
    HiveServices::init(places.documents);

    const QString failure = QCoro::waitFor(startServices());
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", failure.toLocal8Bit().constData());
        showFailure(failure);
        return failure;
    }

    // The playback audio earlier runs downloaded goes; the takes they left unsaved are noted, to be
    // offered once the passcode has let the provider in.
    independent_threads::sweepLeftovers();
    startup_notices::arm(get_it_bindings::getIt().get<HiveServices>());
    // The theme holder exists only now: the root view follows it from here on.
    root.followTheme(get_it_bindings::getIt().get<ThemeBloc>(), get_it_bindings::getIt().get<HiveServices>());
    Navigator::setRouteBuilder(AppRoutes::withHome(home_wiring::factories()), &AppRoutes::errorRoute);
    // The session keeps the screen a navigation leaves the provider on: its messages go there.
    // Asked for at each navigation, not kept: the recorder outlives a session a reset removes.
    Navigator::setContextRecorder([](QWidget *screen) {
        ServiceLocator &locator = get_it_bindings::getIt();
        if (locator.isRegistered<LocalDatas>())
            locator.get<LocalDatas>().currentContext = screen;
    });
    root.window()->navigator()->push(QStringLiteral("/"));
    // Shown only once the store is open, so that a failure's dialog never stands behind it.
    root.showWhenReady();
    return QString();
}

} // namespace app_startup
