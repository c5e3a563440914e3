#include "services/visits/upload_internals.h"

#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"

#include <QNetworkAccessManager>
#include <QThread>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace independent_threads {

using namespace internal;

namespace {

// ---- Worker side --------------------------------------------------------------------------------

template <typename Payload>
using Job = QCoro::Task<UploadResults> (*)(QNetworkAccessManager *, Payload, QString);

// Everything a worker owns. Made on the worker's thread, so its port and its network client
// belong to that thread; deleted there when the thread ends.
template <typename Payload> struct Worker {
    explicit Worker(Job<Payload> job) : job(job) {}
    Job<Payload> job;
    QNetworkAccessManager nam;
    ports::ReceivePort<JobMessage<Payload>> port;
    std::deque<JobMessage<Payload>> pending;
    bool busy = false;
};

// Serves the waiting messages one at a time. The worker outlives this: its thread cannot end
// before the last reply has been read on the main side.
template <typename Payload> [[nodiscard]] QCoro::Task<> serve(Worker<Payload> *worker) {
    worker->busy = true;
    while (!worker->pending.empty()) {
        JobMessage<Payload> message = std::move(worker->pending.front());
        worker->pending.pop_front();
        if (message.onStart)
            message.onStart(worker->nam);
        UploadResults results;
        try {
            results =
                co_await worker->job(&worker->nam, std::move(message.payload), std::move(message.token));
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), kThreadErrorLabel);
            results = {UploadResult{}};
        }
        message.replyTo.send(results);
    }
    worker->busy = false;
}

template <typename Payload> void openWorker(Handshake<Payload> handshake, Job<Payload> job) {
    auto *worker = new Worker<Payload>(job);
    QObject::connect(QThread::currentThread(), &QThread::finished, [worker] { delete worker; });
    worker->port.setHandler([worker](JobMessage<Payload> message) {
        worker->pending.push_back(std::move(message));
        if (!worker->busy) {
            detached(serve(worker), "upload worker");
        }
    });
    handshake.send(worker->port.sendEnd());
}

// ---- Main side ----------------------------------------------------------------------------------

// Spawns a worker for one job message and gives its one reply; no results when the worker did not
// answer within the deadline. Both ports are closed when this completes; the worker's thread
// has ended, or ends by itself once a worker that overran its deadline gets back to its loop.
} // namespace

template <typename Payload>
[[nodiscard]] QCoro::Task<UploadResults> internal::runJob(void (*entry)(Handshake<Payload>), Payload payload,
                                                          QString token, std::chrono::milliseconds limit) {
    // The start of the session this job began in, whatever session is built meanwhile.
    std::function<void(QNetworkAccessManager &)> onStart = sessionPorts().onJobStart;
    ports::ReceivePort<WorkerEnd<Payload>> handshake;
    ports::ReceivePort<UploadResults> replies;
    auto thread = std::make_unique<QThread>();
    // No context object: the entry runs on the new thread as it starts.
    QObject::connect(thread.get(), &QThread::started, [entry, end = handshake.sendEnd()] { entry(end); });
    thread->start();
    std::optional<UploadResults> results;
    const std::optional<WorkerEnd<Payload>> worker = co_await nextWithin(&handshake, limit);
    if (worker) {
        worker->send(
            JobMessage<Payload>{std::move(payload), std::move(token), replies.sendEnd(), std::move(onStart)});
        results = co_await nextWithin(&replies, limit);
    }
    replies.close();
    handshake.close();
    thread->quit();
    if (!results) {
        DevDebugExtension::toLog(QStringLiteral("The upload worker did not answer in time."),
                                 kThreadErrorLabel);
        // Still busy with its job: it must not hold the main thread. Its late answer goes nowhere.
        QThread *running = thread.release();
        QObject::connect(running, &QThread::finished, running, &QObject::deleteLater);
        if (running->isFinished())
            running->deleteLater();
        co_return UploadResults{};
    }
    // The worker has answered and idles in its event loop: it stops at once.
    thread->wait();
    co_return *results;
}

// ---- Worker entries -------------------------------------------------------------------------------

void uploadAudioAlone(Handshake<UploadAudioModel> handshake) {
    openWorker<UploadAudioModel>(std::move(handshake), &onlineJob);
}

void startUploadDirectVisit(Handshake<UploadDirectAppointment> handshake) {
    openWorker<UploadDirectAppointment>(std::move(handshake), &directJob);
}

void pendingUploads(Handshake<QueueBatch> handshake) {
    openWorker<QueueBatch>(std::move(handshake), &queueJob);
}

std::chrono::milliseconds replyDeadline(qsizetype recordings) {
    using namespace std::chrono;
    // Far beyond what the requests' own deadlines allow: this only ends a worker that is stuck.
    return duration_cast<milliseconds>(1h) * (1 + std::clamp<qsizetype>(recordings, 1, 100));
}

template QCoro::Task<UploadResults> internal::runJob<UploadAudioModel>(void (*)(Handshake<UploadAudioModel>),
                                                                       UploadAudioModel, QString,
                                                                       std::chrono::milliseconds);
template QCoro::Task<UploadResults>
internal::runJob<UploadDirectAppointment>(void (*)(Handshake<UploadDirectAppointment>),
                                          UploadDirectAppointment, QString, std::chrono::milliseconds);
template QCoro::Task<UploadResults> internal::runJob<QueueBatch>(void (*)(Handshake<QueueBatch>), QueueBatch,
                                                                 QString, std::chrono::milliseconds);

} // namespace independent_threads
