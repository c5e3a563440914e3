/*
 * Shows a text document read-only and fits the widget's height to it while only part of the text
 * may be laid out. Painting drives the work: a paint lays out blocks a little past the painted
 * area, draws, and queues a new height when the wanted one has changed. mLaidTo and mLaidBottom
 * carry the progress from one paint to the next, and wantedHeight adds an estimate for the rest.
 * The mouse, keyboard and menu handlers work on mCursor, whose selection the next paint highlights
 * and copy() puts on the clipboard.
 */
#include "views/notes/section_text_view.h"

#include "base/notes/picture_handler.h"
#include "base/notes/rich_text.h"
#include "views/common/clipboard.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Below the part painted, this much more is laid out, so that a short scroll finds it ready.
constexpr qreal layoutAhead = 200;

} // namespace

SectionTextView::SectionTextView(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    // The style sheet's text colour for the section lands on the role the text is painted in.
    setForegroundRole(QPalette::Text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Cursor and layout progress belong to one document, so they are replaced together with it. Null
// is allowed: the handlers check mDocument before they touch the cursor, and the height falls back
// to 56.
void SectionTextView::setDocument(QTextDocument *document) {
    if (document)
        rich_text::handlePictures(*document);
    mDocument = document;
    mCursor = document ? QTextCursor(document) : QTextCursor();
    mLaidTo = 0;
    // The first block starts below the top margin, so this is the bottom while no block has been
    // measured.
    mLaidBottom = document ? document->documentMargin() : 0;
    fitHeight();
    update();
}

bool SectionTextView::laidOut() const {
    if (!mDocument || mDocument->textWidth() <= 0)
        return false;
    const QTextLayout *layout = mDocument->firstBlock().layout();
    return layout && layout->lineCount() > 0;
}

// Counts lines from text length and average character width. At width 600 with margin 4 a line has
// 592 pixels; at 8 pixels a character that is 74 characters, so a block of 149 characters counts
// as 3 lines. The lower bounds keep a very narrow view from dividing by zero or less.
qreal SectionTextView::estimateFrom(int position) const {
    const QFontMetricsF metrics(mDocument->defaultFont());
    const qreal margin = mDocument->documentMargin();
    const qreal lineWidth = std::max<qreal>(40, (width() > 0 ? width() : 600) - 2 * margin);
    const qreal perLine = std::max<qreal>(1, lineWidth / std::max<qreal>(1, metrics.averageCharWidth()));
    qreal height = 0;
    for (QTextBlock block = mDocument->findBlock(position); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        // A block's length includes its separator, hence the minus one; an empty block still takes
        // one line.
        height += std::ceil(qreal(std::max(1, block.length() - 1)) / perLine) * metrics.lineSpacing() +
                  std::max(format.topMargin(), format.bottomMargin());
    }
    return height;
}

int SectionTextView::wantedHeight() const {
    if (!mDocument)
        return 56;
    const qreal margin = mDocument->documentMargin();
    qreal height = 0;
    // The layout progress counts only at the width it was made for; otherwise the whole text is
    // estimated. For example, a laid bottom of 104, an estimated rest of 60 and a margin of 4 give
    // 168, and 172 with the added room.
    if (width() > 0 && mDocument->textWidth() == width())
        height = mLaidTo < 0 ? mDocument->size().height() : mLaidBottom + estimateFrom(mLaidTo) + margin;
    else
        height = 2 * margin + estimateFrom(0);
    // As the editor's box: the text and a little room, never under two lines.
    return std::max(int(std::ceil(height)) + 4, 56);
}

QSize SectionTextView::sizeHint() const {
    return QSize(QWidget::sizeHint().width(), wantedHeight());
}

void SectionTextView::fitHeight() {
    // Cleared first, so that a resize caused by the call below can queue another fit. That one
    // finds the height unchanged and sets nothing, which ends the cycle.
    mFitQueued = false;
    const int height = wantedHeight();
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
}

void SectionTextView::scheduleFit() {
    // Several requests before the event loop runs again share one timer. The delay also keeps the
    // height from changing in the middle of a paint or resize.
    if (std::exchange(mFitQueued, true))
        return;
    QTimer::singleShot(0, this, &SectionTextView::fitHeight);
}

void SectionTextView::layoutTo(qreal y) {
    if (!mDocument || mLaidTo < 0)
        return;
    if (mDocument->textWidth() != width()) {
        // Laid out from the top at the new width: until now nothing was, or at another width.
        mDocument->setTextWidth(width());
        mLaidTo = 0;
        mLaidBottom = mDocument->documentMargin();
    }
    QAbstractTextDocumentLayout *layout = mDocument->documentLayout();
    QTextBlock block = mDocument->findBlock(mLaidTo);
    while (block.isValid()) {
        // Asking for a block's place lays the document out up to it, and no further.
        const QRectF rect = layout->blockBoundingRect(block);
        mLaidBottom = std::max(mLaidBottom, rect.bottom());
        // Steps on before the test, because the block just measured is done even when it starts
        // below y. With y at 300 and blocks starting at 4, 200, 320 and 500, the first three are
        // measured and mLaidTo names the fourth.
        block = block.next();
        if (rect.top() > y)
            break;
    }
    mLaidTo = block.isValid() ? block.position() : -1;
}

void SectionTextView::paintEvent(QPaintEvent *event) {
    if (!mDocument || width() <= 0)
        return;
    // Comes before the drawing and the height check, since wantedHeight reads the progress made
    // here.
    layoutTo(event->rect().bottom() + layoutAhead);
    QPainter painter(this);
    painter.setClipRect(event->rect());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(event->rect());
    context.palette = palette();
    if (mCursor.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = mCursor;
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        context.selections << selection;
    }
    mDocument->documentLayout()->draw(&painter, context);
    rich_text::paintListMarkers(painter, *mDocument, QRectF(event->rect()));
    if (wantedHeight() != height())
        scheduleFit();
}

void SectionTextView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A new width changes the estimate of what is not laid out yet; what is comes at the next paint.
    scheduleFit();
}

int SectionTextView::positionAt(const QPoint &point) const {
    if (!mDocument)
        return 0;
    // The document is drawn at the view's origin, so the point needs no translation. A miss gives
    // -1, which becomes the start of the text.
    const int position = mDocument->documentLayout()->hitTest(QPointF(point), Qt::FuzzyHit);
    return std::max(0, position);
}

void SectionTextView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !mDocument) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const int position = positionAt(event->position().toPoint());
    // Shift keeps the anchor: with the anchor at 3, a shift-click at 10 selects from 3 to 10. A
    // plain click drops the selection and sets the anchor that a drag then extends from.
    mCursor.setPosition(position, event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor
                                                                         : QTextCursor::MoveAnchor);
    update();
}

