/*
 * Tests the helpers that screens use to navigate, show messages, open dialogs and turn dates,
 * times, numbers and colours into display values. One LocalDatas instance is registered for the
 * whole run, and a Navigator recorder writes the current screen into it. Around each test a fresh
 * main window is built with the single screen "/a" and then torn down. Navigation and dialog tests
 * hold the returned task, drive the navigator or click a button, and then wait on the task for its
 * result. Message tests shrink the delays and measure the order and length of what is shown. The
 * text tests are tables of inputs and expected strings.
 */
#include "base/common/delays.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "support/markup_text.h"
#include "views/common/extensions.h"
#include "views/shell/message_host.h"
#include "views/shell/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <memory>

using namespace std::chrono_literals;

namespace {
// Objects handed to deleteLater() wait for an event loop to delete them. Sending the pending
// DeferredDelete events with a null receiver destroys them at this point, whichever object they
// belong to.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Looks the instance up on each call, so it works only between the registration in initTestCase()
// and the reset in cleanupTestCase().
LocalDatas &session() {
    return get_it_bindings::getIt().get<LocalDatas>();
}

// Runs timings at a readable scale for one test, then back to the suite's.
struct DelayScale {
    // The member initialiser runs before the constructor body, so this holds the old scale and not
    // the new one. The destructor puts it back even when a failed check returns early from the
    // test.
    double previous = delays::scale();
    explicit DelayScale(double factor) { delays::setScale(factor); }
    ~DelayScale() { delays::setScale(previous); }
};

// A floor for a measured wait: the scaled time less a little timer slack.
qint64 atLeast(std::chrono::milliseconds duration) {
    // For 5 s at a scale of 0.01 the wait is 50 ms; 95% of that is 47.5, cut to 47, and one less
    // gives a floor of 46 ms.
    return qint64(delays::ms(duration) * 0.95) - 1;
}
} // namespace

// Owns the window through a unique_ptr; the navigator and the screens are reached through it and
// are not owned here. Qt Test calls init() and cleanup() around each test function, and around
// each row of a data-driven one, so no screen or message carries over.
class TestExtensions : public QObject {
    Q_OBJECT
    std::unique_ptr<MainWindow> window;
    // Needs a live window, so it can be used only between init() and cleanup().
    Navigator *nav() const { return window->navigator(); }
    // The answer changes with each push and pop, so tests that need a certain screen later keep
    // its pointer before they navigate.
    QWidget *top() const { return nav()->topWidget(); }
    // The recorder start-up installs, over this test's session.
    static void recordInSession() {
        // The lambda keeps a reference to the LocalDatas object that is registered at this moment.
        // It must be taken out before that object goes away.
        Navigator::setContextRecorder(
            [&local = session()](QWidget *screen) { local.currentContext = screen; });
    }

private Q_SLOTS:
    void initTestCase() {
        // Has to come before recordInSession(), which looks the instance up at once.
        get_it_bindings::getIt().registerSingleton(new LocalDatas);
        recordInSession();
        // Builds bare widgets instead of real screens. The route name becomes the object name and
        // the argument a property, so a test can read from the top widget where it landed and what
        // was passed.
        Navigator::setRouteBuilder([](const QString &name, const QVariant &arg) -> QWidget * {
            auto *page = new QWidget;
            page->setObjectName(name);
            page->setProperty("arg", arg);
            return page;
        });
    }
    void cleanupTestCase() {
        // The recorder refers to the LocalDatas instance, so it is cleared before the container is
        // reset.
        Navigator::setContextRecorder({});
        get_it_bindings::getIt().reset();
    }

    void init() {
        // The session outlives the single test, so the screen recorded by the previous one is
        // cleared first.
        session().currentContext = nullptr;
        window = std::make_unique<MainWindow>();
        window->show();
        // Gives each test a stack of depth 1. The depths checked later count from here: an open
        // dialog makes 2.
        nav()->push(QStringLiteral("/a"));
    }
    void cleanup() {
        // The window goes first; then the deletions that are still pending are carried out, so
        // that leftovers do not run into the next test.
        window.reset();
        flushDeletes();
    }

    // --- navigation and the recorded context ---

    void navigationPushRecordsTheCaller() {
        // Kept before the push, because top() is the new screen afterwards.
        QWidget *a = top();
        ContextExtension::navigationPush(a, QStringLiteral("/b"), 3);
        QCOMPARE(top()->objectName(), QStringLiteral("/b"));
        QCOMPARE(top()->property("arg").toInt(), 3);
        // The recorded screen is the one that navigated, not the one it opened.
        QCOMPARE(session().currentContext.data(), a);
    }

