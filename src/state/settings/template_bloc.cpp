#include "state/settings/template_bloc.h"

#include "base/common/delays.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/json_reader.h"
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
    const quint64 ticket = ++mLatest;
    // A plain fetch leaves the table as it is until the list comes.
    if (!std::holds_alternative<FecthAllTemplate>(event))
        emitState(TemplateLoading{});
    QString search;
    TemplateBlocTypes::Done done;
    std::optional<QString> problem;
    // A delete the server took that the list fetched after it must no longer show.
    std::optional<QString> deleted;
    if (auto *remove = std::get_if<DeleteTemplate>(&event)) {
        done = std::move(remove->done);
        const QString id = remove->id;
        // Its refusal is worded in the page's own notice.
        const ApiResult<> outcome = co_await api->deleteTemplate(id);
        if (outcome.accepted())
            deleted = id;
        else
            problem = outcome.refusal.value_or(deleteFailedText);
        if (!self) {
            if (done)
                done(problem);
            co_return;
        }
    } else if (auto *filter = std::get_if<FilterTemplate>(&event)) {
        search = filter->text;
    }
    QList<CustomTemplate> templates = outcome_messages::shown(local, co_await api->getCustomTemplates());
    if (deleted) {
        const bool listed =
            std::any_of(templates.cbegin(), templates.cend(), [&deleted](const CustomTemplate &t) {
                return t.id && QString::number(*t.id) == deleted->trimmed();
            });
        if (listed)
            problem = deleteNotShownText;
        else
            DevDebugExtension::toLog(QStringLiteral("succefully deleted template id ") + *deleted);
    }
    if (done)
        done(problem);
    if (!self || ticket != self->mLatest)
        co_return;
    self->emitState(TemplateLoaded{filtered(templates, search)});
}

EditTemplateBloc::EditTemplateBloc(ApiServices &api, LocalDatas &local, QObject *parent)
    : Bloc(EditTemplateInitial{}, parent), mApi(&api), mLocal(&local) {}

QCoro::Task<> EditTemplateBloc::onEvent(EditTemplateBlocTypes::EditTemplateEvent event) {
    const QPointer<EditTemplateBloc> self(this);
    ApiServices *api = mApi;
    const LocalDatas &local = *mLocal;
    ++mEmissions;
    if (auto *show = std::get_if<ShowEditOption>(&event)) {
        emitState(ShowEditTemplate{std::move(show->model), std::nullopt});
        co_return;
    }
    if (std::holds_alternative<CloseEditOption>(event)) {
        emitState(EditTemplateInitial{});
        co_return;
    }
    EditTemplateModel model = std::get<SaveEditedTemplate>(event).model;
    emitState(EditTemplateLoading{});
    const ApiResult<> outcome = co_await api->createOrUpdateTemplate(model);
    if (!self)
        co_return;
    if (!outcome.accepted()) {
        ++self->mEmissions;
        self->emitState(ShowEditTemplate{std::move(model), outcome.refusal.value_or(saveFailedText)});
        co_return;
    }
    // Taken is not kept: the editor stays with what was typed until the list shows the template.
    const QList<CustomTemplate> listed = outcome_messages::shown(local, co_await api->getCustomTemplates());
    if (!self)
        co_return;
    if (!lists(listed, model)) {
        ++self->mEmissions;
        self->emitState(ShowEditTemplate{std::move(model), notShownText});
        co_return;
    }
    DevDebugExtension::toLog(QStringLiteral(" succefully created the template => ") + model.txtTempName +
                             QLatin1Char(' '));
    QList<TemplateModel> templates = outcome_messages::shown(local, co_await api->getTemplates());
    if (!self)
        co_return;
    self->mLocal->templates = std::move(templates);
    DevDebugExtension::toLog(json_reader::fromUtf8(model.toJson().dump()));
    const quint64 mine = ++self->mEmissions;
    self->emitState(EditTemplateCompleted{});
    co_await delays::wait(std::chrono::seconds(2));
    // Only when nothing happened meanwhile: an editor opened in the pause stays open.
    if (!self || self->mEmissions != mine)
        co_return;
    self->emitState(EditTemplateInitial{});
}

bool EditTemplateBloc::lists(const QList<CustomTemplate> &templates, const EditTemplateModel &model) {
    // Names and prompts compared without their outer blanks, which a server may trim; a section
    // left out may be stored empty or as it was, so only the included ones must show.
    const auto same = [](const QString &a, const QString &b) { return a.trimmed() == b.trimmed(); };
    return std::any_of(templates.cbegin(), templates.cend(), [&](const CustomTemplate &listed) {
        if (model.id && !model.id->trimmed().isEmpty() &&
            (!listed.id || QString::number(*listed.id) != model.id->trimmed()))
            return false;
        if (!same(listed.template_name, model.txtTempName))
            return false;
        for (const TemplateSection &section : templateSections())
            if (model.*section.flag && !same(listed.*section.source, model.*section.text))
                return false;
        return true;
    });
}
