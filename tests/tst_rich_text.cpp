/*
 * Checks the note's rich text as one cycle: HTML is imported into a document, then read back as
 * the small HTML a save sends, as readable text, as a delta or as pixels, and compared with exact
 * expectations. Most slots are driven by a table: Qt Test runs the slot once for each row its
 * `_data` partner adds, and QFETCH picks up the columns by name and type. Documents and editors
 * are made afresh inside the slots, so rows do not depend on one another; the timing test alone
 * keeps a measured reference from row to row.
 */
#include "base/notes/picture_handler.h"
#include "base/notes/rich_text.h"
#include "services/print/note_document.h"
#include "support/note_replies.h"
#include "support/pictures.h"
#include "views/notes/rich_text_editor.h"
#include "views/notes/section_text_view.h"

#include <QtTest>

#include <functional>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextList>
#include <QVBoxLayout>

namespace {
using note_replies::noteReply;
using note_replies::plainNoteReply;
using note_replies::readNote;

QString writeOf(const QString &html) {
    rich_text::SafeTextDocument document;
    rich_text::importHtml(document, html);
    return rich_text::toHtml(document).value_or(QStringLiteral("<none>"));
}

using test_support::dataAddress;

QString tinyPngData() {
    // The 2 by 2 size is relied on elsewhere: the bounds table expects exactly QSize(2, 2) back
    // from this address.
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return dataAddress(image, "PNG");
}

// A picture whose address is tens of kilobytes long, as a pasted photograph's is.
QString largePngData() {
    // Colours that change from pixel to pixel compress badly, which is what keeps the address
    // long; a plain fill would shrink to a few hundred bytes. At x = 7, y = 1 the red is (259 +
    // 11) % 256 = 14, the green 7 and the blue 7 ^ 1 = 6. The test of long addresses checks both
    // the length (over 10000) and the 160 by 120 size.
    QImage image(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
    return dataAddress(image, "PNG");
}

// The size is the one stored in the JPEG. What a note decodes from it may be smaller, as the
// bounds table expects for long sides.
QString jpegData(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return dataAddress(image, "JPEG");
}

// A document that counts what it is asked to load.
class CountingDocument : public rich_text::SafeTextDocument {
public:
    // Read by picturesFitTheirRoom after all its layouts and paintings, to show that the picture
    // was asked for once.
    int loads = 0;

protected:
    // The count goes up before the base class answers, so a refused address would count as well.
    // QTextDocument turns to loadResource for a resource it does not already hold, so a count that
    // stays at 1 means the first answer was kept.
    QVariant loadResource(int type, const QUrl &name) override {
        ++loads;
        return SafeTextDocument::loadResource(type, name);
    }
};

// Running total of what readNote returns, so that the timed calls have a result that is used.
qsizetype sink = 0;

// Gives the shortest of the runs in whole milliseconds, since other work on the machine can only
// lengthen a run: 12, 9 and 15 give 9. A quick read can come out as 0, which the caller must allow
// for before multiplying, and with no runs the result stays at -1.
qint64 bestOf(int runs, const QByteArray &reply) {
    qint64 best = -1;
    for (int k = 0; k < runs; ++k) {
        QElapsedTimer timer;
        timer.start();
        sink += readNote(reply);
        const qint64 elapsed = timer.elapsed();
        // A negative best means that no run has been recorded yet; 0 is a real measurement and
        // must not be taken for that.
        best = best < 0 ? elapsed : std::min(best, elapsed);
    }
    return best;
}

// Reads from the source tree named at compile time, not from the working directory. A file that
// can't be opened gives an empty array, which the timing test turns into a failure of that row
// instead of a very fast pass.
QByteArray fixture(const char *name) {
    QFile file(QStringLiteral(KLVR_SOURCE_DIR "/tests/fixtures/slow-notes/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

// The note's rich text: what comes in from the server is shown without fetching anything, and what
// goes back is our own small HTML, stable over any number of loads and saves.
class TestRichText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows with the same text in both columns are already in the form the writer gives. Rows whose
    // columns differ show how foreign spellings settle into that form on the first write, after
    // which nothing may change.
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
        // The document holds plain characters, so the writer has to escape them again, the
        // quotation marks and the non-breaking space included. A non-breaking space written as a
        // plain one would be lost at the next load.
        QTest::newRow("entities") << QStringLiteral("<p>A &amp; B &lt;3&gt; &quot;ok&quot;&nbsp;x</p>")
                                  << QStringLiteral("<p>A &amp; B &lt;3&gt; &quot;ok&quot;&nbsp;x</p>");
        QTest::newRow("line breaks") << QStringLiteral("<p>Line one<br>Line two<br/>Line three</p>")
                                     << QStringLiteral("<p>Line one<br>Line two<br>Line three</p>");
        // The break inside the empty paragraph stands for the paragraph's own blank line. Read as
        // a break in addition to the paragraph, it would add one more line at each save.
        QTest::newRow("empty paragraph between") << QStringLiteral("<p>Above</p><p><br></p><p>Below</p>")
                                                 << QStringLiteral("<p>Above</p><p><br></p><p>Below</p>");
        QTest::newRow("plain text") << QStringLiteral("Chief complaint: cough")
                                    << QStringLiteral("<p>Chief complaint: cough</p>");
        // The quote is given its style on the first write. On the second pass that style comes in
        // as input, so the import must recognise it and the writer must put it out once, not
        // twice.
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
        // The closing `</br>` adds nothing: the pair counts as one break, not two.
        QTest::newRow("line feeds turned to breaks") << QStringLiteral("First line<br></br>Second line")
                                                     << QStringLiteral("<p>First line<br>Second line</p>");
        QTest::newRow("raised and lowered figures")
            << QStringLiteral("<p>Dose 10<sup>3</sup> units/m<sup>2</sup>; CO<sub>2</sub> 24 mmol/L.</p>")
            << QStringLiteral("<p>Dose 10<sup>3</sup> units/m<sup>2</sup>; CO<sub>2</sub> 24 mmol/L.</p>");
        QTest::newRow("raised inside bold")
            << QStringLiteral("<p><strong>x<sup>2</sup></strong> and <em>H<sub>2</sub>O</em></p>")
            << QStringLiteral("<p><strong>x<sup>2</sup></strong> and <em>H<sub>2</sub>O</em></p>");
        QTest::newRow("raised as the editor's own copy writes it")
            << QStringLiteral("<p>m<span style=\" vertical-align:super;\">2</span></p>")
            << QStringLiteral("<p>m<sup>2</sup></p>");
        QTest::newRow("a list going on at 3")
            << QStringLiteral("<p>Then:</p><ol start=\"3\"><li>Aspirin 81 mg</li><li>Statin</li></ol>")
            << QStringLiteral("<p>Then:</p><ol start=\"3\"><li>Aspirin 81 mg</li><li>Statin</li></ol>");
        // 1 is where a list starts anyway, so the attribute is left out. Otherwise the same list
        // would have two spellings and the comparison of writes would fail.
        QTest::newRow("a list starting at 1 says nothing of it")
            << QStringLiteral("<ol start=\"1\"><li>One</li></ol>") << QStringLiteral("<ol><li>One</li></ol>");
        QTest::newRow("a start inside a nested list")
            << QStringLiteral("<ul><li>Labs<ol start=\"7\"><li>CBC</li></ol></li></ul>")
            << QStringLiteral("<ul><li>Labs<ol start=\"7\"><li>CBC</li></ol></li></ul>");
        QTest::newRow("a start that is no number")
            << QStringLiteral("<ol start=\"x\"><li>One</li></ol>") << QStringLiteral("<ol><li>One</li></ol>");
        // A tab between two values is content, but HTML folds it to a blank on reading. The span
        // with `white-space: pre` around it is what brings it through the next load.
        QTest::newRow("tab-separated values")
            << QStringLiteral("<p>Na\t140\tmmol/L</p>")
            << QStringLiteral("<p>Na<span style=\"white-space: pre\">\t</span>140<span "
                              "style=\"white-space: pre\">\t</span>mmol/L</p>");
        // The opposite case: a tab that follows a line feed is source layout. "500", line feed,
        // tab, "mg" folds to "500 mg", and the white space between the list and its item leaves
        // nothing behind.
        QTest::newRow("tabs that only indent the source fold")
            << QStringLiteral("<ol>\n\t<li>Metformin 500\n\tmg</li></ol>")
            << QStringLiteral("<ol><li>Metformin 500 mg</li></ol>");
        // An empty note is written as nothing at all, not as an empty paragraph, so saving an
        // untouched empty section does not put markup into it.
        QTest::newRow("empty") << QString() << QString();
    }
    // Three writes are compared. The first is checked against the table, the second starts from
    // the first, and the third starts from the second, so a write that drifts on reloading is
    // caught even where the first one looks right.
    void roundTripIsStable() {
        QFETCH(QString, html);
        QFETCH(QString, firstWrite);
        const QString first = writeOf(html);
        QCOMPARE(first, firstWrite);
        // "qrichtext" is the mark Qt puts in the head of the HTML from QTextDocument::toHtml, so
        // finding it would mean that Qt's own long form had got into the note.
        QVERIFY(!first.contains(QLatin1String("qrichtext")));
        // No span but the one that keeps a tab as written.
        QVERIFY(!QString(first)
                     .remove(QStringLiteral("<span style=\"white-space: pre\">"))
                     .contains(QLatin1String("<span")));
        // Loading our own writing again changes nothing, however often the section is saved.
        const QString second = writeOf(first);
        QCOMPARE(second, first);
        QCOMPARE(writeOf(second), first);
    }

    // Tab and Shift+Tab leave a section as they leave any field: the keyboard reaches the controls
    // around it, and no tab character goes into the note.
    void tabMovesOnFromASection_data() {
        QTest::addColumn<bool>("backwards");
        QTest::newRow("Tab") << false;
        QTest::newRow("Shift+Tab") << true;
    }
    // The buttons and the editor are created in the order in which Tab should visit them, because
    // Qt's focus chain follows the order in which widgets join the window. Swapping these lines
    // changes which neighbour is reached.
    void tabMovesOnFromASection() {
        QFETCH(bool, backwards);
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        auto *before = new QPushButton(QStringLiteral("Copy"), &page);
        auto *editor = new RichTextEditor(&page);
        auto *after = new QPushButton(QStringLiteral("Save"), &page);
        column->addWidget(before);
        column->addWidget(editor);
        column->addWidget(after);
        editor->setHtml(QStringLiteral("<p>Short of breath on exertion.</p>"));
        page.show();
        // Keyboard focus is given within the active window alone. Without this step and the wait
        // for it, hasFocus() could stay false and focusWidget() could be null.
        QApplication::setActiveWindow(&page);
        QVERIFY(QTest::qWaitForWindowActive(&page));
        editor->setFocus(Qt::TabFocusReason);
        // Focus may arrive through the event loop, so this check keeps processing events until it
        // holds or times out.
        QTRY_VERIFY(editor->hasFocus());
        editor->moveCursor(QTextCursor::End);
        // Shift+Tab is sent here as Key_Tab with the shift modifier, not as Key_Backtab, so it is
        // that form of the key the editor has to pass on.
        QTest::keyClick(editor, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        // The cast brings the expected button to the type that focusWidget() returns, as QCOMPARE
        // wants the same type on both sides.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(backwards ? before : after));
        QCOMPARE(editor->toPlainText(), QStringLiteral("Short of breath on exertion."));
    }

    // What an office program, a converter or a web page writes reads as it was written, and what a
    // save writes of it reads the same and is written the same again: a numbered list going on
    // after another, columns of tab-separated values, raised and lowered figures, a centred line.
    void producersReadAsWritten_data() {
        // The readable text is compared whole, while the written pieces are merely looked for
        // inside the HTML. A piece may therefore stop in the middle of an element, as the one
        // ending in a nested `</ul>` does.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("readable");
        QTest::addColumn<QStringList>("written");
        // Must match the writer's tab span letter for letter, since the pieces built from it are
        // searched for as plain text.
        const QString tab = QStringLiteral("<span style=\"white-space: pre\">\t</span>");
        // Raising and lowering have no plain form, so 10<sup>3</sup> reads as "103" and
        // CO<sub>2</sub> as "CO2". The nested bullet is set in by two blanks, and the list after
        // "Then:" takes up at 3 in both forms.
        QTest::newRow("LibreOffice Writer")
            << "libreoffice-writer.html"
            << "Dose 103 units/m2; CO2 24 mmol/L.\n1. Metformin 500 mg\n2. Lisinopril 10 mg\n  \u2022 in the "
               "morning\nThen:\n3. Aspirin 81 mg\nNa\t140\tmmol/L\nK\t4.1\tmmol/L\nSigned"
            << QStringList{
                   "10<sup>3</sup>",
                   "m<sup>2</sup>",
                   "CO<sub>2</sub>",
                   "<ol><li>Metformin 500 mg</li><li>Lisinopril 10 mg<ul><li>in the morning</li></ul>",
                   "<ol start=\"3\"><li>Aspirin 81 mg</li></ol>",
                   "<p>Na" + tab + "140" + tab + "mmol/L</p>",
                   "<p style=\"text-align: center\">Signed</p>"};
        // The non-breaking space written as `&nbsp;` in the last piece is an ordinary space in the
        // readable text.
        QTest::newRow("pandoc")
            << "pandoc.html"
            << "Dose 103 units/m2; CO2 24 mmol/L.\n1. Metformin 500 mg\n2. Lisinopril 10 mg\n  \u2022 in the "
               "morning\nThen:\n3. Aspirin 81 mg\nSigned by Dr. Quill"
            << QStringList{"10<sup>3</sup>", "CO<sub>2</sub>", "<ol start=\"3\"><li>Aspirin 81 mg</li></ol>",
                           "<p><strong>Signed</strong> by <em>Dr.&nbsp;Quill</em></p>"};
        // The right-to-left name is expected in the order its characters are stored. How it is
        // painted has no bearing on the readable text.
        QTest::newRow("a web page") << "web-page.html"
                                    << "Dosage\nTake 103 IU of vitamin D3 daily.\n4. Fourth step\n5. Fifth "
                                       "step\nCentred note\nSeen by "
                                       "\u05d3\u05d5\u05d3 \u05db\u05d4\u05df."
                                    << QStringList{
                                           "<h3>Dosage</h3>", "10<sup>3</sup>&nbsp;IU", "D<sub>3</sub>",
                                           "<ol start=\"4\"><li>Fourth step</li><li>Fifth step</li></ol>",
                                           "<p style=\"text-align: center\"><em>Centred note</em></p>"};
    }
    void producersReadAsWritten() {
        QFETCH(QString, fixture);
        QFETCH(QString, readable);
        QFETCH(QStringList, written);
        QFile file(QStringLiteral(KLVR_SOURCE_DIR "/tests/fixtures/pasted/") + fixture);
        QVERIFY(file.open(QIODevice::ReadOnly));
        rich_text::SafeTextDocument document;
        // Must be true before value() is called further down: a refused import leaves toHtml
        // without a value, and value() would then throw.
        QVERIFY(rich_text::importHtml(document, QString::fromUtf8(file.readAll())));
        QCOMPARE(rich_text::readableText(document), readable);
        const QString html = rich_text::toHtml(document).value();
        for (const QString &piece : written)
            QVERIFY2(html.contains(piece), qPrintable(piece + "\n" + html));
        // A second document starts from the written HTML, so nothing the first import left in its
        // document can help it to the same result.
        rich_text::SafeTextDocument again;
        QVERIFY(rich_text::importHtml(again, html));
        QCOMPARE(rich_text::readableText(again), readable);
        QCOMPARE(rich_text::toHtml(again).value(), html);
    }

    // A long list goes on in a new list of the same kind (the document pays for each item with the
    // items before it), and its numbers go on where the first stopped.
    void longListKeepsCounting() {
        // A start other than 1 shows that the continued list adds to the first number, not merely
        // to the count of items. Ten items beyond the limit force the second list.
        QString html = QStringLiteral("<ol start=\"5\">");
        for (int i = 0; i < rich_text::maxListItems + 10; ++i)
            html += QStringLiteral("<li>item</li>");
        html += QStringLiteral("</ol>");
        rich_text::SafeTextDocument document;
        QVERIFY(rich_text::importHtml(document, html));
        QStringList markers;
        // Takes one marker for each block, also for a block outside a list. An empty paragraph
        // slipped in between the two lists would thus shift the positions checked below.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            markers << rich_text::itemMarker(block);
        QCOMPARE(markers.first(), QStringLiteral("5."));
        // Item i, counted from 0, carries the number 5 + i. Were the limit 100, index 100 would be
        // the first item of the second list and show "105.", and the last of the 110 items, at
        // index 109, would show "114.".
        QCOMPARE(markers.at(rich_text::maxListItems), QString::number(5 + rich_text::maxListItems) + '.');
        QCOMPARE(markers.last(), QString::number(5 + rich_text::maxListItems + 9) + '.');
    }

    // Every paragraph takes the note's direction, not that of its first word: one that begins with
    // a name written right to left still reads from the left, full stop at the end; the name keeps
    // its own order inside it. So in the section's view and the PDF (documents of the import) and
    // in the editor.
    void paragraphsTakeTheNotesDirection_data() {
        QTest::addColumn<QString>("html");
        QTest::newRow("a Hebrew name first")
            << QStringLiteral("<p>\u05d3\u05d5\u05d3 \u05db\u05d4\u05df reports no pain.</p>");
        QTest::newRow("an Arabic name first")
            << QStringLiteral("<p>\u0645\u062d\u0645\u062f \u0639\u0644\u064a, 45, seen today.</p>");
        QTest::newRow("a list item") << QStringLiteral("<ul><li>\u05d3\u05d5\u05d3 to return.</li></ul>");
        QTest::newRow("plain text") << QStringLiteral("\u05d3\u05d5\u05d3 seen.");
    }
    // Puts the same HTML through the import, the editor and the printed section, then applies the
    // same two checks to the three documents: the direction of the first block, and where its
    // first line really lies.
    void paragraphsTakeTheNotesDirection() {
        QFETCH(QString, html);
        rich_text::SafeTextDocument document;
        rich_text::importHtml(document, html);
        RichTextEditor editor;
        editor.resize(600, 300);
        editor.loadHtml(html);
        editor.show();
        // And the printed note's.
        QList<QTextDocument *> printed;
        // Kept in a named variable for the rest of the test, since the list filled from it holds
        // bare pointers.
        const auto printedSection = note_document::sectionContent(html);
        printedSection->documents(printed);
        // Makes sure that printed[0] exists before the loop uses it.
        QCOMPARE(printed.size(), 1);
        for (QTextDocument *shown :
             {static_cast<QTextDocument *>(&document), editor.document(), printed[0]}) {
            // The text needs spare width for this check. At 500 a short line pushed to the right
            // would start far from the left edge; without a width the two cases could look alike.
            shown->setTextWidth(500);
            const QTextBlock block = shown->begin();
            QCOMPARE(block.textDirection(), Qt::LeftToRight);
            shown->documentLayout()->blockBoundingRect(block);
            const QTextLine line = block.layout()->lineAt(0);
            // From the left edge of the text, not pushed to the right one.
            QVERIFY2(line.naturalTextRect().left() < 60,
                     qPrintable(QString::number(line.naturalTextRect().left())));
        }
    }

    // A list that goes on at 3 shows "3." where the document would paint "1.", in the section's
    // view and in its editor: the document paints no marker of its own there, ours stands where
    // the document's stands for a list from 1.
    void markersOfAListGoingOn() {
        // Returns the box around the dark pixels left of the item's text, or an empty rectangle
        // when there are none. It looks at the first 40 rows at most, and stops 2 pixels short of
        // the text so that the edge of the first letter is not taken for part of the marker.
        const auto markerInk = [](const QImage &image, int textLeft) {
            QRect ink;
            for (int y = 0; y < std::min(image.height(), 40); ++y)
                for (int x = 0; x < textLeft - 2; ++x)
                    if (qGray(image.pixel(x, y)) < 128)
                        ink |= QRect(x, y, 1, 1);
            return ink;
        };
        // Both lists hold the same word, so a difference in the pixels before the text can come
        // from the marker alone.
        const QString fromOne = QStringLiteral("<ol><li>Aspirin</li></ol>");
        const QString fromThree = QStringLiteral("<ol start=\"3\"><li>Aspirin</li></ol>");
        QPalette palette;
        // Black on white is fixed here because markerInk counts pixels with a grey below 128; the
        // colours of a dark desktop theme would turn that test round.
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        // Also hands back where the text starts, as block position plus line offset in document
        // coordinates. Without a frame, and with nothing scrolled, those are the coordinates of
        // the grabbed picture too.
        const auto shownInEditor = [&](const QString &html, int *textLeft) {
            RichTextEditor editor;
            editor.setPalette(palette);
            editor.setFrameShape(QFrame::NoFrame);
            editor.resize(400, 80);
            editor.loadHtml(html);
            const QTextBlock block = editor.document()->begin();
            editor.document()->documentLayout()->blockBoundingRect(block);
            *textLeft = int(block.layout()->position().x() + block.layout()->lineAt(0).x());
            return editor.grab().toImage();
        };
        // The view is given a pointer to a document on the stack. The document is declared first
        // and so outlives the view. The text's position is read after the grab, by which time the
        // view has painted, and so laid out, the document.
        const auto shownInView = [&](const QString &html, int *textLeft) {
            rich_text::SafeTextDocument document;
            rich_text::importHtml(document, html);
            SectionTextView view;
            view.setPalette(palette);
            view.setAutoFillBackground(true);
            view.resize(400, 80);
            view.setDocument(&document);
            QImage image = view.grab().toImage();
            const QTextBlock block = document.begin();
            *textLeft = int(block.layout()->position().x() + block.layout()->lineAt(0).x());
            return image;
        };
        // Two lambdas never share a type, so both are wrapped in the same std::function type to
        // stand in one list.
        for (const auto &shown : {std::function<QImage(const QString &, int *)>(shownInEditor),
                                  std::function<QImage(const QString &, int *)>(shownInView)}) {
            int left = 0;
            const QImage one = shown(fromOne, &left);
            const QRect oneInk = markerInk(one, left);
            int leftThree = 0;
            const QImage three = shown(fromThree, &leftThree);
            const QRect threeInk = markerInk(three, leftThree);
            // With the text starting at the same place in both pictures, the two ink boxes can be
            // compared directly.
            QCOMPARE(leftThree, left);
            QVERIFY(!oneInk.isEmpty() && !threeInk.isEmpty());
            // The right and top edges are compared but not the left one, because "1." and "3."
            // differ in width while both end just before the text. Two pixels are allowed for the
            // shapes of the digits.
            QVERIFY2(qAbs(oneInk.right() - threeInk.right()) <= 2 && qAbs(oneInk.top() - threeInk.top()) <= 2,
                     qPrintable(QStringLiteral("%1,%2 %3,%4")
                                    .arg(oneInk.right())
                                    .arg(oneInk.top())
                                    .arg(threeInk.right())
                                    .arg(threeInk.top())));
            // A marker in the right place could still be the wrong number. Comparing the area that
            // covers both markers shows that the list from 3 is not painted with the same "1.".
            QVERIFY(one.copy(oneInk.united(threeInk)) != three.copy(oneInk.united(threeInk)));
        }
        // The document alone paints nothing before the item.
        rich_text::SafeTextDocument document;
        rich_text::importHtml(document, fromThree);
        // The document is painted by itself here, so it needs a width of its own; no view is there
        // to set one.
        document.setTextWidth(400);
        QImage alone(400, 80, QImage::Format_RGB32);
        alone.fill(Qt::white);
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&alone);
            document.drawContents(&painter);
        }
        const QTextBlock block = document.begin();
        QVERIFY(
            markerInk(alone, int(block.layout()->position().x() + block.layout()->lineAt(0).x())).isEmpty());
        // The number is known from the block all the same, although the document paints none.
        QCOMPARE(rich_text::itemMarker(block), QStringLiteral("3."));
    }

    // A picture is laid out within the width its paragraph has (and the height a printed page
    // allows, when the document names one), never wider, and decoded once however often it is laid
    // out and painted.
    void picturesFitTheirRoom_data() {
        // The expected sizes keep the picture's proportions within the room. 1000 by 800 halves to
        // 500 by 400. In a list the indent of 40 leaves 460, so 1000 by 500 becomes 460 by 230.
        // Under a height limit of 600, 400 by 1200 halves to 200 by 600 although its width would
        // have fitted. A limit of 0 means that none is set.
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QString>("around"); // the picture's place: %1
        QTest::addColumn<qreal>("heightLimit");
        QTest::addColumn<QSizeF>("laidOut"); // at a text width of 532 with margins of 16: 500 of room
        QTest::newRow("smaller than the room") << QSize(200, 100) << "<p>%1</p>" << 0.0 << QSizeF(200, 100);
        QTest::newRow("wider than the room") << QSize(1000, 800) << "<p>%1</p>" << 0.0 << QSizeF(500, 400);
        QTest::newRow("between two lines of text")
            << QSize(1200, 900) << "<p>Before image</p><p>%1</p><p>After image</p>" << 0.0
            << QSizeF(500, 375);
        QTest::newRow("in a list item")
            << QSize(1000, 500) << "<ul><li>%1</li></ul>" << 0.0 << QSizeF(500 - 40, 230);
        QTest::newRow("taller than a page allows")
            << QSize(400, 1200) << "<p>%1</p>" << 600.0 << QSizeF(200, 600);
    }
    void picturesFitTheirRoom() {
        QFETCH(QSize, picture);
        QFETCH(QString, around);
        QFETCH(qreal, heightLimit);
        QFETCH(QSizeF, laidOut);
        QImage image(picture, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString tag = QStringLiteral("<img src=\"") + dataAddress(image, "PNG") + QStringLiteral("\">");
        CountingDocument document;
        // Picture handling and margin are in place before the import, so they hold from the first
        // layout on.
        rich_text::handlePictures(document);
        document.setDocumentMargin(16);
        QVERIFY(rich_text::importHtml(document, around.arg(tag)));
        if (heightLimit > 0)
            rich_text::setPictureHeightLimit(document, heightLimit);
        document.setTextWidth(532);
        // Starts out as an invalid size of -1 by -1, so a picture that was dropped on the way
        // fails the comparisons below.
        QSizeF found;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            document.documentLayout()->blockBoundingRect(block);
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) {
                    // The fragment's position counts from the start of the document and the
                    // layout's from the start of the block, hence the subtraction. The picture is
                    // alone on its line, so the line's natural width and height stand for the
                    // picture's.
                    const QTextLine line =
                        block.layout()->lineForTextPosition(it.fragment().position() - block.position());
                    found = QSizeF(line.naturalTextWidth(), line.height());
                }
        }
        // The line can be slightly larger than the picture and sizes are rounded, so a difference
        // below 1.5 is accepted.
        QVERIFY(qAbs(found.width() - laidOut.width()) < 1.5);
        QVERIFY2(qAbs(found.height() - laidOut.height()) < 1.5, qPrintable(QString::number(found.height())));
        // Painted on screen many times, laid out again at other widths: one decoding.
        QImage screen(600, 2000, QImage::Format_RGB32);
        // Returning to 532 after 300, then going wider to 800, would expose a picture decoded anew
        // for each size. With two paintings at each of four widths, that is eight paintings after
        // the first layout.
        for (int width : {532, 300, 532, 800}) {
            document.setTextWidth(width);
            screen.fill(Qt::white);
            QPainter painter(&screen);
            document.drawContents(&painter);
            document.drawContents(&painter);
        }
        // The single load covers the import, the measuring above and the eight paintings together.
        QCOMPARE(document.loads, 1);
        // The picture is painted where the text leaves it.
        document.setTextWidth(532);
        screen.fill(Qt::white);
        {
            QPainter painter(&screen);
            document.drawContents(&painter);
        }
        // For a picture 500 wide the column looked at is 16 + 250 = 266, the middle of the
        // picture. The row is the last of 2000, well below the tallest laid-out picture of 600,
        // and must still be background.
        QCOMPARE(screen.pixelColor(16 + int(laidOut.width()) / 2, screen.height() - 1), QColor(Qt::white));
    }

    void importDropsWhatIsNotText_data() {
        // Elements with nothing to read go together with their content, while links, unknown tags
        // and table cells lose the tag and keep their text. What is written shows which of the two
        // applied.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("written");
        // The text on either side joins without a blank, since the script stood inside a word.
        QTest::newRow("script") << QStringLiteral("<p>a<script>alert(1)</script>b</p>")
                                << QStringLiteral("<p>ab</p>");
        QTest::newRow("style block") << QStringLiteral("<style>p{color:red}</style><p>a</p>")
                                     << QStringLiteral("<p>a</p>");
        // With no end tag the script's content is kept as text in a paragraph of its own: losing
        // part of a note would be worse than showing some stray code.
        QTest::newRow("unclosed script shows what follows as text")
            << QStringLiteral("<p>a</p><script>steal()") << QStringLiteral("<p>a</p><p>steal()</p>");
        QTest::newRow("link and meta") << QStringLiteral("<link rel=stylesheet href=http://x/a.css><meta "
                                                         "charset=utf-8><p>a</p>")
                                       << QStringLiteral("<p>a</p>");
        QTest::newRow("link to text") << QStringLiteral("<p>see <a href=\"http://evil.test/\">chart</a></p>")
                                      << QStringLiteral("<p>see chart</p>");
        QTest::newRow("unknown tag to text")
            << QStringLiteral("<p><blink>now</blink> <o:p>x</o:p></p>") << QStringLiteral("<p>now x</p>");
        // The picture goes without leaving a placeholder or an empty tag in the written HTML.
        QTest::newRow("remote image dropped")
            << QStringLiteral("<p>a<img src=\"http://127.0.0.1:1/t.png\">b</p>")
            << QStringLiteral("<p>ab</p>");
        QTest::newRow("file image dropped")
            << QStringLiteral("<p>a<img src=\"file:///etc/passwd\">b</p>") << QStringLiteral("<p>ab</p>");
        QTest::newRow("colour and background dropped")
            << QStringLiteral("<p style=\"color:red;background:url(http://x/y)\">a</p>")
            << QStringLiteral("<p>a</p>");
        // The comment reaches to its `-->`, and the script tags inside it are not read as tags.
        QTest::newRow("comment") << QStringLiteral("<p>a<!-- <script>x</script> -->b</p>")
                                 << QStringLiteral("<p>ab</p>");
        // A less-than sign followed by a blank opens no tag, so a value such as "HR < 60" keeps
        // the rest of its line and is escaped when written.
        QTest::newRow("stray less-than")
            << QStringLiteral("<p>HR < 60</p>") << QStringLiteral("<p>HR &lt; 60</p>");
        // A blank follows each cell so that neighbouring values do not run together; the last one
        // stays at the end of the paragraph.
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
        // The picture's address is put in with arg(). In the expected text below, the "%" of
        // "100%;" is left alone, as arg() replaces a percent sign followed by a number.
        rich_text::importHtml(document, QStringLiteral("<p>scan <img src=\"%1\"></p>").arg(src));
        QVERIFY(!document.resource(QTextDocument::ImageResource, QUrl(src)).isNull());
        const QString html = rich_text::toHtml(document).value_or(QString());
        QCOMPARE(html,
                 QStringLiteral("<p>scan <img src=\"%1\" style=\"max-width: 100%; object-fit: contain\"></p>")
                     .arg(src));
        // The style the writer adds comes back in as input here and must not be added a second
        // time.
        QCOMPARE(writeOf(html), html);
    }

    // A picture inside a note is decoded only when its address and the size its header claims are
    // within bounds; the claim is read before anything is decoded.
    void dataImagesAreBoundedBeforeDecoding_data() {
        // An invalid QSize in the second column means that the picture must be refused. The long
        // PNG rows use images of zeros, which compress so well that large dimensions fit into a
        // short address.
        QTest::addColumn<QString>("src");
        QTest::addColumn<QSize>("decoded"); // invalid for none
        const auto data = [](const QByteArray &bytes) {
            return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
        };
        QTest::newRow("a picture") << tinyPngData() << QSize(2, 2);
        QTest::newRow("within the bounds") << data(test_support::pngOfZeros(2000, 1000)) << QSize(2000, 1000);
        // 7000 times 6000 is 42 million pixels in a short address, so neither the length of the
        // address nor the amount of data gives it away; the size in the header has to.
        QTest::newRow("a few kilobytes that claim 42 million pixels")
            << data(test_support::pngOfZeros(7000, 6000)) << QSize();
        // 20000 by 2 is just 40000 pixels, so a bound on the area would let it through. The
        // longest side is bounded separately.
        QTest::newRow("a side too long") << data(test_support::pngOfZeros(20000, 2)) << QSize();
        // Kept at about the longest side the note needs: a photograph at a half or a quarter.
        QTest::newRow("a JPEG twice the kept side") << jpegData(QSize(4000, 60)) << QSize(2000, 30);
        // Half of 6000 is 3000, still too long, so the picture is taken at a quarter: 1500, with
        // the width going from 60 to 15. The row below, at 2048, stays whole.
        QTest::newRow("a JPEG three times the kept side") << jpegData(QSize(60, 6000)) << QSize(15, 1500);
        QTest::newRow("a JPEG within the kept side") << jpegData(QSize(2048, 20)) << QSize(2048, 20);
        // Turning the picture upright swaps its sides: 4000 by 64 at a half is 2000 by 32, which
        // stands as 32 by 2000.
        QTest::newRow("a phone photo stored on its side, upright at a half")
            << QStringLiteral("data:image/jpeg;base64,") +
                   QString::fromLatin1(test_support::jpegWithOrientation(QSize(4000, 64), 6).toBase64())
            << QSize(32, 2000);
        // Reduction applies to JPEG. A PNG with a side of 3000 is decoded at its full size as long
        // as it is within the bounds.
        QTest::newRow("a PNG past the kept side, whole")
            << data(test_support::pngOfZeros(3000, 10)) << QSize(3000, 10);
        // A small picture followed by bytes its reader never looks at.
        QByteArray padded = QByteArray::fromBase64(tinyPngData().section(QLatin1Char(','), 1).toLatin1());
        // Base64 writes 3 bytes as 4 characters, so three quarters of the cap in bytes fills the
        // cap by itself: for a cap of 4000 characters, 3000 bytes. The small picture in front
        // takes the address past it.
        padded += QByteArray(qsizetype(rich_text::maxDataImageBytes) * 3 / 4, '\0');
        QTest::newRow("an address longer than the cap") << data(padded) << QSize();
    }
    void dataImagesAreBoundedBeforeDecoding() {
        QFETCH(QString, src);
        QFETCH(QSize, decoded);
        // Checks the table itself: a row that expects a picture must have an address below 200 KB,
        // so length may be the reason for a refusal but never goes with a picture that is
        // accepted.
        QVERIFY(src.size() < 200 * 1024 || !decoded.isValid());
        const QUrl url(src);
        // Asked twice on purpose, once through the function and once through a document below.
        // Both must accept or refuse the same addresses.
        const QVariant image = rich_text::dataImage(url);
        QCOMPARE(image.isValid(), decoded.isValid());
        if (decoded.isValid())
            QCOMPARE(image.value<QImage>().size(), decoded);
        rich_text::SafeTextDocument document;
        QCOMPARE(document.resource(QTextDocument::ImageResource, url).isNull(), !decoded.isValid());
    }

    // A picture whose address is long reads and writes as any other, wherever the markup puts
    // it: the same document as the markup read letter by letter, the same piece to paste.
    void longAddressesReadAsAnyOther_data() {
        // The rows place the address where a shortcut keyed to `src="` could go wrong: in other
        // quotes or capitals, in plain text, inside an element that is dropped, or broken by a
        // line end. In that last row the picture's name is still expected without the line end.
        QTest::addColumn<QString>("html"); // %1: the picture's address
        QTest::newRow("between two lines") << "<p>Before</p><p><img src=\"%1\"></p><p>After</p>";
        QTest::newRow("twice") << "<p><img src=\"%1\"> and <img src=\"%1\" width=\"40\"></p>";
        QTest::newRow("quoted singly") << "<p><img src='%1'></p>";
        QTest::newRow("in capitals") << "<p><IMG SRC=\"%1\"></p>";
        QTest::newRow("as text") << "<p>src=\"%1\"</p>";
        QTest::newRow("as text and as a picture") << "<p>src=\"%1\"</p><p><img src=\"%1\"></p>";
        QTest::newRow("in a dropped element") << "<p>a<script src=\"%1\"></script>b</p>";
        QTest::newRow("broken in lines") << "<p><img src=\"%1\r\n\"></p>";
    }
    void longAddressesReadAsAnyOther() {
        QFETCH(QString, html);
        const QString address = largePngData();
        // Makes sure the address is long enough to be the case this test is about, should the
        // picture ever be changed.
        QVERIFY(address.size() > 10000);
        const QString markup = html.arg(address);
        rich_text::SafeTextDocument asWritten;
        // The yardstick: the cleaned markup goes straight to Qt's setHtml with the address left in
        // place. Whatever route importHtml and pastable take for long addresses, they have to end
        // in the same written HTML.
        asWritten.setHtml(rich_text::sanitizeHtml(markup));
        const QString expected = rich_text::toHtml(asWritten).value_or(QString());
        rich_text::SafeTextDocument document;
        QVERIFY(rich_text::importHtml(document, markup));
        QCOMPARE(rich_text::toHtml(document).value_or(QString()), expected);
        QCOMPARE(document.isModified(), asWritten.isModified());
        // A freshly loaded section must have nothing to undo, or the first undo would take the
        // loaded text away.
        QCOMPARE(document.isUndoAvailable(), false);
        const std::optional<rich_text::Pasted> piece = rich_text::pastable(markup);
        QVERIFY(piece);
        rich_text::SafeTextDocument pasted;
        QTextCursor(&pasted).insertFragment(piece->fragment);
        QCOMPARE(rich_text::toHtml(pasted).value_or(QString()), expected);
        // This loop does not run where no picture is expected, which is why the count is checked
        // after it. The row with the picture twice gives one entry, as both tags share a name; the
        // rows with the address as plain text or on a dropped script give none.
        for (const auto &[name, picture] : piece->pictures) {
            QCOMPARE(name, address);
            QCOMPARE(picture.size(), QSize(160, 120));
        }
        QCOMPARE(piece->pictures.size(), qsizetype(expected.contains(QLatin1String("<img")) ? 1 : 0));
    }

    // The document itself never reads a local file, even from HTML that skipped the import.
    void documentNeverReadsFiles() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secret.png"));
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(path));
        const QUrl url = QUrl::fromLocalFile(path);
        // The control for this test: a plain QTextDocument does load the picture. That proves the
        // file and its address are good, so the null results below mean a refusal and not a
        // missing file.
        QTextDocument plain;
        plain.setHtml(QStringLiteral("<img src=\"%1\">").arg(url.toString()));
        QVERIFY(!plain.resource(QTextDocument::ImageResource, url).isNull()); // what Qt does by itself

