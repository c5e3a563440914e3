// The support pages against a loopback fake server: the ticket list, a ticket's thread and its
// reply form, and the feedback list and its send.

#include "Bloc/feedback/feedback_bloc.h"
#include "Bloc/tickets/create_ticket_bloc.h"
#include "Bloc/tickets/ticket_bloc.h"
#include "Services/file_picker_services.h"
#include "Services/local_datas.h"
#include "Utils/extensions.h"
#include "Utils/theme_data.h"
#include "Views/create_ticket_screen.h"
#include "Views/feedback_screen.h"
#include "Views/ticket_chat_screen.h"
#include "Views/tickets_screen.h"
#include "platform/navigator.h"
#include "platform/service_locator.h"
#include "platform/unsaved_work.h"
#include "support/service_fixture.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using test_support::RecordedRequest;
using test_support::ScriptedReply;
using test_support::ServiceFixture;

namespace {

QByteArray accepted(const Json &data) {
    Json body = Json::object();
    body["status"] = "success";
    body["data"] = data;
    return QByteArray::fromStdString(body.dump());
}

QByteArray refused() {
    return QByteArray::fromStdString(Json{{"status", "error"}, {"message", "Not allowed"}}.dump());
}

Json ticketRow(const Json &id, const char *priority, int status, int isReply,
               const Json &attachment = nullptr) {
    Json row = Json::object();
    row["ticket_id"] = id;
    row["user_name"] = "Dr A";
    row["user_email"] = "a@example.com";
    row["isread"] = 0;
    row["user_role"] = "provider";
    row["support_type"] = "Billing";
    row["priority_type"] = priority;
    row["issue_description"] = "Cannot print";
    row["attachment_file"] = attachment;
    row["attachment_path"] = "uploads/a.png";
    row["ticket_status"] = status;
    row["ticket_statusname"] = "Label " + std::to_string(status);
    row["posteddate"] = "03/02/26 09:05 PM";
    row["postedtime"] = "21:05";
    row["isReply"] = isReply;
    return row;
}

Json threadRow(const char *sender, const char *message) {
    return Json{{"ticketid", "101"}, {"sendername", sender}, {"message", message},
                {"file", ""},        {"status", 1},          {"posteddate", "03/02/26"}};
}

int asked(const QList<RecordedRequest> &requests, const char *action) {
    int n = 0;
    for (const RecordedRequest &r : requests)
        n += r.query.contains(QByteArray("actionVal=") + action + "&") ? 1 : 0;
    return n;
}

} // namespace

class TestSupportScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    QByteArray tickets = accepted(Json::array());
    QByteArray threadRows = accepted(Json::array());
    ScriptedReply replyAnswer = ScriptedReply::json(accepted(Json::array()));
    QByteArray feedbacks = accepted(Json::array());
    QByteArray feedbackAnswer = accepted(Json::array());
    ScriptedReply createAnswer = ScriptedReply::json("{\"status\":\"success\"}");
    QTemporaryDir dir;
    QString picked;

    void script() {
        fx->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.query.contains("actionVal=getTicket&"))
                return ScriptedReply::json(tickets);
            if (request.query.contains("actionVal=replyTicket&"))
                return ScriptedReply::json(threadRows);
            if (request.query.contains("actionVal=send_ticket_reply&"))
                return replyAnswer;
            if (request.query.contains("actionVal=getFeedbackContent&"))
                return ScriptedReply::json(feedbacks);
            if (request.query.contains("actionVal=saveFeedbackSupport&"))
                return ScriptedReply::json(feedbackAnswer);
            if (request.query.contains("actionVal=ticket_category&"))
                return ScriptedReply::json(
                    accepted(Json::array({Json{{"category", "Billing"},
                                               {"issues", Json::array({Json{{"support_type", "Refund"}},
                                                                       Json{{"support_type", "Plan"}}})}}})));
            if (request.query.contains("actionVal=createTicket&"))
                return createAnswer;
            return std::nullopt;
        });
    }

    QList<RecordedRequest> requests() const { return fx->apiRequests(); }

    template <typename Screen, typename BlocT> std::unique_ptr<Screen> withBloc(Screen *screen) {
        std::unique_ptr<Screen> page(screen);
        auto *bloc = BlocProvider::provide(page.get(), new BlocT);
        if constexpr (std::is_same_v<BlocT, TicketBloc>)
            bloc->add(TicketBloc::FecthTicket{});
        else
            bloc->add(FeedbackBloc::FecthFeedBack{});
        page->resize(1366, 768);
        return page;
    }

