// The one-time-code pieces: the resend countdown, the code panel and the state holder behind the
// change of the provider's mobile number, the last against the fake server.

#include "services/common/local_datas.h"
#include "services/server/api_services.h"
#include "state/account/otp_bloc.h"
#include "support/fake_server.h"
#include "support/service_fixture.h"
#include "views/account/expiry_timer.h"
#include "views/account/otp_verify.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>
#include <QtTest>

#include <map>
#include <memory>

using namespace test_support;

namespace {

// Serves as the answer to both the send and the verify action. It carries no profile data, so a
// test that expects new user data afterwards has to script getUserBasicInfo separately.
const QByteArray kAccepted = R"({"status":"success","message":"done"})";
// The mobile and country code in here are the pair the verify tests submit, +44 and 7700900123.
// The session's user info can therefore be compared with the submitted number after the reload;
// change one and the other has to follow.
const QByteArray kProfile =
    R"({"status":"success","data":[{"provider_id":"41","title":"Dr.","email":"ada@example.org","mobile":"7700900123","country_code":"+44","practice_name":"Heart","f_name":"Ada","l_name":"Lovelace","provider_name":"Ada Lovelace","speciality":"7","specialty_name":"Cardiology","defprompt_id":"12","defprompt_name":"SOAP","isenable_patconsent":"yes","patconsent_content":"ok","provider_signature":null,"profileImagePath":"","is_google":false,"store_id":false,"plan_name":"Pro","zip":"62701"}]})";

// The state's index picks the name, so the array has to keep the order of the alternatives in
// OtpState: index 2 gives "OtpSent", index 6 "NumberChanged". A state added to that type needs its
// name at the same place here, because the array is read without a bound check.
QString nameOf(const OtpBlocTypes::OtpState &state) {
    static const char *names[] = {"OtpInitial", "OtpLoader", "OtpSent",      "OtpWrong",
                                  "OtpDone",    "OtpError",  "NumberChanged"};
    return QString::fromLatin1(names[state.index()]);
}

// Every state the holder emits, by name.
struct StateLog {
    QStringList names;
    // The log starts empty and records from the next change on, so the state the holder is in when
    // the log is attached does not appear; that is why the expected lists begin with "OtpLoader".
    // The lambda keeps a pointer to this log, so the log has to stay where it is while the holder
    // emits.
    explicit StateLog(OtpBloc &bloc) {
        QObject::connect(&bloc, &BlocBase::stateChanged, &bloc,
                         [this, &bloc] { names << nameOf(bloc.state()); });
    }
};

} // namespace

class TestOneTimeCodes : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    // Answers by action name, looked up by the handler when a request arrives. A test fills in its
    // actions before it adds the event that sends them; init() empties the map again.
    std::map<QByteArray, ScriptedReply> replies;

    // Filters the recorded requests by action and keeps their order, so first() or index 0 is the
    // earliest. An empty result is how the tests show that an action was not sent.
    QList<RecordedRequest> requestsFor(const QByteArray &action) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &request : fx->apiRequests())
            if (actionOf(request) == action)
                out.append(request);
        return out;
    }

