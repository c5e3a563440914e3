#include "base/common/picture_reader.h"
#include "services/common/file_picker_services.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/network_connection_checker.h"
#include "services/common/service_locator.h"
#include "state/account/details_bloc.h"
#include "state/account/otp_bloc.h"
#include "state/common/theme_bloc.h"
#include "state/settings/hipaa_bloc.h"
#include "support/contrast_check.h"
#include "support/message_recorder.h"
#include "support/pictures.h"
#include "support/service_fixture.h"
#include "support/settings_fixture.h"
#include "support/waits.h"
#include "views/account/expiry_timer.h"
#include "views/common/country_drop_down_widget.h"
#include "views/common/network_image.h"
#include "views/common/theme_datas.h"
#include "views/common/widgets.h"
#include "views/settings/about_scribe_screen.h"
#include "views/settings/preference_screen.h"
#include "views/settings/privacy_screen.h"
#include "views/settings/profile_form.h"
#include "views/settings/setting_screen.h"
#include "views/settings/update_password.h"
#include "views/shell/custom_app_bar.h"
#include "views/shell/navigator.h"
#include "views/visits/pending_upload_screen.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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

using test_support::actionOf;
using test_support::settingsParts;

namespace {

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

const QByteArray profileReply = R"({"status":"success","data":[{"provider_id":"41","title":"Dr.",)"
                                R"("f_name":"Jane","l_name":"Doe","mobile":"5550100","country_code":"+1",)"
                                R"("plan_name":"Pro","zip":"62701"}]})";
const QByteArray specialitiesReply =
    R"({"status":"success","data":[{"speciality_name":"Cardiology","speciality_id":"7"}]})";
const QString picturePath = QStringLiteral("/pictures/me.png");

QByteArray pngOf(Qt::GlobalColor color) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

ScriptedReply picture(const QByteArray &png) {
    ScriptedReply out;
    out.contentType = "image/png";
    out.body = png;
    return out;
}

Speciality speciality(const QString &name, qint64 id) {
    Speciality out;
    out.speciality_name = name;
    out.speciality_id = id;
    return out;
}

// The text fields of a multipart body by name, and the picture part's bytes under "imageUpload".
std::map<QByteArray, QByteArray> formParts(const RecordedRequest &request) {
    std::map<QByteArray, QByteArray> out;
    if (const auto parts = test_support::parseMultipart(request))
        for (const test_support::MultipartPart &part : *parts)
            out[part.name] = part.data;
    return out;
}

void typeInto(QLineEdit *line, const QString &text) {
    line->selectAll();
    line->del();
    QTest::keyClicks(line, text);
}

} // namespace

class TestSettings : public QObject, public test_support::SettingsFixture {
    Q_OBJECT
    QStringList picks;

    // What an app bar beside the settings needs besides the fixture's services: a checker whose
    // probes are refused on a port of this machine and land in a session of their own, so the bar
    // stays offline (as the home page's does before its first probe) and the fake server sees none.
    struct AppBarParts {
        LocalDatas probed;
        NetworkConnectionChecker checker{QUrl(QStringLiteral("http://127.0.0.1:9/")), &probed};
    };
    DetailsBloc &details() { return get_it_bindings::getIt().get<DetailsBloc>(); }
    ThemeBloc &theme() { return get_it_bindings::getIt().get<ThemeBloc>(); }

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

    // A provider with a full profile and a specialty listed twice.
    void signInWithProfile(std::optional<QString> picture = std::nullopt,
                           std::optional<QString> signature = std::nullopt) {
        UserInfo info;
        info.title = QStringLiteral("Dr.");
        info.f_name = QStringLiteral("Jane");
        info.l_name = QStringLiteral("Doe");
        info.email = QStringLiteral("jane.doe@example.org");
        info.mobile = QStringLiteral("5550100");
        info.country_code = QStringLiteral("+1");
        info.practice_name = QStringLiteral("Main Street Clinic");
        info.specialty_name = QStringLiteral("Cardiology");
        info.provider_signature = signature;
        info.profileImagePath = picture;
        info.adr1 = QStringLiteral("12 River Road");
        info.adr2 = QStringLiteral("Suite 4");
        info.city = QStringLiteral("Springfield");
        info.state = QStringLiteral("IL");
        info.zip = QStringLiteral("62701");
        info.isAiOnlyPlan = false;
        local().userInfo = info;
        local().specialities = {speciality(QStringLiteral("Family Medicine"), 3),
                                speciality(QStringLiteral("Cardiology"), 7),
                                speciality(QStringLiteral("Cardiology"), 9)};
        local().jwt = QStringLiteral("session-token");
        local().isOnline = true;
    }
    ProfileForm *openProfile() {
        SettingScreen *screen = openSettings();
        return screen ? openTab<ProfileForm>(screen, QStringLiteral("Profile")) : nullptr;
    }
    int requestsTo(const QString &path) const {
        int n = 0;
        for (const RecordedRequest &r : fx->api.requests())
            n += r.path == path.toLatin1();
        return n;
    }

