/*
 * Turns requests for the visit list into the states Loading, Loaded and ErrorLoading. A full fetch
 * shows Loading, refreshes the counts, then fetches the rows; a check fetches the rows alone and
 * tells whether their number changed. Both paths group the rows by day before emitting them. They
 * draw tickets from one counter, so that an answer older than the one last shown is dropped, and
 * they test an alive token after each wait that is followed by a use of members.
 */
#include "Bloc/list/list_bloc.h"

#include "Models/json_reader.h"
#include "Services/api_services.h"
#include "Services/local_datas.h"
#include "Utils/date_patterns.h"
#include "Utils/dev_debug_extension.h"
#include "platform/service_locator.h"

#include <exception>
#include <utility>

namespace {

QCoro::Task<QList<AppointmentDetails>> fetchRows(VisitFilter category, std::optional<QDateTime> date) {
    QList<AppointmentDetails> rows;
    try {
        rows =
            co_await get_it_bindings::getIt().get<ApiServices>().getAppointments(category, std::move(date));
    } catch (const std::exception &e) {
        // The operation reports its own failures with an empty list; anything else is one too.
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("visit list got this error =>"));
        rows.clear();
    }
    co_return rows;
}

// A failure ends here in the log, so the rows are still fetched when the counts cannot be.
QCoro::Task<> refreshCounts(std::optional<QDateTime> date) {
    try {
        co_await get_it_bindings::getIt().get<ApiServices>().dropDownCounts(std::move(date));
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                 QStringLiteral("visit counts got this error =>"));
    }
}

} // namespace

ListBloc::FecthList ListBloc::firstFetch() {
    return FecthList{VisitFilter::All, QDateTime::currentDateTime()};
}

// One bad row makes groupItemsByDate throw for the whole list, so the filter runs only then. It
// applies the same parse as the grouping, so no row it keeps can make the second call throw.
QList<GroupedContent> ListBloc::group(QList<AppointmentDetails> rows) {
    try {
        return grouped_notes::groupItemsByDate(rows);
    } catch (const ReadError &) {
        // Fall through: drop the rows that cannot be placed on a day and group the rest.
    }
    const qsizetype before = rows.size();
    rows.removeIf([](const AppointmentDetails &row) {
        return !row.appDate || !date_patterns::parseDate(*row.appDate, date_patterns::displayDate);
    });
    DevDebugExtension::toLog(QString::number(before - rows.size()),
                             QStringLiteral("visit rows without a readable day left out =>"));
    return grouped_notes::groupItemsByDate(std::move(rows));
}

qsizetype ListBloc::rowCount(const QList<GroupedContent> &groups) {
    qsizetype count = 0;
    for (const GroupedContent &group : groups)
        count += group.items.size();
    return count;
}

// With mShown at 5, ticket 4 is refused and 5 or 6 is accepted. Equal tickets must pass, because a
// fetch claims its turn when it starts and again when its rows arrive.
bool ListBloc::takeTurn(quint64 ticket) {
    if (ticket < mShown)
        return false;
    mShown = ticket;
    return true;
}

QCoro::Task<> ListBloc::onEvent(ListBlocTypes::ListEvent event) {
    if (auto *fetch = std::get_if<FecthList>(&event))
        return fecthList(fetch->category, std::move(fetch->date));
    auto &check = std::get<CheckList>(event);
    return checkList(rowCount(check.lastGroups), check.category, std::move(check.date));
}

QCoro::Task<> ListBloc::fecthList(VisitFilter category, std::optional<QDateTime> date) {
    const quint64 ticket = ++mIssued;
    // Claimed before the first wait, so that the answer to an earlier check cannot replace Loading
    // or ErrorLoading.
    takeTurn(ticket);
    if (!get_it_bindings::getIt().get<LocalDatas>().isOnline) {
        emitState(ErrorLoading{});
        co_return;
    }
    const std::weak_ptr<void> alive = aliveToken();
    emitState(Loading{});
    co_await refreshCounts(date);
    if (alive.expired())
        co_return;
    QList<AppointmentDetails> rows = co_await fetchRows(category, date);
    // The token comes first: takeTurn touches members, which are gone once it has expired.
    if (alive.expired() || !takeTurn(ticket))
        co_return;
    emitState(Loaded{group(std::move(rows)), true});
}

QCoro::Task<> ListBloc::checkList(qsizetype lastCount, VisitFilter category, std::optional<QDateTime> date) {
    const quint64 ticket = ++mIssued;
    const std::weak_ptr<void> alive = aliveToken();
    QList<AppointmentDetails> rows = co_await fetchRows(category, std::move(date));
    if (alive.expired() || !takeTurn(ticket))
        co_return;
    QList<GroupedContent> groups = group(std::move(rows));
    const qsizetype count = rowCount(groups);
    bool changed = count != lastCount;
    // Polls overlap when the server is slow: one sent before the previous answer arrived still
    // compares with the list before it. A count already on screen is no change.
    if (const auto *shown = std::get_if<Loaded>(&state()))
        changed = changed && count != rowCount(shown->groups);
    // With lastCount 10 and 12 rows back, `changed` is true unless 12 rows are already on screen.
    // The groups are emitted either way.
    emitState(Loaded{std::move(groups), changed});
}
