#pragma once

#include "base/settings/pdf_preference.h"
#include "services/print/pdf_font_provider.h"
#include "services/print/pdf_layout.h"
#include "services/server/api_result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ApiServices;
class DioServices;

// The header and footer of the printed note, from the print settings the server keeps. Shared
// with the preview of the print settings, which lays them out from the form's values.
class PrintHelper {
public:
    PrintHelper() = delete;

    // The print settings the server keeps, asked of `api` once for a whole document; none when
    // they cannot be had. Never raises.
    [[nodiscard]] static QCoro::Task<ApiResult<PdfPreference>> storedSettings(ApiServices &api);
    // From those settings, each fetching its logo through `dio` and its faces at once. Neither
    // raises: a failure gives an empty element.
    [[nodiscard]] static QCoro::Task<pdf_layout::ElementPtr> getHeader(DioServices &dio,
                                                                       std::optional<PdfPreference> settings);
    [[nodiscard]] static QCoro::Task<pdf_layout::ElementPtr> getFooter(DioServices &dio,
                                                                       std::optional<PdfPreference> settings);

    // What the header and footer are built from.
    struct HeaderParts {
        QImage logo;
        QString alignment;
        QString companyName;
        QFont companyFont;
        QString practiceName;
        QFont practiceFont;
    };
    struct FooterParts {
        QImage logo;
        QString alignment;
        QString content;
        QFont font;
    };
    static pdf_layout::ElementPtr headerElement(const HeaderParts &parts);
    static pdf_layout::ElementPtr footerElement(const FooterParts &parts);
    // Without stored settings: an empty row with a divider below it.
    static pdf_layout::ElementPtr emptyWithDivider();

    // A font size from the settings' text: a finite number from 6 to 72, else the fallback.
    static qreal fontSize(const QString &text, qreal fallback);
    static std::optional<qreal> readFontSize(const QString &text);
    // "left" and "right" as they stand, anything else centred.
    static pdf_layout::HAlign alignmentOf(const QString &text);

    // The logo at the address, downloaded by `dio` into the temporary folder as `fileName`: only from an
    // absolute http(s) address with a host, within the cap and the deadline, and only when the
    // reply is an image. None otherwise; never raises.
    // A logo read is kept by its address for the next document.
    [[nodiscard]] static QCoro::Task<QImage> fetchLogo(DioServices &dio, QString url, QString fileName);
    // Lets go of the kept logos: new settings may put other pictures at the same addresses.
    static void forgetLogos();
    static constexpr qint64 logoCap = 10LL * 1024 * 1024;
    // The most pixels a logo may decode to: far more than a page can show, far less than a small
    // file can claim.
    static constexpr qint64 logoPixels = 4096LL * 4096;
    static bool isFetchable(const QString &url);

    static constexpr qreal logoSide = 70;
    static constexpr qreal logoPadding = 10;
};
