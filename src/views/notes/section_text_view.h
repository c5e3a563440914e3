#pragma once

#include <QPointer>
#include <QTextCursor>
#include <QWidget>

class QTextDocument;

// A note section's text shown read-only: paints the section's document where it stands, lays out
// only as far as it has come into view (the part below is given a height from its length), and
// lets the text be selected with the mouse and the keyboard and copied. The section's editor takes
// the same document when its pencil is pressed; until then a section costs one light widget.
class SectionTextView : public QWidget {
    Q_OBJECT
public:
    explicit SectionTextView(QWidget *parent = nullptr);

    // Not owned; the view shows it from the top with nothing selected.
    void setDocument(QTextDocument *document);
    QTextDocument *document() const { return mDocument; }
    QTextCursor textCursor() const { return mCursor; }

    // Some of the text is laid out (it has come into view).
    bool laidOut() const;
    // The box's height: the text laid out so far and an estimate of the rest.
    int wantedHeight() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Lays the document out down to `y` (in the view's coordinates), block by block.
    void layoutTo(qreal y);
    // The height of the text from `position` on, from its length at the view's width.
    qreal estimateFrom(int position) const;
    void fitHeight();
    void scheduleFit();
    int positionAt(const QPoint &point) const;
    void copy() const;

    QPointer<QTextDocument> mDocument;
    QTextCursor mCursor;
    // Where the layout goes on (-1: all laid out) and the bottom of what it has laid out.
    int mLaidTo = 0;
    qreal mLaidBottom = 0;
    bool mFitQueued = false;
};
