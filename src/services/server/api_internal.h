#pragma once

// Small pieces shared by the area clients of the API.

#include "base/common/json_reader.h"
#include "services/common/store_retrive_keys.h"
#include "services/server/api_frame.h"
#include "services/server/transport.h"

#include <QString>

#include <exception>

namespace api_internal {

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

// The rows of an accepted outcome's list payload as records; no value for any other outcome, and
// none (Unreadable, logged) when one row cannot be read.
template <typename T>
ApiResult<QList<T>> acceptedRows(const ApiFrame &api, const api::Operation &op, const ApiOutcome &outcome) {
    ApiResult<QList<T>> out(outcome);
    if (!outcome.accepted())
        return out;
    try {
        out.value = ApiRules::rows<T>(outcome.payload);
    } catch (const std::exception &e) {
        api.logError(op, errorText(e));
        out.kind = ApiOutcome::Unreadable;
    }
    return out;
}

// Like acceptedRows, but a row that cannot be read is left out (and logged by its place) while
// the readable rows stay; a payload that is not a list still gives none.
template <typename T>
ApiResult<QList<T>> readableRows(const ApiFrame &api, const api::Operation &op, const ApiOutcome &outcome) {
    ApiResult<QList<T>> out(outcome);
    if (!outcome.accepted())
        return out;
    if (!outcome.payload.is_array()) {
        api.logError(op, QStringLiteral("payload is not a list"));
        out.kind = ApiOutcome::Unreadable;
        return out;
    }
    QList<T> &rows = out.value.emplace();
    rows.reserve(qsizetype(outcome.payload.size()));
    qsizetype place = 0;
    for (const Json &row : outcome.payload) {
        try {
            rows.append(T::fromJson(row));
        } catch (const std::exception &e) {
            api.logError(op, QStringLiteral("row %1 left out: %2").arg(place).arg(errorText(e)));
        }
        ++place;
    }
    return out;
}

} // namespace api_internal
