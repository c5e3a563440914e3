#pragma once

#include "Models/json_reader.h"
#include "Services/api_operations.h"
#include "Services/dio_services.h"
#include "Services/store_retrive_keys.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class LocalDatas;

// The judged outcome of one exchange.
struct ApiOutcome {
    enum Kind { Accepted, Refused, Unreadable, Failed };
    Kind kind = Failed;
    Json body;    // the whole reply object when it was JSON
    Json payload; // the body's "data" (or the payload key the operation names); null when absent
    bool accepted() const { return kind == Accepted; }
};

// The one client of the service's API. Keeps no state between requests: the token and the
// current context are read from LocalDatas on every call.
class ApiServices : public StoreRetriveKeys {
public:
    ApiServices();

    static constexpr int accId = 2;

    // URL of an operation.
    static QString url(const api::Operation &op);
    // Headers of a header form with the given token.
    static RequestOptions options(const api::Operation &op, const std::optional<QString> &token);

    // Sends one operation and judges the reply. A transport failure raises for operations
    // marked so, and is otherwise logged and reported as Failed. Refusals show the server's
    // message as the operation says.
    QCoro::Task<ApiOutcome> run(const api::Operation &op, std::optional<Json> body = std::nullopt,
                                const char *payloadKey = "data");
    // Accepted or not, for the many operations whose result is a success flag.
    QCoro::Task<bool> runFlag(const api::Operation &op, std::optional<Json> body = std::nullopt);

    // Rows of a list payload as records; one unreadable row makes the whole list unreadable.
    template <typename T> static QList<T> rows(const Json &payload) {
        if (!payload.is_array())
            throw ReadError("payload is not a list");
        QList<T> out;
        out.reserve(qsizetype(payload.size()));
        for (const Json &row : payload)
            out.append(T::fromJson(row));
        return out;
    }
    // The first row of a list payload.
    static const Json &firstRow(const Json &payload);

    // Visit rows and the note come with "&#039;" for apostrophes.
    static Json repairApostrophes(const Json &row);

    // Shows a text as the operation's refusals are shown (snack bar or top banner).
    void showMessage(const QString &text, bool topBanner) const;
    // The refusal message of a reply by the operation's mode; false when a needed value is not text.
    bool showRefusal(const api::Operation &op, const Json &body) const;
    void logError(const api::Operation &op, const QString &error) const;

    // ---- sign-in, password and sign-up
    // Ends the session at once, without a request: the token and the session state go.
    void logout();

    // ---- profile and settings

    // ---- visits

    // ---- notes, macros, templates, print settings

    // ---- support, notifications, chat history, billing

private:
    ApiOutcome judge(const api::Operation &op, const ApiReply &reply, const char *payloadKey) const;

    LocalDatas &mLocal;
    DioServices &mDio;
};
