/*
 * Runs one scribe conversation: it fetches the scribe and the history, opens a socket and passes
 * on live messages. fecthConversations asks for the id, the name and the history in turn, opens
 * the connection, emits the loaded state and only then listens. Frames go from onFrame into
 * mPending, from there through readBatch and readFrame, and out as messagesReceived. A lost
 * connection starts reconnect; both coroutines can be overtaken by close, so they test the alive
 * token and mClosing after a wait before they touch members.
 */
#include "state/support/chat_data_bloc.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "services/common/local_datas.h"
#include "services/server/api_services.h"
#include "services/support/socket_services.h"
#include "state/common/outcome_messages.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace {
namespace jr = json_reader;
}

ChatDataBloc::ChatDataBloc(ApiServices &api, const LocalDatas &local, QObject *parent)
    : Bloc(chat_data::ChatDataLoading{}, parent), mApi(&api), mLocal(local), mBatch(new QTimer(this)) {
    mBatch->setSingleShot(true);
    connect(mBatch, &QTimer::timeout, this, &ChatDataBloc::readBatch);
}

ChatDataBloc::~ChatDataBloc() {
    close();
}

bool ChatDataBloc::isConnected() const {
    return socketServices && socketServices->isOpen();
}

void ChatDataBloc::close() {
    // Set before the services are dropped: their deletion can resume a coroutine waiting in
    // initilaize, which must find mClosing true and leave.
    mClosing = true;
    mBatch->stop();
    mPending.clear();
    dropServices();
}

void ChatDataBloc::dropServices() {
    if (SocketServices *services = socketServices.data()) {
        // Cleared and disconnected before close(), or a closed signal from it would make this
        // holder announce connectionChanged(false) for a connection it drops itself.
        socketServices = nullptr;
        services->disconnect(this);
        services->close();
        // Deleting it also wakes a handler still waiting for the opening.
        delete services;
    }
}

QCoro::Task<> ChatDataBloc::onEvent(chat_data::ChatDataEvent event) {
    if (mClosing)
        co_return;
    if (std::holds_alternative<SendMessage>(event)) {
        sendMessage(std::get<SendMessage>(event));
        co_return;
    }
    co_await fecthConversations();
}

QCoro::Task<> ChatDataBloc::fecthConversations() {
    const std::weak_ptr<void> alive = aliveToken();
    // Taken before the first request: the holder may be gone when it comes back.
    ApiServices *api = mApi;
    // Used in place of mLocal until alive has been tested, as outcome_messages::show runs even
    // when the holder has gone.
    const LocalDatas &local = mLocal;
    const ApiResult<qint64> assigned = co_await api->getConvID();
    outcome_messages::show(local, assigned);
    const std::optional<qint64> scribeId = assigned.value;
    if (alive.expired() || mClosing)
        co_return;
    const ApiResult<std::pair<QString, std::optional<QString>>> identity =
        co_await api->getScribeNameAndProfile();
    outcome_messages::show(local, identity);
    const auto &nameAndPicture = identity.value;
    if (alive.expired() || mClosing)
        co_return;
    // Without an id there is no conversation to load or match, so this ends in the error state; a
    // missing name or picture just leaves those fields unset.
    if (!scribeId) {
        emitState(ChatDataError{});
        co_return;
    }
    ScribeData scribe;
    scribe.scribeUserId = *scribeId;
    if (nameAndPicture) {
        scribe.name = nameAndPicture->first;
        scribe.profileUrl = nameAndPicture->second;
    }
    mScribeId = QString::number(*scribeId);
    QList<SupportModel> history = outcome_messages::shown(local, co_await api->getSupportChat(mScribeId));
    if (alive.expired() || mClosing)
        co_return;

    // Kept for reconnect, which opens later connections with the same id and token, and for
    // readFrame, which matches the parties against the id.
    mProviderId = mLocal.providerId().value_or(QString());
    mToken = mLocal.jwt;
    auto *services = new SocketServices(this);
    socketServices = services;
    bool open = false;
    if (mProviderId.isEmpty())
        DevDebugExtension::toLog(QStringLiteral("no provider id; the chat socket stays closed"));
    else
        open = co_await services->initilaize(mProviderId, mLocal.jwt);
    // Woken by close() (the panel going away) or the holder's end: touch nothing.
    if (alive.expired() || mClosing)
        co_return;
    if (!open)
        DevDebugExtension::toLog(QStringLiteral("the chat socket could not be opened"));
    // Emitted before listening starts, so the history is out ahead of the first live message. A
    // listener may close the holder in response, hence the check after it.
    emitState(ChatDataLoaded{scribe, std::move(history), open});
    if (alive.expired() || mClosing)
        co_return;
    startListening();
    // startListening connected nothing in this case, so no closed signal would start the retries.
    // Without a provider id none are started, since reconnect would have no id to open with.
    if (!open && !mProviderId.isEmpty())
        onConnectionLost();
}

