#include "Bloc/details/details_bloc.h"
#include "Bloc/hipaa/hipaa_bloc.h"
#include "Bloc/theme/theme_bloc.h"
#include "Services/hive_services.h"
#include "Services/local_datas.h"
#include "Utils/network_image.h"
#include "Utils/widgets.h"
#include "Views/pending_upload_screen.h"
#include "Views/settings/about_scribe_screen.h"
#include "Views/settings/preference_screen.h"
#include "Views/settings/privacy_screen.h"
#include "Views/settings/setting_screen.h"
#include "Views/settings/update_password.h"
#include "platform/navigator.h"
#include "platform/service_locator.h"
#include "support/message_recorder.h"
#include "support/service_fixture.h"
#include "support/waits.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include <QUrlQuery>
#include <QtTest>

#include <map>
#include <memory>

using test_support::MessageRecorder;
using test_support::RecordedRequest;
using test_support::ScriptedReply;
using test_support::ServiceFixture;
using namespace std::chrono_literals;

namespace {

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QByteArray actionOf(const RecordedRequest &request) {
    return QUrlQuery(QString::fromLatin1(request.query))
        .queryItemValue(QStringLiteral("actionVal"))
        .toLatin1();
}

UploadAudioModel queued(const QString &patient) {
    UploadAudioModel entry;
    entry.patientName = patient;
    entry.selDate = QStringLiteral("2026-02-03");
    entry.txtAudioType = QStringLiteral("Dictate");
    entry.fileSize = QStringLiteral("2 mb");
    entry.entryId = patient;
    return entry;
}

const QStringList fullTable{"Profile",   "Preference", "Privacy",     "Plan",    "Change password", "Macros",
                            "Templates", "Scribe",     "My Schedule", "Receipt", "Print Settings"};

QStringList withoutScribeAndSchedule(QStringList labels) {
    labels.removeAll(QStringLiteral("Scribe"));
    labels.removeAll(QStringLiteral("My Schedule"));
    return labels;
}

const QByteArray scribeRow =
    R"({"id":4,"email":"sam.scribe.with.a.very.long.address@example.org","practice_name":"Main Street",)"
    R"("detected_timezone":"UTC","scribe_id":"S4","created_at":"2026-01-02 10:00:00","assignedDtTime":"x",)"
    R"("name":"Sam <b>Scribe</b>","year_of_exp":"6 years","ehr_name":"OpenEHR","speciality_name":"Cardiology",)"
    R"("profile_picture":"","dispPicPath":"","specialty_array":"","ehr_array":"","gender":"M"})";

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MessageRecorder> messages;
    std::map<QByteArray, ScriptedReply> replies;

    Navigator *nav() const { return window->navigator(); }
    LocalDatas &local() { return fx->local(); }
    HiveServices &hive() { return fx->hive(); }

    void reply(const QByteArray &action, const ScriptedReply &answer) { replies[action] = answer; }
    QList<RecordedRequest> sent(const QByteArray &action) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : fx->api.requests())
            if (actionOf(r) == action)
                out << r;
        return out;
    }

    void signIn(bool aiOnly) {
        UserInfo info;
        info.provider_name = QStringLiteral("Dr Jane Roe");
        info.isAiOnlyPlan = aiOnly;
        local().userInfo = info;
        local().jwt = QStringLiteral("session-token");
    }

    SettingScreen *openSettings() {
        nav()->push(QStringLiteral("/settings_screen"));
        auto *screen = qobject_cast<SettingScreen *>(nav()->topWidget());
        if (screen)
            local().currentContext = screen;
        return screen;
    }

    template <typename Page> Page *openTab(SettingScreen *screen, const QString &label) {
        if (!screen->showTab(label))
            return nullptr;
        return qobject_cast<Page *>(screen->page(label));
    }

