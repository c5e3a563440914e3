#pragma once

#include <QColor>
#include <QFrame>
#include <QPainterPath>
#include <QSizeF>

class QPainter;

// Paints the template hint bubble: a rectangle with corners of radius 15 over the whole area,
// filled, then outlined 0.5 wide.
class CustomToolTipContainer {
public:
    CustomToolTipContainer(QColor fillColor, QColor strokeColor);

    QColor fillColor;
    QColor strokeColor;

    static constexpr double radius = 15;
    static constexpr double strokeWidth = 0.5;

    // The outline for an area w by h, clockwise from (15, 0).
    static QPainterPath outline(const QSizeF &size);
    void paint(QPainter &painter, const QSizeF &size) const;
    bool shouldRepaint(const CustomToolTipContainer &old) const {
        return old.fillColor != fillColor || old.strokeColor != strokeColor;
    }
};

// A frame whose background is the bubble; its layout holds what it describes.
class CustomToolTipBubble : public QFrame {
    Q_OBJECT
public:
    explicit CustomToolTipBubble(CustomToolTipContainer painter, QWidget *parent = nullptr);

    const CustomToolTipContainer bubble;

protected:
    void paintEvent(QPaintEvent *event) override;
};
