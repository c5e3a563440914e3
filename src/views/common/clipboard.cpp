/*
 * Reads and writes the system clipboard through Qt, in Clipboard mode and not the X11 mouse
 * selection. If Qt has no clipboard object, writing does nothing and text() returns an empty
 * string.
 */
#include "views/common/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace clipboard {

void setText(const QString &text) {
    if (QClipboard *board = QGuiApplication::clipboard())
        board->setText(text, QClipboard::Clipboard);
}

void setHtml(const QString &html, const QString &plainText) {
    if (QClipboard *board = QGuiApplication::clipboard()) {
        auto *data = new QMimeData; // the clipboard takes it
        data->setHtml(html);
        data->setText(plainText);
        board->setMimeData(data, QClipboard::Clipboard);
    }
}

QString text() {
    if (QClipboard *board = QGuiApplication::clipboard())
        return board->text(QClipboard::Clipboard);
    return {};
}

} // namespace clipboard
