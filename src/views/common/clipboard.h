#pragma once

#include <QString>

// The system clipboard for the views' copy buttons.
namespace clipboard {

// Puts the text on the clipboard as plain text (HTML is copied as its source text).
void setText(const QString &text);
// Puts both forms on the clipboard: the HTML for editors that take it, and the plain text, as a
// reader would type it, for those that do not.
void setHtml(const QString &html, const QString &plainText);
QString text();

} // namespace clipboard
