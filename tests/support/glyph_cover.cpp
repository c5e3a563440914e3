/*
 * Lays a text out in a font and reads back the glyph runs, which show the faces and glyphs really
 * used, fallbacks included. One check reports glyphs that are missing or come from a picture face;
 * the other compares the whole text's glyphs with those of its characters laid out one by one.
 */
#include "support/glyph_cover.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

namespace test_support {

namespace {

// The runs of glyphs the font draws the text with, as one unbroken layout.
QList<QGlyphRun> glyphRunsOf(const QFont &font, const QString &text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Lines are given no width, so long text is not wrapped; the loop ends once no text is left.
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    return layout.glyphRuns();
}

// The glyphs the font draws the text with, each named by its face, in no particular order.
QStringList glyphsOf(const QFont &font, const QString &text) {
    QStringList out;
    for (const QGlyphRun &run : glyphRunsOf(font, text)) {
        const QString face = run.rawFont().familyName();
        for (const quint32 glyph : run.glyphIndexes())
            out << face + QLatin1Char('#') + QString::number(glyph);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

bool drawnAsIfAlone(const QFont &font, const QString &text) {
    QStringList alone;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype from = 0, to = characters.toNextBoundary(); to > 0;
         from = to, to = characters.toNextBoundary())
        alone += glyphsOf(font, text.mid(from, to - from));
    // Each character's glyphs arrive sorted, but their concatenation is not, and list equality
    // depends on order.
    std::sort(alone.begin(), alone.end());
    return glyphsOf(font, text) == alone;
}

QString uncoveredCharacters(const QFont &font, const QString &text, bool outlines) {
    QString out;
    for (const QGlyphRun &run : glyphRunsOf(font, text)) {
        const QRawFont raw = run.rawFont();
        // Bitmap tables mark the whole face, not single glyphs.
        const bool pictures = !raw.fontTable("CBDT").isEmpty() || !raw.fontTable("sbix").isEmpty();
        for (const quint32 glyph : run.glyphIndexes()) {
            // Index 0 is the font's glyph for a character it lacks.
            if (glyph == 0)
                out += QStringLiteral("[no glyph in %1]").arg(raw.familyName());
            else if (outlines && pictures)
                out += QStringLiteral("[a picture, no outline, in %1]").arg(raw.familyName());
        }
    }
    return out;
}

} // namespace test_support
