#pragma once

#include "base/notes/macros_model.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// The macro completion of the note's section editor, as plain functions over the text before the
// caret: what the list offers, what a choice or a fully typed short form writes, and where the
// list goes. The editor only calls them.
namespace macro_completion {

// A write into the text before the caret: the characters [from, to) become `text`; the caret then
// stands at from + text.size().
struct Edit {
    int from = 0;
    int to = 0;
    QString text;
    int caret() const { return from + int(text.size()); }
    bool operator==(const Edit &) const = default;
};

// The letters after a full stop that ends the text, when that full stop stands at the start of the
// text or after whitespace (any Unicode blank or line break); none otherwise. "." alone gives "".
std::optional<QString> triggerWord(const QString &before);

// The macros whose short form begins with the word, ignoring case, in list order.
QList<MacrosModel> suggestions(const QList<MacrosModel> &macros, const QString &word);

// What the list offers for the text before the caret: empty when the text does not end in a
// trigger or no macro fits.
QList<MacrosModel> offered(const QList<MacrosModel> &macros, const QString &before);

// A chosen macro replaces the full stop and its letters at the end of the text; the whitespace
// before them stays. None when the text does not end in a trigger.
std::optional<Edit> choose(const QString &before, const MacrosModel &macro);

// A short form typed out in full and closed by a blank or a line break ("... .htn "), or the
// whole text being the short form: the first macro whose short form matches exactly (case counts)
// is written in its place. None when no macro fits.
std::optional<Edit> inlineExpansion(const QString &before, const QList<MacrosModel> &macros);

// The next highlighted row for Down (or Up), wrapping round.
int step(int selected, int count, bool down);

// The list's box in window coordinates, 550 wide and at most 300 high: under the caret point, or
// above it when the window has more room there, kept inside the window.
QRect placement(const QSize &window, const QPoint &caret);

inline constexpr int listWidth = 550;
inline constexpr int listMaxHeight = 300;

} // namespace macro_completion
