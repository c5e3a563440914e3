/*
 * Holds the open or closed flag of the scribe-chat panel, closed at first; an OpenChat event
 * carries the wanted value itself rather than toggling, so sending the same one twice leaves the
 * flag as it was.
 */
#pragma once

#include "state/common/bloc.h"

struct ChatOpenBlocTypes {
    struct OpenChat {
        bool isOpen = false;
    };
    using ChatOpenEvent = std::variant<OpenChat>;
    // Whether the scribe-chat panel is open.
    using ChatOpenState = std::variant<bool>;
};

using OpenChat = ChatOpenBlocTypes::OpenChat;

class ChatOpenBloc : public Bloc<ChatOpenBlocTypes::ChatOpenEvent, ChatOpenBlocTypes::ChatOpenState> {
    Q_OBJECT
public:
    explicit ChatOpenBloc(QObject *parent = nullptr) : Bloc(false, parent) {}

    bool isOpen() const { return std::get<bool>(state()); }

protected:
    [[nodiscard]] QCoro::Task<> onEvent(ChatOpenBlocTypes::ChatOpenEvent event) override {
        emitState(std::get<OpenChat>(event).isOpen);
        co_return;
    }
};
