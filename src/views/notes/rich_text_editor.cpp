#include "views/notes/rich_text_editor.h"

#include "base/notes/picture_handler.h"
#include "base/notes/rich_text.h"

#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

RichTextEditor::RichTextEditor(QWidget *parent) : QTextEdit(parent) {
    setAcceptRichText(true);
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
    ensureCursorVisible();
    Q_EMIT pasted(from, textCursor().position());
}
