/*
 * Asks the route table for pages by name and argument, and tells by the first label on each
 * whether the wanted page or the error page came back. Page builders take their services from one
 * process-wide locator, so init empties it and registers a minimum before each run, and a test
 * adds what its own pages need before it builds them. Requests go to a fake server shared by the
 * whole run. The home page also needs a set of factories, passed through withHome.
 */
#include "base/common/route_models.h"
#include "services/common/device_info_services.h"
#include "services/common/file_picker_services.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/secrets.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "services/visits/independent_threads.h"
#include "state/account/details_bloc.h"
#include "state/common/theme_bloc.h"
#include "state/notes/notes_bloc.h"
#include "state/support/create_ticket_bloc.h"
#include "state/support/feedback_bloc.h"
#include "state/support/ticket_bloc.h"
#include "state/visits/home_screen_pc_bloc.h"
#include "support/fake_server.h"
#include "support/home_stand_ins.h"
#include "support/registered_services.h"
#include "views/notes/print_screen.h"
#include "views/shell/app_routes.h"
#include "views/shell/navigator.h"
#include "views/shell/pending_screen.h"
#include "views/shell/service_bindings.h"
#include "views/support/feedback_screen.h"
#include "views/support/tickets_screen.h"
#include "views/visits/home_screen_pc.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// The search goes through all nested children, and the first label found counts as the title. A
// page without a label gives a null string, which differs from the 404 text and so does not read
// as the error page.
QString labelText(QWidget *page) {
    const auto labels = page->findChildren<QLabel *>();
    return labels.isEmpty() ? QString() : labels.first()->text();
}

// The names must be spelled as HomeFactories::missing() reports them, because the caller compares
// the two. An unknown name aborts the run, so a misspelt row cannot go on with a complete set.
void unset(HomeFactories &parts, const QString &name) {
    if (name == QLatin1String("appBar"))
        parts.appBar = nullptr;
    else if (name == QLatin1String("listColumn"))
        parts.listColumn = nullptr;
    else if (name == QLatin1String("listBloc"))
        parts.listBloc = nullptr;
    else if (name == QLatin1String("visitPanel"))
        parts.visitPanel = nullptr;
    else if (name == QLatin1String("noteView"))
        parts.noteView = nullptr;
    else if (name == QLatin1String("appointmentForm"))
        parts.appointmentForm = nullptr;
    else if (name == QLatin1String("chatPanel"))
        parts.chatPanel = nullptr;
    else
        qFatal("no such home factory");
}
} // namespace

class TestRoutes : public QObject {
    Q_OBJECT
    // The support routes' holders ask the server at once: a loopback stand-in answers.
    std::unique_ptr<test_support::FakeServer> api;
    // Holds the key folder and the store. It is a member so that the folder outlives every test
    // and is deleted with the test object.
    QTemporaryDir dir;

