#include "views/notes/rich_text_editor.h"

#include "base/notes/picture_handler.h"
#include "base/notes/rich_text.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include <algorithm>

RichTextEditor::RichTextEditor(QWidget *parent) : QTextEdit(parent) {
    setAcceptRichText(true);
    // Tab leaves for the card's save icon; a tab the section came with stays in its text.
    setTabChangesFocus(true);
    freshDocument();
}

void RichTextEditor::freshDocument() {
    // The editor deletes the document it replaces when that one is its child, as all of ours are.
    auto *fresh = new rich_text::SafeTextDocument(this);
    fresh->setDefaultFont(font());
    fresh->setDocumentMargin(mMargin);
    rich_text::handlePictures(*fresh);
    setDocument(fresh);
    Q_EMIT documentReplaced();
}

void RichTextEditor::setInnerMargin(int margin) {
    mMargin = margin;
    document()->setDocumentMargin(margin);
}

bool RichTextEditor::loadHtml(const QString &html) {
    freshDocument();
    const bool complete = rich_text::importHtml(*document(), html);
    placeCaret(0);
    return complete;
}

void RichTextEditor::loadPlain(const QString &text) {
    freshDocument();
    QTextCursor cursor(document());
    cursor.insertText(text);
    placeCaret(document()->characterCount() - 1);
}

void RichTextEditor::adoptDocument(QTextDocument *document) {
    document->setDocumentMargin(mMargin);
    rich_text::handlePictures(*document);
    // The one it replaces goes if it is the editor's own.
    setDocument(document);
    placeCaret(0);
    Q_EMIT documentReplaced();
}

std::optional<QString> RichTextEditor::cleanHtml() const {
    return rich_text::toHtml(*document());
}

QString RichTextEditor::deltaJson() const {
    return rich_text::deltaJson(*document());
}

int RichTextEditor::caretOffset() const {
    return rich_text::caretOffset(textCursor());
}

void RichTextEditor::placeCaret(int offset) {
    setTextCursor(rich_text::cursorAt(*document(), offset));
}

void RichTextEditor::paintEvent(QPaintEvent *event) {
    QTextEdit::paintEvent(event);
    // The markers of lists that start elsewhere than 1, which the document leaves out.
    QPainter painter(viewport());
    const QPointF scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.translate(-scrolled);
    rich_text::paintListMarkers(painter, *document(), QRectF(event->rect()).translated(scrolled));
}

QVariant RichTextEditor::loadResource(int type, const QUrl &name) {
    if (type == QTextDocument::ImageResource)
        return rich_text::dataImage(name);
    return {};
}

void RichTextEditor::insertFromMimeData(const QMimeData *source) {
    if (!source || isReadOnly())
        return;
    if (!source->hasHtml() && !source->hasText())
        return;
    QTextCursor cursor = textCursor();
    const int from = cursor.selectionStart();
    cursor.beginEditBlock();
    // Pasted HTML takes the same road as the server's (Qt's own insert would fetch its images),
    // reduced to what a save keeps: the note shows what it will send and print.
    const std::optional<rich_text::Pasted> piece =
        source->hasHtml() ? rich_text::pastable(source->html()) : std::nullopt;
    if (piece) {
        cursor.removeSelectedText();
        // The paragraph pasted into keeps its look for its own text, before and after the caret;
        // the pasted paragraphs keep theirs (the document would give what stood after the caret
        // the look of the last pasted paragraph).
        const QTextBlockFormat into = cursor.blockFormat();
        const bool textBefore = cursor.positionInBlock() > 0;
        const bool textAfter = cursor.positionInBlock() < cursor.block().length() - 1;
        for (const auto &[name, picture] : piece->pictures)
            if (!picture.isNull())
                document()->addResource(QTextDocument::ImageResource, QUrl(name), picture);
        const int at = cursor.position();
        cursor.insertFragment(piece->fragment);
        if (piece->blocks > 1) {
            // The look only: each paragraph stays in the list it now stands in.
            const auto restyle = [this](int position, QTextBlockFormat look) {
                QTextCursor block(document());
                block.setPosition(position);
                look.setObjectIndex(block.blockFormat().objectIndex());
                block.setBlockFormat(look);
            };
            restyle(at, textBefore ? into : piece->firstBlock);
            restyle(cursor.position(), textAfter ? into : piece->lastBlock);
        }
    } else {
        cursor.insertText(source->hasText() ? source->text() : rich_text::htmlToText(source->html()));
    }
    // Text that joined the paragraph it was pasted into looks as that paragraph will once saved.
    rich_text::fitToBlocks(*document(), from, cursor.position());
    cursor.endEditBlock();
    setTextCursor(cursor);
    keepPicturesOffTextLines(from, textCursor().position());
    ensureCursorVisible();
    Q_EMIT pasted(from, textCursor().position());
}

void RichTextEditor::keyPressEvent(QKeyEvent *event) {
    const int revision = document()->revision();
    QTextEdit::keyPressEvent(event);
    if (document()->revision() != revision)
        keepPicturesOffTextLines(textCursor().position(), textCursor().position());
}

void RichTextEditor::inputMethodEvent(QInputMethodEvent *event) {
    const int revision = document()->revision();
    QTextEdit::inputMethodEvent(event);
    if (document()->revision() != revision)
        keepPicturesOffTextLines(textCursor().position(), textCursor().position());
}

void RichTextEditor::keepPicturesOffTextLines(int from, int to) {
    const QList<int> pushed = rich_text::picturesPushedDown(*document(), from, to);
    if (pushed.isEmpty())
        return;
    QTextCursor caret = textCursor();
    const int anchor = caret.anchor();
    const int position = caret.position();
    QTextCursor cursor(document());
    cursor.joinPreviousEditBlock();
    for (auto it = pushed.crbegin(); it != pushed.crend(); ++it) {
        cursor.setPosition(*it);
        cursor.insertText(QString(QChar::LineSeparator));
    }
    cursor.endEditBlock();
    // The caret stays where the edit left it, before a break that went in at its place.
    const auto moved = [&pushed](int at) {
        return at + int(std::count_if(pushed.cbegin(), pushed.cend(), [at](int p) { return p < at; }));
    };
    caret.setPosition(moved(anchor));
    caret.setPosition(moved(position), QTextCursor::KeepAnchor);
    setTextCursor(caret);
}
