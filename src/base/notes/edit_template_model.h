#pragma once

#include "base/common/json_reader.h"
#include "base/notes/custom_template.h"

#include <QString>

#include <array>
#include <optional>

// The editable template: its name, its id and, per note section, whether the section is included
// and the prompt the note generation follows for it. The editor changes the fields in place; the
// JSON form is the template save body.
class EditTemplateModel {
public:
    QString txtTempName;
    // None for a template not yet saved.
    std::optional<QString> id;

    bool hasAllergies = false;
    QString allergies;
    bool hasMedications = false;
    QString medications;
    bool hasHistory = false;
    QString medicalHistory;
    bool hasSurgicalHospital = false;
    QString surgicalHospitalHistory;
    bool hasFamilyHospital = false;
    QString familyHistory;
    bool hasSocialHistory = false;
    QString socialHistory;
    bool hasSubjective = false;
    QString subjective;
    bool hasReviewSystem = false;
    QString reviewSystem;
    bool hasVitals = false;
    QString vitals;
    bool hasPhysicalExam = false;
    QString physicalExam;
    bool hasProcedure = false;
    QString procedure;
    bool hasTests = false;
    QString tests;
    bool hasObjective = false;
    QString objective;
    bool hasAssessment = false;
    QString assessment;
    bool hasRx = false;
    QString rx;
    bool hasRefill = false;
    QString refill;
    bool hasOrders = false;
    QString orders;
    bool hasFollowUp = false;
    QString followUp;
    bool hasMedicationUsage = false;
    QString medicationUsage;
    bool hasLifeStyleChanges = false;
    QString lifeStyleChanges;
    bool hasPlan = false;
    QString plan;
    bool hasPatientInstruction = false;
    QString patientInstruction;
    bool hasIcd10Codes = false;
    QString icd10Codes;
    bool hasCptCodes = false;
    QString cptCodes;
    bool hasEvaluationCode = false;
    QString evaluationCode;
    bool hasMedicalCodes = false;
    QString medicalCodes;
    bool hasVisitSummary = false;
    QString visitSummary;

    // The model of a new, empty template (read from the built-in blank template).
    static EditTemplateModel fromJson();
    // Reads the save-body form: txtTempName and every text key required, flags false when absent.
    static EditTemplateModel fromJson(const Json &body);
    // The 56-key save body: txtTempName, id (null for a new template), then flag and text of
    // every section.
    Json toJson() const;
};

// One note section of a template, as the editor, the save body, the server's template and the
// viewer know it.
struct TemplateSection {
    const char *flagKey;
    const char *textKey;
    bool EditTemplateModel::*flag;
    QString EditTemplateModel::*text;
    // The server template's prompt that fills the section.
    QString CustomTemplate::*source;
    // The viewer's row title, or null for a section the viewer does not show.
    const char *viewerTitle;
    // Index of the section's row among the viewer's rows (0 to 2 being practice, provider and
    // appointment type), or -1.
    int viewerRow;
};

inline constexpr int templateSectionCount = 27;
inline constexpr int templateViewerRowCount = 28;

// The 27 sections in save-body order.
const std::array<TemplateSection, templateSectionCount> &templateSections();
