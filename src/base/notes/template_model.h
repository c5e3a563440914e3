#pragma once

#include "base/common/json_reader.h"

#include <QString>

// A template's name entry, a row of the general and of the provider's template lists. Every value
// is kept as its text, so that ids compare as texts with the profile's default template.
class TemplateModel {
public:
    QString id = QStringLiteral("null");
    QString acc_id = QStringLiteral("null");
    QString provider_id = QStringLiteral("null");
    QString template_name = QStringLiteral("null");

    static TemplateModel fromJson(const Json &row);
    Json toJson() const;
};
