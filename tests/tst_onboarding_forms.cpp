// The business pricing request and the in-app sign-up form against the fake server: the field
// rules of both forms, what is sent, what a refusal or a failure leaves on screen, the two code
// sheets and what closing one early tells the provider. With KLVR_SCREENSHOT_DIR set the forms and
// sheets are saved as pictures at 1366x768 and 1920x1080.

#include "base/account/user_info.h"
#include "services/common/local_datas.h"
#include "support/message_recorder.h"
#include "support/service_fixture.h"
#include "support/waits.h"
#include "views/account/expiry_timer.h"
#include "views/account/otp_verify.h"
#include "views/common/country_drop_down_widget.h"
#include "views/common/custom_web_view.h"
#include "views/common/input_filter.h"
#include "views/common/theme_datas.h"
#include "views/common/widgets.h"
#include "views/onboarding/custom_pricing_form.h"
#include "views/onboarding/onboarding_form_parts.h"
#include "views/onboarding/sign_up_screen_new.h"
#include "views/shell/app_routes.h"
#include "views/shell/navigator.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include <QtTest>

#include <map>
#include <memory>

using namespace test_support;

namespace {

// Action names as actionOf() reads them from a request. The scripted replies are stored under them
// and requestsFor() filters by them, so the spelling must match what the forms send: a mismatch
// gets the "not scripted" error reply and leaves the filtered list empty.
const QByteArray kPricing = "add_bussiness_subscription";
const QByteArray kSpecialities = "getMasterSpecialty";
const QByteArray kCreate = "directSignupProvider";
const QByteArray kEmailCheck = "signupProvEmailOTPVerify";
const QByteArray kMobileCheck = "signupProvMobileOTPVerify";
const QByteArray kEmailResend = "signUpProviderResendEmailOTPSend";
const QByteArray kMobileResend = "signUpProviderResendMobileOTPSend";
const QByteArray kAccepted = R"({"status":"success","message":"ok"})";
// The one code the fake server's handler accepts for both the e-mail and the mobile check; any
// other value, or a body without a code, gets "Invalid code".
const QString kGoodCode = QStringLiteral("12345");

// The id is optional because the tests also need a specialty that has a name and no id, which the
// pricing form must refuse to send.
Speciality speciality(const char *name, std::optional<qint64> id) {
    Speciality s;
    s.speciality_name = QString::fromUtf8(name);
    s.speciality_id = id;
    return s;
}

// A null receiver means the pending deletions of all objects in this thread. Widgets given up
// through deleteLater() would otherwise live on into the next test, since an ordinary
// processEvents() call need not carry such deletions out.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Types into the field, or pastes when asked, as the provider would.
void enter(QLineEdit *field, const QString &text, bool paste) {
    // The two ways in are kept apart because an input filter meets them differently: a paste
    // arrives as one string, while keyClicks sends one character at a time. Pasting overwrites the
    // clipboard. Empty text typed sends no key at all, so the field keeps what it held.
    field->setFocus();
    if (paste) {
        QApplication::clipboard()->setText(text);
        field->paste();
    } else {
        QTest::keyClicks(field, text);
    }
}

// Typing character by character, any script (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget *field, const QString &text) {
    // The key code is 0 and only the event's text carries the character, which is what a line edit
    // inserts. sendEvent() delivers at once, so the field is up to date on return. The loop goes
    // by UTF-16 unit, so a character outside the basic plane would arrive as two halves.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
    }
}

// Tests compare the dump() of this value with a literal string, so the order of the keys and the
// type of each value (2 against "2") are checked along with the content.
Json bodyOf(const RecordedRequest &request) {
    return Json::parse(request.body.toStdString());
}

// Watches a widget and the one it must stay inside: on every move or resize of either, notes
// whether the widget still lies wholly inside, so a moment drawn cut is caught, not only the
// state once the layouts have settled.
class InsideWatch : public QObject {
public:
    // Watching both widgets matters: the outer one shrinking can cut the inner one without the
    // inner one moving at all. Qt drops the filter by itself when the watcher is destroyed, so the
    // watcher may be a local of the test.
    InsideWatch(QWidget *child, QWidget *outer) : mChild(child), mOuter(outer) {
        child->installEventFilter(this);
        outer->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        // Either widget may be destroyed before the watcher, which leaves its pointer null and the
        // check skipped. By the time a move or resize event is delivered the widget already has
        // its new geometry, so what is measured here is the new state.
        if (mChild && mOuter && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
            // mapTo() needs the outer widget to be an ancestor of the child. The child's rectangle
            // is taken in the outer widget's coordinates, where the outer one starts at 0,0.
            const QRect placed(mChild->mapTo(mOuter, QPoint(0, 0)), mChild->size());
            // Touching edges count as inside. A child 136 wide at x 0 in an outer widget 136 wide
            // passes; with the outer one at 130 the note reads "0,0 136x40 in 130x40" for a height
            // of 40 in both.
            if (!mOuter->rect().contains(placed))
                mCuts << QStringLiteral("%1,%2 %3x%4 in %5x%6")
                             .arg(placed.x())
                             .arg(placed.y())
                             .arg(placed.width())
                             .arg(placed.height())
                             .arg(mOuter->width())
                             .arg(mOuter->height());
        }
        // The watcher only looks on; returning true would swallow the event and stop the layouts
        // it is meant to observe.
        return false;
    }
    QStringList cuts() const { return mCuts; }

private:
    // Guarded pointers, because the watcher owns neither widget and may outlive both.
    QPointer<QWidget> mChild;
    QPointer<QWidget> mOuter;
    QStringList mCuts;
};

} // namespace

