// The upload workers' requests as they travel: each body reaches the server at most once, a
// redirect is not followed, a trickling reply ends at the deadline, a recording goes whole in
// large pieces, and the upload's own exchange reads every form of reply.

#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/secrets.h"
#include "services/common/service_locator.h"
#include "services/common/storage_services.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "services/server/transport.h"
#include "services/visits/independent_threads.h"
#include "services/visits/upload_reply_reader.h"
#include "services/visits/upload_sender.h"
#include "support/fake_api_main.h"
#include "support/fake_server.h"
#include "support/registered_services.h"
#include "support/service_fixture.h"
#include "views/shell/service_bindings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include <sys/socket.h>

using test_support::FakeServer;
using test_support::NoDeadlineFloor;
using test_support::RecordedRequest;
using test_support::ScriptedReply;

namespace {

const QByteArray kUploadAction = "actionVal=addPelmarAppAudioContent&moduleVal=DictavoNotes";
const QByteArray kCreateAction = "actionVal=addUnknownAppAudioContent&moduleVal=DictavoNotes";

QString writeRecording(const QString &name, const QByteArray &content = QByteArray(4000, 'r')) {
    const QString path = StorageServices::getTempPath() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write a recording");
    file.write(content);
    return path;
}

// Bytes that show any piece lost, doubled or out of place.
QByteArray patterned(qsizetype size) {
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char((i * 7 + i / 65536) & 0xff);
    return out;
}

// The test's own certificate for 127.0.0.1, trusted by the client through its CA list: the TLS
// rows go through the same checks as any connection.
const char kCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIURLc5CHxu2r3/0zdDLS6ijkRdXwIwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxODAxMzE1NVoYDzIxMjYxMTI0
MDEzMTU1WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQuN6FNx67zFiC2O0N48124T7iyX8YMrTDOfF6u0fugsD51JUlR1KrV
E3X8SnT/ZQRJQrV54xttnyDM557iS8M+o2QwYjAdBgNVHQ4EFgQUdj5Fv6P27D9b
j87zmNdKIh83BH4wHwYDVR0jBBgwFoAUdj5Fv6P27D9bj87zmNdKIh83BH4wDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IQDKw2mLPITblRCiV0NwmRfHkq/KcxHQO8Vm2nNslP8dJAIgcI2ySaO0ALmFRljX
s79UVLRqGC+/AwgRev6ehzBMG28=
-----END CERTIFICATE-----
)";
const char kPrivateKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgbQB2wbmSiUdlFxW8
jGG1TMREhZO+enONgAW1USgcAWShRANCAAQuN6FNx67zFiC2O0N48124T7iyX8YM
rTDOfF6u0fugsD51JUlR1KrVE3X8SnT/ZQRJQrV54xttnyDM557iS8M+
-----END PRIVATE KEY-----
)";

// Reads a request's head and body and answers with the scripted bytes, then closes. With
// `early` the answer goes as soon as the head is in, and the body is still read to its end.
// With `tls` it speaks TLS under the test's certificate.
class RawServer : public QTcpServer {
public:
    RawServer(QByteArray answer, bool early, bool tls = false)
        : mAnswer(std::move(answer)), mEarly(early), mTls(tls) {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/up?x=1")
                        .arg(mTls ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(serverPort()));
    }
    QByteArray head;
    // The request's body as it came, once it came whole.
    QByteArray body() const { return mIn.mid(head.size() + 4); }
    // Hears how many bytes of the request have come, at each arrival.
    std::function<void(qint64)> heard;

    // From now on the request is read only when take() says so, and the connection takes from
    // the line no more than one slice ahead of that: a line as slow as its reader.
    void holdBack() { mHeld = true; }
    // Reads the slice the connection holds; false when it held nothing.
    bool take() { return mSocket && read(mSocket); }
    // What the connection has taken from the line and not handed over yet, as it came and
    // decrypted.
    qint64 holding() const {
        if (!mSocket)
            return 0;
        const auto *tls = qobject_cast<const QSslSocket *>(mSocket.data());
        return mSocket->bytesAvailable() + (tls ? tls->encryptedBytesAvailable() : 0);
    }

