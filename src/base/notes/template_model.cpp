/*
 * Converts a template entry to and from JSON through one field table used in both directions, so a
 * field added there is both read and written.
 */
#include "base/notes/template_model.h"

#include "base/common/record_fields.h"

namespace {
using F = record_fields::Field<TemplateModel>;

// Built on the first call and then shared by every conversion.
const record_fields::Fields<TemplateModel> &fields() {
    static const record_fields::Fields<TemplateModel> table = {
        F::asText("id", &TemplateModel::id),
        F::asText("acc_id", &TemplateModel::acc_id),
        F::asText("provider_id", &TemplateModel::provider_id),
        F::asText("template_name", &TemplateModel::template_name),
    };
    return table;
}
} // namespace

TemplateModel TemplateModel::fromJson(const Json &row) {
    TemplateModel t;
    record_fields::read(row, t, fields());
    return t;
}

Json TemplateModel::toJson() const {
    return record_fields::write(*this, fields());
}
