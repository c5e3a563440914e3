// A client killed at each step of an upload: on its next start nothing is lost, and the one upload
// that was under way goes again only when the visit list does not show the service has it. The client is this
// program in its child mode, on a store of its own that the test itself never opens; the service is a fake
// one the test answers.

#include "base/common/json_reader.h"
#include "base/visits/upload_audio_model.h"
#include "base/visits/upload_direct_appointment.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/secrets.h"
#include "services/common/service_locator.h"
#include "services/common/storage_services.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "services/visits/independent_threads.h"
#include "support/fake_api_main.h"
#include "support/fake_server.h"
#include "support/registered_services.h"
#include "views/shell/service_bindings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <csignal>
#include <cstdio>

using test_support::actionOf;
using test_support::FakeServer;
using test_support::RecordedRequest;
using test_support::ScriptedReply;

namespace {

const QString kToken = QStringLiteral("tok-1");
// The expected "queued=3" after seeding and the three-item upload lists in the rows depend on this
// number.
constexpr int kQueued = 3;
// The fake service tells requests apart by these action names: kCreate is answered with the ids of
// a new visit, and kUpload delivers the audio for the visit named in its AppointmentId field.
const QByteArray kUpload = "addPelmarAppAudioContent";
const QByteArray kCreate = "addUnknownAppAudioContent";

// Names the recording k, in every form of upload: the first 19 characters of its file name.
QString stampOf(int k) {
    // Padded to two digits, so 1 gives 2024_03_05_09_05_01. With a fixed width no stamp is the
    // beginning of another, which the matching by startsWith at the end of the test needs.
    return QStringLiteral("2024_03_05_09_05_%1").arg(k, 2, 10, QLatin1Char('0'));
}

// Gives the first plain form field of that name. Parts with a file name are passed over, so the
// audio is never taken for a field. A request that is not multipart, or lacks the field, gives an
// empty array.
QByteArray fieldOf(const RecordedRequest &request, const QByteArray &name) {
    if (const auto parts = test_support::parseMultipart(request))
        for (const test_support::MultipartPart &part : *parts)
            if (part.name == name && !part.hasFilename)
                return part.data;
    return {};
}

// The recording is 4000 bytes of one letter, 'b' for recording 1 and 'c' for 2, so recordings
// differ in content. A failed or short write ends the child at once instead of leaving a visit
// without its audio.
QString writeRecording(int k) {
    const QString path = StorageServices::pathIn(StorageServices::getAppSupportPath(),
                                                 QStringLiteral("visit_%1.wav").arg(stampOf(k)));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(4000, char('a' + k))) != 4000)
        qFatal("cannot write a recording");
    return path;
}

// Describes a visit the service does not know yet: the appointment, patient and audio ids are left
// unset, and the online mode fills them in itself. Each call also writes the recording that
// recordedPath points to.
UploadAudioModel newVisit(int k) {
    UploadAudioModel m;
    m.patientName = QStringLiteral("Patient %1").arg(k);
    m.fileSize = QStringLiteral("4 kb");
    m.selDate = QStringLiteral("2024-03-05");
    m.txtAudioPriority = QStringLiteral("0");
    m.txtAudioType = QStringLiteral("Record");
    m.txtFileLength = QStringLiteral("00:42");
    m.txtGender = QStringLiteral("Female");
    m.txtFileName = stampOf(k);
    m.txtAppTime = QStringLiteral("9:05");
    m.patientType = QStringLiteral("New Patient");
    m.audioCompleted = true;
    m.recordedPath = writeRecording(k);
    return m;
}

// ---- the client, in its child mode ---------------------------------------------------------------

