#pragma once

#include <QTextEdit>

#include <optional>

// The note's rich-text editor: a QTextEdit whose documents never fetch a resource, whose HTML comes
// in through the safe import (also when pasted or dropped) and goes out through our own writer.
class RichTextEditor : public QTextEdit {
    Q_OBJECT
public:
    explicit RichTextEditor(QWidget *parent = nullptr);

    // Replaces the document by one holding the sanitised HTML; the caret goes to the start. False
    // when the HTML was too long to read its markup (see rich_text::importHtml).
    bool loadHtml(const QString &html);
    // Replaces the document by one holding the text as it stands; the caret goes to the end.
    void loadPlain(const QString &text);
    // Shows a document someone else owns (in the editor's margin); the caret goes to the start.
    void adoptDocument(QTextDocument *document);
    // The document in the server's form; none when it cannot be written.
    std::optional<QString> cleanHtml() const;
    QString deltaJson() const;

    // The space between the box and the text, kept over every document the editor loads.
    void setInnerMargin(int margin);

    int caretOffset() const;
    void placeCaret(int offset);

Q_SIGNALS:
    // A load put a new document in place (its layout is a new one too).
    void documentReplaced();
    // Text was pasted or dropped: it now stands at the document positions [from, to).
    void pasted(int from, int to);

protected:
    void paintEvent(QPaintEvent *event) override;
    QVariant loadResource(int type, const QUrl &name) override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    void freshDocument();
    // After an edit between the two positions: a line break before each picture the edit left
    // below text of its paragraph, in the same undo step (see rich_text::picturesPushedDown).
    void keepPicturesOffTextLines(int from, int to);
    int mMargin = 4;
};
