#include "services/print/pdf_layout.h"

#include "base/notes/picture_handler.h"
#include "base/notes/rich_text.h"
#include "services/print/pdf_text_maps.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace pdf_layout {

QFont readableFont(QFont font) {
    // No ligatures, yet every script shaped: Arabic letters must still join. Qt's shaper leaves out
    // the ligatures a script can do without whenever a letter spacing is set, and a spacing of 100 %
    // widens nothing. (Turning shaping off would drop them too, but Qt then prints an Arabic name
    // as loose letters, each in the form it has standing alone.)
    font.setLetterSpacing(QFont::PercentageSpacing, 100);
    // An emoji the face lacks comes from a face of outlines: a colour emoji face holds pictures
    // that the PDF cannot carry, and the character would print as a blank.
    // The face the family resolves to comes next: a family that is not installed (Helvetica)
    // would otherwise give way to the emoji face for all of the text, not to its stand-in.
    if (font.families().size() <= 1) {
        QStringList families{font.family()};
        // Named without its foundry ("Nimbus Sans [urw]"): so named, a later family is not found.
        const QString resolved = QFontInfo(font).family().section(QStringLiteral(" ["), 0, 0);
        if (resolved != font.family())
            families << resolved;
        font.setFamilies(families << QString::fromLatin1(outlineEmojiFamily));
    }
    return font;
}

