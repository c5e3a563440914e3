#include "state/settings/template_bloc.h"

#include "base/common/delays.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/json_reader.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"

#include <QPointer>

TemplateBloc::TemplateBloc(QObject *parent)
    : Bloc(TemplateLoading{}, parent), mApi(&get_it_bindings::getIt().get<ApiServices>()) {}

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
    const quint64 ticket = ++mLatest;
    // A plain fetch leaves the table as it is until the list comes.
    if (!std::holds_alternative<FecthAllTemplate>(event))
        emitState(TemplateLoading{});
    QString search;
    if (auto *remove = std::get_if<DeleteTemplate>(&event)) {
        TemplateBlocTypes::Done done = std::move(remove->done);
        const QString id = remove->id;
        const ApiOutcome outcome = co_await api->deleteTemplate(id);
        std::optional<QString> problem;
        if (outcome.accepted())
            DevDebugExtension::toLog(QStringLiteral("succefully deleted template id ") + id);
        else
            problem = outcome.refusal().value_or(deleteFailedText);
        if (done)
            done(problem);
        if (!self)
            co_return;
    } else if (auto *filter = std::get_if<FilterTemplate>(&event)) {
        search = filter->text;
    }
    QList<CustomTemplate> templates = co_await api->getCustomTemplates();
    if (!self || ticket != self->mLatest)
        co_return;
    self->emitState(TemplateLoaded{filtered(templates, search)});
}

EditTemplateBloc::EditTemplateBloc(QObject *parent)
    : Bloc(EditTemplateInitial{}, parent), mApi(&get_it_bindings::getIt().get<ApiServices>()) {}

QCoro::Task<> EditTemplateBloc::onEvent(EditTemplateBlocTypes::EditTemplateEvent event) {
    const QPointer<EditTemplateBloc> self(this);
    ApiServices *api = mApi;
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
    const ApiOutcome outcome = co_await api->createOrUpdateTemplate(model);
    if (!self)
        co_return;
    if (!outcome.accepted()) {
        ++self->mEmissions;
        self->emitState(ShowEditTemplate{std::move(model), outcome.refusal().value_or(saveFailedText)});
        co_return;
    }
    DevDebugExtension::toLog(QStringLiteral(" succefully created the template => ") + model.txtTempName +
                             QLatin1Char(' '));
    QList<TemplateModel> templates = co_await api->getTemplates();
    if (!self)
        co_return;
    ServiceLocator &locator = get_it_bindings::getIt();
    if (locator.isRegistered<LocalDatas>())
        locator.get<LocalDatas>().templates = std::move(templates);
    DevDebugExtension::toLog(json_reader::fromUtf8(model.toJson().dump()));
    const quint64 mine = ++self->mEmissions;
    self->emitState(EditTemplateCompleted{});
    co_await delays::wait(std::chrono::seconds(2));
    // Only when nothing happened meanwhile: an editor opened in the pause stays open.
    if (!self || self->mEmissions != mine)
        co_return;
    self->emitState(EditTemplateInitial{});
}
