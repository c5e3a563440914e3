// The screens a clinician spends the day on, opened in one theme and switched to the other while
// shown: every text, field, icon and control mark reads against what it is drawn on, measured on
// the rendered picture. With KLVR_SCREENSHOT_DIR set, each look is saved for a visual check.

#include "Services/local_datas.h"
#include "Utils/custom_app_bar.h"
#include "Utils/theme_data.h"
#include "Views/home_screen_pc.h"
#include "Views/home_wiring.h"
#include "Views/local_auth_services.h"
#include "Views/pc_existing_list_part.h"
#include "Views/soap_notes_pc/new_expandable_widget.h"
#include "Views/soap_notes_pc/pc_soup_note.h"
#include "Views/ticket_chat_screen.h"
#include "Views/visit_list_model.h"
#include "platform/navigator.h"
#include "platform/playback.h"
#include "routes.h"
#include "support/contrast_check.h"
#include "support/home_day.h"
#include "support/home_replies.h"
#include "support/service_fixture.h"
#include "support/ticket_rows.h"

#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QtTest>

#include <memory>
#include <optional>

using namespace test_support;

namespace {

Json threadRow(const char *sender, const char *message, const char *date) {
    return Json{{"ticketid", "12"}, {"sendername", sender}, {"message", message},
                {"file", ""},       {"status", 1},          {"posteddate", date}};
}

Json noteRow() {
    Json row = Json::object();
    row["id"] = 12;
    row["provider_id"] = "101";
    row["appointment_id"] = 5004;
    row["patient_id"] = "75004";
    row["patient_name"] = "Noah Patel";
    row["audioFilePath"] = "";
    row["visitsummary_note"] = "<p>Diabetes review, <strong>stable</strong>.</p>";
    row["subjective_note"] = "<p>No complaints.</p><ul><li>Diet kept</li><li>Walks daily</li></ul>";
    row["ros_note"] = "<p>Negative except as noted.</p>";
    row["objective_note"] = "<p>BP 128/82.</p>";
    row["assessment_note"] = "<p>Type 2 diabetes, controlled.</p>";
    row["plan_note"] = "<ol><li>Metformin as before</li><li>HbA1c in 3 months</li></ol>";
    row["medcode_note"] = "E11.9";
    row["patient_instruction"] = "<p>Keep the diary.</p>";
    row["assembly_ai_content"] = "Doctor: How are the sugars? Patient: Fine.";
    return row;
}

} // namespace

class TestScreenContrast : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<MainWindow> window;
    std::optional<QCoro::Task<bool>> lock;

    Navigator *nav() const { return window->navigator(); }

    // Waits for the home's list, its counts and the bell; the page, or null.
    HomeScreenPc *openHome() {
        nav()->pushRemoveUntil(QStringLiteral("/home"));
        auto *home = qobject_cast<HomeScreenPc *>(nav()->topWidget());
        if (!home)
            return nullptr;
        home->ensureBuilt();
        fx->local().currentContext = home;
        PcExistingListPart *list = nullptr;
        auto *bar = home->findChild<CustomAppBar *>();
        if (!QTest::qWaitFor([&] { return (list = home->findChild<PcExistingListPart *>()) != nullptr; }) ||
            !QTest::qWaitFor([&] { return int(list->cards().size()) == homeDayVisitCount(); }, 10000) ||
            !bar || !QTest::qWaitFor([&] { return bar->notificationsWidget()->count() == 2; }, 10000))
            return nullptr;
        return home;
    }

    // The screen of that name on show; the widget whose contents are checked, or null.
    QWidget *open(const QString &screen) {
        if (screen == QLatin1String("home"))
            return openHome();
        if (screen == QLatin1String("note")) {
            HomeScreenPc *home = openHome();
            if (!home)
                return nullptr;
            auto *list = home->findChild<PcExistingListPart *>();
            for (const ShownCard &card : list->cards())
                if (card.card.status == VisitCardStatus::Completed) {
                    list->tapCard(card.row);
                    break;
                }
            PCSoupNote *note = nullptr;
            if (!QTest::qWaitFor([&] { return (note = home->findChild<PCSoupNote *>()) != nullptr; }) ||
                !QTest::qWaitFor([&] { return note->bodyKind() == QLatin1String("loaded"); }, 10000) ||
                !QTest::qWaitFor(
                    [&] { return !note->cards().isEmpty() && note->cards().first()->isVisible(); }))
                return nullptr;
            return note;
        }
        if (screen == QLatin1String("lock")) {
            nav()->pushRemoveUntil(QStringLiteral("/landing_screen"));
            lock.emplace(LocalAuthServices::lockScreen(nav()->topWidget(), QStringLiteral("1234")));
            QWidget *dialog = nullptr;
            if (!QTest::qWaitFor(
                    [&] { return (dialog = qobject_cast<PasscodeDialog *>(nav()->topWidget())); }))
                return nullptr;
            return dialog;
        }
        if (screen == QLatin1String("sign in")) {
            nav()->pushRemoveUntil(QStringLiteral("/landing_screen"));
            return nav()->topWidget();
        }
        // The support pages, each with the part that shows once its list has come.
        QString route, ready;
        QVariant arg;
        if (screen == QLatin1String("tickets")) {
            route = QStringLiteral("/tickets_screen");
            ready = QStringLiteral("tickets");
        } else if (screen == QLatin1String("thread")) {
            route = QStringLiteral("/ticket_chat_screen");
            ready = QStringLiteral("messages");
            arg = QVariant::fromValue(
                Ticket::fromJson(listedTicket(12, "High", 1, 0, "The footer logo is missing.")));
        } else {
            route = QStringLiteral("/create_ticket_screen");
            ready = QStringLiteral("ticketForm");
        }
        nav()->pushRemoveUntil(route, arg);
        QWidget *page = nav()->topWidget();
        if (!page || !QTest::qWaitFor(
                         [&] {
                             auto *part = page->findChild<QWidget *>(ready);
                             return part && part->isVisible();
                         },
                         10000))
            return nullptr;
        return page;
    }

    // The texts and icons the visit list paints on its cards.
    static QList<PaintedPart> cardParts(QWidget *root) {
        QList<PaintedPart> parts;
        auto *list = root->findChild<PcExistingListPart *>();
        if (!list)
            return parts;
        QWidget *viewport = list->dayList()->viewport();
        const CardFonts &fonts = list->dayList()->cardDelegate()->fonts();
        for (const ShownCard &shown : list->cards()) {
            const CardTextLayout layout = visit_card_layout::layoutCard(shown.card, shown.rect, fonts);
            const QString who =
                shown.card.name + QStringLiteral(" (") + shown.card.statusWords + QStringLiteral("): ");
            parts.append({viewport, layout.name, 4.5, who + QStringLiteral("name")});
            parts.append({viewport, layout.dateLine, 4.5, who + QStringLiteral("date line")});
            parts.append({viewport, layout.reason, 4.5, who + QStringLiteral("reason")});
            if (!shown.card.statusWords.isEmpty())
                parts.append({viewport, layout.status, 3.0, who + QStringLiteral("status icon")});
        }
        return parts;
    }

