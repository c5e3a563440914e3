// The forgotten-password screen and its state holder against the fake server: the steps from
// the e-mail address to the new password, refusals, the resend countdown, the return to the
// landing screen, and what never reaches the log.

#include "services/common/local_datas.h"
#include "state/account/forgot_password_bloc.h"
#include "support/fake_server.h"
#include "support/service_fixture.h"
#include "support/waits.h"
#include "views/account/expiry_timer.h"
#include "views/account/forgot_password_screen.h"
#include "views/account/landing_screen.h"
#include "views/common/extensions.h"
#include "views/common/widgets.h"
#include "views/shell/app_routes.h"
#include "views/shell/message_host.h"
#include "views/shell/navigator.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include <QtTest>

#include <map>
#include <memory>

using namespace test_support;
using FP = ForgotPasswordBloc;

namespace {

// The action names serve twice: as keys of the scripted replies and as the filter for recorded
// requests. Both sides compare them with actionOf(request).
const QByteArray kSend = "forgotPasswordOTPSend";
const QByteArray kVerify = "forgotPasswordOTPVerify";
const QByteArray kReset = "resetPasswordRequest";
const QByteArray kAccepted = R"({"status":"success","message":"ok"})";
const QString kEmail = QStringLiteral("ada@example.org");
// Five digits, the length the code field accepts; codeCheckedBeforeSending() shows four and six
// being refused.
const QString kCode = QStringLiteral("24680");
// The value has to pass the strength check of the screen, or the reset request is not sent. It is
// also searched for in the log, so it should be a text that does not turn up there by chance.
const QString kPassword = QStringLiteral("N3w!Passw0rd");

// The index of the state picks its name, so the table must keep the order of the alternatives in
// StateType: index 2 gives OTPSent. A new alternative needs an entry at the same position.
QString nameOf(const FP::StateType &state) {
    static const char *names[] = {
        "ForgotPasswordInitial", "LoadingState", "OTPSent", "OTPWrong", "OTPVerifed", "PasswordResetSuccess"};
    return QString::fromLatin1(names[state.index()]);
}

// With KLVR_SCREENSHOT_DIR set, keeps a picture of the window for a look by eye.
void saveShot(QWidget *widget, const QString &name) {
    const QString folder = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
    // An unset variable and an empty one read the same, so an ordinary run writes no files.
    if (folder.isEmpty())
        return;
    // Saving a picture does not create missing folders, so the path is made first.
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name));
}

// Runs pending deleteLater() calls at once. Without it an object that has been let go would still
// exist when a test checks that its QPointer is null.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What the screen showed right after one state was emitted.
struct Shot {
    QString state;
    // Guarded pointer: a shot may outlive the timer it saw, and then reads null here and does not
    // dangle.
    QPointer<ExpiryTimer> timer;
    QString countdown; // "-" without a countdown
    bool veil = false;
    bool action = false;
    bool success = false;
    QString snack;
};

} // namespace