    // The parts start-up registers that the builders hand to their pages: the API client, the
    // machine's id, and a store (empty) in a folder of the test's own, which the uploads the pages
    // count act on.
    void registerPageParts() {
        // Needs init to have run, since the upload session below takes the LocalDatas registered
        // there.
        auto &locator = get_it_bindings::getIt();
        // This local hides the member api: here it is the client, not the fake server.
        ApiServices &api = test_support::registerApiClient();
        auto *store = new HiveServices;
        locator.registerSingleton(store);
        // Blocks until the boxes are open, so that the session and the theme holder below get a
        // store that is ready for use.
        QCoro::waitFor(store->openBoxes());
        auto *uploads = new independent_threads::UploadSession(
            independent_threads::UploadServices{locator.get<LocalDatas>(), *store, api});
        locator.registerSingleton(uploads);
        independent_threads::attach(*uploads);
        locator.registerSingleton(new FilePickerServices);
        locator.registerSingleton(new DetailsBloc);
        locator.registerSingleton(new ThemeBloc(*store, false));
    }

private Q_SLOTS:
    // Runs once, before any service is registered, so the server's origin and both folders are
    // settled by the time a client or store is made. If the temporary folder fails, QVERIFY
    // returns here and Qt Test runs none of the tests.
    void initTestCase() {
        api = std::make_unique<test_support::FakeServer>();
        qputenv("KLVR_API_ORIGIN", api->origin().toUtf8());
        QVERIFY(dir.isValid());
        secrets::setKeyFolder(dir.filePath(QStringLiteral("keys")));
        HiveServices::init(dir.filePath(QStringLiteral("store")));
    }
    void cleanupTestCase() {
        // The locator is emptied before the server goes, so registered clients do not outlast the
        // server they talk to.
        get_it_bindings::getIt().reset();
        api.reset();
    }
    // Qt Test calls this before each test and again before each data row. The fresh LocalDatas
    // matters: the home tests rely on homeOpened being false at the start.
    void init() {
        get_it_bindings::getIt().reset();
        get_it_bindings::getIt().registerSingleton(new LocalDatas(&get_it_bindings::registeredStore));
        // The home page's start-visit panel is handed the picker when the page is built.
        get_it_bindings::getIt().registerSingleton(
            new FilePickerServices([](const QString &, const QString &) { return QStringList(); }));
    }

