// The support pages and the chat panel as they show in the window, at the design size and at
// full HD: each can be left by its back arrow, and with KLVR_SCREENSHOT_DIR set each look is
// saved as a picture for a visual check.

#include "base/common/delays.h"
#include "services/common/local_datas.h"
#include "services/server/dio_services.h"
#include "support/service_fixture.h"
#include "support/settings_fixture.h"
#include "support/ticket_rows.h"
#include "views/common/network_image.h"
#include "views/common/theme_datas.h"
#include "views/shell/app_routes.h"
#include "views/shell/navigator.h"
#include "views/support/chat_container.h"
#include "views/support/ticket_chat_screen.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QToolButton>
#include <QWebSocketServer>
#include <QtTest>

#include <memory>

using test_support::RecordedRequest;
using test_support::ScriptedReply;
using test_support::ServiceFixture;

namespace {

// Fills in one row of the chat history. Conversation 7 and the read mark are the same in each row,
// so the rows differ only in who wrote to whom, the text and the time.
Json chatRow(const char *sender, const char *receiver, const char *message, const char *date) {
    return Json{{"sender", sender}, {"receiver", receiver}, {"message", message},
                {"is_read", 1},     {"conversation_id", 7}, {"date", date}};
}

} // namespace

// The servers, the signed-in user and the route builder are set up once in initTestCase and shared
// by the tests; the window is made anew for each data row. A check that fails returns early and
// leaves its window standing, and the next row's assignment or cleanupTestCase then destroys it.
class TestSupportScreenshots : public QObject {
    Q_OBJECT
    std::unique_ptr<QWebSocketServer> socketServer;
    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<MainWindow> window;

    // Does nothing when no folder is set. The QVERIFY inside returns from this helper alone: the
    // calling test goes on, though it is counted as failed.
    void shoot(const QString &name) {
        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QVERIFY(window->grab().save(QDir(dir).filePath(name)));
    }

private Q_SLOTS:
    void initTestCase() {
        // The pictures show the pages as the program draws them: with its theme.
        ThemeDatas::apply(*qApp, true);
        socketServer =
            std::make_unique<QWebSocketServer>(QStringLiteral("shots"), QWebSocketServer::NonSecureMode);
        // Port 0 lets the system pick a free port, so two runs on one machine do not collide.
        QVERIFY(socketServer->listen(QHostAddress::LocalHost, 0));
        // The port is known only after listen(), so the address cannot be put in the environment
        // any earlier.
        qputenv("KLVR_SOCKET_ORIGIN",
                QByteArray("ws://127.0.0.1:") + QByteArray::number(socketServer->serverPort()));
        fx = std::make_unique<ServiceFixture>();
        // The settings and ticket form routes are handed what start-up registers beside the services.
        test_support::registerSettingsHolders();
        // Signs in as provider 101, the id the scripted chat rows below give for the user's side.
        // The user record has to be created before its id can be set.
        fx->local().jwt = QStringLiteral("tok");
        fx->local().userInfo.emplace();
        fx->local().userInfo->provider_id = QStringLiteral("101");
        // Answers by the action named in the query. The trailing & in each pattern makes the name
        // match whole, so getTicket does not also catch an action whose name merely starts that
        // way; it also means that another parameter has to follow.
        fx->api.setHandler([](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            const QByteArray &q = request.query;
            if (q.contains("actionVal=getTicket&"))
                return ScriptedReply::json(test_support::acceptedWith(Json::array(
                    {test_support::listedTicket(12, "High", 1, 0, "The printed note misses the footer logo."),
                     test_support::listedTicket(11, "Medium", 2, 1,
                                                "Cannot change my plan from the settings."),
                     test_support::listedTicket(10, "Low", 3, 0, "Dictation stops after ten minutes."),
                     test_support::listedTicket(9, "Low", 1, 0,
                                                "Question about the invoice of November.")})));
            // Both replies carry ticket 12, the one that the thread rows of pages() and
            // attachmentPreview() open.
            if (q.contains("actionVal=replyTicket&"))
                return ScriptedReply::json(
                    test_support::acceptedWith(Json::array({Json{{"ticketid", "12"},
                                                                 {"sendername", "Dr Alex Morgan"},
                                                                 {"message", "Any news on this?"},
                                                                 {"file", ""},
                                                                 {"status", 1},
                                                                 {"posteddate", "12/14/26 10:00 AM"}},
                                                            Json{{"ticketid", "12"},
                                                                 {"sendername", "BrightDesk"},
                                                                 {"message", "We are looking into it."},
                                                                 {"file", ""},
                                                                 {"status", 1},
                                                                 {"posteddate", "12/14/26 11:30 AM"}}})));
            if (q.contains("actionVal=getFeedbackContent&"))
                return ScriptedReply::json(test_support::acceptedWith(
                    Json::array({Json{{"id", 1},
                                      {"txt_content", "The new note layout is much easier to read."},
                                      {"date", "Dec 10, 2026"}},
                                 Json{{"id", 2},
                                      {"txt_content", "Please add a dark print preview."},
                                      {"date", "Dec 12, 2026"}}})));
            if (q.contains("actionVal=ticket_category&"))
                return ScriptedReply::json(test_support::acceptedWith(Json::array({Json{
                    {"category", "Billing"}, {"issues", Json::array({Json{{"support_type", "Refund"}}})}}})));
            if (q.contains("actionVal=getScribeAssign&"))
                return ScriptedReply::json(test_support::acceptedWith(Json{{"scribeUserId", "301"}}));
            if (q.contains("actionVal=getScribeChatDetails&"))
                return ScriptedReply::json(
                    test_support::acceptedWith(Json::array({Json{{"name", "Jordan Scribe"}}})));
            // The chat is told apart by its path, not by an action. Its messages run between
            // provider 101 and scribe 301, the id assigned above, and fall on two days, 14 and 15
            // December.
            if (request.path.startsWith("/KelvoraAiNotes/chat.php"))
                return ScriptedReply::text(test_support::acceptedWith(Json::array(
                    {chatRow("101", "301", "Hi Jordan, can you check the note for today's first visit?",
                             "2026-12-14T15:00:00"),
                     chatRow("301", "101", "Sure, I will review it within the hour.", "2026-12-14T15:05:00"),
                     chatRow("101", "301", "Thank you!", "2026-12-15T09:00:00")})));
            return std::nullopt;
        });
        // Set on the class, not on one navigator, so it serves the windows of all the tests; it
        // has to be in place before the first push and is taken out again in cleanupTestCase.
        Navigator::setRouteBuilder(&AppRoutes::generateRoute);
    }
    void cleanupTestCase() {
        // The window goes first, while the services its pages were given still exist; the socket
        // server goes last.
        window.reset();
        Navigator::setRouteBuilder({});
        fx.reset();
        socketServer.reset();
    }

