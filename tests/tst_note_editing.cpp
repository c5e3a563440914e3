/*
 * Tests the writing aids of a note's section editor and the full-screen page that shows a note.
 * Macro completion, paste cleaning and text extraction are checked as plain functions over data
 * tables; macros and pastes are then tried again inside a real section card, driven by keys,
 * clipboard and event loop. openCard() supplies a focused card in editing and relies on what
 * initTestCase() has set up. Several paste tests read the saved section back into a second
 * document and compare it with the editor's, mostly through looks().
 */
#include "base/notes/macro_completion.h"
#include "base/notes/paste_cleaning.h"
#include "base/notes/rich_text.h"
#include "services/common/device_info_services.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "support/cpu_clock.h"
#include "support/markup_text.h"
#include "support/message_recorder.h"
#include "support/pictures.h"
#include "support/registered_services.h"
#include "views/common/clipboard.h"
#include "views/common/theme_datas.h"
#include "views/notes/full_screen_view_notes.h"
#include "views/notes/macro_suggestion_list.h"
#include "views/notes/new_expandable_widget.h"
#include "views/notes/rich_text_editor.h"
#include "views/shell/app_routes.h"
#include "views/shell/navigator.h"
#include "views/visits/visit_card.h"

#include <QtTest>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextList>
#include <QToolButton>
#include <QToolTip>

namespace {

// Sets the two texts that completion works with and leaves the model's other fields at their
// defaults.
MacrosModel macro(const QString &shortText, const QString &longText) {
    MacrosModel m;
    m.short_text = shortText;
    m.long_text = longText;
    return m;
}

// The order is part of the expectations, since offers come in list order. HR is in capitals to
// test that case is ignored, and bp2 holds a digit, which the list of offers treats differently
// from letters.
QList<MacrosModel> demoMacros() {
    return {macro(QStringLiteral("htn"), QStringLiteral("Hypertension")),
            macro(QStringLiteral("hx"), QStringLiteral("History")),
            macro(QStringLiteral("HR"), QStringLiteral("Heart rate")),
            macro(QStringLiteral("bp2"), QStringLiteral("Blood pressure twice"))};
}

// Reduces macros to their short forms, so that a failed comparison prints readable text.
QStringList shortForms(const QList<MacrosModel> &macros) {
    QStringList out;
    for (const MacrosModel &m : macros)
        out << m.short_text;
    return out;
}

// Applies an edit to plain text the way the editor would: the characters from edit->from up to,
// but not including, edit->to give way to its text. Without an edit the text comes back unchanged,
// which lets one comparison cover both outcomes.
QString written(const QString &before, const std::optional<macro_completion::Edit> &edit) {
    if (!edit)
        return before;
    return before.left(edit->from) + edit->text + before.mid(edit->to);
}

// The look of each character and paragraph as far as a reader sees it: for comparing what the
// editor shows with the same section read back from its saved form.
QStringList looks(const QTextDocument &document) {
    // Builds one line for a paragraph and one for each of its characters, so that two documents
    // can be compared as string lists and the first difference names the character and its format.
    QStringList out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat b = block.blockFormat();
        // An empty last paragraph is left out, so documents that differ by it alone still compare
        // equal. A document that consists of one empty paragraph keeps its line.
        if (!block.next().isValid() && block.text().isEmpty() && block != document.begin())
            break;
        out << QStringLiteral("block h%1 list %2 quote %3 rule %4 pre %5")
                   .arg(b.headingLevel())
                   .arg(block.textList() ? int(block.textList()->format().style()) : 0)
                   .arg(b.property(QTextFormat::BlockQuoteLevel).toInt())
                   .arg(b.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
                   .arg(b.nonBreakableLines());
        // Fragments are broken up into characters because two documents may split the same text at
        // different places although it looks the same.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // A missing colour is written as an empty string, which keeps it apart from an
            // explicit black. Fixed-pitch text is written as "fixed" whatever its family, so two
            // monospaced fonts with different names count as the same look.
            const QTextCharFormat f = it.fragment().charFormat();
            for (const QChar c : it.fragment().text())
                out << QStringLiteral("%1 bold %2 italic %3 under %4 strike %5 size %6/%7/%8 colour %9 "
                                      "align %10 family %11")
                           .arg(c)
                           .arg(f.fontWeight() > QFont::Medium)
                           .arg(f.fontItalic())
                           .arg(f.fontUnderline())
                           .arg(f.fontStrikeOut())
                           .arg(f.property(QTextFormat::FontSizeAdjustment).toInt())
                           .arg(f.fontPointSize())
                           .arg(f.property(QTextFormat::FontPixelSize).toInt())
                           .arg(f.foreground().style() == Qt::NoBrush ? QString()
                                                                      : f.foreground().color().name())
                           .arg(int(f.verticalAlignment()))
                           .arg(f.fontFixedPitch() ? QStringLiteral("fixed")
                                                   : f.fontFamilies().toStringList().join(QLatin1Char(',')));
        }
    }
    return out;
}

} // namespace

