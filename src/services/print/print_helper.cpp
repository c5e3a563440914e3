/*
 * Turns stored print settings into the header and footer elements that the page layout places
 * around the body. Each of the two coroutines gathers a logo, fonts and texts into a parts struct,
 * then hands it to a plain builder that needs no network and does no waiting. Logos pass through a
 * small in-memory store shared by header and footer, so a repeated address skips the download
 * until the store is emptied. Exceptions caught on the way are logged and answered with a null
 * image or an empty column, so a document can still be laid out.
 */
#include "services/print/print_helper.h"

#include "base/common/logging.h"
#include "base/common/picture_reader.h"
#include "base/settings/pdf_preference.h"
#include "services/common/storage_services.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"

#include <QFile>
#include <QHash>
#include <QUrl>

#include <cmath>

using namespace pdf_layout;

namespace {

// The logos of the last documents, by address: a few, for the header's and the footer's.
QHash<QString, QImage> &keptLogos() {
    static QHash<QString, QImage> kept;
    return kept;
}
constexpr qsizetype keptLogoCount = 4;

} // namespace

QCoro::Task<ApiResult<PdfPreference>> PrintHelper::storedSettings(ApiServices &api) {
    co_return co_await api.getPrintSettings();
}

void PrintHelper::forgetLogos() {
    keptLogos().clear();
}

std::optional<qreal> PrintHelper::readFontSize(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 6 || value > 72)
        return std::nullopt;
    return value;
}

qreal PrintHelper::fontSize(const QString &text, qreal fallback) {
    return readFontSize(text).value_or(fallback);
}

HAlign PrintHelper::alignmentOf(const QString &text) {
    // The match is case-sensitive: "Left" is centred.
    if (text == QLatin1String("left"))
        return HAlign::Left;
    if (text == QLatin1String("right"))
        return HAlign::Right;
    return HAlign::Center;
}

bool PrintHelper::isFetchable(const QString &url) {
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    return address.isValid() && !address.isRelative() && !address.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QCoro::Task<QImage> PrintHelper::fetchLogo(DioServices &dio, QString url, QString fileName) {
    if (!isFetchable(url))
        co_return QImage();
    // The image is copied out before anything is awaited, so no iterator into the hash is held
    // while other code may change it.
    if (const auto kept = keptLogos().constFind(url); kept != keptLogos().constEnd())
        co_return *kept;
    try {
        const QString path = co_await dio.downloadFile(url, fileName, logoCap);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            co_return QImage();
        QImage logo = picture_reader::read(file.read(logoCap), logoPixels);
        // A null image is not kept, so the next document tries that address again.
        if (!logo.isNull()) {
            // At the limit the whole store goes rather than its oldest entry: with four logos
            // held, a fifth address leaves only itself.
            if (keptLogos().size() >= keptLogoCount)
                keptLogos().clear();
            keptLogos().insert(url, logo);
        }
        co_return logo;
    } catch (const std::exception &e) {
        qCInfo(klvrDev) << "print logo left out:" << e.what();
        co_return QImage();
    }
}

ElementPtr PrintHelper::emptyWithDivider() {
    return column({row({}), divider()});
}

ElementPtr PrintHelper::headerElement(const HeaderParts &parts) {
    const HAlign align = alignmentOf(parts.alignment);
    QList<RowItem> items;
    // Box and padding take 80 points of the row, which on A4 leaves 395.28 of 475.28 for the
    // texts. A centred header drops the padding and leaves 405.28. Without a logo the texts get
    // the full width.
    if (!parts.logo.isNull())
        items.append({image(parts.logo, QSizeF(logoSide, logoSide),
                            parts.alignment == QLatin1String("center") ? 0 : logoPadding)});
    items.append({column({text(parts.companyName, parts.companyFont, align),
                          text(parts.practiceName, parts.practiceFont, align)},
                         align),
                  true});
    return column({row(items), divider()});
}

ElementPtr PrintHelper::footerElement(const FooterParts &parts) {
    const HAlign align = alignmentOf(parts.alignment);
    QList<RowItem> items;
    if (!parts.logo.isNull())
        items.append({image(parts.logo, QSizeF(logoSide, logoSide), logoPadding)});
    items.append({column({text(parts.content, parts.font, align)}, align), true});
    // The divider comes first here and last in the header, so both lines border the body.
    return column({divider(), row(items)});
}

QCoro::Task<ElementPtr> PrintHelper::getHeader(DioServices &dio, std::optional<PdfPreference> settings) {
    if (!settings)
        co_return emptyWithDivider();
    try {
        HeaderParts parts;
        // The three fetched at once. Each logo has its own file: the footer's download cannot
        // replace the header's bytes.
        QCoro::Task<QImage> logo = fetchLogo(dio, settings->header_logo, QStringLiteral("pdf_print_header"));
        // QCoro tasks start running when called, so creating all three before the first await is
        // what lets them overlap. The settings are taken by value and so stay alive in this
        // coroutine while it is suspended.
        QCoro::Task<PdfFont> companyFace =
            common_print_settings_screen::getPdfFont(settings->company_font_style);
        QCoro::Task<PdfFont> practiceFace =
            common_print_settings_screen::getPdfFont(settings->practice_font_style);
        parts.logo = co_await logo;
        const PdfFont company = co_await companyFace;
        const PdfFont practice = co_await practiceFace;
        parts.alignment = settings->header_alignment;
        parts.companyName = settings->company_name;
        // An unusable size falls back separately for each text: "80" prints the company name at 12
        // points and the practice name at 15.
        parts.companyFont = company.at(fontSize(settings->company_font_size, 12));
        parts.practiceName = settings->practice_name;
        parts.practiceFont = practice.at(fontSize(settings->practice_font_size, 15));
        co_return headerElement(parts);
    } catch (const std::exception &e) {
        qCInfo(klvrDev) << "print header left empty:" << e.what();
        // Unlike the result for absent settings, this column has no divider.
        co_return column({});
    }
}

QCoro::Task<ElementPtr> PrintHelper::getFooter(DioServices &dio, std::optional<PdfPreference> settings) {
    if (!settings)
        co_return emptyWithDivider();
    try {
        FooterParts parts;
        // Without a footer logo the empty address is turned down before any download and gives a
        // null image, so both cases are awaited alike below.
        QCoro::Task<QImage> logo =
            settings->footer_logo ? fetchLogo(dio, *settings->footer_logo, QStringLiteral("pdf_print_footer"))
                                  : fetchLogo(dio, QString(), QString());
        QCoro::Task<PdfFont> faceTask = common_print_settings_screen::getPdfFont(settings->footer_font_style);
        parts.logo = co_await logo;
        const PdfFont face = co_await faceTask;
        parts.alignment = settings->footer_alignment;
        parts.content = settings->footer_content;
        parts.font = face.at(fontSize(settings->footer_font_size, 15));
        co_return footerElement(parts);
    } catch (const std::exception &e) {
        qCInfo(klvrDev) << "print footer left empty:" << e.what();
        co_return column({});
    }
}
