#include "services/visits/upload_sender.h"

#include "services/visits/upload_reply_reader.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <utility>
#include <vector>

namespace upload_sender {

namespace {

std::atomic<int> gChunkCount{0};

// The socket is kept this full; each time it falls below, another piece is read.
constexpr qint64 kSocketFill = 2 * chunkBytes;

QNetworkReply::NetworkError errorOfStatus(int status) {
    if (status < 400)
        return QNetworkReply::NoError;
    switch (status) {
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status < 500 ? QNetworkReply::UnknownContentError : QNetworkReply::UnknownServerError;
    }
}

QNetworkReply::NetworkError errorOfSocket(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

struct Waiter {
    bool done = false;
    std::coroutine_handle<> waiting;
};

class Exchange {
public:
    Exchange(QNetworkRequest request, std::unique_ptr<OneShotBody> body, transport::Limits limits,
             const QNetworkProxy &proxy, std::function<void(qint64, qint64)> progress,
             const std::function<void(QTcpSocket *)> &watchSocket)
        : mRequest(std::move(request)), mBody(std::move(body)), mLimits(limits),
          mProgress(std::move(progress)), mWaiter(std::make_shared<Waiter>()), mReply(limits.maxReplyBytes) {
        const QUrl url = mRequest.url();
        mTls = url.scheme() == QLatin1String("https");
        if (mTls)
            mSocket = new QSslSocket;
        else
            mSocket = new QTcpSocket;
        mSocket->setProxy(proxy);
        if (watchSocket)
            watchSocket(mSocket);
    }

    ~Exchange() {
        mSocket->disconnect();
        mSocket->abort();
        mSocket->deleteLater();
    }

    std::shared_ptr<Waiter> waiter() const { return mWaiter; }
    Outcome take() { return std::move(mOutcome); }

    void start() {
        gChunkCount = 0;
        const QUrl url = mRequest.url();
        if (!url.isValid() || url.host().isEmpty() ||
            (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
            fail(QNetworkReply::ProtocolUnknownError,
                 QStringLiteral("Protocol \"%1\" is unknown").arg(url.scheme()));
            return;
        }
        mBody->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        mHead = requestHead(url);

        QObject::connect(mSocket, &QAbstractSocket::errorOccurred, mSocket,
                         [this](QAbstractSocket::SocketError error) { onError(error); });
        QObject::connect(mSocket, &QAbstractSocket::disconnected, mSocket, [this] { onClosed(); });
        QObject::connect(mSocket, &QIODevice::readyRead, mSocket, [this] { onReadable(); });
        QObject::connect(mSocket, &QIODevice::bytesWritten, mSocket, [this](qint64 n) { onWritten(n); });

        mDeadline.setSingleShot(true);
        QObject::connect(&mDeadline, &QTimer::timeout, [this] {
            mOutcome.breach = transport::Breach::Deadline;
            fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
        });
        mDeadline.start(transport::deadlineMs(mLimits.deadline));
        if (const int stall = mRequest.transferTimeout(); stall > 0) {
            mStall.setSingleShot(true);
            mStall.setInterval(stall);
            QObject::connect(&mStall, &QTimer::timeout, [this, stall] {
                // Moving bytes does not touch the timer (that would cost a timer change per
                // write); it looks, when it fires, at how long ago they last moved.
                const qint64 quiet = mSinceProgress.elapsed();
                if (quiet < stall) {
                    mStall.start(int(stall - quiet));
                    return;
                }
                fail(QNetworkReply::TimeoutError, QStringLiteral("Operation timed out"));
            });
            mSinceProgress.start();
            mStall.start();
        }

        const quint16 port = quint16(url.port(mTls ? 443 : 80));
        if (mTls) {
            auto *tls = static_cast<QSslSocket *>(mSocket);
            QObject::connect(tls, &QSslSocket::encrypted, tls, [this] { onConnected(); });
            // Over TLS room is made when the cipher's output leaves. The handshake's own bytes
            // leave before the request's head is written, and no body may go ahead of the head.
            QObject::connect(tls, &QSslSocket::encryptedBytesWritten, tls, [this] {
                if (mWaiter->done || !mHeadSent)
                    return;
                progressed();
                pump();
            });
            tls->connectToHostEncrypted(url.host(), port);
        } else {
            QObject::connect(mSocket, &QAbstractSocket::connected, mSocket, [this] { onConnected(); });
            mSocket->connectToHost(url.host(), port);
        }
    }

private:
    QByteArray requestHead(const QUrl &url) const {
        QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty())
            target = "/";
        QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
        if (host.contains(':'))
            host = '[' + host + ']';
        const int port = url.port();
        if (port >= 0 && port != (mTls ? 443 : 80))
            host += ':' + QByteArray::number(port);
        QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const QByteArray &name : mRequest.rawHeaderList()) {
            const QByteArray lower = name.toLower();
            if (lower == "host" || lower == "content-length" || lower == "connection")
                continue;
            head += name + ": " + mRequest.rawHeader(name) + "\r\n";
        }
        head += "Content-Length: " + QByteArray::number(mBody->size()) +
                "\r\nConnection: close\r\nUser-Agent: Mozilla/5.0\r\n\r\n";
        return head;
    }

    // Bytes moved: the stall time-out, when the request has one, starts again.
    void progressed() { mSinceProgress.restart(); }

    void onConnected() {
        if (mWaiter->done)
            return;
        mSocket->write(mHead);
        mHead.clear();
        mHeadSent = true;
        pump();
    }

    // A piece the socket has let go of (it holds the pieces it has not sent yet), or a new one.
    QByteArray &freePiece() {
        for (QByteArray &piece : mPieces)
            if (piece.isDetached())
                return piece;
        mPieces.emplace_back(qsizetype(chunkBytes), Qt::Uninitialized);
        return mPieces.back();
    }

    // What the socket holds and has not sent. Over TLS the socket counts only what it has still
    // to encrypt, not what the cipher has made of it and the line has not taken yet: filling up
    // to that count alone, a fast disk and a slow line would hold the whole file, encrypted, in
    // memory.
    qint64 unsent() const {
        qint64 held = mSocket->bytesToWrite();
        if (mTls)
            held += static_cast<const QSslSocket *>(mSocket)->encryptedBytesToWrite();
        return held;
    }

    // Tops the socket's buffer up from the body, a large piece at a time. The socket takes each
    // piece as it is, without a copy, and the pieces are used again once it has sent them: the
    // body's bytes are read once into memory that stays warm, and nothing is allocated per piece.
    void pump() {
        while (!mWaiter->done && mSent < mBody->size() && unsent() < kSocketFill) {
            QByteArray &piece = freePiece();
            piece.resize(qsizetype(std::min(chunkBytes, mBody->size() - mSent)));
            const qint64 got = mBody->read(piece.data(), piece.size());
            if (got <= 0) {
                fail(QNetworkReply::ContentReSendError,
                     QStringLiteral("The file to upload could not be read whole"));
                return;
            }
            piece.resize(qsizetype(got));
            mSent += got;
            ++gChunkCount;
            mSocket->write(piece);
        }
    }

    void onWritten(qint64 bytes) {
        if (mWaiter->done)
            return;
        progressed();
        mAcknowledged += bytes;
        if (mProgress)
            mProgress(std::min(mAcknowledged, mBody->size()), mBody->size());
        // Over TLS this is the cipher taking bytes, and its output is still on its way to the
        // socket, counted nowhere: the refill waits for that output to reach the line.
        if (!mTls)
            pump();
    }

    void onReadable() {
        if (mWaiter->done)
            return;
        progressed();
        judge(mReply.take(mSocket->readAll()), false);
    }

    void onClosed() {
        if (mWaiter->done)
            return;
        mReply.take(mSocket->readAll());
        judge(mReply.close(), true);
        if (!mWaiter->done)
            fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"));
    }

    void onError(QAbstractSocket::SocketError error) {
        if (mWaiter->done)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            onClosed();
            return;
        }
        // A reply may have come whole before the socket failed (the server answered early and
        // shut the connection while the body was still going).
        judge(mReply.take(mSocket->readAll()), false);
        if (!mWaiter->done)
            fail(errorOfSocket(error), mSocket->errorString());
    }

