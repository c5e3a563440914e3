#pragma once

// The services of the API client for tests: LocalDatas, DioServices, HiveServices over a
// temporary folder, DeviceInfoServices with a fixed machine id, ApiServices and the upload session
// (its notices shown as the client shows them), registered in the service locator, with the API
// and the public web site served by fake servers on 127.0.0.1. While it lives, the navigator
// records the screen a navigation leaves the provider on in its LocalDatas, as start-up has it do.
// The origins are read once per process: make one fixture per test executable (in initTestCase)
// before anything asks for an address.
// Below the fixture: the helpers of the table-driven operation tests, and a guard that lifts the
// requests' floor of real time.

#include "services/server/api_outcome.h"
#include "services/server/api_result.h"
#include "services/server/dio_services.h"
#include "services/server/transport.h"
#include "state/common/outcome_messages.h"
#include "support/fake_server.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class ApiServices;
class HiveServices;
class LocalDatas;

namespace test_support {

class MessageRecorder;

class ServiceFixture {
public:
    static constexpr const char *machineId = "fixture-machine-id";

    // `apiOrigin` puts another service (the stand-in) in place of the fake API server.
    explicit ServiceFixture(const QString &apiOrigin = QString());
    ~ServiceFixture();
    ServiceFixture(const ServiceFixture &) = delete;
    ServiceFixture &operator=(const ServiceFixture &) = delete;

    FakeServer api;
    // The public web site the profile load probes; down() makes its port refuse connections.
    FakeServer &site() { return *mSite; }
    void siteDown();
    void siteUp();

    LocalDatas &local();
    ApiServices &apiServices();
    HiveServices &hive();
    DioServices &dio();
    QString folder() const { return mDir.path(); }
    // Puts that store (the fixture takes it) in place of the one before, in the locator and in the
    // uploads and the saves, as start-up hands its own.
    void useStore(HiveServices *store);

    // Back to a signed-out session with an empty store: token, profile, specialities, queue,
    // context; the network flag false; both servers forget their scripts and requests; the log
    // is emptied.
    void resetSession();

    // A new hidden screen as LocalDatas::currentContext; the one before is deleted.
    QWidget *freshContext();
    // No screen any more: LocalDatas::currentContext is empty, the screen and its messages gone.
    void dropContext();
    // Before each case of the operation tables: the API server forgets its script and its
    // requests, the session holds operation_tables::testToken, and a fresh screen is current.
    void beginOperation();
    QWidget *context() const { return mContext; }
    // The messages raised on the context's window since the context was made: they are recorded
    // as they come, so a message whose (scaled) display time is over still counts.
    // The first snack bar's message, or empty.
    QString snackText() const;
    int snackCount() const;
    QStringList bannerTexts() const;

    // Every developer-log record and console line since the last clearLog().
    QStringList logLines() const;
    QString logText() const { return logLines().join(QLatin1Char('\n')); }
    void clearLog();
    // Called with every developer-log record and console line as it comes (empty = none).
    static void setLogListener(std::function<void(const QString &line)> listener);

    // The API requests recorded (requests to other paths are left out).
    QList<RecordedRequest> apiRequests() const;
    // The API server's last request.
    const RecordedRequest &lastRequest() const { return api.lastRequest(); }

private:
    void handOut(LocalDatas &local, HiveServices &store, ApiServices &api);

    QTemporaryDir mDir;
    std::unique_ptr<FakeServer> mSite;
    quint16 mSitePort = 0;
    QPointer<QWidget> mContext;
    std::unique_ptr<MessageRecorder> mMessages;
};

// What a task that may throw ended with. QCoro::waitFor does not come back from a task that
// throws, so tests await such tasks through attempt().
template <typename T> struct Attempt {
    std::optional<T> value;
    std::optional<std::string> error; // what() of anything raised
    int status = -1;                  // the TransportError's HTTP status, when one was raised
    bool transport = false;
    bool reachedServer = true;
    bool raised() const { return error.has_value(); }
};

template <typename T> QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> task) {
    Attempt<T> out;
    try {
        out.value = co_await std::move(task);
    } catch (const TransportError &e) {
        out.error = e.what();
        out.transport = true;
        out.status = e.status;
        out.reachedServer = e.reachedServer;
    } catch (const std::exception &e) {
        out.error = e.what();
    }
    co_return out;
}

struct Done {};
inline QCoro::Task<Attempt<Done>> attempt(QCoro::Task<> task) {
    Attempt<Done> out;
    try {
        co_await std::move(task);
        out.value = Done{};
    } catch (const TransportError &e) {
        out.error = e.what();
        out.transport = true;
        out.status = e.status;
        out.reachedServer = e.reachedServer;
    } catch (const std::exception &e) {
        out.error = e.what();
    }
    co_return out;
}

