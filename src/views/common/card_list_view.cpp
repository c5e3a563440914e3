/*
 * Shows a scrolling list of cards of uneven height, in one or more columns, laid out from
 * estimated heights that give way to exact ones as rows come into sight. Row heights feed the tops
 * of the lines, and the tops feed the scroll range, painting and hit testing, so a change of
 * heights must be followed by placeFrom and then updateGeometries. Painting measures first, since
 * measuring can move rows and the scroll bar. The card_text functions break text into lines and
 * keep those lines in one cache shared by their callers, so that measuring and drawing the same
 * text agree.
 */
#include "views/common/card_list_view.h"

#include "base/common/delays.h"
#include "views/common/focus_ring.h"
#include "views/common/long_words.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"

#include <QCache>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace std::chrono_literals;

namespace card_text {

namespace {

QString withLineBreaks(const QString &text) {
    // A text layout breaks lines only at line separators; a word too long gets places to break.
    QString out = long_words::breakable(text);
    // One character replaces one, so no position shifts here; linesOf relies on that when it pairs
    // a separator with the newline of the given text.
    out.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return out;
}

// A text's lines for one font, width and alignment, kept: a list measures a row, then paints it
// on every scroll, and a long message laid out anew each time cost more than the list's frame.
// Only where each line starts and stands is kept, not the layout: that holds some tens of bytes
// for each character, the lines a few for each line.
struct Key {
    QString text;
    QString font;
    int width = 0;
    int alignment = 0;
    bool operator==(const Key &other) const {
        return width == other.width && alignment == other.alignment && font == other.font &&
               text == other.text;
    }
};
// Hashes the same four fields that operator== compares, so equal keys get equal hashes; a field
// added to one must be added to the other.
size_t qHash(const Key &key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font, key.width, key.alignment);
}

struct Line {
    // In the text as given.
    qsizetype start = 0;
    qsizetype length = 0;
    // From the top left of the whole layout, with the alignment already in its x.
    QPointF at;
};

// All that size and draw need of a finished layout. The lines run from top to bottom, which the
// binary search in draw depends on.
struct Kept {
    QSizeF size;
    std::vector<Line> lines;
};

// Costs are lines, and characters of the texts the keys share with their models in eighths.
QCache<Key, Kept> &keptLines() {
    // One cache for all callers, counted in the units of costOf; an insertion that would pass
    // 1,048,576 of them drops the entries used least recently.
    static QCache<Key, Kept> kept(1 << 20);
    return kept;
}

qsizetype costOf(const QString &text, const Kept &kept) {
    // A text of 800 characters in 10 lines costs 10 + 100 + 1 = 111. The 1 keeps even an empty
    // text from being free.
    return qsizetype(kept.lines.size()) + text.size() / 8 + 1;
}

// Lays the text out once and notes its lines, in positions of the text as given: breaking long
// words adds characters, which the walk over both texts steps past.
Kept linesOf(const QString &text, const QFont &font, qreal width, Qt::Alignment alignment) {
    const QString shown = withLineBreaks(text);
    QTextLayout layout(shown, font);
    Kept out;
    out.size = layoutLines(layout, width, alignment);
    out.lines.reserve(std::size_t(layout.lineCount()));
    qsizetype inShown = 0;
    qsizetype inText = 0;
    // Moves both positions on until the shown text reaches the given one; an added character moves
    // only the first. With "abcdef" shown as "abc|def", where | was added, shown position 4 is
    // position 3 of the given text. The positions only go forward, so lines must be asked for in
    // order.
    const auto advanceTo = [&](qsizetype shownPosition) {
        while (inShown < shownPosition) {
            if (inText < text.size() &&
                (shown[inShown] == text[inText] ||
                 (shown[inShown] == QChar::LineSeparator && text[inText] == QLatin1Char('\n'))))
                ++inText;
            ++inShown;
        }
    };
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // A line's start is mapped before its end, because the walk cannot go back.
        advanceTo(line.textStart());
        const qsizetype start = inText;
        advanceTo(line.textStart() + line.textLength());
        // Where the line's ink starts: the line's own place holds no alignment, which the
        // layout adds only as it draws, and each kept line is drawn by itself.
        out.lines.push_back({start, inText - start, QPointF(line.naturalTextRect().left(), line.y())});
    }
    return out;
}

