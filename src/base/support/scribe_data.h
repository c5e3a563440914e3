#pragma once

#include <QString>

#include <optional>

// The scribe assigned to the provider's chat.
struct ScribeData {
    // The chat history's receiver.
    qint64 scribeUserId = 0;
    // Address of the scribe's picture; none shows the service's default picture.
    std::optional<QString> profileUrl;
    QString name = QStringLiteral("Scribe");
};
