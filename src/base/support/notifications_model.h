#pragma once

#include "base/common/json_reader.h"

#include <QString>

// One ticket notification of the app bar's list.
class NotificationsModel {
public:
    QString is_from;
    QString sendername;
    QString receivername;
    qint64 id = 0;
    QString user_name;
    QString notifyTxt;
    QString posteddate;

    static NotificationsModel fromJson(const Json &row);
    Json toJson() const;
};