// Runs each form in a real window against a fake server whose answers are scripted by action.
// init() sets default answers that let both forms succeed, and a test replaces one before it
// submits. The page is opened through the navigator, filled through its fields and submitted; then
// the recorded requests, the snack bars and banners, and the route stack are compared. The
// field-rule tests skip the window and reuse one page for all rows. Requests run asynchronously,
// so results are awaited with QTRY macros, and cleanup() waits for replies still on their way
// before the next row starts.
class TestOnboardingForms : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    // Null until showWindow() runs, which open() does on demand, so tests of the bare rules show
    // no window. nav(), top() and the dialog helpers dereference it and may be called only once it
    // exists.
    std::unique_ptr<MainWindow> window;
    // Collects the snack bars and banners of the current window. It is made with the window and
    // dropped before it in cleanup().
    std::unique_ptr<MessageRecorder> messages;
    // Read at the moment a request arrives, not when the handler is installed, so a test can
    // replace an entry at any time before it submits.
    std::map<QByteArray, ScriptedReply> replies;
    // This page and the sign-up one below it are created by the first row of their field-rule test
    // and shared by the later rows. They are built on the fixture's services, so cleanupTestCase()
    // must drop them before the fixture.
    std::unique_ptr<CustomPricingForm> pricingRulesPage;
    std::unique_ptr<SignUpScreenNew> signUpRulesPage;

    Navigator *nav() const { return window->navigator(); }
    // Null when the top widget is of another type. Tests use that both to prove a page has closed
    // and to prove it is still in front.
    template <typename T> T *top() const { return qobject_cast<T *>(nav()->topWidget()); }

    // Picks from the fixture's record, in the order it holds them, the requests with one action.
    // It returns a copy, so a result held by a test does not grow: code that waits for a request
    // has to call this again each time, as the QTRY macros do.
    QList<RecordedRequest> requestsFor(const QByteArray &action) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &request : fx->apiRequests())
            if (actionOf(request) == action)
                out.append(request);
        return out;
    }

    // Does nothing unless the picture folder is named in the environment, so ordinary runs write
    // no files. Pending events are processed first, so that a resize just made is laid out before
    // the window is grabbed. A failed save marks the test failed but returns only from this
    // helper; the calling test goes on.
    void shoot(const QString &name) {
        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QCoreApplication::processEvents();
        QVERIFY(window->grab().save(QDir(dir).filePath(name)));
    }

    // The size is set before the window is shown, so the first layout already happens at 1366x768.
    // The recorder is attached before anything can be displayed, so no early message is missed.
    void showWindow() {
        window = std::make_unique<MainWindow>();
        window->resize(1366, 768);
        messages = std::make_unique<MessageRecorder>(window.get());
        window->show();
    }

    // Opens the route over a plain page, as a screen of the application would.
    template <typename T> T *open(const QString &route) {
        // A window made beforehand is kept, which lets countryDropDownIsNotClipped() choose the
        // size the form opens at.
        if (!window)
            showWindow();
        // The plain page gives the form something to return to. Without it, closing the form would
        // leave nothing beneath, and signUpWaysOut() expects this very route at the end of the
        // stack after the back arrow.
        nav()->push(QStringLiteral("/about_screent"), QVariant(QStringLiteral("Upload")));
        ContextExtension::navigationPush(nav()->topWidget(), route);
        // Null if the route produced a page of another type. Callers check for that before using
        // the result.
        T *page = top<T>();
        if (page)
            page->show();
        return page;
    }

    // A sign-up form filled in validly, terms ticked, specialities loaded.
    SignUpScreenNew *filledSignUp() {
        // Returns null when the page did not open or its specialties did not load within five
        // seconds, so callers verify the pointer first. The individual tests then spoil one part
        // of the valid form, such as the terms box or the e-mail address.
        auto *page = open<SignUpScreenNew>(QStringLiteral("/sign_up_screen_new"));
        if (!page)
            return nullptr;
        QTest::keyClicks(page->nameField()->lineEdit(), QStringLiteral("Ada Lovelace"));
        QTest::keyClicks(page->mobileField()->lineEdit(), QStringLiteral("5550102030"));
        QTest::keyClicks(page->emailField()->lineEdit(), QStringLiteral("ada@example.org"));
        QTest::keyClicks(page->passwordField()->lineEdit(), QStringLiteral("S3cret!pw"));
        // The specialties come from a request sent after the page opens. The scripted reply has
        // three entries with Cardiology twice, so two names mean the load has arrived and been
        // reduced. Choosing an index earlier could hit an empty list.
        if (!QTest::qWaitFor([page] { return page->specialtyField()->values().size() == 2; }, 5000))
            return nullptr;
        // The second name is Dermatology, whose scripted id is 9; the body checked in
        // signUpBothCodesThenSignIn() depends on this choice.
        page->specialtyField()->comboBox()->setCurrentIndex(1);
        page->termsBox()->setChecked(true);
        return page;
    }

    // Gives the page's code sheet only while it lies inside the top widget. A sheet that exists
    // but is covered by a confirmation dialog, or is no longer on top, counts as absent, so
    // waiting on this result means waiting until the provider could really type into it.
    OTPVerify *sheetOn(SignUpScreenNew *page) const {
        OTPVerify *sheet = page ? page->codeSheet() : nullptr;
        return sheet && nav()->topWidget() && nav()->topWidget()->isAncestorOf(sheet) ? sheet : nullptr;
    }

    static void typeCode(OTPVerify *sheet, const QString &code) {
        // Clearing first matters for a second attempt: after a refused 99999 the field would
        // otherwise hold 9999912345.
        sheet->codeField()->clear();
        QTest::keyClicks(sheet->codeField(), code);
        sheet->verify();
    }

    // Looks only in the top widget, and yields null while no such button is there. That makes it
    // usable as a wait condition for a dialog to appear, and after that wait the result can be
    // clicked.
    QPushButton *dialogButton(const char *name) const {
        QWidget *dialog = nav()->topWidget();
        return dialog ? dialog->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    }
    // An empty string stands for no dialog or no title, so a comparison with the expected question
    // fails cleanly instead of dereferencing null.
    QString dialogTitle() const {
        QWidget *dialog = nav()->topWidget();
        auto *title = dialog ? dialog->findChild<QLabel *>(QStringLiteral("title")) : nullptr;
        return title ? title->text() : QString();
    }

