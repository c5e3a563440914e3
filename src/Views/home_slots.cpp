/*
 * Holds the replaceable factories from which the home screen's parts are built. Each accessor
 * returns a reference to a function-local static std::function, so callers use the same call to
 * run a factory or to assign another one. The statics start out with the default builders of the
 * unnamed namespace, and resetToDefaults() assigns those again. A newly assigned factory affects
 * later calls; widgets already built stay as they are.
 */
#include "Views/home_slots.h"

#include "Bloc/create_appointment/create_appointment_bloc.h"
#include "Views/appointment_creation_screen.h"
#include "platform/navigator.h"

#include <QVBoxLayout>

#include "Utils/sizes.h"
#include "Views/pending_screens.h"

#include <QLabel>
#include <QObject>
#include <QVBoxLayout>

namespace home_slots {

namespace {

QWidget *standIn(QWidget *parent, const QString &title, const char *name) {
    auto *view = new PendingScreen(title, parent);
    view->setObjectName(QString::fromLatin1(name));
    return view;
}

WidgetFactory defaultAppBar() {
    return [](QWidget *parent, double) -> QWidget * {
        QWidget *bar = standIn(parent, QStringLiteral("KLVR"), "appBarStandIn");
        bar->setFixedHeight(sizes::scaledPx(56, parent, 40));
        return bar;
    };
}

WidgetFactory defaultListColumn() {
    return [](QWidget *parent, double) -> QWidget * {
        return standIn(parent, QStringLiteral("Visits"), "listColumnStandIn");
    };
}

std::function<QObject *(VisitFilter, const QDateTime &)> defaultListBloc() {
    return [](VisitFilter, const QDateTime &) -> QObject * { return nullptr; };
}

// A picked file wins over the dictation flag: with a path the title is "Player" whatever isDictate
// says. Without one, true gives "Dictation", while false and an unset flag both give "Recorder".
QString visitTitle(const VisitPanelRequest &request) {
    if (request.path)
        return QStringLiteral("Player");
    return request.isDictate.value_or(false) ? QStringLiteral("Dictation") : QStringLiteral("Recorder");
}

std::function<QWidget *(QWidget *, const VisitPanelRequest &)> defaultVisitPanel() {
    return [](QWidget *parent, const VisitPanelRequest &request) -> QWidget * {
        return standIn(parent, visitTitle(request), "visitPanelStandIn");
    };
}

std::function<QWidget *(QWidget *, const AppointmentDetails &, double)> defaultNoteView() {
    return [](QWidget *parent, const AppointmentDetails &, double) -> QWidget * {
        return standIn(parent, QStringLiteral("Notes"), "noteViewStandIn");
    };
}

// Unlike the other defaults this one builds a working form, so the slot is usable without an
// installed factory.
WidgetFactory defaultAppointmentForm() {
    return [](QWidget *parent, double width) -> QWidget * {
        // The form's holder lives as long as this box, a fresh one each time the form opens.
        auto *box = new QWidget(parent);
        // The fraction is cut off, not rounded: a width of 420.7 gives a box of 420 pixels, while
        // the screen inside still receives 420.7.
        box->setFixedWidth(int(width));
        // Provided on the box before the screen is created as its child, so a lookup going up from
        // the screen can find the holder.
        BlocProvider::provideLazily<CreateAppointmentBloc>(box, [] { return new CreateAppointmentBloc; });
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AppointmentCreationScreen(width, box));
        return box;
    };
}

WidgetFactory defaultChatPanel() {
    return [](QWidget *, double) -> QWidget * { return nullptr; };
}

} // namespace

// The static is initialised on the first call, so the accessor also works from start-up code in
// other source files, whatever their order of initialisation.
WidgetFactory &appBarFactory() {
    static WidgetFactory factory = defaultAppBar();
    return factory;
}

WidgetFactory &listColumnFactory() {
    static WidgetFactory factory = defaultListColumn();
    return factory;
}

std::function<QObject *(VisitFilter, const QDateTime &)> &listBlocFactory() {
    static std::function<QObject *(VisitFilter, const QDateTime &)> factory = defaultListBloc();
    return factory;
}

std::function<QWidget *(QWidget *, const VisitPanelRequest &)> &visitPanelFactory() {
    static std::function<QWidget *(QWidget *, const VisitPanelRequest &)> factory = defaultVisitPanel();
    return factory;
}

std::function<QWidget *(QWidget *, const AppointmentDetails &, double)> &noteViewFactory() {
    static std::function<QWidget *(QWidget *, const AppointmentDetails &, double)> factory =
        defaultNoteView();
    return factory;
}

WidgetFactory &appointmentFormFactory() {
    static WidgetFactory factory = defaultAppointmentForm();
    return factory;
}

WidgetFactory &chatPanelFactory() {
    static WidgetFactory factory = defaultChatPanel();
    return factory;
}

// Assigns into the existing statics, so references obtained earlier stay valid and see the
// defaults too.
void resetToDefaults() {
    appBarFactory() = defaultAppBar();
    listColumnFactory() = defaultListColumn();
    listBlocFactory() = defaultListBloc();
    visitPanelFactory() = defaultVisitPanel();
    noteViewFactory() = defaultNoteView();
    appointmentFormFactory() = defaultAppointmentForm();
    chatPanelFactory() = defaultChatPanel();
}

} // namespace home_slots
