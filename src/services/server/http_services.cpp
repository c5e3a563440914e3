/*
 * Builds multipart forms from text fields and files and posts each in a single request. The public
 * coroutines gather their parts into a local MultipartBody, then await the shared send(), which
 * finishes the form, derives the deadline from its length, posts it through client() and turns the
 * ended reply into a result or an exception. The form stays in the calling coroutine's frame while
 * send() works through its pointer. Ticket and profile uploads let exceptions through as they are,
 * while the addendum and print uploads turn a std::exception into an UploadError with their own
 * prefix.
 */
#include "services/server/http_services.h"

#include "base/account/user_info.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/json_reader.h"
#include "base/settings/pdf_preference.h"
#include "services/common/store_retrive_keys.h"
#include "services/server/dio_services.h"
#include "services/server/one_shot_body.h"
#include "services/server/transport.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace {

const char *const kFailedUpload = "Failed to upload data: ";
const char *const kFailedPrintUpload = "Failed to upload print data: ";

// An empty path counts as no path, so a caller passing one sends no file part instead of failing
// to open a file.
bool given(const std::optional<QString> &path) {
    return path && !path->isEmpty();
}

// A value of a form record that must be text.
QString textOf(const Json &record, const char *key) {
    const auto it = record.find(key);
    // A missing key and a value of another type both raise here, while the form is still being
    // built, so no request has gone out.
    if (it == record.end() || !it->is_string())
        throw ReadError(std::string("the form value \"") + key + "\" is not text");
    return json_reader::fromUtf8(it->get<std::string>());
}

// `refusal` starts the text of the failure raised for a status outside 2xx. The body is left to
// the calling operation, which judges it by the same rule.
[[nodiscard]] QCoro::Task<UploadReply> send(QString url, HttpServices::Headers headers, MultipartBody *form,
                                            const char *refusal = kFailedUpload) {
    RequestOptions options;
    options.headers = std::move(headers);
    // No redirects: one would carry the token to whatever host it names.
    QNetworkRequest request = DioServices::makeRequest(url, options);
    // The header names the form's boundary; finish() below closes the body with the same one,
    // since it leaves the boundary unchanged.
    request.setHeader(QNetworkRequest::ContentTypeHeader, form->contentType());
    std::unique_ptr<OneShotBody> body = form->finish();
    // The deadline depends on the length of the finished body, so it is set after finish() and
    // before the body is moved into post(). It takes effect through guard(), which gets these same
    // options.
    options.limits.deadline = transport::uploadDeadline(body->size());
    QNetworkReply *reply = OneShotBody::post(HttpServices::client(), request, std::move(body));
    // Follows the post with no await between, so the limits are armed and the reading set up
    // before this coroutine gives way to the event loop.
    DioServices::guard(reply, options);
    co_await reply;
    // Deletion waits for the event loop, and nothing below awaits, so the reply can still be read
    // here.
    reply->deleteLater();
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // 0 stands for an exchange that ended without an HTTP status.
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    // Asked before the verdict, so a reply the client broke off itself is reported as that breach
    // and not as a plain network error. Such a request counts as having reached the server.
    if (const transport::Breach breach = transport::breachOf(reply); breach != transport::Breach::None)
        throw TransportError(transport::breachText(breach, options.limits), status, reply->error(), true,
                             breach);
    switch (transport::verdict(status, reply->error() == QNetworkReply::NoError, nullptr)) {
    case transport::Verdict::BadStatus:
        // With the default refusal text a status of 500 gives "Failed to upload data: 500".
        throw UploadError(refusal + std::to_string(status));
    case transport::Verdict::Broken:
        // A status other than 0 proves that the server answered. Without one the kind of error
        // decides: a refused connection gives reachedServer false.
        throw TransportError(reply->errorString().toStdString(), status, reply->error(),
                             status != 0 || !DioServices::cannotHaveReachedServer(reply->error()));
    case transport::Verdict::Accepted:
    case transport::Verdict::Refused:
    case transport::Verdict::Unreadable:
        break;
    }
    co_return UploadReply{status, QString::fromUtf8(transport::body(reply))};
}

} // namespace

QNetworkAccessManager &HttpServices::client() {
    // Kept for the process: replies resume coroutines from its signals.
    static QNetworkAccessManager *manager = new QNetworkAccessManager;
    return *manager;
}

QString HttpServices::fileNameOf(const QString &path) {
    return MultipartBody::fileNameOf(path);
}

Raising<UploadReply> HttpServices::createTicketUpload(FormFields fields, Headers headers,
                                                      std::optional<QString> attachmentPath, QString url) {
    MultipartBody form;
    for (const auto &[name, value] : fields)
        form.addField(name, value);
    // The file is opened while the form is built, so an unreadable attachment raises before
    // anything is sent; its content is read as the request goes out.
    if (given(attachmentPath))
        form.addFileStream(QStringLiteral("attachment_file"), *attachmentPath);
    const UploadReply reply = co_await send(url, headers, &form);
    // The reply may echo what the provider wrote: only its size goes to the log.
    DevDebugExtension::toLog(
        QStringLiteral("HTTP %1, %2 characters").arg(reply.status).arg(reply.body.size()),
        QStringLiteral("createTicket reply "));
    co_return reply;
}

