#pragma once

#include "base/common/json_reader.h"

#include <QDateTime>
#include <QString>

// One addendum of a visit's note: an extra recording with its transcript and the provider's notes.
class Addendum {
public:
    qint64 id = 0;
    qint64 user_id = 0;
    QDateTime posteddate;
    QString displayVisitDt;
    qint64 provider_id = 0;
    QString practice_id;
    QString audioFilePath;
    QString file_name;
    QString file_size;
    QString audio_length;
    QString audioType;
    QString transcribe_text = QStringLiteral("No Transcript available");
    QString description = QStringLiteral("No Notes available");

    static Addendum fromJson(const Json &row);
    Json toJson() const;
};
