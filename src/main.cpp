#include "Services/hive_services.h"
#include "Services/service_bindings.h"
#include "Views/home_wiring.h"
#include "klvr_application.h"
#include "my_app.h"
#include "platform/navigator.h"
#include "platform/secrets.h"
#include "routes.h"

#include <QMessageBox>
#include <QStandardPaths>
#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {
QCoro::Task<QString> startServices() {
    try {
        co_await get_it_bindings::bindings();
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}
} // namespace

int main(int argc, char **argv) {
    KlvrApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KLVR"));
    QCoreApplication::setApplicationName(QStringLiteral("KLVR"));

    MyApp root;
    root.showWhenReady();

    secrets::setKeyFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    HiveServices::init(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));

    const QString failure = QCoro::waitFor(startServices());
    if (!failure.isEmpty()) {
        const QString text =
            QStringLiteral("KLVR could not open its local store: %1\n"
                           "Is another copy of KLVR already running? Close it and start again.")
                .arg(failure);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        QMessageBox::critical(nullptr, QStringLiteral("KLVR"), text);
        return 1;
    }

    root.applyTheme();
    Navigator::setRouteBuilder(AppRoutes::withHome(home_wiring::factories()));
    root.window()->navigator()->push(QStringLiteral("/"));
    return app.exec();
}
