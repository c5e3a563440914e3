#include "base/notes/picture_handler.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QUrl>

#include <algorithm>

namespace rich_text {

namespace {

constexpr char pictureHeightProperty[] = "klvrPictureHeightLimit";
constexpr char picturesHandledProperty[] = "klvrPicturesHandled";
// The size a picture takes by its own measure: a pixel is a 96th of an inch, as in HTML.
constexpr qreal pixelsPerInch = 96;
// A picture that cannot be shown keeps a small place, as a broken picture does.
constexpr qreal missingSide = 16;
// The most pictures of a document whose decoded images the handler keeps at hand.
constexpr qsizetype keptPictures = 16;

// Whether the painter paints on the screen (or an image of it) rather than on paper.
bool paintsOnScreen(const QPainter *painter) {
    const QPaintDevice *device = painter->device();
    if (!device)
        return false;
    const int type = device->devType();
    return type == QInternal::Widget || type == QInternal::Pixmap || type == QInternal::Image;
}

} // namespace

void handlePictures(QTextDocument &document) {
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    if (layout->property(picturesHandledProperty).toBool())
        return;
    layout->setProperty(picturesHandledProperty, true);
    layout->registerHandler(QTextFormat::ImageObject, new PictureHandler(&document));
}

void setPictureHeightLimit(QTextDocument &document, qreal height) {
    if (qFuzzyCompare(document.property(pictureHeightProperty).toReal() + 1, height + 1))
        return;
    document.setProperty(pictureHeightProperty, height);
    // Laid out again with the limit, if it was laid out at a width: the pictures' lines change
    // height. (A document not laid out yet takes the limit when it is.)
    if (document.textWidth() > 0)
        document.markContentsDirty(0, document.characterCount());
}

QList<int> picturesPushedDown(QTextDocument &document, int from, int to) {
    QList<int> found;
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    const qreal textLine = QFontMetricsF(document.defaultFont()).lineSpacing();
    const QTextBlock last = document.findBlock(std::max(from, to));
    for (QTextBlock block = document.findBlock(std::min(from, to)); block.isValid(); block = block.next()) {
        bool pictures = false;
        for (auto it = block.begin(); !it.atEnd() && !pictures; ++it)
            pictures = it.fragment().isValid() && it.fragment().charFormat().isImageFormat();
        if (pictures) {
            layout->blockBoundingRect(block);
            const QTextLayout *lines = block.layout();
            for (int i = 1; lines && i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const int at = block.position() + line.textStart();
                QTextCursor after(&document);
                after.setPosition(at + 1);
                if (document.characterAt(at) != QChar::ObjectReplacementCharacter ||
                    !after.charFormat().isImageFormat() ||
                    document.characterAt(at - 1) == QChar::LineSeparator)
                    continue;
                // The line it left, without a picture of its own, is taller than text makes it.
                const QTextLine left = lines->lineAt(i - 1);
                if (left.height() > 2 * textLine && !block.text()
                                                         .mid(left.textStart(), left.textLength())
                                                         .contains(QChar::ObjectReplacementCharacter))
                    found.append(at);
            }
        }
        if (block == last)
            break;
    }
    return found;
}

void breakBeforePushedPictures(QTextDocument &document) {
    const QList<int> pushed = picturesPushedDown(document, 0, document.characterCount() - 1);
    QTextCursor cursor(&document);
    for (auto it = pushed.crbegin(); it != pushed.crend(); ++it) {
        cursor.setPosition(*it);
        cursor.insertText(QString(QChar::LineSeparator));
    }
}

QImage PictureHandler::picture(QTextDocument *document, const QString &name) {
    // The address of a picture carried in the text is as long as the picture: it is compared as
    // the shared text it is, before it is compared character by character or read as an address.
    for (const Known &known : std::as_const(mKnown))
        if (known.name.constData() == name.constData() && known.name.size() == name.size())
            return known.image;
    for (const Known &known : std::as_const(mKnown))
        if (known.name == name)
            return known.image;
    const QImage image = document->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
    if (mKnown.size() >= keptPictures)
        mKnown.removeFirst();
    mKnown.append({name, image, {}, {}});
    return image;
}

PictureHandler::Known *PictureHandler::known(const QString &name) {
    for (Known &known : mKnown)
        if (known.name.constData() == name.constData() && known.name.size() == name.size())
            return &known;
    for (Known &known : mKnown)
        if (known.name == name)
            return &known;
    return nullptr;
}

QSizeF PictureHandler::intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) {
    if (document->property(readingMarkupProperty).toBool())
        return QSizeF(missingSide, missingSide);
    const QTextImageFormat image = format.toImageFormat();
    const QImage shown = picture(document, image.name());
    QSizeF size(missingSide, missingSide);
    if (!shown.isNull()) {
        const QSizeF own = shown.deviceIndependentSize();
        const bool width = image.hasProperty(QTextFormat::ImageWidth) && image.width() > 0;
        const bool height = image.hasProperty(QTextFormat::ImageHeight) && image.height() > 0;
        size = own;
        if (width && height)
            size = QSizeF(image.width(), image.height());
        else if (width)
            size = QSizeF(image.width(), image.width() * own.height() / std::max<qreal>(1, own.width()));
        else if (height)
            size = QSizeF(image.height() * own.width() / std::max<qreal>(1, own.height()), image.height());
    }
    if (const QPaintDevice *device = document->documentLayout()->paintDevice())
        size *= device->logicalDpiY() / pixelsPerInch;
    QSizeF bound = size;
    if (document->textWidth() > 0) {
        // The room the paragraph leaves between its margins and indents.
        const QTextBlock block = document->findBlock(position);
        const QTextBlockFormat blockFormat = block.blockFormat();
        const int indent =
            blockFormat.indent() + (block.textList() ? block.textList()->format().indent() : 0);
        const qreal room = document->textWidth() - 2 * document->documentMargin() - blockFormat.leftMargin() -
                           blockFormat.rightMargin() - std::max<qreal>(0, blockFormat.textIndent()) -
                           indent * document->indentWidth();
        bound.setWidth(std::max(room, missingSide));
    }
    if (const qreal limit = document->property(pictureHeightProperty).toReal(); limit > 0)
        bound.setHeight(limit);
    if (size.width() > bound.width() || size.height() > bound.height())
        size = size.scaled(bound, Qt::KeepAspectRatio);
    return size;
}

void PictureHandler::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int,
                                const QTextFormat &format) {
    if (document->property(readingMarkupProperty).toBool())
        return;
    const QString name = format.toImageFormat().name();
    const QImage image = picture(document, name);
    if (image.isNull() || rect.isEmpty())
        return;
    if (!paintsOnScreen(painter)) {
        // On paper the picture goes whole: the printer has more dots than the screen.
        painter->drawImage(rect, image);
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QSize target = (rect.size() * ratio).toSize();
    if (target.width() >= image.width() || target.height() >= image.height()) {
        painter->drawImage(rect, image);
        return;
    }
    Known *kept = known(name);
    if (!kept)
        return;
    if (kept->shownSize != target || kept->shown.isNull()) {
        kept->shown = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        kept->shownSize = target;
    }
    painter->drawImage(rect, kept->shown);
}

} // namespace rich_text