    void judge(UploadReplyReader::State state, bool closed) {
        using State = UploadReplyReader::State;
        if (state == State::TooLarge) {
            mOutcome.status = mReply.status();
            mOutcome.reason = mReply.reason();
            mOutcome.breach = transport::Breach::TooLarge;
            fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
            return;
        }
        if (state == State::Broken) {
            mOutcome.status = mReply.status();
            fail(closed ? QNetworkReply::RemoteHostClosedError : QNetworkReply::ProtocolFailure,
                 QStringLiteral("The server's reply could not be read"));
            return;
        }
        if (state != State::Complete)
            return;
        mOutcome.status = mReply.status();
        mOutcome.reason = mReply.reason();
        mOutcome.body = mReply.body();
        mOutcome.error = errorOfStatus(mOutcome.status);
        if (mOutcome.error != QNetworkReply::NoError)
            mOutcome.errorText = QStringLiteral("Error transferring %1 - server replied: %2")
                                     .arg(mRequest.url().toDisplayString(QUrl::RemoveQuery), mOutcome.reason);
        finish();
    }

    void fail(QNetworkReply::NetworkError error, const QString &text) {
        if (mWaiter->done)
            return;
        mOutcome.error = error;
        mOutcome.errorText = text;
        finish();
    }

    // Settles from the event loop, never from inside the socket's own signal, so that the
    // waiting coroutine may delete the socket at once.
    void finish() {
        mWaiter->done = true;
        mDeadline.stop();
        mStall.stop();
        QTimer::singleShot(0, [waiter = mWaiter] {
            if (waiter->waiting)
                std::exchange(waiter->waiting, {}).resume();
        });
    }

