#include "base/common/delays.h"
#include "services/common/local_datas.h"
#include "services/common/network_connection_checker.h"
#include "services/server/origins.h"
#include "support/fake_server.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>
#include <stdexcept>

using test_support::FakeServer;
using test_support::RecordedRequest;
using test_support::ScriptedReply;
using namespace std::chrono_literals;

namespace {

// What the reconnect hooks saw, shared with the coroutine that plays the reload.
struct HookLog {
    QStringList events;
    int reloads = 0;
    int drains = 0;
    bool throwOnReload = false;
    std::chrono::milliseconds reloadTime{0};
};

QCoro::Task<> playReload(std::shared_ptr<HookLog> log) {
    ++log->reloads;
    log->events.append(QStringLiteral("reload-start"));
    co_await delays::wait(log->reloadTime);
    log->events.append(QStringLiteral("reload-end"));
    if (log->throwOnReload)
        throw std::runtime_error("reload failed");
}

void wire(NetworkConnectionChecker &checker, const std::shared_ptr<HookLog> &log) {
    checker.setReconnectReload([log]() { return playReload(log); });
    checker.setStartQueueDrain([log]() {
        ++log->drains;
        log->events.append(QStringLiteral("drain"));
    });
}

// A port on 127.0.0.1 that nobody listens on.
quint16 refusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Serves the status the test currently sets.
// Probes that count the site's answers: at the suite's speed a probe left without an answer for
// 100 ms counts as down, which a busy machine can cause by itself (500 ms did too, at a load of
// 28 on 8 cores). Here it takes 2 s, and a probe comes every 400 ms.
struct PatientProbes {
    double previous = delays::scale();
    PatientProbes() { delays::setScale(0.2); }
    ~PatientProbes() { delays::setScale(previous); }
};

struct SwitchableSite {
    FakeServer server;
    int status = 200;
    SwitchableSite() {
        server.setHandler([this](const RecordedRequest &) -> std::optional<ScriptedReply> {
            return ScriptedReply::withStatus(status);
        });
    }
};

} // namespace

