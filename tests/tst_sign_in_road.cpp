// The road from start-up to the home screen: the splash's decision (landing screen, session load,
// app lock), the landing screen and its sign-in card, driven through the real route table, the
// navigator and the fake API server.

#include "base/common/delays.h"
#include "base/common/json_reader.h"
#include "services/account/biometrics.h"
#include "services/common/get_it_bindings.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/secrets.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "support/fake_server.h"
#include "support/home_stand_ins.h"
#include "support/service_fixture.h"
#include "views/account/landing_screen.h"
#include "views/account/local_auth_services.h"
#include "views/account/login_screen.h"
#include "views/common/theme_datas.h"
#include "views/common/widgets.h"
#include "views/shell/app_routes.h"
#include "views/shell/navigator.h"
#include "views/shell/splash_screen.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUrlQuery>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

using namespace test_support;

// Each test puts a token, a passcode and scripted server replies in place, enters a real main
// window at the splash route or the landing route, and acts through taps, keys and clicks. The
// outcome is read mainly from the navigator's route names, then from the store and the requests
// the fake server recorded. What is gone before a check could look, such as the loader, a passed
// route or a snack bar, is collected while it happens by a signal connection and an
// application-wide event filter. One service fixture lasts for the whole run, so init() clears the
// session, the stored passcode and token, the replies and the recordings before it builds a new
// window. Replies are looked up by action name on each request, so a test must script them before
// the step that sends the request.
Q_DECLARE_METATYPE(test_support::ScriptedReply)

namespace {

// Kept as a bare JSON object because it serves in two forms: wrapped in a list as the server's
// answer, and parsed alone as the user data already stored on the machine.
const QByteArray kProfileRow =
    R"({"provider_id":"41","title":"Dr.","email":"ada@example.org","mobile":"5550100","country_code":"+1","practice_name":"Heart & Co","f_name":"Ada","l_name":"Lovelace","provider_name":"Ada Lovelace","speciality":"7","specialty_name":"Cardiology","defprompt_id":"12","defprompt_name":"SOAP","isenable_patconsent":"yes","patconsent_content":"ok","provider_signature":null,"profileImagePath":"","is_google":false,"store_id":false,"plan_name":"Pro","zip":"62701"})";

// Splices the data in as raw text without quoting it, so it must already be a JSON value:
// success("[]") gives {"status":"success","data":[]}.
QByteArray success(const QByteArray &data) {
    return R"({"status":"success","data":)" + data + "}";
}

// Built from the row above when the program starts. Namespace-scope constants in one source file
// are initialised from top to bottom, so this line must stay below the row and the helper.
const QByteArray kProfile = success("[" + kProfileRow + "]");
const QByteArray kSpecialities = success(R"([{"speciality_name":"Cardiology","speciality_id":"7"}])");

const QString kLoadFailed = QStringLiteral("Could not load your profile. Please sign in again.");
// alertShown() compares this with the whole title, so the line break and the blank after it count.
const QString kForgotTitle =
    QStringLiteral("Forgot your passcode?\n Simply sign in again to create a new one");

// Runs timings at another scale for one test, then back to the suite's.
struct DelayScale {
    // The member initialiser runs before the constructor body, so the old scale is read before the
    // new one is set.
    double previous = delays::scale();
    explicit DelayScale(double factor) { delays::setScale(factor); }
    // A failed QVERIFY or QCOMPARE returns from the test at once; restoring in the destructor
    // keeps the changed speed from reaching the next test even then.
    ~DelayScale() { delays::setScale(previous); }
};

// Every snack bar message shown in the process, in order: at the suite's speed a snack bar is gone
// within milliseconds, so it is recorded as it appears.
class SnackRecorder : public QObject {
public:
    // Emptied by init(), so a test finds only messages shown since its own start.
    QStringList texts;

protected:
    // Installed on the application object, so it sees the events of widgets it has no pointer to.
    // The text is read at the Show event, which means a snack bar must have its message set before
    // it is shown to be recorded correctly.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("klvrSnack")) {
            if (auto *label = watched->findChild<QLabel *>(QStringLiteral("message")))
                texts.append(label->text());
        }
        // False lets the event go on to its receiver; true would swallow it, and the watched
        // widget would never handle it.
        return false;
    }
};

// Where the desktop was asked to go.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by its name, "open", through the meta-object system. It must
    // therefore remain a slot taking one QUrl, in a class with Q_OBJECT.
    void open(const QUrl &url) { opened.append(url); }
};

// The session load's later steps go to the same fake server, as at start-up.
void wireSessionLoad() {
    // A reference to the shared set of steps, so the assignments below change it for the whole
    // process until cleanupTestCase() puts a default set back. The lambdas capture nothing and
    // look up ApiServices when they run, so no pointer to it is kept here, and a coroutine that
    // resumes later needs nothing from its closure.
    get_it_bindings::SessionLoadSteps &steps = get_it_bindings::sessionLoadSteps();
    steps.dropDownCounts = [](QDateTime now) -> QCoro::Task<ApiResult<>> {
        co_return co_await get_it_bindings::getIt().get<ApiServices>().dropDownCounts(now);
    };
    steps.getTemplates = []() -> QCoro::Task<ApiResult<QList<TemplateModel>>> {
        co_return co_await get_it_bindings::getIt().get<ApiServices>().getTemplates();
    };
    steps.genralTemplates = []() -> QCoro::Task<ApiResult<QList<TemplateModel>>> {
        co_return co_await get_it_bindings::getIt().get<ApiServices>().genralTemplates();
    };
    steps.getPatientTypes = []() -> QCoro::Task<ApiResult<QStringList>> {
        co_return co_await get_it_bindings::getIt().get<ApiServices>().getPatientTypes();
    };
}

