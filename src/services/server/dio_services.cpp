#include "services/server/dio_services.h"

#include "base/common/dev_debug_extension.h"
#include "services/common/byte_feed.h"
#include "services/common/storage_services.h"
#include "services/server/one_shot_body.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTimer>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace {
// Marks a request whose reply body is handed on unread.
const auto kKeepBytes = QNetworkRequest::Attribute(QNetworkRequest::User + 1);
// Marks a request whose reply body is handed on as it arrives.
const auto kStreamed = QNetworkRequest::Attribute(QNetworkRequest::User + 2);

bool isJsonType(const QByteArray &contentType) {
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type == "application/json" || type == "text/json" || type.endsWith("+json");
}

} // namespace

bool DioServices::cannotHaveReachedServer(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

DioServices::DioServices() : mDio(new QNetworkAccessManager) {}
// The manager lives as long as the process: replies may still resume coroutines from its signals.
DioServices::~DioServices() = default;

QNetworkRequest DioServices::makeRequest(const QString &url, const RequestOptions &options) {
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(transferTimeoutMs);
    // A redirect is never followed: it could carry the Authorization header to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (options.contentType)
        request.setHeader(QNetworkRequest::ContentTypeHeader, *options.contentType);
    if (options.keepBytes)
        request.setAttribute(kKeepBytes, true);
    if (options.feed)
        request.setAttribute(kStreamed, true);
    for (const auto &[name, value] : options.headers)
        request.setRawHeader(name, value);
    return request;
}

namespace {
// Moves what the reply holds into the feed while the feed has room. Left waiting, the bytes stay in
// the reply's bounded buffer and the stack stops reading the connection.
void feedFrom(QNetworkReply *reply, ByteFeed &feed) {
    while (reply->bytesAvailable() > 0 && feed.hasRoom())
        feed.push(reply->read(transport::replyReadBuffer));
}

// The reply a feed's reader wakes, looked at only on the reply's own thread.
struct WokenReply {
    QPointer<QNetworkReply> reply;
    std::weak_ptr<ByteFeed> feed;
};
} // namespace

void DioServices::guard(QNetworkReply *reply, const RequestOptions &options) {
    transport::guard(reply, options.limits,
                     options.feed ? transport::BodyReader::Caller : transport::BodyReader::Guard);
    if (!options.feed)
        return;
    // After the guard's own look at what has come: the limits see each piece before it goes.
    const std::shared_ptr<ByteFeed> feed = options.feed;
    auto woken = std::make_shared<WokenReply>(WokenReply{reply, feed});
    // The reply's manager lives on the reply's thread as long as the process.
    QNetworkAccessManager *manager = reply->manager();
    feed->bound(feedBound, [woken, manager] {
        QMetaObject::invokeMethod(
            manager,
            [woken] {
                const std::shared_ptr<ByteFeed> held = woken->feed.lock();
                if (woken->reply && held && !woken->reply->isFinished())
                    feedFrom(woken->reply, *held);
            },
            Qt::QueuedConnection);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, weak = std::weak_ptr<ByteFeed>(feed)] {
        if (const std::shared_ptr<ByteFeed> held = weak.lock())
            feedFrom(reply, *held);
        else
            reply->skip(reply->bytesAvailable());
    });
}

namespace {
// What a streamed reply still holds once it has finished goes the way of the rest.
void handOverRest(QNetworkReply *reply, const RequestOptions &options) {
    if (!options.feed)
        return;
    QObject::disconnect(reply, &QNetworkReply::readyRead, reply, nullptr);
    options.feed->push(reply->readAll());
}
} // namespace

namespace {
int statusOf(const QNetworkReply *reply) {
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return statusAttr.isValid() ? statusAttr.toInt() : 0;
}

// How an exchange ended, as the frame judges it.
struct Ending {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    transport::Breach breach = transport::Breach::None;
    QByteArray contentType;
};

Ending endingOf(const QNetworkReply *reply) {
    return Ending{statusOf(reply), reply->error(), reply->errorString(), transport::breachOf(reply),
                  reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
}

// Throws for every reply the frame does not pass on: broken off by the client, outside 2xx,
// broken on its way.
void requireWhole(const Ending &ending, const transport::Limits &limits) {
    const int status = ending.status;
    if (ending.breach != transport::Breach::None)
        throw TransportError(transport::breachText(ending.breach, limits), status, ending.error, true,
                             ending.breach);
    switch (transport::verdict(status, ending.error == QNetworkReply::NoError, nullptr)) {
    case transport::Verdict::BadStatus:
        throw TransportError("HTTP status " + std::to_string(status), status, ending.error, true);
    case transport::Verdict::Broken:
        if (status == 0 && ending.error == QNetworkReply::ContentReSendError)
            throw TransportError("the connection closed before the reply; the request is not sent again", 0,
                                 ending.error, true);
        throw TransportError(ending.errorText.toStdString(), status, ending.error,
                             status != 0 || !DioServices::cannotHaveReachedServer(ending.error));
    case transport::Verdict::Accepted:
    case transport::Verdict::Refused:
    case transport::Verdict::Unreadable:
        break;
    }
}

void requireWhole(QNetworkReply *reply, const transport::Limits &limits) {
    requireWhole(endingOf(reply), limits);
}

// Streamed replies are exchanged on a thread of their own, with a network manager of their own:
// their bytes go from the connection to the feed's reader without passing the interface thread,
// which hears only how the exchange ended. A long list polled every few seconds would otherwise
// cost the interface thread an event for every piece of it.
class StreamThread {
public:
    static StreamThread &instance() {
        static StreamThread *made = [] {
            auto *thread = new StreamThread;
            // Ended with the application, its manager first, on its own thread.
            qAddPostRoutine([] {
                StreamThread &self = *made;
                QMetaObject::invokeMethod(
                    self.mAnchor, [&self] { delete std::exchange(self.mManager, nullptr); },
                    Qt::BlockingQueuedConnection);
                self.mThread.quit();
                self.mThread.wait();
            });
            return thread;
        }();
        return *made;
    }

    // Runs `job` on the thread with its manager.
    void run(std::function<void(QNetworkAccessManager &)> job) {
        QMetaObject::invokeMethod(
            mAnchor,
            [this, job = std::move(job)] {
                if (!mManager)
                    mManager = new QNetworkAccessManager;
                job(*mManager);
            },
            Qt::QueuedConnection);
    }

private:
    StreamThread() {
        mThread.setObjectName(QStringLiteral("klvr-stream"));
        mAnchor = new QObject;
        mAnchor->moveToThread(&mThread);
        mThread.start();
    }
    QThread mThread;
    QObject *mAnchor = nullptr;
    QNetworkAccessManager *mManager = nullptr;
};

// Sends the request on the stream thread, its body (a POST's, sent once) into the options' feed,
// and gives how it ended.
QFuture<Ending> exchangeStreamed(QNetworkRequest request, std::optional<QByteArray> body,
                                 RequestOptions options) {
    auto promise = std::make_shared<QPromise<Ending>>();
    QFuture<Ending> future = promise->future();
    promise->start();
    StreamThread::instance().run([promise, request = std::move(request), body = std::move(body),
                                  options = std::move(options)](QNetworkAccessManager &manager) mutable {
        QNetworkReply *reply = nullptr;
        if (body) {
            auto oneShot = std::make_unique<OneShotBody>();
            oneShot->appendBytes(*body);
            reply = OneShotBody::post(manager, request, std::move(oneShot));
        } else {
            reply = manager.get(request);
        }
        DioServices::guard(reply, options);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise, feed = options.feed] {
            QObject::disconnect(reply, &QNetworkReply::readyRead, reply, nullptr);
            feed->push(reply->readAll());
            promise->addResult(endingOf(reply));
            promise->finish();
            reply->deleteLater();
        });
    });
    return future;
}

ApiReply streamedReply(const Ending &ending, const transport::Limits &limits) {
    requireWhole(ending, limits);
    ApiReply out;
    out.status = ending.status;
    out.jsonType = isJsonType(ending.contentType);
    return out;
}
} // namespace

