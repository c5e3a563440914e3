/*
 * Carries one macro change to the service, or none for a plain load, a filter or a lookup, then
 * reads the list again and judges the change against it. Changes the service took stay in mAwaited
 * until a list shows them. Each event takes a ticket, so when events overlap only the newest emits
 * its list, though each still answers its own caller. The bloc may be destroyed during a request,
 * so code after a wait works through locals and the guarded pointer.
 */
#include "state/settings/macros_bloc.h"

#include "base/common/shown_back_kinds.h"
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
    // Members are out of reach once the bloc is gone, so what is needed after a wait is copied to
    // locals first. The service and the local data must themselves outlive the request.
    ApiServices *api = mApi;
    const LocalDatas &local = mLocal;
    const quint64 ticket = ++mLatest;
    emitState(MacrosLoading{});

    // The change this event made or looks for, what the service said of it, and its answer.
    std::optional<Awaited> mine;
    std::optional<QString> refusal;
    bool taken = false;
    MacrosBlocTypes::Done done;
    QString search;
    if (auto *update = std::get_if<UpdateMacros>(&event)) {
        done = std::move(update->done);
        const MacrosModel macro = update->macro;
        // The record is built before the request: another event may refresh mListed during the
        // wait, and a new macro would then count as one listed before.
        mine = Awaited{macro, false, shown_back::macro(macro, mListed)};
        // Its refusal is worded in the page's own notice.
        const ApiResult<> outcome = co_await api->updateMacros(macro);
        taken = outcome.accepted();
        if (!taken)
            refusal = outcome.refusal.value_or(saveFailedText);
    } else if (auto *remove = std::get_if<DeleteMacros>(&event)) {
        done = std::move(remove->done);
        MacrosModel gone;
        gone.id = remove->id;
        mine = Awaited{gone, true, shown_back::macroGone(remove->id)};
        const ApiResult<> outcome = co_await api->deleteMacros(remove->id);
        taken = outcome.accepted();
        if (!taken)
            refusal = outcome.refusal.value_or(deleteFailedText);
    } else if (auto *find = std::get_if<FindMacro>(&event)) {
        done = std::move(find->done);
        // Nothing is sent here: the save was taken earlier, so a list without the macro answers
        // with notShownText and not with a refusal.
        taken = true;
        mine = Awaited{find->macro, false, shown_back::macro(find->macro, {})};
        // An awaited save of the same macro is preferred, because its record holds the ids listed
        // before that save; the fresh one above knows none.
        if (self)
            for (const Awaited &awaited : std::as_const(self->mAwaited))
                if (!awaited.deletion && awaited.macro == find->macro)
                    mine = awaited;
    } else if (auto *filter = std::get_if<FilterData>(&event)) {
        search = filter->text;
    }
    // A list that shows the change outweighs a refusal: the problem is then empty even when
    // `taken` is false.
    const auto answer = [&](std::optional<shown_back::Outcome> outcome) {
        if (!done)
            return;
        if (outcome == shown_back::Outcome::Shown)
            done(Answer{std::nullopt, taken});
        else if (!taken)
            done(Answer{refusal, false});
        else
            done(Answer{mine && mine->deletion ? deleteNotShownText : notShownText, true});
    };
    if (!self) {
        // The caller learns the outcome even when the page has gone meanwhile: it guards itself.
        answer(std::nullopt);
        co_return;
    }
    // Read whatever the answer: a service that stored the change before it failed shows it.
    const ApiResult<QList<MacrosModel>> read = co_await api->getMacrosList();
    outcome_messages::show(local, read);
    if (!self) {
        answer(std::nullopt);
        co_return;
    }
    // A lookup or a repeated save may already be awaited, so equal entries are not added twice.
    // Adding comes before judging, which drops the entry again if this list shows it.
    if (mine && taken &&
        !std::any_of(self->mAwaited.cbegin(), self->mAwaited.cend(), [&mine](const Awaited &a) {
            return a.deletion == mine->deletion && a.macro == mine->macro;
        }))
        self->mAwaited.append(*mine);
    const std::optional<shown_back::Outcome> outcome = self->judgeAwaited(read, mine);
    answer(outcome);
    // The callback may have destroyed the bloc, so the pointer is tested once more before the
    // ticket is compared.
    if (!self || ticket != self->mLatest)
        co_return;
    self->emitState(MacrosLoaded{filtered(read.valueOr(), search)});
}

std::optional<shown_back::Outcome> MacrosBloc::judgeAwaited(const ApiResult<QList<MacrosModel>> &read,
                                                            const std::optional<Awaited> &mine) {
    const shown_back::Listing listing =
        listingOf(read, [](const MacrosModel &macro) { return shown_back::rowOf(macro); });
    // Other reads leave the ids as they were, since a list that is not whole cannot tell which
    // macros exist.
    if (listing.read == shown_back::Read::Whole)
        mListed = shown_back::keys(read.valueOr(),
                                   [](const MacrosModel &macro) { return shown_back::rowOf(macro); });
    std::optional<shown_back::Outcome> out;
    if (mine)
        out = shown_back::judge(mine->record, listing);
    mAwaited.removeIf([&listing](const Awaited &awaited) {
        return shown_back::judge(awaited.record, listing) == shown_back::Outcome::Shown;
    });
    return out;
}

// For example, a macro without id saved as "bp " matches a listed "bp" with the same long text
// under any id; with id 8 it matches only row 8.
bool MacrosBloc::lists(const QList<MacrosModel> &macros, const MacrosModel &macro) {
    // The server may trim what it stores; a new macro has no id to look for.
    return std::any_of(macros.cbegin(), macros.cend(), [&macro](const MacrosModel &m) {
        return (!macro.id || m.id == macro.id) && m.short_text.trimmed() == macro.short_text.trimmed() &&
               m.long_text.trimmed() == macro.long_text.trimmed();
    });
}
