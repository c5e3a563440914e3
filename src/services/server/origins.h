#pragma once

#include <QString>

// The addresses the client talks to. Each comes from a build constant and, for development and
// tests, can be replaced through an environment variable read once, on first use:
//   KLVR_API_ORIGIN     the API, the chat history and the service's web pages
//   KLVR_SOCKET_ORIGIN  the scribe chat's web socket
//   KLVR_SITE_ORIGIN    the public web site the network probe asks
//   KLVR_FLAG_ORIGIN    the country flag images
//   KLVR_FONT_ORIGIN    the run-time font catalogue
//   KLVR_SCRIBE_IMAGE_ORIGIN  the pictures of the scribes offered at sign-up
// An origin is scheme, host and optional port, without a trailing slash. Unencrypted schemes
// (http, ws) are accepted only for loopback hosts; anything else falls back to the default.
namespace origins {

QString api();
QString socket();
QString site();
QString flag();
QString font();
QString scribeImage();

enum class Kind {
    Web,    // https, or http on a loopback host
    Socket, // wss, or ws on a loopback host
};

// The override when it is a valid origin of the given kind, else the fallback; warns on a
// rejected override. Exposed for tests and for the start-up check.
QString resolve(const QString &override, const QString &fallback, Kind kind);

// 127.0.0.0/8, ::1 (also as a v4-mapped 127/8 address) and "localhost".
bool isLoopbackHost(const QString &host);

} // namespace origins
