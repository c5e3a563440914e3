/*
 * Converts the print settings between a JSON object and the struct, key by key. Most values are
 * held as text; the signature stays raw JSON and the footer logo may be unset. Nothing is stored
 * between calls.
 */
#include "base/settings/pdf_preference.h"

using namespace json_reader;

PdfPreference PdfPreference::fromJson(const Json &json) {
    const Json &o = object(json);
    PdfPreference p;
    p.provider_id = asText(o, "provider_id");
    // Kept as the JSON value itself, so whatever type the server uses survives until toJson puts
    // it back.
    p.provider_signature = any(o, "provider_signature");
    p.company_name = text(o, "company_name");
    p.company_font_size = asText(o, "company_font_size");
    p.company_font_style = text(o, "company_font_style");
    p.practice_name = text(o, "practice_name");
    p.practice_font_size = asText(o, "practice_font_size");
    p.practice_font_style = text(o, "practice_font_style");
    p.header_alignment = text(o, "header_alignment");
    p.header_logo = text(o, "header_logo");
    // Becomes text, not a bool, so a caller has to compare it with the server's own wording of on
    // and off.
    p.has_footer = asText(o, "has_footer");
    // The only optional text here: unset and empty remain distinct, while header_logo is a plain
    // QString.
    p.footer_logo = optText(o, "footer_logo");
    p.footer_content = text(o, "footer_content");
    p.footer_font_size = asText(o, "footer_font_size");
    p.footer_font_style = text(o, "footer_font_style");
    p.footer_alignment = text(o, "footer_alignment");
    return p;
}

Json PdfPreference::toJson() const {
    Json j = Json::object();
    j["provider_id"] = write(provider_id);
    // Already JSON, so it is assigned without write.
    j["provider_signature"] = provider_signature;
    j["company_name"] = write(company_name);
    j["company_font_size"] = write(company_font_size);
    j["company_font_style"] = write(company_font_style);
    j["practice_name"] = write(practice_name);
    j["practice_font_size"] = write(practice_font_size);
    j["practice_font_style"] = write(practice_font_style);
    j["header_alignment"] = write(header_alignment);
    j["header_logo"] = write(header_logo);
    j["has_footer"] = write(has_footer);
    j["footer_logo"] = write(footer_logo);
    j["footer_content"] = write(footer_content);
    j["footer_font_size"] = write(footer_font_size);
    j["footer_font_style"] = write(footer_font_style);
    j["footer_alignment"] = write(footer_alignment);
    return j;
}
