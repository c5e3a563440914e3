/*
 * Sorts visit rows into one group per calendar day, newest day first, with the rows of a day in
 * the order they came. A single row without a readable date fails the whole call with ReadError.
 */
#include "Models/grouped_notes.h"

#include "Models/json_reader.h"
#include "Utils/date_patterns.h"

#include <QHash>

#include <algorithm>

namespace grouped_notes {

QList<GroupedContent> groupItemsByDate(const QList<AppointmentDetails> &rows) {
    QList<GroupedContent> groups;
    QList<QDate> days;
    QHash<QDate, qsizetype> indexOfDay;
    for (const AppointmentDetails &row : rows) {
        if (!row.appDate)
            throw ReadError("visit row without appDate");
        const auto day = date_patterns::parseDate(*row.appDate, date_patterns::displayDate);
        if (!day)
            throw ReadError("visit row with an unreadable appDate");
        auto it = indexOfDay.constFind(*day);
        if (it == indexOfDay.constEnd()) {
            // The size before the append is the index the new group is about to get.
            it = indexOfDay.insert(*day, groups.size());
            groups.append(GroupedContent{day->startOfDay(), {}});
            days.append(*day);
        }
        groups[*it].items.append(row);
    }
    // Days are distinct, so the order is total.
    std::vector<qsizetype> order(size_t(groups.size()));
    for (qsizetype i = 0; i < groups.size(); ++i)
        order[size_t(i)] = i;
    // Sorting indices keeps `days` and `groups` aligned: for 1, 3 and 2 March the order becomes 1,
    // 2, 0. Each index occurs once, so each group is moved from once.
    std::sort(order.begin(), order.end(), [&days](qsizetype a, qsizetype b) { return days[a] > days[b]; });
    QList<GroupedContent> sorted;
    sorted.reserve(groups.size());
    for (qsizetype i : order)
        sorted.append(std::move(groups[i]));
    return sorted;
}

} // namespace grouped_notes