void flushDeletes() {
    // With a null receiver this delivers the waiting deleteLater() requests of the thread's
    // objects now, instead of leaving them until control returns to an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestSignInRoad : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    // Built in init() and dropped in cleanup(), so each test starts with an empty navigator; the
    // helpers below that go through nav() may be used only between the two.
    std::unique_ptr<MainWindow> window;
    // The server handler reads this at each request, so a reply changed in the middle of a test
    // applies from the next request on.
    std::map<QByteArray, ScriptedReply> replies;
    SnackRecorder snacks;
    // Every route name that stood on the stack during the test.
    std::set<QString> seenRoutes;

    Navigator *nav() const { return window->navigator(); }
    // Listed from the bottom of the stack to the top: the splash with the passcode over it reads
    // "/", "passcode".
    QStringList routes() const { return nav()->routeNames(); }
    // Null unless the passcode is the topmost route. The forgotten-passcode alert above it also
    // makes this null, so a test that needs the dialog beneath must keep the pointer it got
    // earlier.
    PasscodeDialog *dialog() const { return qobject_cast<PasscodeDialog *>(nav()->topWidget()); }
    LandingScreen *landing() const { return qobject_cast<LandingScreen *>(nav()->topWidget()); }
    // Null whenever another route covers the landing screen, the loader included.
    LoginScreen *card() const { return landing() ? landing()->loginCard() : nullptr; }

    // The last reply given for an action replaces the earlier one, which is how a test scripts a
    // different answer for a second try.
    void answer(const QByteArray &action, const ScriptedReply &reply) { replies[action] = reply; }
    void answer(const QByteArray &action, const QByteArray &json, int status = 200) {
        replies[action] = ScriptedReply::json(json, status);
    }
    // Returns copies, and an empty list when the action was never sent; a test that calls first()
    // on it must know that a request has arrived.
    QList<RecordedRequest> requestsFor(const QByteArray &action) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &request : fx->apiRequests())
            if (actionOf(request) == action)
                out.append(request);
        return out;
    }
    QList<QByteArray> actionsSent() const {
        QList<QByteArray> out;
        for (const RecordedRequest &request : fx->apiRequests())
            out.append(actionOf(request));
        return out;
    }

    // waitFor() runs an event loop until the coroutine has finished, so the token is stored before
    // the test's next line.
    void storeToken(const QString &token) { QCoro::waitFor(fx->hive().storeJwtToken(token)); }
    void storePin(const QString &pin) { QCoro::waitFor(fx->hive().storePin(pin)); }

    // A missing button gives null, which the tests use in both directions: to reach a button and
    // to prove that one is not offered.
    static QPushButton *button(QWidget *in, const QString &name) {
        return in ? in->findChild<QPushButton *>(name) : nullptr;
    }
    // Taps the code on the dialog's key pad.
    static void tap(PasscodeDialog *d, const QString &code) {
        // For "24" this clicks "digit2" and then "digit4". A QVERIFY that fails in here leaves
        // only this helper: the failure is recorded, but the calling test continues.
        for (QChar c : code) {
            QPushButton *key = button(d, QStringLiteral("digit") + c);
            QVERIFY(key);
            QTest::mouseClick(key, Qt::LeftButton);
        }
    }
    static bool waitCleared(PasscodeDialog *d) {
        // The code typed before is not gone at once after a wrong try, so the next one must wait
        // for an empty entry. The result is false if that takes longer than two seconds.
        return QTest::qWaitFor([d] { return d->enteredCount() == 0; }, 2000);
    }
    bool alertShown() const {
        QWidget *top = nav()->topWidget();
        auto *title = top ? top->findChild<QLabel *>(QStringLiteral("title")) : nullptr;
        // The cast rules out the passcode dialog itself, so only another widget on top that
        // carries the exact title counts as the alert.
        return title && !qobject_cast<PasscodeDialog *>(top) && title->text() == kForgotTitle;
    }

    // The whole window as the provider sees it, when screenshots are asked for.
    void saveShot(const QString &name) {
        // With the variable unset nothing is drawn or written and no events are processed, so no
        // test may rely on this call to move things along.
        const QString folder = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        // Handles pending layout and paint events first, so the picture shows the state the test
        // has just reached.
        QCoreApplication::processEvents();
        QDir().mkpath(folder);
        QVERIFY(window->grab().save(QDir(folder).filePath(name)));
    }

    // Shows the landing screen as the only route, as every way onto it does.
    LoginScreen *openLanding() {
        // Removes what stood on the stack before, including an earlier landing screen: a card
        // pointer from a previous call must not be used after a new one.
        nav()->pushRemoveUntil(QStringLiteral("/landing_screen"));
        return card();
    }
    void fillIn(LoginScreen *login, const QString &email, const QString &password) {
        // Sends key events to the line edit itself, so it works without the window being active.
        // An empty string types nothing, and a second call would add to the text already there.
        QTest::keyClicks(login->emailField()->lineEdit(), email);
        QTest::keyClicks(login->passwordField()->lineEdit(), password);
    }
    void scriptSignIn(const QByteArray &token) {
        // Scripts the accepted sign-in and the two later answers that need real content; the other
        // session requests get the handler's empty success. The token is pasted into JSON as it
        // is, so it must hold no quotes or backslashes.
        answer("chkUserWebLogin", success(R"({"jwt":")" + token + R"(","name":"Ada"})"));
        answer("getUserBasicInfo", kProfile);
        answer("getMasterSpecialty", kSpecialities);
    }

