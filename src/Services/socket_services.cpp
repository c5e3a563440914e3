/*
 * Opens one chat WebSocket for a provider and reports its life through signals. initilaize starts
 * the connection and suspends; success, an error, a disconnect, the time limit or the destructor
 * then leads to settle, which acts on the first outcome alone and wakes the coroutine. mOpen tells
 * whether text can be sent, and mOpening is not set back, so each object makes a single connection
 * attempt.
 */
#include "Services/socket_services.h"

#include "Services/origins.h"
#include "Utils/dev_debug_extension.h"
#include "platform/delays.h"

#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

#include <utility>

SocketServices::SocketServices(QObject *parent) : QObject(parent) {}

SocketServices::~SocketServices() {
    // A coroutine still waiting for the opening must wake up before this object goes away.
    mDying = true;
    if (mSocket) {
        mSocket->disconnect(this);
        mSocket->abort();
    }
    // QObject's own destructor has not run yet, so the coroutine's QPointer still reads non-null;
    // mDying is what makes it leave.
    settle(false);
}

QUrl SocketServices::endpoint(const QString &providerId) {
    return QUrl(origins::socket() + QStringLiteral("/websock/kelvora/") + providerId);
}

QCoro::Task<bool> SocketServices::initilaize(QString providerId, std::optional<QString> token) {
    if (mOpening)
        co_return mOpen;
    mOpening = true;
    QPointer<SocketServices> self(this);
    mSocket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(mSocket, &QWebSocket::connected, this, [this] {
        mOpen = true;
        socket = mSocket;
        settle(true);
    });
    connect(mSocket, &QWebSocket::disconnected, this, &SocketServices::onDisconnected);
    connect(mSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) {
                Q_EMIT socketError(mSocket->errorString());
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
        // Cut the signals first, so that abort does not come back through onDisconnected.
        mSocket->disconnect(this);
        mSocket->abort();
        settle(false);
    });

    QNetworkRequest request(endpoint(providerId));
    if (token && !token->isEmpty())
        request.setRawHeader("Authorization", "Bearer" + token->toUtf8());
    mLimit->start(delays::ms(openLimit));
    mSocket->open(request);
    // An outcome that arrived inside open() has already settled; a wait begun now would not be
    // woken.
    if (!mSettled)
        co_await OpenAwaiter{this};
    // Woken from the destructor: nothing of this object may be read any more.
    if (!self || mDying)
        co_return false;
    co_return mOpen;
}

void SocketServices::settle(bool ok) {
    if (mSettled || !mOpening)
        return;
    mSettled = true;
    if (mLimit)
        mLimit->stop();
    if (!mDying)
        Q_EMIT opened(ok);
    // Last: the resumed coroutine may end with this object deleted.
    if (mWaiter)
        std::exchange(mWaiter, {}).resume();
}

void SocketServices::onDisconnected() {
    // Kept in a local because settle may resume a coroutine that deletes this object; after a
    // failed opening no member is read again.
    const bool wasOpen = mOpen;
    mOpen = false;
    socket = nullptr;
    settle(false);
    if (wasOpen) {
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
    // An open socket gets the closing handshake, while one still connecting is dropped at once.
    if (mOpen)
        mSocket->close();
    else
        mSocket->abort();
}
