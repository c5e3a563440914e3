#pragma once

// Small pieces shared by the files that hold ApiServices' operations.

#include "Models/json_reader.h"
#include "Services/api_services.h"
#include "Services/store_retrive_keys.h"
#include "Services/transport.h"

#include <QString>

#include <exception>

namespace api_internal {

// A reply judged by its HTTP status alone may still say in its "status" that the server refused.
inline bool refusesByStatus(const Json &body) {
    return transport::refuses(body);
}

// The server's "message" when it is text.
inline std::optional<QString> messageOf(const Json &body) {
    if (!body.is_object())
        return std::nullopt;
    const auto it = body.find(StoreRetriveKeys::message);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

inline QString errorText(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

// The rows of an accepted outcome's list payload as records; empty for any other outcome and when
// one row cannot be read (logged).
template <typename T>
QList<T> acceptedRows(const ApiServices &api, const api::Operation &op, const ApiOutcome &outcome) {
    if (!outcome.accepted())
        return {};
    try {
        return ApiServices::rows<T>(outcome.payload);
    } catch (const std::exception &e) {
        api.logError(op, errorText(e));
        return {};
    }
}

} // namespace api_internal
