#pragma once

// The recording uploads' own HTTP/1.1 exchange, run on the thread that calls it (an upload
// worker's). The network manager hands a request body to its own HTTP thread 16 KB at a time,
// a cross-thread hop and two file-system calls per piece; here the body goes straight from the
// file into the socket in large pieces. One connection per upload, closed after the reply; the
// body is read once, so nothing is ever sent twice; no redirect is followed.

#include "services/server/one_shot_body.h"
#include "services/server/transport.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QTcpSocket;

namespace upload_sender {

struct Outcome {
    int status = 0; // 0: no status line came
    QString reason;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    transport::Breach breach = transport::Breach::None;
};

// Read from the body and handed to the socket at a time.
inline constexpr qint64 chunkBytes = 512 * 1024;

// Sends the body as a POST to the request's URL with its raw headers, Content-Type included;
// Content-Length and Host are set here. The limits bound the whole exchange and the reply's
// size; the request's transfer time-out bounds a stall. `progress`, when given, hears the bytes
// of the body sent so far; `watchSocket`, when given, is handed the exchange's socket as it is made,
// on the exchange's thread (a test sees what the socket holds).
[[nodiscard]] QCoro::Task<Outcome> post(QNetworkRequest request, std::unique_ptr<OneShotBody> body,
                                        transport::Limits limits, QNetworkProxy proxy,
                                        std::function<void(qint64 sent, qint64 total)> progress = {},
                                        std::function<void(QTcpSocket *)> watchSocket = {});

namespace testing {
// The number of pieces of the body the last exchange begun (on any thread) handed to its socket.
int lastChunkCount();
} // namespace testing

} // namespace upload_sender
