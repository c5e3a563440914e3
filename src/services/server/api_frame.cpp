#include "services/server/api_frame.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/value_extensions.h"
#include "services/common/local_datas.h"
#include "services/common/ui_hooks.h"
#include "services/server/origins.h"
#include "services/server/transport.h"
#include "services/visits/visit_save_services.h"

#include <QPointer>

QString StoreRetriveKeys::baseUrl() {
    return origins::api() + QStringLiteral("/KelvoraAiNotes/api/");
}
QString StoreRetriveKeys::chatHistoryUrl() {
    return origins::api() + QStringLiteral("/KelvoraAiNotes/chat.php/?actionVal=getConversation");
}

ApiFrame::ApiFrame(LocalDatas &local, DioServices &dio) : mLocal(local), mDio(dio) {}

QString ApiRules::url(const api::Operation &op) {
    const QString joint =
        op.url == api::UrlForm::SlashQuery ? QStringLiteral("/?actionVal=") : QStringLiteral("?actionVal=");
    return baseUrl() + joint + QString::fromLatin1(op.action) + QStringLiteral("&moduleVal=") +
           QString::fromLatin1(op.module);
}

RequestOptions ApiRules::options(const api::Operation &op, const std::optional<QString> &token) {
    RequestOptions out;
    out.limits.maxReplyBytes = op.maxReplyBytes;
    if (op.declaresJson)
        out.contentType = QByteArray("application/json");
    // Without a token (a timer still running after sign-out) no Authorization goes out at all.
    if (!token || op.headers == api::HeaderForm::None)
        return out;
    const QByteArray joined = "Bearer" + token->toUtf8();
    switch (op.headers) {
    case api::HeaderForm::Joined:
        out.headers.append({QByteArray("Authorization"), joined});
        break;
    case api::HeaderForm::VisitList:
        out.headers.append({QByteArray("authorization"), joined});
        out.headers.append({QByteArray("user-agent"), QByteArray("Dazederaro_Zediz")});
        break;
    case api::HeaderForm::Spaced:
        out.headers.append({QByteArray("Authorization"), "Bearer " + token->toUtf8()});
        break;
    case api::HeaderForm::None:
        break;
    }
    return out;
}

const Json &ApiRules::firstRow(const Json &payload) {
    if (!payload.is_array() || payload.empty())
        throw ReadError("payload holds no row");
    return payload.front();
}

namespace {
// "&#039;" can only stand inside strings (keys included), so mending the strings in place gives
// what writing the row out, replacing and reading it back would, without the round trip.
void repairString(std::string &text) {
    static const std::string from = "&#039;";
    std::string out;
    std::size_t start = 0;
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, start)) {
        out.append(text, start, pos - start);
        out.push_back('\'');
        start = pos + from.size();
    }
    if (start == 0)
        return;
    out.append(text, start, std::string::npos);
    text.swap(out);
}

// Depth-bounded like the parser, for values that did not come from it.
Json repaired(const Json &value, int depth) {
    if (depth > json_reader::maxDepth)
        throw ReadError("the value nests too deep to be repaired");
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        repairString(text);
        return Json(std::move(text));
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &item : value)
            out.push_back(repaired(item, depth + 1));
        return out;
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            std::string key = it.key();
            repairString(key);
            out[key] = repaired(it.value(), depth + 1);
        }
        return out;
    }
    return value;
}

bool holdsEncodedApostrophe(const Json &value, int depth) {
    static const std::string from = "&#039;";
    // Too deep to look through: the repair says so.
    if (depth > json_reader::maxDepth)
        return true;
    if (value.is_string())
        return value.get_ref<const std::string &>().find(from) != std::string::npos;
    if (value.is_array()) {
        for (const Json &item : value)
            if (holdsEncodedApostrophe(item, depth + 1))
                return true;
        return false;
    }
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.key().find(from) != std::string::npos || holdsEncodedApostrophe(it.value(), depth + 1))
                return true;
    }
    return false;
}
} // namespace

Json ApiRules::repairApostrophes(const Json &row) {
    return repaired(row, 0);
}

bool ApiRules::needsApostropheRepair(const Json &value) {
    return holdsEncodedApostrophe(value, 0);
}

