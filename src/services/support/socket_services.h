#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <optional>

class QTimer;
class QWebSocket;

// The scribe chat's web socket: one connection, never reopened (the chat opens a new one when
// this one ends). Frames and the end of the connection are handed on as signals on the event
// loop. A frame or message larger than maxMessageBytes ends the connection without being read
// whole; a ping unanswered within pongLimit counts as a lost connection.
class SocketServices : public QObject {
    Q_OBJECT
public:
    // How long an opening may take before it counts as failed (through the delay facility).
    static constexpr std::chrono::milliseconds openLimit{10000};
    // A chat message is text: a megabyte holds far more than anyone types.
    static constexpr qint64 maxMessageBytes = 1 << 20;
    // How often an open connection is pinged, and how long the answer may take (through the delay
    // facility). A connection that died without a close is noticed within their sum.
    static constexpr std::chrono::milliseconds pingInterval{20000};
    static constexpr std::chrono::milliseconds pongLimit{10000};

    explicit SocketServices(QObject *parent = nullptr);
    // Closes the connection, and settles an opening still in progress as failed.
    ~SocketServices() override;

    // The open connection; null before initilaize has succeeded and after the connection ended.
    QPointer<QWebSocket> socket;

    // The socket origin followed by "/websock/kelvora/" and the provider's id, without query.
    static QUrl endpoint(const QString &providerId);

    // Opens the connection with the session token as "Authorization": "Bearer<token>". Gives true
    // once it is open; false when the upgrade is refused, the connection fails or openLimit passes.
    [[nodiscard]] QCoro::Task<bool> initilaize(QString providerId, std::optional<QString> token);

    bool isOpen() const { return !socket.isNull(); }

    // Sends one text frame; false (nothing sent) when the connection is not open.
    bool sendText(const QString &text);

    // Ends the connection; idempotent.
    void close();

Q_SIGNALS:
    void textReceived(const QString &text);
    // A socket error, as the socket words it; listening goes on.
    void socketError(const QString &error);
    // The open connection ended (it is never reopened).
    void closed();
    // The opening is over: open or not.
    void opened(bool ok);

private:
    // Resumes the coroutine waiting in initilaize at once (not through the event queue), so
    // that it also wakes when this object is being destroyed.
    struct OpenAwaiter {
        SocketServices *services;
        bool await_ready() const noexcept { return services->mSettled; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { services->mWaiter = waiter; }
        bool await_resume() const noexcept { return services->mOpen; }
    };

    void settle(bool ok);
    void onDisconnected();
    void ping();

    QTimer *mPing = nullptr;
    QTimer *mPongLimit = nullptr;
    QWebSocket *mSocket = nullptr;
    QTimer *mLimit = nullptr;
    bool mOpening = false;
    bool mSettled = false;
    bool mOpen = false;
    bool mDying = false;
    std::coroutine_handle<> mWaiter;
};
