#pragma once

#include "base/common/json_reader.h"
#include "services/server/one_shot_body.h"
#include "services/server/transport.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

class ByteFeed;

// A reply as the operations see it: the HTTP status and the body, decoded as JSON when the
// server said it is JSON, else kept as text.
struct ApiReply {
    int status = 0;
    std::variant<QString, Json> body;
    // The body as it came, unread, when the request asked to keep it (RequestOptions::keepBytes).
    QByteArray bytes;
    // The reply said its body is JSON.
    bool jsonType = false;
    bool isJson() const { return std::holds_alternative<Json>(body); }
    const Json &json() const { return std::get<Json>(body); }
};

// The HTTP client's failure: no connection, a status outside 2xx (redirects included), a broken
// exchange, or one the client broke off itself (deadline passed, reply too large).
class TransportError : public std::runtime_error {
public:
    TransportError(const std::string &what, int status, QNetworkReply::NetworkError error, bool reachedServer,
                   transport::Breach breach = transport::Breach::None)
        : std::runtime_error(what), status(status), error(error), reachedServer(reachedServer),
          breach(breach) {}
    int status;
    QNetworkReply::NetworkError error;
    // False only when the request cannot have reached the server (refused, no host, TLS failed).
    bool reachedServer;
    transport::Breach breach;
};

// A download that does not fit the free disk space; nothing of it is kept.
class NoDiskSpaceError : public TransportError {
public:
    NoDiskSpaceError(const std::string &what, int status)
        : TransportError(what, status, QNetworkReply::OperationCanceledError, true) {}
};

struct RequestOptions {
    QList<QPair<QByteArray, QByteArray>> headers;
    // Declares a content type on a request without body.
    std::optional<QByteArray> contentType;
    transport::Limits limits;
    // Leaves the reply's body unread in ApiReply::bytes, for a reader off the interface thread.
    bool keepBytes = false;
    // Hands the body over piece by piece as it arrives instead of keeping it: the reply then
    // carries its status alone. Given the pieces of a reply outside 2xx too, which then raises.
    // A POST is sent again only when no status came, so a retried request has handed nothing.
    // While the feed has no room the reply is read no further (nor, its buffer being bounded, the
    // connection) until the feed's reader wakes it. The feed is bounded here; the caller finishes
    // or abandons it.
    std::shared_ptr<ByteFeed> feed;
};

// The JSON HTTP client wrapper. Every request carries its full URL.
class DioServices {
public:
    DioServices();
    ~DioServices();

    QNetworkAccessManager &dio() { return *mDio; }

    [[nodiscard]] QCoro::Task<ApiReply> getMethod(QString url, RequestOptions options = {});
    // A JSON body (object, list or ready JSON text) or none. Retried once only when the first
    // attempt cannot have reached the server: a retry after the server acted would repeat it.
    [[nodiscard]] QCoro::Task<ApiReply> postMethod(QString url, std::optional<Json> data = std::nullopt,
                                                   RequestOptions options = {});
    // A multipart body is sent at most once: no retry, and the stack cannot repeat it either.
    [[nodiscard]] QCoro::Task<ApiReply> postMultipart(QString url, MultipartBody form,
                                                      RequestOptions options = {});
    // Downloads into the temporary folder as `fileName` + ".jpeg" ("profile_kelvora.jpeg" without a
    // name). The file appears whole or not at all: written under a temporary name and renamed once
    // every byte is on disk. A reply above `maxBytes`, a failed write and any transport failure
    // raise TransportError.
    [[nodiscard]] QCoro::Task<QString> downloadFile(QString url,
                                                    std::optional<QString> fileName = std::nullopt,
                                                    qint64 maxBytes = transport::defaultDownloadCap);
    // Downloads into `path`, which must lie inside the client's folders, with the same guarantees:
    // a file already there stays as it was until a whole new one replaces it.
    [[nodiscard]] QCoro::Task<QString> downloadTo(QString url, QString path,
                                                  qint64 maxBytes = transport::defaultDownloadCap);
    // Bytes received so far and the whole length (-1 while unknown).
    using Progress = std::function<void(qint64 received, qint64 total)>;
    // A media file (visit audio) into `path`, with the same guarantees, under the media cap and
    // deadline, reporting its progress. The free space of the folder is checked before the request
    // and against the announced length: a download that cannot fit raises NoDiskSpaceError.
    [[nodiscard]] QCoro::Task<QString> downloadMedia(QString url, QString path, Progress progress = {});
    // The bytes free for the client in the folder holding `path`; -1 when unknown.
    static qint64 freeSpaceFor(const QString &path);
    // For tests: replaces the free space the downloads see; none gives the real one back.
    static void setFreeSpaceForTests(std::optional<qint64> bytes);

    // Applied to every request; a transfer that stalls this long is a transport failure.
    static constexpr int transferTimeoutMs = 60000;

    // Transfer time-out, no redirects, the options' headers.
    static QNetworkRequest makeRequest(const QString &url, const RequestOptions &options);
    // Arms the options' limits on a reply just sent, and reads its body as it arrives: into the
    // options' feed, or kept for readReply.
    static void guard(QNetworkReply *reply, const RequestOptions &options);
    // What a streamed reply's feed may hold waiting for its reader.
    static constexpr qint64 feedBound = 4LL * 1024 * 1024;
    // Refused, no host, TLS failed, no network: the request cannot have reached the server.
    static bool cannotHaveReachedServer(QNetworkReply::NetworkError error);
    // Turns a finished reply into ApiReply or throws TransportError; `limits` are those the reply
    // was guarded with.
    static ApiReply readReply(QNetworkReply *reply, const transport::Limits &limits = {});

private:
    struct DownloadLimits {
        qint64 maxBytes = transport::defaultDownloadCap;
        std::chrono::milliseconds deadline = transport::apiDeadline;
        bool checkSpace = false;
        Progress progress;
    };
    [[nodiscard]] QCoro::Task<QString> download(QString url, QString path, DownloadLimits limits);
    [[nodiscard]] QCoro::Task<ApiReply> sendPost(QString url, std::optional<QByteArray> body,
                                                 RequestOptions options);
    QNetworkAccessManager *mDio;
};
