/*
 * Converts plan records to and from JSON through one table that ties each key to a member. Since
 * fromJson and toJson walk the same table, a key is spelled once for both directions.
 */
#include "base/account/plan_model.h"

#include "base/common/record_fields.h"

namespace {
using F = record_fields::Field<PlanModel>;
using P = PlanModel;

// The asText rows are the members held as plain QString, the optText rows those held as
// std::optional. A new member needs a row here, or it is neither read nor written. The table is
// built on the first call and shared afterwards.
const record_fields::Fields<PlanModel> &fields() {
    static const record_fields::Fields<PlanModel> table = {
        F::asText("id", &P::id),
        F::asText("group_id", &P::group_id),
        F::asText("acc_id", &P::acc_id),
        F::optText("acc_name", &P::acc_name),
        F::optText("partner_id", &P::partner_id),
        F::asText("plan_id", &P::plan_id),
        F::optText("plan_name", &P::plan_name),
        F::asText("service_typeid", &P::service_typeid),
        F::optText("service_typename", &P::service_typename),
        F::asText("pricing_typeid", &P::pricing_typeid),
        F::optText("pricing_typename", &P::pricing_typename),
        F::optText("price", &P::price),
        F::optText("minbill", &P::minbill),
        F::optText("group_minbill", &P::group_minbill),
        F::optText("trail_duration", &P::trail_duration),
        F::optText("trail_price", &P::trail_price),
        F::optText("currency_code", &P::currency_code),
        F::optText("promotion", &P::promotion),
        F::optText("trail_sdate", &P::trail_sdate),
        F::optText("trail_edate", &P::trail_edate),
        F::optText("payment_start_date", &P::payment_start_date),
        F::optText("payment_end_date", &P::payment_end_date),
        F::optText("payment_status", &P::payment_status),
    };
    return table;
}
} // namespace

PlanModel PlanModel::fromJson(const Json &row) {
    // The defaults set in the class are in place before the table is applied.
    PlanModel p;
    record_fields::read(row, p, fields());
    return p;
}

Json PlanModel::toJson() const {
    return record_fields::write(*this, fields());
}
