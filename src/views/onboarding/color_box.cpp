/*
 * Paints a rounded panel from stored fill, border, corner and shadow settings; setters store a
 * value and ask for a repaint, and paintEvent draws the shadow first and the box over it.
 */
#include "views/onboarding/color_box.h"

#include <QPainter>
#include <QPainterPath>

ColorBox::ColorBox(const QBrush &fill, double radius, QWidget *parent)
    : QWidget(parent), mFill(fill), mRadius(radius) {}

void ColorBox::setFill(const QBrush &fill) {
    mFill = fill;
    update();
}

void ColorBox::setBorder(const QColor &color, double width) {
    mBorderColor = color;
    mBorderWidth = width;
    update();
}

void ColorBox::setTopCornersOnly(bool top) {
    mTopOnly = top;
    update();
}

void ColorBox::setShadow(int spread) {
    mShadow = spread;
    // A layout works within the contents margins, so this keeps the children off the strip the
    // shadow needs.
    setContentsMargins(spread, spread, spread, spread);
    update();
}

void ColorBox::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF box = QRectF(rect()).adjusted(mShadow, mShadow, -mShadow, -mShadow);
    // The translucent shapes shrink by a pixel a side and overlap more towards the box, which
    // darkens the shadow there; the 2 shifts it down.
    for (int i = mShadow; i > 0; --i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 6));
        painter.drawRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), mRadius + i, mRadius + i);
    }
    // A pen is centred on its path, so a border of 2 moves the path in by 1 and its outer edge
    // stays on the box.
    const double inset = mBorderWidth > 0 ? mBorderWidth / 2 : 0;
    box.adjust(inset, inset, -inset, -inset);
    QPainterPath path;
    if (mTopOnly) {
        path.addRoundedRect(box, mRadius, mRadius);
        QPainterPath bottom;
        // United with the rounded shape, this lower half fills in the two bottom corners.
        bottom.addRect(box.adjusted(0, box.height() / 2, 0, 0));
        path = path.united(bottom);
    } else {
        path.addRoundedRect(box, mRadius, mRadius);
    }
    painter.setPen(mBorderWidth > 0 && mBorderColor.isValid() ? QPen(mBorderColor, mBorderWidth)
                                                              : QPen(Qt::NoPen));
    painter.setBrush(mFill);
    painter.drawPath(path);
}
