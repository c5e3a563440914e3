#include "state/notes/pc_soap_notes_bloc.h"

#include "base/common/dev_debug_extension.h"
#include "base/common/value_extensions.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"

#include <QDateTime>

PCSoapNotesBloc::PCSoapNotesBloc(QString audioId, QObject *parent)
    : Bloc(PCSoapNotesLoading{}, parent), audioId(std::move(audioId)) {}

PCSoapNotesBloc::~PCSoapNotesBloc() {
    DevDebugExtension::toLog(QStringLiteral("closed"), QStringLiteral("PCSoapNotesBloc"));
}

QCoro::Task<> PCSoapNotesBloc::onEvent(PCSoapNotesBlocTypes::PCSoapNotesEvent event) {
    if (std::holds_alternative<PCSoapNotesFecth>(event)) {
        co_await fetch();
        co_return;
    }
    auto &expand = std::get<PCSoapExpand>(event);
    emitState(PCSoapNotesLoaded{std::move(expand.soap), expand.expandAll, std::move(expand.macros)});
}

QCoro::Task<> PCSoapNotesBloc::fetch() {
    const std::weak_ptr<void> alive = aliveToken();
    const int mine = ++mFetches;
    emitState(PCSoapNotesLoading{});
    DevDebugExtension::toLog(DateTypes::tocheckTime(QDateTime::currentDateTime()));
    const QString id = audioId;
    bool failed = false;
    QList<MacrosModel> macros;
    std::optional<Soap> soap;
    try {
        macros = co_await get_it_bindings::getIt().get<ApiServices>().getMacrosList();
        if (alive.expired())
            co_return;
        soap = co_await get_it_bindings::getIt().get<ApiServices>().getSoapNote(id);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("note fetch failed"));
        failed = true;
    }
    // The holder may be gone, or a later fetch may have started: its states win.
    if (alive.expired() || mine != mFetches)
        co_return;
    DevDebugExtension::toLog(DateTypes::tocheckTime(QDateTime::currentDateTime()));
    if (failed)
        emitState(PCSoapNotesError{});
    else
        emitState(PCSoapNotesLoaded{std::move(soap), true, std::move(macros)});
}
