#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// A moment as a record states it: the date and the time of its text, with no time-zone lookup. A
// text without a zone is a wall-clock time and is kept as written; one with a zone or an offset is
// kept in UTC. A row holds many of these and shows only their date, so the local QDateTime (whose
// making asks the machine's zone rules) is made only where one is asked for.
struct DateAndTime {
    QDate date;
    QTime time;
    // The date and time are UTC's rather than the wall clock's.
    bool utc = false;

    DateAndTime() = default;
    DateAndTime(QDate day, QTime at, bool inUtc = false) : date(day), time(at), utc(inUtc) {}
    // The date and time a QDateTime shows: its wall clock for a local one, UTC's for any other.
    DateAndTime(const QDateTime &value); // NOLINT(google-explicit-constructor): rows take either

    // As a QDateTime: local or UTC as held. A local time the clocks skip gives an invalid one.
    QDateTime toDateTime() const;

    bool operator==(const DateAndTime &) const = default;
    friend bool operator==(const DateAndTime &held, const QDateTime &other) {
        return held.toDateTime() == other;
    }
};
