/*
 * Exercises the passcode dialogs for creating, unlocking and changing an app lock by sending real
 * clicks and key events to a live window. One store, opened in a temporary folder, serves the
 * whole run, while each test gets a new window, no stored PIN and a single base page at the bottom
 * of the navigator. A typical test starts a coroutine task that pushes a dialog, feeds it digits,
 * then waits on the task and compares its result with the navigator depth and the store's
 * contents. Biometric checks are swapped through a replaceable backend, whose lambdas leave what
 * they were asked in two globals for the test to read. Because store, locator, backend and delay
 * scale outlive a single test, whatever a test changes there has to be put back.
 */
#include "base/common/delays.h"
#include "services/account/biometrics.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/secrets.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "support/registered_services.h"
#include "views/account/local_auth_services.h"
#include "views/common/theme_datas.h"
#include "views/shell/navigator.h"
#include "views/shell/service_bindings.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

namespace {

HiveServices &hive() {
    return get_it_bindings::getIt().get<HiveServices>();
}
LocalDatas &session() {
    return get_it_bindings::getIt().get<LocalDatas>();
}
// The store and the session the dialogs are handed: the ones the test case registered.
AppLockParts lockParts() {
    return {hive(), get_it_bindings::getIt().get<ApiServices>()};
}

// Objects handed to deleteLater() are destroyed when their DeferredDelete event is delivered,
// which normally needs a return to the event loop. Sending those events directly destroys them
// now.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs timings at a slower scale for one test, then back to the suite's.
struct DelayScale {
    // Default member initialisers run before the constructor body, so this reads the old scale
    // before setScale() replaces it. Moving the read after the call would save the new factor and
    // restore nothing.
    double previous = delays::scale();
    explicit DelayScale(double factor) { delays::setScale(factor); }
    ~DelayScale() { delays::setScale(previous); }
};

// What the last replaced biometric check was asked with.
QString askedReason;
// Written by the Passes backend alone, so it describes a request only after a check of that kind
// has run.
biometrics::Options askedOptions;

enum class Biometric { Platform, Passes, Refused, LockedOut, Throws };

// Returns the function a test installs with biometrics::setBackend(). Platform gives an empty one,
// the same value init() installs to have no replacement. The lambdas are coroutines, so they
// capture nothing and take their arguments by value: the arguments are kept in the coroutine
// frame, whereas captures would die with the lambda object.
biometrics::Backend backendFor(Biometric kind) {
    switch (kind) {
    case Biometric::Platform:
        return {};
    case Biometric::Passes:
        return [](QString reason, biometrics::Options options) -> QCoro::Task<biometrics::Result> {
            askedReason = reason;
            askedOptions = options;
            co_return biometrics::Result{true, QString(), QString()};
        };
    case Biometric::Refused:
        return [](QString reason, biometrics::Options) -> QCoro::Task<biometrics::Result> {
            askedReason = reason;
            co_return biometrics::Result{false, QString(), QString()};
        };
    case Biometric::LockedOut:
        return [](QString reason, biometrics::Options) -> QCoro::Task<biometrics::Result> {
            askedReason = reason;
            co_return biometrics::Result{false, biometrics::lockedOut, QStringLiteral("too many attempts")};
        };
    case Biometric::Throws:
        return [](QString reason, biometrics::Options) -> QCoro::Task<biometrics::Result> {
            askedReason = reason;
            throw std::runtime_error("biometric service crashed");
            // Never reached, but the co_return is what makes this lambda a coroutine. Without it
            // the exception would leave the call itself instead of being stored in the task and
            // rethrown to whoever awaits it.
            co_return biometrics::Result{};
        };
    }
    return {};
}

} // namespace

class TestAppLock : public QObject {
    Q_OBJECT
    QTemporaryDir mDir;
    // Built in init() and dropped in cleanup(), so nav(), screen() and dialog() may be used only
    // between the two.
    std::unique_ptr<MainWindow> window;

