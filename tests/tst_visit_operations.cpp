/*
 * Runs the visit operations of ApiServices against scripted replies and feeds raw bytes to
 * visit_list_reader. Small coroutines make one call and boil its outcome down to a short string; a
 * table finds them by name, so that data rows can pick an operation as text. An operation test
 * queues its reply first, runs the call, then looks at the recorded request, the result string,
 * the messages on screen or the local visit cache. The reader tests need no server: they push
 * bytes in pieces into a ByteFeed, or hand them over whole, and compare rows, flags and counters.
 * One fixture serves the whole class, with beginOperation and dropContext around every test row.
 */
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "services/visits/visit_list_reader.h"
#include "support/service_fixture.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <map>

using namespace test_support;
using namespace test_support::operation_tables;

namespace {

// Late in the evening on purpose: the requests must carry the date alone, 2024-03-05. In a time
// zone behind UTC a detour through UTC would turn 23:30 into the next day and fail the request
// rows.
const QDateTime day(QDate(2024, 3, 5), QTime(23, 30));

// The count in front tells an empty list from one whose row has no name: the first gives "0:", the
// second "1:-". Two rows give for example "2:Ann|Bob", so one string checks number, order and
// names.
QString names(const QList<AppointmentDetails> &rows) {
    QStringList out;
    for (const AppointmentDetails &row : rows)
        out << row.patient_name.value_or(QStringLiteral("-"));
    return QString::number(rows.size()) + QLatin1Char(':') + out.join(QLatin1Char('|'));
}

// The records of a list read, by their place among its kept rows, for the next read beside it.
visit_list_reader::RecordAt recordsOf(const visit_list_reader::Read &read) {
    // The function holds a reference to the read, not a copy, so the read must be a named variable
    // that outlives every use of the function; a temporary would leave it dangling.
    return [&read](qsizetype at) -> const AppointmentDetails & { return read.rows.at(at); };
}

// The five numbers stand in a fixed order that the expected strings of the judgement rows rely on,
// as in "7,8,9,10,11"; a changed order here needs those rows changed too.
QString counts(const CountList &c) {
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(c.read_count)
        .arg(c.unread_count)
        .arg(c.ehr_posted_count)
        .arg(c.inactive_count)
        .arg(c.paused_status);
}

// PatientId, PatientTempId, AppointmentId and AppointmentTypeId stay unset on purpose. The
// createDirectAppointment row of requestForms expects them to go out as empty strings, so a field
// filled in here has to be changed there as well.
DirectAppointment sampleVisit() {
    DirectAppointment v;
    v.PatientName = QStringLiteral("Ann Lee");
    v.ApptReason = QStringLiteral("cough");
    v.ApptTemplateTxt = QStringLiteral("SOAP");
    v.ApptTemplateId = QStringLiteral("4");
    v.ApptDate = QStringLiteral("2024-03-05");
    v.ApptTime = QStringLiteral("09:30");
    v.AppointmentType = QStringLiteral("New Patient");
    v.age = QStringLiteral("42");
    v.genderTxt = QStringLiteral("Female");
    return v;
}

// ---- the operations as the tables call them

QCoro::Task<QString> appointmentsUnread(ApiServices *api) {
    co_return names(shown(co_await api->getAppointments(VisitFilter::Unread, day)));
}
// Pairs another filter with no day, so that this and the operation above cover selDate both as a
// date and as null.
QCoro::Task<QString> appointmentsAllWithoutDay(ApiServices *api) {
    co_return names(shown(co_await api->getAppointments(VisitFilter::All, std::nullopt)));
}
QCoro::Task<QString> dropDownCounts(ApiServices *api) {
    // The session starts from known counts because the outcome is read back from it and not from
    // the call's result. An accepted reply shows its own numbers, while a refused or broken one
    // must leave "1,2,3,4,5".
    session().countList = CountList{1, 2, 3, 4, 5};
    outcome_messages::show(operation_tables::session(), co_await api->dropDownCounts(day));
    co_return counts(session().countList);
}
QCoro::Task<QString> dropDownCountsWithoutDay(ApiServices *api) {
    // The result is an empty string because only requestForms runs this operation, and that test
    // looks at the request alone.
    outcome_messages::show(operation_tables::session(), co_await api->dropDownCounts(std::nullopt));
    co_return QString();
}
QCoro::Task<QString> markRead(ApiServices *api) {
    // No action is given, so this also fixes the default: the request must say action_type "read".
    co_return shownFlag(co_await api->changeAsReadNotes(QStringLiteral("901")));
}
QCoro::Task<QString> restore(ApiServices *api) {
    // The second argument goes out as action_type; the rest of the request is the same as for
    // marking as read.
    co_return shownFlag(co_await api->changeAsReadNotes(QStringLiteral("901"), QStringLiteral("restore")));
}
QCoro::Task<QString> postInEhr(ApiServices *api) {
    co_return shownFlag(co_await api->postAndUnpostInEHR(QStringLiteral("901")));
}
QCoro::Task<QString> deleteNote(ApiServices *api) {
    // The id must stay the one that deleteDropsTheVisitFromTheCache stores twice, since that test
    // runs this same coroutine and counts on its rows being the ones removed.
    co_return shownFlag(co_await api->deleteSOUPNotes(QStringLiteral("901")));
}
QCoro::Task<QString> addUnknown(ApiServices *api) {
    // As the visit save's caller does: the messages are shown as the answer comes, and a failed
    // exchange creates nothing.
    const ApiResult<PatientData> created = co_await api->addUnknownPerson(QStringLiteral("Dictate"));
    // Showing comes before the check for failure, so whatever messages a failed exchange carries
    // would reach the screen and be caught by the judgement rows.
    outcome_messages::show(operation_tables::session(), created);
    if (created.failed())
        co_return QStringLiteral("failed");
    // A reference into created, which lives in the coroutine until it returns. An exchange that
    // failed has already given "failed"; an empty value here means the server answered but no
    // visit came of it, which gives "none".
    const std::optional<PatientData> &data = created.value;
    co_return data
        ? data->appointment_id + QLatin1Char('/') + data->patient_id + QLatin1Char('/') + data->audioId
        : QStringLiteral("none");
}
QCoro::Task<QString> directVisit(ApiServices *api) {
    co_return shownFlag(co_await api->createDirectAppointment(sampleVisit()));
}
QCoro::Task<QString> patientSearch(ApiServices *api) {
    // Kept as a whole result, since a failed search and an empty one must be told apart: HTTP 500
    // gives "failed", while a refusal gives "0:".
    const ApiResult<QList<SearchPatientModel>> found = co_await api->getPatientList(QStringLiteral("ann"));
    // A search that could not be made leaves the suggestions as they were: not an empty list.
    if (found.failed())
        co_return QStringLiteral("failed");
    const QList<SearchPatientModel> rows = shown(found);
    QStringList out;
    for (const SearchPatientModel &row : rows)
        out << row.patientname.value_or(QStringLiteral("-"));
    co_return QString::number(rows.size()) + QLatin1Char(':') + out.join(QLatin1Char('|'));
}
QCoro::Task<QString> patientTypes(ApiServices *api) {
    // The third argument is the list to fall back on when no types could be read. It must not
    // replace an empty list the server really sent: that stays "0:", while a refusal gives "1:New
    // Patient".
    const QStringList types = outcome_messages::shown(
        operation_tables::session(), co_await api->getPatientTypes(), ApiServices::defaultPatientTypes());
    co_return QString::number(types.size()) + QLatin1Char(':') + types.join(QLatin1Char('|'));
}

// The keys are the texts in the first column of requestForms and judgements, so a renamed key must
// be renamed in the data rows too. A lookup with at() throws on an unknown name instead of adding
// an entry. The table is built on the first call and lives to the end of the program.
const std::map<QString, Describe> &operations() {
    static const std::map<QString, Describe> table{
        {QStringLiteral("getAppointments"), appointmentsUnread},
        {QStringLiteral("getAppointments without day"), appointmentsAllWithoutDay},
        {QStringLiteral("dropDownCounts"), dropDownCounts},
        {QStringLiteral("dropDownCounts without day"), dropDownCountsWithoutDay},
        {QStringLiteral("changeAsReadNotes"), markRead},
        {QStringLiteral("changeAsReadNotes restore"), restore},
        {QStringLiteral("postAndUnpostInEHR"), postInEhr},
        {QStringLiteral("deleteSOUPNotes"), deleteNote},
        {QStringLiteral("addUnknownPerson"), addUnknown},
        {QStringLiteral("createDirectAppointment"), directVisit},
        {QStringLiteral("getPatientList"), patientSearch},
        {QStringLiteral("getPatientTypes"), patientTypes},
    };
    return table;
}

// The texts go into the JSON as they are, without escaping. That lets an entity such as &#039;
// reach the code under test untouched, but a quote or backslash in either argument would break the
// body.
QByteArray visitRow(const char *id, const char *name) {
    return QByteArray(R"({"bookingappointment_id":")") + id + R"(","patient_name":")" + name + R"("})";
}

// The id is repeated in the name, so that two rows stored under one id are equal in both fields.
AppointmentDetails cachedVisit(const char *id) {
    AppointmentDetails row;
    row.bookingappointment_id = QString::fromLatin1(id);
    row.patient_name = QStringLiteral("Cached ") + QString::fromLatin1(id);
    return row;
}

// Reads the cache back in its order and with duplicates kept, so a delete that removed only the
// first of two equal ids would show.
QStringList cachedIds() {
    QStringList out;
    for (const AppointmentDetails &row : get_it_bindings::getIt().get<HiveServices>().getLocalAppointments())
        out << row.bookingappointment_id;
    return out;
}

} // namespace

// The fixture exists only between initTestCase and cleanupTestCase, so server() may be used only
// from the tests and their init and cleanup. Its store is shared from test to test; the cache
// tests therefore store their own rows before they act.
class TestVisitOperations : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> fx;

