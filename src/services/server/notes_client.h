#pragma once

#include "base/notes/addendum.h"
#include "base/notes/custom_template.h"
#include "base/notes/edit_template_model.h"
#include "base/notes/macros_model.h"
#include "base/notes/soap.h"
#include "base/notes/template_model.h"
#include "base/settings/pdf_preference.h"
#include "services/server/api_frame.h"

#include <qcoro/qcorotask.h>

// The clinical notes and the provider's writing aids: the note and its sections, addenda, macros, note
// templates and the print settings.
class NotesClient : public ApiArea {
public:
    explicit NotesClient(ApiFrame &frame) : ApiArea(frame) {}

    // The note of a visit's audio (none inside when the server has none); no value when the reply
    // or the note cannot be read or the exchange failed.
    [[nodiscard]] QCoro::Task<ApiResult<std::optional<Soap>>> getSoapNote(QString audioId);
    // Saves one section; accepted when the save was (HTTP 200 and no refusal).
    [[nodiscard]] QCoro::Task<ApiResult<>> updateSoapNotes(QString audioId, QString sectionTitle,
                                                           QString text);
    // The "fieldType" a section title is saved under.
    static QString soapFieldType(const QString &sectionTitle);
    [[nodiscard]] QCoro::Task<ApiResult<QList<Addendum>>> getAddendum(QString audioId);
    [[nodiscard]] QCoro::Task<ApiResult<QList<MacrosModel>>> getMacrosList();
    [[nodiscard]] QCoro::Task<ApiResult<>> deleteMacros(qint64 id);
    // Inserts a macro without id, updates one with an id.
    [[nodiscard]] QCoro::Task<ApiResult<>> updateMacros(MacrosModel macro);
    [[nodiscard]] QCoro::Task<ApiResult<QList<TemplateModel>>> genralTemplates();
    [[nodiscard]] QCoro::Task<ApiResult<QList<TemplateModel>>> getTemplates();
    [[nodiscard]] QCoro::Task<ApiResult<QList<CustomTemplate>>> getCustomTemplates();
    [[nodiscard]] QCoro::Task<ApiResult<>> createOrUpdateTemplate(EditTemplateModel model);
    [[nodiscard]] QCoro::Task<ApiResult<>> deleteTemplate(QString id);
    // No value when the provider has none stored or on any failure.
    [[nodiscard]] QCoro::Task<ApiResult<PdfPreference>> getPrintSettings();
};