class TestNetworkChecker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // Probe every 20 ms with a 100 ms limit: fast, yet roomy enough for a loopback round trip.
        delays::setScale(0.01);
        // Read once, on first use: the checker built without an address asks this one.
        mRefusedSitePort = refusedPort();
        qputenv("KLVR_SITE_ORIGIN", QStringLiteral("http://127.0.0.1:%1").arg(mRefusedSitePort).toUtf8());
    }

    void probeResult_data() {
        QTest::addColumn<int>("status"); // 0 = refused connection, -1 = reply cut short
        QTest::addColumn<bool>("online");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("500") << 500 << true;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("503") << 503 << false;
        QTest::newRow("204") << 204 << false;
        QTest::newRow("refused") << 0 << false;
        QTest::newRow("cut short") << -1 << false;
    }
    void probeResult() {
        QFETCH(int, status);
        QFETCH(bool, online);
        const PatientProbes patient;
        FakeServer server;
        if (status == -1)
            server.setRule("/",
                           ScriptedReply::broken(ScriptedReply::Failure::CloseMidBody).withHeader("X", "y"));
        else
            server.setRule("/", ScriptedReply::withStatus(status));
        const QUrl url =
            status == 0 ? QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort())) : server.url("/");

        LocalDatas session;
        session.isOnline = !online; // so that the probe has something to change
        NetworkConnectionChecker checker(url, &session);
        QSignalSpy stream(&checker, &NetworkConnectionChecker::stream);
        QVERIFY(!checker.lastPublished().has_value());
        QVERIFY(stream.wait(20000));
        QCOMPARE(stream.first().first().toBool(), online);
        QCOMPARE(session.isOnline, online);
        QCOMPARE(checker.lastPublished(), std::optional<bool>(online));
        if (status > 0) {
            QVERIFY(!server.requests().isEmpty());
            QCOMPARE(server.requests().first().method, QByteArray("GET"));
            QCOMPARE(server.requests().first().path, QByteArray("/"));
        }
    }

    // Start-up builds the checker before the session: until its port gives one, the probes
    // publish and update nothing; from then on they update the session the port gives.
    void defaultAddressIsTheSiteRoot() {
        LocalDatas *current = nullptr;
        NetworkConnectionChecker checker([&current] { return current; });
        QCOMPARE(checker.probeUrl(), QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(mRefusedSitePort)));
        QSignalSpy stream(&checker, &NetworkConnectionChecker::stream);
        QVERIFY(stream.wait(20000));
        QCOMPARE(stream.first().first().toBool(), false);
        LocalDatas registered;
        registered.isOnline = true;
        current = &registered;
        stream.clear();
        QVERIFY(stream.wait(20000));
        QCOMPARE(stream.first().first().toBool(), false);
        QVERIFY(!registered.isOnline);
    }

    void firstValueOnlyAfterAPeriod() {
        SwitchableSite site;
        LocalDatas session;
        QElapsedTimer clock;
        clock.start();
        NetworkConnectionChecker checker(site.server.url("/"), &session);
        QSignalSpy stream(&checker, &NetworkConnectionChecker::stream);
        QVERIFY(site.server.requests().isEmpty());
        QVERIFY(stream.wait(20000));
        // Coarse timers may fire up to 5 % early.
        QVERIFY(clock.elapsed() >= delays::ms(NetworkConnectionChecker::kPeriod) * 9 / 10);
    }

    void changesAreBroadcastOnlyOnChange() {
        const PatientProbes patient;
        SwitchableSite site;
        LocalDatas session;
        NetworkConnectionChecker checker(site.server.url("/"), &session);
        QSignalSpy stream(&checker, &NetworkConnectionChecker::stream);
        QSignalSpy changed(&checker, &NetworkConnectionChecker::onlineChanged);

        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 20000);
        const qsizetype afterUp = stream.size();
        QTRY_VERIFY_WITH_TIMEOUT(stream.size() >= afterUp + 3, 20000);
        site.status = 404;
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, 20000);
        const qsizetype afterDown = stream.size();
        QTRY_VERIFY_WITH_TIMEOUT(stream.size() >= afterDown + 3, 20000);
        site.status = 500;
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 3, 20000);

        QCOMPARE(changed.at(0).first().toBool(), true);
        QCOMPARE(changed.at(1).first().toBool(), false);
        QCOMPARE(changed.at(2).first().toBool(), true);
        // Every probe still reaches the stream, repeated values included.
        QVERIFY(stream.size() >= 7);
        int transitions = 0;
        for (qsizetype i = 1; i < stream.size(); ++i)
            transitions += stream.at(i).first().toBool() != stream.at(i - 1).first().toBool();
        QCOMPARE(transitions, 2);
    }

    void reconnectSteps_data() {
        QTest::addColumn<bool>("homeOpened");
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("reloads");
        QTest::addColumn<int>("drains");
        QTest::newRow("home not open") << false << 3 << 0 << 0;
        QTest::newRow("home open, empty queue") << true << 0 << 2 << 0;
        QTest::newRow("home open, queued uploads") << true << 2 << 2 << 2;
    }
    void reconnectSteps() {
        QFETCH(bool, homeOpened);
        QFETCH(int, pending);
        QFETCH(int, reloads);
        QFETCH(int, drains);

        const PatientProbes patient;
        SwitchableSite site;
        LocalDatas session;
        session.homeOpened = homeOpened;
        session.pendingUploadCount = pending;
        auto log = std::make_shared<HookLog>();
        // Longer than several probe periods: probes that finish meanwhile must not reload again.
        log->reloadTime = 8s;
        NetworkConnectionChecker checker(site.server.url("/"), &session);
        wire(checker, log);
        QSignalSpy stream(&checker, &NetworkConnectionChecker::stream);
        QSignalSpy changed(&checker, &NetworkConnectionChecker::onlineChanged);

        // The first success after start-up, with the home screen already open, counts as a regain.
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(log->events.count("reload-end"), reloads / 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(log->drains, drains / 2, 20000);
        qsizetype mark = stream.size();
        QTRY_VERIFY_WITH_TIMEOUT(stream.size() >= mark + 3, 20000);
        QCOMPARE(log->reloads, reloads / 2);
        QCOMPARE(log->drains, drains / 2);

        site.status = 404;
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, 20000);
        site.status = 200;
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 3, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(log->events.count("reload-end"), reloads, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(log->drains, drains, 20000);
        mark = stream.size();
        QTRY_VERIFY_WITH_TIMEOUT(stream.size() >= mark + 3, 20000);

        QCOMPARE(log->reloads, reloads);
        QCOMPARE(log->drains, drains);
        if (drains > 0) {
            // The drain starts after the reload has finished.
            const QStringList once = {"reload-start", "reload-end", "drain"};
            QCOMPARE(log->events, once + once);
        }
    }

    void regainDuringASlowReconnectReloadsAgain() {
        const PatientProbes patient;
        SwitchableSite site;
        LocalDatas session;
        session.homeOpened = true;
        session.pendingUploadCount = 1;
        auto log = std::make_shared<HookLog>();
        log->reloadTime = 30s;
        NetworkConnectionChecker checker(site.server.url("/"), &session);
        wire(checker, log);
        QSignalSpy changed(&checker, &NetworkConnectionChecker::onlineChanged);
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 20000); // a later probe, while the reload runs
        QCOMPARE(log->reloads, 1);
        site.status = 404;
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, 20000);
        site.status = 200;
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 3, 20000);
        QCOMPARE(log->reloads, 1); // still the first one
        QTRY_COMPARE_WITH_TIMEOUT(log->reloads, 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(log->drains, 2, 20000);
        QCOMPARE(log->events,
                 QStringList({"reload-start", "reload-end", "drain", "reload-start", "reload-end", "drain"}));
    }

    void failedReloadStillGoesOnline() {
        const PatientProbes patient;
        SwitchableSite site;
        LocalDatas session;
        session.homeOpened = true;
        session.pendingUploadCount = 1;
        auto log = std::make_shared<HookLog>();
        log->throwOnReload = true;
        NetworkConnectionChecker checker(site.server.url("/"), &session);
        wire(checker, log);
        QSignalSpy changed(&checker, &NetworkConnectionChecker::onlineChanged);
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 20000);
        QCOMPARE(changed.first().first().toBool(), true);
        QVERIFY(session.isOnline);
        QCOMPARE(log->drains, 1);
    }

    void withoutHooksNothingBreaks() {
        SwitchableSite site;
        LocalDatas session;
        session.homeOpened = true;
        session.pendingUploadCount = 4;
        NetworkConnectionChecker checker(site.server.url("/"), &session);
        QSignalSpy changed(&checker, &NetworkConnectionChecker::onlineChanged);
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 20000);
        QVERIFY(session.isOnline);
    }

    void slowSiteCountsAsDownAndProbesStayBounded() {
        FakeServer server;
        server.setRule("/", ScriptedReply::withStatus(200).delayed(60s));
        LocalDatas session;
        session.isOnline = true;
        NetworkConnectionChecker checker(server.url("/"), &session);
        QSignalSpy stream(&checker, &NetworkConnectionChecker::stream);
        int mostOpen = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            (mostOpen = std::max(mostOpen, checker.probesInFlight()), stream.size() >= 3), 10000);
        QCOMPARE(stream.first().first().toBool(), false);
        QVERIFY(!session.isOnline);
        QCOMPARE(mostOpen, 1);
    }

    void oneProbeAtATime() {
        FakeServer server;
        // Each probe is answered only after several periods have passed.
        server.setRule("/", ScriptedReply::withStatus(404).delayed(5s));
        LocalDatas session;
        NetworkConnectionChecker checker(server.url("/"), &session);
        QSignalSpy stream(&checker, &NetworkConnectionChecker::stream);
        int mostOpen = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            (mostOpen = std::max(mostOpen, checker.probesInFlight()), stream.size() >= 4), 10000);
        QCOMPARE(mostOpen, 1);
        QVERIFY(server.requests().size() <= stream.size() + 1);
    }

    void destroyedWhileProbing() {
        FakeServer server;
        server.setRule("/", ScriptedReply::withStatus(200).delayed(3s));
        LocalDatas session;
        session.homeOpened = true;
        session.pendingUploadCount = 1;
        auto log = std::make_shared<HookLog>();
        // Long enough to be still running when the checker goes, however late the test gets there.
        log->reloadTime = 30s;
        {
            NetworkConnectionChecker checker(server.url("/"), &session);
            wire(checker, log);
            QVERIFY(server.waitForRequests(1, 5000));
            // Let one answer in, so that a reload is running when the checker goes.
            QTRY_VERIFY_WITH_TIMEOUT(log->reloads == 1, 20000);
        }
        // The reload finishes against a checker that is gone.
        QTRY_COMPARE_WITH_TIMEOUT(log->events.count(QStringLiteral("reload-end")), 1, 20000);
        QCOMPARE(log->drains, 0);
    }

private:
    quint16 mRefusedSitePort = 0;
};

QTEST_GUILESS_MAIN(TestNetworkChecker)
#include "tst_network_checker.moc"
