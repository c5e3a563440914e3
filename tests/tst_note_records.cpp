/*
 * Checks how note, addendum and macro records are read from JSON, what they hold afterwards, and
 * how they are written back. Data-driven tests pair a JSON text with whether the record accepts
 * it, then compare fields or produced text. Writing tests compare the whole dumped string, so key
 * order and date format count as part of the result, and then feed the output back through
 * fromJson to show that a second pass changes nothing. The note tests also cover the section
 * titles, the list of sections and the copied text, which share one fixed section order. Data
 * tables and the tests that fetch from them must agree on column names and types.
 */
#include "base/notes/addendum.h"
#include "base/notes/macros_model.h"
#include "base/notes/soap.h"
#include "support/record_reading.h"

#include <QtTest>

// Declared before the tests' data tables use it.
Q_DECLARE_METATYPE(Soap)

using namespace record_reading;

namespace {
// Takes zero-terminated text, so the JSON given here cannot contain a raw zero byte.
Json parse(const char *text) {
    return json_reader::parse(QByteArray(text));
}

// Adjacent one-line pieces: moc reads a "//" inside a raw string running over lines as a comment.
const char *fullNote =
    R"({"id":12,"provider_id":"7","date":"2026-03-02","displayVisitDt":"03/02/2026",)"
    R"("appointment_id":881,"patient_id":"p-3","patient_name":"Ann",)"
    R"("audioFilePath":"https://x/a.wav","file_name":"a.wav",)"
    R"("assembly_ai_content":"transcript","visit_cc":"cough",)"
    R"("patient_instruction":"<p>rest</p>","subjective_note":"<p>S</p>","objective_note":"O",)"
    R"("assessment_note":"A","plan_note":"P","ros_note":"R",)"
    R"("medcode_note":"<b>J06.9</b> &amp; 99213","visitsummary_note":"VS",)"
    R"("postdate":"2026-03-02T10:00:00Z","updatedate":"2026-03-02 11:30:00"})";

// Builds a note in memory without going through fromJson, so no cleaning or defaulting done by the
// reader touches the texts. Each pair names an optional text member by pointer-to-member and the
// value to put there; members not listed keep what a default-constructed Soap gives them. A member
// that is not std::optional<QString> does not compile here.
Soap noteWith(std::initializer_list<std::pair<std::optional<QString> Soap::*, QString>> sections) {
    Soap s;
    for (const auto &[field, text] : sections)
        s.*field = text;
    return s;
}
} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row. Renaming one of
// a pair without the other breaks the link.
class TestNoteRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void soapReading_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        // Numeric id and appointment_id are accepted next to a textual provider_id, so the note
        // reader is loose about identifiers, unlike the addendum reader below.
        QTest::newRow("full note") << QByteArray(fullNote) << true;
        QTest::newRow("empty object") << QByteArray("{}") << true;
        // Null counts as no date, while a present text that cannot be read as a date rejects the
        // whole note, as the next three rows show.
        QTest::newRow("dates null") << QByteArray(R"({"date":null,"postdate":null,"updatedate":null})")
                                    << true;
        QTest::newRow("date not a date") << QByteArray(R"({"date":"03/02/2026"})") << false;
        QTest::newRow("postdate not a date") << QByteArray(R"({"postdate":"soon"})") << false;
        // The form is right but 30 February does not exist, so matching the pattern alone is not
        // enough.
        QTest::newRow("updatedate not a date") << QByteArray(R"({"updatedate":"2026-02-30"})") << false;
        QTest::newRow("section not a text") << QByteArray(R"({"subjective_note":5})") << false;
        QTest::newRow("patient name not a text") << QByteArray(R"({"patient_name":false})") << false;
        // medcode_note is the exception among the sections: a bare number is taken and turned into
        // text, whereas subjective_note with a number is refused.
        QTest::newRow("medcode any value") << QByteArray(R"({"medcode_note":99213})") << true;
        QTest::newRow("not an object") << QByteArray("[]") << false;
    }
    void soapReading() {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        // Parsing stays outside the checked callable, so only the step from JSON to record decides
        // the result; malformed JSON would not pass as an expected refusal.
        const Json row = json_reader::parse(json);
        QCOMPARE(reads([&] { Soap::fromJson(row); }), readable);
    }

    void soapValues() {
        const Soap s = Soap::fromJson(parse(fullNote));
        QCOMPARE(s.id, QStringLiteral("12"));
        QCOMPARE(s.appointment_id, QStringLiteral("881"));
        QCOMPARE(s.date->date(), QDate(2026, 3, 2));
        // Only the coding section is reduced to plain text: the bold tags go and &amp; becomes &.
        // The subjective note on the next line keeps its markup.
        QCOMPARE(s.medcode_note, QStringLiteral("J06.9 & 99213"));
        QCOMPARE(s.subjective_note, QStringLiteral("<p>S</p>"));
        // Comparing in UTC keeps the check independent of the time zone of the machine running it.
        QCOMPARE(s.postdate->toUTC(), QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));

        const Soap empty = Soap::fromJson(parse("{}"));
        // A missing id becomes the four-letter text "null", not an empty string, so code testing
        // for an absent id cannot rely on isEmpty(). A missing or null medcode_note, by contrast,
        // leaves the optional unset.
        QCOMPARE(empty.id, QStringLiteral("null"));
        QVERIFY(!empty.medcode_note);
        QVERIFY(!empty.date);
        QCOMPARE(Soap::fromJson(parse(R"({"medcode_note":null})")).medcode_note, std::nullopt);
        QCOMPARE(Soap::fromJson(parse(R"({"medcode_note":99213})")).medcode_note, QStringLiteral("99213"));
    }

    // The coding lines stay lines: breaks, paragraphs and items end a line when the note is read.
    void medicalCodingKeepsItsLines_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("break") << QByteArray(
                                      R"({"medcode_note":"Cough, unspecified<br>CPT: 99213 &amp; 99406"})")
                               << "Cough, unspecified\nCPT: 99213 & 99406";
        // Two closing paragraphs give only one line feed: the break separates lines, and none is
        // left after the last one. The list items in the next row behave the same way.
        QTest::newRow("paragraphs") << QByteArray(
                                           R"({"medcode_note":"<p>ICD-10: R05.9</p><p>CPT: 99213</p>"})")
                                    << "ICD-10: R05.9\nCPT: 99213";
        QTest::newRow("items") << QByteArray(R"({"medcode_note":"<ul><li>R05.9</li><li>99213</li></ul>"})")
                               << "R05.9\n99213";
        // Inside the raw string \n is a JSON escape, which the parser turns into a real line feed;
        // in the expected text it is a C++ escape. Line feeds already in the text survive the
        // removal of markup.
        QTest::newRow("line feed") << QByteArray(R"({"medcode_note":"R05.9\n99213"})") << "R05.9\n99213";
    }
    void medicalCodingKeepsItsLines() {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        const Soap soap = Soap::fromJson(json_reader::parse(json));
        QCOMPARE(soap.medcode_note, text);
        // Copied and printed from the same text: the lines stay apart there too.
        QVERIFY(soap.toCopySelectedSoap({QStringLiteral("Medical Coding")}).contains(text));
        // The list form adds one leading space and two trailing line feeds around the section
        // text, so the inner line breaks must be the only ones that come from the note.
        QCOMPARE(soap.getAsList({QStringLiteral("Medical Coding")}).at(0).content,
                 QLatin1Char(' ') + text + "\n\n");
    }

    void soapWriting() {
        const Soap s = Soap::fromJson(parse(fullNote));
        // The output is normalised rather than a copy of the input: 12 becomes "12", the coding
        // markup is gone, and times gain a T and milliseconds. postdate came with a Z and keeps
        // it; updatedate came without a zone and is written without one, so no zone is invented.
        const std::string expected =
            R"({"id":"12","provider_id":"7","date":"2026-03-02","displayVisitDt":"03/02/2026",)"
            R"("appointment_id":"881","patient_id":"p-3","patient_name":"Ann","audioFilePath":"https://x/a.wav",)"
            R"("file_name":"a.wav","assembly_ai_content":"transcript","visit_cc":"cough",)"
            R"("patient_instruction":"<p>rest</p>","subjective_note":"<p>S</p>","objective_note":"O",)"
            R"("assessment_note":"A","plan_note":"P","ros_note":"R","medcode_note":"J06.9 & 99213",)"
            R"("visitsummary_note":"VS","postdate":"2026-03-02T10:00:00.000Z","updatedate":"2026-03-02T11:30:00.000"})";
        QCOMPARE(s.toJson().dump(), expected);
        // What is written reads back to the same note.
        QCOMPARE(Soap::fromJson(s.toJson()).toJson().dump(), expected);

        const Json blank = Soap::fromJson(parse("{}")).toJson();
        // An empty note still writes the same 21 keys as a full one, with null for the dates, so a
        // reader of the output can count on the keys being there.
        QCOMPARE(blank.size(), size_t(21));
        QVERIFY(blank["date"].is_null());
        QVERIFY(blank["postdate"].is_null());
    }

    void getTitleList_data() {
        QTest::addColumn<Soap>("note");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("titles");
        const Soap all = Soap::fromJson(parse(fullNote));
        // This is the display order. Patient Instruction has to stay last, because the dictate row
        // takes its expectation from the first seven entries.
        const QStringList eight{"Visit Summary",  "Subjective",         "ROS",
                                "Objective",      "Assessment",         "Plan",
                                "Medical Coding", "Patient Instruction"};
        QTest::newRow("record offers all") << all << "record" << eight;
        QTest::newRow("upload offers all") << all << "upload" << eight;
        // The kind "dictate" hides Patient Instruction even when it has text; the last row shows
        // that the list can become empty this way.
        QTest::newRow("dictate leaves out the instruction") << all << "dictate" << eight.mid(0, 7);
        // The match is case-sensitive, so "Dictate" is treated like the other kinds and the
        // instruction stays.
        QTest::newRow("kind compared exactly") << all << "Dictate" << eight;
        QTest::newRow("two sections") << noteWith({{&Soap::plan_note, "P"}, {&Soap::subjective_note, "S"}})
                                      << "record" << QStringList{"Subjective", "Plan"};
        // The section is set but holds an empty string, which is treated like an unset one.
        // Checking only has_value() would offer a title with nothing under it.
        QTest::newRow("empty text not offered")
            << noteWith({{&Soap::plan_note, ""}, {&Soap::ros_note, "R"}}) << "record" << QStringList{"ROS"};
        QTest::newRow("transcript never offered")
            << noteWith({{&Soap::assembly_ai_content, "T"}, {&Soap::visit_cc, "cc"}}) << "record"
            << QStringList{};
        QTest::newRow("instruction alone, dictated")
            << noteWith({{&Soap::patient_instruction, "I"}}) << "dictate" << QStringList{};
    }
    void getTitleList() {
        QFETCH(Soap, note);
        QFETCH(QString, kind);
        QFETCH(QStringList, titles);
        QCOMPARE(note.getTitleList(kind), titles);
    }

    void getAsList() {
        const Soap s = noteWith({{&Soap::visitsummary_note, "VS"},
                                 {&Soap::subjective_note, "S"},
                                 {&Soap::plan_note, "P"},
                                 {&Soap::patient_instruction, "I"}});
        // Visit Summary and Patient Instruction carry no leading space, while Subjective and Plan
        // do. All four end with two line feeds.
        const QList<Soap::NameContent> expected{{"Visit Summary", "VS\n\n"},
                                                {"Subjective", " S\n\n"},
                                                {"Plan", " P\n\n"},
                                                {"Patient Instruction", "I\n\n"}};
        // The names are passed out of order and include "Transcript", which is not a section
        // title: the result follows the fixed order and the unknown name is dropped.
        QCOMPARE(s.getAsList({"Patient Instruction", "Plan", "Transcript", "Subjective", "Visit Summary"}),
                 expected);
        QVERIFY(s.getAsList({}).isEmpty());
    }

    void toCopySelectedSoap_data() {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fixed order whatever the choice order")
            << QStringList{"Plan", "Subjective"} << "Subjective: \n\nS\n\nPlan: \n\nP\n\n";
        QTest::newRow("nothing chosen") << QStringList{} << "";
        QTest::newRow("unknown name ignored") << QStringList{"Nope", "Plan"} << "Plan: \n\nP\n\n";
        // Choosing a section is enough to print its heading: with no text the result is "ROS: ",
        // two line feeds, the empty text and two more. Leaving out empty sections is the work of
        // getTitleList, not of this method.
        QTest::newRow("chosen but empty section") << QStringList{"ROS"} << "ROS: \n\n\n\n";
    }
    void toCopySelectedSoap() {
        QFETCH(QStringList, chosen);
        QFETCH(QString, expected);
        const Soap s = noteWith({{&Soap::subjective_note, "S"}, {&Soap::plan_note, "P"}});
        QCOMPARE(s.toCopySelectedSoap(chosen), expected);
    }

    void addendumReading_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("description");
        // The object is left open without its closing brace, so that each row can append its own
        // members and then close it.
        const QByteArray base =
            R"({"id":4,"user_id":9,"posteddate":"2026-03-02 09:15:00","displayVisitDt":"03/02/2026",)"
            R"("provider_id":7,"practice_id":"12","audioFilePath":"https://x/b.wav","file_name":"b.wav",)"
            R"("file_size":"1.2 MB","audio_length":"00:01:05","audioType":"addendum")";
        QTest::newRow("both texts") << base + R"(,"transcribe_text":"T","description":"D"})" << true << "T"
                                    << "D";
        // A missing, null or empty text is replaced by a fixed sentence while reading, so the
        // field is not empty afterwards.
        QTest::newRow("empty transcript, no description")
            << base + R"(,"transcribe_text":""})" << true << "No Transcript available"
            << "No Notes available";
        QTest::newRow("null texts") << base + R"(,"transcribe_text":null,"description":null})" << true
                                    << "No Transcript available"
                                    << "No Notes available";
        QTest::newRow("empty description")
            << base + R"(,"description":""})" << true << "No Transcript available"
            << "No Notes available";
        // In rows that must be refused the last two columns are only fillers, since the test
        // returns before comparing them.
        QTest::newRow("description a number") << base + R"(,"description":3})" << false << ""
                                              << "";
        // Here the id must be a JSON number, whereas a note takes either form. The copy is needed
        // because QByteArray::replace changes the array in place and base is shared by the rows.
        QTest::newRow("id as text") << QByteArray(base).replace(R"("id":4)", R"("id":"4")") + "}" << false
                                    << ""
                                    << "";
        QTest::newRow("practice missing")
            << QByteArray(base).replace(R"("practice_id":"12",)", "") + "}" << false << ""
            << "";
        QTest::newRow("posteddate not a date")
            << QByteArray(base).replace("2026-03-02 09:15:00", "yesterday") + "}" << false << ""
            << "";
    }
    void addendumReading() {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QFETCH(QString, transcript);
        QFETCH(QString, description);
        const Json row = json_reader::parse(json);
        QCOMPARE(reads([&] { Addendum::fromJson(row); }), readable);
        // Must come before the next conversion, which for a refused row would fail outside the
        // reads check.
        if (!readable)
            return;
        const Addendum a = Addendum::fromJson(row);
        QCOMPARE(a.transcribe_text, transcript);
        QCOMPARE(a.description, description);
    }

    void addendumWriting() {
        // The members are given in reverse order to show that the output order comes from toJson
        // and not from the input. The empty description is written out as "No Notes available", so
        // the replacement sentence becomes part of the stored data.
        const Addendum a = Addendum::fromJson(
            parse(R"({"description":"","transcribe_text":"T","audioType":"addendum","audio_length":"00:01:05",
            "file_size":"1 MB","file_name":"b.wav","audioFilePath":"u","practice_id":"12","provider_id":7,
            "displayVisitDt":"03/02/2026","posteddate":"2026-03-02T09:15:00Z","user_id":9,"id":4})"));
        const std::string expected =
            R"({"id":4,"user_id":9,"posteddate":"2026-03-02T09:15:00.000Z","displayVisitDt":"03/02/2026",)"
            R"("provider_id":7,"practice_id":"12","audioFilePath":"u","file_name":"b.wav","file_size":"1 MB",)"
            R"("audio_length":"00:01:05","audioType":"addendum","transcribe_text":"T","description":"No Notes available"})";
        QCOMPARE(a.toJson().dump(), expected);
        QCOMPARE(Addendum::fromJson(a.toJson()).toJson().dump(), expected);
    }

    void macroReading_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored macro")
            << QByteArray(R"({"id":3,"short_text":"bp","long_text":"blood pressure"})") << true << true;
        // A null or absent id both leave the optional empty, which marks a macro that has not been
        // stored yet.
        QTest::newRow("id null is a new macro")
            << QByteArray(R"({"id":null,"short_text":"bp","long_text":"blood pressure"})") << true << false;
        QTest::newRow("no id") << QByteArray(R"({"short_text":"bp","long_text":"x"})") << true << false;
        QTest::newRow("id as text") << QByteArray(R"({"id":"3","short_text":"bp","long_text":"x"})") << false
                                    << false;
        // 3.0 is refused although its value is whole: the id must be written as an integer.
        QTest::newRow("id with a point")
            << QByteArray(R"({"id":3.0,"short_text":"bp","long_text":"x"})") << false << false;
        QTest::newRow("no short text") << QByteArray(R"({"id":3,"long_text":"x"})") << false << false;
        QTest::newRow("long text null")
            << QByteArray(R"({"id":3,"short_text":"bp","long_text":null})") << false << false;
    }
    void macroReading() {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QFETCH(bool, stored);
        const Json row = json_reader::parse(json);
        QCOMPARE(reads([&] { MacrosModel::fromJson(row); }), readable);
        if (readable)
            QCOMPARE(MacrosModel::fromJson(row).id.has_value(), stored);
    }

    void macroWriting() {
        const MacrosModel fresh =
            MacrosModel::fromJson(parse(R"({"id":null,"short_text":"bp","long_text":"b p"})"));
        // toInsetJson leaves the id key out altogether, while toJson writes it as null. The two
        // are not interchangeable for a new macro.
        QCOMPARE(fresh.toInsetJson().dump(), std::string(R"({"short_text":"bp","long_text":"b p"})"));
        QCOMPARE(fresh.toJson().dump(), std::string(R"({"id":null,"short_text":"bp","long_text":"b p"})"));
        const MacrosModel stored =
            MacrosModel::fromJson(parse(R"({"long_text":"b p","short_text":"bp","id":3})"));
        QCOMPARE(stored.toJson().dump(), std::string(R"({"id":3,"short_text":"bp","long_text":"b p"})"));
        // Compares JSON values rather than dumped text; the exact text is already pinned by the
        // line above.
        QCOMPARE(MacrosModel::fromJson(stored.toJson()).toJson(), stored.toJson());
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestNoteRecords)
#include "tst_note_records.moc"
