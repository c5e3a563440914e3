#include "base/notes/paste_cleaning.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace paste_cleaning {

namespace {

constexpr auto unicode = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto caseless = QRegularExpression::CaseInsensitiveOption;

// The text being cleaned, each character with the place it had in the pasted text (-1 for one the
// cleaning wrote), so that the result can be turned back into edits of the original.
struct Tracked {
    QString text;
    std::vector<int> origin;
};

// One replacement: [start, end) of the current text becomes either its own span [keepFrom, keepTo)
// or the literal.
struct Hit {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype keepFrom = -1;
    qsizetype keepTo = -1;
    QString literal;
};

void applyHits(Tracked &t, const std::vector<Hit> &hits) {
    if (hits.empty())
        return;
    Tracked out;
    out.text.reserve(t.text.size());
    out.origin.reserve(t.origin.size());
    qsizetype at = 0;
    const auto copy = [&](qsizetype from, qsizetype to) {
        out.text += QStringView(t.text).mid(from, to - from);
        out.origin.insert(out.origin.end(), t.origin.begin() + from, t.origin.begin() + to);
    };
    for (const Hit &hit : hits) {
        copy(at, hit.start);
        if (hit.keepFrom >= 0) {
            copy(hit.keepFrom, hit.keepTo);
        } else {
            out.text += hit.literal;
            out.origin.insert(out.origin.end(), size_t(hit.literal.size()), -1);
        }
        at = hit.end;
    }
    copy(at, t.text.size());
    t = std::move(out);
}

// Every match of the pattern, replaced by its first group with the whitespace at both ends taken
// off.
std::vector<Hit> groupHits(const QString &text, const QRegularExpression &pattern) {
    std::vector<Hit> hits;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        Hit hit{m.capturedStart(0), m.capturedEnd(0), m.capturedStart(1), m.capturedEnd(1), {}};
        while (hit.keepFrom < hit.keepTo && text.at(hit.keepFrom).isSpace())
            ++hit.keepFrom;
        while (hit.keepTo > hit.keepFrom && text.at(hit.keepTo - 1).isSpace())
            --hit.keepTo;
        hits.push_back(hit);
    }
    return hits;
}

std::vector<Hit> literalHits(const QString &text, const QRegularExpression &pattern, const QString &literal) {
    std::vector<Hit> hits;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        hits.push_back(Hit{m.capturedStart(0), m.capturedEnd(0), -1, -1, literal});
    }
    return hits;
}

// The length of "http://" or "https://" (any case of neither: the scheme is matched as written)
// starting at i, or 0.
int schemeAt(const QString &text, qsizetype i) {
    const QStringView rest = QStringView(text).mid(i);
    if (rest.startsWith(u"https://"))
        return 8;
    if (rest.startsWith(u"http://"))
        return 7;
    return 0;
}

// Whitespace followed by an address: the run of whitespace and the address become one blank.
// Written out by hand, as a pattern retries every start inside a long run of blanks.
std::vector<Hit> spacedAddressHits(const QString &text) {
    std::vector<Hit> hits;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!text.at(i).isSpace()) {
            ++i;
            continue;
        }
        qsizetype run = i;
        while (run < n && text.at(run).isSpace())
            ++run;
        if (const int scheme = schemeAt(text, run)) {
            qsizetype end = run + scheme;
            while (end < n && !text.at(end).isSpace())
                ++end;
            hits.push_back(Hit{i, end, -1, -1, QStringLiteral(" ")});
            i = end;
        } else {
            i = run;
        }
    }
    return hits;
}

bool isOpener(QChar c) {
    return c == QLatin1Char('[') || c == QLatin1Char('(');
}
bool isCloser(QChar c) {
    return c == QLatin1Char(']') || c == QLatin1Char(')');
}

// An opening bracket, then no closing one up to an address, then up to the first closing bracket:
// removed whole. By hand, as a pattern scans to the end of the text from every unclosed bracket.
std::vector<Hit> bracketedAddressHits(const QString &text) {
    std::vector<Hit> hits;
    const qsizetype n = text.size();
    // The next closing bracket and the next address at or after each place.
    std::vector<qsizetype> nextCloser(size_t(n) + 1, n);
    std::vector<qsizetype> nextAddress(size_t(n) + 1, n);
    for (qsizetype i = n - 1; i >= 0; --i) {
        nextCloser[size_t(i)] = isCloser(text.at(i)) ? i : nextCloser[size_t(i) + 1];
        nextAddress[size_t(i)] = schemeAt(text, i) ? i : nextAddress[size_t(i) + 1];
    }
    qsizetype i = 0;
    while (i < n) {
        if (isOpener(text.at(i))) {
            const qsizetype close = nextCloser[size_t(i) + 1];
            if (close < n && nextAddress[size_t(i) + 1] < close) {
                hits.push_back(Hit{i, close + 1, -1, -1, QString()});
                i = close + 1;
                continue;
            }
        }
        ++i;
    }
    return hits;
}

