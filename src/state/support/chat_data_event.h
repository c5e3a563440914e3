#pragma once

#include <QString>

#include <variant>

namespace chat_data {

// Finds the assigned scribe, loads the history and opens the chat socket.
struct FecthConversations {};

// Sends one message to the scribe.
struct SendMessage {
    QString msg;
    // The scribe's user id as text.
    QString receiver;
};

using ChatDataEvent = std::variant<FecthConversations, SendMessage>;

} // namespace chat_data
