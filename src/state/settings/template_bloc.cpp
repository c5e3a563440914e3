/*
 * Keeps the template list and its editor in step with what the server lists, not with what it
 * answers. A delete or a save is followed by a fresh read of the list, and shown_back::judge
 * decides from that read whether the change counts as made; a refusal serves as the reason when it
 * does not. The holders' handlers are coroutines, so they copy the API pointer before the first
 * co_await and test a QPointer before touching members again. Counters tell a resumed handler
 * whether a newer event has overtaken it.
 */
#include "state/settings/template_bloc.h"

#include "base/common/delays.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/json_reader.h"
#include "base/common/shown_back_kinds.h"
#include "services/common/local_datas.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

#include <QPointer>

#include <algorithm>

TemplateBloc::TemplateBloc(ApiServices &api, const LocalDatas &local, QObject *parent)
    : Bloc(TemplateLoading{}, parent), mApi(&api), mLocal(local) {}

QList<CustomTemplate> TemplateBloc::filtered(const QList<CustomTemplate> &templates, const QString &text) {
    if (text.isEmpty())
        return templates;
    QList<CustomTemplate> out;
    for (const CustomTemplate &entry : templates)
        if (entry.template_name.toLower().contains(text.toLower()))
            out.append(entry);
    return out;
}

QCoro::Task<> TemplateBloc::onEvent(TemplateBlocTypes::TemplateEvent event) {
    const QPointer<TemplateBloc> self(this);
    ApiServices *api = mApi;
    const LocalDatas &local = mLocal;
    // Numbered before the first co_await: if search 1 is answered after search 2 began, 1 no
    // longer equals mLatest and its list is not emitted.
    const quint64 ticket = ++mLatest;
    // A plain fetch leaves the table as it is until the list comes.
    if (!std::holds_alternative<FecthAllTemplate>(event))
        emitState(TemplateLoading{});
    QString search;
    TemplateBlocTypes::Done done;
    std::optional<QString> refusal;
    std::optional<shown_back::Awaited> mine;
    if (auto *remove = std::get_if<DeleteTemplate>(&event)) {
        done = std::move(remove->done);
        const QString id = remove->id;
        mine = shown_back::templateGone(id);
        // Its refusal is worded in the page's own notice.
        const ApiResult<> outcome = co_await api->deleteTemplate(id);
        if (!outcome.accepted())
            refusal = outcome.refusal.value_or(deleteFailedText);
        else if (self)
            self->mAwaited.append(*mine);
        if (!self) {
            if (done)
                done(refusal);
            co_return;
        }
    } else if (auto *filter = std::get_if<FilterTemplate>(&event)) {
        search = filter->text;
    }
    // Read whatever the answer: a service that deleted it before it failed no longer lists it.
    const ApiResult<QList<CustomTemplate>> read = co_await api->getCustomTemplates();
    outcome_messages::show(local, read);
    const shown_back::Listing listing =
        listingOf(read, [](const CustomTemplate &listed) { return shown_back::rowOf(listed); });
    // Runs before the check of self, so the callback hears the result even when the holder went
    // during the read. The list outranks the answer: a refused delete whose template is no longer
    // listed reports no problem, a taken one still listed reports deleteNotShownText.
    if (mine) {
        const shown_back::Outcome outcome = shown_back::judge(*mine, listing);
        if (outcome == shown_back::Outcome::Shown)
            DevDebugExtension::toLog(QStringLiteral("succefully deleted template id ") + *mine->key);
        if (done)
            done(outcome == shown_back::Outcome::Shown ? std::nullopt
                 : refusal                             ? refusal
                                                       : std::optional<QString>(deleteNotShownText));
    }
    if (!self)
        co_return;
    // Done ahead of the ticket check: a list too old to show can still settle deletions.
    self->mAwaited.removeIf([&listing](const shown_back::Awaited &awaited) {
        return shown_back::judge(awaited, listing) == shown_back::Outcome::Shown;
    });
    if (ticket != self->mLatest)
        co_return;
    self->emitState(TemplateLoaded{filtered(read.valueOr(), search)});
}

