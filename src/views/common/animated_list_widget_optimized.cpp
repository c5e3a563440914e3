/*
 * Plays a staggered entrance for a column of rows from a single animation running from 0 to 1.
 * build wraps each view in a frame carrying a SlideFadeEffect, and applyProgress turns the master
 * value into each row's own progress, shift and opacity. The effect only changes how a frame is
 * painted, so the layout is settled from the start. If the list is not visible when built,
 * mPendingStart holds the entrance back until showEvent.
 */
#include "views/common/animated_list_widget_optimized.h"

#include "base/common/delays.h"

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// The curve starts at (0, 0) implicitly and has to end at (1, 1), so the two control points
// describe it fully.
QEasingCurve cubic(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

const QEasingCurve &easeOutCubic() {
    static const QEasingCurve curve = cubic(0.215, 0.61, 0.355, 1.0);
    return curve;
}

// The second control point lies above 1, so the curve passes 1 before settling; applyProgress
// clamps this before using it as an opacity.
const QEasingCurve &easeOutBack() {
    static const QEasingCurve curve = cubic(0.175, 0.885, 0.32, 1.275);
    return curve;
}

} // namespace

// Paints its widget moved right by a share of its own width and at an opacity; the widget's
// geometry, and so the list's layout, stays where it is.
class SlideFadeEffect : public QGraphicsEffect {
public:
    explicit SlideFadeEffect(QObject *parent) : QGraphicsEffect(parent) {}

    // Unchanged values return early, which spares rows that are waiting or finished a repaint on
    // each step of the master animation.
    void set(double shift, double opacity) {
        if (shift == mShift && opacity == mOpacity)
            return;
        mShift = shift;
        mOpacity = opacity;
        // At rest the widget paints itself directly.
        setEnabled(!(shift == 0.0 && opacity >= 1.0));
        update();
    }

protected:
    void draw(QPainter *painter) override {
        QPoint offset;
        // The pixmap is taken without padding and in logical coordinates, so offset is the
        // widget's own place. A shift of 0.5 on a row 200 wide then draws it 100 to the right.
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(mOpacity);
        painter->drawPixmap(QPointF(offset) + QPointF(mShift * sourceBoundingRect().width(), 0), pixmap);
        painter->restore();
    }

private:
    double mShift = 0;
    double mOpacity = 1;
};

AnimatedListWidgetOptimizedState::AnimatedListWidgetOptimizedState(QWidget *parent)
    : QWidget(parent), mMasterController(new QVariantAnimation(this)), mLayout(new QVBoxLayout(this)) {
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->setSpacing(0);
    mMasterController->setStartValue(0.0);
    mMasterController->setEndValue(1.0);
    connect(mMasterController, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyProgress(value.toDouble()); });
    // Puts the rows exactly at rest when the run completes. Stopping the animation early does not
    // emit finished.
    connect(mMasterController, &QVariantAnimation::finished, this, [this] { applyProgress(1.0); });
}

// Three rows give 150 * 3 + 600 = 1050 ms. An empty list still gives 600, so applyProgress never
// divides by zero.
std::chrono::milliseconds AnimatedListWidgetOptimizedState::calculateTotalDuration(int count) {
    return itemStagger * count + itemDuration;
}

// Takes over the views: each becomes a child of its frame and is deleted with it at the next
// build. A null view leaves an empty frame, which keeps the indexes in step with the caller's
// list.
void AnimatedListWidgetOptimizedState::build(const QList<QWidget *> &views, bool animate) {
    mMasterController->stop();
    mPendingStart = false;
    for (const Row &row : std::as_const(mRows)) {
        // Later: the old list may be asking for this from one of its own rows.
        mLayout->removeWidget(row.frame);
        row.frame->hide();
        row.frame->deleteLater();
    }
    mRows.clear();
    for (QWidget *view : views) {
        Row row;
        row.view = view;
        row.frame = new QWidget(this);
        auto *frameLayout = new QVBoxLayout(row.frame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        if (view)
            frameLayout->addWidget(view);
        row.effect = new SlideFadeEffect(row.frame);
        row.frame->setGraphicsEffect(row.effect);
        mLayout->addWidget(row.frame);
        mRows << row;
    }
    mAnimate = animate;
    if (mRows.isEmpty())
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();

    // Set here as well as in restartAnimation, because a postponed entrance goes straight to
    // startAnimation, which leaves the duration alone.
    mMasterController->setDuration(delays::ms(calculateTotalDuration(count())));
    if (!mAnimate) {
        applyProgress(1.0);
        return;
    }
    // Puts the rows at their starting shift and opacity before the first paint, so they do not
    // flash in place.
    applyProgress(0.0);
    // The entrance plays when the list can be seen.
    if (isVisible())
        restartAnimation();
    else
        mPendingStart = true;
}

void AnimatedListWidgetOptimizedState::startAnimation() {
    mPendingStart = false;
    mMasterController->stop();
    mMasterController->setDirection(QAbstractAnimation::Forward);
    mMasterController->start();
}

void AnimatedListWidgetOptimizedState::restartAnimation() {
    mMasterController->setDuration(delays::ms(calculateTotalDuration(count())));
    mMasterController->setCurrentTime(0);
    startAnimation();
}

// Show events can come many times; mPendingStart lets one build play its entrance only once.
void AnimatedListWidgetOptimizedState::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (mPendingStart)
        startAnimation();
}

void AnimatedListWidgetOptimizedState::applyProgress(double value) {
    const double total = double(calculateTotalDuration(count()).count());
    for (int i = 0; i < mRows.size(); ++i) {
        Row &row = mRows[i];
        double local = 1.0;
        if (mAnimate) {
            const double begin = i * double(itemStagger.count()) / total;
            const double end = std::min(1.0, begin + double(itemDuration.count()) / total);
            // Maps the master value to this row's window. With three rows, row 1 runs from
            // 150/1050 = 0.143 to 750/1050 = 0.714, so a value of 0.5 (525 ms) gives 0.625, the
            // same as (525 - 150) / 600.
            local = std::clamp((value - begin) / (end - begin), 0.0, 1.0);
        }
        row.shift = 1.0 - easeOutCubic().valueForProgress(local);
        // Exact end values matter: SlideFadeEffect switches itself off only when the shift equals
        // 0.0 and the opacity has reached 1.
        if (local >= 1.0)
            row.shift = 0.0;
        row.opacity = std::clamp(easeOutBack().valueForProgress(local), 0.0, 1.0);
        if (local >= 1.0)
            row.opacity = 1.0;
        row.effect->set(row.shift, row.opacity);
    }
}

QWidget *AnimatedListWidgetOptimizedState::rowView(int index) const {
    return index >= 0 && index < mRows.size() ? mRows[index].view : nullptr;
}

double AnimatedListWidgetOptimizedState::rowShift(int index) const {
    return index >= 0 && index < mRows.size() ? mRows[index].shift : 0.0;
}

double AnimatedListWidgetOptimizedState::rowOpacity(int index) const {
    return index >= 0 && index < mRows.size() ? mRows[index].opacity : 1.0;
}

// Mirrors the displacement in SlideFadeEffect::draw; the two have to change together.
QPointF AnimatedListWidgetOptimizedState::rowPaintOffset(int index) const {
    if (index < 0 || index >= mRows.size())
        return QPointF();
    return QPointF(mRows[index].shift * mRows[index].frame->width(), 0);
}

QSize AnimatedListWidgetOptimizedState::sizeHint() const {
    return mRows.isEmpty() ? QSize(0, 0) : QWidget::sizeHint();
}
