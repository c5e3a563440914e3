/*
 * Drives the settings pages with real clicks and key presses against scripted server replies, then
 * checks what was sent, what the widgets show and which route is on top. A test registers its
 * replies first and opens a page after that, because opening one starts its first fetch; it then
 * waits for that fetch before acting. Where a later fetch must reflect an earlier save or delete,
 * the reply handlers share a small piece of server state, so the page is judged by the list it
 * reads back. The route builder set in initTestCase makes the pages, and init and cleanup give
 * each data row a fresh session and window.
 */
#include "base/common/delays.h"
#include "base/notes/custom_template.h"
#include "base/notes/edit_template_model.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "state/settings/hipaa_bloc.h"
#include "state/settings/macros_bloc.h"
#include "state/settings/plans_bloc.h"
#include "state/settings/schedule_bloc.h"
#include "state/settings/template_bloc.h"
#include "support/message_recorder.h"
#include "support/reply_forms.h"
#include "support/service_fixture.h"
#include "support/settings_fixture.h"
#include "support/waits.h"
#include "views/common/theme_datas.h"
#include "views/common/widgets.h"
#include "views/settings/custom_template_screen.h"
#include "views/settings/macros_screen.h"
#include "views/settings/plans_screen.h"
#include "views/settings/privacy_screen.h"
#include "views/settings/receipt_screen.h"
#include "views/settings/schedule_screen.h"
#include "views/settings/setting_screen.h"
#include "views/settings/settings_table.h"
#include "views/settings/template_list_screen.h"
#include "views/settings/update_password.h"
#include "views/shell/navigator.h"
#include "views/shell/unsaved_work.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QUrlQuery>
#include <QtTest>

#include <map>
#include <memory>

using test_support::MessageRecorder;
using test_support::RecordedRequest;
using test_support::registerSettingsHolders;
using test_support::ReplyForm;
using test_support::replyForms;
using test_support::ScriptedReply;
using test_support::ServiceFixture;
using test_support::settingsParts;
using namespace std::chrono_literals;

namespace {

// Runs the deletions that deleteLater has queued; the null receiver means those of all objects. An
// ordinary processEvents call leaves such events waiting, so a test that needs a page's destructor
// to have run calls this instead.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Reads through cell(), so the result is the text the table holds, top to bottom. A table without
// rows gives an empty list, which is what the searches that find nothing are compared with.
QStringList column(const SettingsTable *table, int c) {
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->cell(r, c);
    return out;
}

// The click goes to the viewport, where an item view takes its mouse events, at the centre of the
// action's rectangle. The action is the icon's position in the row: for macros 0 edits and 1
// deletes, for templates 0 views, 1 edits and 2 deletes, for receipts 0 opens the invoice.
void clickAction(SettingsTable *table, int row, int action) {
    QTest::mouseClick(table->view()->viewport(), Qt::LeftButton, {}, table->actionRect(row, action).center());
}

// The rows are picked for the search tests. "abc" is the short text of the first macro and part of
// the long text of the second, so that search must give two rows; "Zed" is there so that "ZED" can
// fail on case alone. The markup in the first row must come out as typed characters.
const QByteArray threeMacros =
    R"({"status":"success","data":[{"id":1,"short_text":"abc","long_text":"Alpha <b>beta</b>"},)"
    R"({"id":2,"short_text":"ABD","long_text":"contains abc too"},{"id":3,"short_text":"xyz","long_text":"Zed"}]})";

// Builds the row through CustomTemplate's own toJson, so the keys are the ones the model writes
// and a renamed field does not have to be followed here. The prompts left out stay as the defaults
// give them, and both dates are the same fixed moment.
QByteArray templateRow(qint64 id, const QString &name, const QString &status,
                       const QString &allergies = QString(), const QString &plan = QString(),
                       const QString &patient = QString()) {
    CustomTemplate row;
    row.id = id;
    row.template_name = name;
    row.status = status;
    row.allergies_pmpt = allergies;
    row.plan_pmpt = plan;
    row.patientIns = patient;
    row.provider_name = QStringLiteral("Dr Roe");
    row.posteddate = QDateTime(QDate(2026, 1, 2), QTime(10, 0));
    row.updateddate = row.posteddate;
    return QByteArray::fromStdString(row.toJson().dump());
}

// Template 7 holds text in three prompts: allergies, plan and the patient instruction. The editor
// test counts on the first two being ticked and on the third travelling back untouched. Template 8
// has no prompts and a status that is a word.
const QByteArray twoTemplates =
    R"({"status":"success","data":[)" +
    templateRow(7, QStringLiteral("Alpha <i>visit</i>"), QStringLiteral("Active"),
                QStringLiteral("List allergies"), QStringLiteral("Plan prompt"),
                QStringLiteral("Take care")) +
    "," + templateRow(8, QStringLiteral("Cardio follow"), QStringLiteral("Draft")) + "]}";

// Keeps a saved macro in list the way a server may: by its id when it has one, trimmed.
void storeMacro(Json &list, const QByteArray &body) {
    const Json sent = Json::parse(body.toStdString());
    Json macro = Json::object();
    // A body without an id is a new macro and is given 40, which none of the lists here use. Two
    // new macros saved into the same list would share that id, so the second would replace the
    // first.
    macro["id"] = sent.contains("id") ? sent.at("id") : Json(40);
    // Trimming makes the stored text differ from what was sent: "Long\ntext " is kept as
    // "Long\ntext". A page that compared the two exactly would take a macro that was kept for one
    // that was lost.
    macro["short_text"] = QString::fromStdString(sent.value("short_text", "")).trimmed().toStdString();
    macro["long_text"] = QString::fromStdString(sent.value("long_text", "")).trimmed().toStdString();
    // A macro with a known id is replaced where it stands, so the rows keep their order and
    // number; without the early return an edit would also be appended as a second copy.
    for (Json &row : list["data"])
        if (row.value("id", Json()) == macro["id"]) {
            row = macro;
            return;
        }
    list["data"].push_back(macro);
}

// Keeps a saved template in list as its row: the ticked sections' prompts, by its id or as id 9.
void storeTemplate(Json &list, const QByteArray &body) {
    const Json sent = Json::parse(body.toStdString());
    CustomTemplate row;
    const Json id = sent.value("id", Json());
    // The editor sends the id as a string such as "7" for a stored template and as null for a new
    // one, while a listed row carries a number. The string is converted so that the comparison
    // below can match; null, or no id at all, becomes 9.
    row.id = id.is_string() ? QString::fromStdString(id.get<std::string>()).toLongLong() : 9;
    row.template_name = QString::fromStdString(sent.value("txtTempName", "")).trimmed();
    row.status = QStringLiteral("Active");
    // Each section names its field of CustomTemplate by a pointer to member, so the loop fills the
    // row without listing the fields. An unticked section is skipped even when its text was sent:
    // a plan sent with its flag false is stored without a prompt, as a server that honours the
    // flags would do.
    for (const TemplateSection &section : templateSections())
        if (sent.value(section.flagKey, false))
            row.*section.source = QString::fromStdString(sent.value(section.textKey, ""));
    row.provider_name = QStringLiteral("Dr Roe");
    row.posteddate = QDateTime(QDate(2026, 1, 2), QTime(10, 0));
    row.updateddate = row.posteddate;
    const Json stored = row.toJson();
    // Both sides of this comparison were written by toJson, so the ids have the same JSON type.
    // With no match the template is new and goes to the end of the list.
    for (Json &listed : list["data"])
        if (listed.value("id", Json()) == stored["id"]) {
            listed = stored;
            return;
        }
    list["data"].push_back(stored);
}

// The first plan has nothing but an id, so its card must be made up of the page's fallbacks; the
// second fills the fields a card shows. The plans sit one level down, inside the first element of
// data.
const QByteArray twoPlans =
    R"({"status":"success","data":[{"plans":[{"id":"1"},)"
    R"({"id":"2","plan_name":"Pro <b>x</b>","payment_status":"ACTIVE","payment_start_date":"2026-01-01",)"
    R"("payment_end_date":"2026-02-01","price":"49.00","pricing_typename":"Monthly"}]}]})";

// The arguments are pasted into the JSON as they are, without escaping, so a quote or a backslash
// in one of them would break the reply. An empty next leaves the receipt without a due date to
// show.
QByteArray receiptRow(int id, const QByteArray &plan, const QByteArray &status, const QByteArray &invoice,
                      const QByteArray &next = "Feb 1, 2026") {
    return R"({"id":)" + QByteArray::number(id) + R"(,"user_id":3,"selected_plan":")" + plan +
           R"(","next_due_on":"2026-02-01","dispNextDue":")" + next +
           R"(","amount":"49.00","currency":"USD",)"
           R"("status":")" +
           status +
           R"(","status_message":"","user_email":"a@b.c","payment_email":"a@b.c",)"
           R"("created_at":"2026-01-01 10:00:00","dispCreatDt":"Jan 1, 2026","payment_gateway_name":"stripe",)"
           R"("invoice_pdf_url":")" +
           invoice + R"("})";
}

// "Paid" is the status of the first two receipts and also part of the second one's plan name, so a
// search for it meets the second receipt twice and must list it once. The third has another status
// and no due date.
const QByteArray threeReceipts = R"({"status":"success","data":[)" +
                                 receiptRow(1, "Pro", "Paid", "https://pay.example.com/1.pdf") + "," +
                                 receiptRow(2, "Basic Paid", "Paid", "https://pay.example.com/2.pdf") + "," +
                                 receiptRow(3, "Team", "Failed", "https://pay.example.com/3.pdf", "") + "]}";

} // namespace

// Records the addresses the pages hand to the browser.
class Browser : public QObject {
    Q_OBJECT
public:
    // In the order they were opened. The object lives as long as the whole test class, so init
    // empties the list before each row.
    QList<QUrl> opened;
public Q_SLOTS:
    // This has to stay a slot of this name: QDesktopServices finds its handler by the method name
    // given as a string in initTestCase, and a plain method would not be found.
    void open(const QUrl &url) { opened << url; }
};

// QObject has to come first among the bases, since moc requires it. The names used here without a
// declaration, such as fx, window, messages, reply() and sent(), come from SettingsFixture.
class TestSettingsTabs : public QObject, public test_support::SettingsFixture {
    Q_OBJECT
    Browser browser;

    // The page alone, as the top route.
    template <typename Page> Page *open() {
        // The class name travels as the route's argument and is matched as text by the route
        // builder. A page type the builder does not list ends up as a plain widget, so the cast
        // below gives null and so does this method. A new page therefore needs a branch there
        // before it can be opened here.
        nav()->push(QStringLiteral("/page"),
                    QVariant::fromValue(QString::fromLatin1(Page::staticMetaObject.className())));
        auto *page = qobject_cast<Page *>(nav()->topWidget());
        if (page)
            local().currentContext = page;
        return page;
    }

    // The server's template list from twoTemplates, keeping what is saved.
    void keepTemplateSaves() {
        // The list is shared because both handlers run after this method has returned and must see
        // the same data. It is written out anew for each request, so a fetch that follows a save
        // holds the saved template.
        auto list = std::make_shared<Json>(Json::parse(twoTemplates.toStdString()));
        reply("ViewPromptTemplate", [list](const RecordedRequest &) {
            return ScriptedReply::json(QByteArray::fromStdString(list->dump()));
        });
        // The template is stored before the answer is made, so the list fetched on receiving that
        // answer already shows it.
        reply("save_prompt_template", [list](const RecordedRequest &request) {
            storeTemplate(*list, request.body);
            return ScriptedReply::json(R"({"status":"success"})");
        });
    }

