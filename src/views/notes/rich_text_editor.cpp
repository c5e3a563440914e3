#include "views/notes/rich_text_editor.h"

#include "base/notes/rich_text.h"

#include <QMimeData>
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

QVariant RichTextEditor::loadResource(int type, const QUrl &name) {
    if (type == QTextDocument::ImageResource)
        return rich_text::dataImage(name);
    return {};
}

void RichTextEditor::insertFromMimeData(const QMimeData *source) {
    if (!source || isReadOnly())
        return;
    const int from = textCursor().selectionStart();
    // Pasted HTML takes the same road as the server's: Qt's own insert would fetch its images.
    if (source->hasHtml()) {
        const QTextDocumentFragment fragment =
            QTextDocumentFragment::fromHtml(rich_text::sanitizeHtml(source->html()), document());
        textCursor().insertFragment(fragment);
    } else if (source->hasText()) {
        textCursor().insertText(source->text());
    } else {
        return;
    }
    ensureCursorVisible();
    Q_EMIT pasted(from, textCursor().position());
}
