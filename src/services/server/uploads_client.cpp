// The operations whose request is one of the multipart uploads. They call, from
// services/server/http_services.h:
//   HttpServices::createTicketUpload(HttpServices::FormFields fields, HttpServices::Headers headers,
//                                    std::optional<QString> attachmentPath, QString url)
//   HttpServices::uploadAddendumAudioFile(QString audioId, QString description, QString audioLength,
//                                         std::optional<QString> recordingPath, QString fileSize,
//                                         QString token)
//   HttpServices::savePrintSettings(std::optional<QString> footerLogoPath, QString headerLogoPath,
//                                   QString token, PdfPreference preference)
// each giving an UploadReply {status, body} for a 2xx status and raising on anything else (caught
// here: a failed upload is a Failed result). The
// addendum and the print settings take any body that does not plainly refuse; the ticket is
// accepted only on a body that says success.

#include "services/server/uploads_client.h"

#include "base/common/dev_debug_extension.h"
#include "base/common/value_extensions.h"
#include "services/common/local_datas.h"
#include "services/server/api_internal.h"
#include "services/server/http_services.h"

using api_internal::errorText;

std::optional<QString> UploadsClient::heldToken(const api::Operation &op) const {
    if (mLocal.jwt && mLocal.jwt->isEmpty()) {
        logError(op, QStringLiteral("no session token; nothing sent"));
        return std::nullopt;
    }
    if (mFrame.heldBack(op))
        return std::nullopt;
    return mLocal.jwt;
}

QCoro::Task<ApiResult<>> UploadsClient::sendAddendum(QString audioId, std::optional<QString> recordingPath,
                                                     std::optional<QString> fileSize, QString description,
                                                     std::optional<QString> audioLength) {
    const api::Operation &op = api::ops::sendAddendum;
    ApiResult<> out;
    const std::optional<QString> token = heldToken(op);
    if (!token)
        co_return out;
    try {
        const UploadReply reply = co_await HttpServices::uploadAddendumAudioFile(
            audioId, description, audioLength.value_or(QString()), recordingPath,
            fileSize.value_or(QString()), *token);
        // Whatever its body, unless it plainly refuses: the addendum list shows what was kept.
        out.kind = transport::taken(reply.status, true, reply.body.toUtf8()) ? ApiOutcome::Accepted
                                                                             : ApiOutcome::Refused;
    } catch (const std::exception &e) {
        logError(op, errorText(e));
    }
    co_return out;
}

QCoro::Task<ApiResult<>> UploadsClient::savePrintSettings(PdfPreference preference, QString headerLogoPath,
                                                          std::optional<QString> footerLogoPath) {
    const api::Operation &op = api::ops::savePrintSettings;
    ApiResult<> out;
    const std::optional<QString> token = heldToken(op);
    if (!token)
        co_return out;
    try {
        const UploadReply reply =
            co_await HttpServices::savePrintSettings(footerLogoPath, headerLogoPath, *token, preference);
        out.kind = transport::taken(reply.status, true, reply.body.toUtf8()) ? ApiOutcome::Accepted
                                                                             : ApiOutcome::Refused;
    } catch (const std::exception &e) {
        logError(op, errorText(e));
    }
    co_return out;
}

QCoro::Task<ApiResult<>> UploadsClient::createTicket(QString supportType, QString priority,
                                                     QString description,
                                                     std::optional<QString> attachmentPath) {
    const api::Operation &op = api::ops::createTicket;
    HttpServices::FormFields fields{
        {QStringLiteral("dateTimeString"), DateTypes::toCreateTicketDate(QDateTime::currentDateTime())},
        {QStringLiteral("support_type"), supportType},
        {QStringLiteral("priority_type"), priority},
        {QStringLiteral("issue_description"), description},
    };
    ApiResult<> out;
    if (heldBack(op))
        co_return out;
    HttpServices::Headers headers = options(op, mLocal.jwt).headers;
    const QString address = url(op);
    // A failed upload is Failed: the caller keeps the form.
    UploadReply reply;
    try {
        reply = co_await HttpServices::createTicketUpload(std::move(fields), std::move(headers),
                                                          attachmentPath, address);
    } catch (const std::exception &e) {
        logError(op, errorText(e));
        co_return out;
    }
    out.kind = ApiOutcome::Unreadable;
    try {
        const Json body = json_reader::parse(reply.body.toUtf8());
        out.kind = transport::verdict(reply.status, true, &json_reader::object(body)) ==
                               transport::Verdict::Accepted &&
                           transport::saysSuccess(body)
                       ? ApiOutcome::Accepted
                       : ApiOutcome::Refused;
    } catch (const std::exception &e) {
        logError(op, errorText(e));
    }
    co_return out;
}
