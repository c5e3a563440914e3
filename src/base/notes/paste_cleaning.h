#pragma once

#include <QList>
#include <QString>

#include <optional>

// The cleaning of text pasted into a note section: web addresses, "SourceURL:" and "Source:"
// clipboard headers, the "From", "Read more at" and "Via" lead-ins and bracketed addresses go;
// runs of blanks and of empty lines shrink. Plain functions; the editor only calls them.
namespace paste_cleaning {

// The text holds a web address or a "SourceURL:" header: only then is there anything to clean.
bool worthCleaning(const QString &text);

struct Result {
    QString text;
    // An address, header, lead-in or bracketed address was removed (not only blanks).
    bool changed = false;
};

// The whole cleaning chain over the text, trimmed at both ends.
Result clean(const QString &text);

// One change inside a pasted range: the characters [from, to) (relative to the range) become text.
struct Edit {
    int from = 0;
    int to = 0;
    QString text;
    bool operator==(const Edit &) const = default;
};

// The changes that clean a pasted range, in ascending order and not overlapping, touching only
// what the cleaning removes or rewrites, so that what stays keeps its formatting. The blanks and
// line breaks at the range's ends stay as pasted, so the text does not run into its neighbours.
// None when there is nothing to clean, when the cleaning would leave almost nothing of a longer
// paste (fewer than 5 characters of more than 20), or when it changes nothing but blanks.
std::optional<QList<Edit>> cleanRange(const QString &pasted);

// The edits applied to the text (for tests and the benchmark).
QString applied(QString text, const QList<Edit> &edits);

} // namespace paste_cleaning
