/*
 * Plays an HTTP server on the local host that records requests and answers them from a script.
 * Bytes gather in a buffer per connection; processBuffer() cuts whole requests out of it,
 * chooseReply() picks the scripted answer and answer() writes it, at once or after a delay.
 * Everything runs on signals and timers, so the thread's event loop must turn for a request to be
 * served. The connection map is the shared state: a socket missing from it is finished, and each
 * callback checks that before it goes on. The multipart functions at the end work on recorded
 * bodies and need no server.
 */
#include "support/fake_server.h"

#include "base/common/delays.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

namespace test_support {

QByteArray actionOf(const RecordedRequest &request) {
    return QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("actionVal")).toUtf8();
}

namespace {

// Bounds the buffer only while the empty line that ends a head has not come; bodies are not held
// to it.
constexpr qsizetype kMaxHeadBytes = 1 << 20;

// Gives the text of the status line, and also the body of ScriptedReply::withStatus(). A status
// not listed still gets a word, so the line keeps its three parts.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

// Compares whole items of a comma-separated list without regard to case: "gzip, Chunked" holds
// chunked, while "chunked2" does not.
bool containsToken(const QByteArray &value, const QByteArray &token) {
    for (const QByteArray &piece : value.split(','))
        if (piece.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Incomplete means that more bytes may still finish the body, so the caller waits; Malformed
// cannot be mended by more bytes and is answered with 400.
enum class ChunkResult { Complete, Incomplete, Malformed };

// Decodes a chunked body that starts at `from`; on Complete, `end` is the index after it.
ChunkResult decodeChunked(const QByteArray &buffer, qsizetype from, QByteArray &body, qsizetype &end) {
    // Decoding starts from the first chunk on every call, since only the raw buffer is kept
    // between reads. Unless the result is Complete, `body` may hold just a part and `end` is
    // untouched.
    qsizetype pos = from;
    body.clear();
    for (;;) {
        const qsizetype eol = buffer.indexOf("\r\n", pos);
        if (eol < 0)
            return ChunkResult::Incomplete;
        // The size is hexadecimal and may be followed by an extension: "1a;x=y" is cut to "1a" and
        // read as 26.
        QByteArray sizeText = buffer.mid(pos, eol - pos);
        const qsizetype semicolon = sizeText.indexOf(';');
        if (semicolon >= 0)
            sizeText.truncate(semicolon);
        bool ok = false;
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return ChunkResult::Malformed;
        pos = eol + 2;
        if (size == 0) {
            // Trailer lines up to an empty line.
            for (;;) {
                // Trailer lines are passed over without being kept. For the ending "0\r\n\r\n" the
                // first line found is already empty, and the body ends there.
                const qsizetype trailerEnd = buffer.indexOf("\r\n", pos);
                if (trailerEnd < 0)
                    return ChunkResult::Incomplete;
                const bool empty = trailerEnd == pos;
                pos = trailerEnd + 2;
                if (empty) {
                    end = pos;
                    return ChunkResult::Complete;
                }
            }
        }
        // The line end after the data must be there too. For "4\r\nWiki" pos is 3, so 3 + 4 + 2 =
        // 9 bytes are needed and the 7 present are not enough.
        if (buffer.size() < pos + size + 2)
            return ChunkResult::Incomplete;
        body.append(buffer.constData() + pos, size);
        if (buffer.mid(pos + size, 2) != "\r\n")
            return ChunkResult::Malformed;
        pos += size + 2;
    }
}

// Parameters of a header value such as `form-data; name="a"; filename="b.wav"`, names lower case.
QList<QPair<QByteArray, QByteArray>> headerParameters(const QByteArray &value) {
    QList<QPair<QByteArray, QByteArray>> result;
    qsizetype pos = value.indexOf(';');
    if (pos < 0)
        return result;
    ++pos;
    const qsizetype n = value.size();
    while (pos < n) {
        while (pos < n && (value[pos] == ' ' || value[pos] == '\t' || value[pos] == ';'))
            ++pos;
        const qsizetype nameStart = pos;
        while (pos < n && value[pos] != '=' && value[pos] != ';')
            ++pos;
        const QByteArray name = value.mid(nameStart, pos - nameStart).trimmed().toLower();
        QByteArray parameter;
        if (pos < n && value[pos] == '=') {
            ++pos;
            while (pos < n && (value[pos] == ' ' || value[pos] == '\t'))
                ++pos;
            if (pos < n && value[pos] == '"') {
                ++pos;
                // Inside quotes a semicolon belongs to the value, and a backslash is dropped in
                // favour of the byte after it, so "a\"b" is read as a"b.
                while (pos < n && value[pos] != '"') {
                    if (value[pos] == '\\' && pos + 1 < n)
                        ++pos;
                    parameter.append(value[pos]);
                    ++pos;
                }
                // When the closing quote is missing, pos ends one past n; the loops compare with
                // pos < n and so simply stop.
                ++pos; // closing quote
                while (pos < n && value[pos] != ';')
                    ++pos;
            } else {
                const qsizetype valueStart = pos;
                while (pos < n && value[pos] != ';')
                    ++pos;
                parameter = value.mid(valueStart, pos - valueStart).trimmed();
            }
        }
        // A name without "=" is kept with an empty value, while a value without a name is dropped.
        if (!name.isEmpty())
            result.append({name, parameter});
    }
    return result;
}

// Returns the first match. The comparison is exact, so `name` must be given in lower case, as
// headerParameters() stores it.
std::optional<QByteArray> parameter(const QList<QPair<QByteArray, QByteArray>> &params,
                                    const QByteArray &name) {
    for (const auto &[key, value] : params)
        if (key == name)
            return value;
    return std::nullopt;
}

// Splitting at "\n" and then cutting a final "\r" accepts both kinds of line end. Order, repeated
// headers and the spelling of names are kept.
HeaderList parseHeaderLines(const QByteArray &block) {
    HeaderList headers;
    for (const QByteArray &line : block.split('\n')) {
        QByteArray clean = line;
        if (clean.endsWith('\r'))
            clean.chop(1);
        if (clean.isEmpty())
            continue;
        if ((clean.startsWith(' ') || clean.startsWith('\t')) && !headers.isEmpty()) {
            // Obsolete line folding: continues the previous value.
            headers.last().second += ' ' + clean.trimmed();
            continue;
        }
        const qsizetype colon = clean.indexOf(':');
        // A line with no colon, or with nothing before it, is skipped and does not fail the
        // request.
        if (colon <= 0)
            continue;
        headers.append({clean.left(colon), clean.mid(colon + 1).trimmed()});
    }
    return headers;
}

} // namespace

// A null result means that the header is absent; one present without a value comes back empty but
// not null. Callers rely on this through isNull(): "Content-Length:" with nothing after it counts
// as given, fails to parse as a number and is answered with 400.
QByteArray headerValue(const HeaderList &headers, const QByteArray &name) {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.isNull() ? QByteArray("") : value;
    return {};
}

QList<QByteArray> RecordedRequest::headerNames() const {
    QList<QByteArray> names;
    for (const auto &header : headers)
        names.append(header.first);
    return names;
}

ScriptedReply ScriptedReply::json(const QByteArray &body, int status) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

ScriptedReply ScriptedReply::text(const QByteArray &body, int status) {
    ScriptedReply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = body;
    return reply;
}

ScriptedReply ScriptedReply::withStatus(int status) {
    return text(reasonPhrase(status), status);
}

ScriptedReply ScriptedReply::broken(Failure how) {
    ScriptedReply reply;
    reply.failure = how;
    // Broken off in the middle, these 21 bytes are announced in full by Content-Length, but only
    // 21 / 2 = 10 of them are sent.
    reply.body = "{\"truncated\":\"reply\"}";
    return reply;
}

// Works on a copy, as trickled() and withHeader() do, so a reply can serve as the base of several
// others and the calls can be chained.
ScriptedReply ScriptedReply::delayed(std::chrono::milliseconds by) const {
    ScriptedReply copy = *this;
    copy.delay = by;
    return copy;
}

ScriptedReply ScriptedReply::trickled(std::chrono::milliseconds every, qsizetype piece) const {
    ScriptedReply copy = *this;
    copy.trickleEvery = every;
    // A piece of 0 bytes would never move the count of sent bytes on, and the trickle would not
    // end.
    copy.tricklePiece = std::max<qsizetype>(1, piece);
    return copy;
}

ScriptedReply ScriptedReply::redirect(int status, const QByteArray &location) {
    return text("moved", status).withHeader("Location", location);
}

ScriptedReply ScriptedReply::withHeader(const QByteArray &name, const QByteArray &value) const {
    ScriptedReply copy = *this;
    copy.headers.append({name, value});
    return copy;
}

// What is remembered of one socket between reads. The map owns it: whoever takes the entry out
// deletes it.
struct FakeServer::Connection {
    int id = 0;
    QByteArray buffer;
    bool busy = false;         // a reply is pending (delayed); later requests wait their turn
    bool continueSent = false; // "100 Continue" already sent for the request being read
    // Set once the server has begun to end the connection; bytes that still arrive are then no
    // longer read as requests.
    bool closing = false;
};

FakeServer::FakeServer(quint16 port, QObject *parent) : QObject(parent) {
    mDefault = ScriptedReply::text("no reply scripted", 404);
    connect(&mServer, &QTcpServer::newConnection, this, &FakeServer::onNewConnection);
    // With port 0 the system picks a free port, which port() and origin() then report. A failure
    // to listen shows only in isListening().
    mServer.listen(QHostAddress::LocalHost, port);
}

FakeServer::~FakeServer() {
    close();
}

bool FakeServer::isListening() const {
    return mServer.isListening();
}

quint16 FakeServer::port() const {
    return mServer.serverPort();
}

QString FakeServer::origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QUrl FakeServer::url(const QString &pathAndQuery) const {
    return QUrl(origin() + pathAndQuery);
}

void FakeServer::enqueue(const ScriptedReply &reply) {
    mQueue.push_back(reply);
}

// Removing first keeps at most one rule for each pair of path and method; an empty method stands
// for any method.
void FakeServer::setRule(const QByteArray &path, const ScriptedReply &reply, const QByteArray &method) {
    removeRule(path, method);
    mRules.append({path, method, reply});
}

// The method has to match exactly, so an empty one removes only the rule for any method and leaves
// those for GET or POST in place.
void FakeServer::removeRule(const QByteArray &path, const QByteArray &method) {
    mRules.removeIf([&](const Rule &rule) { return rule.path == path && rule.method == method; });
}

void FakeServer::setHandler(Handler handler) {
    mHandler = std::move(handler);
}

void FakeServer::setActionReply(const QByteArray &action, const ScriptedReply &reply) {
    mActionReplies.insert(action, reply);
}

void FakeServer::setDefaultReply(const ScriptedReply &reply) {
    mDefault = reply;
}

// Clears the script and the record of requests. Open connections stay, and a reply already waiting
// on a delay or being trickled goes out as chosen, because its timer holds a copy.
void FakeServer::reset() {
    mQueue.clear();
    mRules.clear();
    mHandler = nullptr;
    mActionReplies.clear();
    mRequests.clear();
    mDefault = ScriptedReply::text("no reply scripted", 404);
}

bool FakeServer::waitForRequests(int n, int timeoutMs) {
    // Counts all requests recorded since the last reset, not just new ones. Those already there
    // will send no further signal, so they are checked before the loop starts.
    if (mRequests.size() >= n)
        return true;
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &FakeServer::requestReceived, &loop, [&] {
        if (mRequests.size() >= n)
            loop.quit();
    });
    guard.start(timeoutMs);
    loop.exec();
    // The loop also ends on the timer, so the count is checked once more to tell success from a
    // timeout.
    return mRequests.size() >= n;
}

void FakeServer::close() {
    mServer.close();
    // The keys are copied because the loop takes entries out of the map.
    const auto sockets = mConnections.keys();
    for (QTcpSocket *socket : sockets) {
        delete mConnections.take(socket);
        // Cut off before abort(), which emits disconnected() and would otherwise run the handler
        // from onNewConnection() in the middle of this clean-up.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void FakeServer::onNewConnection() {
    // One signal may stand for several waiting connections, so they are taken until none is left.
    while (QTcpSocket *socket = mServer.nextPendingConnection()) {
        // A reply written in pieces (a trickle, a head before its body) goes out as written, not
        // after the client's delayed acknowledgement.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto *connection = new Connection;
        connection->id = ++mConnectionCount;
        mConnections.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // If the entry is already gone, take() gives null and the delete does nothing.
            delete mConnections.take(socket);
            socket->deleteLater();
        });
    }
}

