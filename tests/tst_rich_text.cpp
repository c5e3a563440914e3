#include "Utils/rich_text.h"
#include "Utils/rich_text_editor.h"

#include <QtTest>

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

namespace {

QString writeOf(const QString &html) {
    rich_text::SafeTextDocument document;
    rich_text::importHtml(document, html);
    return rich_text::toHtml(document).value_or(QStringLiteral("<none>"));
}

QString tinyPngData() {
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace

// The note's rich text: what comes in from the server is shown without fetching anything, and what
// goes back is our own small HTML, stable over any number of loads and saves.
class TestRichText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTripIsStable_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("firstWrite");
        QTest::newRow("paragraphs") << QStringLiteral("<p>Patient seen today.</p><p>Doing well.</p>")
                                    << QStringLiteral("<p>Patient seen today.</p><p>Doing well.</p>");
        QTest::newRow("nested bold and italic")
            << QStringLiteral("<p>BP <strong>high <em>at 150/95</em></strong> today</p>")
            << QStringLiteral("<p>BP <strong>high <em>at 150/95</em></strong> today</p>");
        QTest::newRow("b and i spelt old style")
            << QStringLiteral("<p><b>Plan:</b> <i>rest</i>, <u>fluids</u>, <s>antibiotics</s></p>")
            << QStringLiteral(
                   "<p><strong>Plan:</strong> <em>rest</em>, <u>fluids</u>, <s>antibiotics</s></p>");
        QTest::newRow("ordered list")
            << QStringLiteral("<ol><li>Metformin 500 mg</li><li>Lisinopril 10 mg</li></ol>")
            << QStringLiteral("<ol><li>Metformin 500 mg</li><li>Lisinopril 10 mg</li></ol>");
        QTest::newRow("bulleted list after a paragraph")
            << QStringLiteral(
                   "<p>Findings:</p><ul><li>Clear lungs</li><li><strong>No</strong> edema</li></ul>"
                   "<p>End.</p>")
            << QStringLiteral(
                   "<p>Findings:</p><ul><li>Clear lungs</li><li><strong>No</strong> edema</li></ul>"
                   "<p>End.</p>");
        QTest::newRow("nested list")
            << QStringLiteral("<ul><li>Labs<ul><li>CBC</li><li>BMP</li></ul></li><li>Imaging</li></ul>")
            << QStringLiteral("<ul><li>Labs<ul><li>CBC</li><li>BMP</li></ul></li><li>Imaging</li></ul>");
        QTest::newRow("entities") << QStringLiteral("<p>A &amp; B &lt;3&gt; &quot;ok&quot;&nbsp;x</p>")
                                  << QStringLiteral("<p>A &amp; B &lt;3&gt; &quot;ok&quot;&nbsp;x</p>");
        QTest::newRow("line breaks") << QStringLiteral("<p>Line one<br>Line two<br/>Line three</p>")
                                     << QStringLiteral("<p>Line one<br>Line two<br>Line three</p>");
        QTest::newRow("empty paragraph between") << QStringLiteral("<p>Above</p><p><br></p><p>Below</p>")
                                                 << QStringLiteral("<p>Above</p><p><br></p><p>Below</p>");
        QTest::newRow("plain text") << QStringLiteral("Chief complaint: cough")
                                    << QStringLiteral("<p>Chief complaint: cough</p>");
        QTest::newRow("heading and quote")
            << QStringLiteral("<h3>History</h3><blockquote>Patient states pain began Monday</blockquote>")
            << QStringLiteral("<h3>History</h3><blockquote style=\"border-left: 4px solid #ccc; "
                              "padding-left: 16px\">Patient states pain began Monday</blockquote>");
        QTest::newRow("centred") << QStringLiteral("<p style=\"text-align:center\">Signed</p>")
                                 << QStringLiteral("<p style=\"text-align: center\">Signed</p>");
        QTest::newRow("span styles as the other editor writes them")
            << QStringLiteral("<p><span style=\"font-weight:700\">Dx</span> <span "
                              "style=\"font-style:italic\">J20.9</span></p>")
            << QStringLiteral("<p><strong>Dx</strong> <em>J20.9</em></p>");
        QTest::newRow("line feeds turned to breaks") << QStringLiteral("First line<br></br>Second line")
                                                     << QStringLiteral("<p>First line<br>Second line</p>");
        QTest::newRow("empty") << QString() << QString();
    }
    void roundTripIsStable() {
        QFETCH(QString, html);
        QFETCH(QString, firstWrite);
        const QString first = writeOf(html);
        QCOMPARE(first, firstWrite);
        QVERIFY(!first.contains(QLatin1String("qrichtext")));
        QVERIFY(!first.contains(QLatin1String("<span")));
        // Loading our own writing again changes nothing, however often the section is saved.
        const QString second = writeOf(first);
        QCOMPARE(second, first);
        QCOMPARE(writeOf(second), first);
    }

