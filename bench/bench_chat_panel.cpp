// The scribe chat panel through its real reading path: a web-socket server on the loopback, in a
// thread of its own, sends frames to an open panel (its socket, its state holder's batches, its
// model and list, shown). The API the panel asks first (scribe, name, history) is a small HTTP
// responder on the loopback.
//  - BM_FloodOfFrames: 10,000 small valid frames; the longest stall of the interface thread while
//    they come in and are shown, as the lateness of a 0 ms timer, beside two references of the
//    same run: the same timer over an idle event loop of the same span, and the stall of reading
//    and appending the same frames in one go, as one handler would.
//  - BM_PanelMemory: the heap the panel holds for one message as large as a frame may be, and for
//    10,000 small ones, per character of their text, beside the text's own two bytes a character;
//    and what stays held once the panel is taken away as the page takes it.

#include "../tests/support/heap_bytes.h"
#include "base/account/user_info.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "services/support/socket_services.h"
#include "state/support/chat_data_bloc.h"
#include "views/common/card_list_view.h"
#include "views/support/chat_container.h"
#include "views/support/chat_message_model.h"

#include "client_services.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimeZone>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

constexpr int kFrames = 10000;
const QString kProvider = QStringLiteral("101");
const QString kScribe = QStringLiteral("301");

// Bytes held on the heap now, once every deferred deletion has run.
qint64 heapBytes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return test_support::heapBytes();
}

std::string smallText(int i) {
    return "Message " + std::to_string(i) + ": the second note is ready for review.";
}

QByteArray frame(int i, const std::string &text = {}) {
    nlohmann::ordered_json inner = nlohmann::ordered_json::object();
    inner["sender_id"] = kScribe.toStdString();
    inner["receiver_id"] = kProvider.toStdString();
    inner["message"] = text.empty() ? smallText(i) : text;
    inner["date"] = QDateTime(QDate(2026, 12, 16), QTime(8, 0), QTimeZone::utc())
                        .addSecs(i)
                        .toString(Qt::ISODate)
                        .toStdString();
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["msg"] = inner;
    return QByteArray::fromStdString(out.dump());
}

// Answers the three requests the panel makes before it connects; anything else is a 404.
class ApiResponder : public QTcpServer {
public:
    ApiResponder() {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { answer(socket); });
        });
    }

private:
    static void answer(QTcpSocket *socket) {
        const QByteArray head = socket->peek(1 << 16);
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : head.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (socket->bytesAvailable() < end + 4 + length)
            return;
        const QByteArray request = socket->readAll();
        const QByteArray target = request.left(request.indexOf("\r\n"));
        QByteArray body = "{}";
        QByteArray type = "application/json";
        int status = 200;
        if (target.contains("actionVal=getScribeAssign")) {
            body = R"({"status":"success","data":{"scribeUserId":"301"}})";
        } else if (target.contains("actionVal=getScribeChatDetails")) {
            body = R"({"status":"success","data":[{"name":"Jordan Scribe"}]})";
        } else if (target.contains("/KelvoraAiNotes/chat.php")) {
            body = R"({"status":"success","data":[]})";
            type = "text/plain; charset=utf-8";
        } else {
            status = 404;
        }
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
};

// The chat's peer, living in its own thread so that sending the flood costs the interface nothing.
class FloodPeer : public QObject {
public:
    void start() {
        mServer = new QWebSocketServer(QStringLiteral("flood"), QWebSocketServer::NonSecureMode, this);
        mServer->listen(QHostAddress::LocalHost, 0);
        connect(mServer, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *client = mServer->nextPendingConnection()) {
                client->setParent(this);
                mClient = client;
            }
        });
    }
    quint16 port() const { return mServer->serverPort(); }
    bool connected() const { return mClient && mClient->state() == QAbstractSocket::ConnectedState; }
    void flood(const QList<QByteArray> &frames) {
        for (const QByteArray &f : frames)
            mClient->sendTextMessage(QString::fromUtf8(f));
        mClient->flush();
    }

private:
    QWebSocketServer *mServer = nullptr;
    QPointer<QWebSocket> mClient;
};

// Runs `work` on the peer's thread and waits for it.
void onPeer(FloodPeer *peer, const std::function<void()> &work) {
    QMetaObject::invokeMethod(peer, work, Qt::BlockingQueuedConnection);
}

// The longest gap between two turns of a 0 ms timer while `done` is false (or `span` ms pass).
double longestStallMs(const std::function<bool()> &done, qint64 span) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    probe.start();
    while (!done() && clock.elapsed() < span)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    probe.stop();
    return double(longest) / 1e6;
}

struct Fixture {
    ApiResponder api;
    QThread peerThread;
    FloodPeer *peer = new FloodPeer;
    QList<QByteArray> frames;

    Fixture() {
        peer->moveToThread(&peerThread);
        QObject::connect(&peerThread, &QThread::finished, peer, &QObject::deleteLater);
        peerThread.start();
        onPeer(peer, [this] { peer->start(); });
        quint16 port = 0;
        onPeer(peer, [&] { port = peer->port(); });
        qputenv("KLVR_API_ORIGIN", QByteArray("http://127.0.0.1:") + QByteArray::number(api.serverPort()));
        qputenv("KLVR_SOCKET_ORIGIN", QByteArray("ws://127.0.0.1:") + QByteArray::number(port));
        auto &locator = get_it_bindings::getIt();
        locator.registerSingleton(new DioServices);
        auto *local = new LocalDatas;
        local->jwt = QStringLiteral("flood-token");
        local->userInfo.emplace();
        local->userInfo->provider_id = kProvider;
        locator.registerSingleton(local);
        locator.registerSingleton(registeredApiServices());
        for (int i = 0; i < kFrames; ++i)
            frames.append(frame(i));
    }
    ~Fixture() {
        peerThread.quit();
        peerThread.wait();
        get_it_bindings::getIt().reset();
    }
};

