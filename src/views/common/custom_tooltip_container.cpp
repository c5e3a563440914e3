/*
 * Builds a rounded rectangle path from a size and paints it, filled first and stroked on top, as
 * the background of a frame. The frame's paint event hands its current size to the painter object
 * it holds, so the path is built anew for each repaint and follows a resize.
 */
#include "views/common/custom_tooltip_container.h"

#include <QPainter>

#include <utility>

CustomToolTipContainer::CustomToolTipContainer(QColor fill, QColor stroke)
    : fillColor(std::move(fill)), strokeColor(std::move(stroke)) {}

QPainterPath CustomToolTipContainer::outline(const QSizeF &size) {
    const double w = size.width();
    const double h = size.height();
    const double r = radius;
    const double d = 2 * r;
    QPainterPath path;
    path.moveTo(r, 0);
    path.lineTo(w - r, 0);
    // Qt counts angles counter-clockwise from three o'clock, so a start of 90 with a sweep of -90
    // goes clockwise from the corner's top to its right side.
    path.arcTo(QRectF(w - d, 0, d, d), 90, -90);
    path.lineTo(w, h - r);
    path.arcTo(QRectF(w - d, h - d, d, d), 0, -90);
    path.lineTo(r, h);
    path.arcTo(QRectF(0, h - d, d, d), 270, -90);
    path.lineTo(0, r);
    path.arcTo(QRectF(0, 0, d, d), 180, -90);
    path.closeSubpath();
    return path;
}

void CustomToolTipContainer::paint(QPainter &painter, const QSizeF &size) const {
    const QPainterPath path = outline(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, fillColor);
    painter.strokePath(path, QPen(strokeColor, strokeWidth));
    painter.restore();
}

CustomToolTipBubble::CustomToolTipBubble(CustomToolTipContainer painter, QWidget *parent)
    : QFrame(parent), bubble(std::move(painter)) {
    setFrameShape(QFrame::NoFrame);
}

void CustomToolTipBubble::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    bubble.paint(painter, QSizeF(size()));
}
