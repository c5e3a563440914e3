// Sign-in, password, sign-up, profile and settings operations, and the session data load: the
// requests key by key, the judgement of the replies, what is shown, what the session keeps, and
// that no secret reaches a log line.

#include "base/account/user_info.h"
#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/visits/upload_audio_model.h"
#include "services/common/device_info_services.h"
#include "services/common/get_it_bindings.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/network_connection_checker.h"
#include "services/common/service_locator.h"
#include "services/common/storage_services.h"
#include "services/server/api_services.h"
#include "services/server/http_services.h"
#include "services/visits/independent_threads.h"
#include "state/common/outcome_messages.h"
#include "support/fake_server.h"
#include "support/service_fixture.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include <map>
#include <memory>

using namespace test_support;

namespace {

// One profile row as the server sends it. Its provider_id "41" differs from the "stored-1" of
// storedProfile(), and the tests tell by that id whether a profile came from the server or from
// the local store.
const QByteArray kProfileRow =
    R"({"provider_id":"41","title":"Dr.","email":"ada@example.org","mobile":"5550100","country_code":"+1","practice_name":"Heart & Co","f_name":"Ada","l_name":"Lovelace","provider_name":"Ada Lovelace","speciality":"7","specialty_name":"Cardiology","defprompt_id":"12","defprompt_name":"SOAP","isenable_patconsent":"yes","patconsent_content":"ok","provider_signature":null,"profileImagePath":"","is_google":false,"store_id":false,"plan_name":"Pro","zip":"62701"})";

// The data is pasted in as it is, so it must already be valid JSON text: an object, a list, or
// something in quotes.
QByteArray success(const QByteArray &data) {
    return R"({"status":"success","data":)" + data + "}";
}

// The first id is text and the second a number, so loading this list covers both forms; a later
// test reads the second one back as the integer 8.
const QByteArray kSpecialities = success(
    R"([{"speciality_name":"Cardiology","speciality_id":"7"},{"speciality_name":"Dermatology","speciality_id":8}])");
const QByteArray kProfile = success("[" + kProfileRow + "]");

// The module is read from the query string and not from the body; a request without the parameter
// gives an empty value.
QByteArray moduleOf(const RecordedRequest &request) {
    return QUrlQuery(QString::fromLatin1(request.query))
        .queryItemValue(QStringLiteral("moduleVal"))
        .toLatin1();
}

// The requests table derives its expected sign-up bodies from this account, and the log test
// searches for its password. A changed value here must be followed in the identity text of that
// table, which is written out by hand.
CreateAccountModel newAccount() {
    CreateAccountModel m;
    m.txtProvEmail = QStringLiteral("new@example.org");
    m.txtProvPassword = QStringLiteral("Sign-Up-Pass1");
    m.txtProvMobileCountryCode = QStringLiteral("+44");
    m.txtProvMobileNo = QStringLiteral("7700900123");
    m.txtProvTitle = QStringLiteral("Dr.");
    m.txtProvFName = QStringLiteral("Grace");
    m.txtProvSpecialtyId = QStringLiteral("7");
    m.txtProvSpecialtyName = QStringLiteral("Cardiology");
    return m;
}

// Stands for the copy kept from an earlier session. It has to differ from the server's row in
// provider_id, or the fallback tests could not see which of the two was used.
UserInfo storedProfile() {
    UserInfo u;
    u.provider_id = QStringLiteral("stored-1");
    u.f_name = QStringLiteral("Offline");
    return u;
}

// What the session data load's hooks saw.
struct LoadLog {
    // Names of the hooks in the order they ran; sessionLoad compares the whole list.
    QStringList steps;
    // Counted apart from the steps, so that a second start of the drain is seen as a number.
    int drains = 0;
};
// The hooks are free functions that know nothing of the test object, so their record lives in one
// static shared by all of them. init() empties it before each test.
LoadLog &loadLog() {
    static LoadLog log;
    return log;
}

// Each step says something, so that the load's messages can be followed in order.
ApiResult<> saying(const QString &text) {
    // Gives an accepted result with exactly one message. The caller of the load can then be
    // checked for both the presence and the order of these texts.
    ApiResult<> out;
    out.kind = ApiOutcome::Accepted;
    out.messages.append({text, false});
    return out;
}
QCoro::Task<ApiResult<>> recordCounts(QDateTime now) {
    // An invalid time is recorded under another name, so the comparison of the steps fails if the
    // load calls this hook without a proper moment.
    loadLog().steps.append(now.isValid() ? QStringLiteral("counts") : QStringLiteral("counts without time"));
    co_return saying(QStringLiteral("counts said"));
}
QCoro::Task<ApiResult<QList<TemplateModel>>> noTemplates() {
    loadLog().steps.append(QStringLiteral("templates"));
    ApiResult<QList<TemplateModel>> out;
    // Only the report part of the result is assigned here, that is its kind and messages; the list
    // is a separate member. emplace() then makes the value present but empty, which is not the
    // same as having no value.
    static_cast<ApiReport &>(out) = saying(QStringLiteral("templates said"));
    out.value.emplace();
    co_return out;
}
QCoro::Task<ApiResult<QList<TemplateModel>>> noGeneralTemplates() {
    // Returns a default result with neither a list nor a message. This step therefore adds nothing
    // to the messages sessionLoad counts, and the general templates stay empty.
    loadLog().steps.append(QStringLiteral("general templates"));
    co_return ApiResult<QList<TemplateModel>>();
}
void startDrain() {
    // Wraps the upload task in a plain function without arguments or result, the form in which
    // both the session load and the connection checker take their drain hook.
    detached(independent_threads::startUploadOfflineAudios(), "pending-upload drain");
}

// A recording of this provider's, queued in an earlier session: signed out since, so no profile
// is stored.
UploadAudioModel queuedRecording(int k) {
    // Builds a queue entry along with its audio file. The time stamp ends in a zero and k, so k
    // should be a single digit: 1 gives 2024_03_05_09_05_01 and the file
    // visit_2024_03_05_09_05_01.wav. The providerId is the one of kProfileRow, which is what lets
    // the entries be recognised once that profile is loaded.
    UploadAudioModel m;
    m.patientName = QStringLiteral("Patient %1").arg(k);
    m.patientType = QStringLiteral("New Patient");
    m.txtGender = QStringLiteral("Female");
    m.selDate = QStringLiteral("2024-03-05");
    m.txtAppTime = QStringLiteral("9:05");
    m.txtAudioType = QStringLiteral("Record");
    const QString stamp = QStringLiteral("2024_03_05_09_05_0%1").arg(k);
    m.txtFileName = stamp;
    m.audioCompleted = true;
    m.entryId = QStringLiteral("entry-%1").arg(k);
    m.providerId = QStringLiteral("41");
    const QString path = StorageServices::pathIn(StorageServices::getAppSupportPath(),
                                                 QStringLiteral("visit_%1.wav").arg(stamp));
    // The file is closed when the function returns, before anybody uploads it. A short or failed
    // write ends the run at once, because the upload test would otherwise fail much later for a
    // reason that is hard to see.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(2000, 'a')) != 2000)
        qFatal("cannot write a recording");
    m.recordedPath = path;
    return m;
}

QCoro::Task<ApiResult<QStringList>> patientTypes() {
    // Returns two types where a session without this hook has just "New Patient", so a test can
    // tell whether the step ran.
    loadLog().steps.append(QStringLiteral("patient types"));
    ApiResult<QStringList> out;
    out.kind = ApiOutcome::Accepted;
    out.value = QStringList{QStringLiteral("New Patient"), QStringLiteral("Follow-up")};
    co_return out;
}

// The reconnect's reload as the client wires it: its messages shown when it is done.
QCoro::Task<> reconnectAndTell() {
    // The session and the client are looked up when the reload runs and not when the hook is
    // installed, so the function fits whatever is registered at that moment.
    LocalDatas &session = operation_tables::session();
    const ApiResult<> reconnected =
        co_await get_it_bindings::reconnectDataSettings(session, get_it_bindings::getIt().get<ApiServices>());
    outcome_messages::show(session, reconnected);
}

} // namespace

