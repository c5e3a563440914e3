// The upload workers' requests as they travel: each body reaches the server at most once, a
// redirect is not followed, and a trickling reply ends at the deadline.

#include "Services/hive_services.h"
#include "Services/independent_threads.h"
#include "Services/local_datas.h"
#include "Services/storage_services.h"
#include "Services/transport.h"
#include "platform/secrets.h"
#include "platform/service_locator.h"
#include "support/fake_server.h"
#include "support/service_fixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <qcoro/qcorotask.h>

using test_support::FakeServer;
using test_support::NoDeadlineFloor;
using test_support::RecordedRequest;
using test_support::ScriptedReply;

namespace {

const QByteArray kUploadAction = "actionVal=addPelmarAppAudioContent&moduleVal=DictavoNotes";
const QByteArray kCreateAction = "actionVal=addUnknownAppAudioContent&moduleVal=DictavoNotes";

QString writeRecording(const QString &name) {
    const QString path = StorageServices::getTempPath() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write a recording");
    file.write(QByteArray(4000, 'r'));
    return path;
}

UploadAudioModel record(const QString &path, bool withVisit) {
    UploadAudioModel m;
    m.patientName = QStringLiteral("Jane Roe");
    if (withVisit) {
        m.appointment_id = QStringLiteral("A-7");
        m.patient_id = QStringLiteral("P-9");
        m.audioId = QStringLiteral("AU-3");
    }
    m.selDate = QStringLiteral("2024-03-05");
    m.txtAppTime = QStringLiteral("9:05");
    m.txtAudioType = QStringLiteral("Record");
    m.txtFileName = QStringLiteral("2024_03_05_09_05_00.mp3");
    m.recordedPath = path;
    m.patientType = QStringLiteral("New Patient");
    m.audioCompleted = true;
    // Uploaded files stay where they are, whatever the outcome.
    m.is_upload = true;
    return m;
}

UploadDirectAppointment directJob(const QString &path) {
    UploadDirectAppointment job;
    job.patientName = QStringLiteral("Jane Roe");
    job.appointmentId = QStringLiteral("A-5");
    job.patientId = QStringLiteral("P-6");
    job.audioId = QStringLiteral("AU-4");
    job.appointmentTime = QDateTime(QDate(2024, 3, 5), QTime(14, 30));
    job.recordedPath = path;
    job.completed = true;
    return job;
}

QByteArray newVisitReply() {
    return R"({"AppointmentId":"x","PatientId":"x","AudioId":"x","message":"ok","status":"success",)"
           R"("data":{"resStatus":"1","resMessgae":"ok","appointment_id":"A-1","patient_id":"P-1",)"
           R"("audioId":"AU-1","generalProviderId":7}})";
}

int requestsWith(const FakeServer &server, const QByteArray &action) {
    int n = 0;
    for (const RecordedRequest &request : server.requests())
        if (request.query == action)
            ++n;
    return n;
}

} // namespace

class TestUploadTransport : public QObject {
    Q_OBJECT
public:
    TestUploadTransport(FakeServer *server, QTemporaryDir *root) : mServer(server), mRoot(root) {}

private:
    FakeServer *mServer;
    QTemporaryDir *mRoot;
    HiveServices *mHive = nullptr;

    LocalDatas &session() { return get_it_bindings::getIt().get<LocalDatas>(); }

    // Runs one of the workers' jobs on a recording and gives its flags.
    QList<bool> runJob(const QString &job) {
        const QString path = writeRecording(QStringLiteral("take.mp3"));
        if (job == QLatin1String("online")) {
            session().currentUpload = record(path, true);
            return QCoro::waitFor(independent_threads::callOnlineUploadIsolate());
        }
        if (job == QLatin1String("direct"))
            return QCoro::waitFor(independent_threads::callUploadInIsolated(directJob(path)));
        QCoro::waitFor(
            mHive->storePendingUploadAudios(record(path, job == QLatin1String("drain, known visit"))));
        return QCoro::waitFor(independent_threads::startUploadOfflineAudios());
    }

