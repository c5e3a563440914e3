#include "support/glyph_cover.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

namespace test_support {

QString uncoveredCharacters(const QFont &font, const QString &text, bool outlines) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    QString out;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const bool pictures = !raw.fontTable("CBDT").isEmpty() || !raw.fontTable("sbix").isEmpty();
        for (const quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0)
                out += QStringLiteral("[no glyph in %1]").arg(raw.familyName());
            else if (outlines && pictures)
                out += QStringLiteral("[a picture, no outline, in %1]").arg(raw.familyName());
        }
    }
    return out;
}

} // namespace test_support
