/*
 * Checks how visit rows, count labels, day groups and patient search entries are read from JSON
 * text, judged and written back. JSON goes through a type's fromJson, and the resulting object is
 * compared field by field, written out again with toJson, or handed to the rules for status, snack
 * message and duration. Tests ending in _data fill a table, and the slot of the same name without
 * that ending runs once for each row, so column names must agree between the two. The zone test
 * also builds a visit card, because the day shown there has to match the day in the cached row. No
 * state passes from one test to the next; the one process-wide setting changed, the time zone, is
 * put back by a guard object.
 */
#include "base/visits/appointment_details.h"
#include "base/visits/count_list.h"
#include "base/visits/grouped_notes.h"
#include "base/visits/search_patient_model.h"
#include "support/record_reading.h"
#include "views/visits/visit_card.h"

#include <QtTest>

#include <time.h>

using namespace record_reading;

namespace {

// One visit row as the list reply carries it (the apostrophes escaped, as JSON allows).
const char *const serverRow = R"({
  "bookingappointment_id": 9001, "patient_id": "77", "booktime_date": "2025-05-02 10:30:00", "is_read": 0,
  "ehr_posted_status": "1", "booktime_status": "active", "appDate": "05/02/2025", "start_time": "10:30 AM",
  "patient_fname": "Ann", "patient_lname": "O\u0027Neil", "patient_name": "  Ann O\u0027Neil ", "mrn": "MRN-1",
  "age": "42", "DOB": "01/01/1983", "gender": "Female", "phone_code": "+1", "mobile": "5550100",
  "email": "ann@example.org", "appreason_name": "Follow-up", "reason_forvisit": "cough",
  "audioType": "Record", "assembly_ai_content": "transcript", "level4_edited_content": null,
  "audioFile": "files.example.org/a.mp3", "audio_length": "00:12:05", "documentStatus": "done",
  "audioId": 55, "status": 1, "docFile": 0, "docId": null, "file_name": "a.mp3", "visit_cc": "cough",
  "MeetingID": null, "isASRDocumented": "1", "isPlainTextDocumented": "0", "audio_status": 3
})";

// Builds a row by hand with just the fields that the status and snack rules are tested on, so no
// JSON reading is involved. The default audio status "2" is the value an empty JSON object also
// reads to, and the absent file name stands for a visit without a recording.
AppointmentDetails row(const QString &kind, const QString &status, const QString &audioStatus = "2",
                       std::optional<QString> fileName = std::nullopt) {
    AppointmentDetails r;
    // An empty kind leaves audioType unset instead of storing an empty text. The "no kind" rows in
    // the tables below rely on this to test a visit whose kind is absent.
    if (!kind.isEmpty())
        r.audioType = kind;
    r.status = status;
    r.audio_status = audioStatus;
    r.file_name = fileName;
    return r;
}

// Builds a row for the grouping tests: appDate is what rows are grouped by, and the id is there so
// that a test can tell which row ended up where.
AppointmentDetails onDay(const QString &appDate, const QString &id) {
    AppointmentDetails r;
    r.appDate = appDate;
    r.bookingappointment_id = id;
    return r;
}

