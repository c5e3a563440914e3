/*
 * Builds the symbols as small SVG texts, recolours them by replacing text, and renders them to
 * pixmaps. Icons and labels both go through the same pixmap function, so a change to the drawing
 * reaches all three forms. The colour and the screen's pixel ratio are fixed when the pixmap is
 * made; a later change of theme or screen needs a new one. Sizes are in logical pixels.
 */
#include "views/onboarding/walk_glyphs.h"

#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

namespace walk_glyphs {

namespace {

// Shapes on a 24-unit grid in black; the colour is put in when drawn.
QByteArray shape(Glyph glyph) {
    // With a 2.4 wide line, a circle of radius 9 around 12 reaches from 1.8 to 22.2 and stays
    // inside the 24-unit box. Shapes should leave at least 1.2 units free at the edges. The "none"
    // fill matters because SVG fills open lines with black by default.
    const char *stroke = "fill=\"none\" stroke=\"#000000\" stroke-width=\"2.4\" stroke-linecap=\"round\" "
                         "stroke-linejoin=\"round\"";
    QByteArray body;
    // Puts the line attributes in place of each STROKE word; filled shapes carry their own fill
    // and need no pass through here.
    auto s = [&](const char *element) { return QByteArray(element).replace("STROKE", stroke); };
    // There is no default branch: a glyph added to the enum without a case here leaves the body
    // empty and draws as a blank, transparent pixmap.
    switch (glyph) {
    case Glyph::Check:
        body = s("<polyline points=\"4,12.5 9.5,18 20,6.5\" STROKE/>");
        break;
    case Glyph::Cross:
        body = s("<path d=\"M6 6 L18 18 M18 6 L6 18\" STROKE/>");
        break;
    case Glyph::ChevronLeft:
        body = s("<polyline points=\"15,4 7,12 15,20\" STROKE/>");
        break;
    // The left chevron mirrored about x = 12: 15 becomes 9 and 7 becomes 17, so a change to one
    // belongs in the other.
    case Glyph::ChevronRight:
        body = s("<polyline points=\"9,4 17,12 9,20\" STROKE/>");
        break;
    case Glyph::Clock:
        body =
            s("<circle cx=\"12\" cy=\"12\" r=\"9\" STROKE/><polyline points=\"12,7 12,12 15.5,14\" STROKE/>");
        break;
    case Glyph::Heart:
        body = s("<path d=\"M12 20 C5 15 2.5 11.5 3.5 8 C4.8 4 9.8 3.6 12 7.6 C14.2 3.6 19.2 4 20.5 8 C21.5 "
                 "11.5 19 15 12 20 Z\" STROKE/>");
        break;
    case Glyph::Sparkles:
        body = "<path fill=\"#000000\" d=\"M10 2 L12 8 L18 10 L12 12 L10 18 L8 12 L2 10 L8 8 Z M18 13 L19 16 "
               "L22 17 L19 18 L18 21 L17 18 L14 17 L17 16 Z\"/>";
        break;
    case Glyph::Rocket:
        body = "<path fill=\"#000000\" d=\"M12 2 C16 5 17 10 15 16 L9 16 C7 10 8 5 12 2 Z M9 11 L5 15 L5 19 "
               "L8.6 "
               "16 Z M15 11 L19 15 L19 19 L15.4 16 Z M10 17 L12 22 L14 17 Z\"/>";
        break;
    // Mixes a filled cone with stroked streamers, so only the second part goes through the helper.
    case Glyph::Celebration:
        body = "<path fill=\"#000000\" d=\"M3 21 L8 8 L16 16 Z\"/>" +
               s("<path d=\"M14 3 L14 6 M20 4 L17.5 6.5 M21 10 L18 10 M11 4 L12 6\" STROKE/>");
        break;
    case Glyph::Shield:
        body =
            "<path fill=\"#000000\" d=\"M12 2 L20 5 L20 11 C20 16 16.5 20 12 22 C7.5 20 4 16 4 11 L4 5 Z\"/>";
        break;
    case Glyph::Card:
        body =
            s("<rect x=\"2.5\" y=\"5\" width=\"19\" height=\"14\" rx=\"2\" STROKE/><path d=\"M2.5 10 L21.5 "
              "10\" STROKE/>");
        break;
    case Glyph::Briefcase:
        body = "<rect fill=\"#000000\" x=\"3\" y=\"7\" width=\"18\" height=\"13\" rx=\"2\"/>" +
               s("<path d=\"M9 7 L9 4 L15 4 L15 7\" STROKE/>");
        break;
    case Glyph::Document:
        body = s("<path d=\"M6 3 L14 3 L19 8 L19 21 L6 21 Z\" STROKE/><path d=\"M9 12 L16 12 M9 16 L16 16\" "
                 "STROKE/>");
        break;
    case Glyph::Assignment:
        body =
            s("<rect x=\"5\" y=\"4\" width=\"14\" height=\"17\" rx=\"2\" STROKE/><polyline points=\"8.5,13 "
              "11,15.5 15.5,10\" STROKE/>");
        break;
    case Glyph::Chat:
        body = s("<path d=\"M4 5 L20 5 L20 16 L9 16 L5 20 L5 16 L4 16 Z\" STROKE/>");
        break;
    case Glyph::ContactPage:
        body = s("<rect x=\"5\" y=\"3\" width=\"14\" height=\"18\" rx=\"2\" STROKE/><path d=\"M8.5 17.5 C8.5 "
                 "14.5 15.5 14.5 15.5 17.5\" STROKE/>") +
               "<circle fill=\"#000000\" cx=\"12\" cy=\"10\" r=\"2.6\"/>";
        break;
    case Glyph::Person:
        body =
            "<circle fill=\"#000000\" cx=\"12\" cy=\"8\" r=\"4\"/><path fill=\"#000000\" d=\"M4 20 C4 14.5 "
            "20 14.5 20 20 Z\"/>";
        break;
    case Glyph::Mail:
        body =
            s("<rect x=\"3\" y=\"5\" width=\"18\" height=\"14\" rx=\"2\" STROKE/><polyline points=\"3.5,6.5 "
              "12,13 20.5,6.5\" STROKE/>");
        break;
    case Glyph::Copy:
        body =
            s("<rect x=\"8\" y=\"8\" width=\"12\" height=\"13\" rx=\"2\" STROKE/><path d=\"M5 16 L4 16 L4 3 "
              "L16 3 L16 5\" STROKE/>");
        break;
    // The triangle's corners average to x = (10 + 16 + 10) / 3 = 12, which centres its weight in
    // the circle.
    case Glyph::Play:
        body = s("<circle cx=\"12\" cy=\"12\" r=\"9\" STROKE/>") +
               "<polygon fill=\"#000000\" points=\"10,8 16,12 10,16\"/>";
        break;
    case Glyph::CheckCircle:
        body = s(
            "<circle cx=\"12\" cy=\"12\" r=\"9\" STROKE/><polyline points=\"8,12.5 11,15.5 16,9\" STROKE/>");
        break;
    case Glyph::Verified:
        body =
            "<path fill=\"#000000\" d=\"M12 2 L14.5 4.5 L18 4 L18.5 7.5 L21.5 9.5 L20 12.5 L21.5 15.5 L18.5 "
            "17 L18 20.5 L14.5 20 L12 22.5 L9.5 20 L6 20.5 L5.5 17 L2.5 15.5 L4 12.5 L2.5 9.5 L5.5 7.5 L6 4 "
            "L9.5 4.5 Z\"/>";
        break;
    case Glyph::Arrow:
        body = s("<path d=\"M4 12 L20 12 M14 6 L20 12 L14 18\" STROKE/>");
        break;
    }
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">" +
           body + "</svg>";
}

} // namespace

QPixmap pixmap(Glyph glyph, const QColor &color, int size, const QWidget *context) {
    // Without a context widget the pixmap is made for a ratio of 1 and looks coarse on denser
    // screens.
    const qreal ratio = context ? context->devicePixelRatioF() : 1.0;
    QByteArray svg = shape(glyph);
    // Catches fills and strokes alike, since every shape uses exactly this black; a shape written
    // in another colour would keep it. The name has the form "#16a34a" and drops the alpha.
    svg.replace("#000000", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    // Size 20 at a ratio of 1.5 gives 30 by 30 real pixels.
    QPixmap out(QSize(size, size) * ratio);
    // A new pixmap holds undefined content, so it is cleared before the symbol goes on top.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    // Brings back the alpha that the colour's name left out, for the whole symbol at once.
    painter.setOpacity(color.alphaF());
    renderer.render(&painter);
    painter.end();
    // Set only after painting, so the renderer fills the full pixel size; from here on the pixmap
    // counts as its logical size again.
    out.setDevicePixelRatio(ratio);
    return out;
}

// The icon holds this one size, and QIcon does not enlarge pixmaps, so the size should be at least
// the icon size of the button that shows it.
QIcon icon(Glyph glyph, const QColor &color, int size, const QWidget *context) {
    QIcon out(pixmap(glyph, color, size, context));
    // A disabled button shows the same symbol in grey.
    out.addPixmap(pixmap(glyph, QColor(0x9e, 0x9e, 0x9e), size, context), QIcon::Disabled);
    return out;
}

// The parent also serves as the context for the pixel ratio.
QLabel *label(Glyph glyph, const QColor &color, int size, QWidget *parent) {
    auto *out = new QLabel(parent);
    out->setPixmap(pixmap(glyph, color, size, parent));
    out->setFixedSize(size, size);
    out->setAttribute(Qt::WA_TranslucentBackground);
    return out;
}

} // namespace walk_glyphs
