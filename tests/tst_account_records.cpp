/*
 * Pins down how the account, scribe, speciality and print-settings records are read from JSON and
 * written back. JSON text goes through the record_reading helpers into a record's fromJson, and
 * the checks then look at single fields, at whether reading succeeds, or at the exact text of
 * toJson, which fixes key order, nulls and number-to-text conversion. Methods ending in _data fill
 * a table of named rows, and Qt Test runs the method of the same name once per row. The JSON
 * constants are edited only through QString copies, so tests share no changing state and may run
 * in any order.
 */
#include "base/account/practice_field.h"
#include "base/account/user_info.h"
#include "base/onboarding/create_account_model.h"
#include "base/onboarding/scribe_model.h"
#include "base/settings/pdf_preference.h"
#include "base/settings/schedule_model.h"
#include "base/support/scribe_detail.h"
#include "support/record_reading.h"

#include <QtTest>

using namespace record_reading;

namespace {

// Mixes kinds on purpose: provider_id, speciality and zip are numbers while defprompt_id is text,
// adr2 is null, and unknown_key has no matching field. profileWrittenInOrder compares the written
// form of these very values, so a change here must be repeated there.
const char *const fullProfile = R"({
  "provider_id": 41, "title": "Dr.", "email": "ann@example.org", "mobile": "5550100", "country_code": "+1",
  "practice_name": "North Clinic", "f_name": "Ann", "l_name": "Lee", "provider_name": "Ann Lee",
  "speciality": 12, "specialty_name": "Cardiology", "defprompt_id": "7", "defprompt_name": "SOAP",
  "isenable_patconsent": "YES", "patconsent_content": "Consent?", "provider_signature": "A. Lee",
  "profileImagePath": "files.example.org/p.png", "is_google": true, "store_id": false,
  "plan_name": "Pellix - Pro", "adr1": "1 Main St", "adr2": null, "city": "Springfield", "state": "IL",
  "zip": 62701, "unknown_key": "ignored"
})";

// The reading table derives its bad rows by replacing exact pieces of this text, spaces included.
// If the layout changes and a piece no longer matches, replace() changes nothing, the row still
// holds a complete record, and its expected failure does not come.
const char *const fullScribeDetail = R"({
  "id": 3, "email": "s@example.org", "practice_name": "North Clinic", "detected_timezone": "UTC",
  "scribe_id": "9", "created_at": "2025-05-02 10:30:00", "assignedDtTime": "05/02/2025",
  "name": "Sam", "year_of_exp": "4", "ehr_name": "Epic", "speciality_name": "Cardiology",
  "profile_picture": "p.png", "dispPicPath": "files.example.org/p.png", "specialty_array": "[]",
  "ehr_array": "[]", "gender": "Male"
})";

// Edited by exact text replacement in printSettingsReading_data, so spacing and key order matter
// here too. The null provider_signature and footer_logo are part of a record that must read
// successfully.
const char *const fullPrintSettings = R"({
  "provider_id": 41, "provider_signature": null, "company_name": "North", "company_font_size": 14,
  "company_font_style": "Arial", "practice_name": "Clinic", "practice_font_size": "12",
  "practice_font_style": "Times", "header_alignment": "center", "header_logo": "h.png", "has_footer": 1,
  "footer_logo": null, "footer_content": "Thanks", "footer_font_size": 10.5, "footer_font_style": "Arial",
  "footer_alignment": "left"
})";

} // namespace

