#include "state/settings/macros_bloc.h"

#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

#include <QPointer>

#include <algorithm>

MacrosBloc::MacrosBloc(ApiServices &api, const LocalDatas &local, QObject *parent)
    : Bloc(MacrosLoading{}, parent), mApi(&api), mLocal(local) {}

QList<MacrosModel> MacrosBloc::filtered(const QList<MacrosModel> &macros, const QString &text) {
    if (text.isEmpty())
        return macros;
    QList<MacrosModel> out;
    for (const MacrosModel &macro : macros)
        if (macro.short_text.contains(text) || macro.long_text.contains(text))
            out.append(macro);
    return out;
}

QCoro::Task<> MacrosBloc::onEvent(MacrosBlocTypes::MacrosEvent event) {
    const QPointer<MacrosBloc> self(this);
    ApiServices *api = mApi;
    const LocalDatas &local = mLocal;
    const quint64 ticket = ++mLatest;
    emitState(MacrosLoading{});

    std::optional<QString> problem;
    MacrosBlocTypes::Done done;
    QString search;
    // What the list fetched after a change the server took must show for the change to count.
    std::function<bool(const QList<MacrosModel> &)> kept;
    if (auto *update = std::get_if<UpdateMacros>(&event)) {
        done = std::move(update->done);
        MacrosModel macro = update->macro;
        // Its refusal is worded in the page's own notice.
        const ApiResult<> outcome = co_await api->updateMacros(macro);
        if (!outcome.accepted())
            problem = outcome.refusal.value_or(saveFailedText);
        else
            kept = [macro](const QList<MacrosModel> &list) { return lists(list, macro); };
    } else if (auto *remove = std::get_if<DeleteMacros>(&event)) {
        done = std::move(remove->done);
        const qint64 id = remove->id;
        const ApiResult<> outcome = co_await api->deleteMacros(id);
        if (!outcome.accepted())
            problem = outcome.refusal.value_or(deleteFailedText);
        else
            kept = [id](const QList<MacrosModel> &list) {
                return std::none_of(list.cbegin(), list.cend(),
                                    [id](const MacrosModel &m) { return m.id == id; });
            };
    } else if (auto *filter = std::get_if<FilterData>(&event)) {
        search = filter->text;
    }
    if (!self) {
        // The caller learns the outcome even when the page has gone meanwhile: it guards itself.
        // Gone before its list could show the change, a change counts as not shown.
        if (done)
            done(problem ? problem : kept ? std::optional<QString>(notShownText) : std::nullopt);
        co_return;
    }

    QList<MacrosModel> macros = outcome_messages::shown(local, co_await api->getMacrosList());
    if (kept && !kept(macros))
        problem = std::holds_alternative<DeleteMacros>(event) ? deleteNotShownText : notShownText;
    if (done)
        done(problem);
    if (!self || ticket != self->mLatest)
        co_return;
    self->emitState(MacrosLoaded{filtered(macros, search)});
}

bool MacrosBloc::lists(const QList<MacrosModel> &macros, const MacrosModel &macro) {
    // The server may trim what it stores; a new macro has no id to look for.
    return std::any_of(macros.cbegin(), macros.cend(), [&macro](const MacrosModel &m) {
        return (!macro.id || m.id == macro.id) && m.short_text.trimmed() == macro.short_text.trimmed() &&
               m.long_text.trimmed() == macro.long_text.trimmed();
    });
}