void ChatDataBloc::onConnectionLost() {
    // A second loop beside the first would replace the services the first is still waiting on.
    if (mClosing || mReconnecting)
        return;
    detached(reconnect(), "chat reconnect");
}

QCoro::Task<> ChatDataBloc::reconnect() {
    const std::weak_ptr<void> alive = aliveToken();
    mReconnecting = true;
    while (true) {
        // The pauses run 1000, 2000, 4000, 8000, 16000 and then 30000 ms, because the next
        // doubling, 32000, is above the cap. Limiting the exponent to 10 keeps the shift in range
        // however many attempts fail.
        const auto pause =
            std::min<std::chrono::milliseconds>(firstRetry * (1LL << std::min(mAttempts, 10)), longestRetry);
        ++mAttempts;
        DevDebugExtension::toLog(QStringLiteral("the chat socket opens again in %1 ms").arg(pause.count()));
        co_await delays::wait(pause);
        if (alive.expired() || mClosing)
            co_return;
        // The ended connection's services go; each opening has services of its own.
        dropServices();
        auto *services = new SocketServices(this);
        socketServices = services;
        const bool open = co_await services->initilaize(mProviderId, mToken);
        if (alive.expired() || mClosing)
            co_return;
        if (open) {
            mAttempts = 0;
            // Cleared before listening, so that a closed signal from the new connection can start
            // the next reconnect.
            mReconnecting = false;
            startListening();
            Q_EMIT connectionChanged(true);
            co_return;
        }
    }
}

void ChatDataBloc::startListening() {
    DevDebugExtension::toLog(QStringLiteral("listening started"));
    SocketServices *services = socketServices.data();
    if (!services || !services->isOpen())
        return;
    connect(services, &SocketServices::textReceived, this, &ChatDataBloc::onFrame);
    connect(services, &SocketServices::socketError, this,
            [](const QString &error) { DevDebugExtension::toLog(error, QStringLiteral("on error stream")); });
    connect(services, &SocketServices::closed, this, [this] {
        Q_EMIT connectionChanged(false);
        onConnectionLost();
    });
}

std::optional<SupportModel> ChatDataBloc::readFrame(const QByteArray &frame, const QString &scribeId,
                                                    const QString &providerId, QString *why) {
    SupportModel message;
    if (frame.size() > SocketServices::maxMessageBytes) {
        if (why)
            *why = QStringLiteral("larger than %1 bytes").arg(SocketServices::maxMessageBytes);
        return std::nullopt;
    }
    try {
        const Json parsed = jr::parse(frame);
        const Json &inner = jr::any(jr::object(parsed), "msg");
        message = SupportModel::fromStreamJson(inner);
    } catch (const std::exception &e) {
        if (why)
            *why = QString::fromUtf8(e.what());
        return std::nullopt;
    }
    // With scribe 7 and provider 12, 7 to 12 and 12 to 7 pass, while 7 to 9 is dropped. Empty ids
    // are refused below, as otherwise a message with empty parties could match.
    const bool fromScribe = message.sender == scribeId && message.receiver == providerId;
    const bool fromProvider = message.sender == providerId && message.receiver == scribeId;
    if (scribeId.isEmpty() || providerId.isEmpty() || !(fromScribe || fromProvider)) {
        if (why)
            *why = QStringLiteral("another conversation: sender %1, receiver %2")
                       .arg(message.sender.left(32), message.receiver.left(32));
        return std::nullopt;
    }
    return message;
}

