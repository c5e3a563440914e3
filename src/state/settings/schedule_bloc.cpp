#include "state/settings/schedule_bloc.h"

#include "base/common/dev_debug_extension.h"
#include "base/common/shown_back.h"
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
        // Read back whatever the answer: the edited week stays until the stored week shows it, and
        // a service that stored it before it failed shows it.
        ApiResult<ApiServices::ScheduleRead> stored = co_await api->readDocSchedule();
        outcome_messages::show(local, stored);
        if (!self)
            co_return;
        ApiServices::ScheduleRead read = std::move(stored).valueOr();
        // An emptied week holds nothing typed: the page shows the days the server still holds.
        const bool shown =
            week.isEmpty()
                ? outcome.accepted()
                : shown_back::judge(shown_back::Awaited{{}, {}, {weekText(week)}},
                                    shown_back::Listing{stored.listRead(), {{{}, {weekText(read.days)}}}}) ==
                      shown_back::Outcome::Shown;
        if (!shown) {
            self->emitState(
                ScheduleLoaded{std::move(week),
                               {},
                               outcome.accepted() ? notShownText : outcome.refusal.value_or(saveFailedText)});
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

QString ScheduleBloc::weekText(const QList<ScheduleModel> &rows) {
    // Day by day, as the request carries them: a day given twice goes with its last times, and
    // the server may spell a day in another case.
    QMap<QString, QString> days;
    for (const ScheduleModel &row : rows)
        days.insert(row.day.toLower(),
                    QTime(row.start.hour(), row.start.minute()).toString(QStringLiteral("HH:mm")) +
                        QLatin1Char('-') +
                        QTime(row.end.hour(), row.end.minute()).toString(QStringLiteral("HH:mm")));
    QStringList out;
    for (auto it = days.cbegin(); it != days.cend(); ++it)
        out << it.key() + QLatin1Char(' ') + it.value();
    return out.join(QStringLiteral("; "));
}

bool ScheduleBloc::shows(const QList<ScheduleModel> &stored, const QList<ScheduleModel> &sent) {
    return weekText(stored) == weekText(sent);
}
