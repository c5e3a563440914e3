#pragma once

#include "base/common/json_reader.h"
#include "base/visits/appointment_details.h"
#include "services/common/byte_feed.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A visit-list reply read as it arrives, on the thread that reads it: its rows go straight from
// the parse into records, the apostrophes mended on the way, and only the rest of the reply is
// built as JSON. A list of any length is read; past a number of rows the rest are counted, not
// kept.
namespace visit_list_reader {

// The most visits a list holds: far beyond a clinic's day, and still within what the column and
// the client's memory carry.
inline constexpr qsizetype maxRows = 100000;

struct Read {
    // The reply did not come whole (its exchange failed): nothing of it is to be used.
    bool abandoned = false;
    // Its bytes equal those given as the last ones: they were compared, not read.
    bool same = false;
    // The reply's bytes, to tell the next reply apart.
    QByteArray bytes;
    // The bytes were a JSON object; envelope is that object without its rows.
    bool object = false;
    Json envelope;
    // Why the rows cannot be shown: the payload is no list, or a row does not read. One row that
    // does not read makes the whole list unreadable.
    QString rowsError;
    QList<AppointmentDetails> rows;
    // The rows past the bound: read, so that one of them that does not read still counts, but
    // not kept.
    qsizetype rowsLeftOut = 0;
};

// Reads the reply in `feed`. While its bytes equal `last` they are only compared; from the first
// one that differs (at once without a last) they are parsed as they come.
Read read(ByteFeed &feed, const QByteArray &last, qsizetype rowBound = maxRows);
// The same for bytes at hand.
Read read(const QByteArray &bytes, qsizetype rowBound = maxRows);

} // namespace visit_list_reader
