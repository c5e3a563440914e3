// The local stand-in service (tools/stand_in_service) started as ./run starts it, and checked over
// HTTP: sign-in and sessions, demo replies the client's own readers accept, the card actions, the
// recording upload and the request record.

#include "base/account/plan_model.h"
#include "base/account/practice_field.h"
#include "base/account/receipt.h"
#include "base/account/user_info.h"
#include "base/common/json_reader.h"
#include "base/common/validators.h"
#include "base/notes/addendum.h"
#include "base/notes/custom_template.h"
#include "base/notes/macros_model.h"
#include "base/notes/soap.h"
#include "base/notes/template_model.h"
#include "base/onboarding/scribe_model.h"
#include "base/settings/pdf_preference.h"
#include "base/support/feedback_model.h"
#include "base/support/issue_category_model.h"
#include "base/support/notifications_model.h"
#include "base/support/scribe_detail.h"
#include "base/support/support_model.h"
#include "base/support/ticket.h"
#include "base/support/ticket_message.h"
#include "base/visits/appointment_details.h"
#include "base/visits/count_list.h"
#include "base/visits/new_patient.h"
#include "base/visits/search_patient_model.h"
#include "services/common/file_picker_services.h"
#include "services/common/local_datas.h"
#include "services/print/pdf_font_provider.h"
#include "services/server/api_services.h"
#include "services/visits/visit_save_services.h"
#include "state/account/details_bloc.h"
#include "support/service_fixture.h"
#include "support/stand_in_process.h"
#include "views/common/country_drop_down_widget.h"
#include "views/common/widgets.h"
#include "views/settings/print_settings/form_screen.h"
#include "views/settings/profile_form.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHttpMultiPart>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

#include <csignal>
#include <memory>

#include <sys/socket.h>

namespace jr = json_reader;

namespace {

// In milliseconds. It bounds the transfer of requests made through Client as well as the signal
// waits and the polling checks, so a service that hangs ends in a failed check. A passing run does
// not sit it out, because those waits end as soon as their condition holds.
constexpr int kTimeoutMs = 30000; // a busy machine starts Python slowly
// Kept as a plain C string so that it goes straight into a Json object; calls that take a QString
// wrap it with fromLatin1. The service matches this address loosely, without letter case, while
// the password has to match exactly.
constexpr auto kDemoEmail = "demo@klvr.test";
constexpr auto kDemoPassword = "Demo@2026";

using StandIn = test_support::StandInProcess;

// A copy of what matters in a finished QNetworkReply, so the network object can be deleted before
// the test looks at the result. A status of 0 means that no HTTP status line arrived, for example
// after a timeout or a refused connection.
struct Reply {
    // Qt also sets this for HTTP answers such as 404 and 503, so tests that expect a refusal
    // compare status and leave this alone.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray contentType;

    // Parses the body again on each call and returns a new value. Rows taken through rowsOf are
    // references into that value, so keep the result in a named variable before looping over its
    // rows; a temporary would be gone when the loop body runs.
    Json json() const { return jr::parse(body); }
};

// How a request carries the session token: not at all, glued to the word Bearer, after a blank, or
// glued under a lower-case header name together with a user agent of its own. The service has to
// take the last three alike.
enum class Auth { None, Joined, Spaced, VisitList };

// Holds one session and sends requests with it, blocking until the answer is in, except for
// startForm. Tests that start a service of their own also make a Client of their own, so the token
// of the shared one stays valid for the tests that follow.
class Client {
public:
    // The service listens on the loopback interface; a proxy from the machine's settings would
    // take the requests elsewhere or fail them.
    Client() { nam.setProxy(QNetworkProxy::NoProxy); }

    // Builds the address of one action. With slash set, a second slash follows the first:
    // getAddendumDetails goes to
    // /KelvoraAiNotes/api//?actionVal=getAddendumDetails&moduleVal=Addendum, while getPatientList
    // has the single slash. Both texts are filled in by one arg call, so a percent sign in the
    // action cannot be taken for the second placeholder.
    QUrl api(const QString &origin, const char *action, const char *module, bool slash = false) const {
        return QUrl(origin + QStringLiteral("/KelvoraAiNotes/api/") +
                    (slash ? QStringLiteral("/") : QString()) +
                    QStringLiteral("?actionVal=%1&moduleVal=%2")
                        .arg(QString::fromLatin1(action), QString::fromLatin1(module)));
    }

    // Sets the timeout and the session headers and leaves the content type to the caller. With
    // Auth::None nothing about the session is sent, even when a token is held; with Joined and an
    // empty token the header is the bare word Bearer.
    QNetworkRequest request(const QUrl &url, Auth auth) const {
        QNetworkRequest req(url);
        // Makes Qt abort a transfer that stalls, so a reply left running by startForm has a bound
        // too, although nobody waits for it in finish.
        req.setTransferTimeout(kTimeoutMs);
        const QByteArray value = token.toUtf8();
        switch (auth) {
        case Auth::None:
            break;
        case Auth::Joined:
            req.setRawHeader("Authorization", "Bearer" + value);
            break;
        case Auth::Spaced:
            req.setRawHeader("Authorization", "Bearer " + value);
            break;
        case Auth::VisitList:
            req.setRawHeader("authorization", "Bearer" + value);
            // Replaces the user agent that Qt would otherwise put in by itself.
            req.setRawHeader("user-agent", "Dazederaro_Zediz");
            break;
        }
        return req;
    }

    Reply postJson(const QUrl &url, const Json &body, Auth auth = Auth::Joined) {
        QNetworkRequest req = request(url, auth);
        // Without an explicit type Qt warns and declares the body as a URL-encoded form.
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        return finish(nam.post(req, QByteArray::fromStdString(body.dump())));
    }

    Reply get(const QUrl &url, Auth auth = Auth::Joined) { return finish(nam.get(request(url, auth))); }

    // Sends a POST with neither body nor content type. It goes through sendCustomRequest because
    // the ordinary post call wants data to send.
    Reply postBare(const QUrl &url, Auth auth = Auth::None) {
        return finish(nam.sendCustomRequest(request(url, auth), "POST"));
    }

    // Fields in order, then an optional file part.
    Reply postForm(const QUrl &url, const QList<QPair<QString, QString>> &fields, const QByteArray &fileField,
                   const QString &fileName, const QByteArray &content, Auth auth = Auth::Joined) {
        // Blocks like the other request methods. Pass the fields in the order they should have in
        // the body.
        return finish(startForm(url, fields, fileField, fileName, content, auth));
    }
    // The same, left running: the caller owns the reply.
    QNetworkReply *startForm(const QUrl &url, const QList<QPair<QString, QString>> &fields,
                             const QByteArray &fileField, const QString &fileName, const QByteArray &content,
                             Auth auth = Auth::Joined) {
        // Lives on the heap because Qt reads the parts while the upload runs, after this method
        // has returned.
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto &[name, value] : fields) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"").arg(name));
            part.setBody(value.toUtf8());
            form->append(part);
        }
        // An empty field name leaves the file part out, and the file name and content are then
        // ignored. The chat history request and the upload without audio use this to post plain
        // fields.
        if (!fileField.isEmpty()) {
            QHttpPart part;
            // The file name goes into the header exactly as given, so a test can send path
            // separators and dots to the service and see what it makes of them.
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                               .arg(QString::fromLatin1(fileField), fileName));
            part.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
            part.setBody(content);
            form->append(part);
        }
        // This only queues the upload. Bytes move once the event loop runs, so a caller that does
        // not wait in finish has to spin the loop some other way.
        QNetworkReply *reply = nam.post(request(url, auth), form);
        // Ties the form's life to the reply, which exists only after the post call. Deleting the
        // form sooner would pull the data away from a running upload; without a parent it would
        // leak.
        form->setParent(reply);
        return reply;
    }

    // Empty until a sign-in stores it here. A sign-in does not do that by itself: initTestCase and
    // signInTo copy the value out of the reply.
    QString token;

private:
    // Takes over the reply, waits for it in a nested event loop and copies out the result. Other
    // queued events, such as socket signals, are therefore delivered during any blocking request.
    static Reply finish(QNetworkReply *reply) {
        // Runs on each way out of the method. Deletion is deferred to the event loop because the
        // reply may still be in the middle of its own signal handling; the result is copied out
        // before that.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(
            reply, [](QNetworkReply *r) { r->deleteLater(); });
        // The finished signal is sent once. A spy attached after that would wait out the full
        // timeout for nothing, so the state is asked first.
        if (!reply->isFinished()) {
            QSignalSpy done(reply, &QNetworkReply::finished);
            // The outcome is left unchecked on purpose of the flow below: after a timeout the
            // reply is read as it stands, and with no status line received the status becomes 0,
            // which fails the caller's comparison.
            done.wait(kTimeoutMs);
        }
        Reply result;
        result.error = reply->error();
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        result.contentType = reply->rawHeader("Content-Type");
        return result;
    }

    // Qt makes this manager the parent of its replies. A caller that owns a reply from startForm
    // has to delete it before the Client goes, or it would be deleted twice.
    QNetworkAccessManager nam;
};

// The visit rows and the note carry "&#039;" for apostrophes; the client mends them before reading.
Json repaired(const Json &row) {
    // Works on the whole row as text, so strings at any depth are mended in one pass. That is
    // sound for the apostrophe because JSON strings need no escape for it; doing the same for an
    // encoded double quote would break the text. Other entities stay as they are.
    QString text = QString::fromStdString(row.dump());
    text.replace(QStringLiteral("&#039;"), QStringLiteral("'"));
    return jr::parse(text.toUtf8());
}

// Returns a reference into the reply that was passed in, so the reply must outlive the rows. A
// missing key throws from at, and a value that is not a list throws ReadError, which guarded turns
// into a test failure. Notes pass SOAP as the key; the other replies use the default.
const Json &rowsOf(const Json &reply, const char *key = "data") {
    const Json &rows = jr::object(reply).at(key);
    if (!rows.is_array())
        throw ReadError(std::string(key) + " is not a list");
    return rows;
}