    void forwardAndBackRecordsTheCallerOnlyAfterThePop() {
        QWidget *a = top();
        // The window serves as a marker that is neither of the two screens, so any write to the
        // recorded context during the round trip shows up.
        session().currentContext = window.get();
        // The task runs up to its wait inside this call, so the new screen is already on top on
        // the next line, before any event loop has run.
        auto task = ContextExtension::forwardAndBack(a, QStringLiteral("/b"), QStringLiteral("in"));
        QWidget *b = top();
        QCOMPARE(b->property("arg").toString(), QStringLiteral("in"));
        QCOMPARE(session().currentContext.data(), window.get());
        ContextExtension::navigatorPop(b, QStringLiteral("out"));
        QCOMPARE(session().currentContext.data(), window.get()); // the pop itself records nothing
        // Waiting lets the suspended task resume with the popped value. Only after that is the
        // caller recorded, as the next check shows.
        QCOMPARE(QCoro::waitFor(task), QVariant(QStringLiteral("out")));
        QCOMPARE(session().currentContext.data(), a);
    }

    // Until a recorder is installed, a navigation leaves the session's screen as it was.
    void navigationWithoutARecorderRecordsNothing() {
        // An empty function takes the recorder out.
        Navigator::setContextRecorder({});
        // A failed check returns from the test at once. The guard still reinstalls the recorder
        // then, which later tests depend on.
        const auto reinstall = qScopeGuard([] { recordInSession(); });
        session().currentContext = window.get();
        auto task = ContextExtension::forwardAndBack(top(), QStringLiteral("/b"));
        ContextExtension::navigationPush(top(), QStringLiteral("/c"));
        // The stack is /a, /b, /c here. This pop removes /c; the next one removes /b and hands
        // "out" to the task that opened it.
        ContextExtension::navigatorPop(top());
        ContextExtension::navigatorPop(top(), QStringLiteral("out"));
        QCOMPARE(QCoro::waitFor(task), QVariant(QStringLiteral("out")));
        ContextExtension::navigationPushRemoveUntil(top(), QStringLiteral("/landing_screen"));
        QCOMPARE(session().currentContext.data(), window.get());
    }

    void forwardAndBackWithoutValue() {
        auto task = ContextExtension::forwardAndBack(top(), QStringLiteral("/b"));
        // The helper returns a function that pops with the value it is given. An invalid QVariant
        // reaches the waiting caller as no value.
        ContextExtension::navigatorPopCallback(top())(QVariant());
        QCOMPARE(QCoro::waitFor(task), QVariant());
    }

    void pushRemoveUntilRecordsTheNewScreen() {
        ContextExtension::navigationPush(top(), QStringLiteral("/b"));
        // A QPointer turns null when its widget is destroyed, which lets the test see that the
        // removed caller is really gone.
        QPointer<QWidget> caller = top();
        ContextExtension::navigationPushRemoveUntil(caller, QStringLiteral("/landing_screen"));
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")});
        // The caller is among the screens being removed, so the new screen is recorded in its
        // place.
        QCOMPARE(session().currentContext.data(), top());
        // Once the removed screens are destroyed, the caller must be null while the recorded
        // context still points to a live widget.
        flushDeletes();
        QVERIFY(caller.isNull());
        QVERIFY(!session().currentContext.isNull());
    }

    // The screen that awaits the result is removed together with the one it opened. The task must
    // still finish, with no value, and must not replace the recorded landing screen with its
    // destroyed caller.
    void forwardAndBackWhoseCallerIsGoneKeepsTheLiveContext() {
        QPointer<QWidget> a = top();
        auto task = ContextExtension::forwardAndBack(a, QStringLiteral("/b"));
        ContextExtension::navigationPushRemoveUntil(top(), QStringLiteral("/landing_screen"));
        flushDeletes();
        QVERIFY(a.isNull());
        QCOMPARE(QCoro::waitFor(task), QVariant());
        QCOMPARE(session().currentContext.data(), top());
    }

    void messagesWithoutAContextGoToTheMainWindow() {
        // Deleting the widget at once leaves a null pointer, as a screen would that closed before
        // its message came. The calls below therefore receive nullptr.
        QPointer<QWidget> gone = new QWidget(top());
        delete gone.data();
        QVERIFY(gone.isNull());
        QPointer<SnackBarController> snack = ContextExtension::toSnack(gone.data(), QStringLiteral("lost"));
        QVERIFY(snack);
        QCOMPARE(snack->widget()->window(), window.get());
        // With no widget to start from, the lookup must give the same host as a screen inside the
        // window does.
        QCOMPARE(MessageHost::of(top()), MessageHost::of(nullptr));
        extensions::showTopSnack(nullptr, QStringLiteral("saved"));
        QCOMPARE(MessageHost::of(nullptr)->banners().size(), 1);
    }

