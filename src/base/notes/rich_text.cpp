#include "base/notes/rich_text.h"

#include "base/common/picture_reader.h"
#include "base/notes/picture_handler.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextList>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <tuple>
#include <vector>

namespace rich_text {

namespace {

// The picture of a data:image/...;base64 address (as the note carries it); a null image for any
// other, or when it is longer than maxDataImageBytes or its picture passes the bounds.
QImage addressImage(QStringView text) {
    // Before anything is decoded: the text is what the note carried.
    if (text.size() > maxDataImageBytes)
        return {};
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    const QStringView head = text.left(comma);
    if (!head.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive) ||
        !head.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return {};
    QByteArray coded = text.mid(comma + 1).toLatin1();
    if (coded.contains('%'))
        coded = QByteArray::fromPercentEncoding(coded);
    // The size the picture claims is read from its header and bounded before it is decoded.
    return picture_reader::read(QByteArray::fromBase64(coded), maxDataImagePixels, dataImageSide);
}

} // namespace

QVariant dataImage(const QUrl &name) {
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
        return {};
    const QImage image = addressImage(name.toString(QUrl::FullyEncoded));
    if (image.isNull())
        return {};
    return image;
}

SafeTextDocument::SafeTextDocument(QObject *parent) : QTextDocument(parent) {
    // Its layout is made where it is first laid out (see handlePictures), not here: a document
    // made on a worker thread and handed over would keep that thread's timers.
    takeNoteDirection(*this);
}

QVariant SafeTextDocument::loadResource(int type, const QUrl &name) {
    // The base class would read local files and ask the parent editor; a note is never allowed to.
    if (type != QTextDocument::ImageResource)
        return {};
    QVariant image = dataImage(name);
    // Decoded once: a large picture takes a while, and the document asks again.
    if (image.isValid())
        addResource(type, name, image);
    return image;
}

namespace {

// White space kept as written (tabs): the import folds it elsewhere. The writer and the import
// both spell it so.
constexpr char keptWhiteSpaceOpen[] = "<span style=\"white-space: pre\">";

// Elements whose content is not text for the reader, or which fetch or run something.
const QSet<QString> &droppedWithContent() {
    static const QSet<QString> set{
        QStringLiteral("script"),   QStringLiteral("style"),    QStringLiteral("head"),
        QStringLiteral("title"),    QStringLiteral("iframe"),   QStringLiteral("frame"),
        QStringLiteral("frameset"), QStringLiteral("object"),   QStringLiteral("embed"),
        QStringLiteral("applet"),   QStringLiteral("noscript"), QStringLiteral("template"),
        QStringLiteral("svg"),      QStringLiteral("math"),     QStringLiteral("canvas"),
        QStringLiteral("audio"),    QStringLiteral("video"),    QStringLiteral("select"),
        QStringLiteral("textarea"), QStringLiteral("button"),
    };
    return set;
}

// Void elements that are dropped whole.
const QSet<QString> &droppedVoid() {
    static const QSet<QString> set{QStringLiteral("link"),  QStringLiteral("meta"),  QStringLiteral("base"),
                                   QStringLiteral("input"), QStringLiteral("param"), QStringLiteral("source"),
                                   QStringLiteral("track"), QStringLiteral("area"),  QStringLiteral("col")};
    return set;
}

// The elements the editor keeps, with b/i/strike spelt as the importer knows them.
const QSet<QString> &keptTags() {
    static const QSet<QString> set{
        QStringLiteral("p"),   QStringLiteral("br"),         QStringLiteral("div"),  QStringLiteral("span"),
        QStringLiteral("ol"),  QStringLiteral("ul"),         QStringLiteral("li"),   QStringLiteral("strong"),
        QStringLiteral("b"),   QStringLiteral("em"),         QStringLiteral("i"),    QStringLiteral("u"),
        QStringLiteral("s"),   QStringLiteral("strike"),     QStringLiteral("del"),  QStringLiteral("h1"),
        QStringLiteral("h2"),  QStringLiteral("h3"),         QStringLiteral("h4"),   QStringLiteral("h5"),
        QStringLiteral("h6"),  QStringLiteral("blockquote"), QStringLiteral("img"),  QStringLiteral("sub"),
        QStringLiteral("sup"), QStringLiteral("pre"),        QStringLiteral("code"), QStringLiteral("hr")};
    return set;
}

// Style properties that only change how text looks and cannot name a resource.
QString cleanStyle(const QString &style) {
    static const QSet<QString> kept{QStringLiteral("font-weight"),     QStringLiteral("font-style"),
                                    QStringLiteral("text-decoration"), QStringLiteral("text-align"),
                                    QStringLiteral("vertical-align"),  QStringLiteral("white-space")};
    static const QRegularExpression valueShape(QStringLiteral("^[A-Za-z0-9 -]{1,40}$"));
    QStringList out;
    for (const QString &declaration : style.split(QLatin1Char(';'))) {
        const int colon = declaration.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString property = declaration.left(colon).trimmed().toLower();
        const QString value = declaration.mid(colon + 1).trimmed();
        if (kept.contains(property) && valueShape.match(value).hasMatch())
            out << property + QStringLiteral(": ") + value;
    }
    return out.join(QStringLiteral("; "));
}

QString escapeAttribute(const QString &value) {
    return value.toHtmlEscaped();
}

bool isNameChar(QChar c) {
    return c.unicode() < 128 && c.isLetterOrNumber();
}

// The first place at or after a position where a text stands, remembering the last answer: a scan
// whose starting points move forward looks at each character once, however often it asks.
class ForwardFinder {
public:
    // `endTag` asks for an end tag: the text ("</name") must not run on into a longer name.
    ForwardFinder(const QString &haystack, QString needle, bool endTag = false)
        : mHaystack(haystack), mNeedle(std::move(needle)), mEndTag(endTag) {}

