#include "state/settings/macros_bloc.h"

#include "services/common/service_locator.h"
#include "services/server/api_services.h"

#include <QPointer>

MacrosBloc::MacrosBloc(QObject *parent)
    : Bloc(MacrosLoading{}, parent), mApi(&get_it_bindings::getIt().get<ApiServices>()) {}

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
    const quint64 ticket = ++mLatest;
    emitState(MacrosLoading{});

    std::optional<QString> problem;
    MacrosBlocTypes::Done done;
    QString search;
    if (auto *update = std::get_if<UpdateMacros>(&event)) {
        done = std::move(update->done);
        MacrosModel macro = update->macro;
        const ApiOutcome outcome = co_await api->updateMacros(std::move(macro));
        if (!outcome.accepted())
            problem = outcome.refusal().value_or(saveFailedText);
    } else if (auto *remove = std::get_if<DeleteMacros>(&event)) {
        done = std::move(remove->done);
        const ApiOutcome outcome = co_await api->deleteMacros(remove->id);
        if (!outcome.accepted())
            problem = outcome.refusal().value_or(deleteFailedText);
    } else if (auto *filter = std::get_if<FilterData>(&event)) {
        search = filter->text;
    }
    // The caller learns the outcome even when the page has gone meanwhile: it guards itself.
    if (done)
        done(problem);
    if (!self)
        co_return;

    QList<MacrosModel> macros = co_await api->getMacrosList();
    if (!self || ticket != self->mLatest)
        co_return;
    self->emitState(MacrosLoaded{filtered(macros, search)});
}
