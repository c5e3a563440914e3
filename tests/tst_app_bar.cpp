/*
 * Tests the app bar inside a real MainWindow, with its services talking to a scripted local
 * server. One ServiceFixture serves the whole suite, while init() makes a new window and session
 * for each test and leaves it on a splash route. A test first sets profile, theme and replies and
 * then calls openHome(), because the bar starts reading and polling as soon as it is built.
 * Results are read from the bar, the route stack, the server's recorded requests and the log.
 * Timings go through the process-wide delay scale, so tests that count requests first let the
 * polls of earlier tests run out.
 */
#include "base/common/delays.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/network_connection_checker.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "services/visits/recorder.h"
#include "state/account/details_bloc.h"
#include "state/common/theme_bloc.h"
#include "state/visits/between_list_and_record_bloc.h"
#include "state/visits/home_screen_pc_bloc.h"
#include "state/visits/pc_record_bloc.h"
#include "state/visits/pc_start_visit_bloc.h"
#include "support/service_fixture.h"
#include "support/waits.h"
#include "views/account/local_auth_services.h"
#include "views/common/app_colors.h"
#include "views/common/network_image.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/shell/custom_app_bar.h"
#include "views/shell/navigator.h"
#include "views/visits/running_visit_panel.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using test_support::RecordedRequest;
using test_support::ScriptedReply;
using test_support::ServiceFixture;
using namespace std::chrono_literals;

namespace {

// Runs timings at another scale for one test, then back to the suite's.
struct DelayScale {
    // Set before the constructor body changes the scale, so this is the value to go back to.
    double previous = delays::scale();
    explicit DelayScale(double factor) { delays::setScale(factor); }
    // Also runs when a failed check leaves the test early, so a slowed or quickened scale stays
    // within its own test.
    ~DelayScale() { delays::setScale(previous); }
};

// Runs the deletions asked for with deleteLater(). Normally they wait until control is back in the
// event loop, which a test slot that checks a QPointer straight afterwards has not reached. A null
// receiver means the objects of this thread in general.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts the events of one type a widget receives while it lives.
class EventCounter : public QObject {
public:
    // The counter writes through the pointer it is given, so that integer must outlive it. Qt
    // drops the event filter when either object is destroyed, so nothing has to be removed by
    // hand.
    EventCounter(QObject *watched, QEvent::Type type, int *count) : mType(type), mCount(count) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == mType)
            ++*mCount;
        // False passes the event on. Returning true would swallow it, and the watched widget would
        // never paint.
        return false;
    }

private:
    QEvent::Type mType;
    int *mCount;
};

// One entry as the server sends it, with a two-digit year. The text goes into the JSON as it is,
// so it must not hold a quote or a backslash.
QByteArray notificationRow(int id, const QString &text) {
    return QStringLiteral(R"({"is_from":"support","sendername":"Support Desk","receivername":"Dr A","id":%1,)"
                          R"("user_name":"Dr A","notifyTxt":"%2","posteddate":"03/02/26 09:05 PM"})")
        .arg(id)
        .arg(text)
        .toUtf8();
}

// The server's reply listing `count` notifications whose texts start with `prefix`.
// What the ticket list was opened with last.
QVariant &ticketsArgument() {
    // Written by the route builder when the ticket screen is opened and read by the test. It lives
    // as long as the process, so a test that reads it has to set a known value first.
    static QVariant argument;
    return argument;
}

// Ids count from 100 and the numbers in the texts from 1: a count of 3 gives ids 100 to 102 with
// "Reply 1" to "Reply 3". A count of 0 gives a successful reply with an empty list.
ScriptedReply notificationsReply(int count, const QString &prefix = QStringLiteral("Reply")) {
    QByteArrayList rows;
    for (int i = 0; i < count; ++i)
        rows << notificationRow(100 + i, prefix + QLatin1Char(' ') + QString::number(i + 1));
    return ScriptedReply::json(R"({"status":"success","data":[)" + rows.join(',') + "]}");
}

// Encodes a 16 by 16 picture of one colour in memory, so a test can recognise by a single pixel
// which picture was drawn.
QByteArray pngBytes(const QColor &color) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Counts lines, not occurrences: a line that holds the text twice counts once.
int countOf(const QStringList &lines, const QString &needle) {
    return int(
        std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(needle); }));
}

// Searched for letter by letter in the log, so it has to match the logged text exactly, spelling
// included.
const QString newNotification = QStringLiteral("new notification recevied");

} // namespace