    qsizetype from(qsizetype pos) {
        // No occurrence in [mFrom, mAt): the answer holds for every start inside.
        if (mKnown && pos >= mFrom && (mAt < 0 || pos <= mAt))
            return mAt;
        mKnown = true;
        mFrom = pos;
        mAt = pos;
        while ((mAt = mHaystack.indexOf(mNeedle, mAt, Qt::CaseInsensitive)) >= 0) {
            const qsizetype after = mAt + mNeedle.size();
            if (!mEndTag || after >= mHaystack.size() || !isNameChar(mHaystack[after]))
                break;
            mAt = after;
        }
        return mAt;
    }

private:
    const QString &mHaystack;
    QString mNeedle;
    bool mEndTag;
    bool mKnown = false;
    qsizetype mFrom = 0;
    qsizetype mAt = -1;
};

struct Tag {
    QString name;
    bool closing = false;
    bool selfClosing = false;
    QList<QPair<QString, QString>> attributes;
    qsizetype end = 0; // index after '>'
};

// Reads the tag from `at` ('<') to `close`, the first '>' after its name; none when the text there
// is no tag. A quoted value ends at that '>' at the latest: a tag never reaches past it, so reading
// every tag of a text costs one pass over it.
std::optional<Tag> readTag(const QString &html, qsizetype at, ForwardFinder &closeFinder) {
    Tag tag;
    qsizetype i = at + 1;
    const qsizetype n = html.size();
    if (i < n && html[i] == QLatin1Char('/')) {
        tag.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < n && isNameChar(html[i]))
        ++i;
    if (i == nameStart || !html[nameStart].isLetter())
        return std::nullopt;
    const qsizetype close = closeFinder.from(i);
    if (close < 0)
        return std::nullopt;
    tag.name = html.mid(nameStart, i - nameStart).toLower();
    tag.end = close + 1;
    while (i < close) {
        const QChar c = html[i];
        if (c == QLatin1Char('/')) {
            tag.selfClosing = true;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const qsizetype attrStart = i;
        while (i < close && !html[i].isSpace() && html[i] != QLatin1Char('=') && html[i] != QLatin1Char('/'))
            ++i;
        const QString attrName = html.mid(attrStart, i - attrStart).toLower();
        if (attrName.isEmpty()) {
            ++i;
            continue;
        }
        tag.selfClosing = false;
        QString value;
        while (i < close && html[i].isSpace())
            ++i;
        if (i < close && html[i] == QLatin1Char('=')) {
            ++i;
            while (i < close && html[i].isSpace())
                ++i;
            if (i < close && (html[i] == QLatin1Char('"') || html[i] == QLatin1Char('\''))) {
                const QChar quote = html[i];
                qsizetype end = i + 1;
                while (end < close && html[end] != quote)
                    ++end;
                value = html.mid(i + 1, end - i - 1);
                i = std::min(end + 1, close);
            } else {
                const qsizetype valueStart = i;
                while (i < close && !html[i].isSpace())
                    ++i;
                value = html.mid(valueStart, i - valueStart);
            }
        }
        tag.attributes.append({attrName, value});
    }
    return tag;
}

// The number an ordered list's first item takes, when its start attribute names one the
// editor keeps.
std::optional<int> listStartOf(const Tag &tag) {
    for (const auto &[name, value] : tag.attributes)
        if (name == QLatin1String("start")) {
            bool ok = false;
            const int start = value.trimmed().toInt(&ok);
            if (ok && start >= 0 && start <= maxListStart)
                return start;
        }
    return std::nullopt;
}

QString decodeAttribute(const QString &value) {
    // Entities in attribute values: enough for an address or a style to be judged as written.
    return decodeEntities(value);
}

// The tag as kept; `extraStyle` (made by us) joins what its own style keeps.
QString keptTagText(const Tag &tag, const QString &extraStyle = QString()) {
    if (tag.closing)
        return QStringLiteral("</") + tag.name + QLatin1Char('>');
    QString out = QLatin1Char('<') + tag.name;
    QString style;
    for (const auto &[name, rawValue] : tag.attributes) {
        if (name == QLatin1String("style")) {
            style = cleanStyle(decodeAttribute(rawValue));
        } else if (name == QLatin1String("start") && tag.name == QLatin1String("ol")) {
            if (const std::optional<int> start = listStartOf(tag))
                out += QStringLiteral(" start=\"") + QString::number(*start) + QLatin1Char('"');
        } else if (name == QLatin1String("align") && tag.name != QLatin1String("img")) {
            const QString value = rawValue.trimmed().toLower();
            if (value == QLatin1String("left") || value == QLatin1String("right") ||
                value == QLatin1String("center") || value == QLatin1String("justify"))
                out += QStringLiteral(" align=\"") + value + QLatin1Char('"');
        } else if (tag.name == QLatin1String("img") && name == QLatin1String("src")) {
            out += QStringLiteral(" src=\"") + escapeAttribute(decodeAttribute(rawValue).trimmed()) +
                   QLatin1Char('"');
        } else if (tag.name == QLatin1String("img") &&
                   (name == QLatin1String("width") || name == QLatin1String("height"))) {
            bool ok = false;
            const int value = rawValue.trimmed().toInt(&ok);
            if (ok && value > 0 && value <= 4096)
                out += QLatin1Char(' ') + name + QStringLiteral("=\"") + QString::number(value) +
                       QLatin1Char('"');
        }
    }
    if (!extraStyle.isEmpty())
        style = style.isEmpty() ? extraStyle : style + QStringLiteral("; ") + extraStyle;
    if (!style.isEmpty())
        out += QStringLiteral(" style=\"") + escapeAttribute(style) + QLatin1Char('"');
    if (tag.selfClosing)
        out += QLatin1Char('/');
    out += QLatin1Char('>');
    return out;
}

bool imageCarriesData(const Tag &tag) {
    for (const auto &[name, value] : tag.attributes)
        if (name == QLatin1String("src"))
            return decodeAttribute(value).trimmed().startsWith(QLatin1String("data:image/"),
                                                               Qt::CaseInsensitive);
    return false;
}

// Kept elements that sit inside a line of text; every other kept element with content is a block.
bool isInline(const QString &name) {
    static const QSet<QString> set{QStringLiteral("span"), QStringLiteral("strong"), QStringLiteral("b"),
                                   QStringLiteral("em"),   QStringLiteral("i"),      QStringLiteral("u"),
                                   QStringLiteral("s"),    QStringLiteral("strike"), QStringLiteral("del"),
                                   QStringLiteral("sub"),  QStringLiteral("sup"),    QStringLiteral("code")};
    return set.contains(name);
}

bool isVoid(const QString &name) {
    return name == QLatin1String("br") || name == QLatin1String("hr") || name == QLatin1String("img");
}

// One pass over the server's HTML. Every kept element is tracked while it is open, so that the
// nesting stays within maxHtmlDepth, a construct left open ends with the element around it, and
// what is written is balanced.
class Sanitizer {
    struct Open {
        QString name;
        QString startText; // as written
        int items = 0;     // of a list
        int start = 1;     // the number of an ordered list's first item
    };

public:
    explicit Sanitizer(const QString &html)
        : mHtml(html), mTagClose(html, QStringLiteral(">")), mCommentEnd(html, QStringLiteral("-->")) {}

    QString run() {
        mOut.reserve(mHtml.size());
        const qsizetype n = mHtml.size();
        qsizetype i = 0;
        while (i < n) {
            qsizetype lt = mHtml.indexOf(QLatin1Char('<'), i);
            if (lt < 0)
                lt = n;
            appendText(QStringView(mHtml).mid(i, lt - i), lt);
            if (lt >= n)
                break;
            i = markupAt(lt);
        }
        while (!mOpen.empty())
            popOne();
        return mOut;
    }

private:
    // The text from a '<' on; gives where the text goes on.
    qsizetype markupAt(qsizetype i) {
        const qsizetype n = mHtml.size();
        if (QStringView(mHtml).mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype close = mCommentEnd.from(i + 4);
            if (close >= 0)
                return close + 3;
            // An unclosed comment would hide the rest of the section: it is text.
            mOut += QStringLiteral("&lt;");
            return i + 1;
        }
        if (i + 1 < n && (mHtml[i + 1] == QLatin1Char('!') || mHtml[i + 1] == QLatin1Char('?'))) {
            const qsizetype close = mTagClose.from(i);
            if (close >= 0)
                return close + 1;
            mOut += QStringLiteral("&lt;");
            return i + 1;
        }
        const std::optional<Tag> tag = readTag(mHtml, i, mTagClose);
        if (!tag) {
            // A "<" that opens no tag is text.
            mOut += QStringLiteral("&lt;");
            return i + 1;
        }
        if (droppedWithContent().contains(tag->name)) {
            if (tag->closing || tag->selfClosing)
                return tag->end;
            return endOfDropped(*tag);
        }
        if (droppedVoid().contains(tag->name))
            return tag->end;
        if (tag->name == QLatin1String("img")) {
            if (!tag->closing && imageCarriesData(*tag))
                mOut += keptTagText(*tag);
            return tag->end;
        }
        if (tag->name == QLatin1String("tr")) {
            Tag division;
            division.name = QStringLiteral("div");
            division.closing = tag->closing;
            element(division);
            return tag->end;
        }
        if ((tag->name == QLatin1String("td") || tag->name == QLatin1String("th")) && tag->closing) {
            mOut += QLatin1Char(' ');
            return tag->end;
        }
        if (keptTags().contains(tag->name))
            element(*tag);
        // Anything else (links, fonts, tables, unknown names) gives only its text.
        return tag->end;
    }

    // Where the content of a script, style, title or the like ends: at its own end tag; without
    // one before the end of the element around it, there; without either, only the tag goes and
    // what follows is shown.
    qsizetype endOfDropped(const Tag &tag) {
        const qsizetype own = endTag(tag.name).from(tag.end);
        qsizetype around = -1;
        for (const Open &open : mOpen) {
            const qsizetype at = endTag(open.name).from(tag.end);
            if (at >= 0 && (around < 0 || at < around))
                around = at;
        }
        if (own >= 0 && (around < 0 || own < around)) {
            const qsizetype close = mTagClose.from(own);
            return close < 0 ? own : close + 1;
        }
        if (around >= 0)
            return around;
        return tag.end;
    }

    ForwardFinder &endTag(const QString &name) {
        auto it = mEndTags.find(name);
        if (it == mEndTags.end())
            it = mEndTags.emplace(name, ForwardFinder(mHtml, QStringLiteral("</") + name, true)).first;
        return it->second;
    }

    void element(const Tag &tag) {
        if (tag.closing) {
            closeElement(tag.name);
            return;
        }
        if (tag.name == QLatin1String("li") &&
            (leftOut(QStringLiteral("ul")) || leftOut(QStringLiteral("ol")))) {
            // An item of a list whose markup went: its text joins the item it stands in.
            ++mLeftOut[tag.name];
            return;
        }
        if (!isInline(tag.name) && tag.name != QLatin1String("br") && tag.name != QLatin1String("img"))
            impliedEnds(tag.name);
        if (isVoid(tag.name) || tag.selfClosing) {
            mOut += keptTagText(tag);
            return;
        }
        QString extraStyle;
        if (tag.name == QLatin1String("li")) {
            // The document numbers every list from 1: the first item of one that starts elsewhere
            // carries its number through the import (see importHtml).
            const Open *list = countItem();
            if (list && list->name == QLatin1String("ol") && list->items == 1 && list->start != 1)
                extraStyle = QStringLiteral("-qt-user-state: ") + QString::number(list->start);
        }
        const QString text = keptTagText(tag, extraStyle);
        if (int(mOpen.size()) >= maxHtmlDepth) {
            // Deeper than any note needs: the element's text stays, its markup goes.
            ++mLeftOut[tag.name];
            return;
        }
        mOut += text;
        mOpen.push_back({tag.name, text});
        if (tag.name == QLatin1String("ol"))
            mOpen.back().start = listStartOf(tag).value_or(1);
    }

    // Text between tags. A tab inside a line of text is the writer's (a column of values, as office
    // programs write them), and the import would fold it into a blank: it is kept as written. Tabs
    // that only indent the source (after a line break, or between tags) fold as HTML has them.
    // White space that only lays out the source next to the start or end of a block (a line break
    // and an indent before an item) is no text: the document would make it a trailing blank of the
    // item before. A blank without a line break is kept: it may be typed (the writer turns a line
    // break into a tag). `next` is where the markup after the text begins.
    void appendText(QStringView text, qsizetype next) {
        const auto isLineBreak = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
        if (!text.isEmpty() && text.front().isSpace() && !insidePre() && afterBlockEdge()) {
            qsizetype end = 0;
            while (end < text.size() && text[end].isSpace())
                ++end;
            if (std::any_of(text.begin(), text.begin() + end, isLineBreak))
                text = text.mid(end);
        }
        if (!text.isEmpty() && text.back().isSpace() && !insidePre() && blockEdgeAt(next)) {
            qsizetype start = text.size();
            while (start > 0 && text[start - 1].isSpace())
                --start;
            if (std::any_of(text.begin() + start, text.end(), isLineBreak))
                text = text.left(start);
        }
        if (!text.contains(QLatin1Char('\t'))) {
            mOut += text;
            return;
        }
        const bool blank = std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
        if (blank) {
            mOut += text;
            return;
        }
        qsizetype i = 0;
        while (i < text.size()) {
            qsizetype end = i;
            while (end < text.size() && !text[end].isSpace())
                ++end;
            mOut += text.mid(i, end - i);
            i = end;
            bool tab = false;
            bool lineBreak = false;
            while (end < text.size() && text[end].isSpace()) {
                tab = tab || text[end] == QLatin1Char('\t');
                lineBreak = lineBreak || text[end] == QLatin1Char('\n') || text[end] == QLatin1Char('\r');
                ++end;
            }
            const bool kept = tab && !lineBreak;
            if (kept)
                mOut += QLatin1String(keptWhiteSpaceOpen);
            mOut += text.mid(i, end - i);
            if (kept)
                mOut += QLatin1String("</span>");
            i = end;
        }
    }

    static bool isBlock(QStringView name) {
        static const QSet<QString> blocks{
            QStringLiteral("p"),   QStringLiteral("div"), QStringLiteral("li"),
            QStringLiteral("ul"),  QStringLiteral("ol"),  QStringLiteral("h1"),
            QStringLiteral("h2"),  QStringLiteral("h3"),  QStringLiteral("h4"),
            QStringLiteral("h5"),  QStringLiteral("h6"),  QStringLiteral("blockquote"),
            QStringLiteral("pre"), QStringLiteral("tr"),  QStringLiteral("table"),
            QStringLiteral("body")};
        return blocks.contains(name.toString().toLower());
    }
    // The output so far ends with the end of a block, or nothing stands before.
    bool afterBlockEdge() const {
        if (mOut.isEmpty())
            return true;
        if (!mOut.endsWith(QLatin1Char('>')))
            return false;
        const qsizetype open = mOut.lastIndexOf(QLatin1Char('<'));
        if (open < 0 || open + 1 >= mOut.size() || mOut[open + 1] != QLatin1Char('/'))
            return false;
        return isBlock(QStringView(mOut).mid(open + 2, mOut.size() - open - 3));
    }
    // A block's start or end tag stands at `at` (or the text ends there).
    bool blockEdgeAt(qsizetype at) const {
        if (at >= mHtml.size())
            return true;
        qsizetype i = at + 1;
        if (i < mHtml.size() && mHtml[i] == QLatin1Char('/'))
            ++i;
        const qsizetype start = i;
        while (i < mHtml.size() && isNameChar(mHtml[i]))
            ++i;
        return i > start && isBlock(QStringView(mHtml).mid(start, i - start));
    }
    bool insidePre() const {
        return std::any_of(mOpen.cbegin(), mOpen.cend(),
                           [](const Open &open) { return open.name == QLatin1String("pre"); });
    }

    bool leftOut(const QString &name) const {
        const auto it = mLeftOut.find(name);
        return it != mLeftOut.end() && it->second > 0;
    }

    // Qt's document pays for each item of a list with the items before it: a long list goes on as
    // a new list of the same kind. Gives the list the item is counted in, if any.
    const Open *countItem() {
        for (qsizetype k = qsizetype(mOpen.size()) - 1; k >= 0; --k) {
            Open &list = mOpen[size_t(k)];
            if (list.name != QLatin1String("ul") && list.name != QLatin1String("ol"))
                continue;
            if (++list.items <= maxListItems)
                return &list;
            // The new list goes on counting where this one stopped.
            Open again{list.name, list.startText};
            again.start = list.start + maxListItems;
            popTo(k);
            mOut += again.startText;
            mOpen.push_back(again);
            mOpen.back().items = 1;
            return &mOpen.back();
        }
        return nullptr;
    }

    // A block closes an open paragraph, an item the item before it in the same list, as HTML has
    // it; without this, sloppy paragraphs would count as nesting.
    void impliedEnds(const QString &name) {
        const bool item = name == QLatin1String("li");
        for (qsizetype k = qsizetype(mOpen.size()) - 1; k >= 0; --k) {
            const QString &open = mOpen[size_t(k)].name;
            if (open == QLatin1String("p") || (item && open == QLatin1String("li"))) {
                popTo(k);
                return;
            }
            if (item ? (open == QLatin1String("ul") || open == QLatin1String("ol")) : !isInline(open))
                return;
        }
    }

    void closeElement(const QString &name) {
        auto left = mLeftOut.find(name);
        if (left != mLeftOut.end() && left->second > 0) {
            --left->second;
            return;
        }
        for (qsizetype k = qsizetype(mOpen.size()) - 1; k >= 0; --k)
            if (mOpen[size_t(k)].name == name) {
                popTo(k);
                return;
            }
        // An end tag that closes nothing is left out.
    }

    void popTo(qsizetype k) {
        while (qsizetype(mOpen.size()) > k)
            popOne();
    }

    void popOne() {
        mOut += QStringLiteral("</") + mOpen.back().name + QLatin1Char('>');
        mOpen.pop_back();
    }

    const QString &mHtml;
    QString mOut;
    ForwardFinder mTagClose;
    ForwardFinder mCommentEnd;
    std::map<QString, ForwardFinder> mEndTags;
    std::vector<Open> mOpen;
    std::map<QString, int> mLeftOut;
};

} // namespace

std::pair<QString, qsizetype> entityAt(QStringView text, qsizetype i) {
    static const std::pair<QLatin1StringView, QChar> named[] = {
        {QLatin1StringView("amp"), QLatin1Char('&')},   {QLatin1StringView("lt"), QLatin1Char('<')},
        {QLatin1StringView("gt"), QLatin1Char('>')},    {QLatin1StringView("quot"), QLatin1Char('"')},
        {QLatin1StringView("apos"), QLatin1Char('\'')}, {QLatin1StringView("nbsp"), QLatin1Char(' ')},
        {QLatin1StringView("copy"), QChar(0x00A9)},     {QLatin1StringView("reg"), QChar(0x00AE)},
        {QLatin1StringView("deg"), QChar(0x00B0)},      {QLatin1StringView("euro"), QChar(0x20AC)},
    };
    if (i < 0 || i >= text.size() || text[i] != QLatin1Char('&'))
        return {QString(), 0};
    // The longest entity read is "&#x10FFFF;": looking further would make a run of "&" quadratic.
    const qsizetype semi = text.mid(i + 1, 11).indexOf(QLatin1Char(';'));
    if (semi < 0)
        return {QString(), 0};
    const QStringView body = text.mid(i + 1, semi);
    const qsizetype length = semi + 2;
    if (body.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const bool hex =
            body.size() > 1 && (body.at(1) == QLatin1Char('x') || body.at(1) == QLatin1Char('X'));
        const QStringView digits = body.mid(hex ? 2 : 1);
        for (const QChar c : digits)
            if (!(hex ? isxdigit(c.unicode()) && c.unicode() < 128 : c.isDigit() && c.unicode() < 128))
                return {QString(), 0};
        const uint code = digits.toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return {QString(), 0};
        const char32_t point = char32_t(code);
        return {QString::fromUcs4(&point, 1), length};
    }
    for (const auto &[name, character] : named)
        if (body == name)
            return {QString(character), length};
    return {QString(), 0};
}

QString decodeEntities(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            const auto [character, length] = entityAt(text, i);
            if (length > 0) {
                out += character;
                i += length - 1;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QString sanitizeHtml(const QString &html) {
    return Sanitizer(html).run();
}

namespace {
// Set on a document that holds a section's text without its markup.
constexpr char textOnlyProperty[] = "klvrTextOnly";
} // namespace

namespace {

// The numbers the sanitised HTML gave the first items of lists that start elsewhere than 1 go to
// their lists.
void takeListStarts(QTextDocument &document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int state = block.userState();
        if (state < 0)
            continue;
        block.setUserState(-1);
        if (QTextList *list = block.textList(); list && list->item(0) == block)
            setListStart(list, state);
    }
}

// Pictures carried in the markup are long runs of base64 text that every reader of the markup
// walks letter by letter: the import reads the markup with a short stand-in for each one written
// plainly (the sanitiser would keep it as written), and gives each picture its address back.
const QLatin1String standInPrefix("data:image/x-klvr-carried;base64,");
constexpr qsizetype carriedAtLeast = 4096;

struct Carried {
    QString html;          // with the stand-ins
    QStringList addresses; // by the stand-ins' numbers
};

bool plainDataAddress(QStringView value) {
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    if (comma < 0 || !value.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return false;
    const auto plain = [](QChar c, bool head) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '+' ||
               u == '/' || (head ? (u == '-' || u == '.' || u == ';' || u == ':') : u == '=');
    };
    const QStringView head = value.left(comma);
    const QStringView body = value.mid(comma + 1);
    return std::all_of(head.begin(), head.end(), [&](QChar c) { return plain(c, true); }) &&
           std::all_of(body.begin(), body.end(), [&](QChar c) { return plain(c, false); });
}

Carried standInsFor(const QString &html) {
    Carried out;
    if (html.size() < carriedAtLeast || html.contains(standInPrefix, Qt::CaseInsensitive)) {
        out.html = html;
        return out;
    }
    const QLatin1String data("data:image/");
    qsizetype copied = 0;
    for (qsizetype at = html.indexOf(data, 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(data, at + data.size(), Qt::CaseInsensitive)) {
        // Only the quoted value of a src attribute.
        if (at < 5 || (html[at - 1] != QLatin1Char('"') && html[at - 1] != QLatin1Char('\'')) ||
            QStringView(html).mid(at - 5, 4).compare(QLatin1String("src="), Qt::CaseInsensitive) != 0)
            continue;
        const qsizetype end = html.indexOf(html[at - 1], at);
        if (end < 0)
            break;
        const QStringView value = QStringView(html).mid(at, end - at);
        if (value.size() < carriedAtLeast || !plainDataAddress(value))
            continue;
        out.html += QStringView(html).mid(copied, at - copied);
        // The same picture twice is one picture.
        qsizetype n = out.addresses.indexOf(value);
        if (n < 0) {
            n = out.addresses.size();
            out.addresses.append(value.toString());
        }
        out.html += standInPrefix + QString::number(n);
        copied = end;
        at = end - data.size();
    }
    if (out.addresses.isEmpty())
        out.html = html;
    else
        out.html += QStringView(html).mid(copied);
    return out;
}

// The pictures standing in for carried ones, with their addresses; none when a stand-in was read
// as something else than a picture (text that looked like an attribute): the markup must then be
// read as it came.
std::optional<QList<std::pair<QTextFragment, QString>>> standInPictures(const QTextDocument &document,
                                                                        const QStringList &addresses) {
    QList<std::pair<QTextFragment, QString>> found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            if (fragment.text().contains(standInPrefix, Qt::CaseInsensitive))
                return std::nullopt;
            const QString name = fragment.charFormat().toImageFormat().name();
            if (!fragment.charFormat().isImageFormat() || !name.startsWith(standInPrefix))
                continue;
            bool ok = false;
            const int n = name.mid(standInPrefix.size()).toInt(&ok);
            if (!ok || n < 0 || n >= addresses.size())
                return std::nullopt;
            found.append({fragment, addresses[n]});
        }
    return found;
}

// False when the markup must be read as it came (see standInPictures).
bool putBackCarried(QTextDocument &document, const QStringList &addresses) {
    const auto carried = standInPictures(document, addresses);
    if (!carried)
        return false;
    const auto &found = *carried;
    if (found.isEmpty())
        return true;
    // Not an edit: the document is as the markup wrote it.
    const bool modified = document.isModified();
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    // In one block: the pictures are laid out once they all have their addresses.
    cursor.beginEditBlock();
    for (const auto &[fragment, address] : found) {
        QTextImageFormat format = fragment.charFormat().toImageFormat();
        format.setName(address);
        cursor.setPosition(fragment.position());
        cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
    document.setModified(modified);
    return true;
}

} // namespace

void takeNoteDirection(QTextDocument &document) {
    QTextOption option = document.defaultTextOption();
    if (option.textDirection() == noteDirection())
        return;
    option.setTextDirection(noteDirection());
    document.setDefaultTextOption(option);
}

bool importHtml(QTextDocument &document, const QString &html) {
    takeNoteDirection(document);
    if (html.size() > maxHtmlLength) {
        document.setPlainText(htmlToText(html));
        document.setProperty(textOnlyProperty, true);
        return false;
    }
    document.setProperty(textOnlyProperty, false);
    const Carried carried = standInsFor(html);
    QString sanitized = sanitizeHtml(carried.html);
    if (carried.addresses.isEmpty()) {
        document.setHtml(sanitized);
    } else {
        document.setProperty(readingMarkupProperty, true);
        document.setHtml(sanitized);
        document.setProperty(readingMarkupProperty, false);
        if (!putBackCarried(document, carried.addresses)) {
            sanitized = sanitizeHtml(html);
            document.setHtml(sanitized);
        }
    }
    if (sanitized.contains(QLatin1String("-qt-user-state")))
        takeListStarts(document);
    return true;
}

namespace {
// Where a list keeps what the document cannot: the number of its first item, and (for a list
// whose markers we paint ourselves) its kind.
constexpr int listStartProperty = QTextFormat::UserProperty + 0x4b01;
constexpr int listKindProperty = QTextFormat::UserProperty + 0x4b02;
} // namespace

int listStart(const QTextList *list) {
    if (!list || !list->format().hasProperty(listStartProperty))
        return 1;
    return list->format().intProperty(listStartProperty);
}

QTextListFormat::Style listStyle(const QTextList *list) {
    if (!list)
        return QTextListFormat::ListStyleUndefined;
    const QTextListFormat format = list->format();
    if (format.hasProperty(listKindProperty))
        return QTextListFormat::Style(format.intProperty(listKindProperty));
    return format.style();
}

bool isOrdered(const QTextList *list) {
    switch (listStyle(list)) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        return true;
    default:
        return false;
    }
}

bool paintsOwnMarkers(const QTextList *list) {
    return list && list->format().hasProperty(listKindProperty);
}

void setListStart(QTextList *list, int start) {
    if (!list || !isOrdered(list))
        return;
    QTextListFormat format = list->format();
    const QTextListFormat::Style style = listStyle(list);
    if (start == 1) {
        format.clearProperty(listStartProperty);
        format.clearProperty(listKindProperty);
        format.setStyle(style);
    } else {
        format.setProperty(listStartProperty, start);
        format.setProperty(listKindProperty, int(style));
        // The document would paint "1."; our painters number it (see paintListMarkers).
        format.setStyle(QTextListFormat::ListStyleUndefined);
    }
    list->setFormat(format);
}

namespace {

QString alphabetic(int number, bool upper) {
    // Spreadsheet columns: a..z, aa..az, ...
    QString out;
    while (number > 0) {
        --number;
        out.prepend(QChar((upper ? 'A' : 'a') + number % 26));
        number /= 26;
    }
    return out;
}

QString roman(int number, bool upper) {
    if (number <= 0 || number >= 5000)
        return QString::number(number);
    static const std::pair<int, const char *> parts[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    QString out;
    for (const auto &[value, letters] : parts)
        while (number >= value) {
            out += QLatin1String(letters);
            number -= value;
        }
    return upper ? out.toUpper() : out;
}

} // namespace

QString itemMarker(const QTextBlock &block) {
    const QTextList *list = block.textList();
    if (!list)
        return QString();
    const int number = list->itemNumber(block) + listStart(list);
    switch (listStyle(list)) {
    case QTextListFormat::ListDisc:
        return QString(QChar(0x2022));
    case QTextListFormat::ListCircle:
        return QString(QChar(0x25E6));
    case QTextListFormat::ListSquare:
        return QString(QChar(0x25AA));
    case QTextListFormat::ListDecimal:
        return QString::number(number) + QLatin1Char('.');
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
        return alphabetic(number, listStyle(list) == QTextListFormat::ListUpperAlpha) + QLatin1Char('.');
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        return roman(number, listStyle(list) == QTextListFormat::ListUpperRoman) + QLatin1Char('.');
    default:
        return QString();
    }
}

void paintItemMarker(QPainter &painter, const QTextBlock &block, QPointF origin) {
    const QTextLayout *lines = block.layout();
    const QString marker = itemMarker(block);
    if (marker.isEmpty() || !lines || lines->lineCount() == 0)
        return;
    const QTextLine first = lines->lineAt(0);
    // In the face and size of the item's text. A format's font marks as set only what the format
    // itself names, and the painter would fill the rest from the device's default face (another
    // family, 9 points): mark every property as set.
    const QTextBlock::iterator start = block.begin();
    QFont font = start.atEnd() ? block.charFormat().font() : start.fragment().charFormat().font();
    font.setResolveMask(QFont::AllPropertiesResolved);
    painter.save();
    painter.setFont(font);
    const QFontMetricsF metrics(font, painter.device());
    const qreal gap = metrics.horizontalAdvance(QLatin1Char(' '));
    const QRectF text = first.naturalTextRect().translated(origin);
    const qreal baseline = origin.y() + first.y() + first.ascent();
    // Before the text, on the side it begins.
    const qreal x = block.textDirection() == Qt::RightToLeft
                        ? text.right() + gap
                        : text.left() - gap - metrics.horizontalAdvance(marker);
    painter.drawText(QPointF(x, baseline), marker);
    painter.restore();
}

void paintListMarkers(QPainter &painter, const QTextDocument &document, const QRectF &clip) {
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    // From the block at the top of the part painted, as far as its bottom: a repaint of a few
    // lines of a long section looks at those lines.
    const int top = layout->hitTest(QPointF(0, std::max<qreal>(0, clip.top())), Qt::FuzzyHit);
    for (QTextBlock block = top >= 0 ? document.findBlock(top) : document.begin(); block.isValid();
         block = block.next()) {
        if (!block.layout() || block.layout()->lineCount() == 0)
            break;
        const QRectF box = layout->blockBoundingRect(block);
        if (box.top() > clip.bottom())
            break;
        if (paintsOwnMarkers(block.textList()) && box.bottom() >= clip.top())
            paintItemMarker(painter, block, block.layout()->position());
    }
}

namespace {

enum Inline { Strong, Em, Underline, Strike, Sub, Sup };
const char *const inlineTags[] = {"strong", "em", "u", "s", "sub", "sup"};

std::vector<Inline> inlinesOf(const QTextCharFormat &format) {
    std::vector<Inline> out;
    if (format.fontWeight() > QFont::Medium)
        out.push_back(Strong);
    if (format.fontItalic())
        out.push_back(Em);
    if (format.fontUnderline())
        out.push_back(Underline);
    if (format.fontStrikeOut())
        out.push_back(Strike);
    // "10<sup>3</sup>" is a thousand, "103" a hundred and three: the mark is part of the text.
    if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        out.push_back(Sub);
    else if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        out.push_back(Sup);
    return out;
}

QString escapeText(const QString &text) {
    QString out;
    out.reserve(text.size());
    const bool tabs = text.contains(QLatin1Char('\t'));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (tabs && (c == QLatin1Char('\t') || c == QLatin1Char(' '))) {
            // A run of blanks holding a tab goes as written: read back in the ordinary way it would
            // fold into one blank, and a column of values would close up.
            qsizetype end = i;
            while (end < text.size() && (text[end] == QLatin1Char(' ') || text[end] == QLatin1Char('\t')))
                ++end;
            const QStringView run = QStringView(text).mid(i, end - i);
            if (run.contains(QLatin1Char('\t'))) {
                out += QLatin1String(keptWhiteSpaceOpen);
                out += run;
                out += QLatin1String("</span>");
            } else {
                out += run;
            }
            i = end - 1;
            continue;
        }
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case 0x00A0:
            out += QStringLiteral("&nbsp;");
            break;
        case 0x2028: // a line break inside a paragraph
        case '\n':
            out += QStringLiteral("<br>");
            break;
        case 0x2029:
        case QChar::ObjectReplacementCharacter:
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString alignStyle(Qt::Alignment alignment) {
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignHCenter)
        return QStringLiteral("text-align: center");
    if (horizontal & Qt::AlignRight)
        return QStringLiteral("text-align: right");
    if (horizontal & Qt::AlignJustify)
        return QStringLiteral("text-align: justify");
    return {};
}

// The inline content of one block; false when a part of it cannot be written.
bool writeBlockContent(const QTextBlock &block, QString &out, bool heading = false) {
    std::vector<Inline> open;
    const auto closeTo = [&](size_t keep) {
        while (open.size() > keep) {
            out += QStringLiteral("</") + QLatin1String(inlineTags[open.back()]) + QLatin1Char('>');
            open.pop_back();
        }
    };
    bool wroteSomething = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat()) {
            const QString name = format.toImageFormat().name();
            if (!name.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive))
                continue; // an image the document never showed
            closeTo(0);
            for (int k = 0; k < fragment.length(); ++k)
                out += QStringLiteral("<img src=\"") +
                       (plainDataAddress(name) ? name : name.toHtmlEscaped()) +
                       QStringLiteral("\" style=\"max-width: 100%; object-fit: contain\">");
            wroteSomething = true;
            continue;
        }
        std::vector<Inline> wanted = inlinesOf(format);
        // A heading is bold by itself.
        if (heading && !wanted.empty() && wanted.front() == Strong)
            wanted.erase(wanted.begin());
        // Keep the longest run of open tags the fragment still wants, in the order they were opened.
        size_t keep = 0;
        while (keep < open.size() && keep < wanted.size() && open[keep] == wanted[keep])
            ++keep;
        // A tag the fragment wants that sits deeper than where the runs differ must be reopened.
        closeTo(keep);
        for (size_t k = keep; k < wanted.size(); ++k) {
            out += QLatin1Char('<') + QLatin1String(inlineTags[wanted[k]]) + QLatin1Char('>');
            open.push_back(wanted[k]);
        }
        out += escapeText(fragment.text());
        wroteSomething = true;
    }
    closeTo(0);
    if (!wroteSomething || block.text().isEmpty())
        out += QStringLiteral("<br>");
    return true;
}

} // namespace

namespace {

// Characters a reader sees: not blanks, breaks or the places of images.
bool counts(QChar c) {
    return !c.isSpace() && c != QChar::ObjectReplacementCharacter && c != QChar(0x2028) && c != QChar(0x2029);
}

// The characters a reader sees in HTML the writer made: outside tags, an entity as one character.
qsizetype writtenCharacters(QStringView html) {
    qsizetype count = 0;
    bool inTag = false;
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html[i];
        if (inTag) {
            inTag = c != QLatin1Char('>');
        } else if (c == QLatin1Char('<')) {
            inTag = true;
        } else if (c == QLatin1Char('&')) {
            const auto [character, length] = entityAt(html, i);
            if (length > 0) {
                count += counts(character.at(0)) ? 1 : 0;
                i += length - 1;
            } else {
                ++count;
            }
        } else if (counts(c)) {
            ++count;
        }
    }
    return count;
}

} // namespace