// Runs the account operations against a scripted server. One service fixture lives for the whole
// run, while init() resets the session, the scripts and the load hooks before each test, so a test
// sets up only what differs from a signed-out start. Results are read in three ways: accepted,
// failed for a transport failure, and neither of the two for a reply that refuses or cannot be
// read.
class TestAccountOperations : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    // Replies by the action in the request's query. An entry stays until it is replaced, so every
    // request for that action gets the same answer.
    std::map<QByteArray, ScriptedReply> replies;

    // A second call for the same action replaces the first, which lets a test change the server's
    // mind between two operations or override one good answer in a set.
    void answer(const QByteArray &action, const ScriptedReply &reply) { replies[action] = reply; }
    void answer(const QByteArray &action, const QByteArray &json, int status = 200) {
        replies[action] = ScriptedReply::json(json, status);
    }

    // Keeps the requests in the order they were sent and gives an empty list when the action was
    // not asked for.
    QList<RecordedRequest> requestsFor(const QByteArray &action) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &request : fx->apiRequests())
            if (actionOf(request) == action)
                out.append(request);
        return out;
    }
    // The actions in the order sent, for tests where the sequence of requests matters and not just
    // their number.
    QList<QByteArray> actionsSent() const {
        QList<QByteArray> out;
        for (const RecordedRequest &request : fx->apiRequests())
            out.append(actionOf(request));
        return out;
    }

    ApiServices &api() { return fx->apiServices(); }

    // Runs the named operation with the arguments the request table expects.
    void call(const QString &name) {
        // Results are ignored here, since the requests table looks at what was sent. The arguments
        // are tied to the bodies in requests_data(), so both have to change together. A name
        // missing from this chain ends the run instead of passing quietly.
        ApiServices &a = api();
        if (name == "login")
            settle(a.login(QStringLiteral("s3cret!"), QStringLiteral("ada@example.org")));
        else if (name == "forgotPassword")
            settle(a.forgotPassword(QStringLiteral("a@b.c")));
        else if (name == "forgotPasswordOTPverify")
            settle(a.forgotPasswordOTPverify(QStringLiteral("a@b.c"), QStringLiteral("123456")));
        else if (name == "resetPasswordRequest")
            settle(a.resetPasswordRequest(QStringLiteral("a@b.c"), QStringLiteral("N3w!")));
        else if (name == "createAccount")
            settle(a.createAccount(newAccount()));
        else if (name == "resendNewUserMobileOTP")
            settle(a.resendNewUserMobileOTP(newAccount()));
        else if (name == "resendNewUserEmailOTP")
            settle(a.resendNewUserEmailOTP(newAccount()));
        else if (name == "verifyNewUserMobileOTP")
            settle(a.verifyNewUserMobileOTP(newAccount(), QStringLiteral("111222")));
        else if (name == "verifyNewUserEmailOTP")
            settle(a.verifyNewUserEmailOTP(newAccount(), QStringLiteral("333444")));
        else if (name == "getScribeList")
            settle(a.getScribeList());
        else if (name == "getBasicInfo")
            settle(a.getBasicInfo());
        else if (name == "getAllSpec")
            settle(a.getAllSpec());
        else if (name == "removeProfileImage")
            settle(a.removeProfileImage());
        else if (name == "updatePassword")
            settle(a.updatePassword(QStringLiteral("old"), QStringLiteral("new1"), QStringLiteral("new2")));
        else if (name == "sendOTP")
            settle(a.sendOTP(QStringLiteral("5550100"), QStringLiteral("+1")));
        else if (name == "verifyOTP")
            settle(a.verifyOTP(QStringLiteral("5550100"), QStringLiteral("+1"), QStringLiteral(" 4321 ")));
        else if (name == "updatePreference")
            settle(a.updatePreference(QStringLiteral("12"), std::nullopt, true, std::nullopt));
        else if (name == "hipaaValueCheck")
            settle(a.hipaaValueCheck());
        else if (name == "hipaaComplainceActivate")
            settle(a.hipaaComplainceActivate(true));
        else if (name == "getScribeDetail")
            settle(a.getScribeDetail());
        else if (name == "getDocSchedule")
            settle(a.getDocSchedule());
        else if (name == "setDocSchedule")
            settle(a.setDocSchedule({ScheduleModel{QStringLiteral("Monday"), QTime(9, 5), QTime(17, 30)}}));
        else
            qFatal("no such operation in the table: %s", qPrintable(name));
    }

