// The request frame: addresses, header forms, bodies, the judgement of replies, the messages shown,
// the one retry of a POST that never reached the server, and downloads.

#include "base/common/delays.h"
#include "services/common/byte_feed.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/storage_services.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "services/server/http_services.h"
#include "services/server/transport.h"
#include "services/server/trusted_authorities.h"
#include "views/shell/message_host.h"
#include "views/shell/navigator.h"

#include "support/fake_server.h"
#include "support/message_recorder.h"
#include "support/service_fixture.h"
#include <QLabel>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <sys/resource.h>

#include <csignal>
#include <map>
#include <memory>

using namespace test_support;
using api::HeaderForm;
using api::Judgement;
using api::Message;
using api::Method;
using api::Operation;
using api::UrlForm;

namespace {

namespace probe_ops {
using namespace api::modules;
constexpr Operation joined{.name = "joined", .action = "getAudioSoapNote", .module = notes};
constexpr Operation visitList{
    .name = "visitList", .action = "getAppointments", .module = notes, .headers = HeaderForm::VisitList};
constexpr Operation spaced{.name = "spaced",
                           .action = "savePrintSettings",
                           .module = providerProfile,
                           .headers = HeaderForm::Spaced};
constexpr Operation none{
    .name = "none", .action = "chkUserWebLogin", .module = user, .headers = HeaderForm::None};
constexpr Operation slash{
    .name = "slash", .action = "getAllMacroDetails", .module = notes, .url = UrlForm::SlashQuery};
constexpr Operation declaredPost{
    .name = "declaredPost", .action = "getMasterSpecialty", .module = notes, .declaresJson = true};
constexpr Operation declaredGet{.name = "declaredGet",
                                .action = "getIssueCategory",
                                .module = notes,
                                .method = Method::Get,
                                .declaresJson = true};
constexpr Operation plainGet{
    .name = "plainGet", .action = "getPlans", .module = notes, .method = Method::Get};
constexpr Operation withoutFallback{
    .name = "withoutFallback", .action = "a1", .module = notes, .message = Message::SnackWithoutFallback};
constexpr Operation bannerFallback{
    .name = "bannerFallback", .action = "a2", .module = notes, .message = Message::BannerWithFallback};
constexpr Operation bannerWithout{
    .name = "bannerWithout", .action = "a3", .module = notes, .message = Message::BannerWithoutFallback};
constexpr Operation statusOnly{.name = "statusOnly",
                               .action = "a4",
                               .module = notes,
                               .judgement = Judgement::StatusOnly,
                               .message = Message::Silent};
constexpr Operation smallCap{.name = "smallCap", .action = "a6", .module = notes, .maxReplyBytes = 1024};
} // namespace probe_ops

const Operation &op(const QString &name) {
    static const std::map<QString, const Operation *> table = {
        {"joined", &probe_ops::joined},
        {"visitList", &probe_ops::visitList},
        {"spaced", &probe_ops::spaced},
        {"none", &probe_ops::none},
        {"slash", &probe_ops::slash},
        {"declaredPost", &probe_ops::declaredPost},
        {"declaredGet", &probe_ops::declaredGet},
        {"plainGet", &probe_ops::plainGet},
        {"withoutFallback", &probe_ops::withoutFallback},
        {"bannerFallback", &probe_ops::bannerFallback},
        {"bannerWithout", &probe_ops::bannerWithout},
        {"statusOnly", &probe_ops::statusOnly},
        {"smallCap", &probe_ops::smallCap},
        {"getScribeList", &api::ops::getScribeList},
        {"login", &api::ops::login},
        {"getAllSpec", &api::ops::getAllSpec},
    };
    return *table.at(name);
}

const QByteArray kToken = "tok.en-123";

// A clinic's own certificate authority and a server certificate for 127.0.0.1 it signed (valid
// until 2126), made for this test with openssl; the key is the server's, of no use elsewhere.
const QByteArray kClinicAuthority = R"(-----BEGIN CERTIFICATE-----
MIIBsjCCAVegAwIBAgIUZ78WanQSsY90xSR56esWkE3AL/owCgYIKoZIzj0EAwIw
JTEjMCEGA1UEAwwaS0xWUiBUZXN0IENsaW5pYyBBdXRob3JpdHkwIBcNMjYxMjE4
MDg0MTQ4WhgPMjEyNjExMjQwODQxNDhaMCUxIzAhBgNVBAMMGktMVlIgVGVzdCBD
bGluaWMgQXV0aG9yaXR5MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAELNz8GaGh
zBWDA6Kdm1SPN7c1WY0F7K5riTdq+YkQKzfF9dyNPcnaTQPEglz0370HPLtqEDfQ
iCAQ728XFlN9xaNjMGEwHQYDVR0OBBYEFPmPDZ9BfLNlmIl0bJe8cewrCD0jMB8G
A1UdIwQYMBaAFPmPDZ9BfLNlmIl0bJe8cewrCD0jMA8GA1UdEwEB/wQFMAMBAf8w
DgYDVR0PAQH/BAQDAgEGMAoGCCqGSM49BAMCA0kAMEYCIQC5HcbznyyEKtnXC0d1
O6f7Co7HVGoQNA8ILkq2I6+08QIhAI195Q8Jq9weoD+puyZSkNhn+DvzXUE8qPsx
Fih0L00o
-----END CERTIFICATE-----
)";
const QByteArray kServerCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBrzCCAVagAwIBAgIUUzwyKXY7lwz5GihdpQZG+2CSEKkwCgYIKoZIzj0EAwIw
JTEjMCEGA1UEAwwaS0xWUiBUZXN0IENsaW5pYyBBdXRob3JpdHkwIBcNMjYxMjE4
MDg0MTQ4WhgPMjEyNjExMjQwODQxNDhaMBQxEjAQBgNVBAMMCTEyNy4wLjAuMTBZ
MBMGByqGSM49AgEGCCqGSM49AwEHA0IABOYjGYbA8eBPLAH+ZJa/a9bOaJBvX080
Zvu/UcCUeLTFy+oPt+mGvH5+oJ1S8jTT00BCLOhwMO0zqAuuGPWhCRCjczBxMA8G
A1UdEQQIMAaHBH8AAAEwCQYDVR0TBAIwADATBgNVHSUEDDAKBggrBgEFBQcDATAd
BgNVHQ4EFgQUytShdnxkHWJhAj78PJn+Zq/lFrowHwYDVR0jBBgwFoAU+Y8Nn0F8
s2WYiXRsl7xx7CsIPSMwCgYIKoZIzj0EAwIDRwAwRAIgEjj24S+hYspvsfYeEjdj
gnSnBhbAptQDSzBREmyD6bgCID4vmgxQqDAv6EEXZkVysYI5vByIexTwQ0Qi4lA9
V7Vq
-----END CERTIFICATE-----
)";
const QByteArray kServerKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgieILWyokY6/hdYWY
iRP5kz/OMApBUsAxoPvr51xYDeWhRANCAATmIxmGwPHgTywB/mSWv2vWzmiQb19P
NGb7v1HAlHi0xcvqD7fphrx+fqCdUvI009NAQizocDDtM6gLrhj1oQkQ
-----END PRIVATE KEY-----
)";