    Navigator *nav() const { return window->navigator(); }
    // The bottom route, which init() pushes. It stays at index 0 however many dialogs are stacked
    // above it, and the tests pass it as the widget the dialogs are opened from.
    QWidget *screen() const { return nav()->routeWidget(0); }
    // Null when the top route is something else, such as the alert or a plain page. Tests
    // therefore keep the pointer from before an alert opens, and compare against it afterwards.
    PasscodeDialog *dialog() const { return qobject_cast<PasscodeDialog *>(nav()->topWidget()); }

    // Gives null for a missing parent as well as for a missing button; the checks that a button is
    // absent rely on the latter.
    static QPushButton *button(QWidget *in, const QString &name) {
        return in ? in->findChild<QPushButton *>(name) : nullptr;
    }

    // Taps the code on the key pad.
    static void tap(PasscodeDialog *d, const QString &code) {
        // A failed QVERIFY returns from this helper only: the failure is recorded, but the calling
        // test carries on with the remaining digits untapped.
        for (QChar c : code) {
            QPushButton *key = button(d, QStringLiteral("digit") + c);
            QVERIFY(key);
            QTest::mouseClick(key, Qt::LeftButton);
        }
    }
    // Types the code on the keyboard.
    static void type(PasscodeDialog *d, const QString &code) {
        // The key codes for 0 to 9 are consecutive, so '7' gives Key_0 + 7 = Key_7. The code must
        // hold digits only, since digitValue() is -1 for other characters. Events go straight to
        // the dialog whichever widget has the focus.
        for (QChar c : code)
            QTest::keyClick(d, Qt::Key(Qt::Key_0 + c.digitValue()));
    }

    // A wrong entry is cleared after a short pause; waits for it.
    static bool waitCleared(PasscodeDialog *d) {
        // Runs the event loop so that the clearing can happen, and returns as soon as the count is
        // 0 or, with false, after 2000 ms. An entry that is already empty passes at once.
        return QTest::qWaitFor([d] { return d->enteredCount() == 0; }, 2000);
    }

    // Judges by the top route alone: it must not be a passcode dialog and must have a title label
    // with exactly this text, line break included.
    bool alertShown() const {
        QWidget *top = nav()->topWidget();
        auto *title = top ? top->findChild<QLabel *>(QStringLiteral("title")) : nullptr;
        return title && !qobject_cast<PasscodeDialog *>(top) &&
               title->text() ==
                   QStringLiteral("Forgot your passcode?\n Simply sign in again to create a new one");
    }

    // Blocks until the write has finished, so hive().getPin().value() can be called on the next
    // line; value() throws when no PIN is stored.
    void storePin(const QString &pin) { QCoro::waitFor(hive().storePin(pin)); }

    // Does nothing unless the environment variable names a folder, so ordinary runs write no
    // images. Once it is set, an image that cannot be saved counts as a failure.
    static void saveShot(QWidget *widget, const QString &name) {
        const QString folder = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QVERIFY(widget->grab().save(QDir(folder).filePath(name)));
    }

