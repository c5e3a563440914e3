/*
 * Fills a set of factories with lambdas that build their boxes through one helper, so a test can
 * find a part by its object name and tell its variant by its title. Only the visit panel looks at
 * what it is asked for; the other factories ignore all arguments but the parent.
 */
#include "support/home_stand_ins.h"

#include "views/common/sizes.h"
#include "views/shell/pending_screen.h"

namespace test_support {

namespace {

QWidget *standIn(QWidget *parent, const QString &title, const char *name) {
    auto *view = new PendingScreen(title, parent);
    view->setObjectName(QString::fromLatin1(name));
    return view;
}

} // namespace

HomeFactories homeStandIns() {
    HomeFactories parts;
    parts.appBar = [](QWidget *parent, double) -> QWidget * {
        QWidget *bar = standIn(parent, QStringLiteral("KLVR"), "appBarStandIn");
        // The only part given a height of its own; the others are left to the layout.
        bar->setFixedHeight(sizes::scaledPx(56, parent, 40));
        return bar;
    };
    parts.listColumn = [](QWidget *parent, double) -> QWidget * {
        return standIn(parent, QStringLiteral("Visits"), "listColumnStandIn");
    };
    parts.listBloc = [](VisitFilter, const QDateTime &) -> QObject * { return nullptr; };
    parts.visitPanel = [](QWidget *parent, const HomeFactories::VisitPanelRequest &request) -> QWidget * {
        // A path wins over isDictate, so a request with both gives "Player". With no path, an
        // unset isDictate counts as false and gives "Recorder".
        const QString title = request.path                        ? QStringLiteral("Player")
                              : request.isDictate.value_or(false) ? QStringLiteral("Dictation")
                                                                  : QStringLiteral("Recorder");
        return standIn(parent, title, "visitPanelStandIn");
    };
    parts.noteView = [](QWidget *parent, const AppointmentDetails &, double) -> QWidget * {
        return standIn(parent, QStringLiteral("Notes"), "noteViewStandIn");
    };
    parts.appointmentForm = [](QWidget *parent, double) -> QWidget * {
        return standIn(parent, QStringLiteral("Add Appointment"), "appointmentFormStandIn");
    };
    parts.chatPanel = [](QWidget *, double) -> QWidget * { return nullptr; };
    return parts;
}

} // namespace test_support
