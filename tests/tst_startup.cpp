#include "base/common/delays.h"
#include "base/common/detached.h"
#include "services/common/box_store.h"
#include "services/common/crash_log.h"
#include "services/common/device_info_services.h"
#include "services/common/file_picker_services.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/network_connection_checker.h"
#include "services/common/secrets.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "services/support/chat_listener.h"
#include "services/visits/audio_session_manager.h"
#include "services/visits/independent_threads.h"
#include "services/visits/visit_save_services.h"
#include "state/account/details_bloc.h"
#include "state/common/theme_bloc.h"
#include "views/account/local_auth_services.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/settings/setting_screen.h"
#include "views/shell/app_startup.h"
#include "views/shell/klvr_application.h"
#include "views/shell/my_app.h"
#include "views/shell/navigator.h"
#include "views/shell/service_bindings.h"

#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <optional>
#include <stdexcept>
#include <zlib.h>

namespace {
// Start-up's registrations over a store in `dir`; they go when the returned guard does.
auto boundIn(const QTemporaryDir &dir) {
    secrets::setKeyFolder(dir.filePath("keys"));
    HiveServices::init(dir.filePath("docs"));
    auto &locator = get_it_bindings::getIt();
    locator.reset();
    QCoro::waitFor(get_it_bindings::bindings());
    return qScopeGuard([&locator] { locator.reset(); });
}

class Thrower : public QObject {
public:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("boom in handler");
        return QObject::event(e);
    }
};
// A frame with a sound checksum whose content this program cannot read (an unknown key type).
QByteArray unreadableFrame() {
    QByteArray frame(4, '\0');
    frame.append(QByteArray::fromHex("0201610301"));
    const quint32 length = quint32(frame.size() + 4);
    for (int i = 0; i < 4; ++i)
        frame[i] = char((length >> (8 * i)) & 0xff);
    const quint32 crc =
        quint32(crc32(0L, reinterpret_cast<const Bytef *>(frame.constData()), uInt(frame.size())));
    for (int i = 0; i < 4; ++i)
        frame.append(char((crc >> (8 * i)) & 0xff));
    return frame;
}

// Runs in the test's own folder, so that the crash log it writes can be read back.
struct InFolder {
    QString previous = QDir::currentPath();
    explicit InFolder(const QString &folder) { QDir::setCurrent(folder); }
    ~InFolder() { QDir::setCurrent(previous); }
};

// What the start-up's failure dialog said, and whether the window stood behind it.
struct FailureSeen {
    QString text;
    bool windowVisible = false;
    bool onTop = false;
};

// Closes the first message box that shows, noting what it said; the start-up waits on it.
std::shared_ptr<std::optional<FailureSeen>> closeFailureDialog(QWidget *window) {
    auto seen = std::make_shared<std::optional<FailureSeen>>();
    auto *poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, seen, window] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(top);
            if (!box || !box->isVisible())
                continue;
            *seen = FailureSeen{box->text(), window->isVisible(),
                                box->windowFlags().testFlag(Qt::WindowStaysOnTopHint)};
            box->accept();
            poll->deleteLater();
            return;
        }
    });
    poll->start(5);
    return seen;
}

// A job that fails the given way, at once or after it has waited for the event loop. Its text
// stands for what a failure may carry (a reply, a name) and must not reach the log.
QCoro::Task<int> failingJob(QString kind, bool waits, std::shared_ptr<bool> reached) {
    if (waits)
        co_await delays::wait(std::chrono::milliseconds(1));
    *reached = true;
    if (kind == QLatin1String("TransportError"))
        throw TransportError("Ann O'Neil 555-0101", 500, QNetworkReply::InternalServerError, true);
    if (kind == QLatin1String("std::runtime_error"))
        throw std::runtime_error("Ann O'Neil 555-0101");
    throw 7;
}

