/*
 * Moves one section card between reading, editing and saving, by the word in the event. A save
 * makes the card read-only, sends the HTML and, if it is not accepted, returns the same text to
 * editing with a reason. Either way saveFinished follows, unless the holder has gone.
 */
#include "state/notes/edit_soap_note_bloc.h"

#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

EditSoapNoteBloc::EditSoapNoteBloc(ApiServices &api, LocalDatas &local, QString audioId, QString sectionTitle,
                                   QList<MacrosModel> macros, QObject *parent)
    : Bloc(EditSoapNoteInitial{}, parent), audioId(std::move(audioId)), sectionTitle(std::move(sectionTitle)),
      macros(std::move(macros)), mApi(api), mLocal(local) {}

bool EditSoapNoteBloc::sessionEnded() const {
    return mApi.sessionEnded();
}

QCoro::Task<> EditSoapNoteBloc::onEvent(EditSoapNoteEvent event) {
    const QString action = event.action.toLower();
    if (action == QLatin1String("edit")) {
        emitState(EditSoapNoteEdit{std::move(event.html), std::move(event.error), event.announce});
        co_return;
    }
    if (action == QLatin1String("discard")) {
        emitState(EditSoapNoteInitial{});
        co_return;
    }
    if (action != QLatin1String("save"))
        co_return;
    const std::weak_ptr<void> alive = aliveToken();
    // Kept in the coroutine, since the same text serves the saving state, the request and a return
    // to editing.
    const QString html = event.html;
    emitState(EditSoapNoteSave{html});
    // Taken before the request: the holder may be gone when it comes back.
    const LocalDatas &local = mLocal;
    const ApiResult<> saved = co_await mApi.updateSoapNotes(audioId, sectionTitle, html);
    outcome_messages::show(local, saved);
    const bool accepted = saved.accepted();
    if (alive.expired())
        co_return;
    // What was typed stays in the card until the server has taken it.
    if (!accepted)
        emitState(EditSoapNoteEdit{html, saveFailedText, true});
    // Comes after the state change, so a listener told `false` already finds the card writable.
    Q_EMIT saveFinished(accepted);
}
