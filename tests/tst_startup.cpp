#include "Bloc/details/details_bloc.h"
#include "Bloc/theme/theme_bloc.h"
#include "Services/api_services.h"
#include "Services/audio_session_manager.h"
#include "Services/crash_log.h"
#include "Services/device_info_services.h"
#include "Services/file_picker_services.h"
#include "Services/hive_services.h"
#include "Services/local_auth_services.h"
#include "Services/local_datas.h"
#include "Services/service_bindings.h"
#include "Utils/chat_listener.h"
#include "Utils/network_connection_checker.h"
#include "klvr_application.h"
#include "my_app.h"
#include "platform/navigator.h"
#include "platform/secrets.h"
#include "platform/service_locator.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

namespace {
class Thrower : public QObject {
public:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("boom in handler");
        return QObject::event(e);
    }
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

    void detailsBlocEmitsOnEveryChange() {
        DetailsBloc bloc;
        QSignalSpy spy(&bloc, &BlocBase::stateChanged);
        bloc.add(DetailsBloc::DataChanged{"A"});
        bloc.add(DetailsBloc::DataChanged{"A"});
        QCOMPARE(spy.count(), 2);
        QVERIFY(bloc.stateIs<DetailsBloc::UpdateState>());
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
        const QList<int> order{locator.indexOf<NetworkConnectionChecker>(),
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
        QCOMPARE(order, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
        QVERIFY(locator.get<AudioSessionManager>().session.speechPreset);
        QCOMPARE(locator.get<ThemeBloc>().isDark, !storedLight);
        QVERIFY(!locator.isBuilt<ChatListener>());

        MyApp root;
        QCOMPARE(root.window()->minimumSize(), QSize(1366, 768));
        QCOMPARE(root.window()->windowTitle(), QStringLiteral("KLVR"));
        root.window()->showMaximized();
        root.showWhenReady();
        QTRY_VERIFY(root.window()->isVisible());
        QCOMPARE(root.window()->size(), QSize(1366, 768));
        root.window()->resize(800, 600);
        QVERIFY(root.window()->width() >= 1366 && root.window()->height() >= 768);
        locator.reset();
    }

    void chatListenerIsLazy() {
        auto &locator = get_it_bindings::getIt();
        locator.reset();
        locator.registerSingleton(new LocalDatas);
        locator.registerLazySingleton<ChatListener>([] { return new ChatListener; });
        QVERIFY(!locator.isBuilt<ChatListener>());
        QCOMPARE(ChatListener::instancesBuilt(), 0);
        QSignalSpy spy(&locator.get<ChatListener>(), &ChatListener::chatCount);
        QVERIFY(spy.wait(2000));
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
