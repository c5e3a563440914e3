#pragma once

#include "base/common/json_reader.h"

#include <QString>

#include <optional>

// The judged outcome of one exchange with the service.
struct ApiOutcome {
    enum Kind { Accepted, Refused, Unreadable, Failed };
    // A text for the provider and where it goes.
    struct Message {
        QString text;
        bool topBanner = false; // the banner at the top; otherwise the snack bar
    };

    Kind kind = Failed;
    // The reply's HTTP status; 0 when none came.
    int status = 0;
    Json body;    // the whole reply object when it was JSON
    Json payload; // the body's "data" (or the payload key the operation names); null when absent
    // What the provider is to be told about this exchange as the operation's message mode says:
    // the server's refusal or the fallback, in the snack bar or the top banner; none when there is
    // nothing to say. An operation that returns its outcome leaves showing it to the caller.
    std::optional<Message> message;

    bool accepted() const { return kind == Accepted; }
    // The server's own text of a refusal, when it gave one that is not blank, whatever the
    // operation's message mode (a page that words the failure itself quotes it).
    std::optional<QString> refusal() const;
};