// Every message of the run, as the developer log and Qt give them.
struct LogCapture {
    static QStringList &lines() {
        static QStringList all;
        return all;
    }
    QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { lines().append(message); });
    LogCapture() { lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(previous); }
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timeStamp_data() {
        QTest::addColumn<int>("micro");
        QTest::addColumn<QString>("expected");
        QTest::newRow("milliseconds only") << 0 << "2026-12-14 12:16:08.123";
        QTest::newRow("with microseconds") << 456 << "2026-12-14 12:16:08.123456";
        QTest::newRow("padded microseconds") << 7 << "2026-12-14 12:16:08.123007";
    }
    void timeStamp() {
        QFETCH(int, micro);
        QFETCH(QString, expected);
        const QDateTime when(QDate(2026, 12, 14), QTime(12, 16, 8, 123));
        QCOMPARE(crash_log::timeStamp(when, micro), expected);
    }

    void recordFormat() {
        const QDateTime when(QDate(2026, 12, 14), QTime(12, 16, 8, 123));
        QCOMPARE(crash_log::record(when, 0, "bad state", ""),
                 QByteArray("\n[2026-12-14 12:16:08.123] bad state\nnull\n"));
        QCOMPARE(crash_log::record(when, 0, "e", "#0 f\n#1 g"),
                 QByteArray("\n[2026-12-14 12:16:08.123] e\n#0 f\n#1 g\n"));
    }

    void uncaughtHandlerErrorsAppendRecords() {
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        Thrower thrower;
        for (int i = 0; i < 2; ++i) {
            QEvent ev(QEvent::User);
            QCoreApplication::sendEvent(&thrower, &ev);
        }
        QFile file(dir.filePath("klvr_crash_log.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QDir::setCurrent(old);
        static const QRegularExpression one(
            QStringLiteral(R"(\n\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3,6}\] boom in handler\nnull\n)"));
        QCOMPARE(text.count(one), 2);
        QVERIFY(text.startsWith('\n'));
    }

    // A job started without anyone awaiting it says in the log that it failed, by its label and
    // the exception's type, and the failure goes no further: no crash record, the loop runs on.
    void detachedJobFailureIsLoggedAndContained_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("waits");
        for (const char *kind : {"TransportError", "std::runtime_error", "int"}) {
            QTest::addRow("%s at once", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s after a wait", kind) << QString::fromLatin1(kind) << true;
        }
    }
    void detachedJobFailureIsLoggedAndContained() {
        QFETCH(QString, kind);
        QFETCH(bool, waits);
        QTemporaryDir dir;
        const InFolder folder(dir.path());
        const LogCapture log;
        auto reached = std::make_shared<bool>(false);
        detached(failingJob(kind, waits, reached), "test job");
        QTRY_VERIFY_WITH_TIMEOUT(!LogCapture::lines().filter(QStringLiteral("test job")).isEmpty(), 20000);
        QVERIFY(*reached);
        const QStringList lines = LogCapture::lines().filter(QStringLiteral("test job"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(kind), qPrintable(lines.first()));
        QVERIFY2(!LogCapture::lines().join(QLatin1Char('\n')).contains(QStringLiteral("O'Neil")),
                 qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
        QVERIFY(!QFile::exists(dir.filePath(QString::fromLatin1(crash_log::fileName))));
        // The loop still serves the next job.
        auto next = std::make_shared<bool>(false);
        QCoro::waitFor([](std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await delays::wait(std::chrono::milliseconds(1));
            *flag = true;
        }(next));
        QVERIFY(*next);
    }

    void detailsBlocEmitsOnEveryChange() {
        DetailsBloc bloc;
        QSignalSpy spy(&bloc, &BlocBase::stateChanged);
        bloc.add(DetailsBloc::DataChanged{"A"});
        bloc.add(DetailsBloc::DataChanged{"A"});
        QCOMPARE(spy.count(), 2);
        QVERIFY(bloc.stateIs<DetailsBloc::UpdateState>());
    }

    // The upload session is registered before the session, the server client and the store, yet the
    // uploads and the saves act on those start-up registered: an offline save goes into its store,
    // counts in its session, and is what the uploads would drain.
    void startUpHandsTheUploadsAndTheSavesWhatItRegistered() {
        QTemporaryDir dir;
        const auto unregistered = boundIn(dir);
        auto &locator = get_it_bindings::getIt();
        QFile take(dir.filePath("take.wav"));
        QVERIFY(take.open(QIODevice::WriteOnly) && take.write("RIFF-take") == 9);
        take.close();
        VisitSave save;
        save.patient.patientName = QStringLiteral("Ann Able");
        save.path = take.fileName();
        save.duration = QStringLiteral("00:00:01");
        save.keepCopy = false;
        const VisitSaveOutcome out = QCoro::waitFor(VisitSaveServices::instance().saveVisit(save));
        QCOMPARE(out.kind, VisitSaveOutcome::Kind::Queued);
        QCOMPARE(locator.get<HiveServices>().getPendingUploadAudios().size(), 1);
        QCOMPARE(locator.get<LocalDatas>().pendingUploadCount, 1);
        QCOMPARE(independent_threads::drainableCount(), 1);
    }

    // The session start-up builds is the one whose sign-out empties the store start-up opened:
    // a token left behind would sign the next person in.
    void startUpsSessionWipesStartUpsStore() {
        QTemporaryDir dir;
        const auto unregistered = boundIn(dir);
        auto &locator = get_it_bindings::getIt();
        HiveServices &store = locator.get<HiveServices>();
        QCoro::waitFor(store.storeJwtToken(QStringLiteral("tok-1")));
        QVERIFY(store.getJwtToken());
        locator.get<LocalDatas>().deleteAllDatas();
        QVERIFY(!store.getJwtToken());
    }

    void registrationsInOrderWithStoredTheme_data() {
        QTest::addColumn<bool>("storedLight");
        QTest::newRow("nothing stored is light") << true;
        QTest::newRow("stored dark") << false;
    }
    void registrationsInOrderWithStoredTheme() {
        QFETCH(bool, storedLight);
        QTemporaryDir dir;
        secrets::setKeyFolder(dir.filePath("keys"));
        HiveServices::init(dir.filePath("docs"));
        if (!storedLight) {
            HiveServices seed;
            QCoro::waitFor(seed.openBoxes());
            QCoro::waitFor(seed.storeTheme(false));
        }
        auto &locator = get_it_bindings::getIt();
        locator.reset();
        QCoro::waitFor(get_it_bindings::bindings());
        const QList<int> order{locator.indexOf<independent_threads::UploadSession>(),
                               locator.indexOf<NetworkConnectionChecker>(),
                               locator.indexOf<LocalAuthServices>(),
                               locator.indexOf<AudioSessionManager>(),
                               locator.indexOf<FilePickerServices>(),
                               locator.indexOf<DeviceInfoServices>(),
                               locator.indexOf<DioServices>(),
                               locator.indexOf<LocalDatas>(),
                               locator.indexOf<ChatListener>(),
                               locator.indexOf<ApiServices>(),
                               locator.indexOf<HiveServices>(),
                               locator.indexOf<DetailsBloc>(),
                               locator.indexOf<ThemeBloc>()};
        QCOMPARE(order, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        QVERIFY(locator.get<AudioSessionManager>().session.speechPreset);
        // The client's uploads have an owner to tell the provider, and watch the visit list.
        QVERIFY(locator.get<independent_threads::UploadSession>().ports().report);
        QVERIFY(locator.get<independent_threads::UploadSession>().ports().confirmationWatch);
        QCOMPARE(locator.get<ThemeBloc>().isDark, !storedLight);
        QVERIFY(!locator.isBuilt<ChatListener>());

        MyApp root;
        // Sized for the screen it opens on (the test platform's is small): the design size where
        // it fits, less where not; never more than the smallest window as its minimum.
        const QSize available = root.window()->screen()->availableGeometry().size();
        const QSize least = root.window()->minimumSize();
        QVERIFY(least.width() <= sizes::minimumWindowSize.width() &&
                least.height() <= sizes::minimumWindowSize.height());
        QCOMPARE(root.window()->windowTitle(), QStringLiteral("KLVR"));
        root.window()->showMaximized();
        root.showWhenReady();
        QTRY_VERIFY(root.window()->isVisible());
        QVERIFY(!root.window()->isMaximized());
        const QSize shown = root.window()->size();
        QVERIFY(shown.width() <= std::min(available.width(), sizes::designSize.width()) &&
                shown.height() <= std::min(available.height(), sizes::designSize.height()));
        QVERIFY(shown.width() >= least.width() && shown.height() >= least.height());
        root.window()->resize(100, 100);
        QVERIFY(root.window()->width() >= least.width() && root.window()->height() >= least.height());
        locator.reset();
    }

    // The start-up as main runs it: the root view is made before the services exist.
    void startUpInMainsOrder() {
        QTemporaryDir dir;
        InFolder here(dir.path());
        auto &locator = get_it_bindings::getIt();
        locator.reset();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        {
            MyApp root;
            QVERIFY(!locator.isRegistered<ThemeBloc>());
            QCOMPARE(app_startup::run(root, {dir.filePath("docs"), dir.filePath("keys")}), QString());
            QTRY_VERIFY(root.window()->isVisible());
            // The route "/" is the splash, which without a stored token leads to the landing screen.
            QTRY_COMPARE(root.window()->navigator()->routeNames(),
                         QStringList{QStringLiteral("/landing_screen")});

            // The one locale, whatever the machine's.
            QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
            QCOMPARE(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1,234.5"));

            // ChangeTheme re-themes the running window, and back.
            const ThemeDatas datas(root.window());
            const QColor light = datas.lightTheme.palette.color(QPalette::Window);
            const QColor dark = datas.darkTheme.palette.color(QPalette::Window);
            QVERIFY(light != dark);
            QCOMPARE(root.window()->palette().color(QPalette::Window), light);
            locator.get<ThemeBloc>().add(ThemeBloc::ChangeTheme{});
            QTRY_COMPARE(root.window()->palette().color(QPalette::Window), dark);
            QVERIFY(!locator.get<HiveServices>().getTheme());
            locator.get<ThemeBloc>().add(ThemeBloc::ChangeTheme{});
            QTRY_COMPARE(root.window()->palette().color(QPalette::Window), light);

            // The settings screen's theme button re-themes the built window and every widget on it.
            Navigator *settingsNavigator = root.window()->navigator();
            settingsNavigator->push(QStringLiteral("/settings_screen"));
            auto *settings = qobject_cast<SettingScreen *>(settingsNavigator->topWidget());
            QVERIFY(settings);
            QTRY_VERIFY(settings->isVisible());
            QWidget *shown = settings->tabBar();
            QVERIFY(shown->isVisible());
            const QColor lightText = datas.lightTheme.palette.color(QPalette::WindowText);
            const QColor darkText = datas.darkTheme.palette.color(QPalette::WindowText);
            QVERIFY(lightText != darkText);
            QCOMPARE(shown->palette().color(QPalette::WindowText), lightText);
            QTest::mouseClick(settings->themeButton(), Qt::LeftButton);
            QTRY_COMPARE(shown->palette().color(QPalette::WindowText), darkText);
            QCOMPARE(root.window()->palette().color(QPalette::Window), dark);
            QCOMPARE(settings->grab().toImage().pixelColor(settings->width() / 2, settings->height() - 4),
                     dark);
            QTest::mouseClick(settings->themeButton(), Qt::LeftButton);
            QTRY_COMPARE(shown->palette().color(QPalette::WindowText), lightText);
            QCOMPARE(settings->grab().toImage().pixelColor(settings->width() / 2, settings->height() - 4),
                     light);
            settingsNavigator->pop();

            // A route given a wrong argument is a programming error: the crash log gets it, the
            // provider gets the route table's error page.
            Navigator *navigator = root.window()->navigator();
            navigator->push(QStringLiteral("/web_view"), QStringLiteral("not a flag"));
            auto *label = navigator->topWidget()->findChild<QLabel *>();
            QVERIFY(label);
            QCOMPARE(label->text(), QStringLiteral("404 Not Found"));
            QCOMPARE(label->font().pointSize(), 24);
            QFile log(dir.filePath("klvr_crash_log.txt"));
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(log.readAll());
            QVERIFY2(text.contains(QStringLiteral("route \"/web_view\" could not be built: wrong argument "
                                                  "type for route /web_view")),
                     qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("not a flag")));
        }
        locator.reset();
    }

    void storeFailureSaysWhatFailed_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("asksAfterAnotherCopy");
        QTest::newRow("lock held") << "lock"
                                   << R"(The box "doctor" is open in another process.)" << true;
        QTest::newRow("damaged box") << "damaged"
                                     << R"(The box "theme" is damaged (%1/docs/theme.hive))" << false;
        QTest::newRow("key file unreadable") << "key"
                                             << "The local key cannot be read: %1/keys/secret.key" << false;
    }
    void storeFailureSaysWhatFailed() {
        QFETCH(QString, fixture);
        QFETCH(QString, says);
        QFETCH(bool, asksAfterAnotherCopy);
        QTemporaryDir dir;
        const QString docs = dir.filePath("docs");
        const QString keys = dir.filePath("keys");
        QVERIFY(QDir().mkpath(docs) && QDir().mkpath(keys));
        BoxStore otherCopy;
        std::shared_ptr<Box> held;
        if (fixture == QLatin1String("lock")) {
            held = otherCopy.openNow(docs, QStringLiteral("doctor"));
        } else if (fixture == QLatin1String("damaged")) {
            QFile box(docs + QStringLiteral("/theme.hive"));
            QVERIFY(box.open(QIODevice::WriteOnly));
            box.write(unreadableFrame());
        } else {
            // A key file the program may not follow: it is there, and cannot be read.
            QFile real(keys + QStringLiteral("/elsewhere"));
            QVERIFY(real.open(QIODevice::WriteOnly));
            real.write(QByteArray(32, 'k'));
            real.close();
            QVERIFY(QFile::link(real.fileName(), keys + QStringLiteral("/secret.key")));
        }
        auto &locator = get_it_bindings::getIt();
        locator.reset();
        QString failure;
        std::optional<FailureSeen> seen;
        {
            MyApp root;
            auto watch = closeFailureDialog(root.window());
            failure = app_startup::run(root, {docs, keys});
            seen = *watch;
            QCoreApplication::processEvents();
            // The window never showed: nothing stands over or behind the dialog.
            QVERIFY(!root.window()->isVisible());
        }
        locator.reset();
        QVERIFY(seen.has_value());
        QCOMPARE(seen->text, failure);
        QVERIFY(!seen->windowVisible);
        QVERIFY(seen->onTop);
        QVERIFY2(failure.startsWith(QStringLiteral("KLVR could not open its local store")),
                 qPrintable(failure));
        QVERIFY2(failure.contains(says.arg(dir.path())), qPrintable(failure));
        QCOMPARE(failure.contains(QStringLiteral("Is another copy of KLVR already running?")),
                 asksAfterAnotherCopy);
    }

    // A second copy refused the store shows why and waits on the message; a SIGTERM (a system
    // shutdown) ends it there rather than waiting for someone to press OK.
    void aRefusedSecondCopyEndsOnSigterm() {
        QTemporaryDir dir;
        const QString docs = dir.filePath("docs");
        const QString keys = dir.filePath("keys");
        QVERIFY(QDir().mkpath(docs) && QDir().mkpath(keys));
        BoxStore otherCopy;
        const std::shared_ptr<Box> held = otherCopy.openNow(docs, QStringLiteral("doctor"));
        MainWindow::installTerminationHandler();
        auto &locator = get_it_bindings::getIt();
        locator.reset();
        bool signalled = false;
        bool closedByHand = false;
        QString failure;
        {
            MyApp root;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    auto *box = qobject_cast<QMessageBox *>(top);
                    if (!box || !box->isVisible())
                        continue;
                    if (!signalled) {
                        signalled = true;
                        ::raise(SIGTERM);
                    }
                }
            });
            watch.start(5);
            // Only when SIGTERM went unheard: the message is closed by hand, so that the case ends.
            QTimer fallback;
            fallback.setSingleShot(true);
            QObject::connect(&fallback, &QTimer::timeout, &fallback, [&] {
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible()) {
                        closedByHand = true;
                        box->accept();
                    }
            });
            fallback.start(15000);
            failure = app_startup::run(root, {docs, keys});
        }
        locator.reset();
        QVERIFY(signalled);
        QVERIFY2(!closedByHand, "the message waited on after SIGTERM");
        QVERIFY(failure.contains(QStringLiteral("Is another copy of KLVR already running?")));
        QVERIFY(MainWindow::terminationRequested());
    }

    void chatListenerIsLazy() {
        auto &locator = get_it_bindings::getIt();
        locator.reset();
        auto *local = new LocalDatas;
        locator.registerSingleton(local);
        locator.registerLazySingleton<ChatListener>([local] { return new ChatListener(*local); });
        QVERIFY(!locator.isBuilt<ChatListener>());
        QCOMPARE(ChatListener::instancesBuilt(), 0);
        QSignalSpy spy(&locator.get<ChatListener>(), &ChatListener::chatCount);
        QVERIFY(spy.wait(2000));
        locator.reset();
    }

    // A listener counts the offline periods of the session it is handed, not of the one the
    // service locator holds (offline here).
    void chatListenerWatchesItsOwnSession() {
        auto &locator = get_it_bindings::getIt();
        locator.reset();
        locator.registerSingleton(new LocalDatas);
        LocalDatas online;
        online.isOnline = true;
        LocalDatas offline;
        ChatListener watchingOnline(online);
        ChatListener watchingOffline(offline);
        QSignalSpy quiet(&watchingOnline, &ChatListener::chatCount);
        QSignalSpy counting(&watchingOffline, &ChatListener::chatCount);
        QTRY_VERIFY_WITH_TIMEOUT(counting.size() >= 3, 20000);
        QCOMPARE(quiet.size(), 0);
        locator.reset();
    }
};

int main(int argc, char **argv) {
    // The network probe must stay on this machine.
    qputenv("KLVR_SITE_ORIGIN", "http://127.0.0.1:9");
    qputenv("KLVR_API_ORIGIN", "http://127.0.0.1:9");
    KlvrApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
