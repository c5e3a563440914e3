#include "Models/basic_info_model.h"
#include "Services/hive_services.h"
#include "Services/local_datas.h"
#include "Utils/custom_app_bar.h"
#include "Utils/theme_data.h"
#include "Views/home_screen_pc.h"
#include "Views/home_wiring.h"
#include "Views/pc_existing_list_part.h"
#include "Views/visit_list_model.h"
#include "platform/navigator.h"
#include "routes.h"
#include "support/home_replies.h"
#include "support/service_fixture.h"

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QUrlQuery>

using namespace test_support;

namespace {

// One visit of the day as the server lists it.
struct Visit {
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

Json rowJson(const Visit &v, const QDate &day) {
    const QTime time = QTime::fromString(QString::fromLatin1(v.time), QStringLiteral("HH:mm"));
    const QDateTime moment(day, time);
    const std::string first = v.first, last = v.last;
    Json j = Json::object();
    j["bookingappointment_id"] = v.id;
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

QByteArray visitsReply() {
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

const QByteArray countsReply =
    R"({"status":"success","data":{"read_count":"3","unread_count":"6","ehr_posted_count":"1",)"
    R"("inactive_count":"0","paused_status":"3"}})";

const QByteArray notificationsReply =
    R"({"status":"success","data":[)"
    R"({"is_from":"support","sendername":"KLVR Support","receivername":"Dr. Avery Demo","id":61,)"
    R"("user_name":"Dr. Avery Demo","notifyTxt":"Support replied to ticket #41","posteddate":"03/02/26 09:05 AM"},)"
    R"({"is_from":"support","sendername":"KLVR Support","receivername":"Dr. Avery Demo","id":62,)"
    R"("user_name":"Dr. Avery Demo","notifyTxt":"Ticket #42 is pending review","posteddate":"03/03/26 01:10 PM"}]})";

} // namespace

// The home page against a realistic day, in the light and the dark theme; with
// KLVR_SCREENSHOT_DIR set, each look is also saved as a picture for a visual check.
class TestHomeScreenshots : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<MainWindow> window;

    HomeScreenPc *openHome() {
        window = std::make_unique<MainWindow>();
        window->resize(1366, 768);
        window->show();
        window->navigator()->pushRemoveUntil(QStringLiteral("/home"));
        auto *home = qobject_cast<HomeScreenPc *>(window->navigator()->topWidget());
        if (home)
            home->ensureBuilt();
        fx->local().currentContext = home;
        return home;
    }

    static QStringList labelTexts(QWidget *in) {
        QStringList out;
        for (QLabel *label : in->findChildren<QLabel *>())
            if (label->isVisibleTo(in))
                out << label->text();
        return out;
    }

    void checkAndShoot(const QString &fileName) {
        HomeScreenPc *home = openHome();
        QVERIFY(home);
        PcExistingListPart *list = nullptr;
        QTRY_VERIFY((list = home->findChild<PcExistingListPart *>()));
        QTRY_COMPARE_WITH_TIMEOUT(list->bodyKind(), QStringLiteral("list"), 5000);
        const int rows = int(todays.size() + yesterdays.size());
        QTRY_COMPARE_WITH_TIMEOUT(int(list->cards().size()), rows, 5000);
        // The bell's first poll and the counts come in their own time.
        auto *bar = home->findChild<CustomAppBar *>();
        QVERIFY(bar);
        QTRY_COMPARE_WITH_TIMEOUT(bar->notificationsWidget()->count(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(list->filterBox()->currentText(), QStringLiteral("All (12)"), 5000);
        const QList<ShownCard> cards = list->cards();
        const CardFonts &fonts = list->dayList()->cardDelegate()->fonts();
        QCOMPARE(cards.first().card.name, QStringLiteral("Maria Lopez"));
        QCOMPARE(visit_card_layout::layoutCard(cards.first().card, cards.first().rect, fonts).nameText,
                 QStringLiteral("Maria Lopez"));
        QCOMPARE(bar->notificationsWidget()->badge()->text(), QStringLiteral("2"));
        const QStringList panelTexts = labelTexts(home->columns()->rightPanel());
        for (const char *title : {"Capture Conversation", "Dictate Notes", "Upload"})
            QVERIFY2(panelTexts.contains(QString::fromLatin1(title)), title);

        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QTest::qWait(300); // the picture shows the cards after their entry animation
            QDir().mkpath(dir);
            QVERIFY(window->grab().save(QDir(dir).filePath(fileName)));
        }

        // Nothing of the list column spills over into the panel beside it.
        QWidget *column = home->columns()->listColumn();
        QWidget *viewport = list->dayList()->viewport();
        for (const ShownCard &card : cards) {
            const QRect inColumn(viewport->mapTo(column, card.rect.topLeft()), card.rect.size());
            QVERIFY2(inColumn.right() < column->width(), qPrintable(QStringLiteral("%1: %2 > %3")
                                                                        .arg(card.card.name)
                                                                        .arg(inColumn.right())
                                                                        .arg(column->width())));
            // The time and the length are read whole at this width.
            const CardTextLayout layout = visit_card_layout::layoutCard(card.card, card.rect, fonts);
            QVERIFY2(layout.dateLineText == card.card.dateLine, qPrintable(layout.dateLineText));
        }
    }

private Q_SLOTS:
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        Navigator::setRouteBuilder(AppRoutes::withHome(home_wiring::factories()));
        fx->local().jwt = QStringLiteral("tok");
        fx->local().isOnline = true;
        UserInfo info;
        info.provider_id = QStringLiteral("101");
        info.provider_name = QStringLiteral("Dr. Avery Demo");
        fx->local().userInfo = info;
        fx->api.setHandler(homeReplies(visitsReply, countsReply, notificationsReply));
    }
    void cleanupTestCase() {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ThemeDatas::apply(*qApp, true);
        Navigator::setRouteBuilder({});
        fx.reset();
    }

    void lightHome() {
        ThemeDatas::apply(*qApp, true);
        checkAndShoot(QStringLiteral("home_light.png"));
    }

    void darkHome() {
        // What the theme switch in the settings does: keep the choice, then restyle the app.
        QCoro::waitFor(fx->hive().storeTheme(false));
        QVERIFY(!fx->hive().getTheme());
        ThemeDatas::apply(*qApp, false);
        checkAndShoot(QStringLiteral("home_dark.png"));
    }
};

QTEST_MAIN(TestHomeScreenshots)
#include "tst_home_screenshots.moc"
