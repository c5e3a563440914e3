/*
 * Reads and writes the server's template row and derives two other views from it: the viewer's
 * rows and the editable model. The JSON side runs on the field table below, the two views on
 * templateSections(), so a new prompt that should be shown and edited needs an entry in both. The
 * header only forward-declares EditTemplateModel, because that class's own header includes this
 * one; the full type comes in here.
 */
#include "base/notes/custom_template.h"

#include "base/common/record_fields.h"
#include "base/notes/edit_template_model.h"

namespace {
using F = record_fields::Field<CustomTemplate>;
using C = CustomTemplate;

const record_fields::Fields<CustomTemplate> &fields() {
    // The opt entries belong to std::optional members, the plain ones to members that always hold
    // a value. "specialty" and "speciality" are two separate keys with a member each, so neither
    // spelling can be merged into the other.
    static const record_fields::Fields<CustomTemplate> table = {
        F::optInteger("id", &C::id),
        F::integer("acc_id", &C::acc_id),
        F::integer("provider_id", &C::provider_id),
        F::integer("specialty", &C::specialty),
        F::text("template_name", &C::template_name),
        F::text("appoint_typename", &C::appoint_typename),
        F::text("template_content", &C::template_content),
        F::optText("cc_pmpt", &C::cc_pmpt),
        F::optText("hpi_pmpt", &C::hpi_pmpt),
        F::text("allergies_pmpt", &C::allergies_pmpt),
        F::text("curmed", &C::curmed),
        F::optText("vaccine", &C::vaccine),
        F::text("past_medhis", &C::past_medhis),
        F::text("surg_hoshis", &C::surg_hoshis),
        F::text("social_his", &C::social_his),
        F::text("family_his", &C::family_his),
        F::text("ros_pmpt", &C::ros_pmpt),
        F::text("vitals_pmpt", &C::vitals_pmpt),
        F::text("phy_exm", &C::phy_exm),
        F::text("proc_pmpt", &C::proc_pmpt),
        F::text("assmt_pmpt", &C::assmt_pmpt),
        F::text("test_pmpt", &C::test_pmpt),
        F::text("med_rx", &C::med_rx),
        F::text("medd_refill", &C::medd_refill),
        F::text("orders_pmpt", &C::orders_pmpt),
        F::text("plan_pmpt", &C::plan_pmpt),
        F::text("followup_pmpt", &C::followup_pmpt),
        F::optText("patedu_counseling", &C::patedu_counseling),
        F::optText("prevent_measure", &C::prevent_measure),
        F::text("eval_mgmtcode", &C::eval_mgmtcode),
        F::text("icd10_code", &C::icd10_code),
        F::text("cpt_code", &C::cpt_code),
        F::optText("additional_pmpt", &C::additional_pmpt),
        F::optText("summary_pmpt", &C::summary_pmpt),
        F::integer("postedby", &C::postedby),
        F::date("posteddate", &C::posteddate),
        F::integer("updatedby", &C::updatedby),
        F::date("updateddate", &C::updateddate),
        F::integer("pmpt_status", &C::pmpt_status),
        F::text("subjective", &C::subjective),
        F::text("objective", &C::objective),
        F::text("mediusePmpt", &C::mediusePmpt),
        F::text("lifetympmpt", &C::lifetympmpt),
        F::text("patientIns", &C::patientIns),
        F::text("medical_codes", &C::medical_codes),
        F::text("visit_summary", &C::visit_summary),
        F::text("practice_name", &C::practice_name),
        F::text("provNameWoTit", &C::provNameWoTit),
        F::text("provNameWTit", &C::provNameWTit),
        F::integer("speciality", &C::speciality),
        F::text("specialty_name", &C::specialty_name),
        F::text("provider_name", &C::provider_name),
        F::text("status", &C::status),
    };
    return table;
}
} // namespace

CustomTemplate CustomTemplate::fromJson(const Json &row) {
    CustomTemplate t;
    record_fields::read(row, t, fields());
    return t;
}

// Uses the same table as fromJson, so a key added there is known to both ways of reading.
record_fields::Listed<CustomTemplate> CustomTemplate::listFrom(const QByteArray &reply, const char *listKey) {
    return record_fields::readListed(reply, listKey, fields());
}

Json CustomTemplate::toJson() const {
    return record_fields::write(*this, fields());
}

// Places each section by its viewerRow, not by its position in the table: Visit Summary comes last
// there but lands in row 3, right after the three fixed rows.
QList<CustomTemplate::DetailRow> CustomTemplate::toDetails() const {
    // Created at full size because the rows are filled by index and out of order. The 3 fixed rows
    // and the 25 sections with a row make 28; a viewerRow of 28 or more would write past the end.
    QList<DetailRow> rows(templateViewerRowCount);
    rows[0] = {QStringLiteral("Practice"), practice_name};
    rows[1] = {QStringLiteral("Provider"), provider_name};
    rows[2] = {QStringLiteral("Appointment Type"), appoint_typename};
    for (const TemplateSection &s : templateSections()) {
        // Assessment and Medical Codes carry -1 and a null title, so they must be skipped before
        // the index is used.
        if (s.viewerRow >= 0)
            rows[s.viewerRow] = {QString::fromLatin1(s.viewerTitle), this->*s.source};
    }
    return rows;
}

// Copies only the name, the id and the prompts that have a section. The optional prompts, such as
// cc_pmpt and vaccine, have none, since a section's source points to a plain QString, so they do
// not reach the editor.
EditTemplateModel CustomTemplate::toEditModel() const {
    EditTemplateModel m;
    m.txtTempName = template_name;
    // The number becomes text here; with no id the model's stays empty, which marks a template not
    // yet saved.
    if (id)
        m.id = QString::number(*id);
    for (const TemplateSection &s : templateSections()) {
        m.*s.text = this->*s.source;
        // The parentheses are needed, as a call binds tighter than ->*. A prompt of blanks alone
        // still counts as text and sets the flag.
        m.*s.flag = !(this->*s.source).isEmpty();
    }
    return m;
}