void FakeServer::onReadyRead(QTcpSocket *socket) {
    Connection *connection = mConnections.value(socket);
    if (!connection)
        return;
    connection->buffer.append(socket->readAll());
    processBuffer(socket);
}

// Serves as many whole requests as the buffer holds. When one is incomplete it returns and leaves
// the bytes where they are, and the next read parses that request again from its first line.
void FakeServer::processBuffer(QTcpSocket *socket) {
    for (;;) {
        // Looked up afresh on each pass, because answering the previous request may have removed
        // the connection.
        Connection *connection = mConnections.value(socket);
        if (!connection || connection->busy || connection->closing)
            return;
        QByteArray &buffer = connection->buffer;
        // Empty lines before a request line are allowed and ignored.
        while (buffer.startsWith("\r\n"))
            buffer.remove(0, 2);
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buffer.size() > kMaxHeadBytes)
                answer(socket, ScriptedReply::withStatus(400), true);
            return;
        }
        const QByteArray head = buffer.left(headEnd);
        const qsizetype firstLineEnd = head.indexOf("\r\n");
        const QByteArray requestLine = firstLineEnd < 0 ? head : head.left(firstLineEnd);
        const QList<QByteArray> words = requestLine.split(' ');
        if (words.size() != 3) {
            answer(socket, ScriptedReply::withStatus(400), true);
            return;
        }

        RecordedRequest request;
        request.connection = connection->id;
        request.method = words[0];
        request.target = words[1];
        request.version = words[2];
        const qsizetype question = request.target.indexOf('?');
        // Tells "/a?" from "/a", whose query is empty in both cases.
        request.hasQuery = question >= 0;
        request.path = request.hasQuery ? request.target.left(question) : request.target;
        request.query = request.hasQuery ? request.target.mid(question + 1) : QByteArray();
        request.headers = parseHeaderLines(firstLineEnd < 0 ? QByteArray() : head.mid(firstLineEnd + 2));

        const qsizetype bodyStart = headEnd + 4;
        qsizetype end = bodyStart;
        const QByteArray transferEncoding = request.header("Transfer-Encoding");
        const QByteArray contentLength = request.header("Content-Length");
        const bool expectsContinue = containsToken(request.header("Expect"), "100-continue");
        // Chunked framing goes before Content-Length, as HTTP requires when both are given.
        if (containsToken(transferEncoding, "chunked")) {
            request.chunked = true;
            const ChunkResult result = decodeChunked(buffer, bodyStart, request.body, end);
            if (result == ChunkResult::Malformed) {
                answer(socket, ScriptedReply::withStatus(400), true);
                return;
            }
            if (result == ChunkResult::Incomplete) {
                // A client that asked for this holds its body back until it comes. The flag keeps
                // it to once per request, as this point is reached again on each read until the
                // body is whole.
                if (expectsContinue && !connection->continueSent) {
                    connection->continueSent = true;
                    socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                }
                return;
            }
        } else if (!contentLength.isNull()) {
            bool ok = false;
            const qlonglong length = contentLength.trimmed().toLongLong(&ok);
            if (!ok || length < 0) {
                answer(socket, ScriptedReply::withStatus(400), true);
                return;
            }
            if (buffer.size() < bodyStart + length) {
                if (expectsContinue && !connection->continueSent) {
                    connection->continueSent = true;
                    socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                }
                return;
            }
            request.body = buffer.mid(bodyStart, length);
            end = bodyStart + length;
        }
        // Exactly this request is cut off; bytes of a following one stay for the next pass. The
        // flag is cleared so that the next request can get its own "100 Continue".
        buffer.remove(0, end);
        connection->continueSent = false;

        const QByteArray connectionHeader = request.header("Connection");
        // An HTTP/1.0 connection closes unless the client asks to keep it; later versions stay
        // open unless the client asks to close.
        const bool closeAfter =
            containsToken(connectionHeader, "close") ||
            (request.version == "HTTP/1.0" && !containsToken(connectionHeader, "keep-alive"));

        // Chosen before the request is recorded and announced, so a slot that changes the script
        // on requestReceived affects later requests, not this one.
        const ScriptedReply reply = chooseReply(request);
        const bool isHead = request.method == "HEAD";
        mRequests.append(request);
        QPointer<QTcpSocket> guard(socket);
        Q_EMIT requestReceived(int(mRequests.size() - 1));
        // A slot on that signal may have closed the server or let the socket go, so both are
        // checked before the socket is used again.
        if (!guard || !mConnections.contains(socket))
            return;

        if (reply.delay.count() > 0) {
            // Holds back later requests on this connection, so that their replies cannot overtake
            // the delayed one.
            mConnections.value(socket)->busy = true;
            QTimer::singleShot(delays::ms(reply.delay), this, [this, guard, reply, closeAfter, isHead] {
                if (!guard)
                    return;
                Connection *waiting = mConnections.value(guard.data());
                if (!waiting)
                    return;
                waiting->busy = false;
                answer(guard.data(), reply, closeAfter, isHead);
                // Requests that came in during the wait are already in the buffer, and no further
                // readyRead has to come for them.
                processBuffer(guard.data());
            });
            return;
        }
        answer(socket, reply, closeAfter, isHead);
    }
}