// Drives the real screen in a real window and judges it by the shots taken at each state change.
// The service fixture lasts for the whole run, while window, scripted replies and shots are
// renewed for each test. open(), toCodeStep() and toPasswordStep() build on one another, so a test
// starts at the step it is about.
class TestForgotPassword : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<MainWindow> window;
    // Looked up when a request arrives, so a test may replace an entry at any time before the step
    // that uses it.
    std::map<QByteArray, ScriptedReply> replies;
    // Filled by the connection made in open(). The step helpers clear it at their end, so a test
    // sees only the states that follow.
    QList<Shot> shots;

    Navigator *nav() const { return window->navigator(); }
    // Null as soon as another screen is on top. Code that runs across a route change must keep its
    // own pointer.
    ForgotPasswordScreen *screen() const { return qobject_cast<ForgotPasswordScreen *>(nav()->topWidget()); }

    // Empty both when no snack bar is showing and when the one showing has no message label.
    QString snackText() const {
        SnackBarController *snack = MessageHost::of(window.get())->currentSnackBar();
        if (!snack || !snack->widget())
            return {};
        auto *label = snack->widget()->findChild<QLabel *>(QStringLiteral("message"));
        return label ? label->text() : QString();
    }

    // Keeps the order of arrival, so index 0 is the first request for the action.
    QList<RecordedRequest> requestsFor(const QByteArray &action) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &request : fx->apiRequests())
            if (actionOf(request) == action)
                out.append(request);
        return out;
    }

    QStringList stateNames() const {
        QStringList out;
        for (const Shot &shot : shots)
            out << shot.state;
        return out;
    }

    // Opens the screen over the landing screen, as "Forgot Password?" does, and watches its states.
    void open() {
        nav()->push(QStringLiteral("/landing_screen"));
        auto *landing = qobject_cast<LandingScreen *>(nav()->topWidget());
        // A failed check returns from open() only, not from the test that called it. Callers that
        // go on to use screen() ask currentTestFailed() first.
        QVERIFY(landing);
        ContextExtension::navigationPush(landing, QStringLiteral("/forgot_password_screen"));
        ForgotPasswordScreen *page = screen();
        QVERIFY(page);
        QVERIFY(page->isVisible());
        // Asking for the holder also creates it if nothing has done so yet, as
        // routeMakesAFreshHolderWhenAsked() shows.
        FP *bloc = BlocProvider::of<FP>(page);
        QVERIFY(bloc);
        // After the screen's own connection, so each shot sees the screen as it was drawn.
        connect(bloc, &BlocBase::stateChanged, bloc, [this, bloc, page] {
            // The holder is also the context object of this connection, so the lambda is not
            // called once the holder is gone.
            Shot shot;
            shot.state = nameOf(bloc->state());
            shot.timer = page->expiryTimer();
            shot.countdown = shot.timer ? shot.timer->text() : QStringLiteral("-");
            shot.veil = page->veil()->isVisible();
            shot.action = page->actionButton()->isVisible();
            // Success needs the box to be visible and to carry the right text. While the box is
            // hidden the label is not looked up.
            shot.success = page->successBox()->isVisible() &&
                           page->successBox()->findChild<QLabel *>(QStringLiteral("text"))->text() ==
                               QStringLiteral("Password Updated !");
            shot.snack = snackText();
            shots << shot;
        });
    }

    void click() { QTest::mouseClick(screen()->actionButton()->button(), Qt::LeftButton); }
    // Keys go straight to the line edit, so the window need not be active. They are added to the
    // text already there.
    static void type(DecoratedTextField *field, const QString &text) {
        QTest::keyClicks(field->lineEdit(), text);
    }

    // From the start to the state the code is asked in.
    void toCodeStep() {
        open();
        if (QTest::currentTestFailed())
            return;
        type(screen()->emailField(), kEmail);
        click();
        // The reply arrives through the event loop, so the comparison is repeated until both
        // states are in. Comparing the whole list also catches a state too many or in the wrong
        // order.
        QTRY_COMPARE(stateNames(), (QStringList{"LoadingState", "OTPSent"}));
        shots.clear();
    }
    void toPasswordStep() {
        toCodeStep();
        if (QTest::currentTestFailed())
            return;
        type(screen()->otpField(), kCode);
        click();
        QTRY_COMPARE(stateNames(), (QStringList{"LoadingState", "OTPVerifed"}));
        shots.clear();
    }