// The records themselves are dropped; what counts is that fromJson does not throw on any row. An
// empty list gives 0, and the caller has to decide whether that is acceptable.
template <typename Record> int readEach(const Json &reply) {
    int n = 0;
    for (const Json &row : rowsOf(reply)) {
        Record::fromJson(row);
        ++n;
    }
    return n;
}

// One demo reply and how the client reads it; each reader gives the number of records read.
struct ReadCase {
    // Also the tag of the data row, so it shows up in the test output and can be given on the
    // command line to run one case.
    const char *name;
    const char *action;
    const char *module;
    bool slash;
    // Checked first when the request is made, so a case with this set sends no body whatever the
    // body field says.
    bool isGet;
    Auth auth;
    const char *body; // JSON text; nullptr for no body
    // A plain function pointer, so the lambdas in the table cannot capture anything. A reader
    // reports an unreadable reply by throwing and otherwise returns how many records it read,
    // which has to be above zero.
    int (*read)(const Json &reply);
};

// The values stand in the order of the ReadCase fields, so the two booleans are the doubled slash
// and then GET. To cover another action, add a row; repliesAreReadableByTheClient takes its rows
// from the length of this table. The cases run against the shared service and depend on its demo
// data holding at least one record for each.
const ReadCase kReadCases[] = {
    {"profile", "getUserBasicInfo", "DictavoNotes", false, false, Auth::Joined, "{}",
     [](const Json &r) {
         UserInfo::fromJson(rowsOf(r).at(0));
         return 1;
     }},
    {"specialities", "getMasterSpecialty", "DictavoNotes", false, false, Auth::Joined, nullptr,
     readEach<Speciality>},
    {"visit list", "getAppointmentList", "DictavoNotes", false, false, Auth::VisitList,
     R"({"selDate": null, "all": 1})",
     [](const Json &r) {
         // Not readEach, because visit rows have to pass through repaired before the client's
         // reader sees them.
         int n = 0;
         for (const Json &row : rowsOf(r)) {
             AppointmentDetails::fromJson(repaired(row));
             ++n;
         }
         return n;
     }},
    {"counts", "get_dropdown_counts_2", "DictavoNotes", false, false, Auth::Joined, R"({"selDate": null})",
     [](const Json &r) {
         // This reader reports failure through an empty result instead of throwing, so the failure
         // is turned into the exception that the test expects.
         if (!CountList::tryFromJson(jr::object(r).at("data")))
             throw ReadError("counts unreadable");
         return 1;
     }},
    {"patient search", "getPatientList", "DictavoNotes", false, false, Auth::Joined, R"({"txtSearch": ""})",
     readEach<SearchPatientModel>},
    {"patient types", "getAppType", "DictavoNotes", false, true, Auth::Joined, nullptr,
     [](const Json &r) {
         int n = 0;
         for (const Json &row : rowsOf(r)) {
             jr::text(row, "apptype_name");
             ++n;
         }
         return n;
     }},
    {"note", "getAudioSoapNote", "DictavoNotes", false, false, Auth::Joined, R"({"AudioId": "9002"})",
     [](const Json &r) {
         // The note comes as the first row of a list under SOAP, not under data, and needs the
         // same apostrophe repair as the visit rows.
         Soap::fromJson(repaired(rowsOf(r, "SOAP").at(0)));
         return 1;
     }},
    {"addenda", "getAddendumDetails", "Addendum", true, false, Auth::Joined, R"({"audio_id": "9001"})",
     readEach<Addendum>},
    {"macros", "getAllMacroDetails", "DictavoNotes", true, false, Auth::Joined, nullptr,
     readEach<MacrosModel>},
    {"general templates", "templatename", "DictavoNotes", false, true, Auth::Joined, nullptr,
     readEach<TemplateModel>},
    {"provider templates", "getProvtemplatename", "DictavoNotes", false, true, Auth::Joined, nullptr,
     readEach<TemplateModel>},
    {"template editor list", "ViewPromptTemplate", "DictavoNotes", false, false, Auth::Joined,
     R"({"fromdate": "", "todate": "", "txtSearch": "", "practsearch": "", "provsearch": "", "status_search": ""})",
     readEach<CustomTemplate>},
    {"print settings", "getPrintSettings", "ProviderProfile", false, false, Auth::Joined, nullptr,
     [](const Json &r) {
         // Here data is a single object, so rowsOf would refuse it.
         PdfPreference::fromJson(jr::object(r).at("data"));
         return 1;
     }},
    {"ticket categories", "ticket_category", "DictavoNotes", false, true, Auth::Joined, nullptr,
     readEach<IssueCategoryModel>},
    {"tickets", "getTicket", "DictavoNotes", false, false, Auth::Joined, "[]", readEach<Ticket>},
    {"ticket thread", "replyTicket", "DictavoNotes", false, false, Auth::Joined, R"({"ticketid": 41})",
     readEach<TicketMessage>},
    {"feedback", "getFeedbackContent", "DictavoNotes", false, true, Auth::Joined, nullptr,
     [](const Json &r) {
         int n = 0;
         for (const Json &row : rowsOf(r)) {
             jr::text(row, "txt_content");
             jr::text(row, "date");
             ++n;
         }
         return n;
     }},
    {"notifications", "getTicketNotify", "DictavoNotes", false, false, Auth::Joined, nullptr,
     readEach<NotificationsModel>},
    {"plans", "getProviderBillingPlan", "DictavoNotes", false, true, Auth::Joined, nullptr,
     [](const Json &r) {
         // Plans come in groups, each with a list of its own. Every such list is wrapped in an
         // object under data so that readEach can take it, and the counts are added: groups of two
         // and three plans would give 5.
         int n = 0;
         for (const Json &group : rowsOf(r))
             n += readEach<PlanModel>(Json{{"data", jr::object(group).at("plans")}});
         return n;
     }},
    {"remaining time", "payment_end_date_count", "DictavoNotes", false, true, Auth::Joined, nullptr,
     [](const Json &r) {
         jr::text(rowsOf(r).at(0), "message");
         // The message must be there; the plan name may be missing, but if it is present it has to
         // be readable.
         jr::optText(rowsOf(r).at(0), "plan_name");
         return 1;
     }},
    {"receipts", "getProviderReceipts", "Scribe", false, false, Auth::Joined, nullptr, readEach<Receipt>},
    {"scribe detail", "getDoctorScribe", "DoctorProfile", false, false, Auth::Joined, nullptr,
     readEach<ScribeDetail>},
    {"schedule", "getDoctorSchedule", "DoctorProfile", false, false, Auth::Joined, nullptr,
     [](const Json &r) {
         // The schedule is an object keyed by day. A day whose value is null has no hours and is
         // passed over without being counted, so a schedule made up of such days alone would give
         // 0 and fail the case.
         int n = 0;
         for (const auto &[day, hours] : jr::object(r).at("data").items()) {
             if (hours.is_null())
                 continue;
             jr::text(hours, "start");
             jr::text(hours, "end");
             ++n;
         }
         return n;
     }},
    {"scribes at sign-up", "getScribeDetails", "DictavoNotes", true, false, Auth::None, nullptr,
     readEach<ScribeModel>},
    {"scribe chat name", "getScribeChatDetails", "Scribe", false, false, Auth::Joined, nullptr,
     [](const Json &r) {
         jr::text(rowsOf(r).at(0), "name");
         return 1;
     }},
    {"scribe assignment", "getScribeAssign", "Scribe", false, false, Auth::Joined, nullptr,
     [](const Json &r) {
         // The id has to be text that parses as a number; an id sent as some other text counts as
         // unreadable.
         if (!jr::parseDecimal(jr::text(jr::object(r).at("data"), "scribeUserId")))
             throw ReadError("scribeUserId is not a number");
         return 1;
     }},
    {"privacy", "getProviderPrivacy", "devTest", false, false, Auth::Joined, nullptr,
     [](const Json &r) {
         jr::text(rowsOf(r).at(0), "is_hipaaenable");
         return 1;
     }},
};

// Signs the client in to the stand-in at that origin as the demo provider: it holds the token then.
void signInTo(Client &client, const QString &origin) {
    // Makes no check of its own: a refused sign-in has no data in its reply, so at throws below.
    // Call it inside guarded. It serves the tests that start a second service, since sessions
    // belong to the service that gave them.
    const Json body = {{"accId", 2},
                       {"txtUserName", kDemoEmail},
                       {"txtPassword", kDemoPassword},
                       {"device_id", "test-device"}};
    const Reply signedIn =
        client.postJson(client.api(origin, "chkUserWebLogin", "DictavoUser"), body, Auth::None);
    client.token = jr::fromUtf8(signedIn.json().at("data").at("jwt").get<std::string>());
}

// A reply the readers cannot take throws; turn that into a failure of the running test instead of
// an exception that would end the whole run.
template <typename Body> void guarded(Body &&body) {
    // The QtTest macros leave a failed check with a plain return. Inside the body they leave just
    // that lambda, and whatever follows the guarded call in the test still runs. The same goes for
    // QSKIP. Helpers that return a value therefore throw instead of using the macros.
    try {
        body();
    } catch (const std::exception &e) {
        // Failures that come from an exception are all reported at this place, so the message is
        // what tells them apart.
        QTest::qFail(e.what(), __FILE__, __LINE__);
    }
}

