// The support pages against a loopback fake server: the ticket list, a ticket's thread and its
// reply form, and the feedback list and its send.

#include "base/common/picture_reader.h"
#include "services/common/file_picker_services.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "state/support/create_ticket_bloc.h"
#include "state/support/feedback_bloc.h"
#include "state/support/ticket_bloc.h"
#include "support/markup_text.h"
#include "support/message_recorder.h"
#include "support/pictures.h"
#include "support/reply_forms.h"
#include "support/routed_window.h"
#include "support/service_fixture.h"
#include "support/waits.h"
#include "views/common/card_list_view.h"
#include "views/common/extensions.h"
#include "views/common/network_image.h"
#include "views/common/theme_datas.h"
#include "views/shell/app_routes.h"
#include "views/shell/navigator.h"
#include "views/shell/unsaved_work.h"
#include "views/support/create_ticket_screen.h"
#include "views/support/feedback_screen.h"
#include "views/support/support_lists.h"
#include "views/support/ticket_chat_screen.h"
#include "views/support/tickets_screen.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using test_support::MessageRecorder;
using test_support::RecordedRequest;
using test_support::ReplyForm;
using test_support::replyForms;
using test_support::ScriptedReply;
using test_support::ServiceFixture;

namespace {

// Builds the service's success envelope around data: accepted(Json::array()) gives status
// "success" with an empty list in "data". The list members below are held in this form, and
// storedIn depends on "data" being an array it can append to.
QByteArray accepted(const Json &data) {
    Json body = Json::object();
    body["status"] = "success";
    body["data"] = data;
    return QByteArray::fromStdString(body.dump());
}

// A refusal carried in the body: status "error" and a message, with no "data". The reply, feedback
// and ticket tests use it as the answer to a send, and the form tests then expect the page's own
// wording, not "Not allowed".
QByteArray refused() {
    return QByteArray::fromStdString(Json{{"status", "error"}, {"message", "Not allowed"}}.dump());
}

// The feedback page among pages that stand in for the others.
QWidget *feedbackRoutes(const QString &name, const QVariant &arguments) {
    // Just the feedback route is built for real. Any other name, "/home" included, becomes a bare
    // QWidget that sends no request, so request counts in tests using this builder come from the
    // feedback page alone.
    if (name == QLatin1String("/feedback_screen"))
        return AppRoutes::generateRoute(name, arguments);
    return new QWidget;
}

// One row of the ticket list as the server sends it. The id is Json so that a test can send a
// number (101), a numeric string ("101") or text that is no number ("T-101"). The attachment
// likewise may be a name, an empty string or, by default, null.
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
    // The path is filled in whether or not there is an attachment_file, so the path alone does not
    // mean a ticket has a picture. The attachment test expects the image's address to be its base
    // followed by this value.
    row["attachment_path"] = "uploads/a.png";
    row["ticket_status"] = status;
    // The label is made from the number, 9 giving "Label 9", so ticketCards can tell that the
    // server's own label is kept even for a status outside 1 to 3.
    row["ticket_statusname"] = "Label " + std::to_string(status);
    row["posteddate"] = "03/02/26 09:05 PM";
    row["postedtime"] = "21:05";
    row["isReply"] = isReply;
    return row;
}

// One message of a thread. Ticket number, status and date are fixed because the tests vary the
// sender and the message alone; the empty "file" stands for a message without an attachment.
Json threadRow(const char *sender, const char *message) {
    return Json{{"ticketid", "101"}, {"sendername", sender}, {"message", message},
                {"file", ""},        {"status", 1},          {"posteddate", "03/02/26"}};
}

// A list reply with row added to its data.
QByteArray storedIn(const QByteArray &list, const Json &row) {
    // Parses a copy and returns new bytes, leaving the argument as it was; callers must assign the
    // result back, as script() does. With an empty accepted list and one row, "data" ends up with
    // one element, and later calls append after it.
    Json body = Json::parse(list.toStdString());
    body["data"].push_back(row);
    return QByteArray::fromStdString(body.dump());
}

// Reads one text from a JSON request body. A key that is not there gives an empty string, while a
// body that is not JSON makes the parse throw, so multipart requests go through fieldOf instead.
std::string bodyText(const RecordedRequest &request, const char *key) {
    return Json::parse(request.body.toStdString()).value(key, "");
}

// A text field of a multipart request.
QByteArray fieldOf(const RecordedRequest &request, const char *name) {
    // A form field's value follows its name after one blank line and ends at the next line break:
    // name="support_type", CR LF CR LF, Refund, CR LF gives "Refund". A field with another header
    // between its name and the blank line is not found, and a value of several lines would be cut
    // at the first CR LF.
    const QByteArray head = QByteArray("name=\"") + name + "\"\r\n\r\n";
    const qsizetype from = request.body.indexOf(head);
    // An absent field gives empty bytes. Without this return, the -1 from indexOf would be used as
    // a position and a piece of some other part would be read as the value.
    if (from < 0)
        return {};
    const qsizetype start = from + head.size();
    return request.body.mid(start, request.body.indexOf("\r\n", start) - start);
}

// Counts the recorded requests for one action. The name is matched from "actionVal=" up to the
// next "&", so an action whose name merely begins with the one asked for is not counted; it also
// means actionVal must not be the last parameter of the query.
int asked(const QList<RecordedRequest> &requests, const char *action) {
    int n = 0;
    for (const RecordedRequest &r : requests)
        n += r.query.contains(QByteArray("actionVal=") + action + "&") ? 1 : 0;
    return n;
}

} // namespace

// Drives the support pages and their blocs with real requests to one fake API. The members below
// are the server's state: a test sets them, the handler from script() answers from them and may
// append what was sent, and the test then compares the page with the recorded requests. init()
// puts that state back before each test function and data row. The fixture itself lives from
// initTestCase to cleanupTestCase, so whatever a test adds to it outside these members has to be
// undone by that test.
class TestSupportScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    // Reply bodies kept as ready bytes. The handler looks at them when a request arrives, so a
    // test may set them at any time before the page asks.
    QByteArray tickets = accepted(Json::array());
    QByteArray threadRows = accepted(Json::array());
    // A whole scripted reply where the lists are bare bodies, because the reply test also runs
    // over answers that are more than a JSON body with a success status.
    ScriptedReply replyAnswer = ScriptedReply::json(accepted(Json::array()));
    QByteArray feedbacks = accepted(Json::array());
    // The answer to a send, kept apart from the list above. Together with feedbackStores it lets a
    // send be accepted without showing up in the list that is fetched next.
    QByteArray feedbackAnswer = accepted(Json::array());
    // Bare success without "data": creating a ticket is tested with an answer that says nothing
    // about the new ticket, so the ticket list is where it can be found.
    ScriptedReply createAnswer = ScriptedReply::json("{\"status\":\"success\"}");
    // The server keeps what it is sent: the thread, the feedback list and the ticket list then
    // show it.
    bool replyStores = true;
    bool feedbackStores = true;
    bool ticketStores = true;
    // Holds shot.png, written once in initTestCase, and picked.jpg, rewritten by each row of the
    // attachment test. The directory is removed when the test object is destroyed.
    QTemporaryDir dir;
    // The path the fake file picker hands out. The picker reads it when it is asked, so a test
    // must set it before it clicks the add button.
    QString picked;

    // Installs the fake service. The handler captures this and not copies, so changes a test makes
    // after init() still take effect, and what a send appends is there for the next fetch.
    void script() {
        fx->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.query.contains("actionVal=getTicket&"))
                return ScriptedReply::json(tickets);
            if (request.query.contains("actionVal=replyTicket&"))
                return ScriptedReply::json(threadRows);
            // Storing and answering are independent. The row is stored before the answer leaves,
            // so the thread fetched after that answer already has it, and it is stored even when
            // replyAnswer reports a failure: that is the case of a reply that arrived although its
            // answer says otherwise.
            if (request.query.contains("actionVal=send_ticket_reply&")) {
                if (replyStores)
                    threadRows =
                        storedIn(threadRows, threadRow("Dr A", bodyText(request, "message").c_str()));
                return replyAnswer;
            }
            if (request.query.contains("actionVal=getFeedbackContent&"))
                return ScriptedReply::json(feedbacks);
            // Works as the reply branch does: the text sent is added to the list first and the
            // answer given after it, whatever that answer is. With feedbackStores false and a
            // success answer, the send is taken but not listed.
            if (request.query.contains("actionVal=saveFeedbackSupport&")) {
                if (feedbackStores)
                    feedbacks =
                        storedIn(feedbacks, Json{{"id", 90},
                                                 {"txt_content", bodyText(request, "txtSupportContent")},
                                                 {"date", "03/02/26"}});
                return ScriptedReply::json(feedbackAnswer);
            }
            // One category with two issues. The form tests lean on both facts:
            // freshTicketFormSendsNothing waits for exactly one category, and createTicket chooses
            // "Refund", which has to be among the issues.
            if (request.query.contains("actionVal=ticket_category&"))
                return ScriptedReply::json(
                    accepted(Json::array({Json{{"category", "Billing"},
                                               {"issues", Json::array({Json{{"support_type", "Refund"}},
                                                                       Json{{"support_type", "Plan"}}})}}})));
            if (request.query.contains("actionVal=createTicket&")) {
                // The new row takes its support type and description from the multipart fields
                // that were sent. Left at the defaults of ticketRow they would read "Billing" and
                // "Cannot print" for any request, and the list would not reflect what the form
                // sent.
                if (ticketStores) {
                    Json row = ticketRow(140, "Low", 1, 0);
                    row["support_type"] = fieldOf(request, "support_type").toStdString();
                    row["issue_description"] = fieldOf(request, "issue_description").toStdString();
                    tickets = storedIn(tickets, row);
                }
                return createAnswer;
            }
            // An action not named above gets no answer from this handler. A test that needs one
            // more action has to add a branch here or, as the attachment test does, set a rule for
            // the path.
            return std::nullopt;
        });
    }

    // Returns the requests recorded up to this call. The QTRY macros evaluate their expression
    // again on each poll, which is why the waits call this inside the macro; a list kept in a
    // variable would never grow.
    QList<RecordedRequest> requests() const { return fx->apiRequests(); }
    // Finds the picker that initTestCase registered, so the ticket form opens no file dialog and
    // gets the path in picked.
    static FilePickerServices &picker() { return get_it_bindings::getIt().get<FilePickerServices>(); }

    // Makes a page the way its route would: the bloc is attached to the page and given its first
    // fetch. The page is owned from the first line, so it is freed whatever happens after. It is
    // returned hidden; a test that checks visibility or painting must call show() itself.
    template <typename Screen, typename BlocT> std::unique_ptr<Screen> withBloc(Screen *screen) {
        std::unique_ptr<Screen> page(screen);
        auto *bloc = BlocProvider::provide(page.get(), new BlocT(fx->apiServices(), fx->local()));
        // Decided at compile time, so a bloc never has to accept the other one's event. Whatever
        // is not a TicketBloc gets the feedback fetch; a third bloc type would need its own
        // branch.
        if constexpr (std::is_same_v<BlocT, TicketBloc>)
            bloc->add(TicketBloc::FecthTicket{});
        else
            bloc->add(FeedbackBloc::FecthFeedBack{});
        // Sized before it is shown, so the first layout is already the wide one. ticketCards
        // counts on this width for its three cards to a row.
        page->resize(1366, 768);
        return page;
    }

    // The feedback page pushed in `window` once it has asked for its list, with its dialog open and
    // the keyboard in the dialog's field; null when any of it did not come.
    FeedbackScreen *openFeedbackDialog(RoutedWindow &window, QPlainTextEdit *&field) {
        // The steps depend on one another: the route must be on top before the page can be cast,
        // its list must have been asked for before the dialog opens, and the field must have the
        // focus before the caller types.
        window.nav->push(QStringLiteral("/feedback_screen"));
        auto *page = qobject_cast<FeedbackScreen *>(window.nav->topWidget());
        // Waits for a count of exactly one, so this works for the first feedback page of a test
        // and would time out if the list had been fetched before.
        if (!page || !QTest::qWaitFor([this] { return asked(requests(), "getFeedbackContent") == 1; }, 10000))
            return nullptr;
        page->openDialog();
        // The field is looked up again on each poll because the dialog may not have built it yet.
        // After a failure the caller's pointer can be null or point to a field without the focus,
        // so callers check the returned page before using it.
        const bool typing = QTest::qWaitFor([&] {
            field = window.main->findChild<QPlainTextEdit *>(QStringLiteral("feedbackField"));
            return field && QApplication::focusWidget() == field;
        });
        return typing ? page : nullptr;
    }

    // The ticket list of one ticket, shown, its description opened by a tap on its toggle.
    std::unique_ptr<TicketsScreen> oneTicketOpened(QSize size) {
        auto page = withBloc<TicketsScreen, TicketBloc>(
            new TicketsScreen(QStringLiteral("https://x/api/"), fx->dio().dio()));
        // Replaces the 1366 by 768 that withBloc set. It comes before show() so that the card is
        // laid out once, at the width the test is about.
        page->resize(size);
        page->show();
        // QVERIFY cannot be used here, since it returns without a value. On a timeout the page
        // comes back with its card still closed, and the caller's own check, on isOpen(0) or on
        // the painted description, is what fails.
        if (!QTest::qWaitFor([&] { return page->tickets()->rowCount() == 1 && page->list()->isVisible(); },
                             10000))
            return page;
        // The toggle is painted by the delegate and is no widget, so there is nothing to look up
        // and click. Its rectangle is worked out from the card's, in the viewport's coordinates,
        // which is why the click goes to the viewport.
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {},
                          support_lists::TicketCardDelegate::toggleRect(
                              page->list()->visualRect(page->tickets()->index(0, 0)))
                              .center());
        return page;
    }

