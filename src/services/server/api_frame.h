#pragma once

// The frame every operation of the API client goes through, and what the area clients share of
// it: the rules that need no session (ApiRules), one exchange and its judgement with the log and
// the end of a session the service refused (ApiFrame), and the base of the clients (ApiArea).

#include "base/common/json_reader.h"
#include "services/common/store_retrive_keys.h"
#include "services/server/api_operations.h"
#include "services/server/api_outcome.h"
#include "services/server/api_result.h"
#include "services/server/dio_services.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <variant>

class HiveServices;
class LocalDatas;
class QObject;

// How the area clients reach the local store. Start-up builds the store after the API client (and
// opens its boxes later still), so the clients are handed the way to it, asked at each use, rather
// than the store itself.
using HiveAccess = std::function<HiveServices &()>;

// The rules of the exchange that hold no state: addresses, header forms, rows, the repairs.
struct ApiRules : StoreRetriveKeys {
    static constexpr int accId = 2;

    // URL of an operation.
    static QString url(const api::Operation &op);
    // Headers of a header form with the given token.
    static RequestOptions options(const api::Operation &op, const std::optional<QString> &token);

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
    // Whether any text of the value holds "&#039;"; most replies hold none and need no copy.
    static bool needsApostropheRepair(const Json &value);

    // The message a refused reply gives the provider by the operation's mode (none when it says
    // nothing); false when the reply's message is there but not text.
    static bool refusalMessage(const api::Operation &op, const Json &body,
                               std::optional<ApiOutcome::Message> &message);
    inline static const QString sessionExpiredMessage =
        QStringLiteral("Your session has expired. Please sign in again.");
    // Whether a refused reply to a request that carried the session's token says the service no
    // longer takes that token (the visit list's poll asks this of every refusal).
    static bool refusesSession(int status, const Json &body);
};

// One exchange with the service and its judgement, the developer log, and the end of a session the
// service refused. Keeps no state between requests: the token is read from the session on every
// call, and every request goes through the HTTP client it is handed.
class ApiFrame : public ApiRules {
public:
    ApiFrame(LocalDatas &local, DioServices &dio);

    // Sends one operation and judges the reply, with the message the provider is to see in the
    // outcome. A transport failure is logged and reported as Failed; a reply too large to take
    // carries transport::tooLargeMessage, since nothing else would tell the provider why the
    // screen stays empty.
    [[nodiscard]] QCoro::Task<ApiOutcome> report(const api::Operation &op,
                                                 std::optional<Json> body = std::nullopt,
                                                 const char *payloadKey = "data");
    // report() for the many operations whose result is whether the server accepted.
    [[nodiscard]] QCoro::Task<ApiResult<>> flag(const api::Operation &op,
                                                std::optional<Json> body = std::nullopt);

    void logError(const api::Operation &op, const QString &error) const;
    // True, and logged, for a request that carrying the session's token would be pointless: a poll
    // while none is held (after a sign-out, a timer that outlived the session sends nothing), or
    // anything but a poll while the service has ended the session and the provider stays on the
    // page; then what the provider asks for (a save, a page to load) asks the expired session's
    // question again.
    bool heldBack(const api::Operation &op);

    // No request: clears the token and wipes the session.
    [[nodiscard]] QCoro::Task<> logout();

    // The service stopped taking the token: recordings under way are stopped and kept on disk,
    // the session ends as at sign-out (the pending uploads wait for this provider's next sign-in,
    // which drains them) and the window goes to the sign-in screen with sessionExpiredMessage.
    // Once per session.
    [[nodiscard]] QCoro::Task<> endRefusedSession();
    // Starts endRefusedSession once for the session holding the token now: a provider who stays
    // ("Keep editing") is asked again only by what heldBack() holds back or by staySignIn(), not by
    // further refusals.
    void sessionRefused();
    // The provider who stayed asks to sign in (or leaves the page): the question comes again,
    // unless it is open already. Until it is answered the session stays ended: nothing but the
    // polls goes out.
    void staySignIn();
    // The service has ended the session and the provider stays on the page: what they ask of the
    // service is held back. A save that ends so was never sent, so there is nothing to look for.
    bool sessionEnded() const;
    // The one way the client reaches the screens with a message of its own. The end of a session
    // the service refused is no answer to any caller (whatever request heard the refusal, the
    // whole window goes), so start-up hands the client this port, which takes the window to the
    // sign-in screen and says why there. Without one (a program without a window) the session
    // still ends and nothing is shown.
    using SignInPort = std::function<void(QObject *window, const QString &message)>;
    void setSignInPort(SignInPort port) { mSignIn = std::move(port); }

    // report()'s request: the reply, or on a transport failure the outcome that reports it.
    // `keepBytes` leaves the body unread.
    [[nodiscard]] QCoro::Task<std::variant<ApiReply, ApiOutcome>>
    exchange(const api::Operation &op, std::optional<Json> body, bool keepBytes);
    ApiOutcome judge(const api::Operation &op, ApiReply reply, const char *payloadKey) const;

    LocalDatas &local() const { return mLocal; }
    DioServices &dio() const { return mDio; }

private:
    // The operations answered with any body: refused only by a status outside 2xx or a JSON object
    // that plainly says so (transport::refusesPlainly).
    ApiOutcome judgeStatusOnly(const api::Operation &op, ApiReply reply, const char *payloadKey) const;

    LocalDatas &mLocal;
    DioServices &mDio;
    // The session whose refusal is being handled, so that the replies of one burst end it once.
    mutable std::optional<quint64> mRefusedSerial;
    // The session the service ended in which the provider chose to stay.
    std::optional<quint64> mStayedSerial;
    // The expired session's question is open.
    bool mAsking = false;
    SignInPort mSignIn;
};

// The base of the area clients: the frame, under the names its operations have always used.
class ApiArea : public ApiRules {
protected:
    explicit ApiArea(ApiFrame &frame) : mFrame(frame), mLocal(frame.local()), mDio(frame.dio()) {}

    [[nodiscard]] QCoro::Task<ApiOutcome> report(const api::Operation &op,
                                                 std::optional<Json> body = std::nullopt,
                                                 const char *payloadKey = "data") {
        return mFrame.report(op, std::move(body), payloadKey);
    }
    [[nodiscard]] QCoro::Task<ApiResult<>> flag(const api::Operation &op,
                                                std::optional<Json> body = std::nullopt) {
        return mFrame.flag(op, std::move(body));
    }
    [[nodiscard]] QCoro::Task<std::variant<ApiReply, ApiOutcome>>
    exchange(const api::Operation &op, std::optional<Json> body, bool keepBytes) {
        return mFrame.exchange(op, std::move(body), keepBytes);
    }
    ApiOutcome judge(const api::Operation &op, ApiReply reply, const char *payloadKey) const {
        return mFrame.judge(op, std::move(reply), payloadKey);
    }
    void logError(const api::Operation &op, const QString &error) const { mFrame.logError(op, error); }
    bool heldBack(const api::Operation &op) const { return mFrame.heldBack(op); }
    void sessionRefused() { mFrame.sessionRefused(); }

    ApiFrame &mFrame;
    LocalDatas &mLocal;
    DioServices &mDio;
};
