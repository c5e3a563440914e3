#include "state/settings/schedule_bloc.h"

#include "base/common/dev_debug_extension.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

#include <QMap>
#include <QPointer>

ScheduleBloc::ScheduleBloc(ApiServices &api, const LocalDatas &local, QObject *parent)
    : Bloc(ScheduleLoading{}, parent), mApi(&api), mLocal(local) {}

QCoro::Task<> ScheduleBloc::onEvent(ScheduleBlocTypes::ScheduleEvent event) {
    const QPointer<ScheduleBloc> self(this);
    ApiServices *api = mApi;
    const LocalDatas &local = mLocal;
    emitState(ScheduleLoading{});
    if (auto *save = std::get_if<SetDocSchedule>(&event)) {
        QList<ScheduleModel> week = save->schedules;
        // Its refusal is worded on the page itself.
        const ApiResult<> outcome = co_await api->setDocSchedule(week);
        if (!self)
            co_return;
        if (!outcome.accepted()) {
            self->emitState(ScheduleLoaded{std::move(week), {}, outcome.refusal.value_or(saveFailedText)});
            co_return;
        }
        // Taken is not kept: the edited week stays until the stored week read back shows it.
        ApiResult<ApiServices::ScheduleRead> stored = co_await api->readDocSchedule();
        outcome_messages::show(local, stored);
        if (!self)
            co_return;
        ApiServices::ScheduleRead read = std::move(stored).valueOr();
        // An emptied week holds nothing typed: the page shows the days the server still holds.
        if (!week.isEmpty() && !shows(read.days, week)) {
            self->emitState(ScheduleLoaded{std::move(week), {}, notShownText});
            co_return;
        }
        DevDebugExtension::toLog(QStringLiteral("Schedule Updated"));
        self->emitState(ScheduleLoaded{std::move(read.days), std::move(read.unreadableDays), std::nullopt});
        co_return;
    }
    ApiResult<ApiServices::ScheduleRead> stored = co_await api->readDocSchedule();
    outcome_messages::show(local, stored);
    if (!self)
        co_return;
    ApiServices::ScheduleRead read = std::move(stored).valueOr();
    self->emitState(ScheduleLoaded{std::move(read.days), std::move(read.unreadableDays), std::nullopt});
}

bool ScheduleBloc::shows(const QList<ScheduleModel> &stored, const QList<ScheduleModel> &sent) {
    // Day by day, as the request carries them: a day given twice goes with its last times, and
    // the server may spell a day in another case.
    const auto week = [](const QList<ScheduleModel> &rows) {
        QMap<QString, std::pair<QTime, QTime>> out;
        for (const ScheduleModel &row : rows)
            out.insert(row.day.toLower(), {QTime(row.start.hour(), row.start.minute()),
                                           QTime(row.end.hour(), row.end.minute())});
        return out;
    };
    return week(stored) == week(sent);
}
