#pragma once

// What every exchange of the client with the server shares, whichever client sends it (the JSON
// frame, the multipart uploads, the upload workers on their own threads): the limits a reply
// must keep, and the one rule that tells whether the server accepted a request.

#include "base/common/json_reader.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <chrono>

class QNetworkReply;

namespace transport {

using namespace std::chrono_literals;

// A whole API exchange, from sending to the last byte of the reply.
inline constexpr std::chrono::milliseconds apiDeadline = 60s;
// Replies larger than this are refused while they arrive.
inline constexpr qint64 defaultReplyCap = 16LL * 1024 * 1024;
// A list read as it arrives is bounded by its rows; this only keeps a reply that never ends from
// filling the memory: some 400,000 visit rows.
inline constexpr qint64 streamedListCap = 512LL * 1024 * 1024;
// Pictures fetched into the temporary folder.
inline constexpr qint64 defaultDownloadCap = 20LL * 1024 * 1024;
// Visit audio streamed to a file: the client records about 5.3 MB a minute, so a two-hour visit
// is some 640 MB.
inline constexpr qint64 mediaDownloadCap = 2LL * 1024 * 1024 * 1024;
// A media download's whole exchange: 640 MB in this time is about 1.4 Mbit/s.
inline constexpr std::chrono::milliseconds mediaDeadline = 1h;

// An upload's whole exchange: the floor, and more the larger the body, at a rate a poor line
// still keeps up.
inline constexpr std::chrono::milliseconds uploadDeadlineFloor = 120s;
inline constexpr qint64 uploadLeastBytesPerSecond = 32LL * 1024;
std::chrono::milliseconds uploadDeadline(qint64 bodyBytes);

struct Limits {
    std::chrono::milliseconds deadline = apiDeadline;
    qint64 maxReplyBytes = defaultReplyCap;
};

// The deadline a reply gets: the scaled limit, but never less than a floor of real time, so that
// a scaled-down deadline still leaves a loaded machine time for a loopback exchange. The floor
// lies far below every unscaled limit.
inline constexpr std::chrono::milliseconds leastDeadline = 10s;
int deadlineMs(std::chrono::milliseconds limit);

// Why the client itself broke an exchange off.
enum class Breach { None, Deadline, TooLarge };

// What the network stack may hold of a reply's body before the client has taken it: once that
// much is in, it reads no further from the connection. Every reply is read as it arrives and
// checked against its cap, so none holds more than its cap and this, whatever the server sends
// and however fast.
inline constexpr qint64 replyReadBuffer = 256 * 1024;

// Who reads a guarded reply's body as it arrives: the guard, which keeps it for body(), or the
// caller, which takes it piece by piece itself (a download, a streamed list).
enum class BodyReader { Guard, Caller };

// Arms the limits on a reply just sent: past the deadline (scaled through the delay facility),
// or once the reply announces or delivers more than the cap, the reply is aborted and breachOf
// tells why. The reply's buffer is bounded (replyReadBuffer), so its body must be read as it
// arrives: by the guard unless the caller says it reads it.
void guard(QNetworkReply *reply, Limits limits, BodyReader reader = BodyReader::Guard);
// The body of a reply guarded with BodyReader::Guard, as it arrived (empty once it was refused as
// too large).
QByteArray body(QNetworkReply *reply);
Breach breachOf(const QNetworkReply *reply);
// For readers that take the bytes as they come and count them themselves.
void refuseAsTooLarge(QNetworkReply *reply);
// The failure's text for the log and the raised error.
std::string breachText(Breach breach, const Limits &limits);

// Shown when a reply was refused for its size.
inline const QString tooLargeMessage =
    QStringLiteral("The server's reply was too large to be read. Please try again later.");

// ---- Accepted or not

enum class Verdict {
    Accepted,
    Refused,    // a 2xx reply whose JSON body says the server did not do it
    Unreadable, // a 2xx reply whose body is no JSON object (empty, HTML, a list): no proof of anything
    BadStatus,  // a status outside 2xx (3xx included: no redirect is followed)
    Broken,     // no status, or the exchange broke off
};

// A JSON object whose "status" is present and is anything other than the text "success".
bool refuses(const Json &body);
// For operations that in addition want the success said: the body's "status" is there and
// refuses nothing (so it is "success").
bool saysSuccess(const Json &body);
// The one rule: a 2xx status, an exchange that did not break off, and a body that is a JSON
// object without a refusal. `body` null judges the status and the exchange alone, for the layers
// below that leave the body to their caller.
Verdict verdict(int status, bool unbroken, const Json *body);
// The whole rule over the raw bytes of a reply. An empty body, an HTML page (a crashed script, a
// captive portal, a proxy's error page) or a JSON value other than an object is unreadable: it
// proves nothing was kept, so nothing may be deleted or forgotten on it.
Verdict verdict(int status, bool unbroken, const QByteArray &body);
inline bool accepted(int status, bool unbroken, const QByteArray &body) {
    return verdict(status, unbroken, body) == Verdict::Accepted;
}

// ---- Taken or not, for the uploads and the operations answered with any body
//
// Their reply's body is no part of what the service promises: a sound service may answer an
// upload with nothing or with "1", and a broken proxy with a page or "{}". What the service kept
// is proven later by what it shows back (its list, the reloaded note); the reply only decides
// whether the clinician is told of a failure now. So a reply is refused only when it says so
// plainly: a status outside 2xx, a broken exchange, or a JSON object, whatever type it was served
// as, whose "status" is there and is not "success" and that carries a "message".
bool refusesPlainly(const Json &body);
Verdict statusOnlyVerdict(int status, bool unbroken, const QByteArray &body);
inline bool taken(int status, bool unbroken, const QByteArray &body) {
    return statusOnlyVerdict(status, unbroken, body) == Verdict::Accepted;
}

namespace testing {
// Replaces leastDeadline, for the tests of the deadline itself.
void setLeastDeadline(std::chrono::milliseconds floor);
} // namespace testing

} // namespace transport
