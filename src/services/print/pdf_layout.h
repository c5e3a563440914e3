#pragma once

#include "services/server/api_outcome.h"

#include <QByteArray>
#include <QFont>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QPagedPaintDevice;
class QPaintDevice;
class QTextDocument;

// A small layout layer for the printed documents: elements measure themselves for a width and
// place what they draw as rectangles on pages; painting then walks those rectangles. The same
// pages paint on a QPdfWriter and on a QPrinter, both at 72 dots per inch so that one unit is one
// point. Tests read the geometry from the placed items instead of from pixels.
namespace pdf_layout {

enum class HAlign { Left, Center, Right };

// The writer's standard face (Helvetica) at 12 points: any text that names no face of its own.
QFont defaultFont(qreal pointSize = 12);
// The font without ligatures: a ligature's glyph has no text behind it in the PDF, so "ti" would
// be lost when the document is searched or copied from. Scripts whose letters join (Arabic) are
// still shaped. Emoji the face lacks print from the outline emoji face (scripts/setup installs
// it); other characters it lacks (Chinese, Japanese) come from the faces installed for them.
QFont readableFont(QFont font);
inline constexpr char outlineEmojiFamily[] = "Symbola";

// What painting draws, in device units relative to the page's paint rect.
struct Placed {
    enum class Kind { Text, Image, Divider, RichText };
    Kind kind = Kind::Text;
    QRectF rect;
    QString text;
    QFont font;
    // Text: how it is wrapped in its box (Qt::TextFlag and alignment).
    int flags = 0;
    QImage image;
    // RichText: the document and the band of it, in its own coordinates, shown in `rect`.
    std::shared_ptr<QTextDocument> document;
    qreal from = 0;
    qreal to = 0;
};

struct Page {
    QList<Placed> items;
    QRectF header;
    QRectF body;
    QRectF footer;
};

class Element;
using ElementPtr = std::shared_ptr<const Element>;

// Measuring happens against the device that will be painted on (its font metrics).
struct Context {
    QPaintDevice *device = nullptr;
    // The height a page leaves its body between header and footer (0 while those are measured).
    qreal bodyHeight = 0;
};

class Element {
public:
    virtual ~Element() = default;
    // The width the element wants when at most `maxWidth` is offered.
    virtual qreal preferredWidth(const Context &context, qreal maxWidth) const = 0;
    virtual qreal height(const Context &context, qreal width) const = 0;
    virtual void place(const Context &context, const QRectF &rect, QList<Placed> &out) const = 0;
    // For the body: the part that fits within `available` and the rest. An element that cannot be
    // split gives no first part.
    virtual std::pair<ElementPtr, ElementPtr> split(const Context &context, qreal width, qreal available,
                                                    const ElementPtr &self) const;
    // For an element whose first line is taller than a page: that line and the rest. One that
    // cannot be split so gives itself whole.
    virtual std::pair<ElementPtr, ElementPtr> splitAfterFirstLine(const Context &context, qreal width,
                                                                  const ElementPtr &self) const;
    // Page breaks: never the last thing on a page (a heading), or never alone at the top of one
    // (closing lines, which take the last lines of what stands before them along).
    // Gives up width when its row is too narrow for all its items (a text, which then wraps).
    virtual bool narrows() const { return false; }
    virtual bool keepsWithNext() const { return false; }
    virtual bool keepsWithPrevious() const { return false; }
    // The text documents the element draws, its own and its items'.
    virtual void documents(QList<QTextDocument *> &out) const { Q_UNUSED(out); }
};

struct RowItem {
    ElementPtr element;
    // Takes the width the fixed items leave (shared among the expanded ones).
    bool expand = false;
};

ElementPtr text(const QString &text, const QFont &font = defaultFont(), HAlign align = HAlign::Left);
// The document is laid out at the width it is given and split between lines across pages.
ElementPtr richText(std::shared_ptr<QTextDocument> document);
// The image scaled to fit `box` and centred in it, `rightPadding` after the box. A null image
// still takes its box.
ElementPtr image(const QImage &image, QSizeF box, qreal rightPadding = 0);
ElementPtr divider();
ElementPtr spacing(qreal width, qreal height);
// Items side by side, each centred vertically in the row's height.
ElementPtr row(QList<RowItem> items);
// Items one below the other, each at its preferred width, placed by `align` within the width.
ElementPtr column(QList<ElementPtr> items, HAlign align = HAlign::Left);
// The element, moved to the next page with what follows it when that cannot begin on its page.
ElementPtr keepWithNext(ElementPtr element);
// The element, taking the last lines of the one before along when it must go to the next page.
ElementPtr keepWithPrevious(ElementPtr element);

// One page frame: header at the top and footer at the bottom of every page's paint rect, the body
// flowing between them over as many pages as it needs.
struct Frame {
    ElementPtr header;
    ElementPtr footer;
    QList<ElementPtr> body;
    // What reading the print settings had to tell the provider, for the screen that prints.
    QList<ApiOutcome::Message> messages;
};

// The pages for a device of the device's paint-rect size (its width() and height()); only the
// first `pageLimit` of them when it is not negative, laying out no more of the body than they hold.
QList<Page> layout(const Frame &frame, QPaintDevice *device, QSizeF pageSize, int pageLimit = -1);
// Lays out and paints on the device (a QPdfWriter or a QPrinter set up by the caller). False when
// the device cannot be painted on.
bool paint(const Frame &frame, QPagedPaintDevice &device);

// A4 portrait, 60-point margins, 72 dots per inch.
void setUpA4(QPagedPaintDevice &device);
// Takes the image of the first page while the rest of the document is still to be written; called
// on the thread that writes.
using PageImageSink = std::function<void(QImage)>;
// The frame as a PDF document; empty when it cannot be written. With a sink, the first page is
// laid out and handed over as an image before the document is written: the same layout and the
// same painting as that page of the PDF.
QByteArray writePdf(const Frame &frame, const QString &title = QString(),
                    const PageImageSink &firstPage = {});
// The same, written on a worker thread: laying out and painting every page of a long note holds a
// thread for a while. The frame's text documents go to that thread for the writing and come back
// to the calling thread before the future is ready; nothing else may touch them meanwhile.
QFuture<QByteArray> writePdfOffThread(const Frame &frame, const QString &title = QString(),
                                      PageImageSink firstPage = {});

// The A4 paint rect in points: 475.28 by 721.89.
QSizeF a4ContentSize();
inline constexpr qreal pageMargin = 60;

} // namespace pdf_layout