// "seed": the queue of kQueued new visits. "drain": a start-up, then a drain of the queue.
// "online" / "direct": the upload of a save, the visit known. Each ends by printing what waits:
// "queued=<n> taken=<n>".
int runClient(const QString &root, const QString &mode) {
    // Keys and store both live under root, and the parent passes the same root to each run of a
    // row. That is how the next start finds what the killed one left behind.
    secrets::setKeyFolder(root + QStringLiteral("/keys"));
    HiveServices::init(root + QStringLiteral("/store"));
    ServiceLocator &locator = get_it_bindings::getIt();
    auto *local = new LocalDatas(&get_it_bindings::registeredStore);
    locator.registerSingleton(local);
    ApiServices &api = test_support::registerApiClient();
    auto *hive = new HiveServices;
    locator.registerSingleton(hive);
    // waitFor runs an event loop until the task is done, so this plain function can use coroutines
    // and each step is complete before the next begins.
    QCoro::waitFor(hive->openBoxes());
    auto *uploads =
        new independent_threads::UploadSession(independent_threads::UploadServices{*local, *hive, api},
                                               {.report = &get_it_bindings::reportUploadNotice});
    locator.registerSingleton(uploads);
    independent_threads::attach(*uploads);
    LocalDatas &session = *local;
    session.jwt = kToken;
    session.isOnline = true;
    // The same provider id, 77, is written into each seeded entry below.
    session.userInfo = UserInfo::fromJson(json_reader::parse(QByteArray(R"({"provider_id":"77"})")));

    if (mode == QLatin1String("seed")) {
        for (int k = 1; k <= kQueued; ++k) {
            UploadAudioModel entry = newVisit(k);
            entry.entryId = QStringLiteral("entry-%1").arg(k);
            entry.providerId = QStringLiteral("77");
            QCoro::waitFor(hive->storePendingUploadAudios(entry));
        }
    } else if (mode == QLatin1String("drain")) {
        // In the first drain after a seed no upload has been interrupted yet. In the run after a
        // kill, this call meets the upload that was under way before the drain starts on the rest
        // of the queue.
        QCoro::waitFor(independent_threads::reclaimInterruptedUploads());
        QCoro::waitFor(independent_threads::startUploadOfflineAudios());
    } else if (mode == QLatin1String("online")) {
        UploadAudioModel record = newVisit(1);
        // The ids follow the stamp in the file name, as in 2024_03_05_09_05_01_A-1P-1.mp3. The
        // stamp stays in front, so the parent can still match the upload to recording 1.
        record.txtFileName = stampOf(1) + QStringLiteral("_A-1P-1.mp3");
        // A-1 is the one visit the fake service knows from the beginning, so this upload needs no
        // kCreate first.
        record.appointment_id = QStringLiteral("A-1");
        record.patient_id = QStringLiteral("P-1");
        record.audioId = QStringLiteral("AU-1");
        session.currentUpload = record;
        session.uploadingAppointmentIds.append(QStringLiteral("A-1"));
        QCoro::waitFor(independent_threads::callOnlineUploadIsolate());
    } else if (mode == QLatin1String("direct")) {
        // The same recording and ids as in the online mode, but handed over as an argument instead
        // of through session.currentUpload.
        UploadDirectAppointment job;
        job.fileSize = QStringLiteral("4 kb");
        job.duration = QStringLiteral("00:42");
        job.txtFileName = stampOf(1) + QStringLiteral("_A-1P-1.mp3");
        job.txtAudioType = QStringLiteral("Record");
        job.appointmentTime = QDateTime(QDate(2024, 3, 5), QTime(9, 5));
        job.patientId = QStringLiteral("P-1");
        job.appointmentId = QStringLiteral("A-1");
        job.audioId = QStringLiteral("AU-1");
        job.recordedPath = writeRecording(1);
        job.completed = true;
        job.patientName = QStringLiteral("Patient 1");
        session.uploadingAppointmentIds.append(QStringLiteral("A-1"));
        QCoro::waitFor(independent_threads::callUploadInIsolated(job));
    }
    // A killed child never gets this far, so the counts come only from a run that went through to
    // its end.
    std::printf("queued=%d taken=%d\n", int(hive->getPendingUploadAudios().size()),
                int(hive->getTakenUploads().size()));
    std::fflush(stdout);
    locator.reset();
    return 0;
}

} // namespace

class TestDrainKills : public QObject {
    Q_OBJECT
public:
    TestDrainKills(FakeServer *server, QTemporaryDir *root) : mServer(server), mRoot(root) {}

private:
    FakeServer *mServer;
    QTemporaryDir *mRoot;
    // Numbers the client folders: the first row uses client-1, the next client-2, so no row finds
    // the store of another.
    int mRun = 0;