QString today() {
    // Local date in the form that selDate takes in requests. The visit rows show the same day as
    // month, day and year with slashes.
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// One service, started in initTestCase, is shared by most of the tests, and QtTest runs the slots
// in the order of their declaration. Visits, tickets and files made by one test are there for the
// next, so checks compare relations or differences rather than fixed totals. Tests that need other
// options start a StandIn of their own. Members are destroyed in reverse order, so the temporary
// folder outlasts the service object that uses it.
class TestStandInService : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    StandIn service;
    // Carries the demo session for the whole run. Tests that sign in again look at the reply and
    // leave this token alone.
    Client client;
    // The client's own services, against the stand-in.
    std::unique_ptr<test_support::ServiceFixture> fx;

    // One level below the temporary folder, so the upload test can look at the parent and see
    // whether anything was written outside the data folder.
    QString dataDir() const { return dir.filePath(QStringLiteral("data")); }

    // Returns the raw reply and stores no token, so it serves both the accepted and the refused
    // sign-ins.
    Reply signIn(const QString &user, const QString &password) {
        const Json body = {{"accId", 2},
                           {"txtUserName", jr::utf8(user)},
                           {"txtPassword", jr::utf8(password)},
                           {"device_id", "test-device"}};
        return client.postJson(client.api(service.origin, "chkUserWebLogin", "DictavoUser"), body,
                               Auth::None);
    }

    // Today's visits under one filter key, read as the client reads them.
    QList<AppointmentDetails> visits(const char *filter = "all") {
        // The filter is a key with the value 1, next to the date: the paused list sends selDate
        // and paused. The name is not checked here; it goes to the service as it is.
        const Json body = {{"selDate", jr::utf8(today())}, {filter, 1}};
        const Reply reply = client.postJson(client.api(service.origin, "getAppointmentList", "DictavoNotes"),
                                            body, Auth::VisitList);
        // Named so that it stays alive while the loop below holds references into it.
        const Json answer = reply.json();
        QList<AppointmentDetails> rows;
        for (const Json &row : rowsOf(answer))
            rows.append(AppointmentDetails::fromJson(repaired(row)));
        return rows;
    }

    // Sends a new request on each call, so the answer is the state at that moment. An empty result
    // means that the visit is not in the list of that filter, which the tests use as a membership
    // check. The default filter leaves deleted visits out.
    std::optional<AppointmentDetails> visit(const QString &appointmentId, const char *filter = "all") {
        for (const AppointmentDetails &row : visits(filter))
            if (row.bookingappointment_id == appointmentId)
                return row;
        return std::nullopt;
    }

    // Gives the parsed body and drops the HTTP status. Where the status matters, as for the note
    // that fails with 503, the test calls postJson itself.
    Json post(const char *action, const Json &body, const char *module = "DictavoNotes") {
        return client.postJson(client.api(service.origin, action, module), body).json();
    }

private Q_SLOTS:
    // A failure in here keeps QtTest from running the tests, so they need not check that the
    // service is up or that a token is held.
    void initTestCase() {
        guarded([&] {
            QVERIFY(dir.isValid());
            // The first delay keeps the wait for a finished visit short, yet the upload test must
            // still be able to see the visit as loading before it turns completed. The chat delay
            // can be much smaller, as no test looks at the state before the reply.
            QVERIFY2(service.start({QStringLiteral("--data-dir"), dataDir(),
                                    QStringLiteral("--complete-after"), QStringLiteral("0.2"),
                                    QStringLiteral("--chat-reply-after"), QStringLiteral("0.01")}),
                     qPrintable(service.error));
            const Reply reply = signIn(QString::fromLatin1(kDemoEmail), QString::fromLatin1(kDemoPassword));
            QCOMPARE(reply.status, 200);
            client.token = jr::fromUtf8(reply.json().at("data").at("jwt").get<std::string>());
            QVERIFY(!client.token.isEmpty());
            // Made last because it takes the origin, which is known once the service has started.
            fx = std::make_unique<test_support::ServiceFixture>(service.origin);
        });
    }
    void cleanupTestCase() { fx.reset(); }

    void listensOnLoopbackOnly() {
        guarded([&] {
            // Every listening socket of the port, from the kernel's own table: only 127.0.0.1, no IPv6.
            int found = 0;
            // Both tables are read, so a second listener on the same port under IPv6 is found as
            // well and then fails the comparison of the table's name.
            for (const QString &table : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
                QFile file(table);
                if (!file.open(QIODevice::ReadOnly))
                    QSKIP("no /proc/net tables here");
                const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
                for (const QString &line : lines.mid(1)) {
                    // The columns are padded with blanks, which simplified reduces to one each.
                    // Column 1 is then the local address and column 3 the state; the heading line
                    // has been cut off before.
                    const QStringList cols = line.simplified().split(QLatin1Char(' '));
                    if (cols.size() < 4 || cols.at(3) != QLatin1String("0A")) // LISTEN
                        continue;
                    const QStringList local = cols.at(1).split(QLatin1Char(':'));
                    // Address and port are hexadecimal, with a colon between them: a port shown as
                    // 1F90 is 8080. An IPv6 address is printed as one run of digits without
                    // colons, so the split gives two parts for it too.
                    if (local.size() != 2 || local.at(1).toUShort(nullptr, 16) != service.port)
                        continue;
                    ++found;
                    QCOMPARE(table, QStringLiteral("/proc/net/tcp"));
                    // The kernel prints the address as one number in the machine's byte order. On
                    // a little-endian machine the loopback bytes 7F 00 00 01 come out reversed, as
                    // here; a socket open to all interfaces would show eight zeros.
                    QCOMPARE(local.at(0), QStringLiteral("0100007F"));
                }
            }
            // Also catches the case in which nothing matched, where the comparisons in the loop
            // would not have run at all.
            QCOMPARE(found, 1);
        });
    }

    void answersTheNetworkProbe_data() {
        QTest::addColumn<bool>("isGet");
        QTest::newRow("GET") << true;
        QTest::newRow("POST without body") << false;
    }
    void answersTheNetworkProbe() {
        guarded([&] {
            QFETCH(bool, isGet);
            const QUrl root(service.origin + QStringLiteral("/"));
            // Sent without a session: the probe has to work before anyone has signed in.
            const Reply reply = isGet ? client.get(root, Auth::None) : client.postBare(root);
            QCOMPARE(reply.error, QNetworkReply::NoError);
            QCOMPARE(reply.status, 200);
        });
    }

    void signInGivesAFreshTokenEachTime() {
        guarded([&] {
            const Reply first = signIn(QString::fromLatin1(kDemoEmail), QString::fromLatin1(kDemoPassword));
            // The address is matched without regard to letter case or surrounding blanks.
            const Reply second =
                signIn(QStringLiteral(" Demo@KLVR.test "), QString::fromLatin1(kDemoPassword));
            const Json a = first.json();
            const Json b = second.json();
            QCOMPARE(a.at("status"), "success");
            QCOMPARE(b.at("status"), "success");
            const QString tokenA = jr::text(a.at("data"), "jwt");
            const QString tokenB = jr::text(b.at("data"), "jwt");
            QVERIFY(tokenA.size() >= 32);
            QVERIFY(tokenA != tokenB);
            // The new tokens also differ from the one the run uses. That one has to stay valid
            // beside them, since the tests after this go on sending it.
            QVERIFY(tokenA != client.token);
            QVERIFY(first.contentType.startsWith("application/json"));
        });
    }

    void refusesAWrongSignIn_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // Differs from the right password in letter case alone, so a comparison that ignores case
        // would be caught.
        QTest::newRow("wrong password") << QString::fromLatin1(kDemoEmail) << QStringLiteral("demo@2026");
        QTest::newRow("unknown user")
            << QStringLiteral("someone@klvr.test") << QString::fromLatin1(kDemoPassword);
        QTest::newRow("empty password") << QString::fromLatin1(kDemoEmail) << QString();
    }
    void refusesAWrongSignIn() {
        guarded([&] {
            QFETCH(QString, user);
            QFETCH(QString, password);
            const Reply reply = signIn(user, password);
            // The service refuses with HTTP 200 and says so in the body. The missing data member
            // is part of the rule, because callers such as signInTo notice a refusal by it.
            QCOMPARE(reply.status, 200);
            const Json body = reply.json();
            QCOMPARE(body.at("status"), "error");
            QVERIFY(!jr::text(body, "message").isEmpty());
            QVERIFY(!body.contains("data"));
        });
    }

    void checksTheSession_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("accepted");
        // An empty header name makes the test send no session header. In the other rows the word
        // TOKEN is filled in with the current token when the test runs.
        QTest::newRow("no header") << QByteArray() << QByteArray() << false;
        QTest::newRow("unknown token") << QByteArray("Authorization") << QByteArray("Bearerabc") << false;
        QTest::newRow("no token") << QByteArray("Authorization") << QByteArray("Bearer") << false;
        // Carries the valid token, so what is refused here is the scheme.
        QTest::newRow("other scheme") << QByteArray("Authorization") << QByteArray("Basic TOKEN") << false;
        QTest::newRow("joined") << QByteArray("Authorization") << QByteArray("BearerTOKEN") << true;
        QTest::newRow("spaced") << QByteArray("Authorization") << QByteArray("Bearer TOKEN") << true;
        QTest::newRow("lower-case name") << QByteArray("authorization") << QByteArray("BearerTOKEN") << true;
    }
    void checksTheSession() {
        guarded([&] {
            QFETCH(QByteArray, header);
            QFETCH(QByteArray, value);
            QFETCH(bool, accepted);
            // Asks for a request without session headers, because the header under test is put in
            // by hand below. The Client's own post methods would build theirs from its token.
            QNetworkRequest req =
                client.request(client.api(service.origin, "getUserBasicInfo", "DictavoNotes"), Auth::None);
            if (!header.isEmpty())
                req.setRawHeader(header, QByteArray(value).replace("TOKEN", client.token.toUtf8()));
            req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            QNetworkAccessManager nam;
            nam.setProxy(QNetworkProxy::NoProxy);
            QNetworkReply *raw = nam.post(req, QByteArrayLiteral("{}"));
            // Attaching the spy after the post call loses nothing, since the reply finishes from
            // the event loop, which runs first in the wait.
            QSignalSpy done(raw, &QNetworkReply::finished);
            QVERIFY(done.wait(kTimeoutMs));
            const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const Json body = jr::parse(raw->readAll());
            raw->deleteLater();
            QCOMPARE(status, 200);
            if (accepted) {
                QCOMPARE(body.at("status"), "success");
                QCOMPARE(UserInfo::fromJson(body.at("data").at(0)).email, QString::fromLatin1(kDemoEmail));
            } else {
                // The whole body is compared, so a missing, unknown or wrongly sent token gets the
                // same answer and nothing more.
                QCOMPARE(body, (Json{{"status", "error"}, {"message", "Session expired"}}));
            }
        });
    }

    // With a sessions file a restarted stand-in still takes the client's token, unless it is
    // started to refuse the old sessions; then a later run refuses them too.
    void sessionsOutliveARestartUnlessExpired() {
        guarded([&] {
            const QTemporaryDir own;
            QVERIFY(own.isValid());
            const QString file = own.filePath(QStringLiteral("sessions"));
            StandIn other;
            // Stops the service and starts it again on the port it had, always with the same
            // sessions file. The port is read before the stop so that it does not matter what
            // stopping does to the member. The first call finds no running service and simply
            // starts one.
            auto restart = [&](const QStringList &extra) {
                const quint16 port = other.port;
                other.stop();
                return other.start(QStringList{QStringLiteral("--sessions"), file} + extra, port);
            };
            QVERIFY2(restart({}), qPrintable(other.error));
            Client mine;
            signInTo(mine, other.origin);
            // Masks out reading and writing by the owner and requires that nothing is left, so the
            // group and others have no access to the file. Qt reports the owner's rights under
            // both Owner and User, hence the two pairs.
            QCOMPARE(QFileInfo(file).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ReadUser | QFileDevice::WriteUser),
                     QFileDevice::Permissions());
            // Asks for an action that needs a session, using the token from before the restarts,
            // so the answer tells whether the current process accepts it.
            auto status = [&] {
                return mine
                    .postJson(mine.api(other.origin, "getUserBasicInfo", "DictavoNotes"), Json::object())
                    .json();
            };
            const Json expired = {{"status", "error"}, {"message", "Session expired"}};
            QVERIFY2(restart({}), qPrintable(other.error));
            QCOMPARE(status().at("status"), "success");
            QVERIFY2(restart({QStringLiteral("--expire-sessions")}), qPrintable(other.error));
            QCOMPARE(status(), expired);
            // Started without the option again: the token must stay refused, which shows that the
            // refusal was kept in the file and not just in the process before.
            QVERIFY2(restart({}), qPrintable(other.error));
            QCOMPARE(status(), expired);
        });
    }

    void refusesUnknownActions_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("module");
        QTest::newRow("unknown action") << QStringLiteral("noSuchAction") << QStringLiteral("DictavoNotes");
        // The action exists under the module ProviderProfile, as in the table above, so the
        // service has to go by the pair and not by the action alone.
        QTest::newRow("known action, other module")
            << QStringLiteral("getPrintSettings") << QStringLiteral("DictavoNotes");
        QTest::newRow("no action") << QString() << QString();
    }
    void refusesUnknownActions() {
        guarded([&] {
            QFETCH(QString, action);
            QFETCH(QString, module);
            // The request carries a valid session, so the refusal is about the action. The
            // pointers from qPrintable last until the end of this statement, and api copies the
            // text within it.
            const Reply reply = client.postJson(
                client.api(service.origin, qPrintable(action), qPrintable(module)), Json::object());
            QCOMPARE(reply.status, 200);
            QCOMPARE(reply.json(), (Json{{"status", "error"}, {"message", "Unknown action"}}));
        });
    }

    void repliesAreReadableByTheClient_data() {
        QTest::addColumn<int>("index");
        // The rows carry an index instead of the case itself, since data columns need a type known
        // to Qt's meta system.
        for (int i = 0; i < int(std::size(kReadCases)); ++i)
            QTest::newRow(kReadCases[i].name) << i;
    }
    void repliesAreReadableByTheClient() {
        guarded([&] {
            QFETCH(int, index);
            const ReadCase &c = kReadCases[index];
            const QUrl url = client.api(service.origin, c.action, c.module, c.slash);
            Reply reply;
            // Three ways to send, decided in this order: GET, POST with JSON, POST without a body.
            // The JSON literal of the table is parsed first, so a typing mistake in it throws here
            // and is not taken for a fault of the service.
            if (c.isGet)
                reply = client.get(url, c.auth);
            else if (c.body)
                reply = client.postJson(url, Json::parse(c.body), c.auth);
            else
                reply = client.postBare(url, c.auth);
            QCOMPARE(reply.status, 200);
            QVERIFY(reply.contentType.startsWith("application/json"));
            const Json body = reply.json();
            QCOMPARE(body.at("status"), "success");
            int records = 0;
            // Caught here rather than in guarded so that the failure is reported from within this
            // test.
            try {
                records = c.read(body);
            } catch (const std::exception &e) {
                QFAIL(e.what());
            }
            // A reader accepts an empty list without having read anything; this keeps such a case
            // from passing.
            QVERIFY(records > 0);
        });
    }

    void chatHistoryIsJsonInAPlainPage() {
        guarded([&] {
            // Written out by hand because the chat page lies beside the api folder, outside what
            // api can build, and has a slash after its name.
            const QUrl url(service.origin +
                           QStringLiteral("/KelvoraAiNotes/chat.php/?actionVal=getConversation"));
            const Reply reply = client.postForm(url,
                                                {{QStringLiteral("sender"), QStringLiteral("101")},
                                                 {QStringLiteral("receiver"), QStringLiteral("301")}},
                                                {}, {}, {});
            QCOMPARE(reply.status, 200);
            // The client decodes this reply itself, so it must not be declared as JSON.
            QVERIFY(!reply.contentType.contains("json"));
            const Json body = reply.json();
            QCOMPARE(body.at("status"), "success");
            QList<SupportModel> messages;
            try {
                for (const Json &row : rowsOf(body))
                    messages.append(SupportModel::fromJson(row));
            } catch (const std::exception &e) {
                QFAIL(e.what());
            }
            // At least two messages are asked for, and below exactly the two parties as senders,
            // so the history must hold a message from each side and none from a third.
            QVERIFY(messages.size() >= 2);
            QSet<QString> senders;
            for (const SupportModel &m : messages)
                senders.insert(m.sender);
            QCOMPARE(senders, (QSet<QString>{QStringLiteral("101"), QStringLiteral("301")}));
        });
    }

    void chatSocketChecksTheUpgrade_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<bool>("opens");
        QTest::newRow("provider's path, joined bearer")
            << "/websock/kelvora/101" << QByteArray("BearerTOKEN") << true;
        QTest::newRow("no token") << "/websock/kelvora/101" << QByteArray() << false;
        QTest::newRow("unknown token") << "/websock/kelvora/101" << QByteArray("Bearerabc") << false;
        // The token is valid here, so the refusal comes from the path naming somebody else's
        // number.
        QTest::newRow("another provider") << "/websock/kelvora/102" << QByteArray("BearerTOKEN") << false;
    }

    // The socket opens only on the provider's path with a valid session; a message comes back
    // as the provider's own frame, and the scribe's reply follows.
    void chatSocketChecksTheUpgrade() {
        QFETCH(QString, path);
        QFETCH(QByteArray, authorization);
        QFETCH(bool, opens);
        QWebSocket socket;
        QStringList frames;
        bool connected = false;
        bool ended = false;
        // Two flags instead of one: a refused upgrade ends in an error without ever being
        // connected, and waiting for the connection alone would then run into the timeout.
        // Whichever comes first ends the wait below.
        connect(&socket, &QWebSocket::connected, this, [&] { connected = true; });
        connect(&socket, &QWebSocket::disconnected, this, [&] { ended = true; });
        connect(&socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                [&](QAbstractSocket::SocketError) { ended = true; });
        connect(&socket, &QWebSocket::textMessageReceived, this,
                [&](const QString &text) { frames << text; });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(service.port) + path));
        // A null array, as in the row without a token, means that no header is sent.
        if (!authorization.isNull())
            request.setRawHeader("Authorization",
                                 QByteArray(authorization).replace("TOKEN", client.token.toUtf8()));
        socket.open(request);
        QTRY_VERIFY_WITH_TIMEOUT(connected || ended, kTimeoutMs);
        QVERIFY2(connected == opens, qPrintable(socket.errorString()));
        if (!opens)
            return;
        // The frame names the receiver but not the sender, so the sender checked in the echo below
        // comes from the service.
        socket.sendTextMessage(QStringLiteral("{\"receiver\":\"301\",\"msg\":\"Hello there\"}"));
        // Polls until both frames are in. Their order matters below: the first is the echo of the
        // message, the second the scribe's reply.
        QTRY_COMPARE_WITH_TIMEOUT(frames.size(), 2, kTimeoutMs);
        // Guarded begins here and not at the top, so the waits above leave the test itself when
        // they fail. A failed check in here still goes on to the orderly close of the socket.
        guarded([&] {
            const Json echo = json_reader::parse(frames.at(0).toUtf8()).at("msg");
            QCOMPARE(jr::text(echo, "sender_id"), QStringLiteral("101"));
            QCOMPARE(jr::text(echo, "receiver_id"), QStringLiteral("301"));
            QCOMPARE(jr::text(echo, "message"), QStringLiteral("Hello there"));
            QVERIFY(json_reader::parseIso8601(jr::text(echo, "date")));
            // Frames from the socket have a reader of their own, apart from the one for the
            // history. In the reply sender and receiver have changed places compared with the
            // echo.
            const SupportModel reply =
                SupportModel::fromStreamJson(json_reader::parse(frames.at(1).toUtf8()).at("msg"));
            QCOMPARE(reply.sender, QStringLiteral("301"));
            QCOMPARE(reply.receiver, QStringLiteral("101"));
        });
        socket.close();
        QTRY_VERIFY_WITH_TIMEOUT(ended, kTimeoutMs);
    }

    void visitListShowsEveryStatusOfToday() {
        guarded([&] {
            const QList<AppointmentDetails> rows = visits();
            QSet<QString> shown;
            for (const AppointmentDetails &row : rows) {
                // The status is not a field of the row; the client works it out, and the test asks
                // the same function.
                shown.insert(appointment_detail_model::chooseStatus(row));
                QCOMPARE(row.appDate.value_or(QString()),
                         QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")));
            }
            const QSet<QString> all{QStringLiteral("loading"), QStringLiteral("paused"),
                                    QStringLiteral("completed"), QStringLiteral("warning"),
                                    QStringLiteral("empty")};
            // Compared as sets, so the demo day must show each of the five statuses at least once
            // and no other.
            QCOMPARE(shown, all);
        });
    }

    void filtersAgreeWithTheCounts() {
        guarded([&] {
            const Json reply = post("get_dropdown_counts_2", Json{{"selDate", jr::utf8(today())}});
            const auto counts = CountList::tryFromJson(reply.at("data"));
            QVERIFY(counts);
            // List and count come from separate requests; the client shows them side by side, so
            // they have to agree. Just the relations are checked, which lets the demo data change
            // freely.
            QCOMPARE(visits("un_read").size(), counts->unread_count);
            QCOMPARE(visits("read").size(), counts->read_count);
            QCOMPARE(visits("paused").size(), counts->paused_status);
            QCOMPARE(visits("deleted").size(), counts->inactive_count);
            QCOMPARE(visits("ehr_status").size(), counts->ehr_posted_count);
            // The full list holds the read, unread and paused visits. Deleted ones are left out,
            // and the EHR count is not added to the sum either.
            QCOMPARE(visits("all").size(), counts->read_count + counts->unread_count + counts->paused_status);
            // Without this, a service with no visits would pass the comparisons above with zero on
            // both sides.
            QVERIFY(counts->unread_count > 0 && counts->read_count > 0 && counts->paused_status > 0 &&
                    counts->inactive_count > 0 && counts->ehr_posted_count > 0);
            // Read as the client reads the mark: "0" is a visit read, anything else one not read yet.
            for (const AppointmentDetails &row : visits("read"))
                QCOMPARE(row.is_read, QStringLiteral("0"));
            for (const AppointmentDetails &row : visits("un_read"))
                QVERIFY2(row.is_read != QLatin1String("0"), qPrintable(row.bookingappointment_id));
        });
    }

    void cardActionsChangeTheVisit() {
        guarded([&] {
            const QString id = QStringLiteral("5002"); // completed, not read yet
            // Depends on no earlier test having changed this visit. Its marks are switched on and
            // off again below, and it is deleted and restored, so it ends the test as it began.
            QVERIFY(visit(id, "un_read"));

            // The client sends the one action "read" for both of its entries, "Read" and "Unread":
            // it switches the mark, each time the way the client reads it.
            const Json switchRead = {{"is_read_bookingappointment_id", "5002"}, {"action_type", "read"}};
            // The request names no target state. Sending it once marks the visit read, sending it
            // again marks it unread, and the two lists have to follow each time.
            QCOMPARE(post("is_read_verification", switchRead).at("status"), "success");
            QVERIFY(!visit(id, "un_read"));
            QCOMPARE(visit(id, "read")->is_read, QStringLiteral("0"));
            QCOMPARE(post("is_read_verification", switchRead).at("status"), "success");
            QVERIFY(!visit(id, "read"));
            QVERIFY(visit(id, "un_read")->is_read != QLatin1String("0"));

            // The same request posts to the EHR and withdraws the mark.
            const Json postHr = {{"is_read_bookingappointment_id", "5002"}, {"action_type", "post_hr"}};
            QCOMPARE(post("is_read_verification", postHr).at("status"), "success");
            QVERIFY(visit(id, "ehr_status"));
            QCOMPARE(post("is_read_verification", postHr).at("status"), "success");
            QVERIFY(!visit(id, "ehr_status"));

            // Deleting hides the visit rather than removing it: it leaves the normal list, appears
            // under the deleted filter, and can be brought back by a restore.
            QCOMPARE(post("deleteSoapNote", Json{{"AppointmentId", "5002"}}).at("status"), "success");
            QVERIFY(!visit(id));
            QVERIFY(visit(id, "deleted"));
            QCOMPARE(post("is_read_verification",
                          Json{{"is_read_bookingappointment_id", "5002"}, {"action_type", "restore"}})
                         .at("status"),
                     "success");
            QVERIFY(visit(id));
            QVERIFY(!visit(id, "deleted"));

            // An id that no visit has must give an error with a text to show, not a silent
            // success.
            const Json unknown = post("deleteSoapNote", Json{{"AppointmentId", "424242"}});
            QCOMPARE(unknown.at("status"), "error");
            QVERIFY(!jr::text(unknown, "message").isEmpty());
        });
    }

    // The demo sign-in, profile and print settings pass the client's own rules: the password that
    // of a new password too, and each page saves as it is loaded, through the client's forms.
    void demoValuesPassTheClientsOwnRules_data() {
        QTest::addColumn<QString>("page");
        QTest::newRow("password") << QStringLiteral("password");
        QTest::newRow("profile") << QStringLiteral("profile");
        QTest::newRow("print settings") << QStringLiteral("print settings");
    }
    void demoValuesPassTheClientsOwnRules() {
        QFETCH(QString, page);
        const QString password = QString::fromLatin1(kDemoPassword);
        // An empty optional means that the validator has nothing to object to.
        QCOMPARE(Validators::validatePasswordTextField(password, password), std::optional<QString>());
        QCOMPARE(Validators::validateEmailTextField(QString::fromLatin1(kDemoEmail)),
                 std::optional<QString>());
        // The forms work on the client's own session, not on the token held by this class, so that
        // session is emptied and filled again by a real sign-in.
        fx->resetSession();
        fx->local().isOnline = true;
        // The login call takes the password first and the address second. The user info checked
        // below is what the sign-in leaves behind.
        QVERIFY(
            QCoro::waitFor(fx->apiServices().login(password, QString::fromLatin1(kDemoEmail))).accepted());
        QVERIFY(fx->local().userInfo);
        QWidget *context = fx->freshContext();
        // The password row matches neither branch: for it the validators and the sign-in above are
        // the whole test.
        if (page == QLatin1String("profile")) {
            DetailsBloc details;
            FilePickerServices picker;
            auto *form = new ProfileForm(fx->apiServices(), fx->local(), picker, fx->dio(), details, context);
            // Connected before the click, so the signal cannot be missed however fast the answer
            // comes.
            QSignalSpy finished(form, &ProfileForm::saveFinished);
            form->saveButton()->button()->click();
            // Validation has run by the time click returns, so a field that objects is named here
            // at once instead of showing up as a save that does not finish.
            for (DecoratedTextField *field : form->findChildren<DecoratedTextField *>())
                QVERIFY2(!field->errorText(), qPrintable(field->errorText().value_or(QString())));
            // The answer needs the event loop, which has not run since the click, so the form must
            // still be saving at this point.
            QVERIFY(form->saving());
            QVERIFY(finished.wait(kTimeoutMs));
            QCOMPARE(finished.first().first().toBool(), true);
            // Deleted by hand so that it goes before the bloc and the picker it was given, which
            // are locals of this block.
            delete form;
        } else if (page == QLatin1String("print settings")) {
            auto *form = new FormScreen(nullptr, fx->apiServices(), fx->local(), fx->dio(), context);
            QSignalSpy loaded(form, &FormScreen::loaded);
            // The form fetches the stored settings by itself after it is built. Saving sooner
            // would test the empty form and not the demo values.
            QVERIFY(loaded.wait(kTimeoutMs));
            QSignalSpy saved(form, &FormScreen::saved);
            form->saveButton()->click();
            for (DecoratedTextField *field : form->findChildren<DecoratedTextField *>())
                QVERIFY2(!field->errorText(), qPrintable(field->errorText().value_or(QString())));
            QVERIFY(saved.wait(kTimeoutMs));
            QCOMPARE(saved.first().first().toBool(), true);
            delete form;
        }
    }

    // What the note pane reads: every section of a note, a dictation without a summary, a note
    // that fails, addenda with and without audio, the macros; a section save changes the next note.
    void servesNotesForTheNoteView() {
        guarded([&] {
            // Asks for the note anew on each call, so a saved section shows up in the next result.
            // The reply is a temporary, but it lasts until the end of the return statement, and
            // repaired hands on a copy.
            const auto noteOf = [&](const char *audioId) {
                return Soap::fromJson(
                    repaired(rowsOf(post("getAudioSoapNote", Json{{"AudioId", audioId}}), "SOAP").at(0)));
            };
            const Soap conversation = noteOf("9001");
            // Goes through the client's own table of sections with a pointer to each member, so a
            // section added there is checked here too. A missing section counts as empty and fails
            // under its title.
            for (const Soap::SectionEntry &entry : Soap::sections())
                QVERIFY2(!(conversation.*entry.field).value_or(QString()).isEmpty(), entry.title);
            QVERIFY(conversation.subjective_note->contains(QLatin1String("<strong>")));
            QVERIFY(conversation.subjective_note->contains(QLatin1String("<ol>")));
            // The summary must be absent here, not present and empty.
            QVERIFY(!noteOf("9008").visitsummary_note.has_value());

            const Reply failing = client.postJson(
                client.api(service.origin, "getAudioSoapNote", "DictavoNotes"), Json{{"AudioId", "9014"}});
            // A true HTTP error, unlike the refusals elsewhere that come with status 200 and an
            // error in the body.
            QCOMPARE(failing.status, 503);

            const Json saved = post("saveSoapNote", Json{{"AudioId", "9012"},
                                                         {"soapNoteText", "<p>New <em>plan</em></p>"},
                                                         {"fieldType", "Plan"}});
            QCOMPARE(saved.at("status"), "success");
            // The text comes back from the service as it was sent, with its markup untouched.
            QCOMPARE(noteOf("9012").plan_note.value_or(QString()),
                     QStringLiteral("<p>New <em>plan</em></p>"));

            const Json addenda = post("getAddendumDetails", Json{{"audio_id", "9001"}}, "Addendum");
            int withAudio = 0, without = 0;
            // The condition picks which of the two counters is raised, and the check below needs
            // both to be above zero.
            for (const Json &row : rowsOf(addenda))
                (Addendum::fromJson(row).audioFilePath.isEmpty() ? without : withAudio) += 1;
            QVERIFY(withAudio > 0 && without > 0);
            QVERIFY(!rowsOf(post("getAllMacroDetails", Json::object())).empty());
        });
    }

    // The walk-through shows each offered scribe's picture from the picture folder of the same host.
    void servesTheScribePictures() {
        guarded([&] {
            const Json listed = client
                                    .postJson(client.api(service.origin, "getScribeDetails", "DictavoNotes"),
                                              Json::object(), Auth::None)
                                    .json();
            QStringList names;
            for (const Json &row : rowsOf(listed))
                names << ScribeModel::fromJson(row).profile_picture;
            // With no names the loop below would test the sample picture alone.
            QVERIFY(!names.isEmpty());
            for (const QString &name : names + QStringList{QStringLiteral("sample_scribe.png")}) {
                QVERIFY2(!name.isEmpty(), "a scribe without a picture");
                const Reply picture = client.get(
                    QUrl(service.origin + QStringLiteral("/devaudofiles/profile/") + name), Auth::None);
                QCOMPARE(picture.status, 200);
                QVERIFY(QImage::fromData(picture.body).width() > 0);
            }
            // The slash is sent in its encoded form, so it reaches the service inside a single
            // path segment. Once decoded, the name points to the folder above the pictures and
            // must not be found.
            const Reply outside = client.get(
                QUrl(service.origin + QStringLiteral("/devaudofiles/profile/..%2Fstand_in.log")), Auth::None);
            QCOMPARE(outside.status, 404);
        });
    }

    // The dial-code flags at the address the client asks for (the flag origin is the stand-in in
    // ./run): a picture for each two-letter code, nothing for any other name.
    void servesTheFlags() {
        guarded([&] {
            for (const QString &code : {QStringLiteral("us"), QStringLiteral("in"), QStringLiteral("gb")}) {
                // The address comes from the client's own function, given the code in capitals, so
                // the test fails if client and service ever disagree about its form.
                const Reply flag =
                    client.get(CountryDropDownWidget::flagUrl(service.origin, code.toUpper()), Auth::None);
                QCOMPARE(flag.status, 200);
                QCOMPARE(flag.contentType, QByteArray("image/png"));
                const QImage image = QImage::fromData(flag.body);
                // The width matches the w40 part of the address.
                QCOMPARE(image.width(), 40);
                QVERIFY(image.height() > 0);
            }
            // Three names that must not be served: a code of three letters, an encoded path to the
            // folder above, and a right code with another file ending.
            for (const char *path : {"/w40/usa.png", "/w40/..%2Fstand_in.log", "/w40/us.svg"})
                QCOMPARE(client.get(QUrl(service.origin + QLatin1String(path)), Auth::None).status, 404);
        });
    }

    // The printed note's faces: installed ones are served, others refused, and no name reaches
    // outside the font folders.
    void fontCatalogueServesInstalledFaces_data() {
        QTest::addColumn<QString>("face");
        QTest::addColumn<int>("status");
        QTest::newRow("installed") << "OpenSans-Regular.ttf" << 200;
        QTest::newRow("installed condensed") << "RobotoCondensed-Medium.ttf" << 200;
        // Every face the printed note asks for: its headings and text, and each style of the
        // print settings.
        QStringList faces{QStringLiteral("RobotoCondensed-Black"), QStringLiteral("RobotoCondensed-Medium"),
                          common_print_settings_screen::pdfFaceName(QString())};
        // The faces come from the client's own list of styles, so a style added to the print
        // settings is asked of the service without a change here. The empty style above stands for
        // the face used when none is chosen.
        for (const QString &style : common_print_settings_screen::styleNames())
            faces << common_print_settings_screen::pdfFaceName(style);
        for (const QString &face : faces)
            QTest::newRow(qPrintable(QStringLiteral("asked for: ") + face))
                << face + QStringLiteral(".ttf") << 200;
        QTest::newRow("not in the catalogue") << "Nowhere-Regular.ttf" << 404;
        QTest::newRow("not a face name") << "..%2F..%2Fetc%2Fpasswd" << 404;
        QTest::newRow("other file kind") << "DejaVuSans.txt" << 404;
    }
    void fontCatalogueServesInstalledFaces() {
        guarded([&] {
            QFETCH(QString, face);
            QFETCH(int, status);
            // Rows that expect 200 need the fonts on this machine, and one file stands for the
            // whole set. The refusals do not depend on installed fonts and run everywhere.
            if (status == 200 &&
                !QFile::exists(QStringLiteral("/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf")))
                QSKIP("the font packages of scripts/setup are not installed");
            const Reply reply =
                client.get(QUrl(service.origin + QStringLiteral("/fonts/") + face), Auth::None);
            QCOMPARE(reply.status, status);
            if (status == 200)
                QVERIFY(reply.body.startsWith(QByteArray("\x00\x01\x00\x00", 4)) ||
                        reply.body.startsWith("true"));
        });
    }

    // The stored print settings name a header and a footer logo, both served as images.
    void printSettingsServeBothLogos() {
        guarded([&] {
            const Json settings = post("getPrintSettings", Json::object(), "ProviderProfile").at("data");
            const QString header = jr::fromUtf8(settings.at("header_logo").get<std::string>());
            const QString footer = jr::fromUtf8(settings.at("footer_logo").get<std::string>());
            QVERIFY(header != footer);
            for (const QString &url : {header, footer}) {
                // The settings hold complete addresses, so they are fetched as they stand, and
                // without a session.
                const Reply reply = client.get(QUrl(url), Auth::None);
                QCOMPARE(reply.status, 200);
                QVERIFY(!QImage::fromData(reply.body).isNull());
            }
        });
    }

    void uploadStoresTheFileAndCompletesTheVisit() {
        guarded([&] {
            const Json created =
                post("addUnknownAppAudioContent", Json{{"txtAudioType", "Record"}, {"usrSysTime", "10:15"}});
            NewPatient visitIds;
            try {
                visitIds = NewPatient::fromJson(created);
            } catch (const std::exception &e) {
                QFAIL(e.what());
            }
            const QString id = visitIds.data.appointment_id;
            QVERIFY(!id.isEmpty());
            // The visit exists before any audio does and shows as empty until then. If it were not
            // listed, value would throw and guarded would report it.
            QCOMPARE(appointment_detail_model::chooseStatus(visit(id).value()), QStringLiteral("empty"));

            // Earlier tests may have left files in the shared folder; the new one is found as the
            // difference to this list.
            const QStringList before = QDir(dataDir()).entryList(QDir::Files);
            // Holds a zero byte and bytes that are not UTF-8, so treating the upload as text would
            // change it. The length is explicit for that reason: 3 letters, 4 binary bytes and 13
            // characters make 20. With the filler below the file has 4116 bytes.
            QByteArray audio("ID3\x00\x01\xff\xfe binary audio", 20);
            audio += QByteArray(4096, '\x7f');
            const QList<QPair<QString, QString>> fields = {
                {QStringLiteral("is_from"), QStringLiteral("DirectVisit")},
                {QStringLiteral("PatientName"), QStringLiteral("Test Patient")},
                {QStringLiteral("AppointmentId"), id},
                {QStringLiteral("txtAudioType"), QStringLiteral("Record")},
                {QStringLiteral("AudioId"), visitIds.data.audioId},
                {QStringLiteral("duration"), QStringLiteral("00:00:03")},
            };
            // A hostile name: only a reduced last segment may reach the disk.
            const Reply reply =
                client.postForm(client.api(service.origin, "addPelmarAppAudioContent", "DictavoNotes"),
                                fields, "audioFile", QStringLiteral("..\\..\\x/../../escape.mp3"), audio);
            QCOMPARE(reply.status, 200);
            QCOMPARE(reply.json().at("status"), "success");

            QStringList added = QDir(dataDir()).entryList(QDir::Files);
            for (const QString &name : before)
                added.removeOne(name);
            QCOMPARE(added.size(), 1);
            QVERIFY(!added.first().contains(QLatin1String("..")));
            QFile stored(QDir(dataDir()).filePath(added.first()));
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QCOMPARE(stored.readAll(), audio);
            // Nothing may have appeared beside the data folder, where a name with parent steps in
            // it would have landed.
            QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{QStringLiteral("data")});

            const AppointmentDetails uploaded = visit(id).value();
            // The second of three states: empty before the upload, loading right after it,
            // completed once the delay given at the start is over.
            QCOMPARE(appointment_detail_model::chooseStatus(uploaded), QStringLiteral("loading"));
            // Taken from the duration field of the form; the bytes sent here are no real recording
            // that could be measured.
            QCOMPARE(uploaded.audio_length.value_or(QString()), QStringLiteral("00:00:03"));
            // The row's audio address serves what was uploaded.
            const Reply served = client.get(QUrl(uploaded.audioFile.value_or(QString())), Auth::None);
            QCOMPARE(served.status, 200);
            QCOMPARE(served.body, audio);

            // The expression is evaluated again in each round, so every round asks the service for
            // the list anew until the status has changed.
            QTRY_COMPARE_WITH_TIMEOUT(appointment_detail_model::chooseStatus(visit(id).value()),
                                      QStringLiteral("completed"), kTimeoutMs);
            // A note just come is one not read yet.
            QVERIFY(visit(id, "un_read"));
            const Json note = post("getAudioSoapNote", Json{{"AudioId", jr::utf8(visitIds.data.audioId)}});
            try {
                const Soap soap = Soap::fromJson(repaired(rowsOf(note, "SOAP").at(0)));
                // The note was asked for by its audio id; this ties it back to the visit the
                // upload belongs to.
                QCOMPARE(soap.appointment_id, id);
            } catch (const std::exception &e) {
                QFAIL(e.what());
            }
        });
    }

    // A ticket's attachment is a path that the client puts after the API's address, as the
    // service gives it; that address serves the stored picture.
    // A slow service: the upload is stored and its visit marked at once, the answer waits; a
    // client that goes meanwhile leaves the service answering the next one.
    void uploadAnswerCanWait() {
        guarded([&] {
            const QTemporaryDir own;
            QVERIFY(own.isValid());
            const QString data = own.filePath(QStringLiteral("data"));
            StandIn slow;
            // The reply delay is set far beyond what the test takes, so the answer is still
            // outstanding when the checks below run.
            QVERIFY2(slow.start({QStringLiteral("--data-dir"), data, QStringLiteral("--upload-reply-after"),
                                 QStringLiteral("600")}),
                     qPrintable(slow.error));
            Client mine;
            signInTo(mine, slow.origin);
            const QStringList before = QDir(data).entryList(QDir::Files);
            // Declared after the Client, so it is deleted before the manager inside it, even when
            // a check leaves the test early.
            std::unique_ptr<QNetworkReply> upload(
                mine.startForm(mine.api(slow.origin, "addPelmarAppAudioContent", "DictavoNotes"),
                               {{QStringLiteral("is_from"), QStringLiteral("DirectVisit")},
                                {QStringLiteral("PatientName"), QStringLiteral("Slow Patient")},
                                {QStringLiteral("txtAudioType"), QStringLiteral("Record")}},
                               "audioFile", QStringLiteral("visit_slow.wav"), QByteArray(2048, 'w')));
            // Polling does two jobs: it looks for the stored file, and it runs the event loop
            // without which the queued upload would not be sent.
            QTRY_COMPARE_WITH_TIMEOUT(QDir(data).entryList(QDir::Files).size(), before.size() + 1,
                                      kTimeoutMs);
            QVERIFY(QDir(data).entryList(QDir::Files).filter(QStringLiteral("visit_slow.wav")).size() == 1);
            // Together with the file found above this shows the order: stored first, answered
            // later.
            QVERIFY(!upload->isFinished());
            // Drops the connection while the service still holds back its answer. The requests
            // below must then be served as usual.
            upload->abort();
            upload.reset();
            // Other actions are not held up, before or after the client went.
            const Reply probe = mine.get(QUrl(slow.origin + QStringLiteral("/")), Auth::None);
            QCOMPARE(probe.status, 200);
            const Reply profile =
                mine.postJson(mine.api(slow.origin, "getUserBasicInfo", "DictavoNotes"), Json::object());
            QCOMPARE(profile.json().at("status"), "success");
        });
    }

    void ticketAttachmentIsAPathBelowTheApi() {
        guarded([&] {
            // A real picture, encoded in memory, so the test needs no file on disk and can compare
            // the served bytes with the sent ones.
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::red);
            QByteArray png;
            QBuffer buffer(&png);
            QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
            const QList<QPair<QString, QString>> fields = {
                {QStringLiteral("dateTimeString"), QStringLiteral("2026-01-05 10:00:00")},
                {QStringLiteral("support_type"), QStringLiteral("App crash")},
                {QStringLiteral("priority_type"), QStringLiteral("High")},
                {QStringLiteral("issue_description"), QStringLiteral("Attached a picture")},
            };
            const Reply created = client.postForm(client.api(service.origin, "createTicket", "DictavoNotes"),
                                                  fields, "attachment_file", QStringLiteral("scan.png"), png);
            QCOMPARE(created.json().at("status"), "success");

            std::optional<Ticket> ticket;
            const Json listed = post("getTicket", Json::object());
            // The list also holds the demo tickets, so the new one is found by its description. A
            // row without that field gives the empty default and is passed over.
            for (const Json &row : rowsOf(listed))
                if (row.value("issue_description", std::string()) == "Attached a picture")
                    ticket = Ticket::fromJson(row);
            QVERIFY(ticket && ticket->attachment_path);
            const QString path = *ticket->attachment_path;
            // Neither a full address nor a path from the root: the client puts the text directly
            // after the API's address, and either form would give a wrong one.
            QVERIFY2(!path.contains(QLatin1String("://")) && !path.startsWith(QLatin1Char('/')),
                     qPrintable(path));
            const Reply served =
                client.get(QUrl(service.origin + QStringLiteral("/KelvoraAiNotes/api/") + path), Auth::None);
            QCOMPARE(served.status, 200);
            QCOMPARE(served.body, png);
        });
    }

    void pausedUploadLeavesTheVisitPaused() {
        guarded([&] {
            const Json created =
                post("addUnknownAppAudioContent", Json{{"txtAudioType", "Dictate"}, {"usrSysTime", "11:00"}});
            const QString id = jr::text(created.at("data"), "appointment_id");
            // What makes this upload a paused one is the value of is_from; the file part looks
            // like that of a finished recording.
            const Reply reply =
                client.postForm(client.api(service.origin, "addPelmarAppAudioContent", "DictavoNotes"),
                                {{QStringLiteral("is_from"), QStringLiteral("DirectVisit_pause")},
                                 {QStringLiteral("AppointmentId"), id}},
                                "audioFile", QStringLiteral("part.wav"), QByteArray(64, 'a'));
            QCOMPARE(reply.json().at("status"), "success");
            QCOMPARE(appointment_detail_model::chooseStatus(visit(id).value()), QStringLiteral("paused"));
            QVERIFY(visit(id, "paused"));
        });
    }

    // The visit made when the recording started has no patient yet; the add-patient form's
    // upload names one, with its reason and time, and the card shows what the form sent.
    void uploadKeepsThePatientTheFormSent_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("shownReason");
        QTest::addColumn<QString>("shownTime");
        QTest::newRow("everything") << "Rosa Diaz"
                                    << "Knee pain"
                                    << "02:30 PM"
                                    << "Rosa Diaz"
                                    << "Knee pain"
                                    << "02:30 PM";
        // The card shows times on the 12-hour clock: 16:05 is 16 minus 12, so 04:05 PM.
        QTest::newRow("24-hour time") << "Ken Ito"
                                      << "Rash"
                                      << "16:05"
                                      << "Ken Ito"
                                      << "Rash"
                                      << "04:05 PM";
        // An empty time keeps the one given when the visit was made, so 10:15 is shown as 10:15
        // AM. The empty expected reason tells the test to compare with the reason from before the
        // upload.
        QTest::newRow("blank reason and time keep the visit's") << "Ada Byron"
                                                                << ""
                                                                << ""
                                                                << "Ada Byron"
                                                                << ""
                                                                << "10:15 AM";
    }
    void uploadKeepsThePatientTheFormSent() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QFETCH(QString, time);
        QFETCH(QString, shownName);
        QFETCH(QString, shownReason);
        QFETCH(QString, shownTime);
        guarded([&] {
            const Json created =
                post("addUnknownAppAudioContent", Json{{"txtAudioType", "Record"}, {"usrSysTime", "10:15"}});
            const QString id = jr::text(created.at("data"), "appointment_id");
            const QString audioId = jr::text(created.at("data"), "audioId");
            // Read before the upload, since the row with blank fields is checked against what the
            // visit held until then.
            const AppointmentDetails before = visit(id).value();
            const Reply reply =
                client.postForm(client.api(service.origin, "addPelmarAppAudioContent", "DictavoNotes"),
                                {{QStringLiteral("is_from"), QStringLiteral("DirectVisit")},
                                 {QStringLiteral("AppointmentId"), id},
                                 {QStringLiteral("AudioId"), audioId},
                                 {QStringLiteral("PatientName"), name},
                                 {QStringLiteral("genderTxt"), QStringLiteral("Female")},
                                 {QStringLiteral("age"), QStringLiteral("52")},
                                 {QStringLiteral("ApptReason"), reason},
                                 {QStringLiteral("ApptTime"), time},
                                 {QStringLiteral("duration"), QStringLiteral("00:00:12")}},
                                "audioFile", QStringLiteral("visit.wav"), QByteArray(64, 'a'));
            QCOMPARE(reply.json().at("status"), "success");
            const AppointmentDetails after = visit(id).value();
            QCOMPARE(after.patient_name.value_or(QString()), shownName);
            QCOMPARE(after.gender.value_or(QString()), QStringLiteral("Female"));
            QCOMPARE(after.reason_forvisit, shownReason.isEmpty() ? before.reason_forvisit : shownReason);
            QCOMPARE(after.start_time.value_or(QString()), shownTime);
            // The patient can be found again by the name the form gave.
            const Json found = post("getPatientList", Json{{"txtSearch", jr::utf8(name)}});
            // Searches the whole reply as text, so the check does not depend on which field
            // carries the name.
            QVERIFY(QString::fromStdString(found.dump()).contains(name));
        });
    }

    void uploadWithoutAudioIsRefused() {
        guarded([&] {
            // The session is valid and a visit is named, so the missing file part is the one thing
            // to refuse.
            const Reply reply =
                client.postForm(client.api(service.origin, "addPelmarAppAudioContent", "DictavoNotes"),
                                {{QStringLiteral("AppointmentId"), QStringLiteral("5011")}}, {}, {}, {});
            const Json body = reply.json();
            QCOMPARE(body.at("status"), "error");
            QVERIFY(!jr::text(body, "message").isEmpty());
        });
    }

    // The stand-in takes the largest recording the client lets a clinician pick, with its form: a
    // body that size is read (here: cut short by the client, so nothing is answered), one byte more
    // is refused at once. A body of tens of megabytes is kept on disk while it is handled, stored
    // whole and recorded by its length.
    void takesTheLargestRecordingTheClientLetsPick_data() {
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<bool>("refused");
        // The client's limit covers the recording alone; the extra mebibyte leaves room for the
        // other fields and the multipart framing. Both rows follow the client's constant when it
        // changes.
        const qint64 largest = VisitSaveServices::largestUploadBytes + 1024 * 1024;
        QTest::newRow("the largest recording with its form") << largest << false;
        QTest::newRow("one byte more") << largest + 1 << true;
    }
    void takesTheLargestRecordingTheClientLetsPick() {
        QFETCH(qint64, declared);
        QFETCH(bool, refused);
        guarded([&] {
            // A bare socket, because the network manager would send a length that fits the body.
            // Here the header promises far more than the 4096 bytes that follow, which tests the
            // limit without moving a recording of that size.
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), service.port);
            QVERIFY(socket.waitForConnected(kTimeoutMs));
            socket.write(QStringLiteral("POST /KelvoraAiNotes/api/?actionVal=addPelmarAppAudioContent&"
                                        "moduleVal=DictavoNotes HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                        "Content-Type: multipart/form-data; boundary=b\r\n"
                                        "Content-Length: %1\r\n\r\n")
                             .arg(declared)
                             .toLatin1());
            socket.write(QByteArray(4096, 'a'));
            QVERIFY(socket.waitForBytesWritten(kTimeoutMs));
            if (!refused)
                ::shutdown(int(socket.socketDescriptor()), SHUT_WR);
            // Either way the stand-in closes the connection: after its answer, or on the body cut short.
            QByteArray answer;
            // Ends when the service closes the connection or the wait runs out. Bytes that arrived
            // along with the close are still in the buffer, hence the read after the loop.
            while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(kTimeoutMs))
                answer += socket.readAll();
            answer += socket.readAll();
            if (refused)
                QVERIFY2(answer.startsWith("HTTP/1.0 413") || answer.startsWith("HTTP/1.1 413"),
                         answer.left(40).constData());
            else
                QVERIFY2(answer.isEmpty(), answer.left(40).constData());
        });
    }

    void aLargeRecordingIsKeptOnDiskAndStoredWhole() {
        guarded([&] {
            QTemporaryDir own;
            QVERIFY(own.isValid());
            const QString record = own.filePath(QStringLiteral("requests.jsonl"));
            const QString data = own.filePath(QStringLiteral("data"));
            StandIn recorded;
            QVERIFY2(recorded.start({QStringLiteral("--record"), record, QStringLiteral("--data-dir"), data}),
                     qPrintable(recorded.error));
            Client mine;
            signInTo(mine, recorded.origin);
            // 33 MiB, that is 34,603,008 bytes, left unfilled because the loop below writes every
            // one.
            QByteArray audio(33 * 1024 * 1024, Qt::Uninitialized);
            // The factor 7 alone would repeat every 256 bytes, and a lost or doubled block could
            // go unseen. Adding one more for every 4099 bytes shifts the pattern: byte 4099
            // becomes 22 where the plain pattern has 21.
            for (qsizetype i = 0; i < audio.size(); ++i)
                audio[i] = char((i * 7 + i / 4099) & 0xff);
            const Reply reply =
                mine.postForm(mine.api(recorded.origin, "addPelmarAppAudioContent", "DictavoNotes"),
                              {{QStringLiteral("is_from"), QStringLiteral("DirectVisit")},
                               {QStringLiteral("PatientName"), QStringLiteral("Long Visit")}},
                              "audioFile", QStringLiteral("visit_long.wav"), audio);
            QCOMPARE(reply.status, 200);
            QCOMPARE(reply.json().at("status"), "success");
            // The service puts something of its own before the sent name, so the file is found by
            // its ending.
            const QStringList stored = QDir(data).entryList({QStringLiteral("*visit_long.wav")}, QDir::Files);
            QCOMPARE(stored.size(), 1);
            QFile file(QDir(data).filePath(stored.first()));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll() == audio);

            QFile lines(record);
            QVERIFY(lines.open(QIODevice::ReadOnly));
            // The upload was the last request to this service, so its entry is the last line.
            // Trimming removes the final line feed, which would otherwise leave an empty last
            // piece.
            const Json last = jr::parse(lines.readAll().trimmed().split('\n').last());
            QCOMPARE(last.at("query"), "actionVal=addPelmarAppAudioContent&moduleVal=DictavoNotes");
            QCOMPARE(last.at("bodyEncoding"), "omitted");
            QCOMPARE(last.at("body"), "");
            // The content is left out of the record, but the length is that of the whole body. It
            // exceeds the audio because the fields and the boundaries count as well.
            QVERIFY(last.at("bodyLength").get<qint64>() > audio.size());
        });
    }

    void recordsOneJsonLinePerRequest() {
        guarded([&] {
            QTemporaryDir own;
            QVERIFY(own.isValid());
            const QString record = own.filePath(QStringLiteral("requests.jsonl"));
            StandIn recorded;
            QVERIFY2(recorded.start({QStringLiteral("--record"), record, QStringLiteral("--data-dir"),
                                     own.filePath(QStringLiteral("data"))}),
                     qPrintable(recorded.error));
            Client other;
            QCOMPARE(other.get(QUrl(recorded.origin + QStringLiteral("/")), Auth::None).status, 200);
            const Json login = {
                {"accId", 2}, {"txtUserName", kDemoEmail}, {"txtPassword", "nope"}, {"device_id", "d"}};
            QCOMPARE(
                other
                    .postJson(other.api(recorded.origin, "chkUserWebLogin", "DictavoUser"), login, Auth::None)
                    .status,
                200);
            // The byte FF does not occur in UTF-8, so this body cannot be recorded as text. The
            // length is explicit because of the leading zero byte.
            const QByteArray binary("\x00\xff\xfe\x01", 4);
            // This client has not signed in, so the upload is refused in the body of a 200 answer.
            // It must be recorded all the same, as must the failed sign-in before it.
            QCOMPARE(other
                         .postForm(other.api(recorded.origin, "addPelmarAppAudioContent", "DictavoNotes"), {},
                                   "audioFile", QStringLiteral("a.mp3"), binary, Auth::Spaced)
                         .status,
                     200);

            QFile file(record);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = file.readAll().split('\n');
            QCOMPARE(lines.size(), 4); // three lines and the empty text after the last line feed
            QVERIFY(lines.last().isEmpty());
            QList<Json> entries;
            for (int i = 0; i < 3; ++i) {
                const Json entry = jr::parse(lines.at(i));
                for (const char *key : {"method", "path", "query", "headers", "body"})
                    QVERIFY2(entry.contains(key), key);
                entries.append(entry);
            }
            QCOMPARE(entries[0].at("method"), "GET");
            QCOMPARE(entries[0].at("path"), "/");
            QCOMPARE(entries[1].at("method"), "POST");
            QCOMPARE(entries[1].at("path"), "/KelvoraAiNotes/api/");
            QCOMPARE(entries[1].at("query"), "actionVal=chkUserWebLogin&moduleVal=DictavoUser");
            // The recorded body is text that holds JSON. It is parsed and compared as a value, so
            // the order of the keys does not matter.
            QCOMPARE(Json::parse(entries[1].at("body").get<std::string>()), login);
            bool sawJsonType = false;
            // Headers are recorded as a list of pairs of name and value, with the spelling they
            // were sent in, so a check has to search the list instead of looking up a key.
            for (const Json &pair : entries[1].at("headers"))
                sawJsonType |= pair.at(0) == "Content-Type" && pair.at(1) == "application/json";
            QVERIFY(sawJsonType);
            // A body that is no UTF-8 text is kept as base64, byte for byte.
            QCOMPARE(entries[2].at("bodyEncoding"), "base64");
            const QByteArray multipart =
                QByteArray::fromBase64(QByteArray::fromStdString(entries[2].at("body").get<std::string>()));
            // The decoded body is the whole multipart message, so the four bytes are looked for
            // within it.
            QVERIFY(multipart.contains(binary));
            bool sawSpaced = false;
            for (const Json &pair : entries[2].at("headers"))
                sawSpaced |=
                    pair.at(0) == "Authorization" && pair.at(1).get<std::string>().rfind("Bearer ", 0) == 0;
            QVERIFY(sawSpaced);
        });
    }

    void stopsByItself_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("stdin closed") << QStringLiteral("eof");
        QTest::newRow("SIGTERM") << QStringLiteral("term");
        QTest::newRow("SIGINT") << QStringLiteral("int");
    }
    void stopsByItself() {
        guarded([&] {
            QFETCH(QString, how);
            StandIn other;
            QVERIFY2(other.start({}), qPrintable(other.error));
            // Closing the write channel gives the service the end of its standard input, which it
            // has to take as the request to stop.
            if (how == QLatin1String("eof"))
                other.process.closeWriteChannel();
            else if (how == QLatin1String("term"))
                other.process.terminate();
            else
                ::kill(pid_t(other.process.processId()), SIGINT);
            // Shorter than the general timeout, as an idle service has to stop promptly.
            QVERIFY(other.process.waitForFinished(5000));
            // A process ended by the signal itself would be reported as crashed. A normal exit
            // with code 0 shows that the service caught the signal and finished in its own way.
            QCOMPARE(other.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(other.process.exitCode(), 0);
        });
    }
};

// Supplies main with the application object that the widgets in the form tests need. The moc file
// has to be included below because the class with Q_OBJECT is declared in this source file and not
// in a header.
QTEST_MAIN(TestStandInService)
#include "tst_stand_in_service.moc"