void SectionTextView::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton) || !mDocument) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    mCursor.setPosition(positionAt(event->position().toPoint()), QTextCursor::KeepAnchor);
    update();
}

void SectionTextView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !mDocument) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    mCursor.setPosition(positionAt(event->position().toPoint()));
    mCursor.select(QTextCursor::WordUnderCursor);
    update();
}

void SectionTextView::keyPressEvent(QKeyEvent *event) {
    if (!mDocument) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event == QKeySequence::Copy) {
        // The key is consumed even with nothing selected; copy() then leaves the clipboard as it
        // was.
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        mCursor.select(QTextCursor::Document);
        update();
        return;
    }
    struct Move {
        QKeySequence::StandardKey key;
        QTextCursor::MoveOperation operation;
    };
    static const Move selections[] = {
        {QKeySequence::SelectNextChar, QTextCursor::Right},
        {QKeySequence::SelectPreviousChar, QTextCursor::Left},
        {QKeySequence::SelectNextWord, QTextCursor::NextWord},
        {QKeySequence::SelectPreviousWord, QTextCursor::PreviousWord},
        {QKeySequence::SelectNextLine, QTextCursor::Down},
        {QKeySequence::SelectPreviousLine, QTextCursor::Up},
        {QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine},
        {QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine},
        {QKeySequence::SelectStartOfDocument, QTextCursor::Start},
        {QKeySequence::SelectEndOfDocument, QTextCursor::End},
    };
    for (const Move &move : selections)
        if (event == move.key) {
            // Only the moving end changes, so repeated keys grow or shrink the selection around
            // the same anchor.
            mCursor.movePosition(move.operation, QTextCursor::KeepAnchor);
            update();
            return;
        }
    // Anything else belongs to the card and the window (Esc, Tab, shortcuts).
    QWidget::keyPressEvent(event);
}

void SectionTextView::contextMenuEvent(QContextMenuEvent *event) {
    if (!mDocument)
        return;
    QMenu menu(this);
    QAction *copyAction = menu.addAction(tr("&Copy"), this, [this] { copy(); });
    copyAction->setEnabled(mCursor.hasSelection());
    menu.addAction(tr("Select All"), this, [this] {
        mCursor.select(QTextCursor::Document);
        update();
    });
    menu.exec(event->globalPos());
}

void SectionTextView::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    update();
}

void SectionTextView::copy() const {
    if (!mCursor.hasSelection())
        return;
    const QTextDocumentFragment selected = mCursor.selection();
    // Offers both forms, so a target without rich text still gets the plain words.
    clipboard::setHtml(selected.toHtml(), selected.toPlainText());
}
