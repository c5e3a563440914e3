#pragma once

#include <QString>

// The system clipboard for the views' copy buttons.
namespace clipboard {

// Puts the text on the clipboard as plain text (HTML is copied as its source text).
void setText(const QString &text);
QString text();

} // namespace clipboard
