/*
 * Fills a HomeFactories set with lambdas, each of which builds one part of the home page when the
 * page asks for it. Making the set touches no service; each lambda fetches the services from the
 * locator when it runs, so start-up must have registered them before a part is made. The widgets
 * are created under the parent they are given, while the list holder comes back without a parent
 * and HomeColumns adopts it.
 */
#include "views/visits/home_wiring.h"

#include "services/common/app_services.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/network_connection_checker.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "state/account/details_bloc.h"
#include "state/common/theme_bloc.h"
#include "state/visits/appointment_form_bloc.h"
#include "state/visits/list_bloc.h"
#include "views/notes/pc_soup_note.h"
#include "views/shell/custom_app_bar.h"
#include "views/shell/navigator.h"
#include "views/shell/pending_screen.h"
#include "views/support/chat_container.h"
#include "views/visits/appointment_creation_screen.h"
#include "views/visits/home_helpers.h"
#include "views/visits/pc_existing_list_part.h"
#include "views/visits/running_visit_panel.h"

#include <QVBoxLayout>

namespace home_wiring {

namespace {
// What start-up built, asked for when a part is made: the set itself is made before the services
// are registered.
AppServices services() {
    return AppServices(get_it_bindings::getIt());
}
} // namespace

HomeFactories factories() {
    HomeFactories parts;
    parts.appBar = [](QWidget *parent, double) -> QWidget * {
        // The AppServices object lives only for this call; what the bar is handed are the services
        // it gives access to.
        const AppServices built = services();
        ServiceLocator &locator = get_it_bindings::getIt();
        return new CustomAppBar(built.api(), built.local(), built.hive(), built.dio().dio(),
                                locator.get<NetworkConnectionChecker>(), locator.get<DetailsBloc>(),
                                locator.get<ThemeBloc>(), parent);
    };
    parts.listBloc = [](VisitFilter category, const QDateTime &now) -> QObject * {
        const AppServices built = services();
        auto *bloc = new ListBloc(built.api(), built.local());
        // The fetch is added before the holder is handed back, so loading starts with no widget
        // yet there. An invalid time stands for "no date": HomeColumns passes QDateTime() when the
        // kept place had its date cleared, and it becomes nullopt here.
        bloc->add(ListBloc::FecthList{category, now.isValid() ? std::optional(now) : std::nullopt});
        return bloc;
    };
    parts.listColumn = [](QWidget *parent, double width) -> QWidget * {
        const AppServices built = services();
        return new PcExistingListPart(width, built.api(), built.local(), built.hive(), parent);
    };
    parts.visitPanel = [](QWidget *parent, const HomeFactories::VisitPanelRequest &request) -> QWidget * {
        return makeRunningVisitPanel(services().local(), parent, request.details, request.isDictate,
                                     request.path, request.pausedData, request.width);
    };
    parts.noteView = [](QWidget *parent, const AppointmentDetails &row, double width) -> QWidget * {
        const AppServices built = services();
        return new PCSoupNote(built.api(), built.local(), built.dio(), row, width, parent);
    };
    parts.prepareNoteView = [] { PCSoupNote::prepareFirstOpen(services().api()); };
    parts.appointmentForm = [](QWidget *parent, double width) -> QWidget * {
        // The form's holder lives as long as this box, a fresh one each time the form opens.
        auto *box = new QWidget(parent);
        box->setFixedWidth(int(width));
        const AppServices built = services();
        // The holder is made later, on request, when the local AppServices is gone. The lambda
        // therefore captures references to the services themselves and not the local object.
        ApiServices &api = built.api();
        LocalDatas &local = built.local();
        BlocProvider::provideLazily<CreateAppointmentBloc>(
            box, [&api, &local] { return new CreateAppointmentBloc(api, local); });
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        // The screen is made inside the box, so a holder lookup that starts from it can reach the
        // one provided on the box.
        layout->addWidget(new AppointmentCreationScreen(api, built.local(), width, box));
        return box;
    };
    parts.chatPanel = [](QWidget *parent, double) -> QWidget * {
        const AppServices built = services();
        return new ChatContainer(built.api(), built.local(), built.dio().dio(), parent);
    };
    return parts;
}

} // namespace home_wiring
