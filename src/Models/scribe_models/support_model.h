#pragma once

#include "Models/json_reader.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <utility>

// One message of the scribe chat, from the history or pushed on the chat socket.
class SupportModel {
public:
    QString sender;
    QString receiver;
    QString message;
    qint64 is_read = 0;
    qint64 conversation_id = 0;
    // Local time.
    QDateTime date;

    // A history row; sender and receiver fall back on sender_id and receiver_id.
    static SupportModel fromJson(const Json &row);
    // A pushed message: sender_id, receiver_id, message and date; read, in no conversation yet.
    static SupportModel fromStreamJson(const Json &row);
    Json toJson() const;
};

namespace support_model {

// Day label and that day's messages, days in order of first appearance.
using GroupedMessages = QList<std::pair<QString, QList<SupportModel>>>;

// Sorts `messages` itself by date, oldest first, then groups them under their day as
// "MMM dd, yyyy" (local date, English month).
GroupedMessages groupMessagesByDate(QList<SupportModel> &messages);

} // namespace support_model
