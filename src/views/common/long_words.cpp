/*
 * Keeps very long words cheap to lay out, in one of two ways. Text that is only shown gets
 * invisible break characters inside its long runs; a document that must keep its characters gets
 * another wrap mode instead. Both start from the same scan for runs, which counts UTF-16 units.
 */
#include "views/common/long_words.h"

#include <QTextDocument>
#include <QTextEdit>

namespace long_words {

namespace {

constexpr qsizetype breakEvery = 8;
// QChar::isSpace is false for this character, so it does not end a run: breakable() is meant for
// the original text, not for its own output.
constexpr QChar zeroWidthSpace(0x200B);

} // namespace

// A run of exactly `longest` passes: with 256, the 257th unit returns true at once.
bool hasRunOver(QStringView text, qsizetype longest) {
    qsizetype run = 0;
    for (const QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else if (++run > longest) {
            return true;
        }
    }
    return false;
}

QString breakable(const QString &text) {
    if (text.size() <= longestShown || !hasRunOver(text, longestShown))
        return text;
    QString out;
    // Room for one break per eight units: 257 units need 32 breaks, and 290 are reserved.
    out.reserve(text.size() + text.size() / breakEvery + 1);
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        const QStringView run = QStringView(text).mid(runStart, end - runStart);
        if (run.size() <= longestShown) {
            out += run;
            return;
        }
        for (qsizetype at = 0; at < run.size(); at += breakEvery) {
            QStringView piece = run.mid(at, breakEvery);
            // A pair that codes one character stays whole.
            if (piece.size() == breakEvery && piece.back().isHighSurrogate() &&
                at + breakEvery < run.size()) {
                out += piece;
                out += run[at + breakEvery];
                // If units 7 and 8 form a pair, this piece takes nine units and the next starts at
                // 9.
                ++at;
            } else {
                out += piece;
            }
            // No break follows the last piece of a run.
            if (at + breakEvery < run.size())
                out += zeroWidthSpace;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSpace()) {
            flush(i);
            out += text[i];
            runStart = i + 1;
        }
    }
    // The last run has no space after it to flush it.
    flush(text.size());
    return out;
}

namespace {

QTextOption::WrapMode wrapFor(const QTextDocument &document) {
    return hasRunOver(document.toPlainText(), longestEdited) ? QTextOption::WrapAnywhere
                                                             : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

} // namespace

void fitWrap(QTextEdit *editor) {
    const QTextOption::WrapMode mode = wrapFor(*editor->document());
    if (editor->wordWrapMode() != mode)
        editor->setWordWrapMode(mode);
}

void fitWrap(QTextDocument &document) {
    // This is a copy, so alignment and tabs survive, and the change counts only once it is set
    // back.
    QTextOption option = document.defaultTextOption();
    const QTextOption::WrapMode mode = wrapFor(document);
    if (option.wrapMode() == mode)
        return;
    option.setWrapMode(mode);
    document.setDefaultTextOption(option);
}

} // namespace long_words