private Q_SLOTS:
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        fx->local().jwt = QStringLiteral("tok");
        fx->local().isOnline = true;
        fx->local().userInfo.emplace();
        fx->local().userInfo->provider_id = QStringLiteral("101");
        fx->local().userInfo->provider_name = QStringLiteral("Dr. Avery Demo");
        // A note of the day, the support pages' lists, and the home's day for everything else.
        const FakeServer::Handler day = homeReplies(homeDayVisits, homeDayCounts, homeDayNotifications);
        fx->api.setHandler([day](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            const QByteArray action = actionOf(request);
            if (action == "getAudioSoapNote")
                return ScriptedReply::json(QByteArray::fromStdString(
                    Json{{"status", "success"}, {"SOAP", Json::array({noteRow()})}}.dump()));
            if (action == "getTicket")
                return ScriptedReply::json(acceptedWith(
                    Json::array({listedTicket(12, "High", 1, 0, "The printed note misses the footer logo."),
                                 listedTicket(11, "Medium", 2, 1, "Cannot change my plan."),
                                 listedTicket(10, "Low", 3, 0, "Dictation stops after ten minutes.")})));
            if (action == "replyTicket")
                return ScriptedReply::json(acceptedWith(
                    Json::array({threadRow("Dr Alex Morgan", "Any news on this?", "12/14/26 10:00 AM"),
                                 threadRow("BrightDesk", "We are looking into it.", "12/14/26 11:30 AM")})));
            if (action == "ticket_category")
                return ScriptedReply::json(acceptedWith(Json::array({Json{
                    {"category", "Billing"}, {"issues", Json::array({Json{{"support_type", "Refund"}}})}}})));
            return day(request);
        });
        Navigator::setRouteBuilder(AppRoutes::withHome(home_wiring::factories()));
        playback::setEngine(new playback::FakePlaybackEngine);
    }
    void cleanupTestCase() {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ThemeDatas::apply(*qApp, true);
        Navigator::setRouteBuilder({});
        playback::setEngine(nullptr);
        fx.reset();
    }
    void cleanup() {
        window.reset();
        lock.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void readsAfterALiveSwitch_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("light");
        for (const char *screen : {"home", "note", "lock", "sign in", "tickets", "thread", "new ticket"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, light to dark").arg(QLatin1String(screen))))
                << QString::fromLatin1(screen) << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, dark to light").arg(QLatin1String(screen))))
                << QString::fromLatin1(screen) << false;
        }
    }
    void readsAfterALiveSwitch() {
        QFETCH(QString, screen);
        QFETCH(bool, light);
        ThemeDatas::apply(*qApp, light);
        const auto plain = qScopeGuard([] { ThemeDatas::apply(*qApp, true); });
        window = std::make_unique<MainWindow>();
        window->resize(1366, 768);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QWidget *root = open(screen);
        QVERIFY2(root, qPrintable(screen));

        ThemeDatas::apply(*qApp, !light);
        QApplication::processEvents();
        const QImage shot = window->grab().toImage();
        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(shot.save(
                QDir(dir).filePath(QStringLiteral("contrast_%1_switched_to_%2.png")
                                       .arg(QString(screen).replace(QLatin1Char(' '), QLatin1Char('_')),
                                            light ? "dark" : "light"))));
        }
        const QStringList problems = lowContrast(root, shot, cardParts(root));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestScreenContrast)
#include "tst_screen_contrast.moc"
