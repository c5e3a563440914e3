#pragma once

#include "base/common/shown_back.h"
#include "services/server/api_outcome.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// What every operation of the API client gives back, in the spirit of std::expected: the value
// (when the operation has one), how the exchange was judged, and what the provider is to be told.
// Nothing is shown by the client: the state holder or screen that asked shows the messages
// (outcome_messages::show), so that it knows whether the provider has been told.
struct ApiReport {
    using Kind = ApiOutcome::Kind;
    using Message = ApiOutcome::Message;

    Kind kind = ApiOutcome::Failed;
    // The reply's HTTP status; 0 when none came (the exchange broke off, or nothing was sent).
    int status = 0;
    // The texts for the provider in the order they are to be shown: the operation's own (the
    // server's refusal or the fallback as the operation's message mode says, the notice of a reply
    // too large to take), then those of the steps it ran after it (the profile reload of a save).
    QList<Message> messages;
    // The server's own text of a refusal, when it gave one that is not blank, whatever the
    // operation's message mode (a page that words the failure itself quotes it).
    std::optional<QString> refusal;

    bool accepted() const { return kind == ApiOutcome::Accepted; }
    bool failed() const { return kind == ApiOutcome::Failed; }
    // How a list this operation read back reads for the judge of what the service shows
    // (shown_back::judge): whole only when accepted.
    shown_back::Read listRead() const {
        switch (kind) {
        case ApiOutcome::Accepted:
            return shown_back::Read::Whole;
        case ApiOutcome::Refused:
            return shown_back::Read::Refused;
        default:
            return shown_back::Read::Failed;
        }
    }
    // The judgement and the message of one exchange.
    void take(const ApiOutcome &outcome) {
        kind = outcome.kind;
        status = outcome.status;
        if (outcome.message)
            messages.append(*outcome.message);
        refusal = outcome.refusal();
    }
    // The messages of a later step, after this report's own.
    void follow(const ApiReport &step) { messages.append(step.messages); }
};

template <typename T = void> struct ApiResult : ApiReport {
    std::optional<T> value;

    ApiResult() = default;
    explicit ApiResult(const ApiOutcome &outcome) { take(outcome); }

    bool hasValue() const { return value.has_value(); }
    // The value, or `fallback` when the operation gave none (the neutral value of its callers).
    T valueOr(T fallback = T()) const & { return value ? *value : std::move(fallback); }
    T valueOr(T fallback = T()) && { return value ? std::move(*value) : std::move(fallback); }
};

template <> struct ApiResult<void> : ApiReport {
    ApiResult() = default;
    explicit ApiResult(const ApiOutcome &outcome) { take(outcome); }
};

// The rows of a list an operation read back, for the judge of what the service shows.
template <typename T, typename F> shown_back::Listing listingOf(const ApiResult<QList<T>> &result, F rowOf) {
    return shown_back::listing(result.hasValue() ? result.listRead() : shown_back::Read::Failed,
                               result.value ? *result.value : QList<T>(), rowOf);
}
