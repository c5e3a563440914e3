#pragma once

// What the upload files share inside independent_threads: the session a job acts for, the store,
// the clock, and the jobs and workers the starters hand work to. Not for use outside
// services/visits.

#include "base/common/delays.h"
#include "services/visits/independent_threads.h"
#include "services/visits/visit_list_reader.h"

#include <QDateTime>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

class ApiServices;
class HiveServices;
class LocalDatas;
class QNetworkAccessManager;

namespace independent_threads::internal {

inline const QString kThreadErrorLabel = QStringLiteral("indpendent thread error ");
inline const QString kNotUploaded = QStringLiteral("Not uploaded");

QString orEmpty(const std::optional<QString> &value);

// The attached upload session's signed-in session and its token, its local store and its server
// client (each raises when no session is attached), its ports (none attached: the defaults), a
// notice to its owner, the clock of the taken uploads.
LocalDatas &session();
QString sessionToken();
HiveServices &hive();
ApiServices &api();
const UploadPorts &sessionPorts();
void tell(Notice::Kind kind, const QString &text);
QDateTime now();
// The wait for a worker's reply to a job of that many recordings, as the session was built.
std::chrono::milliseconds deadlineFor(qsizetype recordings);
QString newEntryId();

// A paused continuation leaves out the fields the visit already has on the server.
FormFields withoutPausedContinuationFields(FormFields fields, const UploadAudioModel &record);

// The recordings the queue and the taken uploads name, by absolute path; none when the queue
// cannot be read, since then every file would look unnamed.
std::optional<QSet<QString>> queuedRecordingPaths();
// One more recording stands in the queue by the provider's choice: counted, reported, and sent
// now if the service is there.
void queuedOneMore(Notice::Kind kind, const QString &text);

// A visit list as the uploads read it, quietly (a failure here shows nothing): one day's, or every
// date's (none), read as it arrives and bounded by rows.
struct VisitListRead {
    shown_back::Read read = shown_back::Read::Failed;
    QList<AppointmentDetails> rows;
};
[[nodiscard]] QCoro::Task<VisitListRead> readVisitList(std::optional<QDate> day,
                                                       qsizetype rowBound = visit_list_reader::maxRows);

// ---- The three jobs, on the worker's thread
[[nodiscard]] QCoro::Task<UploadResults> onlineJob(QNetworkAccessManager *nam, UploadAudioModel record,
                                                   QString token);
[[nodiscard]] QCoro::Task<UploadResults> directJob(QNetworkAccessManager *nam, UploadDirectAppointment job,
                                                   QString token);
[[nodiscard]] QCoro::Task<UploadResults> queueJob(QNetworkAccessManager *nam, QueueBatch batch,
                                                  QString token);

// Spawns a worker for one job message and gives its one reply; no results when the worker did not
// answer within the deadline. Made for the three payloads.
template <typename Payload>
[[nodiscard]] QCoro::Task<UploadResults> runJob(void (*entry)(Handshake<Payload>), Payload payload,
                                                QString token, std::chrono::milliseconds limit);

// A message that may come, or a deadline that may pass first. Both settle from the event loop,
// never from inside the port's handler, so the waiting coroutine may close the port at once.
template <typename Message> struct Arrival {
    std::optional<Message> message;
    bool settled = false;
    std::coroutine_handle<> waiting;

    void settle() {
        if (settled)
            return;
        settled = true;
        if (waiting)
            std::exchange(waiting, {}).resume();
    }
};

template <typename Message> struct ArrivalAwaiter {
    std::shared_ptr<Arrival<Message>> state;
    bool await_ready() const noexcept { return state->settled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiting = handle; }
    void await_resume() const noexcept {}
};

// The port's next message, or none when the deadline passed first.
template <typename Message>
[[nodiscard]] QCoro::Task<std::optional<Message>> nextWithin(ports::ReceivePort<Message> *port,
                                                             std::chrono::milliseconds limit) {
    auto state = std::make_shared<Arrival<Message>>();
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [state] { state->settle(); });
    port->setHandler([state, guard = QPointer<QTimer>(timer)](Message message) {
        if (state->message || !guard)
            return;
        state->message = std::move(message);
        QMetaObject::invokeMethod(
            guard.data(), [state] { state->settle(); }, Qt::QueuedConnection);
    });
    timer->start(delays::ms(limit));
    ArrivalAwaiter<Message> arrival{state};
    co_await arrival;
    timer->stop();
    timer->deleteLater();
    co_return std::move(state->message);
}

} // namespace independent_threads::internal
