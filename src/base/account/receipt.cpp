/*
 * Converts payment receipts to and from JSON, with a single key-to-member table driving both
 * directions.
 */
#include "base/account/receipt.h"

#include "base/common/record_fields.h"

namespace {
using F = record_fields::Field<Receipt>;
using R = Receipt;

// The row kind must suit the member's type: integer for the qint64 ids, date for created_at, and
// the text kinds for QString. The two next-due rows carry a fallback of their own, unlike the
// other text rows. The table is built once, on first use.
const record_fields::Fields<Receipt> &fields() {
    static const record_fields::Fields<Receipt> table = {
        F::integer("id", &R::id),
        F::integer("user_id", &R::user_id),
        F::text("selected_plan", &R::selected_plan),
        F::textOr("next_due_on", &R::next_due_on, ""),
        F::textOr("dispNextDue", &R::dispNextDue, ""),
        F::text("amount", &R::amount),
        F::text("currency", &R::currency),
        F::text("status", &R::status),
        F::text("status_message", &R::status_message),
        F::text("user_email", &R::user_email),
        F::text("payment_email", &R::payment_email),
        F::date("created_at", &R::created_at),
        F::text("dispCreatDt", &R::dispCreatDt),
        F::text("payment_gateway_name", &R::payment_gateway_name),
        F::text("invoice_pdf_url", &R::invoice_pdf_url),
    };
    return table;
}
} // namespace

Receipt Receipt::fromJson(const Json &row) {
    Receipt r;
    record_fields::read(row, r, fields());
    return r;
}

Json Receipt::toJson() const {
    return record_fields::write(*this, fields());
}