// The reference stays good only until the next call or forgetLayouts, either of which may delete
// what it points to; callers use it at once and do not store it.
const Kept &kept(const QString &text, const QFont &font, qreal width, Qt::Alignment alignment) {
    // The width is kept in 64ths of a pixel, so 300.5 becomes 19232 and widths that differ by less
    // than rounding share an entry.
    Key key{text, font.key(), int(std::lround(width * 64)), int(alignment)};
    QCache<Key, Kept> &cache = keptLines();
    if (const Kept *found = cache.object(key))
        return *found;
    auto made = std::make_unique<Kept>(linesOf(text, font, width, alignment));
    const qsizetype cost = costOf(text, *made);
    // One too large for the cache is kept all the same until the next one.
    static std::unique_ptr<Kept> oversized;
    // This has to be tested before inserting: QCache deletes an object at once when its cost is
    // above the maximum, and the returned reference would then point to nothing.
    if (cost > cache.maxCost()) {
        oversized = std::move(made);
        return *oversized;
    }
    Kept *held = made.release();
    // The cache owns the object from here on. It makes room by dropping other entries first, so
    // the new one is still there to return.
    cache.insert(std::move(key), held, cost);
    return *held;
}

// One kept line drawn: its text alone, laid out on one line as it was within the whole.
void drawLine(QPainter *painter, const QString &text, const Line &line, const QFont &font,
              const QPointF &origin) {
    QString piece = text.mid(line.start, line.length);
    // The line's text includes the break that ended it. Without that the piece is only what is
    // visible, and a blank line becomes empty and is not drawn.
    while (!piece.isEmpty() && (piece.back() == QLatin1Char('\n') || piece.back() == QChar::LineSeparator))
        piece.chop(1);
    if (piece.isEmpty())
        return;
    QTextLayout layout(piece, font);
    // Always left and unwrapped: the alignment is already part of line.at, and the break was
    // decided when the whole text was laid out.
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine one = layout.createLine();
    if (one.isValid())
        one.setPosition(QPointF(0, 0));
    layout.endLayout();
    if (one.isValid())
        one.draw(painter, origin + line.at);
}

} // namespace

// Stacks the lines from y = 0 down, each starting where the one before ended. The layout keeps its
// lines afterwards, which linesOf reads. No layout may be under way on it when this is called.
QSizeF layoutLines(QTextLayout &layout, qreal width, Qt::Alignment alignment) {
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal height = 0;
    qreal widest = 0;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    // The natural width of a line can exceed the width it was given, so the result is capped to
    // keep the promise of "at most width".
    return QSizeF(std::min(widest, width), height);
}

QSizeF size(const QString &text, const QFont &font, qreal width, Qt::Alignment alignment) {
    return kept(text, font, width, alignment).size;
}

void draw(QPainter *painter, const QString &text, const QFont &font, const QRectF &rect,
          Qt::Alignment alignment, qreal layoutWidth) {
    // A caller that measured with another width passes it here, so that the lines break as they
    // did in the measure and the cache entry is found again.
    const qreal width = layoutWidth > 0 ? layoutWidth : rect.width();
    const Kept &lines = kept(text, font, width, alignment);
    // The viewport in the painter's own coordinates, so the test below holds when the painter has
    // been moved or scaled.
    const QRectF visible = painter->transform().inverted().mapRect(QRectF(painter->viewport()));
    // Lines set right in a wider layout end at the rectangle's right.
    const qreal left = (alignment & Qt::AlignRight)     ? rect.right() - width
                       : (alignment & Qt::AlignHCenter) ? rect.center().x() - width / 2
                                                        : rect.left();
    // For a rectangle from x = 10 to 210 and a layout 300 wide set right, left is 210 - 300 = -90,
    // which puts the layout's right edge at 210.
    const QPointF at(left, rect.top());
    // The search starts two line heights above the visible top, because it compares tops and a
    // line that begins above the edge can still reach into sight.
    const qreal lineHeight = QFontMetricsF(font).lineSpacing();
    // The lines in sight only, found by their tops: a long message draws only what shows of it.
    const auto first =
        std::lower_bound(lines.lines.begin(), lines.lines.end(), visible.top() - at.y() - 2 * lineHeight,
                         [](const Line &line, qreal top) { return line.at.y() < top; });
    for (auto it = first; it != lines.lines.end() && at.y() + it->at.y() <= visible.bottom(); ++it)
        drawLine(painter, text, *it, font, at);
}