    // Runs the client in the mode; the handler answers its requests meanwhile and may end it.
    // Gives what it printed last, or "killed".
    QString runChild(QProcess &child, const QString &folder, const QString &mode) {
        // Starts this same executable again; main recognises "--client" followed by exactly two
        // arguments.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--client"), folder, mode});
        if (!child.waitForStarted(30000))
            return QStringLiteral("did not start");
        // qWaitFor keeps processing events, so the fake service can go on answering while the
        // child runs. QProcess::waitForFinished would block this thread instead.
        if (!QTest::qWaitFor([&child] { return child.state() == QProcess::NotRunning; }, 120000)) {
            child.kill();
            child.waitForFinished();
            return QStringLiteral("did not end");
        }
        // On Unix a process ended by a signal counts as a crash exit, whatever it printed before.
        if (child.exitStatus() != QProcess::NormalExit)
            return QStringLiteral("killed");
        // Trimming comes first: with the final newline still there, the last section would be
        // empty instead of the line with the counts.
        return QString::fromUtf8(child.readAllStandardOutput()).trimmed().section(QLatin1Char('\n'), -1);
    }

private Q_SLOTS:
    void aKilledUploadLosesNothing_data() {
        QTest::addColumn<QString>("mode");
        // The client dies at request number nth of the action killAt; kUpload with 2 means the
        // second upload.
        QTest::addColumn<QByteArray>("killAt");
        QTest::addColumn<int>("nth");
        // Item k-1 is the number of upload requests expected for recording k, over the killed run
        // and the next one together. The size of the list is also the number of recordings in the
        // row.
        QTest::addColumn<QList<int>>("uploads");

        // Before the service has the upload: as its visit is being created.
        QTest::newRow("queue: before the service has the first")
            << QStringLiteral("drain") << kCreate << 1 << QList<int>{1, 1, 1};
        QTest::newRow("queue: before the service has the last")
            << QStringLiteral("drain") << kCreate << 3 << QList<int>{1, 1, 1};
        // The service has the upload; its reply never reaches the client. Its visit list shows
        // the audio, so the next start does not send it again (it is confirmed at once).
        QTest::newRow("queue: the first in the service, not answered")
            << QStringLiteral("drain") << kUpload << 1 << QList<int>{1, 1, 1};
        QTest::newRow("queue: the second in the service, not answered")
            << QStringLiteral("drain") << kUpload << 2 << QList<int>{1, 1, 1};
        QTest::newRow("queue: the last in the service, not answered")
            << QStringLiteral("drain") << kUpload << 3 << QList<int>{1, 1, 1};
        // After the reply: the next entry's visit is being created.
        QTest::newRow("queue: after the first reply")
            << QStringLiteral("drain") << kCreate << 2 << QList<int>{1, 1, 1};
        QTest::newRow("online save: in the service, not answered")
            << QStringLiteral("online") << kUpload << 1 << QList<int>{1};
        QTest::newRow("upload for a listed visit: in the service, not answered")
            << QStringLiteral("direct") << kUpload << 1 << QList<int>{1};
    }

