/*
 * Holds the table that ties each note section's JSON keys to its flag and text in the editable
 * model, its prompt in the server's template and its row in the viewer. The loops here, and those
 * in CustomTemplate's toDetails and toEditModel, walk that table and reach the fields through
 * member pointers, so a section added to it is picked up by them all. The name and the id stand
 * outside the table and are handled separately in each function.
 */
#include "base/notes/edit_template_model.h"

namespace {
namespace jr = json_reader;
using E = EditTemplateModel;
using C = CustomTemplate;
} // namespace

// Returns the one shared table, built on first use, so it is ready even for code that runs during
// static initialisation.
const std::array<TemplateSection, templateSectionCount> &templateSections() {
    // The size is fixed by templateSectionCount, which must change with the entries: one too many
    // does not compile, but one too few leaves a last entry with null keys and member pointers
    // that the loops would then use. Each viewerRow from 3 to 27 appears once; a repeated number
    // would overwrite one viewer row and leave another blank. The rows need not follow the table's
    // order: Family History is 9 and Social History, after it, is 8.
    static const std::array<TemplateSection, templateSectionCount> table = {{
        {"hasAllergies", "allergies", &E::hasAllergies, &E::allergies, &C::allergies_pmpt, "Allergies", 4},
        {"hasMedications", "medications", &E::hasMedications, &E::medications, &C::curmed,
         "Current Medications", 5},
        {"hasHistory", "medicalHistory", &E::hasHistory, &E::medicalHistory, &C::past_medhis,
         "Past Medical History", 6},
        {"hasSurgicalHospital", "surgicalHospitalHistory", &E::hasSurgicalHospital,
         &E::surgicalHospitalHistory, &C::surg_hoshis, "Surgical and Hospitalization History", 7},
        {"hasFamilyHospital", "familyHistory", &E::hasFamilyHospital, &E::familyHistory, &C::family_his,
         "Family History", 9},
        {"hasSocialHistory", "socialHistory", &E::hasSocialHistory, &E::socialHistory, &C::social_his,
         "Social History", 8},
        {"hasSubjective", "subjective", &E::hasSubjective, &E::subjective, &C::subjective, "Subjective", 10},
        {"hasReviewSystem", "reviewSystem", &E::hasReviewSystem, &E::reviewSystem, &C::ros_pmpt,
         "Review of System", 11},
        {"hasVitals", "vitals", &E::hasVitals, &E::vitals, &C::vitals_pmpt, "Vitals", 12},
        {"hasPhysicalExam", "physicalExam", &E::hasPhysicalExam, &E::physicalExam, &C::phy_exm,
         "Physical Examination", 13},
        {"hasProcedure", "procedure", &E::hasProcedure, &E::procedure, &C::proc_pmpt, "Procedure", 14},
        {"hasTests", "tests", &E::hasTests, &E::tests, &C::test_pmpt, "Tests", 15},
        {"hasObjective", "objective", &E::hasObjective, &E::objective, &C::objective, "Objective", 16},
        {"hasAssessment", "assessment", &E::hasAssessment, &E::assessment, &C::assmt_pmpt, nullptr, -1},
        {"hasRx", "rx", &E::hasRx, &E::rx, &C::med_rx, "Rx", 17},
        {"hasRefill", "refill", &E::hasRefill, &E::refill, &C::medd_refill, "Refill", 18},
        {"hasOrders", "orders", &E::hasOrders, &E::orders, &C::orders_pmpt, "Orders", 19},
        {"hasFollowUp", "followUp", &E::hasFollowUp, &E::followUp, &C::followup_pmpt, "Follow Up", 20},
        {"hasMedicationUsage", "medicationUsage", &E::hasMedicationUsage, &E::medicationUsage,
         &C::mediusePmpt, "Medication Usage", 21},
        {"hasLifeStyleChanges", "lifeStyleChanges", &E::hasLifeStyleChanges, &E::lifeStyleChanges,
         &C::lifetympmpt, "Life Style Changes", 22},
        {"hasPlan", "plan", &E::hasPlan, &E::plan, &C::plan_pmpt, "Plan", 23},
        {"hasPatientInstruction", "patientInstruction", &E::hasPatientInstruction, &E::patientInstruction,
         &C::patientIns, "Patient Instruction", 27},
        {"hasIcd10Codes", "icd10Codes", &E::hasIcd10Codes, &E::icd10Codes, &C::icd10_code, "ICD 10 Codes",
         25},
        {"hasCptCodes", "cptCodes", &E::hasCptCodes, &E::cptCodes, &C::cpt_code, "CPT Codes", 26},
        {"hasEvaluationCode", "evaluationCode", &E::hasEvaluationCode, &E::evaluationCode, &C::eval_mgmtcode,
         "Evaluation and Management Code", 24},
        {"hasMedicalCodes", "medicalCodes", &E::hasMedicalCodes, &E::medicalCodes, &C::medical_codes, nullptr,
         -1},
        {"hasVisitSummary", "visitSummary", &E::hasVisitSummary, &E::visitSummary, &C::visit_summary,
         "Visit Summary", 3},
    }};
    return table;
}

EditTemplateModel EditTemplateModel::fromJson() {
    // Built once, then read anew on each call, so every caller gets a model of its own to edit.
    static const Json blank = [] {
        Json body = Json::object();
        body["txtTempName"] = "";
        body["id"] = nullptr;
        // Every text key is written, even though empty, because the reader below requires it.
        for (const TemplateSection &s : templateSections()) {
            body[s.flagKey] = false;
            body[s.textKey] = "";
        }
        return body;
    }();
    return fromJson(blank);
}

// Takes flag and text independently: a section can come in switched off and still keep its prompt.
// This differs from toEditModel, where the flag follows from the text.
EditTemplateModel EditTemplateModel::fromJson(const Json &body) {
    jr::object(body);
    EditTemplateModel m;
    m.txtTempName = jr::text(body, "txtTempName");
    m.id = jr::optText(body, "id");
    for (const TemplateSection &s : templateSections()) {
        // The member access s.flag binds before .*, so this picks the model's field that the table
        // entry points to.
        m.*s.flag = jr::flag(body, s.flagKey, false);
        m.*s.text = jr::text(body, s.textKey);
    }
    return m;
}

// The counterpart of fromJson(body), using the same table and so the same keys.
Json EditTemplateModel::toJson() const {
    Json out = Json::object();
    out["txtTempName"] = jr::write(txtTempName);
    out["id"] = jr::write(id);
    // Both keys are written for each section, the text even when the flag is false, so a
    // switched-off section's prompt is not lost in the body. The 27 sections give 54 keys, and the
    // name and id bring them to 56.
    for (const TemplateSection &s : templateSections()) {
        out[s.flagKey] = this->*s.flag;
        out[s.textKey] = jr::write(this->*s.text);
    }
    return out;
}
