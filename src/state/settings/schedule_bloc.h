#pragma once

#include "base/settings/schedule_model.h"
#include "state/common/bloc.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ApiServices;
class LocalDatas;

struct ScheduleBlocTypes {
    struct GetDocSchedule {};
    struct SetDocSchedule {
        QList<ScheduleModel> schedules;
    };
    struct ScheduleLoading {};
    struct ScheduleLoaded {
        QList<ScheduleModel> schedules;
        // Stored days whose times could not be read: left out, and named to the provider.
        QStringList unreadableDays;
        // Why the last save was not kept; the edits are still in schedules then.
        std::optional<QString> problem;
    };
    using ScheduleEvent = std::variant<GetDocSchedule, SetDocSchedule>;
    using ScheduleState = std::variant<ScheduleLoading, ScheduleLoaded>;
};

// The weekly schedule page's holder: loads the stored week, and stores an edited one. A save that
// the server does not keep leaves the edited week on the page with the reason, instead of
// reloading over it.
class ScheduleBloc : public Bloc<ScheduleBlocTypes::ScheduleEvent, ScheduleBlocTypes::ScheduleState> {
    Q_OBJECT
public:
    using GetDocSchedule = ScheduleBlocTypes::GetDocSchedule;
    using SetDocSchedule = ScheduleBlocTypes::SetDocSchedule;
    using ScheduleLoading = ScheduleBlocTypes::ScheduleLoading;
    using ScheduleLoaded = ScheduleBlocTypes::ScheduleLoaded;

    inline static const QString saveFailedText =
        QStringLiteral("The schedule could not be saved. Your changes are still here; please try again.");

    // The server took the week but the week read back is another (or could not be read).
    inline static const QString notShownText = QStringLiteral(
        "Sent. The schedule read back does not show your changes yet; they are kept here until it does.");

    ScheduleBloc(ApiServices &api, const LocalDatas &local, QObject *parent = nullptr);

    // Whether the stored week is the week sent.
    static bool shows(const QList<ScheduleModel> &stored, const QList<ScheduleModel> &sent);
    // The week as one text, day by day in the order of their names.
    static QString weekText(const QList<ScheduleModel> &rows);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(ScheduleBlocTypes::ScheduleEvent event) override;

private:
    ApiServices *mApi;
    const LocalDatas &mLocal;
};
