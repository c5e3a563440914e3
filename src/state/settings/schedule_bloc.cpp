#include "state/settings/schedule_bloc.h"

#include "base/common/dev_debug_extension.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"

#include <QPointer>

ScheduleBloc::ScheduleBloc(QObject *parent)
    : Bloc(ScheduleLoading{}, parent), mApi(&get_it_bindings::getIt().get<ApiServices>()) {}

QCoro::Task<> ScheduleBloc::onEvent(ScheduleBlocTypes::ScheduleEvent event) {
    const QPointer<ScheduleBloc> self(this);
    ApiServices *api = mApi;
    emitState(ScheduleLoading{});
    if (auto *save = std::get_if<SetDocSchedule>(&event)) {
        QList<ScheduleModel> week = save->schedules;
        const ApiOutcome outcome = co_await api->setDocSchedule(week);
        if (!self)
            co_return;
        if (!outcome.accepted()) {
            self->emitState(ScheduleLoaded{std::move(week), {}, outcome.refusal().value_or(saveFailedText)});
            co_return;
        }
        DevDebugExtension::toLog(QStringLiteral("Schedule Updated"));
        self->add(GetDocSchedule{});
        co_return;
    }
    ApiServices::ScheduleRead read = co_await api->readDocSchedule();
    if (!self)
        co_return;
    self->emitState(ScheduleLoaded{std::move(read.days), std::move(read.unreadableDays), std::nullopt});
}
