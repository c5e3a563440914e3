// The scribe chat: the socket's upgrade and frames against a real web-socket server on the
// loopback, the reading of incoming frames, the panel's day grouping, and what the panel does
// when the socket cannot open, closes, or the panel goes away.

#include "base/common/delays.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "services/support/socket_services.h"
#include "state/support/chat_data_bloc.h"
#include "state/support/chat_open_bloc.h"
#include "support/heap_bytes.h"
#include "support/markup_text.h"
#include "support/routed_window.h"
#include "support/service_fixture.h"
#include "views/common/card_list_view.h"
#include "views/common/network_image.h"
#include "views/shell/navigator.h"
#include "views/shell/unsaved_work.h"
#include "views/support/chat_container.h"
#include "views/support/chat_message_model.h"

#include <QCryptographicHash>
#include <QScrollBar>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

#include <memory>

using test_support::FakeServer;
using test_support::RecordedRequest;
using test_support::ScriptedReply;
using test_support::ServiceFixture;

namespace {

constexpr const char *token = "chat-token.42";
const QString providerId = QStringLiteral("101");
const QString scribeId = QStringLiteral("301");

// Takes the chat's connections on one loopback port: hands them to a web-socket server, refuses
// the upgrade with 401, accepts the connection and never answers, or upgrades it and then
// answers nothing (not even a ping), as a peer gone without a close.
class ChatServer : public QObject {
public:
    enum class Mode { Accept, Refuse, Silent, Mute };

    ChatServer() : ws(QStringLiteral("chat-test"), QWebSocketServer::NonSecureMode) {
        tcp.listen(QHostAddress::LocalHost, 0);
        connect(&tcp, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = tcp.nextPendingConnection()) {
                raw.append(socket);
                if (mode == Mode::Accept) {
                    ws.handleConnection(socket);
                } else if (mode == Mode::Refuse) {
                    connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                        if (!socket->peek(8192).contains("\r\n\r\n"))
                            return;
                        socket->readAll();
                        socket->write(
                            "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                        socket->disconnectFromHost();
                    });
                } else if (mode == Mode::Mute) {
                    connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                        if (socket->property("upgraded").toBool()) {
                            socket->readAll();
                            return;
                        }
                        const QByteArray head = socket->peek(8192);
                        if (!head.contains("\r\n\r\n"))
                            return;
                        socket->readAll();
                        QByteArray key;
                        for (const QByteArray &line : head.split('\n'))
                            if (line.toLower().startsWith("sec-websocket-key:"))
                                key = line.mid(18).trimmed();
                        const QByteArray accept =
                            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                     QCryptographicHash::Sha1)
                                .toBase64();
                        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                      "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                                      accept + "\r\n\r\n");
                        socket->setProperty("upgraded", true);
                    });
                }
            }
        });
        connect(&ws, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *client = ws.nextPendingConnection()) {
                client->setParent(this);
                clients.append(client);
                urls.append(client->requestUrl());
                authorizations.append(client->request().rawHeader("Authorization"));
                connect(client, &QWebSocket::textMessageReceived, this,
                        [this](const QString &text) { frames.append(text); });
                connect(client, &QWebSocket::disconnected, this, [this] { ++closedCount; });
            }
        });
    }

    QString origin() const { return QStringLiteral("ws://127.0.0.1:%1").arg(tcp.serverPort()); }

    void reset() {
        mode = Mode::Accept;
        for (const QPointer<QWebSocket> &client : clients)
            if (client)
                client->abort();
        for (const QPointer<QTcpSocket> &socket : raw)
            if (socket)
                socket->abort();
        clients.clear();
        raw.clear();
        urls.clear();
        authorizations.clear();
        frames.clear();
        closedCount = 0;
    }

    QWebSocket *last() const { return clients.isEmpty() ? nullptr : clients.last().data(); }

    QTcpServer tcp;
    QWebSocketServer ws;
    Mode mode = Mode::Accept;
    QList<QPointer<QWebSocket>> clients;
    QList<QPointer<QTcpSocket>> raw;
    QList<QUrl> urls;
    QList<QByteArray> authorizations;
    QStringList frames;
    int closedCount = 0;
};

QByteArray incoming(const QString &sender, const QString &receiver, const QString &message,
                    const QString &date = QStringLiteral("2026-12-16T09:30:00Z")) {
    Json inner = Json::object();
    inner["sender_id"] = sender.toStdString();
    inner["receiver_id"] = receiver.toStdString();
    inner["message"] = message.toStdString();
    inner["date"] = date.toStdString();
    Json frame = Json::object();
    frame["msg"] = inner;
    return QByteArray::fromStdString(frame.dump());
}