    template <typename Page> Page *openTab(SettingScreen *screen, const QString &label) {
        if (!screen->showTab(label))
            return nullptr;
        return qobject_cast<Page *>(screen->page(label));
    }

private Q_SLOTS:
    void initTestCase() {
        // The dial-code flags come from a port that refuses: no test leaves the machine.
        qputenv("KLVR_FLAG_ORIGIN", "http://127.0.0.1:9");
        fx = std::make_unique<ServiceFixture>();
        ServiceLocator &locator = get_it_bindings::getIt();
        locator.registerSingleton(new DetailsBloc);
        locator.registerSingleton(new ThemeBloc(fx->hive(), false));
        locator.registerSingleton(
            new FilePickerServices([this](const QString &, const QString &) { return picks; }));
        Navigator::setRouteBuilder([](const QString &name, const QVariant &) -> QWidget * {
            if (name == QLatin1String("/settings_screen"))
                return new SettingScreen(settingsParts());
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
        picks.clear();
        openWindow();
    }
    void cleanup() { closeWindow(); }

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
        QVERIFY2(all.contains(QStringLiteral("02/03/2026")), qPrintable(all));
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

    // A read that failed can be tried again, with Retry or by coming back to the tab.
    void privacyFailedReadIsReadAgain_data() {
        QTest::addColumn<bool>("byRetry");
        QTest::newRow("Retry") << true;
        QTest::newRow("tab shown again") << false;
    }
    void privacyFailedReadIsReadAgain() {
        QFETCH(bool, byRetry);
        signIn(true);
        int reads = 0;
        reply("getProviderPrivacy", [&reads](const RecordedRequest &) {
            return ++reads == 1
                       ? ScriptedReply::withStatus(500)
                       : ScriptedReply::json(R"({"status":"success","data":[{"is_hipaaenable":"YES"}]})");
        });
        SettingScreen *screen = openSettings();
        auto *privacy = openTab<PrivacyScreen>(screen, QStringLiteral("Privacy"));
        QVERIFY(privacy);
        QTRY_VERIFY_WITH_TIMEOUT(!privacy->bloc()->busy(), 10000);
        QCOMPARE(privacy->statusLabel()->text(), PrivacyScreen::unreadText);
        QVERIFY(privacy->retryButton()->isVisible());
        if (byRetry) {
            QTest::mouseClick(privacy->retryButton(), Qt::LeftButton);
        } else {
            QVERIFY(screen->showTab(QStringLiteral("Profile")));
            QVERIFY(screen->showTab(QStringLiteral("Privacy")));
        }
        QTRY_COMPARE_WITH_TIMEOUT(privacy->hipaaSwitch()->checkState(), Qt::Checked, 10000);
        QVERIFY(!privacy->retryButton()->isVisible());
        QVERIFY(!privacy->statusLabel()->isVisible());
        QCOMPARE(sent("getProviderPrivacy").size(), 2);
        // A setting that was read is not read again on the next visit of the tab.
        QVERIFY(screen->showTab(QStringLiteral("Profile")));
        QVERIFY(screen->showTab(QStringLiteral("Privacy")));
        QTest::qWait(20);
        QCOMPARE(sent("getProviderPrivacy").size(), 2);
    }

    // A template created in the Templates tab is offered by the Preference tab when it is shown
    // again in the same visit; the template chosen there and not yet saved stays chosen.
    void preferenceOffersTemplatesCreatedMeanwhile() {
        signIn(true);
        local().isOnline = true;
        local().userInfo->defprompt_id = QStringLiteral("7");
        bool created = false;
        reply("getProvtemplatename", [&created](const RecordedRequest &) {
            QByteArray rows = R"({"id":"5","acc_id":"2","provider_id":"1","template_name":"Follow-up"},)"
                              R"({"id":"7","acc_id":"2","provider_id":"1","template_name":"SOAP"})";
            if (created)
                rows += R"(,{"id":"9","acc_id":"2","provider_id":"1","template_name":"New visit"})";
            return ScriptedReply::json(R"({"status":"success","data":[)" + rows + "]}");
        });
        SettingScreen *screen = openSettings();
        auto *page = openTab<PreferenceScreen>(screen, QStringLiteral("Preference"));
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->loaded(), 10000);
        QCOMPARE(page->templateBox()->count(), 2);
        page->templateBox()->setCurrentIndex(0);
        Q_EMIT page->templateBox()->activated(0);
        QVERIFY(screen->showTab(QStringLiteral("Templates")));
        created = true;
        QVERIFY(screen->showTab(QStringLiteral("Preference")));
        QTRY_VERIFY_WITH_TIMEOUT(page->loaded() && page->templateBox()->count() == 3, 10000);
        QCOMPARE(page->templateBox()->itemText(2), QStringLiteral("New visit"));
        QCOMPARE(page->templateBox()->currentText(), QStringLiteral("Follow-up"));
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

    // The tab opened by a click hands the first keys to Old Password; one reached by the arrows
    // on the tab bar leaves the keyboard on the tab bar, so that the arrows go on along it.
    void oldPasswordTakesTheFirstKeys_data() {
        QTest::addColumn<bool>("byTabBar");
        QTest::newRow("tab chosen by a click") << false;
        QTest::newRow("tab reached by the arrows") << true;
    }
    void oldPasswordTakesTheFirstKeys() {
        QFETCH(bool, byTabBar);
        signIn(true);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        SettingScreen *screen = openSettings();
        auto *tabs = screen->findChild<QTabBar *>(QStringLiteral("settingsTabs"));
        QVERIFY(tabs);
        const int index = int(screen->labels().indexOf(QStringLiteral("Change password")));
        QVERIFY(index > 0);
        if (byTabBar) {
            tabs->setFocus(Qt::TabFocusReason);
            tabs->setCurrentIndex(index - 1);
            QTest::keyClick(tabs, Qt::Key_Right);
        } else {
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        }
        QCOMPARE(tabs->currentIndex(), index);
        auto *page = qobject_cast<UpdatePassword *>(screen->page(index));
        QVERIFY(page);
        if (byTabBar) {
            QApplication::processEvents();
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tabs));
            return;
        }
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(page->oldField()->lineEdit()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Old#Pass1"));
        QCOMPARE(page->oldField()->text(), QStringLiteral("Old#Pass1"));
    }

    // Messages under the password fields come and go without moving Save under the pointer.
    void passwordSaveStaysPutAsMessagesComeAndGo() {
        signIn(true);
        SettingScreen *screen = openSettings();
        auto *page = openTab<UpdatePassword>(screen, QStringLiteral("Change password"));
        QVERIFY(page);
        QTRY_VERIFY(page->saveButton()->isVisible());
        const auto settled = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            return page->saveButton()->mapTo(page, QPoint(0, 0));
        };
        const QPoint at = settled();
        QTest::mouseClick(page->saveButton()->button(), Qt::LeftButton);
        QVERIFY(page->oldField()->errorText().has_value());
        QCOMPARE(settled(), at);
        page->oldField()->lineEdit()->setText(QStringLiteral("Old#Pass1"));
        QTest::keyClicks(page->oldField()->lineEdit(), QStringLiteral("x"));
        QVERIFY(!page->oldField()->errorText().has_value());
        QCOMPARE(settled(), at);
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
        QCOMPARE(question->text(), CustomAppBar::signOutQuestion(1));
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
        // The stored default is shown; "&" stands for itself (a drop-down takes no shortcut mark).
        QCOMPARE(page->templateBox()->currentIndex(), 1);
        QCOMPARE(page->templateBox()->currentText(), QStringLiteral("SOAP & Plan"));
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

    // A stored default template missing from the provider's own list stays the default; a failed
    // save says so and shows what the server holds.
    void preferenceKeepsTheStoredDefault_data() {
        QTest::addColumn<ScriptedReply>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("accepted") << ScriptedReply::json(
                                         R"({"status":"success","message":"Preferences saved"})")
                                  << true;
        QTest::newRow("refused") << ScriptedReply::json(R"({"status":"error","message":"No"})") << false;
        QTest::newRow("server error") << ScriptedReply::withStatus(500) << false;
    }
    void preferenceKeepsTheStoredDefault() {
        QFETCH(ScriptedReply, answer);
        QFETCH(bool, kept);
        signIn(true);
        local().isOnline = true;
        local().userInfo->defprompt_id = QStringLiteral("42");
        local().userInfo->defprompt_name = "Clinic standard";
        local().userInfo->isenable_patconsent = QStringLiteral("no");
        reply("getProvtemplatename",
              ScriptedReply::json(R"({"status":"success","data":[{"id":"5","acc_id":"2","provider_id":"1",)"
                                  R"("template_name":"Follow-up"}]})"));
        reply("saveDefaultPromptConsent", answer);
        reply("getUserBasicInfo", ScriptedReply::json(R"({"status":"error","message":"later"})"));
        SettingScreen *screen = openSettings();
        auto *page = openTab<PreferenceScreen>(screen, QStringLiteral("Preference"));
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->loaded(), 10000);
        QCOMPARE(page->templateBox()->currentIndex(), -1);
        QTest::mouseClick(page->yesButton(), Qt::LeftButton);
        QTRY_VERIFY(page->yesButton()->isChecked());
        page->consentField()->setText(QStringLiteral("I agree."));
        QTest::mouseClick(page->saveButton()->button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!sent("saveDefaultPromptConsent").isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(page->loaded() && !sent("getProvtemplatename").isEmpty(), 10000);
        const QByteArray body = sent("saveDefaultPromptConsent").first().body;
        QVERIFY2(body.contains(R"("defPromptId":"42")"), body.constData());
        QVERIFY2(body.contains(R"("defPromptName":"Clinic standard")"), body.constData());
        if (kept) {
            QVERIFY(page->yesButton()->isChecked());
            QVERIFY(!messages->snacks.contains(PreferenceScreen::notSavedText));
        } else {
            QTRY_VERIFY(messages->snacks.contains(PreferenceScreen::notSavedText));
            // Back to what the profile holds: consent off, its stored text.
            QVERIFY(page->noButton()->isChecked());
            QCOMPARE(page->consentField()->text(), QString());
        }
    }

    // The settings page's back arrow and Esc in any field go through the unsaved-work question of
    // the profile form: kept, the page stays with the text; discarded, it goes.
    void leavingSettingsAsksAboutTheProfile_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<QString>("button");
        QTest::newRow("Esc, keep editing") << true << "keepEditingButton";
        QTest::newRow("Esc, discard") << true << "discardButton";
        QTest::newRow("back arrow, keep editing") << false << "keepEditingButton";
        QTest::newRow("back arrow, discard") << false << "discardButton";
    }
    void leavingSettingsAsksAboutTheProfile() {
        QFETCH(bool, byEscape);
        QFETCH(QString, button);
        signInWithProfile();
        reply("getUserBasicInfo", ScriptedReply::json(profileReply));
        reply("getMasterSpecialty", ScriptedReply::json(specialitiesReply));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        ProfileForm *form = openProfile();
        QVERIFY(form);
        QLineEdit *signature = form->signatureField()->lineEdit();
        QWidget *editor = signature ? static_cast<QWidget *>(signature) : form->signatureField()->editor();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral(" MD"));
        if (byEscape)
            QTest::keyClick(editor, Qt::Key_Escape);
        else
            QTest::mouseClick(qobject_cast<SettingScreen *>(nav()->routeWidget(1))->backButton(),
                              Qt::LeftButton);
        QTRY_COMPARE(nav()->routeNames().last(), QStringLiteral("unsaved_question"));
        QCOMPARE(nav()->topWidget()->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 QStringLiteral("You have unsaved changes in Profile."));
        QTest::mouseClick(nav()->topWidget()->findChild<QPushButton *>(button), Qt::LeftButton);
        if (button == QLatin1String("keepEditingButton")) {
            QTRY_COMPARE(nav()->routeNames().last(), QStringLiteral("/settings_screen"));
            QVERIFY(form->signatureField()->text().endsWith(QLatin1String(" MD")));
        } else {
            QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/home")});
        }
        QVERIFY(sent("saveUserBasicInfoNew").isEmpty());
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