Fixture *fixture = nullptr;
// How long the flood took to be shown, for the idle reference's span.
double floodSpanMs = 0;

// An open panel, shown, connected to the peer.
std::unique_ptr<ChatContainer> openPanel() {
    ServiceLocator &locator = get_it_bindings::getIt();
    auto panel = std::make_unique<ChatContainer>(locator.get<ApiServices>(), locator.get<LocalDatas>(),
                                                 locator.get<DioServices>().dio());
    panel->show();
    bool connected = false;
    longestStallMs(
        [&] {
            onPeer(fixture->peer, [&] { connected = fixture->peer->connected(); });
            return connected && panel->bloc()->isConnected() && panel->list();
        },
        30000);
    return panel;
}

void BM_FloodOfFrames(benchmark::State &state) {
    const int kind = int(state.range(0));
    double stall = 0;
    double spanMs = 0;
    for (auto _ : state) {
        std::unique_ptr<ChatContainer> panel = openPanel();
        if (!panel->list()) {
            state.SkipWithError("the panel did not connect");
            return;
        }
        ChatMessageModel *model = panel->messages();
        QElapsedTimer clock;
        if (kind == 0) {
            // The frames through the socket, the batches, the model and the list.
            QMetaObject::invokeMethod(fixture->peer, [] { fixture->peer->flood(fixture->frames); });
            clock.start();
            stall = longestStallMs([&] { return model->messageCount() >= kFrames; }, 120000);
            // The list painted at its end once the last batch is in.
            stall = std::max(stall, longestStallMs([] { return false; }, 200));
        } else if (kind == 1) {
            // Reference: the idle event loop over the span the flood took.
            clock.start();
            stall = longestStallMs([] { return false; }, qint64(std::max(floodSpanMs, 1000.0)));
        } else {
            // Reference: every frame read and appended in one handler.
            clock.start();
            QElapsedTimer one;
            one.start();
            QList<SupportModel> all;
            for (const QByteArray &f : fixture->frames)
                if (auto message = ChatDataBloc::readFrame(f, kScribe, kProvider))
                    all.append(std::move(*message));
            model->appendMessages(all);
            panel->list()->viewport()->repaint();
            stall = double(one.nsecsElapsed()) / 1e6;
        }
        spanMs = double(clock.nsecsElapsed()) / 1e6;
        if (kind == 0)
            floodSpanMs = spanMs;
        state.SetIterationTime(stall / 1e3);
        if (kind != 1 && model->messageCount() < kFrames)
            state.SkipWithError("not every frame was shown");
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["span_ms"] = spanMs;
    static const char *const labels[] = {"flood through the panel", "reference: idle event loop",
                                         "reference: one handler reads all"};
    state.SetLabel(labels[kind]);
}

void BM_PanelMemory(benchmark::State &state) {
    const bool large = state.range(0) != 0;
    QList<QByteArray> frames;
    qint64 chars = 0;
    if (large) {
        // A frame's JSON quotes the text: the text stays a little under the cap.
        std::string text;
        while (text.size() < size_t(SocketServices::maxMessageBytes - 256))
            text += "word ";
        text.resize(size_t(SocketServices::maxMessageBytes - 256));
        frames.append(frame(0, text));
        chars = qint64(text.size());
    } else {
        frames = fixture->frames;
        for (int i = 0; i < kFrames; ++i)
            chars += qint64(smallText(i).size());
    }
    double perChar = 0;
    qint64 held = 0;
    qint64 retained = 0;
    for (auto _ : state) {
        const qint64 before = heapBytes();
        std::unique_ptr<ChatContainer> panel = openPanel();
        const qint64 open = heapBytes();
        QMetaObject::invokeMethod(fixture->peer, [frames] { fixture->peer->flood(frames); });
        ChatMessageModel *model = panel->messages();
        longestStallMs([&] { return model->messageCount() >= frames.size(); }, 120000);
        panel->list()->viewport()->repaint();
        if (model->messageCount() < frames.size()) {
            state.SkipWithError("not every frame was shown");
            return;
        }
        held = heapBytes() - open;
        perChar = double(held) / double(chars);
        // Taken away as the page takes it away, then the connection's end is let through.
        panel->hide();
        panel.release()->deleteLater();
        longestStallMs([] { return false; }, 300);
        retained = heapBytes() - before;
    }
    state.counters["text_chars"] = double(chars);
    state.counters["held_bytes"] = double(held);
    state.counters["held_per_char"] = perChar;
    state.counters["reference_text_per_char"] = 2; // QString's own UTF-16
    state.counters["retained_after_close"] = double(retained);
    state.SetLabel(large ? "one message of the largest frame" : "10,000 small messages");
}

BENCHMARK(BM_FloodOfFrames)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PanelMemory)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Fixture f;
    fixture = &f;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture = nullptr;
    return 0;
}