std::optional<QString> toHtml(const QTextDocument &document) {
    if (document.property(textOnlyProperty).toBool())
        return std::nullopt;
    QString out;
    qsizetype shown = 0;
    struct OpenList {
        const QTextList *list;
        int indent;
    };
    std::vector<OpenList> lists;
    const auto closeList = [&] {
        out += QStringLiteral("</li>");
        out += isOrdered(lists.back().list) ? QStringLiteral("</ol>") : QStringLiteral("</ul>");
        lists.pop_back();
    };
    bool hasContent = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (const QChar c : text)
            if (counts(c))
                ++shown;
        hasContent = hasContent || shown > 0;
        const QTextBlockFormat format = block.blockFormat();
        if (const QTextList *list = block.textList()) {
            const int indent = std::max(1, list->format().indent());
            while (!lists.empty() && (lists.back().indent > indent ||
                                      (lists.back().indent == indent && lists.back().list != list)))
                closeList();
            if (lists.empty() || lists.back().indent < indent) {
                const int start = listStart(list);
                out += !isOrdered(list) ? QStringLiteral("<ul>")
                       : start == 1     ? QStringLiteral("<ol>")
                                        : QStringLiteral("<ol start=\"%1\">").arg(start);
                lists.push_back({list, indent});
            } else {
                out += QStringLiteral("</li>");
            }
            out += QStringLiteral("<li>");
            if (!writeBlockContent(block, out))
                return std::nullopt;
            continue;
        }
        while (!lists.empty())
            closeList();
        // The document's own last empty block ends every QTextDocument; it is no paragraph.
        if (!block.next().isValid() && text.isEmpty() && block != document.begin())
            break;
        const int heading = format.headingLevel();
        const QString style = alignStyle(format.alignment());
        const QString styleAttribute =
            style.isEmpty() ? QString() : QStringLiteral(" style=\"") + style + QLatin1Char('"');
        if (format.property(QTextFormat::BlockQuoteLevel).toInt() > 0) {
            out += QStringLiteral("<blockquote style=\"border-left: 4px solid #ccc; padding-left: 16px\">");
            if (!writeBlockContent(block, out))
                return std::nullopt;
            out += QStringLiteral("</blockquote>");
        } else if (heading >= 1 && heading <= 6) {
            const QString name = QStringLiteral("h") + QString::number(heading);
            out += QLatin1Char('<') + name + styleAttribute + QLatin1Char('>');
            if (!writeBlockContent(block, out, true))
                return std::nullopt;
            out += QStringLiteral("</") + name + QLatin1Char('>');
        } else {
            out += QStringLiteral("<p") + styleAttribute + QLatin1Char('>');
            if (!writeBlockContent(block, out))
                return std::nullopt;
            out += QStringLiteral("</p>");
        }
    }
    while (!lists.empty())
        closeList();
    // A writing with less text than the document shows is not handed on: a save would erase the
    // difference on the server.
    if (writtenCharacters(out) < shown)
        return std::nullopt;
    if (!hasContent && document.isEmpty())
        return QString();
    return out;
}