    static constexpr qint64 kSlice = 64 * 1024;

protected:
    void incomingConnection(qintptr descriptor) override {
        QTcpSocket *socket = mTls ? new QSslSocket(this) : new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (mHeld)
            socket->setReadBufferSize(kSlice);
        if (mTls) {
            auto *tls = static_cast<QSslSocket *>(socket);
            tls->setLocalCertificate(QSslCertificate(QByteArray(kCertificate)));
            tls->setPrivateKey(QSslKey(QByteArray(kPrivateKey), QSsl::Ec));
            tls->startServerEncryption();
        }
        addPendingConnection(socket);
    }

private:
    void serve(QTcpSocket *socket) {
        mSocket = socket;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (!mHeld)
                read(socket);
        });
    }

    bool read(QTcpSocket *socket) {
        const QByteArray came = socket->readAll();
        if (came.isEmpty())
            return false;
        mIn += came;
        if (heard)
            heard(mIn.size());
        const qsizetype end = mIn.indexOf("\r\n\r\n");
        if (end < 0)
            return true;
        if (head.isEmpty()) {
            head = mIn.left(end);
            for (const QByteArray &line : head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    mLength = line.mid(15).trimmed().toLongLong();
            if (mEarly)
                socket->write(mAnswer);
        }
        if (mIn.size() - end - 4 < mLength)
            return true;
        if (!mEarly)
            socket->write(mAnswer);
        socket->disconnectFromHost();
        return true;
    }

    QByteArray mAnswer;
    bool mEarly;
    bool mTls;
    bool mHeld = false;
    QPointer<QTcpSocket> mSocket;
    QByteArray mIn;
    qint64 mLength = 0;
};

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

    QString fileWith(const QString &name, const QByteArray &bytes) {
        const QString path = mRoot->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    static void overPlainAndTls() {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("TLS") << true;
    }

    // Runs one of the workers' jobs on a recording and gives its flags.
    QList<bool> runJob(const QString &job, const QByteArray &content = QByteArray(4000, 'r')) {
        const QString path = writeRecording(QStringLiteral("take.mp3"), content);
        if (job == QLatin1String("online")) {
            session().currentUpload = record(path, true);
            return independent_threads::takenEach(
                QCoro::waitFor(independent_threads::callOnlineUploadIsolate()));
        }
        if (job == QLatin1String("direct"))
            return independent_threads::takenEach(
                QCoro::waitFor(independent_threads::callUploadInIsolated(directJob(path))));
        QCoro::waitFor(
            mHive->storePendingUploadAudios(record(path, job == QLatin1String("drain, known visit"))));
        return independent_threads::takenEach(
            QCoro::waitFor(independent_threads::startUploadOfflineAudios()));
    }

    static void jobs() {
        QTest::addColumn<QString>("job");
        for (const char *job : {"online", "direct", "drain, known visit", "drain, new visit"})
            QTest::newRow(job) << QString::fromLatin1(job);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mServer->isListening());
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(QSslCertificate(QByteArray(kCertificate)));
        QSslConfiguration::setDefaultConfiguration(tls);
        secrets::setKeyFolder(mRoot->filePath(QStringLiteral("keys")));
        HiveServices::init(mRoot->filePath(QStringLiteral("store")));
        ServiceLocator &locator = get_it_bindings::getIt();
        auto *local = new LocalDatas(&get_it_bindings::registeredStore);
        locator.registerSingleton(local);
        ApiServices &api = test_support::registerApiClient();
        mHive = new HiveServices;
        locator.registerSingleton(mHive);
        QCoro::waitFor(mHive->openBoxes());
        auto *uploads =
            new independent_threads::UploadSession(independent_threads::UploadServices{*local, *mHive, api},
                                                   {.report = &get_it_bindings::reportUploadNotice});
        locator.registerSingleton(uploads);
        independent_threads::attach(*uploads);
    }

    void init() {
        mServer->reset();
        // An entry that holds its visit is looked for in the visit list first: it lacks it here.
        mServer->setActionReply("getAppointmentList",
                                ScriptedReply::json(R"({"status":"success","data":[]})"));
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

    // The recording reaches the server byte for byte, handed to the socket in pieces of half a
    // megabyte: not in the 16 KB pieces (each a hop to another thread) of the network manager.
    void aRecordingGoesWholeInLargePieces_data() { jobs(); }
    void aRecordingGoesWholeInLargePieces() {
        QFETCH(QString, job);
        mServer->setHandler([](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.query == kCreateAction)
                return ScriptedReply::json(newVisitReply());
            return ScriptedReply::json(R"({"status":"success"})");
        });
        const QByteArray content = patterned(3 * 1024 * 1024 + 123);
        QCOMPARE(runJob(job, content), QList<bool>{true});
        QCOMPARE(requestsWith(*mServer, kUploadAction), 1);
        const RecordedRequest &upload = mServer->lastRequest();
        QCOMPARE(upload.header("Content-Length").toLongLong(), qint64(upload.body.size()));
        const auto parts = test_support::parseMultipart(upload);
        QVERIFY(parts);
        QVERIFY(!parts->isEmpty());
        QCOMPARE(parts->last().name, QByteArray("audioFile"));
        QVERIFY(parts->last().data == content);
        const qint64 piece = upload_sender::chunkBytes;
        QVERIFY(piece >= 256 * 1024);
        QCOMPARE(upload_sender::testing::lastChunkCount(), int((content.size() + piece - 1) / piece));
    }

    // A body of files between bytes held in memory goes out as it was built, byte for byte, each
    // part in its turn: also over TLS, where the pieces wait for the cipher as well as the line.
    void aBodyOfFilesAndBytesGoesByteForByte_data() { overPlainAndTls(); }
    void aBodyOfFilesAndBytesGoesByteForByte() {
        QFETCH(bool, tls);
        RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", false, tls);
        QVERIFY(server.isListening());
        const QByteArray first = patterned(1024 * 1024 + 5);
        const QByteArray second = patterned(300 * 1024).toBase64().left(300 * 1024);
        auto sent = std::make_unique<OneShotBody>();
        sent->appendBytes("before ");
        sent->appendFile(fileWith(QStringLiteral("first.bin"), first));
        sent->appendBytes(" between ");
        sent->appendFile(fileWith(QStringLiteral("second.bin"), second));
        sent->appendBytes(" after");
        QNetworkRequest request(server.url());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
        const upload_sender::Outcome outcome = QCoro::waitFor(upload_sender::post(
            request, std::move(sent), transport::Limits{std::chrono::seconds(60), 512}, QNetworkProxy()));
        QCOMPARE(outcome.error, QNetworkReply::NoError);
        QCOMPARE(outcome.status, 200);
        const QByteArray expected = "before " + first + " between " + second + " after";
        QVERIFY(server.body() == expected);
    }

    // A file cut short while it goes ends the exchange with an error, never with a short body
    // taken for a whole one.
    void aFileCutWhileItGoesEndsTheExchange_data() { overPlainAndTls(); }
    void aFileCutWhileItGoesEndsTheExchange() {
        QFETCH(bool, tls);
        RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", false, tls);
        QVERIFY(server.isListening());
        // Far longer than the sockets' buffers: most of it is still to go at the cut.
        const QString path = fileWith(QStringLiteral("cut.bin"), QByteArray(32 * 1024 * 1024, 'c'));
        bool cut = false;
        server.heard = [&cut, path](qint64) {
            if (!cut)
                cut = QFile::resize(path, 1024 * 1024);
        };
        auto sent = std::make_unique<OneShotBody>();
        sent->appendBytes("before ");
        sent->appendFile(path);
        sent->appendBytes(" after");
        QNetworkRequest request(server.url());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
        const upload_sender::Outcome outcome = QCoro::waitFor(upload_sender::post(
            request, std::move(sent), transport::Limits{std::chrono::seconds(60), 512}, QNetworkProxy()));
        QVERIFY(cut);
        QVERIFY(outcome.error != QNetworkReply::NoError);
        QCOMPARE(outcome.status, 0);
    }

    // Over TLS a line slower than the disk and the cipher does not gather the file in memory:
    // what the sender's socket holds unsent, still to encrypt or encrypted and not yet taken by
    // the line, stays within a few of its pieces. The server reads a slice only once nothing
    // has moved for a whole turn of the event loop, that is when the client can go no further
    // without it.
    void aSlowLineHoldsOnlyAFewPiecesUnsent() {
        RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", false, true);
        QVERIFY(server.isListening());
        server.holdBack();
        const QByteArray content = patterned(24 * 1024 * 1024);
        auto sent = std::make_unique<OneShotBody>();
        sent->appendFile(fileWith(QStringLiteral("slow.bin"), content));
        QPointer<QSslSocket> client;
        qint64 most = 0;
        int slices = 0;
        std::array<qint64, 4> before{-1, -1, -1, -1};
        QTimer line;
        line.setInterval(0);
        connect(&line, &QTimer::timeout, this, [&] {
            if (!client)
                return;
            const qint64 unsent = client->bytesToWrite() + client->encryptedBytesToWrite();
            most = std::max(most, unsent);
            const std::array<qint64, 4> now{client->bytesToWrite(), client->encryptedBytesToWrite(),
                                            qint64(upload_sender::testing::lastChunkCount()),
                                            server.holding()};
            if (now == before && server.take())
                ++slices;
            before = now;
        });
        line.start();
        QNetworkRequest request(server.url());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
        const upload_sender::Outcome outcome = QCoro::waitFor(upload_sender::post(
            request, std::move(sent), transport::Limits{std::chrono::seconds(60), 512}, QNetworkProxy(), {},
            [&client](QTcpSocket *socket) { client = qobject_cast<QSslSocket *>(socket); }));
        line.stop();
        QCOMPARE(outcome.error, QNetworkReply::NoError);
        QCOMPARE(outcome.status, 200);
        QVERIFY(server.body() == content);
        // The line was the slow end: the server read the body a slice at a time.
        QVERIFY2(slices > int(content.size() / RawServer::kSlice / 2), qPrintable(QString::number(slices)));
        // The socket is kept filled to two pieces; one more may go in before it is seen full.
        QVERIFY2(most >= upload_sender::chunkBytes, qPrintable(QString::number(most)));
        QVERIFY2(most <= 4 * upload_sender::chunkBytes, qPrintable(QString::number(most)));
    }

    // A server that closes the connection while a file of the body is still going, the socket
    // full: the exchange ends as a broken one.
    void aServerDroppingTheConnectionDuringAFileEndsTheExchange() {
        QTcpServer dropping;
        QVERIFY(dropping.listen(QHostAddress::LocalHost));
        connect(&dropping, &QTcpServer::newConnection, this, [&dropping] {
            while (QTcpSocket *socket = dropping.nextPendingConnection()) {
                // It closes its side at the request's first bytes, and drops the connection
                // (a reset) at the next ones.
                connect(socket, &QIODevice::readyRead, socket, [socket] {
                    socket->skip(socket->bytesAvailable());
                    if (socket->property("closed").toBool()) {
                        socket->abort();
                        socket->deleteLater();
                        return;
                    }
                    socket->setProperty("closed", true);
                    ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
                });
            }
        });
        const QString path = mRoot->filePath(QStringLiteral("dropped.bin"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray block = patterned(1024 * 1024);
            for (int i = 0; i < 32; ++i)
                QCOMPARE(file.write(block), block.size());
        }
        auto sent = std::make_unique<OneShotBody>();
        sent->appendBytes("before ");
        sent->appendFile(path);
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/up").arg(dropping.serverPort())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
        const upload_sender::Outcome outcome = QCoro::waitFor(upload_sender::post(
            request, std::move(sent), transport::Limits{std::chrono::seconds(60), 512}, QNetworkProxy()));
        QCOMPARE(outcome.status, 0);
        QVERIFY(outcome.error != QNetworkReply::NoError);
    }

    // A server that takes the request and never answers: the exchange ends as a time-out once
    // nothing has moved for the transfer time-out, however often bytes moved before.
    void aSilentServerEndsAtTheStallTimeOut() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // Its sockets are its children: they stay open, read and never written to.
        connect(&silent, &QTcpServer::newConnection, this, [&silent] {
            while (QTcpSocket *socket = silent.nextPendingConnection())
                connect(socket, &QIODevice::readyRead, socket,
                        [socket] { socket->skip(socket->bytesAvailable()); });
        });
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/up").arg(silent.serverPort())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
        constexpr int stall = 500;
        request.setTransferTimeout(stall);
        auto sent = std::make_unique<OneShotBody>();
        sent->appendBytes(patterned(4 * 1024 * 1024));
        QElapsedTimer clock;
        clock.start();
        const upload_sender::Outcome outcome = QCoro::waitFor(upload_sender::post(
            request, std::move(sent), transport::Limits{std::chrono::seconds(60), 512}, QNetworkProxy()));
        QCOMPARE(outcome.error, QNetworkReply::TimeoutError);
        QCOMPARE(outcome.status, 0);
        QVERIFY2(clock.elapsed() >= stall, qPrintable(QString::number(clock.elapsed())));
    }

    // The one rule over a reply's bytes: only a JSON object without a refusal is taken. Whatever
    // else a 2xx brings proves nothing was kept.
    void theRuleTakesOnlyAReadableObject_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("verdict");
        const int accepted = int(transport::Verdict::Accepted);
        const int unreadable = int(transport::Verdict::Unreadable);
        QTest::newRow("success") << 200 << QByteArray(R"({"status":"success"})") << accepted;
        QTest::newRow("an object without status") << 201 << QByteArray("{}") << accepted;
        QTest::newRow("a refusal") << 200 << QByteArray(R"({"status":"error"})")
                                   << int(transport::Verdict::Refused);
        QTest::newRow("an HTML page")
            << 200 << QByteArray("<html><body>Fatal error</body></html>") << unreadable;
        QTest::newRow("an empty body") << 200 << QByteArray() << unreadable;
        QTest::newRow("blanks only") << 200 << QByteArray(" \r\n") << unreadable;
        QTest::newRow("a JSON list") << 200 << QByteArray("[]") << unreadable;
        QTest::newRow("a list of objects") << 200 << QByteArray(R"([{"status":"success"}])") << unreadable;
        QTest::newRow("null") << 200 << QByteArray("null") << unreadable;
        QTest::newRow("a text") << 200 << QByteArray(R"("success")") << unreadable;
        QTest::newRow("a number") << 200 << QByteArray("1") << unreadable;
        QTest::newRow("an object cut short") << 200 << QByteArray("{\"status\":\"succ") << unreadable;
        QTest::newRow("nested too deep")
            << 200 << QByteArray("{\"a\":") + QByteArray(200, '[') + QByteArray(200, ']') + "}" << unreadable;
        QTest::newRow("a server error")
            << 500 << QByteArray(R"({"status":"success"})") << int(transport::Verdict::BadStatus);
    }
    void theRuleTakesOnlyAReadableObject() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, verdict);
        QCOMPARE(int(transport::verdict(status, true, body)), verdict);
        QCOMPARE(transport::accepted(status, true, body), verdict == int(transport::Verdict::Accepted));
        QCOMPARE(int(transport::verdict(status, false, body)),
                 status >= 300 ? int(transport::Verdict::BadStatus) : int(transport::Verdict::Broken));
    }

    // The rule of the operations answered with any body: only a plain refusal refuses. A body
    // that says nothing (empty, "1", a page, an object without status) is taken, never sent again.
    void theStatusOnlyRuleRefusesOnlyWhatSaysSo_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("verdict");
        const int taken = int(transport::Verdict::Accepted);
        const int refused = int(transport::Verdict::Refused);
        QTest::newRow("an empty body") << 200 << QByteArray() << taken;
        QTest::newRow("the text 1") << 200 << QByteArray("1") << taken;
        QTest::newRow("an HTML page") << 200 << QByteArray("<html><body>Fatal error</body></html>") << taken;
        QTest::newRow("an empty object") << 200 << QByteArray("{}") << taken;
        QTest::newRow("a message without status")
            << 200 << QByteArray(R"({"message":"Upload failed: storage full"})") << taken;
        QTest::newRow("success") << 200 << QByteArray(R"({"status":"success","message":"Done"})") << taken;
        QTest::newRow("a JSON list") << 200 << QByteArray("[]") << taken;
        QTest::newRow("an object cut short") << 200 << QByteArray("{\"status\":\"err") << taken;
        QTest::newRow("an error without message") << 200 << QByteArray(R"({"status":"error"})") << taken;
        QTest::newRow("an error with a null message")
            << 200 << QByteArray(R"({"status":"error","message":null})") << taken;
        QTest::newRow("an error with its message")
            << 200 << QByteArray(R"({"status":"error","message":"Storage full"})") << refused;
        QTest::newRow("a status that is no text")
            << 201 << QByteArray(R"({"status":0,"message":"No"})") << refused;
        QTest::newRow("a server error")
            << 500 << QByteArray(R"({"status":"success"})") << int(transport::Verdict::BadStatus);
        QTest::newRow("a redirect") << 302 << QByteArray() << int(transport::Verdict::BadStatus);
    }
    void theStatusOnlyRuleRefusesOnlyWhatSaysSo() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, verdict);
        QCOMPARE(int(transport::statusOnlyVerdict(status, true, body)), verdict);
        QCOMPARE(transport::taken(status, true, body), verdict == int(transport::Verdict::Accepted));
        QCOMPARE(int(transport::statusOnlyVerdict(status, false, body)),
                 status >= 300 ? int(transport::Verdict::BadStatus) : int(transport::Verdict::Broken));
    }

    // The upload's own exchange reads a reply in each of HTTP/1.1's framings, also one that
    // comes before the body was sent whole, and refuses one larger than the cap.
    void theUploadExchangeReadsEveryReply_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("early");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("unbroken");
        QTest::addColumn<int>("breach");
        const QByteArray ok = R"({"status":"success"})";
        const int none = int(transport::Breach::None);
        const int tooLarge = int(transport::Breach::TooLarge);
        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n") + ok << false
                                << 200 << ok << true << none;
        QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "5\r\n{\"sta\r\nf;x=1\r\ntus\":\"success\"}\r\n0\r\n\r\n")
                                 << false << 200 << ok << true << none;
        QTest::newRow("until the close") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") + ok
                                         << false << 200 << ok << true << none;
        QTest::newRow("interim reply first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n{}")
            << false << 201 << QByteArray("{}") << true << none;
        QTest::newRow("refused before the body is in")
            << QByteArray("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 4\r\n\r\nbig!") << true << 413
            << QByteArray("big!") << false << none;
        QTest::newRow("announced too large")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n") + QByteArray(900, 'x') << false
            << 200 << QByteArray() << false << tooLarge;
        QTest::newRow("chunked too large")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n384\r\n") +
                   QByteArray(900, 'x') + "\r\n0\r\n\r\n"
            << false << 200 << QByteArray() << false << tooLarge;
        QTest::newRow("no reply") << QByteArray() << false << 0 << QByteArray() << false << none;
        QTest::newRow("no status line")
            << QByteArray("hello\r\n\r\n") << false << 0 << QByteArray() << false << none;
        QTest::newRow("cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n{\"st")
                                   << false << 200 << QByteArray() << false << none;
        QTest::newRow("chunk size of the largest signed number")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffffffffffff\r\nxx")
            << false << 200 << QByteArray() << false << tooLarge;
        QByteArray flood;
        for (int i = 0; i < 1000; ++i)
            flood += "HTTP/1.1 100 Continue\r\n\r\n";
        QTest::newRow("interim replies without end")
            << flood << false << 100 << QByteArray() << false << none;
    }
    // The upload's reply is read as it arrives, however the server cuts it into pieces, and
    // stays within its bounds whatever it announces: hostile chunk sizes are refused before they
    // are summed, heads and interim replies are bounded.
    void theUploadReplyStaysWithinItsBounds_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        using State = UploadReplyReader::State;
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
        const QByteArray full(512, 'x');
        const auto row = [](const char *name, const QByteArray &reply, bool closed, State state, int status,
                            const QByteArray &body = QByteArray()) {
            QTest::newRow(name) << reply << closed << int(state) << status << body;
        };
        row("chunks within the cap", chunked + "200\r\n" + full + "\r\n0\r\n\r\n", false, State::Complete,
            200, full);
        row("chunks and trailers", chunked + "2;x=1\r\n{}\r\n0\r\nX-Check: 1\r\n\r\n", false, State::Complete,
            200, "{}");
        row("chunk size of the largest signed number", chunked + "7fffffffffffffff\r\nxx", false,
            State::TooLarge, 200);
        row("chunk size past 64 bits", chunked + "fffffffffffffffffffffff\r\n", false, State::TooLarge, 200);
        row("chunk size one past the cap", chunked + "201\r\n", false, State::TooLarge, 200);
        row("chunks summing past the cap", chunked + "100\r\n" + full.left(256) + "\r\n101\r\n", false,
            State::TooLarge, 200);
        row("chunk size that is no number", chunked + "-1\r\n", false, State::Broken, 200);
        row("chunk without its line end", chunked + "2\r\n{}XX0\r\n\r\n", false, State::Broken, 200);
        row("chunk size line without end", chunked + "1;" + QByteArray(70000, 'e'), false, State::Broken,
            200);
        row("trailers without end", chunked + "0\r\nX: " + QByteArray(70000, 't'), false, State::Broken, 200);
        row("head without end", ok + "X-Pad: " + QByteArray(70000, 'a'), false, State::Broken, 0);
        row("head cut by the close", ok + "Content-Length: 2\r\n", true, State::Broken, 0);
        row("status past three digits", "HTTP/1.1 2000 OK\r\n\r\n", false, State::Broken, 0);
        row("two lengths that differ", ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", false,
            State::Broken, 200);
        row("length past 64 bits", ok + "Content-Length: 99999999999999999999\r\n\r\n", false, State::Broken,
            200);
        row("length one past the cap", ok + "Content-Length: 513\r\n\r\n", false, State::TooLarge, 200);
        row("length at the cap", ok + "Content-Length: 512\r\n\r\n" + full + "ignored", false,
            State::Complete, 200, full);
        row("body until the close", ok + "\r\n{}", true, State::Complete, 200, "{}");
        row("body until the close past the cap", ok + "\r\n" + full + "x", true, State::TooLarge, 200);
        row("cut short", ok + "Content-Length: 20\r\n\r\n{\"st", true, State::Broken, 200);
        row("interim replies up to the bound",
            interim.repeated(UploadReplyReader::maxInterimReplies) + ok + "Content-Length: 2\r\n\r\n{}",
            false, State::Complete, 200, "{}");
        row("one interim reply past the bound",
            interim.repeated(UploadReplyReader::maxInterimReplies + 1) + ok + "Content-Length: 2\r\n\r\n{}",
            false, State::Broken, 100);
        row("a flood of interim replies", interim.repeated(20000), false, State::Broken, 100);
    }
    void theUploadReplyStaysWithinItsBounds() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, closed);
        QFETCH(int, state);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Whole, a byte at a time, and in pieces that split every line end and head end.
        for (const qsizetype piece : {reply.size(), qsizetype(1), qsizetype(3), qsizetype(4096)}) {
            UploadReplyReader reader(512);
            UploadReplyReader::State last = reader.state();
            for (qsizetype at = 0; at < reply.size() && last == UploadReplyReader::State::Reading;
                 at += piece)
                last = reader.take(reply.mid(at, piece));
            if (closed)
                last = reader.close();
            QCOMPARE(int(last), state);
            QCOMPARE(reader.status(), status);
            QCOMPARE(reader.body(), body);
            QVERIFY(reader.body().size() <= 512);
        }
    }

    void theUploadExchangeReadsEveryReply() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, early);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, unbroken);
        QFETCH(int, breach);
        RawServer server(answer, early);
        QVERIFY(server.isListening());
        QNetworkRequest request(server.url());
        request.setRawHeader("Authorization", "Bearer t");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
        auto sent = std::make_unique<OneShotBody>();
        const QByteArray content = patterned(1536 * 1024);
        sent->appendBytes(content);
        const transport::Limits limits{std::chrono::seconds(60), 512};
        const upload_sender::Outcome outcome =
            QCoro::waitFor(upload_sender::post(request, std::move(sent), limits, QNetworkProxy()));
        QCOMPARE(outcome.status, status);
        QCOMPARE(int(outcome.breach), breach);
        if (unbroken || status >= 400)
            QCOMPARE(outcome.body, body);
        QCOMPARE(outcome.error == QNetworkReply::NoError, unbroken);
        QCOMPARE(transport::accepted(outcome.status,
                                     outcome.error == QNetworkReply::NoError &&
                                         outcome.breach == transport::Breach::None,
                                     outcome.body),
                 unbroken && status < 300);
        // The head as the server got it: one request, its length, no second connection asked for.
        QVERIFY(server.head.startsWith("POST /up?x=1 HTTP/1.1\r\nHost: 127.0.0.1:"));
        QVERIFY(server.head.contains("\r\nAuthorization: Bearer t\r\n"));
        QVERIFY(server.head.contains("\r\nContent-Length: " + QByteArray::number(content.size()) + "\r\n"));
        QVERIFY(server.head.contains("\r\nConnection: close"));
    }
};

int main(int argc, char **argv) {
    return mainWithFakeApi<TestUploadTransport>(argc, argv);
}

#include "tst_upload_transport.moc"
