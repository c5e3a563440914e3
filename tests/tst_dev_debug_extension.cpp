/*
 * Data-driven Qt tests for text helpers (capitalising, shortening, stripping markup, dropping a
 * count from a label, isolating names for mixed-direction display) and for the log and print
 * output of the same helper class. Each slot ending in _data fills a table, and the slot named
 * without that ending runs once per row, fetching the columns by name. The logging test swaps in a
 * message handler that records into a list shared at file level, cleared before each call. The
 * print tests set a sink that collects lines and poll with the event loop running until they have
 * arrived.
 */
#include "base/common/bidi_text.h"
#include "base/common/delays.h"
#include "base/common/dev_debug_extension.h"

#include <QLoggingCategory>
#include <QThread>
#include <QtTest>

#include <mutex>

namespace {
struct Captured {
    QString category;
    QString message;
};
// Kept at file level because a Qt message handler is a plain function pointer and cannot carry a
// list of its own.
QList<Captured> captured;
QtMessageHandler previousHandler = nullptr;

// The severity is dropped and nothing is passed on, so messages stay off the console while this
// handler is installed. A context without a category is recorded as an empty string.
void captureHandler(QtMsgType, const QMessageLogContext &context, const QString &message) {
    captured.append({QString::fromLatin1(context.category ? context.category : ""), message});
}

// The count is in copies of the unit, not in UTF-16 units: 38 copies of a character outside the
// basic plane give a QString of size 76.
QString repeated(const QString &unit, int count) {
    return unit.repeated(count);
}
} // namespace