    // The colour at the centre of the digit circle `index` of the dialog as drawn.
    static QColor dotColour(PasscodeDialog *d, const QImage &shot, int index) {
        auto *dots = d->findChild<QWidget *>(QStringLiteral("digits"));
        // Circles are 16 wide with gaps of 12, so neighbours start 28 apart and a centre lies 8
        // in. Four digits take 4 * 16 + 3 * 12 = 100; in a widget 300 wide the row starts at 100
        // and circle 1 has its centre at 100 + 28 + 8 = 136. These numbers must follow the
        // dialog's own drawing.
        const int total = d->digitCount() * 16 + (d->digitCount() - 1) * 12;
        const int left = (dots->width() - total) / 2;
        const QPoint centre = dots->mapTo(d, QPoint(left + index * 28 + 8, dots->height() / 2));
        // The grabbed image is in device pixels while the position is in logical ones: at a ratio
        // of 2, x = 136 is read at 272.
        return shot.pixelColor(centre * shot.devicePixelRatio());
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mDir.isValid());
        QStandardPaths::setTestModeEnabled(true);
        // The passcode sheet takes its look from the application's theme, as in the client.
        ThemeDatas::apply(*qApp, true);
        // Keys and store both go into the temporary directory, and both folders are set before the
        // first HiveServices is constructed.
        secrets::setKeyFolder(mDir.filePath(QStringLiteral("keys")));
        HiveServices::init(mDir.filePath(QStringLiteral("store")));
        ServiceLocator &locator = get_it_bindings::getIt();
        locator.registerSingleton(new LocalAuthServices);
        locator.registerSingleton(new LocalDatas(&get_it_bindings::registeredStore));
        test_support::registerApiClient();
        auto *store = new HiveServices;
        locator.registerSingleton(store);
        // The boxes must be open before the first test, because init() starts by deleting the PIN
        // from this store.
        QCoro::waitFor(store->openBoxes());
        // Installed once for every window the tests create. It knows the base page and the page
        // shown after signing out, and returns null for any other name.
        Navigator::setRouteBuilder([](const QString &name, const QVariant &) -> QWidget * {
            if (name != QLatin1String("/landing_screen") && name != QLatin1String("/splash"))
                return nullptr;
            auto *page = new QWidget;
            page->setObjectName(name);
            return page;
        });
    }
    // Lets go of the registered services while the temporary folder still exists; mDir removes it
    // later, when the test object itself is destroyed.
    void cleanupTestCase() { get_it_bindings::getIt().reset(); }

    // Also runs before each data row. The store is shared, so the PIN of the previous test has to
    // go; other stored values are left alone. With the base page pushed the depth is 1, which is
    // why the tests read 2 as an open dialog and 3 as an alert above it.
    void init() {
        QCoro::waitFor(hive().deletePin());
        biometrics::setBackend({});
        askedReason.clear();
        window = std::make_unique<MainWindow>();
        window->show();
        nav()->push(QStringLiteral("/splash"));
    }
    void cleanup() {
        window.reset();
        // Has to follow the reset, so that deletions queued while the window was torn down are
        // carried out before the next test builds its own.
        flushDeletes();
        biometrics::setBackend({});
    }

    void createStoresTheFirstCodeOnceConfirmed() {
        // The task starts running inside this call and goes on until it first has to wait, so the
        // dialog is already on top when the next line looks for it.
        auto task = LocalAuthServices::createLock(lockParts(), screen());
        PasscodeDialog *d = dialog();
        QVERIFY(d);
        QCOMPARE(nav()->depth(), 2);
        QVERIFY(nav()->isOverlay(1));
        QCOMPARE(d->title(), QStringLiteral("Set Passcode"));
        QCOMPARE(d->digitCount(), 4);
        QVERIFY(!button(d, QStringLiteral("cancelButton")));
        QVERIFY(!button(d, QStringLiteral("fingerprintButton")));
        // Waits for the slide to end; the geometry and the colours grabbed below hold for the
        // dialog at rest.
        QTRY_VERIFY(d->inPlace());
        QCOMPARE(d->geometry(), nav()->rect());

        // The back key does not close it.
        QTest::keyClick(d, Qt::Key_Escape);
        QCOMPARE(nav()->depth(), 2);

        tap(d, QStringLiteral("1"));
        {
            const QImage shot = d->grab().toImage();
            QCOMPARE(dotColour(d, shot, 0), ThemeDatas::current().primaryColor);
            QCOMPARE(dotColour(d, shot, 1), QColor(Qt::white));
        }
        saveShot(d, QStringLiteral("passcode_create.png"));
        // The fourth digit completes the code and the dialog moves to the confirming step within
        // the click itself, so no waiting is needed. Nothing is stored yet.
        tap(d, QStringLiteral("234"));
        QCOMPARE(d->title(), QStringLiteral("Confirm Passcode"));
        QCOMPARE(d->enteredCount(), 0);
        QVERIFY(!hive().hasPin());

        // A different code: asked again, as often as needed, for the same kept code.
        for (const QString &wrong : {QStringLiteral("5678"), QStringLiteral("1235")}) {
            tap(d, wrong);
            QVERIFY(waitCleared(d));
            QCOMPARE(d->title(), QStringLiteral("Confirm Passcode"));
            QVERIFY(!task.isReady());
            QVERIFY(!hive().hasPin());
        }

        tap(d, QStringLiteral("1234"));
        QCOMPARE(QCoro::waitFor(task), true);
        QCOMPARE(nav()->depth(), 1);
        QVERIFY(hive().checkPin(QStringLiteral("1234")));
        QVERIFY(!hive().checkPin(QStringLiteral("5678")));
        // The store keeps a hash and not the digits. An absent PIN becomes an empty string here,
        // so it shows up as a failed check rather than an exception.
        QVERIFY(secrets::isPinHash(hive().getPin().value_or(QString())));
    }

    void backspaceTakesBackTheLastDigit_data() {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("key pad") << false;
        QTest::newRow("keyboard") << true;
    }
    void backspaceTakesBackTheLastDigit() {
        QFETCH(bool, keyboard);
        storePin(QStringLiteral("1234"));
        auto task = LocalAuthServices::lockScreen(lockParts(), screen(), hive().getPin().value());
        PasscodeDialog *d = dialog();
        QCOMPARE(d->title(), QStringLiteral("Enter Passcode"));
        auto backspace = [&] {
            if (keyboard)
                QTest::keyClick(d, Qt::Key_Backspace);
            else
                QTest::mouseClick(button(d, QStringLiteral("backspaceButton")), Qt::LeftButton);
        };
        backspace(); // nothing to take back
        QCOMPARE(d->enteredCount(), 0);
        // Traced through: 129 gives three digits, backspace drops the 9 and leaves 12, and 3 and 4
        // then complete 1234. The task could not end with true if the wrong digit had been
        // removed.
        keyboard ? type(d, QStringLiteral("129")) : tap(d, QStringLiteral("129"));
        QCOMPARE(d->enteredCount(), 3);
        backspace();
        QCOMPARE(d->enteredCount(), 2);
        QCOMPARE(d->findChild<QWidget *>(QStringLiteral("digits"))->property("filled").toInt(), 2);
        if (keyboard) {
            // The modifier marks the key as coming from the numeric keypad, which has to count
            // like the digit row.
            QTest::keyClick(d, Qt::Key_3, Qt::KeypadModifier);
            QTest::keyClick(d, Qt::Key_4);
        } else {
            tap(d, QStringLiteral("34"));
        }
        QCOMPARE(QCoro::waitFor(task), true);
        QCOMPARE(nav()->depth(), 1);
    }

    void unlockLooksAndStaysWithoutCancel() {
        storePin(QStringLiteral("4321"));
        auto task = LocalAuthServices::lockScreen(lockParts(), screen(), hive().getPin().value());
        PasscodeDialog *d = dialog();
        // Unlocking offers the fingerprint button, which creating a code does not; neither has a
        // cancel button.
        QVERIFY(button(d, QStringLiteral("fingerprintButton")));
        QVERIFY(button(d, QStringLiteral("backspaceButton")));
        QVERIFY(!button(d, QStringLiteral("cancelButton")));
        for (int digit = 0; digit <= 9; ++digit)
            QVERIFY(button(d, QStringLiteral("digit%1").arg(digit)));
        QTRY_VERIFY(d->inPlace());
        type(d, QStringLiteral("4"));
        {
            const QImage shot = d->grab().toImage();
            QCOMPARE(dotColour(d, shot, 0), ThemeDatas::current().primaryColor);
            // An empty circle shows the page through it.
            QCOMPARE(dotColour(d, shot, 1), ThemeDatas::current().scaffoldBackground);
        }
        saveShot(d, QStringLiteral("passcode_unlock.png"));
        QTest::keyClick(d, Qt::Key_Escape);
        QCOMPARE(nav()->depth(), 2);
        QVERIFY(!task.isReady());
        // The 4 typed before the Escape still counts: these three digits complete 4321, so the key
        // neither closed the dialog nor emptied the entry.
        type(d, QStringLiteral("321"));
        QCOMPARE(QCoro::waitFor(task), true);
    }

    void threeWrongEntriesBringTheAlertEachTime() {
        storePin(QStringLiteral("2580"));
        auto task = LocalAuthServices::lockScreen(lockParts(), screen(), hive().getPin().value());
        PasscodeDialog *d = dialog();
        // The second round shows that the count starts afresh after an alert: wrongCount() runs 1,
        // 2, 0 and then 1, 2, 0 again, which is what wrong % 3 spells out.
        for (int round = 0; round < 2; ++round) {
            for (int wrong = 1; wrong <= 3; ++wrong) {
                QVERIFY(!alertShown());
                type(d, QStringLiteral("1111"));
                QCOMPARE(d->enteredCount(), 4); // the last digit is seen before the clear
                QVERIFY(waitCleared(d));
                QCOMPARE(d->wrongCount(), wrong % 3);
            }
            // No further wait is needed: by the time the third wrong entry has been cleared, the
            // alert is already up.
            QVERIFY(alertShown());
            QCOMPARE(nav()->depth(), 3);
            QWidget *alert = nav()->topWidget();
            QPushButton *logOut = button(alert, QStringLiteral("okButton"));
            QPushButton *tryAgain = button(alert, QStringLiteral("cancelButton"));
            QCOMPARE(logOut->text(), QStringLiteral("Log Out"));
            QCOMPARE(tryAgain->text(), QStringLiteral("Try Again"));
            // Until the alert has been laid out its buttons may have no width or share a position,
            // so the order is compared only after this holds.
            QTRY_VERIFY(logOut->width() > 0 && logOut->x() != tryAgain->x());
            QVERIFY(logOut->x() > tryAgain->x());

            // Keys meant for the dialog do nothing while the alert stands over it.
            type(d, QStringLiteral("2580"));
            QCOMPARE(d->enteredCount(), 0);

            QTest::mouseClick(tryAgain, Qt::LeftButton);
            QCOMPARE(nav()->depth(), 2);
            // The same dialog object is uncovered again, not a new one, so the pointer taken at
            // the start stays usable.
            QCOMPARE(dialog(), d);
            QVERIFY(!task.isReady());
            QVERIFY(hive().hasPin());
        }
        // Focus comes back through the event loop after the alert has closed, hence the retrying
        // comparison.
        QTRY_COMPARE(QApplication::focusWidget(), d);
        type(d, QStringLiteral("2580"));
        QCOMPARE(QCoro::waitFor(task), true);
    }

    void logOutDeletesThePinAndShowsOnlyTheLanding() {
        storePin(QStringLiteral("2468"));
        // The token is put in both the store and the session, and the theme in the store, so that
        // the checks at the end can tell what signing out removes from what it keeps.
        QCoro::waitFor(hive().storeJwtToken(QStringLiteral("session-token")));
        QCoro::waitFor(hive().storeTheme(false));
        session().jwt = QStringLiteral("session-token");
        nav()->push(QStringLiteral("/splash")); // a deeper stack: every route goes
        auto task = LocalAuthServices::lockScreen(lockParts(), screen(), hive().getPin().value());
        PasscodeDialog *d = dialog();
        for (int i = 0; i < 3; ++i) {
            tap(d, QStringLiteral("0000"));
            QVERIFY(waitCleared(d));
        }
        QVERIFY(alertShown());
        QTest::mouseClick(button(nav()->topWidget(), QStringLiteral("okButton")), Qt::LeftButton);

        // Signing out ends the lock with false, so a caller can tell it from an unlock.
        QCOMPARE(QCoro::waitFor(task), false);
        QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")});
        QVERIFY(!hive().hasPin());
        QVERIFY(!hive().checkPin(QStringLiteral("2468")));
        QVERIFY(!session().jwt);
        QVERIFY(!hive().getJwtToken());
        QCOMPARE(hive().getTheme(), false); // kept by the sign-out
        // init() resets the PIN but not the theme, so the value is put back here for the tests
        // that follow.
        QCoro::waitFor(hive().storeTheme(true));
    }

    void biometricCheck_data() {
        // The kind travels as an int and is cast back in the test, so the local enum needs no
        // registration as a meta-type.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("unlocks");
        QTest::newRow("this platform: nothing enrolled") << int(Biometric::Platform) << false;
        QTest::newRow("passes") << int(Biometric::Passes) << true;
        QTest::newRow("refused") << int(Biometric::Refused) << false;
        QTest::newRow("locked out") << int(Biometric::LockedOut) << false;
        QTest::newRow("fault of another kind") << int(Biometric::Throws) << false;
    }
    void biometricCheck() {
        QFETCH(int, kind);
        QFETCH(bool, unlocks);
        const auto biometric = Biometric(kind);
        biometrics::setBackend(backendFor(biometric));
        // ignoreMessage() must come before the message is logged, and it also fails the test if
        // the message never arrives. These lines therefore demand the log entry as well as
        // silencing it. A plain refusal has none expected.
        if (biometric == Biometric::Platform)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("NotEnrolled")));
        if (biometric == Biometric::LockedOut)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("LockedOut")));
        if (biometric == Biometric::Throws)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("biometric service crashed")));

        storePin(QStringLiteral("1357"));
        auto task = LocalAuthServices::lockScreen(lockParts(), screen(), hive().getPin().value());
        PasscodeDialog *d = dialog();
        QTest::mouseClick(button(d, QStringLiteral("fingerprintButton")), Qt::LeftButton);
        if (unlocks) {
            QCOMPARE(QCoro::waitFor(task), true);
            // init() empties this string, so the text must come from the check made in this test.
            QCOMPARE(askedReason, QStringLiteral("Please authenticate to log in"));
            QVERIFY(!askedOptions.biometricOnly);
            QVERIFY(!askedOptions.useErrorDialogs);
            QVERIFY(!askedOptions.stickyAuth);
            QVERIFY(askedOptions.sensitiveTransaction);
            return;
        }
        // Gives the check's outcome a chance to be handled before asserting that the dialog is
        // still open and the task unfinished.
        QCoreApplication::processEvents();
        QCOMPARE(nav()->depth(), 2);
        QVERIFY(!task.isReady());
        // The passcode is still needed, and still works.
        type(d, QStringLiteral("1357"));
        QCOMPARE(QCoro::waitFor(task), true);
    }

    // A cleared entry says why: a wrong passcode, a confirmation that does not match, a
    // fingerprint that could not be used; the next digit takes the message away.
    void clearedEntrySaysWhy_data() {
        QTest::addColumn<bool>("create");
        QTest::addColumn<bool>("fingerprint");
        QTest::addColumn<int>("biometric");
        QTest::addColumn<QString>("hint");
        // The 0 in the rows without a fingerprint is just a filler: the test reads that column
        // only when the fingerprint flag is set.
        QTest::newRow("wrong passcode") << false << false << 0 << "Wrong passcode. Please try again.";
        QTest::newRow("confirmation does not match")
            << true << false << 0 << "The passcodes do not match. Please try again.";
        QTest::newRow("fingerprint on this platform")
            << false << true << int(Biometric::Platform)
            << "No fingerprint reader is set up on this computer. Please enter your passcode.";
        QTest::newRow("fingerprint refused")
            << false << true << int(Biometric::Refused)
            << "Your fingerprint could not be confirmed. Please enter your passcode.";
        QTest::newRow("fingerprint locked out")
            << false << true << int(Biometric::LockedOut)
            << "Fingerprint sign-in is locked for now. Please enter your passcode.";
    }
    void clearedEntrySaysWhy() {
        QFETCH(bool, create);
        QFETCH(bool, fingerprint);
        QFETCH(int, biometric);
        QFETCH(QString, hint);
        if (fingerprint) {
            biometrics::setBackend(backendFor(Biometric(biometric)));
            if (Biometric(biometric) == Biometric::Platform)
                QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("NotEnrolled")));
            if (Biometric(biometric) == Biometric::LockedOut)
                QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("LockedOut")));
        }
        storePin(QStringLiteral("1357"));
        auto task = create ? LocalAuthServices::createLock(lockParts(), screen())
                           : LocalAuthServices::lockScreen(lockParts(), screen(), hive().getPin().value());
        PasscodeDialog *d = dialog();
        QVERIFY(d);
        QTRY_VERIFY(d->inPlace());
        QVERIFY(d->hint().isEmpty());
        // For creating, 1234 is the chosen code and 4321 the failed confirmation. The 1 and 234
        // tapped at the end then repeat 1234, while in the other rows 1 and 357 make up the stored
        // 1357.
        if (create) {
            tap(d, QStringLiteral("1234"));
            tap(d, QStringLiteral("4321"));
        } else if (fingerprint) {
            QTest::mouseClick(button(d, QStringLiteral("fingerprintButton")), Qt::LeftButton);
        } else {
            tap(d, QStringLiteral("0000"));
        }
        // Retried because the outcome of a fingerprint check may arrive later than the click.
        QTRY_COMPARE(d->hint(), hint);
        auto *label = d->findChild<QLabel *>(QStringLiteral("hint"));
        QVERIFY(label && label->isVisible());
        saveShot(d, QStringLiteral("passcode_hint_%1.png")
                        .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
        // The message must outlive the digits it explains. In the fingerprint rows nothing was
        // entered, so this wait returns at once.
        QVERIFY(waitCleared(d));
        QCOMPARE(d->hint(), hint);
        tap(d, QStringLiteral("1"));
        QVERIFY(d->hint().isEmpty());
        tap(d, create ? QStringLiteral("234") : QStringLiteral("357"));
        QCOMPARE(QCoro::waitFor(task), true);
    }

    // A digit typed while a wrong entry is still shown begins the next entry: it is kept, and the
    // pending clear of the wrong one does not take it away.
    void digitTypedRightAfterAWrongPasscodeIsKept() {
        const double scale = delays::scale();
        // At full length the pause is long enough for the next digit to be typed while the wrong
        // entry still shows. The guard restores the suite's scale even when a failed check returns
        // early.
        delays::setScale(1.0);
        const auto restore = qScopeGuard([scale] { delays::setScale(scale); });
        storePin(QStringLiteral("1357"));
        auto task = LocalAuthServices::lockScreen(lockParts(), screen(), hive().getPin().value());
        PasscodeDialog *d = dialog();
        QVERIFY(d);
        QTRY_VERIFY(d->inPlace());
        type(d, QStringLiteral("0000"));
        QCOMPARE(d->hint(), QStringLiteral("Wrong passcode. Please try again."));
        type(d, QStringLiteral("1"));
        // The count is 1 and not 5: the new digit drops the four wrong ones at once instead of
        // joining them.
        QCOMPARE(d->enteredCount(), 1);
        // Past the pause the wrong entry would have been cleared after.
        QTest::qWait(450);
        QCOMPARE(d->enteredCount(), 1);
        type(d, QStringLiteral("357"));
        QCOMPARE(QCoro::waitFor(task), true);
    }

    void authenticateReportsPlatformErrorsAsFalse() {
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("NotEnrolled")));
        QCOMPARE(QCoro::waitFor(LocalAuthServices::authenticate()), false);
        // The wrapper above reduces the outcome to false, whereas the direct call keeps the reason
        // in errorCode. Both run with the empty backend set by init().
        const biometrics::Result raw =
            QCoro::waitFor(biometrics::authenticate(QStringLiteral("Please authenticate to log in")));
        QVERIFY(!raw.ok);
        QCOMPARE(raw.errorCode, biometrics::notEnrolled);
    }

    void changePasscode_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel button") << QStringLiteral("cancel");
        QTest::newRow("back key") << QStringLiteral("escape");
    }
    void changePasscode() {
        QFETCH(QString, how);
        storePin(QStringLiteral("9876"));
        // Unlike the lock screen, this dialog can be left, either by its cancel button or by the
        // back key. Both ways must end the task and keep the old PIN.
        auto task = app_lock::changePasscode(lockParts(), screen());
        PasscodeDialog *d = dialog();
        QVERIFY(d);
        QCOMPARE(d->title(), QStringLiteral("Enter Passcode"));
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(button(d, QStringLiteral("cancelButton")), Qt::LeftButton);
        else
            QTest::keyClick(d, Qt::Key_Escape);
        QCoro::waitFor(task);
        QCOMPARE(nav()->depth(), 1);
        QVERIFY(hive().checkPin(QStringLiteral("9876")));
    }

    void changePasscodeWithoutPinDoesNothing() {
        auto task = app_lock::changePasscode(lockParts(), screen());
        // init() has removed the PIN, so there is no code to ask for. The task has to end by
        // itself, as nothing is typed here.
        QCoro::waitFor(task);
        QCOMPARE(nav()->depth(), 1);
        QVERIFY(!hive().hasPin());
    }

    void changePasscodeReplacesThePin() {
        storePin(QStringLiteral("9876"));
        auto task = app_lock::changePasscode(lockParts(), screen());
        type(dialog(), QStringLiteral("9876"));
        // The create dialog appears after the first one has gone, and in between dialog() may be
        // null, so the condition tests it before asking for the mode.
        QTRY_VERIFY(dialog() && dialog()->mode() == PasscodeDialog::Mode::Create);
        PasscodeDialog *create = dialog();
        QCOMPARE(create->title(), QStringLiteral("Set Passcode"));
        QVERIFY(!button(create, QStringLiteral("cancelButton")));
        type(create, QStringLiteral("1122"));
        // The first 1122 chooses the code and the second confirms it; no wait is needed between
        // them, as the dialog switches steps within the last key press.
        type(create, QStringLiteral("1122"));
        QCoro::waitFor(task);
        QCOMPARE(nav()->depth(), 1);
        QVERIFY(hive().checkPin(QStringLiteral("1122")));
        QVERIFY(!hive().checkPin(QStringLiteral("9876")));
    }

    void changePasscodeStopsWhenTheMenuIsGone() {
        storePin(QStringLiteral("9876"));
        auto *menu = new QWidget(screen());
        auto task = app_lock::changePasscode(lockParts(), menu);
        PasscodeDialog *d = dialog();
        // The widget that asked for the change is destroyed while the dialog is open. The correct
        // code still closes the dialog, but no create step follows and the PIN stays as it was.
        delete menu;
        type(d, QStringLiteral("9876"));
        QCoro::waitFor(task);
        QCOMPARE(nav()->depth(), 1);
        QVERIFY(hive().checkPin(QStringLiteral("9876")));
    }

    void slidesInFromBelowAndOutAgain() {
        DelayScale slow(0.1); // 30 ms slides: long enough to see both ends
        storePin(QStringLiteral("1470"));
        auto task = LocalAuthServices::lockScreen(lockParts(), screen(), hive().getPin().value());
        PasscodeDialog *d = dialog();
        // A guarded pointer, because the sheet goes away with its dialog and would otherwise be
        // left dangling.
        QPointer<QWidget> sheet = d->findChild<QWidget *>(QStringLiteral("passcodeSheet"));
        // The sheet starts 2.4 dialog heights down: in a dialog 600 high, y = 1440, well below the
        // visible area.
        QCOMPARE(sheet->y(), int(2.4 * d->height()));
        QTRY_VERIFY(d->inPlace());
        QCOMPARE(sheet->geometry(), d->rect());
        // Saved now because the dialog is gone by the time the final offset is compared.
        const int fullHeight = d->height();
        int offsetAtPop = -1;
        // Records where the sheet stands when the route list changes. The starting -1 fails the
        // last check if the signal never comes. With a height of 600 that check asks for at least
        // 1439, so the sheet must have slid out completely before its route is removed.
        connect(nav(), &Navigator::routesChanged, sheet, [&offsetAtPop, sheet] { offsetAtPop = sheet->y(); });
        type(d, QStringLiteral("1470"));
        QCOMPARE(nav()->depth(), 2); // still leaving
        QVERIFY(!task.isReady());
        QCOMPARE(QCoro::waitFor(task), true);
        QCOMPARE(nav()->depth(), 1);
        QVERIFY(offsetAtPop >= int(2.4 * fullHeight) - 1);
    }

    void dialogRemovedFromUnderItsCallerGivesFalse() {
        auto task = LocalAuthServices::createLock(lockParts(), screen());
        // Clears the stack without any answer from the dialog. The waiting task must still finish,
        // with false, rather than hang, and no PIN may be stored.
        nav()->pushRemoveUntil(QStringLiteral("/landing_screen"));
        QCOMPARE(QCoro::waitFor(task), false);
        QVERIFY(!hive().hasPin());
    }
};

QTEST_MAIN(TestAppLock)
#include "tst_app_lock.moc"