// A port on 127.0.0.1 that nobody listens on.
quint16 refusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Headers whose name is exactly `name` (case-sensitive), to check the form byte for byte.
QList<QByteArray> exactHeaders(const RecordedRequest &request, const QByteArray &name) {
    QList<QByteArray> out;
    for (const auto &[key, value] : request.headers)
        if (key == name)
            out.append(value);
    return out;
}

int headerCount(const RecordedRequest &request, const QByteArray &name) {
    int n = 0;
    for (const auto &header : request.headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            ++n;
    return n;
}

int countLines(const QStringList &lines, const QString &part) {
    int n = 0;
    for (const QString &line : lines)
        if (line.contains(part))
            ++n;
    return n;
}

int postsTo(const FakeServer &server, const QByteArray &path) {
    int n = 0;
    for (const RecordedRequest &request : server.requests())
        if (request.method == "POST" && request.path == path)
            ++n;
    return n;
}

// A reply body of `n` bytes, sent in the chunked framing: no length is announced up front.
QByteArray chunked(qsizetype n) {
    QByteArray out;
    const QByteArray chunk(64 * 1024, 'x');
    for (qsizetype sent = 0; sent < n; sent += chunk.size()) {
        const qsizetype size = std::min(chunk.size(), n - sent);
        out += QByteArray::number(size, 16) + "\r\n" + chunk.left(size) + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Arrays nested `levels` deep, inside an accepted reply.
QByteArray deeplyNested(int levels) {
    return R"({"status":"success","data":)" + QByteArray(levels, '[') + QByteArray(levels, ']') + "}";
}

// A reply that would take seconds: one byte of a 300-byte body every 10 s (10 ms in tests).
ScriptedReply trickling() {
    return ScriptedReply::json(R"({"status":"success","data":")" + QByteArray(260, 'x') + "\"}")
        .trickled(std::chrono::seconds(10));
}

// Files written by this process may grow no larger than `bytes` while it lives; a write past it
// fails short instead of raising SIGXFSZ.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    rlimit previous{};
};

// ---- which operations raise

// Whether an operation's type says that it raises.
template <typename R> constexpr bool marksRaising = false;
template <typename T> constexpr bool marksRaising<Raising<T>> = true;

// One call of an operation: what its type says, and the call itself.
struct MarkedCall {
    bool marked = false;
    QCoro::Task<> (*call)(ApiServices *) = nullptr;
};

template <auto Start> QCoro::Task<> awaitCall(ApiServices *api) {
    co_await Start(api);
}
template <auto Start> MarkedCall marked() {
    return {marksRaising<decltype(Start(static_cast<ApiServices *>(nullptr)))>, &awaitCall<Start>};
}

QString uploadUrl() {
    return ApiServices::url(api::ops::createTicket);
}

const std::map<QString, MarkedCall> &markedCalls() {
    static const std::map<QString, MarkedCall> table{
        {"login", marked<[](ApiServices *a) { return a->login("pw", "ada@example.org"); }>()},
        {"doBasicThings", marked<[](ApiServices *a) { return a->doBasicThings("tok"); }>()},
        {"forgotPassword", marked<[](ApiServices *a) { return a->forgotPassword("ada@example.org"); }>()},
        {"forgotPasswordOTPverify",
         marked<[](ApiServices *a) { return a->forgotPasswordOTPverify("ada@example.org", "1234"); }>()},
        {"resetPasswordRequest",
         marked<[](ApiServices *a) { return a->resetPasswordRequest("ada@example.org", "pw2"); }>()},
        {"createAccount", marked<[](ApiServices *a) { return a->createAccount(CreateAccountModel{}); }>()},
        {"getBasicInfo", marked<[](ApiServices *a) { return a->getBasicInfo(); }>()},
        {"getAllSpec", marked<[](ApiServices *a) { return a->getAllSpec(); }>()},
        {"updateBasicInfo",
         marked<[](ApiServices *a) { return a->updateBasicInfo(std::nullopt, SaveUserInfo{}); }>()},
        {"updatePassword", marked<[](ApiServices *a) { return a->updatePassword("a", "b", "b"); }>()},
        {"changeAsReadNotes", marked<[](ApiServices *a) { return a->changeAsReadNotes("55"); }>()},
        {"deleteSOUPNotes", marked<[](ApiServices *a) { return a->deleteSOUPNotes("55"); }>()},
        {"addUnknownPerson", marked<[](ApiServices *a) { return a->addUnknownPerson("Record"); }>()},
        {"getPatientList", marked<[](ApiServices *a) { return a->getPatientList("Ann"); }>()},
        {"getSoapNote", marked<[](ApiServices *a) { return a->getSoapNote("55"); }>()},
        {"getIssueCate", marked<[](ApiServices *a) { return a->getIssueCate(); }>()},
        {"createTicket",
         marked<[](ApiServices *a) { return a->createTicket("Bug", "High", "d", std::nullopt); }>()},
        {"getTicketChat", marked<[](ApiServices *a) { return a->getTicketChat(3); }>()},
        {"createTicketUpload", marked<[](ApiServices *) {
             return HttpServices::createTicketUpload({{"a", "b"}}, {}, std::nullopt, uploadUrl());
         }>()},
        {"httpuploadProfileFormData", marked<[](ApiServices *) {
             return HttpServices::httpuploadProfileFormData({}, std::nullopt, SaveUserInfo{}, uploadUrl());
         }>()},
        // Reported in the result, never raised.
        {"getAppointments",
         marked<[](ApiServices *a) { return a->getAppointments(VisitFilter{}, std::nullopt); }>()},
        {"dropDownCounts", marked<[](ApiServices *a) { return a->dropDownCounts(std::nullopt); }>()},
        {"postAndUnpostInEHR", marked<[](ApiServices *a) { return a->postAndUnpostInEHR("55"); }>()},
        {"updateSoapNotes", marked<[](ApiServices *a) { return a->updateSoapNotes("55", "Plan", "p"); }>()},
        {"getMacrosList", marked<[](ApiServices *a) { return a->getMacrosList(); }>()},
        {"getTickets", marked<[](ApiServices *a) { return a->getTickets(); }>()},
        {"sendTicketReply", marked<[](ApiServices *a) { return a->sendTicketReply("hi", 3); }>()},
        {"sendFeedBack", marked<[](ApiServices *a) { return a->sendFeedBack("fine"); }>()},
        {"createDirectAppointment",
         marked<[](ApiServices *a) { return a->createDirectAppointment(DirectAppointment{}); }>()},
        {"getPatientTypes", marked<[](ApiServices *a) { return a->getPatientTypes(); }>()},
    };
    return table;
}

} // namespace

