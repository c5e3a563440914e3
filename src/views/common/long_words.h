#pragma once

#include <QString>
#include <QStringView>

class QTextDocument;
class QTextEdit;

// A word of thousands of characters (a pasted key, a link, a line of one repeated letter) costs a
// text layout that breaks it into lines far more than the same length in words: each line tries
// the whole rest of the word before it breaks anywhere. These give such a word places to break.
namespace long_words {

// Runs of more characters than this without a space are given places to break in text only shown.
inline constexpr qsizetype longestShown = 256;
// In text being edited (whose characters cannot be added to), a run of more than this makes the
// whole text wrap anywhere.
inline constexpr qsizetype longestEdited = 2000;

// True when `text` holds a run of more than `longest` characters without a space.
bool hasRunOver(QStringView text, qsizetype longest);

// The text with a zero-width space every few characters inside each run of more than
// `longestShown` characters without a space; other text unchanged (shared, not copied). For
// text that is only shown: a line may break at each added place, and nothing more shows.
QString breakable(const QString &text);

// Lets the editor's text wrap anywhere when it holds a run longer than `longestEdited`, and at
// word boundaries (anywhere only inside a word too long for a line) otherwise. Called once its
// text is in, before it is laid out.
void fitWrap(QTextEdit *editor);
// The same for a document shown without an editor (the wrap is the document's own then).
void fitWrap(QTextDocument &document);

} // namespace long_words
