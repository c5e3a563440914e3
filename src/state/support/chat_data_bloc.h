#pragma once

#include "state/common/bloc.h"
#include "state/support/chat_data_event.h"
#include "state/support/chat_data_state.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <optional>

class ApiServices;
class LocalDatas;
class QTimer;
class SocketServices;

// The scribe chat panel's state: the scribe, the history and one live connection. It lives as
// long as the panel; taking the panel away closes the connection. A connection that cannot be
// opened or that ends is opened again after a pause that doubles with each failed attempt, for as
// long as the panel stays. Incoming frames are read in batches, at most one batch per frame of the
// interface, so that a flood of frames leaves the window answering.
class ChatDataBloc : public Bloc<chat_data::ChatDataEvent, chat_data::ChatDataState> {
    Q_OBJECT
public:
    using FecthConversations = chat_data::FecthConversations;
    using SendMessage = chat_data::SendMessage;
    using ChatDataLoading = chat_data::ChatDataLoading;
    using ChatDataLoaded = chat_data::ChatDataLoaded;
    using ChatDataError = chat_data::ChatDataError;

    // The first pause before opening again, and the longest (through the delay facility).
    static constexpr std::chrono::milliseconds firstRetry{1000};
    static constexpr std::chrono::milliseconds longestRetry{30000};
    // One batch of frames per frame of the interface, and the reading time a batch may take.
    static constexpr std::chrono::milliseconds batchInterval{16};
    static constexpr std::chrono::milliseconds batchBudget{8};

    ChatDataBloc(ApiServices &api, const LocalDatas &local, QObject *parent = nullptr);
    ~ChatDataBloc() override;

    // This panel's connection; null until the history has been loaded.
    QPointer<SocketServices> socketServices;

    bool isConnected() const;

    // Closes the connection (also one still opening); later events do nothing.
    void close();

    // An incoming frame as a message of this conversation, or none (with the reason) when it is
    // not a JSON object whose "msg" holds the four texts with a readable date, or when its two
    // parties are not exactly the scribe and the provider.
    static std::optional<SupportModel> readFrame(const QByteArray &frame, const QString &scribeId,
                                                 const QString &providerId, QString *why = nullptr);
    // The log line of a batch of frames: how many and how long, how many were dropped and why
    // the first was.
    static QString batchLine(int frames, qint64 bytes, int dropped, const QString &firstWhy);

Q_SIGNALS:
    // The messages of this conversation that arrived on the socket since the last batch, in
    // their order of arrival; each message once.
    void messagesReceived(const QList<SupportModel> &messages);
    void connectionChanged(bool connected);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(chat_data::ChatDataEvent event) override;

private:
    [[nodiscard]] QCoro::Task<> fecthConversations();
    void sendMessage(const SendMessage &event);
    void startListening();
    void onFrame(const QString &text);
    void readBatch();
    void onConnectionLost();
    [[nodiscard]] QCoro::Task<> reconnect();
    void dropServices();

    ApiServices *mApi;
    const LocalDatas &mLocal;
    bool mClosing = false;
    bool mReconnecting = false;
    int mAttempts = 0;
    std::optional<QString> mToken;
    // Frames received and not read yet, oldest first.
    QStringList mPending;
    qsizetype mPendingRead = 0;
    QTimer *mBatch;
    QString mScribeId;
    QString mProviderId;
};