    static void jobs() {
        QTest::addColumn<QString>("job");
        for (const char *job : {"online", "direct", "drain, known visit", "drain, new visit"})
            QTest::newRow(job) << QString::fromLatin1(job);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mServer->isListening());
        secrets::setKeyFolder(mRoot->filePath(QStringLiteral("keys")));
        HiveServices::init(mRoot->filePath(QStringLiteral("store")));
        ServiceLocator &locator = get_it_bindings::getIt();
        locator.registerSingleton(new LocalDatas);
        mHive = new HiveServices;
        locator.registerSingleton(mHive);
        QCoro::waitFor(mHive->openBoxes());
    }

    void init() {
        mServer->reset();
        while (!mHive->getPendingUploadAudios().isEmpty())
            QCoro::waitFor(mHive->removePendingUploadAudio());
        session().jwt = QStringLiteral("tok-1");
        session().pendingUploadCount = 0;
        session().uploadingAppointmentIds.clear();
    }

    // The stack sends a body again by itself when the connection closes before the reply; a
    // recording (and a new visit) must not reach the server twice, and the upload fails.
    void eachBodyReachesTheServerOnce_data() { jobs(); }
    void eachBodyReachesTheServerOnce() {
        QFETCH(QString, job);
        mServer->setHandler([](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.query == kCreateAction)
                return ScriptedReply::json(newVisitReply());
            return ScriptedReply::broken(ScriptedReply::Failure::CloseWithoutAnswer);
        });
        QCOMPARE(runJob(job), QList<bool>{false});
        QCOMPARE(requestsWith(*mServer, kUploadAction), 1);
        QCOMPARE(requestsWith(*mServer, kCreateAction), job == QLatin1String("drain, new visit") ? 1 : 0);
    }

    void theVisitIsCreatedOnce() {
        mServer->setHandler([](const RecordedRequest &) -> std::optional<ScriptedReply> {
            return ScriptedReply::broken(ScriptedReply::Failure::CloseWithoutAnswer);
        });
        QCOMPARE(runJob(QStringLiteral("drain, new visit")), QList<bool>{false});
        QCOMPARE(requestsWith(*mServer, kCreateAction), 1);
        QCOMPARE(requestsWith(*mServer, kUploadAction), 0);
    }

    void noUploadFollowsARedirect_data() { jobs(); }
    void noUploadFollowsARedirect() {
        QFETCH(QString, job);
        FakeServer elsewhere;
        elsewhere.setDefaultReply(ScriptedReply::json(R"({"status":"success"})"));
        const QByteArray target = elsewhere.url("/taken").toEncoded();
        mServer->setHandler([target](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.query == kCreateAction)
                return ScriptedReply::json(newVisitReply());
            return ScriptedReply::redirect(307, target);
        });
        QCOMPARE(runJob(job), QList<bool>{false});
        QCOMPARE(requestsWith(*mServer, kUploadAction), 1);
        QCOMPARE(elsewhere.requests().size(), 0);
    }

    // A reply trickling one byte every 10 s never stalls the transfer time-out; the deadline
    // ends the upload (and the drain it holds).
    void aTricklingReplyEndsTheUploadAtItsDeadline_data() { jobs(); }
    void aTricklingReplyEndsTheUploadAtItsDeadline() {
        QFETCH(QString, job);
        // Every deadline 1.5 s of real time: the visit's creation has room on a busy machine, and the
        // upload's reply, one byte every 30 ms, would take 9 s.
        const NoDeadlineFloor floor;
        transport::testing::setLeastDeadline(std::chrono::milliseconds(1500));
        mServer->setHandler([](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.query == kCreateAction)
                return ScriptedReply::json(newVisitReply());
            return ScriptedReply::json("{\"status\":\"success\",\"x\":\"" + QByteArray(270, 'x') + "\"}")
                .trickled(std::chrono::seconds(30));
        });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runJob(job), QList<bool>{false});
        QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(requestsWith(*mServer, kUploadAction), 1);
    }
};

int main(int argc, char **argv) {
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", root.filePath(QStringLiteral("cache")).toUtf8());
    QDir().mkpath(root.filePath(QStringLiteral("tmp")));
    qputenv("TMPDIR", root.filePath(QStringLiteral("tmp")).toUtf8());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KLVR"));
    FakeServer server;
    // Read once, on first use: set before any request is formed.
    qputenv("KLVR_API_ORIGIN", server.origin().toUtf8());
    TestUploadTransport test(&server, &root);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_upload_transport.moc"
