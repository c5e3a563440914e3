#pragma once

// A local HTTP server for benchmarks: answers every request on 127.0.0.1 with the JSON that
// `answer` gives for the request's head (request line and headers), keeping the connection.

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>
#include <memory>

class ReplyServer : public QTcpServer {
public:
    std::function<QByteArray(const QByteArray &head)> answer;

    ReplyServer() {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                auto pending = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending] {
                    *pending += socket->readAll();
                    for (;;) {
                        const qsizetype end = pending->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        const QByteArray head = pending->left(end);
                        qsizetype length = 0;
                        for (const QByteArray &line : head.split('\n'))
                            if (line.toLower().startsWith("content-length:"))
                                length = line.mid(15).trimmed().toLongLong();
                        if (pending->size() < end + 4 + length)
                            return;
                        pending->remove(0, end + 4 + length);
                        const QByteArray body = answer ? answer(head) : QByteArray("{}");
                        socket->write(
                            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                            QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    }
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
};

// The same server on a thread of its own, as a real server answers apart from the client: the
// client's event loop does not also write the reply. `answer` is called on that thread.
class ThreadedReplyServer {
public:
    explicit ThreadedReplyServer(std::function<QByteArray(const QByteArray &head)> answer) {
        mThread.start();
        QMetaObject::invokeMethod(
            &mAnchor,
            [this, answer = std::move(answer)] {
                mServer = std::make_unique<ReplyServer>();
                mServer->answer = answer;
                mOrigin = mServer->origin();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ThreadedReplyServer() {
        QMetaObject::invokeMethod(
            &mAnchor, [this] { mServer.reset(); }, Qt::BlockingQueuedConnection);
        mThread.quit();
        mThread.wait();
    }
    QString origin() const { return mOrigin; }

private:
    // Lives on the server's thread, so that what is invoked on it runs there.
    struct Anchor : QObject {
        explicit Anchor(QThread *thread) { moveToThread(thread); }
    };
    QThread mThread;
    Anchor mAnchor{&mThread};
    std::unique_ptr<ReplyServer> mServer;
    QString mOrigin;
};
