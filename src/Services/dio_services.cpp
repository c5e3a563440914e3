/*
 * Carries HTTP requests over one network manager and turns each finished reply into an ApiReply or
 * a TransportError. Requests are built by makeRequest, and apart from downloads the replies are
 * judged by readReply, so GET, POST and multipart calls share the same status rules. The
 * reachedServer flag of the error steers the one retry: postMethod sends a second time only when
 * the first attempt is classed as not having arrived. Downloads check the status themselves and
 * write the bytes to a temporary file.
 */
#include "Services/dio_services.h"

#include "Services/one_shot_body.h"
#include "Services/storage_services.h"
#include "Utils/dev_debug_extension.h"

#include <QDir>
#include <QFile>
#include <QHttpMultiPart>
#include <qcoro/qcoronetworkreply.h>

namespace {
// Parameters and letter case do not count: "Application/Problem+JSON; charset=utf-8" becomes
// "application/problem+json" and matches by its suffix.
bool isJsonType(const QByteArray &contentType) {
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type == "application/json" || type == "text/json" || type.endsWith("+json");
}

} // namespace

// The listed errors let postMethod send again. An error outside the list, such as a timeout,
// counts as possibly delivered, because repeating such a POST could perform its action twice.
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
    // Aborts the request when no bytes move for this long, so a stalled connection ends as an
    // error and the waiting coroutine resumes.
    request.setTransferTimeout(transferTimeoutMs);
    // A redirect is never followed: it could carry the Authorization header to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (options.contentType)
        request.setHeader(QNetworkRequest::ContentTypeHeader, *options.contentType);
    // Runs after the content type is set, so a header of the same name given here replaces it.
    for (const auto &[name, value] : options.headers)
        request.setRawHeader(name, value);
    return request;
}

// Gives a reply only for a 2xx status with no network error; every other result raises
// TransportError. The order of the checks matters, since a reply without a status must be sorted
// by its network error first.
ApiReply DioServices::readReply(QNetworkReply *reply) {
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    // Qt reports this error when it would have to repeat a body that cannot be rewound. It is
    // marked as having reached the server, so postMethod passes it on instead of sending again.
    if (status == 0 && reply->error() == QNetworkReply::ContentReSendError)
        throw TransportError("the connection closed before the reply; the request is not sent again", 0,
                             reply->error(), true);
    if (status == 0)
        throw TransportError(reply->errorString().toStdString(), 0, reply->error(),
                             !cannotHaveReachedServer(reply->error()));
    // Redirects are not followed, so a 302 ends here just as a 404 or a 500 does.
    if (status < 200 || status > 299)
        throw TransportError("HTTP status " + std::to_string(status), status, reply->error(), true);
    // A success status can still come with an error, for example when the connection breaks in the
    // middle of the body.
    if (reply->error() != QNetworkReply::NoError)
        throw TransportError(reply->errorString().toStdString(), status, reply->error(), true);
    const QByteArray body = reply->readAll();
    ApiReply out;
    out.status = status;
    // The body starts as text and is replaced by parsed JSON only when the content type says JSON
    // and parsing succeeds.
    out.body = QString::fromUtf8(body);
    if (isJsonType(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray())) {
        try {
            out.body = json_reader::parse(body);
        } catch (const ReadError &) {
            // Left as text: the judgement finds it unreadable.
        }
    }
    return out;
}

QCoro::Task<ApiReply> DioServices::getMethod(QString url, RequestOptions options) {
    QNetworkReply *reply = mDio->get(makeRequest(url, options));
    co_await reply;
    // Deletion waits for the event loop, so readReply may still use the reply on the next line.
    // The other senders rely on the same order.
    reply->deleteLater();
    co_return readReply(reply);
}

QCoro::Task<ApiReply> DioServices::sendPost(QString url, std::optional<QByteArray> body,
                                            RequestOptions options) {
    QNetworkRequest request = makeRequest(url, options);
    auto oneShot = std::make_unique<OneShotBody>();
    if (body) {
        // Replaces a content type taken from the options; without a body, the one from the options
        // stays.
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        oneShot->appendBytes(*body);
    }
    // Also a body-less POST goes out with a body that cannot be sent twice: a custom request
    // declares no content type, and the stack cannot repeat it behind our back.
    QNetworkReply *reply = OneShotBody::post(*mDio, request, std::move(oneShot));
    co_await reply;
    reply->deleteLater();
    co_return readReply(reply);
}

QCoro::Task<ApiReply> DioServices::postMethod(QString url, std::optional<Json> data, RequestOptions options) {
    std::optional<QByteArray> body;
    // A JSON string is sent as its bare characters, since dump() would wrap it in quotes; objects,
    // arrays and other values are serialized.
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
    // The second attempt stands outside the handler because co_await is not allowed inside a catch
    // block. The body is still held here, and sendPost builds a fresh one-shot body from it. A
    // failure now goes to the caller; there is no third attempt.
    co_return co_await sendPost(url, body, options);
}

QCoro::Task<ApiReply> DioServices::postMultipart(QString url, QHttpMultiPart *form, RequestOptions options) {
    QNetworkReply *reply = mDio->post(makeRequest(url, options), form);
    // Ties the form's lifetime to the reply: it must exist while the upload runs, and is deleted
    // together with the reply.
    form->setParent(reply);
    co_await reply;
    reply->deleteLater();
    co_return readReply(reply);
}

QCoro::Task<ApiReply> DioServices::postMultipart(QString url, MultipartBody form, RequestOptions options) {
    QNetworkRequest request = makeRequest(url, options);
    // Set after makeRequest so that it replaces any content type from the options; a multipart
    // body can only be split with the boundary named in its own header.
    request.setHeader(QNetworkRequest::ContentTypeHeader, form.contentType());
    QNetworkReply *reply = OneShotBody::post(*mDio, request, form.finish());
    co_await reply;
    reply->deleteLater();
    co_return readReply(reply);
}

QCoro::Task<QString> DioServices::downloadFile(QString url, std::optional<QString> fileName) {
    DevDebugExtension::toLog(url);
    // Without a file name each download uses the same path and replaces the one before it.
    const QString name = fileName ? StorageServices::safeFileName(*fileName) + QStringLiteral(".jpeg")
                                  : QStringLiteral("profile_kelvora.jpeg");
    const QString path = QDir(StorageServices::getTempPath()).filePath(name);
    // The old file goes before the request starts, so a failed download cannot leave an earlier
    // picture to be taken for the new one.
    if (QFile::exists(path))
        QFile::remove(path);
    // Sent with empty options, so no token or other caller header goes to the download address.
    QNetworkReply *reply = mDio->get(makeRequest(url, {}));
    co_await reply;
    reply->deleteLater();
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        throw TransportError(reply->errorString().toStdString(), status, reply->error(), true);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TransportError("cannot write the download", 0, QNetworkReply::UnknownContentError, true);
    file.write(reply->readAll());
    file.close();
    DevDebugExtension::toLog(path);
    co_return path;
}
