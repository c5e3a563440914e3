#pragma once

#include <QString>
#include <QTime>

// One weekday of the provider's availability; built from the schedule reply and written into the
// schedule request by the settings operations.
struct ScheduleModel {
    // The weekday name, as the key of that day in the schedule map on the wire.
    QString day;
    // Hour and minute; seconds are not kept.
    QTime start;
    QTime end;

    bool operator==(const ScheduleModel &) const = default;
};