class TestDevDebugExtension : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void capitalize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty stays empty") << ""
                                           << "";
        QTest::newRow("first letter only") << "pending tickets"
                                           << "Pending tickets";
        QTest::newRow("already upper") << "Plan"
                                       << "Plan";
        QTest::newRow("digit first") << "3 visits"
                                     << "3 visits";
        QTest::newRow("accented") << QString::fromUtf8("élan") << QString::fromUtf8("Élan");
        // U+1043C is stored as a surrogate pair, so upper-casing the first QChar alone would
        // change nothing. The row passes only if the whole code point is mapped.
        QTest::newRow("outside the basic plane")
            << QString::fromUtf8("\U0001043Cx") << QString::fromUtf8("\U00010414x");
    }
    void capitalize() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(DevDebugExtension::capitalize(text), expected);
    }

    void makeSmall_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max"); // -1: none
        QTest::addColumn<QString>("expected");
        const QString a37 = repeated("a", 37);
        const QString a38 = repeated("a", 38);
        const QString b30 = repeated("b", 30);
        const QString c40 = repeated("c", 40);
        QTest::newRow("empty") << "" << -1 << "";
        QTest::newRow("37 only capitalised") << a37 << -1 << "A" + repeated("a", 36);
        // Without a max the limit lies between 37 and 38. The 38 characters become the first 35,
        // capitalised, plus three dots, which is 38 characters again.
        QTest::newRow("38 cut to 35 and dots") << a38 << -1 << "A" + repeated("a", 34) + "...";
        // A max does not touch a text this short: 30 characters are more than 25, yet all of them
        // come back, capitalised.
        QTest::newRow("max 25, 30 characters only capitalised") << b30 << 25 << "B" + repeated("b", 29);
        // On a longer text a max replaces the usual cut: the first 25 characters, with neither
        // dots nor a capital.
        QTest::newRow("max 25, 40 characters cut, case kept") << c40 << 25 << repeated("c", 25);
        QTest::newRow("max above length kept whole") << c40 << 41 << c40;
        QTest::newRow("max equal to length") << c40 << 40 << c40;
        // A negative max gives an empty text. The row uses -5 because -1 stands for no max in this
        // table.
        QTest::newRow("negative max") << c40 << -5 << "";
        // Characters outside the basic plane count once and are never split.
        const QString smile = QString::fromUtf8("\U0001F600");
        QTest::newRow("wide characters counted as one") << repeated(smile, 37) << -1 << repeated(smile, 37);
        // The cut falls after 35 code points, which are 70 UTF-16 units. A cut after 35 units
        // would end in half a surrogate pair.
        QTest::newRow("wide characters cut whole")
            << repeated(smile, 38) << -1 << repeated(smile, 35) + "...";
    }
    void makeSmall() {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, expected);
        const std::optional<int> limit = max == -1 ? std::nullopt : std::optional<int>(max);
        QCOMPARE(DevDebugExtension::makeSmall(text, limit), expected);
    }

    void removeTags_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hex and decimal") << "&#x41;&#66;"
                                         << "AB";
        QTest::newRow("unreadable hex stays") << "&#xZZ;"
                                              << "&#xZZ;";
        // 1114112 is 0x110000, one past the last Unicode code point; the next row, 1114111, is
        // that last one and is decoded.
        QTest::newRow("past the last character stays") << "&#1114112;"
                                                       << "&#1114112;";
        QTest::newRow("last character decoded") << "&#1114111;" << QString::fromUcs4(U"\U0010FFFF");
        QTest::newRow("hex past the last character stays") << "&#x110000;"
                                                           << "&#x110000;";
        // The number does not fit a 64-bit integer, so the entity stays as written instead of
        // wrapping round to some other character.
        QTest::newRow("too many digits stays") << "&#99999999999999999999999;"
                                               << "&#99999999999999999999999;";
        // 55296 is 0xD800, the first high surrogate, which is no character by itself.
        QTest::newRow("lone surrogate half stays") << "&#55296;"
                                                   << "&#55296;";
        QTest::newRow("capital X is no hex entity") << "&#X41;"
                                                    << "&#X41;";
        QTest::newRow("bold with blanks outside") << "  <b>x</b>  "
                                                  << "x";
        QTest::newRow("paragraphs run together") << "<p>a</p><p>b</p>"
                                                 << "ab";
        QTest::newRow("tag across lines") << "<a\nhref=\"x\">t</a>"
                                          << "t";
        QTest::newRow("lone angle kept") << "1 < 2"
                                         << "1 < 2";
        // Decoding &amp; leaves &lt;, which is decoded in turn, so the result is the bare angle
        // and not the entity.
        QTest::newRow("escaped entity ends decoded") << "&amp;lt;"
                                                     << "<";
        QTest::newRow("named entities") << "&quot;a&quot; &apos;b&#39; &gt;&lt;"
                                        << "\"a\" 'b' ><";
        QTest::newRow("symbols") << "&copy;&reg;&deg;&euro;" << QString::fromUtf8("\u00A9\u00AE\u00B0\u20AC");
        // The blanks at the ends exist only once the entities are decoded, so the trim has to come
        // after the decoding.
        QTest::newRow("nbsp trimmed at the ends") << "&nbsp;a&nbsp;b&nbsp;"
                                                  << "a b";
        QTest::newRow("entity inside markup text") << "<li>CPT&#58; 99213</li>"
                                                   << "CPT: 99213";
        QTest::newRow("plain text") << "no markup"
                                    << "no markup";
    }
    void isolatedNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // U+2068 opens a first-strong isolate and U+2069 closes it, which keeps the direction of a
        // name from reordering the text around it.
        const QString fsi = QStringLiteral("\u2068");
        const QString pdi = QStringLiteral("\u2069");
        QTest::newRow("left to right") << "Ann Able"
                                       << "Ann Able";
        QTest::newRow("empty") << ""
                               << "";
        // The left-to-right mark U+200E is neither removed nor a reason to wrap the name, unlike
        // the controls in the rows below.
        QTest::newRow("with a plain mark") << "Ann\u200EAble"
                                           << "Ann\u200EAble";
        QTest::newRow("override") << "\u202EAnn" << fsi + "Ann" + pdi;
        // Together with U+202E in the row above, this covers U+202A to U+202E and U+2066 to
        // U+2069. Isolate marks already in the name go too, so the only pair left is the added
        // one.
        QTest::newRow("every control")
            << "\u202AA\u202BB\u202CC\u202DD\u2066E\u2067F\u2068G\u2069" << fsi + "ABCDEFG" + pdi;
        QTest::newRow("right to left")
            << "\u0633\u0627\u0631\u0629" << fsi + "\u0633\u0627\u0631\u0629" + pdi;
        QTest::newRow("controls only") << "\u202E\u202C"
                                       << "";
    }
    void isolatedNames() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(bidi_text::isolated(name), shown);
    }

    void removeTags() {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(DevDebugExtension::removeTags(html), expected);
    }

    // The bracketed count goes together with the blank before it, and the rest is lower-cased even
    // when there is no count.
    void removeInt_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        QTest::newRow("paused") << "Paused (3)"
                                << "paused";
        QTest::newRow("completed") << "Completed (12)"
                                   << "completed";
        QTest::newRow("two words") << "In Progress (104)"
                                   << "in progress";
        QTest::newRow("no count") << "Pending"
                                  << "pending";
    }
    void removeInt() {
        QFETCH(QString, label);
        QFETCH(QString, expected);
        QCOMPARE(DevDebugExtension::removeInt(label), expected);
    }

    void toLog_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasLabel");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default label") << "x" << false << ""
                                       << "dev log => x";
        // The arrow is joined straight to the label, so the blank before it is the caller's own:
        // "Hive " and "=> x" give "Hive => x".
        QTest::newRow("own label") << "x" << true << "Hive "
                                   << "Hive => x";
        QTest::newRow("label ending in the arrow") << "timeout" << true << "getTicketNotify got this error =>"
                                                   << "getTicketNotify got this error =>=> timeout";
        // QDebug quotes and escapes a QString by default; this row fails if the text is streamed
        // that way.
        QTest::newRow("quotes kept as they are") << "\"q\"" << false << ""
                                                 << "dev log => \"q\"";
    }
    void toLog() {
        QFETCH(QString, text);
        QFETCH(bool, hasLabel);
        QFETCH(QString, label);
        QFETCH(QString, expected);
        QLoggingCategory::setFilterRules(QStringLiteral("klvr.dev.debug=true"));
        captured.clear();
        previousHandler = qInstallMessageHandler(captureHandler);
        if (hasLabel)
            DevDebugExtension::toLog(text, label);
        else
            DevDebugExtension::toLog(text);
        // Put back before the checks, because a failing QCOMPARE returns at once and would leave
        // the capturing handler in place for later tests.
        qInstallMessageHandler(previousHandler);
        QCOMPARE(captured.size(), 1);
        QCOMPARE(captured.first().category, QStringLiteral("klvr.dev"));
        QCOMPARE(captured.first().message, expected);
    }

    void toPrintWritesOneLine() {
        QStringList lines;
        DevDebugExtension::setPrintSink([&lines](const QString &line) { lines << line; });
        DevDebugExtension::toPrint(QStringLiteral("hello"));
        QTRY_COMPARE(lines, QStringList{QStringLiteral("dev log => hello")});
        DevDebugExtension::setPrintSink({});
    }

    // A burst larger than the console's share of one period is held back, then all of it arrives
    // in order.
    void toPrintQueuesBursts() {
        // 100 ms periods: the burst below is sent within one, however busy the machine.
        const double suiteScale = delays::scale();
        delays::setScale(0.1);
        // The scale is shared by the whole program, so it is restored on every way out, the early
        // return of a failed check included.
        const auto restore = qScopeGuard([suiteScale] { delays::setScale(suiteScale); });
        QStringList lines;
        DevDebugExtension::setPrintSink([&lines](const QString &line) { lines << line; });
        constexpr int count = 40;
        for (int i = 0; i < count; ++i)
            DevDebugExtension::toPrint(QString::number(i) + QLatin1Char(' ') + repeated("z", 1000));
        // Checked before events are processed again: part of the burst has gone out during the
        // calls and the rest is still waiting.
        QVERIFY(lines.size() < count);
        QVERIFY(!lines.isEmpty());
        QTRY_COMPARE(lines.size(), count);
        for (int i = 0; i < count; ++i)
            QVERIFY(
                lines[i].startsWith(QStringLiteral("dev log => ") + QString::number(i) + QLatin1Char(' ')));
        DevDebugExtension::setPrintSink({});
    }

    void toPrintFromAnotherThread() {
        QStringList lines;
        std::mutex guard;
        DevDebugExtension::setPrintSink([&](const QString &line) {
            std::lock_guard lock(guard);
            lines << line;
        });
        std::unique_ptr<QThread> worker(
            QThread::create([] { DevDebugExtension::toPrint(QStringLiteral("from worker")); }));
        worker->start();
        // This wait blocks the main thread without running its events, so toPrint must return on
        // the worker without needing the main thread's help.
        QVERIFY(worker->wait(5000));
        // The expression is evaluated again on each attempt, so the lambda takes the lock anew and
        // frees it in between, letting the sink write.
        QTRY_VERIFY([&] {
            std::lock_guard lock(guard);
            return lines == QStringList{QStringLiteral("dev log => from worker")};
        }());
        DevDebugExtension::setPrintSink({});
    }
};

QTEST_GUILESS_MAIN(TestDevDebugExtension)
#include "tst_dev_debug_extension.moc"
