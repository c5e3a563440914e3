/*
 * Resolves a wanted font family to itself when installed, else to the system's general font;
 * without an application object the name passes unchecked.
 */
#include "services/common/fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace fonts {
QString family(const QString &wanted) {
    if (!QGuiApplication::instance())
        return wanted;
    static const QStringList installed = QFontDatabase::families();
    if (installed.contains(wanted, Qt::CaseInsensitive))
        return wanted;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}
} // namespace fonts