namespace operation_tables {
// The session start-up registered, where the operations' messages are shown.
LocalDatas &session();
} // namespace operation_tables

// Runs an operation to its end on the event loop and shows its messages as the screens do, right
// as it comes back: what a test then finds on screen is what the provider would have been told.
template <typename T> ApiResult<T> told(QCoro::Task<ApiResult<T>> task) {
    ApiResult<T> out = QCoro::waitFor(std::move(task));
    outcome_messages::show(operation_tables::session(), out);
    return out;
}

// Runs the task to its end on the event loop, whatever it raises.
template <typename T> Attempt<T> settle(QCoro::Task<T> task) {
    return QCoro::waitFor(attempt(std::move(task)));
}
inline Attempt<Done> settle(QCoro::Task<> task) {
    return QCoro::waitFor(attempt(std::move(task)));
}

// Lets a test's requests end by their scaled deadlines: the floor of real time that keeps a loaded
// machine's loopback requests alive would otherwise outlast them.
struct NoDeadlineFloor {
    NoDeadlineFloor() { transport::testing::setLeastDeadline(std::chrono::milliseconds(0)); }
    ~NoDeadlineFloor() { transport::testing::setLeastDeadline(transport::leastDeadline); }
    NoDeadlineFloor(const NoDeadlineFloor &) = delete;
    NoDeadlineFloor &operator=(const NoDeadlineFloor &) = delete;
};

// The pieces of the table-driven operation tests: each table names an operation, a function calls
// it and describes its result as text, and rows compare that text.
namespace operation_tables {

inline constexpr const char *testToken = "tok-123.abc";

ApiServices &client();

inline const QByteArray json = "application/json";
inline const QByteArray html = "text/html";
inline const QString nothing;
inline const QString fallback = QStringLiteral("Something Went Wrong !");

inline QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
// An operation that reports its outcome, taken as the screens take it: its message shown where
// they show it, then whether the server accepted.
inline QString shownFlag(const ApiOutcome &outcome) {
    outcome_messages::show(session(), outcome);
    return flag(outcome.accepted());
}
inline QString shownFlag(const ApiReport &report) {
    outcome_messages::show(session(), report);
    return flag(report.accepted());
}
// A result taken as the screens take it: its messages shown, then its value (the neutral value
// when it has none).
template <typename T> T shown(ApiResult<T> result) {
    return outcome_messages::shown(session(), std::move(result));
}
// "<count>:<field of each row, joined by |>".
template <typename T, typename F> QString listed(const QList<T> &rows, F field) {
    QStringList out;
    for (const T &row : rows)
        out << field(row);
    return QString::number(rows.size()) + QLatin1Char(':') + out.join(QLatin1Char('|'));
}

// An operation call that describes its result as text.
using Describe = QCoro::Task<QString> (*)(ApiServices *);
// The description, or "raised" when the operation raised.
QString describeNow(Describe describe);

// A reply of the judgement tables.
ScriptedReply reply(int status, const QByteArray &contentType, const QByteArray &body);

// The judgement tables: a scripted reply, the operation's description, exactly one request sent,
// and the messages raised. A table says which messages it names: none (then none may show), the
// one snack bar ("snack", empty for none), or also the banners ("banners").
enum class Messages { None, Snack, SnackAndBanners };
// Declares the columns operation, status, type, body, result and those of `messages`.
void addJudgementColumns(Messages messages);
// Runs the current row against the named operations.
void judge(ServiceFixture &fixture, const std::map<QString, Describe> &operations, Messages messages);

// The body as compact JSON, the times of the call ("usrSysTime", "dateTimeString") replaced by
// "<HH:mm>" and "<stamp>" when they have that form, so that rows can name them.
QString normalizedBody(const QByteArray &body);

// The header of that exact name (case as sent), or none.
std::optional<QByteArray> exactHeader(const RecordedRequest &request, const QByteArray &name);

// Checks method, path, query and header form ("joined", "visit-list", "spaced" or "none") of a
// recorded request. Failures are recorded; callers test QTest::currentTestFailed() after it.
void verifyRequestForm(const RecordedRequest &request, const QByteArray &method, const QByteArray &path,
                       const QByteArray &query, const QString &headerForm);

// The JSON body of a recorded request: none and no content type when `body` is empty, else a JSON
// content type and that body (as normalizedBody gives it). Failures are recorded.
void verifyJsonBody(const RecordedRequest &request, const QString &body);

inline const QByteArray apiPath = "/KelvoraAiNotes/api/";
inline const QByteArray apiSlashPath = "/KelvoraAiNotes/api//";

inline QByteArray query(const char *action, const char *module) {
    return QByteArray("actionVal=") + action + "&moduleVal=" + module;
}

} // namespace operation_tables

} // namespace test_support