    // ---- the profile tab

    void profileFormFillsFromTheStoredProfile_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no signature: the default from the form")
            << std::optional<QString>() << "Regards,\nDr.Jane Doe,\nCardiology,\nMain Street Clinic";
        QTest::newRow("empty signature: the default")
            << std::optional<QString>(QString()) << "Regards,\nDr.Jane Doe,\nCardiology,\nMain Street Clinic";
        QTest::newRow("stored: blanks after breaks dropped")
            << std::optional<QString>("Regards,\n Dr.Jane Doe,\n Heart") << "Regards,\nDr.Jane Doe,\nHeart";
    }
    void profileFormFillsFromTheStoredProfile() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, shown);
        signInWithProfile(std::nullopt, stored);
        ProfileForm *form = openProfile();
        QVERIFY(form);
        QCOMPARE(form->signatureField()->text(), shown);
        QCOMPARE(form->nameField()->text(), QStringLiteral("Jane Doe"));
        QCOMPARE(form->chosenTitle(), std::optional<QString>(QStringLiteral("Dr")));
        QCOMPARE(form->titleBox()->currentText(), QStringLiteral("Dr"));
        QCOMPARE(form->chosenCountryCode(), std::optional<QString>(QStringLiteral("+1")));
        QCOMPARE(form->emailField()->text(), QStringLiteral("jane.doe@example.org"));
        QVERIFY(form->emailField()->lineEdit()->isReadOnly());
        // A specialty listed twice is offered once.
        QCOMPARE(form->specialtyBox()->count(), 2);
        QCOMPARE(form->specialtyBox()->currentText(), QStringLiteral("Cardiology"));
        QCOMPARE(form->zipField()->text(), QStringLiteral("62701"));
    }

    void profileSignatureLineFollowsTheForm_data() {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        const QString four = QStringLiteral("Regards,\nDr.Jane Doe,\nCardiology,\nMain Street Clinic");
        using P = ProfileForm::SignPart;
        QTest::newRow("title") << four << int(P::Title) << "Ms"
                               << "Regards,\nMs.Jane Doe,\nCardiology,\nMain Street Clinic";
        QTest::newRow("name") << four << int(P::Name) << "Jane Roe"
                              << "Regards,\nDr.Jane Roe\nCardiology,\nMain Street Clinic";
        QTest::newRow("specialty") << four << int(P::Specialty) << "Neurology"
                                   << "Regards,\nDr.Jane Doe,\nNeurology\nMain Street Clinic";
        QTest::newRow("practice") << four << int(P::Practice) << "Oak Clinic"
                                  << "Regards,\nDr.Jane Doe,\nCardiology,\nOak Clinic";
        // Short or odd texts stay as they are instead of breaking.
        QTest::newRow("one line, name") << "Avery Demo, MD" << int(P::Name) << "X"
                                        << "Avery Demo, MD";
        QTest::newRow("one line, title") << "Avery Demo, MD" << int(P::Title) << "Mr"
                                         << "Avery Demo, MD";
        QTest::newRow("no point, name") << "Regards,\nJane Doe," << int(P::Name) << "X"
                                        << "Regards,\nJane Doe,";
        QTest::newRow("two lines, specialty") << "Regards,\nDr.A" << int(P::Specialty) << "X"
                                              << "Regards,\nDr.A";
        QTest::newRow("three lines, practice") << "a\nb\nc" << int(P::Practice) << "X"
                                               << "a\nb\nc";
        QTest::newRow("empty, practice") << QString() << int(P::Practice) << "X" << QString();
    }
    void profileSignatureLineFollowsTheForm() {
        QFETCH(QString, signature);
        QFETCH(int, part);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(ProfileForm::changeSign(signature, ProfileForm::SignPart(part), value), expected);
    }

    void profileChoicesRewriteTheSignature() {
        signInWithProfile();
        ProfileForm *form = openProfile();
        QVERIFY(form);
        Q_EMIT form->titleBox()->activated(form->titleBox()->findText(QStringLiteral("Ms")));
        QCOMPARE(form->chosenTitle(), std::optional<QString>(QStringLiteral("Ms")));
        QCOMPARE(form->signatureField()->text(),
                 QStringLiteral("Regards,\nMs.Jane Doe,\nCardiology,\nMain Street Clinic"));
        typeInto(form->nameField()->lineEdit(), QStringLiteral("Jane Roe"));
        QCOMPARE(form->signatureField()->text(),
                 QStringLiteral("Regards,\nMs.Jane Roe\nCardiology,\nMain Street Clinic"));
        // Only letters and blanks go into the name.
        QTest::keyClicks(form->nameField()->lineEdit(), QStringLiteral("<b>1"));
        QCOMPARE(form->nameField()->text(), QStringLiteral("Jane Roeb"));
    }

    void profileSaveSendsTheFormAndReportsTheAnswer_data() {
        QTest::addColumn<ScriptedReply>("answer");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("storedStatus");
        QTest::addColumn<bool>("picked");
        QTest::addColumn<QString>("sentPicture"); // none, stored or picked
        QTest::addColumn<int>("downloads");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("snack");
        const ScriptedReply saved = ScriptedReply::json(R"({"status":"success","message":"ok"})");
        // The number typed below is a new one, not verified: the banner says it waits for its code.
        const QString ok = ProfileForm::savedUnverifiedText;
        QTest::newRow("saved, no picture")
            << saved << false << 200 << false << "none" << 0 << ok << QString();
        QTest::newRow("saved, stored picture sent again")
            << saved << true << 200 << false << "stored" << 1 << ok << QString();
        QTest::newRow("saved, new picture: stored one not fetched")
            << saved << true << 200 << true << "picked" << 0 << ok << QString();
        QTest::newRow("saved, new picture, nothing stored")
            << saved << false << 200 << true << "picked" << 0 << ok << QString();
        QTest::newRow("stored picture unavailable: sent without")
            << saved << true << 404 << false << "none" << 1 << ok << QString();
        QTest::newRow("refused with a message")
            << ScriptedReply::json(R"({"status":"error","message":"Bad <b>zip</b>"})") << false << 200
            << false << "none" << 0 << QString() << "Bad <b>zip</b>";
        QTest::newRow("refused without a message")
            << ScriptedReply::json(R"({"status":"error"})") << false << 200 << false << "none" << 0
            << QString() << ProfileForm::refusedText;
        QTest::newRow("not JSON") << ScriptedReply::text("<html>oops</html>") << false << 200 << false
                                  << "none" << 0 << QString() << ProfileForm::refusedText;
        QTest::newRow("server error") << ScriptedReply::json("{}", 500) << true << 200 << true << "picked"
                                      << 0 << QString() << ProfileForm::failedText;
        QTest::newRow("no answer") << ScriptedReply::broken() << false << 200 << false << "none" << 0
                                   << QString() << ProfileForm::failedText;
    }
    void profileSaveSendsTheFormAndReportsTheAnswer() {
        QFETCH(ScriptedReply, answer);
        QFETCH(bool, stored);
        QFETCH(int, storedStatus);
        QFETCH(bool, picked);
        QFETCH(QString, sentPicture);
        QFETCH(int, downloads);
        QFETCH(QString, banner);
        QFETCH(QString, snack);
        const QByteArray storedPng = pngOf(Qt::red);
        const QByteArray pickedPng = pngOf(Qt::blue);
        signInWithProfile(stored ? std::optional<QString>(fx->api.origin() + picturePath) : std::nullopt);
        files[picturePath.toLatin1()] =
            storedStatus == 200 ? picture(storedPng) : ScriptedReply::withStatus(storedStatus);
        reply("saveUserBasicInfoNew", answer);
        reply("getUserBasicInfo", ScriptedReply::json(profileReply));
        reply("getMasterSpecialty", ScriptedReply::json(specialitiesReply));
        const QString pickedFile = QDir(fx->folder()).filePath(QStringLiteral("picked.png"));
        {
            QFile file(pickedFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pickedPng);
        }
        ProfileForm *form = openProfile();
        QVERIFY(form);
        QWidget *screen = nav()->topWidget();
        // The avatar shows the stored picture (one request of its own) before anything is saved.
        const int shownFetches = stored ? 1 : 0;
        QTRY_VERIFY_WITH_TIMEOUT(form->avatar()->status() != NetworkImage::Status::Loading, 10000);
        QCOMPARE(requestsTo(picturePath), shownFetches);
        if (picked) {
            picks = {pickedFile};
            form->pickButton()->click();
            QTRY_COMPARE(form->pickedPicture(), std::optional<QString>(pickedFile));
        }
        typeInto(form->nameField()->lineEdit(), QStringLiteral(" Jane Roe "));
        typeInto(form->mobileField()->lineEdit(), QStringLiteral("5550199"));
        form->saveButton()->button()->click();
        QVERIFY(form->saving());
        QTRY_VERIFY_WITH_TIMEOUT(!form->saving(), 15000);

        const QList<RecordedRequest> saves = sent("saveUserBasicInfoNew");
        QCOMPARE(saves.size(), 1);
        QCOMPARE(saves.first().header("Authorization"), QByteArray("Bearersession-token"));
        const std::map<QByteArray, QByteArray> parts = formParts(saves.first());
        QCOMPARE(parts.at("txtProvTitle"), QByteArray("Dr."));
        QCOMPARE(parts.at("txtProvName"), QByteArray("Jane Roe"));
        QCOMPARE(parts.at("txtProvSpecialtyId"), QByteArray("7"));
        QCOMPARE(parts.at("txtProvSpecialtyName"), QByteArray("Cardiology"));
        QCOMPARE(parts.at("txtProvSign"),
                 QByteArray("Regards,\nDr. Jane Roe \nCardiology,\nMain Street Clinic"));
        QCOMPARE(parts.at("txtProvEmail"), QByteArray("jane.doe@example.org"));
        // The number goes as typed, verified or not.
        QCOMPARE(parts.at("txtProvPhone"), QByteArray("5550199"));
        QCOMPARE(parts.at("txtProvCountryCode"), QByteArray("+1"));
        QCOMPARE(parts.at("txtZipcode"), QByteArray("62701"));
        // A stored value longer than the field's typing limit goes back whole.
        QCOMPARE(parts.at("txtCity"), QByteArray("Springfield"));
        const auto image = parts.find("imageUpload");
        if (sentPicture == QLatin1String("none"))
            QVERIFY(image == parts.end());
        else
            QVERIFY(image != parts.end() &&
                    image->second == (sentPicture == QLatin1String("stored") ? storedPng : pickedPng));
        QCOMPARE(requestsTo(picturePath) - shownFetches, downloads);

        const bool accepted = !banner.isEmpty();
        QCOMPARE(sent("getUserBasicInfo").size(), accepted ? 1 : 0);
        QCOMPARE(messages->banners, banner.isEmpty() ? QStringList() : QStringList{banner});
        QCOMPARE(messages->snacks, snack.isEmpty() ? QStringList() : QStringList{snack});
        // The loader is gone and the form holds what was typed, ready to be sent again.
        QTRY_COMPARE(nav()->topWidget(), screen);
        QCOMPARE(form->nameField()->text(), QStringLiteral(" Jane Roe "));
        QCOMPARE(form->mobileField()->text(), QStringLiteral("5550199"));
        QCOMPARE(form->pickedPicture().has_value(), picked);
    }

    void profileSaveStopsOnMissingChoicesAndFields_data() {
        QTest::addColumn<QString>("clear"); // what the provider left out
        QTest::addColumn<QString>("snack");
        QTest::newRow("country code") << "country"
                                      << "Select the Country Code !";
        QTest::newRow("specialty") << "specialty"
                                   << "Select the Specialty !";
        QTest::newRow("address") << "address" << QString();
        QTest::newRow("short signature") << "signature" << QString();
    }
    void profileSaveStopsOnMissingChoicesAndFields() {
        QFETCH(QString, clear);
        QFETCH(QString, snack);
        signInWithProfile();
        UserInfo &info = *local().userInfo;
        if (clear == QLatin1String("country"))
            info.country_code.reset();
        if (clear == QLatin1String("specialty"))
            info.specialty_name = QString();
        ProfileForm *form = openProfile();
        QVERIFY(form);
        if (clear == QLatin1String("address"))
            typeInto(form->address2Field()->lineEdit(), QStringLiteral("#1"));
        if (clear == QLatin1String("signature"))
            form->signatureField()->setText(QStringLiteral("Jane"));
        form->saveButton()->button()->click();
        QVERIFY(!form->saving());
        QCOMPARE(messages->snacks, snack.isEmpty() ? QStringList() : QStringList{snack});
        if (clear == QLatin1String("address"))
            QCOMPARE(form->address2Field()->errorText(), std::optional<QString>("Invalid address format"));
        if (clear == QLatin1String("signature"))
            QCOMPARE(form->signatureField()->errorText(),
                     std::optional<QString>("Signature should contains atleast 15 letters"));
        QCOMPARE(sent("saveUserBasicInfoNew").size(), 0);
    }

    void profilePictureRemoval_data() {
        QTest::addColumn<ScriptedReply>("answer");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<QString>("snack");
        QTest::newRow("cleared") << ScriptedReply::json(R"({"status":"success"})") << true
                                 << ProfileForm::pictureClearedText;
        QTest::newRow("refused") << ScriptedReply::json(R"({"status":"error","message":"No"})") << false
                                 << "No";
    }
    void profilePictureRemoval() {
        QFETCH(ScriptedReply, answer);
        QFETCH(bool, cleared);
        QFETCH(QString, snack);
        const QString address = fx->api.origin() + picturePath;
        signInWithProfile(address);
        files[picturePath.toLatin1()] = picture(pngOf(Qt::red));
        reply("clearProfilePic", answer);
        ProfileForm *form = openProfile();
        QVERIFY(form);
        QTRY_COMPARE_WITH_TIMEOUT(form->avatar()->status(), NetworkImage::Status::Loaded, 10000);
        form->clearButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!messages->snacks.isEmpty(), 10000);
        QCOMPARE(messages->snacks, QStringList{snack});
        QCOMPARE(form->storedPicture().has_value(), !cleared);
        QCOMPARE(local().userInfo->profileImagePath.has_value(), !cleared);
        QCOMPARE(form->avatar()->address(), cleared ? QString() : address);
    }

    // A picked phone photo shows upright at once; a picture the app bar could not show once it is
    // stored is refused with the reason, and nothing is picked (SAVE sends no picture part).
    void profilePictureIsTakenOnlyWhole_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("taken");
        for (const test_support::PickedPicture &picture : test_support::pickedPictures())
            QTest::newRow(picture.name) << picture.bytes << picture.taken;
        QTest::newRow("over 10 MB") << test_support::jpegWithOrientation(QSize(64, 32), 1, false,
                                                                         QByteArray(10 * 1024 * 1024, '\0'))
                                    << false;
    }
    void profilePictureIsTakenOnlyWhole() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, taken);
        signInWithProfile(std::nullopt);
        const QString pickedFile = QDir(fx->folder()).filePath(QStringLiteral("phone.jpg"));
        {
            QFile file(pickedFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        ProfileForm *form = openProfile();
        QVERIFY(form);
        const QImage before = form->avatar()->shownPixmap().toImage();
        picks = {pickedFile};
        form->pickButton()->click();
        if (taken) {
            QTRY_COMPARE(form->pickedPicture(), std::optional<QString>(pickedFile));
            const QImage shown = form->avatar()->shownPixmap().toImage();
            QVERIFY2(test_support::standsUpright(shown), "the photo stands upright");
            QCOMPARE(messages->snacks, QStringList());
        } else {
            const picture_reader::Bounds bounds{NetworkImage::maxPixels, NetworkImage::defaultMaxBytes};
            QTRY_COMPARE(messages->snacks, QStringList{picture_reader::refusalText(
                                               picture_reader::readPicked(pickedFile, bounds), bounds)});
            QCOMPARE(form->pickedPicture(), std::nullopt);
            QCOMPARE(form->avatar()->shownPixmap().toImage(), before);
        }
    }

    // The app bar's avatar follows the page at once: a cleared picture, and a new one saved under
    // the address of the old (the service keeps one picture address per provider).
    void appBarPictureFollowsTheProfilePage_data() {
        QTest::addColumn<bool>("clear");
        QTest::newRow("picture cleared") << true;
        QTest::newRow("new picture saved") << false;
    }
    void appBarPictureFollowsTheProfilePage() {
        QFETCH(bool, clear);
        const QString address = fx->api.origin() + picturePath;
        signInWithProfile(address);
        local().isOnline = true;
        files[picturePath.toLatin1()] = picture(pngOf(Qt::red));
        reply("clearProfilePic", ScriptedReply::json(R"({"status":"success"})"));
        reply("saveUserBasicInfoNew", ScriptedReply::json(R"({"status":"success","message":"ok"})"));
        // The reloaded profile keeps the picture's address.
        const QByteArray withPicture = "\"zip\":\"62701\",\"profileImagePath\":\"" + address.toUtf8() + "\"";
        reply("getUserBasicInfo",
              ScriptedReply::json(QByteArray(profileReply).replace("\"zip\":\"62701\"", withPicture)));
        reply("getMasterSpecialty", ScriptedReply::json(specialitiesReply));
        AppBarParts parts;
        CustomAppBar bar(fx->apiServices(), fx->local(), fx->hive(), fx->dio().dio(), parts.checker,
                         details(), theme());
        auto *avatar = bar.findChild<NetworkImage *>(QStringLiteral("avatar"));
        QVERIFY(avatar);
        const auto shownColour = [avatar] {
            return avatar->status() == NetworkImage::Status::Loaded
                       ? avatar->picture().toImage().pixelColor(2, 2)
                       : QColor();
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownColour(), QColor(Qt::red), 10000);
        ProfileForm *form = openProfile();
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(form->avatar()->status() != NetworkImage::Status::Loading, 10000);
        if (clear) {
            form->clearButton()->click();
            QTRY_COMPARE_WITH_TIMEOUT(messages->snacks, QStringList{ProfileForm::pictureClearedText}, 10000);
            QTRY_VERIFY(!bar.showsProfilePicture() && bar.pictureAddress().isEmpty());
            return;
        }
        const QString pickedFile = QDir(fx->folder()).filePath(QStringLiteral("picked.png"));
        {
            QFile file(pickedFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pngOf(Qt::blue));
        }
        picks = {pickedFile};
        form->pickButton()->click();
        QTRY_COMPARE(form->pickedPicture(), std::optional<QString>(pickedFile));
        files[picturePath.toLatin1()] = picture(pngOf(Qt::blue));
        form->saveButton()->button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form->saving(), 15000);
        QCOMPARE(messages->banners, QStringList{ProfileForm::savedText});
        QTRY_COMPARE_WITH_TIMEOUT(shownColour(), QColor(Qt::blue), 10000);
        QCOMPARE(bar.pictureAddress(), address);
    }

    // A profile reloaded after a save on another tab reaches the app bar and the open Profile tab
    // without either being opened again; a Profile tab being edited keeps what was typed.
    void savedProfileReachesTheBarAndTheProfileTab_data() {
        QTest::addColumn<bool>("editing");
        QTest::newRow("profile tab untouched") << false;
        QTest::newRow("profile tab being edited") << true;
    }
    void savedProfileReachesTheBarAndTheProfileTab() {
        QFETCH(bool, editing);
        signInWithProfile();
        reply("getProvtemplatename", ScriptedReply::json(R"({"status":"success","data":[]})"));
        reply("saveDefaultPromptConsent",
              ScriptedReply::json(R"({"status":"success","message":"Preferences saved"})"));
        reply("getUserBasicInfo",
              ScriptedReply::json(R"({"status":"success","data":[{"provider_id":"41","title":"Dr.",)"
                                  R"("f_name":"Jane","l_name":"Roe","provider_name":"Dr. Jane Roe",)"
                                  R"("mobile":"5550142","country_code":"+1","zip":"62701"}]})"));
        reply("getMasterSpecialty", ScriptedReply::json(specialitiesReply));
        AppBarParts parts;
        CustomAppBar bar(fx->apiServices(), fx->local(), fx->hive(), fx->dio().dio(), parts.checker,
                         details(), theme());
        SettingScreen *screen = openSettings();
        ProfileForm *form = openTab<ProfileForm>(screen, QStringLiteral("Profile"));
        QVERIFY(form);
        if (editing)
            typeInto(form->mobileField()->lineEdit(), QStringLiteral("5550199"));
        auto *page = openTab<PreferenceScreen>(screen, QStringLiteral("Preference"));
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->loaded(), 10000);
        page->save();
        QTRY_COMPARE_WITH_TIMEOUT(bar.providerName(), QStringLiteral("Dr. Jane Roe"), 10000);
        QCOMPARE(form->nameField()->text(),
                 editing ? QStringLiteral("Jane Doe") : QStringLiteral("Jane Roe"));
        QCOMPARE(form->mobileField()->text(),
                 editing ? QStringLiteral("5550199") : QStringLiteral("5550142"));
        QCOMPARE(form->hasUnsavedChanges(), editing);
    }

    void profileMobileCodeFlow_data() {
        QTest::addColumn<ScriptedReply>("sendAnswer");
        QTest::addColumn<ScriptedReply>("verifyAnswer");
        QTest::addColumn<QString>("outcome"); // verified, wrong or unsent
        QTest::addColumn<QString>("snack");
        const ScriptedReply ok = ScriptedReply::json(R"({"status":"success"})");
        QTest::newRow("verified") << ok << ok << "verified" << ProfileForm::verifiedText;
        QTest::newRow("wrong code") << ok
                                    << ScriptedReply::json(R"({"status":"error","message":"Invalid code"})")
                                    << "wrong"
                                    << "Invalid code";
        QTest::newRow("code not sent")
            << ScriptedReply::json(R"({"status":"error","message":"No SMS"})") << ok << "unsent"
            << "No SMS";
    }
    void profileMobileCodeFlow() {
        QFETCH(ScriptedReply, sendAnswer);
        QFETCH(ScriptedReply, verifyAnswer);
        QFETCH(QString, outcome);
        QFETCH(QString, snack);
        signInWithProfile();
        reply("profileProviderMobileOTPSend", sendAnswer);
        reply("profileProviderMobileOTPVerify", verifyAnswer);
        reply("getUserBasicInfo", ScriptedReply::json(profileReply));
        reply("getMasterSpecialty", ScriptedReply::json(specialitiesReply));
        ProfileForm *form = openProfile();
        QVERIFY(form);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QLineEdit *mobile = form->mobileField()->lineEdit();
        QWidget *link = form->verifyLink();
        QVERIFY(!link->isVisible());
        typeInto(mobile, QStringLiteral("5550199"));
        QVERIFY(link->isVisible());
        // The stored number typed back is no change.
        typeInto(mobile, QStringLiteral("5550100"));
        QVERIFY(!link->isVisible());
        typeInto(mobile, QStringLiteral("5550199"));
        QTest::mouseClick(link, Qt::LeftButton);
        QVERIFY(form->progressStrip()->isVisible());
        QVERIFY(mobile->isReadOnly());
        QTRY_COMPARE(sent("profileProviderMobileOTPSend").size(), 1);
        const QByteArray sendBody = sent("profileProviderMobileOTPSend").first().body;
        QVERIFY2(sendBody.contains(R"("txtProvMobileNo":"5550199")"), sendBody.constData());
        QVERIFY2(sendBody.contains(R"("txtProvMobileCountryCode":"+1")"), sendBody.constData());
        if (outcome == QLatin1String("unsent")) {
            QTRY_VERIFY_WITH_TIMEOUT(form->otpBloc()->stateIs<OtpBloc::OtpInitial>(), 10000);
            QCOMPARE(messages->snacks, QStringList{snack});
            QVERIFY(!form->codePanel()->isVisible());
            QVERIFY(!link->isVisible());
            QVERIFY(!mobile->isReadOnly());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(form->codePanel()->isVisible(), 10000);
        QVERIFY(!form->progressStrip()->isVisible());
        QVERIFY(mobile->isReadOnly());
        QVERIFY(form->expiryTimer());
        QCOMPARE(form->expiryTimer()->seconds, ProfileForm::resendSeconds);
        const QList<QLineEdit *> boxes = form->codeFields();
        QCOMPARE(boxes.size(), ProfileForm::codeBoxes);
        // The keyboard is in the first box already: the code typed goes there, not into a field.
        QTRY_COMPARE(QApplication::focusWidget(), boxes[0]);
        const QString address = form->address1Field()->text();
        for (int i = 0; i < boxes.size() - 1; ++i) {
            QTest::keyClicks(QApplication::focusWidget(), QString::number(i + 1));
            // A digit moves the focus on.
            QTRY_COMPARE(QApplication::focusWidget(), boxes[i + 1]);
        }
        QVERIFY(sent("profileProviderMobileOTPVerify").isEmpty());
        // The fifth digit sends the code; Enter while it is being checked sends nothing more.
        QTest::keyClicks(boxes.last(), QString::number(boxes.size()));
        QVERIFY(form->otpBloc()->stateIs<OtpBloc::OtpLoader>());
        QTest::keyClick(boxes.last(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(sent("profileProviderMobileOTPVerify").size(), 1, 10000);
        QCOMPARE(form->address1Field()->text(), address);
        const QByteArray verifyBody = sent("profileProviderMobileOTPVerify").first().body;
        QVERIFY2(verifyBody.contains(R"("txtVerifyOTP":"12345")"), verifyBody.constData());
        QVERIFY2(verifyBody.contains(R"("txtProvMobileNo":"5550199")"), verifyBody.constData());
        QTRY_VERIFY_WITH_TIMEOUT(!messages->snacks.isEmpty(), 10000);
        QCOMPARE(messages->snacks, QStringList{snack});
        if (outcome == QLatin1String("wrong")) {
            QTRY_VERIFY_WITH_TIMEOUT(form->otpBloc()->stateIs<OtpBloc::OtpSent>(), 10000);
            QVERIFY(form->codePanel()->isVisible());
            for (int i = 0; i < boxes.size(); ++i)
                QCOMPARE(boxes[i]->text(), QString::number(i + 1));
            // Emptying a box takes the focus back one.
            boxes[2]->setFocus();
            QTest::keyClick(boxes[2], Qt::Key_Backspace);
            QTRY_COMPARE(QApplication::focusWidget(), boxes[1]);
            // The digit that fills the code again sends it again.
            QTest::keyClicks(boxes[2], QStringLiteral("7"));
            QTRY_COMPARE_WITH_TIMEOUT(sent("profileProviderMobileOTPVerify").size(), 2, 10000);
            QVERIFY(sent("profileProviderMobileOTPVerify").last().body.contains(R"("txtVerifyOTP":"12745")"));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(form->otpBloc()->stateIs<OtpBloc::OtpInitial>(), 10000);
        QVERIFY(!form->codePanel()->isVisible());
        for (QLineEdit *box : boxes)
            QVERIFY(box->text().isEmpty());
        QCOMPARE(form->otpBloc()->mobile, QStringLiteral("5550199"));
        QCOMPARE(sent("getUserBasicInfo").size(), 1);
        QVERIFY(!mobile->isReadOnly());
        // The verified pair is now the new number: the old one is a change again.
        typeInto(mobile, QStringLiteral("5550100"));
        QVERIFY(link->isVisible());
    }

    // SAVE says "Saved Successfully!" only for a number that is the verified one; a new number goes
    // with the profile all the same, and the banner says that it waits for its code. Typing the
    // number and its message move nothing below the row.
    void profileSaveSaysWhetherTheNumberWaitsForItsCode_data() {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<QString>("banner");
        QTest::newRow("number unchanged") << "5550100" << false << ProfileForm::savedText;
        QTest::newRow("new number, no code asked") << "5550199" << false << ProfileForm::savedUnverifiedText;
        QTest::newRow("new number verified") << "5550199" << true << ProfileForm::savedText;
        QTest::newRow("too short, then a new number") << "55" << false << ProfileForm::savedUnverifiedText;
    }
    void profileSaveSaysWhetherTheNumberWaitsForItsCode() {
        QFETCH(QString, mobile);
        QFETCH(bool, verify);
        QFETCH(QString, banner);
        signInWithProfile();
        const ScriptedReply ok = ScriptedReply::json(R"({"status":"success"})");
        reply("profileProviderMobileOTPSend", ok);
        reply("profileProviderMobileOTPVerify", ok);
        reply("saveUserBasicInfoNew", ScriptedReply::json(R"({"status":"success","message":"ok"})"));
        reply("getUserBasicInfo", ScriptedReply::json(profileReply));
        reply("getMasterSpecialty", ScriptedReply::json(specialitiesReply));
        ProfileForm *form = openProfile();
        QVERIFY(form);
        QWidget *save = form->saveButton();
        const auto saveAt = [save] { return save->mapTo(save->window(), QPoint(0, 0)); };
        QApplication::processEvents();
        const QPoint before = saveAt();
        typeInto(form->mobileField()->lineEdit(), mobile);
        QApplication::processEvents();
        QCOMPARE(saveAt(), before);
        if (mobile.size() < 6) {
            QVERIFY(!form->mobileField()->errorText().value_or(QString()).isEmpty());
            typeInto(form->mobileField()->lineEdit(), QStringLiteral("5550199"));
            QApplication::processEvents();
            QCOMPARE(saveAt(), before);
        }
        if (verify) {
            QTest::mouseClick(form->verifyLink(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(form->codePanel()->isVisible(), 10000);
            for (QLineEdit *box : form->codeFields())
                QTest::keyClicks(box, QStringLiteral("4"));
            QTRY_VERIFY_WITH_TIMEOUT(form->otpBloc()->stateIs<OtpBloc::OtpInitial>(), 10000);
            QCOMPARE(form->otpBloc()->mobile, mobile);
        }
        form->saveButton()->button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form->saving(), 15000);
        QCOMPARE(sent("saveUserBasicInfoNew").size(), 1);
        QVERIFY(formParts(sent("saveUserBasicInfoNew").first()).at("txtProvPhone") ==
                form->mobileField()->text().toUtf8());
        QCOMPARE(messages->banners, QStringList{banner});
    }

    void profileCodePanelShowsAtTheUsualSizes_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void profileCodePanelShowsAtTheUsualSizes() {
        QFETCH(QSize, size);
        signInWithProfile();
        reply("profileProviderMobileOTPSend", ScriptedReply::json(R"({"status":"success"})"));
        window->resize(size);
        ThemeDatas::apply(*qApp, true);
        const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        ProfileForm *form = openProfile();
        QVERIFY(form);
        typeInto(form->mobileField()->lineEdit(), QStringLiteral("5550199"));
        QTest::mouseClick(form->verifyLink(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(form->codePanel()->isVisible(), 10000);
        QApplication::processEvents();
        for (QLabel *text : form->codePanel()->findChildren<QLabel *>()) {
            if (text->isVisible() && !text->wordWrap() && !text->text().isEmpty())
                QVERIFY2(text->width() >= text->fontMetrics().horizontalAdvance(text->text()) - 1,
                         qPrintable(text->text()));
        }
        for (QLineEdit *box : form->codeFields())
            QVERIFY(box->isVisible() && box->width() == 50);
        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(window->grab().save(QDir(dir).filePath(
                QStringLiteral("settings_profile_code_%1x%2.png").arg(size.width()).arg(size.height()))));
        }
    }

    void profileVerifyLinkNeedsACountryCode() {
        signInWithProfile();
        local().userInfo->country_code.reset();
        ProfileForm *form = openProfile();
        QVERIFY(form);
        typeInto(form->mobileField()->lineEdit(), QStringLiteral("5550199"));
        QVERIFY(form->verifyLink()->isVisible());
        QTest::mouseClick(form->verifyLink(), Qt::LeftButton);
        QCOMPARE(messages->snacks, QStringList{QStringLiteral("Select Country Code !")});
        QVERIFY(form->otpBloc()->stateIs<OtpBloc::NumberChanged>());
        QCOMPARE(sent("profileProviderMobileOTPSend").size(), 0);
    }

    // ---- every tab on screen

    void everyTabShowsAtTheUsualSizes_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void everyTabShowsAtTheUsualSizes() {
        QFETCH(QSize, size);
        signInWithProfile();
        reply("getProviderPrivacy",
              ScriptedReply::json(R"({"status":"success","data":[{"is_hipaaenable":"YES"}]})"));
        reply("getDoctorScribe", ScriptedReply::json(R"({"status":"success","data":[)" + scribeRow + "]}"));
        reply("getProvtemplatename",
              ScriptedReply::json(R"({"status":"success","data":[{"id":"7","acc_id":"2","provider_id":"1",)"
                                  R"("template_name":"SOAP"}]})"));
        QCoro::waitFor(hive().storePendingUploadAudios(queued(QStringLiteral("Ada Lovelace"))));
        window->resize(size);
        // The application sheet, as the running program has it.
        ThemeDatas::apply(*qApp, true);
        const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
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
            if (auto *profile = qobject_cast<ProfileForm *>(page))
                QTRY_VERIFY_WITH_TIMEOUT(profile->avatar()->status() != NetworkImage::Status::Loading, 10000);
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

    // Every tab opened in one theme, then looked at again after a switch to the other while the
    // screen stays open: no text, icon or control mark is drawn too close to its background.
    void everyTabReadsAfterALiveSwitch_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("light, switched to dark") << true;
        QTest::newRow("dark, switched to light") << false;
    }
    void everyTabReadsAfterALiveSwitch() {
        QFETCH(bool, light);
        signInWithProfile();
        reply("getProviderPrivacy",
              ScriptedReply::json(R"({"status":"success","data":[{"is_hipaaenable":"YES"}]})"));
        reply("getDoctorScribe", ScriptedReply::json(R"({"status":"success","data":[)" + scribeRow + "]}"));
        reply("getProvtemplatename",
              ScriptedReply::json(R"({"status":"success","data":[{"id":"7","acc_id":"2","provider_id":"1",)"
                                  R"("template_name":"SOAP"}]})"));
        reply("getAllMacroDetails",
              ScriptedReply::json(R"({"status":"success","data":[{"id":1,"short_text":"htn",)"
                                  R"("long_text":"Hypertension"}]})"));
        ThemeDatas::apply(*qApp, light);
        const auto plain = qScopeGuard([] {
            ThemeDatas::apply(*qApp, true);
            qApp->setStyleSheet(QString());
        });
        SettingScreen *screen = openSettings();
        QVERIFY(screen);
        const auto settle = [&](int i) {
            screen->showTab(screen->labels()[i]);
            QWidget *page = screen->page(i);
            QTRY_VERIFY(page && page->isVisible());
            if (auto *privacy = qobject_cast<PrivacyScreen *>(page))
                QTRY_VERIFY_WITH_TIMEOUT(!privacy->bloc()->busy(), 10000);
            if (auto *scribe = qobject_cast<AboutScribeScreen *>(page))
                QTRY_VERIFY_WITH_TIMEOUT(!scribe->loading(), 10000);
            if (auto *preference = qobject_cast<PreferenceScreen *>(page))
                QTRY_VERIFY_WITH_TIMEOUT(preference->loaded(), 10000);
        };
        for (int i = 0; i < screen->labels().size(); ++i)
            settle(i);
        ThemeDatas::apply(*qApp, !light);
        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        QStringList problems;
        for (int i = 0; i < screen->labels().size(); ++i) {
            settle(i);
            QApplication::processEvents();
            const QImage shot = window->grab().toImage();
            const QString label = screen->labels()[i];
            // The headings of a table are painted by its header, not by labels.
            QList<test_support::PaintedPart> headings;
            for (QHeaderView *header : screen->page(i)->findChildren<QHeaderView *>()) {
                if (!header->isVisible())
                    continue;
                for (int section = 0; section < header->count(); ++section)
                    headings.append({header->viewport(),
                                     QRect(header->sectionViewportPosition(section), 0,
                                           header->sectionSize(section), header->height()),
                                     4.5,
                                     header->model()->headerData(section, header->orientation()).toString()});
            }
            for (const QString &problem : test_support::lowContrast(screen, shot, headings))
                problems << label + QStringLiteral(": ") + problem;
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                QString name = label.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
                QVERIFY(shot.save(QDir(dir).filePath(
                    QStringLiteral("settings_%1_switched_to_%2.png").arg(name, light ? "dark" : "light"))));
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