private Q_SLOTS:
    void initTestCase() {
        // Flag pictures are asked of a port nobody listens on: nothing leaves the machine.
        qputenv("KLVR_FLAG_ORIGIN", "http://127.0.0.1:9");
        // Comes after the flag address is set in the environment, so that nothing built from here
        // on can read the variable too early.
        fx = std::make_unique<ServiceFixture>();
        Navigator::setRouteBuilder(&AppRoutes::generateRoute);
        ThemeDatas::apply(*qApp, true);
    }
    // The shared pages go first because they were built on the fixture's services. The
    // application-wide style sheet and the route builder are reset as well, since neither belongs
    // to the fixture and both would outlast it.
    void cleanupTestCase() {
        pricingRulesPage.reset();
        signUpRulesPage.reset();
        qApp->setStyleSheet(QString());
        Navigator::setRouteBuilder({});
        fx.reset();
    }
    void init() {
        // Runs before each data row, not only each test function. Checks such as exactly one
        // pricing request per row hold only because a row starts without the requests of the row
        // before.
        fx->resetSession();
        replies.clear();
        fx->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            const auto it = replies.find(actionOf(request));
            if (it == replies.end())
                return ScriptedReply::json(R"({"status":"error","message":"not scripted"})");
            return it->second;
        });
        replies[kPricing] = ScriptedReply::json(kAccepted);
        // Cardiology appears twice, with ids 7 and 8, so that a test sees whether the form offers
        // the name once. The ids come as strings here.
        replies[kSpecialities] = ScriptedReply::json(
            R"({"status":"success","data":[{"speciality_name":"Cardiology","speciality_id":"7"},)"
            R"({"speciality_name":"Dermatology","speciality_id":"9"},)"
            R"({"speciality_name":"Cardiology","speciality_id":"8"}]})");
        replies[kCreate] = ScriptedReply::json(kAccepted);
        replies[kEmailResend] = ScriptedReply::json(kAccepted);
        replies[kMobileResend] = ScriptedReply::json(kAccepted);
        // The code checks accept only the good code.
        fx->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            // The two code checks are answered by the code in the body, while the other actions
            // are looked up in the scripted replies. A script entry for either check would
            // therefore have no effect.
            const QByteArray action = actionOf(request);
            if (action == kEmailCheck || action == kMobileCheck) {
                // A body without the code field is read as an empty code and so refused, which
                // means a form that forgets to send the code cannot pass.
                const bool good = bodyOf(request).value("txtVerifyOTP", "") == kGoodCode.toStdString();
                return ScriptedReply::json(
                    good ? kAccepted : QByteArray(R"({"status":"error","message":"Invalid code"})"));
            }
            // An action nobody scripted is answered with an error, so an unplanned request cannot
            // pass for a success. The text "not scripted" points to the cause if it shows up in a
            // message.
            const auto it = replies.find(action);
            if (it == replies.end())
                return ScriptedReply::json(R"({"status":"error","message":"not scripted"})");
            return it->second;
        });
    }
    // The order counts: the recorder goes before the window it was made for, then the window, then
    // the widgets that are only waiting to be deleted. Last, replies still on their way are
    // awaited for up to ten seconds, so that none reaches the next row.
    void cleanup() {
        messages.reset();
        window.reset();
        flushDeletes();
        QTRY_VERIFY_WITH_TIMEOUT(repliesSettled(fx->dio().dio()), 10000);
    }

    // ---- shared pieces

    void keepOnlyDropsWhatItDoesNotKeep_data() {
        QTest::addColumn<bool>("digits");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursorAfter");
        QTest::addColumn<QString>("typed");
        QTest::newRow("digits: a formatted number") << true << "" << 0 << "+1 (555) 010-2030"
                                                    << "15550102030" << 11 << "15550102030";
        // The kept part goes in at the cursor: "1299" with the cursor at 2 and "3-4" pasted
        // becomes 12, 34, 99, and the cursor ends at 4, behind what was inserted. The last column
        // is 34 because typing starts again from an empty field.
        QTest::newRow("digits: into the middle") << true << "1299" << 2 << "3-4"
                                                 << "123499" << 4 << "34";
        // When nothing of the paste survives, neither the text nor the cursor may move.
        QTest::newRow("digits: nothing to keep") << true << "12" << 2 << "abc"
                                                 << "12" << 2 << "";
        // These are Arabic-Indic digits. They are digits to Unicode, and QChar::isDigit() accepts
        // them, yet the filter must drop them and keep 0 to 9.
        QTest::newRow("digits: other scripts' digits") << true << "" << 0 << "\u0661\u0662"
                                                       << "" << 0 << "";
        QTest::newRow("name: digits out") << false << "" << 0 << "J0hn 2Smith"
                                          << "Jhn Smith" << 9 << "Jhn Smith";
        // Non-ASCII letters and the space must pass. The text has 11 characters, so the cursor
        // ends at 11, and nothing is lost on either path.
        QTest::newRow("name: letters of any alphabet stay")
            << false << "" << 0 << "Zo\u00EB \u00D8deg\u00E5rd"
            << "Zo\u00EB \u00D8deg\u00E5rd" << 11 << "Zo\u00EB \u00D8deg\u00E5rd";
    }
    void keepOnlyDropsWhatItDoesNotKeep() {
        QFETCH(bool, digits);
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        QFETCH(int, cursorAfter);
        QFETCH(QString, typed);
        QLineEdit field;
        if (digits)
            input_filter::digitsOnly(&field);
        else
            input_filter::noDigits(&field);
        // The starting text holds only characters the chosen filter keeps, so what the test
        // measures is the paste alone.
        field.setText(before);
        field.setCursorPosition(cursor);
        QApplication::clipboard()->setText(pasted);
        field.paste();
        QCOMPARE(field.text(), after);
        QCOMPARE(field.cursorPosition(), cursorAfter);
        // Typing goes through the same filter.
        field.clear();
        // typeText() is used here because two rows hold characters that QTest::keyClicks() cannot
        // send.
        typeText(&field, pasted);
        QCOMPARE(field.text(), typed);
    }

    // When a name repeats, the first id wins: Cardiology is listed with 7 and later 8 and yields
    // "7", turned from a number into a string. A name with no id and a name not in the list both
    // give nullopt, so the caller cannot tell these two apart.
    void specialtyNamesOnceWithTheFirstId() {
        const QList<Speciality> list = {speciality("Cardiology", 7), speciality("Dermatology", std::nullopt),
                                        speciality("Cardiology", 8), speciality("Oncology", 3)};
        QCOMPARE(onboarding_form::distinctNames(list),
                 (QStringList{"Cardiology", "Dermatology", "Oncology"}));
        QCOMPARE(onboarding_form::specialityIdFor(list, QStringLiteral("Cardiology")),
                 std::optional<QString>("7"));
        QCOMPARE(onboarding_form::specialityIdFor(list, QStringLiteral("Dermatology")), std::nullopt);
        QCOMPARE(onboarding_form::specialityIdFor(list, QStringLiteral("Unknown")), std::nullopt);
    }

    // ---- custom pricing

    void pricingFieldRules_data() {
        // An empty message stands for an accepted input. The messages are compared letter by
        // letter, so the trailing space in the empty-number text and the line break before
        // "digits" are part of the expected result.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        const QString g = QStringLiteral("groupName");
        const QString m = QStringLiteral("mobile");
        const QString a50(50, QLatin1Char('a'));
        QTest::newRow("group: empty") << g << "" << false << ""
                                      << "Group/Practice Name is required.";
        QTest::newRow("group: one letter") << g << "A" << false << "A"
                                           << "Group/Practice Name must contain atleast 2 letters";
        QTest::newRow("group: two letters") << g << "AB" << false << "AB"
                                            << "";
        // The upper limit is inclusive: 50 characters pass and 51 do not. The field itself does
        // not cut the text, so the shown column still has all 51 and the rule is what refuses
        // them.
        QTest::newRow("group: 50 characters") << g << a50 << true << a50 << "";
        QTest::newRow("group: 51 characters") << g << a50 + "b" << true << a50 + "b"
                                              << "Group/Practice Name must be under 50 characters";
        QTest::newRow("group: special character") << g << "Smith & Co" << false << "Smith & Co"
                                                  << "Enter a valid Group/Practice Name";
        QTest::newRow("mobile: empty") << m << "" << false << ""
                                       << "Mobile Number can't be empty ";
        // The letters fall out while typing, leaving 5550102, which has seven digits and so just
        // meets the minimum. The rule sees the filtered text, not the keys pressed.
        QTest::newRow("mobile: letters typed are dropped") << m << "55a5b0102" << false << "5550102"
                                                           << "";
        QTest::newRow("mobile: formatted paste keeps the digits")
            << m << "+1 (555) 010-2030" << true << "15550102030"
            << "";
        QTest::newRow("mobile: six digits") << m << "555010" << false << "555010"
                                            << "Phone number must be above 6\n digits";
        // Seven digits is the lowest accepted length and six is refused; at the other end fifteen
        // pass and sixteen do not.
        QTest::newRow("mobile: seven digits") << m << "5550101" << false << "5550101"
                                              << "";
        QTest::newRow("mobile: fifteen digits") << m << "123456789012345" << true << "123456789012345"
                                                << "";
        QTest::newRow("mobile: sixteen digits") << m << "1234567890123456" << true << "1234567890123456"
                                                << "Phone number must be under 15\n digits";
    }
    void pricingFieldRules() {
        QFETCH(QString, field);
        QFETCH(QString, input);
        QFETCH(bool, paste);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        // The rules need no window: one page of its own serves every row.
        if (!pricingRulesPage)
            pricingRulesPage = std::make_unique<CustomPricingForm>(fx->apiServices(), fx->local());
        CustomPricingForm *page = pricingRulesPage.get();
        // The page is shared between rows, so both fields are emptied first. Otherwise the input
        // of the last row would stand in front of this one's.
        page->groupNameField()->lineEdit()->clear();
        page->mobileField()->lineEdit()->clear();
        DecoratedTextField *target =
            field == QLatin1String("mobile") ? page->mobileField() : page->groupNameField();
        enter(target->lineEdit(), input, paste);
        QCOMPARE(target->text(), shown);
        // validate() has to run before errorText() is read: the page may still carry the message
        // of an earlier row, and the check is meant for the message of this input.
        QCOMPARE(target->validate(), message.isEmpty());
        QCOMPARE(target->errorText().value_or(QString()), message);
    }

    // The two typed fields are valid, so the missing choices alone stop the request. Both messages
    // must appear after one press, which shows that the form does not stop at the first unanswered
    // field.
    void pricingNothingChosenSendsNothing() {
        fx->local().specialities = {speciality("Cardiology", 7)};
        auto *page = open<CustomPricingForm>(QStringLiteral("/contact_us_screen"));
        QVERIFY(page);
        QTest::keyClicks(page->groupNameField()->lineEdit(), QStringLiteral("Bright Clinic"));
        QTest::keyClicks(page->mobileField()->lineEdit(), QStringLiteral("5550102030"));
        QTest::mouseClick(page->submitButton()->button(), Qt::LeftButton);
        QCOMPARE(page->providersField()->errorText(),
                 std::optional<QString>("Please select Number of Providers"));
        QCOMPARE(page->specialtyField()->errorText(), std::optional<QString>("Please select Specialty"));
        // A choice answers its own rule at once.
        page->providersField()->comboBox()->setCurrentIndex(0);
        QCOMPARE(page->providersField()->errorText(), std::nullopt);
        // There is no event to wait for when nothing should happen. The short pause runs the event
        // loop so that a request wrongly started would reach the server before the list is
        // checked.
        QTest::qWait(20);
        QVERIFY(requestsFor(kPricing).isEmpty());
        QCOMPARE(top<CustomPricingForm>(), page);
        shoot(QStringLiteral("pricing_messages_1366x768.png"));
    }

    void pricingSpecialtyWithoutIdSaysSo() {
        // The name is listed and can be chosen, but there is no id to send for it. The message is
        // checked straight after submit(), so the refusal has to happen within that call and not
        // after a reply.
        fx->local().specialities = {speciality("Cardiology", std::nullopt)};
        auto *page = open<CustomPricingForm>(QStringLiteral("/contact_us_screen"));
        QVERIFY(page);
        page->providersField()->comboBox()->setCurrentIndex(0);
        page->specialtyField()->comboBox()->setCurrentIndex(0);
        QTest::keyClicks(page->groupNameField()->lineEdit(), QStringLiteral("Bright Clinic"));
        QTest::keyClicks(page->mobileField()->lineEdit(), QStringLiteral("5550102030"));
        page->submit();
        QCOMPARE(messages->snacks, QStringList{"This specialty cannot be requested. Please choose another."});
        QTest::qWait(20);
        QVERIFY(requestsFor(kPricing).isEmpty());
        QCOMPARE(top<CustomPricingForm>(), page);
    }

    void pricingOpensWithTheProfile() {
        // The profile and the specialties are put in place before the page opens, because the form
        // takes its starting values from them. The number and the +44 code differ from the form's
        // usual +1, so a default cannot be mistaken for the profile's value.
        fx->local().userInfo.emplace();
        fx->local().userInfo->provider_name = QStringLiteral("Dr Ada Lovelace");
        fx->local().userInfo->mobile = QStringLiteral("2025550143");
        fx->local().userInfo->country_code = QStringLiteral("+44");
        fx->local().specialities = {speciality("Cardiology", 7), speciality("Dermatology", 9),
                                    speciality("Cardiology", 8)};
        auto *page = open<CustomPricingForm>(QStringLiteral("/contact_us_screen"));
        QVERIFY(page);
        QCOMPARE(page->groupNameField()->text(), QStringLiteral("Dr Ada Lovelace"));
        QCOMPARE(page->mobileField()->text(), QStringLiteral("2025550143"));
        QCOMPARE(page->countryCode(), QStringLiteral("+44"));
        QCOMPARE(page->countryDropDown()->value(), std::optional<QString>("+44"));
        QCOMPARE(page->providersField()->values(), CustomPricingForm::providerCounts());
        QCOMPARE(page->specialtyField()->values(), (QStringList{"Cardiology", "Dermatology"}));
        QCOMPARE(page->providersField()->value(), std::nullopt);
        // What the provider changes stays when the page is drawn again.
        page->groupNameField()->lineEdit()->clear();
        // findText() gives -1 if the code is not in the list, in which case the country would not
        // become +91 and the comparison below would fail.
        page->countryDropDown()->choose(page->countryDropDown()->comboBox()->findText(QStringLiteral("+91")));
        // The style change stands in for the page being drawn again. The name was emptied on
        // purpose: a form that refilled blank fields from the profile would bring "Dr Ada
        // Lovelace" back here.
        QEvent change(QEvent::StyleChange);
        QCoreApplication::sendEvent(page, &change);
        QCOMPARE(page->groupNameField()->text(), QString());
        QCOMPARE(page->countryCode(), QStringLiteral("+91"));
        for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
            window->resize(size);
            QVERIFY(page->backButton()->isVisible());
            shoot(QStringLiteral("pricing_form_%1x%2.png").arg(size.width()).arg(size.height()));
        }
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        QTRY_VERIFY(!top<CustomPricingForm>());
    }

    // The dial-code drop-down of both forms is drawn whole at either window size, whichever size
    // the window had when the form opened: inside its own widget, its row and the window.
    void countryDropDownIsNotClipped_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QSize>("opened");
        QTest::addColumn<QSize>("shown");
        const QSize small(1366, 768), large(1920, 1080);
        // Two routes with four size pairs give eight rows. The pairs with different sizes matter
        // most, since there the widths worked out at opening have to be replaced.
        for (const char *route : {"/contact_us_screen", "/sign_up_screen_new"}) {
            for (const auto &[from, to] : {std::pair{small, small}, std::pair{small, large},
                                           std::pair{large, large}, std::pair{large, small}}) {
                QTest::addRow("%s %dx%d to %dx%d", route, from.width(), from.height(), to.width(),
                              to.height())
                    << QString::fromLatin1(route) << from << to;
            }
        }
    }
    void countryDropDownIsNotClipped() {
        QFETCH(QString, route);
        QFETCH(QSize, opened);
        QFETCH(QSize, shown);
        // The window is made here and resized before open(), so that the form is first laid out at
        // the size under test and not at the default 1366x768.
        showWindow();
        window->resize(opened);
        CountryDropDownWidget *dropDown = nullptr;
        if (route == QLatin1String("/contact_us_screen")) {
            auto *page = open<CustomPricingForm>(route);
            QVERIFY(page);
            dropDown = page->countryDropDown();
        } else {
            auto *page = open<SignUpScreenNew>(route);
            QVERIFY(page);
            dropDown = page->countryDropDown();
        }
        QVERIFY(dropDown);
        QComboBox *combo = dropDown->comboBox();
        // Installed before the resize so that it sees each step the layouts take. The checks after
        // the waits cover only the final state; a drop-down cut for a moment during the change
        // shows up only in this record.
        const InsideWatch watch(combo, dropDown);
        window->resize(shown);
        // A tenth of the window wide, drawn without a cut.
        QTRY_COMPARE(combo->width(), shown.width() / 10);
        // The visible region is clipped by the ancestors, so its bounds equal the full rectangle
        // only if no parent cuts the drop-down. The width awaited just above is a whole-number
        // division: 136 for a window of 1366 and 192 for one of 1920.
        QTRY_COMPARE(combo->visibleRegion().boundingRect(), combo->rect());
        const auto inside = [](QWidget *child, QWidget *outer) {
            return outer->rect().contains(QRect(child->mapTo(outer, QPoint(0, 0)), child->size()));
        };
        // Three nested checks, since a drop-down can fit the window and still stick out of its own
        // widget, or the widget out of its row.
        QVERIFY(inside(combo, dropDown));
        QVERIFY(inside(dropDown, dropDown->parentWidget()));
        QVERIFY(inside(combo, window.get()));
        QVERIFY2(watch.cuts().isEmpty(), qPrintable(watch.cuts().join(QStringLiteral("; "))));
        // The leading slash of the route is cut off, as it would otherwise act as a folder
        // separator in the file name.
        shoot(
            QStringLiteral("country_%1_%2x%3.png").arg(route.mid(1)).arg(shown.width()).arg(shown.height()));
    }

    void pricingOutcome_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("closes");
        QTest::newRow("accepted") << ScriptedReply::json(kAccepted) << true;
        // The HTTP status 201 is a success, yet the body says error, and the form must go by the
        // body. The next two rows cover a failing HTTP status and a connection closed in the
        // middle of the answer; all three have to end alike for the provider.
        QTest::newRow("refused") << ScriptedReply::json(R"({"status":"error","message":"No"})", 201) << false;
        QTest::newRow("server error") << ScriptedReply::json(R"({"status":"error"})", 500) << false;
        QTest::newRow("no answer") << ScriptedReply::broken(ScriptedReply::Failure::CloseMidBody) << false;
    }
    void pricingOutcome() {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, closes);
        // The delay keeps the request under way long enough to observe the sending state and to
        // press a second time. With an immediate reply those checks would race with the answer.
        replies[kPricing] = reply.delayed(std::chrono::milliseconds(200));
        // Dermatology is here with ids 9 and 4. The second entry of the reduced list is
        // Dermatology, and the body below must carry "9", the id of its first appearance.
        fx->local().specialities = {speciality("Cardiology", 7), speciality("Dermatology", 9),
                                    speciality("Dermatology", 4)};
        auto *page = open<CustomPricingForm>(QStringLiteral("/contact_us_screen"));
        QVERIFY(page);
        // An accepted request closes and destroys the page, so the wait below goes through this
        // guarded pointer. The plain pointer is used again only in the branch where the page
        // stays.
        const QPointer<CustomPricingForm> guard(page);
        page->providersField()->comboBox()->setCurrentIndex(3);
        page->specialtyField()->comboBox()->setCurrentIndex(1);
        QTest::keyClicks(page->groupNameField()->lineEdit(), QStringLiteral("Bright Clinic"));
        QTest::keyClicks(page->mobileField()->lineEdit(), QStringLiteral("5550102030"));
        page->submit();
        QVERIFY(page->isSending());
        QVERIFY(!page->submitButton()->button()->isEnabled());
        // A second press while the first request runs sends nothing more.
        page->submit();
        // Either outcome ends the wait: the page is gone, or it is still there and no longer
        // sending. Testing only the second would dereference a destroyed page in the accepted row.
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isSending(), 10000);
        QCOMPARE(requestsFor(kPricing).size(), 1);
        const Json body = bodyOf(requestsFor(kPricing).first());
        // Index 3 of the provider counts gives "5". The whole text is compared, so a renamed,
        // added or reordered key fails the test too.
        QCOMPARE(
            QString::fromStdString(body.dump()),
            QStringLiteral(R"({"numProviders":"5","groupName":"Bright Clinic","phoneNumber":"5550102030",)"
                           R"("countryCode":"+1","specialityText":"Dermatology","specialityId":"9"})"));
        if (closes) {
            QTRY_VERIFY(!top<CustomPricingForm>());
            QCOMPARE(messages->banners, (QStringList{"Thank you! Our team will contact you shortly."}));
            QVERIFY(messages->snacks.isEmpty());
        } else {
            // After a failure the page has to be ready for another try: what was typed and chosen
            // is still there and the button works again. No banner may appear, since it would
            // thank the provider for a request that was not accepted.
            QCOMPARE(top<CustomPricingForm>(), page);
            QCOMPARE(page->groupNameField()->text(), QStringLiteral("Bright Clinic"));
            QCOMPARE(page->specialtyField()->value(), std::optional<QString>("Dermatology"));
            QVERIFY(page->submitButton()->button()->isEnabled());
            QCOMPARE(messages->snacks, (QStringList{"Your request could not be sent. Please try again."}));
            QVERIFY(messages->banners.isEmpty());
        }
    }

    // ---- sign-up

    void signUpFieldRules_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        const QString n = QStringLiteral("name");
        const QString m = QStringLiteral("mobile");
        const QString e = QStringLiteral("email");
        const QString p = QStringLiteral("password");
        const QString a50(50, QLatin1Char('a'));
        QTest::newRow("name: empty") << n << "" << false << ""
                                     << "Doctor Name is required.";
        QTest::newRow("name: digits typed are dropped") << n << "Ad4a" << false << "Ada"
                                                        << "";
        QTest::newRow("name: digits pasted are dropped") << n << "J0hn 2Smith" << true << "Jhn Smith"
                                                         << "";
        // The lengths follow the same pattern as the group name: two letters at least, 50
        // characters at most, with only the wording of the message changed.
        QTest::newRow("name: one letter") << n << "A" << false << "A"
                                          << "Doctor Name must contain atleast 2 letters";
        QTest::newRow("name: 50 characters") << n << a50 << true << a50 << "";
        QTest::newRow("name: 51 characters") << n << a50 + "b" << true << a50 + "b"
                                             << "Doctor Name must be under 50 characters";
        QTest::newRow("name: special character") << n << "Ada <Lovelace>" << false << "Ada <Lovelace>"
                                                 << "Enter a valid Doctor Name";
        QTest::newRow("mobile: pasted with spaces") << m << "555 010 2030" << true << "5550102030"
                                                    << "";
        QTest::newRow("mobile: six digits") << m << "555010" << false << "555010"
                                            << "Phone number must be above 6\n digits";
        QTest::newRow("email: empty") << e << "" << false << ""
                                      << "Login ID cannot be empty";
        QTest::newRow("email: no domain") << e << "ada.example" << false << "ada.example"
                                          << "Please enter a valid email address";
        // The line break survives the paste, as the shown column states. A pattern ending in $
        // would accept it, because $ also matches just before a final line break, so the rule has
        // to be anchored at the true end.
        QTest::newRow("email: final line break") << e << "ada@example.org\n"
                                                 << true << "ada@example.org\n"
                                                 << "Please enter a valid email address";
        QTest::newRow("email: seven characters") << e << "a@b.com" << false << "a@b.com"
                                                 << "Login ID must contain 8 characters";
        QTest::newRow("email: valid") << e << "ada@example.org" << false << "ada@example.org"
                                      << "";
        QTest::newRow("password: empty") << p << "" << false << ""
                                         << "Password can't be empty";
        QTest::newRow("password: a blank") << p << "pass word" << false << "pass word"
                                           << "Password can't contain spaces";
        // A single character is enough. The password rules covered here are that it is not empty
        // and holds no blank.
        QTest::newRow("password: anything else") << p << "x" << false << "x"
                                                 << "";
    }
    void signUpFieldRules() {
        QFETCH(QString, field);
        QFETCH(QString, input);
        QFETCH(bool, paste);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        if (!signUpRulesPage)
            signUpRulesPage = std::make_unique<SignUpScreenNew>(fx->apiServices(), fx->local());
        SignUpScreenNew *page = signUpRulesPage.get();
        // All four fields are emptied because the page is shared by the rows and each row fills a
        // different one.
        for (DecoratedTextField *each :
             {page->nameField(), page->mobileField(), page->emailField(), page->passwordField()})
            each->lineEdit()->clear();
        DecoratedTextField *target = field == QLatin1String("name")     ? page->nameField()
                                     : field == QLatin1String("mobile") ? page->mobileField()
                                     : field == QLatin1String("email")  ? page->emailField()
                                                                        : page->passwordField();
        enter(target->lineEdit(), input, paste);
        QCOMPARE(target->text(), shown);
        QCOMPARE(target->validate(), message.isEmpty());
        QCOMPARE(target->errorText().value_or(QString()), message);
    }

    void signUpOpensWithLoadedSpecialities() {
        // The session list already holds one of the names the load brings again.
        fx->local().specialities = {speciality("Cardiology", 7)};
        auto *page = open<SignUpScreenNew>(QStringLiteral("/sign_up_screen_new"));
        QVERIFY(page);
        QCOMPARE(page->selectedTitle(), std::optional<QString>("Dr"));
        QCOMPARE(page->titleField()->values(), SignUpScreenNew::titles());
        QCOMPARE(page->countryCode(), QStringLiteral("+1"));
        QCOMPARE(page->selectedSpecialty(), std::nullopt);
        QVERIFY(!page->termsAccepted());
        QVERIFY(page->passwordField()->lineEdit()->echoMode() == QLineEdit::Password);
        // The loaded list arrives after the page is shown, hence the wait. Cardiology is in the
        // session list and twice in the reply, and must still be offered once, followed by
        // Dermatology.
        QTRY_COMPARE(page->specialtyField()->values(), (QStringList{"Cardiology", "Dermatology"}));
        for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
            window->resize(size);
            QVERIFY(page->backButton()->isVisible());
            QVERIFY(page->createButton()->isVisible());
            shoot(QStringLiteral("sign_up_form_%1x%2.png").arg(size.width()).arg(size.height()));
        }
    }

    void signUpWaysOut_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariant>("arg");
        // Both links lead to the same route and differ only in the argument, so the route name
        // alone would not show that they had been mixed up. The two other rows leave the argument
        // empty, as it is not read for them.
        QTest::newRow("privacy policy") << "privacy"
                                        << "/web_view" << QVariant(true);
        QTest::newRow("terms of use") << "terms"
                                      << "/web_view" << QVariant(false);
        QTest::newRow("sign in") << "signIn"
                                 << "/about_screent" << QVariant();
        QTest::newRow("back arrow") << "back"
                                    << "/about_screent" << QVariant();
    }
    void signUpWaysOut() {
        QFETCH(QString, control);
        QFETCH(QString, route);
        auto *page = open<SignUpScreenNew>(QStringLiteral("/sign_up_screen_new"));
        QVERIFY(page);
        // The casts bring the differing button types to one base class, which the chained
        // conditional needs to have a single type. Any name not listed falls through to the back
        // button.
        QAbstractButton *button =
            control == QLatin1String("privacy")  ? static_cast<QAbstractButton *>(page->privacyLink())
            : control == QLatin1String("terms")  ? page->termsLink()
            : control == QLatin1String("signIn") ? static_cast<QAbstractButton *>(page->signInButton())
                                                 : page->backButton();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(nav()->routeNames().last(), route);
        // The flag is looked at only if a web view is in front; for the other two ways out the
        // route comparison above is the whole check.
        if (auto *view = top<CustomWebView>()) {
            QFETCH(QVariant, arg);
            QCOMPARE(view->isPrivacyPolicy, arg.toBool());
        }
    }

    void signUpRefusedBeforeSending_data() {
        QTest::addColumn<bool>("terms");
        QTest::addColumn<bool>("specialty");
        QTest::addColumn<bool>("validForm");
        QTest::addColumn<QString>("snack");
        // The rows fix the order of the checks: terms before specialty. With the specialty missing
        // and the form invalid, the snack bar speaks of the specialty while the e-mail field shows
        // its own message too, so the fields are checked even then. An invalid form by itself
        // brings no snack bar.
        QTest::newRow("terms unchecked") << false << true << true << "Accept Terms and Conditions !";
        QTest::newRow("no specialty, invalid form") << true << false << false << "Select the Specialty !";
        QTest::newRow("no specialty") << true << false << true << "Select the Specialty !";
        QTest::newRow("invalid form only") << true << true << false << "";
    }
    void signUpRefusedBeforeSending() {
        QFETCH(bool, terms);
        QFETCH(bool, specialty);
        QFETCH(bool, validForm);
        QFETCH(QString, snack);
        SignUpScreenNew *page = filledSignUp();
        QVERIFY(page);
        page->termsBox()->setChecked(terms);
        // filledSignUp() has already chosen a specialty, so the choice has to be taken back here.
        if (!specialty)
            page->specialtyField()->setValue(std::nullopt);
        if (!validForm)
            page->emailField()->setText(QStringLiteral("nope"));
        page->createAccount();
        // The field message must appear exactly in the rows with the bad address, whatever the
        // snack bar says.
        QCOMPARE(page->emailField()->errorText().has_value(), !validForm);
        QCOMPARE(messages->snacks, snack.isEmpty() ? QStringList() : QStringList{snack});
        QTest::qWait(20);
        QVERIFY(requestsFor(kCreate).isEmpty());
        QCOMPARE(top<SignUpScreenNew>(), page);
    }

    void signUpCreationRefused_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("snack");
        // The server's message contains tags on purpose. It must reach the snack bar unchanged and
        // be shown as plain text, which the end of the test checks on the label itself.
        QTest::newRow("refused with the server's message")
            << ScriptedReply::json(
                   R"({"status":"error","message":"<b>ada@example.org</b> is already registered"})")
            << "<b>ada@example.org</b> is already registered";
        QTest::newRow("no answer") << ScriptedReply::broken(ScriptedReply::Failure::CloseMidBody)
                                   << "The account could not be created. Check the connection and try again.";
    }
    void signUpCreationRefused() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, snack);
        replies[kCreate] = reply;
        SignUpScreenNew *page = filledSignUp();
        QVERIFY(page);
        page->createAccount();
        // The page has to be busy as soon as the call returns; the loader and the request are then
        // over when it is no longer busy, which is what the next line waits for.
        QVERIFY(page->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 10000);
        // The loader is gone, no sheet opened, the form is as it was.
        QCOMPARE(top<SignUpScreenNew>(), page);
        QVERIFY(!page->codeSheet());
        QCOMPARE(page->nameField()->text(), QStringLiteral("Ada Lovelace"));
        QCOMPARE(page->emailField()->text(), QStringLiteral("ada@example.org"));
        QCOMPARE(page->selectedSpecialty(), std::optional<QString>("Dermatology"));
        QVERIFY(page->termsAccepted());
        QCOMPARE(messages->snacks, QStringList{snack});
        // Server text is shown as it stands, never as markup.
        auto *label = window->findChild<QWidget *>(QStringLiteral("klvrSnack"));
        // The snack bar may already have disappeared after the wait, so its text format is checked
        // only if it is still there. The recorded text above is checked in either case.
        if (label)
            QCOMPARE(label->findChild<QLabel *>(QStringLiteral("message"))->textFormat(), Qt::PlainText);
        QVERIFY(requestsFor(kEmailCheck).isEmpty());
    }

    void signUpBothCodesThenSignIn() {
        SignUpScreenNew *page = filledSignUp();
        QVERIFY(page);
        const QPointer<SignUpScreenNew> guard(page);
        page->createAccount();
        QTRY_VERIFY_WITH_TIMEOUT(sheetOn(page), 10000);
        QCOMPARE(requestsFor(kCreate).size(), 1);
        // The account id is sent as the number 2 here and as the string "2" in the code check
        // below; the comparison by text keeps both forms fixed. The specialty id 9 belongs to the
        // second name of the loaded list.
        QCOMPARE(QString::fromStdString(bodyOf(requestsFor(kCreate).first()).dump()),
                 QStringLiteral(
                     R"({"accId":2,"txtProvEmail":"ada@example.org","txtProvPassword":"S3cret!pw",)"
                     R"("txtProvMobileCountryCode":"+1","txtProvMobileNo":"5550102030","txtProvTitle":"Dr",)"
                     R"("txtProvFName":"Ada Lovelace","txtProvSpecialtyId":"9",)"
                     R"("txtProvSpecialtyName":"Dermatology"})"));
        // The e-mail sheet stands over the loader, which stands over the form.
        OTPVerify *email = sheetOn(page);
        // Taken once the sheet is on top. The pointer is good only until the right code closes
        // this sheet, which is why the mobile sheet is fetched afresh later.
        QVERIFY(!email->isMobile);
        QCOMPARE(email->titleLabel()->text(), QStringLiteral("Enter Email OTP"));
        QCOMPARE(nav()->routeNames().mid(nav()->depth() - 3),
                 (QStringList{"/sign_up_screen_new", "loader", "code_sheet"}));
        QVERIFY(email->expiryTimer()->isRunning());
        QVERIFY(!email->expiryTimer()->showsChild());
        for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
            window->resize(size);
            shoot(QStringLiteral("sign_up_email_sheet_%1x%2.png").arg(size.width()).arg(size.height()));
        }
        window->resize(1366, 768);

        // A wrong code: the message, the sheet stays.
        typeCode(email, QStringLiteral("99999"));
        // The three waits follow the refused check to its end: request received, message shown,
        // button enabled again. Only then is the next code typed, so the second check cannot
        // overlap the first.
        QTRY_COMPARE(requestsFor(kEmailCheck).size(), 1);
        QTRY_COMPARE(messages->snacks, QStringList{"Invalid code"});
        QTRY_VERIFY(email->verifyButton()->isEnabled());
        QCOMPARE(sheetOn(page), email);
        // A wrong code must not move the sign-up forward: the page still waits for the e-mail
        // code.
        QCOMPARE(page->pending(), SignUpScreenNew::Pending::EmailCode);

        // The right one: the sheet and the loader close, the mobile sheet opens over the form.
        typeCode(email, kGoodCode);
        // Asking for the mobile sheet explicitly is necessary, as the e-mail sheet still on top
        // would satisfy the first half of the condition at once.
        QTRY_VERIFY_WITH_TIMEOUT(sheetOn(page) && sheetOn(page)->isMobile, 10000);
        // The last two routes show that the loader has gone: the mobile sheet lies directly on the
        // form, whereas the e-mail sheet had the loader between.
        QCOMPARE(nav()->routeNames().mid(nav()->depth() - 2),
                 (QStringList{"/sign_up_screen_new", "code_sheet"}));
        const Json emailBody = bodyOf(requestsFor(kEmailCheck).last());
        // "isFrom" is "Mobile" in the e-mail check as well as in the mobile one, so the field does
        // not tell them apart; the action name does.
        QCOMPARE(
            QString::fromStdString(emailBody.dump()),
            QStringLiteral(
                R"({"txtProvEmail":"ada@example.org","txtProvMobileCountryCode":"+1",)"
                R"("txtProvMobileNo":"5550102030","accId":"2","txtVerifyOTP":"12345","isFrom":"Mobile"})"));
        OTPVerify *mobile = sheetOn(page);
        QCOMPARE(mobile->titleLabel()->text(), QStringLiteral("Enter Mobile OTP"));
        shoot(QStringLiteral("sign_up_mobile_sheet_1366x768.png"));
        typeCode(mobile, kGoodCode);

        // Then the sign-in page, alone on the stack.
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);
        // The full list is compared, not just its end, so neither the form nor the plain page
        // under it may remain to go back to.
        QCOMPARE(nav()->routeNames(), QStringList{"/landing_screen"});
        QCOMPARE(requestsFor(kMobileCheck).size(), 1);
        const Json mobileBody = bodyOf(requestsFor(kMobileCheck).first());
        QCOMPARE(mobileBody.value("txtVerifyOTP", ""), std::string("12345"));
        QCOMPARE(mobileBody.value("isFrom", ""), std::string("Mobile"));
        // The mobile check also carries the account's details, such as the name, which the body of
        // the e-mail check does not contain.
        QCOMPARE(mobileBody.value("txtProvFName", ""), std::string("Ada Lovelace"));
        QVERIFY(messages->banners.contains(QStringLiteral("Your account is ready. Please sign in.")));
        // The password never reaches the log.
        QVERIFY(!fx->logText().contains(QStringLiteral("S3cret!pw")));
    }

    void signUpSheetClosedEarly_data() {
        QTest::addColumn<bool>("mobile");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("e-mail sheet, close button") << false << false;
        QTest::newRow("e-mail sheet, Esc") << false << true;
        QTest::newRow("mobile sheet, close button") << true << false;
    }
    void signUpSheetClosedEarly() {
        QFETCH(bool, mobile);
        QFETCH(bool, byEscape);
        const QByteArray resendAction = mobile ? kMobileResend : kEmailResend;
        const QString what = mobile ? QStringLiteral("mobile number") : QStringLiteral("e-mail address");
        SignUpScreenNew *page = filledSignUp();
        QVERIFY(page);
        page->createAccount();
        QTRY_VERIFY_WITH_TIMEOUT(sheetOn(page), 10000);
        // The mobile sheet can be reached only by way of a correct e-mail code, so that step is
        // taken first in the mobile row.
        if (mobile) {
            typeCode(sheetOn(page), kGoodCode);
            QTRY_VERIFY_WITH_TIMEOUT(sheetOn(page) && sheetOn(page)->isMobile, 10000);
        }
        // The top widget is looked up at each call because the sheet is closed twice in this test,
        // and the second one is a new sheet in a new holder. Esc is sent to the code field, where
        // the focus of a provider about to type would be.
        auto closeSheet = [this, page, byEscape] {
            QWidget *holder = nav()->topWidget();
            if (byEscape)
                QTest::keyClick(sheetOn(page)->codeField(), Qt::Key_Escape);
            else
                QTest::mouseClick(holder->findChild<QToolButton *>(QStringLiteral("closeSheet")),
                                  Qt::LeftButton);
        };

        // Closed once: the provider is told the account is half-made and offered a new code.
        closeSheet();
        QTRY_VERIFY(dialogButton("okButton"));
        QCOMPARE(dialogTitle(),
                 QStringLiteral("Your account is created, but your %1 is not confirmed yet.").arg(what));
        QCOMPARE(dialogButton("okButton")->text(), QStringLiteral("Resend Code"));
        QCOMPARE(dialogButton("cancelButton")->text(), QStringLiteral("Later"));
        shoot(QStringLiteral("sign_up_half_made_%1.png").arg(mobile ? "mobile" : "email"));
        QTest::mouseClick(dialogButton("okButton"), Qt::LeftButton);
        // The count proves that one press asked for one new code. The sheet that opens afterwards
        // must be of the same kind as the one closed, so the mobile row does not go back to the
        // e-mail step.
        QTRY_COMPARE(requestsFor(resendAction).size(), 1);
        QTRY_VERIFY(sheetOn(page) && sheetOn(page)->isMobile == mobile);

        // Closed again, "Later": the form stays, usable, and says what is left to do.
        closeSheet();
        QTRY_VERIFY(dialogButton("cancelButton"));
        QTest::mouseClick(dialogButton("cancelButton"), Qt::LeftButton);
        QTRY_COMPARE(top<SignUpScreenNew>(), page);
        QTRY_VERIFY(!page->isBusy());
        QVERIFY(messages->snacks.contains(QStringLiteral(
            "Your account is not confirmed yet. Press \"Create Account\" to get a new code.")));
        // The page has to remember which code is missing after "Later". The next press of "Create
        // Account" depends on it to choose between a new code and a new account.
        QCOMPARE(page->pending(),
                 mobile ? SignUpScreenNew::Pending::MobileCode : SignUpScreenNew::Pending::EmailCode);

        // "Create Account" again asks for a new code of the same account instead of making another.
        page->createAccount();
        QTRY_COMPARE(requestsFor(resendAction).size(), 2);
        QTRY_VERIFY(sheetOn(page) && sheetOn(page)->isMobile == mobile);
        // The account was created once at the start. The resend count has risen to two while this
        // one stays at one, which proves the second press did not create another account.
        QCOMPARE(requestsFor(kCreate).size(), 1);
        // From the e-mail sheet both codes are still to be given, from the mobile sheet only the
        // last. Either way the test ends on the sign-in page alone, so an interrupted sign-up can
        // be completed.
        if (!mobile) {
            typeCode(sheetOn(page), kGoodCode);
            QTRY_VERIFY_WITH_TIMEOUT(sheetOn(page) && sheetOn(page)->isMobile, 10000);
        }
        typeCode(sheetOn(page), kGoodCode);
        QTRY_COMPARE(nav()->routeNames(), QStringList{"/landing_screen"});
    }
};

// Creates the application object the widgets need and runs the private slots, calling each _data
// function first to get its rows. The class is declared in this source file, so its generated
// meta-object code has to be included after it.
QTEST_MAIN(TestOnboardingForms)
#include "tst_onboarding_forms.moc"
