#pragma once

#include "base/common/json_reader.h"

#include <QRectF>
#include <QString>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFormat>
#include <QTextListFormat>
#include <QUrl>
#include <QVariant>

#include <optional>
#include <utility>

class QPainter;
class QTextBlock;
class QTextCursor;
class QTextList;

// The note's rich text: HTML from the server goes into a QTextDocument through a safe import, and
// comes back out through our own writer, which produces the small inline-styled HTML the server
// keeps (p, ol/ul/li, strong, em, u, s, br, headings, block quotes, data images) instead of Qt's
// qrichtext document.
namespace rich_text {

// A document that never fetches a resource: no network, no local file. Only images carried in the
// text itself (data:image/... addresses) are decoded, once each; everything else loads as nothing.
// Its paragraphs take the note's direction. What lays it out first hands it to
// handlePictures (picture_handler.h).
class SafeTextDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit SafeTextDocument(QObject *parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

// The direction every paragraph of a note takes, whatever its first word: the interface's (left
// to right here). A paragraph that begins with a name written right to left is still read left to
// right, the name itself right to left inside it.
inline Qt::LayoutDirection noteDirection() {
    return Qt::LeftToRight;
}
// Gives the document's paragraphs that direction.
void takeNoteDirection(QTextDocument &document);

// Lists. The document numbers every list from 1; a list that starts elsewhere keeps its first
// number on its format, and its markers are painted by paintListMarkers (the document's own
// painting leaves them out). Every reader of a list's kind and numbers asks here.
inline constexpr int maxListStart = 99999;
int listStart(const QTextList *list);
QTextListFormat::Style listStyle(const QTextList *list);
bool isOrdered(const QTextList *list);
// The list's markers are painted by paintListMarkers, not by the document.
bool paintsOwnMarkers(const QTextList *list);
void setListStart(QTextList *list, int start);
// The item's marker as it shows: "3.", "c.", "iv.", "\u2022"; empty outside a list.
QString itemMarker(const QTextBlock &block);
// Paints the block's marker before its first line, the block laid out at `origin`.
void paintItemMarker(QPainter &painter, const QTextBlock &block, QPointF origin);
// Paints the markers of the document's lists that start elsewhere than 1, for blocks within
// `clip` (document coordinates; the painter translated as for the document's own painting).
void paintListMarkers(QPainter &painter, const QTextDocument &document, const QRectF &clip);

// The longest data:image address decoded (its text, as the note carries it), and the most pixels
// its picture may decode to (the bound of pictures from the network).
inline constexpr qsizetype maxDataImageBytes = 10LL * 1024 * 1024;
inline constexpr qint64 maxDataImagePixels = 40LL * 1000 * 1000;
// The longest side a carried picture is kept at once decoded (a camera's photograph is decoded at
// a half or a quarter of its size): more than a section shows and than a page's body needs.
inline constexpr int dataImageSide = 2048;

// The image of a data:image/...;base64 address, or a null variant for any other address, for an
// address longer than maxDataImageBytes and for a picture whose header claims more pixels than
// maxDataImagePixels (or a side longer than the picture reader's): those are never decoded. The
// address stays in the note as it came; a large JPEG is decoded smaller, near dataImageSide.
QVariant dataImage(const QUrl &name);

// The deepest nesting of elements the import keeps; the markup of deeper elements is left out and
// their text kept. No note needs more; Qt's own reader and our writer pay for every level.
inline constexpr int maxHtmlDepth = 32;
// The most items of one list the import keeps together; further items go on in a new list of the
// same kind (a numbered one counts again from 1). Qt's document pays for each item of a list with
// the items before it.
inline constexpr int maxListItems = 256;
// The longest section HTML, in characters, whose markup is read; a longer one is shown as its text.
// Enough for a note with a few pictures carried in it; the reply as a whole has its own cap.
inline constexpr qsizetype maxHtmlLength = 4 * 1024 * 1024;

// HTML reduced to what the editor shows: scripts, styles, links, frames and other active or
// fetching elements dropped with their content, comments dropped, tags outside the known set
// reduced to their text, attributes reduced to a few harmless style properties, and images kept
// only when they carry their data. The result is still HTML, for QTextDocument::setHtml, balanced
// and nested at most maxHtmlDepth deep. One pass: the cost grows with the length alone.
// Nothing that is text is lost: a comment without its end is shown as text; a script, style,
// title or the like without its end tag ends with the element around it, or, outside any, only
// its tag goes.
QString sanitizeHtml(const QString &html);

// Replaces the document's content with the sanitised HTML. The caret of any editor on it is left
// to the caller. False when the HTML is longer than maxHtmlLength: the document then holds its
// text without markup, and the writer refuses it (so a save cannot replace the server's HTML).
// The document takes the note's direction.
bool importHtml(QTextDocument &document, const QString &html);

// "&name;", "&#nn;" or "&#xhh;" at i: the character and the entity's length, or a length of 0.
std::pair<QString, qsizetype> entityAt(QStringView text, qsizetype i);
// Every entity entityAt reads, decoded once ("&amp;lt;" is the text "&lt;").
QString decodeEntities(QStringView text);
// Every "<...>" removed, as the pattern "<[^>]*>" would, in one pass.
QString removeTagMarks(QStringView text);
// The text of server HTML for plain views: line breaks and ends of paragraphs, items and divisions
// as "\n", other tags removed, entities decoded once, blanks and line breaks trimmed at the ends.
QString htmlToText(QStringView html);

// The document as a reader would type it: one line per paragraph, line breaks kept, list items
// with their marker ("• " or the number) indented by level, images left out. For the
// clipboard's plain form.
QString readableText(const QTextDocument &document);
// The same, of section HTML as the note holds it (line feeds are line breaks).
QString readableText(const QString &html);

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
// The plain text before the offset as the macro completion reads it, bounded so that the work
// per keystroke does not grow with the document: the last `window` characters, preceded by one
// U+0001 (neither blank, letter nor full stop) when anything but blanks stands before them; the
// whole text before the offset when only blanks do.
// `start` is the document position of the text's first character, the mark counted: a position
// in `text` plus `start` is a document position.
struct TextTail {
    QString text;
    int start = 0;
};
TextTail tailBefore(const QTextDocument &document, int offset, int window = 4096);
// The document's length in characters as the plain text counts them: O(1).
int plainLength(const QTextDocument &document);
// Offsets are document positions: one per character, one per block end.
int caretOffset(const QTextCursor &cursor);
// A collapsed cursor at the offset, clamped to the document.
QTextCursor cursorAt(QTextDocument &document, int offset);
// Replaces the text between the two offsets (clamped, in any order) with plain text and gives the
// offset right after the inserted text.
int replaceRange(QTextDocument &document, int from, int to, const QString &text);
// The same, the new text in the format the replaced text was typed in (its first character's),
// as typing over it would give; with nothing replaced, in the format text typed at the offset
// takes. Never the format of the text before the range: a word that ends in bold does not make
// what replaces the plain text after it bold.
int replaceRangeAsTyped(QTextDocument &document, int from, int to, const QString &text);

// Pasted HTML as the note keeps it: sanitised, without the pictures the note cannot show, and
// written as a save writes it, so that what the paste shows is what a save sends and what a print
// shows. None when it cannot be written (a paste too long to read its markup): the caller pastes
// its text instead.
std::optional<QString> pastableHtml(const QString &html);
// The same as a piece of document to insert, with the pictures it shows, already decoded, and the
// look of its first and last paragraphs.
struct Pasted {
    QTextDocumentFragment fragment;
    QList<std::pair<QString, QImage>> pictures;
    QTextBlockFormat firstBlock;
    QTextBlockFormat lastBlock;
    int blocks = 0;
};
std::optional<Pasted> pastable(const QString &html);
// The text between the two offsets takes the size and weight its paragraph gives it once saved and
// read again: text that joined a heading takes the heading's look, and text that joined a plain
// paragraph sheds a heading's size (it keeps its bold, which the save keeps).
void fitToBlocks(QTextDocument &document, int from, int to);

} // namespace rich_text