private Q_SLOTS:
    // Built once and shared by all tests; cleanupTestCase() destroys it explicitly, while the
    // application object still exists.
    void initTestCase() { fx = std::make_unique<ServiceFixture>(); }
    void cleanupTestCase() { fx.reset(); }
    void init() {
        fx->resetSession();
        replies.clear();
        // Puts back an empty set of hooks. They are global, so those installed by one test would
        // otherwise run in the session load of the next.
        get_it_bindings::sessionLoadSteps() = get_it_bindings::SessionLoadSteps();
        loadLog() = LoadLog();
        // The script is looked up when a request arrives and not when the handler is set, so
        // answers a test adds later take effect. The handler refers to this object, which outlives
        // the fixture's use of it.
        fx->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            const auto it = replies.find(actionOf(request));
            // An action without a script is refused with a message of its own, so an unexpected
            // request tends to show up as that text in a failing comparison.
            if (it == replies.end())
                return ScriptedReply::json(R"({"status":"error","message":"not scripted"})");
            return it->second;
        });
        fx->freshContext();
    }

    // ---- the requests, key by key

    void requests_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QByteArray>("module");
        QTest::addColumn<bool>("twoSlashes");
        QTest::addColumn<bool>("authorised");
        QTest::addColumn<QByteArray>("body"); // null: no body
        QTest::addColumn<QByteArray>("contentType");
        const QByteArray json = "application/json";
        // The expected device id is derived from the fixture's machine id by the same function the
        // client uses, so the row checks that the id is sent and not how it is computed.
        const QByteArray device = DeviceInfoServices::derive(ServiceFixture::machineId).toLatin1();
        const QByteArray account = QByteArray::fromStdString(newAccount().toJson().dump());
        // The three keys that the code resends and the e-mail check share, without braces so that
        // each row can add its own keys behind them.
        const QByteArray identity =
            R"("txtProvEmail":"new@example.org","txtProvMobileCountryCode":"+44","txtProvMobileNo":"7700900123")";

        // The device id is put in by replacing the quoted letter. The quotes are part of the
        // search, so no other D in the body can be hit.
        QTest::newRow("login")
            << "login" << QByteArray("chkUserWebLogin") << QByteArray("DictavoUser") << false << false
            << QByteArray(
                   R"({"accId":2,"txtUserName":"ada@example.org","txtPassword":"s3cret!","device_id":"D"})")
                   .replace("\"D\"", "\"" + device + "\"")
            << json;
        QTest::newRow("forgotPassword")
            << "forgotPassword" << QByteArray("forgotPasswordOTPSend") << QByteArray("DictavoUser") << false
            << false << QByteArray(R"({"txtForGotEmail":"a@b.c","accId":2,"isFrom":"Mobile"})") << json;
        QTest::newRow("forgotPasswordOTPverify")
            << "forgotPasswordOTPverify" << QByteArray("forgotPasswordOTPVerify") << QByteArray("DictavoUser")
            << false << false
            << QByteArray(R"({"txtForGotEmail":"a@b.c","accId":2,"isFrom":"Mobile","txtVerifyOTP":"123456"})")
            << json;
        QTest::newRow("resetPasswordRequest")
            << "resetPasswordRequest" << QByteArray("resetPasswordRequest") << QByteArray("DictavoUser")
            << false << false
            << QByteArray(
                   R"({"txtForGotEmail":"a@b.c","accId":2,"isFrom":"Mobile","txtNewPass":"N3w!","txtConfirmPass":"N3w!"})")
            << json;
        QTest::newRow("createAccount") << "createAccount" << QByteArray("directSignupProvider")
                                       << QByteArray("devTest") << false << false << account << json;
        QTest::newRow("resendNewUserMobileOTP")
            << "resendNewUserMobileOTP" << QByteArray("signUpProviderResendMobileOTPSend")
            << QByteArray("devTest") << false << false << "{" + identity + R"(,"accId":2,"isFrom":"Mobile"})"
            << json;
        // Unlike the resend to the mobile number above, this body ends after accId and has no
        // isFrom key.
        QTest::newRow("resendNewUserEmailOTP")
            << "resendNewUserEmailOTP" << QByteArray("signUpProviderResendEmailOTPSend")
            << QByteArray("devTest") << false << false << "{" + identity + R"(,"accId":2})" << json;
        // Here the whole account is sent along with the code. chop(1) removes the closing brace,
        // so the two further keys can be appended behind a comma before the object is closed
        // again.
        QByteArray mobileVerify = account;
        mobileVerify.chop(1);
        mobileVerify += R"(,"isFrom":"Mobile","txtVerifyOTP":"111222"})";
        QTest::newRow("verifyNewUserMobileOTP")
            << "verifyNewUserMobileOTP" << QByteArray("signupProvMobileOTPVerify") << QByteArray("devTest")
            << false << false << mobileVerify << json;
        QTest::newRow("verifyNewUserEmailOTP: accId as text")
            << "verifyNewUserEmailOTP" << QByteArray("signupProvEmailOTPVerify") << QByteArray("devTest")
            << false << false << "{" + identity + R"(,"accId":"2","txtVerifyOTP":"333444","isFrom":"Mobile"})"
            << json;
        // The one row with a doubled slash in the path. It also expects no Authorization header,
        // no body and no content type, although the session holds a token when the request is
        // made.
        QTest::newRow("getScribeList")
            << "getScribeList" << QByteArray("getScribeDetails") << QByteArray("DictavoNotes") << true
            << false << QByteArray() << QByteArray();

        QTest::newRow("getBasicInfo")
            << "getBasicInfo" << QByteArray("getUserBasicInfo") << QByteArray("DictavoNotes") << false << true
            << QByteArray("{}") << json;
        QTest::newRow("getAllSpec: declares JSON, no body")
            << "getAllSpec" << QByteArray("getMasterSpecialty") << QByteArray("DictavoNotes") << false << true
            << QByteArray() << json;
        QTest::newRow("removeProfileImage")
            << "removeProfileImage" << QByteArray("clearProfilePic") << QByteArray("DictavoNotes") << false
            << true << QByteArray(R"({"id":""})") << json;
        // The two new passwords differ on purpose, so exchanged arguments would be noticed. The
        // accId is text here, where most other bodies carry the number 2.
        QTest::newRow("updatePassword")
            << "updatePassword" << QByteArray("userChangePassword") << QByteArray("DictavoNotes") << false
            << true
            << QByteArray(R"({"txtOldPass":"old","txtNewPass":"new1","txtConfirmPass":"new2","accId":"2"})")
            << json;
        QTest::newRow("sendOTP")
            << "sendOTP" << QByteArray("profileProviderMobileOTPSend") << QByteArray("devTest") << false
            << true
            << QByteArray(
                   R"({"txtProvMobileNo":"5550100","txtProvMobileCountryCode":"+1","accId":2,"isFrom":"Mobile"})")
            << json;
        // The code is passed as " 4321 " with a blank on either side and must arrive as "4321".
        QTest::newRow("verifyOTP: code trimmed")
            << "verifyOTP" << QByteArray("profileProviderMobileOTPVerify") << QByteArray("devTest") << false
            << true
            << QByteArray(
                   R"({"accId":2,"txtProvMobileNo":"5550100","txtProvMobileCountryCode":"+1","isFrom":"Mobile","txtVerifyOTP":"4321"})")
            << json;
        // Arguments given as nullopt must appear as JSON nulls and not be left out, while the flag
        // true becomes the text "Yes".
        QTest::newRow("updatePreference: nulls stay null")
            << "updatePreference" << QByteArray("saveDefaultPromptConsent") << QByteArray("DictavoNotes")
            << false << true
            << QByteArray(
                   R"({"defPromptId":"12","defPromptName":null,"isEnableConsent":"Yes","consentText":null})")
            << json;
        QTest::newRow("hipaaValueCheck")
            << "hipaaValueCheck" << QByteArray("getProviderPrivacy") << QByteArray("devTest") << false << true
            << QByteArray() << QByteArray();
        // Only isHipaa follows the argument; isAudio is "No" even when the flag is true.
        QTest::newRow("hipaaComplainceActivate")
            << "hipaaComplainceActivate" << QByteArray("saveProviderPrivacy") << QByteArray("devTest")
            << false << true << QByteArray(R"({"isHipaa":"Yes","isAudio":"No"})") << json;
        QTest::newRow("getScribeDetail")
            << "getScribeDetail" << QByteArray("getDoctorScribe") << QByteArray("DoctorProfile") << false
            << true << QByteArray() << QByteArray();
        QTest::newRow("getDocSchedule")
            << "getDocSchedule" << QByteArray("getDoctorSchedule") << QByteArray("DoctorProfile") << false
            << true << QByteArray() << QByteArray();
        QTest::newRow("setDocSchedule: 09:05 to 17:30")
            << "setDocSchedule" << QByteArray("storeScheduleData") << QByteArray("DoctorProfile") << false
            << true
            << QByteArray(R"({"schedule":{"Monday":{"start":"09:05","end":"17:30","isActive":true}}})")
            << json;
    }
    void requests() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, action);
        QFETCH(QByteArray, module);
        QFETCH(bool, twoSlashes);
        QFETCH(bool, authorised);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        // The token is set for all rows, so a row marked as not authorised proves that the header
        // is left out on purpose and not for lack of a token.
        fx->local().jwt = QStringLiteral("tok-A");
        // With the flag on, the profile load sends its request without first asking the public
        // site.
        fx->local().isOnline = true;
        call(operation);
        const QList<RecordedRequest> sent = requestsFor(action);
        // Without a matching request the actions that were sent are printed, which shows a
        // misspelt action at once.
        QVERIFY2(!sent.isEmpty(), qPrintable(QString::fromLatin1(actionsSent().join(' '))));
        // Only the first request for the action is examined.
        const RecordedRequest &request = sent.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(moduleOf(request), module);
        QCOMPARE(request.path,
                 twoSlashes ? QByteArray("/KelvoraAiNotes/api//") : QByteArray("/KelvoraAiNotes/api/"));
        // The query is compared as text, so the order of the two parameters is part of the
        // expectation.
        QCOMPARE(request.query, "actionVal=" + action + "&moduleVal=" + module);
        // The token follows the word Bearer directly, without a blank between them: tok-A gives
        // Bearertok-A.
        QCOMPARE(request.header("Authorization"), authorised ? QByteArray("Bearertok-A") : QByteArray());
        QCOMPARE(request.body, body.isNull() ? QByteArray() : body);
        QCOMPARE(request.header("Content-Type"), contentType);
    }

    // ---- sign-in

    void loginAccepted() {
        answer("chkUserWebLogin", success(R"({"jwt":"JWT-1","name":"Ada"})"));
        answer("getMasterSpecialty", kSpecialities);
        answer("getUserBasicInfo", kProfile);
        // The session's online flag is not set in this test, so the profile load asks the public
        // site first; this answer lets it go on to the service.
        fx->site().setDefaultReply(ScriptedReply::text("ok"));
        const ApiResult<> result = told(api().login(QStringLiteral("pw"), QStringLiteral("ada")));
        QVERIFY(result.accepted());
        // The token must be in two places: the session, which feeds the headers, and the local
        // store, which keeps it beyond the session.
        QCOMPARE(fx->local().jwt, std::optional<QString>(QStringLiteral("JWT-1")));
        QCOMPARE(fx->hive().getJwtToken(), std::optional<QString>(QStringLiteral("JWT-1")));
        // Every request after the sign-in carries the new token.
        QCOMPARE(requestsFor("getMasterSpecialty").first().header("Authorization"),
                 QByteArray("BearerJWT-1"));
        QVERIFY(fx->local().userInfo);
        QCOMPARE(fx->local().userInfo->provider_id, QStringLiteral("41"));
        // The profile goes into the session and into the store, and both copies must be equal.
        QCOMPARE(fx->hive().getUserData(), fx->local().userInfo);
        // The list is loaded twice (sign-in, then the profile load), and each load replaces it.
        QCOMPARE(requestsFor("getMasterSpecialty").size(), 2);
        QCOMPARE(fx->local().specialities.size(), 2);
        // The exact sequence of the sign-in: the token comes first because the other requests need
        // it, and the second fetch of the specialities belongs to the profile load.
        QCOMPARE(actionsSent(), (QList<QByteArray>{"chkUserWebLogin", "getMasterSpecialty",
                                                   "getUserBasicInfo", "getMasterSpecialty"}));
    }

    void loginNotAccepted_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused with message")
            << QByteArray(R"({"status":"error","message":"Invalid login"})") << "Invalid login";
        QTest::newRow("refused without message: nothing") << QByteArray(R"({"status":"error"})") << QString();
        // This row and the two below say success but carry no usable token: it is missing, a
        // number, or looked for in a list. They count as not accepted, and nothing is shown.
        QTest::newRow("no jwt") << success(R"({"name":"Ada"})") << QString();
        QTest::newRow("jwt not text") << success(R"({"jwt":12345})") << QString();
        QTest::newRow("data not an object") << success(R"(["JWT"])") << QString();
    }
    void loginNotAccepted() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        answer("chkUserWebLogin", reply);
        const ApiResult<> result = told(api().login(QStringLiteral("pw"), QStringLiteral("ada")));
        QVERIFY(!result.accepted());
        // The server did answer, so these cases are not failures; only a transport failure makes
        // failed() true.
        QVERIFY(!result.failed());
        QCOMPARE(fx->snackText(), shown);
        QCOMPARE(fx->snackCount(), shown.isEmpty() ? 0 : 1);
        QCOMPARE(fx->local().jwt, std::nullopt);
        QCOMPARE(fx->hive().getJwtToken(), std::nullopt);
        // A sign-in that yields no token must stop here, without asking for specialities or a
        // profile.
        QCOMPARE(actionsSent(), QList<QByteArray>{"chkUserWebLogin"});
    }

    void loginPreparationFailsLeavesNoToken_data() {
        // The action that is to break. Both come after the server has already handed out a token.
        QTest::addColumn<QByteArray>("failing");
        QTest::newRow("specialities") << QByteArray("getMasterSpecialty");
        QTest::newRow("profile in the session load") << QByteArray("getUserBasicInfo");
    }
    void loginPreparationFailsLeavesNoToken() {
        QFETCH(QByteArray, failing);
        fx->local().isOnline = true;
        answer("chkUserWebLogin", success(R"({"jwt":"JWT-2"})"));
        answer("getMasterSpecialty", kSpecialities);
        answer("getUserBasicInfo", kProfile);
        // This replaces one of the two good answers set just above, so it has to come after them.
        answer(failing, ScriptedReply::withStatus(500));
        const ApiResult<> result = told(api().login(QStringLiteral("pw"), QStringLiteral("ada")));
        QVERIFY(result.failed());
        // The token was taken before the failing step, so this checks that it is withdrawn again
        // from the session and from the store. Leaving it in either would make a half-finished
        // sign-in look complete.
        QCOMPARE(fx->local().jwt, std::nullopt);
        QCOMPARE(fx->hive().getJwtToken(), std::nullopt);
        QCOMPARE(fx->snackCount(), 0);
    }

    void loginTransportFailureIsFailed() {
        // The body carries a message, but with status 500 that text must not reach the result or
        // the screen.
        answer("chkUserWebLogin", R"({"status":"error","message":"hidden"})", 500);
        const ApiResult<> result = told(api().login(QStringLiteral("pw"), QStringLiteral("ada")));
        QVERIFY(result.failed());
        QVERIFY(result.messages.isEmpty());
        // The failing sign-in is sent once and not repeated.
        QCOMPARE(requestsFor("chkUserWebLogin").size(), 1);
        QCOMPARE(fx->snackCount(), 0);
    }

    // A client uses the parts it is handed, not those registered: its session's token goes out,
    // the sign-in sends its machine's id, every reply comes through its HTTP client, and the store
    // is reached through the way it was given, by the sign-in, the profile and the visits alike.
    void handedPartsAreTheOnesUsed_data() {
        QTest::addColumn<QString>("operation");
        // How often the client may ask for the store during the operation. For the sign-in these
        // are two: keeping the token, and forgetting it when the next step fails.
        QTest::addColumn<int>("storeAsked");
        QTest::newRow("sign-in: the token kept, then forgotten") << "login" << 2;
        QTest::newRow("profile offline: the stored copy") << "getBasicInfo" << 1;
        QTest::newRow("visit deleted: the cached list") << "deleteSOUPNotes" << 2;
    }
    void handedPartsAreTheOnesUsed() {
        QFETCH(QString, operation);
        QFETCH(int, storeAsked);
        // The registered session holds a token of its own, so a request that used it would be
        // visible, and the last check sees whether it was changed.
        const std::optional<QString> registeredToken = QStringLiteral("tok-registered");
        fx->local().jwt = registeredToken;
        LocalDatas local;
        local.jwt = QStringLiteral("tok-handed");
        DioServices dio;
        DeviceInfoServices device([] { return QByteArray("handed-machine"); });
        int asked = 0;
        // The function counts its calls and hands out the fixture's own store, so the effects can
        // be read back there. The counter is declared before the client because the function
        // refers to it for as long as the client lives.
        ApiServices client(local, dio, device, [this, &asked]() -> HiveServices & {
            ++asked;
            return fx->hive();
        });
        // One spy for each of the two HTTP clients. At the end the handed one must have finished
        // at least one reply and the registered one none.
        QSignalSpy handedReplies(&dio.dio(), &QNetworkAccessManager::finished);
        QSignalSpy registeredReplies(&fx->dio().dio(), &QNetworkAccessManager::finished);

        if (operation == "login") {
            answer("chkUserWebLogin", success(R"({"jwt":"JWT-H"})"));
            // The failure makes the sign-in drop its new token, which brings the second access to
            // the store and leaves both token fields empty below.
            answer("getMasterSpecialty", ScriptedReply::withStatus(500));
            QVERIFY(QCoro::waitFor(client.login(QStringLiteral("pw"), QStringLiteral("ada"))).failed());
            const QByteArray sent = requestsFor("chkUserWebLogin").first().body;
            QVERIFY(sent.contains(DeviceInfoServices::derive("handed-machine").toUtf8()));
            QVERIFY(!sent.contains(DeviceInfoServices::derive(ServiceFixture::machineId).toUtf8()));
            // The new token went into the handed session and out with the next request.
            QCOMPARE(requestsFor("getMasterSpecialty").first().header("Authorization"),
                     QByteArray("BearerJWT-H"));
            QCOMPARE(local.jwt, std::nullopt);
            QCOMPARE(fx->hive().getJwtToken(), std::nullopt);
        } else if (operation == "getBasicInfo") {
            // The test fills the store through the fixture and not through the counted function,
            // so this access does not raise the count.
            QCoro::waitFor(fx->hive().storeUserData(storedProfile()));
            fx->siteDown();
            QVERIFY(!QCoro::waitFor(client.getBasicInfo()).failed());
            QCOMPARE(local.userInfo, std::optional<UserInfo>(storedProfile()));
            QCOMPARE(fx->local().userInfo, std::nullopt);
            // No request reached the service. The reply that the handed client must still have
            // finished is the one of the probe to the public site, which also has to go through
            // it.
            QCOMPARE(fx->apiRequests().size(), 0);
        } else {
            // Two cached visits are needed: removing 901 has to leave 902, so a store that is
            // simply emptied fails the test.
            AppointmentDetails deleted, kept;
            deleted.bookingappointment_id = QStringLiteral("901");
            kept.bookingappointment_id = QStringLiteral("902");
            QCoro::waitFor(fx->hive().storeLocalAppointments({deleted, kept}));
            answer("deleteSoapNote", R"({"status":"success"})");
            QVERIFY(QCoro::waitFor(client.deleteSOUPNotes(QStringLiteral("901"))).accepted());
            QCOMPARE(requestsFor("deleteSoapNote").first().header("Authorization"),
                     QByteArray("Bearertok-handed"));
            const QList<AppointmentDetails> left = fx->hive().getLocalAppointments();
            QCOMPARE(left.size(), 1);
            QCOMPARE(left.first().bookingappointment_id, QStringLiteral("902"));
        }
        QCOMPARE(asked, storeAsked);
        QVERIFY(handedReplies.count() > 0);
        QCOMPARE(registeredReplies.count(), 0);
        // Whatever the handed client did to its own session, the registered token must be
        // unchanged.
        QCOMPARE(fx->local().jwt, registeredToken);
    }

    void logoutSendsNothing() {
        fx->local().jwt = QStringLiteral("JWT-3");
        QCoro::waitFor(fx->hive().storeJwtToken(QStringLiteral("JWT-3")));
        fx->local().userInfo = storedProfile();
        fx->siteDown();
        QCoro::Task<> task = api().logout();
        // The task is ready as soon as the call returns, so signing out never had to wait for
        // anything. The site is down as well, which shows that it works without a network.
        QVERIFY(task.isReady());
        QCOMPARE(fx->local().jwt, std::nullopt);
        QCOMPARE(fx->local().userInfo, std::nullopt);
        QCOMPARE(fx->hive().getJwtToken(), std::nullopt);
        QCOMPARE(fx->api.requests().size(), 0);
    }

    // ---- passwords and sign-up

    void flags_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("contentType"); // empty: JSON
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("shown");
        // A refusal without a message. What is shown for it depends on the operation: some rows
        // expect the general text, others nothing.
        const QByteArray refused = R"({"status":"error"})";
        QTest::newRow("reset code, refused: fallback")
            << "forgotPassword" << QByteArray("forgotPasswordOTPSend") << refused << 200 << QString() << false
            << "Something Went Wrong !";
        QTest::newRow("reset code, transport failure")
            << "forgotPassword" << QByteArray("forgotPasswordOTPSend") << refused << 500 << QString() << true
            << QString();
        // HTML cannot be read as a reply, which is neither accepted nor failed. No fallback text
        // appears either, in contrast to a readable refusal without a message.
        QTest::newRow("code check unreadable")
            << "forgotPasswordOTPverify" << QByteArray("forgotPasswordOTPVerify")
            << QByteArray("<html>oops</html>") << 200 << "text/html" << false << QString();
        // Valid JSON, but the message is a list and not text. The reply counts as unreadable, so
        // again nothing is shown.
        QTest::newRow("password reset unreadable")
            << "resetPasswordRequest" << QByteArray("resetPasswordRequest")
            << QByteArray(R"({"status":"error","message":[1]})") << 200 << QString() << false << QString();
        // The same refusal that gives the fallback text for a reset code stays silent for a
        // sign-up; only a message from the server is shown there, as in the next row.
        QTest::newRow("sign-up refused: no fallback") << "createAccount" << QByteArray("directSignupProvider")
                                                      << refused << 200 << QString() << false << QString();
        QTest::newRow("sign-up refused with message")
            << "createAccount" << QByteArray("directSignupProvider")
            << QByteArray(R"({"status":"error","message":"Email taken"})") << 200 << QString() << false
            << "Email taken";
        QTest::newRow("sign-up transport failure") << "createAccount" << QByteArray("directSignupProvider")
                                                   << refused << 502 << QString() << true << QString();
        QTest::newRow("code resend, transport failure")
            << "resendNewUserMobileOTP" << QByteArray("signUpProviderResendMobileOTPSend") << refused << 500
            << QString() << true << QString();
        QTest::newRow("code resend refused: fallback")
            << "resendNewUserEmailOTP" << QByteArray("signUpProviderResendEmailOTPSend") << refused << 200
            << QString() << false << "Something Went Wrong !";
        QTest::newRow("profile code, transport failure")
            << "sendOTP" << QByteArray("profileProviderMobileOTPSend") << refused << 500 << QString() << true
            << QString();
        QTest::newRow("picture removal refused: fallback")
            << "removeProfileImage" << QByteArray("clearProfilePic") << refused << 200 << QString() << false
            << "Something Went Wrong !";
    }
    void flags() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, action);
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, contentType);
        QFETCH(bool, fails);
        QFETCH(QString, shown);
        ScriptedReply scripted = ScriptedReply::json(reply, status);
        // An empty column keeps the JSON type that the scripted reply starts with.
        if (!contentType.isEmpty())
            scripted.contentType = contentType.toLatin1();
        answer(action, scripted);
        ApiServices &a = api();
        ApiResult<> result;
        // An operation missing from this chain would send nothing, and the request count at the
        // end would then fail.
        if (operation == "forgotPassword")
            result = told(a.forgotPassword(QStringLiteral("a@b.c")));
        else if (operation == "forgotPasswordOTPverify")
            result = told(a.forgotPasswordOTPverify(QStringLiteral("a@b.c"), QStringLiteral("1")));
        else if (operation == "resetPasswordRequest")
            result = told(a.resetPasswordRequest(QStringLiteral("a@b.c"), QStringLiteral("p")));
        else if (operation == "createAccount")
            result = told(a.createAccount(newAccount()));
        else if (operation == "resendNewUserMobileOTP")
            result = told(a.resendNewUserMobileOTP(newAccount()));
        else if (operation == "resendNewUserEmailOTP")
            result = told(a.resendNewUserEmailOTP(newAccount()));
        else if (operation == "sendOTP")
            result = told(a.sendOTP(QStringLiteral("1"), QStringLiteral("+1")));
        else if (operation == "removeProfileImage")
            result = told(a.removeProfileImage());
        QCOMPARE(result.failed(), fails);
        // No row is accepted; the accepted case of these operations has its own test below.
        QVERIFY(!result.accepted());
        QCOMPARE(fx->snackText(), shown);
        // Exactly one request, also in the rows with status 500 or 502: a failure does not lead to
        // a second try.
        QCOMPARE(requestsFor(action).size(), 1);
    }

    void flagsAccepted() {
        // A success with no data and no message has to be enough for each of these operations, and
        // it leaves nothing on screen.
        for (const char *action :
             {"forgotPasswordOTPSend", "forgotPasswordOTPVerify", "resetPasswordRequest",
              "directSignupProvider", "signUpProviderResendMobileOTPSend", "signUpProviderResendEmailOTPSend",
              "signupProvMobileOTPVerify", "signupProvEmailOTPVerify", "profileProviderMobileOTPSend",
              "profileProviderMobileOTPVerify", "clearProfilePic", "saveProviderPrivacy"})
            answer(action, R"({"status":"success"})");
        ApiServices &a = api();
        QVERIFY(told(a.forgotPassword(QStringLiteral("a"))).accepted());
        QVERIFY(told(a.forgotPasswordOTPverify(QStringLiteral("a"), QStringLiteral("1"))).accepted());
        QVERIFY(told(a.resetPasswordRequest(QStringLiteral("a"), QStringLiteral("p"))).accepted());
        QVERIFY(told(a.createAccount(newAccount())).accepted());
        QVERIFY(told(a.resendNewUserMobileOTP(newAccount())).accepted());
        QVERIFY(told(a.resendNewUserEmailOTP(newAccount())).accepted());
        QVERIFY(told(a.verifyNewUserMobileOTP(newAccount(), QStringLiteral("1"))).accepted());
        QVERIFY(told(a.verifyNewUserEmailOTP(newAccount(), QStringLiteral("1"))).accepted());
        QVERIFY(told(a.sendOTP(QStringLiteral("1"), QStringLiteral("+1"))).accepted());
        QVERIFY(told(a.verifyOTP(QStringLiteral("1"), QStringLiteral("+1"), QStringLiteral("2"))).accepted());
        QVERIFY(told(a.removeProfileImage()).accepted());
        QVERIFY(told(a.hipaaComplainceActivate(false)).accepted());
        // With false as the argument both keys are "No"; the row in the requests table covers
        // true.
        QCOMPARE(requestsFor("saveProviderPrivacy").first().body,
                 QByteArray(R"({"isHipaa":"No","isAudio":"No"})"));
        QCOMPARE(fx->snackCount(), 0);
    }

    void scribeList_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("count");
        // A complete row. The cases below reuse it, so only the surrounding object or one added
        // row differs.
        const QByteArray row =
            R"({"id":1,"user_id":"9","name":"Sam","email":"s@x","year_of_exp":"3","ehr_name":"E","speciality_name":"C","profile_picture":"","gender":"M","no_of_prov_assigned":"2","scribe_type":"human","postedby":null,"posteddate":"2024-01-01","updatedby":null,"updateddate":"2024-01-02","status":1})";
        QTest::newRow("rows") << "{\"status\":\"success\",\"data\":[" + row + "," + row + "]}" << 200 << 2;
        // This operation does not insist on a success status. As the next rows show, it takes an
        // error as a refusal only when a message comes with it.
        QTest::newRow("status-only: no status is read") << "{\"data\":[" + row + "]}" << 200 << 1;
        QTest::newRow("status-only: \"error\" without a message is read")
            << "{\"status\":\"error\",\"data\":[" + row + "]}" << 200 << 1;
        QTest::newRow("status-only: \"error\" with a message is refused")
            << "{\"status\":\"error\",\"message\":\"No\",\"data\":[" + row + "]}" << 200 << 0;
        // One row that lacks fields empties the whole list; the good row beside it is not kept.
        QTest::newRow("a bad row: empty") << "{\"data\":[" + row + R"(,{"id":2}]})" << 200 << 0;
        QTest::newRow("transport failure: empty") << QByteArray("{}") << 500 << 0;
    }
    void scribeList() {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(int, count);
        answer("getScribeDetails", reply, status);
        const QList<ScribeModel> result =
            outcome_messages::shown(operation_tables::session(), told(api().getScribeList()));
        QCOMPARE(result.size(), count);
        if (count)
            QCOMPARE(result.first().name, QStringLiteral("Sam"));
        // Nothing is shown in any row, not even the message "No" of the refused one.
        QCOMPARE(fx->snackCount(), 0);
    }

    // ---- the profile load

    void profileOfflineUsesStoredCopy() {
        QCoro::waitFor(fx->hive().storeUserData(storedProfile()));
        // The service would give a good profile if asked. The stored copy is used because the site
        // is down, which the empty list of requests confirms.
        answer("getUserBasicInfo", kProfile);
        fx->siteDown();
        QVERIFY(!told(api().getBasicInfo()).failed());
        QCOMPARE(fx->local().userInfo, std::optional<UserInfo>(storedProfile()));
        QCOMPARE(fx->apiRequests().size(), 0);
        // The probe failed before reaching anyone, so it was tried a second time.
        QCOMPARE(fx->logText().count(QStringLiteral("Error on this URL => ")), 1);
    }

    void profileOfflineWithoutStoredCopy() {
        // The session already holds a profile while the store is empty. Going offline replaces the
        // session's profile with what the store has, so it ends up without one.
        fx->local().userInfo = storedProfile();
        fx->siteDown();
        QVERIFY(!told(api().getBasicInfo()).failed());
        QCOMPARE(fx->local().userInfo, std::nullopt);
    }

    void profileProbe_data() {
        QTest::addColumn<bool>("onlineFlag");
        QTest::addColumn<int>("siteStatus"); // 0: site down
        QTest::addColumn<bool>("requested");
        QTest::newRow("flag off, site answers 200") << false << 200 << true;
        // A 404 is an answer, yet it does not count as being online; the profile is then taken
        // from the store and the service is not asked.
        QTest::newRow("flag off, site answers 404") << false << 404 << false;
        // The online flag alone is enough for the request to be sent, even though the public site
        // is down.
        QTest::newRow("flag on, site down") << true << 0 << true;
    }
    void profileProbe() {
        QFETCH(bool, onlineFlag);
        QFETCH(int, siteStatus);
        QFETCH(bool, requested);
        QCoro::waitFor(fx->hive().storeUserData(storedProfile()));
        answer("getUserBasicInfo", kProfile);
        answer("getMasterSpecialty", kSpecialities);
        fx->local().isOnline = onlineFlag;
        if (siteStatus == 0)
            fx->siteDown();
        else
            fx->site().setDefaultReply(ScriptedReply::withStatus(siteStatus));
        QVERIFY(!told(api().getBasicInfo()).failed());
        // With the site down there are no requests to look at, so the probe is examined only in
        // the rows where it answers.
        if (siteStatus) {
            // The probe: a body-less POST to the site's root, without Authorization.
            QCOMPARE(fx->site().requests().size(), 1);
            const RecordedRequest &probe = fx->site().lastRequest();
            QCOMPARE(probe.method, QByteArray("POST"));
            QCOMPARE(probe.target, QByteArray("/"));
            QVERIFY(probe.header("Authorization").isNull());
            QVERIFY(probe.body.isEmpty());
        }
        QCOMPARE(requestsFor("getUserBasicInfo").size(), requested ? 1 : 0);
        // The id tells the source: "41" comes from the service, "stored-1" from the local store.
        QCOMPARE(fx->local().userInfo->provider_id,
                 requested ? QStringLiteral("41") : QStringLiteral("stored-1"));
        if (requested) {
            // A profile from the service must also replace the stored one, so the next offline
            // start finds the new copy.
            QCOMPARE(fx->hive().getUserData()->provider_id, QStringLiteral("41"));
            QCOMPARE(fx->local().specialities.size(), 2);
        }
    }

    void profileFallbacks_data() {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<int>("specialityStatus");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused: message, stored copy")
            << QByteArray(R"({"status":"error","message":"Session expired"})") << 200 << "Session expired";
        QTest::newRow("refused without message: nothing")
            << QByteArray(R"({"status":"error"})") << 200 << QString();
        QTest::newRow("no row: stored copy") << success("[]") << 200 << QString();
        // The title is a number where text is expected, which makes the row unreadable. The load
        // then falls back on the store as it does for an empty list.
        QTest::newRow("a bad row: stored copy")
            << success(R"([{"provider_id":"1","title":5}])") << 200 << QString();
        // The profile itself is good here and only the request that follows it breaks, so by then
        // the store already holds the new row.
        QTest::newRow("specialities fail: stored copy") << kProfile << 500 << QString();
    }
    void profileFallbacks() {
        QFETCH(QByteArray, profile);
        QFETCH(int, specialityStatus);
        QFETCH(QString, shown);
        QCoro::waitFor(fx->hive().storeUserData(storedProfile()));
        fx->local().isOnline = true;
        answer("getUserBasicInfo", profile);
        answer("getMasterSpecialty", kSpecialities, specialityStatus);
        // None of these cases is a failure, since a profile could be taken from the store in each
        // of them.
        QVERIFY(!told(api().getBasicInfo()).failed());
        QCOMPARE(fx->snackText(), shown);
        QVERIFY(fx->local().userInfo);
        // A reply that was read but whose follow-up failed has already been stored: that copy is used.
        QCOMPARE(fx->local().userInfo->provider_id,
                 specialityStatus == 500 ? QStringLiteral("41") : QStringLiteral("stored-1"));
    }

    void profileTransportFailureIsFailed() {
        fx->local().isOnline = true;
        fx->local().userInfo = storedProfile();
        // When the profile request itself breaks, the load does fail, unlike in the fallback
        // cases. The session keeps the profile it had, and the server's message is not shown.
        answer("getUserBasicInfo", R"({"status":"error","message":"x"})", 503);
        QVERIFY(told(api().getBasicInfo()).failed());
        QCOMPARE(fx->local().userInfo, std::optional<UserInfo>(storedProfile()));
        QCOMPARE(fx->snackCount(), 0);
    }

    void specialitiesAreReplacedOnEveryLoad() {
        fx->local().isOnline = true;
        answer("getUserBasicInfo", kProfile);
        answer("getMasterSpecialty", kSpecialities);
        QVERIFY(!told(api().getBasicInfo()).failed());
        QVERIFY(!told(api().getBasicInfo()).failed());
        QVERIFY(!told(api().getAllSpec()).failed());
        // Two profile loads and one direct call make three requests. The list must still hold two
        // entries and not six, so each load replaces it instead of adding to it.
        QCOMPARE(requestsFor("getMasterSpecialty").size(), 3);
        QCOMPARE(fx->local().specialities.size(), 2);
        QCOMPARE(fx->local().specialities.at(1).speciality_id, std::optional<qint64>(8));
    }

    void specialitiesFailures() {
        // One empty entry marks the old list. It must survive a refusal and an unreadable reply
        // alike, which the two size checks confirm.
        fx->local().specialities = {Speciality{}};
        answer("getMasterSpecialty", R"({"status":"error","message":"No list"})");
        QVERIFY(!told(api().getAllSpec()).failed());
        QCOMPARE(fx->snackText(), QStringLiteral("No list"));
        QCOMPARE(fx->local().specialities.size(), 1);
        // The reply says success, but its data is an object and not a list. That leaves the old
        // entries in place and is no failure.
        answer("getMasterSpecialty", success(R"({"not":"a list"})"));
        QVERIFY(!told(api().getAllSpec()).failed());
        QCOMPARE(fx->local().specialities.size(), 1);
        // Only the transport failure is reported as failed; the refusal and the unreadable data
        // before it were not.
        answer("getMasterSpecialty", "{}", 500);
        QVERIFY(told(api().getAllSpec()).failed());
    }

    // ---- the profile form

    void profileSave_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("reloaded");
        QTest::addColumn<QString>("shown");
        QTest::newRow("saved: profile reloaded")
            << QByteArray(R"({"status":"success"})") << 200 << false << true << QString();
        QTest::newRow("refused: message")
            << QByteArray(R"({"status":"error","message":"Bad zip"})") << 200 << false << false << "Bad zip";
        QTest::newRow("refused without message: nothing")
            << QByteArray(R"({"status":"error"})") << 200 << false << false << QString();
        QTest::newRow("not JSON: nothing")
            << QByteArray("<b>saved</b>") << 200 << false << false << QString();
        // A 201 is treated like a 200: the form counts as taken and the profile is loaded again.
        QTest::newRow("201 is accepted")
            << QByteArray(R"({"status":"success"})") << 201 << false << true << QString();
        // The 302 is a failure even though its body says success, and the profile is not reloaded.
        QTest::newRow("302 fails") << QByteArray(R"({"status":"success"})") << 302 << true << false
                                   << QString();
    }
    void profileSave() {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(bool, fails);
        QFETCH(bool, reloaded);
        QFETCH(QString, shown);
        fx->local().jwt = QStringLiteral("tok-S");
        fx->local().isOnline = true;
        answer("saveUserBasicInfoNew", reply, status);
        answer("getUserBasicInfo", kProfile);
        answer("getMasterSpecialty", kSpecialities);
        SaveUserInfo info;
        info.txtProvName = QStringLiteral("Ada L.");
        // Empties the log so that the failure line looked for below can only come from this save.
        fx->clearLog();
        // waitFor is used in place of told() because told() would show the messages itself, and
        // this test checks the screen before and after they are shown.
        const ApiResult<> result = QCoro::waitFor(api().updateBasicInfo(std::nullopt, info));
        QCOMPARE(result.failed(), fails);
        if (fails)
            QVERIFY(fx->logText().contains(QStringLiteral("Failed to upload data: %1").arg(status)));
        const QList<RecordedRequest> saves = requestsFor("saveUserBasicInfoNew");
        QCOMPARE(saves.size(), 1);
        QCOMPARE(saves.first().header("Authorization"), QByteArray("Bearertok-S"));
        // The form goes out as multipart data. The name field is expected as the second part, at
        // index 1, so the order of the parts is checked along with the value.
        const auto parts = parseMultipart(saves.first());
        QVERIFY(parts);
        QCOMPARE(parts->at(1).name, QByteArray("txtProvName"));
        QCOMPARE(parts->at(1).data, QByteArray("Ada L."));
        // The reload follows an accepted save alone; a refused or failed one leaves the session's
        // profile as it was.
        QCOMPARE(requestsFor("getUserBasicInfo").size(), reloaded ? 1 : 0);
        if (!fails) {
            // The caller learns whether the form was taken, and the refusal it is to show: nothing
            // is on screen before it shows it.
            QCOMPARE(result.accepted(), reloaded);
            QCOMPARE(result.messages.isEmpty() ? QString() : result.messages.first().text, shown);
            QCOMPARE(fx->snackText(), QString());
            // The caller's share of the work: the refusal appears once the result is shown, and
            // the comparison below then finds it.
            outcome_messages::show(operation_tables::session(), result);
        }
        QCOMPARE(fx->snackText(), shown);
    }

    // ---- password change, preferences, privacy

    void passwordChange_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("snack");
        // The success message goes to the top banner, the refusal to the snack bar. Each row fills
        // at most one of the two columns, so a message in the wrong place fails the other
        // comparison.
        QTest::newRow("accepted: top banner")
            << QByteArray(R"({"status":"success","message":"Password changed"})") << "Password changed"
            << QString();
        QTest::newRow("accepted without message")
            << QByteArray(R"({"status":"success"})") << QString() << QString();
        QTest::newRow("refused: snack bar") << QByteArray(R"({"status":"error","message":"Wrong password"})")
                                            << QString() << "Wrong password";
        QTest::newRow("refused without message: nothing")
            << QByteArray(R"({"status":"error"})") << QString() << QString();
    }
    void passwordChange() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, banner);
        QFETCH(QString, snack);
        answer("userChangePassword", reply);
        // A refused change is not a failure, so this holds for every row; the refusal is known by
        // its snack bar.
        QVERIFY(!told(api().updatePassword(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b")))
                     .failed());
        QCOMPARE(fx->bannerTexts(), banner.isEmpty() ? QStringList() : QStringList{banner});
        QCOMPARE(fx->snackText(), snack);
        // The same row goes on with a broken transport. The new script replaces the first one, and
        // now the operation must report a failure.
        answer("userChangePassword", "{}", 500);
        QVERIFY(told(api().updatePassword(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b")))
                    .failed());
    }

    void preferences_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("profileStatus");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("reloaded");
        QTest::newRow("saved, profile reloaded")
            << QByteArray(R"({"status":"success"})") << 200 << true << true;
        // The save itself is accepted, yet the operation as a whole is not, because the profile
        // could not be loaded again afterwards.
        QTest::newRow("saved, reload fails") << QByteArray(R"({"status":"success"})") << 500 << false << true;
        QTest::newRow("refused") << QByteArray(R"({"status":"error"})") << 200 << false << false;
    }
    void preferences() {
        QFETCH(QByteArray, reply);
        QFETCH(int, profileStatus);
        QFETCH(bool, result);
        QFETCH(bool, reloaded);
        fx->local().isOnline = true;
        answer("saveDefaultPromptConsent", reply);
        // The row's status belongs to the reload and not to the save, which is answered with 200
        // in every row.
        answer("getUserBasicInfo", kProfile, profileStatus);
        answer("getMasterSpecialty", kSpecialities);
        const ApiResult<> outcome = told(api().updatePreference(QStringLiteral("12"), QStringLiteral("SOAP"),
                                                                false, QStringLiteral("ok")));
        QCOMPARE(outcome.accepted(), result);
        QCOMPARE(requestsFor("getUserBasicInfo").size(), reloaded ? 1 : 0);
        // All four values are given here and false becomes "No"; the requests table covers the
        // nulls and "Yes".
        QCOMPARE(
            requestsFor("saveDefaultPromptConsent").first().body,
            QByteArray(
                R"({"defPromptId":"12","defPromptName":"SOAP","isEnableConsent":"No","consentText":"ok"})"));
    }

    void privacy_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("shown");
        QTest::newRow("\"YES\"") << success(R"([{"is_hipaaenable":"YES"}])") << 200 << true << QString();
        QTest::newRow("\"yes\"") << success(R"([{"is_hipaaenable":"yes"}])") << 200 << true << QString();
        QTest::newRow("\"No\"") << success(R"([{"is_hipaaenable":"No"}])") << 200 << false << QString();
        // The comparison ignores case but does not trim: "YES" and "yes" switch the setting on,
        // while "yes" with a blank behind it does not.
        QTest::newRow("\"yes \"") << success(R"([{"is_hipaaenable":"yes "}])") << 200 << false << QString();
        // A number, a missing key and an empty list all read as off, without a message. Only the
        // refusal further down shows the fallback text.
        QTest::newRow("a number") << success(R"([{"is_hipaaenable":1}])") << 200 << false << QString();
        QTest::newRow("missing") << success(R"([{}])") << 200 << false << QString();
        QTest::newRow("no row") << success("[]") << 200 << false << QString();
        QTest::newRow("refused: fallback")
            << QByteArray(R"({"status":"error"})") << 200 << false << "Something Went Wrong !";
        // The body would switch the setting on, but with status 500 it is not used.
        QTest::newRow("transport failure")
            << success(R"([{"is_hipaaenable":"YES"}])") << 500 << false << QString();
    }
    void privacy() {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(bool, enabled);
        QFETCH(QString, shown);
        answer("getProviderPrivacy", reply, status);
        // A result without a value counts as off, so the refused and failed rows can be compared
        // in the same way as the others.
        QCOMPARE(told(api().hipaaValueCheck()).valueOr(false), enabled);
        QCOMPARE(fx->snackText(), shown);
    }

    // ---- scribe and schedule

    void scribeDetail_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("found");
        // Holds all the fields the detail needs. The row with nothing but an id, further down,
        // shows that missing ones leave the result without a value.
        const QByteArray row =
            R"({"id":4,"email":"s@x","practice_name":"P","detected_timezone":"UTC","scribe_id":"9","created_at":"2024-03-01T10:00:00","assignedDtTime":"t","name":"Sam","year_of_exp":"3","ehr_name":"E","speciality_name":"C","profile_picture":"p","dispPicPath":"d","specialty_array":"[]","ehr_array":"[]","gender":"M"})";
        QTest::newRow("row") << "{\"data\":[" + row + "]}" << 200 << true;
        QTest::newRow("status-only") << "{\"data\":[" + row + "]}" << 200 << true;
        QTest::newRow("status-only: \"error\" without a message is read")
            << "{\"status\":\"error\",\"data\":[" + row + "]}" << 200 << true;
        // Here too an error status is a refusal only together with a message; the rows around this
        // one differ in just that key.
        QTest::newRow("status-only: \"error\" with a message is refused")
            << "{\"status\":\"error\",\"message\":\"No\",\"data\":[" + row + "]}" << 200 << false;
        QTest::newRow("a field missing") << QByteArray(R"({"data":[{"id":4}]})") << 200 << false;
        QTest::newRow("no row") << QByteArray(R"({"data":[]})") << 200 << false;
        QTest::newRow("transport failure") << "{\"data\":[" + row + "]}" << 500 << false;
    }
    void scribeDetail() {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(bool, found);
        answer("getDoctorScribe", reply, status);
        const ApiResult<ScribeDetail> result = told(api().getScribeDetail());
        // No row, an incomplete row, a refusal and a transport failure all look the same to the
        // caller: there is no value.
        QCOMPARE(result.hasValue(), found);
        if (found)
            QCOMPARE(result.value->name, QStringLiteral("Sam"));
        QCOMPARE(fx->snackCount(), 0);
    }

    void scheduleRead_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("days"); // "Day hh:mm-hh:mm"
        // The days come in the order of the reply, Wednesday before Monday, and not in the order
        // of the week. Times may have seconds or lack leading zeros: 08:00:00 reads as 08:00 and
        // 9:5 as 09:05.
        QTest::newRow("days in reply order, nulls left out")
            << QByteArray(
                   R"({"data":{"Wednesday":{"start":"08:00:00","end":"12:15"},"Tuesday":null,"Monday":{"start":"9:5","end":"17:30"}}})")
            << 200 << QStringList{"Wednesday 08:00-12:15", "Monday 09:05-17:30"};
        QTest::newRow("no data") << QByteArray(R"({"status":"success"})") << 200 << QStringList();
        QTest::newRow("null data") << QByteArray(R"({"data":null})") << 200 << QStringList();
        QTest::newRow("a bad time: empty")
            << QByteArray(R"({"data":{"Monday":{"start":"nine","end":"17:30"}}})") << 200 << QStringList();
        // Monday has an unreadable time and Sunday is a number where an object is expected. Both
        // are dropped, and Friday is still returned.
        QTest::newRow("a bad time costs only its day")
            << QByteArray(
                   R"({"data":{"Monday":{"start":"nine","end":"17:30"},"Friday":{"start":"10:00","end":"11:00"},"Sunday":5}})")
            << 200 << QStringList{"Friday 10:00-11:00"};
        // The text has the form of a time, but 25 is not an hour, so the day is dropped like one
        // with unreadable text.
        QTest::newRow("an hour past 23: empty")
            << QByteArray(R"({"data":{"Monday":{"start":"25:00","end":"26:00"}}})") << 200 << QStringList();
        QTest::newRow("data a list: empty") << QByteArray(R"({"data":[]})") << 200 << QStringList();
        QTest::newRow("transport failure")
            << QByteArray(R"({"data":{"Monday":{"start":"9:5","end":"17:30"}}})") << 500 << QStringList();
    }
    void scheduleRead() {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QStringList, days);
        answer("getDoctorSchedule", reply, status);
        const QList<ScheduleModel> result =
            outcome_messages::shown(operation_tables::session(), told(api().getDocSchedule()));
        QStringList got;
        // Each day is turned into one short text, so order, names and times are checked in a
        // single comparison.
        for (const ScheduleModel &day : result)
            got.append(day.day + ' ' + day.start.toString(QStringLiteral("hh:mm")) + '-' +
                       day.end.toString(QStringLiteral("hh:mm")));
        QCOMPARE(got, days);
    }

    void scheduleText() {
        // Monday appears twice, and Friday runs from 0:00 to 23:59, which covers both ends of the
        // day and the leading zeros.
        const QList<ScheduleModel> week{{QStringLiteral("Monday"), QTime(9, 5), QTime(17, 30)},
                                        {QStringLiteral("Friday"), QTime(0, 0), QTime(23, 59)},
                                        {QStringLiteral("Monday"), QTime(10, 0), QTime(11, 0)}};
        // The repeated Monday keeps its first place and its last times.
        QCOMPARE(ApiServices::scheduleText(week),
                 QStringLiteral(R"({"schedule":{"Monday":{"start":"10:00","end":"11:00","isActive":true},)"
                                R"("Friday":{"start":"00:00","end":"23:59","isActive":true}}})"));
        // A week without days still gives an object under the schedule key, not a null or a list.
        QCOMPARE(ApiServices::scheduleText({}), QStringLiteral(R"({"schedule":{}})"));
    }

    void scheduleSave_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("saved");
        const QByteArray json = "application/json";
        // An empty object is enough for the save to count as taken, since no success status is
        // asked for.
        QTest::newRow("status-only") << QByteArray(R"({})") << json << 200 << true;
        QTest::newRow("status-only: \"error\" without a message is taken")
            << QByteArray(R"({"status":"error"})") << json << 200 << true;
        QTest::newRow("status-only: \"error\" with a message is refused")
            << QByteArray(R"({"status":"error","message":"Locked"})") << json << 200 << false;
        // Plain text that is no JSON counts as saved, because there is no refusal in it to read.
        QTest::newRow("not JSON is taken") << QByteArray("done") << QByteArray("text/plain") << 200 << true;
        // The declared type does not matter: the body is read as JSON although it is served as
        // HTML, and the refusal in it is found.
        QTest::newRow("a refusal served as HTML is refused")
            << QByteArray(R"({"status":"error","message":"Locked"})") << QByteArray("text/html") << 200
            << false;
        QTest::newRow("transport failure") << QByteArray(R"({"status":"success"})") << json << 500 << false;
    }
    void scheduleSave() {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, type);
        QFETCH(int, status);
        QFETCH(bool, saved);
        ScriptedReply scripted = ScriptedReply::json(reply, status);
        // json() has set its own content type, so the row's type must be put in afterwards.
        scripted.contentType = type;
        answer("storeScheduleData", scripted);
        // waitFor shows no messages of its own, so the snack count below checks that the operation
        // itself puts nothing on screen, also when it is refused.
        const ApiResult<> result =
            QCoro::waitFor(api().setDocSchedule({{QStringLiteral("Monday"), QTime(9, 5), QTime(17, 30)}}));
        QCOMPARE(result.accepted(), saved);
        QCOMPARE(fx->snackCount(), 0);
    }

    // ---- the session data load

    void sessionLoad_data() {
        // The number of recordings waiting in the store, and how often the drain hook should run
        // for them. Two entries still mean one start, because a drain works on the queue as a
        // whole.
        QTest::addColumn<int>("queued");
        QTest::addColumn<int>("drains");
        QTest::newRow("two queued: one drain") << 2 << 1;
        QTest::newRow("empty queue: no drain") << 0 << 0;
    }
    void sessionLoad() {
        QFETCH(int, queued);
        QFETCH(int, drains);
        fx->local().isOnline = true;
        answer("getUserBasicInfo", kProfile);
        answer("getMasterSpecialty", kSpecialities);
        // The entries need no audio file, since the drain hook of this test does not upload
        // anything.
        for (int i = 0; i < queued; ++i) {
            UploadAudioModel entry;
            entry.patientName = QStringLiteral("entry %1").arg(i);
            QCoro::waitFor(fx->hive().storePendingUploadAudios(entry));
        }
        // A reference to the global set of hooks, so the assignments take effect for the load
        // below; init() clears them before the next test.
        auto &steps = get_it_bindings::sessionLoadSteps();
        steps.dropDownCounts = recordCounts;
        steps.getTemplates = noTemplates;
        steps.genralTemplates = noGeneralTemplates;
        steps.getPatientTypes = patientTypes;
        // Only counts and records the call. The entries stay in the queue, so the pending count
        // can still be compared after the load.
        steps.startUploadOfflineAudios = [] {
            ++loadLog().drains;
            loadLog().steps.append(QStringLiteral("drain"));
        };
        const ApiResult<> result =
            told(get_it_bindings::basicDataSettings(operation_tables::session(), api()));
        QVERIFY(result.accepted());
        // The steps' messages come back in the order of the steps, for the caller to show.
        QCOMPARE(result.messages.size(), 2);
        QCOMPARE(result.messages.at(0).text, QStringLiteral("counts said"));
        QCOMPARE(result.messages.at(1).text, QStringLiteral("templates said"));
        QCOMPARE(fx->local().userInfo->provider_id, QStringLiteral("41"));
        QCOMPARE(fx->local().pendingUploadCount, queued);
        QCOMPARE(loadLog().drains, drains);
        // The drain comes last and only when something is queued, so its name is appended only in
        // that case.
        QStringList expected{"counts", "templates", "general templates", "patient types"};
        if (drains)
            expected.append(QStringLiteral("drain"));
        QCOMPARE(loadLog().steps, expected);
        QVERIFY(fx->local().templates.isEmpty());
        QVERIFY(fx->local().generalTemplates.isEmpty());
        QCOMPARE(fx->local().patientTypes, (QStringList{"New Patient", "Follow-up"}));
    }

    void sessionLoadStopsWhenTheProfileFails() {
        fx->local().isOnline = true;
        answer("getUserBasicInfo", "{}", 500);
        // The hook is installed so that its absence from the log means something: the load has to
        // stop at the profile before it reaches any step.
        get_it_bindings::sessionLoadSteps().getPatientTypes = patientTypes;
        QVERIFY(told(get_it_bindings::basicDataSettings(operation_tables::session(), api())).failed());
        QVERIFY(loadLog().steps.isEmpty());
        // The patient types are still the ones a fresh session has, which shows that nothing after
        // the profile touched the session.
        QCOMPARE(fx->local().patientTypes, QStringList{"New Patient"});
    }

    void sessionLoadWithoutHooks() {
        fx->local().isOnline = true;
        answer("getUserBasicInfo", kProfile);
        answer("getMasterSpecialty", kSpecialities);
        // No hook is installed, as init() left them. The load must skip the missing steps and
        // still be accepted, with the patient types unchanged.
        QVERIFY(told(get_it_bindings::basicDataSettings(operation_tables::session(), api())).accepted());
        QCOMPARE(fx->local().patientTypes, QStringList{"New Patient"});
    }

    // A sign-in that finds no profile (the public site does not answer, or the service refuses
    // it) cannot tell this provider's queued recordings: they wait until the network comes back,
    // which reloads the profile and sends them.
    void queueGoesWhenTheNetworkReturnsWithoutTheProfile_data() {
        QTest::addColumn<bool>("siteUpAtSignIn");
        QTest::newRow("the site does not answer at the sign-in") << false;
        QTest::newRow("the service refuses the profile at the sign-in") << true;
    }
    void queueGoesWhenTheNetworkReturnsWithoutTheProfile() {
        QFETCH(bool, siteUpAtSignIn);
        // Probes that a busy machine does not time out: one every 400 ms, each given 2 s.
        const double scale = delays::scale();
        delays::setScale(0.2);
        // A failed check returns from the test at once, so the scale is put back by a guard;
        // otherwise the following tests would run with the shortened delays.
        const auto restore = qScopeGuard([scale] { delays::setScale(scale); });
        for (int k = 1; k <= 2; ++k)
            QCoro::waitFor(fx->hive().storePendingUploadAudios(queuedRecording(k)));
        answer("chkUserWebLogin", success(R"({"jwt":"JWT-1","name":"Ada"})"));
        answer("getMasterSpecialty", kSpecialities);
        // The service is reachable but gives no profile, and the store has none either. The
        // sign-in therefore ends without knowing whose recordings are queued.
        answer("getUserBasicInfo", R"({"status":"error","message":"Try again later"})");
        // The answers to the two upload requests are scripted before anything is sent, so the
        // drain can finish as soon as it is started.
        answer("addUnknownAppAudioContent",
               R"({"AppointmentId":"x","PatientId":"x","AudioId":"x","status":"success","message":"ok",)"
               R"("data":{"resStatus":"1","resMessgae":"ok","appointment_id":"A1","patient_id":"P1",)"
               R"("audioId":"U1","generalProviderId":7}})");
        answer("addPelmarAppAudioContent", R"({"status":"success","message":"ok"})");
        // The real drain is installed here, for the session load and for the checker alike,
        // because this test follows the recordings until they have left the queue.
        get_it_bindings::sessionLoadSteps().startUploadOfflineAudios = startDrain;
        NetworkConnectionChecker checker(fx->site().url(QStringLiteral("/")), &fx->local());
        checker.setReconnectReload(&reconnectAndTell);
        checker.setStartQueueDrain(&startDrain);
        fx->site().setDefaultReply(ScriptedReply::withStatus(200));
        // When the site is up, the sign-in waits until the checker has published that. Before its
        // first result lastPublished() holds neither true nor false.
        if (siteUpAtSignIn)
            QTRY_COMPARE_WITH_TIMEOUT(checker.lastPublished(), std::optional<bool>(true), 20000);
        else
            fx->siteDown();

        QVERIFY(told(api().login(QStringLiteral("pw"), QStringLiteral("ada"))).accepted());
        // The sign-in is accepted but brings no profile. The pending count is therefore 0 although
        // two recordings are in the store, and no upload has been tried.
        QVERIFY(!fx->local().userInfo);
        QCOMPARE(fx->local().pendingUploadCount, 0);
        QCOMPARE(requestsFor("addUnknownAppAudioContent").size(), 0);
        fx->local().homeOpened = true;
        // The network goes (or stays away), then comes back with a service that gives the profile.
        fx->siteDown();
        // The test has to see the offline state published before it brings the site back; without
        // that change there would be no return of the network to react to.
        QTRY_COMPARE_WITH_TIMEOUT(checker.lastPublished(), std::optional<bool>(false), 20000);
        // Being offline must not cost a recording: both are still queued.
        QCOMPARE(fx->hive().getPendingUploadAudios().size(), 2);
        // The good profile is scripted before the site comes back, so the reload cannot run into
        // the old refusal.
        answer("getUserBasicInfo", kProfile);
        fx->siteUp();
        fx->site().setDefaultReply(ScriptedReply::withStatus(200));

        // The queue empties only after the whole chain has run: the probe answers, the reload
        // brings profile 41, and the drain sends the entries that carry this id.
        QTRY_VERIFY_WITH_TIMEOUT(fx->hive().getPendingUploadAudios().isEmpty(), 30000);
        QVERIFY(fx->local().userInfo);
        QCOMPARE(fx->local().userInfo->provider_id, QStringLiteral("41"));
        QCOMPARE(fx->local().pendingUploadCount, 0);
        // One such request for each recording, and both must also be on the list of taken uploads,
        // so they left the queue by being sent and not by being dropped.
        QCOMPARE(requestsFor("addPelmarAppAudioContent").size(), 2);
        QCOMPARE(fx->hive().getTakenUploads().size(), 2);
        // Waits for the drain to end, so that it does not go on working into the next test.
        QTRY_VERIFY(!independent_threads::isDrainRunning());
    }

    void profileReloadOnly() {
        fx->local().isOnline = true;
        answer("getUserBasicInfo", kProfile);
        answer("getMasterSpecialty", kSpecialities);
        // Installed to prove that it is not called: this reload covers the profile and its
        // specialities, and none of the further session steps.
        get_it_bindings::sessionLoadSteps().getPatientTypes = patientTypes;
        QVERIFY(told(get_it_bindings::userDetailsDataSettings(api())).accepted());
        QCOMPARE(actionsSent(), (QList<QByteArray>{"getUserBasicInfo", "getMasterSpecialty"}));
        QVERIFY(loadLog().steps.isEmpty());
    }

    // ---- nothing secret in the logs

    void noSecretInAnyLogLine() {
        // Each secret is an unusual text of its own, so finding it in the log cannot be a
        // coincidence and the failure message tells which one it was.
        const QString password = QStringLiteral("Pa55-w0rd-XYZ");
        const QString token = QStringLiteral("JWT-SECRET-777");
        const QString code = QStringLiteral("864213");
        const QString newPassword = QStringLiteral("N3w-Secret-QRS");
        const QString device = DeviceInfoServices::derive(ServiceFixture::machineId);
        fx->local().isOnline = true;
        fx->site().setDefaultReply(ScriptedReply::withStatus(500));

        // Refused, then a transport failure, then a success whose session load fails, then a success.
        answer("chkUserWebLogin", R"({"status":"error","message":"Invalid"})");
        settle(api().login(password, QStringLiteral("ada")));
        answer("chkUserWebLogin", R"({"status":"error"})", 500);
        settle(api().login(password, QStringLiteral("ada")));
        // The connection closes in the middle of the body, a different path through the error
        // handling than a complete reply with status 500.
        answer("chkUserWebLogin", ScriptedReply::broken(ScriptedReply::Failure::CloseMidBody));
        settle(api().login(password, QStringLiteral("ada")));
        // From here on a token is in play. The first of the next two sign-ins breaks after
        // receiving it, the second one succeeds, so both paths can be searched for it.
        answer("chkUserWebLogin", success("{\"jwt\":\"" + token.toUtf8() + "\"}"));
        answer("getMasterSpecialty", "{}", 500);
        settle(api().login(password, QStringLiteral("ada")));
        answer("getMasterSpecialty", kSpecialities);
        answer("getUserBasicInfo", kProfile);
        QVERIFY(told(api().login(password, QStringLiteral("ada"))).accepted());

        // The code and the new password through refusals, failures and unreadable replies.
        answer("forgotPasswordOTPVerify", R"({"status":"error"})", 500);
        settle(api().forgotPasswordOTPverify(QStringLiteral("a@b.c"), code));
        // Each operation gets a different kind of bad reply, as text that quotes a request or a
        // reply could be logged on any of these paths.
        answer("resetPasswordRequest", "<html>", 200);
        settle(api().resetPasswordRequest(QStringLiteral("a@b.c"), newPassword));
        answer("signupProvEmailOTPVerify", R"({"status":"error","message":7})");
        settle(api().verifyNewUserEmailOTP(newAccount(), code));
        answer("signupProvMobileOTPVerify", "{}", 500);
        settle(api().verifyNewUserMobileOTP(newAccount(), code));
        answer("directSignupProvider", "{}", 500);
        settle(api().createAccount(newAccount()));
        answer("userChangePassword", "{}", 500);
        settle(api().updatePassword(password, newPassword, newPassword));
        answer("profileProviderMobileOTPVerify", "{}", 500);
        settle(api().verifyOTP(QStringLiteral("5550100"), QStringLiteral("+1"), code));

        const QString log = fx->logText();
        // Makes sure that the failures left a trace at all; an empty log would pass the search
        // below without proving anything.
        QVERIFY2(log.contains(QStringLiteral("Error on this URL")), "the failures were logged");
        // Besides the passwords, the codes and the token, the device id and the password of the
        // new account are searched for, since both are sent in request bodies above.
        for (const QString &secret :
             {password, token, code, newPassword, device, newAccount().txtProvPassword})
            QVERIFY2(!log.contains(secret), qPrintable(QStringLiteral("a log line holds ") + secret));
    }
};

QTEST_MAIN(TestAccountOperations)
#include "tst_account_operations.moc"