// Invalidates the references that kept gave out from the cache; texts still in use are laid out
// again when next measured or drawn.
void forgetLayouts() {
    keptLines().clear();
}

// Counts characters, not words: at width 300 and an average character of 7, a line holds 42, so a
// paragraph of 100 takes (100 + 41) / 42 = 3 lines. Both divisors are at least 1, so a zero width
// gives one character a line.
int estimateHeight(const QString &text, const QFont &font, int width) {
    const QFontMetrics metrics(font);
    const qsizetype perLine = std::max<qsizetype>(1, width / std::max(1, metrics.averageCharWidth()));
    qsizetype lines = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype length = (end < 0 ? text.size() : end) - start;
        // An empty paragraph still takes a line, and so does an empty text.
        lines += std::max<qsizetype>(1, (length + perLine - 1) / perLine);
        if (end < 0)
            break;
        start = end + 1;
    }
    // The cap of 16,777,216 keeps the result within int for any length of text.
    return int(std::min<qsizetype>(lines * metrics.lineSpacing(), 1 << 24));
}

} // namespace card_text

CardListView::CardListView(QWidget *parent)
    : QAbstractItemView(parent), mScroll(new QVariantAnimation(this)) {
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves arrive only while a button is down, and the hover look painted from
    // viewportEvent's updates would lag behind the pointer.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The animation runs over progress, not pixels. Starting at 100 with a maximum of 500,
    // progress 0.5 sets the bar to 300; if the maximum has grown to 700 by then, it sets 400.
    mScroll->setStartValue(0.0);
    mScroll->setEndValue(1.0);
    mScroll->setEasingCurve(QEasingCurve::OutCubic);
    // The end is taken again at every step: rows measured on the way move it.
    connect(mScroll, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const int from = mScroll->property("from").toInt();
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(from + int((bar->maximum() - from) * value.toDouble()));
    });
    connect(mScroll, &QVariantAnimation::finished, this,
            [this] { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); });
}

// The layouts its rows kept go with it: a closed chat gives back what its long messages held.
CardListView::~CardListView() {
    // The cache is shared, so other lists lose their kept lines as well and lay them out again at
    // their next paint.
    card_text::forgetLayouts();
}

// The view does not take ownership, as with setItemDelegate, so the delegate must live as long as
// the view uses it. All heights come from it, hence the full layout.
void CardListView::setCardDelegate(CardDelegate *delegate) {
    mDelegate = delegate;
    setItemDelegate(delegate);
    relayoutAll();
}

void CardListView::setColumns(int columns) {
    // At least 1, since lineOf, lineCount and cardWidth divide by it.
    columns = std::max(1, columns);
    if (columns == mColumns)
        return;
    mColumns = columns;
    relayoutAll();
}

void CardListView::setSpacing(int spacing) {
    mSpacing = spacing;
    relayoutAll();
}

void CardListView::setContentMargins(const QMargins &margins) {
    mMargins = margins;
    relayoutAll();
}

void CardListView::setModel(QAbstractItemModel *newModel) {
    if (model())
        model()->disconnect(this);
    QAbstractItemView::setModel(newModel);
    if (newModel) {
        // These changes shift or reorder rows, so the heights held by row number no longer fit and
        // all are estimated anew. Insertions and data changes come in through the base class's
        // slots, overridden below, which keep the heights already known.
        connect(newModel, &QAbstractItemModel::rowsRemoved, this, &CardListView::relayoutAll);
        connect(newModel, &QAbstractItemModel::rowsMoved, this, &CardListView::relayoutAll);
        connect(newModel, &QAbstractItemModel::layoutChanged, this, &CardListView::relayoutAll);
    }
    relayoutAll();
}

