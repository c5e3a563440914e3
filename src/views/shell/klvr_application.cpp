/*
 * Keeps an exception from unwinding out of event delivery: it goes to the crash log, the event
 * counts as unhandled, and the loop goes on.
 */
#include "views/shell/klvr_application.h"

#include "services/common/crash_log.h"

#include <exception>

KlvrApplication::KlvrApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool KlvrApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        crash_log::report(QString::fromUtf8(e.what()));
    } catch (...) {
        crash_log::report(QStringLiteral("unknown exception"));
    }
    return false;
}