bool ApiRules::refusalMessage(const api::Operation &op, const Json &body,
                              std::optional<ApiOutcome::Message> &message) {
    using api::Message;
    message.reset();
    if (op.message == Message::Silent)
        return true;
    const bool fallback =
        op.message == Message::SnackWithFallback || op.message == Message::BannerWithFallback;
    const bool banner =
        op.message == Message::BannerWithFallback || op.message == Message::BannerWithoutFallback;
    const auto it = body.find(StoreRetriveKeys::message);
    if (it == body.end() || it->is_null()) {
        if (fallback)
            message = ApiOutcome::Message{QStringLiteral("Something Went Wrong !"), banner};
        return true;
    }
    if (!it->is_string())
        return false;
    message = ApiOutcome::Message{QString::fromStdString(it->get<std::string>()), banner};
    return true;
}

std::optional<QString> ApiOutcome::refusal() const {
    if (kind != Refused || !body.is_object())
        return std::nullopt;
    const auto it = body.find(StoreRetriveKeys::message);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    QString text = QString::fromStdString(it->get<std::string>());
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

void ApiFrame::logError(const api::Operation &op, const QString &error) const {
    DevDebugExtension::toLog(error, QString::fromLatin1(op.name) + QStringLiteral(" got this error =>"));
}

bool ApiFrame::heldBack(const api::Operation &op) {
    if (op.headers == api::HeaderForm::None)
        return false;
    if (!mLocal.jwt) {
        // A poll outside a session (its timer outlived the sign-out) sends nothing; the few
        // requests made before any sign-in (the sign-up's specialities) go without the header.
        if (!op.polled)
            return false;
        logError(op, QStringLiteral("no session token; nothing sent"));
        return true;
    }
    if (op.polled || mStayedSerial != mLocal.sessionSerial)
        return false;
    logError(op, QStringLiteral("the service has ended the session; nothing sent"));
    staySignIn();
    return true;
}

QCoro::Task<std::variant<ApiReply, ApiOutcome>> ApiFrame::exchange(const api::Operation &op,
                                                                   std::optional<Json> body, bool keepBytes) {
    std::variant<ApiReply, ApiOutcome> out;
    if (heldBack(op)) {
        out = ApiOutcome{};
        co_return out;
    }
    const QString address = url(op);
    RequestOptions opts = options(op, mLocal.jwt);
    opts.keepBytes = keepBytes;
    try {
        if (op.method == api::Method::Get)
            out = co_await mDio.getMethod(address, opts);
        else
            out = co_await mDio.postMethod(address, std::move(body), opts);
    } catch (const TransportError &e) {
        logError(op, QString::fromUtf8(e.what()));
        ApiOutcome failed;
        // Nothing else would tell the provider why the screen stays empty.
        if (e.breach == transport::Breach::TooLarge)
            failed.message = ApiOutcome::Message{transport::tooLargeMessage, false};
        out = std::move(failed);
    }
    co_return out;
}

QCoro::Task<ApiOutcome> ApiFrame::report(const api::Operation &op, std::optional<Json> body,
                                         const char *payloadKey) {
    std::variant<ApiReply, ApiOutcome> exchanged = co_await exchange(op, std::move(body), false);
    if (auto *failed = std::get_if<ApiOutcome>(&exchanged))
        co_return std::move(*failed);
    co_return judge(op, std::get<ApiReply>(std::move(exchanged)), payloadKey);
}

ApiOutcome ApiFrame::judgeStatusOnly(const api::Operation &op, ApiReply reply, const char *payloadKey) const {
    ApiOutcome out;
    out.status = reply.status;
    // Whatever type it was served as, a JSON object may say plainly that nothing was done; only its
    // payload needs the JSON type.
    const bool typed = reply.isJson();
    if (typed) {
        out.body = std::move(std::get<Json>(reply.body));
    } else {
        const QByteArray text = reply.bytes.isEmpty() ? std::get<QString>(reply.body).toUtf8() : reply.bytes;
        try {
            out.body = json_reader::parse(text);
        } catch (const ReadError &) {
            // No JSON: nothing said either way.
        }
    }
    if (!out.body.is_object())
        out.body = Json();
    if (typed && out.body.is_object()) {
        const auto payload = out.body.find(payloadKey);
        if (payload != out.body.end())
            out.payload = *payload;
    }
    if (transport::verdict(reply.status, true, nullptr) != transport::Verdict::Accepted ||
        (out.body.is_object() && transport::refusesPlainly(out.body))) {
        out.kind = ApiOutcome::Refused;
        if (out.body.is_object() && !refusalMessage(op, out.body, out.message))
            logError(op, QStringLiteral("the reply's message is not text"));
        return out;
    }
    out.kind = ApiOutcome::Accepted;
    return out;
}

ApiOutcome ApiFrame::judge(const api::Operation &op, ApiReply reply, const char *payloadKey) const {
    if (op.judgement == api::Judgement::StatusOnly)
        return judgeStatusOnly(op, std::move(reply), payloadKey);
    ApiOutcome out;
    out.status = reply.status;
    if (!reply.isJson() || !reply.json().is_object()) {
        logError(op, QStringLiteral("the reply is not a JSON object"));
        out.kind = ApiOutcome::Unreadable;
        return out;
    }
    out.body = std::move(std::get<Json>(reply.body));
    const auto payload = out.body.find(payloadKey);
    if (payload != out.body.end())
        out.payload = *payload;
    // The standard judgement wants the success said, not only no refusal.
    const bool accepted = transport::verdict(reply.status, true, &out.body) == transport::Verdict::Accepted &&
                          transport::saysSuccess(out.body);
    if (accepted) {
        out.kind = ApiOutcome::Accepted;
        return out;
    }
    if (!refusalMessage(op, out.body, out.message)) {
        logError(op, QStringLiteral("the reply's message is not text"));
        out.kind = ApiOutcome::Unreadable;
        return out;
    }
    out.kind = ApiOutcome::Refused;
    return out;
}

bool ApiRules::refusesSession(int status, const Json &body) {
    if (status == 401)
        return true;
    const auto it = body.find(StoreRetriveKeys::message);
    return it != body.end() && it->is_string() &&
           QString::fromStdString(it->get<std::string>())
                   .trimmed()
                   .compare(QLatin1String("Session expired"), Qt::CaseInsensitive) == 0;
}

void ApiFrame::sessionRefused() {
    if (mRefusedSerial == mLocal.sessionSerial)
        return;
    mRefusedSerial = mLocal.sessionSerial;
    detached(endRefusedSession(), "end of a refused session");
}

bool ApiFrame::sessionEnded() const {
    return mLocal.jwt && mStayedSerial == mLocal.sessionSerial;
}

void ApiFrame::staySignIn() {
    if (!sessionEnded() || mAsking)
        return;
    detached(endRefusedSession(), "end of a refused session");
}

// Unsaved work on the screens is asked about first, as at sign-out; a provider who stays keeps the
// page and the session's token, and the page says that the session has ended.
QCoro::Task<> ApiFrame::endRefusedSession() {
    DevDebugExtension::toLog(QStringLiteral("The service no longer takes the session's token."));
    // Out of the reply's handling first: the screens that asked go with the session.
    co_await delays::wait(std::chrono::milliseconds(0));
    if (!mLocal.jwt)
        co_return;
    const quint64 serial = mLocal.sessionSerial;
    QPointer<QObject> window = ui_hooks::mainWindow();
    // Unsaved input is not dropped without a question: the provider may stay to copy it. Refusals
    // heard while the question is open find this session's mark set and ask nothing more.
    struct Asking {
        bool &open;
        explicit Asking(bool &flag) : open(flag) { open = true; }
        ~Asking() { open = false; }
    };
    bool go = false;
    {
        const Asking asking(mAsking);
        go = co_await ui_hooks::settleExpiredSession(window.data());
    }
    if (!mLocal.jwt || mLocal.sessionSerial != serial)
        co_return; // signed out meanwhile
    if (!go) {
        // Staying, once per expiry: the polls' refusals ask nothing more. A save or a sign-in
        // asked for, or the page left, asks again (heldBack, staySignIn).
        mStayedSerial = serial;
        ui_hooks::sessionEnded(window.data(), [this] { staySignIn(); });
        co_return;
    }
    // A recording under way or waiting on the patient form is kept, as at sign-out.
    if (window)
        VisitSaveServices::keepOpenTakes(window);
    co_await logout();
    // Not an answer to any caller: the window is told through the port start-up handed over.
    if (window && mSignIn)
        mSignIn(window, sessionExpiredMessage);
}

QCoro::Task<ApiResult<>> ApiFrame::flag(const api::Operation &op, std::optional<Json> body) {
    const ApiOutcome outcome = co_await report(op, std::move(body));
    co_return ApiResult<>(outcome);
}

QCoro::Task<> ApiFrame::logout() {
    // Whichever way the session ends, the page no longer stands in an ended one.
    ui_hooks::sessionEnded(ui_hooks::mainWindow(), nullptr);
    mStayedSerial.reset();
    mLocal.jwt.reset();
    mLocal.deleteAllDatas();
    co_return;
}