Json toDelta(const QTextDocument &document) {
    Json ops = Json::array();
    const auto push = [&ops](Json insert, Json attributes) {
        Json op = Json::object();
        // Plain text runs join up, as a delta does.
        if (insert.is_string() && attributes.empty() && !ops.empty() && ops.back()["insert"].is_string() &&
            !ops.back().contains("attributes")) {
            ops.back()["insert"] = ops.back()["insert"].get<std::string>() + insert.get<std::string>();
            return;
        }
        op["insert"] = std::move(insert);
        if (!attributes.empty())
            op["attributes"] = std::move(attributes);
        ops.push_back(std::move(op));
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                Json image = Json::object();
                image["image"] = format.toImageFormat().name().toStdString();
                push(std::move(image), Json::object());
                continue;
            }
            Json attributes = Json::object();
            for (const Inline kind : inlinesOf(format)) {
                static const char *const names[] = {"bold", "italic", "underline", "strike"};
                if (kind == Sub || kind == Sup)
                    attributes["script"] = kind == Sub ? "sub" : "super";
                else
                    attributes[names[kind]] = true;
            }
            QString text = fragment.text();
            text.replace(QChar(0x2028), QLatin1Char('\n'));
            push(text.toStdString(), std::move(attributes));
        }
        Json attributes = Json::object();
        const QTextBlockFormat format = block.blockFormat();
        if (const QTextList *list = block.textList()) {
            attributes["list"] = isOrdered(list) ? "ordered" : "bullet";
            if (list->format().indent() > 1)
                attributes["indent"] = list->format().indent() - 1;
        }
        if (format.headingLevel() > 0)
            attributes["header"] = format.headingLevel();
        if (format.property(QTextFormat::BlockQuoteLevel).toInt() > 0)
            attributes["blockquote"] = true;
        const QString align = alignStyle(format.alignment());
        if (!align.isEmpty())
            attributes["align"] = align.mid(QStringLiteral("text-align: ").size()).toStdString();
        push(std::string("\n"), std::move(attributes));
    }
    return ops;
}