    FakeServer &server() { return fx->api; }

private Q_SLOTS:
    void initTestCase() {
        // The fixture's store holds the local visit cache.
        fx = std::make_unique<ServiceFixture>();
    }
    void cleanupTestCase() { fx.reset(); }
    // Qt Test calls this before every data row, not just once for each test function. The tests
    // that expect exactly one recorded request rely on that fresh start.
    void init() { fx->beginOperation(); }
    // Qt Test calls this after a failed row too, so a row that stops early does not skip it.
    void cleanup() { fx->dropContext(); }

    // ---- what goes out

    void requestForms_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("action");
        // Names the form of headers that verifyRequestForm is to expect: "visit-list" for
        // getAppointments, "joined" for the other operations.
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QString>("body"); // empty: no body and no content type

        const QByteArray post = "POST";
        QTest::newRow("getAppointments")
            << "getAppointments" << post << QByteArray("getAppointmentList") << "visit-list"
            << R"({"selDate":"2024-03-05","un_read":1})";
        // A missing day is sent as null under its key; the key is not left out. The same holds for
        // the counts below.
        QTest::newRow("getAppointments without day")
            << "getAppointments without day" << post << QByteArray("getAppointmentList") << "visit-list"
            << R"({"selDate":null,"all":1})";
        QTest::newRow("dropDownCounts")
            << "dropDownCounts" << post << QByteArray("get_dropdown_counts_2") << "joined"
            << R"({"selDate":"2024-03-05"})";
        QTest::newRow("dropDownCounts without day")
            << "dropDownCounts without day" << post << QByteArray("get_dropdown_counts_2") << "joined"
            << R"({"selDate":null})";
        // Marking as read, restoring and posting share one server action and differ only in
        // action_type, so a mix-up between them would show in the body alone.
        QTest::newRow("changeAsReadNotes")
            << "changeAsReadNotes" << post << QByteArray("is_read_verification") << "joined"
            << R"({"is_read_bookingappointment_id":"901","action_type":"read"})";
        QTest::newRow("changeAsReadNotes restore")
            << "changeAsReadNotes restore" << post << QByteArray("is_read_verification") << "joined"
            << R"({"is_read_bookingappointment_id":"901","action_type":"restore"})";
        QTest::newRow("postAndUnpostInEHR")
            << "postAndUnpostInEHR" << post << QByteArray("is_read_verification") << "joined"
            << R"({"is_read_bookingappointment_id":"901","action_type":"post_hr"})";
        QTest::newRow("deleteSOUPNotes")
            << "deleteSOUPNotes" << post << QByteArray("deleteSoapNote") << "joined"
            << R"({"AppointmentId":"901"})";
        // The time of day changes from run to run, so usrSysTime is given by its form and not by a
        // fixed value.
        QTest::newRow("addUnknownPerson")
            << "addUnknownPerson" << post << QByteArray("addUnknownAppAudioContent") << "joined"
            << R"({"txtAudioType":"Dictate","usrSysTime":"<HH:mm>"})";
        // Fields the visit does not set must still be present, as empty strings.
        QTest::newRow("createDirectAppointment")
            << "createDirectAppointment" << post << QByteArray("addDirectVisitMobile") << "joined"
            << R"({"PatientId":"","PatientName":"Ann Lee","PatientTempId":"","AppointmentId":"",)"
               R"("ApptReason":"cough","ApptTemplateTxt":"SOAP","ApptTemplateId":"4","ApptDate":"2024-03-05",)"
               R"("ApptTime":"09:30","AppointmentType":"New Patient","AppointmentTypeId":"","age":"42",)"
               R"("genderTxt":"Female"})";
        QTest::newRow("getPatientList")
            << "getPatientList" << post << QByteArray("getPatientList") << "joined"
            << R"({"txtSearch":"ann"})";
        // The only GET of the table: the null string stands for a request without a body.
        QTest::newRow("getPatientTypes")
            << "getPatientTypes" << QByteArray("GET") << QByteArray("getAppType") << "joined" << QString();
    }
    void requestForms() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, action);
        QFETCH(QString, headers);
        QFETCH(QString, body);
        // Queued before the call so that an answer is waiting when the request goes out. An empty
        // successful list is enough for every operation, because the result is not looked at here.
        server().enqueue(ScriptedReply::json(R"({"status":"success","data":[]})"));
        describeNow(operations().at(operation));
        // Catches a repeated or extra request, and returns before lastRequest() is read when
        // nothing was sent.
        QCOMPARE(server().requests().size(), 1);
        const RecordedRequest &request = server().lastRequest();
        verifyRequestForm(request, method, apiPath, query(action.constData(), "DictavoNotes"), headers);
        // A failed check inside verifyRequestForm returns only from that helper, not from this
        // test. Without this line the body would be compared as well and a second failure reported
        // for one cause.
        if (QTest::currentTestFailed())
            return;
        verifyJsonBody(request, body);
    }

    // Covers every row's filter by its own key, where the table of operations only has Unread and
    // All. Note that PostedInEhr goes out as ehr_status.
    void filterChoosesTheKey_data() {
        QTest::addColumn<VisitFilter>("filter");
        QTest::addColumn<QString>("key");
        QTest::newRow("unread") << VisitFilter::Unread << "un_read";
        QTest::newRow("read") << VisitFilter::Read << "read";
        QTest::newRow("deleted") << VisitFilter::Deleted << "deleted";
        QTest::newRow("paused") << VisitFilter::Paused << "paused";
        QTest::newRow("posted") << VisitFilter::PostedInEhr << "ehr_status";
        QTest::newRow("all") << VisitFilter::All << "all";
    }
    void filterChoosesTheKey() {
        QFETCH(VisitFilter, filter);
        QFETCH(QString, key);
        server().enqueue(ScriptedReply::json(R"({"status":"success","data":[]})"));
        // Calls the client directly, as the named operations have a fixed filter. The result is
        // dropped; only the request matters.
        QCoro::waitFor(client().getAppointments(filter, std::nullopt));
        QCOMPARE(server().requests().size(), 1);
        const Json body = Json::parse(server().lastRequest().body.toStdString());
        // Exactly two keys: selDate, null here, and the one key of the chosen filter. A second
        // filter key sent along would fail.
        QCOMPARE(body.size(), std::size_t(2));
        // Takes the second key in the order sent, so selDate has to be written first. This works
        // only while Json keeps the order of insertion: sorted by name, "all" would come before
        // "selDate" and the wrong key would be compared.
        QCOMPARE(QString::fromStdString(std::next(body.begin()).key()), key);
        QCOMPARE(std::next(body.begin()).value(), Json(1));
    }

    // ---- how replies are judged

    void judgements_data() {
        // A row gives the operation, HTTP status, content type and body, then what must come of
        // it: the result string, the snack text and the texts of the top banner. The argument
        // decides which message columns there are and must be the one judgements() passes to
        // judge().
        addJudgementColumns(Messages::SnackAndBanners);

        const QStringList none;
        const QByteArray refusedWithMessage = R"({"status":"error","message":"Not allowed"})";
        const QByteArray refusedBare = R"({"status":"error"})";
        const QByteArray page = "<html><body>maintenance</body></html>";
        // Carries a message on purpose: the HTTP 500 rows expect neither snack nor banner, so they
        // prove that "Internal" is not passed on to the user.
        const QByteArray serverError = R"({"status":"error","message":"Internal"})";

        // The visit list never shows a message of its own.
        QTest::newRow("list: rows, apostrophes repaired")
            << "getAppointments" << 200 << json
            << QByteArray(R"({"status":"success","data":[)") + visitRow("1", "Ann O&#039;Neil") + "," +
                   visitRow("2", "Bo") + "]}"
            << "2:Ann O'Neil|Bo" << nothing << none;
        // The number 5 cannot be read as a name. The good row before it is dropped too, so the
        // list is taken whole or not at all: "0:" and not "1:Ann".
        QTest::newRow("list: one unreadable row empties it")
            << "getAppointments" << 200 << json
            << QByteArray(R"({"status":"success","data":[)") + visitRow("1", "Ann") +
                   R"(,{"patient_name":5}]})"
            << "0:" << nothing << none;
        QTest::newRow("list: refused")
            << "getAppointments" << 200 << json << refusedWithMessage << "0:" << nothing << none;
        QTest::newRow("list: data not a list")
            << "getAppointments" << 200 << json << QByteArray(R"({"status":"success","data":{}})")
            << "0:" << nothing << none;
        QTest::newRow("list: HTML") << "getAppointments" << 200 << html << page << "0:" << nothing << none;
        QTest::newRow("list: HTTP 500")
            << "getAppointments" << 500 << json << serverError << "0:" << nothing << none;

        // Counts may come as text or as numbers, even mixed in one reply: "7" and 8 are both read.
        QTest::newRow("counts: replaced")
            << "dropDownCounts" << 200 << json
            << QByteArray(R"({"status":"success","data":{"read_count":"7","unread_count":8,)"
                          R"("ehr_posted_count":"9","inactive_count":10,"paused_status":"11"}})")
            << "7,8,9,10,11" << nothing << none;
        // This refusal is shown as a snack, unlike the refusals of the read and delete operations,
        // which go to the top banner.
        QTest::newRow("counts: refused with message")
            << "dropDownCounts" << 200 << json << refusedWithMessage << "1,2,3,4,5"
            << "Not allowed" << none;
        QTest::newRow("counts: refused without message")
            << "dropDownCounts" << 200 << json << refusedBare << "1,2,3,4,5" << nothing << none;
        // The two counts that did arrive are not taken over either. The result is "1,2,3,4,5" and
        // not "7,8,3,4,5", so the session never holds a mix of old and new counts.
        QTest::newRow("counts: a count missing keeps the old")
            << "dropDownCounts" << 200 << json
            << QByteArray(R"({"status":"success","data":{"read_count":"7","unread_count":8}})") << "1,2,3,4,5"
            << nothing << none;
        QTest::newRow("counts: HTTP 500")
            << "dropDownCounts" << 500 << json << serverError << "1,2,3,4,5" << nothing << none;

        QTest::newRow("read: accepted")
            << "changeAsReadNotes" << 200 << json << QByteArray(R"({"status":"success","message":"Marked"})")
            << "true" << nothing << none;
        QTest::newRow("read: refused shows the top banner")
            << "changeAsReadNotes" << 200 << json << refusedWithMessage << "false" << nothing
            << QStringList{QStringLiteral("Not allowed")};
        QTest::newRow("read: refused without message")
            << "changeAsReadNotes" << 200 << json << refusedBare << "false" << nothing << none;
        // A message that is a number counts as no message: the refusal stands, but nothing is
        // shown.
        QTest::newRow("read: message not text")
            << "changeAsReadNotes" << 200 << json << QByteArray(R"({"status":"error","message":3})")
            << "false" << nothing << none;
        QTest::newRow("read: HTML") << "changeAsReadNotes" << 200 << html << page << "false" << nothing
                                    << none;
        QTest::newRow("read: HTTP 500")
            << "changeAsReadNotes" << 500 << json << serverError << "false" << nothing << none;
        QTest::newRow("restore: refused") << "changeAsReadNotes restore" << 200 << json << refusedWithMessage
                                          << "false" << nothing << QStringList{QStringLiteral("Not allowed")};

        QTest::newRow("ehr: HTTP 200") << "postAndUnpostInEHR" << 200 << json
                                       << QByteArray(R"({"status":"success"})") << "true" << nothing << none;
        // Posting is judged more loosely than reading or deleting: with HTTP 200 an empty object
        // is enough for success.
        QTest::newRow("ehr: HTTP 200 without status")
            << "postAndUnpostInEHR" << 200 << json << QByteArray("{}") << "true" << nothing << none;
        // A refusal is recognised when the error status comes with a message; it gives "false" but
        // shows nothing. The bare error below, without a message, gives "true" on the same HTTP
        // status.
        QTest::newRow("ehr: a failed status is refused")
            << "postAndUnpostInEHR" << 200 << json << refusedWithMessage << "false" << nothing << none;
        QTest::newRow("ehr: HTTP 201")
            << "postAndUnpostInEHR" << 201 << json << refusedWithMessage << "false" << nothing << none;
        // Answered with any body: a page says nothing either way, and the list shows the switch.
        QTest::newRow("ehr: HTML") << "postAndUnpostInEHR" << 200 << html << page << "true" << nothing
                                   << none;
        QTest::newRow("ehr: an error without message")
            << "postAndUnpostInEHR" << 200 << json << refusedBare << "true" << nothing << none;
        QTest::newRow("ehr: HTTP 500")
            << "postAndUnpostInEHR" << 500 << json << serverError << "false" << nothing << none;

        QTest::newRow("delete: accepted")
            << "deleteSOUPNotes" << 200 << json << QByteArray(R"({"status":"success"})") << "true" << nothing
            << none;
        QTest::newRow("delete: refused shows the top banner")
            << "deleteSOUPNotes" << 200 << json << refusedWithMessage << "false" << nothing
            << QStringList{QStringLiteral("Not allowed")};
        QTest::newRow("delete: refused without message")
            << "deleteSOUPNotes" << 200 << json << refusedBare << "false" << nothing << none;
        QTest::newRow("delete: HTML")
            << "deleteSOUPNotes" << 200 << html << page << "false" << nothing << none;
        QTest::newRow("delete: HTTP 500")
            << "deleteSOUPNotes" << 500 << json << serverError << "false" << nothing << none;

        // The ids outside the data part differ from those inside it, so that the result shows
        // which were taken: "A1/P1/U1" is right, "A0/P0/U0" would mean the outer ones were read.
        const QByteArray newVisit =
            R"({"AppointmentId":"A0","PatientId":"P0","AudioId":"U0","message":"Created","status":"success",)"
            R"("data":{"resStatus":"success","resMessgae":"ok","appointment_id":"A1","patient_id":"P1",)"
            R"("audioId":"U1","generalProviderId":7}})";
        QTest::newRow("unknown: the data part's ids")
            << "addUnknownPerson" << 200 << json << newVisit << "A1/P1/U1" << nothing << none;
        // Here a refusal without a message still puts a text on screen, the fallback, whereas bare
        // refusals of the other operations show nothing.
        QTest::newRow("unknown: refused with fallback")
            << "addUnknownPerson" << 200 << json << refusedBare << "none" << fallback << none;
        QTest::newRow("unknown: refused with message")
            << "addUnknownPerson" << 200 << json << refusedWithMessage << "none"
            << "Not allowed" << none;
        // The outer ids must not stand in for the missing data part, though the status is success:
        // the result is "none" and not "A0/P0/U0".
        QTest::newRow("unknown: no data part")
            << "addUnknownPerson" << 200 << json
            << QByteArray(R"({"AppointmentId":"A0","PatientId":"P0","AudioId":"U0","message":"x",)"
                          R"("status":"success"})")
            << "none" << nothing << none;
        // No answer to judge means no fallback text either, and "failed" instead of "none".
        QTest::newRow("unknown: HTTP 500 fails")
            << "addUnknownPerson" << 500 << json << serverError << "failed" << nothing << none;

        QTest::newRow("direct: success")
            << "createDirectAppointment" << 200 << json
            << QByteArray(R"({"status":"success","message":"Saved"})") << "true" << nothing << none;
        // A missing status is no refusal for a direct visit.
        QTest::newRow("direct: HTTP 200 without status")
            << "createDirectAppointment" << 200 << json << QByteArray(R"({"message":"Saved"})") << "true"
            << nothing << none;
        QTest::newRow("direct: refused is not success")
            << "createDirectAppointment" << 200 << json
            << QByteArray(R"({"status":"error","message":"Taken"})") << "false" << nothing << none;
        QTest::newRow("direct: HTML")
            << "createDirectAppointment" << 200 << html << page << "true" << nothing << none;
        // The body is looked at whatever the content type says: the page in the row above gives
        // "true", while a readable refusal under the same type gives "false".
        QTest::newRow("direct: a refusal served as HTML")
            << "createDirectAppointment" << 200 << html
            << QByteArray(R"({"status":"error","message":"Taken"})") << "false" << nothing << none;
        QTest::newRow("direct: HTTP 500")
            << "createDirectAppointment" << 500 << json << serverError << "false" << nothing << none;

        // patient_id is accepted both as the number 77 and as the text "78".
        QTest::newRow("search: rows")
            << "getPatientList" << 200 << json
            << QByteArray(R"({"status":"success","data":[{"patient_id":77,"patientname":"Ann Lee",)"
                          R"("patient_age":42},{"patient_id":"78","patientname":"Bo"}]})")
            << "2:Ann Lee|Bo" << nothing << none;
        QTest::newRow("search: refused, logged only")
            << "getPatientList" << 200 << json << refusedWithMessage << "0:" << nothing << none;
        // Unlike patient_id, mrn may not be a number, and the row that holds one empties the
        // result. The exchange itself went through, so this is "0:" and not "failed".
        QTest::newRow("search: unreadable row")
            << "getPatientList" << 200 << json << QByteArray(R"({"status":"success","data":[{"mrn":12}]})")
            << "0:" << nothing << none;
        QTest::newRow("search: HTTP 500 fails")
            << "getPatientList" << 500 << json << serverError << "failed" << nothing << none;

        QTest::newRow("types: names in order")
            << "getPatientTypes" << 200 << json
            << QByteArray(
                   R"({"status":"success","data":[{"apptype_name":"New"},{"apptype_name":"Follow-up"}]})")
            << "2:New|Follow-up" << nothing << none;
        // The fallback list is for replies that could not be used. An empty list is a usable
        // answer and must not turn into "1:New Patient".
        QTest::newRow("types: an empty list stays empty")
            << "getPatientTypes" << 200 << json << QByteArray(R"({"status":"success","data":[]})")
            << "0:" << nothing << none;
        QTest::newRow("types: refused")
            << "getPatientTypes" << 200 << json << refusedWithMessage << "1:New Patient" << nothing << none;
        QTest::newRow("types: unreadable row")
            << "getPatientTypes" << 200 << json
            << QByteArray(R"({"status":"success","data":[{"apptype_name":1}]})") << "1:New Patient" << nothing
            << none;
        QTest::newRow("types: HTTP 500")
            << "getPatientTypes" << 500 << json << serverError << "1:New Patient" << nothing << none;
    }
    void judgements() { judge(*fx, operations(), Messages::SnackAndBanners); }

    // ---- the local visit cache after a delete

    void deleteDropsTheVisitFromTheCache_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("left");
        // The same id stands on both sides of another one, so the accepted row proves that every
        // match goes and the kept rows prove that order and duplicates survive.
        const QStringList all{QStringLiteral("901"), QStringLiteral("902"), QStringLiteral("901")};
        QTest::newRow("accepted: every row of the visit")
            << 200 << QByteArray(R"({"status":"success"})") << QStringList{QStringLiteral("902")};
        QTest::newRow("refused: kept") << 200 << QByteArray(R"({"status":"error"})") << all;
        QTest::newRow("HTTP 500: kept") << 500 << QByteArray(R"({"status":"error"})") << all;
    }
    void deleteDropsTheVisitFromTheCache() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, left);
        HiveServices &hive = get_it_bindings::getIt().get<HiveServices>();
        // Waited for, so that the three rows are in the cache before the delete runs; otherwise
        // the ids read at the end would depend on timing.
        QCoro::waitFor(
            hive.storeLocalAppointments({cachedVisit("901"), cachedVisit("902"), cachedVisit("901")}));
        server().enqueue(ScriptedReply::json(body, status));
        // The result string is checked in judgements; here only what the call leaves in the cache
        // counts.
        describeNow(deleteNote);
        QCOMPARE(cachedIds(), left);
    }

    // The server accepts the delete of 901 while the cache holds only 902. Finding nothing to
    // remove is no failure: the result is still "true" and the other visit stays.
    void deleteOfAVisitNotCachedLeavesTheCacheAlone() {
        HiveServices &hive = get_it_bindings::getIt().get<HiveServices>();
        QCoro::waitFor(hive.storeLocalAppointments({cachedVisit("902")}));
        server().enqueue(ScriptedReply::json(R"({"status":"success"})"));
        QCOMPARE(describeNow(deleteNote), QStringLiteral("true"));
        QCOMPARE(cachedIds(), QStringList{QStringLiteral("902")});
    }

    // ---- messages need a screen

    void refusalWithoutAContextStillGivesTheNeutralResult() {
        // Without a context there is nowhere to show the refusal. The call must still finish and
        // give "false", and the message is dropped without a banner.
        session().currentContext = nullptr;
        server().enqueue(ScriptedReply::json(R"({"status":"error","message":"Not allowed"})"));
        QCOMPARE(describeNow(markRead), QStringLiteral("false"));
        QCOMPARE(fx->bannerTexts(), QStringList());
    }

    // The card actions put nothing on screen themselves: they give the list the message the
    // provider is to see, and the list tells whether it went on screen, so that it adds its own
    // only when nothing was said.
    void cardActionOutcomeCarriesItsMessageForTheList_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("screen");
        QTest::addColumn<bool>("accepted");
        // What the outcome carries, as against the next column, which is what show() reports. The
        // two part in the row without a screen: the message is carried, yet show() gives false.
        QTest::addColumn<QString>("message"); // in the top banner
        QTest::addColumn<bool>("shown");
        const QByteArray ok = R"({"status":"success","message":"Done"})";
        const QByteArray refused = R"({"status":"error","message":"Not allowed"})";
        const QByteArray bare = R"({"status":"error"})";
        const QString notAllowed = QStringLiteral("Not allowed");
        // The reply's own "Done" is not carried along: a success has no message for the list.
        QTest::newRow("read accepted") << "read" << ok << true << true << QString() << false;
        QTest::newRow("read refused with a message")
            << "read" << refused << true << false << notAllowed << true;
        QTest::newRow("read refused bare") << "read" << bare << true << false << QString() << false;
        QTest::newRow("read refused without a screen")
            << "read" << refused << false << false << notAllowed << false;
        // The reply does hold a message, but posting drops it, so show() gives false and the list
        // knows that nothing was said.
        QTest::newRow("post refused: the operation is silent")
            << "post" << refused << true << false << QString() << false;
        QTest::newRow("delete refused with a message")
            << "delete" << refused << true << false << notAllowed << true;
    }
    void cardActionOutcomeCarriesItsMessageForTheList() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, reply);
        QFETCH(bool, screen);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        QFETCH(bool, shown);
        if (!screen)
            session().currentContext = nullptr;
        server().enqueue(ScriptedReply::json(reply));
        const QString id = QStringLiteral("9");
        // The operation is chosen by text, and any text other than "read" or "post" runs the
        // delete; a new operation in the rows needs its own branch here.
        const ApiResult<> outcome =
            operation == QLatin1String("read")   ? QCoro::waitFor(client().changeAsReadNotes(id))
            : operation == QLatin1String("post") ? QCoro::waitFor(client().postAndUnpostInEHR(id))
                                                 : QCoro::waitFor(client().deleteSOUPNotes(id));
        QCOMPARE(outcome.accepted(), accepted);
        // Compares only whether there is a message, so that the accepted and silent rows pass with
        // an empty list; the text itself is compared below when there is one.
        QCOMPARE(!outcome.messages.isEmpty(), !message.isEmpty());
        if (!outcome.messages.isEmpty()) {
            QCOMPARE(outcome.messages.size(), 1);
            QCOMPARE(outcome.messages.first().text, message);
            QVERIFY(outcome.messages.first().topBanner);
        }
        // Must come before show(): it proves that the operation put nothing on screen by itself.
        // After show() a banner is expected in some rows.
        QCOMPARE(fx->bannerTexts().size() + fx->snackCount(), 0);
        QCOMPARE(outcome_messages::show(operation_tables::session(), outcome), shown);
        QCOMPARE(fx->bannerTexts(), shown ? QStringList{message} : QStringList());
    }

    // ---- the list read as it streams

    // Whatever pieces the bytes come in, the rows are those the whole reply read as JSON gives:
    // every field, the apostrophes mended, one unreadable row emptying the list.
    void aStreamedListReadsAsTheWholeReply_data() {
        QTest::addColumn<QByteArray>("body");
        // Whether the reply is one complete JSON object within the reader's limits. It says
        // nothing of the rows: a refusal or an unreadable row still has true here.
        QTest::addColumn<bool>("object");
        // names() of the rows, or "unreadable".
        QTest::addColumn<QString>("rows");
        // Seventy arrays inside one another. Placed in docFile they lie within the row, the list
        // and the reply, which makes 73 levels and goes past what the reader accepts.
        const QByteArray deep = QByteArray(70, '[') + QByteArray(70, ']');
        // Mixes the forms a field may take: an id as text and as a number, a null docFile, an
        // empty file_name and blanks around a name, which are trimmed, so "  Bob " reads as Bob.
        QTest::newRow("two rows")
            << QByteArray(R"({"status":"success","data":[{"bookingappointment_id":"1","patient_name":"Ann",)"
                          R"("appDate":"03/05/2024","booktime_date":"2024-03-05 09:30:00"},)"
                          R"({"bookingappointment_id":2,"patient_name":"  Bob ","audioId":7,"docFile":null,)"
                          R"("file_name":"","audio_status":3}]})")
            << true << "2:Ann|Bob";
        // The rows come before the reader can know whether the reply is a success, so it must not
        // depend on seeing the status first.
        QTest::newRow("status after the rows")
            << QByteArray(R"({"data":[{"patient_name":"Ann"}],"status":"success"})") << true << "1:Ann";
        // Mending reaches into nested values and their keys. names() shows only the patient's
        // name; docFile is checked by the comparison with the whole reply.
        QTest::newRow("apostrophes mended")
            << QByteArray("{\"status\":\"success\",\"data\":[{\"patient_name\":\"O&#039;Neil\","
                          "\"docFile\":{\"k&#039;\":[\"a&#039;b\",1]}}]}")
            << true << "1:O'Neil";
        // The last value of a repeated key wins. The first one, 5, would make the row unreadable
        // if it were judged on the way.
        QTest::newRow("a key given twice")
            << QByteArray(R"({"status":"success","data":[{"patient_name":5,"patient_name":"Bea"}]})") << true
            << "1:Bea";
        // The same rule for the list itself: the second replaces the first, giving "1:Bea" and not
        // both names.
        QTest::newRow("the list given twice")
            << QByteArray(
                   R"({"data":[{"patient_name":"Ann"}],"status":"success","data":[{"patient_name":"Bea"}]})")
            << true << "1:Bea";
        QTest::newRow("empty list") << QByteArray(R"({"status":"success","data":[]})") << true << "0:";
        QTest::newRow("a row that does not read")
            << QByteArray(R"({"status":"success","data":[{"patient_name":"Ann"},{"patient_name":5}]})")
            << true << "unreadable";
        QTest::newRow("a date that does not read")
            << QByteArray(R"({"status":"success","data":[{"booktime_date":"yesterday"}]})") << true
            << "unreadable";
        QTest::newRow("an element that is no row")
            << QByteArray(R"({"status":"success","data":[{"patient_name":"Ann"},7]})") << true
            << "unreadable";
        QTest::newRow("data not a list")
            << QByteArray(R"({"status":"success","data":{"patient_name":"Ann"}})") << true << "unreadable";
        QTest::newRow("no data") << QByteArray(R"({"status":"success"})") << true << "unreadable";
        QTest::newRow("refused") << QByteArray(R"({"status":"error","message":"Try later"})") << true
                                 << "unreadable";
        QTest::newRow("not JSON") << QByteArray("<html>gateway</html>") << false << "unreadable";
        QTest::newRow("a list, not an object") << QByteArray("[1]") << false << "unreadable";
        // A complete object is not enough: anything but blanks after it makes the reply
        // unreadable.
        QTest::newRow("bytes after the object")
            << QByteArray(R"({"status":"success","data":[]} x)") << false << "unreadable";
        QTest::newRow("nested too deep")
            << QByteArray(R"({"status":"success","data":[{"docFile":)" + deep + "}]}") << false
            << "unreadable";
        QTest::newRow("nothing") << QByteArray() << false << "unreadable";
    }
    void aStreamedListReadsAsTheWholeReply() {
        QFETCH(QByteArray, body);
        QFETCH(bool, object);
        QFETCH(QString, rows);
        // What reading the whole reply as JSON gives.
        std::optional<QList<AppointmentDetails>> whole;
        // Whatever is thrown, for broken JSON, a missing data key or a row that does not read,
        // leaves whole empty. That is no failure yet: the value is needed only where the reader
        // says it has the rows.
        try {
            const Json parsed = json_reader::parse(body);
            whole = ApiServices::appointmentRows(parsed.at("data"));
        } catch (const std::exception &) {
        }
        // Single bytes cut the reply at every possible place, even inside a name or an escape;
        // five bytes cut it unevenly; the last step passes the whole body in one push. An empty
        // body is never pushed at all.
        for (const qsizetype piece : {qsizetype(1), qsizetype(5), body.size() + 1}) {
            ByteFeed feed;
            for (qsizetype at = 0; at < body.size(); at += piece)
                feed.push(body.mid(at, piece));
            // Finished before the read starts, because the read runs in this same thread and would
            // otherwise wait for bytes that nobody is left to push.
            feed.finish();
            const visit_list_reader::Read read = visit_list_reader::read(feed, {});
            QVERIFY(!read.abandoned && !read.same);
            // What is kept of the reply tells it apart from the next: the same bytes again are
            // the same list.
            QCOMPARE(bool(read.print), object);
            // Only a list that read well has to be recognised again. An unreadable one is left out
            // of this check although it has a print.
            if (read.print && read.rowsError.isEmpty())
                QVERIFY(visit_list_reader::read(body, read.print).same);
            QCOMPARE(read.object, object);
            // Both conditions are needed: a reply may be a sound object with a bad row, or be
            // broken as a whole. Either gives "unreadable".
            QCOMPARE(read.object && read.rowsError.isEmpty() ? names(read.rows)
                                                             : QStringLiteral("unreadable"),
                     rows);
            if (read.rowsError.isEmpty() && object) {
                // Guards the dereference below, and fails if the reader accepts a list that the
                // JSON path refuses.
                QVERIFY(whole);
                QCOMPARE(read.rows, *whole);
                // The envelope is the rest of the reply, kept apart from the rows, so the list is
                // not held a second time.
                QVERIFY(!read.envelope.contains("data"));
            }
        }
    }

    void aListPastItsBoundKeepsItsFirstRows_data() {
        QTest::addColumn<int>("count");
        // The index of the row to spoil; -1 never matches, since the rows count from 0.
        QTest::addColumn<int>("unreadableAt");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("leftOut");
        QTest::newRow("within") << 3 << -1 << "3:r0|r1|r2" << 0;
        // Five rows with a bound of three: r0 to r2 are kept and the two others are counted as
        // left out.
        QTest::newRow("past") << 5 << -1 << "3:r0|r1|r2" << 2;
        // A row past the bound is still read: one that does not read spoils the list as before.
        QTest::newRow("an unreadable row past") << 5 << 4 << "unreadable" << 0;
    }
    void aListPastItsBoundKeepsItsFirstRows() {
        QFETCH(int, count);
        QFETCH(int, unreadableAt);
        QFETCH(QString, rows);
        QFETCH(int, leftOut);
        Json data = Json::array();
        for (int i = 0; i < count; ++i) {
            Json row = Json::object();
            // A number in place of the name is what makes a row unreadable; the other rows are
            // named r0, r1 and so on, so that the kept ones show their place.
            row["patient_name"] = i == unreadableAt ? Json(5) : Json("r" + std::to_string(i));
            data.push_back(row);
        }
        Json body = Json::object();
        body["status"] = "success";
        body["data"] = data;
        // The last argument is the bound on rows kept. There is no earlier list to compare with,
        // so the print and the record lookup are empty.
        const visit_list_reader::Read read =
            visit_list_reader::read(QByteArray::fromStdString(body.dump()), {}, {}, 3);
        QCOMPARE(read.rowsError.isEmpty() ? names(read.rows) : QStringLiteral("unreadable"), rows);
        QCOMPARE(read.rowsLeftOut, qsizetype(leftOut));
    }

    // Bytes like those of the list on show are compared, not parsed; any difference is read.
    void bytesLikeTheLastOnesAreOnlyCompared_data() {
        const QByteArray last =
            R"({"status":"success","data":[{"patient_name":"Ann"},{"patient_name":"Bob"}]})";
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("same");
        QTest::addColumn<QString>("rows");
        QByteArray lateChange = last;
        // Bea is as long as Bob, so both bodies have the same length and the change can be found
        // only by comparing the late bytes.
        lateChange.replace("Bob", "Bea");
        // The same list gives no rows back, hence "0:"; the caller keeps those it has. It must
        // look at same first, because a list that is really empty also gives "0:", as in the
        // shorter reply below.
        QTest::newRow("the same") << last << last << true << "0:";
        QTest::newRow("changed near the end") << last << lateChange << false << "2:Ann|Bea";
        QTest::newRow("shorter") << last << QByteArray(R"({"status":"success","data":[]})") << false << "0:";
        QTest::newRow("longer") << QByteArray(R"({"status":"success","data":[]})") << last << false
                                << "2:Ann|Bob";
        QTest::newRow("no last") << QByteArray() << last << false << "2:Ann|Bob";
    }
    void bytesLikeTheLastOnesAreOnlyCompared() {
        QFETCH(QByteArray, last);
        QFETCH(QByteArray, body);
        QFETCH(bool, same);
        QFETCH(QString, rows);
        ByteFeed feed;
        for (qsizetype at = 0; at < body.size(); at += 7)
            feed.push(body.mid(at, 7));
        feed.finish();
        // Has to stay alive while the next read runs, since recordsOf refers to it. For the row
        // without an earlier list it is read from nothing, and a null print is passed in place of
        // its own.
        const visit_list_reader::Read lastRead = visit_list_reader::read(last);
        const visit_list_reader::Read read =
            visit_list_reader::read(feed, last.isEmpty() ? nullptr : lastRead.print, recordsOf(lastRead));
        QCOMPARE(read.same, same);
        // Even a read that found the same bytes leaves a print, and the next line shows that it
        // serves for the comparison after this one.
        QVERIFY(read.print);
        QVERIFY(visit_list_reader::read(body, read.print).same);
        QCOMPARE(names(read.rows), rows);
    }

    // A poll's reply is read beside the list on show: only the rows whose bytes that list did not
    // hold are parsed, the others take the records read before, and the list is the same only when
    // every row and the rest of the reply are.
    void onlyTheRowsThatChangedAreRead_data() {
        // The message lies outside the list, so changing it alters the rest of the reply while
        // every row keeps its bytes.
        const auto reply = [](const QByteArray &rows, const QByteArray &message = "ok") {
            return "{\"status\":\"success\",\"message\":\"" + message + "\",\"data\":[" + rows + "]}";
        };
        const QByteArray ann = "{\"bookingappointment_id\":\"1\",\"patient_name\":\"Ann\"}";
        const QByteArray bob = "{\"bookingappointment_id\":\"2\",\"patient_name\":\"Bob\"}";
        const QByteArray cy = "{\"bookingappointment_id\":\"3\",\"patient_name\":\"Cy\"}";
        const QByteArray bea = "{\"bookingappointment_id\":\"2\",\"patient_name\":\"Bea\"}";
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("same");
        QTest::addColumn<QString>("rows");
        // How many rows had to be parsed because the earlier list did not hold their bytes; rows
        // taken over do not count.
        QTest::addColumn<int>("parsed");
        const QByteArray three = reply(ann + "," + bob + "," + cy);
        QTest::newRow("unchanged") << three << three << true << "0:" << 0;
        // The blanks belong to no row, so replies that differ only there are still the same list.
        QTest::newRow("other blanks between the rows")
            << three << reply(ann + ",\n  " + bob + " ,\t" + cy) << true << "0:" << 0;
        QTest::newRow("one row changed")
            << three << reply(ann + "," + bea + "," + cy) << false << "3:Ann|Bea|Cy" << 1;
        // Rows are matched by their bytes and not by their place: Bob and Cy each move down by
        // one, yet only Ann is parsed.
        QTest::newRow("a row added first") << reply(bob + "," + cy) << three << false << "3:Ann|Bob|Cy" << 1;
        // Nothing new to parse does not make the list the same: with Bob gone the provider must
        // get the shorter list.
        QTest::newRow("a row gone") << three << reply(ann + "," + cy) << false << "2:Ann|Cy" << 0;
        QTest::newRow("rows in another order")
            << three << reply(cy + "," + ann + "," + bob) << false << "3:Cy|Ann|Bob" << 0;
        // All three records are taken over, but the changed message alone makes same false, so the
        // rows are given back in full.
        QTest::newRow("the rest of the reply changed")
            << three << reply(ann + "," + bob + "," + cy, "new") << false << "3:Ann|Bob|Cy" << 0;
        // One earlier record may serve several rows of the new reply.
        QTest::newRow("a row given twice") << three << reply(ann + "," + ann) << false << "2:Ann|Ann" << 0;
        QTest::newRow("no last list") << QByteArray() << three << false << "3:Ann|Bob|Cy" << 3;
    }
    void onlyTheRowsThatChangedAreRead() {
        QFETCH(QByteArray, last);
        QFETCH(QByteArray, body);
        QFETCH(bool, same);
        QFETCH(QString, rows);
        QFETCH(int, parsed);
        const visit_list_reader::Read lastRead = visit_list_reader::read(last);
        // A null print says that there is no earlier list, so every row is parsed: three in the
        // last data row.
        const std::shared_ptr<const visit_list_reader::Print> lastPrint =
            last.isEmpty() ? nullptr : lastRead.print;
        // The number of rows parsed must not depend on how the bytes are cut. No body in these
        // rows is empty, so the last step is never zero, which would loop for ever.
        for (const qsizetype piece : {qsizetype(1), qsizetype(6), body.size()}) {
            ByteFeed feed;
            for (qsizetype at = 0; at < body.size(); at += piece)
                feed.push(body.mid(at, piece));
            feed.finish();
            const visit_list_reader::Read read =
                visit_list_reader::read(feed, lastPrint, recordsOf(lastRead));
            QCOMPARE(read.same, same);
            QCOMPARE(names(read.rows), rows);
            QCOMPARE(read.rowsParsed, qsizetype(parsed));
            // The rows taken again are those the whole reply read afresh gives.
            if (!same)
                QCOMPARE(read.rows, visit_list_reader::read(body).rows);
        }
    }

    // What a reply may make the reader hold is bounded: a row or the rest of the reply past its
    // bound makes the reply unreadable, and whatever else it sends the reader keeps no more than
    // its rows.
    void aListReplyIsHeldWithinItsBounds_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("object");
        const QByteArray head = "{\"status\":\"success\",\"data\":[";
        // The name alone fills the bound; the braces, key and quotes around it take the row past
        // it.
        QTest::newRow("a row past its bound")
            << head + "{\"patient_name\":\"" + QByteArray(visit_list_reader::maxRowBytes, 'a') + "\"}]}"
            << false;
        // The same for the part outside the list: the padding alone reaches the bound and the rest
        // goes over it. The list itself is empty, so no row is to blame.
        QTest::newRow("the rest past its bound")
            << "{\"status\":\"success\",\"pad\":\"" + QByteArray(visit_list_reader::maxEnvelopeBytes, 'p') +
                   "\",\"data\":[]}"
            << false;
        // Two thousand good rows, but neither the list nor the object is closed. The rows already
        // read are given up and the result holds none.
        QTest::newRow("a list that never ends")
            << head + QByteArray("{\"patient_name\":\"Ann\"},").repeated(2000) << false;
        QTest::newRow("no comma between rows")
            << head + "{\"patient_name\":\"Ann\"} {\"patient_name\":\"Bob\"}]}" << false;
        QTest::newRow("a comma after the last row") << head + "{\"patient_name\":\"Ann\"},]}" << false;
        // The counterpart to the first row: a name of a million bytes is long but allowed, so the
        // bound must not be set below that.
        QTest::newRow("a row within its bound")
            << head + "{\"patient_name\":\"" + QByteArray(1000000, 'a') + "\"}]}" << true;
    }
    void aListReplyIsHeldWithinItsBounds() {
        QFETCH(QByteArray, body);
        QFETCH(bool, object);
        const visit_list_reader::Read read = visit_list_reader::read(body);
        QCOMPARE(read.object, object);
        QCOMPARE(bool(read.print), object);
        // The only accepted reply has one row. A refused one must hold none, even when good rows
        // were read before the fault was met.
        QCOMPARE(read.rows.size(), object ? qsizetype(1) : qsizetype(0));
    }

    // The rows are read while the rest of the reply is still on its way; a reply that does not
    // come whole gives nothing.
    void aListIsReadAsItArrives_data() {
        QTest::addColumn<bool>("whole");
        QTest::newRow("finished") << true;
        QTest::newRow("broken off") << false;
    }
    void aListIsReadAsItArrives() {
        QFETCH(bool, whole);
        // Ends after the comma, in the middle of the list, so the reader has one full row and must
        // wait for another.
        const QByteArray first = R"({"status":"success","data":[{"patient_name":"Ann"},)";
        const QByteArray rest = R"({"patient_name":"Bob"}]})";
        // Shared between the test and the reading thread, so that the feed lives as long as either
        // of them still uses it, also when a check ends the test early.
        auto feed = std::make_shared<ByteFeed>();
        // The read waits for bytes, so it needs a thread of its own; called here it would block
        // before the rest could be pushed.
        QFuture<visit_list_reader::Read> reading = QtConcurrent::run(
            [](std::shared_ptr<ByteFeed> from) { return visit_list_reader::read(*from, {}); }, feed);
        feed->push(first);
        // Reaches zero once the reader has taken the first piece, which shows that it does not
        // wait for the reply to end.
        QTRY_COMPARE(feed->waiting(), qsizetype(0));
        // Gives the reader time to work through that piece, so that the next check finds it
        // waiting for more and not merely still busy.
        QTest::qWait(20);
        QVERIFY(!reading.isFinished());
        if (whole) {
            feed->push(rest);
            feed->finish();
        } else {
            // Ends the wait without a proper end. The read must return as abandoned and drop Ann,
            // though her row had come whole: "0:" and not "1:Ann".
            feed->abandon();
        }
        // Polled with a time limit, so a reader that never wakes fails the check; asking for the
        // result straight away would hang the test.
        QTRY_VERIFY(reading.isFinished());
        const visit_list_reader::Read read = reading.result();
        QCOMPARE(read.abandoned, !whole);
        QCOMPARE(names(read.rows), whole ? QStringLiteral("2:Ann|Bob") : QStringLiteral("0:"));
    }
};

// The class with Q_OBJECT is declared in this .cpp file, so its moc file has to be included after
// it or the test does not link.
QTEST_MAIN(TestVisitOperations)

#include "tst_visit_operations.moc"
