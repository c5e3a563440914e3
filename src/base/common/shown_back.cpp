/*
 * Decides whether rows read back from a list hold a saved item. judge narrows the rows by key, by
 * the keys listed before and by the settled flag, and compares texts through sameText, which
 * relies on folded to level out differences of layout. judgeAny runs judge over several listings
 * and merges the outcomes. Apart from one compiled pattern, nothing is kept between calls.
 */
#include "base/common/shown_back.h"

#include "base/notes/rich_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace shown_back {

namespace {

// Texts are compared by position, so both sides must give them in the same order. Texts the row
// has beyond the awaited ones are ignored, and an awaited record without texts matches every row.
bool textsMatch(const Awaited &awaited, const Row &row) {
    if (row.texts.size() < awaited.texts.size())
        return false;
    for (qsizetype i = 0; i < awaited.texts.size(); ++i)
        if (!sameText(awaited.texts[i], row.texts[i]))
            return false;
    return true;
}

bool rowsUsable(Read read) {
    return read != Read::Failed && read != Read::Refused;
}

} // namespace

Outcome judge(const Awaited &awaited, const Listing &listing) {
    if (!rowsUsable(listing.read))
        return Outcome::CannotTell;
    // Without a key every row passes here, so the before set, the texts and the settled flag alone
    // pick out a new item.
    const auto isIt = [&awaited](const Row &row) { return !awaited.key || row.key == *awaited.key; };
    if (awaited.gone) {
        // A deletion of nothing named cannot be seen at all.
        if (!awaited.key)
            return Outcome::CannotTell;
        // Finding the row settles the matter even in a cut or bounded read, while its absence
        // proves a deletion only in a whole one.
        if (std::any_of(listing.rows.cbegin(), listing.rows.cend(), isIt))
            return Outcome::NotShown;
        return listing.read == Read::Whole ? Outcome::Shown : Outcome::CannotTell;
    }
    const bool shown = std::any_of(listing.rows.cbegin(), listing.rows.cend(), [&](const Row &row) {
        return isIt(row) && !awaited.before.contains(row.key) && textsMatch(awaited, row) &&
               (!awaited.settled || row.settled);
    });
    if (shown)
        return Outcome::Shown;
    // What was read of a cut or bounded list does not show it; the rest might.
    return listing.read == Read::Whole ? Outcome::NotShown : Outcome::CannotTell;
}

Outcome judgeAny(const Awaited &awaited, const QList<Listing> &listings) {
    // Starts false when there are no listings, so an empty list gives CannotTell rather than
    // NotShown.
    bool allLack = !listings.isEmpty();
    for (const Listing &listing : listings) {
        const Outcome outcome = judge(awaited, listing);
        if (outcome == Outcome::Shown)
            return Outcome::Shown;
        allLack = allLack && outcome == Outcome::NotShown;
    }
    return allLack ? Outcome::NotShown : Outcome::CannotTell;
}

QString folded(const QString &text) {
    QString flat;
    flat.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            flat += QLatin1Char('\n');
            break;
        case 0x2028:
        case 0x2029:
        case 0x0085:
            flat += QLatin1Char('\n');
            break;
        case 0x200B:
        case 0x200C:
        case 0x200D:
        case 0x2060:
        case 0xFEFF:
        case 0xFFFC:
            break;
        case '\t':
        case 0x00A0:
        case 0x2007:
        case 0x202F:
            flat += QLatin1Char(' ');
            break;
        default:
            flat += c;
        }
    }
    // A bullet may stand close to its text; a dash, a star or a number needs the blank after it,
    // so that "-5" or "3.5" stay what they say.
    static const QRegularExpression listMark(QStringLiteral(
        "^(?:[\\x{2022}\\x{25E6}\\x{25AA}\\x{25AB}\\x{25CF}\\x{25CB}\\x{2023}\\x{2043}\\x{2219}\\x{00B7}]\\s*"
        "|[-*+\\x{2013}]\\s+"
        "|\\(?(?:\\d{1,4}|[A-Za-z]|[ivxlcdmIVXLCDM]{1,8})[.)]\\s+)"));
    QStringList lines = flat.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        // Trimming first lets the anchored pattern see an indented mark. Only one mark goes per
        // line, so "1. - rest" becomes "- rest".
        line = line.trimmed();
        line.remove(listMark);
    }
    return lines.join(QLatin1Char(' ')).simplified();
}

bool sameText(const QString &a, const QString &b) {
    if (folded(a) == folded(b))
        return true;
    if (folded(rich_text::decodeEntities(a)) == folded(rich_text::decodeEntities(b)))
        return true;
    return folded(rich_text::htmlToText(a)) == folded(rich_text::htmlToText(b));
}

} // namespace shown_back
