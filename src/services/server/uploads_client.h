#pragma once

#include "base/settings/pdf_preference.h"
#include "services/server/api_frame.h"

#include <qcoro/qcorotask.h>

// The operations whose request is one of the multipart uploads: the addendum, the print settings and the
// support ticket.
class UploadsClient : public ApiArea {
public:
    explicit UploadsClient(ApiFrame &frame) : ApiArea(frame) {}

    // Uploads a spoken or written addendum; Failed without a session token (nothing is sent).
    [[nodiscard]] QCoro::Task<ApiResult<>> sendAddendum(QString audioId, std::optional<QString> recordingPath,
                                                        std::optional<QString> fileSize, QString description,
                                                        std::optional<QString> audioLength);
    // Failed without a session token (nothing is sent).
    [[nodiscard]] QCoro::Task<ApiResult<>> savePrintSettings(PdfPreference preference, QString headerLogoPath,
                                                             std::optional<QString> footerLogoPath);
    // Accepted when the server took the ticket; a failed upload is Failed.
    [[nodiscard]] QCoro::Task<ApiResult<>> createTicket(QString supportType, QString priority,
                                                        QString description,
                                                        std::optional<QString> attachmentPath);

private:
    // The token the uploads carry; none while signed out (a timer may still run then) or while the
    // provider stays in a session the service ended (ApiFrame::heldBack), which is logged under the
    // operation: nothing is sent then.
    std::optional<QString> heldToken(const api::Operation &op) const;
};