int CardListView::cardWidth() const {
    // A viewport of 620 with margins of 10 and 10, three columns and a spacing of 12 leaves 620 -
    // 20 - 24 = 576, so 192 a card. A remainder of the division stays free at the right.
    const int inner = viewport()->width() - mMargins.left() - mMargins.right() - (mColumns - 1) * mSpacing;
    return std::max(1, inner / mColumns);
}

int CardListView::lineCount() const {
    const int rows = int(mHeights.size());
    // Rounded up, so a last line that is not full counts: 7 rows in 3 columns give (7 + 2) / 3 =
    // 3.
    return (rows + mColumns - 1) / mColumns;
}

int CardListView::contentHeight() const {
    // The last top is where the content ends, so only the bottom margin is missing. Before the
    // first layout there are no tops, and the margins alone count.
    return (mTops.empty() ? mMargins.top() : mTops.back()) + mMargins.bottom();
}

QStyleOptionViewItem CardListView::optionFor(const QModelIndex &index, int width) const {
    QStyleOptionViewItem option;
    const_cast<CardListView *>(this)->initViewItemOption(&option);
    // Height 0 because only the width matters for measuring; painting and markRect put the row's
    // real rect in its place.
    option.rect = QRect(0, 0, width, 0);
    option.index = index;
    option.widget = this;
    return option;
}

// Throws away every measure and starts again from estimates, so the exact heights return only as
// rows are painted. Without a delegate all heights stay 0.
void CardListView::relayoutAll() {
    mScroll->stop();
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    mHeights.assign(size_t(rows), 0);
    mMeasured.assign(size_t(rows), false);
    mMeasuredCount = 0;
    // resizeEvent compares against this to tell whether a new size needs a new layout.
    mLaidOutWidth = cardWidth();
    if (mDelegate) {
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model()->index(row, 0, rootIndex());
            mHeights[size_t(row)] = mDelegate->estimateHeight(optionFor(index, mLaidOutWidth), index);
        }
    }
    // The tops come before the geometry, because the scroll range is worked out from them.
    placeFrom(0);
    updateGeometries();
    viewport()->update();
}

// Needs the tops up to and including `line` to be right already, and all heights set. With two
// columns, heights 50, 70 and 40, spacing 10 and top margin 5, the tops become 5, 85 and 125: the
// tallest card sets its line's height, and no spacing follows the last line.
void CardListView::placeFrom(int line) {
    const int lines = lineCount();
    // One more than the lines, even for an empty list, so that end() - 1 in the searches is valid
    // after any layout.
    mTops.resize(size_t(lines) + 1);
    if (line <= 0) {
        line = 0;
        mTops[0] = mMargins.top();
    }
    const int rows = int(mHeights.size());
    for (int l = line; l < lines; ++l) {
        int height = 0;
        for (int row = l * mColumns; row < std::min(rows, (l + 1) * mColumns); ++row)
            height = std::max(height, mHeights[size_t(row)]);
        mTops[size_t(l) + 1] = mTops[size_t(l)] + height + (l + 1 < lines ? mSpacing : 0);
    }
}

QRect CardListView::rowRect(int row) const {
    if (row < 0 || row >= int(mHeights.size()))
        return {};
    const int width = cardWidth();
    const int x = mMargins.left() + (row % mColumns) * (width + mSpacing);
    // In viewport coordinates, and with the row's own height: a short card beside a taller one
    // does not fill its line.
    return QRect(x, mTops[size_t(lineOf(row))] - verticalOffset(), width, mHeights[size_t(row)]);
}

QRect CardListView::visualRect(const QModelIndex &index) const {
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    return rowRect(index.row());
}

int CardListView::verticalOffset() const {
    return verticalScrollBar()->value();
}

bool CardListView::atEnd() const {
    // Also true when everything fits, as the value and the maximum are then both 0.
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void CardListView::scrollToEnd(bool animated) {
    // An earlier animation would otherwise go on moving the bar after this call.
    mScroll->stop();
    if (!animated) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        return;
    }
    mScroll->setProperty("from", verticalScrollBar()->value());
    mScroll->setDuration(std::max(1, delays::ms(300ms)));
    mScroll->start();
}

