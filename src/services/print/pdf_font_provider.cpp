/*
 * Turns face names into fonts for printing, looking first in memory, then in a disk cache, then
 * downloading the file. Requests that arrive while a face is being fetched wait for that same
 * fetch. When no usable font comes out, a standard font in a similar weight is given but not kept
 * in memory, so a later request tries again. The last part maps style names to face names and asks
 * the shared provider for them.
 */
#include "services/print/pdf_font_provider.h"

#include "base/common/logging.h"
#include "services/common/storage_services.h"
#include "services/print/pdf_layout.h"
#include "services/server/dio_services.h"
#include "services/server/origins.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPromise>
#include <QRawFont>
#include <QRegularExpression>
#include <qcoro/qcorofuture.h>

namespace {

// Font files run to a few hundred kilobytes; anything far above is not one of ours.
constexpr qint64 fontCap = 8LL * 1024 * 1024;

// The name becomes part of a file path and a URL, so only letters and digits, one hyphen and more
// letters pass: no dot, slash or space. The closing \z also refuses a trailing newline, which $
// would let through.
bool isFaceName(const QString &name) {
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9]+-[A-Za-z]+\\z"));
    return pattern.match(name).hasMatch();
}

// The standard face in the weight the face's name gives ("RobotoCondensed-Black" stays heavy), so
// that a heading set in it still reads as a heading.
PdfFont fallback(const QString &name) {
    static const std::pair<const char *, QFont::Weight> weights[] = {
        {"thin", QFont::Thin},     {"extralight", QFont::ExtraLight}, {"light", QFont::Light},
        {"medium", QFont::Medium}, {"semibold", QFont::DemiBold},     {"extrabold", QFont::ExtraBold},
        {"bold", QFont::Bold},     {"black", QFont::Black},           {"heavy", QFont::Black}};
    QFont font = pdf_layout::defaultFont(12);
    // The part after the last hyphen: "RobotoCondensed-Black" gives "black" and so QFont::Black. A
    // style not in the table, such as "regular", keeps the default font's weight.
    const QString style = name.section(QLatin1Char('-'), -1).toLower();
    for (const auto &[suffix, weight] : weights)
        if (style == QLatin1String(suffix))
            font.setWeight(weight);
    if (style.endsWith(QLatin1String("italic")))
        font.setItalic(true);
    return PdfFont{name, font, false};
}

// Registers the face; none when the bytes are not a usable font.
std::optional<QFont> registerFace(const QByteArray &bytes) {
    if (!QGuiApplication::instance())
        return std::nullopt;
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    if (id < 0)
        return std::nullopt;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    const QRawFont raw(bytes, 12);
    if (families.isEmpty() || !raw.isValid())
        return std::nullopt;
    QFont font(families.first());
    // Faces such as Black and Medium can share one family name, so style name, weight and slant
    // are taken from the file to select this one.
    font.setStyleName(raw.styleName());
    font.setWeight(QFont::Weight(raw.weight()));
    font.setStyle(raw.style());
    font.setPointSizeF(12);
    return font;
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    // A file over the cap reads as empty, just like one that cannot be opened, so fetch turns to
    // the download.
    if (!file.open(QIODevice::ReadOnly) || file.size() > fontCap)
        return {};
    return file.readAll();
}

} // namespace

QFont PdfFont::at(qreal pointSize) const {
    QFont f = pdf_layout::readableFont(font);
    f.setPointSizeF(pointSize);
    return f;
}

PdfFontProvider &PdfFontProvider::instance() {
    // Never destroyed: its fonts must not outlive the font database at exit.
    static PdfFontProvider *provider = new PdfFontProvider;
    return *provider;
}

void PdfFontProvider::forget() {
    // Drops only the faces in memory. Files on disk stay, and a fetch under way still adds its
    // face when it ends.
    mFaces.clear();
}

QString PdfFontProvider::cacheFolder() {
    const QString folder = QDir(StorageServices::getAppCachePath()).filePath(QStringLiteral("pdf_fonts"));
    QDir().mkpath(folder);
    return folder;
}

QString PdfFontProvider::addressOf(const QString &name) {
    return origins::font() + QStringLiteral("/fonts/") + name + QStringLiteral(".ttf");
}

QCoro::Task<PdfFont> PdfFontProvider::face(QString name) {
    if (const auto it = mFaces.constFind(name); it != mFaces.constEnd())
        co_return *it;
    if (!isFaceName(name))
        co_return fallback(name);
    if (const auto it = mFetching.constFind(name); it != mFetching.constEnd()) {
        QFuture<PdfFont> fetching = *it;
        co_return co_await fetching;
    }
    QPromise<PdfFont> promise;
    // Entered before the first suspension, so that a second request for the same face finds this
    // future instead of starting another download to the same path.
    mFetching.insert(name, promise.future());
    promise.start();
    const PdfFont out = co_await fetch(name);
    // Taken out before the waiters get their result. By then a real face is in mFaces, and after a
    // failure the next request starts a new fetch.
    mFetching.remove(name);
    promise.addResult(out);
    promise.finish();
    co_return out;
}

QCoro::Task<PdfFont> PdfFontProvider::fetch(QString name) {
    const QString path = QDir(cacheFolder()).filePath(name + QStringLiteral(".ttf"));
    QByteArray bytes = readFile(path);
    // A cached file that does not register counts as missing and is downloaded again to the same
    // path.
    std::optional<QFont> font = bytes.isEmpty() ? std::nullopt : registerFace(bytes);
    if (!font) {
        DioServices *dio = mDio;
        if (!dio)
            co_return fallback(name);
        try {
            co_await dio->downloadTo(addressOf(name), path, fontCap);
            bytes = readFile(path);
            font = registerFace(bytes);
        } catch (const std::exception &) {
            font.reset();
        }
        if (!font) {
            // Not remembered: the next document asks again, so one failed fetch (offline for a
            // moment) does not leave every later print in the stand-in face.
            StorageServices::deleteFile(path);
            qCInfo(klvrDev) << "font face not available, Helvetica stands in:" << name;
            co_return fallback(name);
        }
    }
    const PdfFont out{name, *font, true};
    mFaces.insert(name, out);
    co_return out;
}

namespace common_print_settings_screen {

namespace {
struct Row {
    const char *style;
    const char *face;
};
constexpr Row table[] = {
    {"Roboto Condensed", "RobotoCondensed-Regular"},
    {"Handjet", "Handjet-Light"},
    {"Open Sans", "OpenSans-Regular"},
    {"JetBrains Mono", "JetBrainsMono-Regular"},
    {"Abril Fatface", "AbrilFatface-Regular"},
    {"Nunito Sans", "NunitoSans-Regular"},
    {"Lato", "Lato-Regular"},
    {"Merriweather", "Merriweather-Regular"},
    {"Montserrat", "Montserrat-Regular"},
};
} // namespace

QStringList styleNames() {
    QStringList out;
    for (const Row &row : table)
        out << QString::fromLatin1(row.style);
    return out;
}

QString pdfFaceName(const QString &styleName) {
    for (const Row &row : table)
        if (styleName == QLatin1String(row.style))
            return QString::fromLatin1(row.face);
    // Reached for a style name outside the table. The comparison is exact, so "lato" ends here
    // while "Lato" gives "Lato-Regular".
    return QStringLiteral("Roboto-Regular");
}

[[nodiscard]] QCoro::Task<PdfFont> getPdfFont(QString styleName) {
    co_return co_await PdfFontProvider::instance().face(pdfFaceName(styleName));
}

} // namespace common_print_settings_screen