    void unknownNamesShowTheErrorPage_data() {
        QTest::addColumn<QString>("name");
        // Near misses of real names: a letter short of "/about_screent", no slash before "home", a
        // slash too many before "print_screen", other case, nothing at all, a trailing slash.
        // Names have to match exactly.
        for (const char *name : {"/about_screen", "home", "/print_screen", "/HOME", "", "/home/"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void unknownNamesShowTheErrorPage() {
        QFETCH(QString, name);
        // The page comes back without an owner, so the test holds and deletes it. It is built but
        // not shown.
        std::unique_ptr<QWidget> page(AppRoutes::generateRoute(name, {}));
        QCOMPARE(labelText(page.get()), QStringLiteral("404 Not Found"));
    }

    void everyNameBuildsItsPage_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("arg");
        QTest::addColumn<QString>("title");
        QTest::newRow("web view") << "/web_view" << QVariant(true) << "Privacy Policy";
        QTest::newRow("sample web") << "/sample_Web" << QVariant(QStringLiteral("https://a.test/"))
                                    << "a.test";
        QTest::newRow("tickets") << "/tickets_screen" << QVariant() << "Tickets";
        QTest::newRow("about") << "/about_screent" << QVariant(QStringLiteral("Dictate")) << "Dictate";
        QTest::newRow("record") << "/record_screen_mac" << QVariant::fromValue(RecordRouteModel{})
                                << "Recording";
        QTest::newRow("print") << "print_screen"
                               << QVariant(QVariantList{QStringLiteral("Ann"), QVariant::fromValue(Soap{}),
                                                        QStringList{QStringLiteral("Plan")}})
                               << "PDF View";
    }
    void everyNameBuildsItsPage() {
        QFETCH(QString, name);
        QFETCH(QVariant, arg);
        QFETCH(QString, title);
        // The tickets page is handed the HTTP manager its attachments are fetched through.
        get_it_bindings::getIt().registerSingleton(new DioServices);
        // The print page is handed the server client its print settings are asked of.
        if (name == QLatin1String("print_screen"))
            test_support::registerApiClient();
        std::unique_ptr<QWidget> page(AppRoutes::generateRoute(name, arg));
        QCOMPARE(labelText(page.get()), title);
        // The cast gives null for the other rows, so only the print page waits here.
        if (auto *print = qobject_cast<PrintScreen *>(page.get())) {
            // Its document asks the server at once: the clients stay until it is made.
            QSignalSpy ready(print, &PrintScreen::documentReady);
            QSignalSpy failed(print, &PrintScreen::documentFailed);
            // Runs the event loop for up to 20 seconds so the server's answers can arrive. A
            // failed document ends the wait as well as a finished one: what counts is that the
            // work is over before the page is destroyed, not how it ended.
            QTRY_VERIFY_WITH_TIMEOUT(ready.size() + failed.size() > 0, 20000);
        }
    }

    void tableKnowsEveryRoute() {
        // The appointment form, among others, is handed the server client when its page is built.
        registerPageParts();
        // The factories are needed because "/home" built by plain generateRoute is the error page,
        // and the loop below would then fail on it.
        const AppRoutes::RouteBuilder routes = AppRoutes::withHome(test_support::homeStandIns());
        const QStringList names = AppRoutes::names();
        // Pins the size of the table: adding or removing a route means changing this number, and
        // the list below if the new page needs an argument.
        QCOMPARE(names.size(), 27);
        for (const QString &name : names) {
            // These names are passed over because the loop hands every builder an empty argument.
            // A builder may throw on that, as "/show_audio" does in wrongArgumentTypeIsAnError,
            // and nothing here would catch it.
            if (name == "/web_view" || name == "/sample_Web" || name == "/record_screen_mac" ||
                name == "/add_patient" || name == "/show_audio" || name == "/ticket_chat_screen" ||
                name == "/about_screent" || name == "/full_screen" || name == "pc_scribe_choosing_screen" ||
                name == "print_screen")
                continue;
            std::unique_ptr<QWidget> page(routes(name, {}));
            QVERIFY2(labelText(page.get()) != QStringLiteral("404 Not Found"), qPrintable(name));
        }
    }

    // Known names with an argument of the wrong type or length, for example a list of two for the
    // print page, which takes three. Unlike an unknown name, this is the caller's error and throws
    // instead of giving the error page.
    void wrongArgumentTypeIsAnError_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("arg");
        QTest::newRow("web view wants a flag") << "/web_view" << QVariant(QStringLiteral("x"));
        QTest::newRow("show audio") << "/show_audio" << QVariant();
        QTest::newRow("ticket") << "/ticket_chat_screen" << QVariant(3);
        QTest::newRow("print list size") << "print_screen" << QVariant(QVariantList{1, 2});
        QTest::newRow("add patient list size") << "/add_patient" << QVariant(QVariantList{1});
        QTest::newRow("scribe choice wants the plan details") << "pc_scribe_choosing_screen" << QVariant(3);
    }
    void wrongArgumentTypeIsAnError() {
        QFETCH(QString, name);
        QFETCH(QVariant, arg);
        // The delete matters only if nothing is thrown: the page is then freed before the check
        // fails.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, delete AppRoutes::generateRoute(name, arg));
    }

    // Both pages come from one RouteBuilder and stay alive together, so two different addresses
    // prove two different holders and not one address used twice.
    void homeGetsFreshHoldersAndMarksItselfOpened() {
        auto &session = get_it_bindings::getIt().get<LocalDatas>();
        QVERIFY(!session.homeOpened);
        const AppRoutes::RouteBuilder routes = AppRoutes::withHome(test_support::homeStandIns());
        std::unique_ptr<QWidget> first(routes("/home", {}));
        std::unique_ptr<QWidget> second(routes("/home", {}));
        QVERIFY(session.homeOpened);
        QVERIFY(qobject_cast<HomeScreenPc *>(first.get()));
        HomeScreenPcBloc *homeA = BlocProvider::of<HomeScreenPcBloc>(first.get());
        HomeScreenPcBloc *homeB = BlocProvider::of<HomeScreenPcBloc>(second.get());
        QVERIFY(homeA && homeB && homeA != homeB);
        QCOMPARE(homeA->tab(), 0);
        NotesBloc *a = BlocProvider::of<NotesBloc>(first.get());
        NotesBloc *b = BlocProvider::of<NotesBloc>(second.get());
        QVERIFY(a && b && a != b);
        QVERIFY(a->stateIs<NotesBloc::NotesInitial>());
    }

    // A home page without the parts it is built from is the error page, logged, never a page of
    // empty places.
    void homeWithoutItsPartsIsAnErrorPage_data() {
        // In the "no set" row the second column is unused; that case goes through generateRoute,
        // which is given no factories.
        QTest::addColumn<bool>("withSet");
        QTest::addColumn<QString>("unsetFactory");
        QTest::newRow("no set") << false << QString();
        for (const char *name :
             {"appBar", "listColumn", "listBloc", "visitPanel", "noteView", "appointmentForm", "chatPanel"})
            QTest::newRow(name) << true << QString::fromLatin1(name);
    }
    void homeWithoutItsPartsIsAnErrorPage() {
        QFETCH(bool, withSet);
        QFETCH(QString, unsetFactory);
        HomeFactories parts = test_support::homeStandIns();
        // Shows that the set starts complete, so whatever missing() reports later comes from the
        // one factory taken out.
        QVERIFY(parts.missing().isEmpty());
        std::unique_ptr<QWidget> page;
        if (withSet) {
            unset(parts, unsetFactory);
            QCOMPARE(parts.missing(), QStringList{unsetFactory});
            // Has to come before the page is built. It also makes the log line compulsory: Qt Test
            // fails the test if no message matches, and the pattern wants the factory's name after
            // "without".
            QTest::ignoreMessage(QtCriticalMsg,
                                 QRegularExpression(QStringLiteral("home page.*without.*") + unsetFactory));
            page.reset(AppRoutes::withHome(parts)(QStringLiteral("/home"), {}));
        } else {
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("home page.*without")));
            page.reset(AppRoutes::generateRoute(QStringLiteral("/home"), {}));
        }
        QVERIFY(!qobject_cast<HomeScreenPc *>(page.get()));
        QCOMPARE(labelText(page.get()), QStringLiteral("404 Not Found"));
        // An error page must not count as an opened home page, so the session's mark stays unset.
        QVERIFY(!get_it_bindings::getIt().get<LocalDatas>().homeOpened);
    }

    // Each support route's holder is made once, when the screen first asks, and its first event
    // goes to the server then.
    void firstEventGoesInWhenTheScreenAsks() {
        test_support::FakeServer &server = *api;
        // The server is shared, and pages built by earlier tests may have asked for tickets too;
        // the counts below must start from zero.
        server.clearRequests();
        test_support::registerApiClient();
        get_it_bindings::getIt().registerSingleton(new FilePickerServices);
        // Counts the requests so far whose query carries the given action, so it can be called
        // again as more arrive.
        const auto asked = [&server](const char *action) {
            int n = 0;
            for (const auto &request : server.requests())
                n += request.query.contains(QByteArray("actionVal=") + action) ? 1 : 0;
            return n;
        };
        std::unique_ptr<QWidget> tickets(AppRoutes::generateRoute("/tickets_screen", {}));
        QCOMPARE(static_cast<TicketsScreen *>(tickets.get())->baseUrl.endsWith("/KelvoraAiNotes/api/"), true);
        TicketBloc *bloc = BlocProvider::of<TicketBloc>(tickets.get());
        QVERIFY(bloc);
        // A second lookup gives the same holder, so it sends no second first event.
        QCOMPARE(BlocProvider::of<TicketBloc>(tickets.get()), bloc);
        // The request leaves through the event loop, so the count is polled until it is 1.
        QTRY_COMPARE(asked("getTicket"), 1);
        std::unique_ptr<QWidget> create(AppRoutes::generateRoute("/create_ticket_screen", {}));
        QVERIFY(BlocProvider::of<CreateTicketBloc>(create.get()));
        std::unique_ptr<QWidget> feedback(AppRoutes::generateRoute("/feedback_screen", {}));
        QVERIFY(BlocProvider::of<FeedbackBloc>(feedback.get()));
        QTRY_COMPARE(asked("getFeedbackContent"), 1);
        // Still 1 after the second lookup and after two more pages were built: neither made the
        // tickets holder ask again.
        QCOMPARE(asked("getTicket"), 1);
    }
};

// With Qt Widgets in use this creates a QApplication, without which no page could be built. The
// moc file is included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestRoutes)
#include "tst_routes.moc"
