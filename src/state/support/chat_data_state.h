#pragma once

#include "base/support/scribe_data.h"
#include "base/support/support_model.h"

#include <QList>

#include <variant>

namespace chat_data {

struct ChatDataLoading {};

// The scribe and the history. Messages received later come through ChatDataBloc's
// messagesReceived signal, a batch at a time, the end of the connection through connectionChanged.
struct ChatDataLoaded {
    ScribeData scribeData;
    QList<SupportModel> history;
    // Whether the socket was open when the panel was loaded.
    bool connected = false;
};

// No scribe is assigned (or the question could not be answered).
struct ChatDataError {};

using ChatDataState = std::variant<ChatDataLoading, ChatDataLoaded, ChatDataError>;

} // namespace chat_data