QFont defaultFont(qreal pointSize) {
    QFont font(QStringLiteral("Helvetica"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    return readableFont(font);
}

std::pair<ElementPtr, ElementPtr> Element::split(const Context &, qreal, qreal,
                                                 const ElementPtr &self) const {
    return {nullptr, self};
}

std::pair<ElementPtr, ElementPtr> Element::splitAfterFirstLine(const Context &, qreal,
                                                               const ElementPtr &self) const {
    return {self, nullptr};
}

namespace {

constexpr int textFlags(HAlign align) {
    const int h = align == HAlign::Right    ? Qt::AlignRight
                  : align == HAlign::Center ? Qt::AlignHCenter
                                            : Qt::AlignLeft;
    return h | Qt::AlignTop | Qt::TextWordWrap;
}

qreal alignedX(HAlign align, qreal outerX, qreal outerWidth, qreal width) {
    switch (align) {
    case HAlign::Right:
        return outerX + outerWidth - width;
    case HAlign::Center:
        return outerX + (outerWidth - width) / 2;
    case HAlign::Left:
        break;
    }
    return outerX;
}

// Where a block's lines are measured from, in document coordinates (the note's HTML carries no
// tables, so every block sits in the root frame).
QPointF blockOrigin(QAbstractTextDocumentLayout *, const QTextBlock &block) {
    return block.layout()->position();
}

class TextElement : public Element {
public:
    TextElement(QString text, QFont font, HAlign align)
        : mText(std::move(text)), mFont(font), mAlign(align) {}

    qreal preferredWidth(const Context &context, qreal maxWidth) const override {
        if (mText.isEmpty())
            return 0;
        const QRectF r = bounds(context, maxWidth);
        return std::min(maxWidth, std::ceil(r.width()));
    }
    qreal height(const Context &context, qreal width) const override {
        // An empty text still takes the height of one line of its face.
        if (mText.isEmpty())
            return QFontMetricsF(mFont, context.device).height();
        return std::ceil(bounds(context, width).height());
    }
    void place(const Context &context, const QRectF &rect, QList<Placed> &out) const override {
        if (mText.isEmpty())
            return;
        Placed p;
        p.kind = Placed::Kind::Text;
        p.rect = rect;
        p.text = mText;
        p.font = mFont;
        p.flags = flags(context, rect.width());
        out.append(p);
    }
    bool narrows() const override { return !mText.isEmpty(); }
    HAlign align() const { return mAlign; }

private:
    // Wrapped between words; a word longer than the line is broken inside, never cut off.
    int flags(const Context &context, qreal width) const {
        const QFontMetricsF metrics(mFont, context.device);
        const QRectF box(0, 0, std::max<qreal>(width, 1), 1e6);
        if (metrics.boundingRect(box, textFlags(mAlign), mText).width() <= box.width() + 0.5)
            return textFlags(mAlign);
        return (textFlags(mAlign) & ~Qt::TextWordWrap) | Qt::TextWrapAnywhere;
    }
    QRectF bounds(const Context &context, qreal width) const {
        return QFontMetricsF(mFont, context.device)
            .boundingRect(QRectF(0, 0, std::max<qreal>(width, 1), 1e6), flags(context, width), mText);
    }
    QString mText;
    QFont mFont;
    HAlign mAlign;
};

// The most of a page's body a picture takes.
constexpr qreal pictureShareOfBody = 0.8;

// A band [from, to) of a laid-out document; `to` < 0 runs to the document's end.
class RichTextElement : public Element {
public:
    RichTextElement(std::shared_ptr<QTextDocument> document, qreal from, qreal to)
        : mDocument(std::move(document)), mFrom(from), mTo(to) {}

    qreal preferredWidth(const Context &, qreal maxWidth) const override { return maxWidth; }
    qreal height(const Context &context, qreal width) const override {
        prepare(context, width);
        return end() - mFrom;
    }
    void place(const Context &context, const QRectF &rect, QList<Placed> &out) const override {
        prepare(context, rect.width());
        Placed p;
        p.kind = Placed::Kind::RichText;
        p.rect = rect;
        p.document = mDocument;
        p.from = mFrom;
        // Never beyond the place given: what does not fit there is not painted over the footer.
        p.to = std::min(end(), mFrom + rect.height());
        p.text = textBetween(p.from, p.to);
        out.append(p);
    }
    void documents(QList<QTextDocument *> &out) const override {
        if (!out.contains(mDocument.get()))
            out.append(mDocument.get());
    }
    std::pair<ElementPtr, ElementPtr> split(const Context &context, qreal width, qreal available,
                                            const ElementPtr &self) const override {
        prepare(context, width);
        const qreal limit = mFrom + available;
        // The top of the first line that does not end within the limit.
        qreal cut = end();
        bool found = false;
        forEachLine([&](qreal top, qreal bottom) {
            if (found || bottom <= mFrom + 0.01)
                return;
            if (bottom > limit + 0.01) {
                cut = std::max(top, mFrom);
                found = true;
            }
        });
        if (!found)
            return {self, nullptr};
        if (cut <= mFrom + 0.01)
            return {nullptr, self};
        return {std::make_shared<RichTextElement>(mDocument, mFrom, cut),
                std::make_shared<RichTextElement>(mDocument, cut, mTo)};
    }
    std::pair<ElementPtr, ElementPtr> splitAfterFirstLine(const Context &context, qreal width,
                                                          const ElementPtr &self) const override {
        prepare(context, width);
        // The bottom of the first line that begins in the band.
        qreal cut = -1;
        forEachLine([&](qreal top, qreal bottom) {
            if (cut < 0 && top >= mFrom - 0.01 && bottom > mFrom + 0.01)
                cut = bottom;
        });
        if (cut < 0 || cut >= end() - 0.01)
            return {self, nullptr};
        return {std::make_shared<RichTextElement>(mDocument, mFrom, cut),
                std::make_shared<RichTextElement>(mDocument, cut, mTo)};
    }

private:
    void prepare(const Context &context, qreal width) const {
        rich_text::handlePictures(*mDocument);
        if (mDocument->documentLayout()->paintDevice() != context.device)
            mDocument->documentLayout()->setPaintDevice(context.device);
        // A picture stands on one page, with room above it for its section's heading.
        if (context.bodyHeight > 0)
            rich_text::setPictureHeightLimit(*mDocument, context.bodyHeight * pictureShareOfBody);
        if (!qFuzzyCompare(mDocument->textWidth(), width)) {
            mDocument->setTextWidth(width);
            // Before any line is measured: the text before a picture keeps the height of text.
            rich_text::breakBeforePushedPictures(*mDocument);
        }
    }
    qreal end() const { return mTo < 0 ? mDocument->size().height() : mTo; }
    template <typename F> void forEachLine(F f) const {
        QAbstractTextDocumentLayout *layout = mDocument->documentLayout();
        for (QTextBlock block = mDocument->begin(); block.isValid(); block = block.next()) {
            const QRectF box = layout->blockBoundingRect(block);
            const QTextLayout *lines = block.layout();
            if (!lines || lines->lineCount() == 0) {
                f(box.top(), box.bottom());
                continue;
            }
            const qreal origin = blockOrigin(layout, block).y();
            for (int i = 0; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                f(origin + line.y(), origin + line.y() + line.height());
            }
        }
    }
    // The text of the lines whose top lies in the band, for tests and logs.
    QString textBetween(qreal from, qreal to) const {
        QStringList out;
        QAbstractTextDocumentLayout *layout = mDocument->documentLayout();
        for (QTextBlock block = mDocument->begin(); block.isValid(); block = block.next()) {
            const QTextLayout *lines = block.layout();
            if (!lines)
                continue;
            const qreal origin = blockOrigin(layout, block).y();
            QString taken;
            for (int i = 0; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const qreal top = origin + line.y();
                if (top >= from - 0.01 && top < to - 0.01)
                    taken += block.text().mid(line.textStart(), line.textLength());
            }
            if (!taken.isEmpty())
                out << taken;
        }
        return out.join(QLatin1Char('\n'));
    }

    std::shared_ptr<QTextDocument> mDocument;
    qreal mFrom;
    qreal mTo;
};

class ImageElement : public Element {
public:
    ImageElement(QImage image, QSizeF box, qreal padding)
        : mImage(std::move(image)), mBox(box), mPadding(padding) {}
    qreal preferredWidth(const Context &, qreal maxWidth) const override {
        return std::min(maxWidth, mBox.width() + mPadding);
    }
    qreal height(const Context &, qreal) const override { return mBox.height(); }
    void place(const Context &, const QRectF &rect, QList<Placed> &out) const override {
        if (mImage.isNull())
            return;
        const QSizeF fitted = QSizeF(mImage.size()).scaled(mBox, Qt::KeepAspectRatio);
        Placed p;
        p.kind = Placed::Kind::Image;
        p.rect = QRectF(rect.x() + (mBox.width() - fitted.width()) / 2,
                        rect.y() + (rect.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        p.image = mImage;
        out.append(p);
    }

private:
    QImage mImage;
    QSizeF mBox;
    qreal mPadding;
};

constexpr qreal dividerGap = 4;

class DividerElement : public Element {
public:
    qreal preferredWidth(const Context &, qreal maxWidth) const override { return maxWidth; }
    qreal height(const Context &, qreal) const override { return 2 * dividerGap + 1; }
    void place(const Context &, const QRectF &rect, QList<Placed> &out) const override {
        Placed p;
        p.kind = Placed::Kind::Divider;
        p.rect = QRectF(rect.x(), rect.y() + dividerGap, rect.width(), 1);
        out.append(p);
    }
};

class SpacingElement : public Element {
public:
    SpacingElement(qreal w, qreal h) : mW(w), mH(h) {}
    qreal preferredWidth(const Context &, qreal maxWidth) const override { return std::min(maxWidth, mW); }
    qreal height(const Context &, qreal) const override { return mH; }
    void place(const Context &, const QRectF &, QList<Placed> &) const override {}

private:
    qreal mW;
    qreal mH;
};

class RowElement : public Element {
public:
    explicit RowElement(QList<RowItem> items) : mItems(std::move(items)) {}
    void documents(QList<QTextDocument *> &out) const override {
        for (const RowItem &item : mItems)
            item.element->documents(out);
    }
    qreal preferredWidth(const Context &context, qreal maxWidth) const override {
        qreal sum = 0;
        for (const qreal w : widths(context, maxWidth))
            sum += w;
        return std::min(sum, maxWidth);
    }
    qreal height(const Context &context, qreal width) const override {
        const QList<qreal> w = widths(context, width);
        qreal h = 0;
        for (qsizetype i = 0; i < mItems.size(); ++i)
            h = std::max(h, mItems[i].element->height(context, w[i]));
        return h;
    }
    void place(const Context &context, const QRectF &rect, QList<Placed> &out) const override {
        const QList<qreal> w = widths(context, rect.width());
        qreal x = rect.x();
        for (qsizetype i = 0; i < mItems.size(); ++i) {
            const qreal h = mItems[i].element->height(context, w[i]);
            mItems[i].element->place(context, QRectF(x, rect.y() + (rect.height() - h) / 2, w[i], h), out);
            x += w[i];
        }
    }

private:
    QList<qreal> widths(const Context &context, qreal width) const {
        QList<qreal> out(mItems.size(), 0);
        qreal fixed = 0;
        qreal narrowing = 0;
        int expanded = 0;
        for (qsizetype i = 0; i < mItems.size(); ++i) {
            if (mItems[i].expand) {
                ++expanded;
                continue;
            }
            out[i] = mItems[i].element->preferredWidth(context, width);
            (mItems[i].element->narrows() ? narrowing : fixed) += out[i];
        }
        // Items that do not fit side by side: the texts give up width, the widest first, down to
        // what leaves the others as they are, and wrap; none is pushed past the row's end.
        const qreal room = std::max<qreal>(0, width - fixed);
        if (narrowing > room + 0.01) {
            QList<qreal> wanted;
            for (qsizetype i = 0; i < mItems.size(); ++i)
                if (!mItems[i].expand && mItems[i].element->narrows())
                    wanted << out[i];
            std::sort(wanted.begin(), wanted.end());
            // The widest any text may be: what the narrower ones leave, shared among the rest.
            qreal cap = 0;
            qreal used = 0;
            for (qsizetype k = 0; k < wanted.size(); ++k) {
                cap = (room - used) / qreal(wanted.size() - k);
                if (wanted[k] > cap)
                    break;
                used += wanted[k];
            }
            for (qsizetype i = 0; i < mItems.size(); ++i)
                if (!mItems[i].expand && mItems[i].element->narrows())
                    out[i] = std::min(out[i], cap);
        }
        qreal left = width;
        for (qsizetype i = 0; i < mItems.size(); ++i)
            if (!mItems[i].expand)
                left -= out[i];
        for (qsizetype i = 0; i < mItems.size(); ++i)
            if (mItems[i].expand)
                out[i] = std::max<qreal>(left, 0) / expanded;
        return out;
    }
    QList<RowItem> mItems;
};

class ColumnElement : public Element {
public:
    ColumnElement(QList<ElementPtr> items, HAlign align) : mItems(std::move(items)), mAlign(align) {}
    void documents(QList<QTextDocument *> &out) const override {
        for (const ElementPtr &item : mItems)
            item->documents(out);
    }
    qreal preferredWidth(const Context &context, qreal maxWidth) const override {
        qreal w = 0;
        for (const ElementPtr &e : mItems)
            w = std::max(w, e->preferredWidth(context, maxWidth));
        return w;
    }
    qreal height(const Context &context, qreal width) const override {
        qreal h = 0;
        for (const ElementPtr &e : mItems)
            h += e->height(context, e->preferredWidth(context, width));
        return h;
    }
    void place(const Context &context, const QRectF &rect, QList<Placed> &out) const override {
        qreal y = rect.y();
        for (const ElementPtr &e : mItems) {
            const qreal w = e->preferredWidth(context, rect.width());
            const qreal h = e->height(context, w);
            e->place(context, QRectF(alignedX(mAlign, rect.x(), rect.width(), w), y, w, h), out);
            y += h;
        }
    }

private:
    QList<ElementPtr> mItems;
    HAlign mAlign;
};

void paintPlaced(QPainter &painter, const Placed &p) {
    switch (p.kind) {
    case Placed::Kind::Text:
        painter.setFont(p.font);
        painter.setPen(Qt::black);
        // Left-aligned in its own box, which the row or column has placed by the alignment.
        painter.drawText(p.rect, (p.flags & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft, p.text);
        break;
    case Placed::Kind::Image:
        painter.drawImage(p.rect, p.image);
        break;
    case Placed::Kind::Divider:
        painter.fillRect(p.rect, QColor(0x9e, 0x9e, 0x9e));
        break;
    case Placed::Kind::RichText: {
        // Line by line: the document's own drawing paints whole blocks, and a block cut by the
        // page's edge would leave the text of its lines outside the band in the PDF, hidden by
        // the clip but still there for search and copy.
        painter.save();
        painter.translate(p.rect.x(), p.rect.y() - p.from);
        painter.setClipRect(QRectF(-p.rect.x(), p.from, p.rect.width() + 2 * p.rect.x() + 1, p.to - p.from));
        painter.setPen(Qt::black);
        QAbstractTextDocumentLayout *layout = p.document->documentLayout();
        for (QTextBlock block = p.document->begin(); block.isValid(); block = block.next()) {
            QTextLayout *lines = block.layout();
            if (!lines || lines->lineCount() == 0)
                continue;
            const QPointF origin = blockOrigin(layout, block);
            for (int i = 0; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const qreal top = origin.y() + line.y();
                if (top < p.from - 0.01 || top >= p.to - 0.01)
                    continue;
                line.draw(&painter, origin);
                if (i == 0 && block.textList())
                    rich_text::paintItemMarker(painter, block, origin);
            }
        }
        painter.restore();
        break;
    }
    }
}

QSizeF paintSize(const QPagedPaintDevice &device) {
    const QRectF mm = device.pageLayout().paintRect(QPageLayout::Millimeter);
    const qreal perMm = device.logicalDpiX() / 25.4;
    return mm.size() * perMm;
}

// The whole sheet of a page laid out for a device at 72 dots per inch, one pixel per point, on
// white: its items painted as on that device, inside its margins. The image measures 72 dots per
// inch too, so that a face named in points takes the size it took on the device.
QImage sheetImage(const Page &page, const QPagedPaintDevice &device) {
    const QPageLayout sheet = device.pageLayout();
    QImage image(sheet.fullRect(QPageLayout::Point).size().toSize(), QImage::Format_RGB32);
    const int dotsPerMeter = qRound(72 / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(sheet.paintRect(QPageLayout::Point).topLeft());
    for (const Placed &p : page.items)
        paintPlaced(painter, p);
    return image;
}

} // namespace

ElementPtr text(const QString &text, const QFont &font, HAlign align) {
    return std::make_shared<TextElement>(text, font, align);
}
ElementPtr richText(std::shared_ptr<QTextDocument> document) {
    document->setDocumentMargin(0);
    return std::make_shared<RichTextElement>(std::move(document), 0, -1);
}
ElementPtr image(const QImage &img, QSizeF box, qreal rightPadding) {
    return std::make_shared<ImageElement>(img, box, rightPadding);
}
ElementPtr divider() {
    return std::make_shared<DividerElement>();
}
ElementPtr spacing(qreal width, qreal height) {
    return std::make_shared<SpacingElement>(width, height);
}
namespace {
class KeptElement : public Element {
public:
    KeptElement(ElementPtr inner, bool withNext) : mInner(std::move(inner)), mWithNext(withNext) {}
    qreal preferredWidth(const Context &context, qreal maxWidth) const override {
        return mInner->preferredWidth(context, maxWidth);
    }
    qreal height(const Context &context, qreal width) const override {
        return mInner->height(context, width);
    }
    void place(const Context &context, const QRectF &rect, QList<Placed> &out) const override {
        mInner->place(context, rect, out);
    }
    std::pair<ElementPtr, ElementPtr> split(const Context &context, qreal width, qreal available,
                                            const ElementPtr &) const override {
        return mInner->split(context, width, available, mInner);
    }
    std::pair<ElementPtr, ElementPtr> splitAfterFirstLine(const Context &context, qreal width,
                                                          const ElementPtr &) const override {
        return mInner->splitAfterFirstLine(context, width, mInner);
    }
    bool keepsWithNext() const override { return mWithNext; }
    bool keepsWithPrevious() const override { return !mWithNext; }
    void documents(QList<QTextDocument *> &out) const override { mInner->documents(out); }

private:
    ElementPtr mInner;
    bool mWithNext;
};
} // namespace

ElementPtr keepWithNext(ElementPtr element) {
    return std::make_shared<KeptElement>(std::move(element), true);
}
ElementPtr keepWithPrevious(ElementPtr element) {
    return std::make_shared<KeptElement>(std::move(element), false);
}

ElementPtr row(QList<RowItem> items) {
    return std::make_shared<RowElement>(std::move(items));
}
ElementPtr column(QList<ElementPtr> items, HAlign align) {
    return std::make_shared<ColumnElement>(std::move(items), align);
}

QList<Page> layout(const Frame &frame, QPaintDevice *device, QSizeF pageSize, int pageLimit) {
    Context context{device};
    const qreal width = pageSize.width();
    const ElementPtr header = frame.header ? frame.header : spacing(0, 0);
    const ElementPtr footer = frame.footer ? frame.footer : spacing(0, 0);
    const qreal headerHeight = header->height(context, width);
    const qreal footerHeight = footer->height(context, width);
    const qreal bodyTop = headerHeight;
    const qreal bodyBottom = std::max(bodyTop + 1, pageSize.height() - footerHeight);
    context.bodyHeight = bodyBottom - bodyTop;

    QList<Page> pages;
    auto newPage = [&] {
        Page page;
        page.header = QRectF(0, 0, width, headerHeight);
        page.footer = QRectF(0, pageSize.height() - footerHeight, width, footerHeight);
        page.body = QRectF(0, bodyTop, width, bodyBottom - bodyTop);
        header->place(context, page.header, page.items);
        footer->place(context, page.footer, page.items);
        pages.append(page);
    };
    newPage();
    qreal y = bodyTop;
    QList<ElementPtr> queue = frame.body;
    queue.removeAll(nullptr);
    // Whether the elements kept with the next, from the first of the queue, and the beginning of
    // the element they lead to all fit from y down.
    const auto chainStarts = [&](qreal top) {
        qreal at = top;
        for (const ElementPtr &next : std::as_const(queue)) {
            const qreal w = next->preferredWidth(context, width);
            const qreal h = next->height(context, w);
            if (!next->keepsWithNext()) {
                if (at + h <= bodyBottom + 0.01)
                    return true;
                return next->split(context, w, bodyBottom - at, next).first != nullptr;
            }
            at += h;
            if (at > bodyBottom + 0.01)
                return false;
        }
        return true;
    };
    // The elements kept with the next that were placed last on this page (a heading and its rule)
    // and where their items begin: when what they lead to goes to the next page whole after all
    // (it goes along with the closing lines), they are taken back and go along too.
    QList<ElementPtr> leading;
    qsizetype leadingFrom = 0;
    qreal leadingTop = bodyTop;
    const auto nextPage = [&] {
        newPage();
        y = bodyTop;
        leading.clear();
    };
    // Sends the element to the next page whole, with the elements that lead to it, unless those
    // already stand at the top of this page (the next page could hold no more of them).
    const auto moveWhole = [&](const ElementPtr &element) {
        queue.prepend(element);
        if (!leading.isEmpty() && leadingTop > bodyTop + 0.01) {
            pages.last().items.resize(leadingFrom);
            for (qsizetype i = leading.size() - 1; i >= 0; --i)
                queue.prepend(leading[i]);
        }
        nextPage();
    };
    // A page is complete once the next one has begun.
    const auto complete = [&] { return pageLimit >= 0 && pages.size() > pageLimit; };
    while (!queue.isEmpty() && !complete()) {
        if (queue.first()->keepsWithNext() && y > bodyTop + 0.01 && !chainStarts(y))
            nextPage();
        const ElementPtr element = queue.takeFirst();
        const qreal w = element->preferredWidth(context, width);
        const qreal h = element->height(context, w);
        const ElementPtr after = queue.isEmpty() ? nullptr : queue.first();
        if (after && after->keepsWithPrevious() && y + h <= bodyBottom + 0.01) {
            const qreal afterHeight = after->height(context, after->preferredWidth(context, width));
            if (y + h + afterHeight > bodyBottom + 0.01) {
                // The closing lines go to the next page: the last two lines before them go along.
                auto [kept, tail] = element->split(context, w, h - 0.5, element);
                if (kept) {
                    if (auto [keptAgain, lineBefore] =
                            kept->split(context, w, kept->height(context, w) - 0.5, kept);
                        keptAgain) {
                        kept = keptAgain;
                        queue.prepend(tail);
                        tail = lineBefore;
                    }
                    kept->place(context, QRectF(0, y, w, kept->height(context, w)), pages.last().items);
                    queue.prepend(tail);
                    nextPage();
                    continue;
                }
                if (y > bodyTop + 0.01) {
                    // Not divisible: it goes along whole.
                    moveWhole(element);
                    continue;
                }
            }
        }
        if (y + h <= bodyBottom + 0.01) {
            if (!element->keepsWithNext()) {
                leading.clear();
            } else {
                if (leading.isEmpty()) {
                    leadingFrom = pages.last().items.size();
                    leadingTop = y;
                }
                leading.append(element);
            }
            element->place(context, QRectF(0, y, w, h), pages.last().items);
            y += h;
            continue;
        }
        auto [first, rest] = element->split(context, w, bodyBottom - y, element);
        if (first) {
            const qreal fh = first->height(context, w);
            first->place(context, QRectF(0, y, w, fh), pages.last().items);
        } else if (y <= bodyTop + 0.01) {
            // Its first line is taller than a whole page: that line stands on its page, cut at the
            // foot, and what follows it goes on on the next.
            auto [line, after] = element->splitAfterFirstLine(context, w, element);
            line->place(context, QRectF(0, y, w, bodyBottom - y), pages.last().items);
            rest = after;
        } else if (rest) {
            // Nothing of it fits below: it starts the next page, with its heading.
            moveWhole(rest);
            continue;
        }
        nextPage();
        if (rest)
            queue.prepend(rest);
    }
    if (complete())
        pages.resize(pageLimit);
    return pages;
}

void setUpA4(QPagedPaintDevice &device) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(pageMargin, pageMargin, pageMargin, pageMargin),
                                     QPageLayout::Point));
}

QSizeF a4ContentSize() {
    const QSizeF mm = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    return QSizeF(mm.width() * 72 / 25.4 - 2 * pageMargin, mm.height() * 72 / 25.4 - 2 * pageMargin);
}

bool paint(const Frame &frame, QPagedPaintDevice &device) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QList<Page> pages = layout(frame, &device, paintSize(device));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0)
            device.newPage();
        for (const Placed &p : pages[i].items)
            paintPlaced(painter, p);
    }
    painter.end();
    // The documents outlive the device they were laid out on.
    for (const Page &page : pages)
        for (const Placed &p : page.items)
            if (p.document)
                p.document->documentLayout()->setPaintDevice(nullptr);
    return true;
}

