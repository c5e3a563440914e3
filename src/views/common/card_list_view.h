#pragma once

#include <QAbstractItemView>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <vector>

class QVariantAnimation;

// Server and user text as the list cards show it: always plain, in lines no wider than the card,
// a word too long for a line broken inside it.
namespace card_text {

// Lays the text of `layout` out in lines of at most `width`; gives the size the lines take (their
// width is that of the longest line).
QSizeF layoutLines(QTextLayout &layout, qreal width, Qt::Alignment alignment = Qt::AlignLeft);
// The size the text takes in lines of at most `width`. The text is laid out once for a font,
// width and alignment and kept for the next measure or paint.
QSizeF size(const QString &text, const QFont &font, qreal width, Qt::Alignment alignment = Qt::AlignLeft);
// Draws the text in lines of at most the rectangle's width (or `layoutWidth`, that of its
// measure, when given), from its top.
void draw(QPainter *painter, const QString &text, const QFont &font, const QRectF &rect,
          Qt::Alignment alignment = Qt::AlignLeft, qreal layoutWidth = -1);
// Lets go of the kept layouts.
void forgetLayouts();
// A cheap guess at the height of the text in lines of `width`, from its length.
int estimateHeight(const QString &text, const QFont &font, int width);

} // namespace card_text

// A painting delegate whose rows may be told apart in height before they are measured: a long
// list is laid out from estimates, and only the rows that come into sight are measured.
class CardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A cheap guess at the row's height for this width; the exact height is sizeHint's.
    virtual int estimateHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const {
        return sizeHint(option, index).height();
    }
    // Where the card of a row stands within its rect (option.rect), for the keyboard's mark.
    virtual QRect cardRect(const QStyleOptionViewItem &option, const QModelIndex &) const {
        return option.rect;
    }
};

// A vertical list of rows of any height (or of lines of several cards side by side), painted by a
// CardDelegate and never wider than itself. Rows appended to the model are laid out on their own:
// nothing already placed is measured again. A row's height is its estimate until it first comes
// into sight, then its measure; a width change measures again what is in sight.
class CardListView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit CardListView(QWidget *parent = nullptr);
    ~CardListView() override;

    void setCardDelegate(CardDelegate *delegate);
    CardDelegate *cardDelegate() const { return mDelegate; }
    // Cards a line, and the gap between cards of a line and between lines.
    void setColumns(int columns);
    int columns() const { return mColumns; }
    void setSpacing(int spacing);
    // Margins of the list's content within the viewport.
    void setContentMargins(const QMargins &margins);
    // Whether the list follows its end: when it shows the end, rows appended keep it there.
    void setFollowsEnd(bool follows) { mFollowsEnd = follows; }
    bool atEnd() const;
    // Scrolls to the end, over 300 ms with an ease-out curve when animated.
    void scrollToEnd(bool animated);

    // How many rows were measured exactly since the model was last reset.
    int measuredRows() const { return mMeasuredCount; }
    // The width a card of the list gets.
    int cardWidth() const;
    // The height of the whole content, as laid out now.
    int contentHeight() const;

    // Where the keyboard stands: a ring around that card while the list has the focus and the
    // provider works by keyboard. The arrows move it, Enter activates the card (activated()),
    // Space toggles it and the menu key or Shift+F10 asks for its menu.
    bool showsKeyboardMark() const;

    void setModel(QAbstractItemModel *model) override;
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

Q_SIGNALS:
    void toggleRequested(const QModelIndex &index);
    // rect: the card's, in viewport coordinates.
    void menuRequested(const QModelIndex &index, const QRect &rect);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection &) const override { return {}; }
    void updateGeometries() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void reset() override;
    bool viewportEvent(QEvent *event) override;

private:
    QStyleOptionViewItem optionFor(const QModelIndex &index, int width) const;
    int lineOf(int row) const { return row / mColumns; }
    int lineCount() const;
    // Heights of the lines from `line` on, and the tops after them.
    void placeFrom(int line);
    // Measures the unmeasured rows of the lines in sight (until nothing in sight changes), keeping
    // the end in sight when it was, or else the first line in sight where it stands.
    void measureInSight();
    bool measureRow(int row);
    void relayoutAll();
    QRect rowRect(int row) const;
    QRect markRect(const QModelIndex &index) const;
    void requestMenu(const QModelIndex &index);

    CardDelegate *mDelegate = nullptr;
    int mColumns = 1;
    int mSpacing = 0;
    QMargins mMargins;
    bool mFollowsEnd = false;
    std::vector<int> mHeights;
    std::vector<bool> mMeasured;
    // The top of every line, and the content's end after the last one.
    std::vector<int> mTops;
    int mLaidOutWidth = -1;
    int mMeasuredCount = 0;
    QVariantAnimation *mScroll;
    bool mMeasuring = false;
};
