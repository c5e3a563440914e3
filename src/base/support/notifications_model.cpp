/*
 * Converts a notification to and from JSON through one field table that both directions walk, so
 * keys and types are set in a single place.
 */
#include "base/support/notifications_model.h"

#include "base/common/record_fields.h"

namespace {
using F = record_fields::Field<NotificationsModel>;
using N = NotificationsModel;

const record_fields::Fields<NotificationsModel> &fields() {
    // Each entry's kind must fit its member's type: id is the only qint64 and so the only integer
    // entry.
    static const record_fields::Fields<NotificationsModel> table = {
        F::text("is_from", &N::is_from),           F::text("sendername", &N::sendername),
        F::text("receivername", &N::receivername), F::integer("id", &N::id),
        F::text("user_name", &N::user_name),       F::text("notifyTxt", &N::notifyTxt),
        F::text("posteddate", &N::posteddate),
    };
    return table;
}
} // namespace

NotificationsModel NotificationsModel::fromJson(const Json &row) {
    NotificationsModel n;
    record_fields::read(row, n, fields());
    return n;
}

Json NotificationsModel::toJson() const {
    return record_fields::write(*this, fields());
}