    void aKilledUploadLosesNothing() {
        QFETCH(QString, mode);
        QFETCH(QByteArray, killAt);
        QFETCH(int, nth);
        QFETCH(QList<int>, uploads);

        // Each row has a client of its own.
        const QString folder = mRoot->filePath(QStringLiteral("client-%1").arg(++mRun));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mServer->reset();
        // Only the drain needs a filled queue; the other two modes make their recording in the run
        // that gets killed.
        if (mode == QLatin1String("drain"))
            QCOMPARE(runChild(child, folder, QStringLiteral("seed")), QStringLiteral("queued=3 taken=0"));

        int created = 0;
        // Counts go on over both runs of the client, so request number nth comes only once and the
        // next start is not killed again.
        QMap<QByteArray, int> seen;
        bool killed = false;
        // The visits the service knows, and whether each holds its audio.
        QMap<QString, bool> visits{{QStringLiteral("A-1"), false}};
        // The handler refers to the locals above. Declared after them, this guard runs before they
        // are destroyed, also when a failed check returns early.
        const auto forget = qScopeGuard([this] { mServer->setHandler({}); });
        mServer->setHandler([&](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            const QByteArray action = actionOf(request);
            if (action == "getAppointmentList") {
                QJsonArray rows;
                // A visit with its audio is listed with status 0 and audio_status 1, one without
                // it with 2 and 3. From this list the next start can tell whether the interrupted
                // upload arrived.
                for (auto visit = visits.cbegin(); visit != visits.cend(); ++visit)
                    rows.append(QJsonObject{{QStringLiteral("bookingappointment_id"), visit.key()},
                                            {QStringLiteral("audioType"), QStringLiteral("record")},
                                            {QStringLiteral("status"), visit.value() ? "0" : "2"},
                                            {QStringLiteral("audio_status"), visit.value() ? "1" : "3"}});
                const QJsonObject list{{QStringLiteral("status"), QStringLiteral("success")},
                                       {QStringLiteral("data"), rows}};
                return ScriptedReply::json(QJsonDocument(list).toJson(QJsonDocument::Compact));
            }
            // Noted before the kill below, so the list shows the audio even though the client
            // never hears of it. The other way round, the row would play an upload that was lost
            // on the way.
            if (action == kUpload)
                visits[QString::fromUtf8(fieldOf(request, "AppointmentId"))] = true;
            const int count = ++seen[action];
            if (!killed && action == killAt && count == nth) {
                // SIGKILL cannot be caught, so the client gets no chance to save or tidy up; only
                // what its store already holds survives.
                killed = true;
                ::kill(pid_t(child.processId()), SIGKILL);
                return ScriptedReply::broken();
            }
            if (action == kCreate) {
                // Not reached by the create at which the client is killed, so that one adds no
                // visit. Killed at the first, the client gets A1 on its next start.
                ++created;
                const QString id = QString::number(created);
                visits.insert(QStringLiteral("A") + id, false);
                const QJsonObject data{{QStringLiteral("resStatus"), QStringLiteral("1")},
                                       {QStringLiteral("resMessgae"), QStringLiteral("ok")},
                                       {QStringLiteral("appointment_id"), QStringLiteral("A") + id},
                                       {QStringLiteral("patient_id"), QStringLiteral("P") + id},
                                       {QStringLiteral("audioId"), QStringLiteral("U") + id},
                                       {QStringLiteral("generalProviderId"), 7}};
                // Only the ids inside data match the visit just added; the three outer ones are a
                // filler that names no visit.
                const QJsonObject reply{{QStringLiteral("AppointmentId"), QStringLiteral("x")},
                                        {QStringLiteral("PatientId"), QStringLiteral("x")},
                                        {QStringLiteral("AudioId"), QStringLiteral("x")},
                                        {QStringLiteral("status"), QStringLiteral("success")},
                                        {QStringLiteral("message"), QStringLiteral("ok")},
                                        {QStringLiteral("data"), data}};
                return ScriptedReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
            }
            return ScriptedReply::json(R"({"status":"success"})");
        });

        QCOMPARE(runChild(child, folder, mode), QStringLiteral("killed"));
        // A crash of the client's own would also read as "killed", so this makes sure that the
        // handler ended it.
        QVERIFY(killed);
        // The next start sends what is left, and nothing is left after it; the one the list showed
        // was confirmed by it.
        const int confirmed = killAt == kUpload ? 1 : 0;
        // The next start is a drain in every mode, so an interrupted online or direct upload must
        // be found in the store too. The taken count spans both runs: three recordings give 3
        // after a kill at a create, but 2 after a kill at an upload, because the confirmed one is
        // not counted. A single upload gives 0.
        QCOMPARE(runChild(child, folder, QStringLiteral("drain")),
                 QStringLiteral("queued=0 taken=%1").arg(uploads.size() - confirmed));

        QList<int> sent(uploads.size(), 0);
        for (const RecordedRequest &request : mServer->requests()) {
            if (actionOf(request) != kUpload)
                continue;
            const QString name = QString::fromUtf8(fieldOf(request, "txtFileName"));
            bool known = false;
            for (int k = 1; k <= uploads.size(); ++k)
                if (name.startsWith(stampOf(k))) {
                    ++sent[k - 1];
                    known = true;
                }
            // A name that begins with none of the stamps belongs to no recording of this row, and
            // the counts below would miss it.
            QVERIFY2(known, qPrintable(name));
        }
        // A 0 here would be a lost recording, and a 2 one that was sent twice.
        QCOMPARE(sent, uploads);
    }
};

// One executable plays both parts: the client when called with "--client", a folder and a mode,
// and otherwise the test with its fake service.
int main(int argc, char **argv) {
    if (argc == 4 && qstrcmp(argv[1], "--client") == 0) {
        // The developer log of each run stays out of the test's output; warnings still show.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                std::fprintf(stderr, "client: %s\n", qPrintable(message));
        });
        const QString root = QString::fromLocal8Bit(argv[2]);
        const QString runtime = root + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        // The XDG rules want the runtime folder to be open to its owner alone, mode 0700, and Qt
        // warns about other permissions.
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Set before QApplication is created, so that its start-up already sees the client's own
        // folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        QApplication app(argc, argv);
        // Qt builds the application's data and cache paths from this name, which would otherwise
        // default to that of the test executable.
        QCoreApplication::setApplicationName(QStringLiteral("KLVR"));
        // The client's own folders, as one installation keeps them from run to run.
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
        return runClient(root, QString::fromLocal8Bit(argv[3]));
    }
    return mainWithFakeApi<TestDrainKills>(argc, argv);
}

#include "tst_drain_kills.moc"
