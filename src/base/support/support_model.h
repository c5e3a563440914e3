#pragma once

#include "base/common/json_reader.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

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

// The bounds of a chat history, whatever size of reply the transport lets through: the newest
// messages kept, the longest message (UTF-8 bytes, as a frame on the socket may carry), and the
// nesting a history has (the reply object, its list, a row, a row's values).
inline constexpr qsizetype maxHistoryMessages = 10000;
inline constexpr qsizetype maxMessageBytes = 1 << 20;
inline constexpr int historyDepth = 3;

struct History {
    // The reply without its rows, for the verdict.
    Json envelope;
    // The readable rows, the newest maxHistoryMessages of them, oldest first.
    QList<SupportModel> messages;
    // Why each row that was left out could not be read, by its place in the list.
    QStringList leftOut;
    // Rows read but older than those kept.
    qsizetype dropped = 0;
    // Whether the reply had its rows as a list.
    bool listed = false;
};

// Reads a history reply in one pass: a row is read as it ends and never kept as JSON; a value
// nested where a history has none, and keys it does not read, are skipped unread, however deep
// (a row missing a value so is left out); an unreadable row or a message over maxMessageBytes is
// left out with the others kept; only the newest messages are held. Throws ReadError when the
// bytes are not JSON.
History readHistory(const QByteArray &body, const char *rowsKey = "data");

} // namespace support_model