void ChatDataBloc::onFrame(const QString &text) {
    // Only kept here: reading waits for the next batch, so that a burst of frames costs the
    // event loop no more than a copy of a reference each.
    mPending.append(text);
    // A running timer is left alone: starting it anew for each frame would put the batch off as
    // long as frames keep coming.
    if (!mBatch->isActive())
        mBatch->start(delays::ms(batchInterval));
}

QString ChatDataBloc::batchLine(int frames, qint64 bytes, int dropped, const QString &firstWhy) {
    // Three frames of 900 bytes in total, two of them dropped, read as "3 frames of 900 bytes; 2
    // frames dropped, the first: " followed by firstWhy.
    QString line = frames == 1 ? QStringLiteral("frame of %1 bytes").arg(bytes)
                               : QStringLiteral("%1 frames of %2 bytes").arg(frames).arg(bytes);
    if (dropped == 1)
        line += QStringLiteral("; frame dropped: ") + firstWhy;
    else if (dropped > 1)
        line += QStringLiteral("; %1 frames dropped, the first: ").arg(dropped) + firstWhy;
    return line;
}

void ChatDataBloc::readBatch() {
    QElapsedTimer spent;
    spent.start();
    QList<SupportModel> batch;
    const qint64 budget = batchBudget.count();
    // One line for the batch rather than one per frame: a burst of frames would otherwise cost
    // the log, and the thread writing it, as much as the frames themselves. Lengths and reasons
    // only: the text may name a patient.
    int frames = 0;
    qint64 bytes = 0;
    int dropped = 0;
    QString firstWhy;
    // The clock counts only once the batch holds a message, so one slow frame cannot leave it
    // empty. mPendingRead steps along the list instead of removing from its front: with 200 of 500
    // frames read, the next batch starts at index 200 and new frames queue behind.
    while (mPendingRead < mPending.size() && (batch.isEmpty() || spent.elapsed() < budget)) {
        const QByteArray frame = std::exchange(mPending[mPendingRead++], QString()).toUtf8();
        ++frames;
        bytes += frame.size();
        QString why;
        std::optional<SupportModel> message = readFrame(frame, mScribeId, mProviderId, &why);
        if (!message) {
            if (dropped++ == 0)
                firstWhy = why;
            continue;
        }
        batch.append(std::move(*message));
    }
    if (frames > 0)
        DevDebugExtension::toLog(batchLine(frames, bytes, dropped, firstWhy),
                                 QStringLiteral("Message recieved"));
    if (mPendingRead >= mPending.size()) {
        mPending.clear();
        mPendingRead = 0;
    } else {
        // The rest in the next frame of the interface.
        mBatch->start(delays::ms(batchInterval));
    }
    // Sent last, with cursor and timer settled, because a receiver may close or destroy this
    // holder.
    if (!batch.isEmpty())
        Q_EMIT messagesReceived(batch);
}

void ChatDataBloc::sendMessage(const SendMessage &event) {
    if (!isConnected()) {
        DevDebugExtension::toLog(QStringLiteral("not connected; the message was not sent"));
        return;
    }
    Json frame = Json::object();
    frame["receiver"] = jr::utf8(event.receiver);
    frame["msg"] = jr::utf8(event.msg);
    // Invalid UTF-8 is replaced here, where the default handler of dump would throw.
    const QString text = QString::fromStdString(frame.dump(-1, ' ', false, Json::error_handler_t::replace));
    DevDebugExtension::toLog(
        QStringLiteral("frame of %1 bytes to %2").arg(text.toUtf8().size()).arg(event.receiver.left(32)),
        QStringLiteral("MEssage sent=>"));
    socketServices->sendText(text);
}
