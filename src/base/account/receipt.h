/*
 * Holds a payment receipt whose fields are mostly display-ready text.
 */
#pragma once

#include "base/common/json_reader.h"

#include <QDateTime>
#include <QString>

// One payment receipt of the provider's subscription.
class Receipt {
public:
    qint64 id = 0;
    qint64 user_id = 0;
    QString selected_plan;
    QString next_due_on;
    QString dispNextDue;
    // Kept as text beside its currency, so summing receipts needs a conversion first.
    QString amount;
    QString currency;
    QString status;
    QString status_message;
    QString user_email;
    QString payment_email;
    // The only member held as a real date; next_due_on is text.
    QDateTime created_at;
    QString dispCreatDt;
    QString payment_gateway_name;
    QString invoice_pdf_url;

    static Receipt fromJson(const Json &row);
    Json toJson() const;
};
