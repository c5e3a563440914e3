#pragma once

#include "views/visits/visit_card_layout.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

class VisitListView;

// Paints the day headings (a pill behind the date) and the visit cards (status icon, texts, menu
// button, shadow, hover lift, the spinning icon of a running upload, the entrance).
class VisitCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit VisitCardDelegate(VisitListView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    void setFonts(const CardFonts &fonts);
    const CardFonts &fonts() const { return mFonts; }
    // The width of a day's pill (half the column).
    void setPillWidth(int width) { mPillWidth = width; }
    // The card part of a row (the row without the gap after a day's last card).
    QRect cardRect(const QModelIndex &index, const QRect &rowRect) const;
    int cardHeight() const { return mCardHeight; }
    // visit_card_layout::layoutCard under these fonts, measured once per card text and size: a
    // spinner's frame would otherwise measure its card's texts twice over.
    CardTextLayout layoutFor(const VisitCard &card, const QRect &rect) const;
    // How many card layouts were measured rather than taken as measured before.
    int layoutsMeasured() const { return mLayoutsMeasured; }

private:
    void paintHeading(QPainter *painter, const QRect &rect, const QModelIndex &index) const;
    void paintCard(QPainter *painter, const QRect &rect, const QModelIndex &index) const;

    VisitListView *mView;
    CardFonts mFonts;
    // The heights the fonts give, worked out once: a layout asks every row for its size.
    int mCardHeight = 0;
    int mHeadingHeight = 0;
    int mPillWidth = 100;
    // Layouts at the origin, by the texts and size they were measured for.
    mutable QHash<QString, CardTextLayout> mLayouts;
    mutable int mLayoutsMeasured = 0;
    // The menu button's glyph in the colour it was last drawn in.
    mutable QPixmap mMore;
    mutable QColor mMoreColor;
};
