#pragma once

#include "base/common/json_reader.h"
#include "base/common/record_fields.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class EditTemplateModel;

// A provider's full note template as the server lists it: names, the prompts of every section
// and the bookkeeping around them.
class CustomTemplate {
public:
    // One row of the template viewer.
    struct DetailRow {
        QString name;
        QString value;
        bool operator==(const DetailRow &) const = default;
    };

    std::optional<qint64> id;
    qint64 acc_id = 0;
    qint64 provider_id = 0;
    qint64 specialty = 0;
    QString template_name;
    QString appoint_typename;
    QString template_content;
    std::optional<QString> cc_pmpt;
    std::optional<QString> hpi_pmpt;
    QString allergies_pmpt;
    QString curmed;
    std::optional<QString> vaccine;
    QString past_medhis;
    QString surg_hoshis;
    QString social_his;
    QString family_his;
    QString ros_pmpt;
    QString vitals_pmpt;
    QString phy_exm;
    QString proc_pmpt;
    QString assmt_pmpt;
    QString test_pmpt;
    QString med_rx;
    QString medd_refill;
    QString orders_pmpt;
    QString plan_pmpt;
    QString followup_pmpt;
    std::optional<QString> patedu_counseling;
    std::optional<QString> prevent_measure;
    QString eval_mgmtcode;
    QString icd10_code;
    QString cpt_code;
    std::optional<QString> additional_pmpt;
    std::optional<QString> summary_pmpt;
    qint64 postedby = 0;
    DateAndTime posteddate;
    qint64 updatedby = 0;
    DateAndTime updateddate;
    qint64 pmpt_status = 0;
    QString subjective;
    QString objective;
    QString mediusePmpt;
    QString lifetympmpt;
    QString patientIns;
    QString medical_codes;
    QString visit_summary;
    QString practice_name;
    QString provNameWoTit;
    QString provNameWTit;
    qint64 speciality = 0;
    QString specialty_name;
    QString provider_name;
    QString status;

    static CustomTemplate fromJson(const Json &row);
    // A reply listing templates under `listKey`, read straight from its bytes: a provider's
    // templates are many, each a long row of prompts.
    static record_fields::Listed<CustomTemplate> listFrom(const QByteArray &reply, const char *listKey);
    Json toJson() const;

    // The viewer's 28 rows: practice, provider, appointment type, then the sections that have a
    // row, empty ones included.
    QList<DetailRow> toDetails() const;
    // The editable form: each section included exactly when its prompt holds text.
    EditTemplateModel toEditModel() const;
};
// Its members hold no pointer into themselves: a list of many grows by moving its memory rather
// than each template's fifty-odd texts.
Q_DECLARE_TYPEINFO(CustomTemplate, Q_RELOCATABLE_TYPE);
