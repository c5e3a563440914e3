#include "views/visits/home_wiring.h"

#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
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

HomeFactories factories() {
    HomeFactories parts;
    parts.appBar = [](QWidget *parent, double) -> QWidget * { return new CustomAppBar(parent); };
    parts.listBloc = [](VisitFilter category, const QDateTime &now) -> QObject * {
        auto *bloc = new ListBloc;
        bloc->add(ListBloc::FecthList{category, now.isValid() ? std::optional(now) : std::nullopt});
        return bloc;
    };
    parts.listColumn = [](QWidget *parent, double width) -> QWidget * {
        return new PcExistingListPart(width, parent);
    };
    parts.visitPanel = [](QWidget *parent, const HomeFactories::VisitPanelRequest &request) -> QWidget * {
        return makeRunningVisitPanel(parent, request.details, request.isDictate, request.path,
                                     request.pausedData, request.width);
    };
    parts.noteView = [](QWidget *parent, const AppointmentDetails &row, double width) -> QWidget * {
        return new PCSoupNote(row, width, parent);
    };
    parts.prepareNoteView = [] { PCSoupNote::prepareFirstOpen(); };
    parts.appointmentForm = [](QWidget *parent, double width) -> QWidget * {
        // The form's holder lives as long as this box, a fresh one each time the form opens.
        auto *box = new QWidget(parent);
        box->setFixedWidth(int(width));
        BlocProvider::provideLazily<CreateAppointmentBloc>(box, [] { return new CreateAppointmentBloc; });
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AppointmentCreationScreen(width, box));
        return box;
    };
    parts.chatPanel = [](QWidget *parent, double) -> QWidget * {
        ServiceLocator &locator = get_it_bindings::getIt();
        return new ChatContainer(locator.get<ApiServices>(), locator.get<LocalDatas>(), parent);
    };
    return parts;
}

} // namespace home_wiring