// The chain; gives whether anything beyond blanks was removed.
bool runChain(Tracked &t) {
    // The header and its address go whatever the address's scheme (a copied file gives file:///...),
    // and whatever follows on the line stays: nothing of the address is left behind when a line
    // break follows it directly.
    static const QRegularExpression sourceUrl(QStringLiteral(R"(SourceURL:[^\s]*(.*))"), caseless | unicode);
    static const QRegularExpression source(QStringLiteral(R"(Source:https?://[^\s]*(.*))"),
                                           caseless | unicode);
    static const QRegularExpression leadingAddress(QStringLiteral(R"(\Ahttps?://[^\s]*\s*(.*)\z)"),
                                                   QRegularExpression::DotMatchesEverythingOption | unicode);
    static const QRegularExpression leadIn(QStringLiteral(R"((From|Read more at|Via):?\s*https?://[^\s]*)"),
                                           caseless | unicode);
    static const QRegularExpression blanks(QStringLiteral(R"([ \t]+)"));
    static const QRegularExpression emptyLines(QStringLiteral(R"(\n\s*\n)"), unicode);

    bool changed = false;
    const auto step = [&](const std::vector<Hit> &hits) {
        applyHits(t, hits);
        changed = changed || !hits.empty();
        return !hits.empty();
    };
    // A clipboard header, else a source line, else an address the text begins with.
    if (!step(groupHits(t.text, sourceUrl)))
        if (!step(groupHits(t.text, source)))
            step(groupHits(t.text, leadingAddress));
    step(spacedAddressHits(t.text));
    step(literalHits(t.text, leadIn, QString()));
    step(bracketedAddressHits(t.text));
    // Blank runs and empty lines shrink; that alone is no cleaning.
    applyHits(t, literalHits(t.text, blanks, QStringLiteral(" ")));
    applyHits(t, literalHits(t.text, emptyLines, QStringLiteral("\n\n")));
    return changed;
}

Tracked track(const QString &text) {
    Tracked t{text, std::vector<int>(size_t(text.size()))};
    for (int i = 0; i < int(text.size()); ++i)
        t.origin[size_t(i)] = i;
    return t;
}

} // namespace

bool worthCleaning(const QString &text) {
    static const QRegularExpression address(QStringLiteral("https?://"));
    return text.contains(address) || text.contains(QLatin1String("SourceURL:"), Qt::CaseInsensitive);
}

Result clean(const QString &text) {
    Tracked t = track(text);
    const bool changed = runChain(t);
    return Result{t.text.trimmed(), changed};
}

std::optional<QList<Edit>> cleanRange(const QString &pasted) {
    if (pasted.isEmpty() || !worthCleaning(pasted))
        return std::nullopt;
    Tracked t = track(pasted);
    if (!runChain(t))
        return std::nullopt;

    // Trimmed as a whole, then the range's own outer whitespace put back.
    qsizetype first = 0;
    qsizetype last = t.text.size();
    while (first < last && t.text.at(first).isSpace())
        ++first;
    while (last > first && t.text.at(last - 1).isSpace())
        --last;
    // A paste that would be emptied, or left with almost nothing, was meant as it is.
    if (first == last || (last - first < 5 && pasted.size() > 20))
        return std::nullopt;
    qsizetype lead = 0;
    while (lead < pasted.size() && pasted.at(lead).isSpace())
        ++lead;
    qsizetype trail = pasted.size();
    while (trail > lead && pasted.at(trail - 1).isSpace())
        --trail;
    // Where the cleaning bared whitespace at an end the paste did not have, one character of it
    // stays (a line break rather than a blank), so the rest does not run into its neighbour.
    const auto separator = [&t](qsizetype from, qsizetype to) {
        qsizetype pick = from;
        for (qsizetype i = from; i < to; ++i)
            if (t.text.at(i) == QLatin1Char('\n')) {
                pick = i;
                break;
            }
        return pick;
    };
    std::vector<int> origin;
    QString result;
    if (lead > 0) {
        for (int i = 0; i < int(lead); ++i)
            origin.push_back(i);
        result += pasted.left(lead);
    } else if (first > 0) {
        const qsizetype pick = separator(0, first);
        origin.push_back(t.origin[size_t(pick)]);
        result += t.text.at(pick);
    }
    origin.insert(origin.end(), t.origin.begin() + first, t.origin.begin() + last);
    result += QStringView(t.text).mid(first, last - first);
    if (trail < pasted.size()) {
        for (int i = int(trail); i < int(pasted.size()); ++i)
            origin.push_back(i);
        result += pasted.mid(trail);
    } else if (last < t.text.size()) {
        const qsizetype pick = separator(last, t.text.size());
        origin.push_back(t.origin[size_t(pick)]);
        result += t.text.at(pick);
    }
    if (result == pasted)
        return std::nullopt;

    // The kept characters, in order, split the range into spans that are rewritten.
    QList<Edit> edits;
    int previous = -1;
    QString written;
    const auto flush = [&](int next) {
        int from = previous + 1;
        int to = next;
        // Only what differs is rewritten.
        int same = 0;
        while (from + same < to && same < written.size() && pasted.at(from + same) == written.at(same))
            ++same;
        from += same;
        written.remove(0, same);
        int tail = 0;
        while (to - tail > from && tail < written.size() &&
               pasted.at(to - tail - 1) == written.at(written.size() - tail - 1))
            ++tail;
        to -= tail;
        written.chop(tail);
        if (from < to || !written.isEmpty())
            edits << Edit{from, to, written};
        written.clear();
    };
    for (size_t i = 0; i < origin.size(); ++i) {
        const int o = origin[i];
        if (o < 0) {
            written += result.at(qsizetype(i));
            continue;
        }
        if (o <= previous) // cannot happen: the chain keeps the order of what it keeps
            return QList<Edit>{Edit{0, int(pasted.size()), result}};
        flush(o);
        previous = o;
    }
    flush(int(pasted.size()));
    return edits;
}

QString applied(QString text, const QList<Edit> &edits) {
    for (auto it = edits.crbegin(); it != edits.crend(); ++it)
        text.replace(it->from, it->to - it->from, it->text);
    return text;
}

} // namespace paste_cleaning
