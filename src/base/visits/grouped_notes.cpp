/*
 * Buckets visit rows by calendar day in one pass, then sorts the buckets. DayReader turns a row's
 * date text into a day and remembers it; group uses that day to find or open a bucket, and both
 * groupItemsByDate overloads run it, one copying rows and one moving them.
 */
#include "base/visits/grouped_notes.h"

#include "base/common/date_patterns.h"
#include "base/common/json_reader.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace grouped_notes {

QDate DayReader::dayOf(const AppointmentDetails &row) {
    if (!row.appDate)
        throw ReadError("visit row without appDate");
    // An unseen text yields an invalid QDate, which doubles as the not-found mark; only parsed
    // days are inserted.
    QDate day = mDayOfText.value(*row.appDate);
    if (!day.isValid()) {
        const auto parsed = date_patterns::parseDate(*row.appDate, date_patterns::displayDate);
        if (!parsed)
            throw ReadError("visit row with an unreadable appDate");
        day = *parsed;
        mDayOfText.insert(*row.appDate, day);
    }
    return day;
}

namespace {

template <bool moveRows, typename Rows> QList<GroupedContent> group(Rows &rows) {
    QList<GroupedContent> groups;
    std::vector<QDate> days;
    QHash<QDate, qsizetype> indexOfDay;
    DayReader reader;
    for (auto &row : rows) {
        const QDate day = reader.dayOf(row);
        auto it = indexOfDay.constFind(day);
        if (it == indexOfDay.constEnd()) {
            // The size before the append is the new group's index. Indexes stay right when the
            // list reallocates.
            it = indexOfDay.insert(day, groups.size());
            groups.append(GroupedContent{day.startOfDay(), {}});
            days.push_back(day);
        }
        if constexpr (moveRows)
            groups[*it].items.append(std::move(row));
        else
            groups[*it].items.append(row);
    }
    // Days are distinct, so the order is total.
    std::vector<qsizetype> order(days.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    // Sorts indexes, not groups: days 1 March, 3 March turn order 0, 1 into 1, 0.
    std::sort(order.begin(), order.end(),
              [&days](qsizetype a, qsizetype b) { return days[size_t(a)] > days[size_t(b)]; });
    QList<GroupedContent> sorted;
    sorted.reserve(groups.size());
    for (qsizetype i : order)
        sorted.append(std::move(groups[i]));
    return sorted;
}

} // namespace

QList<GroupedContent> groupItemsByDate(const QList<AppointmentDetails> &rows) {
    return group<false>(rows);
}

QList<GroupedContent> groupItemsByDate(QList<AppointmentDetails> &&rows) {
    QList<GroupedContent> groups = group<true>(rows);
    // Not reached when a row throws; rows before it are then already moved from.
    rows.clear();
    return groups;
}

} // namespace grouped_notes
