/*
 * Both functions use Qt's application-wide clipboard; without one, writing does nothing and
 * reading gives an empty string.
 */
#include "Utils/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace clipboard {

void setText(const QString &text) {
    if (QClipboard *board = QGuiApplication::clipboard())
        board->setText(text, QClipboard::Clipboard);
}

QString text() {
    if (QClipboard *board = QGuiApplication::clipboard())
        return board->text(QClipboard::Clipboard);
    return {};
}

} // namespace clipboard
