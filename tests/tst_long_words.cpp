#include "views/common/card_list_view.h"
#include "views/common/long_words.h"

#include "support/cpu_clock.h"

#include <QtTest>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace {

const QChar kBreak(0x200B);

QString withoutBreaks(QString text) {
    return text.remove(kBreak);
}

// The longest run without a space or an added break.
qsizetype longestRun(const QString &text) {
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = (c.isSpace() || c == kBreak) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

class TestLongWords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only runs longer than a line could ever hold get places to break, and the text is otherwise
    // the same: nothing shows of them.
    void breakable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("changed");
        const QString run256(256, QLatin1Char('x'));
        QTest::newRow("words") << QStringLiteral("a few words\nand a line") << false;
        QTest::newRow("a run of 256") << run256 << false;
        QTest::newRow("a run of 257") << run256 + QLatin1Char('x') << true;
        QTest::newRow("a long run between words")
            << QStringLiteral("see ") + QString(5000, QLatin1Char('k')) + QStringLiteral(" then\nmore")
            << true;
        QTest::newRow("runs of 256 between spaces")
            << (run256 + QLatin1Char(' ')).repeated(20) + QLatin1Char('\n') + run256 << false;
        QString pairs;
        for (int i = 0; i < 300; ++i)
            pairs += QString::fromUcs4(U"\U0001F600");
        QTest::newRow("characters of two codes") << QStringLiteral("a") + pairs << true;
    }
    void breakable() {
        QFETCH(QString, text);
        QFETCH(bool, changed);
        const QString out = long_words::breakable(text);
        QCOMPARE(out != text, changed);
        QCOMPARE(withoutBreaks(out), text);
        QVERIFY(longestRun(out) <= long_words::longestShown);
        // No pair that codes one character is split by a break.
        for (qsizetype i = 0; i + 1 < out.size(); ++i)
            QVERIFY(!(out[i].isHighSurrogate() && out[i + 1] == kBreak));
    }

    // An editor, or a document shown without one, wraps anywhere only when its text holds a run no
    // line can hold.
    void editorWrap_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::newRow("words") << QStringLiteral("word ").repeated(2000)
                               << int(QTextOption::WrapAtWordBoundaryOrAnywhere);
        QTest::newRow("a long link") << QStringLiteral("https://example.com/") +
                                            QString(500, QLatin1Char('x'))
                                     << int(QTextOption::WrapAtWordBoundaryOrAnywhere);
        QTest::newRow("one long word")
            << QStringLiteral("see ") + QString(3000, QLatin1Char('k')) << int(QTextOption::WrapAnywhere);
    }
    void editorWrap() {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QTextEdit editor;
        editor.setPlainText(QString(3000, QLatin1Char('k')));
        long_words::fitWrap(&editor);
        editor.setPlainText(text);
        long_words::fitWrap(&editor);
        QCOMPARE(int(editor.wordWrapMode()), mode);
        // A section shown read-only has no editor: its document wraps the same.
        QTextDocument shown;
        shown.setPlainText(QString(3000, QLatin1Char('k')));
        long_words::fitWrap(shown);
        shown.setPlainText(text);
        long_words::fitWrap(shown);
        QCOMPARE(int(shown.defaultTextOption().wrapMode()), mode);
    }

    // Kept lines are drawn where their alignment puts them: a message set right in a layout wider
    // than its bubble (the chat's own messages) ends at the bubble's right and never starts left of
    // it; a centred date stands in the middle.
    void linesStandWhereTheirAlignmentPutsThem_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<qreal>("layoutWidth"); // 0: the rectangle's own
        QTest::addColumn<QString>("where");     // of the ink within the rectangle
        const int right = int(Qt::AlignRight), centre = int(Qt::AlignHCenter), left = int(Qt::AlignLeft);
        QTest::newRow("right, wider layout") << QStringLiteral("Thank you!") << right << 260.0 << "right";
        QTest::newRow("right, two lines, wider layout")
            << QStringLiteral("Hi Jordan, can you check the note\nfor Maria Lopez?") << right << 260.0
            << "right";
        QTest::newRow("right, own width") << QStringLiteral("Thank you!") << right << 0.0 << "right";
        QTest::newRow("centred") << QStringLiteral("Dec 18, 2026") << centre << 0.0 << "centre";
        QTest::newRow("left") << QStringLiteral("Thank you!") << left << 260.0 << "left";
        QTest::newRow("right to left text, right")
            << QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD") << right << 260.0
            << "right";
    }
    void linesStandWhereTheirAlignmentPutsThem() {
        QFETCH(QString, text);
        QFETCH(int, alignment);
        QFETCH(qreal, layoutWidth);
        QFETCH(QString, where);
        QFont font;
        font.setPixelSize(14);
        const Qt::Alignment side(alignment);
        // The rectangle is as wide as the widest line, as the chat's bubble is.
        const QSizeF size = card_text::size(text, font, layoutWidth > 0 ? layoutWidth : 200, side);
        const QRectF rect(QPointF(300, 10), QSizeF(where == "centre" ? 200 : size.width(), size.height()));
        QImage canvas(700, 100, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.setPen(Qt::black);
        card_text::draw(&painter, text, font, rect, side, layoutWidth);
        painter.end();
        int inkLeft = canvas.width(), inkRight = -1;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (qGray(canvas.pixel(x, y)) < 128) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                }
        QVERIFY(inkRight >= 0);
        const QString seen = QStringLiteral("ink %1..%2 in %3..%4")
                                 .arg(inkLeft)
                                 .arg(inkRight)
                                 .arg(rect.left())
                                 .arg(rect.right());
        QVERIFY2(inkLeft >= rect.left() - 2 && inkRight <= rect.right() + 2, qPrintable(seen));
        if (where == "right")
            QVERIFY2(inkRight >= rect.right() - 4, qPrintable(seen));
        else if (where == "left")
            QVERIFY2(inkLeft <= rect.left() + 4, qPrintable(seen));
        else
            QVERIFY2(std::abs((inkLeft + inkRight) / 2.0 - rect.center().x()) <= 4, qPrintable(seen));
    }

    // A card's text of one long word is measured and painted at no more cost than the same length
    // in words, and a text measured once is not laid out again to be painted or measured again.
    void aLongWordCostsAsWords_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("20,000 characters") << 20000;
        QTest::newRow("60,000 characters") << 60000;
    }
    void aLongWordCostsAsWords() {
        QFETCH(int, length);
        QFont font;
        font.setPixelSize(14);
        QImage canvas(300, 400, QImage::Format_ARGB32_Premultiplied);
        int round = 0;
        // Each round another text, so that nothing kept from the last one is used.
        const auto showOf = [&](const QString &base) {
            return [&, base] {
                const QString text = base + QString::number(++round);
                const QSizeF size = card_text::size(text, font, 280);
                QPainter painter(&canvas);
                card_text::draw(&painter, text, font, QRectF(QPointF(10, 0), size));
                card_text::draw(&painter, text, font, QRectF(QPointF(10, -200), size));
            };
        };
        const QString word(length, QLatin1Char('m'));
        const QString words = QStringLiteral("mmmmmmm ").repeated(length / 8);
        const auto [asWord, asWords] = test_support::leastOfThreeInTurn(showOf(word), showOf(words));
        QVERIFY2(
            asWord <= 2 * asWords + 20'000'000,
            qPrintable(QStringLiteral("one word %1 ms, words %2 ms").arg(asWord / 1e6).arg(asWords / 1e6)));

        const QString kept = word + QStringLiteral("kept");
        qint64 start = test_support::threadCpuNs();
        const QSizeF size = card_text::size(kept, font, 280);
        const qint64 first = test_support::threadCpuNs() - start;
        // Ten more measures and paints, each no dearer than a tenth of three first layouts; the
        // least of them, so that one interrupted by the machine does not count.
        qint64 again = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 10; ++i) {
            start = test_support::threadCpuNs();
            QCOMPARE(card_text::size(kept, font, 280), size);
            QPainter painter(&canvas);
            card_text::draw(&painter, kept, font, QRectF(QPointF(10, 0), size));
            painter.end();
            again = std::min(again, test_support::threadCpuNs() - start);
        }
        QVERIFY2(
            10 * again < 3 * first,
            qPrintable(
                QStringLiteral("first %1 ms, each of ten more %2 ms").arg(first / 1e6).arg(again / 1e6)));
        card_text::forgetLayouts();
    }
};

QTEST_MAIN(TestLongWords)
#include "tst_long_words.moc"