private Q_SLOTS:
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        // The navigator gets its pages from this builder, so it has to be set before a test pushes
        // a route.
        Navigator::setRouteBuilder(&AppRoutes::generateRoute);
    }
    void cleanupTestCase() {
        Navigator::setRouteBuilder({});
        fx.reset();
    }
    void init() {
        fx->resetSession();
        replies.clear();
        shots.clear();
        // Captures the test object and not a copy of the map, so changes a test makes to replies
        // take effect without a new handler.
        fx->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            const auto it = replies.find(actionOf(request));
            // An action nobody scripted is answered as a refusal with its own message, so a stray
            // request shows up in the snack text.
            if (it == replies.end())
                return ScriptedReply::json(R"({"status":"error","message":"not scripted"})");
            return it->second;
        });
        // By default each of the three steps succeeds, and a test replaces only the reply it wants
        // to go wrong.
        replies[kSend] = ScriptedReply::json(kAccepted);
        replies[kVerify] = ScriptedReply::json(kAccepted);
        replies[kReset] = ScriptedReply::json(kAccepted);
        window = std::make_unique<MainWindow>();
        window->show();
    }
    void cleanup() {
        // The window goes first and its pending deletions are run, so that no screen or holder
        // reacts to the replies waited for next. Settling them here keeps them out of the
        // following test.
        window.reset();
        flushDeletes();
        // Replies still on their way land while nothing waits for them.
        QTRY_VERIFY_WITH_TIMEOUT(test_support::repliesSettled(fx->dio().dio()), 10000);
    }

    void routeMakesAFreshHolderWhenAsked() {
        std::unique_ptr<QWidget> first(
            AppRoutes::generateRoute(QStringLiteral("/forgot_password_screen"), {}));
        std::unique_ptr<QWidget> second(
            AppRoutes::generateRoute(QStringLiteral("/forgot_password_screen"), {}));
        QVERIFY(qobject_cast<ForgotPasswordScreen *>(first.get()));
        // Building the route alone makes no holder; the first of() call does. Asking again returns
        // the same one, and two screens do not share theirs.
        QVERIFY(!first->findChild<FP *>());
        FP *a = BlocProvider::of<FP>(first.get());
        FP *b = BlocProvider::of<FP>(second.get());
        QVERIFY(a && b && a != b);
        QCOMPARE(BlocProvider::of<FP>(first.get()), a);
        QCOMPARE(nameOf(a->state()), QStringLiteral("ForgotPasswordInitial"));
        // Neither building the screen nor creating its holder may talk to the server.
        QVERIFY(fx->apiRequests().isEmpty());
    }

    void startsByAskingForTheAddress() {
        open();
        ForgotPasswordScreen *page = screen();
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 QStringLiteral("Forgot Password"));
        QVERIFY(!page->emailField()->lineEdit()->isReadOnly());
        QCOMPARE(page->emailField()->options.label, QStringLiteral("Email ID"));
        QCOMPARE(page->emailField()->lineEdit()->placeholderText(), QStringLiteral("Enter Email ID"));
        QVERIFY(!page->otpBox()->isOpen());
        QVERIFY(!page->passwordBox()->isOpen());
        QVERIFY(!page->expiryTimer());
        // The trailing space is part of the button text and must match.
        QCOMPARE(page->actionText(), QStringLiteral("Send Verification PIN "));
        QVERIFY(page->actionButton()->isVisible());
        QVERIFY(!page->successBox()->isVisible());
        QVERIFY(!page->veil()->isVisible());
        saveShot(window.get(), QStringLiteral("forgot_password_start.png"));
    }

    void invalidAddressSendsNothing_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "Login ID cannot be empty";
        QTest::newRow("no domain") << "ada.example"
                                   << "Please enter a valid email address";
        QTest::newRow("seven characters") << "a@b.com"
                                          << "Login ID must contain 8 characters";
    }
    void invalidAddressSendsNothing() {
        QFETCH(QString, email);
        QFETCH(QString, message);
        open();
        type(screen()->emailField(), email);
        click();
        // The message is set during the click itself, so no waiting is needed.
        QCOMPARE(screen()->emailField()->errorText(), std::optional<QString>(message));
        // Leaves the event loop a moment in which a request sent by mistake would show up. Without
        // it the two checks below would pass too early.
        QTest::qWait(20);
        QVERIFY(shots.isEmpty());
        QVERIFY(fx->apiRequests().isEmpty());
    }

    void wholeWayBackToTheLandingScreen() {
        open();
        ForgotPasswordScreen *page = screen();
        type(page->emailField(), kEmail);
        click();
        QTRY_COMPARE(stateNames(), (QStringList{"LoadingState", "OTPSent"}));
        // The first shot is the running request: veil up and no countdown. The second is the
        // answer: veil gone and the countdown at its full two minutes, with the leading space in
        // its text.
        QVERIFY(shots[0].veil);
        QCOMPARE(shots[0].countdown, QStringLiteral("-"));
        QVERIFY(!shots[1].veil);
        QCOMPARE(shots[1].countdown, QStringLiteral(" 2:00"));
        QVERIFY(page->emailField()->lineEdit()->isReadOnly());
        QVERIFY(page->otpBox()->isOpen());
        // The box counts as open at once, but its field may become visible later, so this check is
        // repeated.
        QTRY_VERIFY(page->otpField()->isVisible());
        QCOMPARE(page->actionText(), QStringLiteral("Submit Verification PIN "));
        saveShot(window.get(), QStringLiteral("forgot_password_code.png"));
        QCOMPARE(requestsFor(kSend).size(), 1);
        QVERIFY(requestsFor(kSend)[0].body.contains(R"("txtForGotEmail":"ada@example.org")"));

        shots.clear();
        type(page->otpField(), kCode);
        click();
        QTRY_COMPARE(stateNames(), (QStringList{"LoadingState", "OTPVerifed"}));
        // The countdown belongs to the code step and is gone once the code is accepted.
        QCOMPARE(shots[1].countdown, QStringLiteral("-"));
        QVERIFY(!page->otpBox()->isOpen());
        QVERIFY(page->passwordBox()->isOpen());
        QCOMPARE(page->actionText(), QStringLiteral("Update Pasword"));
        QTRY_VERIFY(page->confirmPasswordField()->isVisible());
        saveShot(window.get(), QStringLiteral("forgot_password_new_password.png"));
        QVERIFY(requestsFor(kVerify)[0].body.contains(R"("txtVerifyOTP":"24680")"));

        shots.clear();
        type(page->passwordField(), kPassword);
        type(page->confirmPasswordField(), kPassword);
        QVERIFY(page->passwordField()->lineEdit()->echoMode() == QLineEdit::Password);
        click();
        // The screen goes with the route once the landing screen is shown: only the shots are read.
        QPointer<ForgotPasswordScreen> gone = page;
        QTRY_COMPARE(stateNames(), (QStringList{"LoadingState", "PasswordResetSuccess"}));
        // While the request runs the button stays and the success box is hidden. With the result
        // the two swap.
        QVERIFY(shots[0].action && !shots[0].success);
        QVERIFY(!shots[1].action && shots[1].success);
        const QList<RecordedRequest> resets = requestsFor(kReset);
        QCOMPARE(resets.size(), 1);
        // Both fields are matched as one piece of JSON, which fixes their order and that nothing
        // stands between them.
        QVERIFY(resets[0].body.contains(R"("txtNewPass":"N3w!Passw0rd","txtConfirmPass":"N3w!Passw0rd")"));

        // After the pause, the landing screen alone.
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")});
        QVERIFY(qobject_cast<LandingScreen *>(nav()->topWidget()));
        // The shared current context must follow the navigator and not keep pointing at the screen
        // that was closed.
        QCOMPARE(fx->local().currentContext.data(), nav()->topWidget());
        // The closed screen is only marked for deletion until the event loop gets to it. Running
        // that now proves that screen and holder are really released.
        flushDeletes();
        QVERIFY(!gone);
        QVERIFY(!window->findChild<ForgotPasswordScreen *>());
        QVERIFY(!window->findChild<FP *>());

        // Neither the code nor the password reached the log.
        const QString log = fx->logText();
        QVERIFY2(!log.contains(kCode), qPrintable(log));
        QVERIFY2(!log.contains(kPassword), qPrintable(log));
    }

    // Esc in the address field backs out to the landing screen, as the arrow does.
    // Each step opens with the caret in the field it asks for, and Enter there sends the step: what
    // the provider types right away lands in the right field, without the mouse.
    void eachStepTakesTheKeysAndSendsOnEnter() {
        // Qt reports a focus widget only while one of the application's windows is active, so the
        // test waits for that before reading it.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        open();
        ForgotPasswordScreen *page = screen();
        QTRY_COMPARE(QApplication::focusWidget(), page->emailField()->lineEdit());
        QTest::keyClicks(QApplication::focusWidget(), kEmail);
        QCOMPARE(page->emailField()->text(), kEmail);
        // Return here and Enter from the keypad in the next step are different key codes, and both
        // must send the step.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(stateNames(), (QStringList{"LoadingState", "OTPSent"}));
        QCOMPARE(requestsFor(kSend).size(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), page->otpField()->lineEdit());
        QTest::keyClicks(QApplication::focusWidget(), kCode);
        QCOMPARE(page->otpField()->text(), kCode);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        // The shots are not cleared in this test, so the list holds the states of both steps.
        QTRY_COMPARE(stateNames(), (QStringList{"LoadingState", "OTPSent", "LoadingState", "OTPVerifed"}));
        QCOMPARE(requestsFor(kVerify).size(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), page->passwordField()->lineEdit());
        QTest::keyClicks(QApplication::focusWidget(), kPassword);
        QCOMPARE(page->passwordField()->text(), kPassword);
        type(page->confirmPasswordField(), kPassword);
        QTest::keyClick(page->confirmPasswordField()->lineEdit(), Qt::Key_Return);
        // The screen goes once the password is changed.
        QTRY_COMPARE(requestsFor(kReset).size(), 1);
    }

    void escapeBacksOut() {
        open();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        ForgotPasswordScreen *page = screen();
        // Focus is set by hand, so the test does not depend on where the screen puts the caret.
        page->emailField()->lineEdit()->setFocus();
        QTest::keyClick(page->emailField()->lineEdit(), Qt::Key_Escape);
        QTRY_COMPARE(nav()->routeNames().last(), QStringLiteral("/landing_screen"));
    }

    void refusedAddressAsksForItAgain() {
        // A refusal comes with HTTP status 200 and an error in the JSON, and its message is shown
        // to the user. A failed request, status 500, shows a general text instead.
        replies[kSend] = ScriptedReply::json(R"({"status":"error","message":"No such account"})");
        open();
        type(screen()->emailField(), kEmail);
        click();
        QTRY_COMPARE(stateNames(), (QStringList{"LoadingState", "ForgotPasswordInitial"}));
        QCOMPARE(shots[1].snack, QStringLiteral("No such account"));
        QVERIFY(!screen()->emailField()->lineEdit()->isReadOnly());
        QVERIFY(!screen()->expiryTimer());
        QCOMPARE(screen()->actionText(), QStringLiteral("Send Verification PIN "));
    }

    void refusedCodeKeepsTheScreenWithANewCountdown() {
        replies[kVerify] = ScriptedReply::json(R"({"status":"error","message":"Invalid OTP"})");
        toCodeStep();
        // Held by guarded pointer, which allows both the comparison with the later timer and the
        // check at the end that this one was deleted.
        QPointer<ExpiryTimer> first = screen()->expiryTimer();
        QVERIFY(first);
        type(screen()->otpField(), kCode);
        click();
        QTRY_COMPARE(stateNames(), (QStringList{"LoadingState", "OTPWrong", "OTPSent"}));
        // None while the request runs; a new one from 2:00 for the refusal, kept into OTPSent.
        QCOMPARE(shots[0].countdown, QStringLiteral("-"));
        QCOMPARE(shots[1].countdown, QStringLiteral(" 2:00"));
        // The new countdown must be another object, not the old one set back. OTPSent then keeps
        // it, so the user does not see it start twice.
        QVERIFY(shots[1].timer && shots[1].timer != first);
        QCOMPARE(shots[2].timer, shots[1].timer);
        QCOMPARE(shots[1].snack, QStringLiteral("Invalid OTP"));
        QCOMPARE(nav()->routeNames(),
                 (QStringList{QStringLiteral("/landing_screen"), QStringLiteral("/forgot_password_screen")}));
        QVERIFY(screen()->otpBox()->isOpen());
        // The refused code stays in the field, where it can be corrected without typing all of it
        // again.
        QCOMPARE(screen()->otpField()->text(), kCode);
        flushDeletes();
        QVERIFY(!first);
    }

    void resendGivesANewCountdown() {
        toCodeStep();
        QPointer<ExpiryTimer> first = screen()->expiryTimer();
        QTRY_VERIFY_WITH_TIMEOUT(first->showsChild(), 10000);
        // The child of the timer is the control that asks for a new code, so the click goes to it
        // and not to the action button.
        QTest::mouseClick(first->child, Qt::LeftButton);
        QTRY_COMPARE(stateNames(), (QStringList{"LoadingState", "OTPSent"}));
        // One request comes from toCodeStep() and one from the resend.
        QCOMPARE(requestsFor(kSend).size(), 2);
        QCOMPARE(shots[0].countdown, QStringLiteral("-"));
        QCOMPARE(shots[1].countdown, QStringLiteral(" 2:00"));
        QVERIFY(shots[1].timer != first);
        flushDeletes();
        QVERIFY(!first);
    }

    void refusedPasswordLeavesOnlyANewCode() {
        replies[kReset] = ScriptedReply::json(R"({"status":"error","message":"Password reused"})");
        toPasswordStep();
        type(screen()->passwordField(), kPassword);
        type(screen()->confirmPasswordField(), kPassword);
        click();
        // Here the holder stays in OTPWrong, whereas a refused code moves on to OTPSent.
        QTRY_COMPARE(stateNames(), (QStringList{"LoadingState", "OTPWrong"}));
        QCOMPARE(shots[1].countdown, QStringLiteral(" 2:00"));
        QCOMPARE(shots[1].snack, QStringLiteral("Password reused"));
        // The button does nothing here.
        const int sent = fx->apiRequests().size();
        // The request count is taken before this click and compared after a short wait, so a
        // request sent late is noticed too. The state must not move either.
        click();
        QTest::qWait(30);
        QCOMPARE(fx->apiRequests().size(), sent);
        QCOMPARE(nameOf(BlocProvider::of<FP>(screen())->state()), QStringLiteral("OTPWrong"));
    }

    void codeCheckedBeforeSending_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "OTP Needs to be filled";
        QTest::newRow("four digits") << "1234"
                                     << "Enter valid OTP !";
        // Five characters, so the length is right and the letter alone causes the refusal.
        QTest::newRow("not a number") << "12a45"
                                      << "Enter valid OTP !";
        QTest::newRow("six digits") << "123456"
                                    << "Enter valid OTP !";
    }
    void codeCheckedBeforeSending() {
        QFETCH(QString, code);
        QFETCH(QString, message);
        toCodeStep();
        type(screen()->otpField(), code);
        click();
        QCOMPARE(screen()->otpField()->errorText(), std::optional<QString>(message));
        QTest::qWait(20);
        QVERIFY(shots.isEmpty());
        QVERIFY(requestsFor(kVerify).isEmpty());
    }

    void passwordsCheckedBeforeSending_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("passwordMessage");
        QTest::addColumn<QString>("confirmationMessage");
        // An empty expected message means that the field shows no error. The first password is
        // valid, so the mismatch is reported at the confirmation only.
        QTest::newRow("mismatch") << kPassword << "N3w!Passw0rx"
                                  << ""
                                  << "Confirm Password mismatch";
        // The two entries match, so the strength rule decides, and its message appears under the
        // confirmation field.
        QTest::newRow("weak pair") << "abc"
                                   << "abc"
                                   << ""
                                   << "Password must be at least 8 characters long";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "Password can't be empty"
                                 << "Password cannot be empty";
    }
    void passwordsCheckedBeforeSending() {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, passwordMessage);
        QFETCH(QString, confirmationMessage);
        toPasswordStep();
        type(screen()->passwordField(), password);
        type(screen()->confirmPasswordField(), confirmation);
        click();
        // No error and an empty error text are treated alike, which lets the table use an empty
        // string for both.
        QCOMPARE(screen()->passwordField()->errorText().value_or(QString()), passwordMessage);
        QCOMPARE(screen()->confirmPasswordField()->errorText().value_or(QString()), confirmationMessage);
        QTest::qWait(20);
        QVERIFY(shots.isEmpty());
        QVERIFY(requestsFor(kReset).isEmpty());
    }

    void requestThatFailsOffersTheStepAgain_data() {
        QTest::addColumn<QByteArray>("failing");
        QTest::addColumn<QString>("backTo");
        QTest::newRow("send") << kSend << "ForgotPasswordInitial";
        QTest::newRow("verify") << kVerify << "OTPSent";
        // A failed reset returns to the password step. A refused one ends in OTPWrong, as
        // refusedPasswordLeavesOnlyANewCode() shows.
        QTest::newRow("reset") << kReset << "OTPVerifed";
    }
    void requestThatFailsOffersTheStepAgain() {
        QFETCH(QByteArray, failing);
        QFETCH(QString, backTo);
        // Only the action under test fails. The steps before it use other actions and still
        // succeed, so the helpers can lead up to it.
        replies[failing] = ScriptedReply::json(R"({"status":"error"})", 500);
        // Brings the screen to the step whose request fails and fills in its fields, so that the
        // one click below sends it.
        if (failing == kSend) {
            open();
            type(screen()->emailField(), kEmail);
        } else if (failing == kVerify) {
            toCodeStep();
            type(screen()->otpField(), kCode);
        } else {
            toPasswordStep();
            type(screen()->passwordField(), kPassword);
            type(screen()->confirmPasswordField(), kPassword);
        }
        click();
        QTRY_COMPARE(stateNames(), (QStringList{"LoadingState", backTo}));
        QVERIFY(!shots[1].veil);
        QCOMPARE(shots[1].snack, QStringLiteral("Something Went Wrong !"));
        // Depth 2 is the landing screen with this one on top: the failure must not close the
        // screen.
        QCOMPARE(nav()->depth(), 2);
        // The failure path is searched as well, since an error report could easily include the
        // request body.
        const QString log = fx->logText();
        QVERIFY2(!log.contains(kCode) && !log.contains(kPassword), qPrintable(log));
    }

    void backArrowLeavesWhileARequestRuns() {
        replies[kSend] = ScriptedReply::json(kAccepted).delayed(std::chrono::seconds(100));
        open();
        // Guarded, so the test can see the holder disappear together with its screen.
        QPointer<FP> bloc = BlocProvider::of<FP>(screen());
        type(screen()->emailField(), kEmail);
        click();
        // The loading state is emitted during the click, so it is already recorded here without
        // waiting.
        QCOMPARE(stateNames(), QStringList{QStringLiteral("LoadingState")});
        QVERIFY(screen()->veil()->isVisible());
        // The veil covers the screen while a request runs, but the way back must stay within
        // reach.
        QVERIFY(screen()->backButton()->isVisible());
        saveShot(window.get(), QStringLiteral("forgot_password_loading.png"));
        QTest::mouseClick(screen()->backButton(), Qt::LeftButton);
        QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")});
        flushDeletes();
        QVERIFY(!bloc);
        // The reply comes to a holder that is gone.
        QVERIFY(fx->api.waitForRequests(1));
        QTRY_VERIFY(test_support::repliesSettled(fx->dio().dio()));
        QCOMPARE(stateNames(), QStringList{QStringLiteral("LoadingState")});
    }
};

// The screens are widgets, so this test needs a full QApplication.
QTEST_MAIN(TestForgotPassword)
#include "tst_forgot_password.moc"