void CardListView::updateGeometries() {
    QScrollBar *bar = verticalScrollBar();
    const int page = viewport()->height();
    bar->setSingleStep(20);
    bar->setPageStep(page);
    // Content of 900 in a viewport of 400 gives 0 to 500. A smaller range can pull the current
    // value back, so callers that care about the position read it beforehand.
    bar->setRange(0, std::max(0, contentHeight() - page));
    QAbstractItemView::updateGeometries();
}

// True only when the exact height differs from the one held, in which case the caller must place
// the lines again. A row is measured once, until the next full layout clears the mark.
bool CardListView::measureRow(int row) {
    if (mMeasured[size_t(row)] || !mDelegate)
        return false;
    const QModelIndex index = model()->index(row, 0, rootIndex());
    const int height = mDelegate->sizeHint(optionFor(index, cardWidth()), index).height();
    mMeasured[size_t(row)] = true;
    ++mMeasuredCount;
    const bool changed = height != mHeights[size_t(row)];
    mHeights[size_t(row)] = height;
    return changed;
}

void CardListView::measureInSight() {
    // The flag turns away a call that arrives while the loop below moves the bar and the geometry.
    if (mMeasuring || mHeights.empty())
        return;
    mMeasuring = true;
    QScrollBar *bar = verticalScrollBar();
    // Each round can bring other rows into sight; a few rounds settle any list.
    for (int round = 0; round < 8; ++round) {
        const bool scrolling = mScroll->state() == QAbstractAnimation::Running;
        // Taken before measuring, because a taller row raises the maximum and the list would no
        // longer seem to be at its end. A running animation finds the end by itself and is left
        // alone.
        const bool wasAtEnd = atEnd() && !scrolling;
        const int offset = verticalOffset();
        const auto first = std::upper_bound(mTops.begin(), mTops.end() - 1, offset);
        const int anchor = std::max(0, int(first - mTops.begin()) - 1);
        const int anchorDelta = mTops[size_t(anchor)] - offset;
        int firstChanged = -1;
        const int rows = int(mHeights.size());
        for (int line = anchor; line < lineCount() && mTops[size_t(line)] < offset + viewport()->height();
             ++line) {
            for (int row = line * mColumns; row < std::min(rows, (line + 1) * mColumns); ++row)
                if (measureRow(row) && firstChanged < 0)
                    firstChanged = line;
        }
        // No height changed, so nothing moved and no new rows can have come into sight.
        if (firstChanged < 0)
            break;
        placeFrom(firstChanged);
        updateGeometries();
        if (wasAtEnd)
            bar->setValue(bar->maximum());
        else if (!scrolling)
            bar->setValue(mTops[size_t(anchor)] - anchorDelta);
    }
    mMeasuring = false;
}

void CardListView::paintEvent(QPaintEvent *event) {
    // Must come before the offset and the rects are read, since it may change both.
    measureInSight();
    if (!mDelegate || mHeights.empty())
        return;
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int offset = verticalOffset();
    const auto first = std::upper_bound(mTops.begin(), mTops.end() - 1, offset + area.top());
    const int rows = int(mHeights.size());
    const QModelIndex hovered = indexAt(viewport()->mapFromGlobal(QCursor::pos()));
    for (int line = std::max(0, int(first - mTops.begin()) - 1);
         line < lineCount() && mTops[size_t(line)] - offset < area.bottom() + 1; ++line) {
        for (int row = line * mColumns; row < std::min(rows, (line + 1) * mColumns); ++row) {
            const QModelIndex index = model()->index(row, 0, rootIndex());
            QStyleOptionViewItem option = optionFor(index, cardWidth());
            option.rect = rowRect(row);
            if (index == hovered && underMouse())
                option.state |= QStyle::State_MouseOver;
            mDelegate->paint(&painter, option, index);
        }
    }
    if (showsKeyboardMark()) {
        const QRect mark = markRect(currentIndex());
        // The ring reaches about 3 pixels outside the card, so a repaint that only touches that
        // edge must draw it too.
        if (mark.intersects(area.adjusted(-4, -4, 4, 4))) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(theme_roles::color(theme_roles::Color::Text, ThemeDatas::of(this)), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(mark).adjusted(-2, -2, 2, 2), 8, 8);
        }
    }
}