// The order is: reply by action, handler, rule for this very method, rule for any method, queue,
// default. A handler that returns nothing passes the request on.
ScriptedReply FakeServer::chooseReply(const RecordedRequest &request) {
    if (!mActionReplies.isEmpty()) {
        const auto byAction = mActionReplies.constFind(actionOf(request));
        if (byAction != mActionReplies.cend())
            return *byAction;
    }
    if (mHandler) {
        if (std::optional<ScriptedReply> reply = mHandler(request))
            return *reply;
    }
    for (const Rule &rule : mRules)
        if (rule.path == request.path && rule.method == request.method)
            return rule.reply;
    for (const Rule &rule : mRules)
        if (rule.path == request.path && rule.method.isEmpty())
            return rule.reply;
    // The queue is used up only by requests that nothing above has matched; each entry serves
    // once.
    if (!mQueue.empty()) {
        ScriptedReply reply = mQueue.front();
        mQueue.pop_front();
        return reply;
    }
    return mDefault;
}

void FakeServer::answer(QTcpSocket *socket, const ScriptedReply &reply, bool closeAfter, bool isHead) {
    Connection *connection = mConnections.value(socket);
    if (!connection)
        return;
    if (reply.failure == ScriptedReply::Failure::CloseWithoutAnswer) {
        // Set first, because disconnectFromHost() can emit disconnected() at once, and its handler
        // deletes `connection`.
        connection->closing = true;
        socket->disconnectFromHost();
        return;
    }

    QByteArray body = reply.body;
    // A body of 0 or 1 bytes would have no half to send; this one sends 5 of its 10.
    if (reply.failure == ScriptedReply::Failure::CloseMidBody && body.size() < 2)
        body = "0123456789";

    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    // Headers given by the script take the place of those written here, however their names are
    // cased.
    const bool ownType = !headerValue(reply.headers, "Content-Type").isNull();
    // A body framed by the script itself (chunked) carries no length of ours.
    const bool ownLength = !headerValue(reply.headers, "Content-Length").isNull() ||
                           !headerValue(reply.headers, "Transfer-Encoding").isNull();
    if (!ownType && !reply.contentType.isEmpty())
        out += "Content-Type: " + reply.contentType + "\r\n";
    // These statuses carry no body by definition.
    const bool bodiless = reply.status == 204 || reply.status == 304 || reply.status < 200;
    if (bodiless)
        body.clear();
    // The length is that of the full body even when less is sent: for HEAD, which gets none of it,
    // and for a reply cut off in the middle, where the client notices the loss by it.
    if (!ownLength && !bodiless)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    if (closeAfter)
        out += "Connection: close\r\n";
    out += "\r\n";

    if (reply.failure == ScriptedReply::Failure::CloseMidBody) {
        out += body.left(body.size() / 2);
        socket->write(out);
        connection->closing = true;
        // The socket still writes out what is pending before it closes, so the half body reaches
        // the client.
        socket->disconnectFromHost();
        return;
    }
    if (reply.trickleEvery.count() > 0 && !isHead && !body.isEmpty()) {
        socket->write(out);
        // As a child of the socket, the timer goes when the socket does.
        auto *timer = new QTimer(socket);
        QPointer<QTcpSocket> guard(socket);
        auto sent = std::make_shared<qsizetype>(0);
        const qsizetype piece = reply.tricklePiece;
        // The head has gone out already, and each tick sends one piece: 10 bytes in pieces of 4 go
        // as 4, 4 and 2, and the third tick stops the timer.
        connect(timer, &QTimer::timeout, this, [this, guard, timer, body, sent, closeAfter, piece] {
            if (!guard || !mConnections.contains(guard.data()))
                return;
            guard->write(body.mid(*sent, piece));
            *sent += piece;
            if (*sent < body.size())
                return;
            timer->stop();
            if (closeAfter) {
                mConnections.value(guard.data())->closing = true;
                guard->disconnectFromHost();
            }
        });
        timer->start(std::max(1, delays::ms(reply.trickleEvery)));
        return;
    }
    if (!isHead)
        out += body;
    socket->write(out);
    if (closeAfter) {
        connection->closing = true;
        socket->disconnectFromHost();
    }
}

