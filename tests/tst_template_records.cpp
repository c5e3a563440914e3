/*
 * Checks what becomes of a template on its way through the program: the server's row is read
 * strictly, written back unchanged, listed as titled rows for the viewer and turned into the
 * editor's model with its save body. A last test checks which template a new visit is sent with.
 * One table of keys and kinds builds a complete row, and many cases change or drop a single key of
 * it. A second table pairs the save body's fields with the server keys that fill them. The tests
 * share nothing but these constant tables.
 */
#include "base/notes/custom_template.h"
#include "base/notes/edit_template_model.h"
#include "base/notes/template_model.h"
#include "base/visits/visit_templates.h"
#include "support/record_reading.h"

#include <QSet>
#include <QtTest>

using namespace record_reading;

namespace {
// How the reader must treat a key. Int, Text and Date have to be present with the right type; the
// two Opt kinds may be left out, but a value of the wrong type is refused for them too.
enum class K { Int, OptInt, Text, OptText, Date };

// The server's template row, key by key in its order.
const QList<std::pair<const char *, K>> &templateKeys() {
    // The order counts: templateRow() inserts the keys in it, and the tests compare whole dumps,
    // which keep insertion order. The row has both specialty and speciality, two separate keys,
    // the first near the start and the second near the end.
    static const QList<std::pair<const char *, K>> keys = {
        {"id", K::OptInt},
        {"acc_id", K::Int},
        {"provider_id", K::Int},
        {"specialty", K::Int},
        {"template_name", K::Text},
        {"appoint_typename", K::Text},
        {"template_content", K::Text},
        {"cc_pmpt", K::OptText},
        {"hpi_pmpt", K::OptText},
        {"allergies_pmpt", K::Text},
        {"curmed", K::Text},
        {"vaccine", K::OptText},
        {"past_medhis", K::Text},
        {"surg_hoshis", K::Text},
        {"social_his", K::Text},
        {"family_his", K::Text},
        {"ros_pmpt", K::Text},
        {"vitals_pmpt", K::Text},
        {"phy_exm", K::Text},
        {"proc_pmpt", K::Text},
        {"assmt_pmpt", K::Text},
        {"test_pmpt", K::Text},
        {"med_rx", K::Text},
        {"medd_refill", K::Text},
        {"orders_pmpt", K::Text},
        {"plan_pmpt", K::Text},
        {"followup_pmpt", K::Text},
        {"patedu_counseling", K::OptText},
        {"prevent_measure", K::OptText},
        {"eval_mgmtcode", K::Text},
        {"icd10_code", K::Text},
        {"cpt_code", K::Text},
        {"additional_pmpt", K::OptText},
        {"summary_pmpt", K::OptText},
        {"postedby", K::Int},
        {"posteddate", K::Date},
        {"updatedby", K::Int},
        {"updateddate", K::Date},
        {"pmpt_status", K::Int},
        {"subjective", K::Text},
        {"objective", K::Text},
        {"mediusePmpt", K::Text},
        {"lifetympmpt", K::Text},
        {"patientIns", K::Text},
        {"medical_codes", K::Text},
        {"visit_summary", K::Text},
        {"practice_name", K::Text},
        {"provNameWoTit", K::Text},
        {"provNameWTit", K::Text},
        {"speciality", K::Int},
        {"specialty_name", K::Text},
        {"provider_name", K::Text},
        {"status", K::Text},
    };
    return keys;
}

// A complete row in which every text names its key, so that a value shows where it came from.
Json templateRow() {
    Json row = Json::object();
    int n = 0;
    for (const auto &[key, kind] : templateKeys()) {
        // Numbers are the key's place in the table, counted from 1: id is 1, acc_id 2, postedby
        // 35.
        ++n;
        switch (kind) {
        case K::Int:
        case K::OptInt:
            row[key] = n;
            break;
        case K::Text:
        case K::OptText:
            row[key] = std::string("text of ") + key;
            break;
        case K::Date:
            // n % 9 + 1 stays between 1 and 9, so the one written zero makes a two-digit day:
            // posteddate, the 36th key, gets 2026-03-01 and updateddate, the 38th, gets
            // 2026-03-03. The milliseconds and the Z are spelled out because the dump is later
            // compared as a whole.
            row[key] = "2026-03-0" + std::to_string(n % 9 + 1) + "T08:30:00.000Z";
            break;
        }
    }
    return row;
}

// Setting a key the row already has keeps its place, so the result still compares with a dump in
// the record's order. Pass nullptr for a JSON null.
Json templateRowWith(const char *key, const Json &value) {
    Json row = templateRow();
    row[key] = value;
    return row;
}

// Takes the key out altogether, a case of its own beside a null value, which templateRowWith()
// covers.
Json templateRowWithout(const char *key) {
    Json row = templateRow();
    row.erase(key);
    return row;
}

// Pair by pair: flag key, text key and the server key that fills it.
const QList<std::tuple<const char *, const char *, const char *>> &pairKeys() {
    // In the order of the save body, which saveBodyKeys() relies on. There are 27 pairs, and a
    // text's name often differs from its server key: rx comes from med_rx, refill from
    // medd_refill.
    static const QList<std::tuple<const char *, const char *, const char *>> pairs = {
        {"hasAllergies", "allergies", "allergies_pmpt"},
        {"hasMedications", "medications", "curmed"},
        {"hasHistory", "medicalHistory", "past_medhis"},
        {"hasSurgicalHospital", "surgicalHospitalHistory", "surg_hoshis"},
        {"hasFamilyHospital", "familyHistory", "family_his"},
        {"hasSocialHistory", "socialHistory", "social_his"},
        {"hasSubjective", "subjective", "subjective"},
        {"hasReviewSystem", "reviewSystem", "ros_pmpt"},
        {"hasVitals", "vitals", "vitals_pmpt"},
        {"hasPhysicalExam", "physicalExam", "phy_exm"},
        {"hasProcedure", "procedure", "proc_pmpt"},
        {"hasTests", "tests", "test_pmpt"},
        {"hasObjective", "objective", "objective"},
        {"hasAssessment", "assessment", "assmt_pmpt"},
        {"hasRx", "rx", "med_rx"},
        {"hasRefill", "refill", "medd_refill"},
        {"hasOrders", "orders", "orders_pmpt"},
        {"hasFollowUp", "followUp", "followup_pmpt"},
        {"hasMedicationUsage", "medicationUsage", "mediusePmpt"},
        {"hasLifeStyleChanges", "lifeStyleChanges", "lifetympmpt"},
        {"hasPlan", "plan", "plan_pmpt"},
        {"hasPatientInstruction", "patientInstruction", "patientIns"},
        {"hasIcd10Codes", "icd10Codes", "icd10_code"},
        {"hasCptCodes", "cptCodes", "cpt_code"},
        {"hasEvaluationCode", "evaluationCode", "eval_mgmtcode"},
        {"hasMedicalCodes", "medicalCodes", "medical_codes"},
        {"hasVisitSummary", "visitSummary", "visit_summary"},
    };
    return pairs;
}

// Name and id first, then flag and text of each pair: 2 + 27 * 2 = 56 keys.
QStringList saveBodyKeys() {
    QStringList keys{"txtTempName", "id"};
    for (const auto &[flag, text, source] : pairKeys())
        keys << flag << text;
    return keys;
}

// Gives the keys in the object's own order, so comparing two lists checks the order as well as the
// presence.
QStringList keysOf(const Json &obj) {
    QStringList keys;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

TemplateModel named(const QString &id, const QString &name) {
    TemplateModel t;
    t.id = id;
    t.template_name = name;
    return t;
}

} // namespace

class TestTemplateRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // TemplateModel is lenient: its four fields are texts and take what the row holds. 7 becomes
    // "7", 7.5 becomes "7.5", true becomes "true", and a missing or null value becomes the
    // four-letter text null rather than a JSON null.
    void templateModel_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("numbers as texts")
            << QByteArray(R"({"id":7,"acc_id":2,"provider_id":"31","template_name":"SOAP"})")
            << QByteArray(R"({"id":"7","acc_id":"2","provider_id":"31","template_name":"SOAP"})");
        QTest::newRow("missing and null give the text null")
            << QByteArray(R"({"template_name":null,"id":7.5})")
            << QByteArray(R"({"id":"7.5","acc_id":"null","provider_id":"null","template_name":"null"})");
        QTest::newRow("keys in their order whatever came")
            << QByteArray(R"({"template_name":"T","provider_id":true,"acc_id":"1","id":"9"})")
            << QByteArray(R"({"id":"9","acc_id":"1","provider_id":"true","template_name":"T"})");
    }
    void templateModel() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, written);
        const TemplateModel t = TemplateModel::fromJson(json_reader::parse(json));
        QCOMPARE(QByteArray::fromStdString(t.toJson().dump()), written);
    }

    // CustomTemplate, unlike TemplateModel, converts nothing: a number given as text or a text
    // given as a number makes the whole row unreadable. An optional key may be missing but may not
    // hold another type, as the rows for cc_pmpt and vaccine show.
    void customTemplateReading_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::newRow("complete row") << QByteArray::fromStdString(templateRow().dump()) << true;
        QTest::newRow("id null") << QByteArray::fromStdString(templateRowWith("id", nullptr).dump()) << true;
        QTest::newRow("id missing") << QByteArray::fromStdString(templateRowWithout("id").dump()) << true;
        QTest::newRow("id as text") << QByteArray::fromStdString(templateRowWith("id", "42").dump()) << false;
        QTest::newRow("optional prompt missing")
            << QByteArray::fromStdString(templateRowWithout("cc_pmpt").dump()) << true;
        QTest::newRow("optional prompt a number")
            << QByteArray::fromStdString(templateRowWith("vaccine", 3).dump()) << false;
        QTest::newRow("text holds a number")
            << QByteArray::fromStdString(templateRowWith("template_name", 5).dump()) << false;
        QTest::newRow("required prompt null")
            << QByteArray::fromStdString(templateRowWith("medd_refill", nullptr).dump()) << false;
        QTest::newRow("integer as text")
            << QByteArray::fromStdString(templateRowWith("acc_id", "2").dump()) << false;
        // status is the last key in the table, so a reader that stops checking before the end of
        // the row is caught here.
        QTest::newRow("last key missing")
            << QByteArray::fromStdString(templateRowWithout("status").dump()) << false;
        QTest::newRow("date not a date")
            << QByteArray::fromStdString(templateRowWith("updateddate", "03/01/2026").dump()) << false;
        QTest::newRow("not an object") << QByteArray("[1]") << false;
    }
    void customTemplateReading() {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        const Json row = json_reader::parse(json);
        QCOMPARE(reads([&] { CustomTemplate::fromJson(row); }), readable);
        // The editor's list reads its rows straight from the reply, to the same templates.
        const auto listed = CustomTemplate::listFrom(R"({"status":"success","data":[)" + json + "]}", "data");
        // The envelope is sound in each case, since the reply around the data is well formed; an
        // unreadable row shows in rows having no value.
        QVERIFY(listed.envelope);
        QCOMPARE(listed.rows.has_value(), readable);
        if (readable)
            QCOMPARE(listed.rows->value(0).toJson().dump(), CustomTemplate::fromJson(row).toJson().dump());
    }

    // Every required key, one at a time.
    void customTemplateRequiresEveryKey() {
        for (const auto &[key, kind] : templateKeys()) {
            // By the table, id and the OptText keys are the only ones that may go missing. The key
            // is passed as the failure message, so a failure names it.
            const bool optional = kind == K::OptInt || kind == K::OptText;
            const Json row = templateRowWithout(key);
            QVERIFY2(reads([&] { CustomTemplate::fromJson(row); }) == optional, key);
            const QByteArray reply = "{\"data\":[" + QByteArray::fromStdString(row.dump()) + "]}";
            QVERIFY2(CustomTemplate::listFrom(reply, "data").rows.has_value() == optional, key);
        }
    }

    // Reading and writing has to give back the row byte for byte, with the keys in the same order.
    // The second pass shows that what is written can be read again.
    void customTemplateWriting() {
        const Json row = templateRow();
        const CustomTemplate t = CustomTemplate::fromJson(row);
        QCOMPARE(t.toJson().dump(), row.dump());
        QCOMPARE(CustomTemplate::fromJson(t.toJson()).toJson().dump(), row.dump());
        // A template without an id still writes the key, with null, rather than leaving it out.
        QVERIFY(CustomTemplate::fromJson(templateRowWithout("id")).toJson()["id"].is_null());
        // A wall-clock date goes back as written, with no zone, even one the clocks skip in much of
        // Europe; the server's form with a blank takes the "T".
        const Json local = templateRowWith("posteddate", "2026-03-29T02:30:00.000");
        QCOMPARE(CustomTemplate::fromJson(local).toJson().dump(), local.dump());
        // Besides the T, the missing milliseconds are filled in as .000.
        QCOMPARE(CustomTemplate::fromJson(templateRowWith("updateddate", "2024-02-01 10:00:00"))
                     .toJson()["updateddate"],
                 Json("2024-02-01T10:00:00.000"));
    }

    // The reader looks for the keys in the record's order; a row in another order, with keys of
    // its own among them, reads to the same record.
    void customTemplateKeysInAnyOrder() {
        const Json row = templateRow();
        Json reversed = Json::object();
        for (auto it = row.crbegin(); it != row.crend(); ++it) {
            reversed[it.key()] = it.value();
            reversed["extra_" + it.key()] = "not read";
        }
        Json interleaved = Json::object();
        const QList<std::string> keys = [&row] {
            QList<std::string> out;
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                out << it.key();
            return out;
        }();
        // Even places first, then the odd ones: id, provider_id, template_name and so on, followed
        // by acc_id, specialty and the rest. Neighbouring keys of the record thus end up far
        // apart.
        for (qsizetype i = 0; i < keys.size(); i += 2)
            interleaved[keys[i]] = row[keys[i]];
        for (qsizetype i = 1; i < keys.size(); i += 2)
            interleaved[keys[i]] = row[keys[i]];
        // The writer uses the record's order whatever order was read, so both give the dump of the
        // plain row and the extra keys are gone.
        for (const Json &other : {reversed, interleaved})
            QCOMPARE(CustomTemplate::fromJson(other).toJson().dump(), row.dump());
    }

    void toDetails() {
        // Title and server key of each viewer row, from top to bottom; the loop below checks the
        // order along with the values.
        const QList<std::pair<QString, const char *>> expected = {
            {"Practice", "practice_name"},
            {"Provider", "provider_name"},
            {"Appointment Type", "appoint_typename"},
            {"Visit Summary", "visit_summary"},
            {"Allergies", "allergies_pmpt"},
            {"Current Medications", "curmed"},
            {"Past Medical History", "past_medhis"},
            {"Surgical and Hospitalization History", "surg_hoshis"},
            {"Social History", "social_his"},
            {"Family History", "family_his"},
            {"Subjective", "subjective"},
            {"Review of System", "ros_pmpt"},
            {"Vitals", "vitals_pmpt"},
            {"Physical Examination", "phy_exm"},
            {"Procedure", "proc_pmpt"},
            {"Tests", "test_pmpt"},
            {"Objective", "objective"},
            {"Rx", "med_rx"},
            {"Refill", "medd_refill"},
            {"Orders", "orders_pmpt"},
            {"Follow Up", "followup_pmpt"},
            {"Medication Usage", "mediusePmpt"},
            {"Life Style Changes", "lifetympmpt"},
            {"Plan", "plan_pmpt"},
            {"Evaluation and Management Code", "eval_mgmtcode"},
            {"ICD 10 Codes", "icd10_code"},
            {"CPT Codes", "cpt_code"},
            {"Patient Instruction", "patientIns"},
        };
        const QList<CustomTemplate::DetailRow> rows = CustomTemplate::fromJson(templateRow()).toDetails();
        // Checked before the loop, which indexes expected by the same count: a longer list would
        // read past its end.
        QCOMPARE(rows.size(), 28);
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].name, expected[i].first);
            QCOMPARE(rows[i].value, QStringLiteral("text of ") + QString::fromLatin1(expected[i].second));
        }
        // Empty values are rows too.
        const QList<CustomTemplate::DetailRow> sparse =
            CustomTemplate::fromJson(templateRowWith("vitals_pmpt", "")).toDetails();
        QCOMPARE(sparse.size(), 28);
        // Vitals is the 13th title, so its index is 12. The row stays in its place with an empty
        // value, and the rows after it do not move up.
        QCOMPARE(sparse[12], (CustomTemplate::DetailRow{"Vitals", ""}));
    }

    // The section table fills the viewer's rows exactly once each, and leaves out the assessment
    // prompt and the medical codes.
    void sectionTableCoversTheViewer() {
        QCOMPARE(int(templateSections().size()), 27);
        // Rows 0 to 2 are practice, provider and appointment type, which are not sections, so they
        // count as filled from the start.
        QSet<int> rows{0, 1, 2};
        QStringList unshown;
        for (const TemplateSection &s : templateSections()) {
            // A negative row marks a section the viewer does not show; it must have no title
            // either.
            if (s.viewerRow < 0) {
                QVERIFY(!s.viewerTitle);
                unshown << QString::fromLatin1(s.textKey);
                continue;
            }
            QVERIFY(s.viewerRow < templateViewerRowCount);
            QVERIFY2(!rows.contains(s.viewerRow), s.textKey);
            rows.insert(s.viewerRow);
        }
        // With 27 sections, 2 of them unshown, 25 rows join the first 3 and make 28. As each row
        // is within range and used once, an equal count means there is no gap.
        QCOMPARE(rows.size(), templateViewerRowCount);
        QCOMPARE(unshown, (QStringList{"assessment", "medicalCodes"}));
    }

    void toEditModel_data() {
        QTest::addColumn<QString>("emptied");
        QTest::newRow("all filled") << "";
        QTest::newRow("vitals empty") << "vitals_pmpt";
        QTest::newRow("refill empty") << "medd_refill";
        QTest::newRow("visit summary empty") << "visit_summary";
    }
    void toEditModel() {
        QFETCH(QString, emptied);
        Json row = templateRow();
        if (!emptied.isEmpty())
            row[emptied.toStdString()] = "";
        const EditTemplateModel m = CustomTemplate::fromJson(row).toEditModel();
        const Json body = m.toJson();
        QCOMPARE(body["txtTempName"], Json("text of template_name"));
        for (const auto &[flag, text, source] : pairKeys()) {
            QCOMPARE(body[text], row[source]);
            // A flag is true exactly when its text is not empty. With vitals_pmpt emptied,
            // hasVitals has to be false and the other 26 flags true.
            QVERIFY2(body[flag] == Json(QString::fromLatin1(source) != emptied), flag);
        }
        if (emptied == QLatin1String("vitals_pmpt")) {
            QVERIFY(!m.hasVitals);
            QVERIFY(m.vitals.isEmpty());
            QVERIFY(m.hasPlan);
            QCOMPARE(m.plan, QStringLiteral("text of plan_pmpt"));
        }
    }

    // The server sends the id as a number and the save body carries it as text: 42 becomes "42". A
    // template without an id writes a real null, not the text null that TemplateModel gives.
    void editModelId_data() {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("stored template") << QByteArray("42") << QByteArray("\"42\"");
        QTest::newRow("no id") << QByteArray("null") << QByteArray("null");
    }
    void editModelId() {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, written);
        const Json row = templateRowWith("id", json_reader::parse(id));
        const Json body = CustomTemplate::fromJson(row).toEditModel().toJson();
        QCOMPARE(QByteArray::fromStdString(body["id"].dump()), written);
        QCOMPARE(keysOf(body), saveBodyKeys());
    }

    // Without an argument fromJson() gives an empty template, yet its body still has the full set
    // of 56 keys in the same order.
    void blankTemplate() {
        const EditTemplateModel blank = EditTemplateModel::fromJson();
        QVERIFY(!blank.id);
        const Json body = blank.toJson();
        QCOMPARE(body.size(), size_t(56));
        QCOMPARE(keysOf(body), saveBodyKeys());
        QCOMPARE(body["txtTempName"], Json(""));
        QVERIFY(body["id"].is_null());
        for (const auto &[flag, text, source] : pairKeys()) {
            QCOMPARE(body[flag], Json(false));
            QCOMPARE(body[text], Json(""));
        }
    }

    void editModelRoundTrip() {
        // The emptied CPT section and the refill unticked below make the body hold both cases: a
        // false flag without text and a false flag with text.
        EditTemplateModel m = CustomTemplate::fromJson(templateRowWith("cpt_code", "")).toEditModel();
        m.hasRefill = false; // the editor unticks a section but its text stays
        m.txtTempName = QStringLiteral("Follow-up visit");
        const Json body = m.toJson();
        // The flag follows the model's field and is not worked out again from the text, or the
        // unticked section would come back ticked.
        QCOMPARE(body["hasRefill"], Json(false));
        QCOMPARE(body["refill"], Json("text of medd_refill"));
        QCOMPARE(EditTemplateModel::fromJson(body).toJson().dump(), body.dump());
        // An object that lacks the other keys is refused; the blank template comes from leaving
        // the argument out, not from a nearly empty object.
        QVERIFY(!reads([] { EditTemplateModel::fromJson(Json::parse(R"({"id":null})")); }));
    }

    // The template a new visit is sent with, the same for both visit forms.
    void visitTemplateChoice_data() {
        // The rows follow the order of precedence: general template by index, own template by
        // name, the profile's default among the own ones, and last id 128 with the name Default
        // Template. An invalid QVariant stands for an absent value.
        QTest::addColumn<int>("generalCount");
        QTest::addColumn<QVariant>("index");
        QTest::addColumn<QVariant>("custom");
        QTest::addColumn<bool>("withOwn");
        QTest::addColumn<QVariant>("defaultId"); // none: no profile
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        const QVariant none;
        QTest::newRow("selected general template first")
            << 3 << QVariant(1) << QVariant("Ortho") << true << QVariant("71") << "12"
            << "Elaborated";
        // With two templates the valid indexes are 0 and 1, so 2 counts as no selection and the
        // custom name decides.
        QTest::newRow("index outside the list: custom")
            << 2 << QVariant(2) << QVariant("Ortho") << true << QVariant("71") << "72"
            << "Ortho";
        QTest::newRow("index below the list: custom")
            << 2 << QVariant(-1) << QVariant("Ortho") << true << QVariant("71") << "72"
            << "Ortho";
        // Cardio occurs twice, as 71 and 73. The first wins, even though the profile's default is
        // 73.
        QTest::newRow("custom: first of that name")
            << 3 << none << QVariant("Cardio") << true << QVariant("73") << "71"
            << "Cardio";
        // The name asked for is kept although no template carries it; only the id falls back to
        // 128.
        QTest::newRow("custom unknown: 128")
            << 3 << none << QVariant("Gone") << true << QVariant("71") << "128"
            << "Gone";
        QTest::newRow("provider default") << 3 << none << none << true << QVariant("72") << "72"
                                          << "Ortho";
        // A default of 99 is not in the own list and must not be sent; id and name both fall back.
        QTest::newRow("no default among own") << 3 << none << none << true << QVariant("99") << "128"
                                              << "Default Template";
        QTest::newRow("no profile") << 3 << none << none << true << none << "128"
                                    << "Default Template";
        QTest::newRow("nothing") << 0 << none << none << false << QVariant("71") << "128"
                                 << "Default Template";
    }
    void visitTemplateChoice() {
        QFETCH(int, generalCount);
        QFETCH(QVariant, index);
        QFETCH(QVariant, custom);
        QFETCH(bool, withOwn);
        QFETCH(QVariant, defaultId);
        QFETCH(QString, id);
        QFETCH(QString, name);
        // mid(0, n) keeps the first n: 2 leaves 11 and 12, and 0 gives an empty list.
        const QList<TemplateModel> general =
            QList<TemplateModel>{named("11", "Concised"), named("12", "Elaborated"), named("13", "Default")}
                .mid(0, generalCount);
        const QList<TemplateModel> own =
            withOwn ? QList<TemplateModel>{named("71", "Cardio"), named("72", "Ortho"), named("73", "Cardio")}
                    : QList<TemplateModel>();
        std::optional<UserInfo> profile;
        if (defaultId.isValid()) {
            profile.emplace();
            profile->defprompt_id = defaultId.toString();
        }
        // generalAt() turns the list and the index into a selected template or none; choose() puts
        // that result before the custom name, the own list and the profile.
        const visit_templates::Choice chosen = visit_templates::choose(
            visit_templates::generalAt(general,
                                       index.isValid() ? std::optional<int>(index.toInt()) : std::nullopt),
            custom.isValid() ? std::optional<QString>(custom.toString()) : std::nullopt, own, profile);
        QCOMPARE(chosen, (visit_templates::Choice{id, name}));
    }
};

QTEST_GUILESS_MAIN(TestTemplateRecords)
#include "tst_template_records.moc"
