#pragma once

#include <QFont>
#include <QString>

namespace test_support {

// Whether the font (with the faces it falls back on) draws every character of the text: empty when
// it does, else a word for each glyph that falls short, naming its face. A glyph falls short when
// it is the empty box, or, when `outlines` is asked, when its face holds pictures instead of
// outlines (a colour emoji face, which a PDF cannot carry).
QString uncoveredCharacters(const QFont &font, const QString &text, bool outlines = false);

// Whether the font draws the text with the glyphs its characters have each alone: true when no
// letters were joined or drawn as one ligature, false when shaping joined them (as Arabic letters
// join within a word).
bool drawnAsIfAlone(const QFont &font, const QString &text);

} // namespace test_support
