#pragma once

#include "base/common/json_reader.h"

#include <QString>

#include <optional>

// The provider's print settings: header and footer of the printed note. Read when needed, never
// kept. Font sizes are held as the text form of what the server sends ("14" for 14 or "14").
struct PdfPreference {
    QString provider_id = QStringLiteral("null");
    Json provider_signature;
    QString company_name;
    QString company_font_size = QStringLiteral("null");
    QString company_font_style;
    QString practice_name;
    QString practice_font_size = QStringLiteral("null");
    QString practice_font_style;
    // "left", "center" or "right".
    QString header_alignment;
    QString header_logo;
    // The footer switch as the server sends it.
    QString has_footer = QStringLiteral("null");
    std::optional<QString> footer_logo;
    QString footer_content;
    QString footer_font_size = QStringLiteral("null");
    QString footer_font_style;
    QString footer_alignment;

    static PdfPreference fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const PdfPreference &) const = default;
};
