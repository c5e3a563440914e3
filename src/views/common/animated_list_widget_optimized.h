#pragma once

#include <QList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <utility>

class QVBoxLayout;
class QVariantAnimation;
class SlideFadeEffect;

// The part of the animated list that does not depend on the item type: the rows, the one master
// animation from 0 to 1 and the effects it drives.
//
// Row i slides in from one row width to the right (ease-out cubic) and fades in (ease-out back,
// its overshoot counting as opaque) from 150·i ms to 150·i + 600 ms after the start; the whole
// animation lasts 150 ms per row plus 600 ms. Durations go through the delay facility.
class AnimatedListWidgetOptimizedState : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds itemStagger{150};
    static constexpr std::chrono::milliseconds itemDuration{600};

    QVariantAnimation *masterController() const { return mMasterController; }
    bool animate() const { return mAnimate; }
    int count() const { return static_cast<int>(mRows.size()); }
    // The view itemBuilder made for row index.
    QWidget *rowView(int index) const;
    // The share of the row's own width it still has to slide (1 before its start, 0 at rest).
    double rowShift(int index) const;
    double rowOpacity(int index) const;
    // Where row index is painted, relative to its place (its geometry does not move).
    QPointF rowPaintOffset(int index) const;

    QSize sizeHint() const override;

protected:
    explicit AnimatedListWidgetOptimizedState(QWidget *parent);

    // Replaces the rows; with animate the entrance plays now, or when the list is first shown.
    void build(const QList<QWidget *> &views, bool animate);

    void showEvent(QShowEvent *event) override;

private:
    // Milliseconds before scaling.
    static std::chrono::milliseconds calculateTotalDuration(int count);
    void startAnimation();
    void restartAnimation();
    void applyProgress(double value);

    struct Row {
        QWidget *frame = nullptr; // what the list lays out; the effect paints it shifted and faded
        QWidget *view = nullptr;
        SlideFadeEffect *effect = nullptr;
        double shift = 0;
        double opacity = 1;
    };

    QVariantAnimation *mMasterController;
    QVBoxLayout *mLayout;
    QList<Row> mRows;
    bool mAnimate = false;
    bool mPendingStart = false;
};

// A list whose rows slide in from the right and fade in one after another. It does not scroll and
// is exactly as tall as its rows; an empty list takes no room.
template <typename T> class AnimatedListWidgetOptimized : public AnimatedListWidgetOptimizedState {
public:
    using ItemBuilder = std::function<QWidget *(const T &)>;

    AnimatedListWidgetOptimized(QList<T> items, ItemBuilder itemBuilder, bool animate,
                                QWidget *parent = nullptr)
        : AnimatedListWidgetOptimizedState(parent), mItems(std::move(items)),
          mItemBuilder(std::move(itemBuilder)) {
        build(views(), animate);
    }

    const QList<T> &items() const { return mItems; }

    // The creator's new list. The same list (shared, unchanged) of the same length changes
    // nothing, whatever animate says; any other list rebuilds the rows and, with animate, plays
    // the entrance again.
    void setItems(QList<T> items, bool animate) {
        if (items.constData() == mItems.constData() && items.size() == mItems.size())
            return;
        mItems = std::move(items);
        build(views(), animate);
    }

private:
    QList<QWidget *> views() const {
        QList<QWidget *> made;
        for (const T &item : mItems)
            made << mItemBuilder(item);
        return made;
    }

    QList<T> mItems;
    ItemBuilder mItemBuilder;
};