class TestRequestFrame : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;

    // The exchange, its message shown as the callers show it.
    ApiOutcome runOp(const Operation &operation, std::optional<Json> body = std::nullopt) {
        const auto result = settle(fx->apiServices().report(operation, std::move(body)));
        if (result.raised())
            qWarning("unexpected failure: %s", result.error->c_str());
        const ApiOutcome outcome = result.value.value_or(ApiOutcome{});
        outcome_messages::show(operation_tables::session(), outcome);
        return outcome;
    }

private Q_SLOTS:
    void initTestCase() { fx = std::make_unique<ServiceFixture>(); }
    void cleanupTestCase() { fx.reset(); }
    void init() {
        fx->resetSession();
        fx->api.setDefaultReply(ScriptedReply::json(R"({"status":"success","data":[]})"));
    }

    // ---- which operations raise

    // A transport failure reaches the caller exactly where the operation's type says it raises:
    // only the uploads' own requests still do.
    void transportFailureRaisesWhereTheTypeSaysSo_data() {
        QTest::addColumn<QString>("operation");
        for (const auto &[name, call] : markedCalls())
            QTest::newRow(qPrintable(name)) << name;
    }
    void transportFailureRaisesWhereTheTypeSaysSo() {
        QFETCH(QString, operation);
        const MarkedCall &call = markedCalls().at(operation);
        fx->local().jwt = QStringLiteral("tok-123.abc");
        fx->local().isOnline = true;
        fx->api.setDefaultReply(ScriptedReply::broken());
        const auto result = settle(call.call(&fx->apiServices()));
        QVERIFY(!fx->api.requests().isEmpty());
        QCOMPARE(result.raised(), call.marked);
    }

    // No operation puts anything on screen: a refusal with words, a reply too large to take and
    // the accepted password change's banner all come back for the caller to show.
    void operationsLeaveShowingToTheirCaller_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("reply");
        for (const auto &[name, call] : markedCalls()) {
            QTest::addRow("%s, refused", qPrintable(name)) << name << "refused";
            QTest::addRow("%s, too large", qPrintable(name)) << name << "too large";
            QTest::addRow("%s, accepted", qPrintable(name)) << name << "accepted";
        }
    }
    void operationsLeaveShowingToTheirCaller() {
        QFETCH(QString, operation);
        QFETCH(QString, reply);
        fx->freshContext();
        fx->local().jwt = QStringLiteral("tok-123.abc");
        fx->local().isOnline = true;
        if (reply == QLatin1String("refused"))
            fx->api.setDefaultReply(ScriptedReply::json(R"({"status":"error","message":"Refused here"})"));
        else if (reply == QLatin1String("too large"))
            fx->api.setDefaultReply(ScriptedReply::json(R"({"status":"success","data":[)")
                                        .withHeader("Content-Length", QByteArray::number(50'000'000)));
        else
            fx->api.setDefaultReply(
                ScriptedReply::json(R"({"status":"success","message":"Changed","data":[]})"));
        settle(markedCalls().at(operation).call(&fx->apiServices()));
        QVERIFY(!fx->api.requests().isEmpty());
        QCOMPARE(fx->snackCount(), 0);
        QCOMPARE(fx->bannerTexts(), QStringList());
    }

    // ---- addresses

    void urls_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("query form")
            << "joined"
            << QByteArray("/KelvoraAiNotes/api/?actionVal=getAudioSoapNote&moduleVal=DictavoNotes");
        QTest::newRow("macro list: two slashes")
            << "slash"
            << QByteArray("/KelvoraAiNotes/api//?actionVal=getAllMacroDetails&moduleVal=DictavoNotes");
        QTest::newRow("scribe list: two slashes")
            << "getScribeList"
            << QByteArray("/KelvoraAiNotes/api//?actionVal=getScribeDetails&moduleVal=DictavoNotes");
        QTest::newRow("sign-in module")
            << "login" << QByteArray("/KelvoraAiNotes/api/?actionVal=chkUserWebLogin&moduleVal=DictavoUser");
    }
    void urls() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, target);
        QCOMPARE(ApiServices::url(op(operation)), fx->api.origin() + QString::fromLatin1(target));
        runOp(op(operation));
        QCOMPARE(fx->api.requests().size(), 1);
        QCOMPARE(fx->api.lastRequest().target, target);
    }

    // ---- trust

    // A clinic's own authority named by SSL_CERT_FILE or SSL_CERT_DIR is trusted beside the
    // system's store, which alone does not know it; anything else named adds nothing, and a
    // server the authorities do not vouch for is refused whatever is named.
    void namedAuthoritiesAreTrustedBesideTheSystemStore_data() {
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("the system store alone") << "" << false;
        QTest::newRow("SSL_CERT_FILE") << "file" << true;
        QTest::newRow("SSL_CERT_DIR, second folder") << "folder" << true;
        QTest::newRow("a file that holds no certificate") << "not a certificate" << false;
        QTest::newRow("the system's own bundle") << "system" << false;
    }
    void namedAuthoritiesAreTrustedBesideTheSystemStore() {
        QFETCH(QString, named);
        QFETCH(bool, trusted);
        QTemporaryDir dir;
        QVERIFY(dir.isValid() && QDir(dir.path()).mkdir(QStringLiteral("authorities")));
        const QString authority = dir.filePath(QStringLiteral("authorities/clinic.pem"));
        const QString other = dir.filePath(QStringLiteral("notes.txt"));
        for (const auto &[path, text] :
             {std::pair(authority, kClinicAuthority), std::pair(other, QByteArray("BP 120/80"))}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        }
        QByteArray certFile;
        QByteArray certDirs;
        if (named == QLatin1String("file"))
            certFile = authority.toLocal8Bit();
        if (named == QLatin1String("folder"))
            certDirs = dir.filePath(QStringLiteral("missing")).toLocal8Bit() + ':' +
                       dir.filePath(QStringLiteral("authorities")).toLocal8Bit();
        if (named == QLatin1String("not a certificate"))
            certFile = other.toLocal8Bit();
        if (named == QLatin1String("system")) { // what machines often set the variables to
            certFile = "/etc/ssl/certs/ca-certificates.crt";
            certDirs = "/etc/ssl/certs";
        }
        const QList<QSslCertificate> read = trusted_authorities::named(certFile, certDirs);
        if (named == QLatin1String("system")) // not read again: start-up would pay for it
            QVERIFY(read.isEmpty());
        const QList<QSslCertificate> extra = trusted_authorities::beyondSystemStore(read);
        QCOMPARE(extra.size(), trusted ? 1 : 0);
        const QSslConfiguration client =
            trusted_authorities::withExtra(QSslConfiguration::defaultConfiguration(), extra);
        if (trusted) // the system's store stays whole
            QCOMPARE(client.caCertificates().size(), QSslConfiguration::systemCaCertificates().size() + 1);
        QCOMPARE(client.peerVerifyMode(), QSslConfiguration::defaultConfiguration().peerVerifyMode());

        // A server on 127.0.0.1 with a certificate the clinic's authority signed.
        QSslServer server;
        QSslConfiguration serverSide = QSslConfiguration::defaultConfiguration();
        serverSide.setLocalCertificate(QSslCertificate(kServerCertificate, QSsl::Pem));
        serverSide.setPrivateKey(QSslKey(kServerKey, QSsl::Ec, QSsl::Pem));
        server.setSslConfiguration(serverSide);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&server] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                const auto answer = [socket] {
                    const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
                    socket->setProperty("head", head);
                    if (!head.contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    socket->disconnectFromHost();
                };
                connect(socket, &QTcpSocket::readyRead, socket, answer);
                answer();
            }
        });
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort())));
        request.setSslConfiguration(client);
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(reply->error(), trusted ? QNetworkReply::NoError : QNetworkReply::SslHandshakeFailedError);
        if (trusted)
            QCOMPARE(reply->readAll(), QByteArray("ok"));
    }

    // ---- header forms

    void headerForms_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QByteArray>("authName"); // exact case; empty = no Authorization at all
        QTest::addColumn<QByteArray>("authValue");
        QTest::addColumn<bool>("visitAgent");
        QTest::newRow("joined") << "joined" << true << QByteArray("Authorization") << "Bearer" + kToken
                                << false;
        QTest::newRow("visit list") << "visitList" << true << QByteArray("authorization") << "Bearer" + kToken
                                    << true;
        QTest::newRow("spaced") << "spaced" << true << QByteArray("Authorization") << "Bearer " + kToken
                                << false;
        QTest::newRow("none") << "none" << true << QByteArray() << QByteArray() << false;
        QTest::newRow("joined without a token") << "joined" << false << QByteArray() << QByteArray() << false;
        QTest::newRow("GET, joined") << "plainGet" << true << QByteArray("Authorization") << "Bearer" + kToken
                                     << false;
    }
    void headerForms() {
        QFETCH(QString, operation);
        QFETCH(bool, withToken);
        QFETCH(QByteArray, authName);
        QFETCH(QByteArray, authValue);
        QFETCH(bool, visitAgent);
        if (withToken)
            fx->local().jwt = QString::fromLatin1(kToken);
        runOp(op(operation));
        QCOMPARE(fx->api.requests().size(), 1);
        const RecordedRequest &request = fx->api.lastRequest();
        if (authName.isEmpty()) {
            QCOMPARE(headerCount(request, "authorization"), 0);
        } else {
            QCOMPARE(headerCount(request, "authorization"), 1);
            QCOMPARE(exactHeaders(request, authName), QList<QByteArray>{authValue});
        }
        // One user agent: the visit list's own, or the client's default.
        QCOMPARE(headerCount(request, "user-agent"), 1);
        if (visitAgent) {
            QCOMPARE(exactHeaders(request, "user-agent"), QList<QByteArray>{"Dazederaro_Zediz"});
        } else {
            QVERIFY(!request.header("user-agent").isEmpty());
            QVERIFY(request.header("user-agent") != "Dazederaro_Zediz");
        }
    }

    // ---- methods and bodies

    void bodies_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("bodyJson"); // empty: no body; "=" prefix: a ready JSON text
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("contentType"); // null: none declared
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("POST without body")
            << "joined" << QByteArray() << QByteArray("POST") << QByteArray() << QByteArray();
        QTest::newRow("POST declaring JSON, no body") << "declaredPost" << QByteArray() << QByteArray("POST")
                                                      << QByteArray("application/json") << QByteArray();
        QTest::newRow("GET declaring JSON") << "declaredGet" << QByteArray() << QByteArray("GET")
                                            << QByteArray("application/json") << QByteArray();
        QTest::newRow("plain GET") << "plainGet" << QByteArray() << QByteArray("GET") << QByteArray()
                                   << QByteArray();
        QTest::newRow("object keeps key order and 2.0")
            << "joined" << QByteArray(R"({"b":1,"a":2.0,"c":"x"})") << QByteArray("POST")
            << QByteArray("application/json") << QByteArray(R"({"b":1,"a":2.0,"c":"x"})");
        QTest::newRow("list") << "joined" << QByteArray("[1,\"two\"]") << QByteArray("POST")
                              << QByteArray("application/json") << QByteArray("[1,\"two\"]");
        QTest::newRow("ready JSON text goes as it is")
            << "joined" << QByteArray(R"(={"schedule":{"Monday":{}}})") << QByteArray("POST")
            << QByteArray("application/json") << QByteArray(R"({"schedule":{"Monday":{}}})");
    }
    void bodies() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, bodyJson);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, sent);
        std::optional<Json> body;
        if (bodyJson.startsWith('='))
            body = Json(bodyJson.mid(1).toStdString());
        else if (!bodyJson.isEmpty())
            body = Json::parse(bodyJson.toStdString());
        runOp(op(operation), body);
        QCOMPARE(fx->api.requests().size(), 1);
        const RecordedRequest &request = fx->api.lastRequest();
        QCOMPARE(request.method, method);
        QCOMPARE(request.header("content-type"), contentType);
        QCOMPARE(request.body, sent);
    }

    // ---- judgement and messages

    void judgement_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("withContext");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<QString>("banner");
        const QByteArray json = "application/json";
        QTest::newRow("success") << "joined" << 200 << json
                                 << QByteArray(R"({"status":"success","data":[1]})") << true
                                 << int(ApiOutcome::Accepted) << QString() << QString();
        QTest::newRow("refused with message")
            << "joined" << 200 << json << QByteArray(R"({"status":"error","message":"Nope"})") << true
            << int(ApiOutcome::Refused) << "Nope" << QString();
        QTest::newRow("refused, fallback")
            << "joined" << 200 << json << QByteArray(R"({"status":"error"})") << true
            << int(ApiOutcome::Refused) << "Something Went Wrong !" << QString();
        QTest::newRow("refused, null message, fallback")
            << "joined" << 200 << json << QByteArray(R"({"status":"error","message":null})") << true
            << int(ApiOutcome::Refused) << "Something Went Wrong !" << QString();
        QTest::newRow("refused, no fallback")
            << "withoutFallback" << 200 << json << QByteArray(R"({"status":"error"})") << true
            << int(ApiOutcome::Refused) << QString() << QString();
        QTest::newRow("refused, banner fallback")
            << "bannerFallback" << 200 << json << QByteArray(R"({"status":"fail"})") << true
            << int(ApiOutcome::Refused) << QString() << "Something Went Wrong !";
        QTest::newRow("refused, banner message")
            << "bannerWithout" << 200 << json << QByteArray(R"({"status":"fail","message":"Saved?"})") << true
            << int(ApiOutcome::Refused) << QString() << "Saved?";
        QTest::newRow("status missing is refused")
            << "joined" << 200 << json << QByteArray(R"({"message":"Who?"})") << true
            << int(ApiOutcome::Refused) << "Who?" << QString();
        QTest::newRow("\"success\" must be exact")
            << "joined" << 200 << json << QByteArray(R"({"status":"Success","message":"m"})") << true
            << int(ApiOutcome::Refused) << "m" << QString();
        QTest::newRow("message not text is unreadable")
            << "joined" << 200 << json << QByteArray(R"({"status":"error","message":5})") << true
            << int(ApiOutcome::Unreadable) << QString() << QString();
        QTest::newRow("HTML 200 is unreadable")
            << "joined" << 200 << QByteArray("text/html; charset=UTF-8")
            << QByteArray(R"(<html><body>{"status":"success"}</body></html>)") << true
            << int(ApiOutcome::Unreadable) << QString() << QString();
        QTest::newRow("JSON type, broken JSON")
            << "joined" << 200 << json << QByteArray(R"({"status":)") << true << int(ApiOutcome::Unreadable)
            << QString() << QString();
        QTest::newRow("a list is not a reply")
            << "joined" << 200 << json << QByteArray(R"([{"status":"success"}])") << true
            << int(ApiOutcome::Unreadable) << QString() << QString();
        QTest::newRow("+json type is JSON") << "joined" << 200 << QByteArray("application/problem+json")
                                            << QByteArray(R"({"status":"success"})") << true
                                            << int(ApiOutcome::Accepted) << QString() << QString();
        QTest::newRow("status-only without status")
            << "statusOnly" << 200 << json << QByteArray(R"({"data":{}})") << true
            << int(ApiOutcome::Accepted) << QString() << QString();
        QTest::newRow("status-only takes a failed status that says nothing")
            << "statusOnly" << 200 << json << QByteArray(R"({"status":"error","data":{}})") << true
            << int(ApiOutcome::Accepted) << QString() << QString();
        QTest::newRow("status-only refuses a failed status with a message")
            << "statusOnly" << 200 << json << QByteArray(R"({"status":"error","message":"No","data":{}})")
            << true << int(ApiOutcome::Refused) << QString() << QString();
        QTest::newRow("status-only: JSON served as HTML is taken")
            << "statusOnly" << 200 << QByteArray("text/html") << QByteArray(R"({"status":"success"})") << true
            << int(ApiOutcome::Accepted) << QString() << QString();
        QTest::newRow("status-only: a refusal served as HTML is a refusal")
            << "statusOnly" << 200 << QByteArray("text/html")
            << QByteArray(R"({"status":"error","message":"m"})") << true << int(ApiOutcome::Refused)
            << QString() << QString();
        QTest::newRow("201 is accepted")
            << "joined" << 201 << json << QByteArray(R"({"status":"success","message":"made"})") << true
            << int(ApiOutcome::Accepted) << QString() << QString();
        QTest::newRow("status-only 201")
            << "statusOnly" << 201 << json << QByteArray(R"({"status":"success","message":"x"})") << true
            << int(ApiOutcome::Accepted) << QString() << QString();
        QTest::newRow("status-only: false with a message is a refusal")
            << "statusOnly" << 200 << json << QByteArray(R"({"status":false,"message":"m","data":{}})")
            << true << int(ApiOutcome::Refused) << QString() << QString();
        QTest::newRow("status-only: a number with a message is a refusal")
            << "statusOnly" << 200 << json << QByteArray(R"({"status":1,"message":"m","data":{}})") << true
            << int(ApiOutcome::Refused) << QString() << QString();
        QTest::newRow("status-only: null with a message is a refusal")
            << "statusOnly" << 200 << json << QByteArray(R"({"status":null,"message":"m","data":{}})") << true
            << int(ApiOutcome::Refused) << QString() << QString();
        QTest::newRow("true is not \"success\"")
            << "joined" << 200 << json << QByteArray(R"({"status":true,"message":"m"})") << true
            << int(ApiOutcome::Refused) << "m" << QString();
        QTest::newRow("redirect is a failure")
            << "joined" << 302 << json << QByteArray(R"({"status":"success"})") << true
            << int(ApiOutcome::Failed) << QString() << QString();
        QTest::newRow("500 with a message shows nothing")
            << "joined" << 500 << json << QByteArray(R"({"status":"error","message":"Server down"})") << true
            << int(ApiOutcome::Failed) << QString() << QString();
        QTest::newRow("no context, nothing shown")
            << "joined" << 200 << json << QByteArray(R"({"status":"error","message":"Nope"})") << false
            << int(ApiOutcome::Refused) << QString() << QString();
        QTest::newRow("no context, no fallback shown")
            << "joined" << 200 << json << QByteArray(R"({"status":"error"})") << false
            << int(ApiOutcome::Refused) << QString() << QString();
    }
    void judgement() {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, reply);
        QFETCH(bool, withContext);
        QFETCH(int, kind);
        QFETCH(QString, snack);
        QFETCH(QString, banner);
        fx->freshContext();
        // Without a recorded context the screen is still there, and must stay untouched.
        if (!withContext)
            fx->local().currentContext = nullptr;
        ScriptedReply scripted = ScriptedReply::json(reply, status);
        scripted.contentType = type;
        fx->api.setDefaultReply(scripted);
        const ApiOutcome outcome = runOp(op(operation));
        QCOMPARE(int(outcome.kind), kind);
        if (kind == ApiOutcome::Accepted)
            QCOMPARE(outcome.body, Json::parse(reply.toStdString()));
        QCOMPARE(fx->snackText(), snack);
        QCOMPARE(fx->snackCount(), snack.isEmpty() ? 0 : 1);
        QCOMPARE(fx->bannerTexts(), banner.isEmpty() ? QStringList() : QStringList{banner});
    }

    // A refusal for a screen that has gone since it was recorded is shown on the main window.
    void messageForAGoneScreenGoesToTheWindow() {
        MainWindow window;
        MessageRecorder messages(&window);
        auto *screen = new QWidget(&window);
        fx->local().currentContext = screen;
        delete screen;
        fx->api.setDefaultReply(ScriptedReply::json(R"({"status":"error","message":"Session over"})"));
        const ApiOutcome outcome = runOp(probe_ops::joined);
        QCOMPARE(int(outcome.kind), int(ApiOutcome::Refused));
        QCOMPARE(messages.snacks, QStringList{QStringLiteral("Session over")});
        fx->local().currentContext = nullptr;
    }

    void payloadKeys() {
        fx->api.setDefaultReply(ScriptedReply::json(R"({"status":"success","SOAP":{"s":"note"},"data":1})"));
        const auto note = settle(fx->apiServices().report(probe_ops::joined, std::nullopt, "SOAP"));
        QVERIFY(note.value);
        QCOMPARE(note.value->payload, Json::parse(R"({"s":"note"})"));
        const ApiOutcome plain = runOp(probe_ops::joined);
        QCOMPARE(plain.payload, Json(1));
        fx->api.setDefaultReply(ScriptedReply::json(R"({"status":"success"})"));
        QVERIFY(runOp(probe_ops::joined).payload.is_null());
    }

    void rowsAndRepair() {
        QCOMPARE(ApiServices::repairApostrophes(Json::parse("{\"n\":\"O&#039;Brien &#039;x&#039;\"}")),
                 Json::parse("{\"n\":\"O\'Brien \'x\'\"}"));
        bool threw = false;
        try {
            ApiServices::firstRow(Json::array());
        } catch (const ReadError &) {
            threw = true;
        }
        QVERIFY(threw);
    }

    // ---- transport failures and the retry

    void transportFailure_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("POST") << "joined";
        QTest::newRow("GET") << "plainGet";
    }
    void transportFailure() {
        QFETCH(QString, operation);
        fx->freshContext();
        fx->api.setDefaultReply(ScriptedReply::json(R"({"status":"error","message":"Server down"})", 500));
        const auto result = settle(fx->apiServices().report(op(operation)));
        QVERIFY(!result.raised());
        QCOMPARE(int(result.value->kind), int(ApiOutcome::Failed));
        QVERIFY(!result.value->message);
        QCOMPARE(countLines(fx->logLines(), op(operation).name + QStringLiteral(" got this error =>")), 1);
        // Answered with a status: sent once, and the body's message never shown.
        QCOMPARE(fx->api.requests().size(), 1);
        QCOMPARE(fx->snackCount(), 0);
    }

    void postAnswered500IsSentOnce() {
        fx->api.setDefaultReply(ScriptedReply::withStatus(500));
        const QString url = ApiServices::url(probe_ops::joined);
        const auto result = settle(fx->dio().postMethod(url, Json::object()));
        QVERIFY(result.transport);
        QCOMPARE(result.status, 500);
        QCOMPARE(fx->api.requests().size(), 1);
        // The failure is logged under the frame's label, with the URL, and printed.
        const QStringList lines = fx->logLines();
        QCOMPARE(countLines(lines, QStringLiteral("Error on this URL => => ") + url), 1);
        // Once as the failure's message in the log, once printed.
        QCOMPARE(countLines(lines, QStringLiteral("dev log => HTTP status 500")), 2);
    }

    void brokenAfterSendingIsNotResent_data() {
        QTest::addColumn<int>("failure");
        QTest::addColumn<bool>("warmConnection");
        QTest::addColumn<bool>("withBody");
        using F = ScriptedReply::Failure;
        QTest::newRow("closed mid-body") << int(F::CloseMidBody) << false << true;
        QTest::newRow("closed before any reply byte") << int(F::CloseWithoutAnswer) << false << true;
        QTest::newRow("closed before any reply byte, kept-alive connection")
            << int(F::CloseWithoutAnswer) << true << true;
        QTest::newRow("closed before any reply byte, no body") << int(F::CloseWithoutAnswer) << true << false;
    }
    void brokenAfterSendingIsNotResent() {
        QFETCH(int, failure);
        QFETCH(bool, warmConnection);
        QFETCH(bool, withBody);
        DioServices &dio = fx->dio();
        fx->api.setRule("/warm", ScriptedReply::json("{}"));
        fx->api.setDefaultReply(ScriptedReply::broken(ScriptedReply::Failure(failure)));
        if (warmConnection)
            QVERIFY(!settle(dio.getMethod(fx->api.url("/warm").toString())).raised());
        const QString url = ApiServices::url(probe_ops::joined);
        const auto result = settle(
            dio.postMethod(url, withBody ? std::optional<Json>(Json::parse(R"({"a":1})")) : std::nullopt));
        QVERIFY(result.raised());
        QVERIFY(result.reachedServer);
        QCOMPARE(postsTo(fx->api, "/KelvoraAiNotes/api/"), 1);
        QCOMPARE(countLines(fx->logLines(), QStringLiteral("Error on this URL => ")), 1);
    }

    void getIsStillResentByTheStack() {
        // The contrast to the case above: a GET may be repeated, and the stack does so.
        int gets = 0;
        fx->api.setHandler([&gets](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.method != "GET")
                return std::nullopt;
            if (++gets == 1)
                return ScriptedReply::broken(ScriptedReply::Failure::CloseWithoutAnswer);
            return ScriptedReply::json(R"({"status":"success"})");
        });
        const ApiOutcome outcome = runOp(probe_ops::plainGet);
        QCOMPARE(int(outcome.kind), int(ApiOutcome::Accepted));
        QCOMPARE(gets, 2);
    }

    void refusedConnectionIsTriedTwice() {
        const quint16 port = refusedPort();
        const QString url =
            QStringLiteral("http://127.0.0.1:%1/KelvoraAiNotes/api/?actionVal=x&moduleVal=y").arg(port);
        // The server appears once the first attempt has failed: only a second attempt can find it.
        std::unique_ptr<FakeServer> late;
        ServiceFixture::setLogListener([&late, port](const QString &line) {
            if (!late && line.contains(QStringLiteral("Error on this URL => "))) {
                late = std::make_unique<FakeServer>(port);
                late->setDefaultReply(ScriptedReply::json(R"({"status":"success"})"));
            }
        });
        const auto result = settle(fx->dio().postMethod(url, Json::parse(R"({"k":"v"})")));
        ServiceFixture::setLogListener({});
        QVERIFY(!result.raised());
        QCOMPARE(result.value->status, 200);
        QVERIFY(late);
        QCOMPARE(late->requests().size(), 1);
        QCOMPARE(late->lastRequest().body, QByteArray(R"({"k":"v"})"));
    }

    void refusedTwiceRaises() {
        const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort());
        const auto result = settle(fx->dio().postMethod(url));
        QVERIFY(result.transport);
        QVERIFY(!result.reachedServer);
        QCOMPARE(result.status, 0);
        QCOMPARE(countLines(fx->logLines(), QStringLiteral("Error on this URL => => ") + url), 1);
    }

    void multipartFormIsSentOnce_data() {
        QTest::addColumn<bool>("breaks");
        QTest::newRow("answered") << false;
        QTest::newRow("connection closes before the reply") << true;
    }
    void multipartFormIsSentOnce() {
        QFETCH(bool, breaks);
        if (breaks)
            fx->api.setDefaultReply(ScriptedReply::broken(ScriptedReply::Failure::CloseWithoutAnswer));
        MultipartBody form;
        form.addField(QStringLiteral("conv_id"), QStringLiteral("77"));
        const auto result = settle(
            fx->dio().postMultipart(fx->api.url("/KelvoraAiNotes/chat.php/").toString(), std::move(form)));
        QCOMPARE(result.raised(), breaks);
        QCOMPARE(fx->api.requests().size(), 1);
        const auto parts = parseMultipart(fx->api.lastRequest());
        QVERIFY(parts);
        QCOMPARE(parts->size(), 1);
        QCOMPARE(parts->first().data, QByteArray("77"));
        // No retry of our own either.
        QCOMPARE(countLines(fx->logLines(), QStringLiteral("Error on this URL")), 0);
    }

    // A streamed reply stops while its feed is full, nothing more is read from it meanwhile, and it
    // goes on once the feed's reader has taken the bytes: all of it arrives, in order.
    void aStreamedReplyWaitsForItsReader() {
        QByteArray body(3 * DioServices::feedBound, Qt::Uninitialized);
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char('a' + (i * 7 + i / 4096) % 26);
        fx->api.setDefaultReply(ScriptedReply::text(body));
        auto feed = std::make_shared<ByteFeed>();
        RequestOptions options;
        options.feed = feed;
        options.limits.maxReplyBytes = 2 * body.size();
        QCoro::Task<ApiReply> asking = fx->dio().getMethod(fx->api.url("/long").toString(), options);
        QTRY_VERIFY(!feed->hasRoom());
        QVERIFY(!asking.isReady());
        QVERIFY(feed->received() < body.size());
        QFuture<QByteArray> reading = QtConcurrent::run([feed] {
            QByteArray out;
            for (QByteArray piece; feed->next(piece);)
                out += piece;
            return out;
        });
        QTRY_VERIFY_WITH_TIMEOUT(asking.isReady(), 60000);
        const ApiReply reply = QCoro::waitFor(std::move(asking));
        feed->finish();
        QCOMPARE(reply.status, 200);
        QTRY_VERIFY(reading.isFinished());
        QCOMPARE(reading.result(), body);
    }

    void getIsNotRetried() {
        const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort());
        const auto result = settle(fx->dio().getMethod(url));
        QVERIFY(result.transport);
        QCOMPARE(countLines(fx->logLines(), QStringLiteral("Error on this URL => ")), 0);
    }

    // ---- downloads

    void downloadNaming_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("given name") << "pdf_header"
                                    << "pdf_header.jpeg";
        QTest::newRow("no name") << QString() << "profile_kelvora.jpeg";
        QTest::newRow("a path is reduced to its name") << "../../evil"
                                                       << "evil.jpeg";
    }
    void downloadNaming() {
        QFETCH(QString, name);
        QFETCH(QString, file);
        const QString folder = StorageServices::getTempPath();
        QVERIFY2(folder.startsWith(fx->folder()), qPrintable(folder));
        const QString expected = QDir(folder).filePath(file);
        {
            QFile old(expected);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older, longer picture that must not survive");
        }
        ScriptedReply picture = ScriptedReply::text("PNGDATA");
        picture.contentType = "image/png";
        fx->api.setRule("/logo.png", picture);
        const std::optional<QString> given = name.isNull() ? std::nullopt : std::optional<QString>(name);
        const auto result = settle(fx->dio().downloadFile(fx->api.url("/logo.png").toString(), given));
        QVERIFY(!result.raised());
        QCOMPARE(*result.value, expected);
        QFile got(expected);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), QByteArray("PNGDATA"));
        QCOMPARE(countLines(fx->logLines(), expected), 1);
    }

    void downloadFailureRaises() {
        fx->api.setRule("/missing.png", ScriptedReply::withStatus(404));
        const auto result = settle(
            fx->dio().downloadFile(fx->api.url("/missing.png").toString(), QStringLiteral("pdf_footer")));
        QVERIFY(result.transport);
        QCOMPARE(result.status, 404);
    }

    // ---- limits every request keeps

    // A redirect could carry the token anywhere: no request follows one, and a 3xx is a failure.
    void noRequestFollowsARedirect_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("status");
        for (const int status : {301, 302, 303, 307, 308}) {
            QTest::addRow("GET, %d", status) << "get" << status;
            QTest::addRow("POST, %d", status) << "post" << status;
            QTest::addRow("download, %d", status) << "download" << status;
        }
    }
    void noRequestFollowsARedirect() {
        QFETCH(QString, request);
        QFETCH(int, status);
        FakeServer elsewhere;
        elsewhere.setDefaultReply(ScriptedReply::json(R"({"status":"success"})"));
        fx->local().jwt = QString::fromLatin1(kToken);
        fx->api.setDefaultReply(ScriptedReply::redirect(status, elsewhere.url("/taken").toEncoded()));
        if (request == QLatin1String("download")) {
            const auto result =
                settle(fx->dio().downloadFile(fx->api.url("/logo.png").toString(), QStringLiteral("moved")));
            QVERIFY(result.transport);
            QCOMPARE(result.status, status);
            QVERIFY(!QFile::exists(QDir(StorageServices::getTempPath()).filePath("moved.jpeg")));
        } else {
            const ApiOutcome outcome =
                runOp(request == QLatin1String("get") ? probe_ops::plainGet : probe_ops::joined);
            QCOMPARE(int(outcome.kind), int(ApiOutcome::Failed));
        }
        QCOMPARE(fx->api.requests().size(), 1);
        QCOMPARE(elsewhere.requests().size(), 0);
    }

    // A reply that trickles never stalls long enough for the transfer time-out; the deadline ends it.
    void aTricklingReplyEndsAtTheDeadline_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("POST") << "joined";
        QTest::newRow("GET") << "plainGet";
    }
    void aTricklingReplyEndsAtTheDeadline() {
        QFETCH(QString, operation);
        const NoDeadlineFloor floor;
        fx->api.setDefaultReply(trickling());
        QElapsedTimer clock;
        clock.start();
        const auto result = settle(fx->apiServices().report(op(operation)));
        // The whole reply would need 3 s here; the deadline is 60 ms.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!result.raised());
        QCOMPARE(int(result.value->kind), int(ApiOutcome::Failed));
        QVERIFY(fx->logText().contains(QStringLiteral("no whole reply within 60 s")));
        // Past the deadline the server may have acted: a POST is not sent again.
        QCOMPARE(fx->api.requests().size(), 1);
    }

    void aReplyAboveItsCapIsRefused_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<qint64>("size");
        QTest::newRow("announced length above 16 MB") << "joined" << true << qint64(50'000'000);
        QTest::newRow("counted while it arrives") << "joined" << false << qint64(17 * 1024 * 1024);
        QTest::newRow("GET, counted while it arrives") << "plainGet" << false << qint64(17 * 1024 * 1024);
        QTest::newRow("the operation's own cap") << "smallCap" << false << qint64(2048);
    }
    void aReplyAboveItsCapIsRefused() {
        QFETCH(QString, operation);
        QFETCH(bool, announced);
        QFETCH(qint64, size);
        // Real time here, so that the snack bar stays up until it is looked at on a busy machine.
        const double scaleBefore = delays::scale();
        delays::setScale(1.0);
        const auto restore = qScopeGuard([scaleBefore] { delays::setScale(scaleBefore); });
        fx->freshContext();
        // An announced length is refused on the headers alone: the body never comes here.
        fx->api.setDefaultReply(
            announced ? ScriptedReply::json(R"({"status":"success","data":[)")
                            .withHeader("Content-Length", QByteArray::number(size))
                      : ScriptedReply::json(chunked(size)).withHeader("Transfer-Encoding", "chunked"));
        QElapsedTimer clock;
        clock.start();
        const auto result = settle(fx->apiServices().report(op(operation)));
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!result.raised());
        QCOMPARE(int(result.value->kind), int(ApiOutcome::Failed));
        QVERIFY(fx->logText().contains(QStringLiteral("the reply is larger than")));
        // The notice is the caller's to show: nothing is on screen until it does.
        QCOMPARE(fx->snackCount(), 0);
        QVERIFY(result.value->message);
        outcome_messages::show(operation_tables::session(), *result.value);
        QCOMPARE(fx->snackText(), transport::tooLargeMessage);
        QCOMPARE(fx->api.requests().size(), 1);
    }

    // Arrays nested 100,000 deep (about 200 KB) are an unreadable reply, not a stack overflow.
    void aDeeplyNestedReplyIsUnreadable_data() {
        QTest::addColumn<int>("levels");
        QTest::addColumn<int>("kind");
        QTest::newRow("100,000 levels") << 100000 << int(ApiOutcome::Unreadable);
        QTest::newRow("65 levels") << 65 << int(ApiOutcome::Unreadable);
        QTest::newRow("63 levels are read") << 63 << int(ApiOutcome::Accepted);
    }
    void aDeeplyNestedReplyIsUnreadable() {
        QFETCH(int, levels);
        QFETCH(int, kind);
        fx->api.setDefaultReply(ScriptedReply::json(deeplyNested(levels)));
        QCOMPARE(int(runOp(probe_ops::joined).kind), kind);
    }

    // Through the profile load such a reply was a crash at every start; now the stored profile stays.
    void aDeeplyNestedProfileKeepsTheStoredOne() {
        fx->local().jwt = QString::fromLatin1(kToken);
        fx->local().isOnline = true;
        fx->api.setDefaultReply(ScriptedReply::json(deeplyNested(100000)));
        const auto result = settle(fx->apiServices().getBasicInfo());
        QVERIFY(!result.raised());
        QCOMPARE(fx->local().userInfo.has_value(), fx->hive().getUserData().has_value());
        QVERIFY(fx->logText().contains(QStringLiteral("getBasicInfo got this error =>")));
    }

    void aDownloadAboveItsCapLeavesNoFile() {
        ScriptedReply picture = ScriptedReply::text(QByteArray(4096, 'p'));
        picture.contentType = "image/png";
        fx->api.setRule("/big.png", picture);
        const QString path = QDir(StorageServices::getTempPath()).filePath("big.jpeg");
        const auto result =
            settle(fx->dio().downloadFile(fx->api.url("/big.png").toString(), QStringLiteral("big"), 1024));
        QVERIFY(result.transport);
        QVERIFY(!QFile::exists(path));
        // The same picture under a cap it keeps arrives whole.
        const auto whole =
            settle(fx->dio().downloadFile(fx->api.url("/big.png").toString(), QStringLiteral("big")));
        QVERIFY(!whole.raised());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(4096, 'p'));
    }

    // A write that ends short (a full disk) is a failed download, never a truncated picture.
    void aDownloadThatCannotBeWrittenWholeFails() {
        ScriptedReply picture = ScriptedReply::text(QByteArray(1024 * 1024, 'p'));
        picture.contentType = "image/png";
        fx->api.setRule("/logo.png", picture);
        const QString path = QDir(StorageServices::getTempPath()).filePath("pdf_header.jpeg");
        Attempt<QString> result;
        {
            const FileSizeLimit limit(256 * 1024);
            result = settle(
                fx->dio().downloadFile(fx->api.url("/logo.png").toString(), QStringLiteral("pdf_header")));
        }
        QVERIFY(result.raised());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(StorageServices::getTempPath()).entryList({"pdf_header*"}, QDir::Files), QStringList());
    }
};

QTEST_MAIN(TestRequestFrame)
#include "tst_request_frame.moc"
