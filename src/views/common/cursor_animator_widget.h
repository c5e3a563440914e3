#pragma once

#include <QBrush>
#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;
class LiftEffect;
class LiftCard;

// How the box of a hover card is painted.
struct BoxDecoration {
    QBrush color = Qt::NoBrush;
    double borderRadius = 0;
    QColor borderColor;
    double borderWidth = 0;
};

// The common part of the hover cards: while the pointer is over the view it is painted raised by
// its lift (over 200 ms, ease in-out) and its card's elevation grows from 10 to 14. Only the
// painting moves; the geometry, and so the hover area, stays put.
class HoverLiftWidget : public QWidget {
    Q_OBJECT
public:
    bool isHovered() const { return mHovered; }
    // The vertical offset the view is painted at now (negative is up).
    double currentLift() const;
    // The offset while hovered.
    double lift() const { return mLift; }
    double elevation() const;

protected:
    HoverLiftWidget(QWidget *child, double lift, QWidget *parent);

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

    LiftCard *card() const { return mCard; }

private:
    void setHovered(bool hovered);

    double mLift;
    bool mHovered = false;
    QVariantAnimation *mAnimation;
    LiftEffect *mEffect;
    LiftCard *mCard;
};

// A plan card of fixed size that rises by 10 logical pixels while the pointer is over it.
class CursorAnimatorWidget : public HoverLiftWidget {
    Q_OBJECT
public:
    CursorAnimatorWidget(QWidget *child, double width, double height, BoxDecoration decoration,
                         QWidget *parent = nullptr);

    QWidget *const child;
    // Named apart from QWidget::width() and height(), which they would hide.
    const double boxHeight;
    const double boxWidth;
    const BoxDecoration decoration;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The same lift around any content, taking the content's size; no lift given means 10 up (-10).
class CustomCursorAnimatorWidget : public HoverLiftWidget {
    Q_OBJECT
public:
    explicit CustomCursorAnimatorWidget(QWidget *child, std::optional<double> lift = std::nullopt,
                                        QWidget *parent = nullptr);

    QWidget *const child;
};