// Bytes held on the heap now, once every deferred deletion has run.
qint64 heapBytes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return test_support::heapBytes();
}

QByteArray historyRow(const QString &sender, const QString &receiver, const QString &message,
                      const QString &date) {
    Json row = Json::object();
    row["sender"] = sender.toStdString();
    row["receiver"] = receiver.toStdString();
    row["message"] = message.toStdString();
    row["is_read"] = 1;
    row["conversation_id"] = 7;
    row["date"] = date.toStdString();
    return QByteArray::fromStdString(row.dump());
}

} // namespace

class TestScribeChat : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatServer> chat;
    std::unique_ptr<ServiceFixture> fx;
    QByteArray history = "[]";
    bool scribeAssigned = true;
    QByteArray scribeDetails = "{\"name\":\"Jordan Scribe\"}";

    // Serves the scribe's id, name and the history.
    void scriptApi() {
        fx->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.query.contains("actionVal=getScribeAssign"))
                return ScriptedReply::json(
                    scribeAssigned
                        ? QByteArray("{\"status\":\"success\",\"data\":{\"scribeUserId\":\"301\"}}")
                        : QByteArray("{\"status\":\"error\",\"message\":\"No scribe\"}"));
            if (request.query.contains("actionVal=getScribeChatDetails"))
                return ScriptedReply::json("{\"status\":\"success\",\"data\":[" + scribeDetails + "]}");
            if (request.path.startsWith("/KelvoraAiNotes/chat.php"))
                return ScriptedReply::text("{\"status\":\"success\",\"data\":" + history + "}");
            return std::nullopt;
        });
    }

    static bool loaded(ChatDataBloc *bloc) { return bloc->stateIs<ChatDataBloc::ChatDataLoaded>(); }

    // A panel inside a page that provides the open flag, loaded.
    struct Page {
        std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
        ChatOpenBloc *open = BlocProvider::provide(root.get(), new ChatOpenBloc);
        QPointer<ChatContainer> panel = new ChatContainer(
            get_it_bindings::getIt().get<ApiServices>(), get_it_bindings::getIt().get<LocalDatas>(),
            get_it_bindings::getIt().get<DioServices>().dio(), root.get());
        QLineEdit *input() const { return panel->findChild<QLineEdit *>(QStringLiteral("chatInput")); }
        QToolButton *send() const { return panel->findChild<QToolButton *>(QStringLiteral("chatSend")); }
        QLabel *notConnected() const {
            return panel->findChild<QLabel *>(QStringLiteral("chatNotConnected"));
        }
        int bubbles() const { return panel->messages()->messageCount(); }
        CardListView *list() const { return panel->list(); }
    };

