#pragma once

#include <QFont>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class DioServices;

// The faces of the printed documents. Each named face (a TrueType file such as
// "RobotoCondensed-Medium") is fetched once from the font origin, kept in the cache folder and
// registered with the font database; a face that cannot be had (offline, refused, not a font)
// is replaced by the writer's standard Helvetica, so a font never makes a document fail.
struct PdfFont {
    QString face;
    // The registered face, or Helvetica in its place. Point size left at 12.
    QFont font;
    bool fetched = false;

    QFont at(qreal pointSize) const;
};

class PdfFontProvider {
public:
    static PdfFontProvider &instance();

    // The client that fetches the faces, given once by start-up (which keeps it for the process);
    // null lets go of it, for services that end before the process. Until one is given, a face
    // not in the cache folder is set in Helvetica.
    void attach(DioServices *dio) { mDio = dio; }

    // Never raises.
    [[nodiscard]] QCoro::Task<PdfFont> face(QString name);
    // Forgets what was fetched in this process (the cache folder keeps its files).
    void forget();
    // Where fetched faces are kept.
    static QString cacheFolder();
    // The address a face is fetched from.
    static QString addressOf(const QString &name);

private:
    [[nodiscard]] QCoro::Task<PdfFont> fetch(QString name);
    DioServices *mDio = nullptr;
    QHash<QString, PdfFont> mFaces;
    // Faces being fetched: a second ask waits for that fetch rather than fetch the same file.
    QHash<QString, QFuture<PdfFont>> mFetching;
};

namespace common_print_settings_screen {

// The style names of the print settings, in the order of the font table.
QStringList styleNames();
// The PDF face for a style name as the print settings store it (compared exactly; any other name,
// the empty one included, is "Roboto-Regular").
QString pdfFaceName(const QString &styleName);
// That face from the provider.
[[nodiscard]] QCoro::Task<PdfFont> getPdfFont(QString styleName);

} // namespace common_print_settings_screen
