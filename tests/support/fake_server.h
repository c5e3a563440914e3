#pragma once

// A scripted HTTP/1.1 server on 127.0.0.1 for tests of the request code. It keeps every request
// exactly as it arrived (header order and case, the query undecoded, the body bytes) and answers
// from a script, so tests can check header forms, key order and multipart parts byte for byte.
//
// Which reply a request gets, first match wins:
//   1. the handler (setHandler), when it returns a reply;
//   2. the rule for the request's path (and method, when the rule names one);
//   3. the next queued reply (enqueue);
//   4. the default reply (404 "no reply scripted" unless setDefaultReply says otherwise).
//
// Note on broken replies: QNetworkAccessManager quietly resends a request up to twice when the
// connection closes before any reply byte arrived. A single queued CloseWithoutAnswer is therefore
// usually absorbed by a resend; to see the error on the client side, set a rule (every attempt
// breaks) or use CloseMidBody, which the client does not resend.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class QTcpSocket;

namespace test_support {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// First value of a header by case-insensitive name, or a null QByteArray.
QByteArray headerValue(const HeaderList &headers, const QByteArray &name);

struct RecordedRequest {
    int connection = 0; // numbered from 1 in order of acceptance; equal numbers = same connection
    QByteArray method;
    QByteArray target; // the request target as sent: path and query
    QByteArray path;   // target up to the first '?'
    QByteArray query;  // after the first '?', undecoded; empty when there is none
    bool hasQuery = false;
    QByteArray version; // "HTTP/1.1"
    HeaderList headers; // in received order, names in their original case
    QByteArray body;    // the body bytes (de-chunked when sent chunked)
    bool chunked = false;

    QByteArray header(const QByteArray &name) const { return headerValue(headers, name); }
    QList<QByteArray> headerNames() const;
};

// The action a request names (its actionVal query item).
QByteArray actionOf(const RecordedRequest &request);

struct ScriptedReply {
    enum class Failure {
        None,
        CloseWithoutAnswer, // the connection closes before any byte of a reply
        CloseMidBody,       // status line, headers and half the announced body, then the close
    };

    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    HeaderList headers; // extra headers; a Content-Type or Content-Length here replaces ours
    Failure failure = Failure::None;
    // Time before answering, taken through the delay facility (so scaled in tests).
    std::chrono::milliseconds delay{0};
    // When set, the body goes a piece at a time (one byte unless told), one every this long
    // (scaled), after the status line and headers (which announce the whole length).
    std::chrono::milliseconds trickleEvery{0};
    qsizetype tricklePiece = 1;

    static ScriptedReply json(const QByteArray &body, int status = 200);
    static ScriptedReply text(const QByteArray &body, int status = 200);
    static ScriptedReply withStatus(int status);
    static ScriptedReply broken(Failure how = Failure::CloseWithoutAnswer);
    ScriptedReply delayed(std::chrono::milliseconds by) const;
    ScriptedReply trickled(std::chrono::milliseconds every, qsizetype piece = 1) const;
    // A redirect to `location`.
    static ScriptedReply redirect(int status, const QByteArray &location);
    ScriptedReply withHeader(const QByteArray &name, const QByteArray &value) const;
};

class FakeServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<std::optional<ScriptedReply>(const RecordedRequest &)>;

    // Listens on 127.0.0.1 at once; port 0 takes any free port.
    explicit FakeServer(quint16 port = 0, QObject *parent = nullptr);
    ~FakeServer() override;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString origin() const;
    // origin() followed by the given path and query, e.g. url("/api/?a=1").
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;

    void enqueue(const ScriptedReply &reply);
    // Answers every request to this exact path (query not included); an empty method matches any.
    void setRule(const QByteArray &path, const ScriptedReply &reply, const QByteArray &method = {});
    void removeRule(const QByteArray &path, const QByteArray &method = {});
    void setHandler(Handler handler);
    // Answers every request whose "actionVal" is `action`, before the handler is asked.
    void setActionReply(const QByteArray &action, const ScriptedReply &reply);
    void removeActionReply(const QByteArray &action) { mActionReplies.remove(action); }
    void setDefaultReply(const ScriptedReply &reply);
    // Forgets rules, action replies, queue, handler and the recorded requests; the default goes
    // back to 404.
    void reset();

    const QList<RecordedRequest> &requests() const { return mRequests; }
    const RecordedRequest &lastRequest() const { return mRequests.last(); }
    void clearRequests() { mRequests.clear(); }
    int connectionCount() const { return mConnectionCount; }

    // Runs the event loop until at least n requests are recorded in total or the time is up.
    // The time-out is a guard for failing tests, not a wait: it returns as soon as n are in.
    bool waitForRequests(int n, int timeoutMs = 5000);

    // Stops listening and drops every open connection.
    void close();

Q_SIGNALS:
    void requestReceived(int index);

private:
    struct Connection;
    struct Rule {
        QByteArray path;
        QByteArray method;
        ScriptedReply reply;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void processBuffer(QTcpSocket *socket);
    ScriptedReply chooseReply(const RecordedRequest &request);
    void answer(QTcpSocket *socket, const ScriptedReply &reply, bool closeAfter, bool isHead = false);

    QTcpServer mServer;
    QHash<QTcpSocket *, Connection *> mConnections;
    QList<RecordedRequest> mRequests;
    std::deque<ScriptedReply> mQueue;
    QList<Rule> mRules;
    QHash<QByteArray, ScriptedReply> mActionReplies;
    Handler mHandler;
    ScriptedReply mDefault;
    int mConnectionCount = 0;
};

// One part of a multipart/form-data body.
struct MultipartPart {
    HeaderList headers; // in order, original case
    QByteArray name;
    QByteArray filename;
    bool hasFilename = false;
    QByteArray contentType; // empty when the part has none
    QByteArray data;        // the part's bytes, exactly
};

// The boundary of a multipart content type, quoted or not; empty when there is none.
QByteArray multipartBoundary(const QByteArray &contentType);

// Splits a multipart body into its parts in order; none when the body is not well formed
// (missing opening or closing delimiter, a part without a header end).
std::optional<QList<MultipartPart>> parseMultipart(const QByteArray &body, const QByteArray &boundary);
std::optional<QList<MultipartPart>> parseMultipart(const RecordedRequest &request);

} // namespace test_support