    QNetworkRequest mRequest;
    std::unique_ptr<OneShotBody> mBody;
    transport::Limits mLimits;
    std::function<void(qint64, qint64)> mProgress;
    std::shared_ptr<Waiter> mWaiter;
    QTcpSocket *mSocket = nullptr;
    bool mTls = false;
    bool mHeadSent = false;
    QByteArray mHead;
    UploadReplyReader mReply;
    std::vector<QByteArray> mPieces;
    qint64 mSent = 0;
    qint64 mAcknowledged = 0;
    QTimer mDeadline;
    QTimer mStall;
    QElapsedTimer mSinceProgress;
    Outcome mOutcome;
};

// Holds a plain pointer and is awaited as a named object: g++ 12 may destroy a temporary of a
// co_await expression twice, and a shared pointer in it would be released twice.
struct Settled {
    Waiter *waiter;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->waiting = handle; }
    void await_resume() const noexcept {}
};

} // namespace

[[nodiscard]] QCoro::Task<Outcome> post(QNetworkRequest request, std::unique_ptr<OneShotBody> body,
                                        transport::Limits limits, QNetworkProxy proxy,
                                        std::function<void(qint64 sent, qint64 total)> progress,
                                        std::function<void(QTcpSocket *)> watchSocket) {
    auto exchange = std::make_unique<Exchange>(std::move(request), std::move(body), limits, proxy,
                                               std::move(progress), watchSocket);
    exchange->start();
    // Always suspends: the settling is queued on the event loop even when the exchange failed
    // at once.
    const std::shared_ptr<Waiter> waiter = exchange->waiter();
    Settled settled{waiter.get()};
    co_await settled;
    co_return exchange->take();
}

namespace testing {
int lastChunkCount() {
    return gChunkCount.load();
}
} // namespace testing

} // namespace upload_sender
