#pragma once

// Shared pieces of the tests of the server client's operations: one fake server for the whole
// executable (the API origin is read once), the session set up as after sign-in, a hidden screen
// that receives the messages, and helpers to check requests and to run operations that raise.

#include "Services/api_services.h"
#include "Services/dio_services.h"
#include "Services/local_datas.h"
#include "Utils/extensions.h"
#include "platform/message_host.h"
#include "platform/service_locator.h"
#include "support/fake_server.h"
#include "support/message_recorder.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>

namespace test_support {

inline FakeServer *&operationServerSlot() {
    static FakeServer *server = nullptr;
    return server;
}
inline FakeServer &operationServer() {
    return *operationServerSlot();
}
inline ApiServices &client() {
    return get_it_bindings::getIt().get<ApiServices>();
}
inline LocalDatas &session() {
    return get_it_bindings::getIt().get<LocalDatas>();
}

inline constexpr const char *testToken = "tok-123.abc";

// Runs a test class against one fake server whose origin is the API origin. `extra` registers
// further services after the three the client needs.
template <typename TestClass> int runOperationTests(int argc, char **argv, std::function<void()> extra = {}) {
    QApplication app(argc, argv);
    FakeServer server;
    qputenv("KLVR_API_ORIGIN", server.origin().toUtf8());
    operationServerSlot() = &server;
    ServiceLocator &locator = get_it_bindings::getIt();
    locator.registerSingleton(new DioServices);
    locator.registerSingleton(new LocalDatas);
    locator.registerSingleton(new ApiServices);
    if (extra)
        extra();
    TestClass tests;
    const int rc = QTest::qExec(&tests, argc, argv);
    operationServerSlot() = nullptr;
    return rc;
}

// A hidden screen recorded as the current context, so refusals have somewhere to show.
class MessageProbe {
public:
    MessageProbe() : mScreen(std::make_unique<QWidget>()) { session().currentContext = mScreen.get(); }
    ~MessageProbe() {
        session().currentContext = nullptr;
        mScreen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    MessageHost *host() const { return MessageHost::of(mScreen.get()); }
    // The messages raised on the screen's window, recorded as they come: at the suite's speed a
    // snack bar may be gone before the test looks. The first snack bar's text, empty when none.
    QString snackText() const { return mMessages->snacks.isEmpty() ? QString() : mMessages->snacks.first(); }
    int snackCount() const { return int(mMessages->snacks.size()); }
    QStringList bannerTexts() const { return mMessages->banners; }

private:
    std::unique_ptr<QWidget> mScreen;
    std::unique_ptr<MessageRecorder> mMessages = std::make_unique<MessageRecorder>(mScreen.get());
};

// An operation call that describes its result as text, for table-driven checks.
using Describe = QCoro::Task<QString> (*)(ApiServices *);

inline QCoro::Task<QString> describeCatching(Describe describe, ApiServices *client) {
    try {
        co_return co_await describe(client);
    } catch (const std::exception &) {
        co_return QStringLiteral("raised");
    }
}
// The description, or "raised" when the operation raised.
inline QString describeNow(Describe describe) {
    return QCoro::waitFor(describeCatching(describe, &client()));
}

// A reply of the judgement tables.
inline ScriptedReply reply(int status, const QByteArray &contentType, const QByteArray &body) {
    ScriptedReply out;
    out.status = status;
    out.contentType = contentType;
    out.body = body;
    return out;
}

// The body as compact JSON, the times of the call ("usrSysTime", "dateTimeString") replaced by
// "<HH:mm>" and "<stamp>" when they have that form, so that rows can name them.
inline QString normalizedBody(const QByteArray &body) {
    Json parsed;
    try {
        parsed = Json::parse(body.toStdString());
    } catch (const std::exception &) {
        return QStringLiteral("<not JSON> ") + QString::fromUtf8(body);
    }
    static const QRegularExpression hhmm(QStringLiteral("\\A\\d\\d:\\d\\d\\z"));
    static const QRegularExpression stamp(QStringLiteral("\\A\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\z"));
    if (parsed.is_object())
        for (auto &[key, value] : parsed.items()) {
            if (!value.is_string() || (key != "usrSysTime" && key != "dateTimeString"))
                continue;
            const QString text = QString::fromStdString(value.get<std::string>());
            if (hhmm.match(text).hasMatch())
                value = "<HH:mm>";
            else if (stamp.match(text).hasMatch())
                value = "<stamp>";
        }
    return QString::fromStdString(parsed.dump());
}

// The header of that exact name (case as sent), or none.
inline std::optional<QByteArray> exactHeader(const RecordedRequest &request, const QByteArray &name) {
    for (const auto &[n, v] : request.headers)
        if (n == name)
            return v;
    return std::nullopt;
}

// Checks method, path, query and header form ("joined", "visit-list", "spaced" or "none") of a
// recorded request. Failures are recorded; callers test QTest::currentTestFailed() after it.
inline void verifyRequestForm(const RecordedRequest &request, const QByteArray &method,
                              const QByteArray &path, const QByteArray &query, const QString &headerForm) {
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, path);
    QCOMPARE(request.query, query);
    const QByteArray joined = QByteArray("Bearer") + testToken;
    const QByteArray agent = request.header("user-agent");
    if (headerForm == QLatin1String("visit-list")) {
        QCOMPARE(exactHeader(request, "authorization"), std::optional<QByteArray>(joined));
        QCOMPARE(agent, QByteArray("Dazederaro_Zediz"));
    } else {
        QVERIFY2(agent != "Dazederaro_Zediz", agent.constData());
        if (headerForm == QLatin1String("joined"))
            QCOMPARE(exactHeader(request, "Authorization"), std::optional<QByteArray>(joined));
        else if (headerForm == QLatin1String("spaced"))
            QCOMPARE(exactHeader(request, "Authorization"),
                     std::optional<QByteArray>(QByteArray("Bearer ") + testToken));
        else
            QVERIFY(request.header("authorization").isNull());
    }
}

inline const QByteArray apiPath = "/KelvoraAiNotes/api/";
inline const QByteArray apiSlashPath = "/KelvoraAiNotes/api//";

inline QByteArray query(const char *action, const char *module) {
    return QByteArray("actionVal=") + action + "&moduleVal=" + module;
}

} // namespace test_support