QString deltaJson(const QTextDocument &document) {
    return QString::fromStdString(toDelta(document).dump());
}

namespace {

// The text with every "<...>" replaced by what `replacement` gives for the inside of the tag, as
// the pattern "<[^>]*>" finds them, in one pass.
template <class Replacement> QString replaceTagMarks(QStringView text, Replacement replacement) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype lt = text.indexOf(QLatin1Char('<'), i);
        const qsizetype gt = lt < 0 ? -1 : text.indexOf(QLatin1Char('>'), lt + 1);
        // Without a '>' after it, no '<' further on closes either.
        if (gt < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, lt - i);
        out += replacement(text.mid(lt + 1, gt - lt - 1));
        i = gt + 1;
    }
    return out;
}

bool isWordChar(QChar c) {
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
}

// "<br ...>" or "</p>", "</li>", "</div>" (blanks before the '>' allowed): the inside of the tag.
bool endsALine(QStringView inside) {
    if (inside.startsWith(QLatin1String("br"), Qt::CaseInsensitive))
        return inside.size() == 2 || !isWordChar(inside[2]);
    if (!inside.startsWith(QLatin1Char('/')))
        return false;
    QStringView name = inside.mid(1);
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    return name.compare(QLatin1String("p"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("li"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("div"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString removeTagMarks(QStringView text) {
    return replaceTagMarks(text, [](QStringView) { return QString(); });
}

QString htmlToText(QStringView html) {
    const QString text = replaceTagMarks(
        html, [](QStringView inside) { return endsALine(inside) ? QStringLiteral("\n") : QString(); });
    return decodeEntities(text).trimmed();
}

QString readableText(const QTextDocument &document) {
    QString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            out += QLatin1Char('\n');
        if (const QTextList *list = block.textList()) {
            const int level = std::max(1, list->format().indent());
            out += QString(2 * (level - 1), QLatin1Char(' '));
            out += isOrdered(list) ? itemMarker(block) + QLatin1Char(' ') : QStringLiteral("\u2022 ");
        }
        for (const QChar c : block.text()) {
            if (c == QChar(0x2028))
                out += QLatin1Char('\n');
            else if (c == QChar(0x00A0))
                out += QLatin1Char(' ');
            else if (c != QChar::ObjectReplacementCharacter)
                out += c;
        }
    }
    while (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

QString readableText(const QString &html) {
    SafeTextDocument document;
    QString withBreaks = html;
    withBreaks.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    importHtml(document, withBreaks);
    return readableText(document);
}

QString stripHtmlTags(const QString &text) {
    QString out = removeTagMarks(text);
    static const std::pair<const char *, const char *> entities[] = {
        {"&nbsp;", " "}, {"&amp;", "&"},  {"&lt;", "<"},  {"&gt;", ">"},  {"&quot;", "\""}, {"&#39;", "'"},
        {"&apos;", "'"}, {"&copy;", "©"}, {"&reg;", "®"}, {"&deg;", "°"}, {"&euro;", "€"}};
    for (const auto &[entity, character] : entities)
        out.replace(QString::fromUtf8(entity), QString::fromUtf8(character));
    return out.trimmed();
}

QString plainText(const QTextDocument &document) {
    return document.toPlainText();
}

QString textBefore(const QTextDocument &document, int offset) {
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    cursor.setPosition(std::clamp(offset, 0, document.characterCount() - 1), QTextCursor::KeepAnchor);
    return cursor.selection().toPlainText();
}

TextTail tailBefore(const QTextDocument &document, int offset, int window) {
    auto *doc = const_cast<QTextDocument *>(&document);
    const int end = std::clamp(offset, 0, document.characterCount() - 1);
    int from = std::max(0, end - window);
    // Only the blanks at the start of the document are read: the first other character ends it.
    bool blank = true;
    for (QTextBlock block = document.begin(); blank && block.isValid() && block.position() < from;
         block = block.next()) {
        const QString text = block.text();
        const int upTo = std::min<int>(int(text.size()), from - block.position());
        for (int i = 0; i < upTo; ++i)
            if (!text.at(i).isSpace()) {
                blank = false;
                break;
            }
    }
    // Blanks alone before the window are read with it, so that a section holding only a short
    // form sees the whole text.
    if (blank)
        from = 0;
    QTextCursor cursor(doc);
    cursor.setPosition(from);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    TextTail tail{cursor.selection().toPlainText(), from};
    if (from > 0) {
        tail.text.prepend(QChar(0x0001));
        tail.start = from - 1;
    }
    return tail;
}

int plainLength(const QTextDocument &document) {
    return std::max(0, document.characterCount() - 1);
}

int caretOffset(const QTextCursor &cursor) {
    return cursor.position();
}

QTextCursor cursorAt(QTextDocument &document, int offset) {
    QTextCursor cursor(&document);
    cursor.setPosition(std::clamp(offset, 0, document.characterCount() - 1));
    return cursor;
}

namespace {

// The two offsets in order, each clamped to the document.
std::pair<int, int> clampedRange(const QTextDocument &document, int from, int to) {
    const int last = document.characterCount() - 1;
    return {std::clamp(std::min(from, to), 0, last), std::clamp(std::max(from, to), 0, last)};
}

} // namespace

int replaceRange(QTextDocument &document, int from, int to, const QString &text) {
    const auto [start, end] = clampedRange(document, from, to);
    QTextCursor cursor(&document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    return cursor.position();
}

int replaceRangeAsTyped(QTextDocument &document, int from, int to, const QString &text) {
    const auto [start, end] = clampedRange(document, from, to);
    QTextCursor cursor(&document);
    cursor.setPosition(start);
    QTextCharFormat format = cursor.charFormat();
    if (end > start && document.characterAt(start) != QChar::ParagraphSeparator) {
        // A cursor just after a character has that character's format.
        QTextCursor first(&document);
        first.setPosition(start + 1);
        format = first.charFormat();
    }
    if (format.isImageFormat())
        format = QTextCharFormat();
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(text, format);
    return cursor.position();
}

namespace {

// Removes every picture the document cannot show (its address undecodable, too large, or no
// picture at all): the document would show a broken mark and a save would still send it.
void dropHiddenImages(QTextDocument &document) {
    QList<std::pair<int, int>> hidden;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            const QString name = fragment.charFormat().toImageFormat().name();
            if (document.resource(QTextDocument::ImageResource, QUrl(name)).isNull())
                hidden.append({fragment.position(), fragment.length()});
        }
    QTextCursor cursor(&document);
    for (auto it = hidden.crbegin(); it != hidden.crend(); ++it) {
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

// The character format a heading of that level gives its text when read, as the importer sets
// it; none for a plain paragraph.
const QTextCharFormat &headingLook(int level) {
    static const std::array<QTextCharFormat, 7> looks = [] {
        std::array<QTextCharFormat, 7> out;
        for (int n = 1; n <= 6; ++n) {
            QTextDocument document;
            document.setHtml(QStringLiteral("<h%1>x</h%1>").arg(n));
            QTextCursor cursor(&document);
            cursor.setPosition(1);
            const QTextCharFormat read = cursor.charFormat();
            for (const int property : {int(QTextFormat::FontSizeAdjustment), int(QTextFormat::FontWeight),
                                       int(QTextFormat::FontPointSize), int(QTextFormat::FontPixelSize)})
                if (read.hasProperty(property))
                    out[size_t(n)].setProperty(property, read.property(property));
        }
        return out;
    }();
    return looks[size_t(std::clamp(level, 0, 6))];
}

} // namespace

std::optional<QString> pastableHtml(const QString &html) {
    SafeTextDocument scratch;
    if (!importHtml(scratch, html))
        return std::nullopt;
    dropHiddenImages(scratch);
    return toHtml(scratch);
}

namespace {

std::optional<Pasted> pastableWith(const QString &html, bool standIns) {
    // The pictures carried in the markup are read once, and decoded once; the markup goes through
    // the import, the writer and the import again with their stand-ins.
    if (html.size() > maxHtmlLength)
        return std::nullopt;
    const Carried carried = standIns ? standInsFor(html) : Carried{html, {}};
    SafeTextDocument scratch;
    QList<QImage> decoded;
    for (qsizetype n = 0; n < carried.addresses.size(); ++n) {
        decoded.append(addressImage(carried.addresses[n]));
        if (!decoded.back().isNull())
            scratch.addResource(QTextDocument::ImageResource, QUrl(standInPrefix + QString::number(n)),
                                decoded.back());
    }
    if (!importHtml(scratch, carried.html))
        return std::nullopt;
    if (!carried.addresses.isEmpty() && !standInPictures(scratch, carried.addresses))
        return pastableWith(html, false);
    dropHiddenImages(scratch);
    const std::optional<QString> written = toHtml(scratch);
    if (!written)
        return std::nullopt;
    // What the save writes, read as the note reads it (list starts and all).
    SafeTextDocument again;
    importHtml(again, *written);
    if (!carried.addresses.isEmpty())
        putBackCarried(again, carried.addresses);
    Pasted out;
    // The pictures are decoded already: the editor need not decode them again.
    for (QTextBlock block = again.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid() && it.fragment().charFormat().isImageFormat()) {
                const QString name = it.fragment().charFormat().toImageFormat().name();
                if (std::any_of(out.pictures.cbegin(), out.pictures.cend(),
                                [&name](const auto &known) { return known.first == name; }))
                    continue;
                const qsizetype n = carried.addresses.indexOf(name);
                out.pictures.append(
                    {name, n >= 0
                               ? decoded[n]
                               : scratch.resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>()});
            }
    QTextCursor all(&again);
    all.select(QTextCursor::Document);
    out.fragment = QTextDocumentFragment(all);
    out.firstBlock = again.begin().blockFormat();
    out.lastBlock = again.lastBlock().blockFormat();
    out.blocks = again.blockCount();
    return out;
}

} // namespace

std::optional<Pasted> pastable(const QString &html) {
    return pastableWith(html, true);
}

void fitToBlocks(QTextDocument &document, int from, int to) {
    const auto [start, end] = clampedRange(document, from, to);
    if (start == end)
        return;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        const QTextCharFormat &look = headingLook(level >= 1 && level <= 6 ? level : 0);
        QList<std::tuple<int, int, QTextCharFormat>> changes;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.charFormat().isImageFormat())
                continue;
            const int a = std::max(start, fragment.position());
            const int b = std::min(end, fragment.position() + fragment.length());
            if (a >= b)
                continue;
            QTextCharFormat format = fragment.charFormat();
            for (const int property : {int(QTextFormat::FontSizeAdjustment), int(QTextFormat::FontPointSize),
                                       int(QTextFormat::FontPixelSize)})
                format.clearProperty(property);
            if (level >= 1 && level <= 6) {
                format.clearProperty(QTextFormat::FontWeight);
                format.merge(look);
            }
            if (format != fragment.charFormat())
                changes.append({a, b, format});
        }
        for (const auto &[a, b, format] : changes) {
            cursor.setPosition(a);
            cursor.setPosition(b, QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
    cursor.endEditBlock();
}

} // namespace rich_text