// The private slots are the test cases: Qt Test finds them by name through the meta-object that
// Q_OBJECT adds, so a method outside this section would not run.
class TestAccountRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Shows the profile's tolerance: missing keys and nulls are accepted, but a present value of
    // the wrong kind in a typed field fails the whole read.
    void profileReading_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        QTest::newRow("full") << fullProfile << true;
        QTest::newRow("empty object") << "{}" << true;
        QTest::newRow("nulls everywhere")
            << R"({"title":null,"plan_name":null,"is_google":null,"zip":null})" << true;
        QTest::newRow("plan_name a number") << R"({"plan_name":3})" << false;
        QTest::newRow("is_google a text") << R"({"is_google":"true"})" << false;
        QTest::newRow("store_id a number") << R"({"store_id":1})" << false;
        QTest::newRow("email a number") << R"({"email":5})" << false;
        QTest::newRow("city a flag") << R"({"city":true})" << false;
        // The array's single element would be readable on its own, so the refusal comes from the
        // outer value not being an object.
        QTest::newRow("not an object") << R"([{"provider_id":1}])" << false;
    }
    void profileReading() {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QCOMPARE(readable<UserInfo>(json), ok);
    }

    void profileDefaults() {
        const UserInfo u = UserInfo::fromJson(parsed("{}"));
        // A missing taken-as-text field becomes the four-letter text "null", not an empty string,
        // so testing such a field with isEmpty() does not detect absence.
        QCOMPARE(u.provider_id, QStringLiteral("null"));
        QCOMPARE(u.speciality, QStringLiteral("null"));
        QCOMPARE(u.defprompt_id, QStringLiteral("null"));
        QCOMPARE(u.zip, QString()); // unlike the other taken-as-text fields
        // With no plan_name the free plan is filled in. That name counts as AI-only, which is why
        // the flag below is true for an empty object.
        QCOMPARE(u.plan_name, QStringLiteral("Tavine (Free Version)"));
        QVERIFY(u.isAiOnlyPlan);
        QVERIFY(!u.is_google);
        QVERIFY(!u.store_id);
        // This field keeps a raw JSON value instead of text, so absence shows as JSON null and
        // other kinds pass through, as the third row of profileRoundTrip_data relies on.
        QVERIFY(u.defprompt_name.is_null());
        // Written and read back, the default plan and its flag survive.
        const UserInfo back = UserInfo::fromJson(u.toJson());
        QCOMPARE(back.plan_name, u.plan_name);
        QVERIFY(back.isAiOnlyPlan);
        QVERIFY(back == u);
    }

    // Plan names are matched exactly: a different case or a trailing space is enough to turn the
    // flag off.
    void aiOnlyPlan_data() {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<bool>("aiOnly");
        QTest::newRow("Orvane") << "Orvane" << true;
        QTest::newRow("free") << "Tavine (Free Version)" << true;
        QTest::newRow("other case") << "orvane" << false;
        QTest::newRow("padded") << "Orvane " << false;
        QTest::newRow("hybrid pro") << "Pellix - Pro" << false;
        QTest::newRow("hybrid lite") << "Pellix - Lite" << false;
        // An empty name is kept as given. Were it replaced by the default free plan, the flag
        // would come out true.
        QTest::newRow("empty") << "" << false;
    }
    void aiOnlyPlan() {
        QFETCH(QString, plan);
        QFETCH(bool, aiOnly);
        Json j = Json::object();
        j["plan_name"] = plan.toStdString();
        const UserInfo u = UserInfo::fromJson(j);
        QCOMPARE(u.isAiOnlyPlan, aiOnly);
        // The written JSON has no key for the flag, so the second read has to derive it again from
        // plan_name.
        QCOMPARE(UserInfo::fromJson(u.toJson()).isAiOnlyPlan, aiOnly);
    }

    void profileWrittenInOrder() {
        const UserInfo u = UserInfo::fromJson(parsed(fullProfile));
        // The exact text fixes several rules at once: the two booleans come first, 41, 12 and
        // 62701 leave as quoted texts, adr2 stays null, and unknown_key is dropped.
        QCOMPARE(
            dumped(u.toJson()),
            QStringLiteral(
                R"({"store_id":false,"is_google":true,"provider_id":"41","title":"Dr.","email":"ann@example.org",)"
                R"("mobile":"5550100","country_code":"+1","practice_name":"North Clinic","f_name":"Ann",)"
                R"("l_name":"Lee","provider_name":"Ann Lee","speciality":"12","specialty_name":"Cardiology",)"
                R"("defprompt_id":"7","defprompt_name":"SOAP","isenable_patconsent":"YES",)"
                R"("patconsent_content":"Consent?","provider_signature":"A. Lee",)"
                R"("profileImagePath":"files.example.org/p.png","plan_name":"Pellix - Pro",)"
                R"("adr1":"1 Main St","adr2":null,"city":"Springfield","state":"IL","zip":"62701"})"));
        QVERIFY(u.consentEnabled());
        QVERIFY(!u.isAiOnlyPlan);
    }

    void profileRoundTrip_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("full") << fullProfile;
        QTest::newRow("empty") << "{}";
        // Puts a number and a nested object into raw-value fields and a boolean into a
        // taken-as-text field. The boolean turns into text on the first read, so the test compares
        // two records and not the original JSON.
        QTest::newRow("any values of other kinds")
            << R"({"defprompt_name":12,"patconsent_content":{"a":[1,2]},"provider_id":true})";
    }
    void profileRoundTrip() {
        QFETCH(QString, json);
        const UserInfo u = UserInfo::fromJson(parsed(json));
        // Through the stored text, as the local store keeps it.
        const UserInfo back =
            UserInfo::fromJson(json_reader::parse(QByteArray::fromStdString(u.toJson().dump())));
        QVERIFY(back == u);
    }

    // An empty path is treated as no picture and is written as null, not as "". The print settings
    // differ: there an empty footer_logo stays a present value.
    void emptyPictureIsNone() {
        const UserInfo u = UserInfo::fromJson(parsed(R"({"profileImagePath":""})"));
        QVERIFY(!u.profileImagePath);
        QVERIFY(u.toJson()["profileImagePath"].is_null());
    }

    // Case is ignored, as the "YES" of the full profile also shows, and an absent key means
    // consent is off.
    void consentSwitch_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("on");
        QTest::newRow("yes") << R"({"isenable_patconsent":"yes"})" << true;
        QTest::newRow("Yes") << R"({"isenable_patconsent":"Yes"})" << true;
        QTest::newRow("no") << R"({"isenable_patconsent":"no"})" << false;
        QTest::newRow("absent") << "{}" << false;
    }
    void consentSwitch() {
        QFETCH(QString, json);
        QFETCH(bool, on);
        QCOMPARE(UserInfo::fromJson(parsed(json)).consentEnabled(), on);
    }

    void formsWrittenInOrder() {
        // Values are matched to fields by position and are all texts, so two swapped ones would
        // still compile. Only the comparison below reveals a wrong order. The empty second address
        // line is written as "" and not as null.
        SaveUserInfo s{"Dr.", "Ann Lee", "12", "Cardiology",  "North", "A. Lee", "ann@example.org", "5550100",
                       "+1",  "1 Main",  "",   "Springfield", "IL",    "62701"};
        QCOMPARE(
            dumped(s.toJson()),
            QStringLiteral(
                R"({"txtProvTitle":"Dr.","txtProvName":"Ann Lee","txtProvSpecialtyId":"12",)"
                R"("txtProvSpecialtyName":"Cardiology","txtPracticeName":"North","txtProvSign":"A. Lee",)"
                R"("txtProvEmail":"ann@example.org","txtProvPhone":"5550100","txtProvCountryCode":"+1",)"
                R"("txtAddress1":"1 Main","txtAddress2":"","txtCity":"Springfield","txtState":"IL",)"
                R"("txtZipcode":"62701"})"));
        // The leading account id is a number and stays one in the output, while the speciality id
        // "12" is a text and keeps its quotes.
        CreateAccountModel c{2, "ann@example.org", "pw", "+1", "5550100", "Dr.", "Ann", "12", "Cardiology"};
        QCOMPARE(
            dumped(c.toJson()),
            QStringLiteral(
                R"({"accId":2,"txtProvEmail":"ann@example.org","txtProvPassword":"pw",)"
                R"("txtProvMobileCountryCode":"+1","txtProvMobileNo":"5550100","txtProvTitle":"Dr.",)"
                R"("txtProvFName":"Ann","txtProvSpecialtyId":"12","txtProvSpecialtyName":"Cardiology"})"));
    }

    void scribeReading_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        // The %1 after the status digit is a placeholder that arg("") removes, leaving "status":1.
        // A row that uses this base must call arg(), after its replacements, or the leftover %1
        // makes the text invalid JSON and the row fails for the wrong reason.
        const QString base =
            R"({"id":1,"user_id":"2","name":"Sam","email":"s@x","year_of_exp":"4","ehr_name":"Epic",)"
            R"("speciality_name":"Card","profile_picture":"p","gender":"M","no_of_prov_assigned":"3",)"
            R"("scribe_type":"human","postedby":5,"posteddate":"d","updatedby":null,"updateddate":"d",)"
            R"("status":1%1})";
        QTest::newRow("complete") << base.arg("") << true;
        // Leaves out id, user_id, postedby, updatedby and status, the fields that accept other
        // kinds. The remaining fields are required texts.
        QTest::newRow("taken-as-text may be missing")
            << QStringLiteral(
                   R"({"name":"Sam","email":"s@x","year_of_exp":"4","ehr_name":"Epic",)"
                   R"("speciality_name":"Card","profile_picture":"p","gender":"M","no_of_prov_assigned":"3",)"
                   R"("scribe_type":"human","posteddate":"d","updateddate":"d"})")
            << true;
        // The comma is removed together with the key, so the text stays valid JSON and the failure
        // is due to the missing name.
        QTest::newRow("name missing") << QString(base).replace(R"("name":"Sam",)", "").arg("") << false;
        QTest::newRow("year_of_exp a number")
            << QString(base).replace(R"("year_of_exp":"4")", R"("year_of_exp":4)").arg("") << false;
        // Null is refused for a required text here, whereas the profile accepts a null title.
        QTest::newRow("gender null") << QString(base).replace(R"("gender":"M")", R"("gender":null)").arg("")
                                     << false;
    }
    void scribeReading() {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QCOMPARE(readable<ScribeModel>(json), ok);
    }

    void scribeWrittenAsTexts() {
        // The keys arrive in reverse order to show that the output order is set by toJson and not
        // by the input.
        const ScribeModel s = ScribeModel::fromJson(parsed(
            R"({"status":1,"updateddate":"u","updatedby":null,"posteddate":"p","postedby":5,"scribe_type":"human",)"
            R"("no_of_prov_assigned":"3","gender":"M","profile_picture":"p","speciality_name":"Card","ehr_name":"Epic",)"
            R"("year_of_exp":"4","email":"s@x","name":"Sam","user_id":"2","id":1})"));
        QCOMPARE(dumped(s.toJson()),
                 QStringLiteral(
                     R"({"id":"1","user_id":"2","name":"Sam","email":"s@x","year_of_exp":"4",)"
                     R"("ehr_name":"Epic","speciality_name":"Card","profile_picture":"p","gender":"M",)"
                     R"("no_of_prov_assigned":"3","scribe_type":"human","postedby":"5","posteddate":"p",)"
                     R"("updatedby":"null","updateddate":"u","status":"1"})"));
        // The null updatedby was written as the text "null", which reads back as the same text, so
        // the records stay equal.
        QVERIFY(ScribeModel::fromJson(s.toJson()) == s);
    }

    void scribeDetailReading_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        const QString full = fullScribeDetail;
        QTest::newRow("complete") << full << true;
        // gender is the last key, so the comma before it is removed as well to keep the JSON
        // valid.
        QTest::newRow("gender missing") << QString(full).replace(R"(, "gender": "Male")", "") << false;
        QTest::newRow("created_at no date")
            << QString(full).replace("2025-05-02 10:30:00", "last week") << false;
        // The quotes are part of the replaced piece, so the value becomes a JSON number and not a
        // text of digits.
        QTest::newRow("created_at a number")
            << QString(full).replace(R"("2025-05-02 10:30:00")", "20250502") << false;
        QTest::newRow("created_at null")
            << QString(full).replace(R"("2025-05-02 10:30:00")", "null") << false;
        // Unlike the scribe list's id, this one must be an integer number: the text "3" and the
        // floating-point 3.0 are both refused.
        QTest::newRow("id a text") << QString(full).replace(R"("id": 3)", R"("id": "3")") << false;
        QTest::newRow("id a fraction") << QString(full).replace(R"("id": 3)", R"("id": 3.0)") << false;
        QTest::newRow("created_at with T and zone")
            << QString(full).replace("2025-05-02 10:30:00", "2025-05-02T10:30:00Z") << true;
    }
    void scribeDetailReading() {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QCOMPARE(readable<ScribeDetail>(json), ok);
    }

    void scribeDetailWrittenInOrder() {
        const ScribeDetail s = ScribeDetail::fromJson(parsed(fullScribeDetail));
        // The expected value is in local time, so a date text without a zone must be read as local
        // for this to hold on machines in other time zones. The record's detected_timezone has no
        // part in it.
        QCOMPARE(s.created_at, QDateTime(QDate(2025, 5, 2), QTime(10, 30)));
        // The date is written with a T, milliseconds and no zone, which differs from the input
        // form. The reader must therefore accept both forms for the round trip below to hold.
        QCOMPARE(dumped(s.toJson()),
                 QStringLiteral(
                     R"({"id":3,"email":"s@example.org","practice_name":"North Clinic",)"
                     R"("detected_timezone":"UTC","scribe_id":"9","created_at":"2025-05-02T10:30:00.000",)"
                     R"("assignedDtTime":"05/02/2025","name":"Sam","year_of_exp":"4","ehr_name":"Epic",)"
                     R"("speciality_name":"Cardiology","profile_picture":"p.png",)"
                     R"("dispPicPath":"files.example.org/p.png","specialty_array":"[]","ehr_array":"[]",)"
                     R"("gender":"Male"})"));
        QVERIFY(ScribeDetail::fromJson(s.toJson()) == s);
    }

    // An unusable id leaves the field empty and does not fail the read. Whole numbers and texts
    // made only of an optional sign and digits count: " 12" is refused for its blank, and 12.5 is
    // not cut to 12. The zero in the absent rows is a filler that is not compared.
    void specialityId_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("present");
        QTest::addColumn<qint64>("id");
        QTest::newRow("number") << R"({"speciality_id":12})" << true << qint64(12);
        QTest::newRow("numeric text") << R"({"speciality_id":"12"})" << true << qint64(12);
        QTest::newRow("signed text") << R"({"speciality_id":"-3"})" << true << qint64(-3);
        QTest::newRow("word") << R"({"speciality_id":"twelve"})" << false << qint64(0);
        QTest::newRow("blank around") << R"({"speciality_id":" 12"})" << false << qint64(0);
        QTest::newRow("empty text") << R"({"speciality_id":""})" << false << qint64(0);
        QTest::newRow("fraction") << R"({"speciality_id":12.5})" << false << qint64(0);
        QTest::newRow("flag") << R"({"speciality_id":true})" << false << qint64(0);
        // Twenty nines exceed the largest qint64, 9223372036854775807, so the id is left absent
        // and does not wrap or clamp.
        QTest::newRow("too large") << R"({"speciality_id":"99999999999999999999"})" << false << qint64(0);
        QTest::newRow("null") << R"({"speciality_id":null})" << false << qint64(0);
        QTest::newRow("missing") << R"({})" << false << qint64(0);
    }
    void specialityId() {
        QFETCH(QString, json);
        QFETCH(bool, present);
        QFETCH(qint64, id);
        const Speciality s = Speciality::fromJson(parsed(json));
        QCOMPARE(s.speciality_id.has_value(), present);
        // Reading the value of an empty optional is undefined, so the absent rows stop before this
        // comparison.
        if (present)
            QCOMPARE(*s.speciality_id, id);
    }

    void specialityWrittenInOrder() {
        const Speciality s = Speciality::fromJson(parsed(
            R"({"date":"2024-01-01","speciality_id":"12","speciality_name":"Cardiology","weightage_8khz":null})"));
        // The text "12" comes out as the number 12, and the five model and weight keys missing
        // from the input are still written, as null.
        QCOMPARE(dumped(s.toJson()),
                 QStringLiteral(
                     R"({"speciality_name":"Cardiology","speciality_id":12,"language_model_16khz":null,)"
                     R"("acoustic_model_16khz":null,"weightage_16khz":null,"language_model_8khz":null,)"
                     R"("acoustic_model_8khz":null,"weightage_8khz":null,"date":"2024-01-01"})"));
        QVERIFY(Speciality::fromJson(s.toJson()) == s);
        QVERIFY(Speciality::fromJson(parsed("{}")).toJson()["speciality_id"].is_null());
        // A wrong kind in a text field fails the whole read, in contrast to the tolerant
        // speciality_id.
        QVERIFY(!readable<Speciality>(R"({"speciality_name":7})"));
    }

    void printSettingsReading_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        const QString full = fullPrintSettings;
        QTest::newRow("complete") << full << true;
        // header_logo is required, while footer_logo may be null or missing, as
        // printSettingsValues shows by erasing it.
        QTest::newRow("header_logo missing")
            << QString(full).replace(R"("header_logo": "h.png",)", "") << false;
        QTest::newRow("footer_content null")
            << QString(full).replace(R"("footer_content": "Thanks")", R"("footer_content": null)") << false;
        QTest::newRow("company_name a number")
            << QString(full).replace(R"("company_name": "North")", R"("company_name": 5)") << false;
        QTest::newRow("footer_logo a number")
            << QString(full).replace(R"("footer_logo": null)", R"("footer_logo": 1)") << false;
        // Font sizes are taken as text, so their absence is accepted. The missing value then reads
        // as "null".
        QTest::newRow("sizes missing") << QString(full)
                                              .replace(R"("company_font_size": 14,)", "")
                                              .replace(R"("practice_font_size": "12",)", "")
                                       << true;
        // The text is valid JSON, so it is the lack of an object that makes reading fail.
        QTest::newRow("no object") << "null" << false;
    }
    void printSettingsReading() {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QCOMPARE(readable<PdfPreference>(json), ok);
    }

    void printSettingsValues() {
        const PdfPreference p = PdfPreference::fromJson(parsed(fullPrintSettings));
        QCOMPARE(p.company_font_size, QStringLiteral("14"));
        QCOMPARE(p.practice_font_size, QStringLiteral("12"));
        // The fraction survives the conversion from number to text, and whole numbers such as 14
        // gain no decimal part.
        QCOMPARE(p.footer_font_size, QStringLiteral("10.5"));
        QCOMPARE(p.has_footer, QStringLiteral("1"));
        QVERIFY(!p.footer_logo);
        QCOMPARE(dumped(p.toJson()),
                 QStringLiteral(
                     R"({"provider_id":"41","provider_signature":null,"company_name":"North",)"
                     R"("company_font_size":"14","company_font_style":"Arial","practice_name":"Clinic",)"
                     R"("practice_font_size":"12","practice_font_style":"Times","header_alignment":"center",)"
                     R"("header_logo":"h.png","has_footer":"1","footer_logo":null,"footer_content":"Thanks",)"
                     R"("footer_font_size":"10.5","footer_font_style":"Arial","footer_alignment":"left"})"));
        QVERIFY(PdfPreference::fromJson(p.toJson()) == p);

        // One object is changed step by step, and each check sees the earlier changes too:
        // footer_logo is erased, then set to an empty text, then company_font_size is erased.
        Json j = parsed(fullPrintSettings);
        j.erase("footer_logo");
        QVERIFY(!PdfPreference::fromJson(j).footer_logo);
        j["footer_logo"] = "";
        // The expected optional holds an empty string, which is different from holding nothing, so
        // a present but empty footer_logo must not be read as missing.
        QCOMPARE(PdfPreference::fromJson(j).footer_logo, std::optional<QString>(QString()));
        j.erase("company_font_size");
        QCOMPARE(PdfPreference::fromJson(j).company_font_size, QStringLiteral("null"));
    }

    // Changing the copy must leave the first schedule alone, and since only the end time differs,
    // the last check proves that equality takes it into account.
    void scheduleIsAPlainValue() {
        const ScheduleModel a{"Monday", QTime(9, 0), QTime(17, 30)};
        ScheduleModel b = a;
        QVERIFY(a == b);
        b.end = QTime(18, 0);
        QVERIFY(!(a == b));
    }
};

// Supplies a main() that uses QCoreApplication, so the tests run without a display. The moc file
// included after it is needed because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestAccountRecords)
#include "tst_account_records.moc"
