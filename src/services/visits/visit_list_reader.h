#pragma once

#include "base/common/json_reader.h"
#include "base/visits/appointment_details.h"
#include "services/common/byte_feed.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// A visit-list reply read as it arrives, on the thread that reads it, and never held whole: its
// bytes are split into the rows of its list and the rest, each row is told by a fingerprint of its
// bytes, and only a row whose bytes the last list did not hold is parsed (straight into its record,
// the apostrophes mended on the way); the others take the record read before. An unchanged reply
// thus costs a pass over its bytes, one changed row costs that row, and what is kept grows with the
// rows kept, not with the bytes sent. A list of any length is read; past a number of rows the rest
// are counted, not kept.
namespace visit_list_reader {

// The most visits a list holds: far beyond a clinic's day, and still within what the column and
// the client's memory carry.
inline constexpr qsizetype maxRows = 100000;
// A row larger than this is no visit: the list is unreadable.
inline constexpr qsizetype maxRowBytes = 8 * 1024 * 1024;
// Nor is a reply whose bytes outside its rows are more than this.
inline constexpr qsizetype maxEnvelopeBytes = 1024 * 1024;

// What tells a list apart from the next one without its bytes, and where its rows were kept.
struct Print {
    struct Row {
        quint64 hash = 0;
        qsizetype size = 0;
        bool operator==(const Row &) const = default;
    };
    // The reply's bytes outside its rows (the list itself standing as "[]").
    QByteArray envelope;
    // Every row of the list, in order, kept or not.
    std::vector<Row> rows;
    // Where a row's bytes were kept: its place among the rows kept, by the hash of its bytes.
    struct Place {
        qsizetype size = 0;
        qsizetype at = 0;
    };
    QHash<quint64, Place> keptAt;
    qsizetype keptCount = 0;
};

// The record of the last list's kept row at a place; held by whoever keeps that list.
using RecordAt = std::function<const AppointmentDetails &(qsizetype place)>;

struct Read {
    // The reply did not come whole (its exchange failed): nothing of it is to be used.
    bool abandoned = false;
    // Its rows and the rest of it are those of the last list: nothing was read into records, and
    // `rows` is empty.
    bool same = false;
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
    // The rows read from their bytes; the others were taken from the last list.
    qsizetype rowsParsed = 0;
    // For each row kept, its place among the last list's kept rows, or -1 when it was read now.
    std::vector<qsizetype> keptFromLast;
    // To tell the next reply apart; none unless the reply was an object.
    std::shared_ptr<const Print> print;
};

// Reads the reply in `feed` beside the last list read, when there is one: a row whose bytes that
// list held takes its record through `recordAt` (without it, every row is read, and the list is
// still found the same).
Read read(ByteFeed &feed, const std::shared_ptr<const Print> &last, const RecordAt &recordAt = {},
          qsizetype rowBound = maxRows);
// The same for bytes at hand.
Read read(const QByteArray &bytes, const std::shared_ptr<const Print> &last = {},
          const RecordAt &recordAt = {}, qsizetype rowBound = maxRows);

} // namespace visit_list_reader
