#pragma once

#include "Bloc/chat_data/chat_data_event.h"
#include "Bloc/chat_data/chat_data_state.h"
#include "platform/bloc.h"

#include <QByteArray>
#include <QPointer>

#include <optional>

class ApiServices;
class SocketServices;

// The scribe chat panel's state: the scribe, the history and one live connection. It lives as
// long as the panel; taking the panel away closes the connection.
class ChatDataBloc : public Bloc<chat_data::ChatDataEvent, chat_data::ChatDataState> {
    Q_OBJECT
public:
    using FecthConversations = chat_data::FecthConversations;
    using SendMessage = chat_data::SendMessage;
    using ChatDataLoading = chat_data::ChatDataLoading;
    using ChatDataLoaded = chat_data::ChatDataLoaded;
    using ChatDataError = chat_data::ChatDataError;

    explicit ChatDataBloc(QObject *parent = nullptr);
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

Q_SIGNALS:
    // Every message of this conversation that arrives on the socket, once.
    void messageReceived(const SupportModel &message);
    void connectionChanged(bool connected);

protected:
    QCoro::Task<> onEvent(chat_data::ChatDataEvent event) override;

private:
    QCoro::Task<> fecthConversations();
    void sendMessage(const SendMessage &event);
    void startListening();
    void onFrame(const QString &text);

    ApiServices *mApi;
    bool mClosing = false;
    QString mScribeId;
    QString mProviderId;
};
