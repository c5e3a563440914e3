#pragma once

// Reads texts, icons and controls off a rendered window and names those drawn too close to their
// background: at least 4.5:1 for text, 3:1 for icons and the marks of controls (radio circles,
// check boxes), as the ratio of relative luminances of the pixels actually painted.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QStringList>

class QWidget;

namespace test_support {

// The contrast ratio of two opaque colours, from 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

// Within `area` of `image`: the background is the colour most pixels have, the ink the colour
// furthest from it that at least a few pixels reach. 1 when the area holds one colour only.
double inkContrast(const QImage &image, const QRect &area);

// Every shown, enabled text, icon and control mark under `root`, measured on the window's picture
// (grab it after the switch). Each entry: "what (class, object name): ratio < needed".
QStringList lowContrast(QWidget *root, const QImage &windowShot);

} // namespace test_support
