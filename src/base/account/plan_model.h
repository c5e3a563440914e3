/*
 * Holds a billing plan as text fields. The ids with a plain QString type start as the word "null",
 * while the optional members start unset, so absence looks different in the two groups.
 */
#pragma once

#include "base/common/json_reader.h"

#include <QString>

#include <optional>

// One billing plan offered to the provider.
class PlanModel {
public:
    // This is four letters of text, not a null QString: isEmpty() is false on a fresh plan.
    QString id = QStringLiteral("null");
    QString group_id = QStringLiteral("null");
    QString acc_id = QStringLiteral("null");
    std::optional<QString> acc_name;
    std::optional<QString> partner_id;
    QString plan_id = QStringLiteral("null");
    std::optional<QString> plan_name;
    QString service_typeid = QStringLiteral("null");
    std::optional<QString> service_typename;
    QString pricing_typeid = QStringLiteral("null");
    std::optional<QString> pricing_typename;
    // Amounts stay text here, so arithmetic needs a conversion first.
    std::optional<QString> price;
    std::optional<QString> minbill;
    std::optional<QString> group_minbill;
    std::optional<QString> trail_duration;
    std::optional<QString> trail_price;
    std::optional<QString> currency_code;
    std::optional<QString> promotion;
    std::optional<QString> trail_sdate;
    std::optional<QString> trail_edate;
    std::optional<QString> payment_start_date;
    std::optional<QString> payment_end_date;
    std::optional<QString> payment_status;

    static PlanModel fromJson(const Json &row);
    Json toJson() const;
};
