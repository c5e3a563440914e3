#pragma once

#include <QBrush>
#include <QColor>
#include <QWidget>

// A rounded box painted in one fill (or a gradient), with an optional border; its children are
// laid out on it as usual.
class ColorBox : public QWidget {
    Q_OBJECT
public:
    ColorBox(const QBrush &fill, double radius, QWidget *parent = nullptr);

    void setFill(const QBrush &fill);
    QBrush fill() const { return mFill; }
    void setBorder(const QColor &color, double width);
    QColor borderColor() const { return mBorderColor; }
    // Only the top corners rounded (a card's head).
    void setTopCornersOnly(bool top);
    // A soft shadow under the box (drawn inside the widget's margin of `spread`).
    void setShadow(int spread);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QBrush mFill;
    double mRadius;
    QColor mBorderColor;
    double mBorderWidth = 0;
    bool mTopOnly = false;
    int mShadow = 0;
};