private Q_SLOTS:
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        get_it_bindings::getIt().registerSingleton(
            new FilePickerServices([this](const QString &, const QString &) { return QStringList{picked}; }));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(dir.filePath(QStringLiteral("shot.png"))));
    }
    void init() {
        fx->resetSession();
        fx->local().jwt = QStringLiteral("tok");
        tickets = accepted(Json::array());
        threadRows = accepted(Json::array());
        replyAnswer = ScriptedReply::json(accepted(Json::array()));
        feedbacks = accepted(Json::array());
        feedbackAnswer = accepted(Json::array());
        createAnswer = ScriptedReply::json("{\"status\":\"success\"}");
        picked.clear();
        script();
    }
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void cleanupTestCase() { fx.reset(); }

    void emptyTicketList() {
        auto page = withBloc<TicketsScreen, TicketBloc>(new TicketsScreen(QStringLiteral("https://x/api/")));
        page->show();
        QLabel *empty = page->findChild<QLabel *>(QStringLiteral("empty"));
        QTRY_VERIFY_WITH_TIMEOUT(empty->isVisible(), 10000);
        QCOMPARE(empty->text(), QStringLiteral("No Tickets !"));
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("loader"))->isVisible());
    }

    // Priority dots, status chips, reply backgrounds and attachment buttons, card by card.
    void ticketCards() {
        tickets = accepted(Json::array({ticketRow(1, "LOW", 1, 0, "a.png"), ticketRow(2, "Medium", 2, 1, ""),
                                        ticketRow(3, "", 3, 0), ticketRow(4, "urgent", 9, 0)}));
        auto page = withBloc<TicketsScreen, TicketBloc>(new TicketsScreen(QStringLiteral("https://x/api/")));
        page->show();
        QTRY_COMPARE_WITH_TIMEOUT(page->findChildren<QFrame *>(QStringLiteral("ticketCard")).size(), 4,
                                  10000);
        const AppTheme &theme = ThemeDatas::of(page.get());
        const QList<QFrame *> cards = page->findChildren<QFrame *>(QStringLiteral("ticketCard"));
        const QList<QColor> dots{TicketsScreen::priorityColor("low"), TicketsScreen::priorityColor("medium"),
                                 TicketsScreen::priorityColor("high"), TicketsScreen::priorityColor("high")};
        QVERIFY(dots[0] != dots[1] && dots[1] != dots[2]);
        const QList<QColor> chips{ColorExtenstion::getOpacity(theme.secondaryHeaderColor, 0.2),
                                  ColorExtenstion::getOpacity(theme.hoverColor, 0.2),
                                  ColorExtenstion::getOpacity(theme.primaryColor, 0.2),
                                  ColorExtenstion::getOpacity(theme.primaryColor, 0.2)};
        for (int i = 0; i < 4; ++i) {
            QFrame *card = cards.at(i);
            QCOMPARE(card->findChild<QWidget *>(QStringLiteral("priorityDot"))
                         ->property("dotColor")
                         .value<QColor>(),
                     dots.at(i));
            QLabel *chip = card->findChild<QLabel *>(QStringLiteral("statusChip"));
            QCOMPARE(chip->property("chipColor").value<QColor>(), chips.at(i));
            QCOMPARE(chip->text(), QStringLiteral("Label %1").arg(i == 0 ? 1 : i == 1 ? 2 : i == 2 ? 3 : 9));
            QCOMPARE(card->property("cardColor").value<QColor>(),
                     i == 1 ? theme.hoverColor : theme.scaffoldBackground);
            QCOMPARE(bool(card->findChild<QToolButton *>(QStringLiteral("attachment"))), i == 0);
        }
        // Three to a row in a wide window.
        QCOMPARE(cards.at(1)->y(), cards.at(0)->y());
        QVERIFY(cards.at(3)->y() > cards.at(0)->y());
    }

    // The thread: support messages say "Support", a closed ticket has no reply control.
    void threadOfATicket_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("canReply");
        QTest::newRow("pending") << 1 << true;
        QTest::newRow("in progress") << 2 << true;
        QTest::newRow("closed") << 3 << false;
    }
    void threadOfATicket() {
        QFETCH(int, status);
        QFETCH(bool, canReply);
        threadRows =
            accepted(Json::array({threadRow("BrightDesk", "On it"), threadRow("BrightDesk Team", "x")}));
        auto page = std::make_unique<TicketChatScreen>(Ticket::fromJson(ticketRow("101", "low", status, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(page->findChildren<QLabel *>(QStringLiteral("sender")).size(), 2, 10000);
        const QList<QLabel *> senders = page->findChildren<QLabel *>(QStringLiteral("sender"));
        QCOMPARE(senders.at(0)->text(), QStringLiteral("Support"));
        QCOMPARE(senders.at(1)->text(), QStringLiteral("BrightDesk Team"));
        QCOMPARE(bool(page->findChild<QToolButton *>(QStringLiteral("reply"))), canReply);
        const RecordedRequest fetch = requests().last();
        QVERIFY(fetch.query.contains("actionVal=replyTicket&"));
        QCOMPARE(Json::parse(fetch.body.toStdString()).at("ticketid"), Json(101));
    }

    // A ticket number that is not a number: no request for any thread, no reply control.
    void unreadableTicketNumber() {
        auto page = std::make_unique<TicketChatScreen>(Ticket::fromJson(ticketRow("T-101", "low", 1, 0)));
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QWidget *>(QStringLiteral("thread")), 10000);
        QVERIFY(!page->ticketId());
        QVERIFY(!page->findChild<QToolButton *>(QStringLiteral("reply")));
        page->sbSheet();
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("replySheet"))->isHidden());
        QCOMPARE(asked(requests(), "replyTicket"), 0);
        QCOMPARE(asked(requests(), "send_ticket_reply"), 0);
    }

    void reply_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("outcome"); // 0 accepted, 1 refused, 2 HTTP 500
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QString() << 0 << "The field cannot be empty.";
        QTest::newRow("two letters") << "ab" << 0 << "Input must be at least 3 characters long";
        QTest::newRow("three spaces, accepted") << "   " << 0 << QString();
        QTest::newRow("refused") << "Please help" << 1 << "The reply was not sent. Please try again.";
        QTest::newRow("server error") << "Please help" << 2 << "The reply was not sent. Please try again.";
    }

    // An accepted reply empties the field and the thread is fetched again; one the server did
    // not take keeps its text with an error; a text the rule refuses is not sent.
    void reply() {
        QFETCH(QString, text);
        QFETCH(int, outcome);
        QFETCH(QString, error);
        if (outcome == 1)
            replyAnswer = ScriptedReply::json(refused());
        else if (outcome == 2)
            replyAnswer = ScriptedReply::json("{}", 500);
        auto page = std::make_unique<TicketChatScreen>(Ticket::fromJson(ticketRow(101, "low", 1, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(asked(requests(), "replyTicket"), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isFetching(), 10000);
        page->sbSheet();
        auto *field = page->findChild<QLineEdit *>(QStringLiteral("replyField"));
        auto *sheet = page->findChild<QWidget *>(QStringLiteral("replySheet"));
        auto *errorLine = sheet->findChild<QLabel *>(QStringLiteral("error"));
        field->setText(text);
        page->findChild<QPushButton *>(QStringLiteral("save"))->click();
        const bool valid = text.size() >= 3;
        if (!valid) {
            QCOMPARE(errorLine->text(), error);
            QVERIFY(!sheet->isHidden());
            QCOMPARE(asked(requests(), "send_ticket_reply"), 0);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(asked(requests(), "send_ticket_reply") >= 1, 10000);
        if (outcome == 0) {
            QTRY_COMPARE_WITH_TIMEOUT(asked(requests(), "replyTicket"), 2, 10000);
            QVERIFY(field->text().isEmpty());
            QVERIFY(sheet->isHidden());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!sheet->isHidden(), 10000);
            QCOMPARE(field->text(), text);
            QCOMPARE(errorLine->text(), error);
            QVERIFY(errorLine->isVisibleTo(sheet));
            QCOMPARE(asked(requests(), "replyTicket"), 1);
        }
    }

    // Esc backs out of the ticket list and a ticket's thread; a reply being typed is asked about
    // first, and kept when the provider keeps editing.
    void escapeBacksOutOfTheSupportPages_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("typed");
        QTest::newRow("tickets") << "tickets" << QString();
        QTest::newRow("thread") << "thread" << QString();
        QTest::newRow("thread with a reply typed") << "thread"
                                                   << "Still broken";
    }
    void escapeBacksOutOfTheSupportPages() {
        QFETCH(QString, route);
        QFETCH(QString, typed);
        qApp->setQuitOnLastWindowClosed(false);
        Navigator::setRouteBuilder([](const QString &name, const QVariant &) -> QWidget * {
            if (name == QLatin1String("tickets")) {
                auto *page = new TicketsScreen(QStringLiteral("https://x/api/"));
                BlocProvider::provide(page, new TicketBloc)->add(TicketBloc::FecthTicket{});
                return page;
            }
            if (name == QLatin1String("thread"))
                return new TicketChatScreen(Ticket::fromJson(ticketRow(101, "low", 1, 0)));
            return new QWidget;
        });
        const auto reset = qScopeGuard([] { Navigator::setRouteBuilder({}); });
        auto main = std::make_unique<MainWindow>();
        main->show();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        Navigator *nav = main->navigator();
        nav->pushRemoveUntil(QStringLiteral("/home"));
        nav->push(route);
        if (!typed.isEmpty()) {
            auto *page = qobject_cast<TicketChatScreen *>(nav->topWidget());
            QTRY_VERIFY_WITH_TIMEOUT(!page->isFetching(), 10000);
            page->sbSheet();
            QTest::keyClicks(QApplication::focusWidget(), typed);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTRY_COMPARE(nav->routeNames().last(), QStringLiteral("unsaved_question"));
            QCOMPARE(nav->topWidget()->findChild<QLabel *>(QStringLiteral("title"))->text(),
                     QStringLiteral("You have unsaved changes in Reply."));
            QTest::mouseClick(nav->topWidget()->findChild<QPushButton *>(QStringLiteral("keepEditingButton")),
                              Qt::LeftButton);
            QTRY_COMPARE(nav->routeNames().last(), route);
            QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("replyField"))->text(), typed);
            QCOMPARE(asked(requests(), "send_ticket_reply"), 0);
            QTRY_VERIFY(!unsaved_work::settling());
            nav->topWidget()->setFocus();
        }
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus && (focus == nav->topWidget() || nav->topWidget()->isAncestorOf(focus)));
        QTest::keyClick(focus, Qt::Key_Escape);
        if (!typed.isEmpty()) {
            QTRY_COMPARE(nav->routeNames().last(), QStringLiteral("unsaved_question"));
            QTest::mouseClick(nav->topWidget()->findChild<QPushButton *>(QStringLiteral("discardButton")),
                              Qt::LeftButton);
        }
        QTRY_COMPARE(nav->routeNames(), QStringList{QStringLiteral("/home")});
        QCOMPARE(asked(requests(), "send_ticket_reply"), 0);
    }

    void feedbackList() {
        feedbacks =
            accepted(Json::array({Json{{"id", 1}, {"txt_content", "<b>Great</b> app"}, {"date", "Dec 1"}},
                                  Json{{"id", 2}, {"txt_content", "Faster please"}, {"date", "Dec 2"}}}));
        auto page = withBloc<FeedbackScreen, FeedbackBloc>(new FeedbackScreen);
        QTRY_COMPARE_WITH_TIMEOUT(page->findChildren<QLabel *>(QStringLiteral("content")).size(), 2, 10000);
        QLabel *first = page->findChildren<QLabel *>(QStringLiteral("content")).first();
        QCOMPARE(first->text(), QStringLiteral("<b>Great</b> app"));
        QCOMPARE(first->textFormat(), Qt::PlainText);
    }

    void emptyFeedbackList() {
        auto page = withBloc<FeedbackScreen, FeedbackBloc>(new FeedbackScreen);
        page->show();
        QLabel *empty = page->findChild<QLabel *>(QStringLiteral("empty"));
        QTRY_VERIFY_WITH_TIMEOUT(empty->isVisible(), 10000);
        QCOMPARE(empty->text(), QStringLiteral("No Feedbacks !"));
    }

    void sendFeedback_data() {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored") << true;
        QTest::newRow("refused") << false;
    }

    // A send goes out with its text, and the list is fetched again whatever the server said.
    void sendFeedback() {
        QFETCH(bool, stored);
        if (!stored)
            feedbackAnswer = refused();
        FeedbackBloc bloc;
        bloc.add(FeedbackBloc::SendFeedBack{QStringLiteral("Needs dark mode")});
        QVERIFY(bloc.stateIs<FeedbackBloc::LoadingState>());
        QTRY_VERIFY_WITH_TIMEOUT(bloc.stateIs<FeedbackBloc::LoadedState>(), 10000);
        QCOMPARE(asked(requests(), "saveFeedbackSupport"), 1);
        QCOMPARE(asked(requests(), "getFeedbackContent"), 1);
        for (const RecordedRequest &r : requests())
            if (r.query.contains("actionVal=saveFeedbackSupport&"))
                QCOMPARE(Json::parse(r.body.toStdString()).at("txtSupportContent"), Json("Needs dark mode"));
    }

    // A fresh form names both missing fields and sends nothing.
    void freshTicketFormSendsNothing() {
        std::unique_ptr<CreateTicketScreen> page(new CreateTicketScreen);
        auto *bloc = BlocProvider::provide(page.get(), new CreateTicketBloc);
        bloc->add(CreateTicketBloc::FecthIssueTypes{});
        QTRY_VERIFY_WITH_TIMEOUT(
            bloc->stateIs<CreateTicketBloc::CreateTicketLoaded>() && bloc->categories().size() == 1, 10000);
        QCoreApplication::processEvents();
        QVERIFY(!page->submit());
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("supportTypeError"))->text(),
                 QStringLiteral("Select Support Type"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("descriptionError"))->text(),
                 QStringLiteral("Description must be filled !"));
        QCOMPARE(asked(requests(), "createTicket"), 0);
    }

    void createTicket_data() {
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<int>("outcome"); // 0 created, 1 refused, 2 HTTP 500
        QTest::newRow("created, no image") << false << 0;
        QTest::newRow("created, with an image") << true << 0;
        QTest::newRow("refused") << true << 1;
        QTest::newRow("upload failed") << false << 2;
    }

    // The request carries the fields and, with an image picked, its bytes as "attachment_file";
    // a ticket the server did not create keeps the form with its entries and says so.
    void createTicket() {
        QFETCH(bool, withImage);
        QFETCH(int, outcome);
        if (outcome == 1)
            createAnswer = ScriptedReply::json(refused());
        else if (outcome == 2)
            createAnswer = ScriptedReply::json("{}", 500);
        std::unique_ptr<CreateTicketScreen> page(new CreateTicketScreen);
        auto *bloc = BlocProvider::provide(page.get(), new CreateTicketBloc);
        QSignalSpy created(bloc, &CreateTicketBloc::ticketCreated);
        bloc->add(CreateTicketBloc::FecthIssueTypes{});
        QTRY_VERIFY_WITH_TIMEOUT(bloc->stateIs<CreateTicketBloc::CreateTicketLoaded>(), 10000);
        QCoreApplication::processEvents();
        if (withImage) {
            picked = dir.filePath(QStringLiteral("shot.png"));
            page->findChild<QToolButton *>(QStringLiteral("addImage"))->click();
            QTRY_COMPARE_WITH_TIMEOUT(page->images.size(), 1, 10000);
        }
        page->chooseSupportType(QStringLiteral("Refund"));
        page->findChild<QPlainTextEdit *>(QStringLiteral("description"))
            ->setPlainText(QStringLiteral("Cannot print"));
        QVERIFY(page->submit());
        QTRY_COMPARE_WITH_TIMEOUT(asked(requests(), "createTicket"), 1, 10000);
        if (outcome == 0) {
            QTRY_COMPARE_WITH_TIMEOUT(created.size(), 1, 10000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(bloc->stateIs<CreateTicketBloc::CreateTicketLoaded>(), 10000);
            QCOMPARE(created.size(), 0);
            QCOMPARE(page->findChild<QLabel *>(QStringLiteral("formError"))->text(),
                     CreateTicketBloc::notCreated);
            QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("supportType"))->text(),
                     QStringLiteral("Refund"));
            QCOMPARE(page->findChild<QPlainTextEdit *>(QStringLiteral("description"))->toPlainText(),
                     QStringLiteral("Cannot print"));
            QCOMPARE(page->images.size(), withImage ? 1 : 0);
        }
        RecordedRequest upload;
        for (const RecordedRequest &r : requests())
            if (r.query.contains("actionVal=createTicket&"))
                upload = r;
        QVERIFY(upload.body.contains("name=\"priority_type\"\r\n\r\nLow\r\n"));
        QVERIFY(upload.body.contains("name=\"support_type\"\r\n\r\nRefund\r\n"));
        QCOMPARE(upload.body.contains("name=\"attachment_file\""), withImage);
        if (withImage) {
            QFile file(picked);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(upload.body.contains(file.readAll()));
        }
    }
};

QTEST_MAIN(TestSupportScreens)
#include "tst_support_screens.moc"