ApiReply DioServices::readReply(QNetworkReply *reply, const transport::Limits &limits) {
    requireWhole(reply, limits);
    const int status = statusOf(reply);
    const QByteArray body = transport::body(reply);
    ApiReply out;
    out.status = status;
    out.jsonType = isJsonType(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    if (reply->request().attribute(kStreamed).toBool())
        return out;
    if (reply->request().attribute(kKeepBytes).toBool()) {
        out.bytes = body;
        return out;
    }
    if (out.jsonType) {
        try {
            out.body = json_reader::parse(body);
            return out;
        } catch (const ReadError &) {
            // Left as text: the judgement finds it unreadable.
        }
    }
    // Only a body that is no JSON is kept as text: a long list would be copied for nothing.
    out.body = QString::fromUtf8(body);
    return out;
}

QCoro::Task<ApiReply> DioServices::getMethod(QString url, RequestOptions options) {
    if (options.feed) {
        QFuture<Ending> exchange = exchangeStreamed(makeRequest(url, options), std::nullopt, options);
        const Ending ending = co_await exchange;
        co_return streamedReply(ending, options.limits);
    }
    QNetworkReply *reply = mDio->get(makeRequest(url, options));
    guard(reply, options);
    co_await reply;
    reply->deleteLater();
    handOverRest(reply, options);
    co_return readReply(reply, options.limits);
}

QCoro::Task<ApiReply> DioServices::sendPost(QString url, std::optional<QByteArray> body,
                                            RequestOptions options) {
    QNetworkRequest request = makeRequest(url, options);
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (options.feed) {
        // Also without a body: a POST that cannot be sent twice.
        QFuture<Ending> exchange = exchangeStreamed(request, body.value_or(QByteArray()), options);
        const Ending ending = co_await exchange;
        co_return streamedReply(ending, options.limits);
    }
    auto oneShot = std::make_unique<OneShotBody>();
    if (body)
        oneShot->appendBytes(*body);
    // Also a body-less POST goes out with a body that cannot be sent twice: a custom request
    // declares no content type, and the stack cannot repeat it behind our back.
    QNetworkReply *reply = OneShotBody::post(*mDio, request, std::move(oneShot));
    guard(reply, options);
    co_await reply;
    reply->deleteLater();
    handOverRest(reply, options);
    co_return readReply(reply, options.limits);
}

QCoro::Task<ApiReply> DioServices::postMethod(QString url, std::optional<Json> data, RequestOptions options) {
    std::optional<QByteArray> body;
    if (data)
        body = data->is_string() ? QByteArray::fromStdString(data->get<std::string>())
                                 : QByteArray::fromStdString(data->dump());
    try {
        co_return co_await sendPost(url, body, options);
    } catch (const TransportError &e) {
        DevDebugExtension::toLog(url, QStringLiteral("Error on this URL => "));
        if (e.what()[0] != '\0')
            DevDebugExtension::toLog(QString::fromUtf8(e.what()));
        DevDebugExtension::toPrint(QString::fromUtf8(e.what()));
        if (e.reachedServer)
            throw;
    }
    co_return co_await sendPost(url, body, options);
}

QCoro::Task<ApiReply> DioServices::postMultipart(QString url, MultipartBody form, RequestOptions options) {
    QNetworkRequest request = makeRequest(url, options);
    request.setHeader(QNetworkRequest::ContentTypeHeader, form.contentType());
    std::unique_ptr<OneShotBody> body = form.finish();
    options.limits.deadline = std::max(options.limits.deadline, transport::uploadDeadline(body->size()));
    QNetworkReply *reply = OneShotBody::post(*mDio, request, std::move(body));
    guard(reply, options);
    co_await reply;
    reply->deleteLater();
    handOverRest(reply, options);
    co_return readReply(reply, options.limits);
}

namespace {
// Where a download goes while it arrives: written as the bytes come, never held whole.
struct DownloadSink {
    explicit DownloadSink(const QString &path) : file(path) {}
    QSaveFile file;
    qint64 taken = 0;
    bool writeFailed = false;
    bool noSpace = false;

    void take(const QByteArray &chunk) {
        taken += chunk.size();
        if (!writeFailed && file.write(chunk) != chunk.size())
            writeFailed = true;
    }
};
} // namespace

QCoro::Task<QString> DioServices::downloadFile(QString url, std::optional<QString> fileName,
                                               qint64 maxBytes) {
    DevDebugExtension::toLog(url);
    const QString name = fileName ? StorageServices::safeFileName(*fileName) + QStringLiteral(".jpeg")
                                  : QStringLiteral("profile_kelvora.jpeg");
    const QString path = QDir(StorageServices::getTempPath()).filePath(name);
    if (QFile::exists(path))
        QFile::remove(path);
    co_return co_await downloadTo(std::move(url), path, maxBytes);
}

QCoro::Task<QString> DioServices::downloadTo(QString url, QString path, qint64 maxBytes) {
    DownloadLimits limits;
    limits.maxBytes = maxBytes;
    co_return co_await download(std::move(url), std::move(path), std::move(limits));
}

QCoro::Task<QString> DioServices::downloadMedia(QString url, QString path, Progress progress) {
    DownloadLimits limits;
    limits.maxBytes = transport::mediaDownloadCap;
    limits.deadline = transport::mediaDeadline;
    limits.checkSpace = true;
    limits.progress = std::move(progress);
    co_return co_await download(std::move(url), std::move(path), std::move(limits));
}

namespace {
std::optional<qint64> freeSpaceOverride;
} // namespace

void DioServices::setFreeSpaceForTests(std::optional<qint64> bytes) {
    freeSpaceOverride = bytes;
}

qint64 DioServices::freeSpaceFor(const QString &path) {
    if (freeSpaceOverride)
        return *freeSpaceOverride;
    QStorageInfo storage(QFileInfo(path).absolutePath());
    storage.refresh();
    return storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
}

QCoro::Task<QString> DioServices::download(QString url, QString path, DownloadLimits limits) {
    if (!StorageServices::isInsideOwnFolders(path))
        throw TransportError("the download has no place in the client's folders", 0,
                             QNetworkReply::UnknownContentError, false);
    // Known before a byte is fetched: a full disk gives a plain answer, not a half-written file.
    const qint64 freeBytes = limits.checkSpace ? freeSpaceFor(path) : -1;
    if (freeBytes == 0)
        throw NoDiskSpaceError("no free disk space for the download", 0);
    // The bytes go to a temporary file beside `path`; only a whole download is renamed to it.
    auto sink = std::make_shared<DownloadSink>(path);
    if (!sink->file.open(QIODevice::WriteOnly))
        throw TransportError("cannot write the download", 0, QNetworkReply::UnknownContentError, true);
    const qint64 maxBytes = limits.maxBytes;
    RequestOptions options;
    options.limits.maxReplyBytes = maxBytes;
    options.limits.deadline = limits.deadline;
    QNetworkReply *reply = mDio->get(makeRequest(url, options));
    // The download takes the bytes as they come, straight to the file.
    transport::guard(reply, options.limits, transport::BodyReader::Caller);
    const auto stop = [reply] {
        QTimer::singleShot(0, reply, [reply] {
            if (!reply->isFinished())
                reply->abort();
        });
    };
    if (freeBytes > 0) {
        // The announced length, or the bytes as they come when none is announced.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, sink, freeBytes, stop] {
            bool known = false;
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && length > freeBytes && !sink->noSpace) {
                sink->noSpace = true;
                stop();
            }
        });
    }
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, sink, maxBytes, freeBytes, stop] {
        sink->take(reply->readAll());
        if (sink->taken > maxBytes)
            transport::refuseAsTooLarge(reply);
        if (freeBytes > 0 && sink->taken > freeBytes)
            sink->noSpace = true;
        // No use fetching what cannot be kept.
        if (sink->writeFailed || sink->noSpace)
            stop();
    });
    if (limits.progress)
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, limits.progress);
    co_await reply;
    reply->deleteLater();
    // The sink leaves with this frame: without commit its temporary file goes with it.
    QObject::disconnect(reply, &QNetworkReply::readyRead, reply, nullptr);
    QObject::disconnect(reply, &QNetworkReply::downloadProgress, reply, nullptr);
    if (sink->noSpace)
        throw NoDiskSpaceError("the download does not fit the free disk space", statusOf(reply));
    sink->take(reply->readAll());
    if (sink->taken > maxBytes)
        transport::refuseAsTooLarge(reply);
    if (sink->writeFailed)
        throw TransportError("cannot write the download: " + sink->file.errorString().toStdString(), 0,
                             QNetworkReply::UnknownContentError, true);
    requireWhole(reply, options.limits);
    if (!sink->file.commit())
        throw TransportError("cannot write the download: " + sink->file.errorString().toStdString(), 0,
                             QNetworkReply::UnknownContentError, true);
    DevDebugExtension::toLog(path);
    co_return path;
}