    // Differs from open() because the template list is not the route's own widget: providedPage
    // returns a page that contains it, so casting the top widget would fail and the list is looked
    // up among its children.
    TemplateListScreen *openTemplates() {
        nav()->push(QStringLiteral("/page"), QVariant::fromValue(QStringLiteral("TemplateListScreen")));
        auto *list = nav()->topWidget()->findChild<TemplateListScreen *>();
        if (list)
            local().currentContext = list;
        return list;
    }

private Q_SLOTS:
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        registerSettingsHolders();
        // The builder runs for each pushed route and asks for the parts anew each time, so a page
        // gets the services that are current when it is opened.
        Navigator::setRouteBuilder([](const QString &name, const QVariant &arg) -> QWidget * {
            const SettingsParts parts = settingsParts();
            if (name == QLatin1String("/settings_screen"))
                return new SettingScreen(parts);
            if (name == QLatin1String("/page")) {
                const QString kind = arg.toString();
                if (kind == QLatin1String("MacrosScreen"))
                    return new MacrosScreen(parts.api, parts.local);
                if (kind == QLatin1String("ScheduleScreen"))
                    return new ScheduleScreen(parts.api, parts.local);
                if (kind == QLatin1String("TemplateListScreen"))
                    return TemplateListScreen::providedPage(parts.api, parts.local);
                if (kind == QLatin1String("PlansScreen"))
                    return new PlansScreen(parts.api, parts.local);
                if (kind == QLatin1String("ReceiptScreen"))
                    return new ReceiptScreen(parts.api, parts.local);
            }
            // Reached for a name not handled above and for a /page argument without a branch. The
            // empty widget bears the route's name, so the navigator still has a real page to put
            // on top and to count.
            auto *page = new QWidget;
            page->setObjectName(name);
            return page;
        });
        // The file and ftp schemes are caught although no page should open them. Without a handler
        // such an address would go to the desktop, the recorded list would stay empty, and the
        // receipt test would pass although something had been opened.
        for (const char *scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
    }
    void cleanupTestCase() {
        for (const char *scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        // The window goes first and the queued deletions are run at once, so that the pages are
        // gone while the services they were built with still exist. The fixture holding those
        // services is released last.
        window.reset();
        flushDeletes();
        Navigator::setRouteBuilder({});
        fx.reset();
    }
    // Qt Test calls this before each data row, not just once per test. The token is set after the
    // session is reset so that it stands, and the window is opened last so that it finds the
    // session ready.
    void init() {
        fx->resetSession();
        local().jwt = QStringLiteral("session-token");
        browser.opened.clear();
        openWindow();
    }
    // Runs after a failed row as well, so a page or dialog left open by a failure is not still on
    // top when the next row starts.
    void cleanup() { closeWindow(); }

    // ---- macros

    void macrosSearchFiltersAFreshList_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shorts");
        QTest::newRow("empty: the whole list") << QString() << QStringList{"abc", "ABD", "xyz"};
        QTest::newRow("case respected, each macro once") << "abc" << QStringList{"abc", "ABD"};
        QTest::newRow("other case finds nothing") << "ZED" << QStringList();
        QTest::newRow("long text") << "beta" << QStringList{"abc"};
    }
    // The scripted server sends all three macros whatever is searched for, so the filtering seen
    // here is done by the page. For "abc" the second reply again holds three rows and the table
    // shows two of them.
    void macrosSearchFiltersAFreshList() {
        QFETCH(QString, search);
        QFETCH(QStringList, shorts);
        reply("getAllMacroDetails", ScriptedReply::json(threeMacros));
        auto *page = open<MacrosScreen>();
        // The request is recorded when it is sent, before its reply is handled, so the table is
        // waited for rather than read at once. The long limit costs time only when something is
        // wrong.
        QTRY_COMPARE_WITH_TIMEOUT(page->table()->rowCount(), 3, 10000);
        QCOMPARE(column(page->table(), 0), (QStringList{"1", "2", "3"}));
        // Server text stays text.
        QCOMPARE(page->table()->cell(0, 2), QStringLiteral("Alpha <b>beta</b>"));
        // An empty search is not a change by itself and would bring no second fetch. One letter is
        // typed and removed again instead; both edits fall into the same pause, so one fetch
        // follows with the empty text.
        QTest::keyClicks(page->searchField(), search.isEmpty() ? QStringLiteral("x") : search);
        if (search.isEmpty())
            page->searchField()->clear();
        // One fetch for the whole burst of typing.
        QTRY_COMPARE_WITH_TIMEOUT(sent("getAllMacroDetails").size(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(page->bloc()->stateIs<MacrosBloc::MacrosLoaded>(), 10000);
        QCOMPARE(column(page->table(), 1), shorts);
        QCOMPARE(page->table()->body(),
                 shorts.isEmpty() ? SettingsTable::Body::Empty : SettingsTable::Body::Rows);
        if (shorts.isEmpty())
            QCOMPARE(page->table()->emptyLabel()->text(), QStringLiteral("No Macros !"));
        // Counted once more after the reply was handled: had each key started a fetch of its own,
        // the further ones would raise the number above two, one for opening and one for the
        // search.
        QCOMPARE(sent("getAllMacroDetails").size(), 2);
    }

    // A long table: rows fitted a few at a time, and in the end each as high as the header's own
    // fit to contents would make it, also after the columns change width.
    void longTablesFitTheirRowsAsTheHeaderWould_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral("Zed");
        QTest::newRow("wrapping") << QStringLiteral(
            "Patient reports intermittent headaches over the past two weeks, worse in the "
            "mornings, relieved by rest and analgesics; no visual disturbance, no nausea");
        // The three other kinds of text need more than a plain short line: one wraps by width, one
        // breaks at its own newlines, and one is in a script that may be drawn with a fallback
        // font of another line height.
        QTest::newRow("lines") << QStringLiteral("First line\nsecond line\nthird");
        QTest::newRow("other script") << QStringLiteral("患者は頭痛を訴えています");
    }
    void longTablesFitTheirRowsAsTheHeaderWould() {
        QFETCH(QString, text);
        SettingsTable table({{QStringLiteral("S.No"), 60, 0, Qt::AlignCenter},
                             {QStringLiteral("Short Text"), 0, 1},
                             {QStringLiteral("Long Text"), 0, 3}},
                            {icons::IconName::Edit, icons::IconName::Delete}, QStringLiteral("No Macros !"));
        table.resize(1000, 600);
        table.show();
        QList<QStringList> rows;
        // Enough rows that setRows cannot have measured them all when it returns, which the check
        // of rowsToMeasure below relies on. With a handful of rows that check would fail without
        // anything being wrong.
        constexpr int count = 1500;
        // Rows 0, 3, 6 and so on carry the text under test and the others a short line, so tall
        // and low rows alternate. A height given to the wrong row then shows up.
        for (int i = 0; i < count; ++i)
            rows << QStringList{QString::number(i + 1), QStringLiteral("m%1").arg(i),
                                i % 3 ? QStringLiteral("Zed %1").arg(i) : text};
        table.setRows(rows);
        QCOMPARE(table.rowCount(), count);
        // The rows are not all measured before the event loop turns again.
        QVERIFY(table.rowsToMeasure() > 0);
        // The first width is the one the table already has, so that round checks the first
        // fitting. At 640 the columns are narrower and the wrapping text needs more lines, so
        // heights kept from the first round would be wrong.
        for (const int width : {1000, 640}) {
            table.resize(width, 600);
            QTRY_COMPARE_WITH_TIMEOUT(table.rowsToMeasure(), 0, 60000);
            // The heights are copied before resizeRowsToContents is called, because that call
            // overwrites them with the header's own result, which is the measure they are compared
            // with.
            QList<int> fitted;
            for (int r = 0; r < count; ++r)
                fitted << table.view()->rowHeight(r);
            table.view()->resizeRowsToContents();
            for (int r = 0; r < count; ++r)
                QCOMPARE(fitted[r], table.view()->rowHeight(r));
        }
    }

    // Three requests are made: one for opening, one for "o" and one for "xyz". The second is
    // answered last, and its rows must not replace those of the third.
    void macrosStaleSearchReplyIsDropped() {
        const QByteArray older =
            R"({"status":"success","data":[{"id":9,"short_text":"old1","long_text":"old"},{"id":8,"short_text":"old2","long_text":"old"}]})";
        // The handler counts its calls in a static, which is right for a test that runs once; with
        // data rows the count would carry over from one row to the next. The 300 s become about
        // 0.3 s, late enough for the third reply to overtake.
        reply("getAllMacroDetails", [older](const RecordedRequest &) {
            static int count = 0;
            // The first search's reply comes last (delays are scaled down a thousandfold).
            return ++count == 2 ? ScriptedReply::json(older).delayed(300s) : ScriptedReply::json(threeMacros);
        });
        auto *page = open<MacrosScreen>();
        QTRY_COMPARE_WITH_TIMEOUT(page->table()->rowCount(), 3, 10000);
        QTest::keyClicks(page->searchField(), QStringLiteral("o"));
        QTRY_COMPARE_WITH_TIMEOUT(sent("getAllMacroDetails").size(), 2, 10000);
        // setText replaces the "o", so the search is "xyz" and not "oxyz". The older reply's rows
        // contain an "o" but no "xyz": taken with either search text it would change the table.
        page->searchField()->setText(QStringLiteral("xyz"));
        QTRY_COMPARE_WITH_TIMEOUT(sent("getAllMacroDetails").size(), 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(column(page->table(), 1), QStringList{"xyz"}, 10000);
        // Without this wait the last comparison could run before the late reply has arrived and
        // would prove nothing. The events it posts are then processed, so the table has had its
        // chance to change.
        QTRY_VERIFY_WITH_TIMEOUT(test_support::repliesSettled(fx->dio().dio()), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(column(page->table(), 1), QStringList{"xyz"});
    }

    void macroShortTextRules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        QTest::newRow("empty") << ""
                               << "Enter short text";
        // A leading space must bring the message about spaces and not "Enter short text" or the
        // one about special characters, which fixes which rule speaks when a text breaks a rule.
        QTest::newRow("leading space") << " ab"
                                       << "Short Text don't contain any spaces";
        QTest::newRow("inner space") << "a b"
                                     << "Short Text don't contain any spaces";
        QTest::newRow("hyphen") << "a-b"
                                << "Short Text don't contain Special characters";
        QTest::newRow("underscore") << "a_b"
                                    << "Short Text don't contain Special characters";
        QTest::newRow("letter beyond A-Z")
            << QString::fromUtf8("caf\u00e9") << "Short Text don't contain Special characters";
        // In a regular expression a closing $ also matches just before a final newline, so a check
        // written that way would let this text pass. The whole text has to be letters and digits.
        QTest::newRow("final newline") << "ab\n"
                                       << "Short Text don't contain Special characters";
        // The message repeats what was typed, "ABC", not the stored "abc" it clashes with.
        QTest::newRow("clash ignores case") << "ABC"
                                            << "ABC already used !";
        QTest::newRow("fine") << "abd1"
                              << "";
    }
    // The rule is a static method, so it is checked without a dialog or a server. The one other
    // macro is "abc": "abd1" passes since a shared beginning is no clash, and a text without a
    // problem gives no value, compared here as an empty string.
    void macroShortTextRules() {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        MacrosModel other;
        other.short_text = QStringLiteral("abc");
        QCOMPARE(AddMacrosDialog::shortTextProblem(text, {other}).value_or(QString()), problem);
    }

    // A macro save over every form of reply: the dialog closes only once the list fetched after
    // the save shows the macro; otherwise it stays with what was typed and says why. Nothing is
    // sent again by itself.
    void macroSaveClosesTheDialogOnlyWhenKept_data() {
        QTest::addColumn<ScriptedReply>("answer");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("problem");
        for (const ReplyForm &form : replyForms()) {
            const QString problem = form.says(MacrosBloc::notShownText, MacrosBloc::saveFailedText);
            // form.stored is given twice on purpose: it says whether the server keeps the macro
            // and also whether the dialog may close. How the reply reads decides only the text
            // shown when the macro is missing from the list.
            QTest::newRow(form.name) << form.reply << form.stored << form.stored << problem;
        }
        QTest::newRow("refused with a reason")
            << ScriptedReply::json(R"({"status":"error","message":"Short text <i>taken</i>"})") << false
            << false << "Short text <i>taken</i>";
        // An error status without a reason is not taken as a refusal. The list read back decides,
        // and since the macro is not in it the dialog says so and offers to look again.
        QTest::newRow("an error without message, not kept")
            << ScriptedReply::json(R"({"status":"error"})") << false << false << MacrosBloc::notShownText;
    }
    // The Add Macros dialog opens with the caret in its first field: typing goes there.
    void addMacrosDialogTakesTheTyping() {
        reply("getAllMacroDetails", ScriptedReply::json(threeMacros));
        auto *page = open<MacrosScreen>();
        // Qt gives the keyboard focus to a widget only in an active window; without this wait
        // focusWidget could still be null when it is compared.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(page->table()->rowCount(), 3, 10000);
        QTest::mouseClick(page->addButton()->button(), Qt::LeftButton);
        QPointer<AddMacrosDialog> dialog = page->dialog();
        QVERIFY(dialog);
        QTRY_COMPARE(QApplication::focusWidget(), dialog->shortTextController()->editor());
        // The keys go to whatever has the focus and not to the field by name, so a caret in the
        // wrong place leaves the short text without "bp".
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bp"));
        QCOMPARE(dialog->shortTextController()->text(), QStringLiteral("bp"));
    }

    void macroSaveClosesTheDialogOnlyWhenKept() {
        QFETCH(ScriptedReply, answer);
        QFETCH(bool, stored);
        QFETCH(bool, closed);
        QFETCH(QString, problem);
        // The server's list, which keeps a macro saved when the row says it does (trimmed, as a
        // server may store it).
        auto list = std::make_shared<Json>(Json::parse(threeMacros.toStdString()));
        reply("getAllMacroDetails", [list](const RecordedRequest &) {
            return ScriptedReply::json(QByteArray::fromStdString(list->dump()));
        });
        // The macro is stored according to the data row and not to the answer, so a reply that
        // reads as a failure may come from a server that kept it. The answer is given only after
        // the list has been changed.
        reply("upsertMacroLongText", [list, answer, stored](const RecordedRequest &request) {
            if (stored)
                storeMacro(*list, request.body);
            return answer.delayed(50ms);
        });
        auto *page = open<MacrosScreen>();
        QTRY_COMPARE_WITH_TIMEOUT(page->table()->rowCount(), 3, 10000);
        QTest::mouseClick(page->addButton()->button(), Qt::LeftButton);
        // A guarded pointer, because the dialog deletes itself once it has closed. The waits below
        // then see null instead of reading a widget that is gone.
        QPointer<AddMacrosDialog> dialog = page->dialog();
        QVERIFY(dialog);
        QCOMPARE(nav()->topWidget(), dialog.data());
        // Invalid input never leaves the dialog.
        dialog->shortTextController()->setText(QStringLiteral("ABC"));
        // The line break and the trailing space are there to be lost by the server's trimming.
        // They must neither keep a stored macro from being recognised nor vanish from the dialog
        // when it stays open.
        dialog->longTextController()->setText(QStringLiteral("Long\ntext "));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QCOMPARE(dialog->shortTextController()->errorText().value_or(QString()),
                 QStringLiteral("ABC already used !"));
        QVERIFY(sent("upsertMacroLongText").isEmpty());
        // Only the short text is corrected; the long text typed before the rejected attempt must
        // still be there and go out with this one.
        dialog->shortTextController()->setText(QStringLiteral("new1"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QVERIFY(dialog->busy());
        QTRY_VERIFY_WITH_TIMEOUT(!sent("upsertMacroLongText").isEmpty(), 10000);
        // A new macro is sent without an id, which is how the scripted server tells it from an
        // edit.
        const QByteArray body = sent("upsertMacroLongText").first().body;
        QVERIFY2(body.contains(R"("short_text":"new1")") && !body.contains(R"("id")"), body.constData());
        // The dialog stays busy past the save's own answer, until the list has been read again.
        // Either ending is accepted here, and the next check tells which one was due.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->busy(), 10000);
        // A closed dialog may be hidden and still wait for its deletion, so hidden counts as
        // closed as well.
        QCOMPARE(dialog.isNull() || !dialog->isVisible(), closed);
        QCOMPARE(sent("upsertMacroLongText").size(), 1);
        if (!closed) {
            QCOMPARE(nav()->topWidget(), dialog.data());
            QCOMPARE(dialog->problemLabel()->text(), problem);
            QCOMPARE(dialog->problemLabel()->textFormat(), Qt::PlainText);
            QCOMPARE(dialog->shortTextController()->text(), QStringLiteral("new1"));
            QCOMPARE(dialog->longTextController()->text(), QStringLiteral("Long\ntext "));
            // Taken and not shown, the button only looks again: the list is read, nothing is sent.
            const bool waits = problem == MacrosBloc::notShownText;
            QCOMPARE(dialog->saveButton()->text(),
                     waits ? AddMacrosDialog::lookAgainText : QStringLiteral("Save"));
            if (waits) {
                // The number of fetches is noted just before the click, so looking again is shown
                // to cost exactly one more list request. The save count of one below shows that
                // the same button did not send the macro a second time.
                const int lists = int(sent("getAllMacroDetails").size());
                QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
                QTRY_VERIFY_WITH_TIMEOUT(sent("getAllMacroDetails").size() == lists + 1 && !dialog->busy(),
                                         10000);
                QCOMPARE(sent("upsertMacroLongText").size(), 1);
                QCOMPARE(dialog->problemLabel()->text(), problem);
            }
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        }
        QCOMPARE(nav()->topWidget(), page);
        QTRY_VERIFY_WITH_TIMEOUT(page->bloc()->stateIs<MacrosBloc::MacrosLoaded>(), 10000);
        // The table shows the server's list: the macro when it was kept.
        QCOMPARE(page->table()->rowCount(), stored ? 4 : 3);
    }

    // The short text must be unique without regard to case, but the macro being edited is left out
    // of the comparison. The list starts with "abc" and "ABC" side by side to show both halves of
    // that rule.
    void macroEditKeepsItsOwnShortTextAndOthersInOtherCase() {
        auto list = std::make_shared<Json>(Json::parse(
            R"({"status":"success","data":[{"id":1,"short_text":"abc","long_text":"one"},)"
            R"({"id":2,"short_text":"ABC","long_text":"two"},{"id":3,"short_text":"xy","long_text":"z"}]})"));
        reply("getAllMacroDetails", [list](const RecordedRequest &) {
            return ScriptedReply::json(QByteArray::fromStdString(list->dump()));
        });
        reply("upsertMacroLongText", [list](const RecordedRequest &request) {
            storeMacro(*list, request.body);
            return ScriptedReply::json(R"({"status":"success"})");
        });
        auto *page = open<MacrosScreen>();
        QTRY_COMPARE_WITH_TIMEOUT(page->table()->rowCount(), 3, 10000);
        // Row 2, action 0: the edit icon of "xy". If its own stored text were compared too, a
        // macro could not be saved without renaming it.
        clickAction(page->table(), 2, 0);
        QPointer<AddMacrosDialog> dialog = page->dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->shortTextController()->text(), QStringLiteral("xy"));
        QVERIFY(dialog->shortTextController()->validate()); // its own short text passes
        dialog->close();
        clickAction(page->table(), 0, 0);
        dialog = page->dialog();
        QVERIFY(!dialog->shortTextController()->validate()); // "ABC" still clashes
        // With "abc" the dialog refuses, because the other macro is "ABC". Renaming it to "abd" is
        // what lets the changed long text go out.
        dialog->longTextController()->setText(QStringLiteral("changed"));
        dialog->shortTextController()->setText(QStringLiteral("abd"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 10000);
        // The id makes this an edit: the scripted server replaces macro 1, the list read back
        // shows it, and so the dialog could close.
        const QByteArray body = sent("upsertMacroLongText").first().body;
        QVERIFY2(body.contains(R"("id":1)") && body.contains(R"("long_text":"changed")"), body.constData());
    }

    void macroDeleteSaysWhenRefused_data() {
        QTest::addColumn<ScriptedReply>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("snack");
        QTest::newRow("deleted") << ScriptedReply::json(R"({"status":"success"})") << true << QString();
        QTest::newRow("deleted, answered 1") << ScriptedReply::text("1") << true << QString();
        // An answer that says nothing about an error is not enough for a deletion: the macro is
        // still in the list read afterwards, and the user is told so.
        QTest::newRow("taken, still listed")
            << ScriptedReply::json("{}") << false << MacrosBloc::deleteNotShownText;
        QTest::newRow("refused") << ScriptedReply::json(R"({"status":"error","message":"In use"})") << false
                                 << "In use";
        QTest::newRow("server error")
            << ScriptedReply::withStatus(500) << false << MacrosBloc::deleteFailedText;
    }
    void macroDeleteSaysWhenRefused() {
        QFETCH(ScriptedReply, answer);
        QFETCH(bool, deleted);
        QFETCH(QString, snack);
        auto list = std::make_shared<Json>(Json::parse(threeMacros.toStdString()));
        reply("getAllMacroDetails", [list](const RecordedRequest &) {
            return ScriptedReply::json(QByteArray::fromStdString(list->dump()));
        });
        reply("deleteMacro", [list, answer, deleted](const RecordedRequest &) {
            // Index 1 in the server's list is the macro with id 2, the same row that is clicked
            // below. Both have to change together if the test is pointed at another row.
            if (deleted)
                (*list)["data"].erase(1);
            return answer;
        });
        auto *page = open<MacrosScreen>();
        QTRY_COMPARE_WITH_TIMEOUT(page->table()->rowCount(), 3, 10000);
        // Action 1 deletes at once; for macros no question comes up in between, unlike for
        // templates.
        clickAction(page->table(), 1, 1);
        // The list is read again in every row, also after a refusal or a server error, so the
        // table ends up with what the server holds.
        QTRY_COMPARE_WITH_TIMEOUT(sent("getAllMacroDetails").size(), 2, 10000);
        QCOMPARE(sent("deleteMacro").size(), 1);
        QVERIFY2(sent("deleteMacro").first().body.contains(R"("id":2)"),
                 sent("deleteMacro").first().body.constData());
        QTRY_VERIFY_WITH_TIMEOUT(page->bloc()->stateIs<MacrosBloc::MacrosLoaded>(), 10000);
        // The whole list of messages is compared, so a second message fails as well as a missing
        // one, and a successful deletion must stay silent.
        QCOMPARE(messages->snacks, snack.isEmpty() ? QStringList() : QStringList{snack});
    }

    // ---- schedule

    void scheduleShowsTheStoredWeek_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("days");     // the rows' day labels, in order
        QTest::addColumn<QStringList>("selected"); // the chips selected
        QTest::addColumn<QString>("notice");
        QTest::newRow("nothing stored") << QByteArray(R"({"status":"success","data":null})") << QStringList()
                                        << QStringList() << QString();
        // The day arrives second, in lower case and with the time "8:0", and must still be shown
        // as "Monday" above Wednesday. Neither the server's order nor its spelling reaches the
        // page.
        QTest::newRow("a day in lower case sorts first")
            << QByteArray(
                   R"({"data":{"Wednesday":{"start":"09:00","end":"17:00"},"monday":{"start":"8:0","end":"12:30"}}})")
            << QStringList{"Monday", "Wednesday"} << QStringList{"Monday", "Wednesday"} << QString();
        QTest::newRow("an unreadable day is left out, the rest kept")
            << QByteArray(
                   R"({"data":{"Monday":{"start":"nine","end":"17:00"},"Friday":{"start":"10:00","end":"11:00"}}})")
            << QStringList{"Friday"} << QStringList{"Friday"}
            << "The stored times of Monday could not be read, so that day is not shown.";
    }
    void scheduleShowsTheStoredWeek() {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, days);
        QFETCH(QStringList, selected);
        QFETCH(QString, notice);
        reply("getDoctorSchedule", ScriptedReply::json(stored));
        auto *page = open<ScheduleScreen>();
        QTRY_VERIFY_WITH_TIMEOUT(page->bloc()->stateIs<ScheduleBloc::ScheduleLoaded>(), 10000);
        QStringList shown;
        // Row i of the page belongs to entry i of schedules(), so the labels come out in the order
        // shown. The chips are collected separately below, since they are a second display of the
        // same week that could drift from the rows.
        for (int i = 0; i < page->schedules().size(); ++i)
            shown << page->dayLabel(i)->text();
        QCOMPARE(shown, days);
        QStringList chips;
        for (QPushButton *chip : page->chips())
            if (chip->isChecked())
                chips << chip->text();
        QCOMPARE(chips, selected);
        // With nothing stored there is the empty label and no save button; with days it is the
        // other way round. An unreadable day alone does not hide the days that could be read.
        QCOMPARE(page->emptyLabel()->isVisible(), days.isEmpty());
        QCOMPARE(page->saveButton()->isVisible(), !days.isEmpty());
        QCOMPARE(page->noticeLabel()->isVisible(), !notice.isEmpty());
        if (!notice.isEmpty())
            QCOMPARE(page->noticeLabel()->text(), notice);
    }

    void scheduleChipsAddAndRemoveDays() {
        reply("getDoctorSchedule", ScriptedReply::json(R"({"status":"success","data":null})"));
        auto *page = open<ScheduleScreen>();
        QTRY_VERIFY_WITH_TIMEOUT(page->bloc()->stateIs<ScheduleBloc::ScheduleLoaded>(), 10000);
        // The chips stand in weekday order from Monday, so index 2 is Wednesday. A day added this
        // way starts as 09:00 to 17:00.
        QTest::mouseClick(page->chips()[2], Qt::LeftButton);
        QCOMPARE(page->schedules().size(), 1);
        QCOMPARE(page->timeBox(0, false)->text(), QStringLiteral("09 : 00 AM"));
        QCOMPARE(page->timeBox(0, true)->text(), QStringLiteral("05 : 00 PM"));
        QVERIFY(page->saveButton()->isVisible());
        // Monday is added second but takes row 0 and moves Wednesday to row 1. Row numbers are
        // therefore not stable while days are being added.
        QTest::mouseClick(page->chips()[0], Qt::LeftButton);
        QCOMPARE(page->dayLabel(0)->text(), QStringLiteral("Monday"));
        QCOMPARE(page->dayLabel(1)->text(), QStringLiteral("Wednesday"));
        // A selected chip asks first; CANCEL keeps the day.
        QTest::mouseClick(page->chips()[2], Qt::LeftButton);
        QTRY_VERIFY(nav()->topWidget() != page);
        // A checkable button flips when it is clicked, so the page has to put the check back while
        // the question is open. Otherwise the chip would look unselected although the day is still
        // in the schedule.
        QVERIFY(page->chips()[2]->isChecked());
        QTest::mouseClick(nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("cancelButton")),
                          Qt::LeftButton);
        QTRY_COMPARE(nav()->topWidget(), page);
        QCOMPARE(page->schedules().size(), 2);
        QTest::mouseClick(page->chips()[2], Qt::LeftButton);
        QTRY_VERIFY(nav()->topWidget() != page);
        QTest::mouseClick(nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("okButton")),
                          Qt::LeftButton);
        QTRY_COMPARE(nav()->topWidget(), page);
        QCOMPARE(page->schedules().size(), 1);
        QVERIFY(!page->chips()[2]->isChecked());
        // Adding and removing days changes the page alone; the server hears of it through Save.
        QVERIFY(sent("storeScheduleData").isEmpty());
    }

