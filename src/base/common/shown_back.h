#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Whether the service shows back what the provider saved. A reply to a save only says whether to
// try again now; what was made is forgotten only once a list or a reload the service gives shows
// it. Every save of the client is judged here, by one function over one record of what waits and
// for what, with three outcomes:
//   shown        the list or reload holds it: the local copy goes, quietly;
//   not shown    the list was read whole and lacks it: the copy stays, the provider is told it was
//                sent and is not shown yet, and the next load looks again;
//   cannot tell  the read failed, was cut, refused or stopped at a bound: nothing changes and
//                nothing new is said; the next load looks again.
namespace shown_back {

enum class Outcome { Shown, NotShown, CannotTell };

// How a list or reload was read.
enum class Read {
    Whole,   // every row, each readable
    Failed,  // no rows: the exchange failed or the reply could not be read
    Refused, // no rows: the service refused the read
    Cut,     // some rows could not be read; the others are here
    Bounded, // the read stopped at its bound of rows; those before it are here
};

// One row of what was read back, as the judge compares it.
struct Row {
    // The row's identity in its list: its id, or for rows without one what tells them apart.
    QString key;
    // The texts the awaited record names, in its order.
    QStringList texts;
    // A visit row: it shows its audio or has left the waiting states.
    bool settled = true;
};

struct Listing {
    Read read = Read::Failed;
    QList<Row> rows;

    static Listing failed() { return {}; }
    static Listing whole(QList<Row> rows) { return {Read::Whole, std::move(rows)}; }
};

// What waits to be shown, and for what.
struct Awaited {
    // The row it must be, when its id is known (an edit, a visit the client created).
    std::optional<QString> key;
    // The rows listed before the save: what a new item shows as is none of them.
    QSet<QString> before;
    // What the row must show, compared as a reader sees it (sameText).
    QStringList texts;
    // A deletion: shown once no row is the one of `key`.
    bool gone = false;
    // The row must be settled (a visit with its audio).
    bool settled = false;
};

// The rows of a list read back, each made by `rowOf`.
template <typename T, typename F> Listing listing(Read read, const QList<T> &records, F rowOf) {
    Listing out{read, {}};
    out.rows.reserve(records.size());
    for (const T &record : records)
        out.rows.append(rowOf(record));
    return out;
}
// The keys of rows made by `rowOf`: what was listed before a save.
template <typename T, typename F> QSet<QString> keys(const QList<T> &records, F rowOf) {
    QSet<QString> out;
    for (const T &record : records)
        out.insert(rowOf(record).key);
    return out;
}

Outcome judge(const Awaited &awaited, const Listing &listing);
// The first outcome over several reads of the same list (the days a visit may be on): shown as
// soon as one shows it, not shown only when each was whole and lacked it.
Outcome judgeAny(const Awaited &awaited, const QList<Listing> &listings);

// The text as a reader sees it, folded for comparison: line-break forms, runs of white space
// (no-break spaces and tabs too), blank lines and trailing blanks folded to single blanks, the
// list mark or number at the start of each line dropped, zero-width characters gone.
QString folded(const QString &text);
// Whether two texts read alike: as they stand, with their HTML entities decoded ("&#039;" is an
// apostrophe), or with tags removed where a reader removes them (a paragraph, an item or a line
// break ends a line) and entities decoded; each folded.
bool sameText(const QString &a, const QString &b);

// What the provider is told after a save the service took and does not show yet.
inline const QString notYetShownText =
    QStringLiteral("Sent. The service does not show it yet; it is kept here until it does.");

} // namespace shown_back
