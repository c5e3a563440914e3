/*
 * Builds the canned JSON replies for a home screen's day: a visit list, its counts and its
 * notifications. Two fixed tables hold the visits, and rowJson turns each row into an object dated
 * relative to the current day, so the list stays fresh whenever the tests run. The counts and
 * notifications are fixed text, while the two count functions read the table sizes.
 */
#include "support/home_day.h"

#include "base/common/json_reader.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

namespace test_support {

namespace {

// One visit of the day as the server lists it.
struct Visit {
    // Must hold at least one character, since rowJson reads it from the second one on. The tables
    // fill these fields by position, so a swapped pair of strings still compiles.
    const char *id;
    const char *time; // "HH:mm"
    const char *first;
    const char *last;
    const char *kind;
    const char *status;
    const char *isRead = "0";
    const char *ehr = "0";
    const char *booktime = "1";
    const char *audioStatus = "1";
    const char *length = "00:05:00";
    const char *reason = "Follow-up";
};

// A working day in the states the list knows, and two visits from the day before.
const QList<Visit> todays{
    {"5001", "08:30", "Maria", "Lopez", "record", "1", "1", "0", "1", "1", "00:12:05", "Annual physical"},
    {"5002", "09:00", "Liam", "O'Connor", "record", "1", "0", "0", "1", "1", "00:07:41", "Persistent cough"},
    {"5003", "09:30", "Grace", "Kim", "record", "0", "0", "0", "1", "1", "00:04:10", "Headache"},
    {"5004", "10:00", "Noah", "Patel", "record", "3", "0", "0", "1", "1", "00:15:22", "Diabetes review"},
    {"5005", "10:30", "Emma", "Schultz", "record", "2", "0", "0", "1", "1", "00:02:13", "Back pain"},
    {"5006", "11:00", "Oliver", "Nguyen", "record", "4", "0", "0", "1", "1", "00:00:38", "Sports injury"},
    {"5007", "11:30", "Ava", "Johnson", "record", "5", "0", "0", "1", "1", "00:09:02",
     "Blood pressure check after the change of medication"},
    {"5008", "12:00", "Lucas", "Brown", "dictate", "3", "1", "0", "1", "1", "00:03:30", "Lab results"},
    {"5009", "13:00", "Mia", "Rossi", "dictate", "2", "0", "0", "1", "1", "00:01:05", "Medication refill"},
    {"5010", "13:30", "Ethan", "Walker", "upload", "0", "0", "0", "1", "1", "00:06:45", "Knee pain"},
    {"5011", "14:00", "Sofia", "Haddad", "record", "2", "0", "0", "1", "3", "00:00:00", "New patient intake"},
    {"5012", "14:30", "James", "Okafor", "record", "1", "1", "1", "1", "1", "00:10:10",
     "Chest pain follow-up"},
};
const QList<Visit> yesterdays{
    {"4991", "09:15", "Noah", "Patel", "record", "1", "1", "0", "1", "1", "00:11:11", "Diabetes review"},
    {"4992", "16:40", "Maria", "Lopez", "dictate", "3", "0", "0", "1", "1", "00:02:48", "Lab results"},
};

// The day comes from the caller and the time from the row, and both date forms are made from the
// same moment: a row at 13:30 gives a booktime_date ending in 13:30:00 and a start_time of 01:30
// PM.
Json rowJson(const Visit &v, const QDate &day) {
    const QTime time = QTime::fromString(QString::fromLatin1(v.time), QStringLiteral("HH:mm"));
    const QDateTime moment(day, time);
    // Copied to std::string so that the full name can be joined with + below; two char pointers
    // cannot be added.
    const std::string first = v.first, last = v.last;
    Json j = Json::object();
    j["bookingappointment_id"] = v.id;
    // Swaps the id's first digit for a 7, so 5001 gives 7001. The number follows the visit, not
    // the person: Maria Lopez is 7001 today and 7992 yesterday.
    j["patient_id"] = std::string("7") + (v.id + 1);
    j["booktime_date"] = moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    j["is_read"] = v.isRead;
    j["ehr_posted_status"] = v.ehr;
    j["booktime_status"] = v.booktime;
    j["appDate"] = day.toString(QStringLiteral("MM/dd/yyyy")).toStdString();
    j["start_time"] = moment.toString(QStringLiteral("hh:mm AP")).toStdString();
    j["patient_fname"] = first;
    j["patient_lname"] = last;
    j["patient_name"] = first + " " + last;
    j["mrn"] = std::string("MRN-1") + v.id;
    j["age"] = "46";
    j["DOB"] = "1979-04-12";
    j["gender"] = "Female";
    j["phone_code"] = "+1";
    j["mobile"] = "5550101";
    j["email"] = nullptr;
    j["appreason_name"] = v.reason;
    j["reason_forvisit"] = v.reason;
    j["audioType"] = v.kind;
    j["assembly_ai_content"] = nullptr;
    j["level4_edited_content"] = nullptr;
    j["audioFile"] = nullptr;
    j["audio_length"] = v.length;
    j["documentStatus"] = nullptr;
    // Same scheme with a 9: visit 5001 has audio 9001.
    j["audioId"] = std::string("9") + (v.id + 1);
    j["status"] = v.status;
    j["docFile"] = nullptr;
    j["docId"] = nullptr;
    j["file_name"] = nullptr;
    j["visit_cc"] = v.reason;
    j["MeetingID"] = nullptr;
    j["isASRDocumented"] = nullptr;
    j["isPlainTextDocumented"] = nullptr;
    j["audio_status"] = v.audioStatus;
    return j;
}

} // namespace

QByteArray homeDayVisits() {
    // Read once, so both tables are dated from the same day even if midnight passes during the
    // call.
    const QDate today = QDate::currentDate();
    Json data = Json::array();
    for (const Visit &v : todays)
        data.push_back(rowJson(v, today));
    for (const Visit &v : yesterdays)
        data.push_back(rowJson(v, today.addDays(-1)));
    Json body = Json::object();
    body["status"] = "success";
    body["data"] = data;
    return QByteArray::fromStdString(body.dump());
}

// Written by hand to agree with today's table alone, so a change there needs one here. Of its 12
// rows, 3 have status 2, matching paused_status; the other 9 split into 3 read and 6 unread. The
// one row with ehr 1 is also among the read ones.
const QByteArray homeDayCounts =
    R"({"status":"success","data":{"read_count":"3","unread_count":"6","ehr_posted_count":"1",)"
    R"("inactive_count":"0","paused_status":"3"}})";

// Here the ids are JSON numbers, whereas the visits carry theirs as strings, and the dates are
// fixed instead of following the current day.
const QByteArray homeDayNotifications =
    R"({"status":"success","data":[)"
    R"({"is_from":"support","sendername":"KLVR Support","receivername":"Dr. Avery Demo","id":61,)"
    R"("user_name":"Dr. Avery Demo","notifyTxt":"Support replied to ticket #41","posteddate":"03/02/26 09:05 AM"},)"
    R"({"is_from":"support","sendername":"KLVR Support","receivername":"Dr. Avery Demo","id":62,)"
    R"("user_name":"Dr. Avery Demo","notifyTxt":"Ticket #42 is pending review","posteddate":"03/03/26 01:10 PM"}]})";


// Equals the length of the data array from homeDayVisits, now 12 + 2 = 14.
int homeDayVisitCount() {
    return int(todays.size() + yesterdays.size());
}

int homeDayTodayCount() {
    return int(todays.size());
}

} // namespace test_support