QByteArray writePdf(const Frame &frame, const QString &title, const PageImageSink &firstPage) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("KLVR"));
        setUpA4(writer);
        if (firstPage) {
            // Laid out on the writer itself, so that the text documents keep these lines when the
            // document is painted: the page image and the PDF's first page cannot part.
            const QList<Page> first = layout(frame, &writer, paintSize(writer), 1);
            firstPage(first.isEmpty() ? QImage() : sheetImage(first.first(), writer));
        }
        if (!paint(frame, writer))
            return {};
    }
    return pdf_text_maps::mended(std::move(bytes));
}

QFuture<QByteArray> writePdfOffThread(const Frame &frame, const QString &title, PageImageSink firstPage) {
    QList<QTextDocument *> documents;
    for (const ElementPtr &element : frame.body)
        element->documents(documents);
    for (const ElementPtr &element : {frame.header, frame.footer})
        if (element)
            element->documents(documents);
    // Without a thread of their own until the worker takes them: a QObject can only be pushed from
    // its own thread, or pulled when it has none. Their layouts (children) go with them.
    QThread *home = QThread::currentThread();
    for (QTextDocument *document : std::as_const(documents))
        document->moveToThread(nullptr);
    return QtConcurrent::run([frame, title, documents, home, firstPage = std::move(firstPage)] {
        for (QTextDocument *document : documents)
            document->moveToThread(QThread::currentThread());
        QByteArray bytes = writePdf(frame, title, firstPage);
        for (QTextDocument *document : documents)
            document->moveToThread(home);
        return bytes;
    });
}

} // namespace pdf_layout
