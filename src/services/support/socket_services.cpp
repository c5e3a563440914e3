/*
 * Runs one web socket from its opening to its end. initilaize builds the socket and its timers,
 * then waits until settle wakes it; success, an early error, a disconnect, the time limit and the
 * destructor all end in settle, which acts only once. mOpen and the public socket pointer are set
 * together on connecting and cleared together in onDisconnected. While the connection is open,
 * pings run on a timer, and a missing pong aborts it.
 */
#include "services/support/socket_services.h"

#include "base/common/delays.h"
#include "base/common/dev_debug_extension.h"
#include "services/server/origins.h"

#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

#include <utility>

SocketServices::SocketServices(QObject *parent) : QObject(parent) {}

SocketServices::~SocketServices() {
    // A coroutine still waiting for the opening must wake up before this object goes away.
    mDying = true;
    if (mSocket) {
        // Disconnected first, so that the abort cannot call back into an object being destroyed.
        mSocket->disconnect(this);
        mSocket->abort();
    }
    settle(false);
}

QUrl SocketServices::endpoint(const QString &providerId) {
    return QUrl(origins::socket() + QStringLiteral("/websock/kelvora/") + providerId);
}

QCoro::Task<bool> SocketServices::initilaize(QString providerId, std::optional<QString> token) {
    // A second call opens nothing and gives the present state, which is false while the first is
    // still opening.
    if (mOpening)
        co_return mOpen;
    mOpening = true;
    // Lives in the coroutine's frame, so it can still be asked after this object is gone.
    QPointer<SocketServices> self(this);
    mSocket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Without these the socket takes frames of up to about 2 GiB; a larger one now ends the
    // connection before its payload is read.
    mSocket->setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
    mSocket->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
    mPing = new QTimer(this);
    connect(mPing, &QTimer::timeout, this, &SocketServices::ping);
    mPongLimit = new QTimer(this);
    mPongLimit->setSingleShot(true);
    connect(mPongLimit, &QTimer::timeout, this, [this] {
        DevDebugExtension::toLog(
            QStringLiteral("no answer to the keep-alive ping; the chat connection is lost"));
        // Abort rather than close: a dead peer never answers a close handshake.
        if (mSocket)
            mSocket->abort();
    });
    connect(mSocket, &QWebSocket::pong, this, [this] { mPongLimit->stop(); });
    connect(mSocket, &QWebSocket::connected, this, [this] {
        mOpen = true;
        socket = mSocket;
        mPing->start(delays::ms(pingInterval));
        settle(true);
    });
    connect(mSocket, &QWebSocket::disconnected, this, &SocketServices::onDisconnected);
    connect(mSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) {
                Q_EMIT socketError(mSocket->errorString());
                // Before the opening an error means failure; afterwards only the disconnected
                // signal ends the connection.
                if (!mOpen)
                    settle(false);
            });
    connect(mSocket, &QWebSocket::textMessageReceived, this, &SocketServices::textReceived);
    mLimit = new QTimer(this);
    mLimit->setSingleShot(true);
    connect(mLimit, &QTimer::timeout, this, [this] {
        if (mSettled)
            return;
        DevDebugExtension::toLog(QStringLiteral("the chat socket did not open in time"));
        // Silenced before the abort, so the failure is settled once, below, and not through
        // onDisconnected.
        mSocket->disconnect(this);
        mSocket->abort();
        settle(false);
    });

    QNetworkRequest request(endpoint(providerId));
    if (token && !token->isEmpty())
        request.setRawHeader("Authorization", "Bearer" + token->toUtf8());
    mLimit->start(delays::ms(openLimit));
    mSocket->open(request);
    // The opening may already have settled inside open; then there is nothing to wait for.
    if (!mSettled)
        co_await OpenAwaiter{this};
    // Woken from the destructor: nothing of this object may be read any more.
    if (!self || mDying)
        co_return false;
    co_return mOpen;
}

void SocketServices::settle(bool ok) {
    // Without an opening there is nothing to settle, as when an unused object is destroyed.
    if (mSettled || !mOpening)
        return;
    // Set before the signal, so a slot that leads back here finds the opening settled.
    mSettled = true;
    if (mLimit)
        mLimit->stop();
    if (!mDying)
        Q_EMIT opened(ok);
    // Last: the resumed coroutine may end with this object deleted.
    if (mWaiter)
        std::exchange(mWaiter, {}).resume();
}

void SocketServices::ping() {
    // A running limit means a ping is still unanswered; starting it again would postpone noticing
    // the loss.
    if (!mOpen || !mSocket || mPongLimit->isActive())
        return;
    // A peer that dies just after a pong is noticed after about 20 + 10 = 30 seconds.
    mPongLimit->start(delays::ms(pongLimit));
    mSocket->ping();
}

void SocketServices::onDisconnected() {
    // Remembered before it is cleared: closed is emitted only for a connection that had opened,
    // while a failed opening is told by opened(false).
    const bool wasOpen = mOpen;
    mOpen = false;
    socket = nullptr;
    if (mPing)
        mPing->stop();
    if (mPongLimit)
        mPongLimit->stop();
    settle(false);
    if (wasOpen) {
        if (mSocket && mSocket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
            DevDebugExtension::toLog(QStringLiteral("a frame larger than %1 bytes was dropped; the "
                                                    "connection ended with it")
                                         .arg(maxMessageBytes));
        DevDebugExtension::toLog(QStringLiteral("WebSocket connection closed"));
        Q_EMIT closed();
    }
}

bool SocketServices::sendText(const QString &text) {
    if (!mOpen || !mSocket)
        return false;
    return mSocket->sendTextMessage(text) >= 0;
}

void SocketServices::close() {
    if (!mSocket)
        return;
    // Only an open connection can shake hands on closing; an attempt still under way is dropped.
    if (mOpen)
        mSocket->close();
    else
        mSocket->abort();
}