private Q_SLOTS:
    void initTestCase() { fx = std::make_unique<ServiceFixture>(); }
    void cleanupTestCase() { fx.reset(); }
    // Runs before each test and each data row, on the one fixture made in initTestCase(). Session,
    // online flag and scripted replies are set anew here, so that a row does not depend on what
    // the row before it left behind.
    void init() {
        fx->resetSession();
        fx->local().isOnline = true;
        replies.clear();
        // An action without a script is answered with an error status, not left open. A request
        // that a test did not foresee thus ends as a refusal, which shows in the state list, and
        // does not hang until a timeout.
        fx->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            const auto it = replies.find(actionOf(request));
            if (it == replies.end())
                return ScriptedReply::json(R"({"status":"error","message":"not scripted"})");
            return it->second;
        });
        fx->freshContext();
    }

    // ---- the countdown

    void countdownText_data() {
        // Each text starts with a blank and has its seconds padded to two digits while the minutes
        // are not: 119 is 1 * 60 + 59 and gives " 1:59", 10 gives " 0:10". 120 and 60 sit on the
        // full minute, 59 just below it.
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 120 << " 2:00";
        QTest::newRow("first tick") << 119 << " 1:59";
        QTest::newRow("a minute") << 60 << " 1:00";
        QTest::newRow("under a minute") << 59 << " 0:59";
        QTest::newRow("ten") << 10 << " 0:10";
        QTest::newRow("last") << 1 << " 0:01";
    }
    void countdownText() {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(ExpiryTimer::countdownText(value), text);
    }

    // Runs the whole countdown twice. 120 steps have to end within the 10 seconds allowed below,
    // so the test relies on ticks much shorter than a real second; with one-second ticks the wait
    // would run out.
    void countsDownEverySecondThenOffersResend() {
        int resends = 0;
        ExpiryTimer timer(new ResendPill(ResendPill::Fill::Gradient), 120, [&resends] { ++resends; });
        timer.show();
        QCOMPARE(timer.text(), QStringLiteral(" 2:00"));
        QVERIFY(!timer.showsChild());
        QList<int> values;
        QStringList texts;
        // The text is read inside the signal's handler, so texts[i] is what the timer showed at
        // the moment it published values[i]. The two lists stay in step and can be compared by the
        // same index.
        connect(&timer, &ExpiryTimer::published, this, [&](int value) {
            values << value;
            texts << timer.text();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!timer.isRunning(), 10000);
        // One step per tick, none skipped, none repeated, down to the child; the tick after that
        // only stops the timer.
        QVERIFY(values.size() >= 120);
        // The first tick publishes 119 and the 120th publishes 0, hence 119 - i. The size check
        // above allows further entries, and only the first 120 are compared.
        for (int i = 0; i < 120; ++i)
            QCOMPARE(values[i], 119 - i);
        // Index 118 belongs to the value 119 - 118 = 1, the last one with a text. Index 119
        // belongs to 0, where the text is empty already because the child has taken its place.
        QCOMPARE(texts[118], QStringLiteral(" 0:01"));
        QCOMPARE(texts[119], QString());
        QVERIFY(timer.showsChild());
        QCOMPARE(resends, 0);
        QCOMPARE(timer.shownValue(), 0);

        // A tap on "Resend" asks once and starts again from the top.
        auto *pill = qobject_cast<ResendPill *>(timer.child);
        QVERIFY(pill && pill->isVisible());
        QCOMPARE(pill->text(), QStringLiteral("Resend"));
        QTest::mouseClick(pill, Qt::LeftButton);
        QCOMPARE(resends, 1);
        QCOMPARE(timer.text(), QStringLiteral(" 2:00"));
        QVERIFY(timer.isRunning());
        // A second tap straight after is on the countdown, not on "Resend".
        QTest::mouseClick(&timer, Qt::LeftButton);
        QCOMPARE(resends, 1);
        // Emptied so that the entries below belong to the second run alone. It has to look like
        // the first: 119 at the start and 0 as its 120th entry, which shows that the tap restarted
        // the full countdown and not a remainder.
        values.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!timer.isRunning(), 10000);
        QCOMPARE(values.first(), 119);
        QCOMPARE(values[119], 0);
    }

    // The click goes to the timer itself while the countdown runs, so the callback must stay
    // uncalled and the pill must stay hidden. Otherwise a user could ask for a new code at each
    // tap.
    void tapDuringTheCountdownDoesNothing() {
        int resends = 0;
        ExpiryTimer timer(new ResendPill(ResendPill::Fill::Primary), 120, [&resends] { ++resends; });
        timer.show();
        QTest::mouseClick(&timer, Qt::LeftButton);
        QCOMPARE(resends, 0);
        QVERIFY(!timer.showsChild());
    }

    // ---- the code panel

    void panelTexts_data() {
        QTest::addColumn<bool>("isMobile");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        QTest::newRow("mobile") << true << "Enter Mobile OTP"
                                << "Mobile OTP";
        QTest::newRow("e-mail") << false << "Enter Email OTP"
                                << "Email OTP";
    }
    void panelTexts() {
        QFETCH(bool, isMobile);
        QFETCH(QString, title);
        QFETCH(QString, label);
        // Both callbacks do nothing, since this test reads texts and presses no button. The one
        // argument that differs between the rows is isMobile, so title and label have to follow
        // from it alone.
        OTPVerify panel(
            isMobile, [](const QString &) {}, [] {});
        QCOMPARE(panel.titleLabel()->text(), title);
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("label"))->text(), label);
        QCOMPARE(panel.verifyButton()->text(), QStringLiteral("Verify"));
        QVERIFY(panel.expiryTimer());
        QCOMPARE(panel.expiryTimer()->text(), QStringLiteral(" 2:00"));
    }

    void panelTakesOnlyFiveDigits_data() {
        // "typed" goes in key by key and "kept" is what the field lets through: "1a2b3c4" leaves
        // 1234, and of "1234567" the sixth and seventh digit are refused. Four digits leave the
        // error standing, a fifth takes it away, as the rows with five kept digits show.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("verified"); // empty: "Verify" does nothing
        QTest::newRow("four digits") << "1234"
                                     << "1234"
                                     << "Enter valid OTP !"
                                     << "";
        QTest::newRow("letters dropped") << "1a2b3c4"
                                         << "1234"
                                         << "Enter valid OTP !"
                                         << "";
        QTest::newRow("five digits") << "24680"
                                     << "24680"
                                     << ""
                                     << "24680";
        QTest::newRow("no more than five") << "1234567"
                                           << "12345"
                                           << ""
                                           << "12345";
        QTest::newRow("blanks dropped") << "12 345"
                                        << "12345"
                                        << ""
                                        << "12345";
    }
    void panelTakesOnlyFiveDigits() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, error);
        QFETCH(QString, verified);
        QStringList codes;
        OTPVerify panel(
            true, [&codes](const QString &code) { codes << code; }, [] {});
        panel.show();
        QTest::keyClicks(panel.codeField(), typed);
        QCOMPARE(panel.codeField()->text(), kept);
        // Read before "Verify" is pressed, so the error has to come from the typing itself. A
        // field without an error counts as the empty text of the table.
        QCOMPARE(panel.errorText().value_or(QString()), error);
        QTest::mouseClick(panel.verifyButton(), Qt::LeftButton);
        // An empty "verified" stands for no call at all, not for a call with an empty code, so it
        // is compared with an empty list. Otherwise exactly one call with the kept digits is
        // expected.
        QCOMPARE(codes, verified.isEmpty() ? QStringList() : QStringList{verified});
    }

    void panelResendsThroughTheCountdown() {
        int resends = 0;
        OTPVerify panel(
            false, [](const QString &) {}, [&resends] { ++resends; });
        panel.show();
        // The pill is offered only when the countdown has ended, so the panel's timer has to run
        // out before there is something to click.
        QTRY_VERIFY_WITH_TIMEOUT(panel.expiryTimer()->showsChild(), 10000);
        QTest::mouseClick(panel.expiryTimer()->child, Qt::LeftButton);
        QCOMPARE(resends, 1);
    }

    // ---- the number change

    void checkNumberChange_data() {
        // The holder starts with +1 and 5550100 as the verified pair, and either part alone makes
        // a difference: the same number under +44 counts as changed. A number still being typed,
        // 555010, counts as changed too.
        QTest::addColumn<QString>("countryCode");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("state");
        QTest::newRow("same pair") << "+1"
                                   << "5550100"
                                   << "OtpInitial";
        QTest::newRow("other number") << "+1"
                                      << "5550101"
                                      << "NumberChanged";
        QTest::newRow("other dial code") << "+44"
                                         << "5550100"
                                         << "NumberChanged";
        QTest::newRow("number being typed") << "+1"
                                            << "555010"
                                            << "NumberChanged";
    }
    void checkNumberChange() {
        QFETCH(QString, countryCode);
        QFETCH(QString, mobile);
        QFETCH(QString, state);
        OtpBloc bloc(fx->apiServices(), fx->local(), QStringLiteral("+1"), QStringLiteral("5550100"));
        // The state is compared right after add() without a wait, so this event has to be handled
        // within the call. The empty request list at the end shows that the comparison needs no
        // server.
        bloc.add(OtpBloc::CheckNumberChange{countryCode, mobile});
        QCOMPARE(nameOf(bloc.state()), state);
        // Typing the verified number back returns to the start.
        bloc.add(OtpBloc::CheckNumberChange{QStringLiteral("+1"), QStringLiteral("5550100")});
        QCOMPARE(nameOf(bloc.state()), QStringLiteral("OtpInitial"));
        QVERIFY(fx->apiRequests().isEmpty());
    }

    void sendOTP_data() {
        // A refusal and a reply that is not JSON take the same way: the error is shown for one
        // step and the holder returns to its start, from where the user can send again. Only the
        // accepted reply stays on "OtpSent".
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("states");
        QTest::newRow("sent") << kAccepted << QStringList{"OtpLoader", "OtpSent"};
        QTest::newRow("refused") << QByteArray(R"({"status":"error","message":"Number in use"})")
                                 << QStringList{"OtpLoader", "OtpError", "OtpInitial"};
        QTest::newRow("unreadable") << QByteArray("<html>")
                                    << QStringList{"OtpLoader", "OtpError", "OtpInitial"};
    }
    void sendOTP() {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, states);
        replies["profileProviderMobileOTPSend"] = ScriptedReply::json(reply);
        OtpBloc bloc(fx->apiServices(), fx->local(), QStringLiteral("+1"), QStringLiteral("5550100"));
        StateLog log(bloc);
        bloc.add(OtpBloc::SendOTP{QStringLiteral("+44"), QStringLiteral("7700900123")});
        // Waits until the whole list matches, so a missing, extra or swapped state fails the test
        // as much as a wrong last one. The request is counted after that, when the exchange is
        // over.
        QTRY_COMPARE(log.names, states);
        const auto sent = requestsFor("profileProviderMobileOTPSend");
        QCOMPARE(sent.size(), 1);
        // Compares a piece of the raw body, so it fixes the order of the two keys and the "+"
        // going out unescaped, besides the values.
        QVERIFY(sent[0].body.contains(R"("txtProvMobileNo":"7700900123","txtProvMobileCountryCode":"+44")"));
        // Sending verifies nothing.
        QCOMPARE(bloc.mobile, QStringLiteral("5550100"));
    }

    void refusedCodeAsksAgainAndKeepsTheOldNumber() {
        replies["profileProviderMobileOTPVerify"] =
            ScriptedReply::json(R"({"status":"error","message":"Invalid OTP"})");
        OtpBloc bloc(fx->apiServices(), fx->local(), QStringLiteral("+1"), QStringLiteral("5550100"));
        StateLog log(bloc);
        bloc.add(
            OtpBloc::VerifyOTP{QStringLiteral("+44"), QStringLiteral("7700900123"), QStringLiteral("13579")});
        // After a wrong code the holder goes on to "OtpSent", not back to the start, so another
        // code can be entered without a new one being sent. The verified pair and the profile are
        // left as they were.
        QTRY_COMPARE(log.names, (QStringList{"OtpLoader", "OtpWrong", "OtpSent"}));
        QCOMPARE(bloc.countryCode, QStringLiteral("+1"));
        QCOMPARE(bloc.mobile, QStringLiteral("5550100"));
        QVERIFY(requestsFor("getUserBasicInfo").isEmpty());
    }

    void verifiedNumberBecomesTheVerifiedPair() {
        replies["profileProviderMobileOTPVerify"] = ScriptedReply::json(kAccepted);
        // The successful path goes on to the profile after the code is accepted, so these actions
        // need answers as well. Without a script init()'s handler would refuse them.
        replies["getUserBasicInfo"] = ScriptedReply::json(kProfile);
        replies["getMasterSpecialty"] = ScriptedReply::json(R"({"status":"success","data":[]})");
        OtpBloc bloc(fx->apiServices(), fx->local(), QStringLiteral("+1"), QStringLiteral("5550100"));
        StateLog log(bloc);
        bloc.add(
            OtpBloc::VerifyOTP{QStringLiteral("+44"), QStringLiteral("7700900123"), QStringLiteral("97531")});
        QTRY_COMPARE(log.names, (QStringList{"OtpLoader", "OtpDone", "OtpInitial"}));
        QCOMPARE(bloc.countryCode, QStringLiteral("+44"));
        QCOMPARE(bloc.mobile, QStringLiteral("7700900123"));
        // The profile was re-loaded before the holder said done.
        QCOMPARE(requestsFor("getUserBasicInfo").size(), 1);
        QVERIFY(fx->local().userInfo);
        QCOMPARE(fx->local().userInfo->mobile, std::optional<QString>(QStringLiteral("7700900123")));
        // The verified pair has changed sides: +44 and 7700900123 now counts as unchanged, while
        // +1 and 5550100, which the holder was built with, counts as a change.
        bloc.add(OtpBloc::CheckNumberChange{QStringLiteral("+44"), QStringLiteral("7700900123")});
        QCOMPARE(nameOf(bloc.state()), QStringLiteral("OtpInitial"));
        bloc.add(OtpBloc::CheckNumberChange{QStringLiteral("+1"), QStringLiteral("5550100")});
        QCOMPARE(nameOf(bloc.state()), QStringLiteral("NumberChanged"));
    }

    void failedProfileReloadStillFinishesTheChange() {
        replies["profileProviderMobileOTPVerify"] = ScriptedReply::json(kAccepted);
        // The profile request is answered with HTTP status 500 after the code itself was accepted.
        // Verification and reload are two steps, and a fault in the second must not undo the
        // first; it is told in the log instead.
        replies["getUserBasicInfo"] = ScriptedReply::json(R"({"status":"error"})", 500);
        OtpBloc bloc(fx->apiServices(), fx->local(), QStringLiteral("+1"), QStringLiteral("5550100"));
        StateLog log(bloc);
        bloc.add(
            OtpBloc::VerifyOTP{QStringLiteral("+44"), QStringLiteral("7700900123"), QStringLiteral("97531")});
        // Not left on the loader: the number is verified on the server.
        QTRY_COMPARE(log.names, (QStringList{"OtpLoader", "OtpDone", "OtpInitial"}));
        QCOMPARE(bloc.mobile, QStringLiteral("7700900123"));
        QVERIFY(fx->logText().contains(QStringLiteral("the profile could not be re-loaded")));
    }

    void codesNeverReachTheLog_data() {
        QTest::addColumn<QByteArray>("verifyReply");
        QTest::newRow("accepted") << kAccepted;
        QTest::newRow("refused") << QByteArray(R"({"status":"error","message":"Invalid OTP"})");
        QTest::newRow("server error") << QByteArray("oops");
        QTest::newRow("server fault status") << QByteArray(R"({"status":"error"})");
    }
    void codesNeverReachTheLog() {
        QFETCH(QByteArray, verifyReply);
        // The row's name decides the HTTP status: "server fault status" is sent with 500, the
        // other rows with 200. Whoever renames that row has to change the text here as well, or it
        // is sent with 200.
        const int status = QByteArray(QTest::currentDataTag()) == "server fault status" ? 500 : 200;
        replies["profileProviderMobileOTPVerify"] = ScriptedReply::json(verifyReply, status);
        replies["getUserBasicInfo"] = ScriptedReply::json(R"({"status":"error"})", 500);
        OtpBloc bloc(fx->apiServices(), fx->local(), QStringLiteral("+1"), QStringLiteral("5550100"));
        StateLog log(bloc);
        bloc.add(
            OtpBloc::VerifyOTP{QStringLiteral("+44"), QStringLiteral("7700900123"), QStringLiteral("86420")});
        // Which states come depends on the row, so only their number is awaited. An accepted code
        // gives three (loader, done, initial) and so does a refused one (loader, wrong, sent).
        QTRY_VERIFY(log.names.size() >= 3);
        const auto sent = requestsFor("profileProviderMobileOTPVerify");
        QCOMPARE(sent.size(), 1);
        // Shows first that the code really was in the request. Without this the check on the log
        // would also pass if the code had been lost on its way to the server. On failure the log's
        // text is printed.
        QVERIFY(sent[0].body.contains(R"("txtVerifyOTP":"86420")"));
        QVERIFY2(!fx->logText().contains(QStringLiteral("86420")), qPrintable(fx->logText()));
    }

    void holderGoneWhileWaitingIsLeftAlone() {
        replies["profileProviderMobileOTPSend"] =
            ScriptedReply::json(kAccepted).delayed(std::chrono::seconds(1));
        // Made with new and held by a plain pointer because the test ends the holder's life by
        // hand, in the middle of its request.
        auto *bloc =
            new OtpBloc(fx->apiServices(), fx->local(), QStringLiteral("+1"), QStringLiteral("5550100"));
        bloc->add(OtpBloc::SendOTP{QStringLiteral("+44"), QStringLiteral("7700900123")});
        // The request has to be on the server before the holder is deleted; deleting it earlier
        // would test a send that had not begun. The reply is delayed so that it is still out at
        // that moment, and the wait at the end lets the event loop deliver it.
        QVERIFY(fx->api.waitForRequests(1));
        delete bloc;
        // The reply and the pause end without a holder to emit on.
        QTest::qWait(50);
    }
};

QTEST_MAIN(TestOneTimeCodes)
#include "tst_one_time_codes.moc"
