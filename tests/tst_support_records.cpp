/*
 * Checks how ticket, message, category, feedback, notification, chat history, plan, receipt and
 * contact records are read from JSON and written back. The reading tests start from a complete
 * row, change or remove a field, and compare whether the reader accepts the result. The writing
 * tests compare the dumped text, so key order and JSON types count as well as values. Slots ending
 * in _data fill a table, and QtTest runs the slot of the same name once for each row of it. The
 * slots share no state, because the fixture functions build a fresh row on each call.
 */
#include "base/account/plan_model.h"
#include "base/account/receipt.h"
#include "base/onboarding/contact_us_model.h"
#include "base/support/feedback_model.h"
#include "base/support/issue_category_model.h"
#include "base/support/notifications_model.h"
#include "base/support/scribe_data.h"
#include "base/support/support_model.h"
#include "base/support/ticket.h"
#include "base/support/ticket_message.h"
#include "support/record_reading.h"

#include <QtTest>

using namespace record_reading;

namespace {
// A ticket row that reads successfully, so a test that changes one field can blame the outcome on
// that field. The JSON types matter here: ticket_id, isread and isReply are numbers, and the
// attachment fields are null rather than absent.
Json ticketRow() {
    return Json::parse(R"({"ticket_id":101,"user_name":"Dr A","user_email":"a@example.com","isread":0,)"
                       R"("user_role":"provider","support_type":"Billing","priority_type":"High",)"
                       R"("issue_description":"Cannot print","attachment_file":null,"attachment_path":null,)"
                       R"("ticket_status":1,"ticket_statusname":"Open","posteddate":"03/02/26 09:05 PM",)"
                       R"("postedtime":"21:05","isReply":0})");
}

// The row is taken by value, so the change stays in the returned copy and calls can be nested. The
// C++ type of the value decides the JSON type: "0" becomes a text, 4 a number and nullptr a JSON
// null, which is a different case from a key removed by without.
Json with(Json row, const char *key, const Json &value) {
    row[key] = value;
    return row;
}

Json without(Json row, const char *key) {
    row.erase(key);
    return row;
}

Json historyRow() {
    return Json::parse(R"({"sender":"7","receiver":"5","message":"hi","is_read":0,"conversation_id":3,)"
                       R"("date":"2026-03-02T10:00:00Z"})");
}

// The date text carries no zone suffix, unlike the one in historyRow that ends in Z. This keeps
// the day headings expected in groupMessagesByDate the same in whichever time zone the tests run.
SupportModel messageAt(const QString &localIso, const QString &text) {
    Json row = historyRow();
    row["date"] = localIso.toStdString();
    row["message"] = text.toStdString();
    return SupportModel::fromJson(row);
}

Json receiptRow() {
    return Json::parse(
        R"({"id":1,"user_id":9,"selected_plan":"Pro","next_due_on":"2026-04-02",)"
        R"("dispNextDue":"04/02/2026","amount":"99.00","currency":"usd","status":"paid",)"
        R"("status_message":"ok","user_email":"a@example.com","payment_email":"b@example.com",)"
        R"("created_at":"2026-03-02T10:00:00Z","dispCreatDt":"03/02/2026",)"
        R"("payment_gateway_name":"stripe","invoice_pdf_url":"https://pay.example.com/i.pdf"})");
}
} // namespace

// QtTest finds the tests through the meta-object, so a private slot added here runs as a test
// without being registered anywhere.
class TestSupportRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The code column holds JSON source rather than a value, so the number 1 and the text "1" can
    // both be listed and reach the reader with their own types.
    void ticketStatus_data() {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QString>("status");
        QTest::newRow("1") << QByteArray("1") << "Pending";
        QTest::newRow("2") << QByteArray("2") << "Inprogress";
        QTest::newRow("3") << QByteArray("3") << "Closed";
        // A text is not matched against the numeric codes, so "1" ends up in the fallback Closed
        // and not in Pending.
        QTest::newRow("1 as text") << QByteArray("\"1\"") << "Closed";
        QTest::newRow("null") << QByteArray("null") << "Closed";
        // This parses as a floating-point number but still compares equal to 1, so the status is
        // Pending.
        QTest::newRow("1.0 is the number 1") << QByteArray("1.0") << "Pending";
    }
    void ticketStatus() {
        QFETCH(QByteArray, code);
        QFETCH(QString, status);
        QCOMPARE(Ticket::fromJson(with(ticketRow(), "ticket_status", json_reader::parse(code))).ticket_status,
                 status);
        // A missing key takes the same fallback as null. The check does not depend on the current
        // table row and simply repeats for each one.
        QCOMPARE(Ticket::fromJson(without(ticketRow(), "ticket_status")).ticket_status,
                 QStringLiteral("Closed"));
    }