class TestAppBar : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> fx;
    // Made in init() and dropped in cleanup(), while fx stays for the whole suite. The window has
    // to go first, since the bars in it use the fixture's services.
    std::unique_ptr<MainWindow> window;

    Navigator *nav() const { return window->navigator(); }
    // The bar of the home page at the bottom of the stack.
    CustomAppBar *bar() const {
        // Looks at the bottom route whatever lies on top, so the bar is still found when another
        // screen or a dialog is open. The result is null if that page holds no bar, as with the
        // splash page.
        QWidget *home = nav()->routeWidget(0);
        return home ? home->findChild<CustomAppBar *>() : nullptr;
    }
    DetailsBloc &details() { return get_it_bindings::getIt().get<DetailsBloc>(); }
    HiveServices &hive() { return fx->hive(); }
    // A bar built from the parts this fixture registered, as the home page builds it.
    static CustomAppBar *newBar(QWidget *parent) {
        // Static, so the route builder, a lambda without captures, can call it. The services are
        // looked up anew for each bar.
        ServiceLocator &locator = get_it_bindings::getIt();
        return new CustomAppBar(locator.get<ApiServices>(), locator.get<LocalDatas>(),
                                locator.get<HiveServices>(), locator.get<DioServices>().dio(),
                                locator.get<NetworkConnectionChecker>(), locator.get<DetailsBloc>(),
                                locator.get<ThemeBloc>(), parent);
    }
    LocalDatas &local() { return fx->local(); }

    // Returns null for a value the menu does not have.
    static AppBarMenuEntry *entry(AppBarPopup *popup, const QString &value) {
        for (AppBarMenuEntry *e : popup->entries())
            if (e->value == value)
                return e;
        return nullptr;
    }
    static QString labelOf(QWidget *in, const QString &name) {
        auto *label = in ? in->findChild<QLabel *>(name) : nullptr;
        // The marker sets a label that does not exist apart from one that is there but empty, and
        // it shows up readably in a failed comparison.
        return label ? label->text() : QStringLiteral("<none>");
    }

    // Compares the path alone, so requests that differ only in their query all count.
    QList<RecordedRequest> requestsTo(const QByteArray &path) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : fx->api.requests())
            if (r.path == path)
                out << r;
        return out;
    }
    // Picks out the bell's polls by their query, whatever path they were sent to.
    QList<RecordedRequest> notificationRequests() const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : fx->api.requests())
            if (r.query.contains("actionVal=getTicketNotify"))
                out << r;
        return out;
    }

    // A bell removed during its poll's pause still sends that one request. Tests that count
    // requests let those of earlier tests land first: every pause started before now (60 ms at the
    // slowest scale here) ends within the wait, and then each request it sent is answered.
    void settleEarlierPolls() {
        // A bell of an earlier test may have gone during its pause: that request still goes out.
        QTRY_VERIFY_WITH_TIMEOUT(delays::pending() == 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(test_support::repliesSettled(fx->dio().dio()), 10000);
        // Cleared last. A pause that ends sends a request, so pauses are waited for before
        // replies, and only when both are through does the list stay empty until the test itself
        // asks for something.
        fx->api.clearRequests();
    }

    // Replaces the whole stack with a new home page and deletes the old pages at once, so that
    // bar() and the polls belong to this page alone. The check inside returns from this helper
    // only; the calling test goes on even if it fails.
    void openHome() {
        nav()->pushRemoveUntil(QStringLiteral("/home"));
        flushDeletes();
        QVERIFY(bar());
    }

    // Both parts are optional because the tests also need a profile without a name or without a
    // picture. An unset value is not the same as an empty string here.
    UserInfo profile(std::optional<QString> name, std::optional<QString> picture = std::nullopt) {
        UserInfo info;
        info.provider_id = QStringLiteral("7");
        info.provider_name = std::move(name);
        info.profileImagePath = std::move(picture);
        return info;
    }

private Q_SLOTS:
    void initTestCase() {
        // The fixture comes first, because the checker and the theme holder registered below are
        // built from its local data, its site and its storage.
        fx = std::make_unique<ServiceFixture>();
        ServiceLocator &locator = get_it_bindings::getIt();
        locator.registerSingleton(
            new NetworkConnectionChecker(fx->site().url(QStringLiteral("/")), &fx->local()));
        locator.registerSingleton(new LocalAuthServices);
        locator.registerSingleton(new DetailsBloc);
        locator.registerSingleton(new ThemeBloc(fx->hive(), false));
        // Stands in for the real screens: a route becomes an empty page named after it, and only
        // the home page gets a bar. Tests can then follow the navigation by route names without
        // building any other screen.
        Navigator::setRouteBuilder([](const QString &name, const QVariant &arg) -> QWidget * {
            auto *page = new QWidget;
            page->setObjectName(name);
            if (name == QLatin1String("/tickets_screen"))
                ticketsArgument() = arg;
            if (name == QLatin1String("/home")) {
                auto *column = new QVBoxLayout(page);
                column->setContentsMargins(0, 0, 0, 0);
                column->addWidget(newBar(page));
                column->addStretch(1);
            }
            return page;
        });
    }
    // Goes from the users to what they use: the window with its bars, then the deletions still
    // pending, then the route builder, and the services last.
    void cleanupTestCase() {
        window.reset();
        flushDeletes();
        Navigator::setRouteBuilder({});
        fx.reset();
    }

    void init() {
        // Session, passcode and theme are shared through the fixture, so they are put back before
        // each test. waitFor() runs the event loop until the storage coroutine is done, so nothing
        // is left half written when the test starts.
        fx->resetSession();
        QCoro::waitFor(hive().deletePin());
        QCoro::waitFor(hive().storeTheme(true));
        local().jwt = QStringLiteral("session-token");
        window = std::make_unique<MainWindow>();
        window->show();
        // A page without a bar fills the stack until openHome(). The test can script replies and
        // set the profile before any bar exists to ask for them.
        nav()->push(QStringLiteral("/splash"));
    }
    // Empties the event queue of deletions too, so widgets of this test do not live on into the
    // next one.
    void cleanup() {
        window.reset();
        flushDeletes();
    }

    // ---- the profile menu

    void profileMenuListsItsFiveEntriesInOrder() {
        openHome();
        QPushButton *button = bar()->profileButton();
        QCOMPARE(button->toolTip(), QStringLiteral("Profile"));
        // The face, 8 in from the button's edges, is not squeezed.
        QWidget *avatar = button->findChild<QWidget *>(QStringLiteral("avatar"));
        QCOMPARE(avatar->height(), qRound(2 * bar()->avatarRadius()));
        // The face plus 8 above and 8 below makes 16 more than the avatar's own height.
        QVERIFY(button->height() >= avatar->height() + 16);
        QTest::mouseClick(button, Qt::LeftButton);
        AppBarPopup *menu = bar()->profileMenu();
        QVERIFY(menu);
        QVERIFY(menu->isVisible());

        QStringList labels, values;
        for (AppBarMenuEntry *e : menu->entries()) {
            labels << labelOf(e, QStringLiteral("label"));
            values << e->value;
            QCOMPARE(e->height(), 48);
            QVERIFY(!e->findChild<QLabel *>(QStringLiteral("icon"))->pixmap().isNull());
        }
        // Labels and values are collected in one pass and compared as whole lists, so a wrong
        // order fails as well as a wrong entry.
        QCOMPARE(labels, (QStringList{"Profile", "Tickets", "Feedback", "Change Passcode", "Logout"}));
        QCOMPARE(values, (QStringList{"profile", "tickets", "feedback", "change_passcode", "logout"}));

        // 56 below the button, its right edge on the button's.
        const QPoint buttonTopRight = button->mapToGlobal(QPoint(button->width(), 0));
        // The point is the button's top right corner, so the 56 is counted from the button's top
        // edge.
        QCOMPARE(menu->geometry().top(), buttonTopRight.y() + 56);
        // QRect::right() is the last column inside the rectangle, one less than left plus width,
        // hence the 1.
        QCOMPARE(menu->geometry().right() + 1, buttonTopRight.x());
        // Menus fade in. Waiting for full opacity here makes the next call meet a menu that is
        // fully open.
        QTRY_COMPARE(menu->opacity(), 1.0);

        // A second press while it is open opens no second menu.
        bar()->openProfileMenu();
        QCOMPARE(bar()->profileMenu(), menu);
        // Only begins the closing; what is left of the menu goes with the window in cleanup().
        menu->close();
    }

    // The menu opens with the keyboard on its first entry; the arrows go round the entries and
    // Enter chooses, as with the mouse.
    void menuEntryIsChosenByKeyboard_data() {
        // Negative counts are presses of the up key. From the first of five entries, four presses
        // go round to logout, change_passcode and feedback and end on tickets.
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("route");
        QTest::newRow("Enter at once") << 0 << "/settings_screen";
        QTest::newRow("two down") << 2 << "/feedback_screen";
        QTest::newRow("four up, round from the top") << -4 << "/tickets_screen";
    }
    void menuEntryIsChosenByKeyboard() {
        QFETCH(int, downs);
        QFETCH(QString, route);
        openHome();
        bar()->openProfileMenu();
        QPointer<AppBarPopup> menu = bar()->profileMenu();
        QVERIFY(menu);
        // The focus reaches the entry only once the pop-up window is active, which takes a turn of
        // the event loop.
        QTRY_COMPARE(QApplication::focusWidget(), menu->entries().first());
        // The focused widget is asked for again at each press, because every arrow key moves the
        // focus to another entry.
        for (int i = 0; i < std::abs(downs); ++i)
            QTest::keyClick(QApplication::focusWidget(), downs > 0 ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(nav()->routeNames(), (QStringList{"/home", route}));
        // The QPointer turns null once the menu has faded out and been deleted, so this waits for
        // the real end and not just for a hidden window.
        QTRY_VERIFY(!menu);
    }

    void menuEntryOpensItsScreen_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("route");
        QTest::newRow("Profile") << "profile"
                                 << "/settings_screen";
        QTest::newRow("Tickets") << "tickets"
                                 << "/tickets_screen";
        QTest::newRow("Feedback") << "feedback"
                                  << "/feedback_screen";
    }
    void menuEntryOpensItsScreen() {
        QFETCH(QString, value);
        QFETCH(QString, route);
        openHome();
        bar()->openProfileMenu();
        QPointer<AppBarPopup> menu = bar()->profileMenu();
        QTest::mouseClick(entry(menu, value), Qt::LeftButton);
        QCOMPARE(nav()->routeNames(), (QStringList{"/home", route}));
        // The choice leaves the bar itself as the current context, which is checked after the new
        // screen is already on top.
        QCOMPARE(local().currentContext.data(), bar());
        // It fades out and goes; a second choice meanwhile does nothing.
        QVERIFY(menu->isClosing());
        // The menu is still there while it fades and can still be clicked. Without a guard this
        // click would push the same screen a second time and make the depth 3.
        QTest::mouseClick(entry(menu, value), Qt::LeftButton);
        QCOMPARE(nav()->depth(), 2);
        QTRY_VERIFY(!menu);
        QVERIFY(!bar()->profileMenu());
    }

    // The passcode can be changed only where one is stored: with none, the entry opens no dialog
    // and the stack keeps its single page.
    void changePasscode_data() {
        QTest::addColumn<bool>("pinStored");
        QTest::newRow("with a stored passcode") << true;
        QTest::newRow("without one") << false;
    }
    void changePasscode() {
        QFETCH(bool, pinStored);
        if (pinStored)
            QCoro::waitFor(hive().storePin(QStringLiteral("2468")));
        openHome();
        bar()->openProfileMenu();
        QTest::mouseClick(entry(bar()->profileMenu(), QStringLiteral("change_passcode")), Qt::LeftButton);
        // The cast gives null if the top page is not the passcode dialog, so the same line serves
        // both rows of the table.
        auto *dialog = qobject_cast<PasscodeDialog *>(nav()->topWidget());
        if (!pinStored) {
            QVERIFY(!dialog);
            QCOMPARE(nav()->depth(), 1);
            return;
        }
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Enter Passcode"));
        QTest::keyClick(dialog, Qt::Key_Escape); // the provider may cancel
        QTRY_COMPARE(nav()->depth(), 1);
        // Cancelling must leave the old passcode in force.
        QVERIFY(hive().checkPin(QStringLiteral("2468")));
    }

    void logoutLeavesOnlyTheLandingScreen() {
        // Both are set to values other than the ones init() leaves, so the checks after the
        // sign-out cannot pass on defaults.
        QCoro::waitFor(hive().storePin(QStringLiteral("1357")));
        QCoro::waitFor(hive().storeTheme(false));
        local().userInfo = profile(QStringLiteral("Dr Jane Roe"));
        openHome();
        // Puts a second screen over the home page, so the sign-out has to clear a stack of more
        // than one route.
        nav()->push(QStringLiteral("/tickets_screen"));
        QPointer<CustomAppBar> gone = bar();
        gone->openProfileMenu();
        QTest::mouseClick(entry(gone->profileMenu(), QStringLiteral("logout")), Qt::LeftButton);
        QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")});
        QVERIFY(!local().jwt);
        QVERIFY(!local().userInfo);
        // Needed before the next check: the old pages are deleted later, and without this the bar
        // could still exist at this point.
        flushDeletes();
        QVERIFY(!gone);
        // The passcode and the theme outlive the session.
        QVERIFY(hive().checkPin(QStringLiteral("1357")));
        QCOMPARE(hive().getTheme(), false);
    }

    // Nothing goes out after the session ends, not even the bell's request whose pause was under
    // way: signed out from the menu, or with only the token gone (the frame holds it back).
    void nothingGoesOutAfterSignOut_data() {
        QTest::addColumn<bool>("fromTheMenu");
        QTest::newRow("sign-out from the menu") << true;
        QTest::newRow("the token gone") << false;
    }
    void nothingGoesOutAfterSignOut() {
        // The two cases differ in what is left. Signing out from the menu takes the home page and
        // its bell away. With only the token gone the bell stays and goes on ticking, so its
        // requests have to be held back further down.
        QFETCH(bool, fromTheMenu);
        DelayScale slow(0.05); // the poll's 3 s pause becomes 150 ms
        settleEarlierPolls();
        fx->api.setDefaultReply(notificationsReply(1));
        local().userInfo = profile(QStringLiteral("Dr Jane Roe"));
        openHome();
        const QPointer<NotificationsWidget> bell = bar()->notificationsWidget();
        // One poll answered, the next in its pause.
        QVERIFY(fx->api.waitForRequests(1));
        // Both conditions together mean that a poll has begun and its request is still waiting in
        // the pause. The sign-out has to fall into just that gap.
        QTRY_VERIFY_WITH_TIMEOUT(bell->isPolling() && delays::pending() > 0, 10000);
        // Taken during the pause, so the request still to come is not in it. One sent after the
        // sign-out would make the final count larger.
        const qsizetype before = fx->api.requests().size();
        if (fromTheMenu) {
            bar()->openProfileMenu();
            QTest::mouseClick(entry(bar()->profileMenu(), QStringLiteral("logout")), Qt::LeftButton);
            QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")});
        } else {
            local().jwt.reset();
        }
        // The pause ends, and a few periods of the poll pass.
        QTRY_VERIFY_WITH_TIMEOUT(delays::pending() == 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(test_support::repliesSettled(fx->dio().dio()), 10000);
        // Three more periods, 750 ms at this scale, catch a timer that goes on polling and not
        // only the request that was already on its way.
        QTest::qWait(3 * delays::ms(NotificationsWidget::pollPeriod));
        QTRY_VERIFY_WITH_TIMEOUT(delays::pending() == 0, 10000);
        QCOMPARE(fx->api.requests().size(), before);
        // In this case a log line shows that a poll did come due and was held back. The equal
        // count alone would also fit a bell that had simply stopped.
        if (!fromTheMenu)
            QVERIFY(fx->logText().contains(QStringLiteral("no session token; nothing sent")));
    }

    void signingOutWithUnsentRecordingsAsksFirst_data() {
        // The question counts queued recordings and a running one together: two queued and one
        // running are asked about as 3. It changes to the plural above one.
        QTest::addColumn<int>("queued");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("question");
        QTest::newRow("one queued") << 1 << false
                                    << QStringLiteral(
                                           "1 recording has not been uploaded yet. Sign out anyway? "
                                           "It will be uploaded when you next sign in.");
        QTest::newRow("one running") << 0 << true
                                     << QStringLiteral(
                                            "1 recording has not been uploaded yet. Sign out anyway? "
                                            "It will be uploaded when you next sign in.");
        QTest::newRow("two queued and one running")
            << 2 << true
            << QStringLiteral(
                   "3 recordings have not been uploaded yet. Sign out anyway? They will be uploaded "
                   "when you next sign in.");
    }
    void signingOutWithUnsentRecordingsAsksFirst() {
        QFETCH(int, queued);
        QFETCH(bool, recording);
        QFETCH(QString, question);
        // The queue is filled before the home page opens, so the bar finds it in storage as it
        // would after a restart.
        for (int i = 0; i < queued; ++i) {
            UploadAudioModel waiting;
            waiting.patientName = QStringLiteral("Patient %1").arg(i);
            QCoro::waitFor(hive().storePendingUploadAudios(waiting));
        }
        openHome();
        // A visit recording on the home page, as the start-visit panel holds one.
        QPointer<recorder::FakeAudioInput> input;
        auto *controller = new recorder::RecorderController(
            [&input] {
                auto device = std::make_unique<recorder::FakeAudioInput>();
                // The test keeps a weak pointer to the input before the controller takes it over,
                // because it has to push samples into the device later.
                input = device.get();
                return std::unique_ptr<recorder::AudioInput>(std::move(device));
            },
            nav()->routeWidget(0));
        const QString path = fx->folder() + QStringLiteral("/live.wav");
        bool stoppedWhileSignedIn = false;
        // Notes whether the token was still there at the moment the recording stopped. If the
        // session were cleared first, this would end up false even though the final state looks
        // the same.
        connect(controller, &recorder::RecorderController::stateChanged, controller,
                [&](recorder::RecorderController::State state) {
                    if (state == recorder::RecorderController::State::Stopped)
                        stoppedWhileSignedIn = local().jwt.has_value();
                });
        // Nonzero bytes, so the samples can be told from padding or an unwritten stretch of the
        // file.
        QByteArray samples(8000, '\x11');
        if (recording) {
            QVERIFY(controller->record(path));
            QVERIFY(input->push(samples));
        }
        // Opens the menu, chooses the entry and returns whether the top route is now an overlay,
        // that is, whether the question came up.
        auto chooseLogout = [this] {
            bar()->openProfileMenu();
            QTest::mouseClick(entry(bar()->profileMenu(), QStringLiteral("logout")), Qt::LeftButton);
            return nav()->isOverlay(nav()->depth() - 1);
        };
        auto button = [this](const char *name) {
            return nav()->topWidget()->findChild<QPushButton *>(QString::fromLatin1(name));
        };

        // "CANCEL" leaves everything as it was.
        QVERIFY(chooseLogout());
        QCOMPARE(labelOf(nav()->topWidget(), QStringLiteral("title")), question);
        QTest::mouseClick(button("cancelButton"), Qt::LeftButton);
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/home")});
        QCOMPARE(local().jwt, std::optional<QString>(QStringLiteral("session-token")));
        // Cancelling must not touch the queue either. The recording flag below is compared with
        // the table, as the controller exists in both cases but records only in some.
        QCOMPARE(int(hive().getPendingUploadAudios().size()), queued);
        QCOMPARE(controller->isRecording(), recording);
        // The second round needs the first menu gone, because opening the menu while one is still
        // there opens no new one.
        QTRY_VERIFY(!bar()->profileMenu());

        // "OK" ends the recording complete on disk first, then signs out.
        QVERIFY(chooseLogout());
        QTest::mouseClick(button("okButton"), Qt::LeftButton);
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")});
        QVERIFY(!local().jwt);
        // The queue waits for the next sign-in.
        QCOMPARE(int(hive().getPendingUploadAudios().size()), queued);
        // From here on only the file is looked at: the controller belongs to the home page, which
        // the sign-out removed.
        if (recording) {
            QVERIFY(stoppedWhileSignedIn);
            QFile wav(path);
            QVERIFY(wav.open(QIODevice::ReadOnly));
            const QByteArray bytes = wav.readAll();
            // A plain WAV header takes 44 bytes and carries the length of the data. It equals the
            // header for 8000 bytes only if it was completed when the recording ended, and the
            // file is then 8044 bytes long.
            QCOMPARE(bytes.left(44), recorder::WavWriter::header(quint32(samples.size())));
            QCOMPARE(bytes.mid(44), samples);
        }
    }

    // A road off the home page taken while a visit is being recorded asks first, with the back
    // arrow's question: "No, stay" leaves the recording running where it was, "Yes, go back"
    // closes the visit as the back arrow does and then goes. Without a recording nothing is asked.
    void leavingARunningRecordingAsksFirst_data() {
        QTest::addColumn<QString>("road"); // a profile menu value, or "bell"
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("answer"); // okButton, cancelButton or none
        QTest::addColumn<QString>("route");
        // Four roads with two answers each give eight rows, and the one without a recording makes
        // nine. The bell leads to the same screen as the tickets entry but goes through its own
        // menu.
        for (const auto &[road, route] :
             {std::pair{"profile", "/settings_screen"}, std::pair{"tickets", "/tickets_screen"},
              std::pair{"feedback", "/feedback_screen"}, std::pair{"bell", "/tickets_screen"}}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, stay").arg(road)))
                << road << true << "cancelButton" << route;
            QTest::newRow(qPrintable(QStringLiteral("%1, go").arg(road)))
                << road << true << "okButton" << route;
        }
        QTest::newRow("tickets, nothing recorded") << "tickets" << false << ""
                                                   << "/tickets_screen";
    }
    void leavingARunningRecordingAsksFirst() {
        QFETCH(QString, road);
        QFETCH(bool, recording);
        QFETCH(QString, answer);
        QFETCH(QString, route);
        // The panel makes its own recorder and asks this factory for the input, so it has to be
        // replaced before the panel is built. The test then needs no microphone.
        recorder::setDefaultSourceFactory([] {
            return std::unique_ptr<recorder::AudioInput>(std::make_unique<recorder::FakeAudioInput>());
        });
        // Puts the normal factory back on each way out, including the early returns for the
        // answers below and a failed check.
        const auto realDevices = qScopeGuard([] { recorder::setDefaultSourceFactory({}); });
        fx->api.setDefaultReply(notificationsReply(3));
        openHome();
        NotificationsWidget *bell = bar()->notificationsWidget();
        QSignalSpy polled(bell, &NotificationsWidget::polled);
        // The bell opens a menu only when it has notifications, so the first poll has to be
        // answered before it can be clicked.
        if (road == QLatin1String("bell"))
            QVERIFY(polled.wait(5000));
        // The home page's holders and a running visit on it, as the start-visit panel holds one.
        QWidget *home = nav()->routeWidget(0);
        // The holders are put on the home page before the panel is made with that page as its
        // parent.
        BlocProvider::provide(home, new HomeScreenPcBloc);
        auto *start = BlocProvider::provide(home, new PCStartVisitBloc);
        BlocProvider::provide(home, new BetweenListAndRecordBloc);
        QPointer<RunningVisitPanel> visit =
            new RunningVisitPanel(local(), 600, std::nullopt, false, std::nullopt, std::nullopt, home);
        home->layout()->addWidget(visit);
        visit->show();
        if (recording) {
            visit->recordBloc()->add(PCRecordBloc::StartRecording{});
            QTRY_VERIFY(visit->recordBloc()->stateIs<PCRecordBloc::Recording>());
        }
        // The path is kept now because it is needed after the visit is closed, to see that the
        // file is gone.
        const QString take = visit->recordBloc()->recorder->controller->path();
        QCOMPARE(QFile::exists(take), recording);
        // Counts the state changes of the start-visit holder: none when the provider stays or
        // nothing is asked, exactly one when the visit is given up.
        QSignalSpy closed(start, &BlocBase::stateChanged);
        if (road == QLatin1String("bell")) {
            QTest::mouseClick(bell->bell(), Qt::LeftButton);
            QVERIFY(bell->menu());
            QTest::mouseClick(bell->menu()->entries().first(), Qt::LeftButton);
        } else {
            bar()->choose(road);
        }
        // No answer in the table means that no question may come up. The road is taken directly
        // and the start-visit holder is left alone.
        if (answer.isEmpty()) {
            QTRY_COMPARE(nav()->routeNames(), (QStringList{"/home", route}));
            QCOMPARE(closed.size(), 0);
            return;
        }
        QTRY_VERIFY(nav()->isOverlay(nav()->depth() - 1));
        QCOMPARE(labelOf(nav()->topWidget(), QStringLiteral("title")),
                 QStringLiteral("Are you sure you want to go back?\n Any unsaved data may be lost."));
        auto *button = nav()->topWidget()->findChild<QPushButton *>(answer);
        QVERIFY(button);
        // Enter alone keeps the recording.
        QVERIFY(nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("cancelButton"))->isDefault());
        QTest::mouseClick(button, Qt::LeftButton);
        // After staying, the visit has to be the same one and still recording; a route list that
        // looks right would not show that.
        if (answer == QLatin1String("cancelButton")) {
            QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/home")});
            QVERIFY(visit);
            QVERIFY(visit->recordBloc()->stateIs<PCRecordBloc::Recording>());
            QCOMPARE(closed.size(), 0);
            return;
        }
        QTRY_COMPARE(nav()->routeNames(), (QStringList{"/home", route}));
        // The visit was given up as the back arrow gives it up: its recording ended and its take gone.
        QCOMPARE(closed.size(), 1);
        QVERIFY(start->stateIs<PCStartVisitBloc::StartVisitInitial>());
        QVERIFY(visit);
        // The panel itself is still there under the new screen. What must be gone is its recording
        // and the file.
        QVERIFY(!visit->recordBloc()->recorder->controller->hasRecording());
        QVERIFY(!QFile::exists(take));
    }

    // ---- network state

    void offlineNoticeAndDotFollowTheProbes() {
        // The probes ask the site for this path. The rule makes them succeed, and the next lines
        // wait until the checker has published that before the bar is built.
        fx->site().setRule("/", ScriptedReply::text("ok"));
        auto &checker = get_it_bindings::getIt().get<NetworkConnectionChecker>();
        QTRY_COMPARE(checker.lastPublished(), std::optional<bool>(true));

        // A bar built after the checker has spoken (the home page after sign-in) starts from what
        // it said: no false "You are offline!" before the next probe.
        openHome();
        CustomAppBar *b = bar();
        // A plain comparison without a wait: the new bar has to know the state right after its
        // construction.
        QCOMPARE(b->online(), std::optional<bool>(true));
        QVERIFY(b->offlineNotice()->isHidden());
        QCOMPARE(b->offlineNotice()->text, QStringLiteral("You are offline!"));
        QCOMPARE(b->offlineNotice()->button()->text(), QStringLiteral("You are offline!"));

        QTRY_COMPARE(b->online(), std::optional<bool>(true));
        QVERIFY(b->offlineNotice()->isHidden());
        QVERIFY(!b->offlineNotice()->isBlinking());
        QCOMPARE(b->dotColor(), AppColors::greenIconColor);

        fx->siteDown();
        // Nothing tells the bar directly. The next probe fails and the checker passes that on, so
        // this waits for a probe to come round.
        QTRY_COMPARE(b->online(), std::optional<bool>(false));
        QVERIFY(b->offlineNotice()->isVisible());
        QVERIFY(b->offlineNotice()->isBlinking());
        QCOMPARE(b->dotColor(), AppColors::errorTextColor);
        // The site is shared by the suite and would otherwise stay down for the tests that follow.
        fx->siteUp();
    }

    // Every probe of a network that stays down says so again: the notice takes it as the same
    // state and keeps its one blink going, never hidden, shown or started over in between.
    void noticeKeepsOneBlinkThroughRepeatedOfflineProbes() {
        fx->site().setRule("/", ScriptedReply::text("ok"));
        auto &checker = get_it_bindings::getIt().get<NetworkConnectionChecker>();
        QTRY_COMPARE(checker.lastPublished(), std::optional<bool>(true));
        openHome();
        MyBlinkingButton *notice = bar()->offlineNotice();
        fx->siteDown();
        const auto up = qScopeGuard([this] { fx->siteUp(); });
        QTRY_VERIFY(notice->isBlinking());
        // A filter in place of a look at the end: a notice hidden and shown again between two
        // probes would be visible both before and after. A local class may derive from QObject as
        // long as it needs no Q_OBJECT.
        struct Count : QObject {
            int shows = 0, hides = 0;
            bool eventFilter(QObject *, QEvent *event) override {
                // The comparison adds 1 when it holds and 0 when not.
                shows += event->type() == QEvent::Show;
                hides += event->type() == QEvent::Hide;
                return false;
            }
        } count;
        notice->installEventFilter(&count);
        // Made after the blink has begun, so the three probes waited for all fall into the offline
        // stretch that is being watched.
        QSignalSpy probes(&checker, &NetworkConnectionChecker::stream);
        QTRY_VERIFY_WITH_TIMEOUT(probes.size() >= 3, 10000);
        for (const QList<QVariant> &probe : probes)
            QCOMPARE(probe.value(0).toBool(), false);
        QCOMPARE(count.hides, 0);
        QCOMPARE(count.shows, 0);
        QVERIFY(notice->isVisible() && notice->isBlinking());
        notice->removeEventFilter(&count);
    }

    // At rest every probe finds the network as the one before: the bar paints nothing for them.
    void probesThatFindNoChangePaintNothing_data() {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }
    void probesThatFindNoChangePaintNothing() {
        // Both states are tested because being at rest must be quiet in each: online with the
        // notice hidden, offline with it blinking next to the avatar.
        QFETCH(bool, online);
        DelayScale quick(0.05);
        fx->site().setRule("/", ScriptedReply::text("ok"));
        if (!online)
            fx->siteDown();
        auto &checker = get_it_bindings::getIt().get<NetworkConnectionChecker>();
        openHome();
        CustomAppBar *b = bar();
        QTRY_COMPARE(b->online(), std::optional<bool>(online));
        auto *avatar = b->findChild<NetworkImage *>();
        QVERIFY(avatar);
        QSignalSpy probes(&checker, &NetworkConnectionChecker::stream);
        // Lets the change to the starting state be painted first. The counter goes in afterwards,
        // so those paints are not charged to the later probes.
        QTRY_VERIFY(probes.count() >= 1);
        QCoreApplication::processEvents();
        int paints = 0;
        EventCounter counter(avatar, QEvent::Paint, &paints);
        // Starts the count anew, so that the four probes waited for all arrive while the counter
        // is watching.
        probes.clear();
        QTRY_VERIFY_WITH_TIMEOUT(probes.count() >= 4, 20000);
        // A repaint is only queued by update(), so one caused by the last probe would still be
        // waiting here without this turn of the loop.
        QCoreApplication::processEvents();
        QCOMPARE(paints, 0);
        fx->siteUp();
    }

    void noticeBlinksWhileShown() {
        DelayScale slow(0.05); // 50 ms up, 50 ms down
        QWidget holder;
        auto *notice =
            new MyBlinkingButton(QStringLiteral("You are offline!"), AppColors::errorTextColor, &holder);
        // The parent is not shown yet, so the notice is not visible either. The blink follows real
        // visibility and starts when the parent appears.
        QVERIFY(!notice->isBlinking());
        holder.show();
        QVERIFY(notice->isBlinking());
        // Up, down and up again: the third wait shows that the blink repeats and does not end
        // after one round.
        QTRY_VERIFY(notice->opacity() > 0.8);
        QTRY_VERIFY(notice->opacity() < 0.2);
        QTRY_VERIFY(notice->opacity() > 0.8);                // again and again
        QTest::mouseClick(notice->button(), Qt::LeftButton); // does nothing
        // Checked without waiting on both sides: hiding stops the blink at once, and showing
        // starts it again.
        notice->hide();
        QVERIFY(!notice->isBlinking());
        notice->show();
        QVERIFY(notice->isBlinking());
    }

    // ---- the profile face

    void nameIsRebuiltOnEveryDetailsState() {
        openHome();
        // The page was built without a profile, so the name is empty and not a placeholder.
        QCOMPARE(bar()->providerName(), QString());
        local().userInfo = profile(QStringLiteral("Dr Jane Roe"));
        QCOMPARE(bar()->providerName(), QString()); // not before the holder says so
        details().add(DetailsBloc::DataChanged{QStringLiteral("Dr Jane Roe")});
        QCOMPARE(bar()->providerName(), QStringLiteral("Dr Jane Roe"));

        // A profile without a name and no profile at all are two different cases. Both have to
        // come out as an empty name.
        local().userInfo = profile(std::nullopt);
        details().add(DetailsBloc::DataChanged{QString()});
        QCOMPARE(bar()->providerName(), QString());
        local().userInfo.reset();
        details().add(DetailsBloc::DataChanged{QString()});
        QCOMPARE(bar()->providerName(), QString());
        QVERIFY(!bar()->showsProfilePicture());
    }

    // A name with one long word stays on its line in the bar, cut short: the bell and the avatar
    // stay in sight, and the name itself is kept whole.
    void longNameStaysInsideTheBar() {
        openHome();
        // 149 characters with no space in the long part, so the label cannot break the line and
        // has to shorten the text.
        const QString name = QStringLiteral("Dr ") + QString(146, QLatin1Char('W'));
        local().userInfo = profile(name);
        details().add(DetailsBloc::DataChanged{name});
        QCOMPARE(bar()->providerName(), name);
        auto *shown = bar()->findChild<QLabel *>(QStringLiteral("providerName"));
        // U+2026 is the ellipsis put at the end of a shortened text. The full name is checked
        // through providerName(), which must not return the shortened form.
        QVERIFY(shown->text().endsWith(QChar(0x2026)));
        QVERIFY(shown->text().size() < name.size());
        QTRY_VERIFY(bar()->width() > 0);
        // A label showing the full text would ask for its whole width here and push the layout
        // beyond the window.
        QVERIFY(bar()->minimumSizeHint().width() <= bar()->width());
        auto *button = bar()->findChild<QPushButton *>(QStringLiteral("profileButton"));
        QTRY_VERIFY(button->geometry().right() < bar()->width());
        QVERIFY(bar()->rect().contains(button->geometry()));
        local().userInfo.reset();
        details().add(DetailsBloc::DataChanged{QString()});
    }

    void avatarPicture_data() {
        // The fetched column says whether a request may go out at all, the shown column whether a
        // picture results. They differ for a 404 and for a page that is no image.
        QTest::addColumn<QString>("address"); // "@" stands for the fake server's origin
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<bool>("shown");
        QTest::newRow("none") << QString() << false << false;
        QTest::newRow("http picture") << "@/pic.png" << true << true;
        QTest::newRow("picture not found") << "@/missing.png" << true << false;
        QTest::newRow("not a picture") << "@/page.html" << true << false;
        QTest::newRow("relative path") << "/pic.png" << false << false;
        QTest::newRow("relative name") << "uploads/pic.png" << false << false;
        QTest::newRow("file") << "file:///etc/hostname" << false << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/pic.png" << false << false;
        QTest::newRow("no host") << "http:///pic.png" << false << false;
        QTest::newRow("script") << "javascript:alert(1)" << false << false;
    }
    void avatarPicture() {
        QFETCH(QString, address);
        QFETCH(bool, fetched);
        QFETCH(bool, shown);
        fx->api.setRule("/pic.png", ScriptedReply{200, "image/png", pngBytes(Qt::red)});
        fx->api.setRule("/page.html", ScriptedReply::text("<html></html>"));
        fx->api.setRule("/missing.png", ScriptedReply::withStatus(404));
        // The server's origin is known only at run time, so the table holds a placeholder.
        // Addresses without it stay as they are.
        address.replace(QLatin1Char('@'), fx->api.origin());
        // An empty address in the table becomes a profile without a picture and not one with an
        // empty path.
        local().userInfo = profile(QStringLiteral("Dr Jane Roe"),
                                   address.isEmpty() ? std::nullopt : std::optional<QString>(address));
        openHome();
        CustomAppBar *b = bar();
        // The static check has to agree with what the bar does: in this table it accepts only the
        // http addresses that name a host.
        QCOMPARE(CustomAppBar::isPictureAddress(address), fetched);
        if (fetched) {
            // The signal comes for the failures too, so the wait also ends for the two rows that
            // fetch but show nothing.
            QSignalSpy changed(b, &CustomAppBar::pictureChanged);
            QVERIFY(changed.wait(5000));
            QCOMPARE(requestsTo(QUrl(address).path().toUtf8()).size(), 1);
        } else {
            // There is no signal to wait for when nothing is fetched, so this gives a wrong
            // request a little time to reach the server before the count.
            QTest::qWait(20);
        }
        QCOMPARE(b->showsProfilePicture(), shown);
        // Also catches the relative rows, whose path would match if they were resolved against the
        // server after all.
        QCOMPARE(requestsTo("/pic.png").size(), shown ? 1 : 0);
        if (shown) {
            // The picture fills the circle. A changed profile fetches it again: a picture saved anew
            // keeps its address.
            QWidget *avatar = b->findChild<QWidget *>(QStringLiteral("avatar"));
            const QImage drawn = avatar->grab().toImage();
            QCOMPARE(drawn.pixelColor(drawn.rect().center() - QPoint(2, 2)), QColor(Qt::red));
            // The same address now serves blue. The colour drawn below tells whether the bar
            // fetched it again or went on showing the old red one.
            fx->api.setRule("/pic.png", ScriptedReply{200, "image/png", pngBytes(Qt::blue)});
            details().add(DetailsBloc::DataChanged{});
            QTRY_COMPARE_WITH_TIMEOUT(requestsTo("/pic.png").size(), 2, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(b->showsProfilePicture(), 5000);
            const QImage redrawn = avatar->grab().toImage();
            QCOMPARE(redrawn.pixelColor(redrawn.rect().center() - QPoint(2, 2)), QColor(Qt::blue));
            // Without a picture the default one is back.
            local().userInfo->profileImagePath.reset();
            details().add(DetailsBloc::DataChanged{});
            // No wait: with no address left there is nothing to fetch, and the old picture has to
            // go at once.
            QVERIFY(!b->showsProfilePicture());
        }
    }

    void pictureArrivingAfterTheBarIsGoneIsDropped() {
        // The delay is given in unscaled time like the other timings. It has to be long enough
        // that the bar is deleted while the request is still open.
        fx->api.setRule("/pic.png", ScriptedReply{200, "image/png", pngBytes(Qt::red)}.delayed(50s));
        local().userInfo =
            profile(QStringLiteral("Dr Jane Roe"), fx->api.origin() + QStringLiteral("/pic.png"));
        bool pictureArrived = false;
        QObject scope; // the connection ends with the test
        // Listens on the shared manager, which outlives the bar, so the end of the request is seen
        // even though its asker is gone.
        connect(&fx->dio().dio(), &QNetworkAccessManager::finished, &scope, [&](QNetworkReply *reply) {
            if (reply->url().path() == QLatin1String("/pic.png"))
                pictureArrived = true;
        });
        openHome();
        QTRY_COMPARE(requestsTo("/pic.png").size(), 1);
        delete bar();
        // Makes sure that the reply really came in after the deletion. The short wait that follows
        // runs whatever it queued, and touching the deleted bar there would crash the test.
        QTRY_VERIFY_WITH_TIMEOUT(pictureArrived, 5000);
        QTest::qWait(10);
    }

    // The picture goes through the manager the bar is handed, not through another one of the
    // process.
    void pictureIsFetchedThroughTheHandedManager() {
        fx->api.setRule("/pic.png", ScriptedReply{200, "image/png", pngBytes(Qt::red)});
        local().userInfo =
            profile(QStringLiteral("Dr Jane Roe"), fx->api.origin() + QStringLiteral("/pic.png"));
        // Declared before holder, so the bar inside holder is destroyed first and never outlives
        // the manager it uses.
        QNetworkAccessManager handed;
        int throughHanded = 0;
        int throughShared = 0;
        QObject scope; // the connections end with the test
        const auto countPictures = [&scope](QNetworkAccessManager &manager, int &count) {
            connect(&manager, &QNetworkAccessManager::finished, &scope, [&count](QNetworkReply *reply) {
                if (reply->url().path() == QLatin1String("/pic.png"))
                    ++count;
            });
        };
        // One counter per manager. The server's own count could only show that a request came, not
        // through which manager.
        countPictures(handed, throughHanded);
        countPictures(fx->dio().dio(), throughShared);
        ServiceLocator &locator = get_it_bindings::getIt();
        QWidget holder;
        // Built by hand and not with newBar(), because that would hand over the shared manager.
        auto *b = new CustomAppBar(fx->apiServices(), local(), hive(), handed,
                                   locator.get<NetworkConnectionChecker>(), details(),
                                   locator.get<ThemeBloc>(), &holder);
        QSignalSpy changed(b, &CustomAppBar::pictureChanged);
        QVERIFY(changed.wait(5000));
        QVERIFY(b->showsProfilePicture());
        QCOMPARE(throughHanded, 1);
        QCOMPARE(throughShared, 0);
        QCOMPARE(requestsTo("/pic.png").size(), 1);
    }

    // ---- sizes

    void sizesFollowTheWindowWidth_data() {
        // The two switches are one pixel apart: the bar is tall from 700 upwards, while the wide
        // sizes start at 701. At 700 a tall bar therefore goes with the narrow avatar.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("wide");
        QTest::newRow("1366") << 1366 << 80 << true;
        QTest::newRow("701") << 701 << 80 << true;
        QTest::newRow("700: tall bar, narrow avatar") << 700 << 80 << false;
        QTest::newRow("699") << 699 << 56 << false;
    }
    void sizesFollowTheWindowWidth() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, wide);
        // The height is asked for without a widget first and later read from the shown bar, so
        // both have to agree.
        QCOMPARE(CustomAppBar::preferredHeight(width), height);
        QWidget holder;
        holder.resize(width, 768);
        auto *column = new QVBoxLayout(&holder);
        auto *b = newBar(&holder);
        column->addWidget(b);
        holder.show();
        QCOMPARE(b->height(), height);
        QCOMPARE(b->sizeHint().height(), height);
        QCOMPARE(b->avatarRadius(), sizes::scaled(wide ? 12 : 20, &holder));
        QCOMPARE(b->dotDiameter(), sizes::scaled(wide ? 10 : 15, &holder));
        QCOMPARE(b->dotEdge(), sizes::scaled(wide ? 1 : 3, &holder));
        // The gap is 15 on a wide window and 3 percent of the width on a narrow one: 700 gives 21.
        // The trailing gap is 1 percent throughout: 1366 gives 13.66, rounded to 14.
        QCOMPARE(b->findChild<QWidget *>(QStringLiteral("nameGap"))->width(),
                 wide ? 15 : qRound(width * 0.03));
        QCOMPARE(b->findChild<QWidget *>(QStringLiteral("trailingGap"))->width(), qRound(width * 0.01));
    }

    void darkThemeCastsAShadow_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }
    void darkThemeCastsAShadow() {
        QFETCH(bool, light);
        // Stored before the home page is opened, so the bar is built under this theme.
        QCoro::waitFor(hive().storeTheme(light));
        openHome();
        auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(bar()->graphicsEffect());
        // Checks both ways in one line: a shadow in the dark theme, none in the light one.
        QCOMPARE(shadow != nullptr, !light);
        if (shadow) {
            QCOMPARE(shadow->offset(), QPointF(0, 28));
            QCOMPARE(shadow->blurRadius(), 35.0);
            QCOMPARE(shadow->color().alphaF(), 0.2f);
        }
    }

    // ---- the bell

    void pollWaitsItsPeriodAndTheServicesPause() {
        // Slower than the suite's scale, so that the waits are long enough to be told apart from
        // the time the machine itself needs.
        DelayScale slow(0.02); // 5 s become 100 ms, the 3 s pause 60 ms
        settleEarlierPolls();
        fx->api.setDefaultReply(notificationsReply(2));
        QElapsedTimer clock;
        QList<qint64> arrivals;
        QObject scope; // the connection ends with the test
        connect(&fx->api, &test_support::FakeServer::requestReceived, &scope,
                [&](int) { arrivals << clock.elapsed(); });
        clock.start();
        // Used without a bar or a window: the timer starts with the object itself and does not
        // need it to be visible.
        NotificationsWidget bell(fx->apiServices(), fx->local());
        QCOMPARE(bell.count(), 0);
        QVERIFY(!bell.isPolling());
        QTRY_VERIFY_WITH_TIMEOUT(arrivals.size() >= 2, 5000);
        // First tick after one period, then the pause before the request.
        QVERIFY2(arrivals[0] >= 150, qPrintable(QString::number(arrivals[0])));
        // The next one a period later (the timer may fire a little early, never much).
        QVERIFY2(arrivals[1] >= 250, qPrintable(QString::number(arrivals[1])));
        const QList<RecordedRequest> asked = notificationRequests();
        QVERIFY(asked.size() >= 2);
        QCOMPARE(asked[0].method, QByteArray("POST"));
        QCOMPARE(bell.count(), 2);
    }

    void oneRequestAtATime() {
        settleEarlierPolls();
        // Each reply takes 40 periods; ticks meanwhile start nothing.
        fx->api.setDefaultReply(notificationsReply(1).delayed(200s));
        NotificationsWidget bell(fx->apiServices(), fx->local());
        int requestsAtFirstReply = -1;
        connect(&bell, &NotificationsWidget::polled, this, [&] {
            // Takes the number at the first reply only. Later polls add requests, and reading the
            // count after the wait could already include one of them.
            if (requestsAtFirstReply < 0)
                requestsAtFirstReply = int(fx->api.requests().size());
        });
        QVERIFY(fx->api.waitForRequests(1));
        // The flag stays set while the reply is on its way, which is the stretch in which further
        // ticks have to be ignored.
        QVERIFY(bell.isPolling());
        QTRY_VERIFY_WITH_TIMEOUT(requestsAtFirstReply >= 0, 5000);
        QCOMPARE(requestsAtFirstReply, 1);
        QCOMPARE(bell.count(), 1);
        // And the poll goes on after it.
        QVERIFY(fx->api.waitForRequests(2));
    }

    void badge_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("inset");
        // Two changes of look: from 10 on the inset falls from 5 to 0 to make room for a second
        // digit, and above 99 the text becomes "99+" in the smaller 8 pixel font.
        QTest::newRow("0") << 0 << QString() << 0 << 0;
        QTest::newRow("1") << 1 << "1" << 12 << 5;
        QTest::newRow("9") << 9 << "9" << 12 << 5;
        QTest::newRow("10") << 10 << "10" << 12 << 0;
        QTest::newRow("99") << 99 << "99" << 12 << 0;
        QTest::newRow("100") << 100 << "99+" << 8 << 0;
        QTest::newRow("250") << 250 << "99+" << 8 << 0;
    }
    void badge() {
        QFETCH(int, count);
        QFETCH(QString, text);
        QFETCH(int, pixels);
        QFETCH(int, inset);
        fx->api.setDefaultReply(notificationsReply(count));
        openHome();
        NotificationsWidget *bell = bar()->notificationsWidget();
        QCOMPARE(bell->bell()->toolTip(), QStringLiteral("Notifications"));
        QCOMPARE(bell->size(), QSize(50, 50));
        QSignalSpy polled(bell, &NotificationsWidget::polled);
        QVERIFY(polled.wait(5000));
        QCOMPARE(bell->count(), count);
        QCOMPARE(bell->notifications().size(), count);
        // Asked for from the static function too, since for a count of 0 the badge is hidden and
        // its label is not checked.
        QCOMPARE(NotificationsWidget::badgeText(count), text);
        QLabel *badge = bell->badge();
        QCOMPARE(badge->isVisible(), count > 0);
        if (count == 0)
            return;
        QCOMPARE(badge->text(), text);
        QCOMPARE(badge->font().pixelSize(), pixels);
        // The bell is 50 wide, so a single digit ends at 45 and longer texts at the very edge. The
        // 1 makes up for QRect::right() naming the last column inside.
        QCOMPARE(badge->geometry().right() + 1, 50 - inset);
        QCOMPARE(badge->y(), 0);
    }

    void listChangesOnlyWithItsLength() {
        settleEarlierPolls();
        // Polls in turn: 3 entries, 3 others, a failure, 2 entries.
        int served = 0;
        // The counter picks the reply by the order of the requests, so no request of an earlier
        // test may come in between. From the fourth on the reply stays the same, and extra polls
        // do no harm.
        fx->api.setHandler([&served](const RecordedRequest &) -> std::optional<ScriptedReply> {
            switch (served++) {
            case 0:
                return notificationsReply(3, QStringLiteral("First"));
            case 1:
                return notificationsReply(3, QStringLiteral("Second"));
            case 2:
                return ScriptedReply::withStatus(500);
            default:
                return notificationsReply(2, QStringLiteral("Fourth"));
            }
        });
        openHome();
        NotificationsWidget *bell = bar()->notificationsWidget();
        // What the bell shows after each poll, taken as the poll ends.
        struct Shown {
            QStringList texts;
            int count = 0;
            bool badge = false;
            QString badgeText;
            int logged = 0;
        };
        QList<Shown> shown;
        QObject scope; // the connection ends with the test
        // A copy is taken inside the signal because polling does not stop: by the time the test
        // looks, a later poll may already have changed the bell.
        connect(bell, &NotificationsWidget::polled, &scope, [&, bell] {
            Shown now;
            for (const NotificationsModel &n : bell->notifications())
                now.texts << n.notifyTxt;
            now.count = bell->count();
            now.badge = bell->badge()->isVisible();
            now.badgeText = bell->badge()->text();
            // The total so far, not the share of this poll. Over the four polls it goes 1, 1, 2,
            // 3.
            now.logged = countOf(fx->logLines(), newNotification);
            shown << now;
        });
        QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 4, 5000);
        const QStringList first{"First 1", "First 2", "First 3"};
        QCOMPARE(shown[0].texts, first);
        QCOMPARE(shown[0].badgeText, QStringLiteral("3"));
        QCOMPARE(shown[0].logged, 1);
        // As many others: nothing changes, nothing is logged.
        QCOMPARE(shown[1].texts, first);
        QCOMPARE(shown[1].logged, 1);
        // A failure empties the list and hides the badge.
        QCOMPARE(shown[2].count, 0);
        QVERIFY(!shown[2].badge);
        // Going from 3 entries to none is a change of length as well, so the failed poll is logged
        // like a new list.
        QCOMPARE(shown[2].logged, 2);
        QCOMPARE(shown[3].texts, (QStringList{"Fourth 1", "Fourth 2"}));
        QVERIFY(shown[3].badge);
        QCOMPARE(shown[3].badgeText, QStringLiteral("2"));
        QCOMPARE(shown[3].logged, 3);
        // The handler holds a reference to the local counter, so it must not stay with the shared
        // server after this test returns.
        fx->api.setHandler({});
    }

    void bellMenuOpensTheTicketList() {
        fx->api.setDefaultReply(notificationsReply(40));
        openHome();
        NotificationsWidget *bell = bar()->notificationsWidget();
        QSignalSpy polled(bell, &NotificationsWidget::polled);
        QVERIFY(polled.wait(5000));
        QTest::mouseClick(bell->bell(), Qt::LeftButton);
        QPointer<AppBarPopup> menu = bell->menu();
        QVERIFY(menu);
        QCOMPARE(menu->entries().size(), 40);
        QVERIFY(menu->width() >= 300);
        // Forty entries would be far taller than this; the menu stops at 500 high.
        QCOMPARE(menu->height(), 500);
        QVERIFY(menu->geometry().top() >= bell->mapToGlobal(QPoint(0, bell->height())).y());

        const QList<AppBarMenuEntry *> entries = menu->entries();
        QCOMPARE(entries[0]->value, QStringLiteral("100"));
        QCOMPARE(entries[2]->value, QStringLiteral("102"));
        QCOMPARE(labelOf(entries[0], QStringLiteral("notifyTxt")), QStringLiteral("Reply 1"));
        // The server sent the year as 26 and the entry shows it with four digits. The sender's
        // name is put in front of the date.
        QCOMPARE(labelOf(entries[0], QStringLiteral("senderAndDate")),
                 QStringLiteral("Support Desk 03/02/2026 09:05 PM"));
        QCOMPARE(entries[0]->findChild<QLabel *>(QStringLiteral("notifyTxt"))->font().pixelSize(), 14);
        QCOMPARE(entries[0]->findChild<QLabel *>(QStringLiteral("senderAndDate"))->font().pixelSize(), 11);
        // The second, fourth... entry on grey.
        QCOMPARE(entries[0]->background.alpha(), 0);
        // Colour and transparency are compared separately, because the background is the grey at
        // 0.2 alpha while the constant is compared by its rgb only.
        QCOMPARE(entries[1]->background.rgb(), AppColors::greyColor.rgb());
        QCOMPARE(entries[1]->background.alphaF(), 0.2f);
        QCOMPARE(entries[2]->background.alpha(), 0);
        QCOMPARE(entries[3]->background, entries[1]->background);

        QTest::mouseClick(entries[2], Qt::LeftButton);
        QCOMPARE(nav()->routeNames(), (QStringList{"/home", "/tickets_screen"}));
        // Choosing an entry closes this menu as it does the profile menu, fade included.
        QTRY_VERIFY(!menu);
    }

    // An entry about one ticket opens the list with that ticket to open; one naming no ticket
    // opens the list alone.
    void bellEntryOpensTheTicketItNames_data() {
        // The number is expected as a string without the # sign. A text that names no ticket gives
        // an invalid QVariant.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("ticket");
        QTest::newRow("support replied") << "Support replied to ticket #41" << QVariant(QStringLiteral("41"));
        QTest::newRow("pending") << "Ticket #42 is pending review" << QVariant(QStringLiteral("42"));
        QTest::newRow("no ticket") << "Your plan renews soon" << QVariant();
    }
    void bellEntryOpensTheTicketItNames() {
        QFETCH(QString, text);
        QFETCH(QVariant, ticket);
        // A marker value: it shows that the builder was really called with an invalid argument,
        // and not that the variable was merely empty from the start.
        ticketsArgument() = QVariant(QStringLiteral("untouched"));
        fx->api.setDefaultReply(
            ScriptedReply::json(R"({"status":"success","data":[)" + notificationRow(61, text) + "]}"));
        openHome();
        NotificationsWidget *bell = bar()->notificationsWidget();
        QSignalSpy polled(bell, &NotificationsWidget::polled);
        QVERIFY(polled.wait(5000));
        QTest::mouseClick(bell->bell(), Qt::LeftButton);
        QPointer<AppBarPopup> menu = bell->menu();
        QVERIFY(menu);
        QTest::mouseClick(menu->entries().value(0), Qt::LeftButton);
        QCOMPARE(nav()->routeNames(), (QStringList{"/home", "/tickets_screen"}));
        QCOMPARE(ticketsArgument(), ticket);
    }

    void bellWithoutNotificationsOpensNothing() {
        fx->api.setDefaultReply(notificationsReply(0));
        openHome();
        NotificationsWidget *bell = bar()->notificationsWidget();
        QSignalSpy polled(bell, &NotificationsWidget::polled);
        QVERIFY(polled.wait(5000));
        // The click has to leave no trace at all: no empty pop-up and no new route.
        QTest::mouseClick(bell->bell(), Qt::LeftButton);
        QVERIFY(!bell->menu());
        QCOMPARE(nav()->depth(), 1);
    }

    // Both pop-ups are opaque windows that draw their whole content from the first frame: a
    // translucent window shows black or nothing on a desktop without a compositor.
    void popupsDrawWholeWithoutACompositor_data() {
        QTest::addColumn<bool>("bell");
        QTest::newRow("profile menu") << false;
        QTest::newRow("notifications") << true;
    }
    void popupsDrawWholeWithoutACompositor() {
        QFETCH(bool, bell);
        fx->api.setDefaultReply(notificationsReply(3));
        openHome();
        NotificationsWidget *notifications = bar()->notificationsWidget();
        if (bell) {
            QSignalSpy polled(notifications, &NotificationsWidget::polled);
            QVERIFY(polled.wait(5000));
            QTest::mouseClick(notifications->bell(), Qt::LeftButton);
        } else {
            QTest::mouseClick(bar()->profileButton(), Qt::LeftButton);
        }
        QPointer<AppBarPopup> popup = bell ? notifications->menu() : bar()->profileMenu();
        QVERIFY(popup);
        // Being a window of its own is what makes the translucency flag matter, because a child
        // widget would be drawn into its parent's surface.
        QVERIFY(popup->isWindow());
        QVERIFY(!popup->testAttribute(Qt::WA_TranslucentBackground));

        // Called once while the pop-up fades in and once when it is open. A failed check inside
        // returns from the lambda only, so the test goes on to the second picture.
        const auto checkDrawn = [&](const QString &when) {
            const QImage shot = popup->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            QVERIFY(!shot.isNull());
            // Pictures are written only if this variable names a folder; an ordinary run leaves no
            // files behind.
            const QString folder = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                shot.save(QDir(folder).filePath(
                    QStringLiteral("app_bar_%1_%2.png").arg(bell ? "notifications" : "profile", when)));
            }
            // Every pixel painted opaque, and not all of one colour: the entries are there.
            int transparent = 0;
            int differing = 0;
            const QRgb first = shot.pixel(0, 0);
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x) {
                    const QRgb px = shot.pixel(x, y);
                    // Counts pixels that let anything through. The format was converted before so
                    // that the alpha of each pixel can be read directly.
                    transparent += qAlpha(px) < 255;
                    differing += px != first;
                }
            }
            QCOMPARE(transparent, 0);
            // More than one row's worth of pixels has to differ from the corner, which a plain
            // filled box without frame and entries would not reach.
            QVERIFY(differing > shot.width());
            // The fill inside the frame that sets the pop-up off the page.
            const int frame = AppBarPopup::frameWidth;
            // The first pixel inside the frame on both axes shows the page background, and the
            // corner pixel belongs to the frame in the primary colour.
            QCOMPARE(QColor(shot.pixel(frame, frame)).rgb(), ThemeDatas::of(bar()).scaffoldBackground.rgb());
            QCOMPARE(QColor(first).rgb(),
                     theme_roles::color(theme_roles::Color::Primary, ThemeDatas::of(bar())).rgb());
        };
        // Taken right after opening, without waiting for the fade, so a pop-up that fades by
        // painting itself see-through would fail here.
        checkDrawn(QStringLiteral("opening"));
        QTRY_COMPARE(popup->opacity(), 1.0);
        // The window's own opacity has to be full as well, since the grabbed picture does not
        // include it.
        QCOMPARE(popup->windowOpacity(), 1.0);
        checkDrawn(QStringLiteral("open"));
        popup->close();
        QTRY_VERIFY(!popup);
    }

    void replyAfterTheBarIsGoneDoesNothing() {
        settleEarlierPolls();
        // Twenty periods of the poll, so the bar can be deleted well before the reply arrives.
        fx->api.setDefaultReply(notificationsReply(3).delayed(100s));
        QSignalSpy finished(&fx->dio().dio(), &QNetworkAccessManager::finished);
        openHome();
        QVERIFY(fx->api.waitForRequests(1));
        QPointer<CustomAppBar> gone = bar();
        // Deleted directly and not through deleteLater(), so the bar and its bell are gone before
        // the event loop runs again.
        delete gone.data();
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 5000);
        // Several periods later: nothing applied, nothing more asked.
        QTest::qWait(50);
        // Still the one request from before the deletion: the poll timer went with the bell. The
        // log line would be there if the late reply had been taken over as a new list.
        QCOMPARE(notificationRequests().size(), 1);
        QCOMPARE(countOf(fx->logLines(), newNotification), 0);
    }
};

QTEST_MAIN(TestAppBar)
#include "tst_app_bar.moc"
