/*
 * Replaces four of the home slots with the application's own views and list holder. The note view,
 * appointment form and chat slots are not assigned here and keep the factory they already have.
 * Run it before the home screen builds its columns, because the factories are read when a part is
 * made.
 */
#include "Views/home_wiring.h"

#include "Bloc/list/list_bloc.h"
#include "Utils/custom_app_bar.h"
#include "Views/home_slots.h"
#include "Views/pc_existing_list_part.h"
#include "Views/pc_running_visit.h"

namespace home_wiring {

void install() {
    home_slots::appBarFactory() = [](QWidget *parent, double) -> QWidget * {
        return new CustomAppBar(parent);
    };
    home_slots::listBlocFactory() = [](VisitFilter category, const QDateTime &now) -> QObject * {
        auto *bloc = new ListBloc;
        // The first fetch is added before the holder is handed out, so the caller need not start
        // it.
        bloc->add(ListBloc::FecthList{category, now});
        return bloc;
    };
    home_slots::listColumnFactory() = [](QWidget *parent, double width) -> QWidget * {
        return new PcExistingListPart(width, parent);
    };
    home_slots::visitPanelFactory() = [](QWidget *parent,
                                         const home_slots::VisitPanelRequest &request) -> QWidget * {
        return makeRunningVisitPanel(parent, request.details, request.isDictate, request.path,
                                     request.pausedData, request.width);
    };
}

} // namespace home_wiring
