#pragma once

#include "base/common/json_reader.h"

#include <QString>

// One feedback entry the provider sent earlier.
class FeedbackModel {
public:
    QString id;
    QString txt_content;
    QString date;

    // A feedback-list row: id whatever its JSON type as text, txt_content and date as texts.
    static FeedbackModel fromJson(const Json &row);
    Json toJson() const;
};
