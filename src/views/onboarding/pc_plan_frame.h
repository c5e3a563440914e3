#pragma once

#include <QColor>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

// The page frame of the scribe choice: the page colour behind the content, and the selected-plan
// badge in the top-right corner, which shows the plan's details while the pointer is over it.
class PcPlanFrame : public QWidget {
    Q_OBJECT
public:
    PcPlanFrame(const QColor &color, QWidget *child, QWidget *parent = nullptr);

    const QColor color;
    QWidget *const child;

    bool hovered() const { return mHovered; }
    QWidget *badge() const { return mBadge; }
    QWidget *compact() const { return mCompact; }
    QWidget *expanded() const { return mExpanded; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHovered(bool hovered);
    void placeBadge();

    bool mHovered = false;
    QWidget *mBadge;
    QWidget *mCompact;
    QWidget *mExpanded;
    QGraphicsOpacityEffect *mFade;
    QPropertyAnimation *mFadeIn;
};
