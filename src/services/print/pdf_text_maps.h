#pragma once

#include <QByteArray>

// What a PDF reads back as text. The writer names each glyph, for search and copy, by the lowest
// code point its face maps to it: a CJK face maps a Kangxi radical and the ideograph it looks like
// to one glyph, so the name 山田 reads back as ⼭⽥ (other characters that look alike); an Arabic
// name reads back in the shaped forms of its letters. The text maps are mended in place, each such
// code point becoming the character it stands for.
namespace pdf_text_maps {

// The document with its text maps mended; a document without such maps comes back unchanged.
QByteArray mended(QByteArray pdf);
// The character a code point of a text map stands for: itself unless it is a compatibility form
// (a radical, an Arabic presentation form) of one other character of the basic plane.
char16_t standsFor(char16_t codePoint);

} // namespace pdf_text_maps
