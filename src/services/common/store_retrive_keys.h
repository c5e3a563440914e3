#pragma once

#include <QString>

// Shared names: store keys, reply keys and the API base URL.
struct StoreRetriveKeys {
    inline static const QString jwt = QStringLiteral("jwt");
    inline static const char *const data = "data";
    inline static const char *const status = "status";
    inline static const char *const soap = "SOAP";
    inline static const char *const message = "message";
    inline static const char *const success = "success";

    // The service's host and "/KelvoraAiNotes/api/", with its final slash.
    static QString baseUrl();
    // The same site's chat-history script.
    static QString chatHistoryUrl();
};