// The section editor's writing aids: the macro completion and the paste cleaning, as plain
// functions and inside a section card.
class TestNoteEditing : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> window;
    // What the cards' holders are handed: these cards are written in, never saved. The server
    // client is made over the session and downloader it finds registered.
    LocalDatas *local = nullptr;
    // Declared before api and so destroyed after it, since the client is made with this object.
    DeviceInfoServices device;
    std::unique_ptr<ApiServices> api;

    // A section card in editing, in a shown window, its editor focused with the caret at the end.
    NewExpandableWidget *openCard(const QString &html, QList<MacrosModel> macros = demoMacros()) {
        // Assigning the new window destroys the previous one together with its card, so a pointer
        // from an earlier call must not be used after this line.
        window = std::make_unique<QWidget>();
        window->resize(1366, 768);
        auto *bloc = new EditSoapNoteBloc(*api, *local, QStringLiteral("9001"), QStringLiteral("Plan"),
                                          std::move(macros));
        auto *card = new NewExpandableWidget(QStringLiteral("Plan"), html, true, false, bloc, window.get());
        card->setGeometry(300, 100, 900, 400);
        window->show();
        // Key presses and focus need an active window. QVERIFY cannot be used here, because it
        // returns without a value; a null result tells the caller instead, and callers verify the
        // card before they use it.
        if (!QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        // Editing is entered through the card's own edit icon, so the tests start from the state a
        // user would be in.
        card->handleIconPress(QStringLiteral("edit"));
        if (!card->editing())
            return nullptr;
        card->editor()->setFocus();
        // Puts the caret behind the existing text: typing " .h" into a section holding "Plan"
        // gives "Plan .h".
        QTextCursor end(card->editor()->document());
        end.movePosition(QTextCursor::End);
        card->editor()->setTextCursor(end);
        return card;
    }

    // The section as plain text, with a line feed between paragraphs; list numbers and formatting
    // do not appear in it.
    static QString text(NewExpandableWidget *card) { return card->editor()->toPlainText(); }

private Q_SLOTS:
    // The session and the downloader are registered first, as the client expects to find them, and
    // the same two objects are handed to its constructor.
    void initTestCase() {
        ServiceLocator &locator = get_it_bindings::getIt();
        local = new LocalDatas;
        locator.registerSingleton(local);
        auto *dio = new DioServices;
        locator.registerSingleton(dio);
        api = std::make_unique<ApiServices>(*local, *dio, device, &test_support::registeredHive);
    }
    void cleanupTestCase() {
        // Taken down in the reverse order of use: the cards hold a bloc made over the client, and
        // the client was made over the registered services.
        window.reset();
        api.reset();
        get_it_bindings::getIt().reset();
    }
    void cleanup() {
        // Each row leaves no window behind. Objects handed to deleteLater() are normally deleted
        // by a running event loop, so their events are sent by hand here and nothing of one test
        // lives on into the next.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A section the server sent with a style left open shows the text after it, and what a save
    // would send holds that text.
    void openStyleKeepsTheSectionText() {
        const QString kept = QStringLiteral("Positive for chest pain on exertion.");
        // The style element has no closing tag. A parser that takes everything up to the closing
        // tag as style text would swallow the second paragraph along with it.
        NewExpandableWidget *card =
            openCard(QStringLiteral("<p>Chest: <style>p{color:red}</p><p>%1</p>").arg(kept));
        QVERIFY(card);
        QVERIFY(text(card).contains(kept));
        // A missing result becomes an empty string, so the check fails instead of reading a value
        // that is not there.
        QVERIFY(card->deltaToHtml().value_or(QString()).contains(kept));
    }

    // ---- macro completion

    void offered_data() {
        // The text before the caret is what decides: a full stop at the start or after white
        // space, followed by letters or nothing, opens the list.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("macros"); // "-" for the demo list, empty for none
        QTest::addColumn<QStringList>("offered");
        const QStringList demo{QStringLiteral("-")};
        QTest::newRow(".h after a blank") << "Patient has .h" << demo << QStringList{"htn", "hx", "HR"};
        QTest::newRow(".H ignores case") << "Patient has .H" << demo << QStringList{"htn", "hx", "HR"};
        QTest::newRow(".hr finds HR") << "Pulse .hr" << demo << QStringList{"HR"};
        QTest::newRow(".ht narrows") << "Known .ht" << demo << QStringList{"htn"};
        // With no letters typed yet there is nothing to narrow by, so the whole list comes, in its
        // own order.
        QTest::newRow("full stop alone lists all")
            << "Then ." << demo << QStringList{"htn", "hx", "HR", "bp2"};
        QTest::newRow("at the start of the text") << ".h" << demo << QStringList{"htn", "hx", "HR"};
        QTest::newRow("at the start of a line") << "Line one\n.h" << demo << QStringList{"htn", "hx", "HR"};
        QTest::newRow("after a tab") << "a\t.h" << demo << QStringList{"htn", "hx", "HR"};
        // Browsers and rich text often carry non-breaking spaces, which have to count as blanks
        // for the trigger too.
        QTest::newRow("after a non-breaking space")
            << QString::fromUtf8("a\u00a0.h") << demo << QStringList{"htn", "hx", "HR"};
        // The character before the full stop is a digit here and a letter two rows below, and
        // neither opens the list, so decimals and run-on sentences stay undisturbed.
        QTest::newRow("full stop in a number") << "Dose 3.5" << demo << QStringList{};
        QTest::newRow("number then letters") << "Dose 3.h" << demo << QStringList{};
        QTest::newRow("after a letter") << "Pre.h" << demo << QStringList{};
        QTest::newRow("no letters match") << "See .zz" << demo << QStringList{};
        // The list closes as soon as a digit follows, even though bp2 is a macro; ".bp" in the
        // next row still offers it. The full short form is left to the inline expansion.
        QTest::newRow("a digit closes the list") << "See .bp2" << demo << QStringList{};
        QTest::newRow("letters of bp2 offer it") << "See .bp" << demo << QStringList{"bp2"};
        QTest::newRow("blank after the word") << "See .h " << demo << QStringList{};
        QTest::newRow("empty macro list") << "See .h" << QStringList{} << QStringList{};
        // Matches at the start of a short form and not inside it: "abp" contains "bp" and is still
        // not offered.
        QTest::newRow("shared prefix in list order")
            << "x .bp" << QStringList{"BP", "bpm", "abp"} << QStringList{"BP", "bpm"};
    }
    void offered() {
        QFETCH(QString, before);
        QFETCH(QStringList, macros);
        QFETCH(QStringList, offered);
        QList<MacrosModel> list;
        // "-" stands for the demo list; otherwise a macro is made from each short form, so "bpm"
        // gets the long text "BPM long".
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
        // Both ways of writing a macro share one table. Where nothing is to be written, "after"
        // repeats "before" and the caret is -1.
        QTest::addColumn<QString>("way"); // "choose:<short form>" or "inline"
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("caret");
        // "Known " has 6 characters and "Hypertension" 12, so the caret lands at 18, right behind
        // the long text.
        QTest::newRow("choose after a blank") << "choose:htn"
                                              << "Known .h"
                                              << "Known Hypertension" << 18;
        QTest::newRow("choose at the start") << "choose:hx"
                                             << ".h"
                                             << "History" << 7;
        // The line break in front of the trigger belongs to the text and stays: 5 for "Pulse", 1
        // for the break and 10 for "Heart rate" make 16.
        QTest::newRow("choose keeps the line break") << "choose:HR"
                                                     << "Pulse\n.h"
                                                     << "Pulse\nHeart rate" << 16;
        QTest::newRow("choose on a bare full stop") << "choose:htn"
                                                    << "a ."
                                                    << "a Hypertension" << 14;
        // Choosing is refused when the full stop follows a letter, so a choice that comes too late
        // cannot overwrite ordinary text.
        QTest::newRow("choose without a trigger") << "choose:htn"
                                                  << "Pre.h"
                                                  << "Pre.h" << -1;
        // The blank that ends the short form is replaced along with it: the result has no trailing
        // blank and the caret is at 18, not 19. A line break is used up in the same way in the
        // next row.
        QTest::newRow("typed out + blank") << "inline"
                                           << "Known .htn "
                                           << "Known Hypertension" << 18;
        QTest::newRow("typed out + line break") << "inline"
                                                << "Known .htn\n"
                                                << "Known Hypertension" << 18;
        QTest::newRow("typed out + another letter") << "inline"
                                                    << "Known .htnx"
                                                    << "Known .htnx" << -1;
        // Typed-out short forms must match in case, unlike the list, which offers htn for ".H" as
        // well.
        QTest::newRow("typed out in other case") << "inline"
                                                 << "Known .HTN "
                                                 << "Known .HTN " << -1;
        QTest::newRow("typed out at a line start") << "inline"
                                                   << "a\n.hx "
                                                   << "a\nHistory" << 9;
        // A text that is nothing but the short form expands without a closing blank. Within a
        // longer text the blank or line break is what shows that the word is finished.
        QTest::newRow("whole text is the short form") << "inline"
                                                      << ".bp2"
                                                      << "Blood pressure twice" << 20;
        QTest::newRow("whole text with a blank") << "inline"
                                                 << ".hx "
                                                 << "History" << 7;
        // A digit closes the list but does not prevent the expansion: "a " and the 20 characters
        // of the long text put the caret at 22.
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
            // Skips the 7 characters of "choose:" to get the short form. If no demo macro had that
            // name, edit would stay empty and the row would fail on its text.
            const QString wanted = way.mid(7);
            for (const MacrosModel &m : demoMacros())
                if (m.short_text == wanted)
                    edit = macro_completion::choose(before, m);
        } else {
            edit = macro_completion::inlineExpansion(before, demoMacros());
        }
        QCOMPARE(written(before, edit), after);
        // An absent edit is compared as -1, a value no real caret position can have.
        QCOMPARE(edit ? edit->caret() : -1, caret);
    }

    void inlineWithoutMacros() {
        // An empty macro list gives no edit even where the text has the right shape. The second
        // check matters because an empty short form would otherwise match the nothing between the
        // full stop and the blank.
        QVERIFY(!macro_completion::inlineExpansion(QStringLiteral("a .htn "), {}));
        // A macro with an empty short form never fires on a bare full stop.
        QVERIFY(!macro_completion::inlineExpansion(QStringLiteral("a . "),
                                                   {macro(QString(), QStringLiteral("x"))}));
    }

    // Moves the selection one row and wraps at both ends: with three rows, down from 2 gives 0 and
    // up from 0 gives 2. A single row stays selected.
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
        // The box is 550 x 300 and normally starts 25 pixels below the caret, so a caret at (100,
        // 200) gives a top of 225. The rows below push it against the window's edges.
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("caret");
        QTest::addColumn<QRect>("box");
        const QSize small(1366, 768);
        QTest::newRow("below the caret") << small << QPoint(100, 200) << QRect(100, 225, 550, 300);
        // From 900 the box would reach 1450 in a window 1366 wide, so it moves left to 1366 - 550
        // - 10 = 806, which leaves a margin of 10.
        QTest::newRow("kept inside on the right") << small << QPoint(900, 200) << QRect(806, 225, 550, 300);
        // Below the caret it would end at 600 + 25 + 300 = 925, past 768. It goes above instead,
        // at 600 - 25 - 300 = 275.
        QTest::newRow("above near the bottom") << small << QPoint(100, 600) << QRect(100, 275, 550, 300);
        // Neither side has room: below it would end at 615 in a window 600 high, and above it
        // would start at -35. It is set against the bottom margin instead, at 600 - 300 - 10 =
        // 290.
        QTest::newRow("pulled up when it would overflow")
            << QSize(1366, 600) << QPoint(100, 290) << QRect(100, 290, 550, 300);
        // The window is narrower than the box, so fitting the right edge would give 500 - 550 - 10
        // = -60. The left margin of 10 wins and the box runs over on the right; the next row does
        // the same for the height.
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
        // "changed" tells whether an address or source header was taken out. Blanks that shrink do
        // not count, as the row "nothing to remove" shows: its text differs and the flag is still
        // false.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<bool>("changed");
        // The words of the lead-in stay when a blank separates them from the address. Glued to it
        // by a colon, as in the next row, they go with it, and so does the line break before them.
        QTest::newRow("news paragraph with read more")
            << "Flu cases rose 20% this week. Read more at https://news.example.com/flu?id=7"
            << "Flu cases rose 20% this week. Read more at" << true;
        QTest::newRow("read more glued to the address")
            << "Flu cases rose.\nRead more at:https://news.example.com/flu"
            << "Flu cases rose." << true;
        QTest::newRow("clipboard header") << "SourceURL:file:///C:/Users/dr/notes.html\nBP 120/80 today."
                                          << "BP 120/80 today." << true;
        // The header ends at the first blank, not at the end of the line, so the results written
        // behind the address on the same line are kept.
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
        // The brackets go with the address they enclose and one of the two blanks around them goes
        // too, which leaves a single blank between the words.
        QTest::newRow("bracketed address") << "See guideline (https://example.org/g) today."
                                           << "See guideline today." << true;
        QTest::newRow("bracketed with a word first") << "See (page https://example.org/g) now."
                                                     << "See (page now." << true;
        QTest::newRow("square brackets") << "Dose[https://x.org/d]ok"
                                         << "Doseok" << true;
        QTest::newRow("via with a colon") << "Shared Via:https://x.org/a ok"
                                          << "Shared ok" << true;
        // "via" counts as a lead-in when it is joined to the address by a colon, as in the row
        // above. Here it is an ordinary word earlier in the sentence and has to survive, although
        // the address behind it goes.
        QTest::newRow("via that is no lead-in") << "Spread via droplets, https://x.org/a here"
                                                << "Spread via droplets, here" << true;
        QTest::newRow("via in a sentence without address") << "Given via IV push."
                                                           << "Given via IV push." << false;
        QTest::newRow("blank runs shrink") << "a   b\t\tc https://x.org"
                                           << "a b c" << true;
        // Two line breaks remain of the three, so paragraphs stay apart without a growing gap.
        QTest::newRow("empty lines shrink") << "a https://x.org\n \n\n b"
                                            << "a \n\n b" << true;
        QTest::newRow("nothing to remove") << "Plain   text"
                                           << "Plain text" << false;
        // The scheme is matched in lower case only, so an address written in capitals is ordinary
        // text to the cleaning.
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
        // A cheap test ahead of the cleaning proper: does the text hold an http or https address
        // or a source header at all? The header is recognised in any case here, as the row in
        // lower case shows.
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
        // Unlike the whole chain above, which returns a new text, the cleaning of a range returns
        // edits against the pasted text, or nothing when the paste is to stay as it is.
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("result"); // "-" for no cleaning
        // The outer blanks belong to the sentence the paste was put into, so they stay; trimming
        // them would join its words to the text around.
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
        // Somebody who pastes nothing but an address wants that address. Removing it would leave
        // an empty paste, so no edits are returned, and the same holds for the short one below.
        QTest::newRow("a long address alone stays") << "https://example.org/a/long/path"
                                                    << "-";
        QTest::newRow("a paste emptied whole stays") << "https://e.o"
                                                     << "-";
    }
    void cleanRange() {
        QFETCH(QString, pasted);
        QFETCH(QString, result);
        const std::optional<QList<paste_cleaning::Edit>> edits = paste_cleaning::cleanRange(pasted);
        // No edits has to mean an empty optional, not an empty list: the caller tells "leave it"
        // from "cleaned" by it.
        if (result == QLatin1String("-")) {
            QVERIFY(!edits);
            return;
        }
        QVERIFY(edits);
        QCOMPARE(paste_cleaning::applied(pasted, *edits), result);
        // Ascending, apart, and each touching only what changes.
        int end = -1;
        // The first edit may begin at 0, and each later one has to begin beyond the end of the one
        // before. In that order they can be applied from the last to the first without shifting
        // the offsets of those still to come.
        for (const paste_cleaning::Edit &edit : *edits) {
            QVERIFY(edit.from > end || (end < 0 && edit.from >= 0));
            QVERIFY(edit.to >= edit.from);
            end = edit.to;
        }
    }

    // The edits of a cleaning touch the removed parts only: the words between stay where they were.
    void cleanRangeTouchesOnlyTheRemoved() {
        // One bare and one bracketed address between three words, so a cleaning that replaced the
        // paste in one sweep would have to take "beta" with it.
        const QString pasted = QStringLiteral("Alpha https://a.example/x beta (https://b.example) gamma");
        const auto edits = paste_cleaning::cleanRange(pasted);
        QVERIFY(edits);
        QCOMPARE(paste_cleaning::applied(pasted, *edits), QStringLiteral("Alpha beta gamma"));
        // Looks at what each edit removes rather than at the result. A single edit that rewrote
        // the whole paste would give the same text, but it would lose the formatting of the words
        // in between.
        for (const paste_cleaning::Edit &edit : *edits) {
            const QString removed = pasted.mid(edit.from, edit.to - edit.from);
            QVERIFY2(!removed.contains(QLatin1String("Alpha")) && !removed.contains(QLatin1String("beta")) &&
                         !removed.contains(QLatin1String("gamma")),
                     qPrintable(removed));
        }
    }

    // Long pastes that make patterns backtrack: a run of blanks, unclosed brackets, many lines.
    // Each is cleaned at a quarter of its length and at the whole: linear work grows four times,
    // work that backtracks over what it has read sixteen times or more.
    void cleaningStaysLinear_data() {
        // Each row repeats a unit and ends with a tail. Where the unit holds no address the tail
        // brings one, so that the paste is worth cleaning and the patterns really run over the
        // long part.
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("tail");
        QTest::newRow("blanks") << QStringLiteral(" ") << 100000 << QStringLiteral("some words https://a.b");
        QTest::newRow("unclosed brackets") << QStringLiteral("(") << 100000 << QStringLiteral(" https://a.b");
        QTest::newRow("brackets and addresses") << QStringLiteral("(see https://a.b ") << 8000 << QString();
        QTest::newRow("empty lines") << QStringLiteral("word\n \t\n") << 20000
                                     << QStringLiteral(" https://a.b");
        QTest::newRow("lead-ins") << QStringLiteral("From ") << 20000 << QStringLiteral("https://a.b");
    }
    void cleaningStaysLinear() {
        QFETCH(QString, unit);
        QFETCH(int, count);
        QFETCH(QString, tail);
        // The repeated part is quartered while the tail stays the same, so the two inputs differ
        // in length and not in kind.
        const QString quarter = unit.repeated(count / 4) + tail;
        const QString whole = unit.repeated(count) + tail;
        // Both lengths are measured in turn and the least time of several runs is kept, which
        // makes the comparison less sensitive to whatever else the machine is doing.
        const auto [small, large] =
            test_support::leastOfThreeInTurn([&] { (void)paste_cleaning::cleanRange(quarter); },
                                             [&] { (void)paste_cleaning::cleanRange(whole); });
        // Times are in nanoseconds. If a quarter takes 50 ms, linear work needs about 200 ms and
        // passes the limit of 8 x 50 + 20 = 420 ms, while quadratic work needs about 800 ms and
        // fails. The fixed 20 ms keep tiny measurements from failing by chance.
        QVERIFY2(
            large <= 8 * small + 20'000'000,
            qPrintable(QStringLiteral("a quarter %1 ms, the whole %2 ms").arg(small / 1e6).arg(large / 1e6)));
        // Speed alone would also be reached by giving up on long input, so the result is checked
        // as well: there must be edits, and no address may be left after them.
        const auto edits = paste_cleaning::cleanRange(whole);
        QVERIFY(edits);
        QVERIFY(!paste_cleaning::applied(whole, *edits).contains(QLatin1String("https://")));
    }

    // ---- inside the section card

    // Typing a full stop and letters offers the macros in a list beside the caret that leaves the
    // focus in the editor; Enter, Tab, a click or a typed-out short form writes the long text.
    void completionInTheEditor_data() {
        // The typed texts begin with a blank because the section ends in "Plan", and a full stop
        // right after a letter opens no list.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("listed"); // what the list shows after typing; empty: no list
        QTest::addColumn<QString>(
            "action"); // "enter", "tab", "down enter", "up tab", "click 1", "escape", "none"
        QTest::addColumn<QString>("result");
        const QStringList h{"htn", "hx", "HR"};
        QTest::newRow("enter takes the first") << " .h" << h << "enter"
                                               << "Plan Hypertension";
        QTest::newRow("tab takes the first") << " .h" << h << "tab"
                                             << "Plan Hypertension";
        // The first row is selected when the list opens, so one step down reaches hx. One step up
        // wraps round to the last row, HR.
        QTest::newRow("down then enter") << " .h" << h << "down enter"
                                         << "Plan History";
        QTest::newRow("up wraps to the last") << " .h" << h << "up tab"
                                              << "Plan Heart rate";
        // Rows count from 0, so row 1 is hx, the second one.
        QTest::newRow("a click takes its row") << " .h" << h << "click 1"
                                               << "Plan History";
        // After Escape the keys belong to the editor again: Enter makes an ordinary line break and
        // the typed ".h" stays in the text.
        QTest::newRow("escape closes, enter breaks the line") << " .h" << h << "escape enter"
                                                              << "Plan .h\n";
        QTest::newRow("typed out and a blank") << " .hx " << QStringList{} << "none"
                                               << "Plan History";
        // No list is open, as the digit has closed it. Enter therefore finishes the short form and
        // is used up by the expansion, so no line break follows the long text.
        QTest::newRow("typed out and enter") << " .bp2" << QStringList{} << "enter"
                                             << "Plan Blood pressure twice";
        QTest::newRow("another letter keeps it") << " .hxy " << QStringList{} << "none"
                                                 << "Plan .hxy ";
        QTest::newRow("number is no trigger") << " 3.5 " << QStringList{} << "none"
                                              << "Plan 3.5 ";
    }
    void completionInTheEditor() {
        QFETCH(QString, typed);
        QFETCH(QStringList, listed);
        QFETCH(QString, action);
        QFETCH(QString, result);
        NewExpandableWidget *card = openCard(QStringLiteral("<p>Plan</p>"));
        QVERIFY(card);
        RichTextEditor *editor = card->editor();
        QTest::keyClicks(editor, typed);
        if (!listed.isEmpty()) {
            // The list comes up once the event loop has run, not within the key press, so the test
            // waits for it.
            QTRY_VERIFY(card->shownSuggestions());
            QCOMPARE(shortForms(card->shownSuggestions()->macros()), listed);
            // The list never takes the focus: typing goes on in the editor.
            QCOMPARE(QApplication::focusWidget(), editor);
            QVERIFY(card->shownSuggestions()->geometry().intersects(window->rect()));
        } else {
            // Gives a list the chance to appear before its absence is checked; without this the
            // check would pass too early.
            QCoreApplication::processEvents();
            QVERIFY(!card->shownSuggestions());
        }
        // The action is a sequence of words, each sent as one key or click. The number in "click
        // 1" matches no branch and sends nothing; the row clicked is set in the click branch
        // itself.
        for (const QString &step : action.split(QLatin1Char(' '))) {
            if (step == QLatin1String("enter"))
                QTest::keyClick(editor, Qt::Key_Return);
            else if (step == QLatin1String("tab"))
                QTest::keyClick(editor, Qt::Key_Tab);
            else if (step == QLatin1String("down"))
                QTest::keyClick(editor, Qt::Key_Down);
            else if (step == QLatin1String("up"))
                QTest::keyClick(editor, Qt::Key_Up);
            else if (step == QLatin1String("escape"))
                QTest::keyClick(editor, Qt::Key_Escape);
            else if (step == QLatin1String("click")) {
                QListWidget *rows = card->shownSuggestions()->list();
                QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                                  rows->visualItemRect(rows->item(1)).center());
            }
            // Lets the work a key has queued finish before the next key arrives, as it would
            // between two real key presses.
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(text(card), result.replace(QStringLiteral("\\n"), QStringLiteral("\n")));
        QTRY_VERIFY(!card->shownSuggestions());
        // Holds after a mouse click as well: choosing from the list must not move the focus out of
        // the editor.
        QCOMPARE(QApplication::focusWidget(), editor);
        // The rows left out write no long text, so there is no caret position behind one to
        // compare.
        if (action != QLatin1String("escape enter") && result != QLatin1String("Plan .hxy ") &&
            result != QLatin1String("Plan 3.5 "))
            // The caret stands right after the long text.
            QCOMPARE(editor->textCursor().position(), int(result.size()));
    }

    // At the end of a section longer than the completion reads, a short form is still offered and
    // written in its place, not at an offset counted from the start of what was read.
    void completionAtTheEndOfALongSection_data() {
        // Both ways of writing a macro are tried, because each has to turn its offset in the text
        // it read into a position in the document.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("written");
        QTest::newRow("typed out and a blank") << " .hx "
                                               << "none"
                                               << " History";
        QTest::newRow("chosen from the list") << " .h"
                                              << "enter"
                                              << " Hypertension";
    }
    void completionAtTheEndOfALongSection() {
        QFETCH(QString, typed);
        QFETCH(QString, action);
        QFETCH(QString, written);
        NewExpandableWidget *card = openCard(QStringLiteral("<p>Plan</p>"));
        QVERIFY(card);
        RichTextEditor *editor = card->editor();
        // 2000 times 5 characters, so 10000 stand between "Plan" and the macro. An offset counted
        // from a shorter stretch of text would land far too early.
        const QString lead = QStringLiteral(" word").repeated(2000);
        QTextCursor end(editor->document());
        end.movePosition(QTextCursor::End);
        // Put in through a cursor as one edit instead of ten thousand key presses; the events are
        // then processed, so that what follows is typed into a settled section.
        end.insertText(lead);
        editor->setTextCursor(end);
        QCoreApplication::processEvents();
        QTest::keyClicks(editor, typed);
        if (action == QLatin1String("enter")) {
            QTRY_VERIFY(card->shownSuggestions());
            QTest::keyClick(editor, Qt::Key_Return);
        }
        const QString expected = QStringLiteral("Plan") + lead + written;
        QTRY_COMPARE(text(card), expected);
        // For the typed-out row this is 4 + 10000 + 8 = 10012, the very end of the section.
        QCOMPARE(editor->textCursor().position(), int(expected.size()));
    }

    // Deleting back to a typed-out short form does not expand it; only typing does.
    void deletingDoesNotExpand() {
        NewExpandableWidget *card = openCard(QStringLiteral("<p>Plan</p>"));
        QVERIFY(card);
        // The keys are sent without running the event loop in between. When the queued work does
        // run, the text ends in "x" and not in a finished short form, so nothing expands yet.
        QTest::keyClicks(card->editor(), QStringLiteral(" .hx x"));
        QCoreApplication::processEvents();
        // Leaves " .hx " before the caret, the same text that expands when it has been typed.
        QTest::keyClick(card->editor(), Qt::Key_Backspace);
        QCoreApplication::processEvents();
        // A second pass runs whatever the first one has queued, so an expansion that came late
        // would still be noticed.
        QCoreApplication::processEvents();
        QCOMPARE(text(card), QStringLiteral("Plan .hx "));
    }

    // Tool tips that carry server or user text show it as it stands: a macro's long text, a visit
    // card's name and reason. Markup would load the picture it names and drop its tags.
    void toolTipsArePlain_data() {
        // Each row names a place where text from outside ends up in a tool tip; all of them are
        // held to the same check.
        QTest::addColumn<QString>("path");
        QTest::newRow("macro suggestion") << "macro";
        QTest::newRow("visit card name") << "card name";
        QTest::newRow("visit card reason") << "card reason";
    }
    void toolTipsArePlain() {
        QFETCH(QString, path);
        const test_support::MarkupText markup;
        if (path == QLatin1String("macro")) {
            // A window of its own, and shown, since the tool tip has to come up over a visible
            // row. It owns the list and takes it along when the block ends.
            QWidget window;
            window.resize(1000, 700);
            window.show();
            auto *box = new MacroSuggestionList(&window);
            box->present({macro(QStringLiteral("m"), markup.text())}, QPoint(20, 20));
            QListWidget *rows = box->list();
            // Checks the stored tip first, then further down the one on screen, so a failure tells
            // whether the text or its display is wrong.
            const QString tip = rows->item(0)->data(Qt::ToolTipRole).toString();
            QVERIFY(test_support::tipShowsPlain(tip, markup.text()));
            // The tip as it comes up over the row.
            const QPoint at = rows->visualItemRect(rows->item(0)).center();
            // Sends the tool tip event directly instead of resting the mouse and waiting. It needs
            // the position twice, once in the viewport's coordinates and once in the screen's.
            QHelpEvent event(QEvent::ToolTip, at, rows->viewport()->mapToGlobal(at));
            QApplication::sendEvent(rows->viewport(), &event);
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), tip);
            // The tool tip is shared by the whole application, so it is hidden before the next
            // row.
            QToolTip::hideText();
            return;
        }
        // Both fields get the same markup, and the part asked for decides which of them the tip is
        // made from.
        VisitCard card;
        card.name = markup.text();
        card.reasonTooltip = markup.text();
        const QString tip = pc_existing_list_part::cardToolTip(
            card, path == QLatin1String("card name") ? CardPart::Name : CardPart::Reason);
        QVERIFY(test_support::tipShowsPlain(tip, markup.text()));
    }

    // A paste is cleaned of its addresses within its own range: the section's formatting and an
    // address typed by hand elsewhere stay, and a green note says so.
    void pasteCleaningInTheEditor_data() {
        QTest::addColumn<QString>("pastedText");
        QTest::addColumn<QString>("pastedHtml");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("cleaned");
        // The section already holds an address typed by hand. It has to survive in every row,
        // which shows that the cleaning keeps to the pasted range.
        const QString typed = QStringLiteral("Bold see https://typed.example/by-hand");
        // The blank behind "Read more at" stays, in line with cleanRange(), so the caret ends
        // after it.
        QTest::newRow("news paragraph") << " Flu rose. Read more at https://news.example.com/a?id=7"
                                        << "" << typed + " Flu rose. Read more at " << true;
        // The text of the first paragraph is a source header and goes, but the paragraph's break
        // stays, hence the line feed in the result. The blank before the bracketed address is also
        // kept and now stands before the full stop.
        QTest::newRow("clipboard header as html")
            << ""
            << "<p>SourceURL:file:///C:/notes.html</p><p>Rest <b>well</b> (https://x.example/y).</p>"
            << typed + "\nRest well ." << true;
        QTest::newRow("no address") << " and plenty of fluids today"
                                    << "" << typed + " and plenty of fluids today" << false;
        QTest::newRow("ten characters or fewer") << " http://ab"
                                                 << "" << typed + " http://ab" << false;
    }
    void pasteCleaningInTheEditor() {
        QFETCH(QString, pastedText);
        QFETCH(QString, pastedHtml);
        QFETCH(QString, result);
        QFETCH(bool, cleaned);
        result.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        NewExpandableWidget *card =
            openCard(QStringLiteral("<p><strong>Bold</strong> see https://typed.example/by-hand</p>"));
        QVERIFY(card);
        // The clipboard takes ownership of the mime data, so it is not deleted here. HTML rows set
        // no plain text and plain rows no HTML, which leaves the editor one form to choose.
        auto *mime = new QMimeData;
        if (!pastedHtml.isEmpty())
            mime->setHtml(pastedHtml);
        else
            mime->setText(pastedText);
        QGuiApplication::clipboard()->setMimeData(mime);
        // Created before the paste, so that no message can go by unrecorded.
        test_support::MessageRecorder messages;
        card->editor()->paste();
        if (cleaned) {
            QTRY_COMPARE(text(card), result);
            // Compares the whole list of messages, so a second note about the same paste would
            // fail as well.
            QTRY_COMPARE(messages.snacks, QStringList{NewExpandableWidget::cleanedText});
            // characterCount() includes the final paragraph separator, so the last caret position
            // is one less. The cleaning must leave the caret at the end of the paste, not where it
            // stood in the longer text.
            QCOMPARE(card->editor()->textCursor().position(),
                     card->editor()->document()->characterCount() - 1);
        } else {
            // Nothing visible happens when a paste is left alone. The test waits until the paste
            // is no longer pending, as comparing earlier would prove nothing.
            QTRY_VERIFY(!card->pastePending());
            QCOMPARE(text(card), result);
            QVERIFY(messages.snacks.isEmpty());
        }
        // The section's bold survives the cleaning.
        QTextCursor first(card->editor()->document());
        // A cursor reports the format of the character before it, so position 1 reads the first
        // letter of "Bold".
        first.setPosition(1);
        QCOMPARE(first.charFormat().fontWeight(), int(QFont::Bold));
    }

    // A macro whose long text holds an address is no paste: it stays as written.
    void macroIsNotCleaned() {
        // Long enough and with an address in it, so pasted text of this kind would be cleaned;
        // what protects it is that it came from a macro.
        const QString longText = QStringLiteral("See https://guide.example/x for dosing");
        NewExpandableWidget *card =
            openCard(QStringLiteral("<p>Plan</p>"), {macro(QStringLiteral("gd"), longText)});
        QVERIFY(card);
        test_support::MessageRecorder messages;
        QTest::keyClicks(card->editor(), QStringLiteral(" .gd"));
        QTRY_VERIFY(card->shownSuggestions());
        QTest::keyClick(card->editor(), Qt::Key_Return);
        QCOMPARE(text(card), QStringLiteral("Plan ") + longText);
        QVERIFY(!card->pastePending());
        // Calls the cleaning directly as well. With no paste pending it must find nothing to do,
        // even though the section holds an address.
        card->cleanPastedContent();
        QCOMPARE(text(card), QStringLiteral("Plan ") + longText);
        QVERIFY(messages.snacks.isEmpty());
    }
    // An expanded short form takes the format its short form was typed in, as typed text would:
    // not the bold of a word next to it.
    void macroTakesTheFormatItWasTypedIn_data() {
        // The columns combine where the macro is typed, whether bold is on, and how it is
        // finished. The expected weight follows from boldOff alone: bold exactly when it was not
        // turned off.
        QTest::addColumn<bool>("atStart"); // typed before the bold word rather than after it
        QTest::addColumn<bool>("boldOff"); // bold turned off before the short form was typed
        QTest::addColumn<QString>("way");  // "blank", "line break" (typed out) or "chosen"
        QTest::addColumn<bool>("bold");    // the expansion is bold
        QTest::newRow("after bold, turned off, typed out") << false << true << "blank" << false;
        QTest::newRow("after bold, turned off, chosen") << false << true << "chosen" << false;
        QTest::newRow("after bold, typed out in bold") << false << false << "blank" << true;
        QTest::newRow("after bold, chosen in bold") << false << false << "chosen" << true;
        // Typed at the very start, in front of the bold word. The neighbour whose format could
        // wrongly be taken stands behind the macro here, not before it.
        QTest::newRow("before bold, turned off, line break") << true << true << "line break" << false;
        QTest::newRow("before bold, turned off, blank") << true << true << "blank" << false;
        QTest::newRow("before bold, in bold, line break") << true << false << "line break" << true;
    }
    void macroTakesTheFormatItWasTypedIn() {
        QFETCH(bool, atStart);
        QFETCH(bool, boldOff);
        QFETCH(QString, way);
        QFETCH(bool, bold);
        NewExpandableWidget *card = openCard(QStringLiteral("<p><strong>Known</strong></p>"));
        QVERIFY(card);
        // At offset 0 the full stop needs no blank in front of it. Behind the word a blank is
        // typed first, otherwise ".htn" would follow a letter and be no trigger.
        if (atStart)
            card->editor()->setTextCursor(rich_text::cursorAt(*card->editor()->document(), 0));
        else // the blank goes on in bold, as typing after a bold word does
            QTest::keyClick(card->editor(), Qt::Key_Space);
        // Nothing is selected, so this changes the format of what is typed next and leaves the
        // word alone. Merging sets the weight and keeps the other properties.
        if (boldOff) {
            QTextCharFormat plain;
            plain.setFontWeight(QFont::Normal);
            card->editor()->mergeCurrentCharFormat(plain);
        }
        // ".ht" matches htn and no other demo macro, so Return takes the wanted row.
        if (way == QLatin1String("chosen")) {
            QTest::keyClicks(card->editor(), QStringLiteral(".ht"));
            QTRY_VERIFY(card->shownSuggestions());
            QTest::keyClick(card->editor(), Qt::Key_Return);
        } else {
            QTest::keyClicks(card->editor(), QStringLiteral(".htn"));
            QTest::keyClick(card->editor(), way == QLatin1String("blank") ? Qt::Key_Space : Qt::Key_Return);
        }
        QTRY_VERIFY(text(card).contains(QLatin1String("Hypertension")));
        QTextDocument *document = card->editor()->document();
        const int at = int(document->toPlainText().indexOf(QLatin1String("Hypertension")));
        // Looks at each of the 12 letters of "Hypertension", since an expansion that is bold in
        // part would be wrong too. The position is i + 1 because a cursor reports the character
        // before it.
        for (int i = at; i < at + 12; ++i) {
            QTextCursor cursor(document);
            cursor.setPosition(i + 1);
            QCOMPARE(cursor.charFormat().fontWeight() > QFont::Medium, bold);
        }
        // The word keeps its own.
        const int word = int(document->toPlainText().indexOf(QLatin1String("Known")));
        // The expansion must not carry its own weight over to the neighbouring word either.
        QTextCursor known(document);
        known.setPosition(word + 1);
        QVERIFY(known.charFormat().fontWeight() > QFont::Medium);
    }

    // What a paste shows is what a save keeps and a print shows: the section read back from what
    // a save would send looks, character by character, as the editor showed it.
    void pasteShowsWhatTheSaveKeeps_data() {
        // "shown" is the readable text of the section after the paste: the lines as read, with
        // list numbers written out.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        // The first pasted paragraph joins the line the caret is in, so the heading's text
        // continues "Known" with no break between them.
        QTest::newRow("heading into a paragraph") << "<p>Known</p>"
                                                  << "<h1>Title</h1>"
                                                  << "KnownTitle";
        QTest::newRow("heading and a paragraph") << "<p>Known</p>"
                                                 << "<h1>Title</h1><p>Body</p>"
                                                 << "KnownTitle\nBody";
        // From the second pasted block on the lines are its own, so this heading starts a new line
        // and can stay a heading.
        QTest::newRow("paragraph and a heading") << "<p>Known</p>"
                                                 << "<p>Body</p><h2>Plan</h2>"
                                                 << "KnownBody\nPlan";
        QTest::newRow("paragraph into a heading") << "<h2>Plan</h2>"
                                                  << "<p>rest</p>"
                                                  << "Planrest";
        QTest::newRow("sized and coloured") << "<p>a</p>"
                                            << "<span style=\"font-size:30px;color:red\">Big</span>"
                                            << "aBig";
        // Raised and lowered figures read as plain digits in this form. Whether they are still
        // raised or lowered is seen by looks(), which compares the vertical alignment.
        QTest::newRow("sub, sup and code") << "<p>a</p>"
                                           << "H<sub>2</sub>O x<sup>2</sup> <code>mg</code>"
                                           << "aH2O x2 mg";
        QTest::newRow("preformatted") << "<p>a</p>"
                                      << "<p>x</p><pre>y z</pre>"
                                      << "ax\ny z";
        QTest::newRow("bold, italic, lists") << "<p>a</p>"
                                             << "<p><b>b</b> <i>i</i></p><ol><li>one</li></ol>"
                                             << "ab i\n1. one";
    }
    void pasteShowsWhatTheSaveKeeps() {
        QFETCH(QString, section);
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        NewExpandableWidget *card = openCard(section);
        QVERIFY(card);
        auto *mime = new QMimeData;
        mime->setHtml(pasted);
        QGuiApplication::clipboard()->setMimeData(mime);
        // Pasted with Ctrl+V rather than through a call, so the shortcut's own path is covered as
        // well.
        QTest::keyClick(card->editor(), Qt::Key_V, Qt::ControlModifier);
        const QTextDocument &document = *card->editor()->document();
        QCOMPARE(rich_text::readableText(document), shown);
        // The HTML a save would send. It is empty when none can be given, which the next line
        // rules out before the value is used.
        const std::optional<QString> saved = card->editor()->cleanHtml();
        QVERIFY(saved);
        // Imported the way a section from the server would be, into a document of its own, so
        // nothing of the editor's state can hide a loss.
        rich_text::SafeTextDocument again;
        QVERIFY(rich_text::importHtml(again, *saved));
        // The text was compared above; this compares headings, lists, weights, sizes, colours and
        // alignment. A mark the editor shows but the save drops turns up here as a differing line.
        QCOMPARE(looks(document), looks(again));
    }

    // Pasted from what office programs, converters and web pages put on the clipboard, the section
    // shows every mark they wrote (list numbers going on, columns of tabs, raised and lowered
    // figures, a centred line), and the saved form reads back the same, mark by mark.
    void pastedFromProducersKeepsEveryMark_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("shown"); // lines of the section as read
        // Both documents were made from the same text.
        const QStringList medicines{"Known",
                                    "Dose 103 units/m2; CO2 24 mmol/L.",
                                    "1. Metformin 500 mg",
                                    "2. Lisinopril 10 mg",
                                    "  \u2022 in the morning",
                                    "Then:",
                                    "3. Aspirin 81 mg"};
        // The list goes on with 3 after the line "Then:", so its numbering has to survive the
        // interruption. Tabs keep the columns of the figures apart.
        QTest::newRow("LibreOffice Writer")
            << "libreoffice-writer.html"
            << medicines + QStringList{"Na\t140\tmmol/L", "K\t4.1\tmmol/L", "Signed"};
        QTest::newRow("pandoc") << "pandoc.html" << medicines + QStringList{"Signed by Dr. Quill"};
        // The list starts at 4, a number that must come from the pasted markup and not from
        // counting items. The last line mixes in right-to-left letters.
        QTest::newRow("a web page") << "web-page.html"
                                    << QStringList{"Known",
                                                   "Dosage",
                                                   "Take 103 IU of vitamin D3 daily.",
                                                   "4. Fourth step",
                                                   "5. Fifth step",
                                                   "Centred note",
                                                   "Seen by \u05d3\u05d5\u05d3 \u05db\u05d4\u05df."};
    }
    void pastedFromProducersKeepsEveryMark() {
        QFETCH(QString, fixture);
        QFETCH(QStringList, shown);
        // The source directory comes in as a string literal at compile time and joins the path
        // next to it, so the test does not depend on the folder it is run from.
        QFile file(QStringLiteral(KLVR_SOURCE_DIR "/tests/fixtures/pasted/") + fixture);
        QVERIFY(file.open(QIODevice::ReadOnly));
        NewExpandableWidget *card = openCard(QStringLiteral("<p>Known</p>"));
        QVERIFY(card);
        // Opens a new line first, so the first pasted paragraph stands by itself instead of
        // joining "Known".
        QTest::keyClick(card->editor(), Qt::Key_Return);
        auto *mime = new QMimeData;
        mime->setHtml(QString::fromUtf8(file.readAll()));
        QGuiApplication::clipboard()->setMimeData(mime);
        QTest::keyClick(card->editor(), Qt::Key_V, Qt::ControlModifier);
        const QTextDocument &document = *card->editor()->document();
        QCOMPARE(rich_text::readableText(document), shown.join(QLatin1Char('\n')));
        const std::optional<QString> saved = card->editor()->cleanHtml();
        QVERIFY(saved);
        rich_text::SafeTextDocument again;
        QVERIFY(rich_text::importHtml(again, *saved));
        QCOMPARE(rich_text::readableText(again), rich_text::readableText(document));
        QCOMPARE(looks(again), looks(document));
        // Saving what was read back gives the same HTML again, so a section does not drift when it
        // is opened and saved repeatedly.
        QCOMPARE(rich_text::toHtml(again), saved);
    }

    // A paste of several paragraphs: the paragraph pasted into keeps its look for its own text,
    // before and after the caret, and the pasted paragraphs keep theirs; none takes the centring of
    // another.
    void pasteKeepsEachParagraphsLook_data() {
        // A caret of -1 asks for a selection instead of a position. "blocks" lists the paragraphs
        // after the paste.
        QTest::addColumn<QString>("section");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QStringList>("blocks"); // text, then "|" and the alignment when not left
        const QString centred = QStringLiteral("<p style=\"text-align: center\">%1</p>");
        // Offset 6 is right behind "Plan: ". The text after the caret, "rest", moves to the last
        // pasted line, and as it comes from a plain paragraph the joined line "Signedrest" is not
        // centred.
        QTest::newRow("ending in a centred line, into a plain one")
            << "<p>Plan: rest</p>" << 6 << "<p>Ice</p>" + centred.arg("Signed")
            << QStringList{"Plan: Ice", "Signedrest"};
        // Offset 7 is behind "Signed ". The line is split, and both halves keep their centring
        // although the pasted paragraphs have none.
        QTest::newRow("into the middle of a centred line")
            << centred.arg("Signed today") << 7 << "<p>A</p><p>B</p>"
            << QStringList{"Signed A|center", "Btoday|center"};
        // At offset 12 nothing of the section follows the caret, so the last pasted paragraph,
        // "B", keeps its own alignment.
        QTest::newRow("at the end of a centred line")
            << centred.arg("Signed today") << 12 << "<p>A</p><p>B</p>"
            << QStringList{"Signed todayA|center", "B"};
        // At offset 0 the section has no text before the caret, so the first line takes the
        // centring of the pasted title. "Plan" moves behind the "x" and stays plain.
        QTest::newRow("a centred line at the start of a plain one")
            << "<p>Plan</p>" << 0 << centred.arg("Title") + "<p>x</p>"
            << QStringList{"Title|center", "xPlan"};
        // The selection swallows the centred line whole. Nothing of its text is left, so its
        // centring must not pass to "Heat".
        QTest::newRow("over a selection ending in a centred line")
            << "<p>Plan: rest</p>" + centred.arg("Signed") << -1 << "<p>Ice</p><p>Heat</p>"
            << QStringList{"Plan: Ice", "Heat"};
    }
    void pasteKeepsEachParagraphsLook() {
        QFETCH(QString, section);
        QFETCH(int, caret);
        QFETCH(QString, pasted);
        QFETCH(QStringList, blocks);
        NewExpandableWidget *card = openCard(section);
        QVERIFY(card);
        QTextCursor cursor(card->editor()->document());
        if (caret >= 0) {
            cursor.setPosition(caret);
        } else {
            // From after "Plan: " to the end of the next line's text.
            cursor.setPosition(6);
            // Extends from offset 6 to the end of the document, across the paragraph break, so the
            // paste replaces text from two paragraphs.
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        }
        card->editor()->setTextCursor(cursor);
        auto *mime = new QMimeData;
        mime->setHtml(pasted);
        QGuiApplication::clipboard()->setMimeData(mime);
        QTest::keyClick(card->editor(), Qt::Key_V, Qt::ControlModifier);
        // Reads a document as a list of paragraphs with centred ones marked. The mask drops the
        // vertical bits, and an alignment other than centre gets no mark.
        const auto read = [](const QTextDocument &document) {
            QStringList out;
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
                const Qt::Alignment align = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
                out << block.text() + (align & Qt::AlignHCenter ? QStringLiteral("|center") : QString());
            }
            return out;
        };
        QCOMPARE(read(*card->editor()->document()), blocks);
        // And so once saved and read again.
        rich_text::SafeTextDocument again;
        QVERIFY(rich_text::importHtml(again, card->editor()->cleanHtml().value()));
        QCOMPARE(read(again), blocks);
    }

    // A pasted picture is kept exactly when the note shows it: a picture the note cannot show is
    // neither shown broken nor sent with the section.
    void pastedPictureIsKeptOnlyWhenShown_data() {
        // "shown" also decides whether the saved HTML may hold an image tag, which ties display
        // and saving together.
        QTest::addColumn<QByteArray>("picture"); // the bytes of the data: address, base64-encoded
        QTest::addColumn<bool>("shown");
        QImage small(8, 8, QImage::Format_RGB32);
        small.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
        QTest::newRow("a small picture") << png.toBase64() << true;
        QTest::newRow("not a picture") << QByteArray("bm90IGEgcGljdHVyZQ==") << false;
        // Half of a real picture, so its beginning looks right and only reading on shows the
        // damage.
        QTest::newRow("cut off") << png.left(png.size() / 2).toBase64() << false;
        // A picture of about 3 MB, as a screenshot pasted from a browser carries it.
        QImage large(1200, 800, QImage::Format_RGB32);
        // A fixed seed gives the same picture in every run. Its pixels look random, so PNG hardly
        // compresses them: 1200 x 800 x 3 bytes are about 2.9 MB. The unsigned arithmetic wraps by
        // design, and the top byte is set to ff as RGB32 expects.
        quint32 seed = 7;
        for (int y = 0; y < large.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(large.scanLine(y));
            for (int x = 0; x < large.width(); ++x)
                line[x] = (seed = seed * 1664525u + 1013904223u) | 0xff000000u;
        }
        QByteArray big;
        QBuffer bigBuffer(&big);
        bigBuffer.open(QIODevice::WriteOnly);
        large.save(&bigBuffer, "PNG");
        QTest::newRow("about 3 MB") << big.toBase64() << true;
    }
    void pastedPictureIsKeptOnlyWhenShown() {
        QFETCH(QByteArray, picture);
        QFETCH(bool, shown);
        NewExpandableWidget *card = openCard(QStringLiteral("<p>See</p>"));
        QVERIFY(card);
        auto *mime = new QMimeData;
        mime->setHtml(QStringLiteral("<p>x <img src=\"data:image/png;base64,") +
                      QString::fromLatin1(picture) + QStringLiteral("\"> y</p>"));
        QGuiApplication::clipboard()->setMimeData(mime);
        QTest::keyClick(card->editor(), Qt::Key_V, Qt::ControlModifier);
        QTextDocument *document = card->editor()->document();
        // Collects the pictures from the fragments' formats, since in the plain text a picture is
        // one placeholder character without a name.
        QList<QString> images;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    images << it.fragment().charFormat().toImageFormat().name();
        QCOMPARE(images.size(), shown ? 1 : 0);
        // A name without a loaded resource would be drawn as a broken picture, so each one found
        // must have its data in the document.
        for (const QString &name : images)
            QVERIFY(!document->resource(QTextDocument::ImageResource, QUrl(name)).isNull());
        const std::optional<QString> saved = card->editor()->cleanHtml();
        QVERIFY(saved);
        QCOMPARE(saved->contains(QLatin1String("<img")), shown);
        // The text on both sides stays with its blanks, whether or not the picture between it was
        // kept.
        QVERIFY(saved->contains(QLatin1String("x ")) && saved->contains(QLatin1String(" y")));
    }

    // Text typed or pasted beside a picture too wide to stand beside it leaves the picture on a
    // line of its own, as it shows, and the line of text as tall as its text: a line break goes in
    // before the picture, in the same undo step. A small picture stays beside the text.
    void picturesKeepTheirOwnLine_data() {
        // A picture takes up one character in the text, and so does a paragraph break; the caret
        // offsets below count both.
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QString>("section"); // %1: the picture's tag
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted"); // %1: the picture's address
        QTest::addColumn<int>("breaks");
        // "Wound:" has 6 characters and the paragraph break is the seventh, so offset 7 is right
        // before the photo. One break is expected between "day 3" and the picture.
        QTest::newRow("typed before a photo in its own paragraph")
            << QSize(800, 600) << "<p>Wound:</p><p>%1</p>" << 7 << "day 3" << QString() << 1;
        QTest::newRow("a photo pasted at the end of a line")
            << QSize(800, 600) << "<p>See the photo:</p>" << 14 << QString() << "<img src=\"%1\">" << 1;
        // Offset 13 is behind "See the photo", so the words " below." come to stand after the
        // pasted picture. One break, the one before it, is still enough.
        QTest::newRow("a photo pasted into the middle of a line")
            << QSize(800, 600) << "<p>See the photo below.</p>" << 13 << QString() << "<img src=\"%1\">" << 1;
        QTest::newRow("typed after a photo")
            << QSize(800, 600) << "<p>%1</p>" << 1 << "healing" << QString() << 0;
        // 16 x 16 fits beside text, so the typed word stays on the picture's line and no break is
        // added.
        QTest::newRow("typed before a small picture")
            << QSize(16, 16) << "<p>%1</p>" << 0 << "icon" << QString() << 0;
    }
    void picturesKeepTheirOwnLine() {
        QFETCH(QSize, picture);
        QFETCH(QString, section);
        QFETCH(int, caret);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(int, breaks);
        QImage image(picture, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString address = test_support::dataAddress(image, "PNG");
        // The picture's address goes into the tag first and the tag into the section. Rows that
        // paste their picture have none in the section and use the same address further down.
        NewExpandableWidget *card = openCard(section.arg(QStringLiteral("<img src=\"%1\">").arg(address)));
        QVERIFY(card);
        RichTextEditor *editor = card->editor();
        // Kept for the undo check at the end.
        const QString before = editor->toPlainText();
        editor->placeCaret(caret);
        if (!typed.isEmpty())
            QTest::keyClicks(editor, typed);
        if (!pasted.isEmpty()) {
            auto *mime = new QMimeData;
            mime->setHtml(pasted.arg(address));
            QGuiApplication::clipboard()->setMimeData(mime);
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        }
        QTextDocument *document = editor->document();
        // The raw text keeps a line break within a paragraph as a line separator, whereas
        // toPlainText() turns it into the same line feed as a paragraph's end. The count would
        // otherwise include the paragraphs.
        QCOMPARE(int(document->toRawText().count(QChar::LineSeparator)), breaks);
        // No line of text is taller than two lines of text.
        const qreal textLine = QFontMetricsF(document->defaultFont()).lineSpacing();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            // Called for its effect, not its result: the layout works lazily, and asking for the
            // rectangle makes sure the block has its lines before they are counted.
            document->documentLayout()->blockBoundingRect(block);
            for (int i = 0; i < block.layout()->lineCount(); ++i) {
                // A line takes the height of the tallest thing on it, so text beside a photo of
                // 600 pixels would make a line that tall. Lines that hold the picture themselves
                // are exempt, others may be up to two text lines high.
                const QTextLine line = block.layout()->lineAt(i);
                const bool holdsPicture = block.text()
                                              .mid(line.textStart(), line.textLength())
                                              .contains(QChar::ObjectReplacementCharacter);
                QVERIFY2(holdsPicture || line.height() <= 2 * textLine, qPrintable(block.text()));
            }
        }
        // The caret stays after what was typed, and the save keeps the break.
        if (!typed.isEmpty())
            QCOMPARE(editor->caretOffset(), caret + int(typed.size()));
        // The break has to be in the saved HTML too, or the section would look different once
        // reopened.
        QCOMPARE(int(editor->cleanHtml().value_or(QString()).count(QLatin1String("<br>"))), breaks);
        // Undone, the edit goes with its break.
        while (document->isUndoAvailable() && editor->toPlainText() != before)
            document->undo();
        // The loop before this ends at the old text or when there is nothing left to undo, and
        // only the first of these passes. A break that undo left behind would show here.
        QCOMPARE(editor->toPlainText(), before);
    }

    // ---- full-screen notes

    void fullScreenText_data() {
        // sectionText() turns a section's HTML into plain text: tags go, the ends of blocks become
        // line feeds, and list items get no number or mark.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // Covers the spellings of a break, including capitals, and the opening and closing pair,
        // which has to count as one break.
        QTest::newRow("br") << "a<br/>b<br>c<br />d<BR>e<br></br>f"
                            << "a\nb\nc\nd\ne\nf";
        QTest::newRow("paragraphs") << "<p>One</p><p>Two</p>"
                                    << "One\nTwo";
        QTest::newRow("list items") << "<ul><li>Rest</li><li>Fluids</li></ul>"
                                    << "Rest\nFluids";
        QTest::newRow("divisions") << "<div>A</div><div >B</div>"
                                   << "A\nB";
        // Entities are decoded a single time: "&amp;lt;" becomes "&lt;" and stops there. Decoding
        // again would turn text about markup into markup.
        QTest::newRow("entities once") << "&amp;lt;b&amp;gt; &lt;3 &amp; &#39;x&#39; &#x41; &quot;q&quot;"
                                       << "&lt;b&gt; <3 & 'x' A \"q\"";
        // A lone ampersand, an unknown name and a malformed number are left as they stand instead
        // of being dropped.
        QTest::newRow("unknown entity stays") << "AT&T &foo; &#xZZ;"
                                              << "AT&T &foo; &#xZZ;";
        QTest::newRow("only tags") << "<p><strong></strong></p>"
                                   << "";
        // Blanks at the outer ends are trimmed, while the line feed within the text remains a line
        // break.
        QTest::newRow("plain text") << "  Cough for 3 days.\nNo fever.  "
                                    << "Cough for 3 days.\nNo fever.";
        QTest::newRow("a tag's text is no markup") << "<b>x</b> 2 < 3"
                                                   << "x 2 < 3";
    }
    void fullScreenText() {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(FullScreenViewNotes::sectionText(html), text);
    }

    void fullScreenPage_data() {
        // The kind decides which fields of the note are filled in; the two lists are what the page
        // should make of them, in order.
        QTest::addColumn<QString>("kind"); // "full", "transcript only", "no visit lines"
        QTest::addColumn<QStringList>("patient");
        QTest::addColumn<QStringList>("cards");
        QTest::newRow("full note") << "full"
                                   << QStringList{"Patient: Maria Lopez", "Visit Date: 03/02/2026",
                                                  "Chief Complaint: Cough"}
                                   << QStringList{"Visit Summary",       "Subjective Note",     "ROS Note",
                                                  "Objective Note",      "Assessment Note",     "Plan Note",
                                                  "Medical Coding Note", "Patient Instruction", "Transcript"};
        // The name line appears with nothing behind it, while the empty complaint gives no line at
        // all. Empty sections get no card, so the transcript stands alone.
        QTest::newRow("transcript only")
            << "transcript only" << QStringList{"Patient: "} << QStringList{"Transcript"};
        QTest::newRow("no visit lines") << "no visit lines" << QStringList{} << QStringList{"Plan Note"};
    }
    void fullScreenPage() {
        QFETCH(QString, kind);
        QFETCH(QStringList, patient);
        QFETCH(QStringList, cards);
        Soap soap;
        if (kind == QLatin1String("full")) {
            soap.patient_name = QStringLiteral("Maria Lopez");
            soap.displayVisitDt = QStringLiteral("03/02/2026");
            soap.visit_cc = QStringLiteral("Cough");
            for (const auto &[title, field] : FullScreenViewNotes::sectionTable())
                soap.*field = QStringLiteral("<p>") + title + QStringLiteral(" text</p>");
        } else if (kind == QLatin1String("transcript only")) {
            // Setting a field to an empty text differs from leaving it alone: here the name still
            // yields its "Patient: " line, whereas the last kind, which never sets it, yields
            // none.
            soap.patient_name = QString();
            soap.visit_cc = QString();
            soap.plan_note = QString();
            soap.assembly_ai_content = QStringLiteral("Doctor: Hello.");
        } else {
            soap.plan_note = QStringLiteral("<ol><li>Rest</li></ol>");
        }
        // Built through the route, with the note packed in a QVariant, so the unpacking of the
        // argument is tested along with the page. The pointer owns the page, which has no parent.
        std::unique_ptr<QWidget> page(
            AppRoutes::generateRoute(QStringLiteral("/full_screen"), QVariant::fromValue(soap)));
        auto *notes = qobject_cast<FullScreenViewNotes *>(page.get());
        QVERIFY(notes);
        QCOMPARE(notes->patientLines(), patient);
        QCOMPARE(notes->cardTitles(), cards);
        // The last card is taken because each kind has at least one card, whatever its title.
        RichTextEditor *text = notes->cardText(cards.last());
        QVERIFY(text->isReadOnly());
        // Selectable and copyable, never editable.
        QVERIFY(text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QVERIFY(!text->textInteractionFlags().testFlag(Qt::TextEditable));
    }

    // Full screen shows a section as the note pane does: its lists keep their numbers and marks,
    // bold stays bold, line feeds break lines, and markup-like text of no tag stays text.
    void fullScreenKeepsListsAndBold_data() {
        // readableText() writes numbers and bullets out, unlike sectionText() above, so a list
        // that lost its marks would fail here.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("readable");
        QTest::addColumn<QString>("bold");
        QTest::newRow("numbered list") << "<ol><li>Rest</li><li>Fluids</li></ol>"
                                       << "1. Rest\n2. Fluids"
                                       << "";
        QTest::newRow("bullets") << "<ul><li>No fever</li><li>Mild wheeze</li></ul>"
                                 << "\u2022 No fever\n\u2022 Mild wheeze"
                                 << "";
        QTest::newRow("bold") << "<p>Diabetes, <strong>stable</strong>.</p>"
                              << "Diabetes, stable."
                              << "stable";
        // Plain text without tags. HTML would fold its line feed into a blank and run the two
        // speakers together, so it has to be kept as a line break.
        QTest::newRow("transcript lines") << "Doctor: How long?\nPatient: Three days."
                                          << "Doctor: How long?\nPatient: Three days."
                                          << "";
    }
    void fullScreenKeepsListsAndBold() {
        QFETCH(QString, html);
        QFETCH(QString, readable);
        QFETCH(QString, bold);
        Soap soap;
        soap.plan_note = html;
        FullScreenViewNotes notes(soap);
        RichTextEditor *text = notes.cardText(QStringLiteral("Plan Note"));
        QVERIFY(text);
        QCOMPARE(rich_text::readableText(*text->document()), readable);
        // Joins the text of the bold fragments. An empty result in the other rows shows that
        // nothing turned bold by accident.
        QString boldText;
        for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().fontWeight() >= QFont::Bold)
                    boldText += it.fragment().text();
        QCOMPARE(boldText, bold);
        // The whole text in sight in its card: it grows with its text rather than scrolling.
        notes.resize(1366, 768);
        notes.show();
        QVERIFY(QTest::qWaitForWindowExposed(&notes));
        // The height follows the layout, which settles after the window is shown, so the check
        // waits. The editor must be at least as tall as its document, or part of the text would
        // need scrolling.
        QTRY_VERIFY(text->height() >= int(text->document()->size().height()));
    }

    // The back arrow and Esc both lead back to the page the notes were opened from.
    void fullScreenWayBack_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("back arrow") << false;
        QTest::newRow("escape") << true;
    }
    void fullScreenWayBack() {
        QFETCH(bool, escape);
        // The real page is built for the full-screen route; any other name gets an empty widget,
        // which spares the test the home page and its services. The navigator owns what is
        // returned through it.
        Navigator::setRouteBuilder([](const QString &name, const QVariant &arg) -> QWidget * {
            if (name == QLatin1String("/full_screen"))
                return AppRoutes::generateRoute(name, arg);
            return new QWidget;
        });
        auto main = std::make_unique<MainWindow>();
        main->resize(1366, 768);
        main->show();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        main->navigator()->pushRemoveUntil(QStringLiteral("/home"));
        Soap soap;
        soap.plan_note = QStringLiteral("<p>Rest</p>");
        main->navigator()->push(QStringLiteral("/full_screen"), QVariant::fromValue(soap));
        auto *notes = qobject_cast<FullScreenViewNotes *>(main->navigator()->topWidget());
        QVERIFY(notes);
        // The home page and the notes on top of it. Going back must leave exactly the first.
        QCOMPARE(main->navigator()->depth(), 2);
        if (escape) {
            // The focus is put into a card's text, where it would be after selecting something.
            // Escape then has to get from the editor to the page rather than end in the text.
            notes->cardText(QStringLiteral("Plan Note"))->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            notes->backButton()->click();
        }
        QTRY_COMPARE(main->navigator()->depth(), 1);
        // The window goes before the route builder is cleared, so no navigator is left that could
        // still ask for a page. An empty builder keeps the lambda above from serving later tests.
        main.reset();
        Navigator::setRouteBuilder({});
    }

    // ---- pictures for a visual check

    void screenshots_data() {
        // Two common window sizes, since the layout checks below depend on the width.
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366") << QSize(1366, 768);
        QTest::newRow("1920") << QSize(1920, 1080);
    }
    void screenshots() {
        QFETCH(QSize, size);
        // When the variable is not set the string is empty and nothing is saved, but the layout
        // checks still run.
        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        // Applied before the page is built, so that titles are measured and drawn in the
        // application's own fonts.
        ThemeDatas::apply(*qApp, true);
        Soap soap;
        soap.patient_name = QStringLiteral("Maria Lopez");
        soap.displayVisitDt = QStringLiteral("03/02/2026");
        soap.visit_cc = QStringLiteral("Cough for three days");
        soap.visitsummary_note = QStringLiteral("<p>Follow-up for <strong>cough</strong>.</p>");
        soap.subjective_note =
            QStringLiteral("<p>Cough for 3 days.</p><ul><li>No fever</li><li>Mild wheeze</li></ul>");
        soap.plan_note = QStringLiteral("<ol><li>Rest</li><li>Fluids &amp; honey</li></ol>");
        soap.assembly_ai_content = QStringLiteral("Doctor: How long? Patient: Three days.");
        FullScreenViewNotes notes(soap);
        notes.resize(size);
        notes.show();
        QVERIFY(QTest::qWaitForWindowExposed(&notes));
        // No title is cut off.
        for (const QString &title : notes.cardTitles()) {
            // The title is looked up from the card's text: the label is a child of the same
            // parent, found by its object name.
            auto *label =
                notes.cardText(title)->parentWidget()->findChild<QLabel *>(QStringLiteral("sectionTitle"));
            // A label narrower than its size hint would cut its text. The title is passed as the
            // message, so a failure names the card.
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(title));
        }
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(notes.grab().save(
                QDir(dir).filePath(QStringLiteral("full_screen_%1.png").arg(size.width()))));
        }
        // Out of the way before openCard(), which needs its own window to become the active one.
        notes.hide();

        // A section card offering macros.
        NewExpandableWidget *card = openCard(QStringLiteral("<p><strong>Plan</strong>: rest</p>"));
        QVERIFY(card);
        // The card was opened in a window of 1366 x 768 and is now fitted to the row's size: at
        // 1366 it starts at 341 and is 683 wide, which centres it.
        window->resize(size);
        card->setGeometry(size.width() / 4, 80, size.width() / 2, 300);
        QTest::keyClicks(card->editor(), QStringLiteral(" .h"));
        QTRY_VERIFY(card->shownSuggestions());
        // Moves to the second row, so the picture shows a selection that is not just the initial
        // one.
        QTest::keyClick(card->editor(), Qt::Key_Down);
        // Stricter than the test of the completion itself, which asks for an overlap: at these
        // sizes the list has room and must lie wholly inside the window.
        QVERIFY(window->rect().contains(card->shownSuggestions()->geometry()));
        if (!dir.isEmpty())
            QVERIFY(window->grab().save(
                QDir(dir).filePath(QStringLiteral("macro_list_%1.png").arg(size.width()))));
    }
};

// Supplies main() with the application object that widgets, clipboard and focus need. The moc
// include after it belongs here because the test class with Q_OBJECT is defined in this source
// file.
QTEST_MAIN(TestNoteEditing)
#include "tst_note_editing.moc"
