/*
 * Drives the appointment creation form in a real window, with a scripted server behind it, and
 * checks the widgets, the open routes, the messages raised and the requests sent. Before each
 * test, init() puts back the session, the server's answers and a fixed clock. A test adjusts
 * those, calls open(), then acts on the form. The request handler reads the scripted replies and
 * the list of visits at the moment a request arrives, so a test may also change them halfway
 * through. Since a direct appointment counts as created only once the visit list shows it, the
 * handler adds accepted ones to that list.
 */
#include "base/common/delays.h"
#include "services/common/local_datas.h"
#include "state/visits/appointment_form_bloc.h"
#include "state/visits/between_list_and_record_bloc.h"
#include "state/visits/home_screen_pc_bloc.h"
#include "state/visits/pc_start_visit_bloc.h"
#include "support/markup_text.h"
#include "support/message_recorder.h"
#include "support/service_fixture.h"
#include "support/waits.h"
#include "views/common/custom_tooltip_container.h"
#include "views/common/extensions.h"
#include "views/common/input_filter.h"
#include "views/common/widgets.h"
#include "views/shell/app_routes.h"
#include "views/shell/message_host.h"
#include "views/shell/navigator.h"
#include "views/visits/appointment_creation_screen.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace test_support;

// Lets a ScriptedReply be a column of a data-driven test. The macro has to stand at global scope,
// outside the unnamed namespace below.
Q_DECLARE_METATYPE(test_support::ScriptedReply)

namespace {

// Month, day, hour and minute are all single digits, so an expected text shows at once whether its
// numbers were padded: the default name ends in 1397, the time sent is 9:7.
const QDateTime kOpened(QDate(2026, 1, 3), QTime(9, 7));

// The account and provider ids are the same for all templates, so tests tell them apart by id and
// name alone.
TemplateModel tmpl(const QString &id, const QString &name) {
    TemplateModel t;
    t.id = id;
    t.acc_id = QStringLiteral("2");
    t.provider_id = QStringLiteral("55");
    t.template_name = name;
    return t;
}

// Gives the first count templates in a fixed order, and a count above three still gives three.
// With all three, "Default" sits at index 2, the tile a new form selects; with two, no tile is
// selected.
QList<TemplateModel> general(int count) {
    const QList<TemplateModel> all = {tmpl("11", "Concised"), tmpl("12", "Elaborated"),
                                      tmpl("13", "Default")};
    return all.mid(0, count);
}

// Two entries share the name "Cardio" and differ only in id. "Ortho" at index 1 is unique, which
// is why tests that check a picked name use it.
QList<TemplateModel> ownTemplates() {
    return {tmpl("71", "Cardio"), tmpl("72", "Ortho"), tmpl("73", "Cardio")};
}

// The id is matched against the provider's own templates: "72" points at "Ortho" in
// ownTemplates(), while the "0" that init() sets matches none of them.
UserInfo profileWithDefault(const QString &id) {
    UserInfo info;
    info.defprompt_id = id;
    return info;
}

// Messages stay their real 3 s in the tests that read them.
struct DelayScale {
    // Initialised before the constructor body runs, so it holds the scale from before setScale().
    // The destructor puts that back even when a failed check leaves the test early.
    double previous = delays::scale();
    explicit DelayScale(double factor) { delays::setScale(factor); }
    ~DelayScale() { delays::setScale(previous); }
};

// Objects handed to deleteLater() are destroyed here and now rather than when an event loop gets
// to them. The null receiver means the pending deletions of all objects.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// One fixture serves the whole run, while the window, the message recorder and the form belong to
// a single test and are built by open(). A test that needs another session, clock or reply sets it
// between init() and open(), as the form reads its templates and its clock while it is built.
class TestAppointmentCreation : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> fixture;
    // Owns the navigator and the pages on it, so resetting it also ends the form that screen
    // points at.
    std::unique_ptr<MainWindow> window;
    // Built on the raw window pointer, and therefore declared after the window so that it is
    // destroyed first.
    std::unique_ptr<test_support::MessageRecorder> messages;
    // Turns null when the form is destroyed. A test that must prove the form outlived a failed
    // save can simply check this pointer.
    QPointer<AppointmentCreationScreen> screen;
    // Replies by action; an action without one gets the fake server's 404.
    QHash<QByteArray, ScriptedReply> replies;
    // The visits the service lists, and whether it keeps the next direct appointment it is sent
    // (unless told: when it answers success).
    QJsonArray listed;
    // Three states: unset follows the reply's body, true lists the appointment even when the reply
    // is an error, false leaves it out even when the reply is a success.
    std::optional<bool> keeps;

    // Reads the navigator from the current window, so it may be called only while a window exists,
    // that is after open() or after a test has made its own.
    Navigator *nav() const { return window->navigator(); }
    LocalDatas &session() { return fixture->local(); }

    // Filters the recorded requests by action and keeps their order, so last() is the newest. The
    // result is a copy taken at the time of the call: waiting macros must call this again on each
    // try rather than hold on to one list.
    QList<RecordedRequest> requestsFor(const QByteArray &action) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : fixture->apiRequests())
            if (actionOf(r) == action)
                out << r;
        return out;
    }

    // Opens the form under its route, with the session as the test set it.
    void open() {
        // The recorder goes before the window it was built on is replaced, and the new one is
        // attached before the form opens so that it hears the first message too.
        messages.reset();
        window = std::make_unique<MainWindow>();
        messages = std::make_unique<test_support::MessageRecorder>(window.get());
        window->resize(1366, 768);
        window->show();
        // Several tests check which widget has the focus, and Qt reports a focus widget only while
        // one of the application's windows is active.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The page is made by the route builder set in initTestCase(). The cast below gives null
        // if anything but the form ended up on top.
        nav()->push(QStringLiteral("/create_appointment"));
        screen = qobject_cast<AppointmentCreationScreen *>(nav()->topWidget());
        QVERIFY(screen);
        // Lets work queued while the form was built run before the test touches it.
        QCoreApplication::processEvents();
    }

    // The messages raised on the window so far, recorded as they came.
    QString snackText() const { return messages->snacks.isEmpty() ? QString() : messages->snacks.last(); }
    // Returns the whole list, so comparing it with a single text also proves that no second banner
    // was raised. snackText() gives only the latest.
    QStringList bannerTexts() const { return messages->banners; }

    // Types into the name field as the provider does, and waits for the search's answer.
    void typeName(const QString &text) {
        // Each key typed is a new text and sends a search of its own, so "an" typed after no
        // earlier searches waits for two requests. The field is cleared before the count is taken,
        // and clearing asks the server nothing.
        QLineEdit *line = screen->nameField()->lineEdit();
        line->setFocus();
        line->clear();
        const int before = int(requestsFor("getPatientList").size());
        QTest::keyClicks(line, text);
        QTRY_COMPARE(int(requestsFor("getPatientList").size()), before + text.size());
        // A recorded request may still be waiting for its answer. Without this wait a test could
        // look at the suggestions of an earlier text.
        QTRY_VERIFY(test_support::repliesSettled(fixture->dio().dio()));
    }

    // The rows are pasted into the reply as they are, so they must be a complete JSON array. "[]"
    // makes a search that succeeds and finds nobody.
    void scriptSearch(const QByteArray &rows) {
        replies.insert("getPatientList",
                       ScriptedReply::json(QByteArray(R"({"status":"success","data":)") + rows + "}"));
    }

