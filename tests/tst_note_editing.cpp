#include "Utils/macro_completion.h"
#include "Utils/paste_cleaning.h"

#include <QtTest>

#include <QElapsedTimer>

namespace {

MacrosModel macro(const QString &shortText, const QString &longText) {
    MacrosModel m;
    m.short_text = shortText;
    m.long_text = longText;
    return m;
}

QList<MacrosModel> demoMacros() {
    return {macro(QStringLiteral("htn"), QStringLiteral("Hypertension")),
            macro(QStringLiteral("hx"), QStringLiteral("History")),
            macro(QStringLiteral("HR"), QStringLiteral("Heart rate")),
            macro(QStringLiteral("bp2"), QStringLiteral("Blood pressure twice"))};
}

QStringList shortForms(const QList<MacrosModel> &macros) {
    QStringList out;
    for (const MacrosModel &m : macros)
        out << m.short_text;
    return out;
}

QString written(const QString &before, const std::optional<macro_completion::Edit> &edit) {
    if (!edit)
        return before;
    return before.left(edit->from) + edit->text + before.mid(edit->to);
}

} // namespace

// The section editor's writing aids as plain functions: the macro completion and the paste
// cleaning.
class TestNoteEditing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- macro completion

    void offered_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("macros"); // "-" for the demo list, empty for none
        QTest::addColumn<QStringList>("offered");
        const QStringList demo{QStringLiteral("-")};
        QTest::newRow(".h after a blank") << "Patient has .h" << demo << QStringList{"htn", "hx", "HR"};
        QTest::newRow(".H ignores case") << "Patient has .H" << demo << QStringList{"htn", "hx", "HR"};
        QTest::newRow(".hr finds HR") << "Pulse .hr" << demo << QStringList{"HR"};
        QTest::newRow(".ht narrows") << "Known .ht" << demo << QStringList{"htn"};
        QTest::newRow("full stop alone lists all")
            << "Then ." << demo << QStringList{"htn", "hx", "HR", "bp2"};
        QTest::newRow("at the start of the text") << ".h" << demo << QStringList{"htn", "hx", "HR"};
        QTest::newRow("at the start of a line") << "Line one\n.h" << demo << QStringList{"htn", "hx", "HR"};
        QTest::newRow("after a tab") << "a\t.h" << demo << QStringList{"htn", "hx", "HR"};
        QTest::newRow("after a non-breaking space")
            << QString::fromUtf8("a\u00a0.h") << demo << QStringList{"htn", "hx", "HR"};
        QTest::newRow("full stop in a number") << "Dose 3.5" << demo << QStringList{};
        QTest::newRow("number then letters") << "Dose 3.h" << demo << QStringList{};
        QTest::newRow("after a letter") << "Pre.h" << demo << QStringList{};
        QTest::newRow("no letters match") << "See .zz" << demo << QStringList{};
        QTest::newRow("a digit closes the list") << "See .bp2" << demo << QStringList{};
        QTest::newRow("letters of bp2 offer it") << "See .bp" << demo << QStringList{"bp2"};
        QTest::newRow("blank after the word") << "See .h " << demo << QStringList{};
        QTest::newRow("empty macro list") << "See .h" << QStringList{} << QStringList{};
        QTest::newRow("shared prefix in list order")
            << "x .bp" << QStringList{"BP", "bpm", "abp"} << QStringList{"BP", "bpm"};
    }
    void offered() {
        QFETCH(QString, before);
        QFETCH(QStringList, macros);
        QFETCH(QStringList, offered);
        QList<MacrosModel> list;
        if (macros == QStringList{QStringLiteral("-")}) {
            list = demoMacros();
        } else {
            for (const QString &s : macros)
                list << macro(s, s.toUpper() + QStringLiteral(" long"));
        }
        QCOMPARE(shortForms(macro_completion::offered(list, before)), offered);
    }

    // A choice from the list (Enter, Tab or a click) and a short form typed out in full.
    void writes_data() {
        QTest::addColumn<QString>("way"); // "choose:<short form>" or "inline"
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("caret");
        QTest::newRow("choose after a blank") << "choose:htn"
                                              << "Known .h"
                                              << "Known Hypertension" << 18;
        QTest::newRow("choose at the start") << "choose:hx"
                                             << ".h"
                                             << "History" << 7;
        QTest::newRow("choose keeps the line break") << "choose:HR"
                                                     << "Pulse\n.h"
                                                     << "Pulse\nHeart rate" << 16;
        QTest::newRow("choose on a bare full stop") << "choose:htn"
                                                    << "a ."
                                                    << "a Hypertension" << 14;
        QTest::newRow("choose without a trigger") << "choose:htn"
                                                  << "Pre.h"
                                                  << "Pre.h" << -1;
        QTest::newRow("typed out + blank") << "inline"
                                           << "Known .htn "
                                           << "Known Hypertension" << 18;
        QTest::newRow("typed out + line break") << "inline"
                                                << "Known .htn\n"
                                                << "Known Hypertension" << 18;
        QTest::newRow("typed out + another letter") << "inline"
                                                    << "Known .htnx"
                                                    << "Known .htnx" << -1;
        QTest::newRow("typed out in other case") << "inline"
                                                 << "Known .HTN "
                                                 << "Known .HTN " << -1;
        QTest::newRow("typed out at a line start") << "inline"
                                                   << "a\n.hx "
                                                   << "a\nHistory" << 9;
        QTest::newRow("whole text is the short form") << "inline"
                                                      << ".bp2"
                                                      << "Blood pressure twice" << 20;
        QTest::newRow("whole text with a blank") << "inline"
                                                 << ".hx "
                                                 << "History" << 7;
        QTest::newRow("with a digit between blanks") << "inline"
                                                     << "a .bp2 "
                                                     << "a Blood pressure twice" << 22;
        QTest::newRow("after a letter") << "inline"
                                        << "Pre.hx "
                                        << "Pre.hx " << -1;
        QTest::newRow("no full stop") << "inline"
                                      << "htn "
                                      << "htn " << -1;
    }
    void writes() {
        QFETCH(QString, way);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, caret);
        std::optional<macro_completion::Edit> edit;
        if (way.startsWith(QLatin1String("choose:"))) {
            const QString wanted = way.mid(7);
            for (const MacrosModel &m : demoMacros())
                if (m.short_text == wanted)
                    edit = macro_completion::choose(before, m);
        } else {
            edit = macro_completion::inlineExpansion(before, demoMacros());
        }
        QCOMPARE(written(before, edit), after);
        QCOMPARE(edit ? edit->caret() : -1, caret);
    }

    void inlineWithoutMacros() {
        QVERIFY(!macro_completion::inlineExpansion(QStringLiteral("a .htn "), {}));
        // A macro with an empty short form never fires on a bare full stop.
        QVERIFY(!macro_completion::inlineExpansion(QStringLiteral("a . "),
                                                   {macro(QString(), QStringLiteral("x"))}));
    }

    void step_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("down");
        QTest::addColumn<int>("next");
        QTest::newRow("down") << 0 << 3 << true << 1;
        QTest::newRow("down from the last") << 2 << 3 << true << 0;
        QTest::newRow("up from the first") << 0 << 3 << false << 2;
        QTest::newRow("up") << 2 << 3 << false << 1;
        QTest::newRow("one row") << 0 << 1 << true << 0;
    }
    void step() {
        QFETCH(int, selected);
        QFETCH(int, count);
        QFETCH(bool, down);
        QFETCH(int, next);
        QCOMPARE(macro_completion::step(selected, count, down), next);
    }

    void placement_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("caret");
        QTest::addColumn<QRect>("box");
        const QSize small(1366, 768);
        QTest::newRow("below the caret") << small << QPoint(100, 200) << QRect(100, 225, 550, 300);
        QTest::newRow("kept inside on the right") << small << QPoint(900, 200) << QRect(806, 225, 550, 300);
        QTest::newRow("above near the bottom") << small << QPoint(100, 600) << QRect(100, 275, 550, 300);
        QTest::newRow("pulled up when it would overflow")
            << QSize(1366, 600) << QPoint(100, 290) << QRect(100, 290, 550, 300);
        QTest::newRow("narrow window") << QSize(500, 768) << QPoint(100, 100) << QRect(10, 125, 550, 300);
        QTest::newRow("low window") << QSize(1366, 300) << QPoint(0, 200) << QRect(0, 10, 550, 300);
    }
    void placement() {
        QFETCH(QSize, window);
        QFETCH(QPoint, caret);
        QFETCH(QRect, box);
        QCOMPARE(macro_completion::placement(window, caret), box);
    }

    // ---- paste cleaning

    // The whole chain over real clipboard snippets.
    void cleanChain_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<bool>("changed");
        QTest::newRow("news paragraph with read more")
            << "Flu cases rose 20% this week. Read more at https://news.example.com/flu?id=7"
            << "Flu cases rose 20% this week. Read more at" << true;
        QTest::newRow("read more glued to the address")
            << "Flu cases rose.\nRead more at:https://news.example.com/flu"
            << "Flu cases rose." << true;
        QTest::newRow("clipboard header") << "SourceURL:file:///C:/Users/dr/notes.html\nBP 120/80 today."
                                          << "BP 120/80 today." << true;
        QTest::newRow("source url header then text")
            << "SourceURL:https://portal.example.org/lab Results normal.\nNext line"
            << "Results normal.\nNext line" << true;
        QTest::newRow("source url header then a line break")
            << "SourceURL:https://portal.example.org/lab\nResults"
            << "Results" << true;
        QTest::newRow("source prefix") << "Source:https://example.org/x Guideline text"
                                       << "Guideline text" << true;
        QTest::newRow("text beginning with an address") << "https://example.org/page   Take with food."
                                                        << "Take with food." << true;
        QTest::newRow("bracketed address") << "See guideline (https://example.org/g) today."
                                           << "See guideline today." << true;
        QTest::newRow("bracketed with a word first") << "See (page https://example.org/g) now."
                                                     << "See (page now." << true;
        QTest::newRow("square brackets") << "Dose[https://x.org/d]ok"
                                         << "Doseok" << true;
        QTest::newRow("via with a colon") << "Shared Via:https://x.org/a ok"
                                          << "Shared ok" << true;
        QTest::newRow("via that is no lead-in") << "Spread via droplets, https://x.org/a here"
                                                << "Spread via droplets, here" << true;
        QTest::newRow("via in a sentence without address") << "Given via IV push."
                                                           << "Given via IV push." << false;
        QTest::newRow("blank runs shrink") << "a   b\t\tc https://x.org"
                                           << "a b c" << true;
        QTest::newRow("empty lines shrink") << "a https://x.org\n \n\n b"
                                            << "a \n\n b" << true;
        QTest::newRow("nothing to remove") << "Plain   text"
                                           << "Plain text" << false;
        QTest::newRow("address in capitals stays") << "See HTTPS://X.ORG now"
                                                   << "See HTTPS://X.ORG now" << false;
    }
    void cleanChain() {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        QFETCH(bool, changed);
        const paste_cleaning::Result result = paste_cleaning::clean(text);
        QCOMPARE(result.text, cleaned);
        QCOMPARE(result.changed, changed);
    }

    void worthCleaning_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("worth");
        QTest::newRow("address") << "x https://a.b" << true;
        QTest::newRow("plain address") << "x http://a.b" << true;
        QTest::newRow("header in lower case") << "sourceurl:file:///x" << true;
        QTest::newRow("plain text") << "No address here at all." << false;
        QTest::newRow("empty") << "" << false;
    }
    void worthCleaning() {
        QFETCH(QString, text);
        QFETCH(bool, worth);
        QCOMPARE(paste_cleaning::worthCleaning(text), worth);
    }

    // A pasted range is cleaned by edits that leave what stays untouched; the blanks at its ends stay.
    void cleanRange_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("result"); // "-" for no cleaning
        QTest::newRow("read more keeps its words") << " Flu rose. Read more at https://n.example.com/a "
                                                   << " Flu rose. Read more at ";
        QTest::newRow("bracketed address") << "See (https://e.org/g) now"
                                           << "See now";
        QTest::newRow("leading line break stays") << "\nhttps://e.org/x\nTake with food."
                                                  << "\nTake with food.";
        QTest::newRow("no address") << "Just more than ten characters"
                                    << "-";
        QTest::newRow("only blanks would change") << "a    b(https://x.org"
                                                  << "-";
        QTest::newRow("a long address alone stays") << "https://example.org/a/long/path"
                                                    << "-";
        QTest::newRow("a paste emptied whole stays") << "https://e.o"
                                                     << "-";
    }
    void cleanRange() {
        QFETCH(QString, pasted);
        QFETCH(QString, result);
        const std::optional<QList<paste_cleaning::Edit>> edits = paste_cleaning::cleanRange(pasted);
        if (result == QLatin1String("-")) {
            QVERIFY(!edits);
            return;
        }
        QVERIFY(edits);
        QCOMPARE(paste_cleaning::applied(pasted, *edits), result);
        // Ascending, apart, and each touching only what changes.
        int end = -1;
        for (const paste_cleaning::Edit &edit : *edits) {
            QVERIFY(edit.from > end || (end < 0 && edit.from >= 0));
            QVERIFY(edit.to >= edit.from);
            end = edit.to;
        }
    }

    // The edits of a cleaning touch the removed parts only: the words between stay where they were.
    void cleanRangeTouchesOnlyTheRemoved() {
        const QString pasted = QStringLiteral("Alpha https://a.example/x beta (https://b.example) gamma");
        const auto edits = paste_cleaning::cleanRange(pasted);
        QVERIFY(edits);
        QCOMPARE(paste_cleaning::applied(pasted, *edits), QStringLiteral("Alpha beta gamma"));
        for (const paste_cleaning::Edit &edit : *edits) {
            const QString removed = pasted.mid(edit.from, edit.to - edit.from);
            QVERIFY2(!removed.contains(QLatin1String("Alpha")) && !removed.contains(QLatin1String("beta")) &&
                         !removed.contains(QLatin1String("gamma")),
                     qPrintable(removed));
        }
    }

    // Long pastes that make patterns backtrack: a run of blanks, unclosed brackets, many lines.
    void cleaningStaysLinear_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("blanks") << QString(100000, QLatin1Char(' ')) +
                                       QStringLiteral("some words https://a.b");
        QTest::newRow("unclosed brackets")
            << QString(100000, QLatin1Char('(')) + QStringLiteral(" https://a.b");
        QTest::newRow("brackets and addresses") << QStringLiteral("(see https://a.b ").repeated(8000);
        QTest::newRow("empty lines") << QStringLiteral("word\n \t\n").repeated(20000) +
                                            QStringLiteral(" https://a.b");
        QTest::newRow("lead-ins") << QStringLiteral("From ").repeated(20000) + QStringLiteral("https://a.b");
    }
    void cleaningStaysLinear() {
        QFETCH(QString, text);
        QElapsedTimer timer;
        timer.start();
        const auto edits = paste_cleaning::cleanRange(text);
        QVERIFY(edits);
        // Linear work is a few milliseconds even under the sanitizers; quadratic work is minutes.
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!paste_cleaning::applied(text, *edits).contains(QLatin1String("https://")));
    }
};

QTEST_MAIN(TestNoteEditing)
#include "tst_note_editing.moc"