        rich_text::SafeTextDocument safe;
        // setHtml is used instead of importHtml so that the tag reaches the document uncleaned and
        // the document's own loading has to say no.
        safe.setHtml(QStringLiteral("<img src=\"%1\">").arg(url.toString()));
        QVERIFY(safe.resource(QTextDocument::ImageResource, url).isNull());

        RichTextEditor editor;
        editor.setHtml(QStringLiteral("<img src=\"%1\">").arg(url.toString()));
        QVERIFY(editor.document()->resource(QTextDocument::ImageResource, url).isNull());
    }

    void pasteGoesThroughTheImport() {
        RichTextEditor editor;
        editor.loadHtml(QStringLiteral("<p>Plan: </p>"));
        // Loading HTML leaves the caret at 0. Offset 6 is behind "Plan: ", blank included, so the
        // pasted text lands at the end of the line.
        editor.placeCaret(6);
        auto *data = new QMimeData; // the clipboard takes it
        data->setHtml(QStringLiteral("<b>rest</b><script>x()</script><img src=\"file:///etc/hosts\">"));
        QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        editor.paste();
        QCOMPARE(editor.cleanHtml().value_or(QString()),
                 QStringLiteral("<p>Plan: <strong>rest</strong></p>"));
        // The clipboard still holds the same data, so an editor that ignored the read-only state
        // would show "rest" twice.
        editor.setReadOnly(true);
        editor.paste();
        QCOMPARE(editor.cleanHtml().value_or(QString()),
                 QStringLiteral("<p>Plan: <strong>rest</strong></p>"));
    }

    // The row with the escaped entities shows the order of the steps. Tags go first, so a `<b>`
    // made by decoding survives. `&nbsp;` is replaced before `&amp;`, so `&amp;nbsp;` ends as
    // `&nbsp;`. `&lt;`, `&gt;` and `&copy;` come after `&amp;`, so `&amp;copy;` ends as the sign
    // itself.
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
        // The entity becomes a blank before the ends are trimmed, so it goes with the line feeds.
        QTest::newRow("ends trimmed") << QStringLiteral("\n  <br>text&nbsp;\n") << QStringLiteral("text");
    }
    void stripHtmlTags() {
        QFETCH(QString, text);
        QFETCH(QString, stripped);
        QCOMPARE(rich_text::stripHtmlTags(text), stripped);
    }

    // In this form a list is a property of the line feed that ends the item, not of the item's
    // text. The paragraph's own line feed has no attributes, so it joins the plain "c" after it as
    // "\nc", and the ordered list appears on the next "\n".
    void deltaListsInsertsWithAttributes() {
        rich_text::SafeTextDocument document;
        rich_text::importHtml(document, QStringLiteral("<p>a <strong>b</strong></p><ol><li>c</li></ol>"));
        const Json delta = rich_text::toDelta(document);
        const Json expected =
            Json::parse(R"([{"insert":"a "},{"insert":"b","attributes":{"bold":true}},)"
                        R"({"insert":"\nc"},{"insert":"\n","attributes":{"list":"ordered"}}])");
        // The expected text is parsed and dumped again, so the spacing of the literal does not
        // count, and a failure prints both as text.
        QCOMPARE(QString::fromStdString(delta.dump()), QString::fromStdString(expected.dump()));
    }

    // The text the macro completion reads before the caret: the whole of a short text; of a long
    // one only its end, marked as having text before it, with the document position it starts at.
    void tailBeforeTheCaret_data() {
        // All rows use a limit of 6 characters. In "abc def\nghi jkl", offset 14 leaves "ghi jk"
        // from position 8. The mark in front takes up one place, so start is 7 and character i of
        // the tail belongs to position start + i. If everything before the last six is blank, as
        // in the third row, the whole text comes back unmarked.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<int>("start");
        QTest::newRow("short: all of it") << "abc def\nghi" << 5 << "abc d" << 0;
        // The escape \x01 ends here because "g" is not a hexadecimal digit. A tail beginning with
        // a to f or a digit would be swallowed by the escape, and the literal would have to be
        // split.
        QTest::newRow("long: the end, marked") << "abc def\nghi jkl" << 14 << "\x01ghi jk" << 7;
        QTest::newRow("blanks before: all of it") << "        \n  .hx" << 14 << "        \n  .hx" << 0;
        // Offset 99 is brought back to the text's 12 characters; the last six start at 6, and with
        // the mark in front start is 5.
        QTest::newRow("past the end: clamped") << "abcdefghijkl" << 99 << "\x01ghijkl" << 5;
    }
    void tailBeforeTheCaret() {
        QFETCH(QString, text);
        QFETCH(int, offset);
        QFETCH(QString, tail);
        QFETCH(int, start);
        rich_text::SafeTextDocument document;
        // insertText makes a new block at each line feed, and a block's end takes up one position,
        // so document positions match the positions in the row's string.
        QTextCursor(&document).insertText(text);
        const rich_text::TextTail got = rich_text::tailBefore(document, offset, 6);
        QCOMPARE(got.text, tail);
        QCOMPARE(got.start, start);
        // Each character of the tail after the mark is the document's at that position.
        const QString plain = document.toPlainText();
        const int markAt = got.text.startsWith(QChar(1)) ? 1 : 0;
        QCOMPARE(got.text.mid(markAt), plain.mid(got.start + markAt, got.text.size() - markAt));
    }

    void caretHelpers() {
        rich_text::SafeTextDocument document;
        rich_text::importHtml(document, QStringLiteral("<p>abc def</p><p>ghi</p>"));
        // Positions count the end of the first paragraph as one character: 10 covers the seven of
        // "abc def", the line feed and "gh".
        QCOMPARE(rich_text::textBefore(document, 6), QStringLiteral("abc de"));
        QCOMPARE(rich_text::textBefore(document, 10), QStringLiteral("abc def\ngh"));
        // characterCount() includes the end mark of the last block, so the last place a caret can
        // stand is one less: here 12 - 1 = 11.
        QCOMPARE(rich_text::caretOffset(rich_text::cursorAt(document, 999)), document.characterCount() - 1);
        // The two numbers are the ends of the range, the later one first, not a position and a
        // length: 4 to 7 is "def". The result is the position after the new text, 4 + 3 = 7.
        const int after = rich_text::replaceRange(document, 7, 4, QStringLiteral("xyz"));
        QCOMPARE(after, 7);
        QCOMPARE(rich_text::plainText(document), QStringLiteral("abc xyz\nghi"));

        RichTextEditor editor;
        // Plain text is taken as it stands, "&" included, and leaves the caret at the end. HTML
        // leaves it at the start, which is why pasteGoesThroughTheImport has to place it.
        editor.loadPlain(QStringLiteral("A & B"));
        QCOMPARE(editor.caretOffset(), 5);
        editor.loadHtml(QStringLiteral("<p>x</p>"));
        QCOMPARE(editor.caretOffset(), 0);
    }

    // Replies a fuzzing run found slow to read. The reference is a plain note of 200 KB, read in the
    // same run, so the bound follows the machine's load; a reader whose cost grows with the length
    // alone reads each of these (all smaller) well inside ten times that.
    void slowNotesReadInLinearTime_data() {
        // A new row must stay smaller than the plain 200 KB note, or the fixed factor of ten no
        // longer says anything about how the cost grows.
        QTest::addColumn<QByteArray>("reply");
        // Puts the text into one named field of a reply, so the timing covers the whole way from
        // the reply's bytes and not the HTML reader alone.
        const auto row = [](const char *name, const char *key, const QString &text) {
            QTest::newRow(name) << noteReply({{key, text}});
        };
        row("nested lists", "visitsummary_note", QStringLiteral("<ul><li>").repeated(16000));
        row("nested lists with text", "objective_note", QStringLiteral("<ul><li>x").repeated(14000));
        // Openings that are never closed catch a reader that looks ahead for the end of each tag:
        // 60000 openings with 60000 characters left on average make 3.6 billion steps. The row
        // after it puts one `>` at the very end, so that the search succeeds, but as late as it
        // can.
        row("open anchors", "plan_note", QStringLiteral("<a").repeated(60000));
        row("open anchors closed at the end", "plan_note",
            QStringLiteral("<a").repeated(60000) + QLatin1Char('>'));
        row("open quoted values", "subjective_note", QStringLiteral("<a x=\"").repeated(20000));
        row("open styled paragraphs", "ros_note",
            QStringLiteral("<p style=\"font-weight:bold\">").repeated(4000));
        row("open comments", "assessment_note", QStringLiteral("<!--").repeated(30000));
        row("open scripts in paragraphs", "plan_note", QStringLiteral("<p>a<script>").repeated(10000));
        row("open breaks", "patient_instruction", QStringLiteral("<br").repeated(40000));
        row("less-than signs", "plan_note", QStringLiteral("<").repeated(120000));
        row("stray end tags", "plan_note", QStringLiteral("</b></p>").repeated(15000));
        row("deep inline markup", "plan_note", QStringLiteral("<b><i><u>").repeated(12000));
        row("ampersands", "plan_note", QStringLiteral("&").repeated(120000));
        row("escaped apostrophes", "patient_name", QStringLiteral("&#039;").repeated(20000));
        row("one long word", "plan_note", QStringLiteral("x").repeated(120000));
        row("coding with open anchors", "medcode_note", QStringLiteral("<a").repeated(60000));
        QTest::newRow("fixture note-reply-3") << fixture("note-reply-3.bin");
        QTest::newRow("fixture note-reply-9") << fixture("note-reply-9.bin");
    }
    void slowNotesReadInLinearTime() {
        QFETCH(QByteArray, reply);
        // placeholder
        QVERIFY(!reply.isEmpty());
        // Measured once per run, on the first row.
        static qint64 reference = -1;
        if (reference < 0) {
            const QByteArray plain = plainNoteReply();
            QVERIFY(plain.size() >= 200 * 1024);
            // At least 1, because a reference of 0 ms would make the bound 0 and fail rows for
            // taking a single millisecond. The best of three runs keeps one slow run from
            // loosening the bound for all rows.
            reference = std::max<qint64>(bestOf(3, plain), 1);
        }
        const qint64 bound = 10 * reference;
        // One run is enough for a row within the bound. A second one is made only after a miss,
        // and the shorter counts, so a row fails when both are too slow.
        qint64 taken = bestOf(1, reply);
        if (taken > bound)
            taken = std::min(taken, bestOf(1, reply)); // one more try on a busy machine
        qInfo("%lld ms (the plain 200 KB note: %lld ms)", taken, reference);
        QVERIFY2(
            taken <= bound,
            qPrintable(
                QStringLiteral("%1 ms for %2 bytes, bound %3 ms").arg(taken).arg(reply.size()).arg(bound)));
    }

    // Server HTML with a construct left open: the text after it is still shown, and what the
    // writer gives back (what a save sends) holds it too.
    void unclosedConstructsKeepTheText_data() {
        // kept must show in the text and hidden must not; an empty hidden means that nothing is
        // checked for absence.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("hidden");
        const QString text = QStringLiteral("Positive for chest pain on exertion.");
        // An open style, script or title takes the rest of its paragraph or item with it and ends
        // there. "color" is gone, but the next paragraph is shown.
        QTest::newRow("style in a paragraph")
            << QStringLiteral("<p>Chest: <style>p{color:red}</p><p>%1</p>").arg(text) << text << "color";
        QTest::newRow("script in a paragraph")
            << QStringLiteral("<p>Chest: <script>x()</p><p>%1</p>").arg(text) << text << "x()";
        QTest::newRow("title in an item")
            << QStringLiteral("<ul><li>ROS<title>Note</li><li>%1</li></ul>").arg(text) << text << "Note";
        // Here no paragraph or item encloses the open tag, so there is no end to stop at. The row
        // asks for the note's text alone and leaves open whether the style's own content shows.
        QTest::newRow("style at the top") << QStringLiteral("<style>p{}<p>%1</p>").arg(text) << text << "";
        QTest::newRow("script at the end")
            << QStringLiteral("<p>%1</p><script>steal()").arg(text) << QStringLiteral("steal()") << "";
        QTest::newRow("title at the top") << QStringLiteral("<title>Visit<p>%1</p>").arg(text) << text << "";
        // A comment that never ends is not a comment: its opening is shown as typed. The next row
        // feeds in the same HTML and looks for the text after it.
        QTest::newRow("comment") << QStringLiteral("<p>Chest:<!-- pain</p><p>%1</p>").arg(text)
                                 << QStringLiteral("<!-- pain") << "";
        QTest::newRow("comment keeps what follows")
            << QStringLiteral("<p>Chest:<!-- pain</p><p>%1</p>").arg(text) << text << "";
        // The counterpart with a proper end tag, to show that keeping the text of open elements
        // has not stopped closed ones from being dropped.
        QTest::newRow("closed style still dropped")
            << QStringLiteral("<p>a<style>p{}</style>%1</p>").arg(text) << text << "p{}";
        QTest::newRow("unclosed quote in a tag")
            << QStringLiteral("<p class=\"a>Chest</p><p>%1</p>").arg(text) << text << "";
    }
    // The second half loads what was written and compares plain texts, not HTML: the markup is
    // expected to change on the way, the words are not.
    void unclosedConstructsKeepTheText() {
        QFETCH(QString, html);
        QFETCH(QString, kept);
        QFETCH(QString, hidden);
        rich_text::SafeTextDocument document;
        QVERIFY(rich_text::importHtml(document, html));
        QVERIFY2(document.toPlainText().contains(kept), qPrintable(document.toPlainText()));
        if (!hidden.isEmpty())
            QVERIFY(!document.toPlainText().contains(hidden));
        const std::optional<QString> written = rich_text::toHtml(document);
        QVERIFY(written);
        rich_text::SafeTextDocument again;
        rich_text::importHtml(again, *written);
        QCOMPARE(again.toPlainText(), document.toPlainText());
    }

    // Nesting deeper than the bound keeps its text and loses only its markup; sloppy paragraphs and
    // items are siblings, not nesting.
    void nestingIsBounded() {
        rich_text::SafeTextDocument lists;
        rich_text::importHtml(lists,
                              QStringLiteral("<ul><li>").repeated(16000) + QStringLiteral("deep text"));
        QVERIFY(lists.toPlainText().contains(QLatin1String("deep text")));
        int deepest = 0;
        // Finds the deepest list by its indent, which grows by one for each list inside another.
        // Blocks outside a list have no textList() and are passed over.
        for (QTextBlock block = lists.begin(); block.isValid(); block = block.next())
            if (block.textList())
                deepest = std::max(deepest, block.textList()->format().indent());
        // The lower bound shows that reasonable nesting is kept and not simply flattened. The
        // upper one is half the depth allowed, because each level uses two tags, the list and its
        // item.
        QVERIFY(deepest >= 8);
        QVERIFY(deepest <= rich_text::maxHtmlDepth / 2);
        const QString written = rich_text::toHtml(lists).value_or(QString());
        QVERIFY(written.contains(QLatin1String("deep text")));
        // The cut must settle on the first write: were the written nesting still over the bound,
        // each save would take off more.
        QCOMPARE(writeOf(written), written);

        // Of the 1000 openings, exactly as many are kept as the bound allows. The last two
        // closings belong to the first two openings, so the tags kept are closed from the inside
        // out.
        const QString sanitized = rich_text::sanitizeHtml(QStringLiteral("<b><i>").repeated(500) + "x");
        QCOMPARE(sanitized.count(QLatin1String("<b>")) + sanitized.count(QLatin1String("<i>")),
                 qsizetype(rich_text::maxHtmlDepth));
        QVERIFY(sanitized.endsWith(QLatin1String("</i></b>")));

        rich_text::SafeTextDocument paragraphs;
        QString sloppy;
        for (int k = 0; k < 200; ++k)
            sloppy += QStringLiteral("<p>line %1").arg(k);
        rich_text::importHtml(paragraphs, sloppy + QStringLiteral("<ul><li>a<li>b</ul>"));
        // 200 paragraphs without end tags and two items make 202 blocks. Were each open paragraph
        // to count as a level of nesting, the later ones and the list would run into the bound.
        QCOMPARE(paragraphs.blockCount(), 202);
        QCOMPARE(paragraphs.lastBlock().text(), QStringLiteral("b"));
        // The second item follows an unclosed first one and still belongs to the outer list, at
        // indent 1.
        QCOMPARE(paragraphs.lastBlock().textList()->format().indent(), 1);
    }

    // A section longer than the bound is shown as its text, and the writer refuses it, so that a
    // save cannot put that text in place of the server's markup.
    void longSectionIsShownAsText() {
        // The run of x alone is as long as the bound, so the paragraph in front is what takes the
        // HTML over it, whatever the bound is set to.
        const QString html = QStringLiteral("<p><b>BP</b> 120/80</p>") +
                             QStringLiteral("x").repeated(rich_text::maxHtmlLength);
        rich_text::SafeTextDocument document;
        QVERIFY(!rich_text::importHtml(document, html));
        // Shown as text does not mean shown as source: the tags are gone, and the end of the
        // paragraph is still a line.
        QVERIFY(document.toPlainText().startsWith(QLatin1String("BP 120/80\nxxx")));
        QVERIFY(!rich_text::toHtml(document));
        // The same document given a section of ordinary size is written again.
        QVERIFY(rich_text::importHtml(document, QStringLiteral("<p>a</p>")));
        // The refusal goes with the content last imported, not with the document, so a successful
        // import clears it.
        QCOMPARE(rich_text::toHtml(document), QStringLiteral("<p>a</p>"));
    }

    // The clipboard's plain form: lines, breaks, markers and numbers as a reader would type them.
    void readableText_data() {
        // These rows go through the form that takes HTML; producersReadAsWritten uses the one that
        // takes a document.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("paragraphs and breaks")
            << "<p>Cough, unspecified<br>CPT: 99213 &amp; 99406</p><p>Next</p>"
            << "Cough, unspecified\nCPT: 99213 & 99406\nNext";
        // Without any markup the line feeds are the lines of the text and are kept, whereas inside
        // markup they fold to a blank.
        QTest::newRow("line feeds") << "J20.9\n99213"
                                    << "J20.9\n99213";
        QTest::newRow("bullets") << "<ul><li>Rest</li><li>Fluids</li></ul>"
                                 << "\u2022 Rest\n\u2022 Fluids";
        QTest::newRow("numbers") << "<p>Plan:</p><ol><li>Metformin</li><li>Lisinopril</li></ol>"
                                 << "Plan:\n1. Metformin\n2. Lisinopril";
        QTest::newRow("nested") << "<ul><li>Labs<ul><li>CBC</li></ul></li><li>Imaging</li></ul>"
                                << "\u2022 Labs\n  \u2022 CBC\n\u2022 Imaging";
        QTest::newRow("markup gone") << "<p><strong>Dx</strong>&nbsp;<em>J20.9</em></p>"
                                     << "Dx J20.9";
    }
    void readableText() {
        QFETCH(QString, html);
        QFETCH(QString, text);
        // The slot has the same name as the function it tests, so the namespace is needed here;
        // without it the name would mean the slot itself. The same goes for stripHtmlTags and
        // htmlToText.
        QCOMPARE(rich_text::readableText(html), text);
    }

    // The plain views' text of server HTML keeps its lines and reads entities once.
    void htmlToText_data() {
        // The end of the last paragraph adds no line feed, so the text does not end in an empty
        // line.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("coding lines") << "<p>Cough, unspecified</p><p>CPT: 99213 &amp; 99406</p>"
                                      << "Cough, unspecified\nCPT: 99213 & 99406";
        // A break counts in capitals, with a slash or with a blank before its end.
        QTest::newRow("breaks") << "Cough, unspecified<br>CPT: 99213<BR/>99406<br >x"
                                << "Cough, unspecified\nCPT: 99213\n99406\nx";
        // The whole name decides: "bra" is not a break and "pre" is not a paragraph, so they
        // vanish without a line feed. `</p >` ends a line in spite of its blank.
        QTest::newRow("no break in a longer name") << "a<bra>b</pre>c</p >d"
                                                   << "abc\nd";
        QTest::newRow("no close keeps the rest") << "a<b>c<d"
                                                 << "ac<d";
        // Three bare ampersands stay as they are, `&amp;` gives the fourth, and `&#x41;` gives
        // "A". The decoded fourth is not joined with what follows and read again.
        QTest::newRow("ampersand runs") << "&&&&amp;&#x41;"
                                        << "&&&&A";
    }
    void htmlToText() {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(rich_text::htmlToText(html), text);
    }

    // Copy puts the HTML and a readable plain text on the clipboard.
    void copyFormsOfTheNote() {
        // One section holds HTML and the other plain lines with a bare "&", because both kinds
        // occur in a note and each has to come out right in both forms.
        Soap soap;
        soap.plan_note = QStringLiteral("<ul><li>Rest</li><li>Fluids</li></ul>");
        soap.medcode_note = QStringLiteral("Cough, unspecified\nCPT: 99213 & 99406");
        // The titles are passed with the coding first, yet Plan comes first in both results: the
        // order is the note's own, not the caller's.
        const Soap::CopyForms forms =
            soap.toCopyForms({QStringLiteral("Medical Coding"), QStringLiteral("Plan")});
        QCOMPARE(forms.plain,
                 QStringLiteral("Plan: \n\n\u2022 Rest\n\u2022 Fluids\n\n"
                                "Medical Coding: \n\nCough, unspecified\nCPT: 99213 & 99406\n\n"));
        // The plain section is turned into HTML on the way: its line feed becomes a break and its
        // "&" is escaped, without a paragraph around it. The section that is HTML already goes in
        // unchanged.
        QCOMPARE(forms.html,
                 QStringLiteral("<p><strong>Plan:</strong></p><ul><li>Rest</li><li>Fluids</li></ul>"
                                "<p><strong>Medical Coding:</strong></p>"
                                "Cough, unspecified<br>CPT: 99213 &amp; 99406"));
    }
};

// Supplies main() with the QApplication that the widgets and the clipboard need. The moc file is
// included at the end because the Q_OBJECT class is defined in this source file and must be known
// before its generated code.
QTEST_MAIN(TestRichText)
#include "tst_rich_text.moc"