private Q_SLOTS:
    void initTestCase() {
        fixture = std::make_unique<ServiceFixture>();
        // Only the form's own route builds a real page. Other routes get an empty widget named
        // after the route, so a test can follow the form to "/home" without the home screen and
        // what it would load.
        Navigator::setRouteBuilder([](const QString &name, const QVariant &arg) -> QWidget * {
            if (name == QLatin1String("/create_appointment"))
                return AppRoutes::generateRoute(name, arg);
            auto *page = new QWidget;
            page->setObjectName(name);
            return page;
        });
    }
    void cleanupTestCase() {
        // The handler set in init() captures this object, so it is taken off the server before the
        // fixture goes.
        fixture->api.setHandler({});
        fixture.reset();
    }

    void init() {
        // The session is reset first so that the defaults set at the end of this method stand. The
        // handler captures only this object, and no request runs while init() does, so the replies
        // can be cleared after it is installed.
        fixture->resetSession();
        fixture->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            const QByteArray action = actionOf(request);
            // The visit list is built afresh for each request from what has been listed so far. A
            // test that scripts its own reply for this action takes precedence.
            if (action == "getAppointmentList" && !replies.contains(action))
                return ScriptedReply::json(
                    QJsonDocument(QJsonObject{{QStringLiteral("status"), QStringLiteral("success")},
                                              {QStringLiteral("data"), listed}})
                        .toJson(QJsonDocument::Compact));
            const auto it = replies.constFind(action);
            if (it == replies.constEnd())
                return std::nullopt;
            // Unless keeps says otherwise, the quoted word "success" in the scripted body decides:
            // {"status":"success"} adds a row, {"status":"error"} and {} do not. The HTTP status
            // plays no part, so a 500 can still leave the appointment listed.
            if (action == "addDirectVisitMobile" && keeps.value_or(it->body.contains("\"success\""))) {
                const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
                // The form sends the day as 2026-01-03 and the list carries it as 01/03/2026, so
                // it is parsed and written out again for the row below.
                const QDate day =
                    QDate::fromString(sent.value(QStringLiteral("ApptDate")).toString(), Qt::ISODate);
                // The id is one more than the number of rows, so it differs from the rows added
                // here before it. With the one row of createdOnlyWhenListed() already present, the
                // new one gets "2".
                listed.append(
                    QJsonObject{{QStringLiteral("bookingappointment_id"), QString::number(listed.size() + 1)},
                                {QStringLiteral("patient_name"), sent.value(QStringLiteral("PatientName"))},
                                {QStringLiteral("appDate"), day.toString(QStringLiteral("MM/dd/yyyy"))}});
            }
            // Returned after the row is added, so a form that reads the list as soon as it has
            // this reply finds the appointment there.
            return *it;
        });
        // Whatever the previous test scripted or listed is dropped, and the session values below
        // give the plain case: two visit types, three general templates, no templates of the
        // provider's own.
        replies.clear();
        listed = QJsonArray();
        keeps.reset();
        session().jwt = QStringLiteral("token");
        session().patientTypes = {QStringLiteral("New Patient"), QStringLiteral("Established Patient")};
        session().generalTemplates = general(3);
        session().templates.clear();
        session().userInfo = profileWithDefault(QStringLiteral("0"));
        AppointmentCreationScreen::setClock([] { return kOpened; });
    }
    void cleanup() {
        // The window goes first because closing it can leave objects waiting for deletion; these
        // are then flushed so that none lives on into the next test. tilesSelectAndDeselect() also
        // calls this by hand, in the middle of a test.
        window.reset();
        flushDeletes();
        AppointmentCreationScreen::setClock({});
    }

    // ---- the rules

    void defaultName_data() {
        // The digits are month, day, hour and minute run together without padding.
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("name");
        // Month 1, day 3, hour 9, minute 7 make 1397. A padded form would give 01030907.
        QTest::newRow("3 January 09:07") << kOpened << "Patient 1397";
        QTest::newRow("12 December 23:59")
            << QDateTime(QDate(2025, 12, 12), QTime(23, 59)) << "Patient 12122359";
        // A zero hour and a zero minute still give one digit each: 1, 1, 0, 0.
        QTest::newRow("midnight") << QDateTime(QDate(2025, 1, 1), QTime(0, 0)) << "Patient 1100";
    }
    void defaultName() {
        QFETCH(QDateTime, at);
        QFETCH(QString, name);
        QCOMPARE(AppointmentCreationScreen::defaultPatientName(at), name);
    }

    void timeTexts_data() {
        // This is the text sent to the service as ApptTime, not the one the form shows: hour and
        // minute on the 24-hour clock, neither padded, so five past nine is "9:5".
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("09:05") << QTime(9, 5) << "9:5";
        QTest::newRow("14:30") << QTime(14, 30) << "14:30";
        QTest::newRow("midnight") << QTime(0, 0) << "0:0";
        QTest::newRow("23:09") << QTime(23, 9) << "23:9";
    }
    void timeTexts() {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        QCOMPARE(AppointmentCreationScreen::appointmentTimeText(time), text);
        // The field shows hours and minutes in the platform's form, never seconds.
        QVERIFY(!AppointmentCreationScreen::timeOfDayFormat().contains(QLatin1Char('s')));
    }

    void pickGender_data() {
        // The index is the position in the gender box: 0 Male, 1 Female, 2 Unspecified. Only
        // "female" in any mix of case and the code "1" give 1, and everything else here gives 0,
        // the letter "F" included.
        QTest::addColumn<QVariant>("gender");
        QTest::addColumn<int>("index");
        QTest::newRow("Female") << QVariant(QStringLiteral("Female")) << 1;
        QTest::newRow("female") << QVariant(QStringLiteral("female")) << 1;
        QTest::newRow("FEMALE") << QVariant(QStringLiteral("FEMALE")) << 1;
        QTest::newRow("1") << QVariant(QStringLiteral("1")) << 1;
        QTest::newRow("Male") << QVariant(QStringLiteral("Male")) << 0;
        QTest::newRow("M") << QVariant(QStringLiteral("M")) << 0;
        QTest::newRow("F") << QVariant(QStringLiteral("F")) << 0;
        QTest::newRow("Other") << QVariant(QStringLiteral("Other")) << 0;
        // An invalid QVariant carries a missing gender through the data table, where an empty
        // string would be a value of its own.
        QTest::newRow("none") << QVariant() << 0;
    }
    void pickGender() {
        QFETCH(QVariant, gender);
        QFETCH(int, index);
        const std::optional<QString> value =
            gender.isValid() ? std::optional<QString>(gender.toString()) : std::nullopt;
        QCOMPARE(AppointmentCreationScreen::genderIndexOf(value), index);
    }

    void ageAndReasonRules_data() {
        // An empty message column means that the text is accepted.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("age empty") << "age"
                                   << ""
                                   << "";
        QTest::newRow("age 116") << "age"
                                 << "116"
                                 << "";
        // 116 is the highest age taken and 117 the first one refused.
        QTest::newRow("age 117") << "age"
                                 << "117"
                                 << "Enter valid Age";
        // Refused although its value would be 12, so the check looks at the text and not just at
        // the number.
        QTest::newRow("age 0012") << "age"
                                  << "0012"
                                  << "Enter valid Age";
        // Twenty nines are more than a 64-bit integer can hold. This case has its own wording with
        // a capital V, and the comparison is exact, so the two messages must not be merged without
        // changing this row.
        QTest::newRow("age 20 digits") << "age" << QString(20, QLatin1Char('9')) << "Enter Valid Age";
        // 225 characters pass, 226 is the first length refused.
        QTest::newRow("reason 225") << "reason" << QString(225, QLatin1Char('a')) << "";
        QTest::newRow("reason 226") << "reason" << QString(226, QLatin1Char('a'))
                                    << "Reason must be less than 225 characters";
    }
    void ageAndReasonRules() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        const auto got = field == QLatin1String("age") ? AppointmentCreationScreen::validateAge(text)
                                                       : AppointmentCreationScreen::validateReason(text);
        // A validator returns nothing for a good text; that is turned into an empty string to
        // match the table.
        QCOMPARE(got.value_or(QString()), message);
    }

    // ---- the form

    void newFormStartsFromTheClock() {
        // Uses the defaults of init() unchanged, so this is the place that breaks first when one
        // of them is altered.
        open();
        QCOMPARE(screen->nameField()->text(), QStringLiteral("Patient 1397"));
        QCOMPARE(screen->patientType(), QStringLiteral("New Patient"));
        QCOMPARE(screen->visitTypeBox()->currentText(), QStringLiteral("New Patient"));
        QCOMPARE(screen->genderBox()->currentText(), QStringLiteral("Male"));
        QCOMPARE(screen->dateField()->text(), QStringLiteral("01/03/2026"));
        // The expected text comes from the form's own formatter; its exact wording is pinned down
        // in timesReadAsOnTheCards().
        QCOMPARE(screen->timeField()->text(), AppointmentCreationScreen::timeOfDayText(QTime(9, 7)));
        // The third of the three general templates, "Default".
        QCOMPARE(screen->selectedTemplateIndex(), std::optional<int>(2));
        QCOMPARE(screen->templateTiles().size(), 3);
        QVERIFY(screen->templateTiles().at(2)->isSelected());
        QVERIFY(!screen->templateTiles().at(0)->isSelected());
        // The box for the provider's own templates exists only when the session holds some.
        QVERIFY(!screen->customTemplateBox());
        // The route's own state holder, not one the form made for itself.
        QCOMPARE(BlocProvider::of<CreateAppointmentBloc>(screen), screen->bloc());
        QCOMPARE(screen->findChildren<CreateAppointmentBloc *>().size(), 1);
    }

    void fewerThanThreeTemplatesSelectNone() {
        // With two general templates there is no third one to preselect, although the provider has
        // templates and a default among them.
        session().generalTemplates = general(2);
        session().templates = ownTemplates();
        session().userInfo = profileWithDefault(QStringLiteral("72"));
        open();
        QVERIFY(!screen->selectedTemplateIndex());
        for (TemplateTile *tile : screen->templateTiles())
            QVERIFY(!tile->isSelected());
        // The dropdown shows the provider's default template until a name is picked.
        QCOMPARE(screen->customTemplateBox()->currentText(), QStringLiteral("Ortho"));
    }

    // Template names come from the server: a name with markup is shown as it stands and loads
    // nothing it names.
    void templateNamesShowServerTextAsItStands() {
        const MarkupText markup;
        // The name with markup goes first so that its tile is at index 0; the plain one shows that
        // the neighbour is still built.
        session().generalTemplates = {tmpl("11", markup.text()), tmpl("12", "Elaborated")};
        open();
        QCOMPARE(screen->templateTiles().size(), 2);
        auto *name = screen->templateTiles().at(0)->findChild<QLabel *>(QStringLiteral("templateName"));
        QVERIFY(name);
        // Equal text alone proves little, as a QLabel returns the markup it was given even when it
        // renders it. The check after this one looks at how the label shows it.
        QCOMPARE(name->text(), markup.text());
        QVERIFY(showsPlain(name));
    }

    void tilesSelectAndDeselect() {
        // Whether a tap on the selected tile deselects it depends on the provider having templates
        // of their own. Without any there would be nothing else to fall back on, so the tile
        // stays; the second half of the test covers the other case.
        open();
        // No templates of their own: the selected tile stays selected.
        screen->tapTemplateTile(2);
        QCOMPARE(screen->selectedTemplateIndex(), std::optional<int>(2));
        screen->tapTemplateTile(0);
        QCOMPARE(screen->selectedTemplateIndex(), std::optional<int>(0));
        QVERIFY(screen->templateTiles().at(0)->isSelected());
        QVERIFY(!screen->templateTiles().at(2)->isSelected());
        // Waited for, as the tile's colour may follow its selected flag a little later.
        QTRY_COMPARE(screen->templateTiles().at(0)->fill(), TemplateTile::selectedColor);

        // Starts over with a fresh session and window inside the same test. init() empties the
        // provider's templates, so they have to be set after it and before open().
        cleanup();
        init();
        session().templates = ownTemplates();
        open();
        // The new form has index 2 selected again, so this tap is on the selected tile and clears
        // it.
        screen->tapTemplateTile(2);
        QVERIFY(!screen->selectedTemplateIndex());
        screen->tapTemplateTile(1);
        QCOMPARE(screen->selectedTemplateIndex(), std::optional<int>(1));
        // A custom pick clears the tile.
        screen->pickCustomTemplate(1);
        QVERIFY(!screen->selectedTemplateIndex());
        QCOMPARE(screen->customTemplateName(), std::optional<QString>(QStringLiteral("Ortho")));
        QCOMPARE(screen->customTemplateBox()->currentText(), QStringLiteral("Ortho"));
    }

    void templateInfoBubbles() {
        // "Concised" has an information text and "Soap" has none, which covers both the filled and
        // the empty bubble.
        session().generalTemplates = {tmpl("11", "Concised"), tmpl("14", "Soap")};
        open();
        screen->showTemplateInfo(0);
        QVERIFY(screen->templateInfoBubble()->isVisible());
        QCOMPARE(screen->templateInfoText(),
                 appointment_creation_screen::tempInfo(QStringLiteral("Concised")));
        QVERIFY(screen->templateInfoText().startsWith(QStringLiteral("The Concised Template brief")));
        QVERIFY(screen->templateInfoBubble()->width() <= 400);
        screen->hideTemplateInfo();
        // Resting on the info icon shows it too; another name shows an empty bubble.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(screen->templateTiles().at(1)->infoButton(), &enter);
        QTRY_VERIFY(screen->templateInfoBubble()->isVisible());
        QCOMPARE(screen->templateInfoText(), QString());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(screen->templateTiles().at(1)->infoButton(), &leave);
        // Checked without waiting: leaving the icon hides the bubble at once, while showing it on
        // hover may take a moment.
        QVERIFY(!screen->templateInfoBubble()->isVisible());
    }

    void searchPickFillsThePatient() {
        // The two rows differ on purpose. The first has a full name, a lower-case gender and a
        // numeric age; the second has only separate first and last names, a null record number and
        // no age.
        scriptSearch(
            R"([{"patient_id":"5","mrn":"M5","patientname":"Ann Lee","gender":"female","patient_age":40},
                         {"patient_id":"6","mrn":null,"patient_fname":"Bob","patient_lname":"Stone","gender":"M"}])");
        // Leaves "Established Patient" out of the loaded types, so that picking a known patient
        // yields a type the box has no entry for.
        session().patientTypes = {QStringLiteral("New Patient")};
        open();
        typeName(QStringLiteral("an"));
        // The last request carries the full text; the one before it asked for "a" alone.
        QCOMPARE(requestsFor("getPatientList").last().body, QByteArray(R"({"txtSearch":"an"})"));
        QTRY_COMPARE(screen->suggestions().size(), 2);
        QVERIFY(screen->suggestionsShown());
        // First and last name are joined without a space when the row has no full name.
        QCOMPARE(screen->suggestionList()->item(1)->text(), QStringLiteral("BobStone"));
        // Only while the name field has the focus.
        screen->ageField()->lineEdit()->setFocus();
        QVERIFY(!screen->suggestionsShown());
        screen->nameField()->lineEdit()->setFocus();
        QVERIFY(screen->suggestionsShown());

        screen->pickSuggestion(0);
        QVERIFY(!screen->suggestionsShown());
        QCOMPARE(screen->nameField()->text(), QStringLiteral("Ann Lee"));
        QCOMPARE(screen->ageField()->text(), QStringLiteral("40"));
        QCOMPARE(screen->genderIndex(), 1);
        QCOMPARE(screen->genderBox()->currentText(), QStringLiteral("Female"));
        // Not among the loaded types, shown and kept all the same.
        QCOMPARE(screen->patientType(), QStringLiteral("Established Patient"));
        // No entry can be selected, so the index is -1 and the box shows the type as its
        // placeholder instead.
        QCOMPARE(screen->visitTypeBox()->currentIndex(), -1);
        QCOMPARE(screen->visitTypeBox()->placeholderText(), QStringLiteral("Established Patient"));

        // Without "patientname": the names run together, and the field keeps them.
        typeName(QStringLiteral("bo"));
        QTRY_COMPARE(screen->suggestions().size(), 2);
        screen->pickSuggestion(1);
        QCOMPARE(screen->nameField()->text(), QStringLiteral("BobStone"));
        // "M" maps to 0, so the 1 left by the first patient is replaced and does not carry over.
        QCOMPARE(screen->genderIndex(), 0);
        // A row without an age leaves the field.
        QCOMPARE(screen->ageField()->text(), QStringLiteral("40"));
        // A later change elsewhere in the form leaves the picked name as it is.
        screen->tapTemplateTile(0);
        QCOMPARE(screen->nameField()->text(), QStringLiteral("BobStone"));
    }

    // The patients found open under the words about what the name left out, never over them.
    void suggestionsOpenUnderTheNamesWords() {
        scriptSearch(R"([{"patient_id":"5","patientname":"Jose Lee"}])");
        open();
        QLineEdit *line = screen->nameField()->lineEdit();
        line->setFocus();
        line->clear();
        // The accented letter inserted next is left out by the field's rule, so the text stays
        // "Jos" and the suggestions for it stay open while the words about the missing letter
        // appear.
        QTest::keyClicks(line, QStringLiteral("Jos"));
        line->insert(QStringLiteral("\u00E9")); // as an input method hands it in
        QTRY_COMPARE(screen->suggestions().size(), 1);
        QVERIFY(screen->suggestionsShown());
        const QLabel *words = screen->nameField()->noticeLabel();
        QVERIFY(words && words->isVisible());
        // The label's lower edge is mapped into the form to be compared with the top of the list.
        // The wait gives the layout time to move the list down after the words have appeared.
        QTRY_VERIFY(screen->suggestionList()->geometry().top() >
                    words->mapTo(screen, words->rect().bottomLeft()).y());
    }

    void searchFailureKeepsTheSuggestions() {
        scriptSearch(R"([{"patient_id":"5","patientname":"Ann Lee"}])");
        open();
        typeName(QStringLiteral("a"));
        QTRY_COMPARE(screen->suggestions().size(), 1);
        // Takes effect for the next request, as the handler looks the reply up each time. A server
        // error tells nothing about the patients, so the single row found for "a" stays.
        replies.insert("getPatientList", ScriptedReply::withStatus(500));
        QTest::keyClicks(screen->nameField()->lineEdit(), QStringLiteral("n"));
        QTRY_VERIFY(requestsFor("getPatientList").size() >= 2);
        QTRY_VERIFY(test_support::repliesSettled(fixture->dio().dio()));
        QCOMPARE(screen->suggestions().size(), 1);
        // A refused search empties them; an empty text asks nothing.
        replies.insert("getPatientList", ScriptedReply::json(R"({"status":"error","message":"no"})"));
        // The text is now "ann". This time the server did answer and said no, which counts as a
        // result and empties the list.
        QTest::keyClicks(screen->nameField()->lineEdit(), QStringLiteral("n"));
        QTRY_COMPARE(screen->suggestions().size(), 0);
        QVERIFY(!screen->suggestionsShown());
        const int asked = int(requestsFor("getPatientList").size());
        // Selecting everything first makes the deletion a single edit from "ann" to nothing.
        // Deleting letter by letter would search for "an" and "a" on the way and spoil the count.
        screen->nameField()->lineEdit()->selectAll();
        QTest::keyClick(screen->nameField()->lineEdit(), Qt::Key_Backspace);
        // There is no event to wait for when nothing should happen, so a short pause gives an
        // unwanted request time to show up.
        QTest::qWait(30);
        QCOMPARE(int(requestsFor("getPatientList").size()), asked);
    }

    // Replies can overtake each other: the rows shown are those of the latest text.
    void staleSearchRepliesAreDropped() {
        open();
        // Replaces the handler from init() altogether, because the two searches need different
        // answers at the same time and replies holds only one per action.
        fixture->api.setHandler([](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (actionOf(request) != "getPatientList")
                return std::nullopt;
            // The closing quote belongs to the match: a body asking for "ab" does not contain it,
            // so only the first search is held back.
            if (request.body.contains(R"("txtSearch":"a")"))
                return ScriptedReply::json(
                           R"({"status":"success","data":[{"patient_id":"1","patientname":"Old"}]})")
                    .delayed(std::chrono::seconds(150));
            return ScriptedReply::json(
                R"({"status":"success","data":[{"patient_id":"2","patientname":"New"}]})");
        });
        QLineEdit *line = screen->nameField()->lineEdit();
        line->setFocus();
        line->clear();
        QTest::keyClicks(line, QStringLiteral("a"));
        QTest::keyClicks(line, QStringLiteral("b"));
        QTRY_COMPARE(screen->suggestions().size(), 1);
        QCOMPARE(screen->suggestions().first().patientname, std::optional<QString>(QStringLiteral("New")));
        // The older text's late answer lands too, and changes nothing.
        QTRY_COMPARE(int(requestsFor("getPatientList").size()), 2);
        QTRY_VERIFY(test_support::repliesSettled(fixture->dio().dio()));
        QCOMPARE(screen->suggestions().first().patientname, std::optional<QString>(QStringLiteral("New")));
    }

    void laterRebuildsApplyThePickAgain() {
        // The age is a string here and a number in searchPickFillsThePatient(); the service's rows
        // may hold either.
        scriptSearch(R"([{"patient_id":"5","patientname":"Ann Lee","gender":"Female","patient_age":"40"}])");
        session().templates = ownTemplates();
        open();
        typeName(QStringLiteral("a"));
        QTRY_COMPARE(screen->suggestions().size(), 1);
        screen->pickSuggestion(0);
        QCOMPARE(screen->genderIndex(), 1);
        // The gender and then the name are changed by hand after the pick. Choosing a custom
        // template rebuilds the form, and that applies the picked patient again: the gender goes
        // from 0 back to 1 and "Ann Marie Lee" back to "Ann Lee".
        screen->chooseGender(0);
        QCOMPARE(screen->genderIndex(), 0);
        screen->nameField()->setText(QStringLiteral("Ann Marie Lee"));
        screen->pickCustomTemplate(0);
        QCOMPARE(screen->genderIndex(), 1);
        QCOMPARE(screen->genderBox()->currentText(), QStringLiteral("Female"));
        QCOMPARE(screen->nameField()->text(), QStringLiteral("Ann Lee"));
        // A new state ends it.
        screen->chooseVisitType(QStringLiteral("New Patient"));
        // After the visit type has changed, the picked patient is no longer applied, so this
        // choice survives the rebuild that the next template pick causes.
        screen->chooseGender(2);
        screen->pickCustomTemplate(1);
        QCOMPARE(screen->genderIndex(), 2);
        QCOMPARE(screen->patientType(), QStringLiteral("New Patient"));
    }

    void pickersSetDateAndTime() {
        open();
        // The picker opens as a page of its own on the navigator, so its parts are looked up in
        // the top widget and not in the form.
        auto dateTask = screen->chooseDate();
        auto *calendar = nav()->topWidget()->findChild<QCalendarWidget *>(QStringLiteral("datePicker"));
        QVERIFY(calendar);
        // The range is counted from the day of the clock: from 2023-04-09, a thousand days back,
        // to 2026-03-04, sixty days ahead.
        QCOMPARE(calendar->minimumDate(), QDate(2026, 1, 3).addDays(-1000));
        QCOMPARE(calendar->maximumDate(), QDate(2026, 1, 3).addDays(60));
        QCOMPARE(calendar->selectedDate(), QDate(2026, 1, 3));
        calendar->setSelectedDate(QDate(2026, 2, 1));
        nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        QTRY_COMPARE(screen->dateField()->text(), QStringLiteral("02/01/2026"));

        // Closing without a choice keeps the date.
        auto again = screen->chooseDate();
        nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        // Cancelling changes no text that could be waited for, so the test waits for the picker's
        // task to end before it checks that the date is still the earlier choice.
        QTRY_VERIFY(again.isReady());
        QCOMPARE(screen->appointmentDate().date(), QDate(2026, 2, 1));

        // The form holds 09:07 from when it opened. Moving the clock to 10:00 makes it visible
        // which of the two the time picker starts from.
        AppointmentCreationScreen::setClock([] { return QDateTime(QDate(2026, 1, 3), QTime(10, 0)); });
        auto timeTask = screen->chooseTime();
        auto *edit = nav()->topWidget()->findChild<QTimeEdit *>(QStringLiteral("timePicker"));
        QVERIFY(edit);
        // At the time of day now, not at the chosen time.
        QCOMPARE(edit->time(), QTime(10, 0));
        edit->setTime(QTime(14, 30));
        nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        QTRY_COMPARE(screen->appointmentTime(), QTime(14, 30));
        QCOMPARE(screen->timeField()->text(), AppointmentCreationScreen::timeOfDayText(QTime(14, 30)));
        // Both pickers have left the navigator, the confirmed one as well as the cancelled one.
        QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/create_appointment")});
    }

    // The form opens with the keyboard in its first field: the first keys type the name.
    void firstKeysGoIntoTheName() {
        open();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen->nameField()->lineEdit()));
        // An empty search result keeps the suggestion list out of the way of the typing.
        scriptSearch("[]");
        // Nothing is cleared or selected here. That the field ends up with just "Ann" shows that
        // the first keys replace the default name "Patient 1397" instead of being added to it.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ann"));
        QCOMPARE(screen->nameField()->text(), QStringLiteral("Ann"));
    }

    // The date and time fields open their pickers from the keyboard as a press does.
    void pickersOpenFromTheKeyboard_data() {
        QTest::addColumn<QString>("field");
        // Key and modifier travel in one column, so Alt+Down is a single value; it is taken apart
        // again when the key is sent.
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<bool>("opens");
        QTest::newRow("date, Space") << "appointmentDate" << QKeyCombination(Qt::Key_Space) << true;
        QTest::newRow("date, Enter") << "appointmentDate" << QKeyCombination(Qt::Key_Return) << true;
        QTest::newRow("time, Enter") << "appointmentTime" << QKeyCombination(Qt::Key_Return) << true;
        QTest::newRow("time, Alt+Down")
            << "appointmentTime" << QKeyCombination(Qt::AltModifier, Qt::Key_Down) << true;
        // A digit must not open the picker, which shows that only certain keys do and not every
        // key press.
        QTest::newRow("time, a digit") << "appointmentTime" << QKeyCombination(Qt::Key_4) << false;
    }
    void pickersOpenFromTheKeyboard() {
        QFETCH(QString, field);
        QFETCH(QKeyCombination, key);
        QFETCH(bool, opens);
        open();
        auto *box = screen->findChild<DecoratedTextField *>(field);
        QVERIFY(box);
        QLineEdit *edit = box->lineEdit();
        edit->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
        QTest::keyClick(edit, key.key(), key.keyboardModifiers());
        const QString route = field == QLatin1String("appointmentDate") ? "datePicker" : "timePicker";
        if (!opens) {
            // One round of events is enough for a picker to have opened if the key had asked for
            // one. The test then returns, as there is no picker to close.
            QCoreApplication::processEvents();
            QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/create_appointment")});
            return;
        }
        QTRY_COMPARE(nav()->routeNames(), (QStringList{QStringLiteral("/create_appointment"), route}));
        // Sent to the widget that has the focus now, which is in the picker. The field that opened
        // it no longer has it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/create_appointment")});
    }

    // The picker keeps what is typed, hour and minute, with no seconds hidden anywhere: a full hour
    // moves on by itself and a Right arrow after it does not skip the minutes. Opened at 10:00 AM.
    void timePickerKeepsWhatIsTyped_data() {
        // "Right" and "Left" stand for the arrow keys; any other entry is typed as text.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QTime>("picked");
        const QStringList right{QStringLiteral("Right")};
        // The field shows a 12-hour time, yet 16 is taken as an hour and becomes 4 PM. The hour is
        // complete after two digits and moves on by itself, so the arrow that follows must not
        // skip to AM/PM.
        QTest::newRow("16, Right, 30") << QStringList{"1", "6", "Right", "3", "0"} << QTime(16, 30);
        QTest::newRow("1630") << QStringList{"1", "6", "3", "0"} << QTime(16, 30);
        QTest::newRow("10, Right, 15") << QStringList{"1", "0", "Right", "1", "5"} << QTime(10, 15);
        // 43 cannot be an hour, so the 4 is completed when the 3 is typed, and 30 becomes the
        // minutes. The p then turns 4:30 AM into 16:30.
        QTest::newRow("4 30 P") << QStringList{"4", "3", "0", "p"} << QTime(16, 30);
        // 9 alone could be followed by nothing more, so the arrow does the moving here; a single 5
        // is read as five minutes.
        QTest::newRow("9, Right, 5") << QStringList{"9", "Right", "5"} << QTime(9, 5);
        // Twelve in the afternoon is noon, hour 12.
        QTest::newRow("12 00 P") << QStringList{"1", "2", "0", "0", "p"} << QTime(12, 0);
        QTest::newRow("Right, 45: minutes only") << QStringList{"Right", "4", "5"} << QTime(10, 45);
        // Back in the hour, 08 replaces the 10 while the minutes stay at zero.
        QTest::newRow("Left back to the hour") << QStringList{"Right", "Left", "0", "8"} << QTime(8, 0);
    }
    void timePickerKeepsWhatIsTyped() {
        QFETCH(QStringList, keys);
        QFETCH(QTime, picked);
        open();
        // Set after open(), so it reaches the picker and not the form's own starting time. The 42
        // seconds must be dropped: the field shows only 10:00 AM, and seconds carried along would
        // be invisible to the provider.
        AppointmentCreationScreen::setClock([] { return QDateTime(QDate(2026, 1, 3), QTime(10, 0, 42)); });
        auto timeTask = screen->chooseTime();
        auto *edit = nav()->topWidget()->findChild<QTimeEdit *>(QStringLiteral("timePicker"));
        QVERIFY(edit);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
        QCOMPARE(edit->text(), QStringLiteral("10:00 AM"));
        for (const QString &key : keys) {
            if (key == QLatin1String("Right"))
                QTest::keyClick(edit, Qt::Key_Right);
            else if (key == QLatin1String("Left"))
                QTest::keyClick(edit, Qt::Key_Left);
            else
                QTest::keyClicks(edit, key);
        }
        nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        QTRY_COMPARE(screen->appointmentTime(), picked);
        QCOMPARE(screen->appointmentTime().second(), 0);
        QCOMPARE(screen->timeField()->text(), picked.toString(QStringLiteral("hh:mm AP")));
    }

    // Times of day read as on the visit cards, whatever the seconds and the system's language.
    void timesReadAsOnTheCards_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("shown");
        // 47 seconds do not round the minute up to 41.
        QTest::newRow("morning, seconds dropped") << QTime(6, 40, 47) << "06:40 AM";
        QTest::newRow("afternoon") << QTime(14, 0) << "02:00 PM";
        QTest::newRow("midnight") << QTime(0, 5) << "12:05 AM";
        QTest::newRow("noon") << QTime(12, 0) << "12:00 PM";
    }
    void timesReadAsOnTheCards() {
        QFETCH(QTime, time);
        QFETCH(QString, shown);
        QCOMPARE(AppointmentCreationScreen::timeOfDayText(time), shown);
        // Reads the shown text back with the form's own format. Only hours and minutes are
        // compared, since the seconds are lost on purpose.
        QCOMPARE(QTime::fromString(shown, AppointmentCreationScreen::timeOfDayFormat()).toString("hh:mm"),
                 time.toString("hh:mm"));
    }

    void saveSendsTheVisit() {
        const DelayScale readable(1.0);
        // Five past nine gives a one-digit minute, so the request below must say "9:5".
        AppointmentCreationScreen::setClock([] { return QDateTime(QDate(2026, 1, 3), QTime(9, 5)); });
        replies.insert("addDirectVisitMobile", ScriptedReply::json(R"({"status":"success","message":"ok"})"));
        open();
        QCOMPARE(screen->dateField()->text(), QStringLiteral("01/03/2026"));
        screen->nameField()->setText(QStringLiteral("Ann Lee"));
        screen->ageField()->setText(QStringLiteral("42"));
        screen->reasonField()->setText(QStringLiteral("follow-up cough"));
        screen->chooseGender(2);
        screen->chooseVisitType(QStringLiteral("Established Patient"));
        screen->tapTemplateTile(0);
        screen->save();
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/home")});
        const QList<RecordedRequest> sent = requestsFor("addDirectVisitMobile");
        QCOMPARE(sent.size(), 1);
        const Json body = Json::parse(sent.first().body.toStdString());
        // A list of pairs and not a map, because the order of the fields is checked along with
        // their values. The patient's ids are empty as the name was typed and not picked from the
        // search, the reason has gained a capital first letter, and gender index 2 is sent as
        // "Unspecified".
        const QList<std::pair<std::string, std::string>> expected = {
            {"PatientId", ""},
            {"PatientName", "Ann Lee"},
            {"PatientTempId", ""},
            {"AppointmentId", ""},
            {"ApptReason", "Follow-up cough"},
            {"ApptTemplateTxt", "Concised"},
            {"ApptTemplateId", "11"},
            {"ApptDate", "2026-01-03"},
            {"ApptTime", "9:5"},
            {"AppointmentType", "Established Patient"},
            {"AppointmentTypeId", ""},
            {"age", "42"},
            {"genderTxt", "Unspecified"},
        };
        // Compared before the loop, so that walking both in step cannot run past the end of the
        // body.
        QCOMPARE(body.size(), std::size_t(expected.size()));
        auto it = body.begin();
        for (const auto &[key, value] : expected) {
            QCOMPARE(QString::fromStdString(it.key()), QString::fromStdString(key));
            QCOMPARE(QString::fromStdString(it.value().get<std::string>()), QString::fromStdString(value));
            ++it;
        }
        QCOMPARE(bannerTexts(), QStringList{QStringLiteral("Ann Lee appointment created !")});
        // A success is told in the banner alone.
        QVERIFY(snackText().isEmpty());
    }

    void emptyOptionalFieldsAndDefaultTemplate() {
        const DelayScale readable(1.0);
        replies.insert("addDirectVisitMobile", ScriptedReply::json(R"({"status":"success"})"));
        // With two general templates no tile is selected, so the visit is sent with the provider's
        // default: id 72, "Ortho".
        session().generalTemplates = general(2);
        session().templates = ownTemplates();
        session().userInfo = profileWithDefault(QStringLiteral("72"));
        open();
        screen->save();
        QTRY_COMPARE(int(requestsFor("addDirectVisitMobile").size()), 1);
        const Json body = Json::parse(requestsFor("addDirectVisitMobile").first().body.toStdString());
        QCOMPARE(body["PatientName"], Json("Patient 1397"));
        // An empty age is sent as "0" and an empty reason as an empty string; neither field is
        // left out of the request.
        QCOMPARE(body["age"], Json("0"));
        QCOMPARE(body["ApptReason"], Json(""));
        QCOMPARE(body["genderTxt"], Json("Male"));
        QCOMPARE(body["AppointmentType"], Json("New Patient"));
        QCOMPARE(body["ApptTemplateId"], Json("72"));
        QCOMPARE(body["ApptTemplateTxt"], Json("Ortho"));
        QCOMPARE(body["ApptTime"], Json("9:7"));
        QTRY_COMPARE(bannerTexts(), QStringList{QStringLiteral("Patient 1397 appointment created !")});
    }

    // The name keeps its rule of a to z, digits and spaces, but never drops a character without a
    // word: the field names what it left out, and the visit is sent with the name as it shows.
    void nameKeepsItsRuleAndSaysWhatItLeavesOut_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("given"); // put in by the screen, as a picked patient's name is
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("notice"); // empty: none
        const QString takes = input_filter::asciiLettersDigitsSpacesText;
        // Each letter left out is named once, in the order met, and the rest closes up: "José
        // Müller" becomes "Jos Mller".
        QTest::newRow("accented letters")
            << QStringLiteral("Jos\u00E9 M\u00FCller") << false << ""
            << "Jos Mller" << QStringLiteral("Not taken: \"\u00E9\", \"\u00FC\". ") + takes;
        // The base letter and its combining mark are treated as one character. Dropping only the
        // mark would silently turn the é into a plain e and leave "Renee Lee".
        QTest::newRow("an accent typed as base and mark")
            << QStringLiteral("Rene\u0301e Lee") << false << ""
            << "Rene Lee" << QStringLiteral("Not taken: \"\u00E9\". ") + takes;
        // Characters that cannot be seen are named in words. They leave no space behind, so "Ann",
        // "Lee" and "2" run together.
        QTest::newRow("a line break and a tab")
            << "Ann\nLee\t2" << false << ""
            << "AnnLee2" << QStringLiteral("Not taken: line break, tab. ") + takes;
        QTest::newRow("within the rule") << "Ann Lee 2" << false << ""
                                         << "Ann Lee 2"
                                         << "";
        // Each letter an edit of its own: the words name all that the name lost, not the last.
        QTest::newRow("accented letters typed")
            << "" << false << QStringLiteral("Jos\u00E9 M\u00FCller") << "Jos Mller"
            << QStringLiteral("Not taken: \"\u00E9\", \"\u00FC\". ") + takes;
        // The rule applies to what is typed or pasted, not to a name the screen puts in. The
        // accents of the given name stay and are not mentioned; of the typed " Jré" only the last
        // letter is left out.
        QTest::newRow("a picked patient's name stays as the service has it")
            << QStringLiteral("Jos\u00E9 M\u00FCller") << true << QStringLiteral(" Jr\u00E9")
            << QStringLiteral("Jos\u00E9 M\u00FCller Jr")
            << QStringLiteral("Not taken: \"\u00E9\". ") + takes;
    }
    void nameKeepsItsRuleAndSaysWhatItLeavesOut() {
        QFETCH(QString, pasted);
        QFETCH(bool, given);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, notice);
        const DelayScale readable(1.0);
        replies.insert("addDirectVisitMobile", ScriptedReply::json(R"({"status":"success","message":"ok"})"));
        open();
        QLineEdit *line = screen->nameField()->lineEdit();
        if (given) {
            screen->nameField()->setText(pasted);
        } else {
            // Removes the default name first, so that the field holds only what is pasted. In the
            // row that only types, the clipboard is empty and pasting adds nothing.
            line->clear();
            QApplication::clipboard()->setText(pasted);
            line->paste();
        }
        // Typed after it, character by character, through the same filter (as an input method
        // hands in a character).
        line->end(false);
        // One insert per character makes each its own edit. The notice must therefore gather what
        // earlier edits lost; reporting the last edit alone would name just the "ü".
        for (const QChar character : typed)
            line->insert(QString(character));
        QCOMPARE(screen->nameField()->text(), shown);
        QCOMPARE(screen->nameField()->noticeText().value_or(QString()), notice);
        screen->save();
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/home")});
        const QList<RecordedRequest> sent = requestsFor("addDirectVisitMobile");
        QCOMPARE(sent.size(), 1);
        // The name sent is the one on the screen, accents of a given name included.
        QCOMPARE(QString::fromStdString(
                     Json::parse(sent.first().body.toStdString())["PatientName"].get<std::string>()),
                 shown);
    }

    void invalidFieldsSendNothing() {
        open();
        screen->nameField()->setText(QString());
        screen->ageField()->setText(QStringLiteral("117"));
        screen->save();
        // Both fields report their error in the same attempt, and already when save() returns, so
        // no waiting is needed.
        QCOMPARE(screen->nameField()->errorText(),
                 std::optional<QString>(QStringLiteral("Patient Name is required.")));
        QCOMPARE(screen->ageField()->errorText(), std::optional<QString>(QStringLiteral("Enter valid Age")));
        QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/create_appointment")});
        // Gives a request that should not have been made time to arrive before the list is found
        // empty.
        QTest::qWait(30);
        QVERIFY(requestsFor("addDirectVisitMobile").isEmpty());
    }

    void notCreatedKeepsTheForm_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("broken");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused with a message")
            << 200 << QByteArray(R"({"status":"error","message":"Slot is taken"})") << false
            << "Slot is taken";
        // A refusal says so with a message; a blank one is worded for the provider.
        QTest::newRow("refused with a blank message")
            << 200 << QByteArray(R"({"status":"failed","message":" "})") << false << "Something went wrong !";
        // The service's own word "down" is not shown; for a server error the provider gets the
        // general text.
        QTest::newRow("server error")
            << 500 << QByteArray(R"({"message":"down"})") << false << "Something went wrong !";
        // Status and body are not used when the connection breaks, so these two columns are only
        // filled in.
        QTest::newRow("connection lost") << 200 << QByteArray() << true << "Something went wrong !";
    }
    void notCreatedKeepsTheForm() {
        const DelayScale readable(1.0);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, broken);
        QFETCH(QString, message);
        replies.insert("addDirectVisitMobile",
                       broken ? ScriptedReply::broken(ScriptedReply::Failure::CloseMidBody)
                              : ScriptedReply::json(reply, status));
        open();
        screen->nameField()->setText(QStringLiteral("Ann Lee"));
        screen->ageField()->setText(QStringLiteral("42"));
        screen->reasonField()->setText(QStringLiteral("Cough"));
        screen->chooseGender(1);
        screen->save();
        // Compared without waiting: the loader is on the navigator by the time save() returns, and
        // it is gone again once the failure has been reported.
        QCOMPARE(nav()->routeNames(),
                 (QStringList{QStringLiteral("/create_appointment"), QStringLiteral("loader")}));
        QTRY_COMPARE(snackText(), message);
        QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/create_appointment")});
        // The form is still the same object, not a new one opened in its place, so the entries
        // checked below were never lost.
        QVERIFY(screen);
        QCOMPARE(screen->nameField()->text(), QStringLiteral("Ann Lee"));
        QCOMPARE(screen->ageField()->text(), QStringLiteral("42"));
        QCOMPARE(screen->reasonField()->text(), QStringLiteral("Cough"));
        QCOMPARE(screen->genderIndex(), 1);
        QVERIFY(bannerTexts().isEmpty());

        // The provider can try again.
        replies.insert("addDirectVisitMobile", ScriptedReply::json(R"({"status":"success"})"));
        screen->save();
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/home")});
        QCOMPARE(bannerTexts(), QStringList{QStringLiteral("Ann Lee appointment created !")});
    }

    // A direct appointment is created only when its day's list shows it, whatever the reply said:
    // one the service took and does not list keeps the form and says so, and Save then reads the
    // list again without sending it twice; one it refused but listed is created.
    void createdOnlyWhenListed_data() {
        // The four rows set what the reply claims against what the list shows, and in each the
        // list decides.
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("said"); // the snack bar's word when not listed
        // A page of HTML where JSON is expected, so the form cannot read any answer from it.
        const ScriptedReply page = ScriptedReply::text("<html><body>Fatal error</body></html>");
        QTest::newRow("{}, listed") << ScriptedReply::json("{}") << true << QString();
        QTest::newRow("{}, not listed")
            << ScriptedReply::json("{}") << false << AppointmentFormBloc::notShownText;
        QTest::newRow("error page, not listed") << page << false << AppointmentFormBloc::notShownText;
        QTest::newRow("500, listed all the same") << ScriptedReply::json("{}", 500) << true << QString();
    }
    void createdOnlyWhenListed() {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, kept);
        QFETCH(QString, said);
        replies.insert("addDirectVisitMobile", reply);
        // Set for all rows, since none of these replies contains the word the handler would
        // otherwise go by.
        keeps = kept;
        // A visit of that patient listed before is not the new one.
        listed.append(QJsonObject{{QStringLiteral("bookingappointment_id"), QStringLiteral("90")},
                                  {QStringLiteral("patient_name"), QStringLiteral("Ann Lee")},
                                  {QStringLiteral("appDate"), QStringLiteral("01/03/2026")}});
        AppointmentCreationScreen::setClock([] { return QDateTime(QDate(2026, 1, 3), QTime(9, 5)); });
        open();
        screen->nameField()->setText(QStringLiteral("Ann Lee"));
        screen->ageField()->setText(QStringLiteral("42"));
        screen->save();
        if (kept) {
            QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/home")});
            QCOMPARE(bannerTexts(), QStringList{QStringLiteral("Ann Lee appointment created !")});
            QCOMPARE(requestsFor("addDirectVisitMobile").size(), 1);
            return;
        }
        QTRY_COMPARE(snackText(), said);
        QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/create_appointment")});
        QCOMPARE(screen->nameField()->text(), QStringLiteral("Ann Lee"));
        QVERIFY(bannerTexts().isEmpty());
        // The service lists it later: Save looks again and sends nothing.
        listed.append(QJsonObject{{QStringLiteral("bookingappointment_id"), QStringLiteral("91")},
                                  {QStringLiteral("patient_name"), QStringLiteral("ann lee")},
                                  {QStringLiteral("appDate"), QStringLiteral("01/03/2026")}});
        screen->save();
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/home")});
        QCOMPARE(bannerTexts(), QStringList{QStringLiteral("Ann Lee appointment created !")});
        // Still one request in all: the second Save only read the list. Sending it again could
        // have booked the patient twice.
        QCOMPARE(requestsFor("addDirectVisitMobile").size(), 1);
    }

    void cancelReturnsToTheStartVisitPanel() {
        // Builds the window by hand instead of through open(), because here the form is a panel
        // inside the home screen and not a page of its own. The member screen plays no part in
        // this test.
        window = std::make_unique<MainWindow>();
        window->show();
        nav()->push(QStringLiteral("/visit_list"));
        auto *home = new QWidget;
        // These are provided on the parent widget, where the form looks them up. Going back from a
        // panel works through them, while a form opened as a route navigates instead.
        auto *homeBloc = BlocProvider::provide(home, new HomeScreenPcBloc);
        auto *startVisit = BlocProvider::provide(home, new PCStartVisitBloc);
        auto *selection = BlocProvider::provide(home, new BetweenListAndRecordBloc);
        // Tab 1 and a selection are set beforehand, so that the later checks for tab 0 and no
        // selection see a real change.
        homeBloc->add(HomeScreenPcBloc::ChangeTab{1});
        selection->add(BetweenListAndRecordEvent{AppointmentDetails()});
        auto *layout = new QVBoxLayout(home);
        auto *panel = new AppointmentCreationScreen(fixture->apiServices(), fixture->local(), 800.0, home);
        layout->addWidget(panel);
        // The home screen drops the panel when the tab changes.
        QObject::connect(homeBloc, &BlocBase::stateChanged, panel, [homeBloc, panel] {
            if (homeBloc->tab() == 0)
                panel->deleteLater();
        });
        home->resize(1366, 768);
        home->show();

        panel->backButton()->click();
        QWidget *dialog = nav()->topWidget();
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 QStringLiteral("Are you sure you want to go back?\n Any unsaved data may be lost"));
        // Declining in the dialog must leave the tab, and with it the panel, untouched.
        dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        QCOMPARE(homeBloc->tab(), 1);

        // The second round uses the other button; both lead to the same question.
        panel->cancelButton()->click();
        dialog = nav()->topWidget();
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->text(),
                 QStringLiteral("Yes, go back"));
        dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        QCOMPARE(homeBloc->tab(), 0);
        QVERIFY(startVisit->stateIs<PCStartVisitBloc::StartVisitInitial>());
        QVERIFY(!selection->selection());
        // Only the dialog was opened and closed. The page underneath stays, since the panel goes
        // back by changing the tab.
        QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/visit_list")});
        // This widget has no parent, so the test has to delete it. The panel and its deletion
        // still pending go with it.
        delete home;
    }

    // Esc does what Cancel does; with the name's suggestions shown it puts them away first.
    void escAsksAsCancelDoes_data() {
        QTest::addColumn<bool>("suggesting");
        QTest::newRow("in the name") << false;
        QTest::newRow("with suggestions shown") << true;
    }
    void escAsksAsCancelDoes() {
        QFETCH(bool, suggesting);
        // Without suggestions the search answers with no rows, so no list can open and take the
        // first Esc.
        scriptSearch(suggesting
                         ? R"([{"patient_id":"5","mrn":"M5","patientname":"Ann Lee","gender":"female"}])"
                         : "[]");
        open();
        QLineEdit *name = screen->nameField()->lineEdit();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(name));
        if (suggesting) {
            typeName(QStringLiteral("an"));
            QTRY_VERIFY(screen->suggestionsShown());
            // The first Esc only closes the list: no dialog has opened, and the key has not
            // travelled on to the form.
            QTest::keyClick(name, Qt::Key_Escape);
            QVERIFY(!screen->suggestionsShown());
            QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/create_appointment")});
        }
        QTest::keyClick(name, Qt::Key_Escape);
        // The form at the bottom with the question as an overlay above it. An overlay has to be on
        // top, not a second page.
        QTRY_VERIFY(nav()->depth() == 2 && nav()->isOverlay(1));
        QCOMPARE(nav()->topWidget()->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 QStringLiteral("Are you sure you want to go back?\n Any unsaved data may be lost"));
        nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/create_appointment")});
    }

    void cancelUnderTheRouteGoesHome() {
        open();
        // The same question as in the panel, but here agreeing leads to "/home", and leaving the
        // form sends no visit.
        screen->cancel();
        nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/home")});
        QVERIFY(requestsFor("addDirectVisitMobile").isEmpty());
    }
};

// Makes the application object and runs the private slots as tests. The include after it is needed
// because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestAppointmentCreation)
#include "tst_appointment_creation.moc"
