#pragma once

#include "base/visits/appointment_details.h"

#include <QDateTime>
#include <QHash>
#include <QList>

// One day of the visit list.
struct GroupedContent {
    // Local midnight of the day.
    QDateTime date;
    // That day's rows, in list order.
    QList<AppointmentDetails> items;

    bool operator==(const GroupedContent &) const = default;
};

namespace grouped_notes {

// The day of a row's appDate ("MM/dd/yyyy"), each distinct text read once: a list holds few days.
// Throws ReadError for a row without an appDate or with one that does not read.
class DayReader {
public:
    QDate dayOf(const AppointmentDetails &row);

private:
    QHash<QString, QDate> mDayOfText;
};

// Groups rows by their appDate ("MM/dd/yyyy"), newest day first, each day keeping the rows' order.
// Throws ReadError for a row without an appDate or with one that does not read.
QList<GroupedContent> groupItemsByDate(const QList<AppointmentDetails> &rows);
// The same, moving the rows into the groups instead of copying them.
QList<GroupedContent> groupItemsByDate(QList<AppointmentDetails> &&rows);

} // namespace grouped_notes