    // --- snack bars ---

    void snackBarSitsInTheUpperRight() {
        auto snack = ContextExtension::toSnack(top(), QStringLiteral("Failed"));
        QWidget *w = snack->widget();
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("message"))->text(), QStringLiteral("Failed"));
        QVERIFY(w->findChild<QToolButton *>(QStringLiteral("close")));
        const QSize size = window->size();
        // In a window of 800 by 600 the bar runs from x = 600 to x = 792 and ends at y = 120. The
        // tolerance of one pixel allows for rounding.
        QVERIFY(qAbs(w->x() - size.width() * 0.75) <= 1.0);
        // QRect::right() and bottom() give the last pixel inside the rectangle, so one is added to
        // get the actual edge.
        QVERIFY(qAbs(w->geometry().right() + 1 - (size.width() - size.width() * 0.01)) <= 1.0);
        QVERIFY(qAbs(w->geometry().bottom() + 1 - size.height() * 0.2) <= 1.0);

        // The last argument sets the left edge in pixels instead of the default three quarters of
        // the width. This bar waits behind the first, which is why the first is closed before the
        // position is read.
        auto narrow = ContextExtension::toSnack(top(), QStringLiteral("Other"), 300.0);
        snack->close();
        // The pointer is tested first because the controller may be gone by the time the poll
        // looks at it.
        QTRY_VERIFY(narrow && narrow->isShowing());
        QCOMPARE(narrow->widget()->x(), 300);
    }

    void snackBarsQueueAndEachStaysThreeSeconds() {
        // One second becomes 10 ms, so the 5 s life of a bar takes about 50 ms.
        DelayScale scale(0.01);
        QElapsedTimer clock;
        qint64 firstShown = -1, firstClosed = -1, secondShown = -1, secondClosed = -1;
        // Starts as a reason the test does not expect, so Timeout can only have come from the
        // signal.
        SnackBarController::Reason firstReason = SnackBarController::Reason::Dismiss;
        clock.start();
        auto first = ContextExtension::toSnack(top(), QStringLiteral("one"));
        // The first bar is already showing when the call returns, so its start is taken as the
        // zero of the clock rather than from a signal.
        firstShown = 0;
        auto second = ContextExtension::toSnack(top(), QStringLiteral("two"));
        connect(first, &SnackBarController::closed, this, [&](SnackBarController::Reason reason) {
            firstClosed = clock.elapsed();
            firstReason = reason;
        });
        connect(second, &SnackBarController::shown, this, [&] { secondShown = clock.elapsed(); });
        connect(second, &SnackBarController::closed, this, [&] { secondClosed = clock.elapsed(); });
        QVERIFY(first->isShowing());
        QVERIFY(!second->isShowing());
        QVERIFY(second->widget()->isHidden());
        // Counts only the waiting bars; the one on screen is not included.
        QCOMPARE(MessageHost::of(top())->queuedSnackBars(), 1);

        // The limit is in real milliseconds and is not scaled. The two bars need about 100 ms
        // together, which leaves a slow machine plenty of room.
        QTRY_VERIFY_WITH_TIMEOUT(secondClosed >= 0, 5000);
        QCOMPARE(firstReason, SnackBarController::Reason::Timeout);
        // In over 1 s, shown for 3 s, out over 1 s; the next waits for all of it.
        QVERIFY2(firstClosed - firstShown >= atLeast(5s), qPrintable(QString::number(firstClosed)));
        // Bars do not overlap: the second may appear only once the first has fully closed.
        QVERIFY(secondShown >= firstClosed);
        QVERIFY(secondClosed - secondShown >= atLeast(5s));
        // The controllers are destroyed after closing, possibly a little later, so the check polls
        // and lets events run.
        QTRY_VERIFY(first.isNull() && second.isNull());
    }

    void closeIconDismissesAndTheNextShows() {
        DelayScale scale(0.05);
        auto first = ContextExtension::toSnack(top(), QStringLiteral("one"));
        auto second = ContextExtension::toSnack(top(), QStringLiteral("two"));
        // Attached before the click so that the signal cannot be missed.
        QSignalSpy closed(first.data(), &SnackBarController::closed);
        // Recorded as it happens: the second one's own time may be over before the test looks.
        QSignalSpy secondShown(second.data(), &SnackBarController::shown);
        QTest::mouseClick(first->widget()->findChild<QToolButton *>(QStringLiteral("close")), Qt::LeftButton);
        QTRY_COMPARE(closed.size(), 1);
        // The first argument of the first emission is the reason. Dismiss tells a press on the
        // close icon from a timeout or the action button.
        QCOMPARE(closed.at(0).at(0).value<SnackBarController::Reason>(), SnackBarController::Reason::Dismiss);
        QCOMPARE(secondShown.size(), 1);
        // At this scale the second bar lasts about 250 ms and may already have destroyed itself,
        // which the pointer shows by being null.
        if (second)
            second->close();
    }

    void closingAQueuedSnackBarDropsIt() {
        auto first = ContextExtension::toSnack(top(), QStringLiteral("one"));
        auto second = ContextExtension::toSnack(top(), QStringLiteral("two"));
        QSignalSpy shown(second.data(), &SnackBarController::shown);
        second->close();
        // A waiting bar has nothing to animate out, so it leaves the queue at once, without an
        // event loop.
        QCOMPARE(MessageHost::of(top())->queuedSnackBars(), 0);
        first->close();
        // The bar on screen may take time to leave, so this polls until the host has no current
        // bar. Only then does the zero count below prove that the dropped bar was skipped.
        QTRY_VERIFY(MessageHost::of(top())->currentSnackBar() == nullptr);
        QCOMPARE(shown.size(), 0);
    }

    void snackWithButtonRunsItsAction() {
        int deleted = 0;
        // The caller supplies only the action; the message and the button text checked below come
        // from the helper.
        auto snack = ContextExtension::toSnackWithButton(top(), [&deleted] { ++deleted; });
        QWidget *w = snack->widget();
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("message"))->text(),
                 QStringLiteral("Your recording is too short!"));
        // Unlike the plain snack bar, this one spans the whole width and rests on the bottom edge
        // of the window.
        QCOMPARE(w->geometry().bottom() + 1, window->height());
        QCOMPARE(w->width(), window->width());
        QSignalSpy closed(snack.data(), &SnackBarController::closed);
        auto *action = w->findChild<QPushButton *>(QStringLiteral("action"));
        QCOMPARE(action->text(), QStringLiteral("Delete"));
        QTest::mouseClick(action, Qt::LeftButton);
        // The action runs within the click itself; the bar closes afterwards and gives Action as
        // its reason.
        QCOMPARE(deleted, 1);
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.at(0).at(0).value<SnackBarController::Reason>(), SnackBarController::Reason::Action);
    }

    // --- top banners ---

    void topBannersStackAndEachGoesThreeSecondsAfterItCame() {
        // 750 ms banners, the second 250 ms after the first: room for a busy machine to be late.
        DelayScale scale(0.25);
        MessageHost *host = MessageHost::of(top());
        QElapsedTimer clock;
        clock.start();
        extensions::showTopSnack(top(), QStringLiteral("first"));
        // value() gives null for an index out of range, so a missing banner fails the check below
        // instead of crashing the test.
        QPointer<QWidget> first = host->banners().value(0);
        // One scaled second is 250 ms, so the second banner arrives while the first still has
        // about 500 ms left.
        QTest::qWait(delays::ms(1s));
        // Read just before the second banner is made, so its own three seconds are counted from
        // its arrival and not from that of the first.
        const qint64 secondAt = clock.elapsed();
        extensions::showTopSnack(top(), QStringLiteral("second"));
        QPointer<TopSnackBar> second = qobject_cast<TopSnackBar *>(host->banners().value(1));
        QVERIFY(first && second);
        QCOMPARE(second->message, QStringLiteral("second"));
        qint64 firstGone = -1, secondGone = -1;
        // The destruction of the widget marks the end of a banner; -1 means that it has not
        // happened yet.
        connect(first, &QObject::destroyed, this, [&] { firstGone = clock.elapsed(); });
        connect(second, &QObject::destroyed, this, [&] { secondGone = clock.elapsed(); });

        // Both present, the later one uppermost (a window's children are kept in stacking order).
        QCOMPARE(host->banners().size(), 2);
        const QObjectList stack = window->children();
        QVERIFY(stack.indexOf(second) > stack.indexOf(first));
        // It slides down into place at the top centre.
        QTRY_COMPARE(second ? second->progress() : -1.0, 1.0);
        QCOMPARE(second->y(), 15);
        // A banner 400 wide in a window 800 wide starts at x = 200.
        QCOMPARE(second->x(), (window->width() - second->width()) / 2);

        QTRY_VERIFY_WITH_TIMEOUT(firstGone >= 0 && secondGone >= 0, 5000);
        // The clock started just before the first banner, so its reading is the banner's age. The
        // floor is 711 ms: 95% of 750 ms, cut to 712, less one.
        QVERIFY2(firstGone >= atLeast(3s), qPrintable(QString::number(firstGone)));
        QVERIFY(secondGone - secondAt >= atLeast(3s));
        QVERIFY(firstGone <= secondGone);
        QCOMPARE(host->banners().size(), 0);
    }

    // Server messages are shown as the text they are: a name with markup neither loses its tags
    // nor loads the picture it names.
    void messagesShowServerTextAsItStands_data() {
        QTest::addColumn<bool>("banner");
        QTest::newRow("snack bar") << false;
        QTest::newRow("top banner") << true;
    }
    void messagesShowServerTextAsItStands() {
        QFETCH(bool, banner);
        const test_support::MarkupText markup;
        MessageHost *host = MessageHost::of(top());
        QWidget *shown = nullptr;
        if (banner) {
            extensions::showTopSnack(top(), markup.text());
            shown = host->banners().value(0);
        } else {
            // Both kinds of message name their label "message", so the checks after the branches
            // serve both.
            QPointer<SnackBarController> snack = ContextExtension::toSnack(top(), markup.text());
            QVERIFY(snack);
            shown = snack->widget();
        }
        QVERIFY(shown);
        auto *label = shown->findChild<QLabel *>(QStringLiteral("message"));
        QVERIFY(label);
        QCOMPARE(label->text(), markup.text());
        // QLabel::text() returns the string it was given whatever its format, so equal text does
        // not prove that the tags are shown. This check covers the display itself.
        QVERIFY(test_support::showsPlain(label));
    }

    // --- dialogs and the loader ---

    void alertCancelClosesWithoutValue() {
        int oks = 0;
        auto task = ContextExtension::showAlertPopUp(
            top(), new QLabel(QStringLiteral("Sure?")), [&oks] { ++oks; }, QStringLiteral("Delete"));
        QCOMPARE(nav()->depth(), 2);
        // Positions count from 0 at the bottom, so 1 is the dialog above the screen.
        QVERIFY(nav()->isOverlay(1));
        QWidget *dialog = top();
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("Delete"));
        auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        QCOMPARE(cancel->text(), QStringLiteral("CANCEL"));
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->text(), QStringLiteral("OK"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Cancel pops without a value, which the waiting caller sees as an invalid QVariant.
        QCOMPARE(QCoro::waitFor(task), QVariant());
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(oks, 0);
    }

    void alertOkOnlyRunsItsCallback() {
        // Kept from before the dialog opens, because top() is the dialog afterwards.
        QWidget *screen = top();
        int oks = 0;
        auto task = ContextExtension::showAlertPopUp(
            screen, nullptr,
            [&oks, screen] {
                // The callback closes the dialog only on the second press. The first press thus
                // shows that OK alone leaves it open, and the second that the popped value reaches
                // the task.
                if (++oks == 2)
                    ContextExtension::navigatorPop(screen, true);
            },
            QStringLiteral("Sign out"));
        auto *ok = top()->findChild<QPushButton *>(QStringLiteral("okButton"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(nav()->depth(), 2); // OK does not close by itself
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(QCoro::waitFor(task), QVariant(true));
    }

    // With its own handler set, the cancel button runs only that: the count goes to 1 and the
    // depth stays at 2.
    void alertCancelOnTapReplacesTheClose() {
        int cancels = 0;
        ContextExtension::AlertOptions options;
        options.cancelOnTap = [&cancels] { ++cancels; };
        options.cancelText = QStringLiteral("NO");
        options.okText = QStringLiteral("YES");
        auto task = ContextExtension::showAlertPopUp(top(), nullptr, {}, QStringLiteral("Q"), options);
        auto *cancel = top()->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        QCOMPARE(cancel->text(), QStringLiteral("NO"));
        QCOMPARE(top()->findChild<QPushButton *>(QStringLiteral("okButton"))->text(), QStringLiteral("YES"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(cancels, 1);
        QCOMPARE(nav()->depth(), 2);
        // Nothing has closed the dialog so far, so the test does it.
        nav()->pop();
    }

    // A question opens with the keyboard on its answer, so that Enter gives it; a question whose
    // answer would lose the provider's work opens on the other button instead.
    void alertOpensOnItsDefaultAnswer_data() {
        QTest::addColumn<bool>("cancelIsDefault");
        QTest::newRow("OK") << false;
        QTest::newRow("the second button") << true;
    }
    void alertOpensOnItsDefaultAnswer() {
        QFETCH(bool, cancelIsDefault);
        window->activateWindow();
        // Qt reports a focus widget only while one of the application's windows is active, so the
        // test cannot go on before that.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QWidget *screen = top();
        int oks = 0;
        ContextExtension::AlertOptions options;
        // The order of the buttons is the same in both rows, so the difference in focus comes from
        // cancelIsDefault alone.
        options.changePlace = true;
        options.cancelIsDefault = cancelIsDefault;
        auto task = ContextExtension::showAlertPopUp(
            screen, nullptr,
            [&oks, screen] {
                ++oks;
                ContextExtension::navigatorPop(screen, true);
            },
            QStringLiteral("Are you sure you want to delete?"), options);
        auto *expected = top()->findChild<QPushButton *>(cancelIsDefault ? QStringLiteral("cancelButton")
                                                                         : QStringLiteral("okButton"));
        // Focus may arrive a little after the dialog opens, so it is polled.
        QTRY_COMPARE(QApplication::focusWidget(), expected);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Enter on the second button gives no value and leaves the OK callback unrun; Enter on OK
        // runs it once, and the callback pops with true.
        QCOMPARE(QCoro::waitFor(task), cancelIsDefault ? QVariant() : QVariant(true));
        QCOMPARE(oks, cancelIsDefault ? 0 : 1);
        QCOMPARE(nav()->depth(), 1);
    }

    void alertBarrier_data() {
        QTest::addColumn<bool>("dismissible");
        QTest::newRow("default") << true;
        QTest::newRow("barrierDismissible false") << false;
    }
    void alertBarrier() {
        QFETCH(bool, dismissible);
        ContextExtension::AlertOptions options;
        options.barrierDismissible = dismissible;
        auto task = ContextExtension::showAlertPopUp(top(), nullptr, {}, QStringLiteral("Q"), options);
        // The dialog's parent is the layer that takes presses outside it. The point (3, 3) lies
        // close to its corner.
        QWidget *barrier = top()->parentWidget();
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(nav()->depth(), dismissible ? 1 : 2);
        // Only the dismissed dialog has a result to wait for. In the other row the dialog is still
        // open, and waiting would not end.
        if (dismissible)
            QCOMPARE(QCoro::waitFor(task), QVariant());
    }

    void alertChangePlace_data() {
        QTest::addColumn<bool>("changePlace");
        QTest::newRow("OK on the left") << false;
        QTest::newRow("OK on the right") << true;
    }
    void alertChangePlace() {
        QFETCH(bool, changePlace);
        ContextExtension::AlertOptions options;
        options.changePlace = changePlace;
        // A text much longer than that of the other button makes the check on equal widths
        // meaningful.
        options.okText = QStringLiteral("A much longer confirmation");
        auto alert = ContextExtension::showAlertPopUp(top(), nullptr, {}, QStringLiteral("Q"), options);
        auto *ok = top()->findChild<QPushButton *>(QStringLiteral("okButton"));
        auto *cancel = top()->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        // Positions are set by the layout, which may run only once events are handled. Until the
        // two buttons differ in x, comparing their order says nothing.
        QTRY_VERIFY(ok->width() > 0 && ok->x() != cancel->x());
        QCOMPARE(ok->x() > cancel->x(), changePlace);
        QVERIFY(qAbs(ok->width() - cancel->width()) <= 1);
    }

    void loaderIgnoresOutsidePressesAndClosesOnPop() {
        auto task = ContextExtension::showPopUpLoader(top());
        QCOMPARE(nav()->routeNames().last(), QStringLiteral("loader"));
        auto *label = top()->findChild<QLabel *>(QStringLiteral("loader"));
        QVERIFY(label && label->movie());
        QVERIFY(label->movie()->isValid());
        // More than one frame means an animation and not a still picture.
        QVERIFY(label->movie()->frameCount() > 1);
        // The same press that closes a dismissible dialog must leave the loader open; only the pop
        // below ends it.
        QTest::mouseClick(top()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(nav()->depth(), 2);
        ContextExtension::navigatorPop(top());
        QCOMPARE(QCoro::waitFor(task), QVariant());
        QCOMPARE(nav()->depth(), 1);
    }

    // Needs no options for this: a press outside closes it by default and the task ends without a
    // value.
    void contentDialogClosesOnOutsidePress() {
        auto task = ContextExtension::showContentDialog(top(), new QLabel(QStringLiteral("template")));
        QCOMPARE(nav()->depth(), 2);
        QTest::mouseClick(top()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(QCoro::waitFor(task), QVariant());
        QCOMPARE(nav()->depth(), 1);
    }

    // --- texts ---

    void dateTypes_data() {
        // Each row holds one moment and its text in each form; QTEST compares a result with the
        // column of the given name.
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("normalDate");
        QTest::addColumn<QString>("displayDate");
        QTest::addColumn<QString>("createTicketDate");
        QTest::addColumn<QString>("ticketDate");
        QTest::addColumn<QString>("chatDate");
        QTest::addColumn<QString>("normalTime");
        QTest::addColumn<QString>("checkTime");
        // Hour 0 reads as 12 AM on the twelve-hour clock, and the 45 milliseconds are padded to
        // 045.
        QTest::newRow("just after midnight")
            << QDateTime(QDate(2024, 1, 5), QTime(0, 7, 9, 45)) << "2024-01-05"
            << "01/05/2024"
            << "2024-01-05 00:07:09"
            << "01/05/2024 12:07 AM"
            << "Jan 05, 2024"
            << "12:07 AM"
            << "2024-01-05 00:07:09 045";
        QTest::newRow("afternoon") << QDateTime(QDate(2025, 9, 30), QTime(13, 30, 0)) << "2025-09-30"
                                   << "09/30/2025"
                                   << "2025-09-30 13:30:00"
                                   << "09/30/2025 01:30 PM"
                                   << "Sep 30, 2025"
                                   << "01:30 PM"
                                   << "2025-09-30 13:30:00 000";
        // The moment is in UTC and must be written with its own clock reading, not converted to
        // the zone of the machine.
        QTest::newRow("noon, in the zone it carries")
            << QDateTime(QDate(2023, 12, 31), QTime(12, 0, 5, 7), Qt::UTC) << "2023-12-31"
            << "12/31/2023"
            << "2023-12-31 12:00:05"
            << "12/31/2023 12:00 PM"
            << "Dec 31, 2023"
            << "12:00 PM"
            << "2023-12-31 12:00:05 007";
    }
    void dateTypes() {
        QFETCH(QDateTime, at);
        // The system's language must not leak into these texts.
        const QLocale previous;
        // A German default would change the month names, for example December's, so "Dec 31, 2023"
        // comes out only if the format fixes its own language.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QTEST(DateTypes::toNormalDate(at), "normalDate");
        QTEST(DateTypes::toNormalDate(at.date()), "normalDate");
        QTEST(DateTypes::toDisplayDate(at), "displayDate");
        QTEST(DateTypes::toCreateTicketDate(at), "createTicketDate");
        QTEST(DateTypes::toTicketDate(at), "ticketDate");
        QTEST(DateTypes::toChatDate(at), "chatDate");
        QTEST(DateTypes::toNormalTime(at), "normalTime");
        QTEST(DateTypes::tocheckTime(at), "checkTime");
        QLocale::setDefault(previous);
    }

    // Notification and ticket message times come as the server writes them; the provider reads
    // them in the app's own form, the one the ticket list shows, and any other text stays as sent.
    void shownMoments_data() {
        // A recognised text is rewritten as month/day/year with a twelve-hour clock and no
        // seconds: 17:45:09 becomes 05:45 PM. A text that cannot be read as a moment comes back
        // unchanged.
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("shown");
        QTest::newRow("machine time") << "2026-12-10 08:00:00"
                                      << "12/10/2026 08:00 AM";
        QTest::newRow("afternoon") << "2026-12-10 17:45:09"
                                   << "12/10/2026 05:45 PM";
        QTest::newRow("with a T") << "2026-03-02T21:05:00"
                                  << "03/02/2026 09:05 PM";
        QTest::newRow("without seconds") << "2026-03-02 00:05"
                                         << "03/02/2026 12:05 AM";
        // The slashed form puts the month first, and the year 26 is taken as 2026.
        QTest::newRow("ticket form, two-digit year") << "03/02/26 09:05 AM"
                                                     << "03/02/2026 09:05 AM";
        QTest::newRow("ticket form, small marker") << "12/17/26 01:19 pm"
                                                   << "12/17/2026 01:19 PM";
        QTest::newRow("ticket form already whole") << "12/17/2026 01:19 PM"
                                                   << "12/17/2026 01:19 PM";
        QTest::newRow("a date alone stays") << "03/02/26"
                                            << "03/02/26";
        // Hour 13 does not exist on a twelve-hour clock, so the text is left alone rather than
        // corrected.
        QTest::newRow("impossible ticket hour stays") << "03/02/26 13:05 PM"
                                                      << "03/02/26 13:05 PM";
        QTest::newRow("not a time stays") << "yesterday"
                                          << "yesterday";
        QTest::newRow("empty") << ""
                               << "";
        // February has no 30th day. The date must not roll over into March.
        QTest::newRow("impossible day stays") << "2026-02-30 08:00:00"
                                              << "2026-02-30 08:00:00";
    }
    void shownMoments() {
        QFETCH(QString, sent);
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QTEST(DateTypes::toShownMoment(sent), "shown");
        QLocale::setDefault(previous);
    }

    void toRec_data() {
        // Whole seconds are split into hours, minutes and seconds: 3,725 s is 1 h, 2 min and 5 s.
        // Parts of a second are dropped, so 59.999999 s stays 59, and hours run past 24 and past
        // two digits.
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        QTest::newRow("3 min 7 s") << qint64(187'000'000) << "00:03:07";
        QTest::newRow("3,725 s") << qint64(3'725'000'000) << "01:02:05";
        QTest::newRow("just under a minute") << qint64(59'999'999) << "00:00:59";
        QTest::newRow("100 hours, not wrapped") << qint64(360'000'000'000) << "100:00:00";
    }
    void toRec() {
        QFETCH(qint64, micros);
        QTEST(DurConvertor::toRec(std::chrono::microseconds(micros)), "text");
    }

    void toTimeOfDay_data() {
        // Hours 0 and 12 both read as 12, with AM and PM apart; later hours lose 12, so 23:59 is
        // 11:59 PM.
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("text");
        QTest::newRow("noon") << 12 << 0 << "12 : 00 PM";
        QTest::newRow("midnight") << 0 << 0 << "12 : 00 AM";
        QTest::newRow("morning") << 9 << 5 << "09 : 05 AM";
        QTest::newRow("last minute") << 23 << 59 << "11 : 59 PM";
        QTest::newRow("afternoon") << 13 << 5 << "01 : 05 PM";
        QTest::newRow("after midnight") << 0 << 15 << "12 : 15 AM";
        QTest::newRow("before noon") << 11 << 59 << "11 : 59 AM";
    }
    void toTimeOfDay() {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QTEST(TimeRelatedExtension::toTimeOfDay(TimeOfDay{hour, minute}), "text");
        // The overload for QTime must give the same text as the one for TimeOfDay.
        QTEST(TimeRelatedExtension::toTimeOfDay(QTime(hour, minute)), "text");
    }

    void numberTexts_data() {
        // Two digits are a minimum width and not a limit: 7 gains a zero while 123 stays whole.
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("twoDigit");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("0") << 0 << "00"
                           << "00";
        QTest::newRow("7") << 7 << "07"
                           << "07";
        QTest::newRow("10") << 10 << "10"
                            << "10";
        QTest::newRow("12") << 12 << "12"
                            << "12";
        QTest::newRow("123") << 123 << "123"
                             << "123";
    }
    void numberTexts() {
        QFETCH(int, number);
        QTEST(IntegerExtentionForConversion::toTwoDigit(number), "twoDigit");
        QTEST(extensions::formatNumber(number), "formatted");
    }

    void toTime_data() {
        // Hour and minute are the first two parts between colons, with blanks around them allowed
        // and further parts ignored. Each must be a whole number, so "30.5" fails. The zeros in
        // the invalid rows are fillers that are not compared.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::newRow("padded") << "09:30" << true << 9 << 30;
        QTest::newRow("unpadded") << "9:5" << true << 9 << 5;
        QTest::newRow("blanks") << " 7 : 05 " << true << 7 << 5;
        QTest::newRow("with seconds") << "09:30:00" << true << 9 << 30;
        QTest::newRow("hour not a number") << "ab:30" << false << 0 << 0;
        QTest::newRow("minute not a number") << "09:3x" << false << 0 << 0;
        QTest::newRow("fraction") << "09:30.5" << false << 0 << 0;
        QTest::newRow("no minute") << "0930" << false << 0 << 0;
        QTest::newRow("empty") << "" << false << 0 << 0;
    }
    void toTime() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        try {
            const TimeOfDay time = DateTimeFormats::toTime(text);
            // Getting here means that nothing was thrown, so a row marked invalid fails at this
            // point. The catch below does the reverse and fails a valid row that threw.
            QVERIFY(valid);
            QTEST(time.hour, "hour");
            QTEST(time.minute, "minute");
        } catch (const FormatException &) {
            QVERIFY(!valid);
        }
    }

    void getOpacity_data() {
        // Opacity is scaled to 255 and rounded: 0.3 gives 76.5, so 77. Values above one are held
        // at 255.
        QTest::addColumn<double>("opacity");
        QTest::addColumn<int>("alpha");
        QTest::newRow("30%") << 0.3 << 77;
        QTest::newRow("none") << 0.0 << 0;
        QTest::newRow("full") << 1.0 << 255;
        QTest::newRow("above one") << 1.5 << 255;
    }
    void getOpacity() {
        QFETCH(double, opacity);
        const QColor colour = ColorExtenstion::getOpacity(QColor::fromRgba(0xFF8E53FD), opacity);
        QTEST(colour.alpha(), "alpha");
        // rgb() leaves the alpha out, so this compares red, green and blue alone and shows that
        // only the opacity changed.
        QCOMPARE(colour.rgb(), QColor::fromRgba(0xFF8E53FD).rgb());
    }
};

// Creates the QApplication that the widgets need and runs the slots. The moc output is included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestExtensions)
#include "tst_extensions.moc"
