#pragma once

#include "base/common/raising.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

class QNetworkAccessManager;
struct SaveUserInfo;
struct PdfPreference;

// The whole reply of an upload answered with a 2xx status; its body may still refuse.
struct UploadReply {
    int status = 0;
    QString body;
};

// An upload that the server did not accept, or (addendum and print settings) any failure of it.
class UploadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The uploads that carry files to the service as multipart forms. Each builds one request and
// sends it once, with a plain client of its own: no retry, nothing shown. The calling operation
// judges the reply.
class HttpServices {
public:
    using FormFields = QList<QPair<QString, QString>>;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    HttpServices() = delete;

    // A support ticket: the fields in their order, then "attachment_file" streamed when a path is
    // given. A status outside 2xx (a redirect too) raises UploadError; a transport failure or an
    // unreadable file raises as it is.
    static Raising<UploadReply> createTicketUpload(FormFields fields, Headers headers,
                                                   std::optional<QString> attachmentPath, QString url);
    // The profile form: every entry of SaveUserInfo::toJson in order, then "imageUpload" (read
    // whole) when a path is given. Fails like createTicketUpload.
    static Raising<UploadReply> httpuploadProfileFormData(Headers headers, std::optional<QString> imagePath,
                                                          SaveUserInfo info, QString url);
    // A spoken or written addendum. Every failure raises UploadError("Failed to upload data: ...").
    static Raising<UploadReply> uploadAddendumAudioFile(QString audioId, QString description,
                                                        QString audioLength,
                                                        std::optional<QString> recordingPath,
                                                        QString fileSize, QString token);
    // The print settings with their logos. Every failure raises
    // UploadError("Failed to upload print data: ...").
    static Raising<UploadReply> savePrintSettings(std::optional<QString> footerLogoPath,
                                                  QString headerLogoPath, QString token,
                                                  PdfPreference preference);

    // The part of a path after its last slash or backslash.
    static QString fileNameOf(const QString &path);

    // The uploads' own client, made on first use and kept for the process.
    static QNetworkAccessManager &client();
};
