#include "services/print/pdf_text_maps.h"

#include <QString>

namespace pdf_text_maps {

namespace {

bool isCompatibilityForm(char16_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF)     // CJK radicals, Kangxi radicals
           || (c >= 0xFB50 && c <= 0xFDFF)  // Arabic presentation forms A
           || (c >= 0xFE70 && c <= 0xFEFF); // Arabic presentation forms B
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The four hex digits at `at` as a number, or -1.
int hex4(const QByteArray &pdf, qsizetype at) {
    int value = 0;
    for (qsizetype i = at; i < at + 4; ++i) {
        const int digit = i < pdf.size() ? hexValue(pdf.at(i)) : -1;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

void writeHex4(QByteArray &pdf, qsizetype at, char16_t value) {
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 3; i >= 0; --i) {
        pdf[at + i] = digits[value & 0xF];
        value >>= 4;
    }
}

// Mends the destination codes of one map line: "<from> <to> <dst>" (only when from and to are one
// code, since a longer range counts up from dst) or "<from> <to> [<dst> ...]" or "<src> <dst>".
void mendLine(QByteArray &pdf, qsizetype begin, qsizetype end, bool ranges) {
    QList<qsizetype> codes; // positions of the four-digit codes, in order
    bool inArray = false;
    qsizetype arrayStart = -1;
    for (qsizetype i = begin; i < end; ++i) {
        const char c = pdf.at(i);
        if (c == '[') {
            inArray = true;
            arrayStart = codes.size();
        } else if (c == '<') {
            const qsizetype close = pdf.indexOf('>', i);
            if (close < 0 || close > end)
                return;
            if (close - i == 5 && hex4(pdf, i + 1) >= 0)
                codes << i + 1;
            else
                codes << -1; // a longer destination: a sequence of characters, left as it is
            i = close;
        }
    }
    QList<qsizetype> destinations;
    if (!ranges) {
        if (codes.size() == 2)
            destinations << codes[1];
    } else if (inArray) {
        destinations = codes.mid(arrayStart);
    } else if (codes.size() == 3 && codes[0] >= 0 && codes[1] >= 0 &&
               hex4(pdf, codes[0]) == hex4(pdf, codes[1])) {
        destinations << codes[2];
    }
    for (const qsizetype at : std::as_const(destinations)) {
        if (at < 0)
            continue;
        const char16_t code = char16_t(hex4(pdf, at));
        const char16_t meant = standsFor(code);
        if (meant != code)
            writeHex4(pdf, at, meant);
    }
}

void mendSections(QByteArray &pdf, qsizetype from, qsizetype to, const QByteArray &open,
                  const QByteArray &close, bool ranges) {
    qsizetype at = from;
    while ((at = pdf.indexOf(open, at)) >= 0 && at < to) {
        const qsizetype end = pdf.indexOf(close, at);
        if (end < 0 || end > to)
            return;
        qsizetype line = pdf.indexOf('\n', at);
        while (line >= 0 && line < end) {
            const qsizetype next = pdf.indexOf('\n', line + 1);
            const qsizetype lineEnd = next < 0 || next > end ? end : next;
            mendLine(pdf, line + 1, lineEnd, ranges);
            line = next;
        }
        at = end;
    }
}

} // namespace

char16_t standsFor(char16_t codePoint) {
    if (!isCompatibilityForm(codePoint))
        return codePoint;
    const QString meant = QString(QChar(codePoint)).normalized(QString::NormalizationForm_KC);
    if (meant.size() != 1 || meant.at(0).isSurrogate())
        return codePoint;
    return meant.at(0).unicode();
}

QByteArray mended(QByteArray pdf) {
    qsizetype at = 0;
    while ((at = pdf.indexOf("begincmap", at)) >= 0) {
        const qsizetype end = pdf.indexOf("endcmap", at);
        if (end < 0)
            break;
        // Every change keeps the map's length: four hex digits for four, so no offset moves.
        mendSections(pdf, at, end, "beginbfrange", "endbfrange", true);
        mendSections(pdf, at, end, "beginbfchar", "endbfchar", false);
        at = end;
    }
    return pdf;
}

} // namespace pdf_text_maps