    // A schedule save over every form of reply: the page shows the stored week once the week read
    // back after the save is the one sent; otherwise the edited week stays with why. Nothing is
    // sent again by itself.
    void scheduleSaveKeepsTheEditsUnlessStored_data() {
        QTest::addColumn<ScriptedReply>("answer");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("problem");
        // The stored flag decides what the server's week is after the save, and the expected text
        // follows from the form of the reply. An empty text means that the week was found as it
        // was sent.
        for (const ReplyForm &form : replyForms()) {
            const QString problem = form.says(ScheduleBloc::notShownText, ScheduleBloc::saveFailedText);
            QTest::newRow(form.name) << form.reply << form.taken << form.stored << problem;
        }
        QTest::newRow("refused") << ScriptedReply::json(R"({"status":"error","message":"Schedule locked"})")
                                 << false << false << "Schedule locked";
    }
    void scheduleSaveKeepsTheEditsUnlessStored() {
        QFETCH(ScriptedReply, answer);
        QFETCH(bool, taken);
        QFETCH(bool, stored);
        QFETCH(QString, problem);
        // The server's week: none at first, the week sent once a save is kept.
        auto week = std::make_shared<Json>(nullptr);
        // Until a save is kept the data is null, the same answer as for a provider with no
        // schedule. After that each read returns the week from the save's body.
        reply("getDoctorSchedule", [week](const RecordedRequest &) {
            Json body = Json::object();
            body["status"] = "success";
            body["data"] = *week;
            return ScriptedReply::json(QByteArray::fromStdString(body.dump()));
        });
        reply("storeScheduleData", [week, answer, stored](const RecordedRequest &request) {
            if (stored)
                *week = Json::parse(request.body.toStdString()).at("schedule");
            return answer;
        });
        auto *page = open<ScheduleScreen>();
        QTRY_VERIFY_WITH_TIMEOUT(page->bloc()->stateIs<ScheduleBloc::ScheduleLoaded>(), 10000);
        // Friday is chosen before Monday, so the order of the clicks differs from the order of the
        // week. After both clicks row 0 is Monday with its default times and row 1 is Friday,
        // which is the one changed below.
        QTest::mouseClick(page->chips()[4], Qt::LeftButton);
        QTest::mouseClick(page->chips()[0], Qt::LeftButton);
        page->setTime(1, false, QTime(12, 30));
        page->setTime(1, true, QTime(23, 15));
        QCOMPARE(page->timeBox(1, false)->text(), QStringLiteral("12 : 30 PM"));
        QTest::mouseClick(page->saveButton()->button(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sent("storeScheduleData").size(), 1, 10000);
        // The week in weekday order, as the page shows it.
        const QByteArray body = sent("storeScheduleData").first().body;
        // The body is searched as bytes because the position matters: Monday has to stand before
        // Friday. Times go out as 24-hour text with two digits, so the "11 : 15 PM" on the page is
        // "23:15" here.
        const QByteArray monday = R"("Monday":{"start":"09:00","end":"17:00","isActive":true})";
        const QByteArray friday = R"("Friday":{"start":"12:30","end":"23:15","isActive":true})";
        QVERIFY2(body.contains(monday) && body.contains(friday) &&
                     body.indexOf(monday) < body.indexOf(friday),
                 body.constData());
        QTRY_VERIFY_WITH_TIMEOUT(page->bloc()->stateIs<ScheduleBloc::ScheduleLoaded>(), 10000);
        // A save reads the week back once, whatever its answer.
        QCOMPARE(sent("getDoctorSchedule").size(), 2);
        Q_UNUSED(taken);
        QCOMPARE(sent("storeScheduleData").size(), 1);
        // The week stored, or the edits still on the page.
        QCOMPARE(page->schedules().size(), 2);
        // True in both outcomes: a stored week comes back with Friday ending at 23:15, and an
        // unstored one leaves that edit on the page. A reload that put back the server's null week
        // would fail on the row count above.
        QCOMPARE(page->timeBox(1, true)->text(), QStringLiteral("11 : 15 PM"));
        if (problem.isEmpty()) {
            QVERIFY(!page->problemLabel()->isVisible());
            return;
        }
        QVERIFY(page->problemLabel()->isVisible());
        QCOMPARE(page->problemLabel()->text(), problem);
    }

    // An end before the start is a row that runs overnight: shown with its hint and sent as it is.
    void scheduleSendsAnOvernightRow() {
        auto week = std::make_shared<Json>(Json::parse(R"({"Tuesday":{"start":"09:00","end":"17:00"}})"));
        reply("getDoctorSchedule", [week](const RecordedRequest &) {
            Json body = Json::object();
            body["data"] = *week;
            return ScriptedReply::json(QByteArray::fromStdString(body.dump()));
        });
        reply("storeScheduleData", [week](const RecordedRequest &request) {
            *week = Json::parse(request.body.toStdString()).at("schedule");
            return ScriptedReply::json(R"({"status":"success"})");
        });
        auto *page = open<ScheduleScreen>();
        QTRY_VERIFY_WITH_TIMEOUT(page->bloc()->stateIs<ScheduleBloc::ScheduleLoaded>(), 10000);
        // There is no hint object at all while the end lies after the start, so its absence is
        // checked and not just its visibility.
        QVERIFY(!page->overnightHint(0));
        // Changing the start to 22:00 already puts the end, 17:00, before it; the end then moves
        // to 06:30 of the following morning. Neither time may be rejected or swapped with the
        // other.
        page->setTime(0, false, QTime(22, 0));
        page->setTime(0, true, QTime(6, 30));
        QVERIFY(page->overnightHint(0));
        QTRY_VERIFY(page->overnightHint(0)->isVisible());
        QTest::mouseClick(page->saveButton()->button(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sent("storeScheduleData").size(), 1, 10000);
        const QByteArray body = sent("storeScheduleData").first().body;
        QVERIFY2(body.contains(R"("Tuesday":{"start":"22:00","end":"06:30","isActive":true})"),
                 body.constData());
        // Read back as sent.
        QTRY_COMPARE_WITH_TIMEOUT(sent("getDoctorSchedule").size(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(page->bloc()->stateIs<ScheduleBloc::ScheduleLoaded>(), 10000);
        // The hint is derived from the times read back, so the overnight row has survived the trip
        // to the server and the comparison with the week that was sent.
        QVERIFY(page->overnightHint(0));
        QVERIFY(!page->problemLabel()->isVisible());
    }

    // A stored week emptied on the page can be saved; when the server still holds days after the
    // save, the page says so instead of showing them as if nothing had been asked.
    void scheduleEmptiedIsSent_data() {
        QTest::addColumn<bool>("serverEmpties");
        QTest::newRow("server stores the empty week") << true;
        QTest::newRow("server keeps its days") << false;
    }
    void scheduleEmptiedIsSent() {
        QFETCH(bool, serverEmpties);
        const QByteArray week = R"({"data":{"Monday":{"start":"09:00","end":"17:00"}}})";
        bool stored = false;
        // Before the save the server holds Monday. After it the server returns null only in the
        // row where it accepts the empty week; in the other it answers the save with success and
        // still returns Monday.
        reply("getDoctorSchedule", [&](const RecordedRequest &) {
            return ScriptedReply::json(
                stored && serverEmpties ? QByteArray(R"({"status":"success","data":null})") : week);
        });
        reply("storeScheduleData", [&](const RecordedRequest &) {
            stored = true;
            return ScriptedReply::json(R"({"status":"success"})");
        });
        auto *page = open<ScheduleScreen>();
        QTRY_VERIFY_WITH_TIMEOUT(page->bloc()->stateIs<ScheduleBloc::ScheduleLoaded>(), 10000);
        QVERIFY(!page->emptiedHint()->isVisible());
        page->clearButton(0)->click();
        QTRY_VERIFY(nav()->topWidget() != page);
        QTest::mouseClick(nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("okButton")),
                          Qt::LeftButton);
        QTRY_COMPARE(nav()->topWidget(), page);
        QVERIFY(page->schedules().isEmpty());
        QVERIFY(page->emptyLabel()->isVisible());
        QCOMPARE(page->emptyLabel()->text(), QStringLiteral("Currently No Schedule"));
        // A week that was empty from the start has no save button. This one must keep it, since
        // otherwise the removal of the last day could not be sent.
        QVERIFY(page->saveButton()->isVisible());
        QVERIFY(page->emptiedHint()->isVisible());
        QTest::mouseClick(page->saveButton()->button(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sent("storeScheduleData").size(), 1, 10000);
        // An emptied week is sent as an empty object, not as null and not by leaving the key out.
        QVERIFY2(sent("storeScheduleData").first().body.contains(R"({"schedule":{}})"),
                 sent("storeScheduleData").first().body.constData());
        QTRY_COMPARE_WITH_TIMEOUT(sent("getDoctorSchedule").size(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(page->bloc()->stateIs<ScheduleBloc::ScheduleLoaded>(), 10000);
        // When the server kept its day, Monday is back on the page and the text explains why. When
        // it emptied the week, the page looks as if nothing had ever been stored, without a save
        // button.
        QCOMPARE(page->schedules().size(), serverEmpties ? 0 : 1);
        QCOMPARE(page->problemLabel()->isVisible(), !serverEmpties);
        if (!serverEmpties)
            QCOMPARE(page->problemLabel()->text(), ScheduleScreen::notEmptiedText);
        else
            QVERIFY(!page->saveButton()->isVisible());
    }

    // ---- templates

    void templateSearchIgnoresCaseAndNamesOnly_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("empty") << QString() << QStringList{"Alpha <i>visit</i>", "Cardio follow"};
        QTest::newRow("other case") << "ALPHA" << QStringList{"Alpha <i>visit</i>"};
        // Both templates have the provider "Dr Roe", so a search that looked at more than the
        // template name would find two rows.
        QTest::newRow("provider name finds nothing") << "Roe" << QStringList();
    }
    void templateSearchIgnoresCaseAndNamesOnly() {
        QFETCH(QString, search);
        QFETCH(QStringList, names);
        reply("ViewPromptTemplate", ScriptedReply::json(twoTemplates));
        TemplateListScreen *list = openTemplates();
        QTRY_COMPARE_WITH_TIMEOUT(list->table()->rowCount(), 2, 10000);
        // As in the macro search, a letter is typed and removed for the empty case, since a fetch
        // follows only from a change of the text.
        QTest::keyClicks(list->searchField(), search.isEmpty() ? QStringLiteral("q") : search);
        if (search.isEmpty())
            list->searchField()->clear();
        QTRY_COMPARE_WITH_TIMEOUT(sent("ViewPromptTemplate").size(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(list->templateBloc()->stateIs<TemplateBloc::TemplateLoaded>(), 10000);
        QCOMPARE(column(list->table(), 1), names);
        if (names.isEmpty())
            QCOMPARE(list->table()->emptyLabel()->text(), QStringLiteral("No Templates found"));
    }

    // The state column in words: the server's flag as what it means, any other text as it came.
    void templateStatusReadsAsWords_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1") << "1"
                           << "Active";
        QTest::newRow("0") << "0"
                           << "Inactive";
        QTest::newRow("a word") << "Draft"
                                << "Draft";
        QTest::newRow("empty") << ""
                               << "";
    }
    void templateStatusReadsAsWords() {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        reply("ViewPromptTemplate",
              ScriptedReply::json(R"({"status":"success","data":[)" +
                                  templateRow(7, QStringLiteral("Alpha"), status) + "]}"));
        TemplateListScreen *list = openTemplates();
        QTRY_COMPARE_WITH_TIMEOUT(list->table()->rowCount(), 1, 10000);
        QCOMPARE(column(list->table(), 2), QStringList{shown});
    }

    void templateEditorSendsEverySectionInKeyOrder() {
        keepTemplateSaves();
        // Answers the request for the session's template names, which follows a save that was
        // kept. Its single entry is what the last check of this test counts.
        reply(
            "getProvtemplatename",
            ScriptedReply::json(R"({"status":"success","data":[{"id":"7","template_name":"Alpha visit"}]})"));
        TemplateListScreen *list = openTemplates();
        QTRY_COMPARE_WITH_TIMEOUT(list->table()->rowCount(), 2, 10000);
        clickAction(list->table(), 0, 1);
        QTRY_VERIFY(list->editor());
        CustomTemplateScreen *editor = list->editor();
        const QList<CustomTemplateScreen::Section> &sections = CustomTemplateScreen::sections();
        // These are the sections the editor shows. templateSections(), used further down, also
        // covers the patient instruction, which has no box here but is part of what is sent.
        QCOMPARE(sections.size(), 26);
        // Ticked exactly where the server's prompt holds text.
        for (int i = 0; i < sections.size(); ++i) {
            const bool filled = QByteArray(sections[i].flagKey) == "hasAllergies" ||
                                QByteArray(sections[i].flagKey) == "hasPlan";
            QVERIFY2(editor->sectionBox(i)->isChecked() == filled, sections[i].flagKey);
            // A field can be typed into only while its section is ticked, so the two states are
            // checked together for each section.
            QCOMPARE(editor->sectionField(i)->editor()->isEnabled(), filled);
        }
        // Tick by the label, untick keeping the text, type into a new one.
        editor->sectionBox(6)->click();
        // Index 6 is the subjective section. The quotation marks have to survive being written as
        // JSON and read back.
        editor->sectionField(6)->setText(QStringLiteral("Subjective \"prompt\""));
        // Index 20 is the plan, which template 7 has filled. Unticking it disables the field but
        // keeps the text, and the body below must carry both: the flag false and "Plan prompt".
        editor->sectionBox(20)->click();
        QVERIFY(!editor->sectionField(20)->editor()->isEnabled());
        // One character blocks SAVE even in an unticked section.
        editor->sectionField(25)->setText(QStringLiteral("x"));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QCOMPARE(editor->sectionField(25)->errorText().value_or(QString()),
                 QStringLiteral("Visit Summary must contain atleast 2 letters"));
        // A request would leave only after the event loop has turned, so a short wait comes first;
        // checking at once would find nothing sent in either case.
        QTest::qWait(20);
        QVERIFY(sent("save_prompt_template").isEmpty());
        // No text at all is valid and two letters are, but a single one is not. Clearing the field
        // is therefore enough to let the save through.
        editor->sectionField(25)->setText(QString());
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sent("save_prompt_template").size(), 1, 10000);
        const Json body = Json::parse(sent("save_prompt_template").first().body.toStdString());
        // The order of the keys is part of what is checked: the name, the id, then flag and text
        // of each section in turn. This works because Json keeps the keys in the order of the
        // body.
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        QStringList expected{"txtTempName", "id"};
        for (const TemplateSection &section : templateSections())
            expected << QString::fromLatin1(section.flagKey) << QString::fromLatin1(section.textKey);
        QCOMPARE(keys, expected);
        QCOMPARE(QString::fromStdString(body.at("txtTempName").get<std::string>()),
                 QStringLiteral("Alpha <i>visit</i>"));
        // The id goes out as a string although the listed row holds it as a number.
        QCOMPARE(QString::fromStdString(body.at("id").get<std::string>()), QStringLiteral("7"));
        QCOMPARE(body.at("hasAllergies").get<bool>(), true);
        QCOMPARE(QString::fromStdString(body.at("allergies").get<std::string>()),
                 QStringLiteral("List allergies"));
        QCOMPARE(body.at("hasSubjective").get<bool>(), true);
        QCOMPARE(QString::fromStdString(body.at("subjective").get<std::string>()),
                 QStringLiteral("Subjective \"prompt\""));
        QCOMPARE(body.at("hasPlan").get<bool>(), false);
        QCOMPARE(QString::fromStdString(body.at("plan").get<std::string>()), QStringLiteral("Plan prompt"));
        // No field of its own: the patient instruction goes back as it came.
        QCOMPARE(body.at("hasPatientInstruction").get<bool>(), true);
        QCOMPARE(QString::fromStdString(body.at("patientInstruction").get<std::string>()),
                 QStringLiteral("Take care"));
        // Kept: the list that shows it, the list again, and the session's template names.
        QTRY_COMPARE_WITH_TIMEOUT(sent("ViewPromptTemplate").size(), 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(list->showsList(), 10000);
        // Comes last because the names are fetched after the save has been confirmed by the list;
        // they are replaced by the reply's one entry.
        QCOMPARE(local().templates.size(), 1);
    }

    // A template save over every form of reply: the page returns to the list only once the list
    // fetched after the save shows the template; otherwise the editor comes back with what was
    // typed and says why. Nothing is sent again by itself.
    void templateSaveReturnsToTheListOnlyWhenKept_data() {
        QTest::addColumn<ScriptedReply>("answer");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("problem");
        for (const ReplyForm &form : replyForms()) {
            const QString problem =
                form.says(EditTemplateBloc::notShownText, EditTemplateBloc::saveFailedText);
            QTest::newRow(form.name) << form.reply << form.taken << form.stored << problem;
        }
        QTest::newRow("refused with markup")
            << ScriptedReply::json(R"({"status":"error","message":"Name <b>taken</b>"})") << false << false
            << "Name <b>taken</b>";
    }
    void templateSaveReturnsToTheListOnlyWhenKept() {
        QFETCH(ScriptedReply, answer);
        QFETCH(bool, taken);
        QFETCH(bool, stored);
        QFETCH(QString, problem);
        // One flag stands for the server's memory here. The list is rebuilt from the two templates
        // on each request, with the new one added while the flag is set, so repeated reads do not
        // add it twice.
        auto kept = std::make_shared<bool>(false);
        reply("ViewPromptTemplate", [kept](const RecordedRequest &) {
            Json list = Json::parse(twoTemplates.toStdString());
            if (*kept)
                list["data"].push_back(
                    Json::parse(templateRow(9, QStringLiteral("New one"), QStringLiteral("Active"),
                                            QStringLiteral("Allergy prompt"))
                                    .toStdString()));
            return ScriptedReply::json(QByteArray::fromStdString(list.dump()));
        });
        reply("save_prompt_template", [kept, answer, stored](const RecordedRequest &) {
            *kept = stored;
            return answer;
        });
        reply("getProvtemplatename", ScriptedReply::json(R"({"status":"success","data":[]})"));
        TemplateListScreen *list = openTemplates();
        QTRY_COMPARE_WITH_TIMEOUT(list->table()->rowCount(), 2, 10000);
        QTest::mouseClick(list->addButton()->button(), Qt::LeftButton);
        QTRY_VERIFY(list->editor());
        QPointer<CustomTemplateScreen> editor = list->editor();
        // A new template starts with nothing ticked and nothing to type into except the name.
        for (int i = 0; i < CustomTemplateScreen::sections().size(); ++i)
            QVERIFY(!editor->sectionBox(i)->isChecked() && !editor->sectionField(i)->editor()->isEnabled());
        editor->nameField()->setText(QStringLiteral("N"));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QCOMPARE(editor->nameField()->errorText().value_or(QString()),
                 QStringLiteral("Template name must contain atleast 2 letters"));
        editor->nameField()->setText(QStringLiteral("New one"));
        editor->sectionBox(0)->click();
        editor->sectionField(0)->setText(QStringLiteral("Allergy prompt"));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sent("save_prompt_template").size(), 1, 10000);
        // A new template sends its id as null, where a new macro leaves the key out.
        QVERIFY2(sent("save_prompt_template").first().body.contains(R"("id":null)"),
                 sent("save_prompt_template").first().body.constData());
        if (problem.isEmpty()) {
            // Back in the initial state the editor is closed and the list is on show. This is
            // waited for first, because the list page makes its own fetch only after it.
            QTRY_VERIFY_WITH_TIMEOUT(list->editBloc()->stateIs<EditTemplateBloc::EditTemplateInitial>(),
                                     10000);
            QVERIFY(list->showsList());
            // The list that showed it, then the list page's own fetch.
            QTRY_COMPARE_WITH_TIMEOUT(sent("ViewPromptTemplate").size(), 3, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(list->table()->rowCount(), 3, 10000);
            QCOMPARE(sent("save_prompt_template").size(), 1);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(list->editBloc()->stateIs<EditTemplateBloc::ShowEditTemplate>(), 10000);
        QTRY_VERIFY(list->editor());
        // The editor is asked for again, because the one that sent the save may have been replaced
        // while the save ran. The checks below are about the one now on the page, which must hold
        // the typed text.
        editor = list->editor();
        QVERIFY(!list->showsList());
        QCOMPARE(editor->problemLabel()->text(), problem);
        QVERIFY(editor->problemLabel()->isVisibleTo(list));
        QCOMPARE(editor->nameField()->text(), QStringLiteral("New one"));
        QVERIFY(editor->sectionBox(0)->isChecked());
        QCOMPARE(editor->sectionField(0)->text(), QStringLiteral("Allergy prompt"));
        // The session's template names are read again only after a save that was kept, so a failed
        // one must not ask for them.
        QVERIFY(sent("getProvtemplatename").isEmpty());
        // The save asked the list once, whatever its answer, to see it there.
        QCOMPARE(sent("ViewPromptTemplate").size(), 2);
        QCOMPARE(sent("save_prompt_template").size(), 1);
        // Taken and not shown, SAVE only looks again: the list is read, nothing is sent.
        QCOMPARE(editor->saveButton()->text(),
                 taken ? CustomTemplateScreen::lookAgainText : QStringLiteral("SAVE"));
        if (taken) {
            QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(sent("ViewPromptTemplate").size(), 3, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(list->editBloc()->stateIs<EditTemplateBloc::ShowEditTemplate>(), 10000);
            QCOMPARE(sent("save_prompt_template").size(), 1);
            // Changed, it is another save the provider asks for.
            QTRY_VERIFY(list->editor());
            // A template that differs from the one sent can no longer be found by looking again,
            // so the first changed character turns the button back into a real save.
            QTest::keyClicks(list->editor()->nameField()->editor(), QStringLiteral(" 2"));
            QCOMPARE(list->editor()->saveButton()->text(), QStringLiteral("SAVE"));
        }
    }

    // A new or an opened template starts with the caret in its name: what is typed at once is the
    // name, whatever had the keyboard in the list.
    void templateNameTakesTheFirstKeys_data() {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new template") << false;
        QTest::newRow("opened template") << true;
    }
    void templateNameTakesTheFirstKeys() {
        QFETCH(bool, existing);
        reply("ViewPromptTemplate", ScriptedReply::json(twoTemplates));
        // The window must be active before the list opens: the focus can be judged only in an
        // active window, and the test is about where the focus goes when the editor replaces the
        // list.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        TemplateListScreen *list = openTemplates();
        QTRY_COMPARE_WITH_TIMEOUT(list->table()->rowCount(), 2, 10000);
        if (existing)
            clickAction(list->table(), 1, 1);
        else
            QTest::mouseClick(list->addButton()->button(), Qt::LeftButton);
        QTRY_VERIFY(list->editor());
        CustomTemplateScreen *editor = list->editor();
        const QString before = editor->nameField()->text();
        QTRY_COMPARE(QApplication::focusWidget(), editor->nameField()->editor());
        // An opened template already has a name, "Cardio follow", and the caret may stand anywhere
        // in it. End moves it behind the text, so the typed " Visit" is expected at the end; for a
        // new template this changes nothing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" Visit"));
        QCOMPARE(editor->nameField()->text(), before + QStringLiteral(" Visit"));
    }

    // After a save the page pauses and then returns to the list. An editor opened during that
    // pause belongs to the user's next step and must not be closed when the pause ends.
    void templateEditorOpenedAfterASaveStaysOpen() {
        reply("ViewPromptTemplate", ScriptedReply::json(twoTemplates));
        reply("save_prompt_template", ScriptedReply::json(R"({"status":"success"})"));
        reply("getProvtemplatename", ScriptedReply::json(R"({"status":"success","data":[]})"));
        TemplateListScreen *list = openTemplates();
        QTRY_COMPARE_WITH_TIMEOUT(list->table()->rowCount(), 2, 10000);
        const double scale = delays::scale();
        delays::setScale(0.1); // the pause after a save long enough to act in it
        // A template the list then shows as saved.
        EditTemplateModel listed = EditTemplateModel::fromJson();
        // The id and the name are those of the second listed template, so the list read after the
        // save confirms it although the scripted server changes nothing.
        listed.id = QStringLiteral("8");
        listed.txtTempName = QStringLiteral("Cardio follow");
        // The event is given to the bloc directly; what matters here is the pause that follows a
        // save, not how the editor fills the model.
        list->editBloc()->add(EditTemplateBloc::SaveEditedTemplate{listed});
        // This state lasts only as long as the pause, which is why the pause was lengthened. The
        // click has to come while it holds.
        QTRY_VERIFY_WITH_TIMEOUT(list->editBloc()->stateIs<EditTemplateBloc::EditTemplateCompleted>(), 10000);
        QTest::mouseClick(list->addButton()->button(), Qt::LeftButton);
        QVERIFY(list->editor());
        // Nothing pending means the pause has run out and its step has had its turn. Checking
        // earlier would pass even if that step closed the new editor.
        QTRY_COMPARE_WITH_TIMEOUT(delays::pending(), 0, 10000);
        delays::setScale(scale);
        QCoreApplication::processEvents();
        QVERIFY(list->editBloc()->stateIs<EditTemplateBloc::ShowEditTemplate>());
        QVERIFY(list->editor());
    }

    void templateLeavingAsksAndKeepsTheList() {
        reply("ViewPromptTemplate", ScriptedReply::json(twoTemplates));
        TemplateListScreen *list = openTemplates();
        QTRY_COMPARE_WITH_TIMEOUT(list->table()->rowCount(), 2, 10000);
        clickAction(list->table(), 1, 1);
        QTRY_VERIFY(list->editor());
        list->editor()->nameField()->setText(QStringLiteral("Changed"));
        QTest::mouseClick(list->editor()->backButton(), Qt::LeftButton);
        QWidget *question = nullptr;
        // The assignment inside the condition fetches the top widget again at each try, so
        // question holds the dialog once one appears. Route 1 is the page with the list, above the
        // start route at 0.
        QTRY_VERIFY((question = nav()->topWidget()) != nav()->routeWidget(1));
        QCOMPARE(question->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 QStringLiteral("Are you sure you want to go back?\n Any unsaved data may be lost."));
        QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
        QTRY_VERIFY(list->showsList());
        // Leaving closes the editor inside the page and not the page itself, so the depth is still
        // two. The list is shown as it was, without another request.
        QCOMPARE(nav()->depth(), 2);
        QCOMPARE(column(list->table(), 1), (QStringList{"Alpha <i>visit</i>", "Cardio follow"}));
        QCOMPARE(sent("ViewPromptTemplate").size(), 1);
    }

    // Esc in the editor's fields leaves the settings page only through the unsaved-work question;
    // Save sends the template and then leaves.
    void templateEditorEscapeAsksFirst() {
        keepTemplateSaves();
        reply("getProvtemplatename", ScriptedReply::json(R"({"status":"success","data":[]})"));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The routes before the settings screen are noted, so the end of the test can show that
        // the question and the screen have both gone and nothing else has.
        const QStringList before = nav()->routeNames();
        nav()->push(QStringLiteral("/settings_screen"));
        auto *screen = qobject_cast<SettingScreen *>(nav()->topWidget());
        QVERIFY(screen && screen->showTab(QStringLiteral("Templates")));
        auto *list = screen->page(QStringLiteral("Templates"))->findChild<TemplateListScreen *>();
        QVERIFY(list);
        // This list was reached through the settings screen and not through openTemplates, so the
        // session has to be told here which widget is current.
        local().currentContext = list;
        QTRY_COMPARE_WITH_TIMEOUT(list->table()->rowCount(), 2, 10000);
        clickAction(list->table(), 1, 1);
        QTRY_VERIFY(list->editor());
        // The same field is used again after Keep editing, which relies on the question leaving
        // the editor in place and not building a new one.
        QLineEdit *name = list->editor()->nameField()->lineEdit();
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral(" v2"));
        QTest::keyClick(name, Qt::Key_Escape);
        QTRY_COMPARE(nav()->routeNames().last(), QStringLiteral("unsaved_question"));
        QCOMPARE(nav()->topWidget()->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 QStringLiteral("You have unsaved changes in Template."));
        QTest::mouseClick(nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("keepEditingButton")),
                          Qt::LeftButton);
        QTRY_COMPARE(nav()->routeNames().last(), QStringLiteral("/settings_screen"));
        QVERIFY(list->editor() && list->editor()->nameField()->text().endsWith(QLatin1String(" v2")));
        // The answer to the first question has to be fully dealt with before the next Esc, or that
        // key could fall into the closing of the first.
        QTRY_VERIFY(!unsaved_work::settling());
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Escape);
        QTRY_COMPARE(nav()->routeNames().last(), QStringLiteral("unsaved_question"));
        // Save must do two things in order: send the template and, once it is kept, carry out the
        // leaving that Esc had asked for.
        QTest::mouseClick(nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("saveButton")),
                          Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sent("save_prompt_template").size(), 1, 10000);
        QVERIFY(sent("save_prompt_template").first().body.contains(" v2"));
        QTRY_COMPARE_WITH_TIMEOUT(nav()->routeNames(), before, 10000);
    }

    void templateDeleteSaysWhenRefused_data() {
        QTest::addColumn<ScriptedReply>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("snack");
        QTest::newRow("deleted") << ScriptedReply::json(R"({"status":"success"})") << true << QString();
        // A reply without any content still counts as a deletion, because the template is missing
        // from the list read after it.
        QTest::newRow("deleted, answered with nothing") << ScriptedReply::json("") << true << QString();
        QTest::newRow("taken, still listed")
            << ScriptedReply::json("{}") << false << TemplateBloc::deleteNotShownText;
        QTest::newRow("refused") << ScriptedReply::json(R"({"status":"error","message":"In use"})") << false
                                 << "In use";
        QTest::newRow("server error")
            << ScriptedReply::withStatus(500) << false << TemplateBloc::deleteFailedText;
    }
    void templateDeleteSaysWhenRefused() {
        QFETCH(ScriptedReply, answer);
        QFETCH(bool, deleted);
        QFETCH(QString, snack);
        auto gone = std::make_shared<bool>(false);
        reply("ViewPromptTemplate", [gone](const RecordedRequest &) {
            Json list = Json::parse(twoTemplates.toStdString());
            if (*gone)
                list["data"].erase(1);
            return ScriptedReply::json(QByteArray::fromStdString(list.dump()));
        });
        // The flag follows the data row, not the answer, so the list can contradict what the
        // answer says.
        reply("deletePromptTemplate", [gone, answer, deleted](const RecordedRequest &) {
            *gone = deleted;
            return answer;
        });
        TemplateListScreen *list = openTemplates();
        QTRY_COMPARE_WITH_TIMEOUT(list->table()->rowCount(), 2, 10000);
        // Action 2 is the delete icon, and for templates a question comes first; nothing is sent
        // until its OK button is pressed.
        clickAction(list->table(), 1, 2);
        QWidget *question = nullptr;
        QTRY_VERIFY((question = nav()->topWidget()) != nav()->routeWidget(1));
        QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sent("ViewPromptTemplate").size(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(list->templateBloc()->stateIs<TemplateBloc::TemplateLoaded>(), 10000);
        // The key is "Id" with a capital and the value is a string, unlike the lower-case numeric
        // id sent for a macro.
        QVERIFY2(sent("deletePromptTemplate").first().body.contains(R"("Id":"8")"),
                 sent("deletePromptTemplate").first().body.constData());
        // OK has closed the question and nothing more: the page with the list is still the second
        // route.
        QCOMPARE(nav()->depth(), 2);
        QCOMPARE(messages->snacks, snack.isEmpty() ? QStringList() : QStringList{snack});
    }

    void templateViewerShowsEachRow() {
        reply("ViewPromptTemplate", ScriptedReply::json(twoTemplates));
        TemplateListScreen *list = openTemplates();
        QTRY_COMPARE_WITH_TIMEOUT(list->table()->rowCount(), 2, 10000);
        clickAction(list->table(), 0, 0);
        TemplateViewer *viewer = nullptr;
        QTRY_VERIFY((viewer = nav()->topWidget()->findChild<TemplateViewer *>()));
        const QList<QLabel *> values = viewer->findChildren<QLabel *>(QStringLiteral("value"));
        // The count is checked before the fixed positions are read. Position 4 holds the allergies
        // prompt; position 5 belongs to a prompt that template 7 leaves empty and shows "N/A".
        QCOMPARE(values.size(), 28);
        QCOMPARE(values[4]->text(), QStringLiteral("List allergies"));
        QCOMPARE(values[5]->text(), QStringLiteral("N/A"));
        QCOMPARE(values[4]->textFormat(), Qt::PlainText);
        QTest::mouseClick(viewer->findChild<QToolButton *>(QStringLiteral("close")), Qt::LeftButton);
        QTRY_COMPARE(nav()->depth(), 2);
    }

    // ---- plans

    void planCardsShowWhatTheServerSent() {
        // The reply is delayed, so the first look at the button finds it in its loading state.
        reply("getProviderBillingPlan", ScriptedReply::json(twoPlans).delayed(100ms));
        auto *page = open<PlansScreen>();
        QCOMPARE(page->floatingButton()->text(), QStringLiteral("Loading.."));
        QTRY_VERIFY_WITH_TIMEOUT(page->bloc()->stateIs<PlansBloc::PlansLoaded>(), 10000);
        QCOMPARE(page->floatingButton()->text(), QStringLiteral("Renewal"));
        const QList<QWidget *> cards = page->cards();
        QCOMPARE(cards.size(), 2);
        // The labels come in the order of the card: start date, end date, price, type of plan.
        // They are compared as one list, so a value under the wrong heading fails.
        auto values = [](QWidget *card) {
            QStringList out;
            for (QLabel *label : card->findChildren<QLabel *>(QStringLiteral("value")))
                out << label->text();
            return out;
        };
        // What the page shows for a plan with only an id: empty dates, a price of zero and the
        // trial text. The name becomes "Plan" and the badge "Deactive".
        QCOMPARE(values(cards[0]), (QStringList{"", "", "0.00 $", "7 Days Trial"}));
        QCOMPARE(values(cards[1]), (QStringList{"2026-01-01", "2026-02-01", "49.00 $", "Monthly"}));
        QCOMPARE(cards[0]->findChild<QLabel *>(QStringLiteral("planName"))->text(), QStringLiteral("Plan"));
        QCOMPARE(cards[1]->findChild<QLabel *>(QStringLiteral("planName"))->text(),
                 QStringLiteral("Pro <b>x</b>"));
        QCOMPARE(cards[1]->findChild<QLabel *>(QStringLiteral("planName"))->textFormat(), Qt::PlainText);
        auto *first = cards[0]->findChild<PlanStatusBadge *>();
        auto *second = cards[1]->findChild<PlanStatusBadge *>();
        QCOMPARE(first->text, QStringLiteral("Deactive"));
        QVERIFY(!first->active);
        QCOMPARE(second->text, QStringLiteral("ACTIVE"));
        QVERIFY(second->active);
        // Cancelling is offered on the active plan alone. The cancellation test relies on this
        // when it takes its button from the second card.
        QVERIFY(!cards[0]->findChild<QPushButton *>(QStringLiteral("cancelPlan")));
        QVERIFY(cards[1]->findChild<QPushButton *>(QStringLiteral("cancelPlan")));
        QTest::mouseClick(page->floatingButton(), Qt::LeftButton);
        QCOMPARE(browser.opened, QList<QUrl>{PlansScreen::webApplication()});
        QVERIFY(PlansScreen::webApplication().toString().endsWith(QLatin1String("/KelvoraAiNotes/")));
    }

    // A plan without dates shows nothing under its date headings, however the server says so.
    void planWithoutDatesShowsNoWordForThem_data() {
        // Each value is a piece of JSON that is pasted behind the plan's name, so it begins with
        // its own comma; the empty one leaves both keys out.
        QTest::addColumn<QByteArray>("dates");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("left out") << QByteArray() << QString() << QString();
        QTest::newRow("null") << QByteArray(R"(,"payment_start_date":null,"payment_end_date":null)")
                              << QString() << QString();
        // The word null sent as text counts as no date, in capitals too. Shown as it came, it
        // would read as a date on the card.
        QTest::newRow("the word null")
            << QByteArray(R"(,"payment_start_date":"null","payment_end_date":"NULL")") << QString()
            << QString();
        QTest::newRow("empty") << QByteArray(R"(,"payment_start_date":"","payment_end_date":" ")")
                               << QString() << QString();
        QTest::newRow("start only") << QByteArray(
                                           R"(,"payment_start_date":"2026-01-01","payment_end_date":null)")
                                    << QStringLiteral("2026-01-01") << QString();
    }
    void planWithoutDatesShowsNoWordForThem() {
        QFETCH(QByteArray, dates);
        QFETCH(QString, start);
        QFETCH(QString, end);
        reply("getProviderBillingPlan",
              ScriptedReply::json(R"({"status":"success","data":[{"plans":[{"id":"1","plan_name":"Trial")" +
                                  dates + "}]}]}"));
        auto *page = open<PlansScreen>();
        QTRY_VERIFY_WITH_TIMEOUT(page->bloc()->stateIs<PlansBloc::PlansLoaded>(), 10000);
        QCOMPARE(page->cards().size(), 1);
        const QList<QLabel *> values = page->cards()[0]->findChildren<QLabel *>(QStringLiteral("value"));
        // Checked before the labels are taken by position, so that a card with fewer values fails
        // here and does not read past the end of the list.
        QCOMPARE(values.size(), 4);
        QCOMPARE(values[0]->text(), start);
        QCOMPARE(values[1]->text(), end);
    }

    void planCancellationClosesExactlyItsDialogs_data() {
        QTest::addColumn<ScriptedReply>("remaining");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<ScriptedReply>("answer");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<int>("fetches");
        const ScriptedReply days = ScriptedReply::json(
            R"({"status":"success","data":[{"message":"Ends in 12 days","plan_name":"Pro"}]})");
        const ScriptedReply ok = ScriptedReply::json(R"({"status":"success","message":"Cancelled"})");
        // An accepted cancellation reads the plans again, which makes two fetches; in the other
        // rows nothing has changed and the one from opening the page is all.
        QTest::newRow("accepted") << days << true << ok << QString() << 2;
        // The page shows its own fixed text here, not the "No" the server gave as its reason.
        QTest::newRow("refused") << days << true
                                 << ScriptedReply::json(R"({"status":"error","message":"No"})")
                                 << "Something went wrong !" << 1;
        QTest::newRow("server error")
            << days << true << ScriptedReply::withStatus(500) << "Something went wrong !" << 1;
        QTest::newRow("not confirmed") << days << false << ok << QString() << 1;
        // Without the remaining time there is no question to put, so nothing is confirmed and no
        // cancellation is sent although an answer is ready.
        QTest::newRow("no remaining time")
            << ScriptedReply::withStatus(500) << false << ok << "Something went wrong !" << 1;
    }
    void planCancellationClosesExactlyItsDialogs() {
        QFETCH(ScriptedReply, remaining);
        QFETCH(bool, confirm);
        QFETCH(ScriptedReply, answer);
        QFETCH(QString, snack);
        QFETCH(int, fetches);
        reply("getProviderBillingPlan", ScriptedReply::json(twoPlans));
        // Both replies are held back long enough, about 0.1 s once scaled, for the loader to be on
        // top while the test tries to dismiss it.
        reply("payment_end_date_count", remaining.delayed(100s));
        reply("cancel_stripe_subscription", answer.delayed(100s));
        auto *page = open<PlansScreen>();
        // Taken before any dialog is up. Comparing with it at the end shows that the loaders and
        // the question were closed and that the page beneath them was not closed too.
        const QStringList routes = nav()->routeNames();
        QTRY_VERIFY_WITH_TIMEOUT(page->bloc()->stateIs<PlansBloc::PlansLoaded>(), 10000);
        auto *cancel = page->cards()[1]->findChild<QPushButton *>(QStringLiteral("cancelPlan"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(nav()->routeNames().last(), QStringLiteral("loader"));
        // The loader cannot be dismissed: not by Esc, not by a press beside it.
        QTest::keyClick(nav()->topWidget(), Qt::Key_Escape);
        QTest::mouseClick(nav()->topWidget()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(nav()->routeNames().last(), QStringLiteral("loader"));
        QTRY_VERIFY_WITH_TIMEOUT(nav()->routeNames().last() != QLatin1String("loader"), 10000);
        // The question appears only when the remaining time was read. That holds for the confirmed
        // rows and for "not confirmed", whose snack is empty; "no remaining time" has confirm
        // false and a snack, so it skips this block.
        if (confirm || snack.isEmpty()) {
            QWidget *question = nav()->topWidget();
            QVERIFY(question->findChild<QWidget *>(QStringLiteral("cancelQuestion")));
            QStringList texts;
            for (QLabel *label : question->findChildren<QLabel *>())
                texts << label->text();
            QVERIFY2(texts.contains(QStringLiteral("Ends in 12 days")), qPrintable(texts.join('|')));
            QTest::mouseClick(question->findChild<QPushButton *>(confirm ? QStringLiteral("okButton")
                                                                         : QStringLiteral("cancelButton")),
                              Qt::LeftButton);
            // After OK a second loader covers the cancellation itself and must withstand Esc like
            // the first. After the cancel button there is none.
            if (confirm) {
                QCOMPARE(nav()->routeNames().last(), QStringLiteral("loader"));
                QTest::keyClick(nav()->topWidget(), Qt::Key_Escape);
                QCOMPARE(nav()->routeNames().last(), QStringLiteral("loader"));
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(nav()->routeNames(), routes, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->cancelling(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(sent("getProviderBillingPlan").size(), fetches, 10000);
        QCOMPARE(sent("cancel_stripe_subscription").size(), confirm ? 1 : 0);
        QCOMPARE(messages->snacks, snack.isEmpty() ? QStringList() : QStringList{snack});
        // Looked at again after the counts and messages, in case a late step closed one route too
        // many.
        QCOMPARE(nav()->routeNames(), routes);
    }

    // ---- receipts

    void receiptSearchFiltersTheLatestReply_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QStringList>("plans");
        QTest::newRow("empty") << QString() << QStringList{"1", "2", "3"}
                               << QStringList{"Pro", "Basic Paid", "Team"};
        QTest::newRow("plan and status once")
            << "Paid" << QStringList{"1", "2"} << QStringList{"Pro", "Basic Paid"};
        QTest::newRow("case respected") << "paid" << QStringList() << QStringList();
        // The status "Paid" has no space in front, so only the plan name "Basic Paid" matches. It
        // is the second receipt but shows the number 1: the numbers count the rows on show and do
        // not belong to the receipts.
        QTest::newRow("space takes part") << " Paid" << QStringList{"1"} << QStringList{"Basic Paid"};
    }
    void receiptSearchFiltersTheLatestReply() {
        QFETCH(QString, search);
        QFETCH(QStringList, numbers);
        QFETCH(QStringList, plans);
        reply("getProviderReceipts", ScriptedReply::json(threeReceipts));
        auto *page = open<ReceiptScreen>();
        QTRY_COMPARE_WITH_TIMEOUT(page->table()->rowCount(), 3, 10000);
        QCOMPARE(page->table()->cell(0, 5), QStringLiteral("49.00 USD"));
        // The third receipt was built with an empty due date, which must stay an empty cell.
        QCOMPARE(page->table()->cell(2, 2), QString());
        QTest::keyClicks(page->searchField(), search.isEmpty() ? QStringLiteral("x") : search);
        if (search.isEmpty())
            page->searchField()->clear();
        QTRY_COMPARE_WITH_TIMEOUT(sent("getProviderReceipts").size(), 2, 10000);
        // The filter also works on the rows already there, so the table might look right before
        // the second reply. Waiting for that reply makes sure the result holds after it has been
        // taken in.
        QTRY_VERIFY_WITH_TIMEOUT(test_support::repliesSettled(fx->dio().dio()), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(column(page->table(), 0), numbers);
        QCOMPARE(column(page->table(), 3), plans);
        if (numbers.isEmpty())
            QCOMPARE(page->table()->emptyLabel()->text(), QStringLiteral("No Receipts!"));
    }

    void receiptStaleReplyIsDropped() {
        reply("getProviderReceipts", [](const RecordedRequest &) {
            // The first call is for opening, the second for "P" and the third for "Pr". As in the
            // macro test the static count suits a test without data rows.
            static int count = 0;
            ++count;
            if (count == 2)
                return ScriptedReply::json(R"({"status":"success","data":[]})").delayed(300s);
            return ScriptedReply::json(threeReceipts);
        });
        auto *page = open<ReceiptScreen>();
        QTRY_COMPARE_WITH_TIMEOUT(page->table()->rowCount(), 3, 10000);
        // "P" leaves two rows at once, "Pro" and "Basic Paid", while its own reply is still held
        // back: the search is applied to the last list that was accepted.
        QTest::keyClicks(page->searchField(), QStringLiteral("P"));
        QTRY_COMPARE_WITH_TIMEOUT(sent("getProviderReceipts").size(), 2, 10000);
        // While the later request runs, the last reply accepted stays.
        QCOMPARE(page->table()->rowCount(), 2);
        QTest::keyClicks(page->searchField(), QStringLiteral("r"));
        QTRY_COMPARE_WITH_TIMEOUT(sent("getProviderReceipts").size(), 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(test_support::repliesSettled(fx->dio().dio()), 10000);
        QCoreApplication::processEvents();
        // With "Pr" only the first receipt is left. The held-back reply is an empty list, so
        // accepting it late would leave the table without rows.
        QCOMPARE(column(page->table(), 3), QStringList{"Pro"});
    }

    void receiptInvoiceOpensOnlyWebAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://pay.example.com/inv/1.pdf" << true;
        QTest::newRow("http") << "http://pay.example.com/inv/1.pdf" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("relative") << "/inv/1.pdf" << false;
        // The scheme alone is not enough: the three slashes leave the host empty, and such an
        // address must not be opened.
        QTest::newRow("no host") << "https:///inv/1.pdf" << false;
        QTest::newRow("empty") << "" << false;
    }
    void receiptInvoiceOpensOnlyWebAddresses() {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        const QByteArray body =
            R"({"status":"success","data":[)" + receiptRow(1, "Pro", "Paid", address.toUtf8()) + "]}";
        reply("getProviderReceipts", ScriptedReply::json(body));
        auto *page = open<ReceiptScreen>();
        QTRY_COMPARE_WITH_TIMEOUT(page->table()->rowCount(), 1, 10000);
        // Action 0 opens the invoice. The recorder is called during the click, so the list can be
        // compared straight away; for a rejected address it has to be empty.
        clickAction(page->table(), 0, 0);
        QCOMPARE(browser.opened, opened ? QList<QUrl>{QUrl(address)} : QList<QUrl>());
    }

    void receiptLeavingBeforeThePauseAsksNoMore() {
        reply("getProviderReceipts", ScriptedReply::json(threeReceipts));
        auto *page = open<ReceiptScreen>();
        QTRY_COMPARE_WITH_TIMEOUT(page->table()->rowCount(), 3, 10000);
        // Typing starts the pause before the search, and the page is closed while that pause still
        // runs.
        QTest::keyClicks(page->searchField(), QStringLiteral("Pro"));
        nav()->pop();
        // Popping may leave the page's deletion queued. It is carried out here, so the wait below
        // shows that a page that is gone asks for nothing more and that only the request from
        // opening was made.
        flushDeletes();
        QTest::qWait(30);
        QCOMPARE(sent("getProviderReceipts").size(), 1);
    }

    // ---- the pages in the settings screen, at both window sizes

    void pagesInTheirTabs_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void pagesInTheirTabs() {
        QFETCH(QSize, size);
        UserInfo info;
        // Set before the screen is pushed, so that it is built for a user whose plan is not
        // limited in this way.
        info.isAiOnlyPlan = false;
        local().userInfo = info;
        reply("getAllMacroDetails", ScriptedReply::json(threeMacros));
        reply("ViewPromptTemplate", ScriptedReply::json(twoTemplates));
        // The week is chosen to fill the page: two readable days, one of them in lower case, and a
        // Sunday whose times cannot be read, which brings up the notice as well.
        reply(
            "getDoctorSchedule",
            ScriptedReply::json(
                R"({"data":{"Monday":{"start":"09:00","end":"17:00"},"friday":{"start":"10:30","end":"14:00"},"Sunday":{"start":"x","end":"y"}}})"));
        reply("getProviderBillingPlan", ScriptedReply::json(twoPlans));
        reply("getProviderReceipts", ScriptedReply::json(threeReceipts));
        // The theme is applied before anything is measured, since label widths depend on its
        // fonts.
        ThemeDatas::apply(*qApp, true);
        window->resize(size);
        nav()->push(QStringLiteral("/settings_screen"));
        auto *screen = qobject_cast<SettingScreen *>(nav()->topWidget());
        QVERIFY(screen);
        // Pictures are written only when this variable names a directory. The check for cut-off
        // labels runs either way.
        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        // A failed check inside this lambda leaves the lambda and not the test: the row is marked
        // as failed and the remaining tabs are still visited.
        auto shoot = [&](const QString &name) {
            QCoreApplication::processEvents();
            // No label is cut off: each has the room its text asks for.
            for (QLabel *label : window->findChildren<QLabel *>()) {
                // Hidden, empty and picture labels have no text to cut off, and a label that wraps
                // makes up for a narrow width with more lines, so none of these can be judged by
                // width.
                if (!label->isVisible() || label->wordWrap() || label->text().isEmpty() ||
                    !label->pixmap().isNull())
                    continue;
                // One pixel less than the hint is allowed, as the layout may round widths.
                QVERIFY2(label->width() >= label->minimumSizeHint().width() - 1,
                         qPrintable(name + QStringLiteral(": ") + label->text()));
            }
            if (dir.isEmpty())
                return;
            QDir().mkpath(dir);
            // The window size is part of the name, as in settings_macros_1366x768.png, so the two
            // data rows do not overwrite each other's pictures.
            QVERIFY(window->grab().save(QDir(dir).filePath(
                QStringLiteral("settings_%1_%2x%3.png").arg(name).arg(size.width()).arg(size.height()))));
        };

        QVERIFY(screen->showTab(QStringLiteral("Macros")));
        auto *macros = qobject_cast<MacrosScreen *>(screen->page(QStringLiteral("Macros")));
        QTRY_COMPARE_WITH_TIMEOUT(macros->table()->rowCount(), 3, 10000);
        shoot(QStringLiteral("macros"));
        QTest::mouseClick(macros->addButton()->button(), Qt::LeftButton);
        // Saving the empty dialog sends nothing but brings up its error text, so the check also
        // covers the dialog with that line in it.
        macros->dialog()->saveButton()->click();
        shoot(QStringLiteral("macro_dialog"));
        QTest::keyClick(nav()->topWidget(), Qt::Key_Escape);
        QTRY_COMPARE(nav()->topWidget(), screen);

        QVERIFY(screen->showTab(QStringLiteral("Templates")));
        auto *templates = screen->page(QStringLiteral("Templates"))->findChild<TemplateListScreen *>();
        QTRY_COMPARE_WITH_TIMEOUT(templates->table()->rowCount(), 2, 10000);
        shoot(QStringLiteral("templates"));
        clickAction(templates->table(), 0, 1);
        QTRY_VERIFY(templates->editor());
        shoot(QStringLiteral("template_editor"));
        // The editor is closed by its event and not by its back button, which keeps the question
        // about unsaved work out of the way before the next tab is opened.
        templates->editBloc()->add(EditTemplateBloc::CloseEditOption{});

        QVERIFY(screen->showTab(QStringLiteral("My Schedule")));
        auto *schedule = qobject_cast<ScheduleScreen *>(screen->page(QStringLiteral("My Schedule")));
        QTRY_VERIFY_WITH_TIMEOUT(schedule->bloc()->stateIs<ScheduleBloc::ScheduleLoaded>(), 10000);
        shoot(QStringLiteral("schedule"));

        QVERIFY(screen->showTab(QStringLiteral("Plan")));
        auto *plans = qobject_cast<PlansScreen *>(screen->page(QStringLiteral("Plan")));
        QTRY_VERIFY_WITH_TIMEOUT(plans->bloc()->stateIs<PlansBloc::PlansLoaded>(), 10000);
        shoot(QStringLiteral("plans"));

        QVERIFY(screen->showTab(QStringLiteral("Receipt")));
        auto *receipts = qobject_cast<ReceiptScreen *>(screen->page(QStringLiteral("Receipt")));
        QTRY_COMPARE_WITH_TIMEOUT(receipts->table()->rowCount(), 3, 10000);
        shoot(QStringLiteral("receipts"));
        // The screen can be left from every tab.
        QTest::mouseClick(screen->backButton(), Qt::LeftButton);
        // The depth of one is the start route alone: the screen has gone, with no question held up
        // by the tabs visited before.
        QTRY_COMPARE(nav()->depth(), 1);
    }

    void macrosTabShowsThePage() {
        UserInfo info;
        info.isAiOnlyPlan = false;
        local().userInfo = info;
        reply("getAllMacroDetails", ScriptedReply::json(threeMacros));
        nav()->push(QStringLiteral("/settings_screen"));
        auto *screen = qobject_cast<SettingScreen *>(nav()->topWidget());
        QVERIFY(screen->showTab(QStringLiteral("Macros")));
        QVERIFY(qobject_cast<MacrosScreen *>(screen->page(QStringLiteral("Macros"))));
        // Showing the tab builds the page, and building it reads the macros exactly once; a screen
        // that also built or refreshed the page elsewhere would ask twice.
        QTRY_COMPARE_WITH_TIMEOUT(sent("getAllMacroDetails").size(), 1, 10000);
    }

    // ---- messages

    // What the server says goes to the screen of the session the page was handed, not to the one
    // the registered session names.
    void pagesSpeakThroughTheSessionTheyAreHanded_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QByteArray>("action");
        QTest::newRow("privacy read") << "privacy" << QByteArray("getProviderPrivacy");
        QTest::newRow("privacy change") << "privacy change" << QByteArray("saveProviderPrivacy");
        QTest::newRow("plans read") << "plans" << QByteArray("getProviderBillingPlan");
        QTest::newRow("password change") << "password" << QByteArray("userChangePassword");
    }
    void pagesSpeakThroughTheSessionTheyAreHanded() {
        QFETCH(QString, page);
        QFETCH(QByteArray, action);
        const QString said = QStringLiteral("Said on the page itself");
        reply("getProviderPrivacy",
              ScriptedReply::json(R"({"status":"success","data":[{"is_hipaaenable":"no"}]})"));
        // This comes after the privacy reply on purpose. In the "privacy read" row both are for
        // the same action and the error must be the one in force; in the "privacy change" row the
        // read succeeds and only the change is refused.
        reply(action, ScriptedReply::json(R"({"status":"error","message":"Said on the page itself"})"));
        // The registered session names a screen of its own, which must hear nothing.
        fx->freshContext();
        // A second session beside the registered one. The page is built with it and with the same
        // services, so the only way to tell the two apart is where the message appears.
        LocalDatas handed;
        ApiServices &api = fx->apiServices();
        QWidget *host = nav()->topWidget();
        QPointer<QWidget> built;
        if (page.startsWith(QLatin1String("privacy")))
            built = new PrivacyScreen(api, handed, host);
        else if (page == QLatin1String("plans"))
            built = new PlansScreen(api, handed, host);
        else
            built = new UpdatePassword(api, handed, hive(), host);
        // The page itself becomes the current screen of its session before it is shown, so that
        // the error has somewhere to go when the reply comes in.
        handed.currentContext = built.data();
        built->show();
        if (auto *privacy = qobject_cast<PrivacyScreen *>(built);
            privacy && page == QLatin1String("privacy change")) {
            // The first read has to finish before the change is asked for. It answers "no", so
            // switching to true is a real change that gets sent.
            QTRY_VERIFY_WITH_TIMEOUT(!privacy->bloc()->busy(), 10000);
            privacy->bloc()->add(HipaaBloc::ChangeHipaaStatus{true});
        }
        if (auto *password = qobject_cast<UpdatePassword *>(built)) {
            // The new password is typed the same twice and differs from the old one, so the page
            // has no reason of its own to stop and the server's refusal is what is shown.
            password->oldField()->setText(QStringLiteral("Old@Pass1"));
            password->newField()->setText(QStringLiteral("New@Pass12"));
            password->confirmField()->setText(QStringLiteral("New@Pass12"));
            password->save();
        }
        QTRY_COMPARE_WITH_TIMEOUT(messages->snacks, QStringList{said}, 10000);
        QCOMPARE(sent(action).size(), 1);
        // The screen of the registered session has been given no message, so the one counted above
        // went through the session that was handed over.
        QCOMPARE(fx->snackCount(), 0);
        // The page is deleted here because it was built with a session that is a local of this
        // function. Its parent would keep it until the window closes, after that session has gone.
        delete built.data();
        flushDeletes();
    }
};

// The classes with Q_OBJECT are declared in this source file, so the code moc generates for them
// has to be included at its end, after their definitions.
QTEST_MAIN(TestSettingsTabs)
#include "tst_settings_tabs.moc"