    void ticketPostedDate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: unreadable
        // The two-digit year 26 has to land in 2026, and 09 PM becomes hour 21.
        QTest::newRow("evening") << "03/02/26 09:05 PM" << QDateTime(QDate(2026, 3, 2), QTime(21, 5));
        // The 12-hour clock is irregular at 12: 12:00 AM is hour 0, while 12:30 PM stays at hour
        // 12.
        QTest::newRow("midnight") << "12/31/26 12:00 AM" << QDateTime(QDate(2026, 12, 31), QTime(0, 0));
        QTest::newRow("noon") << "12/31/26 12:30 PM" << QDateTime(QDate(2026, 12, 31), QTime(12, 30));
        QTest::newRow("short fields, small marker")
            << "3/2/26 9:05 pm" << QDateTime(QDate(2026, 3, 2), QTime(21, 5));
        QTest::newRow("four-digit year")
            << "03/02/2026 09:05 AM" << QDateTime(QDate(2026, 3, 2), QTime(9, 5));
        QTest::newRow("ISO text") << "2026-03-02 21:05" << QDateTime();
        // The text fits the pattern, but February has no day 30, so the calendar check must refuse
        // it.
        QTest::newRow("no such day") << "02/30/26 01:00 AM" << QDateTime();
        // An hour of 13 is refused even with a PM marker, since the pattern uses a 12-hour clock.
        QTest::newRow("hour past 12") << "03/02/26 13:05 PM" << QDateTime();
        QTest::newRow("no marker") << "03/02/26 09:05" << QDateTime();
        QTest::newRow("trailing text") << "03/02/26 09:05 PM x" << QDateTime();
        // Years of two or four digits are accepted; 202 is neither, and it must not be taken as a
        // short form.
        QTest::newRow("three-digit year") << "03/02/202 09:05 PM" << QDateTime();
    }
    void ticketPostedDate() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const Json row = with(ticketRow(), "posteddate", text.toStdString());
        // An invalid expected value stands for a refusal, so one column covers both outcomes and
        // the field checks below run just for readable texts.
        QCOMPARE(reads([&] { Ticket::fromJson(row); }), expected.isValid());
        if (expected.isValid()) {
            const Ticket t = Ticket::fromJson(row);
            QCOMPARE(t.posteddate, expected);
            // QDateTime equality compares instants, so a UTC value for the same moment would pass
            // the line above. The time spec therefore needs a check of its own.
            QCOMPARE(t.posteddate.timeSpec(), Qt::LocalTime);
        }
    }

    void ticketReading_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        // Rows travel through the table as JSON bytes, a type QtTest columns take without
        // registration, and the test slot parses them again.
        const auto dump = [](const Json &j) { return QByteArray::fromStdString(j.dump()); };
        QTest::newRow("complete") << dump(ticketRow()) << true;
        QTest::newRow("no posteddate") << dump(without(ticketRow(), "posteddate")) << false;
        QTest::newRow("posteddate null") << dump(with(ticketRow(), "posteddate", nullptr)) << false;
        QTest::newRow("no user_email") << dump(without(ticketRow(), "user_email")) << false;
        QTest::newRow("isReply as text") << dump(with(ticketRow(), "isReply", "0")) << false;
        QTest::newRow("attachment a number") << dump(with(ticketRow(), "attachment_file", 4)) << false;
        // Absent and mistyped are separate cases. A ticket may lack ticket_id or support_type, but
        // a support_type that is present as a number makes the whole ticket unreadable.
        QTest::newRow("no ticket_id") << dump(without(ticketRow(), "ticket_id")) << true;
        QTest::newRow("no support_type") << dump(without(ticketRow(), "support_type")) << true;
        QTest::newRow("support_type a number") << dump(with(ticketRow(), "support_type", 2)) << false;
    }
    void ticketReading() {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        const Json row = json_reader::parse(json);
        QCOMPARE(reads([&] { Ticket::fromJson(row); }), readable);
    }

    // Writing does not mirror the input. The missing ticket_id comes out as the text "null", the
    // missing support_type as an empty text, isread 0 as the text "0" and ticket_status 1 as
    // "Pending", while isReply stays a number and the null attachments stay null.
    void ticketWriting() {
        Json row = without(without(ticketRow(), "support_type"), "ticket_id");
        const Ticket t = Ticket::fromJson(row);
        QCOMPARE(t.support_type, QString());
        const std::string expected =
            R"({"ticket_id":"null","user_name":"Dr A","user_email":"a@example.com","isread":"0",)"
            R"("user_role":"provider","support_type":"","priority_type":"High",)"
            R"("issue_description":"Cannot print","attachment_file":null,"attachment_path":null,)"
            R"("ticket_status":"Pending","ticket_statusname":"Open","posteddate":"03/02/26 09:05 PM",)"
            R"("postedtime":"21:05","isReply":0})";
        QCOMPARE(t.toJson().dump(), expected);
        // posteddate goes back in the server's pattern, so it reads again.
        QCOMPARE(Ticket::fromJson(t.toJson()).posteddate, t.posteddate);
    }

    void ticketMessage_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        // The variants below edit a copy of this text, because replace works in place. It changes
        // nothing when the search text is not found, so a search text must match the spelling here
        // exactly, or the case would test the complete row again.
        const QByteArray full =
            R"({"ticketid":"101","sendername":"brightdesk","message":"Fixed","file":"","status":1,)"
            R"("posteddate":"03/02/2026 09:05 PM"})";
        QTest::newRow("complete") << full << true;
        QTest::newRow("no file") << QByteArray(full).replace(R"("file":"",)", "") << false;
        QTest::newRow("status as text")
            << QByteArray(full).replace(R"("status":1)", R"("status":"1")") << false;
        QTest::newRow("ticketid a number")
            << QByteArray(full).replace(R"("ticketid":"101")", R"("ticketid":101)") << false;
    }
    void ticketMessage() {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        const Json row = json_reader::parse(json);
        QCOMPARE(reads([&] { TicketMessage::fromJson(row); }), readable);
        if (readable) {
            const TicketMessage m = TicketMessage::fromJson(row);
            QCOMPARE(m.sendername, QStringLiteral("brightdesk"));
            QCOMPARE(m.message, QStringLiteral("Fixed"));
            // The date stays the text that was sent, whereas Ticket turns its posteddate into a
            // QDateTime.
            QCOMPARE(m.posteddate, QStringLiteral("03/02/2026 09:05 PM"));
        }
    }

    void issueCategory_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("written"); // empty: unreadable
        // Issues arrive as objects but are written as plain texts, and the id of an issue is not
        // kept. The written form is not a valid input: a list of texts is refused in the "entry no
        // object" case below.
        QTest::newRow("two issues")
            << QByteArray(
                   R"({"category":"Billing","issues":[{"support_type":"Refund","id":1},{"support_type":"Invoice"}]})")
            << QByteArray(R"({"category":"Billing","issues":["Refund","Invoice"]})");
        QTest::newRow("no issues listed") << QByteArray(R"({"category":"Other","issues":[]})")
                                          << QByteArray(R"({"category":"Other","issues":[]})");
        QTest::newRow("issues missing") << QByteArray(R"({"category":"Other"})") << QByteArray();
        // One bad entry makes the whole category unreadable; the good entry before it is not
        // returned on its own.
        QTest::newRow("entry without support_type")
            << QByteArray(R"({"category":"B","issues":[{"support_type":"R"},{"id":2}]})") << QByteArray();
        QTest::newRow("entry no object") << QByteArray(R"({"category":"B","issues":["R"]})") << QByteArray();
        QTest::newRow("support_type a number")
            << QByteArray(R"({"category":"B","issues":[{"support_type":3}]})") << QByteArray();
        QTest::newRow("category missing") << QByteArray(R"({"issues":[]})") << QByteArray();
    }
    void issueCategory() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, written);
        const Json row = json_reader::parse(json);
        QCOMPARE(reads([&] { IssueCategoryModel::fromJson(row); }), !written.isEmpty());
        if (!written.isEmpty())
            QCOMPARE(QByteArray::fromStdString(IssueCategoryModel::fromJson(row).toJson().dump()), written);
    }

    // The numeric id 12 is turned into the text "12", and the output order is id, txt_content,
    // date although the input lists them the other way round. A numeric date gets no such
    // conversion and is refused.
    void feedback() {
        const FeedbackModel f =
            FeedbackModel::fromJson(Json::parse(R"({"date":"03/02/2026","txt_content":"Nice","id":12})"));
        QCOMPARE(f.id, QStringLiteral("12"));
        QCOMPARE(f.toJson().dump(), std::string(R"({"id":"12","txt_content":"Nice","date":"03/02/2026"})"));
        QVERIFY(
            !reads([] { FeedbackModel::fromJson(Json::parse(R"({"id":1,"txt_content":"x","date":5})")); }));
        // The values are given by position, so this also fixes the member order as id,
        // txt_content, date.
        const FeedbackModel built{QStringLiteral("3"), QStringLiteral("t"), QStringLiteral("d")};
        QCOMPARE(built.toJson().dump(), std::string(R"({"id":"3","txt_content":"t","date":"d"})"));
    }

    void notifications_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        const QByteArray full =
            R"({"posteddate":"03/02/2026","notifyTxt":"Reply on ticket 101","user_name":"Dr A",)"
            R"("id":55,"receivername":"Dr A","sendername":"brightdesk","is_from":"support"})";
        QTest::newRow("complete") << full << true;
        // Unlike the feedback id, which is converted to text, a notification id must be a number
        // and is written back as one.
        QTest::newRow("id as text") << QByteArray(full).replace(R"("id":55)", R"("id":"55")") << false;
        QTest::newRow("no notifyTxt")
            << QByteArray(full).replace(R"("notifyTxt":"Reply on ticket 101",)", "") << false;
    }
    void notifications() {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        const Json row = json_reader::parse(json);
        QCOMPARE(reads([&] { NotificationsModel::fromJson(row); }), readable);
        if (readable)
            QCOMPARE(
                NotificationsModel::fromJson(row).toJson().dump(),
                std::string(
                    R"({"is_from":"support","sendername":"brightdesk","receivername":"Dr A","id":55,)"
                    R"("user_name":"Dr A","notifyTxt":"Reply on ticket 101","posteddate":"03/02/2026"})"));
    }

    void supportHistory_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("sender"); // empty: unreadable
        const auto dump = [](const Json &j) { return QByteArray::fromStdString(j.dump()); };
        QTest::newRow("sender given") << dump(historyRow()) << "7";
        QTest::newRow("sender from sender_id")
            << dump(with(without(historyRow(), "sender"), "sender_id", "5")) << "5";
        // A null sender counts as missing, so sender_id is used instead of the row being refused.
        QTest::newRow("sender null, sender_id")
            << dump(with(with(historyRow(), "sender", nullptr), "sender_id", "5")) << "5";
        // The fallback to sender_id does not soften the type rule: a sender given as a number is
        // refused, and so is a numeric sender_id.
        QTest::newRow("sender a number") << dump(with(historyRow(), "sender", 7)) << "";
        QTest::newRow("sender_id a number")
            << dump(with(without(historyRow(), "sender"), "sender_id", 5)) << "";
        QTest::newRow("no sender at all") << dump(without(historyRow(), "sender")) << "";
        QTest::newRow("no receiver at all") << dump(without(historyRow(), "receiver")) << "";
        QTest::newRow("is_read as text") << dump(with(historyRow(), "is_read", "0")) << "";
        QTest::newRow("date not ISO") << dump(with(historyRow(), "date", "03/02/2026")) << "";
        QTest::newRow("date a number") << dump(with(historyRow(), "date", 20260302)) << "";
    }
    void supportHistory() {
        QFETCH(QByteArray, json);
        QFETCH(QString, sender);
        const Json row = json_reader::parse(json);
        // The expected sender doubles as the flag for readability, so no readable row in the table
        // may expect an empty one.
        QCOMPARE(reads([&] { SupportModel::fromJson(row); }), !sender.isEmpty());
        if (sender.isEmpty())
            return;
        const SupportModel m = SupportModel::fromJson(row);
        QCOMPARE(m.sender, sender);
        QCOMPARE(m.date.timeSpec(), Qt::LocalTime);
        // Comparing in UTC keeps the result independent of the machine. At UTC+2 the local value
        // is 12:00, which is still 10:00 UTC.
        QCOMPARE(m.date.toUTC(), QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
    }

    // A hostile history reply keeps its readable rows within the history's own bounds: the newest
    // messages only, none over the size a frame may carry, nothing nested, unknown keys unread.
    void hostileHistory_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("newest");
        QTest::addColumn<int>("leftOut");
        QTest::addColumn<int>("dropped");
        QTest::addColumn<bool>("listed");
        const QDateTime base(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
        // Row i is i seconds older than the base: the first row is the newest.
        const auto row = [&](int i, const std::string &message = {}) {
            Json r = historyRow();
            r["message"] = message.empty() ? std::to_string(i) : message;
            r["date"] = base.addSecs(-i).toString(Qt::ISODate).toStdString();
            return QByteArray::fromStdString(r.dump());
        };
        // Any extra text goes before the data key and has to end with its own comma to keep the
        // reply valid JSON.
        const auto reply = [](const QByteArrayList &rows, const QByteArray &extra = {}) {
            return "{\"status\":\"success\"," + extra + "\"data\":[" + rows.join(',') + "]}";
        };
        const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
        // Taken from the reader's own limit, so the counts in the "huge count" case follow if that
        // limit changes.
        const int n = int(support_model::maxHistoryMessages);

        QTest::newRow("readable") << reply({row(1), row(0)}) << 2 << "0" << 0 << 0 << true;
        // Nine rows go in. Five are not usable objects, one has a numeric message and one has an
        // object as its date, so seven are left out, and row(2) and row(1) remain with "1" as the
        // newest.
        QTest::newRow("wrong types")
            << reply(
                   {row(2), "5", "\"text\"", "null", "[1,2]", "{}",
                    R"({"sender":"7","receiver":"5","message":7,"is_read":0,"conversation_id":3,"date":"2026-03-02"})",
                    R"({"sender":"7","receiver":"5","message":"m","is_read":0,"conversation_id":3,"date":{"d":1}})",
                    row(1)})
            << 2 << "1" << 7 << 0 << true;
        QByteArray deepRow = row(0);
        // The quoted "0" occurs just once in the row, as its message, since is_read holds an
        // unquoted 0. The message thus becomes 200000 nested arrays.
        deepRow.replace("\"0\"", nested(200000));
        QByteArray deepObjects = row(0);
        deepObjects.replace("\"is_read\":0", "\"is_read\":" + QByteArray("{\"a\":").repeated(100000) + "1" +
                                                 QByteArray(100000, '}'));
        QTest::newRow("deep nesting in rows")
            << reply({deepRow, row(1), deepObjects}) << 1 << "1" << 2 << 0 << true;
        // The nesting sits under a key outside data, so it must neither cost the row nor show up
        // in the envelope.
        QTest::newRow("deep nesting beside the rows")
            << reply({row(0)}, "\"extra\":" + nested(200000) + ",") << 1 << "0" << 0 << 0 << true;
        QByteArray unknownKeys;
        for (int i = 0; i < 50000; ++i)
            unknownKeys += "\"k" + QByteArray::number(i) + "\":[],";
        // Position 1 is just after the opening brace, and each generated key ends with a comma, so
        // the row's own first key follows correctly.
        const QByteArray manyKeys = row(0).insert(1, unknownKeys);
        QTest::newRow("many unknown keys") << reply({manyKeys}) << 1 << "0" << 0 << 0 << true;
        const auto sized = [](qsizetype bytes) { return std::string(size_t(bytes), 'x'); };
        // The limit is inclusive. The newer message is one byte too long and is left out, while
        // the older one, at exactly the limit, is kept and becomes the newest.
        QTest::newRow("message over the cap")
            << reply({row(0, sized(support_model::maxMessageBytes + 1)),
                      row(1, sized(support_model::maxMessageBytes))})
            << 1 << QString::fromStdString(sized(support_model::maxMessageBytes)) << 1 << 0 << true;
        QByteArrayList many;
        for (int i = 0; i < 3 * n; ++i)
            many.append(row(i));
        // These rows are all readable, so leftOut stays 0 and the surplus shows in dropped: of 3n
        // rows the n newest are kept and 2n are dropped.
        QTest::newRow("huge count") << reply(many) << n << "0" << 0 << 2 * n << true;
        // An object under data is not taken as a list even though its value is a good row, so
        // listed is false and the envelope has no data key.
        QTest::newRow("rows not a list")
            << QByteArray("{\"status\":\"success\",\"data\":{\"0\":" + row(0) + "}}") << 0 << "" << 0 << 0
            << false;
    }
    void hostileHistory() {
        QFETCH(QByteArray, body);
        QFETCH(int, kept);
        QFETCH(QString, newest);
        QFETCH(int, leftOut);
        QFETCH(int, dropped);
        QFETCH(bool, listed);
        const support_model::History history = support_model::readHistory(body);
        QCOMPARE(history.messages.size(), kept);
        QCOMPARE(history.leftOut.size(), leftOut);
        QCOMPARE(history.dropped, dropped);
        QCOMPARE(history.listed, listed);
        QCOMPARE(history.envelope.value("status", std::string()), std::string("success"));
        // The reply keeps nothing of its rows or of what it nested.
        QCOMPARE(history.envelope.dump(),
                 std::string(listed ? R"({"status":"success","data":[]})" : R"({"status":"success"})"));
        // The checks below need at least one message, as last() must not be called on an empty
        // list.
        if (kept == 0)
            return;
        // Oldest first, the newest last: the newest of the reply, whatever its order.
        QCOMPARE(history.messages.last().message, newest);
        // Neighbours may share a date, so the order checked is non-decreasing.
        for (qsizetype i = 1; i < history.messages.size(); ++i)
            QVERIFY(history.messages.at(i - 1).date <= history.messages.at(i).date);
    }

    // A pushed message names its parties sender_id and receiver_id and has neither is_read nor
    // conversation_id, which come out as 1 and 0. It is written with the history keys sender and
    // receiver.
    void supportStream() {
        const SupportModel m = SupportModel::fromStreamJson(Json::parse(
            R"({"sender_id":"7","receiver_id":"5","message":"hello","date":"2026-03-02T10:00:00"})"));
        QCOMPARE(m.is_read, 1);
        QCOMPARE(m.conversation_id, 0);
        QCOMPARE(m.sender, QStringLiteral("7"));
        QCOMPARE(m.receiver, QStringLiteral("5"));
        QCOMPARE(
            m.toJson().dump(),
            std::string(R"({"sender":"7","receiver":"5","message":"hello","is_read":1,"conversation_id":0,)"
                        R"("date":"2026-03-02T10:00:00.000"})"));
        // The written form goes through fromJson, not fromStreamJson, so a streamed message can
        // later be read like one from the history.
        QCOMPARE(SupportModel::fromJson(m.toJson()).toJson(), m.toJson());
        for (const char *key : {"sender_id", "receiver_id", "message", "date"}) {
            // Parsed anew on each turn so that exactly one key is missing; the failure message
            // then names that key.
            Json pushed =
                Json::parse(R"({"sender_id":"7","receiver_id":"5","message":"hello","date":"2026-03-02"})");
            pushed.erase(key);
            QVERIFY2(!reads([&] { SupportModel::fromStreamJson(pushed); }), key);
        }
        QVERIFY(!reads([] {
            SupportModel::fromStreamJson(
                Json::parse(R"({"sender_id":"7","receiver_id":"5","message":"m","date":"x"})"));
        }));
    }

    void groupMessagesByDate() {
        // The messages are deliberately out of order. Grouping has to sort them by date first,
        // which puts the March 1 group ahead and "early" before "late" within March 2.
        QList<SupportModel> messages{messageAt("2026-03-02T10:00:00", "late"),
                                     messageAt("2026-03-01T09:00:00", "first"),
                                     messageAt("2026-03-02T08:00:00", "early")};
        const support_model::GroupedMessages groups = support_model::groupMessagesByDate(messages);
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0].first, QStringLiteral("Mar 01, 2026"));
        QCOMPARE(groups[0].second.size(), 1);
        QCOMPARE(groups[0].second[0].message, QStringLiteral("first"));
        QCOMPARE(groups[1].first, QStringLiteral("Mar 02, 2026"));
        QCOMPARE(groups[1].second.size(), 2);
        QCOMPARE(groups[1].second[0].message, QStringLiteral("early"));
        QCOMPARE(groups[1].second[1].message, QStringLiteral("late"));
        // The caller's list is sorted too.
        QCOMPARE(messages[0].message, QStringLiteral("first"));
        QCOMPARE(messages[2].message, QStringLiteral("late"));

        // A named list is needed because the function changes the list it is given. An empty one
        // yields no groups at all.
        QList<SupportModel> none;
        QVERIFY(support_model::groupMessagesByDate(none).isEmpty());
    }

    void scribeData() {
        // No name is among the values given, so the member keeps its default.
        const ScribeData unnamed{42, std::nullopt};
        QCOMPARE(unnamed.name, QStringLiteral("Scribe"));
        QVERIFY(!unnamed.profileUrl);
    }

    void plan_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("written"); // empty: unreadable
        // Absent fields are written in two ways: id fields such as acc_id become the text "null",
        // while others such as acc_name become a JSON null. The numeric ids 3 and 1 turn into
        // texts.
        QTest::newRow("ids as texts, the rest null")
            << QByteArray(R"({"id":3,"group_id":1,"plan_id":"p1","plan_name":"Pro","price":"99"})")
            << QByteArray(
                   R"({"id":"3","group_id":"1","acc_id":"null","acc_name":null,"partner_id":null,)"
                   R"("plan_id":"p1","plan_name":"Pro","service_typeid":"null","service_typename":null,)"
                   R"("pricing_typeid":"null","pricing_typename":null,"price":"99","minbill":null,)"
                   R"("group_minbill":null,"trail_duration":null,"trail_price":null,"currency_code":null,)"
                   R"("promotion":null,"trail_sdate":null,"trail_edate":null,"payment_start_date":null,)"
                   R"("payment_end_date":null,"payment_status":null})");
        // Number-to-text conversion is limited to the id fields, so a numeric price makes the plan
        // unreadable.
        QTest::newRow("price a number") << QByteArray(R"({"id":3,"price":99})") << QByteArray();
    }
    void plan() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, written);
        const Json row = json_reader::parse(json);
        QCOMPARE(reads([&] { PlanModel::fromJson(row); }), !written.isEmpty());
        if (written.isEmpty())
            return;
        const Json out = PlanModel::fromJson(row).toJson();
        QCOMPARE(QByteArray::fromStdString(out.dump()), written);
        // Reading the output again must change nothing: the text "null" stays that text, and a
        // JSON null stays null.
        QCOMPARE(PlanModel::fromJson(out).toJson(), out);
    }

    void receipt_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        const auto dump = [](const Json &j) { return QByteArray::fromStdString(j.dump()); };
        QTest::newRow("complete") << dump(receiptRow()) << true;
        // The due dates are optional, whether absent or null, but the invoice URL is required. The
        // id must be a number here, unlike in a plan.
        QTest::newRow("no next_due_on") << dump(without(receiptRow(), "next_due_on")) << true;
        QTest::newRow("dispNextDue null") << dump(with(receiptRow(), "dispNextDue", nullptr)) << true;
        QTest::newRow("id as text") << dump(with(receiptRow(), "id", "1")) << false;
        // The same text is fine in dispCreatDt, which is for display, but created_at has to be an
        // ISO date.
        QTest::newRow("created_at not a date")
            << dump(with(receiptRow(), "created_at", "03/02/2026")) << false;
        QTest::newRow("no invoice") << dump(without(receiptRow(), "invoice_pdf_url")) << false;
    }
    void receipt() {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        const Json row = json_reader::parse(json);
        QCOMPARE(reads([&] { Receipt::fromJson(row); }), readable);
    }

    void receiptWriting() {
        const Receipt r = Receipt::fromJson(without(receiptRow(), "next_due_on"));
        QCOMPARE(r.next_due_on, QString());
        // Assigning to keys that already exist keeps their place in the row, so the dumps can be
        // compared as text. A missing next_due_on is written as an empty text, and created_at
        // gains milliseconds.
        Json expected = receiptRow();
        expected["next_due_on"] = "";
        expected["created_at"] = "2026-03-02T10:00:00.000Z";
        QCOMPARE(r.toJson().dump(), expected.dump());
    }

    void contactUs() {
        // The six values are given by position and written in the same order. Counts and ids such
        // as "5" and "12" stay texts.
        const ContactUsModel c{"5", "Group", "5551234", "+1", "Cardiology", "12"};
        QCOMPARE(c.toJson().dump(),
                 std::string(
                     R"({"numProviders":"5","groupName":"Group","phoneNumber":"5551234","countryCode":"+1",)"
                     R"("specialityText":"Cardiology","specialityId":"12"})"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSupportRecords)
#include "tst_support_records.moc"