void CardListView::resizeEvent(QResizeEvent *event) {
    // Read before the base class handles the event, while the old range still stands.
    const bool wasAtEnd = atEnd();
    QAbstractItemView::resizeEvent(event);
    if (cardWidth() != mLaidOutWidth) {
        relayoutAll();
        if (wasAtEnd)
            scrollToEnd(false);
    } else {
        updateGeometries();
    }
}

void CardListView::scrollContentsBy(int, int) {
    // The whole viewport is repainted instead of shifted, which also lets paintEvent measure the
    // rows that have just come into sight.
    viewport()->update();
}

void CardListView::rowsInserted(const QModelIndex &parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent != rootIndex() || !mDelegate)
        return;
    // Must be decided before the new rows raise the maximum, after which atEnd would be false.
    const bool follow = mFollowsEnd && atEnd();
    const int width = cardWidth();
    std::vector<int> heights;
    heights.reserve(size_t(end - start + 1));
    for (int row = start; row <= end; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        heights.push_back(mDelegate->estimateHeight(optionFor(index, width), index));
    }
    mHeights.insert(mHeights.begin() + start, heights.begin(), heights.end());
    mMeasured.insert(mMeasured.begin() + start, heights.size(), false);
    placeFrom(lineOf(start));
    updateGeometries();
    if (follow)
        scrollToEnd(true);
    viewport()->update();
}

void CardListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                               const QList<int> &roles) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (!topLeft.isValid() || topLeft.parent() != rootIndex() || !mDelegate)
        return;
    const int width = cardWidth();
    for (int row = topLeft.row(); row <= std::min(bottomRight.row(), int(mHeights.size()) - 1); ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        // A row measured before is measured again at once, so its mark stays true; the others get
        // a new estimate and wait until they are seen.
        if (mMeasured[size_t(row)])
            mHeights[size_t(row)] = mDelegate->sizeHint(optionFor(index, width), index).height();
        else
            mHeights[size_t(row)] = mDelegate->estimateHeight(optionFor(index, width), index);
    }
    placeFrom(lineOf(topLeft.row()));
    updateGeometries();
    viewport()->update();
}

void CardListView::reset() {
    QAbstractItemView::reset();
    relayoutAll();
}

bool CardListView::viewportEvent(QEvent *event) {
    // paintEvent finds the hovered card from the cursor, so each move or leave has to bring a
    // repaint.
    if (event->type() == QEvent::Leave || event->type() == QEvent::MouseMove)
        viewport()->update();
    return QAbstractItemView::viewportEvent(event);
}

QModelIndex CardListView::indexAt(const QPoint &point) const {
    if (mHeights.empty() || !model())
        return {};
    const int y = point.y() + verticalOffset();
    const auto after = std::upper_bound(mTops.begin(), mTops.end() - 1, y);
    const int line = int(after - mTops.begin()) - 1;
    if (line < 0 || line >= lineCount())
        return {};
    // With left margin 10, card width 192 and spacing 12, x = 215 gives 205 / 204 = 1, the second
    // column. A point in a gap or just left of the first card also yields a column, and is turned
    // away by the rect test below.
    const int column = (point.x() - mMargins.left()) / std::max(1, cardWidth() + mSpacing);
    const int row = line * mColumns + column;
    if (column < 0 || column >= mColumns || row >= int(mHeights.size()) || !rowRect(row).contains(point))
        return {};
    return model()->index(row, 0, rootIndex());
}

