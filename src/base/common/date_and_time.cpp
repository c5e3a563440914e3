/*
 * Moves a moment between QDateTime and the plain date, time and UTC flag that rows hold, one
 * function for each direction.
 */
#include "base/common/date_and_time.h"

DateAndTime::DateAndTime(const QDateTime &value) {
    if (value.timeSpec() == Qt::LocalTime) {
        date = value.date();
        time = value.time();
        return;
    }
    const QDateTime inUtc = value.toUTC();
    date = inUtc.date();
    time = inUtc.time();
    utc = true;
}

QDateTime DateAndTime::toDateTime() const {
    return utc ? QDateTime(date, time, Qt::UTC) : QDateTime(date, time);
}
