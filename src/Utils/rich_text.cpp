/*
 * Converts note text between HTML and QTextDocument, and works on such a document by character
 * offset. On the way in, sanitizeHtml scans the markup once from left to right, rewriting or
 * dropping each tag by fixed lists, and importHtml hands the result to setHtml; a SafeTextDocument
 * then takes its images from dataImage alone. On the way out, toHtml and toDelta both walk the
 * blocks and their fragments and share inlinesOf, isOrdered and alignStyle, so the two formats
 * agree on what is bold, ordered or aligned. toHtml finally checks its own output with
 * stripHtmlTags. Nothing is kept between calls except constant tables and patterns.
 */
#include "Utils/rich_text.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextList>

#include <algorithm>
#include <vector>

namespace rich_text {

// Decodes the picture held inside a data: address and touches neither disk nor network. An address
// that is refused or cannot be decoded gives an invalid QVariant, which loadResource passes on as
// no resource.
QVariant dataImage(const QUrl &name) {
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
        return {};
    // The fully encoded form is plain ASCII, so the toLatin1 below loses nothing.
    const QString text = name.toString(QUrl::FullyEncoded);
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    // Only the part before the comma is lower-cased, because base64 is case-sensitive.
    // "data:image/PNG;base64,iVBO" gives the head "data:image/png;base64" and leaves "iVBO" as it
    // was.
    const QString head = text.left(comma).toLower();
    if (!head.startsWith(QLatin1String("data:image/")) || !head.endsWith(QLatin1String(";base64")))
        return {};
    // Percent-encoding has to come off first: padding may arrive as "%3D" and must be "=" again
    // before the base64 is read.
    const QByteArray bytes =
        QByteArray::fromBase64(QByteArray::fromPercentEncoding(text.mid(comma + 1).toLatin1()));
    QImage image;
    // No format is passed, so the decoder goes by the bytes and not by the type named in the
    // address.
    if (!image.loadFromData(bytes))
        return {};
    return image;
}

QVariant SafeTextDocument::loadResource(int type, const QUrl &name) {
    // The base class would read local files and ask the parent editor; a note is never allowed to.
    if (type == QTextDocument::ImageResource)
        return dataImage(name);
    // Style sheets and other kinds of resource get an invalid variant too, which leaves embedded
    // images as the one thing an address can bring in.
    return {};
}

namespace {

// Elements whose content is not text for the reader, or which fetch or run something.
const QSet<QString> &droppedWithContent() {
    // Names must be lower case, as readTag delivers them. An element listed here needs an end tag:
    // sanitizeHtml skips up to it, and to the end of the input when there is none.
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
    // These stay apart from the set above because they have no end tag; listed there, a single
    // "<meta>" would swallow all the text after it.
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
    // Rebuilds the style from the declarations that pass both tests and drops the others. "color:
    // red; Font-Weight: 700" comes out as "font-weight: 700", and an empty result tells
    // keptTagText to write no style at all.
    static const QSet<QString> kept{QStringLiteral("font-weight"), QStringLiteral("font-style"),
                                    QStringLiteral("text-decoration"), QStringLiteral("text-align")};
    // Without brackets, quotes, colons or slashes a value cannot spell url(...) or break out of
    // its attribute. The anchors make the whole value match, at most 40 characters of it.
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
    // Double quotes are escaped along with the angle brackets and "&", so the result must be
    // placed between double quotes, as keptTagText does.
    QString out = value.toHtmlEscaped();
    return out;
}

// One tag as readTag found it. The tag name and attribute names are lower-cased, while attribute
// values stay raw with their entities undecoded, so they need decodeAttribute before an address or
// style is judged.
struct Tag {
    QString name;
    bool closing = false;
    bool selfClosing = false;
    QList<QPair<QString, QString>> attributes;
    int end = 0; // index after '>'
};

// Reads the tag starting at `at` ('<'); none when the text there is no tag.
std::optional<Tag> readTag(const QString &html, int at) {
    Tag tag;
    int i = at + 1;
    const int n = int(html.size());
    if (i < n && html[i] == QLatin1Char('/')) {
        tag.closing = true;
        ++i;
    }
    const int nameStart = i;
    while (i < n && (html[i].isLetterOrNumber() && html[i].unicode() < 128))
        ++i;
    // A name must begin with an ASCII letter. The "<" in "a < b" or "<3" therefore yields no tag,
    // and sanitizeHtml writes it as text.
    if (i == nameStart || !html[nameStart].isLetter())
        return std::nullopt;
    tag.name = html.mid(nameStart, i - nameStart).toLower();
    while (i < n) {
        const QChar c = html[i];
        if (c == QLatin1Char('>')) {
            tag.end = i + 1;
            return tag;
        }
        // A slash counts as self-closing only if no attribute follows it, since reading an
        // attribute resets the flag below.
        if (c == QLatin1Char('/')) {
            tag.selfClosing = true;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const int attrStart = i;
        while (i < n && !html[i].isSpace() && html[i] != QLatin1Char('=') && html[i] != QLatin1Char('>') &&
               html[i] != QLatin1Char('/'))
            ++i;
        const QString attrName = html.mid(attrStart, i - attrStart).toLower();
        // The name is empty when a stray "=" stands where an attribute should start. Stepping over
        // it is what keeps the loop moving forward.
        if (attrName.isEmpty()) {
            ++i;
            continue;
        }
        tag.selfClosing = false;
        QString value;
        while (i < n && html[i].isSpace())
            ++i;
        if (i < n && html[i] == QLatin1Char('=')) {
            ++i;
            while (i < n && html[i].isSpace())
                ++i;
            if (i < n && (html[i] == QLatin1Char('"') || html[i] == QLatin1Char('\''))) {
                // A quoted value runs to the same quote character, so a ">" inside it does not end
                // the tag. If the quote is never closed, the whole thing is no tag.
                const QChar quote = html[i];
                const int close = int(html.indexOf(quote, i + 1));
                if (close < 0)
                    return std::nullopt;
                value = html.mid(i + 1, close - i - 1);
                i = close + 1;
            } else {
                // An unquoted value ends at a space or ">" but not at "/", so addresses stay
                // whole: in "src=a/b>" the value is "a/b".
                const int valueStart = i;
                while (i < n && !html[i].isSpace() && html[i] != QLatin1Char('>'))
                    ++i;
                value = html.mid(valueStart, i - valueStart);
            }
        }
        tag.attributes.append({attrName, value});
    }
    // The text ended before a ">" was found, so the caller treats the "<" as an ordinary
    // character.
    return std::nullopt;
}

QString decodeAttribute(const QString &value) {
    // Entities in attribute values: enough for an address or a style to be judged as written.
    QTextDocument probe;
    // Escaping everything and then restoring "&" leaves entities active while angle brackets and
    // quotes remain text, so the probe document sees no tag from the value. For example "a&amp;b"
    // becomes "a&amp;amp;b", then "a&amp;b" again, and reads back as "a&b".
    probe.setHtml(QStringLiteral("<p>") +
                  value.toHtmlEscaped().replace(QStringLiteral("&amp;"), QStringLiteral("&")) +
                  QStringLiteral("</p>"));
    return probe.toPlainText();
}

// Builds the tag anew instead of copying it, so an attribute without a branch here disappears. '<p
// onclick="x" style="color:red;text-align:center">' becomes '<p style="text-align: center">'.
QString keptTagText(const Tag &tag) {
    if (tag.closing)
        return QStringLiteral("</") + tag.name + QLatin1Char('>');
    QString out = QLatin1Char('<') + tag.name;
    for (const auto &[name, rawValue] : tag.attributes) {
        if (name == QLatin1String("style")) {
            // Decoding comes before cleaning, so that a property spelt with entities is judged by
            // what it means; the cleaned text is then escaped again for the attribute.
            const QString style = cleanStyle(decodeAttribute(rawValue));
            if (!style.isEmpty())
                out += QStringLiteral(" style=\"") + escapeAttribute(style) + QLatin1Char('"');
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
            // Only whole numbers from 1 to 4096 are kept. "50%" fails the conversion and the
            // attribute is left out, so the picture falls back to its own size in that direction.
            const int value = rawValue.trimmed().toInt(&ok);
            if (ok && value > 0 && value <= 4096)
                out += QLatin1Char(' ') + name + QStringLiteral("=\"") + QString::number(value) +
                       QLatin1Char('"');
        }
    }
    if (tag.selfClosing)
        out += QLatin1Char('/');
    out += QLatin1Char('>');
    return out;
}

// The address is decoded and trimmed first, so entities or leading spaces do not hide its scheme.
// An image without a src carries no data and is dropped by sanitizeHtml.
bool imageCarriesData(const Tag &tag) {
    for (const auto &[name, value] : tag.attributes)
        if (name == QLatin1String("src"))
            return decodeAttribute(value).trimmed().startsWith(QLatin1String("data:image/"),
                                                               Qt::CaseInsensitive);
    return false;
}

} // namespace

// Each branch of the loop moves i forward, either by one character or past a whole construct, so
// the scan ends on broken markup too. Text outside tags is copied unchanged, entities included.
QString sanitizeHtml(const QString &html) {
    QString out;
    out.reserve(html.size());
    const int n = int(html.size());
    int i = 0;
    while (i < n) {
        const QChar c = html[i];
        if (c != QLatin1Char('<')) {
            out += c;
            ++i;
            continue;
        }
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            const int close = int(html.indexOf(QStringLiteral("-->"), i + 4));
            // A comment that is never closed takes the rest of the input with it; otherwise the
            // scan resumes right after its three closing characters.
            i = close < 0 ? n : close + 3;
            continue;
        }
        // Doctypes, CDATA openings and processing instructions are skipped up to the next ">".
        if (i + 1 < n && (html[i + 1] == QLatin1Char('!') || html[i + 1] == QLatin1Char('?'))) {
            const int close = int(html.indexOf(QLatin1Char('>'), i));
            i = close < 0 ? n : close + 1;
            continue;
        }
        const std::optional<Tag> tag = readTag(html, i);
        if (!tag) {
            // A "<" that opens no tag is text.
            out += QStringLiteral("&lt;");
            ++i;
            continue;
        }
        i = tag->end;
        if (droppedWithContent().contains(tag->name)) {
            // A stray end tag or a self-closed element has no content to skip, so only the tag
            // itself goes.
            if (tag->closing || tag->selfClosing)
                continue;
            // Skip to the matching end tag; without one, the rest is not shown.
            const QRegularExpression endTag(QStringLiteral("</%1\\s*>").arg(tag->name),
                                            QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch match = endTag.match(html, i);
            i = match.hasMatch() ? int(match.capturedEnd()) : n;
            continue;
        }
        if (droppedVoid().contains(tag->name))
            continue;
        // Images are settled before the general list: one that points to a file or a server
        // vanishes here, and one that carries its own data goes on through keptTagText.
        if (tag->name == QLatin1String("img")) {
            if (!tag->closing && imageCarriesData(*tag))
                out += keptTagText(*tag);
            continue;
        }
        // Table rows become lines and cell ends become spaces, which keeps cells from running
        // together. "<tr><td>a</td><td>b</td></tr>" gives "<div>a b </div>".
        if (tag->name == QLatin1String("tr")) {
            out += tag->closing ? QStringLiteral("</div>") : QStringLiteral("<div>");
            continue;
        }
        if ((tag->name == QLatin1String("td") || tag->name == QLatin1String("th")) && tag->closing) {
            out += QLatin1Char(' ');
            continue;
        }
        if (keptTags().contains(tag->name))
            out += keptTagText(*tag);
        // Anything else (links, fonts, tables, unknown names) gives only its text.
    }
    return out;
}

// Replaces the whole content of the document. What an address in the result may load is still
// decided by the document's own loadResource.
void importHtml(QTextDocument &document, const QString &html) {
    document.setHtml(sanitizeHtml(html));
}

namespace {

// The values index inlineTags here and the names array in toDelta, so all three must keep the same
// order. It is also the nesting order of the tags, outermost first.
enum Inline { Strong, Em, Underline, Strike };
const char *const inlineTags[] = {"strong", "em", "u", "s"};

// Lists the styles of a format in enum order, which writeBlockContent relies on when it compares
// runs and looks for Strong at the front. DemiBold and heavier count as strong, Medium does not.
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
    return out;
}

QString escapeText(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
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
        // Written as an entity so that the no-break space stays visible in the markup and
        // stripHtmlTags can turn it into a plain space.
        case 0x00A0:
            out += QStringLiteral("&nbsp;");
            break;
        case 0x2028: // a line break inside a paragraph
        case '\n':
            out += QStringLiteral("<br>");
            break;
        // Paragraph ends are expressed by the block tags and images by their own tags, so their
        // placeholder characters must not reach the text.
        case 0x2029:
        case QChar::ObjectReplacementCharacter:
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Returns an empty string for left or unset alignment, which callers take as nothing to write.
// toDelta cuts off the "text-align: " prefix, so each result must start with exactly that.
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
    // The tags now open, outermost first. Closing only from the top keeps the nesting valid:
    // strong "a", strong and em "b", em "c" come out as "<strong>a<em>b</em></strong><em>c</em>".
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
            // The picture stands outside any inline tag; text after it reopens what it wants,
            // because nothing is left open.
            closeTo(0);
            // Identical pictures in a row share one fragment with one placeholder character each,
            // so the fragment's length is the number of images to write.
            for (int k = 0; k < fragment.length(); ++k)
                out += QStringLiteral("<img src=\"") + name.toHtmlEscaped() +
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
    // An empty paragraph would collapse when shown, so it gets a line break. This also covers a
    // block whose only images were skipped above.
    if (!wroteSomething || block.text().isEmpty())
        out += QStringLiteral("<br>");
    return true;
}

// Numbers, letters and Roman numerals all count as ordered; discs, circles, squares and undefined
// styles count as bullets.
bool isOrdered(const QTextList *list) {
    switch (list->format().style()) {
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

} // namespace

// Returns an empty string for an empty document and no value when the writing failed, so callers
// must tell the two apart.
std::optional<QString> toHtml(const QTextDocument &document) {
    QString out;
    struct OpenList {
        const QTextList *list;
        int indent;
    };
    // The lists now open, outermost first, with strictly growing indents. Each has its last "<li>"
    // still open, so that a deeper list lands inside the item before it.
    std::vector<OpenList> lists;
    const auto closeList = [&] {
        out += QStringLiteral("</li>");
        out += isOrdered(lists.back().list) ? QStringLiteral("</ol>") : QStringLiteral("</ul>");
        lists.pop_back();
    };
    // Set by any character that is neither a space nor an image placeholder, so a document of
    // pictures alone does not count as having text in the check at the end.
    bool hasContent = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (const QChar c : text)
            if (!c.isSpace() && c != QChar::ObjectReplacementCharacter)
                hasContent = true;
        const QTextBlockFormat format = block.blockFormat();
        if (const QTextList *list = block.textList()) {
            const int indent = std::max(1, list->format().indent());
            // Closes deeper lists, and a different list at the same depth. Items A, B, C with
            // indents 1, 2, 1, A and C sharing a bullet list, give
            // "<ul><li>A<ul><li>B</li></ul></li><li>C</li></ul>".
            while (!lists.empty() && (lists.back().indent > indent ||
                                      (lists.back().indent == indent && lists.back().list != list)))
                closeList();
            if (lists.empty() || lists.back().indent < indent) {
                out += isOrdered(list) ? QStringLiteral("<ol>") : QStringLiteral("<ul>");
                lists.push_back({list, indent});
            } else {
                // The same list goes on, so only the previous item is closed before the next one
                // opens.
                out += QStringLiteral("</li>");
            }
            out += QStringLiteral("<li>");
            if (!writeBlockContent(block, out))
                return std::nullopt;
            continue;
        }
        // A block outside any list ends every open list, and this has to happen before its own tag
        // is written.
        while (!lists.empty())
            closeList();
        // The document's own last empty block ends every QTextDocument; it is no paragraph.
        if (!block.next().isValid() && text.isEmpty() && block != document.begin())
            break;
        const int heading = format.headingLevel();
        const QString style = alignStyle(format.alignment());
        const QString styleAttribute =
            style.isEmpty() ? QString() : QStringLiteral(" style=\"") + style + QLatin1Char('"');
        // Tested before the heading level, so a block that is both is written as a quote.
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
    // A document that ends inside a list still has its items and lists open here.
    while (!lists.empty())
        closeList();
    // A document with text whose writing came out without any is not handed on as written.
    if (hasContent && stripHtmlTags(out).isEmpty())
        return std::nullopt;
    // Without this an empty document would be handed on as a paragraph holding a line break. One
    // with only spaces or pictures is not empty and is returned as written.
    if (!hasContent && document.isEmpty())
        return QString();
    return out;
}

// Each block gives its text runs and then a "\n" that carries the block's attributes. A bold
// "world" after a plain "Hello " yields the inserts "Hello ", "world" with bold, and "\n".
Json toDelta(const QTextDocument &document) {
    Json ops = Json::array();
    const auto push = [&ops](Json insert, Json attributes) {
        Json op = Json::object();
        // Plain text runs join up, as a delta does.
        if (insert.is_string() && attributes.empty() && !ops.empty() && ops.back()["insert"].is_string() &&
            !ops.back().contains("attributes")) {
            // Only two strings without attributes are joined. An image is an object and a styled
            // run has attributes, so each of those keeps its own op.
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
            // The document counts list depth from 1 and the delta from 0, so a first-level list
            // gets no indent and a document indent of 2 is written as 1.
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
        // The line end is pushed for empty blocks too, so the ops always finish with a "\n" and
        // blank lines are kept.
        push(std::string("\n"), std::move(attributes));
    }
    return ops;
}

QString deltaJson(const QTextDocument &document) {
    return QString::fromStdString(toDelta(document).dump());
}

// Tags go before entities are decoded, so "&lt;b&gt;" survives as the text "<b>". A no-break space
// becomes a plain one and is trimmed at the ends, which agrees with toHtml not counting it as
// content.
QString stripHtmlTags(const QString &text) {
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString out = text;
    out.remove(tags);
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
    // The cursor constructor wants a mutable document; the cast is harmless here because the
    // cursor only selects and never edits.
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    // The character count includes the final paragraph end, so the last valid position is one
    // less: "abc" counts 4 and allows 0 to 3. The anchor stays at 0, which selects everything
    // before the offset.
    cursor.setPosition(std::clamp(offset, 0, document.characterCount() - 1), QTextCursor::KeepAnchor);
    return cursor.selection().toPlainText();
}

// A position in the document's own counting, where an image and a paragraph end take one place
// each. textBefore, cursorAt and replaceRange expect the same counting.
int caretOffset(const QTextCursor &cursor) {
    return cursor.position();
}

// Offsets outside the document move to its nearest end, so a caret saved before the text got
// shorter can still be restored. Nothing is selected.
QTextCursor cursorAt(QTextDocument &document, int offset) {
    QTextCursor cursor(&document);
    cursor.setPosition(std::clamp(offset, 0, document.characterCount() - 1));
    return cursor;
}

// Accepts the two ends in either order and returns the position just after the new text. In
// "hello", replacing 4 to 1 with "X" gives "hXo" and returns 2.
int replaceRange(QTextDocument &document, int from, int to, const QString &text) {
    const int last = document.characterCount() - 1;
    const int start = std::clamp(std::min(from, to), 0, last);
    const int end = std::clamp(std::max(from, to), 0, last);
    QTextCursor cursor(&document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // Inserting replaces the selection. Equal ends make it a plain insertion, and an empty text a
    // plain deletion.
    cursor.insertText(text);
    return cursor.position();
}

} // namespace rich_text
