#pragma once

// The services of the API client for tests: LocalDatas, DioServices, HiveServices over a
// temporary folder, DeviceInfoServices with a fixed machine id and ApiServices, registered in the
// service locator, with the API and the public web site served by fake servers on 127.0.0.1.
// The origins are read once per process: make one fixture per test executable (in initTestCase)
// before anything asks for an address.

#include "Services/dio_services.h"
#include "support/fake_server.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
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

    ServiceFixture();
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

    // Back to a signed-out session with an empty store: token, profile, specialities, queue,
    // context; the network flag false; both servers forget their scripts and requests; the log
    // is emptied.
    void resetSession();

    // A new hidden screen as LocalDatas::currentContext; the one before is deleted.
    QWidget *freshContext();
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

private:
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

// Runs the task to its end on the event loop, whatever it raises.
template <typename T> Attempt<T> settle(QCoro::Task<T> task) {
    return QCoro::waitFor(attempt(std::move(task)));
}
inline Attempt<Done> settle(QCoro::Task<> task) {
    return QCoro::waitFor(attempt(std::move(task)));
}

} // namespace test_support