    void importDropsWhatIsNotText_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("written");
        QTest::newRow("script") << QStringLiteral("<p>a<script>alert(1)</script>b</p>")
                                << QStringLiteral("<p>ab</p>");
        QTest::newRow("style block") << QStringLiteral("<style>p{color:red}</style><p>a</p>")
                                     << QStringLiteral("<p>a</p>");
        QTest::newRow("unclosed script hides the rest")
            << QStringLiteral("<p>a</p><script>steal()") << QStringLiteral("<p>a</p>");
        QTest::newRow("link and meta") << QStringLiteral("<link rel=stylesheet href=http://x/a.css><meta "
                                                         "charset=utf-8><p>a</p>")
                                       << QStringLiteral("<p>a</p>");
        QTest::newRow("link to text") << QStringLiteral("<p>see <a href=\"http://evil.test/\">chart</a></p>")
                                      << QStringLiteral("<p>see chart</p>");
        QTest::newRow("unknown tag to text")
            << QStringLiteral("<p><blink>now</blink> <o:p>x</o:p></p>") << QStringLiteral("<p>now x</p>");
        QTest::newRow("remote image dropped")
            << QStringLiteral("<p>a<img src=\"http://127.0.0.1:1/t.png\">b</p>")
            << QStringLiteral("<p>ab</p>");
        QTest::newRow("file image dropped")
            << QStringLiteral("<p>a<img src=\"file:///etc/passwd\">b</p>") << QStringLiteral("<p>ab</p>");
        QTest::newRow("colour and background dropped")
            << QStringLiteral("<p style=\"color:red;background:url(http://x/y)\">a</p>")
            << QStringLiteral("<p>a</p>");
        QTest::newRow("comment") << QStringLiteral("<p>a<!-- <script>x</script> -->b</p>")
                                 << QStringLiteral("<p>ab</p>");
        QTest::newRow("stray less-than")
            << QStringLiteral("<p>HR < 60</p>") << QStringLiteral("<p>HR &lt; 60</p>");
        QTest::newRow("table cells to text")
            << QStringLiteral("<table><tr><td>Na</td><td>140</td></tr></table>")
            << QStringLiteral("<p>Na 140 </p>");
    }
    void importDropsWhatIsNotText() {
        QFETCH(QString, html);
        QFETCH(QString, written);
        QCOMPARE(writeOf(html), written);
    }

    void dataImagesAreKeptAndStyled() {
        const QString src = tinyPngData();
        rich_text::SafeTextDocument document;
        rich_text::importHtml(document, QStringLiteral("<p>scan <img src=\"%1\"></p>").arg(src));
        QVERIFY(!document.resource(QTextDocument::ImageResource, QUrl(src)).isNull());
        const QString html = rich_text::toHtml(document).value_or(QString());
        QCOMPARE(html,
                 QStringLiteral("<p>scan <img src=\"%1\" style=\"max-width: 100%; object-fit: contain\"></p>")
                     .arg(src));
        QCOMPARE(writeOf(html), html);
    }

    // The document itself never reads a local file, even from HTML that skipped the import.
    void documentNeverReadsFiles() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secret.png"));
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(path));
        const QUrl url = QUrl::fromLocalFile(path);
        QTextDocument plain;
        plain.setHtml(QStringLiteral("<img src=\"%1\">").arg(url.toString()));
        QVERIFY(!plain.resource(QTextDocument::ImageResource, url).isNull()); // what Qt does by itself

        rich_text::SafeTextDocument safe;
        safe.setHtml(QStringLiteral("<img src=\"%1\">").arg(url.toString()));
        QVERIFY(safe.resource(QTextDocument::ImageResource, url).isNull());

        RichTextEditor editor;
        editor.setHtml(QStringLiteral("<img src=\"%1\">").arg(url.toString()));
        QVERIFY(editor.document()->resource(QTextDocument::ImageResource, url).isNull());
    }

    void pasteGoesThroughTheImport() {
        RichTextEditor editor;
        editor.loadHtml(QStringLiteral("<p>Plan: </p>"));
        editor.placeCaret(6);
        auto *data = new QMimeData; // the clipboard takes it
        data->setHtml(QStringLiteral("<b>rest</b><script>x()</script><img src=\"file:///etc/hosts\">"));
        QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        editor.paste();
        QCOMPARE(editor.cleanHtml().value_or(QString()),
                 QStringLiteral("<p>Plan: <strong>rest</strong></p>"));
        editor.setReadOnly(true);
        editor.paste();
        QCOMPARE(editor.cleanHtml().value_or(QString()),
                 QStringLiteral("<p>Plan: <strong>rest</strong></p>"));
    }

    void stripHtmlTags_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("tags") << QStringLiteral("<p>Cough <b>3 days</b></p>")
                              << QStringLiteral("Cough 3 days");
        QTest::newRow("paragraph with entities")
            << QStringLiteral("<p>A &amp; B&nbsp;C &gt; D</p>") << QStringLiteral("A & B C > D");
        // Each replacement runs once over the whole text, in the fixed order.
        QTest::newRow("escaped entity chain")
            << QStringLiteral("&amp;lt;b&amp;gt; &amp;nbsp; &amp;copy;") << QStringLiteral("<b> &nbsp; ©");
        QTest::newRow("the rest") << QStringLiteral("&quot;x&quot; &#39;y&apos; &reg; 38&deg; 5&euro;")
                                  << QStringLiteral("\"x\" 'y' ® 38° 5€");
        QTest::newRow("ends trimmed") << QStringLiteral("\n  <br>text&nbsp;\n") << QStringLiteral("text");
    }
    void stripHtmlTags() {
        QFETCH(QString, text);
        QFETCH(QString, stripped);
        QCOMPARE(rich_text::stripHtmlTags(text), stripped);
    }

    void deltaListsInsertsWithAttributes() {
        rich_text::SafeTextDocument document;
        rich_text::importHtml(document, QStringLiteral("<p>a <strong>b</strong></p><ol><li>c</li></ol>"));
        const Json delta = rich_text::toDelta(document);
        const Json expected =
            Json::parse(R"([{"insert":"a "},{"insert":"b","attributes":{"bold":true}},)"
                        R"({"insert":"\nc"},{"insert":"\n","attributes":{"list":"ordered"}}])");
        QCOMPARE(QString::fromStdString(delta.dump()), QString::fromStdString(expected.dump()));
    }

    void caretHelpers() {
        rich_text::SafeTextDocument document;
        rich_text::importHtml(document, QStringLiteral("<p>abc def</p><p>ghi</p>"));
        QCOMPARE(rich_text::textBefore(document, 6), QStringLiteral("abc de"));
        QCOMPARE(rich_text::textBefore(document, 10), QStringLiteral("abc def\ngh"));
        QCOMPARE(rich_text::caretOffset(rich_text::cursorAt(document, 999)), document.characterCount() - 1);
        const int after = rich_text::replaceRange(document, 7, 4, QStringLiteral("xyz"));
        QCOMPARE(after, 7);
        QCOMPARE(rich_text::plainText(document), QStringLiteral("abc xyz\nghi"));

        RichTextEditor editor;
        editor.loadPlain(QStringLiteral("A & B"));
        QCOMPARE(editor.caretOffset(), 5);
        editor.loadHtml(QStringLiteral("<p>x</p>"));
        QCOMPARE(editor.caretOffset(), 0);
    }
};

QTEST_MAIN(TestRichText)
#include "tst_rich_text.moc"