private Q_SLOTS:
    void initTestCase() {
        chat = std::make_unique<ChatServer>();
        QVERIFY(chat->tcp.isListening());
        qputenv("KLVR_SOCKET_ORIGIN", chat->origin().toUtf8());
        fx = std::make_unique<ServiceFixture>();
    }

    void init() {
        // Openings take real time on a loaded machine; the tests of the limit set their own scale.
        delays::setScale(1.0);
        chat->reset();
        fx->resetSession();
        history = "[]";
        scribeAssigned = true;
        scribeDetails = "{\"name\":\"Jordan Scribe\"}";
        scriptApi();
        fx->local().jwt = QString::fromLatin1(token);
        fx->local().userInfo.emplace();
        fx->local().userInfo->provider_id = providerId;
    }

    void cleanup() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delays::setScale(0.001);
    }

    void cleanupTestCase() {
        fx.reset();
        chat.reset();
    }

    // The upgrade goes to the provider's path with the joined bearer form, and a sent message is
    // one text frame with "receiver" before "msg".
    void upgradeAndOutgoingFrame() {
        ChatDataBloc bloc(fx->apiServices(), fx->local());
        bloc.add(ChatDataBloc::FecthConversations{});
        QTRY_VERIFY_WITH_TIMEOUT(loaded(&bloc), 15000);
        QVERIFY(std::get<ChatDataBloc::ChatDataLoaded>(bloc.state()).connected);
        QCOMPARE(chat->urls.size(), 1);
        QCOMPARE(chat->urls.first().path(), QStringLiteral("/websock/kelvora/101"));
        QVERIFY(!chat->urls.first().hasQuery());
        QCOMPARE(chat->authorizations.first(), QByteArray("Bearer") + token);

        bloc.add(ChatDataBloc::SendMessage{QStringLiteral("Héllo \"Dr\" <b>x</b>"), scribeId});
        QTRY_COMPARE_WITH_TIMEOUT(chat->frames.size(), 1, 10000);
        QCOMPARE(chat->frames.first(),
                 QStringLiteral("{\"receiver\":\"301\",\"msg\":\"Héllo \\\"Dr\\\" <b>x</b>\"}"));
        // No message text in the log.
        QVERIFY(!fx->logText().contains(QStringLiteral("Héllo")));
    }

    void incomingFrames_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("shown");
        QTest::newRow("own echo") << incoming(providerId, scribeId, QStringLiteral("secret-own")) << true;
        QTest::newRow("scribe message")
            << incoming(scribeId, providerId, QStringLiteral("secret-scribe")) << true;
        QTest::newRow("scribe to another provider")
            << incoming(scribeId, QStringLiteral("999"), QStringLiteral("secret-other")) << false;
        QTest::newRow("another party to the provider")
            << incoming(QStringLiteral("555"), providerId, QStringLiteral("secret-other")) << false;
        QTest::newRow("provider to the provider")
            << incoming(providerId, providerId, QStringLiteral("secret-self")) << false;
        QTest::newRow("not JSON") << QByteArray("secret-text {") << false;
        QTest::newRow("no msg key") << QByteArray(
                                           "{\"message\":{\"sender_id\":\"301\",\"receiver_id\":\"101\","
                                           "\"message\":\"secret-x\",\"date\":\"2026-12-16T09:30:00Z\"}}")
                                    << false;
        QTest::newRow("missing date")
            << QByteArray(
                   "{\"msg\":{\"sender_id\":\"301\",\"receiver_id\":\"101\",\"message\":\"secret-x\"}}")
            << false;
        QTest::newRow("number instead of text")
            << QByteArray("{\"msg\":{\"sender_id\":301,\"receiver_id\":\"101\",\"message\":\"secret-x\","
                          "\"date\":\"2026-12-16T09:30:00Z\"}}")
            << false;
        QTest::newRow("unreadable date")
            << incoming(scribeId, providerId, QStringLiteral("secret-x"), QStringLiteral("16/12/2026"))
            << false;
    }

    // Only frames of exactly this conversation reach the panel; the others are dropped after a
    // log line that holds no message text, and listening goes on.
    void incomingFrames() {
        QFETCH(QByteArray, frame);
        QFETCH(bool, shown);
        ChatDataBloc bloc(fx->apiServices(), fx->local());
        QList<SupportModel> received;
        connect(&bloc, &ChatDataBloc::messagesReceived, this,
                [&received](const QList<SupportModel> &batch) { received += batch; });
        bloc.add(ChatDataBloc::FecthConversations{});
        QTRY_VERIFY_WITH_TIMEOUT(loaded(&bloc) && chat->last(), 15000);
        fx->clearLog();
        chat->last()->sendTextMessage(QString::fromUtf8(frame));
        chat->last()->sendTextMessage(
            QString::fromUtf8(incoming(scribeId, providerId, QStringLiteral("after"))));
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty() && received.last().message == QLatin1String("after"),
                                 10000);
        QCOMPARE(received.size(), shown ? 2 : 1);
        if (shown) {
            const SupportModel first = received.first();
            QCOMPARE(first.is_read, 1);
            QCOMPARE(first.date,
                     QDateTime(QDate(2026, 12, 16), QTime(9, 30), QTimeZone::utc()).toLocalTime());
        }
        QVERIFY2(!fx->logText().contains(QStringLiteral("secret")), qPrintable(fx->logText()));
        QCOMPARE(fx->logText().contains(QStringLiteral("frame dropped")), !shown);
    }

    // Three days out of order: three headings, oldest first, each day's messages in time order,
    // own messages (to the scribe) on the right.
    void dayGrouping() {
        history =
            "[" +
            historyRow(scribeId, providerId, QStringLiteral("c2"), QStringLiteral("2026-12-15T10:05:00")) +
            "," +
            historyRow(providerId, scribeId, QStringLiteral("a1"), QStringLiteral("2026-12-13T08:00:00")) +
            "," +
            historyRow(providerId, scribeId, QStringLiteral("c1"), QStringLiteral("2026-12-15T10:00:00")) +
            "," +
            historyRow(scribeId, providerId, QStringLiteral("b1"), QStringLiteral("2026-12-14T12:00:00")) +
            "]";
        Page page;
        QTRY_VERIFY_WITH_TIMEOUT(loaded(page.panel->bloc()), 15000);
        QStringList days;
        QStringList order;
        const ChatMessageModel *model = page.panel->messages();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (model->isHeading(row))
                days << index.data().toString();
            else
                order << index.data().toString() + QLatin1Char(':') +
                             (index.data(ChatMessageModel::OwnRole).toBool() ? "right" : "left");
        }
        QCOMPARE(days, (QStringList{"Dec 13, 2026", "Dec 14, 2026", "Dec 15, 2026"}));
        QCOMPARE(order, (QStringList{"a1:right", "b1:left", "c1:right", "c2:left"}));
        // Laid out as painted bubbles: own ones on the right half, the scribe's on the left.
        page.root->resize(500, 600);
        page.root->show();
        QTRY_VERIFY(page.list()->isVisible());
        const int middle = page.list()->viewport()->width() / 2;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->isHeading(row))
                continue;
            const QModelIndex index = model->index(row, 0);
            QStyleOptionViewItem option;
            option.rect = page.list()->visualRect(index);
            const QRect bubble =
                static_cast<ChatBubbleDelegate *>(page.list()->cardDelegate())->bubbleRect(option, index);
            if (index.data(ChatMessageModel::OwnRole).toBool())
                QVERIFY(bubble.right() > middle && bubble.left() >= ChatBubbleDelegate::freeSide);
            else
                QVERIFY(bubble.left() < middle &&
                        bubble.right() <= option.rect.right() - ChatBubbleDelegate::freeSide);
        }
    }

    // A sent message shows when the server echoes it, once; the field empties on sending.
    void echoShowsOnce() {
        Page page;
        QTRY_VERIFY_WITH_TIMEOUT(loaded(page.panel->bloc()) && chat->last(), 15000);
        QCOMPARE(page.bubbles(), 0);
        page.input()->setText(QStringLiteral("  "));
        QTest::keyClick(page.input(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(chat->frames.size(), 1, 10000);
        QCOMPARE(chat->frames.first(), QStringLiteral("{\"receiver\":\"301\",\"msg\":\"  \"}"));
        QVERIFY(page.input()->text().isEmpty());
        QCOMPARE(page.bubbles(), 0);
        // An empty field sends nothing.
        page.send()->click();
        chat->last()->sendTextMessage(
            QString::fromUtf8(incoming(providerId, scribeId, QStringLiteral("  "))));
        QTRY_COMPARE_WITH_TIMEOUT(page.bubbles(), 1, 10000);
        QCOMPARE(page.panel->messages()->messages().first().message, QStringLiteral("  "));
        QCOMPARE(chat->frames.size(), 1);
    }

    void scribePicture_data() {
        QTest::addColumn<QString>("profileUrl");
        QTest::addColumn<QString>("fetchedPath");
        QTest::addColumn<bool>("loads");
        QTest::newRow("own picture") << QStringLiteral("@/scribe.png") << QStringLiteral("/scribe.png")
                                     << true;
        QTest::newRow("none: the service's default")
            << QString() << QStringLiteral("/KelvoraAiNotes/assets/img/account-icon.jfif") << true;
        QTest::newRow("cannot be loaded")
            << QStringLiteral("@/missing.png") << QStringLiteral("/missing.png") << false;
    }

    // The header's picture comes from the scribe's address, else the service's default; one that
    // cannot be loaded leaves the scribe's initial in the circle.
    void scribePicture() {
        QFETCH(QString, profileUrl);
        QFETCH(QString, fetchedPath);
        QFETCH(bool, loads);
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
        fx->api.setRule("/scribe.png", ScriptedReply{200, "image/png", png});
        fx->api.setRule("/KelvoraAiNotes/assets/img/account-icon.jfif", ScriptedReply{200, "image/png", png});
        fx->api.setRule("/missing.png", ScriptedReply::withStatus(404));
        if (!profileUrl.isEmpty()) {
            profileUrl.replace(QLatin1Char('@'), fx->api.origin());
            scribeDetails = QByteArray::fromStdString(
                Json{{"name", "Jordan Scribe"}, {"profile_url", profileUrl.toStdString()}}.dump());
        }
        Page page;
        QTRY_VERIFY_WITH_TIMEOUT(loaded(page.panel->bloc()), 15000);
        auto *avatar = page.panel->findChild<NetworkImage *>(QStringLiteral("chatAvatar"));
        QVERIFY(avatar);
        const NetworkImage::Status expected =
            loads ? NetworkImage::Status::Loaded : NetworkImage::Status::Failed;
        QTRY_COMPARE_WITH_TIMEOUT(avatar->status(), expected, 10000);
        bool asked = false;
        for (const RecordedRequest &r : fx->api.requests())
            asked = asked || r.path == fetchedPath.toUtf8();
        QVERIFY(asked);
        const QImage shown = avatar->shownPixmap().toImage();
        QVERIFY(!shown.isNull());
        // The initial is drawn on white; the loaded picture is red all over.
        const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        QCOMPARE(centre == QColor(Qt::red), loads);
    }

    void noScribe() {
        scribeAssigned = false;
        Page page;
        QTRY_VERIFY_WITH_TIMEOUT(page.panel->bloc()->stateIs<ChatDataBloc::ChatDataError>(), 15000);
        QVERIFY(page.panel->findChild<QLabel *>(QStringLiteral("chatEmpty")));
        QVERIFY(!page.panel->findChild<QToolButton *>(QStringLiteral("chatClose")));
        QCOMPARE(chat->raw.size(), 0);
    }

    void cannotOpen_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("scale");
        QTest::newRow("upgrade refused") << int(ChatServer::Mode::Refuse) << 1.0;
        // The 10 s limit, scaled down: the server takes the connection and never answers.
        QTest::newRow("server never answers") << int(ChatServer::Mode::Silent) << 0.001;
    }

    // The panel leaves the loading state with the history, says "Not connected", keeps the send
    // button disabled and the typed text in the field.
    void cannotOpen() {
        QFETCH(int, mode);
        QFETCH(double, scale);
        delays::setScale(scale);
        chat->mode = ChatServer::Mode(mode);
        history =
            "[" +
            historyRow(scribeId, providerId, QStringLiteral("h1"), QStringLiteral("2026-12-14T12:00:00")) +
            "]";
        Page page;
        QTRY_VERIFY_WITH_TIMEOUT(loaded(page.panel->bloc()), 15000);
        QVERIFY(!std::get<ChatDataBloc::ChatDataLoaded>(page.panel->bloc()->state()).connected);
        QVERIFY(chat->raw.size() >= 1);
        QCOMPARE(page.bubbles(), 1);
        QVERIFY(!page.notConnected()->isHidden());
        QVERIFY(!page.send()->isEnabled());
        page.input()->setText(QStringLiteral("typed"));
        QTest::keyClick(page.input(), Qt::Key_Return);
        QCOMPARE(page.input()->text(), QStringLiteral("typed"));
        // While the panel is open it tries again, and connects once the server takes it.
        delays::setScale(0.05);
        chat->mode = ChatServer::Mode::Accept;
        QTRY_VERIFY_WITH_TIMEOUT(page.panel->bloc()->isConnected() && page.notConnected()->isHidden(), 15000);
        QVERIFY(page.send()->isEnabled());
        QCOMPARE(page.input()->text(), QStringLiteral("typed"));
        QCOMPARE(page.bubbles(), 1);
    }

    void lostWhileOpen_data() {
        QTest::addColumn<bool>("closedByServer");
        QTest::newRow("closed by the server") << true;
        // Upgraded, then silent: only the unanswered keep-alive ping tells.
        QTest::newRow("no answer to the ping") << false;
    }

    // A connection lost while the panel is open: "Not connected", the typed text kept and not
    // sent, then a new connection after a pause; the history stays as it was.
    void lostWhileOpen() {
        QFETCH(bool, closedByServer);
        if (!closedByServer) {
            delays::setScale(0.02);
            chat->mode = ChatServer::Mode::Mute;
        }
        Page page;
        QList<bool> changes;
        connect(page.panel->bloc(), &ChatDataBloc::connectionChanged, this,
                [&changes](bool connected) { changes.append(connected); });
        QTRY_VERIFY_WITH_TIMEOUT(loaded(page.panel->bloc()) && chat->raw.size() == 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(page.panel->bloc()->isConnected() || !closedByServer, 15000);
        if (closedByServer) {
            QTRY_VERIFY_WITH_TIMEOUT(chat->last(), 10000);
            QVERIFY(page.notConnected()->isHidden());
            chat->last()->close();
            // The pause before the next opening is a second here: long enough to look.
            QTRY_VERIFY_WITH_TIMEOUT(!page.notConnected()->isHidden(), 10000);
            QVERIFY(!page.send()->isEnabled());
            page.input()->setText(QStringLiteral("typed"));
            page.send()->click();
            QCOMPARE(page.input()->text(), QStringLiteral("typed"));
        } else {
            chat->mode = ChatServer::Mode::Accept;
            page.input()->setText(QStringLiteral("typed"));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(changes.contains(false), qPrintable(fx->logText()), 10000);
        if (!closedByServer)
            QVERIFY(fx->logText().contains(QStringLiteral("no answer to the keep-alive ping")));
        QTRY_VERIFY_WITH_TIMEOUT(chat->raw.size() >= 2 && page.panel->bloc()->isConnected(), 15000);
        QCOMPARE(changes.last(), true);
        QTRY_VERIFY_WITH_TIMEOUT(page.notConnected()->isHidden(), 10000);
        QCOMPARE(page.input()->text(), QStringLiteral("typed"));
        QVERIFY(chat->frames.isEmpty());
    }

    // A frame over the cap ends the connection before it is read whole, is logged and shows
    // nothing; the chat connects again and later messages show.
    void oversizedFrame() {
        Page page;
        QTRY_VERIFY_WITH_TIMEOUT(loaded(page.panel->bloc()) && chat->last(), 15000);
        fx->clearLog();
        // Valid JSON of 16 MB, the kind that once cost the client gigabytes.
        const QString huge =
            QString::fromUtf8(incoming(scribeId, providerId, QString(16 * 1024 * 1024, QLatin1Char('a'))));
        chat->last()->sendTextMessage(huge);
        QTRY_VERIFY_WITH_TIMEOUT(fx->logText().contains(QStringLiteral("larger than 1048576 bytes")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(chat->clients.size() >= 2 && page.panel->bloc()->isConnected(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(chat->last() && chat->last()->state() == QAbstractSocket::ConnectedState,
                                 10000);
        chat->last()->sendTextMessage(
            QString::fromUtf8(incoming(scribeId, providerId, QStringLiteral("small"))));
        QTRY_COMPARE_WITH_TIMEOUT(page.bubbles(), 1, 10000);
        QCOMPARE(page.panel->messages()->messageAt(1).message, QStringLiteral("small"));
    }

    // Ten thousand frames at once reach the list in a few batches, appended without a reset, in
    // their order.
    void floodOfFrames() {
        Page page;
        QTRY_VERIFY_WITH_TIMEOUT(loaded(page.panel->bloc()) && chat->last(), 15000);
        ChatMessageModel *model = page.panel->messages();
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        constexpr int count = 10000;
        const QDateTime start(QDate(2026, 12, 16), QTime(8, 0), QTimeZone::utc());
        fx->clearLog();
        for (int i = 0; i < count; ++i)
            chat->last()->sendTextMessage(QString::fromUtf8(
                incoming(scribeId, providerId, QString::number(i), start.addSecs(i).toString(Qt::ISODate))));
        chat->last()->flush();
        QTRY_COMPARE_WITH_TIMEOUT(page.bubbles(), count, 60000);
        QCOMPARE(resets.size(), 0);
        QVERIFY2(inserted.size() < count / 10, qPrintable(QString::number(inserted.size())));
        QCOMPARE(page.panel->messages()->messages().last().message, QString::number(count - 1));
        // The log holds a line per batch, not one per frame.
        const qsizetype lines = fx->logLines().filter(QStringLiteral("Message recieved")).size();
        QVERIFY2(lines >= 1 && lines <= inserted.size(), qPrintable(QString::number(lines)));
    }

    // A message holds memory in proportion to its text while it is shown, and closing the panel
    // as the page does gives back what the history and the messages held.
    void closedPanelFreesHistory_data() {
        QTest::addColumn<int>("historyRows");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("frameText"); // characters of each frame's message
        // A frame's JSON quotes the text: the text stays a little under the cap.
        QTest::newRow("one message as large as a frame may be")
            << 0 << 1 << int(SocketServices::maxMessageBytes) - 256;
        QTest::newRow("many messages") << 3000 << 1000 << 60;
    }
    void closedPanelFreesHistory() {
        QFETCH(int, historyRows);
        QFETCH(int, frames);
        QFETCH(int, frameText);
        QByteArrayList rows;
        qint64 textChars = qint64(frames) * frameText;
        const QDateTime start(QDate(2026, 12, 14), QTime(8, 0), QTimeZone::utc());
        for (int i = 0; i < historyRows; ++i) {
            const QString message = QStringLiteral("History message %1 of the day").arg(i);
            textChars += message.size();
            rows.append(historyRow(scribeId, providerId, message, start.addSecs(i).toString(Qt::ISODate)));
        }
        history = "[" + rows.join(',') + "]";
        const QString text = QStringLiteral("word ").repeated(frameText / 5 + 1).left(frameText);

        // One round: a page shown, the panel opened in it, the messages shown, the panel taken
        // away as the page takes it away. The first round pays for what the process sets up once
        // (fonts, styles, the connection's machinery): only the second is measured.
        qint64 held = 0;
        qint64 retained = 0;
        for (int round = 0; round < 2; ++round) {
            auto root = std::make_unique<QWidget>();
            BlocProvider::provide(root.get(), new ChatOpenBloc);
            root->resize(500, 600);
            root->show();
            QVERIFY(QTest::qWaitForWindowExposed(root.get()));
            root->repaint();
            chat->reset();
            fx->clearLog();
            const qint64 before = heapBytes();

            QPointer<ChatContainer> panel =
                new ChatContainer(fx->apiServices(), fx->local(), fx->dio().dio(), root.get());
            panel->show();
            QTRY_VERIFY_WITH_TIMEOUT(loaded(panel->bloc()) && chat->last() && panel->list(), 15000);
            for (int i = 0; i < frames; ++i)
                chat->last()->sendTextMessage(QString::fromUtf8(
                    incoming(scribeId, providerId, text, start.addDays(1).addSecs(i).toString(Qt::ISODate))));
            chat->last()->flush();
            QTRY_COMPARE_WITH_TIMEOUT(panel->messages()->messageCount(), historyRows + frames, 60000);
            QTRY_VERIFY(panel->list()->isVisible());
            panel->list()->viewport()->repaint();
            fx->clearLog();
            held = heapBytes() - before;

            QPointer<ChatMessageModel> model = panel->messages();
            panel->hide();
            panel->deleteLater();
            QTRY_COMPARE_WITH_TIMEOUT(chat->closedCount, 1, 10000);
            QVERIFY(!panel && !model);
            // The server's side of the connection (what it sent, buffered) is not the client's.
            for (const QPointer<QWebSocket> &client : std::as_const(chat->clients))
                delete client.data();
            fx->clearLog();
            retained = heapBytes() - before;
        }

        const QString figures = QStringLiteral("%1 characters; held %2 bytes, %3 a character; after close %4")
                                    .arg(textChars)
                                    .arg(held)
                                    .arg(double(held) / double(textChars), 0, 'f', 1)
                                    .arg(retained);
        // The measure sees the text (two bytes a character), and no more than a few times it, with
        // what the server's side of the connection holds of the frames it sent.
        QVERIFY2(held > 2 * textChars, qPrintable(figures));
        if (historyRows == 0)
            QVERIFY2(held < 6 * textChars, qPrintable(figures));
        else
            QVERIFY2(held < qint64(historyRows + frames) * 4096, qPrintable(figures));
        QVERIFY2(retained < held / 10, qPrintable(figures));
    }

    // Another person's text is painted as the characters it holds: the scribe's name and the
    // bubbles of both sides.
    void plainText() {
        test_support::MarkupText markup;
        scribeDetails = QByteArray::fromStdString(Json{{"name", markup.text().toStdString()}}.dump());
        history = "[" +
                  historyRow(scribeId, providerId, QStringLiteral("<b>Bold</b> &amp; <i>it</i>"),
                             QStringLiteral("2026-12-14T12:00:00")) +
                  "," +
                  historyRow(providerId, scribeId, QStringLiteral("<u>own</u>"),
                             QStringLiteral("2026-12-14T12:01:00")) +
                  "]";
        Page page;
        page.root->resize(500, 600);
        page.panel->move(0, 0);
        page.root->show();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(page.panel->bloc()), 15000);
        QVERIFY(test_support::showsPlain(page.panel->findChild<QLabel *>(QStringLiteral("chatScribeName"))));
        QTRY_VERIFY(page.list()->isVisible());
        const QString painted = test_support::PaintedTexts::of(page.list()->viewport()).join(QString());
        QVERIFY2(painted.contains(QStringLiteral("<b>Bold</b> &amp; <i>it</i>")), qPrintable(painted));
        QVERIFY2(painted.contains(QStringLiteral("<u>own</u>")), qPrintable(painted));
    }

    // A word longer than a bubble is broken inside it: the list never gets wider than the panel,
    // and the provider's own bubbles, before and after it, stay in sight.
    void longWord() {
        const QString url = QStringLiteral("https://example.com/") + QString(126, QLatin1Char('x'));
        QCOMPARE(url.size(), 146);
        history =
            "[" +
            historyRow(providerId, scribeId, QStringLiteral("before"),
                       QStringLiteral("2026-12-14T12:00:00")) +
            "," + historyRow(scribeId, providerId, url, QStringLiteral("2026-12-14T12:01:00")) + "," +
            historyRow(providerId, scribeId, QStringLiteral("after"), QStringLiteral("2026-12-14T12:02:00")) +
            "]";
        Page page;
        page.root->resize(500, 600);
        page.root->show();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(page.panel->bloc()), 15000);
        QTRY_VERIFY(page.list()->isVisible());
        CardListView *list = page.list();
        QVERIFY(list->horizontalScrollBar()->maximum() == 0);
        QVERIFY(list->viewport()->width() <= list->width());
        auto *delegate = static_cast<ChatBubbleDelegate *>(list->cardDelegate());
        const ChatMessageModel *model = page.panel->messages();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->isHeading(row))
                continue;
            const QModelIndex index = model->index(row, 0);
            QStyleOptionViewItem option;
            option.rect = list->visualRect(index);
            QVERIFY(option.rect.right() < list->viewport()->width());
            const QRect bubble = delegate->bubbleRect(option, index);
            QVERIFY2(bubble.left() >= 0 && bubble.right() < list->viewport()->width(),
                     qPrintable(index.data().toString()));
        }
        // The long one takes several lines.
        const QModelIndex longOne = model->index(2, 0);
        QCOMPARE(longOne.data().toString(), url);
        QStyleOptionViewItem option;
        option.rect = list->visualRect(longOne);
        QVERIFY(delegate->sizeHint(option, longOne).height() > 3 * QFontMetrics(QFont()).height());
    }

    // Taking the panel away closes its connection; the close button asks the page to close it.
    void closesWithPanel() {
        Page page;
        QTRY_VERIFY_WITH_TIMEOUT(loaded(page.panel->bloc()) && chat->last(), 15000);
        page.open->add(OpenChat{true});
        page.panel->findChild<QToolButton *>(QStringLiteral("chatClose"))->click();
        QVERIFY(!page.open->isOpen());
        delete page.panel.data();
        QTRY_COMPARE_WITH_TIMEOUT(chat->closedCount, 1, 10000);
    }

    // Esc in the chat closes it; a message being typed is asked about first.
    void escapeClosesThroughTheQuestion() {
        RoutedWindow window([](const QString &, const QVariant &) -> QWidget * { return new QWidget; });
        QVERIFY(window.atHome());
        Navigator *nav = window.nav;
        QWidget *home = nav->topWidget();
        ChatOpenBloc *open = BlocProvider::provide(home, new ChatOpenBloc);
        QPointer<ChatContainer> panel =
            new ChatContainer(fx->apiServices(), fx->local(), fx->dio().dio(), home);
        panel->show();
        open->add(OpenChat{true});
        QTRY_VERIFY_WITH_TIMEOUT(loaded(panel->bloc()) && chat->last(), 15000);
        QLineEdit *input = panel->findChild<QLineEdit *>(QStringLiteral("chatInput"));
        // The caret is in the message field as the panel shows: the first keys go there.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(input));
        QVERIFY(input->isVisible());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("half a thought"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(nav->routeNames().last(), QStringLiteral("unsaved_question"));
        QCOMPARE(nav->topWidget()->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 QStringLiteral("You have unsaved changes in Scribe Chat."));
        QTest::mouseClick(nav->topWidget()->findChild<QPushButton *>(QStringLiteral("keepEditingButton")),
                          Qt::LeftButton);
        QTRY_VERIFY(!unsaved_work::settling());
        QVERIFY(open->isOpen());
        QCOMPARE(input->text(), QStringLiteral("half a thought"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(input));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(nav->routeNames().last(), QStringLiteral("unsaved_question"));
        QTest::mouseClick(nav->topWidget()->findChild<QPushButton *>(QStringLiteral("discardButton")),
                          Qt::LeftButton);
        QTRY_VERIFY(!open->isOpen());
        QCOMPARE(chat->raw.size(), 1);
    }

    // The page torn down while the socket is still opening: the connection goes and nothing is
    // touched afterwards.
    void torndownWhileConnecting() {
        chat->mode = ChatServer::Mode::Silent;
        auto page = std::make_unique<Page>();
        QTRY_COMPARE_WITH_TIMEOUT(chat->raw.size(), 1, 15000);
        QPointer<QTcpSocket> serverSide = chat->raw.first();
        QTRY_VERIFY_WITH_TIMEOUT(serverSide && serverSide->bytesAvailable() > 0, 10000);
        QVERIFY(page->panel->bloc()->stateIs<ChatDataBloc::ChatDataLoading>());
        page.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!serverSide || serverSide->state() == QAbstractSocket::UnconnectedState,
                                 10000);
    }
};

QTEST_MAIN(TestScribeChat)
#include "tst_scribe_chat.moc"