void CardListView::scrollTo(const QModelIndex &index, ScrollHint) {
    if (!index.isValid() || index.row() >= int(mHeights.size()))
        return;
    // An estimated height could leave the row's end out of sight, so it is measured before its
    // rect is used.
    if (measureRow(index.row())) {
        placeFrom(lineOf(index.row()));
        updateGeometries();
    }
    const QRect rect = rowRect(index.row());
    QScrollBar *bar = verticalScrollBar();
    if (rect.top() < 0)
        bar->setValue(bar->value() + rect.top());
    else if (rect.bottom() > viewport()->height())
        bar->setValue(bar->value() + rect.bottom() - viewport()->height());
}

QModelIndex CardListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int rows = int(mHeights.size());
    if (!model() || rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current card, any movement lands on the first one, except End, which goes to the
    // last.
    if (!current.isValid() || current.row() >= rows)
        return model()->index(action == MoveEnd ? rows - 1 : 0, 0, rootIndex());
    int row = current.row();
    const int line = lineOf(row);
    // Lines of cards a page holds, from the lines in sight.
    const auto pageLines = [this, line] {
        int lines = 1;
        for (int l = line + 1;
             l < lineCount() && mTops[size_t(l)] - mTops[size_t(line)] < viewport()->height(); ++l)
            ++lines;
        return std::max(1, lines - 1);
    };
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row -= action == MoveUp ? mColumns : 1;
        break;
    case MoveDown:
    case MoveNext:
        row += action == MoveDown ? mColumns : 1;
        break;
    case MoveLeft:
        row -= 1;
        break;
    case MoveRight:
        row += 1;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MovePageUp:
        row -= pageLines() * mColumns;
        break;
    case MovePageDown:
        row += pageLines() * mColumns;
        break;
    }
    // Moves past either end stop at the first or last row: down from row 5 of 7 in 3 columns would
    // be 8 and becomes 6.
    return model()->index(std::clamp(row, 0, rows - 1), 0, rootIndex());
}

bool CardListView::showsKeyboardMark() const {
    if (!hasFocus() || !currentIndex().isValid())
        return false;
    const FocusRing *ring = FocusRing::of(this);
    // Where no FocusRing is found, the focus alone is enough to show the mark.
    return !ring || ring->keyboardMode();
}

QRect CardListView::markRect(const QModelIndex &index) const {
    if (!mDelegate || !index.isValid())
        return {};
    QStyleOptionViewItem option = optionFor(index, cardWidth());
    option.rect = rowRect(index.row());
    return mDelegate->cardRect(option, index);
}

void CardListView::requestMenu(const QModelIndex &index) {
    if (!index.isValid())
        return;
    // Scrolling comes first, because the rect sent with the signal is in viewport coordinates and
    // would be out of date after it.
    scrollTo(index);
    Q_EMIT menuRequested(index, markRect(index));
}

void CardListView::keyPressEvent(QKeyEvent *event) {
    const QModelIndex current = currentIndex();
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey && current.isValid()) {
        requestMenu(current);
        event->accept();
        viewport()->update();
        return;
    }
    // Handled before the base class, which has its own use for Space; with a modifier held, the
    // key goes there.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && current.isValid()) {
        Q_EMIT toggleRequested(current);
        event->accept();
        viewport()->update();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
    viewport()->update();
}

void CardListView::contextMenuEvent(QContextMenuEvent *event) {
    const QModelIndex index =
        event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    if (!index.isValid()) {
        // An ignored event goes on to the parent widget, which may have a menu of its own for the
        // empty space.
        event->ignore();
        return;
    }
    // The menu key gave its menu as a key press already.
    if (event->reason() != QContextMenuEvent::Mouse) {
        event->accept();
        return;
    }
    setCurrentIndex(index);
    requestMenu(index);
    event->accept();
}

void CardListView::focusInEvent(QFocusEvent *event) {
    QAbstractItemView::focusInEvent(event);
    // The mark depends on the keyboard mode as well as on the focus, so a change of either needs a
    // repaint.
    FocusRing::repaintOnModeChange(this, viewport());
    viewport()->update();
}

void CardListView::focusOutEvent(QFocusEvent *event) {
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}

void CardListView::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    QAbstractItemView::currentChanged(current, previous);
    // Whatever changes the current card, a key, a click or code, also brings it into sight.
    if (current.isValid())
        scrollTo(current);
    viewport()->update();
}
