#pragma once

#include "base/common/json_reader.h"

#include <QString>
#include <QStringList>

// A ticket category with the issue types offered under it.
class IssueCategoryModel {
public:
    QString category;
    QStringList issues;

    // issues: the support_type of each element of the row's "issues" array, in order.
    static IssueCategoryModel fromJson(const Json &row);
    Json toJson() const;
};