// The machine's time zone for as long as it lives, the one before put back after.
class ZoneFor {
public:
    // Both members are filled before the body runs, so the earlier zone is saved before TZ is
    // overwritten. The C library may keep the zone it worked out before, so tzset() makes it read
    // the variable again.
    explicit ZoneFor(const QByteArray &zone) : mHad(qEnvironmentVariableIsSet("TZ")), mBefore(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // A variable that was not set must be removed and not put back as an empty text: qgetenv()
    // gives an empty array in both cases, and an empty TZ is a setting of its own, commonly taken
    // as UTC.
    ~ZoneFor() {
        if (mHad)
            qputenv("TZ", mBefore);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Kept apart from the saved value because that value alone cannot tell "not set" from "set to
    // nothing".
    bool mHad;
    QByteArray mBefore;
};

} // namespace

// Private slots are what Qt Test finds and runs, in the order they are declared. A failed check
// ends only the current slot, or the current table row, and the run goes on with the next.
class TestVisitRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each refused or accepted variant is the full server row with one piece of text replaced, so
    // a different result can only come from that one field. The replaced text must match the row
    // letter for letter, or nothing changes and the row stays readable.
    void rowReading_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        const QString full = serverRow;
        QTest::newRow("server row") << full << true;
        // No field is required: an object without any of them is still a row. What its fields then
        // hold is checked in rowValues().
        QTest::newRow("empty object") << "{}" << true;
        // The quotes are part of the replaced text, so the field becomes a JSON null and not the
        // text "null".
        QTest::newRow("booktime_date null")
            << QString(full).replace(R"("2025-05-02 10:30:00")", "null") << true;
        QTest::newRow("booktime_date date only")
            << QString(full).replace("2025-05-02 10:30:00", "2025-05-02") << true;
        // A text is not enough for the booking time: the month-first form that appDate uses is
        // refused here, and the whole row with it.
        QTest::newRow("booktime_date no date")
            << QString(full).replace("2025-05-02 10:30:00", "05/02/2025") << false;
        // With the quotes replaced too, the digits arrive as a number. They are refused even
        // though they look like a day.
        QTest::newRow("booktime_date a number")
            << QString(full).replace(R"("2025-05-02 10:30:00")", "20250502") << false;
        QTest::newRow("patient_name a number")
            << QString(full).replace(R"("  Ann O\u0027Neil ")", "5") << false;
        // Numbers are taken for some fields, such as bookingappointment_id and status, and turned
        // to text, but not for mrn, which has to be a text.
        QTest::newRow("mrn a number") << QString(full).replace(R"("MRN-1")", "1") << false;
        QTest::newRow("audioType a flag") << QString(full).replace(R"("Record")", "true") << false;
        // docFile is held as plain JSON, so a list is as good as the usual number.
        QTest::newRow("docFile any kind")
            << QString(full).replace(R"("docFile": 0)", R"("docFile": [1])") << true;
        QTest::newRow("not an object") << "[]" << false;
    }
    void rowReading() {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QCOMPARE(readable<AppointmentDetails>(json), ok);
    }

    // Checks what the fields hold after reading: first from the full server row, then from an
    // empty object, which shows the value each field falls back to.
    void rowValues() {
        const AppointmentDetails a = AppointmentDetails::fromJson(parsed(serverRow));
        // The reply carries 9001 as a number; it is kept as text. The same goes for is_read,
        // status, audioId and audio_status below.
        QCOMPARE(a.bookingappointment_id, QStringLiteral("9001"));
        QCOMPARE(a.is_read, QStringLiteral("0"));
        QCOMPARE(a.status, QStringLiteral("1"));
        QCOMPARE(a.audioId, std::optional<QString>("55"));
        QCOMPARE(a.audio_status, QStringLiteral("3"));
        // Two changes at once: the JSON escape becomes an apostrophe, and the blanks around the
        // name in the reply are cut off.
        QCOMPARE(a.patient_name, std::optional<QString>("Ann O'Neil"));
        // A QDateTime made from a date and a time alone is in local time, so 10:30 in the text is
        // expected as 10:30 on the machine's own clock.
        QCOMPARE(a.booktime_date, std::optional<QDateTime>(QDateTime(QDate(2025, 5, 2), QTime(10, 30))));
        QCOMPARE(a.docFile, Json(0));

        const AppointmentDetails empty = AppointmentDetails::fromJson(parsed("{}"));
        // An absent id reads as the four-letter text "null", not as an empty text. Code testing
        // such a field for emptiness would take an absent value for a real one.
        QCOMPARE(empty.bookingappointment_id, QStringLiteral("null"));
        QCOMPARE(empty.patient_id, QStringLiteral("null"));
        QCOMPARE(empty.is_read, QStringLiteral("null"));
        QCOMPARE(empty.status, QStringLiteral("null"));
        // Unlike the other texts here, an absent audio status gets a working value, "2". With it a
        // record of status "2" counts as paused, while "3" makes it empty, as the chooseStatus
        // table shows.
        QCOMPARE(empty.audio_status, QStringLiteral("2"));
        // QString equality does not tell a null text from an empty one, so this holds for either.
        QCOMPARE(empty.reason_forvisit, QString());
        QVERIFY(!empty.audioId);
        QVERIFY(!empty.booktime_date);
        QVERIFY(!empty.patient_name);
        QVERIFY(empty.docFile.is_null());
    }

    // The two fields follow different rules: patient_name is trimmed and then dropped if nothing
    // is left, while file_name is dropped only when it is empty to begin with.
    void trimmedAndEmptyTexts_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<std::optional<QString>>("fileName");
        QTest::newRow("blank name, empty file") << R"({"patient_name":"   ","file_name":""})"
                                                << std::optional<QString>() << std::optional<QString>();
        // In the raw literal \t is still a JSON escape. The parser turns it into a tab, and
        // trimming then removes that tab as well as the leading blank.
        QTest::newRow("padded name") << R"({"patient_name":" Ann Lee\t","file_name":"a.mp3"})"
                                     << std::optional<QString>("Ann Lee") << std::optional<QString>("a.mp3");
        QTest::newRow("null both") << R"({"patient_name":null,"file_name":null})" << std::optional<QString>()
                                   << std::optional<QString>();
        // A single blank counts as a file name because it is not trimmed. The other column is none
        // here simply because patient_name is absent.
        QTest::newRow("blank file name is kept")
            << R"({"file_name":" "})" << std::optional<QString>() << std::optional<QString>(" ");
    }
    void trimmedAndEmptyTexts() {
        QFETCH(QString, json);
        QFETCH(std::optional<QString>, name);
        QFETCH(std::optional<QString>, fileName);
        const AppointmentDetails a = AppointmentDetails::fromJson(parsed(json));
        QCOMPARE(a.patient_name, name);
        QCOMPARE(a.file_name, fileName);
    }

    // Comparing the whole text fixes the order of the keys, that absent values are written as null
    // and not left out, and that numbers from the reply come back as quoted texts. The booking
    // time is cut to "2025-05-02", and docFile keeps its bare 0.
    void rowWrittenInOrder() {
        const AppointmentDetails a = AppointmentDetails::fromJson(parsed(serverRow));
        QCOMPARE(
            dumped(a.toJson()),
            QStringLiteral(
                R"({"bookingappointment_id":"9001","patient_id":"77","booktime_date":"2025-05-02","is_read":"0",)"
                R"("ehr_posted_status":"1","booktime_status":"active","appDate":"05/02/2025",)"
                R"("start_time":"10:30 AM","patient_fname":"Ann","patient_lname":"O'Neil",)"
                R"("patient_name":"Ann O'Neil","mrn":"MRN-1","age":"42","DOB":"01/01/1983","gender":"Female",)"
                R"("phone_code":"+1","mobile":"5550100","email":"ann@example.org","appreason_name":"Follow-up",)"
                R"("reason_forvisit":"cough","audioType":"Record","assembly_ai_content":"transcript",)"
                R"("level4_edited_content":null,"audioFile":"files.example.org/a.mp3",)"
                R"("audio_length":"00:12:05","documentStatus":"done","audioId":"55","status":"1","docFile":0,)"
                R"("docId":null,"file_name":"a.mp3","visit_cc":"cough","MeetingID":null,)"
                R"("isASRDocumented":"1","isPlainTextDocumented":"0","audio_status":"3"})"));
    }

    void rowRoundTrip() {
        // The cache keeps the booking day only; a row booked at midnight comes back whole.
        Json j = parsed(serverRow);
        // With the 10:30 of the server row the comparison below would fail, since writing drops
        // the time. A date alone reads as midnight, which the written day brings back exactly.
        j["booktime_date"] = "2025-05-02";
        const AppointmentDetails a = AppointmentDetails::fromJson(j);
        // Going through bytes and the parser, not handing the Json object straight over, also
        // covers the text form a stored row takes.
        const AppointmentDetails back =
            AppointmentDetails::fromJson(json_reader::parse(QByteArray::fromStdString(a.toJson().dump())));
        QVERIFY(back == a);
        // The same for a row with nothing in it: the absent booking time must be written as null,
        // and the fallback values must read back to an equal row.
        const AppointmentDetails none = AppointmentDetails::fromJson(parsed("{}"));
        QVERIFY(none.toJson()["booktime_date"].is_null());
        QVERIFY(AppointmentDetails::fromJson(none.toJson()) == none);
    }

    // The booking time is kept as the server wrote it: the card and the visit cache show the day of
    // the text whatever the machine's zone, a day the clocks skip an hour of included; a time that
    // names its zone is shown on its UTC day, as before.
    void bookTimeKeepsItsDayInEveryZone_data() {
        // The table covers both directions in which a conversion could move the day, the two kinds
        // of clock change, and texts that name a zone themselves.
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("shownDay");
        QTest::addColumn<QString>("cachedDay");
        // Fourteen hours ahead of UTC: if the text were taken as UTC and then shown in local time,
        // 23:30 on 2 May would become 13:30 on 3 May.
        QTest::newRow("late evening east of UTC") << QByteArray("Pacific/Kiritimati") << "2025-05-02 23:30:00"
                                                  << "05/02/2025"
                                                  << "2025-05-02";
        // The opposite slip: 23:30 in Los Angeles is 06:30 UTC on 3 May, so turning the local time
        // into UTC before taking the day would show the wrong one.
        QTest::newRow("late evening west of UTC")
            << QByteArray("America/Los_Angeles") << "2025-05-02 23:30:00"
            << "05/02/2025"
            << "2025-05-02";
        // On this night New York goes from 02:00 straight to 03:00, so 02:30 does not exist in
        // local time. The written day must still come through.
        QTest::newRow("the hour the clocks skip") << QByteArray("America/New_York") << "2025-03-09 02:30:00"
                                                  << "03/09/2025"
                                                  << "2025-03-09";
        // Berlin passes 02:30 twice on this night, once in summer time and once in winter time.
        // Both fall on the same day, so either reading must give 26 October.
        QTest::newRow("the hour the clocks repeat") << QByteArray("Europe/Berlin") << "2025-10-26 02:30:00"
                                                    << "10/26/2025"
                                                    << "2025-10-26";
        QTest::newRow("date alone") << QByteArray("America/New_York") << "2025-03-09"
                                    << "03/09/2025"
                                    << "2025-03-09";
        // 02:00 UTC is still 19:00 on 2 May in Los Angeles. The expected 3 May shows that the UTC
        // day counts here, not the local one.
        QTest::newRow("UTC named") << QByteArray("America/Los_Angeles") << "2025-05-03T02:00:00Z"
                                   << "05/03/2025"
                                   << "2025-05-03";
        // 23:30 at five hours behind UTC is 04:30 UTC on the next day, so the shown day differs
        // from the one written in the text.
        QTest::newRow("offset named") << QByteArray("Asia/Tokyo") << "2025-05-02T23:30:00-05:00"
                                      << "05/03/2025"
                                      << "2025-05-03";
    }
    void bookTimeKeepsItsDayInEveryZone() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, written);
        QFETCH(QString, shownDay);
        QFETCH(QString, cachedDay);
        // Must be set before the row is read and must stay until the last check, as reading, card
        // and cache could each convert. Being a local object, it restores the zone even when a
        // failed check leaves the slot early.
        const ZoneFor inZone(zone);
        Json j = parsed(serverRow);
        j["booktime_date"] = written.toStdString();
        const AppointmentDetails a = AppointmentDetails::fromJson(j);
        QVERIFY(a.booktime_date);
        const VisitCard card = pc_existing_list_part::cardFor(a, UploadMarks{});
        // The first word of the card's date line is the day; what follows it is not of interest
        // here.
        QCOMPARE(card.dateLine.section(QLatin1Char(' '), 0, 0), shownDay);
        const Json cached = a.toJson();
        QCOMPARE(QString::fromStdString(cached["booktime_date"].get<std::string>()), cachedDay);
        // The cached row reads back on the same day.
        const AppointmentDetails back = AppointmentDetails::fromJson(cached);
        QCOMPARE(pc_existing_list_part::cardFor(back, UploadMarks{}).dateLine.section(QLatin1Char(' '), 0, 0),
                 shownDay);
    }

    // For a record, 0, 3, 6 and 7 give "loading", 1 "completed", 4 and 5 "warning", and 2
    // "paused". The same number can mean something else for a dictation or an upload, so the kind
    // has to be looked at first.
    void chooseStatus_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("audioStatus");
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<QString>("expected");
        QTest::newRow("record 0") << "record"
                                  << "0"
                                  << "2" << false << "loading";
        QTest::newRow("record 1") << "record"
                                  << "1"
                                  << "2" << false << "completed";
        QTest::newRow("record 2 paused") << "record"
                                         << "2"
                                         << "2" << false << "paused";
        // Audio status "3" overrules the pause, even with a file name present.
        QTest::newRow("record 2 audio 3") << "record"
                                          << "2"
                                          << "3" << true << "empty";
        QTest::newRow("record 3") << "record"
                                  << "3"
                                  << "2" << false << "loading";
        QTest::newRow("record 6") << "record"
                                  << "6"
                                  << "2" << false << "loading";
        QTest::newRow("record 7") << "record"
                                  << "7"
                                  << "2" << false << "loading";
        QTest::newRow("record 4") << "record"
                                  << "4"
                                  << "2" << false << "warning";
        QTest::newRow("record 5") << "record"
                                  << "5"
                                  << "2" << false << "warning";
        QTest::newRow("record 8") << "record"
                                  << "8"
                                  << "2" << false << "empty";
        // "null" is what an absent status reads to, so this row covers a reply that leaves the
        // status out.
        QTest::newRow("record null status") << "record"
                                            << "null"
                                            << "2" << false << "empty";
        // The kind is compared without regard to case: "Record", "RECORD" and "record" follow the
        // same rules.
        QTest::newRow("Record capitalised") << "Record"
                                            << "1"
                                            << "2" << false << "completed";
        QTest::newRow("RECORD upper") << "RECORD"
                                      << "2"
                                      << "2" << false << "paused";
        QTest::newRow("dictate 0") << "dictate"
                                   << "0"
                                   << "2" << false << "loading";
        // A paused dictation needs a file name to count as paused; the next row is the same
        // without one and gives "empty". A record and an upload are paused without it.
        QTest::newRow("dictate 2 with file") << "dictate"
                                             << "2"
                                             << "2" << true << "paused";
        QTest::newRow("dictate 2 no file") << "dictate"
                                           << "2"
                                           << "2" << false << "empty";
        QTest::newRow("dictate 2 audio 3") << "dictate"
                                           << "2"
                                           << "3" << true << "empty";
        // A dictation is completed at 3, where a record is still loading; at 1, completed for a
        // record, a dictation is "empty".
        QTest::newRow("dictate 3") << "Dictate"
                                   << "3"
                                   << "2" << false << "completed";
        QTest::newRow("dictate 4") << "dictate"
                                   << "4"
                                   << "2" << false << "warning";
        QTest::newRow("dictate 1") << "dictate"
                                   << "1"
                                   << "2" << false << "empty";
        QTest::newRow("dictate 5") << "dictate"
                                   << "5"
                                   << "2" << false << "empty";
        QTest::newRow("dictate 6") << "dictate"
                                   << "6"
                                   << "2" << false << "empty";
        QTest::newRow("dictate 7") << "dictate"
                                   << "7"
                                   << "2" << false << "empty";
        QTest::newRow("upload 2") << "upload"
                                  << "2"
                                  << "2" << false << "paused";
        // For an upload both tested codes other than 2 give "warning", including 1, which means
        // completed for a record.
        QTest::newRow("upload 1") << "Upload"
                                  << "1"
                                  << "2" << false << "warning";
        QTest::newRow("upload 3") << "upload"
                                  << "3"
                                  << "2" << false << "warning";
        QTest::newRow("other kind") << "video"
                                    << "1"
                                    << "2" << false << "empty";
        // The empty kind is turned into an unset audioType by row(), so this is the absent kind
        // and not an unknown one.
        QTest::newRow("no kind") << ""
                                 << "1"
                                 << "2" << false << "empty";
    }
    void chooseStatus() {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(QString, audioStatus);
        QFETCH(bool, hasFile);
        QFETCH(QString, expected);
        const auto r =
            row(kind, status, audioStatus, hasFile ? std::optional<QString>("f.mp3") : std::nullopt);
        QCOMPARE(appointment_detail_model::chooseStatus(r), expected);
    }

    // Joins the reading rule to the status rule, which the table above tests apart by setting the
    // file name directly. The status arrives as the number 2 and has to match as text.
    void dictationWithEmptyFileNameIsEmpty() {
        // The empty file name is read as none, so such a paused dictation cannot be resumed.
        const auto a =
            AppointmentDetails::fromJson(parsed(R"({"audioType":"dictate","status":2,"file_name":""})"));
        QCOMPARE(appointment_detail_model::chooseStatus(a), QStringLiteral("empty"));
        const auto b =
            AppointmentDetails::fromJson(parsed(R"({"audioType":"dictate","status":2,"file_name":"x"})"));
        QCOMPARE(appointment_detail_model::chooseStatus(b), QStringLiteral("paused"));
    }

    // A message and the busy flag are separate answers: busy is true only for "Audio uploaded" and
    // "Generating Notes", while failures carry a message without it. Completed and paused visits
    // have no message at all.
    void showSnackText_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<bool>("busy");
        const std::optional<QString> none;
        QTest::newRow("record 0") << "record"
                                  << "0" << std::optional<QString>("Audio uploaded") << true;
        QTest::newRow("record 6") << "record"
                                  << "6" << std::optional<QString>("Audio uploaded") << true;
        QTest::newRow("record 1") << "record"
                                  << "1" << none << false;
        QTest::newRow("record 2") << "record"
                                  << "2" << none << false;
        QTest::newRow("record 3") << "record"
                                  << "3" << std::optional<QString>("Generating Notes") << true;
        QTest::newRow("record 7") << "RECORD"
                                  << "7" << std::optional<QString>("Generating Notes") << true;
        QTest::newRow("record 4") << "record"
                                  << "4" << std::optional<QString>("Audio not clear") << false;
        QTest::newRow("record 5") << "record"
                                  << "5" << std::optional<QString>("Failed to generate notes") << false;
        // A code with no rule of its own still gets a message for a record, whereas an upload gets
        // none, even for 0 and 5.
        QTest::newRow("record 9") << "record"
                                  << "9" << std::optional<QString>("Issues in records") << false;
        QTest::newRow("dictate 0") << "dictate"
                                   << "0" << std::optional<QString>("Audio uploaded") << true;
        QTest::newRow("dictate 6") << "dictate"
                                   << "6" << std::optional<QString>("Audio uploaded") << true;
        QTest::newRow("dictate 3") << "dictate"
                                   << "3" << none << false;
        QTest::newRow("dictate 4") << "dictate"
                                   << "4" << std::optional<QString>("Audio not clear") << false;
        QTest::newRow("dictate 5") << "dictate"
                                   << "5" << std::optional<QString>("Failed to generate notes") << false;
        // 7 means notes being generated for a record, but for a dictation it falls to the general
        // message.
        QTest::newRow("dictate 7") << "dictate"
                                   << "7" << std::optional<QString>("Issues in records") << false;
        QTest::newRow("upload 0") << "upload"
                                  << "0" << none << false;
        QTest::newRow("upload 5") << "upload"
                                  << "5" << none << false;
        QTest::newRow("no kind") << ""
                                 << "1" << std::optional<QString>("Issues in records") << false;
    }
    void showSnackText() {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(std::optional<QString>, message);
        QFETCH(bool, busy);
        const auto [text, flag] = row(kind, status).showSnackText();
        QCOMPARE(text, message);
        QCOMPARE(flag, busy);
    }

    // The largest part that is not zero picks the unit, and two parts are shown. The label is the
    // same text behind a bar, except for a length of zero.
    void duration_data() {
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("45 s") << "00:00:45"
                              << "00:45 sec"
                              << "| 00:45 sec";
        QTest::newRow("59 s") << "00:00:59"
                              << "00:59 sec"
                              << "| 00:59 sec";
        // One minute up to 01:59 is "min"; from two minutes on the unit becomes "mins", as 01:30
        // and 02:00 show.
        QTest::newRow("1 min") << "00:01:00"
                               << "01:00 min"
                               << "| 01:00 min";
        QTest::newRow("90 s") << "00:01:30"
                              << "01:30 min"
                              << "| 01:30 min";
        QTest::newRow("2 min") << "00:02:00"
                               << "02:00 mins"
                               << "| 02:00 mins";
        QTest::newRow("12 min") << "00:12:05"
                                << "12:05 mins"
                                << "| 12:05 mins";
        QTest::newRow("59:59") << "00:59:59"
                               << "59:59 mins"
                               << "| 59:59 mins";
        // From an hour on, hours and minutes are shown and the seconds dropped: 01:05:09 gives
        // "01:05 hrs".
        QTest::newRow("1 h") << "01:05:09"
                             << "01:05 hrs"
                             << "| 01:05 hrs";
        QTest::newRow("10 h") << "10:00:00"
                              << "10:00 hrs"
                              << "| 10:00 hrs";
        QTest::newRow("123 h") << "123:04:00"
                               << "123:04 hrs"
                               << "| 123:04 hrs";
        // Single digits are accepted and padded: 0:1:5 is one minute and five seconds, shown as
        // "01:05 min".
        QTest::newRow("one-digit parts") << "0:1:5"
                                         << "01:05 min"
                                         << "| 01:05 min";
        // Zero is a readable length, so it has a text, yet the label is left empty.
        QTest::newRow("zero") << "00:00:00"
                              << "00:00 sec"
                              << "";
        // An unreadable length gives an empty text, and the label is then just the bar and a
        // blank. That differs from zero and from no length at all, where the label is empty.
        QTest::newRow("minutes out of range") << "00:75:00"
                                              << ""
                                              << "| ";
        QTest::newRow("seconds out of range") << "00:00:60"
                                              << ""
                                              << "| ";
        QTest::newRow("negative") << "00:-1:00"
                                  << ""
                                  << "| ";
        QTest::newRow("two parts") << "12:05"
                                   << ""
                                   << "| ";
        QTest::newRow("four parts") << "00:00:01:00"
                                    << ""
                                    << "| ";
        QTest::newRow("words") << "aa:bb:cc"
                               << ""
                               << "| ";
        QTest::newRow("empty part") << "00::05"
                                    << ""
                                    << "| ";
        // Made of digits only, but twenty of them are more than a 64-bit integer holds, so the
        // length is unreadable rather than a wrapped number.
        QTest::newRow("huge hours") << "99999999999999999999:00:00"
                                    << ""
                                    << "| ";
    }
    void duration() {
        QFETCH(QString, length);
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(appointment_detail_model::formatDuration(length), text);
        AppointmentDetails r;
        r.audio_length = length;
        QCOMPARE(r.aLength(), label);
    }

    // Here audio_length is left unset, which is not the same as an unreadable text: no bar is
    // shown.
    void noLengthNoLabel() { QCOMPARE(AppointmentDetails().aLength(), QString()); }

    void counts_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("labels");
        QTest::addColumn<bool>("readable");
        // The letter j in the raw literal's delimiter is needed because the labels contain a
        // closing bracket followed by a quote, which would end a plain raw literal. "All" is read
        // plus unread plus paused, 3 + 2 + 1 = 6; deleted and posted are not added in.
        const QString example =
            R"j({"all":"All (6)","read":"Read (3)","unread":"Unread (2)","deleted":"Deleted (4)",)j"
            R"j("paused":"Paused (1)","posted in ehr":"Posted in EHR (5)"})j";
        const QString zeros =
            R"j({"all":"All (0)","read":"Read (0)","unread":"Unread (0)","deleted":"Deleted (0)",)j"
            R"j("paused":"Paused (0)","posted in ehr":"Posted in EHR (0)"})j";
        QTest::newRow("numbers")
            << R"j({"read_count":3,"unread_count":2,"paused_status":1,"inactive_count":4,)j"
               R"j("ehr_posted_count":5})j"
            << example << true;
        // Counts sent as texts are read like numbers, and a key that is not known is passed over.
        QTest::newRow("texts")
            << R"j({"read_count":"3","unread_count":"2","paused_status":"1","inactive_count":"4",)j"
               R"j("ehr_posted_count":"5","extra":"x"})j"
            << example << true;
        // One missing count makes the whole reply unreadable: all labels go to zero, including
        // those whose counts did arrive.
        QTest::newRow("paused missing") << R"j({"read_count":3,"unread_count":2,"inactive_count":4,)j"
                                           R"j("ehr_posted_count":5})j"
                                        << zeros << false;
        QTest::newRow("one not a number") << R"j({"read_count":3,"unread_count":"two","paused_status":1,)j"
                                             R"j("inactive_count":4,"ehr_posted_count":5})j"
                                          << zeros << false;
        QTest::newRow("fraction")
            << R"j({"read_count":3.5,"unread_count":2,"paused_status":1,"inactive_count":4,)j"
               R"j("ehr_posted_count":5})j"
            << zeros << false;
        QTest::newRow("null") << "null" << zeros << false;
        QTest::newRow("large")
            << R"j({"read_count":1000000,"unread_count":0,"paused_status":0,"inactive_count":0,)j"
               R"j("ehr_posted_count":0})j"
            << R"j({"all":"All (1000000)","read":"Read (1000000)","unread":"Unread (0)",)j"
               R"j("deleted":"Deleted (0)","paused":"Paused (0)","posted in ehr":"Posted in EHR (0)"})j"
            << true;
    }
    void counts() {
        QFETCH(QString, json);
        QFETCH(QString, labels);
        QFETCH(bool, readable);
        const Json j = parsed(json);
        // The two readers differ only in how they report a failure: fromJson() falls back to zero
        // counts, tryFromJson() gives no value.
        QCOMPARE(dumped(CountList::fromJson(j).toJson()), labels);
        QCOMPARE(CountList::tryFromJson(j).has_value(), readable);
    }

    // Groups come newest day first, while rows inside a group keep the order they had in the list:
    // "a" stays before "c" although "b" stood between them.
    void grouping() {
        const QList<AppointmentDetails> rows = {onDay("05/02/2025", "a"), onDay("05/03/2025", "b"),
                                                onDay("05/02/2025", "c")};
        const QList<GroupedContent> groups = grouped_notes::groupItemsByDate(rows);
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0].date, QDateTime(QDate(2025, 5, 3), QTime(0, 0)));
        // Checked separately, because comparing two QDateTime values compares the moment and would
        // pass for an equal moment in UTC.
        QCOMPARE(groups[0].date.timeSpec(), Qt::LocalTime);
        QCOMPARE(groups[0].items.size(), 1);
        QCOMPARE(groups[0].items[0].bookingappointment_id, QStringLiteral("b"));
        QCOMPARE(groups[1].date, QDateTime(QDate(2025, 5, 2), QTime(0, 0)));
        QCOMPARE(groups[1].items.size(), 2);
        QCOMPARE(groups[1].items[0].bookingappointment_id, QStringLiteral("a"));
        QCOMPARE(groups[1].items[1].bookingappointment_id, QStringLiteral("c"));
        // Moving the rows in gives the same groups.
        QList<AppointmentDetails> copy = rows;
        // The original list is kept for building the expected groups, so only the copy is given
        // away; it must not be read after the move.
        QVERIFY(grouped_notes::groupItemsByDate(std::move(copy)) == groups);
    }

    void groupingOrdersAcrossYears() {
        // Newest first by the day itself, not by the text.
        const QList<AppointmentDetails> rows = {onDay("12/31/2024", "a"), onDay("01/01/2025", "b"),
                                                onDay("06/15/2023", "c"), onDay("01/01/2025", "d")};
        // Sorted as text, newest first, "12/31/2024" would lead and both rows of "01/01/2025"
        // would come last. By day, the 2025 group leads.
        const auto groups = grouped_notes::groupItemsByDate(rows);
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups[0].date.date(), QDate(2025, 1, 1));
        QCOMPARE(groups[0].items.size(), 2);
        QCOMPARE(groups[0].items[1].bookingappointment_id, QStringLiteral("d"));
        QCOMPARE(groups[1].date.date(), QDate(2024, 12, 31));
        QCOMPARE(groups[2].date.date(), QDate(2023, 6, 15));
        QVERIFY(grouped_notes::groupItemsByDate({}).isEmpty());
    }

    // Each entry fails to give a day in the month-first form: absent, empty, other order, short
    // year, or a day the calendar does not have.
    void groupingRaises_data() {
        QTest::addColumn<std::optional<QString>>("appDate");
        QTest::newRow("absent") << std::optional<QString>();
        QTest::newRow("other pattern") << std::optional<QString>("2025-05-02");
        QTest::newRow("no such day") << std::optional<QString>("02/30/2025");
        QTest::newRow("two-digit year") << std::optional<QString>("05/02/25");
        QTest::newRow("empty") << std::optional<QString>("");
    }
    void groupingRaises() {
        QFETCH(std::optional<QString>, appDate);
        AppointmentDetails bad;
        bad.appDate = appDate;
        // One readable row stands in front of the bad one to show that a single bad date fails the
        // whole call, instead of the row being left out.
        QVERIFY_THROWS_EXCEPTION(ReadError, grouped_notes::groupItemsByDate({onDay("05/02/2025", "a"), bad}));
    }

    void patientSearch() {
        // As in a visit row, the id may be a number but mrn may not, so it is the mrn that makes
        // this entry unreadable.
        QVERIFY(!readable<SearchPatientModel>(R"({"patient_id":1,"mrn":12})"));
        QVERIFY(!readable<SearchPatientModel>(R"({"patientname":false})"));
        const SearchPatientModel s = SearchPatientModel::fromJson(
            parsed(R"({"patient_age":42,"gender":"Female","patientname":"Ann Lee","patient_lname":"Lee",)"
                   R"("patient_fname":"Ann","mrn":null,"patient_id":77})"));
        QCOMPARE(s.patient_id, QStringLiteral("77"));
        QCOMPARE(s.patient_age, QStringLiteral("42"));
        // The written keys follow a fixed order, not that of the input. The age is read but not
        // written, so it does not survive a round trip.
        QCOMPARE(
            dumped(s.toJson()),
            QStringLiteral(R"({"patient_id":"77","mrn":null,"patient_fname":"Ann","patient_lname":"Lee",)"
                           R"("patientname":"Ann Lee","gender":"Female"})"));
        QCOMPARE(SearchPatientModel::fromJson(parsed("{}")).patient_age, QStringLiteral("null"));
    }
};

// Runs without a GUI application object: nothing here opens a window. The include after it is
// needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestVisitRecords)
#include "tst_visit_records.moc"