private Q_SLOTS:
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        get_it_bindings::getIt().registerSingleton(new LocalAuthServices);
        wireSessionLoad();
        Navigator::setRouteBuilder(AppRoutes::withHome(test_support::homeStandIns()));
        ThemeDatas::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()), true);
        // The recorder is a member of the test object and filters for the whole run; only its list
        // is cleared between tests.
        qApp->installEventFilter(&snacks);
    }
    void cleanupTestCase() {
        qApp->removeEventFilter(&snacks);
        // The lambdas ask for ApiServices when they run, so they are taken out before the fixture
        // goes away.
        get_it_bindings::sessionLoadSteps() = get_it_bindings::SessionLoadSteps();
        fx.reset();
    }

    void init() {
        // The stores are emptied before the window exists, so nothing in the new window can start
        // from the previous test's session, token or passcode.
        fx->resetSession();
        QCoro::waitFor(fx->hive().deletePin());
        QCoro::waitFor(fx->hive().deleteJwtToken());
        biometrics::setBackend({});
        replies.clear();
        snacks.texts.clear();
        seenRoutes.clear();
        // The network probe finds the public site up, so the profile is asked of the server.
        fx->site().setRule("/", ScriptedReply::withStatus(200));
        // Captures the test object and not a copy of the map, so later calls to answer() are seen
        // here.
        fx->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            const auto it = replies.find(actionOf(request));
            // An action without a script succeeds with an empty list. Tests therefore script only
            // the answers they are about, and the rest of the session load still passes.
            if (it == replies.end())
                return ScriptedReply::json(R"({"status":"success","data":[]})");
            return it->second;
        });
        window = std::make_unique<MainWindow>();
        // A new navigator comes with each window, so this is connected anew for each test. The
        // names pile up in a set, which lets a test prove that a route never appeared, even for a
        // moment between two polls.
        connect(nav(), &Navigator::routesChanged, this, [this] {
            for (const QString &name : nav()->routeNames())
                seenRoutes.insert(name);
        });
        window->show();
        // Clicks, layout sizes and window pictures need a window that is really on screen, so no
        // test body starts before that.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() {
        // The window goes first, then the objects it left to deleteLater(), then the remaining
        // events, so that leftovers of this test do not run inside the next one.
        window.reset();
        flushDeletes();
        QCoreApplication::processEvents();
        biometrics::setBackend({});
    }

    // ---- the splash's decision

    void splashWithoutTokenShowsTheLandingAfterThreeSeconds() {
        DelayScale slower(0.05); // 3 s become 150 ms
        QElapsedTimer clock;
        clock.start();
        // Shows the splash as start-up does; its decision then runs by itself, and the test only
        // watches the routes.
        nav()->push(QStringLiteral("/"));
        auto *splash = qobject_cast<SplashScreen *>(nav()->topWidget());
        QVERIFY(splash);
        auto *logo = splash->findChild<QLabel *>(QStringLiteral("splashLogo"));
        QVERIFY(logo && !logo->pixmap().isNull());
        auto *footer = splash->findChild<QLabel *>(QStringLiteral("splashFooter"));
        QVERIFY(footer && !footer->text().isEmpty());
        QCOMPARE(footer->palette().color(QPalette::WindowText), ThemeDatas::current().secondaryHeaderColor);
        saveShot(QStringLiteral("splash.png"));

        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList{QStringLiteral("/landing_screen")}, 5000);
        // The clock starts before the push, so the time covers the whole wait of 150 ms. The limit
        // of 135 leaves a tenth for a timer that fires a little early.
        QVERIFY2(clock.elapsed() >= 135, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(nav()->depth(), 1);
        QVERIFY(card());
        // The splash asks the server for nothing.
        QVERIFY(fx->apiRequests().isEmpty());
        // Without a stored token the session must stay without one too: the landing screen opens
        // signed out.
        QVERIFY(!fx->local().jwt);
        // The shared context must point at the screen now shown and not at the splash that has
        // been removed.
        QCOMPARE(fx->local().currentContext.data(), static_cast<QWidget *>(landing()));
    }

    void backKeyOnTheLandingDoesNothing_data() {
        // The keys travel as int and are turned back into Qt::Key at the click, which spares a
        // metatype for the enum.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("inField");
        QTest::newRow("escape on the page") << int(Qt::Key_Escape) << false;
        QTest::newRow("escape in the e-mail field") << int(Qt::Key_Escape) << true;
        QTest::newRow("back key") << int(Qt::Key_Back) << true;
    }
    void backKeyOnTheLandingDoesNothing() {
        QFETCH(int, key);
        QFETCH(bool, inField);
        LoginScreen *login = openLanding();
        // A screen pushed over the landing (the forgotten-password one) is popped by its own means;
        // the landing itself is the bottom of the stack and stays.
        QWidget *target = inField ? static_cast<QWidget *>(login->emailField()->lineEdit())
                                  : static_cast<QWidget *>(landing());
        // Sent to the field, the key has to pass through the line edit and its parents; sent to
        // the page, it arrives there directly. Neither way may pop the last route.
        QTest::keyClick(target, Qt::Key(key));
        QCoreApplication::processEvents();
        QCOMPARE(routes(), QStringList{QStringLiteral("/landing_screen")});
        QVERIFY(landing());
    }

    void splashWithTokenLoadsTheSessionThenCreatesThePin() {
        storeToken(QStringLiteral("stored-token"));
        answer("getUserBasicInfo", kProfile);
        answer("getMasterSpecialty", kSpecialities);
        nav()->push(QStringLiteral("/"));

        // The dialog comes only after the session load, so its appearance also marks the point
        // from which the requests below can be counted.
        QTRY_VERIFY_WITH_TIMEOUT(dialog(), 5000);
        PasscodeDialog *d = dialog();
        QCOMPARE(d->title(), QStringLiteral("Set Passcode"));
        // The splash stays under the passcode until the code is settled; it is not replaced by the
        // dialog.
        QCOMPARE(routes(), (QStringList{QStringLiteral("/"), QStringLiteral("passcode")}));
        QCOMPARE(fx->local().jwt, std::optional<QString>(QStringLiteral("stored-token")));
        // The session load went to the server with the stored token, unchecked.
        QCOMPARE(requestsFor("getUserBasicInfo").size(), 1);
        // The expected header has no blank between the word and the token. The comparison is byte
        // for byte, so adding one would fail here.
        QCOMPARE(requestsFor("getUserBasicInfo").first().header("Authorization"),
                 QByteArray("Bearerstored-token"));
        const QList<QByteArray> sent = actionsSent();
        // Only the presence of these requests is checked, not their order, so the load may send
        // them in another sequence.
        for (const QByteArray &action :
             {QByteArray("get_dropdown_counts_2"), QByteArray("getProvtemplatename"),
              QByteArray("templatename"), QByteArray("getAppType")})
            QVERIFY2(sent.contains(action), action.constData());
        QVERIFY(fx->local().userInfo);
        // At start-up there is no cancel button for a new passcode, unlike the passcode set right
        // after a sign-in, which can be left.
        QVERIFY(!button(d, QStringLiteral("cancelButton")));

        // The dialog is on the stack before it has reached its final place, so taps and the
        // picture wait for that.
        QTRY_VERIFY(d->inPlace());
        saveShot(QStringLiteral("passcode_create.png"));
        // The fourth digit turns the same dialog to its confirming step. The title is compared
        // without waiting, so the change has to happen within the last tap, and no second route is
        // pushed.
        tap(d, QStringLiteral("1357"));
        QCOMPARE(d->title(), QStringLiteral("Confirm Passcode"));
        saveShot(QStringLiteral("passcode_confirm.png"));
        QCOMPARE(routes().last(), QStringLiteral("passcode"));
        tap(d, QStringLiteral("1357"));
        QTRY_COMPARE(routes(), QStringList{QStringLiteral("/home")});
        // The passcode is checked through the store, which proves that the confirmed code was
        // saved and not just accepted on screen.
        QVERIFY(fx->hive().checkPin(QStringLiteral("1357")));
        QVERIFY(fx->local().homeOpened);
    }

    void splashWithTokenAndPinAsksForIt_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("right passcode") << QStringLiteral("right");
        QTest::newRow("biometric check") << QStringLiteral("biometric");
        QTest::newRow("three wrong, try again, right") << QStringLiteral("try again");
        QTest::newRow("three wrong, log out") << QStringLiteral("log out");
    }
    void splashWithTokenAndPinAsksForIt() {
        QFETCH(QString, how);
        storeToken(QStringLiteral("stored-token"));
        storePin(QStringLiteral("2468"));
        answer("getUserBasicInfo", kProfile);
        answer("getMasterSpecialty", kSpecialities);
        // Only this row gets a backend, one that approves at once. The other rows keep the empty
        // one from init(), and the fingerprint button is still expected in them.
        if (how == QLatin1String("biometric"))
            biometrics::setBackend([](QString, biometrics::Options) -> QCoro::Task<biometrics::Result> {
                co_return biometrics::Result{true, QString(), QString()};
            });
        nav()->push(QStringLiteral("/"));

        QTRY_VERIFY_WITH_TIMEOUT(dialog(), 5000);
        PasscodeDialog *d = dialog();
        QCOMPARE(d->title(), QStringLiteral("Enter Passcode"));
        QVERIFY(button(d, QStringLiteral("fingerprintButton")));
        QVERIFY(button(d, QStringLiteral("backspaceButton")));
        QVERIFY(!button(d, QStringLiteral("cancelButton")));
        // One profile request by the time the passcode is asked: the session is loaded before the
        // lock is answered, but home stays closed.
        QCOMPARE(requestsFor("getUserBasicInfo").size(), 1);
        // Not cancellable: the back key leaves it in place.
        QTest::keyClick(d, Qt::Key_Escape);
        QCOMPARE(routes(), (QStringList{QStringLiteral("/"), QStringLiteral("passcode")}));
        QTRY_VERIFY(d->inPlace());

        if (how == QLatin1String("right")) {
            // Typed in two halves so that the picture shows a half-filled entry; only the fourth
            // digit completes the code.
            tap(d, QStringLiteral("24"));
            saveShot(QStringLiteral("passcode_unlock.png"));
            tap(d, QStringLiteral("68"));
        } else if (how == QLatin1String("biometric")) {
            QTest::mouseClick(button(d, QStringLiteral("fingerprintButton")), Qt::LeftButton);
        } else {
            for (int i = 0; i < 3; ++i) {
                // Checked before each wrong code, so the alert is proved absent after none, one
                // and two wrong tries, and then present after the third.
                QVERIFY(!alertShown());
                tap(d, QStringLiteral("1111"));
                QVERIFY(waitCleared(d));
            }
            QVERIFY(alertShown());
            QWidget *alert = nav()->topWidget();
            // The alert's confirming button is the one that signs out, and its cancelling button
            // the one that goes back to the key pad. The click on "okButton" below therefore ends
            // the session.
            QCOMPARE(button(alert, QStringLiteral("okButton"))->text(), QStringLiteral("Log Out"));
            QCOMPARE(button(alert, QStringLiteral("cancelButton"))->text(), QStringLiteral("Try Again"));
            saveShot(QStringLiteral("passcode_forgot_alert.png"));
            if (how == QLatin1String("log out")) {
                QTest::mouseClick(button(alert, QStringLiteral("okButton")), Qt::LeftButton);
                QTRY_COMPARE(routes(), QStringList{QStringLiteral("/landing_screen")});
                // The splash that asked does not go on to the home screen.
                QTest::qWait(50);
                QCOMPARE(routes(), QStringList{QStringLiteral("/landing_screen")});
                // The final route alone would not show a brief visit to the home screen; the
                // collected names do.
                QVERIFY(!seenRoutes.count(QStringLiteral("/home")));
                QVERIFY(!fx->hive().hasPin());
                QVERIFY(!fx->hive().getJwtToken());
                QVERIFY(!fx->local().jwt);
                // Logging out ends at the landing screen with the passcode deleted, so the checks
                // for the home screen below do not apply to this row.
                return;
            }
            QTest::mouseClick(button(alert, QStringLiteral("cancelButton")), Qt::LeftButton);
            // The same dialog object must be on top again, not a new one. Its count of wrong tries
            // is back to zero, so the provider has three new tries before the next alert.
            QCOMPARE(dialog(), d);
            QCOMPARE(d->wrongCount(), 0);
            tap(d, QStringLiteral("2468"));
        }
        QTRY_COMPARE(routes(), QStringList{QStringLiteral("/home")});
        QVERIFY(fx->hive().checkPin(QStringLiteral("2468")));
    }

    void splashWithFailingLoadFallsBackToTheLanding_data() {
        // A ScriptedReply can be a data column only because its metatype is declared at the top.
        QTest::addColumn<ScriptedReply>("profile");
        QTest::addColumn<QString>("serverMessage");
        // Three ways to fail: a well-formed refusal with status 200, a failing status, and a
        // connection closed in the middle of the body. Only the first carries a message for the
        // provider, so the other rows leave that column empty.
        QTest::newRow("profile refused, none stored")
            << ScriptedReply::json(R"({"status":"error","message":"Session expired"})")
            << QStringLiteral("Session expired");
        QTest::newRow("server error") << ScriptedReply::json(R"({"status":"error"})", 500) << QString();
        QTest::newRow("connection broken")
            << ScriptedReply::broken(ScriptedReply::Failure::CloseMidBody) << QString();
    }
    void splashWithFailingLoadFallsBackToTheLanding() {
        QFETCH(ScriptedReply, profile);
        QFETCH(QString, serverMessage);
        storeToken(QStringLiteral("stale-token"));
        // With a passcode stored, the absence of the passcode route shows that the failed load
        // stopped the start before the lock, not that there was no lock to show.
        storePin(QStringLiteral("2468"));
        answer("getUserBasicInfo", profile);
        nav()->push(QStringLiteral("/"));

        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList{QStringLiteral("/landing_screen")}, 5000);
        // Asks for at least one request and fixes no number, so a repeated attempt after a broken
        // connection would not fail the test.
        QVERIFY(!requestsFor("getUserBasicInfo").isEmpty());
        QVERIFY(!seenRoutes.count(QStringLiteral("passcode")));
        QVERIFY(!seenRoutes.count(QStringLiteral("/home")));
        // The snack bar may come a moment after the route changes, so it is waited for. The
        // message from the server, where there is one, must already have been recorded by then.
        QTRY_VERIFY(snacks.texts.contains(kLoadFailed));
        if (!serverMessage.isEmpty())
            QVERIFY(snacks.texts.contains(serverMessage));
        // The passcode is the machine's, not the session's: it stays for the next sign-in's start.
        QVERIFY(fx->hive().checkPin(QStringLiteral("2468")));
        QVERIFY(card());
        QCOMPARE(fx->local().currentContext.data(), static_cast<QWidget *>(landing()));
    }

    void splashWithUnreadablePinSignsOut_data() {
        QTest::addColumn<QStringList>("pins");
        QTest::newRow("flipped byte in the passcode") << QStringList{QStringLiteral("2468")};
        // The damaged newest frame would leave the older passcode to unlock the session.
        QTest::newRow("older passcode behind the damage")
            << QStringList{QStringLiteral("1111"), QStringLiteral("2468")};
    }
    void splashWithUnreadablePinSignsOut() {
        QFETCH(QStringList, pins);
        storeToken(QStringLiteral("stored-token"));
        // Stored one after the other, so the last in the list is the newest: in the second row
        // 2468 is the valid passcode and 1111 the replaced one.
        for (const QString &pin : pins)
            storePin(pin);
        answer("getUserBasicInfo", kProfile);
        // The next start: the store is closed, one byte of the newest passcode frame flips, and the
        // store opens again.
        fx->useStore(new HiveServices);
        // The file is edited between taking a new store into use and opening its boxes. An open
        // store would already have read the undamaged bytes.
        QFile file(fx->folder() + QStringLiteral("/store/securitypin.hive"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Counted from the end because the newest frame is the last one: in a file of 100 bytes
        // this is index 80. The file must hold at least 20 bytes for the index to be valid.
        const qsizetype at = bytes.size() - 20;
        // XOR with 1 turns over the lowest bit, so the byte always changes, and the file keeps its
        // length.
        bytes[at] = char(bytes.at(at) ^ 0x01);
        // Reading left the position at the end, where a write would append a second copy. From the
        // start, the same number of bytes replaces the old content exactly.
        QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        // Closing writes out the buffered bytes, so the store reads the damaged file when it opens
        // its boxes on the next line.
        file.close();
        QCoro::waitFor(fx->hive().openBoxes());
        QVERIFY(fx->hive().pinUnreadable());

        nav()->push(QStringLiteral("/"));
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList{QStringLiteral("/landing_screen")}, 5000);
        QTRY_VERIFY(snacks.texts.contains(SplashScreen::unreadablePinText()));
        // Signed out: no session opened without its lock, and the next sign-in sets a new passcode.
        QVERIFY(!seenRoutes.count(QStringLiteral("passcode")));
        QVERIFY(!seenRoutes.count(QStringLiteral("/home")));
        // The profile was never asked for, so the unreadable passcode is noticed before the
        // session load and not after it.
        QVERIFY(requestsFor("getUserBasicInfo").isEmpty());
        QVERIFY(!fx->hive().getJwtToken());
        QVERIFY(!fx->local().jwt);
        QVERIFY(!fx->hive().hasPin());
        // Signing out clears the damage mark along with the passcode; otherwise the next start
        // would be refused again.
        QVERIFY(!fx->hive().pinUnreadable());
        QVERIFY(card());
    }

    void splashWithRefusedProfileButStoredCopyGoesOn() {
        storeToken(QStringLiteral("stored-token"));
        // The stored copy is what makes the difference: the same kind of refusal without one ends
        // at the landing screen, as the first row of the failing-load test shows.
        QCoro::waitFor(fx->hive().storeUserData(UserInfo::fromJson(json_reader::parse(kProfileRow))));
        answer("getUserBasicInfo", R"({"status":"error","message":"Try later"})");
        nav()->push(QStringLiteral("/"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog(), 5000);
        QCOMPARE(dialog()->title(), QStringLiteral("Set Passcode"));
        QCOMPARE(fx->local().userInfo->f_name, QStringLiteral("Ada"));
    }

    // ---- the landing screen

    void landingLooksAsDesigned() {
        LoginScreen *login = openLanding();
        QVERIFY(login);
        auto *logo = landing()->findChild<QLabel *>(QStringLiteral("landingLogo"));
        QVERIFY(logo && !logo->pixmap().isNull());
        // The logo takes 13 percent of the window height: 768 * 0.13 is 99.84, rounded to 100.
        QCOMPARE(logo->pixmap().height(), qRound(768 * 0.13));

        const QList<QLabel *> badges = landing()->findChildren<QLabel *>(QStringLiteral("certificateBadge"));
        QCOMPARE(badges.size(), 4);
        QCOMPARE(LandingScreen::certificateLogos(),
                 (QStringList{QStringLiteral(":/assets/others/hipaa.png"),
                              QStringLiteral(":/assets/others/gdpr.png"),
                              QStringLiteral(":/assets/others/cyber.png"),
                              QStringLiteral(":/assets/others/SOC2s.png")}));
        // Five percent of the window width: 1366 * 0.05 is 68.3, cut to 68.
        const int side = int(1366 * 0.05);
        for (int i = 0; i < badges.size(); ++i) {
            QCOMPARE(badges[i]->size(), QSize(side, side));
            QVERIFY(!badges[i]->pixmap().isNull());
            // With four badges the condition holds for indexes 0 to 2 and fails for 3, so the last
            // logo must keep its own colours.
            QCOMPARE(badges[i]->property("tinted").toBool(), i + 1 < badges.size());
        }
        // In order, left to right, on one row under the card.
        for (int i = 1; i < badges.size(); ++i) {
            QVERIFY(badges[i]->x() > badges[i - 1]->x());
            QCOMPARE(badges[i]->y(), badges[0]->y());
        }
        // The card and the badges have different parents, so both positions are mapped to the
        // landing screen before they are compared.
        const QPoint cardBottom = login->mapTo(landing(), QPoint(0, login->height()));
        QVERIFY(badges[0]->mapTo(landing(), QPoint(0, 0)).y() >= cardBottom.y());

        // The card's texts.
        QCOMPARE(login->findChild<QLabel *>(QStringLiteral("signInTitle"))->text(),
                 QStringLiteral("Sign In"));
        QCOMPARE(login->emailField()->options.label, QStringLiteral("Email ID"));
        QCOMPARE(login->emailField()->lineEdit()->placeholderText(), QStringLiteral("Enter Email ID"));
        QCOMPARE(login->passwordField()->options.label, QStringLiteral("Password"));
        QCOMPARE(login->passwordField()->lineEdit()->placeholderText(), QStringLiteral("Enter Password"));
        QCOMPARE(login->signInButton()->findChild<QLabel *>(QStringLiteral("text"))->text(),
                 QStringLiteral("Sign In"));
        QCOMPARE(login->forgotButton()->text(), QStringLiteral("Forgot Password?"));
        // The two parts are searched for separately, so the markup or spacing around them is left
        // open.
        QVERIFY(login->signUpLink()->text().contains(QStringLiteral("Don't have an account? ")));
        QVERIFY(login->signUpLink()->text().contains(QStringLiteral("Sign up")));
        // Everything fits the minimum window: the card is not cut off at the bottom.
        QWidget *badgeRow = badges.last();
        // The lower edge of the last badge is mapped to the window; the badges stand under the
        // card, so if they fit, the card does as well.
        QVERIFY(badgeRow->mapTo(window.get(), QPoint(0, badgeRow->height())).y() <= window->height());
        // The page's own background, not the scaffold's.
        QCoreApplication::processEvents();
        const QImage shot = window->grab().toImage();
        // The grabbed image is in device pixels. On a display with ratio 2, the point 5 from the
        // left and 5 from the bottom becomes 10 and 10, so the position is scaled before the pixel
        // is read.
        QCOMPARE(shot.pixelColor(QPoint(5, window->height() - 5) * shot.devicePixelRatio()),
                 ThemeDatas::current().primaryColorLight);
        saveShot(QStringLiteral("landing.png"));
    }

    void signInOpensWithTheCaretInTheEmailField() {
        // Keyboard focus exists only in an active window, so this must succeed before the focus
        // can be expected in the field.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        LoginScreen *login = openLanding();
        QVERIFY(login);
        QTRY_VERIFY(login->emailField()->lineEdit()->hasFocus());
        // Typing goes straight into the field.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ada@example.org"));
        QCOMPARE(login->emailField()->text(), QStringLiteral("ada@example.org"));
    }

    void enterInThePasswordFieldSignsIn_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void enterInThePasswordFieldSignsIn() {
        QFETCH(int, key);
        // With a passcode stored, an accepted sign-in goes straight to the home screen, which
        // keeps the dialog out of this test.
        storePin(QStringLiteral("1111"));
        scriptSignIn("JWT-by-keyboard");
        LoginScreen *login = openLanding();
        fillIn(login, QStringLiteral("ada@example.org"), QStringLiteral("Pa55-word!"));
        QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key(key));
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList{QStringLiteral("/home")}, 5000);
        // Exactly one request: the key must not submit once through the field and again through
        // the button.
        QCOMPARE(requestsFor("chkUserWebLogin").size(), 1);
    }

    // The landing built at one window size and shown at another (a sign-out from a larger window)
    // lays itself out for the window it is in, and all the card's type grows together.
    void landingFollowsTheWindowSize_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1920x1080") << QSize(1920, 1080);
        QTest::newRow("2560x1440") << QSize(2560, 1440);
    }
    void landingFollowsTheWindowSize() {
        QFETCH(QSize, size);
        LoginScreen *login = openLanding();
        QVERIFY(login);
        // The landing screen exists before the resize, so the sizes below can be right only if it
        // lays itself out again.
        window->resize(size);
        QTRY_COMPARE(window->size(), size);
        QTRY_COMPARE(landing()->size(), size);
        auto *logo = landing()->findChild<QLabel *>(QStringLiteral("landingLogo"));
        // For the two rows this gives 1080 * 0.13 = 140.4, so 140, and 1440 * 0.13 = 187.2, so
        // 187. It is waited for because the new picture may follow the resize with a delay.
        QTRY_COMPARE(logo->pixmap().height(), qRound(size.height() * 0.13));
        const QList<QLabel *> badges = landing()->findChildren<QLabel *>(QStringLiteral("certificateBadge"));
        // Badge sides of 96 and 128 for widths of 1920 and 2560. The card on the next lines is
        // half the window height wide, 540 and 720, so it depends on the height and not on the
        // width.
        QCOMPARE(badges.first()->width(), int(std::lround(size.width() * 0.05)));
        QCOMPARE(login->findChild<QWidget *>(QStringLiteral("loginCard"))->width(),
                 int(std::lround(size.height() * 0.5)));
        // The field labels and the button's label keep their proportion to the link beside them.
        const int forgot = login->forgotButton()->font().pixelSize();
        const int label =
            login->emailField()->findChild<QLabel *>(QStringLiteral("label"))->font().pixelSize();
        const int button =
            login->signInButton()->findChild<QLabel *>(QStringLiteral("text"))->font().pixelSize();
        // Keeps the label at no less than 80 percent of the link's size without fractions: a link
        // of 20 pixels needs a label of at least 16, since 160 >= 160.
        QVERIFY2(label * 10 >= forgot * 8, qPrintable(QStringLiteral("%1 vs %2").arg(label).arg(forgot)));
        QVERIFY2(button * 10 >= forgot * 8, qPrintable(QStringLiteral("%1 vs %2").arg(button).arg(forgot)));

        // A new landing at this size is laid out for it from the start.
        LoginScreen *again = openLanding();
        // The second landing screen has replaced the first, so everything is looked up again from
        // here on; the logo, the badges and the card from before belong to the removed screen.
        QTRY_COMPARE(landing()->findChild<QLabel *>(QStringLiteral("landingLogo"))->pixmap().height(),
                     qRound(size.height() * 0.13));
        QCOMPARE(again->findChild<QWidget *>(QStringLiteral("loginCard"))->width(),
                 int(std::lround(size.height() * 0.5)));
        // Everything is inside the window.
        QWidget *badgeRow = landing()->findChildren<QLabel *>(QStringLiteral("certificateBadge")).last();
        QTRY_VERIFY(badgeRow->mapTo(window.get(), QPoint(0, badgeRow->height())).y() <= window->height());
        saveShot(QStringLiteral("landing_%1x%2.png").arg(size.width()).arg(size.height()));
    }

    void forgotPasswordOpensOverTheLanding() {
        LoginScreen *login = openLanding();
        QTest::mouseClick(login->forgotButton(), Qt::LeftButton);
        // Compared without waiting: the click pushes the route directly, and the landing screen
        // remains beneath it.
        QCOMPARE(routes(),
                 (QStringList{QStringLiteral("/landing_screen"), QStringLiteral("/forgot_password_screen")}));
    }

    void tapOutsideAFieldRemovesTheFocus() {
        LoginScreen *login = openLanding();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QLineEdit *email = login->emailField()->lineEdit();
        email->setFocus();
        QTRY_VERIFY(email->hasFocus());
        auto *scroll = landing()->findChild<QScrollArea *>();
        // A point close to the corner of the scrolled content, away from the card, so the click
        // lands on the page and not on an input field.
        QTest::mouseClick(scroll->widget(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!email->hasFocus());
    }

    void eyeButtonShowsThePassword() {
        LoginScreen *login = openLanding();
        QLineEdit *password = login->passwordField()->lineEdit();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QAction *eye = login->passwordField()->eyeAction();
        QVERIFY(eye);
        // Triggers the action itself instead of clicking its icon, so the test does not depend on
        // where the field draws it. Each trigger switches between hidden and plain text.
        eye->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        eye->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
    }

    void signUpLinkOpensTheWebSignUpPage() {
        UrlCatcher catcher;
        // Both schemes are diverted, so no browser opens whichever of them the link uses.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        LoginScreen *login = openLanding();
        // The page is taken from the server in use, here the fake one, so the link follows the
        // configured origin instead of a fixed host.
        QCOMPARE(LoginScreen::signUpUrl(),
                 QUrl(fx->api.origin() + QStringLiteral("/KelvoraAiNotes/#signup")));
        QCOMPARE(login->signUpLink()->cursor().shape(), Qt::PointingHandCursor);
        // Emits the signal a click on the link would cause, which avoids having to find the link's
        // position inside the label.
        Q_EMIT login->signUpLink()->linkActivated(QStringLiteral("signup"));
        // The catcher is a local object, so the handlers are withdrawn before the checks that may
        // leave the test early.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.opened.size(), 1);
        const QUrl url = catcher.opened.first();
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(url.path(), QStringLiteral("/KelvoraAiNotes/"));
        // The part after # is the fragment and does not belong to the path, so the two are
        // compared separately.
        QCOMPARE(url.fragment(), QStringLiteral("signup"));
        QCOMPARE(routes(), QStringList{QStringLiteral("/landing_screen")});
    }

    // ---- the sign-in card

    void invalidFormSendsNothing_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailError");    // empty: none
        QTest::addColumn<QString>("passwordError"); // empty: none
        QTest::addColumn<bool>("byEnter");
        // A row names the expected error of each field, so it also proves that the other field
        // stays without one: here the password is fine and must show nothing.
        QTest::newRow("empty e-mail")
            << QString() << QStringLiteral("secret") << "Login ID cannot be empty" << QString() << false;
        QTest::newRow("password with a blank")
            << QStringLiteral("ada@example.org") << QStringLiteral("sec ret") << QString()
            << "Password can't contain spaces" << true;
        QTest::newRow("both empty") << QString() << QString() << "Login ID cannot be empty"
                                    << "Password can't be empty" << false;
        QTest::newRow("malformed e-mail") << QStringLiteral("ada.example.org") << QStringLiteral("secret")
                                          << "Please enter a valid email address" << QString() << true;
    }
    void invalidFormSendsNothing() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);
        QFETCH(bool, byEnter);
        LoginScreen *login = openLanding();
        fillIn(login, email, password);
        if (byEnter)
            QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key_Return);
        else
            QTest::mouseClick(login->signInButton()->button(), Qt::LeftButton);
        QCoreApplication::processEvents();
        // A field without an error holds no text at all; value_or() turns that into the empty
        // string used in the table.
        QCOMPARE(login->emailField()->errorText().value_or(QString()), emailError);
        QCOMPARE(login->passwordField()->errorText().value_or(QString()), passwordError);
        QCOMPARE(routes(), QStringList{QStringLiteral("/landing_screen")});
        // That nothing was sent can be shown only after some time has passed, so a wrong request
        // gets 20 ms to arrive before the list is read.
        QTest::qWait(20);
        QVERIFY(fx->apiRequests().isEmpty());
        QVERIFY(!seenRoutes.count(QStringLiteral("loader")));
        // The row with both errors showing is used to prove that the message is really visible and
        // not merely set, and for the picture.
        if (QTest::currentDataTag() == QByteArray("both empty")) {
            auto *error = login->emailField()->findChild<QLabel *>(QStringLiteral("error"));
            QVERIFY(error->isVisible());
            saveShot(QStringLiteral("sign_in_errors.png"));
        }
    }

    void refusedSignInKeepsTheTypedTexts() {
        answer("chkUserWebLogin", R"({"status":"error","message":"Invalid username or password"})");
        LoginScreen *login = openLanding();
        fillIn(login, QStringLiteral("ada@example.org"), QStringLiteral("Wrong-Pass1"));
        QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key_Return); // Enter submits
        // The loader must be up as soon as the key is handled, before any answer, so this is
        // compared without waiting.
        QCOMPARE(routes(), (QStringList{QStringLiteral("/landing_screen"), QStringLiteral("loader")}));
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList{QStringLiteral("/landing_screen")}, 5000);
        // The very same card object comes back, which is why the typed texts are still there for
        // another try.
        QCOMPARE(landing()->loginCard(), login);
        QCOMPARE(login->emailField()->text(), QStringLiteral("ada@example.org"));
        QCOMPARE(login->passwordField()->text(), QStringLiteral("Wrong-Pass1"));
        QTRY_VERIFY(snacks.texts.contains(QStringLiteral("Invalid username or password")));
        // The list must hold the sign-in alone: a refusal must not start the session load.
        QCOMPARE(actionsSent(), QList<QByteArray>{"chkUserWebLogin"});
        QVERIFY(!fx->hive().getJwtToken());
        QVERIFY(!seenRoutes.count(QStringLiteral("passcode")));
        // The card takes a second try.
        answer("chkUserWebLogin", R"({"status":"error","message":"Still wrong"})");
        QTest::mouseClick(login->signInButton()->button(), Qt::LeftButton);
        // The recorded requests include the first try, so the second one makes two. Waiting for it
        // first ties the route check below to the second answer.
        QTRY_COMPARE(requestsFor("chkUserWebLogin").size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList{QStringLiteral("/landing_screen")}, 5000);
    }

    void signInStoresTheTokenProtectedAndCreatesThePin() {
        // An unusual text, so a find in a file or in the log can only be the token itself.
        const QByteArray token = "JWT-very-secret-4711";
        scriptSignIn(token);
        LoginScreen *login = openLanding();
        fillIn(login, QStringLiteral("ada@example.org"), QStringLiteral("Pa55-word!"));
        QTest::mouseClick(login->signInButton()->button(), Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(dialog(), 5000);
        QCOMPARE(dialog()->title(), QStringLiteral("Set Passcode"));
        // The loader has gone before the passcode is asked.
        QCOMPARE(routes(), (QStringList{QStringLiteral("/landing_screen"), QStringLiteral("passcode")}));

        // The sign-in request carries the texts exactly as typed.
        const RecordedRequest signIn = requestsFor("chkUserWebLogin").first();
        const Json body = json_reader::parse(signIn.body);
        QCOMPARE(json_reader::text(body, "txtUserName"), QStringLiteral("ada@example.org"));
        QCOMPARE(json_reader::text(body, "txtPassword"), QStringLiteral("Pa55-word!"));
        // The session load already uses the token from the sign-in answer, before the passcode is
        // set.
        QCOMPARE(requestsFor("getUserBasicInfo").first().header("Authorization"), "Bearer" + token);

        QCOMPARE(fx->hive().getJwtToken(), std::optional<QString>(QString::fromLatin1(token)));
        QDir store(fx->folder() + QStringLiteral("/store"));
        bool sawDoctorBox = false;
        // Takes the files of the box whatever their ending, so a companion file beside the main
        // one is searched too.
        for (const QString &name : store.entryList({QStringLiteral("doctor.*")}, QDir::Files)) {
            QFile file(store.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // Guards the search itself: with no file, or only empty ones, the checks in this loop
            // would pass without having looked at anything.
            sawDoctorBox = sawDoctorBox || !bytes.isEmpty();
            QVERIFY2(!bytes.contains(token), qPrintable(name));
            // Base64 is searched for as well, because a token that was only encoded would slip
            // past the plain comparison.
            QVERIFY2(!bytes.contains(token.toBase64()), qPrintable(name));
        }
        QVERIFY(sawDoctorBox);
        QVERIFY(!fx->logText().contains(QString::fromLatin1(token)));
        QVERIFY(!fx->logText().contains(QStringLiteral("Pa55-word!")));

        PasscodeDialog *d = dialog();
        QTRY_VERIFY(d->inPlace());
        tap(d, QStringLiteral("9012"));
        // The second entry confirms the first; only then is the passcode stored and the home
        // screen opened.
        tap(d, QStringLiteral("9012"));
        QTRY_COMPARE(routes(), QStringList{QStringLiteral("/home")});
        QVERIFY(fx->hive().checkPin(QStringLiteral("9012")));
    }

    // The passcode asked right after a sign-in has a way back (Esc or Cancel): to the sign-in page,
    // signed out, with no passcode stored.
    void setPasscodeAfterSignInCanBeLeft_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Esc") << true;
        QTest::newRow("Cancel") << false;
    }
    void setPasscodeAfterSignInCanBeLeft() {
        QFETCH(bool, byEscape);
        scriptSignIn("JWT-left-at-the-passcode");
        LoginScreen *login = openLanding();
        fillIn(login, QStringLiteral("ada@example.org"), QStringLiteral("Pa55-word!"));
        QTest::mouseClick(login->signInButton()->button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialog(), 5000);
        PasscodeDialog *d = dialog();
        QCOMPARE(d->title(), QStringLiteral("Set Passcode"));
        // The dialog has to be settled before Esc or Cancel is used, as with the taps in the other
        // tests.
        QTRY_VERIFY(d->inPlace());
        if (byEscape) {
            QTest::keyClick(d, Qt::Key_Escape);
        } else {
            auto *cancel = d->findChild<QPushButton *>(QStringLiteral("cancelButton"));
            QVERIFY(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
        QTRY_COMPARE(routes(), QStringList{QStringLiteral("/landing_screen")});
        // Signing out may finish after the route has changed, so the token is waited for and not
        // read once.
        QTRY_VERIFY(!fx->local().jwt.has_value());
        QVERIFY(!fx->hive().hasPin());
        QVERIFY(!seenRoutes.count(QStringLiteral("/home")));
    }

    void signInWithStoredPinAsksForNone() {
        storePin(QStringLiteral("1111"));
        scriptSignIn("JWT-second-provider");
        LoginScreen *login = openLanding();
        fillIn(login, QStringLiteral("grace@example.org"), QStringLiteral("Hopper-1906"));
        QTest::mouseClick(login->signInButton()->button(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList{QStringLiteral("/home")}, 5000);
        QVERIFY(!seenRoutes.count(QStringLiteral("passcode")));
        // The stored passcode is the one the next start asks for.
        QVERIFY(fx->hive().checkPin(QStringLiteral("1111")));
    }

    void signInWithUnreadableKeySaysWhere() {
        // A key file the program may not follow: it is there and cannot be read.
        const QString keys = fx->folder() + QStringLiteral("/unreadable-keys");
        QVERIFY(QDir().mkpath(keys));
        QFile real(keys + QStringLiteral("/elsewhere"));
        // The target is an ordinary file with content, so the failure comes from the link and not
        // from an empty or absent key. The count makes sure the bytes were accepted.
        QVERIFY(real.open(QIODevice::WriteOnly) && real.write(QByteArray(32, 'k')) == 32);
        real.close();
        QVERIFY(QFile::link(real.fileName(), keys + QStringLiteral("/secret.key")));
        // Puts the fixture's key folder back on each way out of the test, a failed check included;
        // otherwise later tests would also meet the unreadable key. It is created before the
        // folder is changed.
        struct KeyFolder {
            QString restore;
            ~KeyFolder() { secrets::setKeyFolder(restore); }
        } keyFolder{fx->folder() + QStringLiteral("/keys")};
        secrets::setKeyFolder(keys);
        scriptSignIn("JWT-not-kept");
        LoginScreen *login = openLanding();
        fillIn(login, QStringLiteral("ada@example.org"), QStringLiteral("Pa55-word!"));
        QTest::mouseClick(login->signInButton()->button(), Qt::LeftButton);
        // The server is reached and accepts the sign-in, so the failure lies in keeping the token
        // on this machine.
        QTRY_VERIFY_WITH_TIMEOUT(!requestsFor("chkUserWebLogin").isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList{QStringLiteral("/landing_screen")}, 5000);
        // The expected text ends at the opening bracket: what follows is the reason, which is left
        // open, so only the start of the message is compared.
        const QString expected =
            QStringLiteral("The local key cannot be read: %1 (").arg(keys + QStringLiteral("/secret.key"));
        // On failure the recorded messages are printed, joined by bars, which shows what was said
        // instead.
        QTRY_VERIFY2(std::any_of(snacks.texts.cbegin(), snacks.texts.cend(),
                                 [&](const QString &t) { return t.startsWith(expected); }),
                     qPrintable(snacks.texts.join(QLatin1Char('|'))));
        QVERIFY(!seenRoutes.count(QStringLiteral("passcode")));
        QVERIFY(!fx->local().jwt);
        // A token that cannot be protected is not kept in any form: neither the session nor the
        // store may hold one.
        QVERIFY(!fx->hive().getJwtToken());
    }

    void signInFailingInTheSessionLoadStays() {
        // The sign-in itself is accepted and the profile then fails, so the token exists but the
        // session does not. No passcode is stored, so the dialog would be due if the load were
        // taken as complete.
        answer("chkUserWebLogin", success(R"({"jwt":"JWT-half-way"})"));
        answer("getMasterSpecialty", kSpecialities);
        answer("getUserBasicInfo", ScriptedReply::json(R"({"status":"error"})", 500));
        LoginScreen *login = openLanding();
        fillIn(login, QStringLiteral("ada@example.org"), QStringLiteral("Pa55-word!"));
        QTest::mouseClick(login->signInButton()->button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!requestsFor("getUserBasicInfo").isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList{QStringLiteral("/landing_screen")}, 5000);
        QTest::qWait(20);
        // Checked again after a short wait, since a navigation started late would come only after
        // the first look.
        QCOMPARE(routes(), QStringList{QStringLiteral("/landing_screen")});
        QVERIFY(!seenRoutes.count(QStringLiteral("passcode")));
        QCOMPARE(login->emailField()->text(), QStringLiteral("ada@example.org"));
    }

    void loaderStaysTwoSecondsAfterTheAnswer_data() {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("accepted") << QStringLiteral("accepted");
        QTest::newRow("refused") << QStringLiteral("refused");
        QTest::newRow("request fails") << QStringLiteral("fails");
    }
    void loaderStaysTwoSecondsAfterTheAnswer() {
        QFETCH(QString, outcome);
        storePin(QStringLiteral("1111")); // no passcode dialog after an accepted sign-in
        // The accepted row sends the session load after the sign-in, so several requests arrive;
        // the other two end with the first.
        if (outcome == QLatin1String("accepted"))
            scriptSignIn("JWT-timed");
        else if (outcome == QLatin1String("refused"))
            answer("chkUserWebLogin", R"({"status":"error","message":"No"})");
        else
            answer("chkUserWebLogin", ScriptedReply::json(R"({"status":"error"})", 503));

        DelayScale slower(0.05); // 2 s become 100 ms
        QElapsedTimer clock;
        // Minus one means that no request has arrived yet; the handler for the routes relies on
        // it.
        qint64 lastAnswer = -1;
        bool loaderUpAtAnswer = true;
        // Each request overwrites the time, so the last one counts. The flag can only fall to
        // false, so it stays true only if the loader was up at each request.
        connect(&fx->api, &FakeServer::requestReceived, this, [&](int) {
            lastAnswer = clock.elapsed();
            loaderUpAtAnswer = loaderUpAtAnswer && routes().contains(QStringLiteral("loader"));
        });
        qint64 loaderGone = -1;
        connect(nav(), &Navigator::routesChanged, this, [&] {
            // Opening the landing screen and pushing the loader also change the routes, but before
            // the first request, so they are passed over. After that only the first change without
            // a loader is kept.
            if (loaderGone < 0 && lastAnswer >= 0 && !routes().contains(QStringLiteral("loader")))
                loaderGone = clock.elapsed();
        });

        LoginScreen *login = openLanding();
        fillIn(login, QStringLiteral("ada@example.org"), QStringLiteral("Pa55-word!"));
        // Started before the click, because both handlers read this clock and the first request
        // can come only after it.
        clock.start();
        QTest::mouseClick(login->signInButton()->button(), Qt::LeftButton);
        QVERIFY(routes().contains(QStringLiteral("loader")));
        QTRY_VERIFY_WITH_TIMEOUT(loaderGone >= 0, 5000);
        // The server outlives this test and the lambda refers to its local variables, so the
        // connection is cut while they still exist.
        disconnect(&fx->api, &FakeServer::requestReceived, this, nullptr);
        QVERIFY(loaderUpAtAnswer);
        // The scaled wait is 100 ms; 90 allows for a timer that fires slightly early. With a last
        // request at 40 ms, the loader may close at 130 ms or later.
        QVERIFY2(
            loaderGone - lastAnswer >= 90,
            qPrintable(
                QStringLiteral("loader closed %1 ms after the last answer").arg(loaderGone - lastAnswer)));
        const QStringList expected{outcome == QLatin1String("accepted") ? QStringLiteral("/home")
                                                                        : QStringLiteral("/landing_screen")};
        QTRY_COMPARE(routes(), expected);
    }
};

// Creates the QApplication that widgets need and runs the slots. The generated file included after
// it is required because classes with Q_OBJECT are defined in this source file and not in a
// header.
QTEST_MAIN(TestSignInRoad)
#include "tst_sign_in_road.moc"