EditTemplateBloc::EditTemplateBloc(ApiServices &api, LocalDatas &local, QObject *parent)
    : Bloc(EditTemplateInitial{}, parent), mApi(&api), mLocal(&local) {}

QCoro::Task<> EditTemplateBloc::onEvent(EditTemplateBlocTypes::EditTemplateEvent event) {
    const QPointer<EditTemplateBloc> self(this);
    ApiServices *api = mApi;
    // Counts events and results, so the pause at the end of settleSave can tell whether anything
    // came after it.
    ++mEmissions;
    if (auto *show = std::get_if<ShowEditOption>(&event)) {
        emitState(ShowEditTemplate{std::move(show->model), std::nullopt});
        co_return;
    }
    if (std::holds_alternative<CloseEditOption>(event)) {
        emitState(EditTemplateInitial{});
        co_return;
    }
    if (auto *find = std::get_if<FindEditedTemplate>(&event)) {
        emitState(EditTemplateLoading{});
        // This event stands for a save already taken, so an accepted outcome is made up here: if
        // the list still lacks the template, settleSave answers with notShownText and sent filled.
        ApiResult<> taken;
        taken.kind = ApiOutcome::Accepted;
        co_await settleSave(std::move(find->model), std::move(taken));
        co_return;
    }
    EditTemplateModel model = std::get<SaveEditedTemplate>(event).model;
    emitState(EditTemplateLoading{});
    ApiResult<> outcome = co_await api->createOrUpdateTemplate(model);
    if (!self)
        co_return;
    co_await self->settleSave(std::move(model), std::move(outcome));
}

QCoro::Task<> EditTemplateBloc::settleSave(EditTemplateModel model, ApiResult<> outcome) {
    const QPointer<EditTemplateBloc> self(this);
    ApiServices *api = mApi;
    const LocalDatas &local = *mLocal;
    // Taken is not kept: the editor stays with what was typed until the list shows the template;
    // a refused save is looked for too, since a service that stored it before it failed lists it.
    const ApiResult<QList<CustomTemplate>> read = co_await api->getCustomTemplates();
    outcome_messages::show(local, read);
    if (!self)
        co_return;
    const shown_back::Outcome shown = shown_back::judge(shown_back::savedTemplate(model, {}),
                                                        listingOf(read, shown_back::templateRows(model)));
    if (shown != shown_back::Outcome::Shown) {
        ++self->mEmissions;
        // Only a taken save fills sent, which limits the editor's button to looking again; a
        // refused one leaves it empty, so the same entries can be sent anew.
        if (outcome.accepted())
            self->emitState(ShowEditTemplate{model, notShownText, model});
        else
            self->emitState(ShowEditTemplate{std::move(model), outcome.refusal.value_or(saveFailedText)});
        co_return;
    }
    DevDebugExtension::toLog(QStringLiteral(" succefully created the template => ") + model.txtTempName +
                             QLatin1Char(' '));
    QList<TemplateModel> templates = outcome_messages::shown(local, co_await api->getTemplates());
    if (!self)
        co_return;
    // Stored before Completed is emitted, so a listener to that state already finds the new
    // templates in the shared LocalDatas.
    self->mLocal->templates = std::move(templates);
    DevDebugExtension::toLog(json_reader::fromUtf8(model.toJson().dump()));
    // If this makes 5 and ShowEditOption arrives within the two seconds, onEvent makes it 6 and
    // the return to the initial state is skipped.
    const quint64 mine = ++self->mEmissions;
    self->emitState(EditTemplateCompleted{});
    co_await delays::wait(std::chrono::seconds(2));
    // Only when nothing happened meanwhile: an editor opened in the pause stays open.
    if (!self || self->mEmissions != mine)
        co_return;
    self->emitState(EditTemplateInitial{});
}

// Judges as settleSave does, but on a list the caller already has, which is taken as completely
// read.
bool EditTemplateBloc::lists(const QList<CustomTemplate> &templates, const EditTemplateModel &model) {
    return shown_back::judge(
               shown_back::savedTemplate(model, {}),
               shown_back::listing(shown_back::Read::Whole, templates, shown_back::templateRows(model))) ==
           shown_back::Outcome::Shown;
}
