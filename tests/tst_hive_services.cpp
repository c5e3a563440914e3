#include "Bloc/theme/theme_bloc.h"
#include "Models/basic_info_model.h"
#include "Services/hive_services.h"
#include "Services/local_datas.h"
#include "Services/storage_services.h"
#include "platform/box_store.h"
#include "platform/secrets.h"
#include "platform/service_locator.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <qcoro/qcorotask.h>

namespace {
UploadAudioModel entry(const QString &name, std::optional<QString> path = std::nullopt, bool picked = false) {
    UploadAudioModel m;
    m.patientName = name;
    m.patientType = QStringLiteral("New Patient");
    m.age = QStringLiteral("40");
    m.audioId = QString();
    m.recordedPath = std::move(path);
    m.is_upload = picked;
    m.audioCompleted = true;
    return m;
}

// QCoro::waitFor never comes back from a task that throws: catch inside a coroutine.
QCoro::Task<QString> errorOf(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

QByteArray fileOf(const QString &folder, const QString &box) {
    QFile f(QDir(folder).filePath(box + QStringLiteral(".hive")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestHiveServices : public QObject {
    Q_OBJECT
    QTemporaryDir mDir;
    std::unique_ptr<HiveServices> mHive;

    void reopen() {
        mHive.reset();
        mHive = std::make_unique<HiveServices>();
        QCoro::waitFor(mHive->openBoxes());
    }

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        secrets::setKeyFolder(mDir.filePath(QStringLiteral("keys")));
        HiveServices::init(mDir.filePath(QStringLiteral("store")));
    }
    void init() {
        QDir(mDir.filePath(QStringLiteral("store"))).removeRecursively();
        reopen();
    }
    void cleanup() { mHive.reset(); }

    void missingBoxesBehaveAsTheTableSays() {
        HiveServices closed;
        QVERIFY(!closed.getJwtToken());
        QVERIFY(closed.getTheme());
        QVERIFY(closed.getPendingUploadAudios().isEmpty());
        QVERIFY(!QCoro::waitFor(errorOf(closed.storePendingUploadAudios(entry("A")))).isEmpty());
        QCoro::waitFor(closed.storeJwtToken(QStringLiteral("t"))); // skipped, no error
    }

    void tokenIsSealedAtRestAndSurvivesReopen() {
        const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.secret-token-value");
        QCoro::waitFor(mHive->storeJwtToken(token));
        QCOMPARE(mHive->getJwtToken().value_or(QString()), token);
        const QByteArray raw = fileOf(HiveServices::folder(), QStringLiteral("doctor"));
        QVERIFY(!raw.isEmpty());
        QVERIFY(!raw.contains(token.toUtf8()));
        QVERIFY(!raw.contains("secret-token-value"));
        reopen();
        QCOMPARE(mHive->getJwtToken().value_or(QString()), token);
        QCOMPARE(fileOf(HiveServices::folder(), QStringLiteral("google")).size(), 20); // "isGoogle" = false
    }

    void plainLegacyTokenIsReadAndProtectedOnNextWrite() {
        mHive.reset();
        {
            BoxStore store;
            store.openNow(HiveServices::folder(), QStringLiteral("doctor"))
                ->putNow(QStringLiteral("jwt"), QStringLiteral("plain-old"));
        }
        reopen();
        QCOMPARE(mHive->getJwtToken().value_or(QString()), QStringLiteral("plain-old"));
        QCoro::waitFor(mHive->storeJwtToken(QStringLiteral("plain-new")));
        reopen();
        QVERIFY(!fileOf(HiveServices::folder(), QStringLiteral("doctor")).contains("plain-new"));
        QCOMPARE(mHive->getJwtToken().value_or(QString()), QStringLiteral("plain-new"));
    }

    void pinIsHashedAndChecked() {
        QCoro::waitFor(mHive->storePin(QStringLiteral("4821")));
        QVERIFY(!fileOf(HiveServices::folder(), QStringLiteral("securitypin")).contains("4821"));
        QVERIFY(mHive->checkPin(QStringLiteral("4821")));
        QVERIFY(!mHive->checkPin(QStringLiteral("4822")));
        QCoro::waitFor(mHive->deletePin());
        QVERIFY(!mHive->hasPin());
        QVERIFY(!mHive->checkPin(QStringLiteral("4821")));
    }

    void clearKeepsPinAndThemeAndOrdersWithLaterWrites() {
        QCoro::waitFor(mHive->storePin(QStringLiteral("1111")));
        QCoro::waitFor(mHive->storeTheme(false));
        QCoro::waitFor(mHive->storeJwtToken(QStringLiteral("old")));
        QCoro::waitFor(mHive->storePendingUploadAudios(entry("A")));
        mHive->clearAllDatas();
        QCoro::waitFor(mHive->storeJwtToken(QStringLiteral("new")));
        reopen();
        QCOMPARE(mHive->getJwtToken().value_or(QString()), QStringLiteral("new"));
        QVERIFY(mHive->checkPin(QStringLiteral("1111")));
        QCOMPARE(mHive->getTheme(), false);
        QVERIFY(mHive->getPendingUploadAudios().isEmpty());
    }

    void queueAppendsAndRemovesInOrder() {
        QCoro::waitFor(mHive->storePendingUploadAudios(entry("A")));
        QCoro::waitFor(mHive->storePendingUploadAudios(entry("B")));
        QCoro::waitFor(mHive->storePendingUploadAudios(entry("C")));
        QCoro::waitFor(mHive->removePendingUploadAudio());
        reopen();
        const auto queue = mHive->getPendingUploadAudios();
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue[0].patientName, QStringLiteral("B"));
        QVERIFY(QCoro::waitFor(mHive->removePendingUploadAudioEntry(entry("C"))));
        QVERIFY(!QCoro::waitFor(mHive->removePendingUploadAudioEntry(entry("C"))));
        QCOMPARE(mHive->getPendingUploadAudios().size(), 1);
    }

    void removingFromEmptyQueueWritesEmptyList() {
        QCoro::waitFor(mHive->removePendingUploadAudio());
        const QByteArray raw = fileOf(HiveServices::folder(), QStringLiteral("pendinguploadaudio"));
        QVERIFY(raw.contains("[]"));
    }

    void removalDeletesOnlyRecordingsMadeHere_data() {
        QTest::addColumn<bool>("picked");
        QTest::addColumn<bool>("fileStays");
        QTest::newRow("recorded here") << false << false;
        QTest::newRow("picked by the provider") << true << true;
    }
    void removalDeletesOnlyRecordingsMadeHere() {
        QFETCH(bool, picked);
        QFETCH(bool, fileStays);
        const QString path =
            StorageServices::pathIn(StorageServices::getAppSupportPath(), QStringLiteral("rec.wav"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
        f.close();
        QCoro::waitFor(mHive->storePendingUploadAudios(entry("A", path, picked)));
        QCoro::waitFor(mHive->removePendingUploadAudio());
        QCOMPARE(QFile::exists(path), fileStays);
        QFile::remove(path);
    }

    // A queue that cannot be read is never replaced by a list built from the failed read.
    void unreadableQueueIsNeverOverwritten_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("readerRaises");
        QTest::newRow("entry without patientName")
            << R"([{"patientType":"New","age":"3","audioId":"","audioCompleted":true}])" << false;
        QTest::newRow("not a list") << R"({"patientName":"A"})" << true;
        QTest::newRow("not JSON") << "garbage" << true;
    }
    void unreadableQueueIsNeverOverwritten() {
        QFETCH(QString, stored);
        QFETCH(bool, readerRaises);
        mHive.reset();
        {
            BoxStore store;
            store.openNow(HiveServices::folder(), QStringLiteral("pendingUploadAudio"))
                ->putNow(QStringLiteral("pendingUploadAudio"), stored);
        }
        reopen();
        bool raised = false;
        try {
            QVERIFY(mHive->getPendingUploadAudios().isEmpty());
        } catch (const std::exception &) {
            raised = true;
        }
        QCOMPARE(raised, readerRaises);
        QVERIFY(!QCoro::waitFor(errorOf(mHive->storePendingUploadAudios(entry("B")))).isEmpty());
        QVERIFY(!QCoro::waitFor(errorOf(mHive->removePendingUploadAudio())).isEmpty());
        mHive.reset();
        BoxStore probe;
        const auto value = probe.openNow(HiveServices::folder(), QStringLiteral("pendingUploadAudio"))
                               ->get(QStringLiteral("pendingUploadAudio"));
        QVERIFY(value);
        QCOMPARE(std::get<QString>(*value), stored);
    }

    void storingAppointmentsOnEmptyBoxWritesOneFrame() {
        QCoro::waitFor(mHive->storeLocalAppointments({}));
        const QByteArray raw = fileOf(HiveServices::folder(), QStringLiteral("appointments"));
        // 4 length + 1 key type + 1 count + 12 key + 1 type + 4 count + 2 "[]" + 4 checksum
        QCOMPARE(raw.size(), 29);
        QVERIFY(mHive->getLocalAppointments().isEmpty());
    }

    void userDataRoundTripAndBadText() {
        UserInfo info = UserInfo::fromJson(json_reader::parse(R"({"provider_id":7,"plan_name":"Pro"})"));
        QCoro::waitFor(mHive->storeUserData(info));
        reopen();
        QVERIFY(mHive->getUserData());
        QCOMPARE(mHive->getUserData()->provider_id, QStringLiteral("7"));
        mHive.reset();
        {
            BoxStore store;
            store.openNow(HiveServices::folder(), QStringLiteral("userData"))
                ->putNow(QStringLiteral("userData"), QString());
        }
        reopen();
        QVERIFY(!mHive->getUserData());
    }

    void themeSwitchStoresBeforeEmitting() {
        auto &locator = get_it_bindings::getIt();
        locator.reset();
        auto *hive = new HiveServices;
        locator.registerSingleton(hive);
        mHive.reset();
        QCoro::waitFor(hive->openBoxes());
        QVERIFY(hive->getTheme());
        ThemeBloc bloc(!hive->getTheme());
        QVERIFY(!bloc.isDark);
        QList<bool> seen;
        connect(&bloc, &BlocBase::stateChanged, this, [&] { seen.append(hive->getTheme()); });
        bloc.add(ThemeBloc::ChangeTheme{});
        QVERIFY(bloc.stateIs<ThemeBloc::DarkTheme>());
        bloc.add(ThemeBloc::ChangeTheme{});
        QVERIFY(bloc.stateIs<ThemeBloc::LightTheme>());
        QCOMPARE(seen, (QList<bool>{false, true}));
        locator.reset();
        mHive = std::make_unique<HiveServices>();
        QCoro::waitFor(mHive->openBoxes());
    }
};

QTEST_GUILESS_MAIN(TestHiveServices)
#include "tst_hive_services.moc"