private Q_SLOTS:
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        ServiceLocator &locator = get_it_bindings::getIt();
        locator.registerSingleton(new DetailsBloc);
        locator.registerSingleton(new ThemeBloc(false));
        Navigator::setRouteBuilder([](const QString &name, const QVariant &) -> QWidget * {
            if (name == QLatin1String("/settings_screen"))
                return new SettingScreen;
            auto *page = new QWidget;
            page->setObjectName(name);
            return page;
        });
    }
    void cleanupTestCase() {
        window.reset();
        flushDeletes();
        Navigator::setRouteBuilder({});
        fx.reset();
    }
    void init() {
        fx->resetSession();
        QCoro::waitFor(hive().storeTheme(true));
        replies.clear();
        fx->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            const auto it = replies.find(actionOf(request));
            if (it == replies.end())
                return ScriptedReply::json(R"({"status":"error","message":"not scripted"})");
            return it->second;
        });
        messages = std::make_unique<MessageRecorder>();
        window = std::make_unique<MainWindow>();
        window->resize(1366, 768);
        window->show();
        nav()->push(QStringLiteral("/home"));
    }
    void cleanup() {
        window.reset();
        flushDeletes();
        QTRY_VERIFY_WITH_TIMEOUT(test_support::repliesSettled(fx->dio().dio()), 10000);
        messages.reset();
    }

    // ---- the screen

    void tabsFollowThePlanAndTheQueue_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("aiOnly");
        QTest::addColumn<int>("queue");
        QTest::addColumn<QStringList>("labels");
        const QStringList pending{QStringLiteral("Pending Uploads")};
        QTest::newRow("scribe plan, empty queue") << true << false << 0 << fullTable;
        QTest::newRow("scribe plan, queued") << true << false << 2 << fullTable + pending;
        QTest::newRow("AI-only plan, empty queue")
            << true << true << 0 << withoutScribeAndSchedule(fullTable);
        QTest::newRow("AI-only plan, queued")
            << true << true << 1 << withoutScribeAndSchedule(fullTable) + pending;
        QTest::newRow("no profile counts as AI-only")
            << false << true << 0 << withoutScribeAndSchedule(fullTable);
    }
    void tabsFollowThePlanAndTheQueue() {
        QFETCH(bool, signedIn);
        QFETCH(bool, aiOnly);
        QFETCH(int, queue);
        QFETCH(QStringList, labels);
        if (signedIn)
            signIn(aiOnly);
        for (int i = 0; i < queue; ++i)
            QCoro::waitFor(hive().storePendingUploadAudios(queued(QStringLiteral("Patient %1").arg(i))));
        SettingScreen *screen = openSettings();
        QVERIFY(screen);
        QCOMPARE(screen->labels(), labels);
        QCOMPARE(screen->tabBar()->count(), labels.size());
        for (int i = 0; i < labels.size(); ++i)
            QCOMPARE(screen->tabBar()->tabText(i), labels[i]);
        // The queue is read once, at opening: a later entry does not add the tab.
        QCoro::waitFor(hive().storePendingUploadAudios(queued(QStringLiteral("Later"))));
        QCOMPARE(screen->labels(), labels);
    }

    void pagesAreBuiltWhenTheirTabIsFirstShown() {
        signIn(false);
        reply("getDoctorScribe", ScriptedReply::json(R"({"status":"error","message":"none"})"));
        QCoro::waitFor(hive().storePendingUploadAudios(queued(QStringLiteral("Ada Lovelace"))));
        SettingScreen *screen = openSettings();
        QVERIFY(screen->page(0));
        for (int i = 1; i < screen->labels().size(); ++i)
            QVERIFY2(!screen->page(i), qPrintable(screen->labels()[i]));
        QVERIFY(sent("getProviderPrivacy").isEmpty()); // nothing asked for a page not shown
        QVERIFY(sent("getDoctorScribe").isEmpty());

        auto *pending = openTab<PendingUploadScreen>(screen, QStringLiteral("Pending Uploads"));
        QVERIFY(pending);
        QVERIFY(pending->isVisible());
        QCOMPARE(pending->uploads().size(), 1);
        QStringList texts;
        for (QLabel *label : pending->findChildren<QLabel *>())
            texts << label->text();
        const QString all = texts.join(QLatin1Char('|'));
        QVERIFY2(all.contains(QStringLiteral("Ada")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("2026-02-03")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("Dictate")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("2 mb")), qPrintable(all));

        // Shown again, a page is the same one, not built anew.
        QVERIFY(openTab<AboutScribeScreen>(screen, QStringLiteral("Scribe")));
        QWidget *scribe = screen->page(QStringLiteral("Scribe"));
        screen->showTab(QStringLiteral("Profile"));
        screen->showTab(QStringLiteral("Scribe"));
        QCOMPARE(screen->page(QStringLiteral("Scribe")), scribe);
    }

    void backArrowAndEscapeLeaveTheScreen() {
        signIn(true);
        SettingScreen *screen = openSettings();
        QTest::mouseClick(screen->backButton(), Qt::LeftButton);
        QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/home")});
        screen = openSettings();
        screen->activateWindow();
        screen->setFocus();
        QTest::keyClick(screen, Qt::Key_Escape);
        QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/home")});
    }

    void themeButtonSwitchesTheThemeAndItsIcon() {
        signIn(true);
        SettingScreen *screen = openSettings();
        ThemeBloc &theme = get_it_bindings::getIt().get<ThemeBloc>();
        const bool wasDark = theme.isDark;
        const QImage lightIcon = screen->themeButton()->icon().pixmap(26, 26).toImage();
        QSignalSpy states(&theme, &BlocBase::stateChanged);
        QTest::mouseClick(screen->themeButton(), Qt::LeftButton);
        QCOMPARE(states.size(), 1);
        QCOMPARE(theme.isDark, !wasDark);
        QCOMPARE(hive().getTheme(), wasDark);
        // Moon and sun differ.
        QVERIFY(screen->themeButton()->icon().pixmap(26, 26).toImage() != lightIcon);
        QTest::mouseClick(screen->themeButton(), Qt::LeftButton);
        QCOMPARE(theme.isDark, wasDark);
        QCOMPARE(screen->themeButton()->icon().pixmap(26, 26).toImage(), lightIcon);
    }

    // ---- privacy

    void privacyShowsWhatTheServerHolds_data() {
        QTest::addColumn<ScriptedReply>("answer");
        QTest::addColumn<int>("state"); // Qt::CheckState
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<bool>("unread");
        QTest::newRow("YES") << ScriptedReply::json(
                                    R"({"status":"success","data":[{"is_hipaaenable":"YES"}]})")
                             << int(Qt::Checked) << true << true << false;
        QTest::newRow("no") << ScriptedReply::json(R"({"status":"success","data":[{"is_hipaaenable":"no"}]})")
                            << int(Qt::Unchecked) << true << false << false;
        QTest::newRow("refused") << ScriptedReply::json(R"({"status":"error","message":"Try later"})")
                                 << int(Qt::PartiallyChecked) << false << false << true;
        QTest::newRow("server error")
            << ScriptedReply::withStatus(500) << int(Qt::PartiallyChecked) << false << false << true;
        QTest::newRow("no record") << ScriptedReply::json(R"({"status":"success","data":[]})")
                                   << int(Qt::PartiallyChecked) << false << false << true;
    }
    void privacyShowsWhatTheServerHolds() {
        QFETCH(ScriptedReply, answer);
        QFETCH(int, state);
        QFETCH(bool, enabled);
        QFETCH(bool, notice);
        QFETCH(bool, unread);
        signIn(true);
        reply("getProviderPrivacy", answer.delayed(50ms));
        SettingScreen *screen = openSettings();
        auto *privacy = openTab<PrivacyScreen>(screen, QStringLiteral("Privacy"));
        QVERIFY(privacy);
        // While it is read the switch cannot be used.
        QVERIFY(!privacy->hipaaSwitch()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!privacy->bloc()->busy(), 10000);
        QCOMPARE(int(privacy->hipaaSwitch()->checkState()), state);
        QCOMPARE(privacy->hipaaSwitch()->isEnabled(), enabled);
        QCOMPARE(privacy->notice()->isVisible(), notice);
        QCOMPARE(privacy->statusLabel()->isVisible(), unread);
        QCOMPARE(privacy->statusLabel()->text(), unread ? PrivacyScreen::unreadText : QString());
        QCOMPARE(sent("getProviderPrivacy").size(), 1);
    }

    void privacySaveKeepsOnlyWhatTheServerTook_data() {
        QTest::addColumn<ScriptedReply>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("accepted") << ScriptedReply::json(R"({"status":"success"})") << true;
        QTest::newRow("refused") << ScriptedReply::json(R"({"status":"error","message":"No"})") << false;
        QTest::newRow("server error") << ScriptedReply::withStatus(500) << false;
        QTest::newRow("broken") << ScriptedReply::broken(ScriptedReply::Failure::CloseMidBody) << false;
    }
    void privacySaveKeepsOnlyWhatTheServerTook() {
        QFETCH(ScriptedReply, answer);
        QFETCH(bool, kept);
        signIn(true);
        reply("getProviderPrivacy",
              ScriptedReply::json(R"({"status":"success","data":[{"is_hipaaenable":"no"}]})"));
        reply("saveProviderPrivacy", answer.delayed(100ms));
        SettingScreen *screen = openSettings();
        auto *privacy = openTab<PrivacyScreen>(screen, QStringLiteral("Privacy"));
        QTRY_VERIFY(privacy->hipaaSwitch()->isEnabled());
        QTest::mouseClick(privacy->hipaaSwitch(), Qt::LeftButton);
        // At once: the new value, the notices, and no second change while this one runs.
        QCOMPARE(privacy->hipaaSwitch()->checkState(), Qt::Checked);
        QVERIFY(privacy->notice()->isVisible());
        QVERIFY(!privacy->hipaaSwitch()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!privacy->bloc()->busy(), 10000);
        QCOMPARE(privacy->hipaaSwitch()->checkState(), kept ? Qt::Checked : Qt::Unchecked);
        QCOMPARE(privacy->notice()->isVisible(), kept);
        QVERIFY(privacy->hipaaSwitch()->isEnabled());
        const QList<RecordedRequest> saves = sent("saveProviderPrivacy");
        QVERIFY(!saves.isEmpty());
        QVERIFY2(saves.first().body.contains(R"("isHipaa":"Yes")"), saves.first().body.constData());
    }

    // ---- password

    void passwordFieldsStopTheChangeBeforeAnyRequest_data() {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("confirmError");
        QTest::addColumn<QString>("snack");
        QTest::newRow("seven characters") << "Old@Pass1"
                                          << "Ab1@xyz"
                                          << "Ab1@xyz"
                                          << "Password must be at least 8 characters long" << QString();
        QTest::newRow("mismatch") << "Old@Pass1"
                                  << "New@Pass12"
                                  << "New@Pass13"
                                  << "Confirm Password mismatch" << QString();
        QTest::newRow("same as old") << "Same@Pass1"
                                     << "Same@Pass1"
                                     << "Same@Pass1" << QString() << UpdatePassword::samePasswordText;
    }
    void passwordFieldsStopTheChangeBeforeAnyRequest() {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, confirm);
        QFETCH(QString, confirmError);
        QFETCH(QString, snack);
        signIn(true);
        SettingScreen *screen = openSettings();
        auto *page = openTab<UpdatePassword>(screen, QStringLiteral("Change password"));
        QVERIFY(page);
        page->oldField()->setText(oldPassword);
        page->newField()->setText(newPassword);
        page->confirmField()->setText(confirm);
        QTest::mouseClick(page->saveButton()->button(), Qt::LeftButton);
        QCOMPARE(page->confirmField()->errorText().value_or(QString()), confirmError);
        QCOMPARE(messages->snacks, snack.isEmpty() ? QStringList() : QStringList{snack});
        QTest::qWait(20);
        QVERIFY(sent("userChangePassword").isEmpty());
        QVERIFY(local().jwt.has_value());
    }

    void passwordChangeSignsOutOnlyWhenAccepted_data() {
        QTest::addColumn<ScriptedReply>("answer");
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("snack");
        QTest::newRow("accepted") << ScriptedReply::json(
                                         R"({"status":"success","message":"Password changed"})")
                                  << true << "Password changed" << QString();
        QTest::newRow("refused") << ScriptedReply::json(
                                        R"({"status":"error","message":"Wrong old password"})")
                                 << false << QString() << "Wrong old password";
        QTest::newRow("server error")
            << ScriptedReply::withStatus(500) << false << QString() << UpdatePassword::failedText;
        QTest::newRow("broken") << ScriptedReply::broken(ScriptedReply::Failure::CloseMidBody) << false
                                << QString() << UpdatePassword::failedText;
    }
    void passwordChangeSignsOutOnlyWhenAccepted() {
        QFETCH(ScriptedReply, answer);
        QFETCH(bool, signedOut);
        QFETCH(QString, banner);
        QFETCH(QString, snack);
        signIn(true);
        reply("userChangePassword", answer);
        SettingScreen *screen = openSettings();
        QPointer<UpdatePassword> page = openTab<UpdatePassword>(screen, QStringLiteral("Change password"));
        page->oldField()->setText(QStringLiteral("Old@Pass1"));
        page->newField()->setText(QStringLiteral("New@Pass12"));
        page->confirmField()->setText(QStringLiteral("New@Pass12"));
        QTest::mouseClick(page->saveButton()->button(), Qt::LeftButton);
        if (signedOut) {
            QTRY_COMPARE_WITH_TIMEOUT(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")},
                                      10000);
            QVERIFY(!local().jwt);
            QCOMPARE(messages->banners, QStringList{banner});
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), 10000);
            QCOMPARE(nav()->routeNames(),
                     (QStringList{QStringLiteral("/home"), QStringLiteral("/settings_screen")}));
            QCOMPARE(local().jwt, std::optional<QString>(QStringLiteral("session-token")));
            QVERIFY(local().userInfo.has_value());
            QCOMPARE(messages->snacks, QStringList{snack});
            // The form keeps what was typed, for another try.
            QCOMPARE(page->newField()->text(), QStringLiteral("New@Pass12"));
        }
        const QList<RecordedRequest> requests = sent("userChangePassword");
        QVERIFY(!requests.isEmpty());
        QVERIFY(requests.first().body.contains(R"("txtOldPass":"Old@Pass1")"));
        QVERIFY(requests.first().body.contains(R"("txtNewPass":"New@Pass12")"));
    }

    void passwordChangeAsksBeforeDroppingQueuedRecordings() {
        signIn(true);
        reply("userChangePassword",
              ScriptedReply::json(R"({"status":"success","message":"Password changed"})"));
        QCoro::waitFor(hive().storePendingUploadAudios(queued(QStringLiteral("Waiting"))));
        SettingScreen *screen = openSettings();
        QPointer<UpdatePassword> page = openTab<UpdatePassword>(screen, QStringLiteral("Change password"));
        page->oldField()->setText(QStringLiteral("Old@Pass1"));
        page->newField()->setText(QStringLiteral("New@Pass12"));
        page->confirmField()->setText(QStringLiteral("New@Pass12"));
        auto button = [this](const char *name) {
            return nav()->topWidget()->findChild<QPushButton *>(QString::fromLatin1(name));
        };

        // "CANCEL": nothing is sent, the queue and the session stay.
        QTest::mouseClick(page->saveButton()->button(), Qt::LeftButton);
        QTRY_VERIFY(nav()->isOverlay(nav()->depth() - 1));
        QLabel *question = nav()->topWidget()->findChild<QLabel *>(QStringLiteral("title"));
        QVERIFY(question);
        QCOMPARE(question->text(), QStringLiteral("1 recording has not been uploaded yet. Sign out anyway?"));
        QTest::mouseClick(button("cancelButton"), Qt::LeftButton);
        QTRY_VERIFY(!page->busy());
        QVERIFY(sent("userChangePassword").isEmpty());
        QCOMPARE(hive().getPendingUploadAudios().size(), 1);
        QVERIFY(local().jwt.has_value());

        // "OK": the change goes out and, accepted, signs out.
        QTest::mouseClick(page->saveButton()->button(), Qt::LeftButton);
        QTRY_VERIFY(nav()->isOverlay(nav()->depth() - 1));
        QTest::mouseClick(button("okButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")}, 10000);
        QCOMPARE(sent("userChangePassword").size(), 1);
        QVERIFY(!local().jwt);
    }

    // ---- scribe

    void scribeTabShowsTheCardOrTheNotice_data() {
        QTest::addColumn<ScriptedReply>("answer");
        QTest::addColumn<bool>("card");
        QTest::newRow("assigned") << ScriptedReply::json(R"({"status":"success","data":[)" + scribeRow + "]}")
                                  << true;
        QTest::newRow("none") << ScriptedReply::json(R"({"status":"success","data":[]})") << false;
        QTest::newRow("refused") << ScriptedReply::json(R"({"status":"error","message":"x"})") << false;
        QTest::newRow("server error") << ScriptedReply::withStatus(500) << false;
    }
    void scribeTabShowsTheCardOrTheNotice() {
        QFETCH(ScriptedReply, answer);
        QFETCH(bool, card);
        signIn(false);
        reply("getDoctorScribe", answer);
        SettingScreen *screen = openSettings();
        auto *page = openTab<AboutScribeScreen>(screen, QStringLiteral("Scribe"));
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->loading(), 10000);
        QCOMPARE(page->card() != nullptr, card);
        QCOMPARE(page->notice()->isVisible(), !card);
        if (card) {
            // Server texts are plain text; a long e-mail stays on one line.
            auto *name = page->card()->findChild<QLabel *>(QStringLiteral("scribeName"));
            QCOMPARE(name->textFormat(), Qt::PlainText);
            QCOMPARE(name->text(), QStringLiteral("Sam <b>Scribe</b>"));
            auto *email = page->card()->findChild<QLabel *>(QStringLiteral("Email"));
            QVERIFY(!email->wordWrap());
            QTRY_VERIFY(email->text().endsWith(QChar(0x2026)) ||
                        email->text() == QStringLiteral("sam.scribe.with.a.very.long.address@example.org"));
            // No address: the circle keeps its background, nothing is fetched.
            QCOMPARE(page->card()->picture()->status(), NetworkImage::Status::Empty);
        } else {
            QCOMPARE(page->notice()->text(), AboutScribeScreen::noScribeText);
        }
    }

    // ---- preference

    void preferenceSaveReloadsTheProfileOnceAfterTheSave() {
        signIn(true);
        local().isOnline = true;
        local().userInfo->defprompt_id = QStringLiteral("7");
        reply("getProvtemplatename",
              ScriptedReply::json(R"({"status":"success","data":[{"id":"5","acc_id":"2","provider_id":"1",)"
                                  R"("template_name":"Follow-up"},{"id":"7","acc_id":"2","provider_id":"1",)"
                                  R"("template_name":"SOAP & Plan"}]})"));
        reply("saveDefaultPromptConsent",
              ScriptedReply::json(R"({"status":"success","message":"Preferences saved"})"));
        reply("getUserBasicInfo", ScriptedReply::json(R"({"status":"error","message":"later"})"));
        SettingScreen *screen = openSettings();
        auto *page = openTab<PreferenceScreen>(screen, QStringLiteral("Preference"));
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->loaded(), 10000);
        // The stored default is shown; "&" stands for itself.
        QCOMPARE(page->templateBox()->currentIndex(), 1);
        QCOMPARE(page->templateBox()->currentText(), QStringLiteral("SOAP && Plan"));
        QVERIFY(page->noButton()->isChecked());

        // "Yes" with no text: nothing is sent.
        QTest::mouseClick(page->yesButton(), Qt::LeftButton);
        QTRY_VERIFY(page->yesButton()->isChecked());
        page->save();
        QCOMPARE(page->consentField()->errorText(),
                 std::optional<QString>(PreferenceScreen::emptyConsentText));
        QVERIFY(sent("saveDefaultPromptConsent").isEmpty());

        page->consentField()->setText(QStringLiteral("I agree to the recording."));
        fx->api.clearRequests();
        page->save();
        QTRY_VERIFY_WITH_TIMEOUT(page->loaded() && !sent("getProvtemplatename").isEmpty(), 10000);
        QTRY_VERIFY(test_support::repliesSettled(fx->dio().dio()));
        QStringList order;
        for (const RecordedRequest &r : fx->api.requests())
            if (!actionOf(r).isEmpty())
                order << QString::fromLatin1(actionOf(r));
        // One reload of the profile, after the save has been answered.
        QCOMPARE(order, (QStringList{"saveDefaultPromptConsent", "getUserBasicInfo", "getProvtemplatename"}));
        const QByteArray body = sent("saveDefaultPromptConsent").first().body;
        QVERIFY2(body.contains(R"("defPromptId":"7")"), body.constData());
        QVERIFY2(body.contains(R"("defPromptName":"SOAP & Plan")"), body.constData());
        QVERIFY2(body.contains(R"("isEnableConsent":"Yes")"), body.constData());
        QVERIFY2(body.contains(R"("consentText":"I agree to the recording.")"), body.constData());
        // The page keeps what was chosen and typed.
        QVERIFY(page->yesButton()->isChecked());
        QCOMPARE(page->consentField()->text(), QStringLiteral("I agree to the recording."));
    }

    void preferenceReadsAnyStoredConsent_data() {
        QTest::addColumn<QByteArray>("stored"); // JSON
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("yes");
        QTest::newRow("text, YES") << QByteArray(R"("Consent given")") << "YES"
                                   << "Consent given" << true;
        QTest::newRow("empty text, Yes") << QByteArray(R"("")") << "Yes"
                                         << "" << true;
        QTest::newRow("null, no") << QByteArray("null") << "no"
                                  << "" << false;
        QTest::newRow("number") << QByteArray("12") << "maybe"
                                << "" << false;
        QTest::newRow("list") << QByteArray(R"(["a"])") << ""
                              << "" << false;
    }
    void preferenceReadsAnyStoredConsent() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, enabled);
        QFETCH(QString, shown);
        QFETCH(bool, yes);
        signIn(true);
        local().userInfo->patconsent_content = Json::parse(stored.toStdString());
        local().userInfo->isenable_patconsent = enabled;
        reply("getProvtemplatename", ScriptedReply::json(R"({"status":"success","data":[]})"));
        SettingScreen *screen = openSettings();
        auto *page = openTab<PreferenceScreen>(screen, QStringLiteral("Preference"));
        QTRY_VERIFY_WITH_TIMEOUT(page->loaded(), 10000);
        QCOMPARE(page->consentField()->text(), shown);
        QCOMPARE(page->yesButton()->isChecked(), yes);
        QCOMPARE(page->templateBox()->currentIndex(), -1);
    }

    // ---- every tab on screen

    void everyTabShowsAtTheUsualSizes_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void everyTabShowsAtTheUsualSizes() {
        QFETCH(QSize, size);
        signIn(false);
        reply("getProviderPrivacy",
              ScriptedReply::json(R"({"status":"success","data":[{"is_hipaaenable":"YES"}]})"));
        reply("getDoctorScribe", ScriptedReply::json(R"({"status":"success","data":[)" + scribeRow + "]}"));
        reply("getProvtemplatename",
              ScriptedReply::json(R"({"status":"success","data":[{"id":"7","acc_id":"2","provider_id":"1",)"
                                  R"("template_name":"SOAP"}]})"));
        QCoro::waitFor(hive().storePendingUploadAudios(queued(QStringLiteral("Ada Lovelace"))));
        window->resize(size);
        SettingScreen *screen = openSettings();
        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        for (int i = 0; i < screen->labels().size(); ++i) {
            const QString label = screen->labels()[i];
            screen->showTab(label);
            QWidget *page = screen->page(i);
            QVERIFY(page);
            QTRY_VERIFY(page->isVisible());
            // The page fills the space under the bar.
            QCOMPARE(page->width(), screen->width());
            QVERIFY(page->height() > screen->height() / 2);
            if (auto *privacy = qobject_cast<PrivacyScreen *>(page))
                QTRY_VERIFY_WITH_TIMEOUT(!privacy->bloc()->busy(), 10000);
            if (auto *scribe = qobject_cast<AboutScribeScreen *>(page))
                QTRY_VERIFY_WITH_TIMEOUT(!scribe->loading(), 10000);
            if (auto *preference = qobject_cast<PreferenceScreen *>(page))
                QTRY_VERIFY_WITH_TIMEOUT(preference->loaded(), 10000);
            // Every label on the page is as wide as its text needs or wraps: none is cut.
            for (QLabel *text : page->findChildren<QLabel *>()) {
                if (!text->isVisible() || text->wordWrap() || text->text().isEmpty() ||
                    text->text().endsWith(QChar(0x2026)))
                    continue;
                QVERIFY2(text->width() >= text->fontMetrics().horizontalAdvance(text->text()) - 1,
                         qPrintable(label + QStringLiteral(": ") + text->text()));
            }
            if (!dir.isEmpty()) {
                QApplication::processEvents();
                QDir().mkpath(dir);
                QString name = label.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
                QVERIFY(window->grab().save(QDir(dir).filePath(
                    QStringLiteral("settings_%1_%2x%3.png").arg(name).arg(size.width()).arg(size.height()))));
            }
        }
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