    // Two sizes by four pages give eight rows. The last column is the object name of the widget
    // whose appearance tells pages() that the page has its content.
    void pages_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("ready");
        for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
            const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            QTest::newRow(qPrintable("tickets " + tag)) << "/tickets_screen" << size << "tickets";
            QTest::newRow(qPrintable("thread " + tag)) << "/ticket_chat_screen" << size << "messages";
            QTest::newRow(qPrintable("new ticket " + tag)) << "/create_ticket_screen" << size << "ticketForm";
            QTest::newRow(qPrintable("feedback " + tag)) << "/feedback_screen" << size << "feedbacks";
        }
    }

    void pages() {
        QFETCH(QString, route);
        QFETCH(QSize, size);
        QFETCH(QString, ready);
        window = std::make_unique<MainWindow>();
        window->resize(size);
        window->show();
        QVariant arg;
        // The thread page is the one route here that is handed an argument, the ticket it shows;
        // the others are pushed with an invalid QVariant.
        if (route == QLatin1String("/ticket_chat_screen"))
            arg = QVariant::fromValue(Ticket::fromJson(
                test_support::listedTicket(12, "High", 1, 0, "The printed note misses the footer logo.")));
        window->navigator()->pushRemoveUntil(route, arg);
        QWidget *page = window->navigator()->topWidget();
        QVERIFY(page);
        // The widget may not exist at first, so each poll looks it up again before asking whether
        // it is visible; a pointer fetched once could stay null.
        QTRY_VERIFY_WITH_TIMEOUT(
            page->findChild<QWidget *>(ready) && page->findChild<QWidget *>(ready)->isVisible(), 10000);
        QVERIFY(page->findChild<QToolButton *>(QStringLiteral("back")));
        // Every labelled tool button reads in the text colour, not the palette's white button text.
        for (QToolButton *button : page->findChildren<QToolButton *>()) {
            if (button->text().isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly)
                continue;
            // A widget's palette may still change when the style polishes it, which otherwise
            // waits until it is first shown; a hidden button would be judged by an unfinished
            // palette.
            button->ensurePolished();
            QVERIFY2(button->palette().color(QPalette::ButtonText) ==
                         ThemeDatas::current().secondaryHeaderColor,
                     qPrintable(button->objectName()));
        }
        QCoreApplication::processEvents();
        // mid(1) drops the leading slash: /tickets_screen at 1366 by 768 becomes
        // support_tickets_screen_1366x768.png.
        shoot(QStringLiteral("support_%1_%2x%3.png").arg(route.mid(1)).arg(size.width()).arg(size.height()));
        window.reset();
    }

    void attachmentPreview_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("served");
        QTest::newRow("1366x768") << QSize(1366, 768) << true;
        QTest::newRow("1920x1080") << QSize(1920, 1080) << true;
        QTest::newRow("not an image") << QSize(1366, 768) << false;
    }

    // The attachment button of a thread opens the picture from the API's address followed by the
    // ticket's path; one that cannot be loaded says so in the preview, which closes by its button.
    void attachmentPreview() {
        QFETCH(QSize, size);
        QFETCH(bool, served);
        // The picture is made in memory, a plain 320 by 200 PNG, so the test needs no image file
        // on disk.
        QImage scan(320, 200, QImage::Format_RGB32);
        scan.fill(QColor(30, 120, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        scan.save(&buffer, "PNG");
        const QByteArray path = "/KelvoraAiNotes/api/uploads/scan.png";
        // In the failing case a reply does arrive, but it is HTML, so it is the reading of the
        // image that fails.
        if (served)
            fx->api.setRule(path, ScriptedReply{200, "image/png", png});
        else
            fx->api.setRule(path, ScriptedReply::text("<html>gone</html>"));
        // Rules stay in the shared fixture, so this one is removed on each way out, also when a
        // check returns early; the next row sets its own for the same path.
        const auto forget = qScopeGuard([this, path] { fx->api.removeRule(path); });
        window = std::make_unique<MainWindow>();
        window->resize(size);
        window->show();
        window->navigator()->pushRemoveUntil(QStringLiteral("/ticket_chat_screen"),
                                             QVariant::fromValue(Ticket::fromJson(test_support::listedTicket(
                                                 12, "High", 1, 0, "The footer logo is missing."))));
        QWidget *page = window->navigator()->topWidget();
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QToolButton *>(QStringLiteral("attachment")), 10000);
        page->findChild<QToolButton *>(QStringLiteral("attachment"))->click();
        QWidget *preview = nullptr;
        // The assignment sits inside the polled condition, so preview holds the widget found by
        // the last poll. The search starts at the window, so the preview need not be a child of
        // the page.
        QTRY_VERIFY_WITH_TIMEOUT(
            (preview = window->findChild<QWidget *>(QStringLiteral("attachmentPreview"))) != nullptr, 10000);
        auto *image = preview->findChild<NetworkImage *>(QStringLiteral("attachmentImage"));
        QVERIFY(image);
        QCOMPARE(image->address(), fx->api.origin() + QString::fromLatin1(path));
        QTRY_COMPARE_WITH_TIMEOUT(
            image->status(), served ? NetworkImage::Status::Loaded : NetworkImage::Status::Failed, 10000);
        QLabel *failed = preview->findChild<QLabel *>(QStringLiteral("attachmentFailed"));
        QCOMPARE(failed->isVisible(), !served);
        // Holds after a failed load too: the image area must keep its size and not collapse.
        QVERIFY(image->isVisible() && image->width() > 100 && image->height() > 100);
        QCoreApplication::processEvents();
        // The row with the unreadable picture uses 1366 by 768 as well and would overwrite the
        // picture of the first row.
        if (served)
            shoot(QStringLiteral("support_attachment_%1x%2.png").arg(size.width()).arg(size.height()));
        // A QPointer turns null when its widget is deleted, so the check below accepts a preview
        // that is destroyed as well as one that is merely hidden, without touching freed memory.
        QPointer<QWidget> open(preview);
        preview->findChild<QToolButton *>(QStringLiteral("closePreview"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!open || !open->isVisible(), 10000);
        window.reset();
    }

    void chatPanel_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }

    void chatPanel() {
        QFETCH(QSize, size);
        // The socket's opening limit in real time: at the suite's scale it is 10 ms, which a busy
        // machine misses.
        const double previous = delays::scale();
        delays::setScale(1.0);
        // The scale is shared by the whole process, so it is put back on each way out, or whatever
        // runs next would wait in real time.
        const auto restore = qScopeGuard([previous] { delays::setScale(previous); });
        window = std::make_unique<MainWindow>();
        window->resize(size);
        window->show();
        window->navigator()->pushRemoveUntil(QStringLiteral("/about_screent"),
                                             QVariant(QStringLiteral("Upload")));
        QWidget *page = window->navigator()->topWidget();
        // The page is the panel's parent and deletes it along with the window, so the panel needs
        // no delete of its own.
        auto *panel = new ChatContainer(fx->apiServices(), fx->local(), fx->dio().dio(), page);
        // Keeps 20 pixels free at the right and 46 at the bottom: a panel 400 wide on a page 1366
        // wide would start at x 946.
        panel->move(page->width() - panel->width() - 20, page->height() - panel->height() - 46);
        panel->show();
        panel->raise();
        // Two things arrive separately, the connection to the socket server and the label with the
        // scribe's name, and the picture needs both.
        QTRY_VERIFY_WITH_TIMEOUT(panel->bloc()->isConnected(), 10000);
        QTRY_VERIFY(panel->findChild<QLabel *>(QStringLiteral("chatScribeName")));
        QTest::qWait(400); // the list's scroll to its end
        shoot(QStringLiteral("support_chat_%1x%2.png").arg(size.width()).arg(size.height()));
        window.reset();
    }
};

QTEST_MAIN(TestSupportScreenshots)
#include "tst_support_screenshots.moc"
