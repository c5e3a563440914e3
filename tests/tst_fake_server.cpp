/*
 * Tests a scripted HTTP server through real clients: Qt's network access manager for ordinary
 * traffic and a plain TCP socket for byte streams that class will not send on demand. A test
 * scripts answers by rule, queue, handler or default reply, sends its requests, and compares what
 * the client received with what the server recorded. Servers are local to a test function, so no
 * ports, scripts or recordings carry over to the next one. The multipart parser is also run alone
 * on hand-written bodies.
 */
#include "support/fake_server.h"

#include <QBuffer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using test_support::FakeServer;
using test_support::MultipartPart;
using test_support::RecordedRequest;
using test_support::ScriptedReply;

namespace {

// Plain copy of a reply, readable after the QNetworkReply has been handed over for deletion.
struct Finished {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QList<QNetworkReply::RawHeaderPair> headers;
};

// Waits for the reply outside any coroutine and copies what the tests look at.
Finished finish(QNetworkReply *reply) {
    // Schedules the reply for deletion when the function returns, after the result has been
    // filled. Anything parented to the reply goes with it.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(
        reply, [](QNetworkReply *r) { r->deleteLater(); });
    // A reply that is already done emits no further finished signal, so waiting for one would sit
    // out the full 10 seconds. The wait runs an event loop, which lets network objects in this
    // thread keep working.
    if (!reply->isFinished()) {
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(10000);
    }
    Finished result;
    result.error = reply->error();
    // Without a status line the attribute is an invalid QVariant, and toInt() turns that into 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.contentType = reply->rawHeader("Content-Type");
    result.headers = reply->rawHeaderPairs();
    return result;
}

QNetworkRequest request(const QUrl &url) {
    QNetworkRequest req(url);
    req.setTransferTimeout(10000);
    return req;
}

// A raw client for what QNetworkAccessManager cannot send on demand (chunked bodies, pipelining).
QByteArray rawExchange(const FakeServer &server, const QByteArray &bytes, int expectedReplies) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(bytes);
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    // Replies are counted by their status lines, so a scripted body must not contain the text
    // looked for here. After 5 seconds the loop ends with whatever has arrived.
    while (received.count("HTTP/1.1 ") < expectedReplies && clock.elapsed() < 5000) {
        // Data that came in before this spy existed raises no new signal. The short 200 ms slice
        // bounds that loss, and readAll() still collects the bytes.
        QSignalSpy ready(&socket, &QTcpSocket::readyRead);
        ready.wait(200);
        received += socket.readAll();
    }
    return received;
}

} // namespace

class TestFakeServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A constructed server is already listening, so the tests have no start call.
    void listensOnLoopback() {
        FakeServer server;
        QVERIFY(server.isListening());
        QVERIFY(server.port() > 0);
        QCOMPARE(server.origin(), QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
        QCOMPARE(server.url("/a?b=1").toString(), server.origin() + "/a?b=1");
    }

    // Header names must come back in sending order and in their original spelling, while header()
    // finds them regardless of case.
    void getKeepsQueryAndHeaderOrder() {
        FakeServer server;
        server.enqueue(ScriptedReply::json(R"({"ok":1})"));
        QNetworkAccessManager nam;
        // The %20 and the empty last value must survive: the recorded query is the raw text after
        // the question mark, not decoded.
        QNetworkRequest req = request(server.url("/KelvoraAiNotes/api/?actionVal=getX&moduleVal=Y%20Z&e="));
        req.setRawHeader("X-Second-Header", "two");
        req.setRawHeader("authorization", "Bearer abc");
        req.setRawHeader("X-MiXeD-CaSe", "three");
        const Finished reply = finish(nam.get(req));

        QCOMPARE(reply.error, QNetworkReply::NoError);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray(R"({"ok":1})"));
        QCOMPARE(reply.contentType, QByteArray("application/json"));

        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest &got = server.lastRequest();
        QCOMPARE(got.method, QByteArray("GET"));
        QCOMPARE(got.path, QByteArray("/KelvoraAiNotes/api/"));
        QVERIFY(got.hasQuery);
        QCOMPARE(got.query, QByteArray("actionVal=getX&moduleVal=Y%20Z&e="));
        QCOMPARE(got.header("AUTHORIZATION"), QByteArray("Bearer abc"));
        const QList<QByteArray> names = got.headerNames();
        const qsizetype second = names.indexOf("X-Second-Header");
        const qsizetype auth = names.indexOf("authorization");
        const qsizetype mixed = names.indexOf("X-MiXeD-CaSe");
        // A missing name has index -1, which could still pass the order check below, so presence
        // is checked first.
        QVERIFY2(second >= 0 && auth >= 0 && mixed >= 0, names.join(", ").constData());
        QVERIFY(second < auth && auth < mixed);
        QVERIFY(got.body.isEmpty());
    }

    // With nothing scripted at all the server answers 404 and still records the request.
    void pathWithoutQuery() {
        FakeServer server;
        QNetworkAccessManager nam;
        const Finished reply = finish(nam.get(request(server.url("/plain"))));
        QCOMPARE(reply.status, 404); // nothing scripted
        QCOMPARE(server.lastRequest().path, QByteArray("/plain"));
        QVERIFY(!server.lastRequest().hasQuery);
        QVERIFY(server.lastRequest().query.isEmpty());
    }

    void postJsonBodyByteForByte() {
        FakeServer server;
        server.setDefaultReply(ScriptedReply::json("{}"));
        QNetworkAccessManager nam;
        // Key order, the 2.0 and the non-ASCII letter could change if the body were parsed and
        // written again. In UTF-8 the ü takes two bytes, so the length is 24 for 23 characters.
        const QByteArray body = R"({"z":1,"a":2.0,"m":"ü"})";
        QNetworkRequest req = request(server.url("/api"));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const Finished reply = finish(nam.post(req, body));
        QCOMPARE(reply.status, 200);
        const RecordedRequest &got = server.lastRequest();
        QCOMPARE(got.method, QByteArray("POST"));
        QCOMPARE(got.body, body);
        QCOMPARE(got.header("content-type"), QByteArray("application/json"));
        QCOMPARE(got.header("Content-Length"), QByteArray::number(body.size()));
        QVERIFY(!got.chunked);
    }

    void multipartPartsByteForByte() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QByteArray audio;
        // 70000 bytes are 273 full rounds of the 256 values plus 112 more, so a byte lost or
        // doubled shifts the pattern and fails the comparison.
        for (int i = 0; i < 70000; ++i)
            audio.append(char(i % 256)); // every byte value, CR and LF included
        QFile file(dir.filePath("take.wav"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(audio);
        // Closing flushes the data to disk before the upload opens the same path.
        file.close();

        FakeServer server;
        server.setDefaultReply(ScriptedReply::json("{}"));
        QNetworkAccessManager nam;

        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart text;
        text.setHeader(QNetworkRequest::ContentDispositionHeader, R"(form-data; name="patient_id")");
        text.setBody("42");
        multi->append(text);
        // A part without setBody() has headers and no data. It must arrive as an empty part and
        // not be dropped.
        QHttpPart empty;
        empty.setHeader(QNetworkRequest::ContentDispositionHeader, R"(form-data; name="note")");
        multi->append(empty);
        QHttpPart filePart;
        filePart.setHeader(QNetworkRequest::ContentTypeHeader, "audio/wav");
        filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                           R"(form-data; name="audioFile"; filename="take.wav")");
        // The file is read while the upload runs, so it has to live as long as the multipart
        // object that is made its parent.
        auto *device = new QFile(dir.filePath("take.wav"), multi);
        QVERIFY(device->open(QIODevice::ReadOnly));
        filePart.setBodyDevice(device);
        multi->append(filePart);

        QNetworkReply *sent = nam.post(request(server.url("/upload")), multi);
        // Ownership runs from reply to multipart to file: finish() schedules the reply for
        // deletion and the other two follow. The multipart must not go before the upload is done.
        multi->setParent(sent);
        const Finished reply = finish(sent);
        QCOMPARE(reply.error, QNetworkReply::NoError);

        const RecordedRequest &got = server.lastRequest();
        QVERIFY(got.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QVERIFY(!test_support::multipartBoundary(got.header("Content-Type")).contains('"'));
        const auto parts = test_support::parseMultipart(got);
        QVERIFY(parts.has_value());
        QCOMPARE(parts->size(), 3);
        QCOMPARE(parts->at(0).name, QByteArray("patient_id"));
        QVERIFY(!parts->at(0).hasFilename);
        QCOMPARE(parts->at(0).data, QByteArray("42"));
        QCOMPARE(parts->at(1).name, QByteArray("note"));
        QCOMPARE(parts->at(1).data, QByteArray());
        QCOMPARE(parts->at(2).name, QByteArray("audioFile"));
        QVERIFY(parts->at(2).hasFilename);
        QCOMPARE(parts->at(2).filename, QByteArray("take.wav"));
        QCOMPARE(parts->at(2).contentType, QByteArray("audio/wav"));
        // Lengths are compared first, so a truncated upload is reported as two numbers.
        QCOMPARE(parts->at(2).data.size(), audio.size());
        QVERIFY(parts->at(2).data == audio);
    }

    void multipartParser_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("parts"); // -1 = not well formed
        // The first part holds x. The second has escaped quotes in its file name and the four data
        // bytes CR LF - -, and the line break after them belongs to the closing delimiter.
        const QByteArray ok =
            "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n"
            "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"q \\\"1\\\".png\"\r\n"
            "Content-Type: image/png\r\n\r\n\r\n--\r\n--b--\r\n";
        QTest::newRow("quoted boundary") << QByteArray("multipart/form-data; boundary=\"b\"") << ok << 2;
        QTest::newRow("bare boundary") << QByteArray("multipart/form-data; boundary=b") << ok << 2;
        // Text ahead of the first delimiter is skipped, so the same two parts come out.
        QTest::newRow("preamble") << QByteArray("multipart/form-data; boundary=b") << ("junk\r\n" + ok) << 2;
        // Without the closing --b-- the whole body is refused, and the part already read is not
        // returned.
        QTest::newRow("no closing delimiter")
            << QByteArray("multipart/form-data; boundary=b")
            << QByteArray("--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx") << -1;
        QTest::newRow("no boundary") << QByteArray("multipart/form-data") << ok << -1;
        QTest::newRow("other boundary") << QByteArray("multipart/form-data; boundary=c") << ok << -1;
    }
    void multipartParser() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, parts);
        const auto parsed = test_support::parseMultipart(body, test_support::multipartBoundary(contentType));
        // No result becomes -1, which keeps it apart from a count of zero parts.
        QCOMPARE(parsed.has_value() ? int(parsed->size()) : -1, parts);
        // The rows expecting 2 share these parts. In the -1 rows parsed holds no value and must
        // not be dereferenced.
        if (parts == 2) {
            QCOMPARE(parsed->at(0).data, QByteArray("x"));
            QCOMPARE(parsed->at(1).filename, QByteArray("q \"1\".png"));
            QCOMPARE(parsed->at(1).data, QByteArray("\r\n--")); // data that looks like a delimiter start
        }
    }

    void scriptedStatusAndHeaders() {
        FakeServer server;
        // A rule matches on the path without the query and comes before the queue: /busy?x=1 gets
        // 503 and the queued 201 stays for the first /q.
        server.setRule("/busy", ScriptedReply::text("later", 503).withHeader("Retry-After", "7"));
        server.enqueue(ScriptedReply::json(R"({"n":1})", 201));
        server.enqueue(ScriptedReply::json(R"({"n":2})", 500));
        QNetworkAccessManager nam;

        const Finished busy = finish(nam.get(request(server.url("/busy?x=1"))));
        QCOMPARE(busy.status, 503);
        QCOMPARE(busy.body, QByteArray("later"));
        QVERIFY(busy.headers.contains({"Retry-After", "7"}));

        // The order matters here: /q takes the 201, /busy leaves the queue alone, the next /q
        // takes the 500, and the third finds the queue empty and gets 404.
        const Finished first = finish(nam.get(request(server.url("/q"))));
        const Finished again = finish(nam.get(request(server.url("/busy"))));
        const Finished second = finish(nam.get(request(server.url("/q"))));
        const Finished none = finish(nam.get(request(server.url("/q"))));
        QCOMPARE(first.status, 201);
        QCOMPARE(again.status, 503); // a rule is not used up
        QCOMPARE(second.status, 500);
        QCOMPARE(second.error, QNetworkReply::InternalServerError);
        QCOMPARE(second.body, QByteArray(R"({"n":2})"));
        QCOMPARE(none.status, 404);
    }

    void ruleByMethodAndHandler() {
        FakeServer server;
        // The rule bound to GET wins over the general one although that is set later. POST has no
        // rule of its own and falls to the general one.
        server.setRule("/r", ScriptedReply::withStatus(405), "GET");
        server.setRule("/r", ScriptedReply::json("any"));
        QNetworkAccessManager nam;
        QCOMPARE(finish(nam.get(request(server.url("/r")))).status, 405);
        QCOMPARE(finish(nam.sendCustomRequest(request(server.url("/r")), "POST", QByteArray("x"))).status,
                 200);

        // The handler is asked before the rules, and nullopt passes the request on to them, so the
        // GET without echo gets 405 again.
        server.setHandler([](const RecordedRequest &req) -> std::optional<ScriptedReply> {
            if (req.query.contains("echo"))
                return ScriptedReply::text(req.query);
            return std::nullopt;
        });
        QCOMPARE(finish(nam.get(request(server.url("/r?echo=1")))).body, QByteArray("echo=1"));
        QCOMPARE(finish(nam.get(request(server.url("/r")))).status, 405);
    }

    void keepAliveReusesTheConnection() {
        FakeServer server;
        server.setDefaultReply(ScriptedReply::json("{}"));
        QNetworkAccessManager nam;
        // Each request is finished before the next starts, so the client can send all three over
        // one kept-alive connection.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(finish(nam.get(request(server.url("/k")))).status, 200);
        QCOMPARE(server.requests().size(), 3);
        QCOMPARE(server.connectionCount(), 1);
        QCOMPARE(server.requests().at(2).connection, server.requests().at(0).connection);
    }

    void pipelinedAndChunkedRequestsOnOneConnection() {
        FakeServer server;
        // The first reply is held for 3 seconds while the others are ready at once, so replies
        // written as they become ready would come out of order. The delay must stay below the 5
        // seconds rawExchange() allows.
        server.enqueue(ScriptedReply::text("one").delayed(std::chrono::milliseconds(3000)));
        server.enqueue(ScriptedReply::text("two"));
        server.enqueue(ScriptedReply::text("three"));
        // Three requests in one write. The chunks carry 4 bytes (ab, CR, LF) and 3 bytes (cde), so
        // the body has 7; the chunk extension and the trailer stay out of it. A miscounted length
        // would garble the request that follows.
        const QByteArray bytes =
            "POST /c?x=%2F HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
            "4\r\nab\r\n\r\n3;ext=1\r\ncde\r\n0\r\nX-Trailer: t\r\n\r\n"
            "GET /second HTTP/1.1\r\nHost: h\r\n\r\n"
            "PUT /third HTTP/1.1\r\nhost: h\r\ncontent-length: 5\r\nConnection: close\r\n\r\n"
            "12345";
        const QByteArray received = rawExchange(server, bytes, 3);
        QCOMPARE(server.requests().size(), 3);
        const RecordedRequest &chunked = server.requests().at(0);
        QVERIFY(chunked.chunked);
        QCOMPARE(chunked.body, QByteArray("ab\r\ncde"));
        QCOMPARE(chunked.query, QByteArray("x=%2F"));
        QCOMPARE(server.requests().at(1).method, QByteArray("GET"));
        QCOMPARE(server.requests().at(1).path, QByteArray("/second"));
        QCOMPARE(server.requests().at(2).body, QByteArray("12345"));
        QCOMPARE(server.requests().at(2).headerNames().first(), QByteArray("host"));
        QCOMPARE(server.requests().at(2).connection, chunked.connection);
        // Replies leave in request order even when the first one is held back.
        const qsizetype one = received.indexOf("\r\n\r\none");
        const qsizetype two = received.indexOf("\r\n\r\ntwo");
        const qsizetype three = received.indexOf("\r\n\r\nthree");
        // A text that is not found gives -1. The first comparison rules that out for one, and the
        // rising chain rules it out for the other two.
        QVERIFY2(one > 0 && one < two && two < three, received.constData());
        QVERIFY(received.contains("Connection: close"));
    }

    void delayedReplyRecordsFirst() {
        FakeServer server;
        server.setRule("/slow", ScriptedReply::json("{}").delayed(std::chrono::milliseconds(50000)));
        QNetworkAccessManager nam;
        QNetworkReply *reply = nam.get(request(server.url("/slow")));
        // A request is recorded when it arrives and not when it is answered, so this returns while
        // the reply is still pending.
        QVERIFY(server.waitForRequests(1, 5000));
        QVERIFY(!reply->isFinished());
        const Finished done = finish(reply);
        QCOMPARE(done.status, 200);
    }

    void waitForRequestsTimesOut() {
        FakeServer server;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!server.waitForRequests(1, 50));
        // The bound is loose, 2 seconds for a 50 ms wait, so that a busy machine does not fail the
        // test.
        QVERIFY(clock.elapsed() < 2000);
    }

    void brokenConnection_data() {
        QTest::addColumn<int>("failure");
        QTest::newRow("close without answer") << int(ScriptedReply::Failure::CloseWithoutAnswer);
        QTest::newRow("close mid body") << int(ScriptedReply::Failure::CloseMidBody);
    }
    void brokenConnection() {
        QFETCH(int, failure);
        FakeServer server;
        // A rule is not used up, so a resend by the client meets the same failure and the error
        // reaches the test. The number of recorded requests is therefore left open below.
        server.setRule("/broken", ScriptedReply::broken(ScriptedReply::Failure(failure)));
        QNetworkAccessManager nam;
        const Finished reply = finish(nam.get(request(server.url("/broken"))));
        QCOMPARE(reply.error, QNetworkReply::RemoteHostClosedError);
        QVERIFY(server.requests().size() >= 1);

        // The server keeps serving new connections afterwards.
        server.removeRule("/broken");
        server.setDefaultReply(ScriptedReply::json("{}"));
        QCOMPARE(finish(nam.get(request(server.url("/after")))).status, 200);
    }

    void singleDropIsResentByTheClient() {
        // Documents the client behaviour the header note warns about.
        FakeServer server;
        // The queue holds one failure and then a good reply. The client repeats the GET by itself
        // and reports no error, while the server has recorded two requests.
        server.enqueue(ScriptedReply::broken());
        server.enqueue(ScriptedReply::json(R"({"second":"try"})"));
        QNetworkAccessManager nam;
        const Finished reply = finish(nam.get(request(server.url("/once"))));
        QCOMPARE(reply.error, QNetworkReply::NoError);
        QCOMPARE(reply.body, QByteArray(R"({"second":"try"})"));
        QCOMPARE(server.requests().size(), 2);
    }

    void resetForgetsEverything() {
        FakeServer server;
        server.setRule("/x", ScriptedReply::json("{}"));
        server.enqueue(ScriptedReply::json("{}"));
        QNetworkAccessManager nam;
        // This request has no rule and takes the queued reply, which leaves one record for reset()
        // to clear. Afterwards the rule for /x is gone too and the path gets 404.
        finish(nam.get(request(server.url("/y"))));
        server.reset();
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(finish(nam.get(request(server.url("/x")))).status, 404);
    }
};

// Nothing here needs a window, so an application object without GUI is enough to run the event
// loop.
QTEST_GUILESS_MAIN(TestFakeServer)
#include "tst_fake_server.moc"
