#pragma once

#include "Models/json_reader.h"

#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <optional>

class QTextCursor;

// The note's rich text: HTML from the server goes into a QTextDocument through a safe import, and
// comes back out through our own writer, which produces the small inline-styled HTML the server
// keeps (p, ol/ul/li, strong, em, u, s, br, headings, block quotes, data images) instead of Qt's
// qrichtext document.
namespace rich_text {

// A document that never fetches a resource: no network, no local file. Only images carried in the
// text itself (data:image/... addresses) are decoded; everything else loads as nothing.
class SafeTextDocument : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

// The image of a data:image/...;base64 address, or a null variant for any other address.
QVariant dataImage(const QUrl &name);

// HTML reduced to what the editor shows: scripts, styles, links, frames and other active or
// fetching elements dropped with their content, comments dropped, tags outside the known set
// reduced to their text, attributes reduced to a few harmless style properties, and images kept
// only when they carry their data. The result is still HTML, for QTextDocument::setHtml.
QString sanitizeHtml(const QString &html);

// Replaces the document's content with the sanitised HTML. The caret of any editor on it is left
// to the caller.
void importHtml(QTextDocument &document, const QString &html);

// The document in the server's form. None when the document holds something the writer cannot
// express: the caller must not send the empty text in its place.
std::optional<QString> toHtml(const QTextDocument &document);

// The document as a list of insert operations with attributes; only for the developer log.
Json toDelta(const QTextDocument &document);
QString deltaJson(const QTextDocument &document);

// Tags removed, then the common entities replaced one after another ("&nbsp;", "&amp;", "&lt;",
// "&gt;", "&quot;", "&#39;", "&apos;", "&copy;", "&reg;", "&deg;", "&euro;", in this order), then
// blanks and line breaks trimmed at both ends.
QString stripHtmlTags(const QString &text);

// The document's text with line breaks as "\n" and non-breaking spaces as blanks.
QString plainText(const QTextDocument &document);
// The plain text from the start of the document to the offset (clamped).
QString textBefore(const QTextDocument &document, int offset);
// Offsets are document positions: one per character, one per block end.
int caretOffset(const QTextCursor &cursor);
// A collapsed cursor at the offset, clamped to the document.
QTextCursor cursorAt(QTextDocument &document, int offset);
// Replaces the text between the two offsets (clamped, in any order) with plain text and gives the
// offset right after the inserted text.
int replaceRange(QTextDocument &document, int from, int to, const QString &text);

} // namespace rich_text