private Q_SLOTS:
    void initTestCase() {
        // One server serves the whole run. It is created before the picker is registered and
        // before init() touches fx for the first time.
        fx = std::make_unique<ServiceFixture>();
        // Stands in for the system's file dialog. The lambda returns picked as it is at the moment
        // of the call, so one registration serves tests that pick different files.
        get_it_bindings::getIt().registerSingleton(
            new FilePickerServices([this](const QString &, const QString &) { return QStringList{picked}; }));
        // A real picture on disk, since the form reads what is picked and createTicket compares
        // the uploaded bytes with this file. If it could not be written the run stops here and not
        // in a later, less obvious place.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(dir.filePath(QStringLiteral("shot.png"))));
    }
    // Runs before each test function and again before each data row, so rows do not see each
    // other's tickets, messages or answers. A new member that the handler uses has to be reset
    // here too.
    void init() {
        fx->resetSession();
        fx->local().jwt = QStringLiteral("tok");
        // The lists are put back to empty because the handler appends to them: without this, a
        // reply stored by one row would be counted in the thread of the next.
        tickets = accepted(Json::array());
        threadRows = accepted(Json::array());
        replyAnswer = ScriptedReply::json(accepted(Json::array()));
        feedbacks = accepted(Json::array());
        feedbackAnswer = accepted(Json::array());
        createAnswer = ScriptedReply::json("{\"status\":\"success\"}");
        // Storing is the default, so a test that says nothing gets a server that keeps what it is
        // sent; the rows for a lost entry turn this off.
        replyStores = feedbackStores = ticketStores = true;
        picked.clear();
        script();
    }
    // Deletes what the test released with deleteLater. Deferred deletions wait for an event loop
    // and none runs between two tests, so they have to be asked for by type or old widgets could
    // still react in the next test.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void cleanupTestCase() { fx.reset(); }

    void emptyTicketList() {
        auto page = withBloc<TicketsScreen, TicketBloc>(
            new TicketsScreen(QStringLiteral("https://x/api/"), fx->dio().dio()));
        // Needed for the check below: isVisible() stays false for a child of a window that was
        // never shown, whatever the page did with its label.
        page->show();
        QLabel *empty = page->findChild<QLabel *>(QStringLiteral("empty"));
        QTRY_VERIFY_WITH_TIMEOUT(empty->isVisible(), 10000);
        QCOMPARE(empty->text(), QStringLiteral("No Tickets !"));
        // Checked once the empty text shows: the two states exclude each other, so a loader left
        // running beside the message counts as a failure.
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("loader"))->isVisible());
    }

    // Priority dots, status chips, reply backgrounds and attachment buttons, card by card; a tap
    // on the toggle opens the description in place, one on the attachment button opens the
    // preview, one elsewhere opens the ticket.
    void ticketCards() {
        // The four rows cover the cases of a card: a priority in capitals, mixed case, empty and
        // unknown; the statuses 1, 2, 3 and the unknown 9; an attachment that is named, empty or
        // null; and one replied ticket, the second.
        tickets = accepted(Json::array({ticketRow(1, "LOW", 1, 0, "a.png"), ticketRow(2, "Medium", 2, 1, ""),
                                        ticketRow(3, "", 3, 0), ticketRow(4, "urgent", 9, 0)}));
        auto page = withBloc<TicketsScreen, TicketBloc>(
            new TicketsScreen(QStringLiteral("https://x/api/"), fx->dio().dio()));
        page->show();
        QTRY_COMPARE_WITH_TIMEOUT(page->tickets()->rowCount(), 4, 10000);
        QTRY_VERIFY(page->list()->isVisible());
        const AppTheme &theme = ThemeDatas::of(page.get());
        // Expected dots by row. "LOW" and "Medium" must match their lower-case names, while the
        // empty and the unknown priority both fall to the colour of "high".
        const QList<QColor> dots{TicketsScreen::priorityColor("low"), TicketsScreen::priorityColor("medium"),
                                 TicketsScreen::priorityColor("high"), TicketsScreen::priorityColor("high")};
        // Guards the comparison that follows: if the function gave one colour for everything, the
        // rows would match the expected list and prove nothing.
        QVERIFY(dots[0] != dots[1] && dots[1] != dots[2]);
        // Expected chips by row: status 1 and status 2 have their own colours, and 3 shares its
        // colour with the unknown 9.
        const QList<QColor> chips{ColorExtenstion::getOpacity(theme.secondaryHeaderColor, 0.2),
                                  ColorExtenstion::getOpacity(theme.hoverColor, 0.2),
                                  ColorExtenstion::getOpacity(theme.primaryColor, 0.2),
                                  ColorExtenstion::getOpacity(theme.primaryColor, 0.2)};
        CardListView *list = page->list();
        const QImage shot = list->viewport()->grab().toImage();
        // A grabbed image is measured in device pixels and the rectangles in logical ones. On a
        // screen of ratio 2 the point (10, 6) is read at (20, 12); without the factor the samples
        // would land in the wrong place.
        const qreal ratio = shot.devicePixelRatio();
        const auto pixel = [&](QPoint p) { return shot.pixelColor(int(p.x() * ratio), int(p.y() * ratio)); };
        QList<QColor> fills;
        for (int i = 0; i < 4; ++i) {
            const Ticket &ticket = page->tickets()->at(i);
            QCOMPARE(TicketsScreen::priorityColor(ticket.priority_type), dots.at(i));
            QCOMPARE(TicketsScreen::statusColor(ticket.ticket_status, page.get()), chips.at(i));
            // The numbers repeat the statuses of the rows above, 1, 2, 3 and 9, so a label that
            // was computed from a known status, or dropped for an unknown one, would not match.
            QCOMPARE(ticket.ticket_statusname, QStringLiteral("Label %1")
                                                   .arg(i == 0   ? 1
                                                        : i == 1 ? 2
                                                        : i == 2 ? 3
                                                                 : 9));
            const QRect row = list->visualRect(page->tickets()->index(i, 0));
            // The card's fill, just inside its upper right corner.
            // A replied ticket on the hover colour, the others on the background colour.
            fills.append(pixel(QPoint(row.right() - 8, row.top() + 6)));
        }
        // Compared by name(), which gives the red, green and blue parts without the alpha. Rows 0,
        // 2 and 3 have isReply 0 and must share this fill; row 1 is the replied one and must
        // differ.
        QCOMPARE(fills.at(0).name(), theme.scaffoldBackground.name());
        QCOMPARE(fills.at(2), fills.at(0));
        QCOMPARE(fills.at(3), fills.at(0));
        QVERIFY(fills.at(1) != fills.at(0));
        // Three to a row in a wide window.
        const QRect first = list->visualRect(page->tickets()->index(0, 0));
        // Cards 0 and 1 are on one line, card 3 is below them and a card is narrower than half the
        // list. Together these rule out a single column and a layout with all four side by side.
        QCOMPARE(list->visualRect(page->tickets()->index(1, 0)).y(), first.y());
        QVERIFY(list->visualRect(page->tickets()->index(3, 0)).y() > first.y());
        QVERIFY(first.width() < list->viewport()->width() / 2);

        // The description opens in place and makes its card taller.
        const int closedHeight = first.height();
        // The click uses the rectangle of the closed card, taken before anything moves. The open
        // state is checked at once, but the height is waited for, because the list lays its cards
        // out again later.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          support_lists::TicketCardDelegate::toggleRect(first).center());
        QVERIFY(page->tickets()->isOpen(0));
        QTRY_VERIFY(list->visualRect(page->tickets()->index(0, 0)).height() > closedHeight);
        // The first ticket does have an attachment, so this shows that a tap on the toggle is not
        // also taken as one on the attachment button.
        QCOMPARE(page->window()->findChildren<QWidget *>(QStringLiteral("attachmentPreview")).size(), 0);
    }

    // In the dark a card on the page's colour is closed all round: its top edge stands off the page
    // as its bottom does (the shadow below was its only edge), from the start and after a switch.
    void darkTicketCardsAreClosedAllRound_data() {
        QTest::addColumn<bool>("switched");
        QTest::newRow("dark from the start") << false;
        QTest::newRow("switched from light") << true;
    }
    void darkTicketCardsAreClosedAllRound() {
        QFETCH(bool, switched);
        const bool light = false;
        // The second argument is true for light. The row "switched from light" therefore builds
        // its page in light and changes below; the other row is dark from here on.
        ThemeDatas::apply(*qApp, switched);
        // The theme belongs to the application and init() does not reset it. The guard brings back
        // light and clears the style sheet even when a failed check leaves the test early, so
        // later tests are not painted dark.
        const auto plain = qScopeGuard([] {
            ThemeDatas::apply(*qApp, true);
            qApp->setStyleSheet(QString());
        });
        tickets = accepted(Json::array({ticketRow(1, "low", 1, 0)}));
        auto page = withBloc<TicketsScreen, TicketBloc>(
            new TicketsScreen(QStringLiteral("https://x/api/"), fx->dio().dio()));
        page->show();
        QTRY_COMPARE_WITH_TIMEOUT(page->tickets()->rowCount(), 1, 10000);
        QTRY_VERIFY(page->list()->isVisible());
        // Despite its name, light holds false, so this asks for dark. In the first row it repeats
        // the theme already set; in the second it switches with the list on screen, which tests
        // that the visible cards follow.
        ThemeDatas::apply(*qApp, light);
        CardListView *list = page->list();
        const QModelIndex index = page->tickets()->index(0, 0);
        QStyleOptionViewItem option;
        option.rect = list->visualRect(index);
        // A list item is larger than the card painted in it. The delegate gives the card's own
        // rectangle from the item's, and the samples below need that inner one to hit the edges.
        const QRect card = list->cardDelegate()->cardRect(option, index);
        const QImage shot = list->viewport()->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const auto pixel = [&](int x, int y) { return shot.pixelColor(int(x * ratio), int(y * ratio)); };
        // Six pixels above the card lies the page's own colour, the reference for the two edge
        // samples.
        const QColor page_ = pixel(card.center().x(), card.top() - 6);
        const QColor top = pixel(card.center().x(), card.top());
        // QRect::bottom() is the last row inside, so the row after it is the first below the card:
        // a card from 10 with height 100 has bottom 109 and is sampled at 110, where its shadow
        // starts.
        const QColor bottom = pixel(card.center().x(), card.bottom() + 1);
        QVERIFY2(top != page_, qPrintable(top.name() + QLatin1Char(' ') + page_.name()));
        QVERIFY2(bottom != page_, qPrintable(bottom.name()));
    }

    // A long word on a card (a 146-character address) is broken inside it: no card is wider than
    // its list, in the ticket list, a thread and the feedback list.
    void longWordsStayInside() {
        const std::string url = "https://example.com/" + std::string(126, 'x');
        Json row = ticketRow(1, "low", 1, 0);
        row["issue_description"] = url;
        row["support_type"] = url;
        tickets = accepted(Json::array({row}));
        threadRows = accepted(Json::array({threadRow("BrightDesk", url.c_str())}));
        feedbacks = accepted(Json::array({Json{{"id", 1}, {"txt_content", url}, {"date", "Dec 1"}}}));
        // Shared by the three lists. A failed QVERIFY in here returns from the lambda and not from
        // the test: the failure is recorded and the next list is still checked.
        const auto check = [](CardListView *list, QAbstractItemModel *model, int minHeight) {
            QVERIFY(list->isVisible());
            for (int r = 0; r < model->rowCount(); ++r) {
                const QRect rect = list->visualRect(model->index(r, 0));
                // QRect::right() is the last column inside, so "less than the width" allows a card
                // that ends exactly at the viewport's edge: in a list 600 wide, 599 passes and 600
                // does not.
                QVERIFY(rect.left() >= 0 && rect.right() < list->viewport()->width());
            }
            // A maximum of 0 means there is nothing to scroll sideways, which also catches content
            // that is too wide without being part of a card's rectangle.
            QVERIFY(list->horizontalScrollBar()->maximum() == 0);
            QVERIFY2(list->contentHeight() >= minHeight, qPrintable(QString::number(list->contentHeight())));
        };
        auto ticketsPage = oneTicketOpened(QSize(600, 700));
        QVERIFY(ticketsPage->tickets()->isOpen(0));
        // The cast is there because the page hands out its model as const while check takes a
        // plain QAbstractItemModel. It reads rowCount and index and changes nothing.
        check(ticketsPage->list(), const_cast<support_lists::TicketListModel *>(ticketsPage->tickets()), 0);

        auto thread = std::make_unique<TicketChatScreen>(Ticket::fromJson(ticketRow("101", "low", 1, 0)),
                                                         fx->apiServices(), fx->local(), fx->dio().dio());
        thread->resize(600, 700);
        thread->show();
        // Two rows from one server message: the first row is the ticket's own description, placed
        // before the messages of the thread.
        QTRY_COMPARE_WITH_TIMEOUT(thread->thread()->rowCount(), 2, 10000);
        QTRY_VERIFY(thread->threadList() && thread->threadList()->isVisible());
        // The message of 146 characters takes several lines at this width.
        QStyleOptionViewItem option;
        option.rect = thread->threadList()->visualRect(thread->thread()->index(1, 0));
        // A floor for the wrapping: the row must be higher than four lines of its 14 font. A
        // message that was cut short to one line would stay inside the list and still fail here.
        QVERIFY(option.rect.height() > 4 * QFontMetrics(support_lists::CardLook::font(14)).height());
        check(thread->threadList(), const_cast<support_lists::TicketThreadModel *>(thread->thread()), 0);

        auto feedback = withBloc<FeedbackScreen, FeedbackBloc>(new FeedbackScreen);
        feedback->resize(600, 700);
        feedback->show();
        QTRY_COMPARE_WITH_TIMEOUT(feedback->entries()->rowCount(), 1, 10000);
        QTRY_VERIFY(feedback->list()->isVisible());
        // The same floor for the feedback text, three lines of the 16 font, passed to check since
        // the list holds this one entry.
        check(feedback->list(), const_cast<support_lists::FeedbackModelList *>(feedback->entries()),
              3 * QFontMetrics(support_lists::CardLook::font(16)).height());
    }

    // Another person's text on the support pages is painted as the characters it holds: ticket
    // titles, types, descriptions and statuses, thread senders and messages, feedback entries.
    void plainText() {
        test_support::MarkupText markup;
        // The marked-up text also serves as the ticket's id below, because the thread page puts
        // the id into its title as it was sent.
        const std::string text = markup.text().toStdString();
        Json row = ticketRow(Json(text), "low", 1, 0);
        row["support_type"] = "<i>Type</i>";
        row["ticket_statusname"] = "<b>Open</b>";
        row["issue_description"] = "<u>desc</u>";
        row["user_name"] = "<s>Dr</s> A";
        tickets = accepted(Json::array({row}));
        // "&amp;" has to be painted as those five characters. Shown as rich text it would turn
        // into a single "&", which tag checks alone would not notice.
        threadRows = accepted(Json::array({threadRow("<b>Sam</b>", "<i>hello</i> &amp; bye")}));
        feedbacks = accepted(
            Json::array({Json{{"id", 1}, {"txt_content", "<b>Great</b> app"}, {"date", "<i>Dec</i>"}}}));

        // The description must be open, since "<u>desc</u>" is one of the texts looked for in the
        // painted card.
        auto ticketsPage = oneTicketOpened(QSize(1366, 768));
        // The painted pieces are joined without a separator, so a text drawn in several runs is
        // still found whole.
        const QString cards = test_support::PaintedTexts::of(ticketsPage->list()->viewport()).join(QString());
        for (const char *part : {"<i>Type</i>", "<b>Open</b>", "<u>desc</u>"})
            QVERIFY2(cards.contains(QLatin1String(part)), qPrintable(cards));

        // The page's title: "Ticket " and the number as sent.
        {
            // The title is checked on a page of its own because this id is no number, and such a
            // page never fetches a thread. The id is replaced by 101 further down for that.
            auto titled = std::make_unique<TicketChatScreen>(Ticket::fromJson(row), fx->apiServices(),
                                                             fx->local(), fx->dio().dio());
            titled->resize(900, 700);
            const QString title = test_support::PaintedTexts::of(titled.get()).join(QString());
            // Ten characters of the id are enough to show that the markup is painted as text, and
            // the check still holds if the title is shortened after them.
            QVERIFY2(title.contains(QStringLiteral("Ticket ") + QString::fromStdString(text).left(10)),
                     qPrintable(title));
            // Looks at the labels as well as at the painting: one that holds the markup must be
            // showing it as plain text.
            for (QLabel *label : titled->findChildren<QLabel *>())
                if (label->text().contains(QStringLiteral("<b>Bo</b>")))
                    QVERIFY(test_support::showsPlain(label));
        }
        // From here on a readable number is needed: with the marked-up id the page would ask for
        // no thread and the wait for two rows would never end.
        row["ticket_id"] = 101;
        auto thread = std::make_unique<TicketChatScreen>(Ticket::fromJson(row), fx->apiServices(),
                                                         fx->local(), fx->dio().dio());
        thread->resize(900, 700);
        thread->show();
        QTRY_COMPARE_WITH_TIMEOUT(thread->thread()->rowCount(), 2, 10000);
        QTRY_VERIFY(thread->threadList() && thread->threadList()->isVisible());
        const QString painted =
            test_support::PaintedTexts::of(thread->threadList()->viewport()).join(QString());
        for (const char *part : {"<b>Sam</b>", "<i>hello</i> &amp; bye", "<s>Dr</s>", "<u>desc</u>"})
            QVERIFY2(painted.contains(QLatin1String(part)), qPrintable(painted));

        auto feedback = withBloc<FeedbackScreen, FeedbackBloc>(new FeedbackScreen);
        feedback->show();
        QTRY_COMPARE_WITH_TIMEOUT(feedback->entries()->rowCount(), 1, 10000);
        QTRY_VERIFY(feedback->list()->isVisible());
        const QString entries = test_support::PaintedTexts::of(feedback->list()->viewport()).join(QString());
        QVERIFY2(entries.contains(QStringLiteral("<b>Great</b> app")), qPrintable(entries));
        QVERIFY2(entries.contains(QStringLiteral("<i>Dec</i>")), qPrintable(entries));
    }

    // The thread: support messages say "Support", a closed ticket has no reply control.
    void threadOfATicket_data() {
        // Statuses 1 and 2 leave the ticket open for replies and 3 closes it. The thread itself is
        // shown in each case.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("canReply");
        QTest::newRow("pending") << 1 << true;
        QTest::newRow("in progress") << 2 << true;
        QTest::newRow("closed") << 3 << false;
    }
    void threadOfATicket() {
        QFETCH(int, status);
        QFETCH(bool, canReply);
        // Two senders whose names share a beginning. The first is shown as "Support" and the
        // second, longer one keeps its name, so the rule compares the whole name and not its
        // start.
        threadRows =
            accepted(Json::array({threadRow("BrightDesk", "On it"), threadRow("BrightDesk Team", "x")}));
        auto page = std::make_unique<TicketChatScreen>(Ticket::fromJson(ticketRow("101", "low", status, 0)),
                                                       fx->apiServices(), fx->local(), fx->dio().dio());
        // The page is never shown, so the fetch starts with its construction. Three rows are the
        // ticket's description at index 0 and the two messages at 1 and 2.
        QTRY_COMPARE_WITH_TIMEOUT(page->thread()->rowCount(), 3, 10000);
        using support_lists::TicketThreadDelegate;
        QCOMPARE(TicketThreadDelegate::senderLabel(page->thread()->messageAt(1)), QStringLiteral("Support"));
        QCOMPARE(TicketThreadDelegate::senderLabel(page->thread()->messageAt(2)),
                 QStringLiteral("BrightDesk Team"));
        // The reply button is looked up, not checked for being enabled: on a closed ticket it must
        // not exist at all.
        QCOMPARE(bool(page->findChild<QToolButton *>(QStringLiteral("reply"))), canReply);
        const RecordedRequest fetch = requests().last();
        QVERIFY(fetch.query.contains("actionVal=replyTicket&"));
        // The list sent the number as the string "101"; the request has to carry it as the JSON
        // number 101, and Json(101) does not equal a string.
        QCOMPARE(Json::parse(fetch.body.toStdString()).at("ticketid"), Json(101));
    }

    // A ticket number that is not a number: no request for any thread, no reply control.
    void unreadableTicketNumber() {
        auto page = std::make_unique<TicketChatScreen>(Ticket::fromJson(ticketRow("T-101", "low", 1, 0)),
                                                       fx->apiServices(), fx->local(), fx->dio().dio());
        // The thread area appears although nothing is fetched, so the page must not wait for an
        // answer that will never come.
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QWidget *>(QStringLiteral("thread")), 10000);
        QVERIFY(!page->ticketId());
        QVERIFY(!page->findChild<QToolButton *>(QStringLiteral("reply")));
        // Called directly because there is no button to click. The sheet has to stay hidden even
        // then, so the rule lies in the method and not just in the missing control.
        page->sbSheet();
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("replySheet"))->isHidden());
        QCOMPARE(asked(requests(), "replyTicket"), 0);
        QCOMPARE(asked(requests(), "send_ticket_reply"), 0);
    }

    // The column taken says whether the service's answer accepts the reply, and stored whether the
    // thread lists it afterwards; the two vary separately. An empty error means the reply went
    // through and the sheet closes. In the first two rows the answer is never used, as nothing is
    // sent.
    void reply_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ScriptedReply>("answer");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("error");
        const ScriptedReply ok = ScriptedReply::json(accepted(Json::array()));
        QTest::newRow("empty") << QString() << ok << false << false << "The field cannot be empty.";
        QTest::newRow("two letters") << "ab" << ok << false << false
                                     << "Input must be at least 3 characters long";
        // Length is counted without trimming: three spaces are three characters, so they pass the
        // rule and are sent as they are.
        QTest::newRow("three spaces, kept") << "   " << ok << true << true << QString();
        // The page says why in its own words: a refusal's are shown by the operation. What the
        // thread shows is sent, whatever the answer said.
        for (const ReplyForm &form : replyForms())
            QTest::newRow(form.name) << "Please help" << form.reply << form.taken << form.stored
                                     << (form.taken || form.stored
                                             ? form.says(TicketChatScreen::notShownText, QString())
                                             : TicketChatScreen::notSentText);
        // Neither taken nor stored. The expected text is the page's own, not the "Not allowed" of
        // the answer.
        QTest::newRow("refused") << "Please help" << ScriptedReply::json(refused()) << false << false
                                 << TicketChatScreen::notSentText;
    }

    // A reply over every form of answer: the thread is fetched again after any answer, and the
    // field is emptied once it shows the reply; otherwise the text stays with why. A reply the
    // service took is no unsaved work and goes no second time: the button looks again. A text the
    // rule refuses is not sent. Nothing is sent again by itself.
    void reply() {
        QFETCH(QString, text);
        QFETCH(ScriptedReply, answer);
        QFETCH(bool, taken);
        QFETCH(bool, stored);
        QFETCH(QString, error);
        replyAnswer = answer;
        replyStores = stored;
        auto page = std::make_unique<TicketChatScreen>(Ticket::fromJson(ticketRow(101, "low", 1, 0)),
                                                       fx->apiServices(), fx->local(), fx->dio().dio());
        // The first fetch must be over before the reply is sent. Otherwise the count of two
        // further down could not be read as one fetch on opening and one after the send.
        QTRY_COMPARE_WITH_TIMEOUT(asked(requests(), "replyTicket"), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isFetching(), 10000);
        page->sbSheet();
        auto *field = page->findChild<QLineEdit *>(QStringLiteral("replyField"));
        auto *sheet = page->findChild<QWidget *>(QStringLiteral("replySheet"));
        auto *errorLine = sheet->findChild<QLabel *>(QStringLiteral("error"));
        field->setText(text);
        // Attached before the click so that no signal can be missed; its single argument is
        // compared with the row below.
        QSignalSpy finished(page.get(), &TicketChatScreen::replyFinished);
        page->findChild<QPushButton *>(QStringLiteral("save"))->click();
        // The test's own copy of the rule: "ab" has 2 characters and stops here, three spaces have
        // 3 and go on. If the page's minimum changes, this number has to change with it.
        const bool valid = text.size() >= 3;
        if (!valid) {
            QCOMPARE(errorLine->text(), error);
            QVERIFY(!sheet->isHidden());
            QCOMPARE(asked(requests(), "send_ticket_reply"), 0);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        // A reply counts as arrived when the answer took it or the thread shows it. A failed
        // answer with the message in the thread is thus reported as success.
        QCOMPARE(finished.first().first().toBool(), taken || stored);
        QCOMPARE(asked(requests(), "send_ticket_reply"), 1);
        // One fetch on opening and one after the answer. The second is made for a refusal too,
        // since only the thread can tell whether the message was kept.
        QCOMPARE(asked(requests(), "replyTicket"), 2);
        auto *button = page->findChild<QPushButton *>(QStringLiteral("save"));
        if (error.isEmpty()) {
            QVERIFY(field->text().isEmpty());
            QVERIFY(sheet->isHidden());
            // The thread began empty on the server, so two rows are the ticket's description and
            // the reply just sent.
            QCOMPARE(page->thread()->rowCount(), 2);
            return;
        }
        QVERIFY(!sheet->isHidden());
        QCOMPARE(field->text(), text);
        QCOMPARE(errorLine->text(), error);
        QVERIFY(errorLine->isVisibleTo(sheet));
        // The text stays in the field in both cases but means different things. Not taken, it is
        // unsaved work and the button still says "Save"; taken but not listed, it is no longer
        // unsaved, and the button offers another look in place of a second send.
        QCOMPARE(page->hasUnsavedChanges(), !taken);
        QCOMPARE(button->text(), taken ? TicketChatScreen::lookAgainText : QStringLiteral("Save"));
        if (!taken)
            return;
        // Looking again reads the thread and sends nothing; once the text changes it is a new reply.
        button->click();
        // The third fetch comes from the button and the send count stays at one. This is what
        // keeps a reply the service already has from being posted twice.
        QTRY_COMPARE_WITH_TIMEOUT(asked(requests(), "replyTicket"), 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
        QCOMPARE(asked(requests(), "send_ticket_reply"), 1);
        QCOMPARE(field->text(), text);
        // One more character makes the text differ from the one that was taken, so the page treats
        // it as a new reply: the button sends again and leaving would lose something.
        QTest::keyClicks(field, QStringLiteral("!"));
        QCOMPARE(button->text(), QStringLiteral("Save"));
        QVERIFY(page->hasUnsavedChanges());
    }

    void attachmentsComeThroughTheManagerHandedIn_data() {
        QTest::addColumn<QString>("route");
        QTest::newRow("ticket list") << "tickets";
        QTest::newRow("ticket thread") << "thread";
    }
    // A ticket's attached picture is fetched through the HTTP manager its page was handed, so that
    // it follows that manager's proxy and connection rules, never through another the process holds.
    void attachmentsComeThroughTheManagerHandedIn() {
        QFETCH(QString, route);
        const QByteArray path = "/KelvoraAiNotes/api/uploads/a.png";
        // The picture gets a rule of its own because it is fetched by its path and not through an
        // actionVal, so the handler has no branch for it.
        fx->api.setRule(path, ScriptedReply{200, "image/png", test_support::pngOfZeros(16, 16)});
        // init() does not remove rules set on the server, so the test takes its own away, also
        // when a check fails halfway.
        const auto forget = qScopeGuard([this, path] { fx->api.removeRule(path); });
        tickets = accepted(Json::array({ticketRow(101, "low", 1, 0, "a.png")}));
        // Declared before the window and so destroyed after it: the pages keep using this manager
        // for as long as they live.
        QNetworkAccessManager handed;
        const QString base = fx->api.origin() + QStringLiteral("/KelvoraAiNotes/api/");
        RoutedWindow window([&handed, base](const QString &name, const QVariant &) -> QWidget * {
            ServiceLocator &locator = get_it_bindings::getIt();
            if (name == QLatin1String("tickets")) {
                auto *page = new TicketsScreen(base, handed);
                // provide() returns the bloc it attached, so the first fetch can be added in the
                // same statement. This repeats what withBloc does, for a page that a Navigator
                // creates.
                BlocProvider::provide(page,
                                      new TicketBloc(locator.get<ApiServices>(), locator.get<LocalDatas>()))
                    ->add(TicketBloc::FecthTicket{});
                return page;
            }
            if (name == QLatin1String("thread"))
                return new TicketChatScreen(Ticket::fromJson(ticketRow(101, "low", 1, 0, "a.png")),
                                            locator.get<ApiServices>(), locator.get<LocalDatas>(), handed);
            return new QWidget;
        });
        QVERIFY(window.atHome());
        window.nav->push(route);
        QWidget *page = window.nav->topWidget();
        // On the ticket list the button is painted inside the card and has to be hit by its
        // rectangle; on the thread it is a real tool button. Both ways end in the same preview.
        if (auto *list = qobject_cast<TicketsScreen *>(page)) {
            QTRY_VERIFY_WITH_TIMEOUT(list->tickets()->rowCount() == 1 && list->list()->isVisible(), 10000);
            QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {},
                              support_lists::TicketCardDelegate::attachmentRect(
                                  list->list()->visualRect(list->tickets()->index(0, 0)))
                                  .center());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QToolButton *>(QStringLiteral("attachment")), 10000);
            page->findChild<QToolButton *>(QStringLiteral("attachment"))->click();
        }
        NetworkImage *image = nullptr;
        // The preview is created some time after the click, so the lookup and the assignment are
        // repeated on each poll until the image exists.
        QTRY_VERIFY_WITH_TIMEOUT(
            (image = window.main->findChild<NetworkImage *>(QStringLiteral("attachmentImage"))) != nullptr,
            10000);
        QCOMPARE(image->address(), base + QStringLiteral("uploads/a.png"));
        // A QNetworkAccessManager is the parent of the replies it creates, so a single child shows
        // that the picture was requested once and through the manager handed in. It is read right
        // after the image appears, before the reply can be cleaned up.
        QCOMPARE(handed.findChildren<QNetworkReply *>().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(image->status(), NetworkImage::Status::Loaded, 10000);
        // The manager goes out of scope with the test, so its replies are given time to settle
        // first.
        QTRY_VERIFY(test_support::repliesSettled(handed));
    }

    // Esc backs out of the ticket list and a ticket's thread; a reply being typed is asked about
    // first, and kept when the provider keeps editing.
    void escapeBacksOutOfTheSupportPages_data() {
        // An empty typed means that Esc leaves at once. The name "tickets after thread" is no
        // route but a marker the test turns into two pushes.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("typed");
        QTest::newRow("tickets") << "tickets" << QString();
        QTest::newRow("tickets, back from a thread") << "tickets after thread" << QString();
        QTest::newRow("thread") << "thread" << QString();
        QTest::newRow("thread with a reply typed") << "thread"
                                                   << "Still broken";
    }
    void escapeBacksOutOfTheSupportPages() {
        QFETCH(QString, route);
        QFETCH(QString, typed);
        RoutedWindow window([](const QString &name, const QVariant &) -> QWidget * {
            if (name == QLatin1String("tickets")) {
                auto *page = new TicketsScreen(QStringLiteral("https://x/api/"),
                                               get_it_bindings::getIt().get<DioServices>().dio());
                BlocProvider::provide(page, new TicketBloc(get_it_bindings::getIt().get<ApiServices>(),
                                                           get_it_bindings::getIt().get<LocalDatas>()))
                    ->add(TicketBloc::FecthTicket{});
                return page;
            }
            if (name == QLatin1String("thread"))
                return new TicketChatScreen(Ticket::fromJson(ticketRow(101, "low", 1, 0)),
                                            get_it_bindings::getIt().get<ApiServices>(),
                                            get_it_bindings::getIt().get<LocalDatas>(),
                                            get_it_bindings::getIt().get<DioServices>().dio());
            return new QWidget;
        });
        QVERIFY(window.atHome());
        Navigator *nav = window.nav;
        if (route == QLatin1String("tickets after thread")) {
            // Back from a ticket's thread, the list takes the keys again.
            route = QStringLiteral("tickets");
            // The list is opened and covered by a thread, and Esc removes the thread. route is
            // rewritten so that the later comparisons name the page really on top, and the Esc
            // that follows checks that the list got the keyboard back.
            nav->push(route);
            nav->push(QStringLiteral("thread"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTRY_COMPARE(nav->routeNames().last(), route);
        } else {
            nav->push(route);
        }
        if (!typed.isEmpty()) {
            auto *page = qobject_cast<TicketChatScreen *>(nav->topWidget());
            QTRY_VERIFY_WITH_TIMEOUT(!page->isFetching(), 10000);
            page->sbSheet();
            // Typed into whatever has the focus, not into the field by name, so this also tests
            // that opening the sheet puts the caret there; the text is compared with the field's
            // further down.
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
            // Going back to editing is not finished as soon as the question has gone. The next Esc
            // is sent once this has settled, so that it raises a fresh question.
            QTRY_VERIFY(!unsaved_work::settling());
        }
        QWidget *focus = QApplication::focusWidget();
        // Esc goes to the widget with the focus, so that must be the top page or something inside
        // it; a focus left behind on a covered page would send the key to the wrong place.
        QVERIFY(focus && (focus == nav->topWidget() || nav->topWidget()->isAncestorOf(focus)));
        QTest::keyClick(focus, Qt::Key_Escape);
        // The reply was kept by the first question, so the second Esc must ask again. This time it
        // is discarded, and no send may have happened in either round.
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
        // The page stays hidden here: the model fills from the answer without the page being
        // shown, and the texts are compared as stored, markup included.
        QTRY_COMPARE_WITH_TIMEOUT(page->entries()->rowCount(), 2, 10000);
        QCOMPARE(page->entries()->at(0).txt_content, QStringLiteral("<b>Great</b> app"));
        QCOMPARE(page->entries()->at(1).date, QStringLiteral("Dec 2"));
    }

    void emptyFeedbackList() {
        auto page = withBloc<FeedbackScreen, FeedbackBloc>(new FeedbackScreen);
        page->show();
        QLabel *empty = page->findChild<QLabel *>(QStringLiteral("empty"));
        // The list is empty from init(). The page has to be visible itself for this wait to
        // succeed.
        QTRY_VERIFY_WITH_TIMEOUT(empty->isVisible(), 10000);
        QCOMPARE(empty->text(), QStringLiteral("No Feedbacks !"));
    }

    // Three rows for the two questions a send raises: did the service accept it, and does the list
    // show it. A text can be accepted and not listed.
    void sendFeedback_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored") << accepted(Json::array()) << true << true;
        QTest::newRow("taken, not listed") << accepted(Json::array()) << true << false;
        QTest::newRow("refused") << refused() << false << false;
    }

    // A send goes out with its text, and the list is fetched again whatever the server said; the
    // send counts once that list shows the text.
    void sendFeedback() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, taken);
        QFETCH(bool, stored);
        feedbackAnswer = answer;
        feedbackStores = stored;
        // The bloc alone, without a page. No fetch event is added, so the single
        // getFeedbackContent counted below can come only from the send.
        FeedbackBloc bloc(fx->apiServices(), fx->local());
        QSignalSpy answered(&bloc, &FeedbackBloc::feedbackAnswered);
        bloc.add(FeedbackBloc::SendFeedBack{QStringLiteral("Needs dark mode")});
        // The loading state is there as soon as add() returns. That also makes the wait below
        // meaningful, since it cannot be satisfied by a state from before the send.
        QVERIFY(bloc.stateIs<FeedbackBloc::LoadingState>());
        QTRY_VERIFY_WITH_TIMEOUT(bloc.stateIs<FeedbackBloc::LoadedState>(), 10000);
        QCOMPARE(asked(requests(), "saveFeedbackSupport"), 1);
        QCOMPARE(asked(requests(), "getFeedbackContent"), 1);
        for (const RecordedRequest &r : requests())
            if (r.query.contains("actionVal=saveFeedbackSupport&"))
                QCOMPARE(Json::parse(r.body.toStdString()).at("txtSupportContent"), Json("Needs dark mode"));
        QCOMPARE(answered.size(), 1);
        // The signal's second argument says whether the service took the text, the third whether
        // the list fetched afterwards shows it.
        QCOMPARE(answered.first().at(1).toBool(), taken);
        QCOMPARE(answered.first().at(2).toBool(), stored);
        // The list started empty, so it holds one entry when the text was stored and none when it
        // was not.
        QCOMPARE(std::get<FeedbackBloc::LoadedState>(bloc.state()).feedbacks.size(), stored ? 1 : 0);
    }

    // The feedback dialog takes the typing at once: the caret is in its field as it shows, so the
    // first keys go into the feedback and Save sends them.
    void feedbackDialogTakesTheTyping() {
        // With Qt's default, closing the last window would ask the application to quit, which
        // could cut short the waits of tests that follow.
        qApp->setQuitOnLastWindowClosed(false);
        Navigator::setRouteBuilder(&AppRoutes::generateRoute);
        // The route builder is static and outlives the window, so it is cleared on each way out of
        // the test.
        const auto reset = qScopeGuard([] { Navigator::setRouteBuilder({}); });
        auto main = std::make_unique<MainWindow>();
        main->show();
        main->activateWindow();
        // Keyboard focus exists only in an active window. Without this wait the focus check below
        // could fail for reasons that have nothing to do with the dialog.
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        main->navigator()->pushRemoveUntil(QStringLiteral("/feedback_screen"));
        QWidget *page = main->navigator()->topWidget();
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QToolButton *>(QStringLiteral("add")), 10000);
        // As a provider would, once the page has asked for its list: the dialog opens at once, so
        // nothing else would let the page take its holder first.
        QTRY_COMPARE_WITH_TIMEOUT(asked(requests(), "getFeedbackContent"), 1, 10000);
        QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("add")), Qt::LeftButton);
        QPlainTextEdit *field = nullptr;
        QTRY_VERIFY((field = main->findChild<QPlainTextEdit *>(QStringLiteral("feedbackField"))));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        // The keys go to the focused widget, as a user's would, and the next line shows that none
        // of the twelve characters was lost on the way.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Faster notes"));
        QCOMPARE(field->toPlainText(), QStringLiteral("Faster notes"));
        QTest::mouseClick(main->findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(asked(requests(), "saveFeedbackSupport"), 1, 10000);
        for (const RecordedRequest &r : requests())
            if (r.query.contains("actionVal=saveFeedbackSupport&"))
                QCOMPARE(Json::parse(r.body.toStdString()).at("txtSupportContent"), Json("Faster notes"));
    }

    // A feedback typed and not sent outlives the dialog's CANCEL, and leaving the page asks about it:
    // Discard leaves without a send, Save sends it first. Once the server took it nothing is asked,
    // listed or not (what was taken goes no second time); a refused one is still unsent.
    void leavingFeedbackAsksAboutTheUnsentText_data() {
        // sendFirst chooses between the dialog's OK and its CANCEL, refuse and stored shape the
        // server, and sends counts the requests over the whole test, those made before leaving
        // included.
        QTest::addColumn<bool>("sendFirst");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("answer"); // the question's button; none when nothing is asked
        QTest::addColumn<int>("sends");      // saveFeedbackSupport requests in all
        QTest::newRow("unsent, discarded") << false << false << true << "discardButton" << 0;
        QTest::newRow("unsent, saved") << false << false << true << "saveButton" << 1;
        QTest::newRow("sent") << true << false << true << QString() << 1;
        QTest::newRow("taken, not listed") << true << false << false << QString() << 1;
        QTest::newRow("refused, discarded") << true << true << false << "discardButton" << 1;
    }
    void leavingFeedbackAsksAboutTheUnsentText() {
        QFETCH(bool, sendFirst);
        QFETCH(bool, refuse);
        QFETCH(bool, stored);
        QFETCH(QString, answer);
        QFETCH(int, sends);
        if (refuse)
            feedbackAnswer = refused();
        feedbackStores = stored;
        RoutedWindow window(&feedbackRoutes);
        QVERIFY(window.atHome());
        Navigator *nav = window.nav;
        MainWindow *main = window.main.get();
        MessageRecorder messages;
        QPlainTextEdit *field = nullptr;
        FeedbackScreen *page = openFeedbackDialog(window, field);
        QVERIFY(page);
        QTest::keyClicks(field, QStringLiteral("Faster notes"));
        if (sendFirst) {
            QTest::mouseClick(main->findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
            // The second fetch follows the send: one was made when the page opened. Leaving
            // earlier would test a send still under way and not its outcome.
            QTRY_COMPARE_WITH_TIMEOUT(asked(requests(), "getFeedbackContent"), 2, 10000);
            // The list fetched after the send shown: what it showed decides.
            QTRY_VERIFY_WITH_TIMEOUT(
                BlocProvider::of<FeedbackBloc>(page)->stateIs<FeedbackBloc::LoadedState>(), 10000);
            // Taken and not listed: the page says so.
            if (!refuse && !stored)
                QTRY_VERIFY(messages.snacks.contains(FeedbackBloc::notShownText));
        } else {
            QTest::mouseClick(main->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        }
        // Both buttons close the dialog, so the page itself is on top again before Esc is pressed;
        // otherwise the key would go to the dialog.
        QTRY_COMPARE(nav->topWidget(), static_cast<QWidget *>(page));
        // The page still holds the text in each row, the sent ones too. Whether leaving asks
        // therefore cannot depend on the text being there; it depends on whether the server took
        // it.
        QCOMPARE(page->feedbackText(), QStringLiteral("Faster notes"));
        // Once the dialog is gone the focus may be nowhere, and keyClick needs a widget, so the
        // page itself is the fallback.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page, Qt::Key_Escape);
        if (!answer.isEmpty()) {
            QTRY_COMPARE(nav->routeNames().last(), QStringLiteral("unsaved_question"));
            QCOMPARE(nav->topWidget()->findChild<QLabel *>(QStringLiteral("title"))->text(),
                     QStringLiteral("You have unsaved changes in Feedback."));
            QTest::mouseClick(nav->topWidget()->findChild<QPushButton *>(answer), Qt::LeftButton);
        }
        QTRY_COMPARE_WITH_TIMEOUT(nav->routeNames(), QStringList{QStringLiteral("/home")}, 10000);
        // "unsent, saved" gives 1 because Save sends before the page closes. "refused, discarded"
        // also gives 1, the refused attempt, so discarding adds none.
        QCOMPARE(asked(requests(), "saveFeedbackSupport"), sends);
        for (const RecordedRequest &r : requests())
            if (r.query.contains("actionVal=saveFeedbackSupport&"))
                QCOMPARE(Json::parse(r.body.toStdString()).at("txtSupportContent"), Json("Faster notes"));
    }

    // Esc on the feedback dialog with a draft asks, as the other forms do: keep editing stays in
    // the dialog with the text, discard closes it and lets the draft go, save sends it. With
    // nothing typed Esc just closes.
    void escOnTheFeedbackDialogAsksAboutTheDraft_data() {
        // kept is what the page holds afterwards. It is empty after a discard, while after a save
        // the text is still there although it has been sent.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("answer"); // the question's button; none when nothing is asked
        QTest::addColumn<bool>("dialogStays");
        QTest::addColumn<QString>("kept"); // the page's draft afterwards
        QTest::addColumn<int>("sends");
        QTest::newRow("nothing typed") << "" << QString() << false << "" << 0;
        QTest::newRow("keep editing") << "Faster notes"
                                      << "keepEditingButton" << true << "Faster notes" << 0;
        QTest::newRow("discard") << "Faster notes"
                                 << "discardButton" << false << "" << 0;
        QTest::newRow("save") << "Faster notes"
                              << "saveButton" << false << "Faster notes" << 1;
    }
    void escOnTheFeedbackDialogAsksAboutTheDraft() {
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        QFETCH(bool, dialogStays);
        QFETCH(QString, kept);
        QFETCH(int, sends);
        RoutedWindow window(&feedbackRoutes);
        QVERIFY(window.atHome());
        Navigator *nav = window.nav;
        QPlainTextEdit *field = nullptr;
        FeedbackScreen *page = openFeedbackDialog(window, field);
        QVERIFY(page);
        // For the first row typed is empty and no key is pressed, so the Esc below meets an
        // untouched field and must close the dialog without a question.
        QTest::keyClicks(field, typed);
        // Tab goes on to the dialog's buttons, and no tab is typed into the feedback.
        QTest::keyClick(field, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != field);
        QCOMPARE(field->toPlainText(), typed);
        // The Tab above moved the keyboard to the buttons; it goes back to the field so that Esc
        // is pressed where the provider would be typing.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        if (!answer.isEmpty()) {
            QTRY_COMPARE(nav->routeNames().last(), QStringLiteral("unsaved_question"));
            QCOMPARE(nav->topWidget()->findChild<QLabel *>(QStringLiteral("title"))->text(),
                     QStringLiteral("You have unsaved changes in Feedback."));
            QTest::mouseClick(nav->topWidget()->findChild<QPushButton *>(answer), Qt::LeftButton);
        }
        if (dialogStays) {
            // The dialog has a route of its own named "dialog". After "keep editing" it is on top
            // again, with the text as it was typed.
            QTRY_COMPARE(nav->routeNames().last(), QStringLiteral("dialog"));
            QCOMPARE(field->toPlainText(), typed);
        } else {
            QTRY_COMPARE(nav->topWidget(), static_cast<QWidget *>(page));
        }
        if (sends)
            QTRY_COMPARE_WITH_TIMEOUT(asked(requests(), "saveFeedbackSupport"), sends, 10000);
        // Checked for the rows without a send as well, where it demands zero; the wait above runs
        // only when a send is expected.
        QCOMPARE(asked(requests(), "saveFeedbackSupport"), sends);
        QCOMPARE(page->feedbackText(), kept);
    }

    // A notification about a ticket opens the ticket list with that ticket's number: the list
    // opens the thread of that very ticket once it has come, and none for a number it lacks.
    void listOpensTheTicketANotificationNames_data() {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("shown"); // the ticket whose thread shows, or none
        QTest::newRow("the middle one") << "41"
                                        << "41";
        QTest::newRow("the last one") << "42"
                                      << "42";
        QTest::newRow("not listed") << "99" << QString();
    }
    void listOpensTheTicketANotificationNames() {
        QFETCH(QString, named);
        QFETCH(QString, shown);
        // The wanted tickets are the second and the third. A list that simply opened its first
        // ticket would show 40 and fail in both rows.
        tickets = accepted(Json::array(
            {ticketRow(40, "low", 1, 0), ticketRow(41, "medium", 2, 1), ticketRow(42, "high", 1, 0)}));
        qApp->setQuitOnLastWindowClosed(false);
        Navigator::setRouteBuilder(&AppRoutes::generateRoute);
        const auto reset = qScopeGuard([] { Navigator::setRouteBuilder({}); });
        auto main = std::make_unique<MainWindow>();
        main->show();
        Navigator *nav = main->navigator();
        // The ticket number travels as the route's argument, as a string. The rows carry numeric
        // ids, so the page has to match "41" against 41.
        nav->pushRemoveUntil(QStringLiteral("/tickets_screen"), QVariant(named));
        auto *list = qobject_cast<TicketsScreen *>(nav->topWidget());
        QVERIFY(list);
        QTRY_COMPARE_WITH_TIMEOUT(list->findChild<CardListView *>()->model()->rowCount(), 3, 10000);
        if (shown.isEmpty()) {
            QTRY_COMPARE(asked(requests(), "getTicket"), 1);
            // Gives an opening that was merely queued the chance to happen, so that the check on
            // the routes below is not passed too early.
            QCoreApplication::processEvents();
            QCOMPARE(nav->routeNames(), QStringList{QStringLiteral("/tickets_screen")});
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(nav->routeNames().last(), QStringLiteral("/ticket_chat_screen"), 10000);
        auto *thread = qobject_cast<TicketChatScreen *>(nav->topWidget());
        QVERIFY(thread);
        QCOMPARE(thread->ticket.ticket_id, shown);
        QTRY_COMPARE_WITH_TIMEOUT(asked(requests(), "replyTicket"), 1, 10000);
        // The thread's request must name this ticket, in its body or its query; showing the right
        // title over another ticket's messages would not be enough.
        for (const RecordedRequest &r : requests())
            if (r.query.contains("actionVal=replyTicket&"))
                QVERIFY2(r.body.contains(shown.toLatin1()) || r.query.contains(shown.toLatin1()),
                         r.body.constData());
    }

    // The ticket list by keyboard: it takes the focus on the first card, the arrows go through the
    // cards three to a row, Enter opens the ticket, Space its description, and the menu key or
    // Shift+F10 a menu of every part of the card; the card is ringed meanwhile.
    void ticketListWorksByKeyboard_data() {
        // Positions follow from four cards, three to a row: Right goes from 0 to 1, Down from 0 to
        // 3 in the second row, and End to 3, from where Left goes to 2.
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("action"); // open, description, menu or none
        using K = QList<QKeyCombination>;
        QTest::newRow("focus starts on the first card") << K{} << 0 << "";
        QTest::newRow("right") << K{Qt::Key_Right} << 1 << "";
        QTest::newRow("down a row") << K{Qt::Key_Down} << 3 << "";
        QTest::newRow("end, then left") << K{Qt::Key_End, Qt::Key_Left} << 2 << "";
        QTest::newRow("enter opens") << K{Qt::Key_Right, Qt::Key_Return} << 1 << "open";
        QTest::newRow("space: the description") << K{Qt::Key_Space} << 0 << "description";
        QTest::newRow("menu key") << K{Qt::Key_Menu} << 0 << "menu";
        QTest::newRow("shift+F10") << K{Qt::Key_Right, QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)} << 1
                                   << "menu";
    }
    void ticketListWorksByKeyboard() {
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(int, current);
        QFETCH(QString, action);
        // Just the first ticket has an attachment, so the two menu rows, on cards 0 and 1, see a
        // menu with that entry and one without.
        tickets = accepted(Json::array({ticketRow(40, "low", 1, 0, "a.png"), ticketRow(41, "medium", 2, 1),
                                        ticketRow(42, "high", 1, 0), ticketRow(43, "low", 3, 0)}));
        RoutedWindow window([](const QString &name, const QVariant &arguments) -> QWidget * {
            if (name == QLatin1String("/tickets_screen") || name == QLatin1String("/ticket_chat_screen"))
                return AppRoutes::generateRoute(name, arguments);
            return new QWidget;
        });
        // The expected positions need three cards to a row, so the window is made wide before the
        // page is laid out.
        window.main->resize(1366, 768);
        QVERIFY(window.atHome());
        Navigator *nav = window.nav;
        nav->push(QStringLiteral("/tickets_screen"));
        auto *page = qobject_cast<TicketsScreen *>(nav->topWidget());
        QVERIFY(page);
        CardListView *list = page->list();
        QTRY_COMPARE_WITH_TIMEOUT(page->tickets()->rowCount(), 4, 10000);
        QTRY_VERIFY(list->isVisible());
        QVERIFY(list->focusPolicy() & Qt::TabFocus);
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        for (const QKeyCombination key : keys)
            QTest::keyClick(list, key.key(), key.keyboardModifiers());
        QCOMPARE(list->currentIndex().row(), current);
        // Space is the one key here that opens a description; the arrows, Enter and the menu keys
        // must leave it closed.
        QCOMPARE(page->tickets()->isOpen(current), action == QLatin1String("description"));
        if (action == QLatin1String("open")) {
            QTRY_COMPARE_WITH_TIMEOUT(nav->routeNames().last(), QStringLiteral("/ticket_chat_screen"), 10000);
            auto *thread = qobject_cast<TicketChatScreen *>(nav->topWidget());
            QVERIFY(thread);
            QCOMPARE(thread->ticket.ticket_id, page->tickets()->at(current).ticket_id);
            return;
        }
        QCOMPARE(nav->routeNames().last(), QStringLiteral("/tickets_screen"));
        // No menu exists until one is asked for, so the pointer itself tells whether the key
        // opened it.
        QCOMPARE(bool(page->cardMenu()), action == QLatin1String("menu"));
        if (page->cardMenu()) {
            QTRY_VERIFY(page->cardMenu()->isVisible());
            QStringList entries;
            for (QAction *entry : page->cardMenu()->actions())
                entries << entry->text();
            // The attachment, otherwise a button for the mouse alone, is on the menu of a ticket
            // that has one.
            const QStringList expected = current == 0 ? QStringList{"Open", "Description", "Attachment"}
                                                      : QStringList{"Open", "Description"};
            QCOMPARE(entries, expected);
            // Entry 1 is "Description" in both menus. Triggering it must act on the current card,
            // the same as Space does.
            page->cardMenu()->actions().at(1)->trigger();
            QVERIFY(page->tickets()->isOpen(current));
            page->cardMenu()->close();
        }
    }

    // A fresh form names both missing fields and sends nothing.
    void freshTicketFormSendsNothing() {
        std::unique_ptr<CreateTicketScreen> page(new CreateTicketScreen(picker()));
        auto *bloc = BlocProvider::provide(page.get(), new CreateTicketBloc(fx->apiServices(), fx->local()));
        bloc->add(CreateTicketBloc::FecthIssueTypes{});
        QTRY_VERIFY_WITH_TIMEOUT(
            bloc->stateIs<CreateTicketBloc::CreateTicketLoaded>() && bloc->categories().size() == 1, 10000);
        // Lets work still queued after the loaded state run, so that submit() meets the form as a
        // provider would find it.
        QCoreApplication::processEvents();
        // submit() returns false when a field is missing. Both messages are then expected at once,
        // so the check does not stop at the first field.
        QVERIFY(!page->submit());
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("supportTypeError"))->text(),
                 QStringLiteral("Select Support Type"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("descriptionError"))->text(),
                 QStringLiteral("Description must be filled !"));
        QCOMPARE(asked(requests(), "createTicket"), 0);
    }

    // The messages of the form come and go without moving "Create Ticket" under the pointer.
    void createButtonStaysPutAsMessagesComeAndGo() {
        std::unique_ptr<CreateTicketScreen> page(new CreateTicketScreen(picker()));
        auto *bloc = BlocProvider::provide(page.get(), new CreateTicketBloc(fx->apiServices(), fx->local()));
        bloc->add(CreateTicketBloc::FecthIssueTypes{});
        page->resize(1366, 768);
        page->show();
        // Positions are compared below, so the window has to be on screen and laid out before the
        // first one is taken.
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QTRY_VERIFY_WITH_TIMEOUT(bloc->stateIs<CreateTicketBloc::CreateTicketLoaded>(), 10000);
        auto *create = page->findChild<QPushButton *>(QStringLiteral("create"));
        QVERIFY(create);
        // A label that appears or goes only requests a new layout. Delivering that request and the
        // events after it makes the position final; read earlier, the button would seem to stay
        // put even if it were about to move.
        const auto settled = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            return create->mapTo(page.get(), QPoint(0, 0));
        };
        const QPoint at = settled();
        QVERIFY(!page->submit());
        QVERIFY(page->findChild<QLabel *>(QStringLiteral("descriptionError"))->isVisible());
        QCOMPARE(settled(), at);
        // Filling the field takes its message away at once, without another submit, and the button
        // is measured again for this direction too.
        page->findChild<QPlainTextEdit *>(QStringLiteral("description"))
            ->setPlainText(QStringLiteral("It stalls"));
        QVERIFY(!page->findChild<QLabel *>(QStringLiteral("descriptionError"))->isVisible());
        QCOMPARE(settled(), at);
    }

    // The form by keyboard: a key that opens a picker opens the support types as a click does,
    // and Tab leaves the description without typing a tab into it.
    void ticketFormWorksByKeyboard_data() {
        // Three ways to open the picker and one key that must not: a letter is plain typing and
        // leaves the menu closed.
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Space") << QKeyCombination(Qt::Key_Space) << true;
        QTest::newRow("Enter") << QKeyCombination(Qt::Key_Return) << true;
        QTest::newRow("Alt+Down") << QKeyCombination(Qt::AltModifier, Qt::Key_Down) << true;
        QTest::newRow("a letter") << QKeyCombination(Qt::Key_B) << false;
    }
    void ticketFormWorksByKeyboard() {
        QFETCH(QKeyCombination, key);
        QFETCH(bool, opens);
        std::unique_ptr<CreateTicketScreen> page(new CreateTicketScreen(picker()));
        auto *bloc = BlocProvider::provide(page.get(), new CreateTicketBloc(fx->apiServices(), fx->local()));
        bloc->add(CreateTicketBloc::FecthIssueTypes{});
        page->resize(1366, 768);
        page->show();
        QApplication::setActiveWindow(page.get());
        // The keys below depend on the focus, and a widget takes it only once its window is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        QTRY_VERIFY_WITH_TIMEOUT(bloc->stateIs<CreateTicketBloc::CreateTicketLoaded>(), 10000);
        auto *support = page->findChild<QLineEdit *>(QStringLiteral("supportType"));
        QVERIFY(support);
        support->setFocus(Qt::TabFocusReason);
        QTest::keyClick(support, key.key(), key.keyboardModifiers());
        auto *menu = page->findChild<QMenu *>(QStringLiteral("categories"));
        // The menu is found only when the key opened it, so its existence is the result. It is
        // closed again because an open popup would take the keys meant for the description.
        QCOMPARE(bool(menu), opens);
        if (menu)
            menu->close();
        auto *description = page->findChild<QPlainTextEdit *>(QStringLiteral("description"));
        description->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(description, QStringLiteral("It stalls"));
        QTest::keyClick(description, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != description);
        QCOMPARE(description->toPlainText(), QStringLiteral("It stalls"));
    }

    void createTicket_data() {
        // An outcome of 0 creates and lists the ticket. For 1 and 2 the answer itself fails, and
        // for 3 the answer is a success but the ticket is not in the list.
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<int>("outcome"); // 0 created, 1 refused, 2 HTTP 500, 3 created and not listed
        QTest::newRow("created, no image") << false << 0;
        QTest::newRow("created, with an image") << true << 0;
        QTest::newRow("created, not listed") << true << 3;
        QTest::newRow("refused") << true << 1;
        QTest::newRow("upload failed") << false << 2;
    }

    // The request carries the fields and, with an image picked, its bytes as "attachment_file";
    // a ticket the server did not create, or that the ticket list then does not show, keeps the
    // form with its entries and says so.
    void createTicket() {
        QFETCH(bool, withImage);
        QFETCH(int, outcome);
        // Only outcome 0 stores. Outcome 3 changes nothing else, so it keeps the default success
        // answer and differs from 0 just in what the ticket list shows.
        ticketStores = outcome == 0;
        if (outcome == 1)
            createAnswer = ScriptedReply::json(refused());
        else if (outcome == 2)
            createAnswer = ScriptedReply::json("{}", 500);
        std::unique_ptr<CreateTicketScreen> page(new CreateTicketScreen(picker()));
        auto *bloc = BlocProvider::provide(page.get(), new CreateTicketBloc(fx->apiServices(), fx->local()));
        // Watches for the signal in the failing outcomes as well, where it must never come, so it
        // is attached before anything is sent.
        QSignalSpy created(bloc, &CreateTicketBloc::ticketCreated);
        bloc->add(CreateTicketBloc::FecthIssueTypes{});
        QTRY_VERIFY_WITH_TIMEOUT(bloc->stateIs<CreateTicketBloc::CreateTicketLoaded>(), 10000);
        QCoreApplication::processEvents();
        if (withImage) {
            // The path is set before the click because the fake picker reads it then. The picture
            // is added some time later, hence the wait for one image.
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
            // A refusal and an HTTP 500 share one message; a ticket that was accepted and is not
            // listed gets another, since sending it again could create a second one.
            QCOMPARE(page->findChild<QLabel *>(QStringLiteral("formError"))->text(),
                     outcome == 3 ? CreateTicketBloc::notShownText : CreateTicketBloc::notCreated);
            QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("supportType"))->text(),
                     QStringLiteral("Refund"));
            QCOMPARE(page->findChild<QPlainTextEdit *>(QStringLiteral("description"))->toPlainText(),
                     QStringLiteral("Cannot print"));
            QCOMPARE(page->images.size(), withImage ? 1 : 0);
        }
        // The ticket list is read after every answer (a failed answer may hide a kept ticket);
        // nothing is sent again.
        QCOMPARE(asked(requests(), "getTicket"), 1);
        QCOMPARE(asked(requests(), "createTicket"), 1);
        RecordedRequest upload;
        // The create count was just found to be one, so this loop finds exactly that request.
        for (const RecordedRequest &r : requests())
            if (r.query.contains("actionVal=createTicket&"))
                upload = r;
        // The test never chose a priority, so "Low" is the form's own starting value.
        QVERIFY(upload.body.contains("name=\"priority_type\"\r\n\r\nLow\r\n"));
        QVERIFY(upload.body.contains("name=\"support_type\"\r\n\r\nRefund\r\n"));
        QCOMPARE(upload.body.contains("name=\"attachment_file\""), withImage);
        if (withImage) {
            QFile file(picked);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The file's bytes are looked for as they are, which shows that the picture is
            // uploaded without being encoded again.
            QVERIFY(upload.body.contains(file.readAll()));
        }
    }

    // A picked photo shows upright in the preview; a picture that cannot be shown whole is refused
    // with the reason, and the add box stays.
    void attachmentIsTakenOnlyWhole_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("taken");
        for (const test_support::PickedPicture &picture : test_support::pickedPictures())
            QTest::newRow(picture.name) << picture.bytes << picture.taken;
    }
    void attachmentIsTakenOnlyWhole() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, taken);
        // The name is the same for each row whatever the bytes are, so the outcome rests on the
        // content and not on the file's extension.
        picked = dir.filePath(QStringLiteral("picked.jpg"));
        QFile file(picked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is still buffered; the picker's file is read next and must be
        // complete.
        file.close();
        MessageRecorder messages;
        std::unique_ptr<CreateTicketScreen> page(new CreateTicketScreen(picker()));
        auto *bloc = BlocProvider::provide(page.get(), new CreateTicketBloc(fx->apiServices(), fx->local()));
        bloc->add(CreateTicketBloc::FecthIssueTypes{});
        page->resize(1366, 768);
        page->show();
        QTRY_VERIFY_WITH_TIMEOUT(bloc->stateIs<CreateTicketBloc::CreateTicketLoaded>(), 10000);
        QCoreApplication::processEvents();
        page->findChild<QToolButton *>(QStringLiteral("addImage"))->click();
        auto *preview = page->findChild<QWidget *>(QStringLiteral("imagePreview"));
        if (taken) {
            QTRY_COMPARE_WITH_TIMEOUT(page->images.size(), 1, 10000);
            QVERIFY(preview->isVisible());
            const QImage shown = preview->findChild<QLabel *>()->pixmap().toImage();
            QVERIFY2(test_support::standsUpright(shown), "the photo stands upright");
            QCOMPARE(messages.snacks, QStringList());
            // A smaller window shrinks the picture with its box: it is never cut.
            page->resize(1024, 600);
            // Delivers the layout change that the resize asked for; the picture may be scaled only
            // after it, which is why the check further down is polled.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const auto *label = preview->findChild<QLabel *>();
            // Compares the label's inner size with the picture's: one larger in either direction
            // would be cut.
            const auto fits = [label] {
                const QSize room = label->contentsRect().size();
                return room.width() >= label->pixmap().width() && room.height() >= label->pixmap().height();
            };
            QTRY_VERIFY2(fits(), qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                                .arg(label->pixmap().width())
                                                .arg(label->pixmap().height())
                                                .arg(label->contentsRect().width())
                                                .arg(label->contentsRect().height())));
        } else {
            // The expected text comes from reading the same file with the same reader, so the row
            // needs no wording of its own and the page must report the reader's reason for exactly
            // this picture.
            const picture_reader::Picked refused = picture_reader::readPicked(picked);
            QTRY_COMPARE_WITH_TIMEOUT(messages.snacks, QStringList{picture_reader::refusalText(refused)},
                                      10000);
            QCOMPARE(page->images, QStringList());
            QVERIFY(page->findChild<QToolButton *>(QStringLiteral("addImage"))->isVisible());
        }
    }
};

// Creates the QApplication that the widgets need and runs the private slots above. The class is
// declared in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestSupportScreens)
#include "tst_support_screens.moc"
