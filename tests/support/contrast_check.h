#pragma once

// Reads texts, icons and controls off a rendered window and names those drawn too close to their
// background: at least 4.5:1 for text, 3:1 for icons and the marks of controls (radio circles,
// check boxes), as the ratio of relative luminances of the pixels actually painted.

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QStringList>

class QWidget;

namespace test_support {

// The contrast ratio of two opaque colours, from 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

// Within `area` of `image`: the background is the colour most pixels have, the ink the colour
// furthest from it that at least a few pixels reach. 1 when the area holds one colour only.
double inkContrast(const QImage &image, const QRect &area);

// A part a view paints itself (a card of a list), in the coordinates of `widget`.
struct PaintedPart {
    QWidget *widget;
    QRect area;
    double needed; // 4.5 for text, 3 for an icon
    QString what;
};

// Every shown, enabled text, field, icon and control mark under `root`, and the painted parts
// given, measured on the window's picture (grab it after the switch). Each entry:
// "what (class, object name): ratio < needed".
QStringList lowContrast(QWidget *root, const QImage &windowShot, const QList<PaintedPart> &painted = {});
// Only the painted parts given.
QStringList lowContrast(const QList<PaintedPart> &painted, const QImage &windowShot);

} // namespace test_support