Raising<UploadReply> HttpServices::httpuploadProfileFormData(Headers headers,
                                                             std::optional<QString> imagePath,
                                                             SaveUserInfo info, QString url) {
    MultipartBody form;
    const Json record = info.toJson();
    for (auto it = record.begin(); it != record.end(); ++it) {
        // One entry that is not text, such as a number or null, stops the whole upload before the
        // request.
        if (!it.value().is_string())
            throw ReadError("the form value \"" + it.key() + "\" is not text");
        form.addField(json_reader::fromUtf8(it.key()), json_reader::fromUtf8(it.value().get<std::string>()));
    }
    if (given(imagePath)) {
        // The form keeps the picture's bytes and the file closes at the end of this block, so the
        // upload no longer depends on the file, at the cost of holding the picture in memory.
        QFile file(*imagePath);
        if (!file.open(QIODevice::ReadOnly))
            throw OneShotBody::FileError("cannot read the picture to upload: " +
                                         file.errorString().toStdString());
        form.addFileBytes(QStringLiteral("imageUpload"), *imagePath, file.readAll());
    }
    co_return co_await send(url, headers, &form);
}

Raising<UploadReply> HttpServices::uploadAddendumAudioFile(QString audioId, QString description,
                                                           QString audioLength,
                                                           std::optional<QString> recordingPath,
                                                           QString fileSize, QString token) {
    const QString url =
        StoreRetriveKeys::baseUrl() + QStringLiteral("?actionVal=saveAddendumAudioFile&moduleVal=Addendum");
    // The try spans the form building and the awaited send, so an unreadable recording, a
    // transport failure and a bad status all arrive as UploadError. The text of the failure is
    // carried over; the status and reachedServer of a TransportError are not.
    try {
        MultipartBody form;
        form.addField(QStringLiteral("audio_id"), audioId);
        form.addField(QStringLiteral("audioType"), QStringLiteral("addendum"));
        form.addField(QStringLiteral("file_size"), fileSize);
        form.addField(QStringLiteral("description"), description);
        form.addField(QStringLiteral("audio_length"), audioLength);
        // Uses the same test as the file part below, so the flag and the presence of "audio_file"
        // agree.
        form.addField(QStringLiteral("has_audio"),
                      given(recordingPath) ? QStringLiteral("1") : QStringLiteral("0"));
        if (given(recordingPath))
            form.addFileStream(QStringLiteral("audio_file"), *recordingPath);
        const Headers headers{{QByteArray("Authorization"), "Bearer " + token.toUtf8()}};
        co_return co_await send(url, headers, &form);
    } catch (const std::exception &e) {
        throw UploadError(kFailedUpload + std::string(e.what()));
    }
}

Raising<UploadReply> HttpServices::savePrintSettings(std::optional<QString> footerLogoPath,
                                                     QString headerLogoPath, QString token,
                                                     PdfPreference preference) {
    const QString url = StoreRetriveKeys::baseUrl() +
                        QStringLiteral("?actionVal=savePrintSettings&moduleVal=ProviderProfile");
    // toJson and the field lookups are inside the try too, so a setting that is not text also ends
    // as UploadError.
    try {
        const Json record = preference.toJson();
        // The server's field names, and the record's keys they are read from.
        static const std::pair<const char *, const char *> fields[] = {
            {"company_name", "company_name"},
            {"company_font_size", "company_font_size"},
            {"company_font_style", "company_font_style"},
            {"parctice_font_size", "practice_font_size"},
            {"practice_font_style", "practice_font_style"},
            {"Header_alignment", "header_alignment"},
            {"footer_content", "footer_content"},
            {"footer_font_size", "footer_font_size"},
            {"footer_font_style", "footer_font_style"},
            {"footer_alignment", "footer_alignment"},
            {"practice_name", "practice_name"},
        };
        MultipartBody form;
        form.addField(QStringLiteral("hasFooter"),
                      given(footerLogoPath) ? QStringLiteral("1") : QStringLiteral("0"));
        // The parts go out in the table's order. Name and key differ in two rows:
        // "parctice_font_size" is filled from "practice_font_size" and "Header_alignment" from
        // "header_alignment".
        for (const auto &[name, key] : fields)
            form.addField(QString::fromLatin1(name), textOf(record, key));
        // The header logo is required: it is not tested with given() as the footer logo is, so an
        // empty path fails to open and raises.
        form.addFileStream(QStringLiteral("header_logo"), headerLogoPath);
        if (given(footerLogoPath))
            form.addFileStream(QStringLiteral("footer_logo"), *footerLogoPath);
        const Headers headers{{QByteArray("Authorization"), "Bearer " + token.toUtf8()}};
        co_return co_await send(url, headers, &form, kFailedPrintUpload);
    } catch (const std::exception &e) {
        throw UploadError(kFailedPrintUpload + std::string(e.what()));
    }
}
