/*
 * Runs the support, scribe, plan and billing calls of ApiServices against a scripted server, and
 * checks both the requests that go out and what becomes of the replies. Small coroutines await one
 * call each and describe its outcome as a short text, so that a table row can expect a plain
 * string. operations() finds these coroutines by call name for the request table and the judgement
 * table. A reply is queued, or a rule set, before the call starts; afterwards the description and
 * the recorded requests are compared. One ServiceFixture serves the whole run, with init()
 * clearing state between rows. The chat history has tests of its own, as it posts a multipart form
 * to another path.
 */
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "state/support/feedback_bloc.h"
#include "support/service_fixture.h"

#include <QtTest>

#include <map>

#include "base/common/delays.h"

#include <QElapsedTimer>

using namespace test_support;
using namespace test_support::operation_tables;
using namespace std::chrono_literals;

namespace {

// Every field gets a different value, so two fields swapped in the JSON would show up in the
// contactUs row of requestForms_data. The numbers are text here and are expected as text there:
// "12", not 12.
ContactUsModel pricingRequest() {
    ContactUsModel m;
    m.numProviders = QStringLiteral("12");
    m.groupName = QStringLiteral("North Clinic");
    m.phoneNumber = QStringLiteral("5550100");
    m.countryCode = QStringLiteral("+1");
    m.specialityText = QStringLiteral("Cardiology");
    m.specialityId = QStringLiteral("3");
    return m;
}

// ---- the operations as the tables call them

QCoro::Task<QString> issueCategories(ApiServices *api) {
    const auto rows = shown(co_await api->getIssueCate());
    co_return listed(
        rows, [](const IssueCategoryModel &c) { return c.category + QLatin1Char('=') + c.issues.join(','); });
}
QCoro::Task<QString> tickets(ApiServices *api) {
    const auto rows = shown(co_await api->getTickets());
    co_return listed(rows, [](const Ticket &t) { return t.ticket_id; });
}
// The ticket id 101 is fixed here and comes back in the request table, which expects
// {"ticketid":101} as the body. Change both together.
QCoro::Task<QString> ticketChat(ApiServices *api) {
    const auto rows = shown(co_await api->getTicketChat(101));
    co_return listed(rows, [](const TicketMessage &m) { return m.message; });
}
// The reply text and the id are repeated in the expected body of requestForms_data. The outcome
// carries no value to list, so acceptance alone decides between "sent" and "not sent".
QCoro::Task<QString> ticketReply(ApiServices *api) {
    const ApiResult<> reply = co_await api->sendTicketReply(QStringLiteral("hello"), 101);
    // Passing the result on to the messages is what gives the judgement rows something to check:
    // they expect that even a refusal with its own message shows nothing for this call.
    outcome_messages::show(operation_tables::session(), reply);
    const bool sent = reply.accepted();
    co_return sent ? QStringLiteral("sent") : QStringLiteral("not sent");
}
// Gives id=text for each entry. The id is joined as text, so the numeric id 12 and the text id
// "13" read alike: "2:12=Nice|13=Ok".
QCoro::Task<QString> feedbacks(ApiServices *api) {
    const auto rows = shown(co_await api->getFeedbacks());
    co_return listed(rows, [](const FeedbackModel &f) { return f.id + QLatin1Char('=') + f.txt_content; });
}
QCoro::Task<QString> feedback(ApiServices *api) {
    const ApiResult<> sent = co_await api->sendFeedBack(QStringLiteral("great"));
    // This call reports through FeedbackBloc instead of outcome_messages::show, because the
    // expected texts differ: a refusal without message gives the fallback, while an unreadable
    // reply or HTTP 500 gives FeedbackBloc::notSentText.
    FeedbackBloc::tellSent(get_it_bindings::getIt().get<LocalDatas>(), sent);
    co_return flag(sent.accepted());
}
QCoro::Task<QString> notifications(ApiServices *api) {
    const auto rows = shown(co_await api->getNotification());
    co_return listed(rows, [](const NotificationsModel &n) { return n.notifyTxt; });
}
// There are two levels of absence to tell apart. Without an identity the text is "none"; with a
// name but no picture a dash stands in for the picture, as in "Scribe|-".
QCoro::Task<QString> scribeIdentity(ApiServices *api) {
    const ApiResult<std::pair<QString, std::optional<QString>>> result =
        co_await api->getScribeNameAndProfile();
    outcome_messages::show(operation_tables::session(), result);
    const auto &identity = result.value;
    co_return identity ? identity->first + QLatin1Char('|') + identity->second.value_or(QStringLiteral("-"))
                       : QStringLiteral("none");
}
// A missing id is described as "none" and not as a number, so it cannot be mistaken for an id the
// server sent.
QCoro::Task<QString> scribeId(ApiServices *api) {
    const ApiResult<qint64> result = co_await api->getConvID();
    outcome_messages::show(operation_tables::session(), result);
    const std::optional<qint64> &id = result.value;
    co_return id ? QString::number(*id) : QStringLiteral("none");
}
QCoro::Task<QString> plans(ApiServices *api) {
    const auto rows = shown(co_await api->getPlans());
    co_return listed(rows, [](const PlanModel &p) { return p.plan_id; });
}
// Joins message, ok flag and plan name, with a dash for a missing plan: "12 days left|true|Pro" or
// "12 days left|true|-". The flag is part of the text because the same message can come with
// either value, as the HTML and HTTP 500 rows show.
QCoro::Task<QString> remainingTime(ApiServices *api) {
    const ApiServices::RemainingTime time = shown(co_await api->getExpiryRemainingTime());
    co_return time.message + QLatin1Char('|') + flag(time.ok) + QLatin1Char('|') +
        time.planName.value_or(QStringLiteral("-"));
}
QCoro::Task<QString> cancelSubscription(ApiServices *api) {
    co_return shownFlag(co_await api->cancelCurrentSubscription());
}
QCoro::Task<QString> receipts(ApiServices *api) {
    const auto rows = shown(co_await api->getReceipts());
    co_return listed(rows, [](const Receipt &r) { return QString::number(r.id); });
}
// Sends the fixed form from pricingRequest(), so the expected body in requestForms_data depends on
// the values set there.
QCoro::Task<QString> contactUs(ApiServices *api) {
    co_return shownFlag(co_await api->contactUs(pricingRequest()));
}
// Asks for the history with receiver "5", which chatHistoryIsAFormOutsideTheApiPath expects in the
// second form part. It is not in operations(); the chat history tests hand it to describeNow
// directly.
QCoro::Task<QString> supportChat(ApiServices *api) {
    const auto rows = shown(co_await api->getSupportChat(QStringLiteral("5")));
    co_return listed(rows, [](const SupportModel &m) { return m.message; });
}

// The keys are the names used in the first column of both tables. The map is built on the first
// call and then shared by reference. A new call needs an entry here before a row can name it,
// since requestForms looks it up with at(), which throws for an unknown key.
const std::map<QString, Describe> &operations() {
    static const std::map<QString, Describe> table{
        {QStringLiteral("getIssueCate"), issueCategories},
        {QStringLiteral("getTickets"), tickets},
        {QStringLiteral("getTicketChat"), ticketChat},
        {QStringLiteral("sendTicketReply"), ticketReply},
        {QStringLiteral("getFeedbacks"), feedbacks},
        {QStringLiteral("sendFeedBack"), feedback},
        {QStringLiteral("getNotification"), notifications},
        {QStringLiteral("getScribeNameAndProfile"), scribeIdentity},
        {QStringLiteral("getConvID"), scribeId},
        {QStringLiteral("getPlans"), plans},
        {QStringLiteral("getExpiryRemainingTime"), remainingTime},
        {QStringLiteral("cancelCurrentSubscription"), cancelSubscription},
        {QStringLiteral("getReceipts"), receipts},
        {QStringLiteral("contactUs"), contactUs},
    };
    return table;
}

// Wraps a payload in a successful envelope: accepted("[]") gives {"status":"success","data":[]}.
// The payload is pasted in as it stands, so it must be complete JSON, brackets included; a single
// row has to be put in a list by the caller.
QByteArray accepted(const QByteArray &payload) {
    return QByteArray(R"({"status":"success","data":)") + payload + "}";
}

// The issues are objects, and only their support_type is expected in the description, in the order
// given here.
const QByteArray categoryRow =
    R"({"category":"Billing","issues":[{"support_type":"Refund"},{"support_type":"Plan"}]})";
// The id is a JSON number here, while the tickets rows expect it as the text 101.
const QByteArray ticketRow =
    R"({"ticket_id":101,"user_name":"Dr A","user_email":"a@example.com","isread":0,)"
    R"("user_role":"provider","support_type":"Billing","priority_type":"High",)"
    R"("issue_description":"Cannot print","attachment_file":null,"attachment_path":null,)"
    R"("ticket_status":1,"ticket_statusname":"Open","posteddate":"03/02/26 09:05 PM",)"
    R"("postedtime":"21:05","isReply":0})";
// Here the ticket id is text, although the request for the thread sends it as a number.
const QByteArray threadRow =
    R"({"ticketid":"101","sendername":"Support","message":"On it","file":"","status":1,"posteddate":"03/02/26"})";
const QByteArray notificationRow = R"({"is_from":"support","sendername":"S","receivername":"R","id":4,)"
                                   R"("user_name":"Dr A","notifyTxt":"New reply","posteddate":"03/02/26"})";
const QByteArray historyRow =
    R"({"sender":"7","receiver":"5","message":"hi","is_read":0,"conversation_id":3,"date":"2026-03-02T10:00:00Z"})";

// Built through the model's own toJson, so the row has the shape PlanModel writes. Only plan_id is
// set, because that is all the description of a plan uses; the other fields keep their defaults.
QByteArray planRow(const char *planId) {
    PlanModel p;
    p.plan_id = QString::fromLatin1(planId);
    return QByteArray::fromStdString(p.toJson().dump());
}

// Two groups of different size, with ids that run on from one to the next. Flattening 1, 2 and
// then 3, 4, 5 must give "5:1|2|3|4|5", so a lost group, a lost plan or a changed order each
// alters the text.
QByteArray planGroups() {
    return accepted(QByteArray(R"([{"group":"A","plans":[)") + planRow("1") + "," + planRow("2") +
                    R"(]},{"group":"B","plans":[)" + planRow("3") + "," + planRow("4") + "," + planRow("5") +
                    "]}]");
}

// Goes through Receipt::toJson because an id alone is not enough: the "receipts: unreadable row"
// case sends just {"id":1} and expects an empty list. The date is fixed and in UTC, so the row
// does not depend on the clock or the time zone of the machine.
QByteArray receiptRow(qint64 id) {
    Receipt r;
    r.id = id;
    r.created_at = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    return QByteArray::fromStdString(r.toJson().dump());
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row, with init() before and
// cleanup() after every run.
class TestSupportOperations : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> fx;

    FakeServer &server() { return fx->api; }

private Q_SLOTS:
    // The fixture is made once and shared by all tests, so whatever a test leaves in it or in the
    // session is seen by the next one unless init() or cleanup() removes it.
    void initTestCase() { fx = std::make_unique<ServiceFixture>(); }
    void cleanupTestCase() { fx.reset(); }
    // Runs before each row, not just before each test function. Without the reset, the profile set
    // by the "with a profile" row of the chat history would still be there for "without a profile"
    // and give it the wrong sender.
    void init() {
        fx->beginOperation();
        session().userInfo.reset();
    }
    void cleanup() { fx->dropContext(); }

    // ---- what goes out

    void requestForms_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QByteArray>("module");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("body"); // empty: no body

        const QByteArray post = "POST";
        const QByteArray get = "GET";
        const QByteArray notes = "DictavoNotes";
        const QByteArray scribe = "Scribe";
        const QByteArray jsonType = "application/json";
        const QByteArray noType;
        QTest::newRow("getIssueCate declares JSON without a body")
            << "getIssueCate" << get << QByteArray("ticket_category") << notes << jsonType << QString();
        // An empty JSON list is a body of two characters, unlike the rows with QString(), which
        // demand that no body is sent at all.
        QTest::newRow("getTickets sends an empty list")
            << "getTickets" << post << QByteArray("getTicket") << notes << jsonType << "[]";
        QTest::newRow("getTicketChat") << "getTicketChat" << post << QByteArray("replyTicket") << notes
                                       << jsonType << R"({"ticketid":101})";
        // The time in dateTimeString changes from run to run, so the row expects the marker
        // <stamp>, compared with the body after normalizedBody. The sendFeedBack row does the
        // same.
        QTest::newRow("sendTicketReply")
            << "sendTicketReply" << post << QByteArray("send_ticket_reply") << notes << jsonType
            << R"({"ticketid":101,"message":"hello","dateTimeString":"<stamp>"})";
        QTest::newRow("getFeedbacks")
            << "getFeedbacks" << get << QByteArray("getFeedbackContent") << notes << noType << QString();
        QTest::newRow("sendFeedBack")
            << "sendFeedBack" << post << QByteArray("saveFeedbackSupport") << notes << jsonType
            << R"({"txtSupportContent":"great","accId":2,"dateTimeString":"<stamp>"})";
        QTest::newRow("getNotification")
            << "getNotification" << post << QByteArray("getTicketNotify") << notes << noType << QString();
        QTest::newRow("getScribeNameAndProfile")
            << "getScribeNameAndProfile" << post << QByteArray("getScribeChatDetails") << scribe << noType
            << QString();
        QTest::newRow("getConvID") << "getConvID" << post << QByteArray("getScribeAssign") << scribe << noType
                                   << QString();
        QTest::newRow("getPlans") << "getPlans" << get << QByteArray("getProviderBillingPlan") << notes
                                  << noType << QString();
        QTest::newRow("getExpiryRemainingTime")
            << "getExpiryRemainingTime" << get << QByteArray("payment_end_date_count") << notes << noType
            << QString();
        QTest::newRow("cancelCurrentSubscription")
            << "cancelCurrentSubscription" << post << QByteArray("cancel_stripe_subscription") << notes
            << noType << QString();
        QTest::newRow("getReceipts") << "getReceipts" << post << QByteArray("getProviderReceipts") << scribe
                                     << noType << QString();
        QTest::newRow("contactUs")
            << "contactUs" << post << QByteArray("add_bussiness_subscription") << notes << jsonType
            << R"({"numProviders":"12","groupName":"North Clinic","phoneNumber":"5550100",)"
               R"("countryCode":"+1","specialityText":"Cardiology","specialityId":"3"})";
    }
    void requestForms() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, action);
        QFETCH(QByteArray, module);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, body);
        // One reply serves all the operations, since only the request is under test. The
        // description that comes back is dropped, so a call may judge this empty list as it likes.
        server().enqueue(ScriptedReply::json(R"({"status":"success","data":[]})"));
        describeNow(operations().at(operation));
        // Checked before lastRequest() is used, so that there is a request to look at. It also
        // fails if an operation asks twice.
        QCOMPARE(server().requests().size(), 1);
        const RecordedRequest &request = server().lastRequest();
        verifyRequestForm(request, method, apiPath, query(action.constData(), module.constData()),
                          QStringLiteral("joined"));
        // A failed check inside verifyRequestForm leaves only that helper, not this function.
        // Stopping here keeps the later checks from adding noise to the first failure.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(request.header("content-type"), contentType);
        if (body.isEmpty())
            QVERIFY(request.body.isEmpty());
        else
            QCOMPARE(normalizedBody(request.body), body);
    }

    // ---- how replies are judged

    void judgements_data() {
        addJudgementColumns(Messages::Snack);

        const QByteArray refusedWithMessage = R"({"status":"error","message":"Not allowed"})";
        const QByteArray refusedBare = R"({"status":"error"})";
        const QByteArray page = "<html><body>maintenance</body></html>";
        const QByteArray serverError = R"({"status":"error","message":"Internal"})";
        // The message "Done" is there on purpose: the rows that use this body expect nothing to be
        // shown, so a message in an accepted reply must stay silent.
        const QByteArray ok = R"({"status":"success","message":"Done"})";
        const QString somethingWrong = QStringLiteral("Something went wrong !");

        QTest::newRow("categories: rows")
            << "getIssueCate" << 200 << json << accepted("[" + categoryRow + "]") << "1:Billing=Refund,Plan"
            << nothing;
        QTest::newRow("categories: refused with fallback")
            << "getIssueCate" << 200 << json << refusedBare << "0:" << fallback;
        // The row lacks its issues list. That makes it unreadable, which empties the list without
        // a message, whereas the bare refusal above shows the fallback.
        QTest::newRow("categories: unreadable row")
            << "getIssueCate" << 200 << json << accepted(R"([{"category":"B"}])") << "0:" << nothing;
        // Its caller leaves the sheet empty, as for a refusal.
        QTest::newRow("categories: HTTP 500")
            << "getIssueCate" << 500 << json << serverError << "0:" << nothing;

        QTest::newRow("tickets: rows")
            << "getTickets" << 200 << json << accepted("[" + ticketRow + "]") << "1:101" << nothing;
        QTest::newRow("tickets: refused with message")
            << "getTickets" << 200 << json << refusedWithMessage << "0:"
            << "Not allowed";
        // One row the client cannot read leaves the others on the list.
        QTest::newRow("tickets: one unreadable row among readable ones")
            << "getTickets" << 200 << json << accepted("[" + ticketRow + R"(,{"ticket_id":[1]}])") << "1:101"
            << nothing;
        QTest::newRow("tickets: HTML") << "getTickets" << 200 << html << page << "0:" << nothing;
        QTest::newRow("tickets: HTTP 500") << "getTickets" << 500 << json << serverError << "0:" << nothing;

        QTest::newRow("thread: rows")
            << "getTicketChat" << 200 << json << accepted("[" + threadRow + "]") << "1:On it" << nothing;
        QTest::newRow("thread: refused with fallback")
            << "getTicketChat" << 200 << json << refusedBare << "0:" << fallback;
        QTest::newRow("thread: unreadable row")
            << "getTicketChat" << 200 << json << accepted(R"([{"message":"x"}])") << "0:" << nothing;
        // The unreadable row comes first here, so reading must carry on past it. In the matching
        // tickets case the bad row comes last.
        QTest::newRow("thread: one unreadable row among readable ones")
            << "getTicketChat" << 200 << json << accepted(R"([{"message":"x"},)" + threadRow + "]")
            << "1:On it" << nothing;
        QTest::newRow("thread: HTTP 500") << "getTicketChat" << 500 << json << serverError << "0:" << nothing;

        QTest::newRow("reply: accepted")
            << "sendTicketReply" << 200 << json << accepted("[]") << "sent" << nothing;
        // The tickets call shows the message of this same refusal, "Not allowed"; a ticket reply
        // must not. The status 201 also shows that the body decides, not just a successful HTTP
        // code.
        QTest::newRow("reply: refused, shows nothing, says not sent")
            << "sendTicketReply" << 201 << json << refusedWithMessage << "not sent" << nothing;
        QTest::newRow("reply: HTTP 500 is absorbed as not sent")
            << "sendTicketReply" << 500 << json << serverError << "not sent" << nothing;

        // The second entry has the date "x" and is still listed: the date has to be text but need
        // not be a real date. The row further down with the number 3 as date is dropped.
        QTest::newRow("feedbacks: a numeric id as text")
            << "getFeedbacks" << 200 << json
            << accepted(
                   R"([{"id":12,"txt_content":"Nice","date":"03/02/2026"},{"id":"13","txt_content":"Ok","date":"x"}])")
            << "2:12=Nice|13=Ok" << nothing;
        QTest::newRow("feedbacks: refused shows nothing")
            << "getFeedbacks" << 200 << json << refusedWithMessage << "0:" << nothing;
        QTest::newRow("feedbacks: date not text")
            << "getFeedbacks" << 200 << json << accepted(R"([{"id":12,"txt_content":"Nice","date":3}])")
            << "0:" << nothing;
        QTest::newRow("feedbacks: HTTP 500")
            << "getFeedbacks" << 500 << json << serverError << "0:" << nothing;

        QTest::newRow("feedback: accepted") << "sendFeedBack" << 200 << json << ok << "true" << nothing;
        QTest::newRow("feedback: refused with fallback")
            << "sendFeedBack" << 200 << json << refusedBare << "false" << fallback;
        // Any failure says so once: the dialog has closed and the list alone would not tell.
        const QString notSent = FeedbackBloc::notSentText;
        QTest::newRow("feedback: HTML") << "sendFeedBack" << 200 << html << page << "false" << notSent;
        QTest::newRow("feedback: empty body")
            << "sendFeedBack" << 200 << json << QByteArray() << "false" << notSent;
        QTest::newRow("feedback: JSON list")
            << "sendFeedBack" << 200 << json << QByteArray("[]") << "false" << notSent;
        QTest::newRow("feedback: HTTP 500")
            << "sendFeedBack" << 500 << json << serverError << "false" << notSent;

        // There is no status field in this body, and HTTP 200 alone is enough for the row to be
        // listed.
        QTest::newRow("notifications: HTTP 200 without status")
            << "getNotification" << 200 << json << QByteArray(R"({"data":[)") + notificationRow + "]}"
            << "1:New reply" << nothing;
        QTest::newRow("notifications: unreadable row")
            << "getNotification" << 200 << json << accepted(R"([{"id":"4"}])") << "0:" << nothing;
        QTest::newRow("notifications: HTTP 500")
            << "getNotification" << 500 << json << serverError << "0:" << nothing;

        // Two people are sent and the first one is taken; "Other" must not appear in the result.
        QTest::newRow("scribe: name and picture")
            << "getScribeNameAndProfile" << 200 << json
            << accepted("[{\"name\":\"Sam\",\"profile_url\":\"https://x/s.png\"},{\"name\":\"Other\"}]")
            << "Sam|https://x/s.png" << nothing;
        // A missing name falls back to "Scribe", but a name of the wrong type, two rows further
        // down, gives no identity at all.
        QTest::newRow("scribe: no name gives Scribe")
            << "getScribeNameAndProfile" << 200 << json << accepted(R"([{"id":1}])") << "Scribe|-" << nothing;
        QTest::newRow("scribe: no row")
            << "getScribeNameAndProfile" << 200 << json << accepted("[]") << "none" << nothing;
        QTest::newRow("scribe: name not text")
            << "getScribeNameAndProfile" << 200 << json << accepted(R"([{"name":4}])") << "none" << nothing;
        QTest::newRow("scribe: HTTP 500")
            << "getScribeNameAndProfile" << 500 << json << serverError << "none" << nothing;

        // The id is read from text and turned into a number. The next two rows mark the limits:
        // text that is not a number gives none, and so does 42 sent as a JSON number.
        QTest::newRow("scribe id: a number in text")
            << "getConvID" << 200 << json << accepted(R"({"scribeUserId":"42"})") << "42" << nothing;
        QTest::newRow("scribe id: not a number")
            << "getConvID" << 200 << json << accepted(R"({"scribeUserId":"abc"})") << "none" << nothing;
        QTest::newRow("scribe id: not text")
            << "getConvID" << 200 << json << accepted(R"({"scribeUserId":42})") << "none" << nothing;
        QTest::newRow("scribe id: HTTP 500")
            << "getConvID" << 500 << json << serverError << "none" << nothing;

        QTest::newRow("plans: groups flattened in order")
            << "getPlans" << 200 << json << planGroups() << "5:1|2|3|4|5" << nothing;
        QTest::newRow("plans: refused with fallback")
            << "getPlans" << 200 << json << refusedBare << "0:" << fallback;
        // A group without its plans list is unreadable, so the result is an empty list and not a
        // group with zero plans.
        QTest::newRow("plans: a group without plans")
            << "getPlans" << 200 << json << accepted(R"([{"group":"A"}])") << "0:" << nothing;
        QTest::newRow("plans: HTTP 500") << "getPlans" << 500 << json << serverError << "0:" << nothing;

        QTest::newRow("remaining: message and plan")
            << "getExpiryRemainingTime" << 200 << json
            << accepted(R"([{"message":"12 days left","plan_name":"Pro"}])") << "12 days left|true|Pro"
            << nothing;
        QTest::newRow("remaining: no plan name")
            << "getExpiryRemainingTime" << 200 << json << accepted(R"([{"message":"12 days left"}])")
            << "12 days left|true|-" << nothing;
        // A message of the wrong type is replaced by the general text, yet the flag stays true,
        // because the server did answer. Only the HTTP 500 row below turns the flag to false;
        // there the same text comes with false.
        QTest::newRow("remaining: message not text is still reached")
            << "getExpiryRemainingTime" << 200 << json << accepted(R"([{"message":12}])")
            << somethingWrong + "|true|-" << nothing;
        // Even a page that is not JSON counts as an answer here, unlike the cancel call below,
        // where HTML gives false.
        QTest::newRow("remaining: HTML is still reached")
            << "getExpiryRemainingTime" << 200 << html << page << somethingWrong + "|true|-" << nothing;
        QTest::newRow("remaining: HTTP 201") << "getExpiryRemainingTime" << 201 << json
                                             << accepted(R"([{"message":"x"}])") << "x|true|-" << nothing;
        QTest::newRow("remaining: HTTP 500") << "getExpiryRemainingTime" << 500 << json << serverError
                                             << somethingWrong + "|false|-" << nothing;

        QTest::newRow("cancel: accepted")
            << "cancelCurrentSubscription" << 200 << json << ok << "true" << nothing;
        QTest::newRow("cancel: refused shows nothing")
            << "cancelCurrentSubscription" << 200 << json << refusedWithMessage << "false" << nothing;
        QTest::newRow("cancel: HTML")
            << "cancelCurrentSubscription" << 200 << html << page << "false" << nothing;
        QTest::newRow("cancel: HTTP 500")
            << "cancelCurrentSubscription" << 500 << json << serverError << "false" << nothing;

        // Two receipts with ids 1 and 2 give "2:1|2": the count, a colon and the ids in the order
        // sent.
        QTest::newRow("receipts: rows")
            << "getReceipts" << 200 << json << accepted("[" + receiptRow(1) + "," + receiptRow(2) + "]")
            << "2:1|2" << nothing;
        QTest::newRow("receipts: unreadable row")
            << "getReceipts" << 200 << json << accepted(R"([{"id":1}])") << "0:" << nothing;
        QTest::newRow("receipts: HTTP 500") << "getReceipts" << 500 << json << serverError << "0:" << nothing;

        QTest::newRow("pricing: accepted") << "contactUs" << 200 << json << ok << "true" << nothing;
        QTest::newRow("pricing: refused shows nothing")
            << "contactUs" << 201 << json << refusedWithMessage << "false" << nothing;
        QTest::newRow("pricing: HTTP 500 is absorbed")
            << "contactUs" << 500 << json << serverError << "false" << nothing;
    }
    // Takes the same Messages::Snack as addJudgementColumns above. The columns and the judging
    // have to agree on which kind of message is expected.
    void judgements() { judge(*fx, operations(), Messages::Snack); }

    // Proves that the notifications call waits first and asks afterwards, by finding no request
    // right after the start and exactly one at the end.
    void notificationsWaitBeforeAsking() {
        // The scale is global, so the old value is kept and put back for the tests that follow.
        const double before = delays::scale();
        delays::setScale(0.02); // 3 s become 60 ms
        server().enqueue(ScriptedReply::json(accepted("[]")));
        QElapsedTimer clock;
        // Started before the call, so the measured time covers the whole wait.
        clock.start();
        auto task = client().getNotification();
        // The coroutine has already run up to its first suspension when the call returns. Handling
        // the pending events gives a request sent too early the chance to reach the server and be
        // counted.
        QCoreApplication::processEvents();
        QCOMPARE(server().requests().size(), 0);
        QCoro::waitFor(task);
        // Put back before the next checks, because a failing QVERIFY2 returns from the function at
        // once and would skip it.
        delays::setScale(before);
        // The scaled wait is 3 s times 0.02, that is 60 ms. The limit of 55 leaves 5 ms for timers
        // that fire slightly early. On failure the measured time is printed.
        QVERIFY2(clock.elapsed() >= 55, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(server().requests().size(), 1);
    }

    // ---- the scribe chat's history

    void chatHistoryIsAFormOutsideTheApiPath_data() {
        // The sender comes from the session's profile. The row without one makes sure that the
        // form still has its sender part and not just the receiver.
        QTest::addColumn<bool>("profile");
        QTest::addColumn<QByteArray>("sender");
        QTest::newRow("with a profile") << true << QByteArray("7");
        QTest::newRow("without a profile") << false << QByteArray("");
    }
    void chatHistoryIsAFormOutsideTheApiPath() {
        QFETCH(bool, profile);
        QFETCH(QByteArray, sender);
        if (profile) {
            UserInfo info;
            info.provider_id = QStringLiteral("7");
            session().userInfo = info;
        }
        // The reply goes out as text because the history call wants it so:
        // chatHistoryJudgements_data expects the same body declared as JSON to give an empty list.
        server().enqueue(ScriptedReply::text(accepted("[" + historyRow + "]")));
        QCOMPARE(describeNow(supportChat), QStringLiteral("1:hi"));
        QCOMPARE(server().requests().size(), 1);
        const RecordedRequest &request = server().lastRequest();
        verifyRequestForm(request, "POST", "/KelvoraAiNotes/chat.php/", "actionVal=getConversation",
                          QStringLiteral("joined"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(request.header("content-type").startsWith("multipart/form-data"));
        const auto parts = parseMultipart(request);
        // The parse result has to be checked before it is dereferenced, and the number of parts
        // before at() is used on them.
        QVERIFY(parts);
        QCOMPARE(parts->size(), 2);
        // The order is part of the check: sender first, receiver second. Neither an extra part nor
        // a swapped pair passes.
        QCOMPARE(parts->at(0).name, QByteArray("sender"));
        QCOMPARE(parts->at(0).data, sender);
        // A part with a filename would be a file upload; the sender must be a plain form field.
        QVERIFY(!parts->at(0).hasFilename);
        QCOMPARE(parts->at(1).name, QByteArray("receiver"));
        QCOMPARE(parts->at(1).data, QByteArray("5"));
    }

    // The history has rules of its own, so it does not use the shared judgement columns. There is
    // no message column because no row may show one, which the test checks with snackCount().
    void chatHistoryJudgements_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result");
        QTest::newRow("text body without status")
            << 200 << QByteArray("text/html") << QByteArray(R"({"data":[)") + historyRow + "]}"
            << "1:hi";
        // This row and the next belong together. An error status empties the list only if a
        // message comes with it; without the message the rows are still listed, giving "1:hi".
        QTest::newRow("a refusal in the text body")
            << 200 << QByteArray("text/html")
            << QByteArray(R"({"status":"error","message":"No","data":[)") + historyRow + "]}"
            << "0:";
        QTest::newRow("an error without message in the text body")
            << 200 << QByteArray("text/html")
            << QByteArray(R"({"status":"error","data":[)") + historyRow + "]}"
            << "1:hi";
        QTest::newRow("a body declared JSON is not text")
            << 200 << json << accepted("[" + historyRow + "]") << "0:";
        QTest::newRow("not JSON") << 200 << html << QByteArray("<html></html>") << "0:";
        QTest::newRow("unreadable row") << 200 << html << accepted(R"([{"message":"hi"}])") << "0:";
        QTest::newRow("an unreadable row beside a readable one")
            << 200 << html << accepted(R"([{"message":"lost"},)" + historyRow + "]") << "1:hi";
        // The second row is a list nested 100000 levels deep. Reading it must neither bring the
        // client down nor cost the readable row before it, so "1:hi" is expected.
        QTest::newRow("a row nested far deeper than a history")
            << 200 << html
            << accepted("[" + historyRow + "," + QByteArray(100000, '[') + QByteArray(100000, ']') + "]")
            << "1:hi";
        QTest::newRow("HTTP 201") << 201 << html << accepted("[" + historyRow + "]") << "1:hi";
        // A redirect counts as a failure although its body holds a readable row, while HTTP 201
        // just above is accepted like 200.
        QTest::newRow("redirect") << 302 << html << accepted("[" + historyRow + "]") << "0:";
        QTest::newRow("HTTP 500") << 500 << html << accepted("[]") << "0:";
    }
    void chatHistoryJudgements() {
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        server().enqueue(reply(status, type, body));
        QCOMPARE(describeNow(supportChat), result);
        QCOMPARE(server().requests().size(), 1);
        QCOMPARE(fx->snackCount(), 0);
    }

    // The failure kind travels through the table as an int and is cast back in the test, which
    // spares registering the enum as a meta type.
    void chatHistoryGoesAtMostOnce_data() {
        QTest::addColumn<int>("failure");
        QTest::newRow("closed mid-body") << int(ScriptedReply::Failure::CloseMidBody);
        QTest::newRow("closed before answering") << int(ScriptedReply::Failure::CloseWithoutAnswer);
    }
    // The connection breaks either before or during the answer. Both must end in an empty history
    // after a single request; a silent second attempt would bring the count to 2.
    void chatHistoryGoesAtMostOnce() {
        QFETCH(int, failure);
        server().setRule("/KelvoraAiNotes/chat.php/", ScriptedReply::broken(ScriptedReply::Failure(failure)));
        QCOMPARE(describeNow(supportChat), QStringLiteral("0:"));
        QCOMPARE(server().requests().size(), 1);
    }
};

// Supplies main() with an application object, which the event loop needs. As the Q_OBJECT class is
// defined in a .cpp file, its moc output has to be included after it.
QTEST_MAIN(TestSupportOperations)

#include "tst_support_operations.moc"