// Gives an empty result when the header has no boundary, which parseMultipart() then refuses.
QByteArray multipartBoundary(const QByteArray &contentType) {
    return parameter(headerParameters(contentType), "boundary").value_or(QByteArray());
}

std::optional<QList<MultipartPart>> parseMultipart(const QByteArray &body, const QByteArray &boundary) {
    if (boundary.isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    // The line end before a delimiter belongs to the delimiter, so in "abc\r\n--b" the part's data
    // is "abc" alone.
    const QByteArray innerDelimiter = "\r\n" + delimiter;
    qsizetype pos = 0;
    if (body.startsWith(delimiter)) {
        pos = delimiter.size();
    } else {
        // Text before the first delimiter is allowed and skipped.
        const qsizetype first = body.indexOf(innerDelimiter);
        if (first < 0)
            return std::nullopt;
        pos = first + innerDelimiter.size();
    }

    QList<MultipartPart> parts;
    for (;;) {
        // Two dashes after a delimiter mark the end; what follows is ignored. A body of nothing
        // but the closing delimiter gives an empty list, not a failure.
        if (body.mid(pos, 2) == "--")
            return parts;
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t'))
            ++pos;
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;

        MultipartPart part;
        qsizetype dataStart = 0;
        // An empty line directly after the delimiter means that the part has no headers and its
        // data starts at once.
        if (body.mid(pos, 2) == "\r\n") {
            dataStart = pos + 2;
        } else {
            const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
            if (headEnd < 0)
                return std::nullopt;
            part.headers = parseHeaderLines(body.mid(pos, headEnd - pos));
            dataStart = headEnd + 4;
        }
        const qsizetype next = body.indexOf(innerDelimiter, dataStart);
        // A part must be closed by another delimiter. A body cut short fails as a whole, and the
        // parts read before are not returned.
        if (next < 0)
            return std::nullopt;
        part.data = body.mid(dataStart, next - dataStart);

        const auto params = headerParameters(headerValue(part.headers, "Content-Disposition"));
        part.name = parameter(params, "name").value_or(QByteArray());
        // Keeps a file field with an empty name apart from a plain field, which has no filename at
        // all.
        if (const auto filename = parameter(params, "filename")) {
            part.hasFilename = true;
            part.filename = *filename;
        }
        part.contentType = headerValue(part.headers, "Content-Type");
        if (part.contentType.isNull())
            part.contentType = QByteArray();
        parts.append(part);
        // Stands just after the delimiter, where each pass of the loop expects to start.
        pos = next + innerDelimiter.size();
    }
}

std::optional<QList<MultipartPart>> parseMultipart(const RecordedRequest &request) {
    return parseMultipart(request.body, multipartBoundary(request.header("Content-Type")));
}

} // namespace test_support
