#include "views/shell/app_startup.h"
#include "views/shell/klvr_application.h"
#include "views/shell/my_app.h"
#include "views/shell/navigator.h" // MyApp holds the MainWindow

#include <QStandardPaths>

int main(int argc, char **argv) {
    KlvrApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KLVR"));
    QCoreApplication::setApplicationName(QStringLiteral("KLVR"));

    MyApp root;
    // The session's SIGTERM closes the window as its close button does, through the unsaved-work question.
    MainWindow::installTerminationHandler();
    const app_startup::Places places{QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                     QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)};
    if (!app_startup::run(root, places).isEmpty())
        return 1;
    // Asked to end while the store and the services were being prepared.
    if (MainWindow::terminationRequested())
        return 0;
    return app.exec();
}
