// The built screens as a provider meets them: they lay out from the window they are in at every
// size, their buttons show their whole labels, every page and dialog can be left (back arrow, Esc),
// and a save brings the list back where it was. With KLVR_SCREENSHOT_DIR set, each look is saved
// as a picture for a visual check.

#include "base/account/user_info.h"
#include "base/common/delays.h"
#include "base/common/route_models.h"
#include "services/common/file_picker_services.h"
#include "services/common/local_datas.h"
#include "services/common/network_connection_checker.h"
#include "services/common/service_locator.h"
#include "services/visits/playback.h"
#include "state/settings/template_bloc.h"
#include "state/support/create_ticket_bloc.h"
#include "state/visits/between_list_and_record_bloc.h"
#include "state/visits/home_screen_pc_bloc.h"
#include "state/visits/pc_appointment_bloc.h"
#include "support/home_replies.h"
#include "support/service_fixture.h"
#include "support/settings_fixture.h"
#include "views/common/extensions.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/notes/new_expandable_widget.h"
#include "views/notes/pc_soup_note.h"
#include "views/notes/rich_text_editor.h"
#include "views/onboarding/pc_subscription_form_filling_screen.h"
#include "views/onboarding/walk_choice.h"
#include "views/settings/custom_template_screen.h"
#include "views/settings/macros_screen.h"
#include "views/settings/plans_screen.h"
#include "views/settings/print_settings/form_screen.h"
#include "views/settings/setting_screen.h"
#include "views/shell/app_bar_popup.h"
#include "views/shell/app_routes.h"
#include "views/shell/custom_app_bar.h"
#include "views/shell/navigator.h"
#include "views/shell/pending_screen.h"
#include "views/shell/unsaved_work.h"
#include "views/support/create_ticket_screen.h"
#include "views/support/ticket_chat_screen.h"
#include "views/visits/home_helpers.h"
#include "views/visits/home_screen_pc.h"
#include "views/visits/home_wiring.h"
#include "views/visits/pc_existing_list_part.h"
#include "views/visits/pc_patient_screen.h"
#include "views/visits/pc_start_visit_part.h"
#include "views/visits/visit_card_delegate.h"
#include "views/visits/visit_card_layout.h"
#include "views/visits/visit_list_model.h"
#include "views/visits/visit_list_view.h"

#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace test_support;

namespace {

// One call to processEvents handles what is queued at that moment, but handling a resize or a show
// often queues further layout and paint work, so three rounds are run. It does not wait for timers
// still to fall due, which is why checks on animations, replies and delayed work use QTRY_* macros
// instead. Objects given to deleteLater are not freed here; cleanup() sends those events itself.
void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A day of visits long enough to scroll at every window size, the last of them completed.
QByteArray visitsReply() {
    // The date is read at each call, so the visits belong to the day of the run however old the
    // test is. The function itself, not its result, is handed to homeReplies.
    const QDate today = QDate::currentDate();
    Json data = Json::array();
    for (int i = 0; i < 30; ++i) {
        // Visits start at 07:00 and follow 20 minutes apart: the last one, i = 29, is 580 minutes
        // later, at 16:40. All 30 therefore stay within one calendar day; a longer list or a wider
        // step could run past midnight, where QTime wraps round to the early hours of the same
        // date.
        const QDateTime moment(today, QTime(7, 0).addSecs(i * 20 * 60));
        // Ids run from 6000 to 6029. The patient and audio ids put an 8 or a 9 in front, so visit
        // 6001 has patient 86001 and audio 96001, and a mix-up of the three kinds shows at once.
        // Tests refer to 6001 and 6002 by their literal ids, so the base number cannot change
        // alone.
        const std::string id = std::to_string(6000 + i);
        Json j = Json::object();
        j["bookingappointment_id"] = id;
        j["patient_id"] = "8" + id;
        j["booktime_date"] = moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        j["is_read"] = "0";
        j["ehr_posted_status"] = "0";
        j["booktime_status"] = "1";
        j["appDate"] = today.toString(QStringLiteral("MM/dd/yyyy")).toStdString();
        j["start_time"] = moment.toString(QStringLiteral("hh:mm AP")).toStdString();
        j["patient_fname"] = "Patient";
        j["patient_lname"] = id;
        j["patient_name"] = "Patient " + id;
        j["appreason_name"] = "Follow-up";
        j["reason_forvisit"] = "Follow-up";
        j["audioType"] = "record";
        j["audio_length"] = "00:05:00";
        j["audioId"] = "9" + id;
        // Visit 6000 alone gets the other status value. The two visits that tests open, 6001 and
        // 6002, share theirs with the rest of the day.
        j["status"] = i == 0 ? "3" : "1";
        j["audio_status"] = "1";
        data.push_back(j);
    }
    Json body = Json::object();
    body["status"] = "success";
    body["data"] = data;
    return QByteArray::fromStdString(body.dump());
}

// The read and unread counts, 3 and 27, add up to the 30 visits that visitsReply builds; change
// them together. Unlike that reply this one holds no date, so it can be a constant.
const QByteArray countsReply =
    R"({"status":"success","data":{"read_count":"3","unread_count":"27","ehr_posted_count":"0",)"
    R"("inactive_count":"0","paused_status":"0"}})";

// The two entries write their time differently on purpose: one with slashes, a two-digit year and
// AM/PM, the other year first with a 24-hour clock. escapeClosesTheAppBarPopups waits for a count
// of two and compares the text both turn into, in this order.
const QByteArray notificationsReply =
    R"({"status":"success","data":[{"is_from":"support","sendername":"KLVR Support","receivername":"Dr. Avery Demo",)"
    R"("id":61,"user_name":"Dr. Avery Demo","notifyTxt":"Support replied to ticket #41","posteddate":"03/02/26 09:05 AM"},)"
    R"({"is_from":"support","sendername":"KLVR Support","receivername":"Dr. Avery Demo",)"
    R"("id":62,"user_name":"Dr. Avery Demo","notifyTxt":"Ticket #42 was closed","posteddate":"2026-12-10 08:00:00"}]})";

// The whole label lies inside the button holding it and is not narrower than its text.
QString labelCut(const GradientButton *button) {
    // The answer is a message saying what is wrong, and an empty string means the label fits.
    // Callers can thus use one call both as the condition and as the text of the failure. The
    // label is found by its object name, so a renamed label is reported as missing rather than
    // passed.
    auto *label = button->findChild<QLabel *>(QStringLiteral("text"));
    if (!label)
        return QStringLiteral("no label");
    const QRect inButton(label->mapTo(button->button(), QPoint(0, 0)), label->size());
    // The two checks catch different faults: a label squeezed below its size hint cuts its own
    // text, while a label of full width can still stick out of a button that is too small. The
    // position is mapped to the inner button, since the label may sit in a nested layout.
    if (label->width() < label->sizeHint().width())
        return QStringLiteral("\"%1\": %2 px wide for %3")
            .arg(label->text())
            .arg(label->width())
            .arg(label->sizeHint().width());
    if (!button->button()->rect().contains(inButton))
        return QStringLiteral("\"%1\" reaches out of its button").arg(label->text());
    return QString();
}

// The sizes the pages are laid out at: the smallest window, a 720 and a 768 screen less a title
// bar, the design size and a large screen.
const QList<QSize> pageSizes{QSize(1280, 720), QSize(1366, 705), QSize(1366, 768), QSize(1920, 1080)};

// The argument each route needs, of the type its builder checks.
QVariant routeArgument(const QString &name) {
    // Names must match the route table letter for letter, and some of them have no leading slash.
    // When a route that needs an argument is added to the table, it needs a branch here too, as
    // everyPageFitsTheSmallestWindow opens every named route and takes its argument from this
    // function.
    if (name == QLatin1String("/web_view"))
        return true;
    if (name == QLatin1String("/sample_Web"))
        return QStringLiteral("https://a.test/");
    if (name == QLatin1String("/about_screent"))
        return QStringLiteral("Dictate");
    if (name == QLatin1String("/record_screen_mac"))
        return QVariant::fromValue(RecordRouteModel{});
    if (name == QLatin1String("/show_audio"))
        return QVariant::fromValue(AudioPlayerModel{});
    if (name == QLatin1String("/ticket_chat_screen"))
        return QVariant::fromValue(Ticket{});
    if (name == QLatin1String("/full_screen"))
        return QVariant::fromValue(Soap{});
    if (name == QLatin1String("pc_scribe_choosing_screen"))
        return QVariant::fromValue(SubscriptionDetails{});
    // List arguments are read by position, so both the order and the type of the entries matter:
    // here a string, a Soap and a list of strings.
    if (name == QLatin1String("print_screen"))
        return QVariantList{QStringLiteral("Ann"), QVariant::fromValue(Soap{}),
                            QStringList{QStringLiteral("Plan")}};
    if (name == QLatin1String("/add_patient"))
        return QVariantList{QVariant(), QStringLiteral("00:01:00"), QString(), false, QVariant()};
    // An invalid QVariant stands for "no argument" and is what the remaining routes are opened
    // with.
    return {};
}

// Whether `a` fits inside `b` both ways.
bool fitsIn(const QSize &a, const QSize &b) {
    // Equal sizes fit. The two sides are compared separately because a size can be narrower and
    // yet taller, and such a size must not count as fitting.
    return a.width() <= b.width() && a.height() <= b.height();
}

// Gives for example "1366x768". It ends up in row names, failure messages and picture file names,
// so it keeps to characters that are valid in a file name.
QString sizeText(const QSize &size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The day of visits, each with a note whose sections are long enough to scroll.
std::optional<ScriptedReply> dayWithLongNotes(const RecordedRequest &request) {
    // The handler answers by the action named in the request, so the order in which the page sends
    // its requests does not matter.
    const QByteArray action = actionOf(request);
    if (action == "getAppointmentList")
        return ScriptedReply::json(visitsReply());
    if (action == "get_dropdown_counts_2")
        return ScriptedReply::json(countsReply);
    if (action == "getAudioSoapNote") {
        Json soap = Json::object();
        soap["visitsummary_note"] = "<p>Summary</p>";
        // Four sections of twelve paragraphs each, plus the short summary above, make the note
        // taller than its pane. copyLeavesTheNoteWhereItIs relies on this: it needs at least four
        // cards and more than 100 px of scroll range.
        for (const char *key : {"subjective_note", "objective_note", "assessment_note", "plan_note"}) {
            std::string body;
            for (int i = 0; i < 12; ++i)
                body += "<p>Line " + std::to_string(i) + " of the section</p>";
            soap[key] = body;
        }
        Json body = Json::object();
        body["status"] = "success";
        body["SOAP"] = Json::array({soap});
        return ScriptedReply::json(QByteArray::fromStdString(body.dump()));
    }
    // Other requests get a successful, empty answer, so no part of the page is left waiting for a
    // reply or showing an error that the test did not ask for.
    return ScriptedReply::json(R"({"status":"success","data":[]})");
}

// The width a label's text needs on one line.
int textWidth(const QLabel *label) {
    // Measured from the font alone, without the label's margins or indent and as if the text never
    // wrapped. A wrapped label is rightly narrower than this, so the callers either allow for that
    // or check the height as well.
    return QFontMetrics(label->font()).horizontalAdvance(label->text());
}

} // namespace

// The service fixture lives for the whole run, while a window lives for one test row: init()
// resets the session and the server's answers, the test opens its window through openWindow or
// openHome, and cleanup() destroys it. Qt calls a _data function before init(), so the rows cannot
// depend on the session. Helpers that return a pointer report failure as null, because QVERIFY
// contains a plain return and compiles only in void functions; the caller verifies the pointer.
class TestScreenFit : public QObject {
    Q_OBJECT
    // What the network checker below reports into; outlives it.
    LocalDatas mProbeSession;
    // Made in initTestCase and dropped last in cleanupTestCase, because pages hold on to its
    // services and session while they exist.
    std::unique_ptr<ServiceFixture> fx;
    // Null until a test opens a window; nav(), dialogOpen() and shoot() with pictures switched on
    // need it set.
    std::unique_ptr<MainWindow> window;

    Navigator *nav() const { return window->navigator(); }
    // The depth is tested first: with an empty stack the index of the top route would be -1, and
    // with one route there is only the page itself. Routes count from 0, so the top one is depth()
    // - 1.
    bool dialogOpen() const { return nav()->depth() > 1 && nav()->isOverlay(nav()->depth() - 1); }

    // Called again within a test, this builds the new window before the old one is destroyed by
    // the assignment. Waiting for exposure gives real geometry to measure, and waiting for
    // activation gives the window keyboard focus, without which QApplication::focusWidget() is
    // null and the Esc tests have no natural target.
    void openWindow(QSize size) {
        window = std::make_unique<MainWindow>();
        window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    HomeScreenPc *openHome(QSize size) {
        openWindow(size);
        // Removing the other routes leaves /home as the sole entry, which later checks of
        // routeNames() compare against.
        nav()->pushRemoveUntil(QStringLiteral("/home"));
        auto *home = qobject_cast<HomeScreenPc *>(nav()->topWidget());
        // Tests look up the page's child widgets straight after this call, so the page is told to
        // build them now. If the top widget is not a HomeScreenPc the cast gives null, which is
        // passed on to the caller and also stored as the session's context.
        if (home)
            home->ensureBuilt();
        fx->local().currentContext = home;
        return home;
    }

    // Waits up to 30 seconds for the list to have visits in its body, and returns at once when it
    // already has. A null home is accepted and gives null, so a failed openHome can be passed
    // straight in and needs one check at the end. Events keep running while it waits.
    PcExistingListPart *listOf(HomeScreenPc *home) {
        PcExistingListPart *list = home ? home->findChild<PcExistingListPart *>() : nullptr;
        if (list && QTest::qWaitFor([list] { return list->bodyKind() == QLatin1String("list"); }, 30000))
            return list;
        return nullptr;
    }

    // Does nothing unless the variable is set, so an ordinary run writes no files. The settle()
    // lets pending layout and painting finish before the picture is taken. Names must differ
    // between rows, since a later picture replaces an earlier one of the same name.
    void shoot(const QString &name) {
        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        settle();
        QDir().mkpath(dir);
        QVERIFY(window->grab().save(QDir(dir).filePath(name)));
    }

    // Fills the rows of a _data function whose only column is "size"; the test must fetch it under
    // that very name and type. A row is named after its size, so one can be run alone, as in
    // testName:1366x768.
    static void sizeRows(std::initializer_list<QSize> sizes) {
        QTest::addColumn<QSize>("size");
        for (const QSize &size : sizes)
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()))) << size;
    }

    // The start-visit panel of a home screen at that size, once its list has come.
    PcStartVisitPart *startVisitAt(QSize size) {
        // Waiting for the list first means the home page has had its replies and the panel is
        // measured next to a filled column. Null stands for either step failing.
        HomeScreenPc *home = openHome(size);
        if (!home || !listOf(home))
            return nullptr;
        return home->columns()->startVisitPart();
    }

    // The note pane of the list's first visit, tapped open.
    PCSoupNote *openFirstNote(HomeScreenPc *home) {
        PcExistingListPart *list = listOf(home);
        // The id of the second visit that visitsReply builds, the one at 07:20.
        const QString id = QStringLiteral("6001");
        if (!list || !QTest::qWaitFor([list, &id] { return list->card(id).has_value(); }, 30000))
            return nullptr;
        // The tap is handed to the list directly rather than sent as a mouse click, so the card
        // need not be scrolled into view. It must exist, though, hence the wait above:
        // dereferencing an empty optional would be undefined.
        list->tapCard(list->card(id)->row);
        if (!QTest::qWaitFor([home] { return home->columns()->panel() == HomeColumns::Panel::Note; }, 30000))
            return nullptr;
        // The Note panel being chosen does not mean the note has loaded. Tests that need its text
        // wait for bodyKind() to become "loaded" themselves.
        return qobject_cast<PCSoupNote *>(home->columns()->panelView());
    }

    // The main panes side by side: the list fills its column, the right panel starts where the
    // list ends and reaches the window's right edge.
    void checkPanes(HomeScreenPc *home, int windowWidth) {
        HomeColumns *columns = home->columns();
        PcExistingListPart *list = home->findChild<PcExistingListPart *>();
        QVERIFY(list);
        // These widths are retried because after a window resize the columns follow through later
        // events. The list is compared with the column only once the column itself has reached its
        // expected width.
        QTRY_COMPARE(columns->listColumn()->width(), home_screen::listColumnWidth(windowWidth));
        QTRY_COMPARE(list->width(), columns->listColumn()->width());
        // All edges are taken in window coordinates so that widgets with different parents can be
        // compared. The point at x = width() is one pixel past the widget, so a right edge equal
        // to the next pane's left edge means they touch with neither a gap nor an overlap.
        const int listRight = list->mapTo(window.get(), QPoint(list->width(), 0)).x();
        QWidget *panel = columns->rightPanel();
        const int panelLeft = panel->mapTo(window.get(), QPoint(0, 0)).x();
        QCOMPARE(panelLeft, listRight);
        QCOMPARE(panel->mapTo(window.get(), QPoint(panel->width(), 0)).x(), windowWidth);
        QWidget *view = columns->panelView();
        QVERIFY(view);
        QCOMPARE(view->width(), panel->width());
    }

private Q_SLOTS:
    void initTestCase() {
        // The fixture comes first, since the checker registered below takes its address from the
        // fixture's site.
        fx = std::make_unique<ServiceFixture>();
        // The add-patient form hears the network from the checker start-up registers: this one
        // probes the fixture's site and reports into a session of its own.
        get_it_bindings::getIt().registerSingleton(
            new NetworkConnectionChecker(fx->site().url(QStringLiteral("/")), &mProbeSession));
        registerSettingsHolders();
        // The route builder is static and so shared by all windows of the run. It has to be set
        // before the first push, and cleanupTestCase clears it so that nothing made from these
        // factories outlives the fixture.
        Navigator::setRouteBuilder(AppRoutes::withHome(home_wiring::factories()));
        ThemeDatas::apply(*qApp, true);
    }
    // Taken down from the outside in: the window with its pages, then objects waiting in
    // deleteLater, then the route factories, and at last the services they all used.
    void cleanupTestCase() {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Navigator::setRouteBuilder({});
        fx.reset();
    }
    void init() {
        // The reset comes before the assignments, which would otherwise be wiped. A test that
        // changes the session, such as chatButtonAnswersWhileThePanelIsOpen, need not put it back.
        fx->resetSession();
        fx->local().jwt = QStringLiteral("tok");
        fx->local().isOnline = true;
        UserInfo info;
        info.provider_id = QStringLiteral("101");
        info.provider_name = QStringLiteral("Dr. Avery Demo");
        info.isenable_patconsent = QStringLiteral("yes");
        info.patconsent_content = "Do you agree that this visit is recorded to write its note?";
        // Most tests see a provider on this kind of plan; the chat button test switches the flag
        // off before it opens the home page.
        info.isAiOnlyPlan = true;
        fx->local().userInfo = info;
        // The default answers for a row. A test that needs others calls setHandler again, and must
        // do so before openHome, because the page sends its first requests while it opens.
        fx->api.setHandler(homeReplies(visitsReply, countsReply, notificationsReply));
    }
    // Qt runs this after every row, also after one that failed halfway, so the next row does not
    // inherit a window. The list's kept place is taken and thrown away for the same reason: left
    // behind, it would be picked up by the next home page.
    void cleanup() {
        window.reset();
        // Ordinary event processing does not deliver deferred deletions made at this level, so
        // they are sent by hand while the fixture still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        (void)home_screen::takeListPlace();
    }

    // ---- the layout follows the window

    void homePanesTouchAtEveryWindowSize_data() {
        // "built" is the size the page is first laid out at and "shown" the size it is checked at.
        // Where they differ, sizes worked out once while building would fail, both when the window
        // grows and when it shrinks.
        QTest::addColumn<QSize>("built");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("1366x768") << QSize(1366, 768) << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QSize(1920, 1080);
        QTest::newRow("1366x768 resized to 1920x1080") << QSize(1366, 768) << QSize(1920, 1080);
        QTest::newRow("2560x1440 resized to 1366x768") << QSize(2560, 1440) << QSize(1366, 768);
    }
    void homePanesTouchAtEveryWindowSize() {
        QFETCH(QSize, built);
        QFETCH(QSize, shown);
        HomeScreenPc *home = openHome(built);
        QVERIFY(home);
        QVERIFY(listOf(home));
        // The window system may apply a resize later, so the new size is awaited before anything
        // is measured against it.
        if (shown != built) {
            window->resize(shown);
            QTRY_COMPARE(window->size(), shown);
        }
        checkPanes(home, shown.width());
        // The cards follow the column too: none reaches past it.
        PcExistingListPart *list = listOf(home);
        QWidget *column = home->columns()->listColumn();
        for (const ShownCard &card : list->cards()) {
            // A card's rectangle is in the coordinates of the list's viewport, so it is moved into
            // the column's before the two are compared. QRect::right() is left + width - 1, which
            // is why a card that exactly fills the column still passes the strict comparison
            // below.
            const QRect inColumn(list->dayList()->viewport()->mapTo(column, card.rect.topLeft()),
                                 card.rect.size());
            QVERIFY(inColumn.right() < column->width());
            // The time and the length read whole, in type sized for this window.
            const CardTextLayout layout =
                visit_card_layout::layoutCard(card.card, card.rect, list->dayList()->cardDelegate()->fonts());
            // dateLineText is the text as laid out for drawing, and dateLine the text the card was
            // given; a difference means it was shortened to fit.
            QVERIFY2(layout.dateLineText == card.card.dateLine, qPrintable(layout.dateLineText));
        }
        const CardFonts &fonts = list->dayList()->cardDelegate()->fonts();
        QVERIFY(fonts.name.pixelSize() > fonts.reason.pixelSize());
        QVERIFY(fonts.reason.pixelSize() > fonts.dateLine.pixelSize());
        // Compared with fonts worked out afresh for the window as it is now. In the resized rows
        // this fails if the delegate still holds the fonts of the size the page was built at.
        QCOMPARE(fonts.name.pixelSize(), CardFonts::forWindow(window.get()).name.pixelSize());
        // The suffix keeps a resized row from overwriting the picture of the row built at that
        // size: 1366x768 appears both as home_1366x768.png and as home_1366x768_resized.png.
        shoot(QStringLiteral("home_%1x%2%3.png")
                  .arg(shown.width())
                  .arg(shown.height())
                  .arg(shown == built ? QString() : QStringLiteral("_resized")));
    }

    // ---- every gradient button shows its whole label

    void gradientButtonsFitTheirLabels_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QMargins>("padding");
        QTest::addColumn<int>("pixels");
        // The labels the screens give their main buttons, with the padding they give them.
        const QList<std::pair<QString, QMargins>> buttons{
            {QStringLiteral("Patient consents to use Kelvora"), QMargins(16, 8, 16, 8)},
            {QStringLiteral("Sign In"), QMargins(0, 10, 0, 10)},
            {QStringLiteral("Save"), QMargins(24, 8, 24, 8)},
            {QStringLiteral(" Save "), QMargins(28, 10, 28, 10)},
            {QStringLiteral("Send OTP"), QMargins(0, 10, 0, 10)},
            {QStringLiteral("Verify OTP"), QMargins(0, 10, 0, 10)},
            {QStringLiteral("Update Password"), QMargins(0, 10, 0, 10)},
        };
        // Seven labels at two font sizes give 14 rows. The label is part of the row name, and the
        // spaces around " Save " keep it apart from "Save".
        for (const auto &[label, padding] : buttons)
            for (int pixels : {14, 26})
                QTest::addRow("%s at %d px", qPrintable(label), pixels) << label << padding << pixels;
    }
    void gradientButtonsFitTheirLabels() {
        QFETCH(QString, label);
        QFETCH(QMargins, padding);
        QFETCH(int, pixels);
        // Placed as the dialogs place them: in a row with a stretch that gives them no more than
        // they ask for.
        QWidget box;
        auto *row = new QHBoxLayout(&box);
        row->addStretch(1);
        // The action is an empty function, as the button is measured here and not pressed.
        auto *button = new GradientButton(
            label, [] {}, padding, &box);
        row->addWidget(button);
        auto *other = new QPushButton(QStringLiteral("Patient opts out"), &box);
        row->addWidget(other);
        auto *text = button->findChild<QLabel *>(QStringLiteral("text"));
        // The font is changed after the button was made, so a button that took its width from the
        // label once, in its constructor, would be too narrow at 26 px.
        QFont font = text->font();
        font.setPixelSize(pixels);
        text->setFont(font);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Retried, because the new font reaches the button's size through a later layout pass. The
        // message is worked out again on failure and tells which of labelCut's checks did not
        // hold.
        QTRY_VERIFY2(labelCut(button).isEmpty(), qPrintable(labelCut(button)));
        // The padding must be added to the text, not taken from it: "Save" with 24 px on both
        // sides needs its own width plus 48.
        QVERIFY(button->button()->width() >= text->sizeHint().width() + padding.left() + padding.right());

        // A label that changes its text later (the forgotten-password steps) still fits.
        text->setText(label + QStringLiteral(" and more"));
        QTRY_VERIFY2(labelCut(button).isEmpty(), qPrintable(labelCut(button)));
    }

    // The three start-visit tiles share one row with a margin on both sides of the panel: at some
    // widths the tiles and their gaps used to fill it exactly, the last tile running into the edge.
    void startVisitTilesKeepAMarginFromThePanelsEdges_data() {
        sizeRows({QSize(1366, 768), QSize(1600, 900), QSize(1920, 1080)});
    }
    void startVisitTilesKeepAMarginFromThePanelsEdges() {
        QFETCH(QSize, size);
        PcStartVisitPart *part = startVisitAt(size);
        QVERIFY(part);
        QList<QWidget *> tiles;
        // Tiles are recognised by a dynamic property. A widget without it returns an invalid
        // QVariant, whose text is empty, so the other children of the panel drop out.
        for (QWidget *w : part->findChildren<QWidget *>())
            if (!w->property("tileKind").toString().isEmpty())
                tiles << w;
        QCOMPARE(tiles.size(), 3);
        QTRY_VERIFY(tiles.first()->isVisible());
        // Two hundredths of the panel's width, rounded down: a panel of 920 px needs 18 px free on
        // both sides.
        const int margin = part->width() / 50;
        for (QWidget *tile : tiles) {
            const QRect inPart(tile->mapTo(part, QPoint(0, 0)), tile->size());
            QVERIFY2(inPart.left() >= margin && inPart.right() <= part->width() - margin,
                     qPrintable(QStringLiteral("%1 at %2..%3 of %4")
                                    .arg(tile->property("tileKind").toString())
                                    .arg(inPart.left())
                                    .arg(inPart.right())
                                    .arg(part->width())));
            // Equal tops prove the tiles share one row; a tile wrapped onto a second line could
            // keep its side margins and pass the check above.
            QCOMPARE(tile->mapTo(part, QPoint(0, 0)).y(), tiles.first()->mapTo(part, QPoint(0, 0)).y());
        }
    }

    // A picked file's patient form shows its Cancel and Save whole without scrolling, in a window
    // on a 768 screen, restored or maximised, and on a large one.
    void uploadFormShowsItsButtonsWithoutScrolling_data() {
        sizeRows({QSize(1366, 705), QSize(1366, 768), QSize(1920, 1080)});
    }
    void uploadFormShowsItsButtonsWithoutScrolling() {
        QFETCH(QSize, size);
        // The directory and the file in it are removed when the test function ends, so it is
        // declared before everything that uses the path.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("visit.wav"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("RIFF");
        out.close();
        ServiceLocator &locator = get_it_bindings::getIt();
        // The locator lives on from row to row, so the picker is registered once and only its
        // dialog function is replaced. The function captures the path by value because the service
        // keeps it beyond this statement.
        if (!locator.isRegistered<FilePickerServices>())
            locator.registerSingleton(new FilePickerServices);
        locator.get<FilePickerServices>().setDialog(
            [file](const QString &, const QString &) { return QStringList{file}; });
        // The guard puts in a dialog that picks nothing, as a later test would otherwise be handed
        // the path of a file already deleted. A guard does this also when a check returns early.
        const auto unpicked = qScopeGuard([&locator] {
            locator.get<FilePickerServices>().setDialog(
                [](const QString &, const QString &) { return QStringList(); });
        });
        playback::setEngine(new playback::FakePlaybackEngine);
        const auto noEngine = qScopeGuard([] { playback::setEngine(nullptr); });
        // The session's templates, as after a sign-in: the general ones as chips and the
        // provider's own in a drop-down make the form its longest.
        const auto templ = [](const char *id, const char *name) {
            TemplateModel t;
            t.id = QString::fromLatin1(id);
            t.template_name = QString::fromLatin1(name);
            return t;
        };
        // Set before the home page is opened, so they are in the session by the time the form is
        // built.
        fx->local().generalTemplates = {templ("1", "SOAP Note"), templ("2", "H&P"),
                                        templ("3", "Follow-up Visit")};
        fx->local().templates = {templ("7", "Cough and Cold"), templ("8", "Diabetes Follow-up")};

        PcStartVisitPart *part = startVisitAt(size);
        QVERIFY(part);
        QWidget *upload = nullptr;
        // The panel's children are searched for the tile by its kind, not by its caption or
        // position, so the test does not depend on either.
        for (QWidget *w : part->findChildren<QWidget *>())
            if (w->property("tileKind").toString() == QLatin1String("upload"))
                upload = w;
        QVERIFY(upload);
        QTest::mouseClick(upload, Qt::LeftButton);
        PcPatientScreen *panel = nullptr;
        // The form appears some time after the click, so the search itself is repeated, and the
        // pointer keeps the last result. Presence is not enough; the form must also be visible.
        QTRY_VERIFY((panel = window->findChild<PcPatientScreen *>()) && panel->isVisible());
        for (const char *name : {"cancelButton", "saveButton"}) {
            auto *button = panel->findChild<QPushButton *>(QLatin1String(name));
            QVERIFY2(button, name);
            QTRY_VERIFY2(button->isVisible(), name);
            settle();
            const QRect inWindow(button->mapTo(window.get(), QPoint(0, 0)), button->size());
            // Two conditions are needed. The first keeps the button inside the window; the second
            // compares the part really in sight with the whole button, which catches one cut off
            // by a scroll area although its position lies within the window.
            QVERIFY2(window->rect().contains(inWindow) &&
                         button->visibleRegion().boundingRect() == button->rect(),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5, %6 of it in sight")
                                    .arg(QLatin1String(name))
                                    .arg(inWindow.x())
                                    .arg(inWindow.y())
                                    .arg(inWindow.width())
                                    .arg(inWindow.height())
                                    .arg(button->visibleRegion().boundingRect().height())));
        }
        shoot(QStringLiteral("upload_form_%1.png").arg(sizeText(size)));
    }

    // The visit open in the right panel is framed in the list, in either theme; no other card is.
    void openVisitIsMarkedInTheList_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }
    void openVisitIsMarkedInTheList() {
        QFETCH(bool, light);
        // The theme belongs to the application, not to the window, so the guard below returns it
        // to light for the tests that follow, however this one ends.
        ThemeDatas::apply(*qApp, light);
        const auto plain = qScopeGuard([] { ThemeDatas::apply(*qApp, true); });
        HomeScreenPc *home = openHome(QSize(1366, 768));
        QVERIFY(home);
        QVERIFY(openFirstNote(home));
        PcExistingListPart *list = listOf(home);
        QVERIFY(list);
        VisitListView *view = list->dayList();
        QTRY_COMPARE(view->markedId(), QStringLiteral("6001"));
        // The marked card is brought to the middle of the view so that neighbours above and below
        // are in sight with it; the comparison needs both kinds of card.
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            if (index.data(VisitListModel::IdRole).toString() == QLatin1String("6001"))
                view->scrollTo(index, QAbstractItemView::PositionAtCenter);
        }
        // The pointer is moved to the window's corner so that a hover effect cannot colour a card
        // and be taken for the frame.
        QTest::mouseMove(window.get(), QPoint(window->width() - 2, window->height() - 2));
        settle();
        const QImage shot = view->viewport()->grab().toImage();
        const QColor primary = theme_roles::color(theme_roles::Color::Primary, ThemeDatas::of(view));
        int seen = 0, framed = 0;
        for (const ShownCard &card : list->cards()) {
            // A card partly out of view has no reliable pixel at its edge and is left out.
            if (!view->viewport()->rect().contains(card.rect))
                continue;
            ++seen;
            const QRect body =
                visit_card_layout::layoutCard(card.card, card.rect, view->cardDelegate()->fonts())
                    .body.toRect();
            // Samples one pixel in from the card's left edge at half its height, away from the
            // rounded corners, where the frame's line is drawn.
            const QColor edge = shot.pixelColor(body.left() + 1, body.center().y());
            // Smoothing blends the thin line with its surroundings, so each channel may be up to
            // 39 away from the primary colour and still count as a match.
            const bool isPrimary = std::abs(edge.red() - primary.red()) < 40 &&
                                   std::abs(edge.green() - primary.green()) < 40 &&
                                   std::abs(edge.blue() - primary.blue()) < 40;
            QCOMPARE(isPrimary, card.row.bookingappointment_id == QLatin1String("6001"));
            framed += isPrimary;
        }
        // At least one unframed card has to be seen, or the test would say nothing about the
        // others. The comparison in the loop holds both ways: the open visit must be framed and a
        // different one must not be.
        QVERIFY(seen > 1);
        QCOMPARE(framed, 1);
    }

    // Copying, a section's text or the sections chosen for the whole note, with the mouse or from
    // the keyboard, leaves the note scrolled where it was, wherever the caret stands.
    void copyLeavesTheNoteWhereItIs_data() {
        // Three flags give eight rows. In the whole-note rows the third flag puts the caret in the
        // last section, below the view, in spite of its name; the row names say which is meant.
        QTest::addColumn<bool>("whole");
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<bool>("caretAbove");
        QTest::newRow("section, mouse") << false << false << false;
        QTest::newRow("section, keyboard") << false << true << false;
        QTest::newRow("section, mouse, caret in a section above") << false << false << true;
        QTest::newRow("section, keyboard, caret in a section above") << false << true << true;
        QTest::newRow("note, mouse") << true << false << false;
        QTest::newRow("note, keyboard") << true << true << false;
        QTest::newRow("note, mouse, caret in a section below") << true << false << true;
        QTest::newRow("note, keyboard, caret in a section below") << true << true << true;
    }
    void copyLeavesTheNoteWhereItIs() {
        QFETCH(bool, whole);
        QFETCH(bool, keyboard);
        QFETCH(bool, caretAbove);
        fx->api.setHandler(dayWithLongNotes);
        HomeScreenPc *home = openHome(QSize(1366, 768));
        QVERIFY(home);
        PCSoupNote *note = openFirstNote(home);
        QVERIFY(note);
        QTRY_COMPARE_WITH_TIMEOUT(note->bodyKind(), QStringLiteral("loaded"), 10000);
        QTRY_VERIFY(note->cards().size() >= 4);
        NewExpandableWidget *target = note->cards().at(3);
        QScrollArea *scroll = nullptr;
        // Walks up from the card to the nearest scroll area around it, which is the one whose
        // position could jump.
        for (QWidget *w = target->parentWidget(); w && !scroll; w = w->parentWidget())
            scroll = qobject_cast<QScrollArea *>(w);
        QVERIFY(scroll);
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 100);
        // The caret in a section out of sight once scrolled: the first one, or for the whole note
        // (whose buttons stand at its top) the last one.
        NewExpandableWidget *caretCard = whole ? note->cards().last() : note->cards().first();
        if (caretAbove) {
            caretCard->editor()->setFocus();
            caretCard->editor()->placeCaret(0);
            settle();
        }
        // Scrolled so that the button is in sight and the caret's section is not.
        const int at = whole ? 40 : target->mapTo(scroll->widget(), QPoint(0, 0)).y() - 10;
        // The target is limited to the scroll range, since the last card may not be able to reach
        // the top of the view.
        scroll->verticalScrollBar()->setValue(std::min(at, scroll->verticalScrollBar()->maximum()));
        settle();
        const int before = scroll->verticalScrollBar()->value();
        // Starting from zero, a jump back to the top could not be told from staying in place.
        QVERIFY(before > 0);
        QAbstractButton *copy =
            whole ? note->actionButton(QStringLiteral("copy")) : target->iconButton(QStringLiteral("copy"));
        QVERIFY(copy && copy->isVisible());
        // Both ways end in a click, but they move the focus differently. The keyboard way gives
        // focus with the Tab reason and presses Space, as a provider going through the buttons
        // would, and a focus change is just what can make a scroll area move.
        const auto press = [keyboard](QWidget *button) {
            if (keyboard) {
                button->setFocus(Qt::TabFocusReason);
                QTest::keyClick(button, Qt::Key_Space);
            } else {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        };
        // Emptied so that text found later must come from this copy, not from an earlier row.
        QGuiApplication::clipboard()->clear();
        press(copy);
        if (whole) {
            CheckBoxSelector *chooser = nullptr;
            // The whole note first asks which sections to take. The position is compared once
            // while this chooser is open and again after it has closed, because opening and
            // closing both move the focus.
            QTRY_VERIFY((chooser = window->findChild<CheckBoxSelector *>()) && chooser->isVisible());
            settle();
            QCOMPARE(scroll->verticalScrollBar()->value(), before);
            // The first box is pressed and then the button that goes on, with the same input
            // method as the copy button itself.
            press(chooser->checkBoxes().first());
            press(chooser->continueButton());
            // The chooser may be deleted or merely hidden when it is done, so either counts as
            // closed.
            QTRY_VERIFY(!window->findChild<CheckBoxSelector *>() ||
                        !window->findChild<CheckBoxSelector *>()->isVisible());
        }
        QTRY_VERIFY(!QGuiApplication::clipboard()->text().isEmpty());
        // The text reaches the clipboard before the focus has necessarily returned. Five short
        // waits give a late scroll the time to happen; comparing at once could miss it.
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(10);
            settle();
        }
        QCOMPARE(scroll->verticalScrollBar()->value(), before);
    }

    void consentDialogShowsItsButtonsWholeAndClosesOnEsc_data() {
        sizeRows({QSize(1366, 768), QSize(1920, 1080)});
    }
    void consentDialogShowsItsButtonsWholeAndClosesOnEsc() {
        QFETCH(QSize, size);
        PcStartVisitPart *part = startVisitAt(size);
        QVERIFY(part);
        // startVisitAt returns the panel alone, so the page is fetched again from the top of the
        // stack, before the dialog takes that place.
        HomeScreenPc *home = qobject_cast<HomeScreenPc *>(nav()->topWidget());
        QWidget *record = nullptr;
        for (QWidget *w : part->findChildren<QWidget *>())
            if (w->property("tileKind").toString() == QLatin1String("record"))
                record = w;
        QVERIFY(record);
        QTest::mouseClick(record, Qt::LeftButton);
        QTRY_VERIFY(dialogOpen());
        QWidget *dialog = nav()->topWidget();
        auto *consent = dialog->findChild<GradientButton *>(QStringLiteral("consentButton"));
        QVERIFY(consent);
        QCOMPARE(consent->findChild<QLabel *>(QStringLiteral("text"))->text(),
                 QStringLiteral("Patient consents to use Kelvora"));
        // Retried, since the dialog may still be laying out when it is first found on the stack.
        QTRY_VERIFY2(labelCut(consent).isEmpty(), qPrintable(labelCut(consent)));
        auto *optOut = dialog->findChild<QPushButton *>(QStringLiteral("optOutButton"));
        QVERIFY(optOut->width() >= optOut->sizeHint().width());
        // The dialog lies inside the window.
        QVERIFY(QRect(QPoint(0, 0), window->size())
                    .contains(QRect(dialog->mapTo(window.get(), QPoint(0, 0)), dialog->size())));
        shoot(QStringLiteral("consent_%1x%2.png").arg(size.width()).arg(size.height()));

        // Esc answers as a tap beside the dialog: it closes, and no visit starts.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
        QTRY_VERIFY(!dialogOpen());
        // Closing alone would not prove a cancel: the bloc must still be in its first state, which
        // shows that Esc was not taken as consent.
        QVERIFY(home->columns()->startVisitBloc()->stateIs<PCStartVisitBloc::StartVisitInitial>());
    }

    // While the form or a recording holds the right side, the list reads as out of reach: it is
    // dimmed towards the page colour, and still shows through.
    void coveredListIsVisiblyCovered() {
        HomeScreenPc *home = openHome(QSize(1366, 768));
        PcExistingListPart *list = listOf(home);
        QVERIFY(list);
        QTRY_VERIFY(!list->cards().isEmpty());
        HomeListColumn *column = home->columns()->listColumn();
        // A copy, not a reference, because the list's cards are read again and the column changes
        // state before the point is used for the last time.
        const ShownCard first = list->cards().first();
        const QPoint onCard = list->dayList()->viewport()->mapTo(column, first.rect.center());
        // While the cards are still moving in, the colour under the point changes by itself, and
        // the difference could not be put down to the cover.
        QTRY_VERIFY(!list->dayList()->entranceRunning());
        // grab() returns an image in device pixels, while widget positions are in logical ones. At
        // a ratio of 2 the point (100, 50) is read at (200, 100).
        const QColor open = column->grab().toImage().pixelColor(onCard * column->devicePixelRatio());
        home->homeBloc()->add(HomeScreenPcBloc::ChangeTab{1});
        QTRY_VERIFY(column->isCovered());
        QTRY_VERIFY(column->cover()->isVisible());
        const QColor covered = column->grab().toImage().pixelColor(onCard * column->devicePixelRatio());
        const QColor page = ThemeDatas::current().scaffoldBackground;
        // Adds up the differences of the three channels, from 0 for equal colours to 765 for black
        // against white.
        auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
        };
        QVERIFY2(distance(open, page) > 0, "the card is drawn in the page colour: no point to compare");
        // Dimming must bring the pixel nearer to the page colour. A white card on a page of (240,
        // 240, 240) starts 45 away, so with the cover on it has to be less than 45 away.
        QVERIFY2(distance(covered, page) < distance(open, page),
                 qPrintable(QStringLiteral("%1 over %2").arg(covered.name(), open.name())));
        shoot(QStringLiteral("home_list_covered.png"));
    }

    // ---- Esc

    void escapeClosesDialogsButNotTheLoader() {
        openWindow(QSize(1366, 768));
        nav()->pushRemoveUntil(QStringLiteral("/landing_screen"));
        QWidget *page = nav()->topWidget();

        // A dialog a tap beside does not close: Esc is its cancel button.
        bool cancelled = false;
        ContextExtension::AlertOptions options;
        options.barrierDismissible = false;
        options.cancelText = QStringLiteral("Cancel");
        // The callback closes the dialog itself and notes that it ran, so the test can tell a real
        // cancel from a dialog that was merely removed. It refers to a local variable, which lives
        // until the test function ends, long after the dialog has gone.
        options.cancelOnTap = [&cancelled, page] {
            cancelled = true;
            ContextExtension::navigatorPop(page);
        };
        auto alert = ContextExtension::showAlertPopUp(
            page, nullptr, [] {}, QStringLiteral("Sure?"), options);
        QTRY_VERIFY(dialogOpen());
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : nav()->topWidget(),
                        Qt::Key_Escape);
        QTRY_VERIFY(!dialogOpen());
        QVERIFY(cancelled);

        // A plain dialog closes as a tap beside it closes it.
        auto plain = ContextExtension::showAlertPopUp(
            page, nullptr, [] {}, QStringLiteral("Plain"));
        QTRY_VERIFY(dialogOpen());
        QTest::keyClick(nav()->topWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!dialogOpen());

        // The modal loader stays: the work under it decides when it goes.
        auto loader = ContextExtension::showPopUpLoader(page);
        QTRY_VERIFY(dialogOpen());
        QTest::keyClick(nav()->topWidget(), Qt::Key_Escape);
        // There is no change to wait for when something must not happen, so the events are run
        // first and the dialog is then checked once. A QTRY_VERIFY would succeed at its first
        // look, before the key had any effect.
        settle();
        QVERIFY(dialogOpen());
        QCOMPARE(nav()->routeNames().last(), QStringLiteral("loader"));
        // Taken off the stack as its owner would do it, which also shows that the loader is an
        // ordinary overlay that only Esc leaves alone.
        nav()->pop();
        QVERIFY(!dialogOpen());
    }

    void escapeClosesTheAppBarPopups_data() {
        QTest::addColumn<bool>("bell");
        QTest::newRow("profile menu") << false;
        QTest::newRow("notifications") << true;
    }
    void escapeClosesTheAppBarPopups() {
        QFETCH(bool, bell);
        HomeScreenPc *home = openHome(QSize(1366, 768));
        auto *bar = home->findChild<CustomAppBar *>();
        QVERIFY(bar);
        // The count comes from notificationsReply. Waiting for it makes sure the menu is opened
        // with its entries and not while they are still on their way.
        QTRY_COMPARE_WITH_TIMEOUT(bar->notificationsWidget()->count(), 2, 30000);
        if (bell)
            bar->notificationsWidget()->openMenu();
        else
            bar->openProfileMenu();
        AppBarPopup *popup = nullptr;
        QTRY_VERIFY((popup = qobject_cast<AppBarPopup *>(QApplication::activePopupWidget())));
        // Drawn whole without a compositor: no top-level window of the client is translucent.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                QVERIFY2(!top->testAttribute(Qt::WA_TranslucentBackground), qPrintable(top->objectName()));
        // The pop-up is a window of its own: it is pictured by itself.
        if (const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(popup->grab().save(QDir(dir).filePath(bell ? QStringLiteral("notifications_open.png")
                                                               : QStringLiteral("profile_menu_open.png"))));
        }
        if (bell) {
            // Times in the app's own form; one already written for people stays as it came.
            QStringList lines;
            // Labels are found by name in the order they were created, which the comparison below
            // takes to be the order of the reply.
            for (QLabel *label : popup->findChildren<QLabel *>(QStringLiteral("senderAndDate")))
                lines << label->text();
            QCOMPARE(lines, (QStringList{QStringLiteral("KLVR Support 03/02/2026 09:05 AM"),
                                         QStringLiteral("KLVR Support 12/10/2026 08:00 AM")}));
        }
        // Closing the pop-up may delete it, and a plain pointer would then dangle. The QPointer
        // turns null in that case, so deleted and hidden are both accepted.
        const QPointer<AppBarPopup> guard(popup);
        QTest::keyClick(popup, Qt::Key_Escape);
        QTRY_VERIFY(!guard || !guard->isVisible());
        // The key must have been used up by the pop-up: the page under it is still the one route
        // on the stack.
        QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/home")});
    }

    // ---- every page can be left

    void pendingPagesHaveTheBackArrow_data() {
        QTest::addColumn<QString>("route");
        for (const char *route :
             {"/settings_screen", "/tickets_screen", "/feedback_screen", "/create_ticket_screen",
              "/contact_us_screen", "/sign_up_screen_new", "/pc_signup_screen", "/pc_subscription_screen"})
            QTest::newRow(route) << QString::fromLatin1(route);
    }
    void pendingPagesHaveTheBackArrow() {
        QFETCH(QString, route);
        HomeScreenPc *home = openHome(QSize(1366, 768));
        QVERIFY(home);
        // Pushed on top of the home page rather than in place of it, so that the back arrow has
        // somewhere to lead.
        nav()->push(route);
        auto *page = qobject_cast<PendingScreen *>(nav()->topWidget());
        // A route whose page is no longer a PendingScreen is skipped, so the list of routes need
        // not change as screens are built.
        if (!page)
            QSKIP("the page is built now; its own tests cover its way back");
        QToolButton *back = page->backButton();
        QTRY_VERIFY(back->isVisible());
        // The arrow has to be near the top of the window, within the first 100 px, where it is
        // reachable without scrolling.
        QVERIFY(back->mapTo(window.get(), QPoint(0, 0)).y() < 100);
        if (route == QLatin1String("/settings_screen"))
            shoot(QStringLiteral("pending_page.png"));
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/home")});
    }

    void noteSlotLeadsBackToTheStartVisitPanel() {
        HomeScreenPc *home = openHome(QSize(1366, 768));
        PCSoupNote *note = openFirstNote(home);
        QVERIFY(note);
        // Loaded or failed, the pane in sight has its way back.
        QTRY_VERIFY(note->backButton() && note->backButton()->isVisible());
        QTest::mouseClick(note->backButton(), Qt::LeftButton);
        // The note is a pane of the home page, not a route. Its back button therefore changes the
        // panel and clears the selection, while the stack stays as it was, which the last check
        // confirms.
        QTRY_COMPARE(home->columns()->panel(), HomeColumns::Panel::StartVisit);
        QVERIFY(!home->columns()->selectionBloc()->selection().has_value());
        QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/home")});
    }

    // Choosing another visit in the list while a section is being edited asks first: kept, the
    // note and its edit stay; discarded, the other visit's note takes the pane.
    void choosingAnotherVisitAsksAboutAnEdit() {
        // Switches off Qt's habit of ending the application when its last window closes. The
        // setting stays that way for the tests that follow.
        qApp->setQuitOnLastWindowClosed(false);
        // The usual handler is kept and captured by value, so the new one need only answer the
        // note request itself and can pass the rest on.
        const FakeServer::Handler home = homeReplies(visitsReply, countsReply, notificationsReply);
        fx->api.setHandler([home](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (actionOf(request) == "getAudioSoapNote")
                return ScriptedReply::json(
                    R"({"status":"success","SOAP":[{"id":1,"visitsummary_note":"<p>Seen today.</p>",)"
                    R"("plan_note":"<p>Rest</p>"}]})");
            return home(request);
        });
        HomeScreenPc *homePage = openHome(QSize(1366, 768));
        // Held as a QPointer because discarding the edit replaces the pane; the pointer turns null
        // if the old note is deleted.
        QPointer<PCSoupNote> note = openFirstNote(homePage);
        QVERIFY(note);
        QTRY_COMPARE_WITH_TIMEOUT(note->bodyKind(), QStringLiteral("loaded"), 10000);
        QPointer<NewExpandableWidget> card = note->card(QStringLiteral("Plan"));
        QVERIFY(card);
        QTest::mouseClick(card->iconButton(QStringLiteral("edit")), Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), card->editor());
        // Ctrl+End puts the caret behind the loaded text, so the typed words are added and the
        // section differs from what the server sent.
        QTest::keyClick(card->editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(card->editor(), QStringLiteral(" and fluids"));
        PcExistingListPart *list = listOf(homePage);
        // A real mouse click at the card's centre, unlike openFirstNote, as the question must come
        // up on the path a provider takes. The card is looked up anew at each call because its
        // rectangle may have moved since the first.
        const auto clickOther = [list] {
            const std::optional<ShownCard> other = list->card(QStringLiteral("6002"));
            QVERIFY(other);
            QTest::mouseClick(list->dayList()->viewport(), Qt::LeftButton, {}, other->rect.center());
        };
        clickOther();
        QTRY_COMPARE(nav()->routeNames().last(), QStringLiteral("unsaved_question"));
        QCOMPARE(nav()->topWidget()->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 QStringLiteral("You have unsaved changes in Plan."));
        // First answer: keep editing. The same pane must still be shown, the card still in edit
        // mode and the typed words still there.
        QTest::mouseClick(nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("keepEditingButton")),
                          Qt::LeftButton);
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/home")});
        // Waiting for the question to be fully settled matters for the second click, which could
        // otherwise arrive while the first answer is still being carried out.
        QTRY_VERIFY(!unsaved_work::settling());
        settle();
        QCOMPARE(homePage->columns()->panelView(), note.data());
        QVERIFY(card && card->editing());
        QVERIFY(card->editor()->toPlainText().contains(QLatin1String("and fluids")));
        // The same click a second time must ask again, since keeping the edit did not save it.
        clickOther();
        QTRY_COMPARE(nav()->routeNames().last(), QStringLiteral("unsaved_question"));
        QTest::mouseClick(nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("discardButton")),
                          Qt::LeftButton);
        // Second answer: discard. The pane has to be another one and the selection has to name
        // visit 6002; the selection is briefly allowed to be empty, hence the default value.
        QTRY_VERIFY(homePage->columns()->panelView() != note.data());
        QTRY_COMPARE(homePage->columns()
                         ->selectionBloc()
                         ->selection()
                         .value_or(AppointmentDetails())
                         .bookingappointment_id,
                     QStringLiteral("6002"));
    }

    // The note reloads behind the section chooser; the page behind it stays where it was (it
    // used to slide up under the app bar by the bar's height, list filters and note header with it).
    void pageBehindTheSectionChooserStaysInPlace_data() { sizeRows({QSize(1366, 768), QSize(1920, 1080)}); }
    void pageBehindTheSectionChooserStaysInPlace() {
        QFETCH(QSize, size);
        // Counts the note requests: one when the visit is opened and a second when the chooser
        // reloads it. Waiting for 2 shows that the reload took place, without which unchanged
        // positions would mean nothing.
        int noteLoads = 0;
        fx->api.setHandler([&noteLoads](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            const QByteArray action = actionOf(request);
            if (action == "getAppointmentList")
                return ScriptedReply::json(visitsReply());
            if (action == "get_dropdown_counts_2")
                return ScriptedReply::json(countsReply);
            if (action == "getAudioSoapNote") {
                ++noteLoads;
                return ScriptedReply::json(
                    R"({"status":"success","SOAP":[{"visitsummary_note":"<p>Summary</p>",)"
                    R"("subjective_note":"<p>Subjective</p>","plan_note":"<p>Plan</p>"}]})");
            }
            return ScriptedReply::json(R"({"status":"success","data":[]})");
        });
        HomeScreenPc *home = openHome(size);
        PCSoupNote *note = openFirstNote(home);
        QVERIFY(note);
        PcExistingListPart *list = listOf(home);
        QTRY_COMPARE_WITH_TIMEOUT(note->bodyKind(), QStringLiteral("loaded"), 10000);
        // Positions are taken in window coordinates, so a shift shows whichever of the widgets
        // around the pane has moved.
        const auto placeOf = [this](QWidget *w) { return w->mapTo(window.get(), QPoint(0, 0)); };
        const QPoint listAt = placeOf(list);
        const QPoint noteAt = placeOf(note);
        QTest::mouseClick(note->actionButton(QStringLiteral("print")), Qt::LeftButton);
        QTRY_VERIFY(dialogOpen());
        QTRY_COMPARE_WITH_TIMEOUT(noteLoads, 2, 10000);
        // The second request has been sent but perhaps not answered. The reply rebuilds the note,
        // and that is the moment at which the page could slide, so the comparison waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(note->bodyKind(), QStringLiteral("loaded"), 10000);
        settle();
        QCOMPARE(placeOf(list), listAt);
        QCOMPARE(placeOf(note), noteAt);
        auto *scroll = home->findChild<QScrollArea *>(QStringLiteral("homeScroll"));
        QVERIFY(scroll);
        // The scroll area around the whole page must not have moved either; its position is
        // checked directly, in case the panes happened to keep their places.
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : nav()->topWidget(),
                        Qt::Key_Escape);
        QTRY_VERIFY(!dialogOpen());
        // Esc closed the dialog, not the note behind it.
        QCOMPARE(home->columns()->panel(), HomeColumns::Panel::Note);
        QCOMPARE(placeOf(list), listAt);
    }

    // ---- a save keeps the list's place

    void listComesBackWhereItWasLeft() {
        HomeScreenPc *home = openHome(QSize(1366, 768));
        PcExistingListPart *list = listOf(home);
        QVERIFY(list);
        QTRY_COMPARE(int(list->cards().size()), 30);
        // Every date, and scrolled down.
        QTest::mouseClick(list->dateButton(), Qt::LeftButton);
        QTRY_VERIFY(!list->selectedDate().has_value());
        QTRY_COMPARE(list->bodyKind(), QStringLiteral("list"));
        QScrollBar *bar = list->dayList()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 200);
        // An offset away from both ends: the range is first shown to exceed 200, so the value is
        // neither cut down now nor equal to a fresh list's 0.
        bar->setValue(200);
        // The place is recorded while the old list still exists. Then the request log is emptied,
        // so that what is found in it afterwards was sent by the new page.
        list->keepPlace();
        fx->api.clearRequests();

        // What a save does: the home page again, every route beneath removed.
        nav()->pushRemoveUntil(QStringLiteral("/home"));
        auto *again = qobject_cast<HomeScreenPc *>(nav()->topWidget());
        // The page must really be a new one; if the old page were reused, its unchanged scroll
        // position would prove nothing.
        QVERIFY(again && again != home);
        again->ensureBuilt();
        PcExistingListPart *next = listOf(again);
        QVERIFY(next);
        QVERIFY(!next->selectedDate().has_value());
        // The missing date must show in the field as well as in the state, or the provider would
        // read a date that the list does not follow.
        QVERIFY(next->dateField()->text().isEmpty());
        QTRY_COMPARE(next->dayList()->verticalScrollBar()->value(), 200);
        // The provider has seen these cards: they do not fly in again.
        QCOMPARE(next->dayList()->entrancePlays(), 0);
        // The new list asks for every date, as the old list did.
        auto listRequests = [this] {
            QList<RecordedRequest> out;
            for (const RecordedRequest &request : fx->apiRequests())
                if (actionOf(request) == "getAppointmentList")
                    out << request;
            return out;
        };
        // At least one list request is required first, since the loop below would pass on an empty
        // list.
        QTRY_VERIFY(!listRequests().isEmpty());
        for (const RecordedRequest &request : listRequests())
            QVERIFY2(request.body.contains(R"("selDate":null)"), request.body.constData());
        // Handed over once: a home page made later starts afresh.
        QVERIFY(!home_screen::keptListPlace().has_value());
    }

    // ---- the window fits the screen it opens on

    void windowFitsTheScreensFreeArea_data() {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("expected");
        // Margins go left, top, right, bottom. This frame takes 2 px of width and 30 px of height,
        // so a free area of 1366x768 leaves 1364x738 for the window itself.
        const QMargins titleBar(1, 29, 1, 1);
        QTest::newRow("1366x768 screen, title bar") << QSize(1366, 768) << titleBar << QSize(1364, 738);
        QTest::newRow("1366x768 screen less a 40 px panel")
            << QSize(1366, 728) << titleBar << QSize(1364, 698);
        QTest::newRow("1280x720 screen less a 40 px panel")
            << QSize(1280, 680) << titleBar << QSize(1278, 650);
        // With room to spare the window does not fill the screen but opens at 1366x768.
        QTest::newRow("1920x1080 screen") << QSize(1920, 1040) << titleBar << QSize(1366, 768);
        // A wider frame, 8 px across and 36 px down: 1366x768 leaves 1358x732.
        QTest::newRow("no frame yet guessed")
            << QSize(1366, 768) << QMargins(4, 32, 4, 4) << QSize(1358, 732);
        // A screen smaller than every minimum: the window still fits it.
        QTest::newRow("1024x600 screen") << QSize(1024, 600) << titleBar << QSize(1022, 570);
    }
    void windowFitsTheScreensFreeArea() {
        QFETCH(QSize, available);
        QFETCH(QMargins, frame);
        QFETCH(QSize, expected);
        const QSize size = sizes::fittedWindowSize(available, frame);
        QCOMPARE(size, expected);
        const QSize least = sizes::fittedMinimumSize(available, frame);
        // The frame is added back before comparing, because the window's size leaves it out while
        // the screen has to hold both.
        QVERIFY(fitsIn(size.grownBy(frame), available));
        // Qt enlarges a window that is smaller than its minimum size, so a minimum above the
        // fitted size would push the window off the screen again.
        QVERIFY(fitsIn(least, size));
        QVERIFY(fitsIn(sizes::designSize.boundedTo(size), size));
    }

    // The smallest window with a title bar, borders and a 40 px panel still fits a 1280x720 screen.
    void smallestWindowFitsA720Screen() {
        // The frame adds 8 px across and 36 px down, and the panel takes 40 px of the height. The
        // test therefore allows a smallest window of at most 1272x644; raising the constant beyond
        // that fails here.
        const QSize framed = sizes::minimumWindowSize.grownBy(QMargins(4, 32, 4, 4));
        QVERIFY2(fitsIn(framed, QSize(1280, 720 - 40)), qPrintable(sizeText(framed)));
        // A separate window that is never shown. Its name hides the member inside this function,
        // so the helpers built on the member cannot be used here.
        MainWindow window;
        QCOMPARE(window.minimumSize(), sizes::minimumWindowSize);
        // Fitted to the screen it is on, it lies inside that screen's free area, frame included.
        window.fitToScreen();
        const QRect available = window.screen()->availableGeometry();
        QVERIFY(fitsIn(window.minimumSize(), window.size()));
        // For a top-level window pos() includes the frame, so the rectangle from there with the
        // frame added to the size is the whole outline on the screen.
        QVERIFY2(available.contains(QRect(window.pos(), window.size().grownBy(QMargins(4, 32, 4, 4)))),
                 qPrintable(sizeText(window.size())));
    }

    // Every page of the route table asks for no more than the smallest window, and lays out at
    // every size without pushing the window bigger.
    void everyPageFitsTheSmallestWindow_data() {
        QTest::addColumn<QString>("route");
        // The rows come from the route table itself, so a new page is covered as soon as it is
        // registered.
        for (const QString &name : AppRoutes::names())
            QTest::newRow(qPrintable(name)) << name;
    }
    void everyPageFitsTheSmallestWindow() {
        QFETCH(QString, route);
        openWindow(sizes::minimumWindowSize);
        // The home page goes through its own helper, which opens a second window in place of the
        // first and has the page built at once.
        if (route == QLatin1String("/home"))
            QVERIFY(openHome(sizes::minimumWindowSize));
        else
            nav()->pushRemoveUntil(route, routeArgument(route));
        settle();
        // The pages on the stack (a page may move on by itself, as the splash does): each asks for
        // no more than the window has.
        const auto checkPages = [this](const QSize &size) {
            // All routes on the stack are looked at, not just the top one. Overlays are left out,
            // as they do not decide the size of the page area. The result is the first complaint,
            // or an empty string when everything fits.
            for (int i = 0; i < nav()->depth(); ++i) {
                QWidget *page = nav()->routeWidget(i);
                if (!page || nav()->isOverlay(i))
                    continue;
                if (!fitsIn(page->minimumSizeHint(), size))
                    return QStringLiteral("%1 asks for %2")
                        .arg(nav()->routeNames().at(i), sizeText(page->minimumSizeHint()));
            }
            // The window is asked as well, since parts outside the pages, or a layout that adds to
            // a page's needs, can raise its minimum.
            if (!fitsIn(window->minimumSizeHint(), size))
                return QStringLiteral("the window asks for %1").arg(sizeText(window->minimumSizeHint()));
            return QString();
        };
        QVERIFY2(checkPages(sizes::minimumWindowSize).isEmpty(),
                 qPrintable(checkPages(sizes::minimumWindowSize)));
        for (const QSize &size : pageSizes) {
            window->resize(size);
            settle();
            // A layout that needs more room makes the window larger than was asked for, which
            // shows here as a size that differs from the requested one.
            QTRY_COMPARE(window->size(), size);
            QVERIFY2(checkPages(size).isEmpty(), qPrintable(checkPages(size)));
            QWidget *top = nav()->routeWidget(nav()->depth() - 1);
            // A page has to fill the area it is given; a dialog on top does not, so the check is
            // left out when an overlay is uppermost.
            if (top && !nav()->isOverlay(nav()->depth() - 1))
                QCOMPARE(top->size(), nav()->size());
        }
        if (route == QLatin1String("/home") || route == QLatin1String("/settings_screen"))
            shoot(QStringLiteral("page%1_1280x720.png")
                      .arg(QString(route).replace(QLatin1Char('/'), QLatin1Char('_'))));
    }

    // ---- controls show their whole text at every size

    void controlsShowTheirWholeText_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QSize>("size");
        // Six controls at three window sizes give 18 rows. The names here are the keys that the
        // test's branches compare with, so both must change together; a name without a branch is
        // caught by the check on shown.widget.
        for (const char *control : {"plan badge", "ticket error line", "upload tile caption",
                                    "upload tile hint", "print save", "state choice"})
            for (const QSize &size : {QSize(1280, 720), QSize(1366, 705), QSize(1920, 1080)})
                QTest::addRow("%s at %s", control, qPrintable(sizeText(size)))
                    << QString::fromLatin1(control) << size;
    }
    void controlsShowTheirWholeText() {
        QFETCH(QString, control);
        QFETCH(QSize, size);
        openWindow(size);
        // The branches bring one control on the screen each and describe it in this form, so that
        // the last checks can be shared. The plan badge branch is the exception: it has several
        // badges to check, does so itself and returns.
        struct Shown {
            QWidget *widget = nullptr; // the control
            int needs = 0;             // the width its text needs
            QWidget *within = nullptr; // what it must lie inside
        };
        Shown shown;
        std::unique_ptr<FormScreen> form;
        if (control == QLatin1String("plan badge")) {
            // Two plans, one with a very long name and no payment status and one marked active, so
            // that both kinds of badge are measured.
            fx->api.setHandler([](const RecordedRequest &request) -> std::optional<ScriptedReply> {
                if (actionOf(request) == "getProviderBillingPlan")
                    return ScriptedReply::json(
                        R"({"status":"success","data":[{"plans":[{"id":"1","plan_name":"An uncommonly long plan name for a practice of many providers"},)"
                        R"({"id":"2","plan_name":"Pro","payment_status":"active"}]}]})");
                return ScriptedReply::json(R"({"status":"success","data":[]})");
            });
            nav()->pushRemoveUntil(QStringLiteral("/settings_screen"));
            auto *settings = qobject_cast<SettingScreen *>(nav()->topWidget());
            QVERIFY(settings);
            QVERIFY(settings->showTab(QStringLiteral("Plan")));
            auto *plans = qobject_cast<PlansScreen *>(settings->page(QStringLiteral("Plan")));
            QVERIFY(plans);
            QTRY_COMPARE_WITH_TIMEOUT(plans->cards().size(), 2, 10000);
            settle();
            for (QWidget *card : plans->cards()) {
                auto *badge = card->findChild<PlanStatusBadge *>();
                QVERIFY(badge);
                // The width is worked out from the badge's own text and font, so the check follows
                // a change of either. The badge must also be as high as a line of that font and
                // lie wholly inside the tab.
                const int needs = QFontMetrics(badge->font()).horizontalAdvance(badge->text) + 30;
                QVERIFY2(badge->width() - 16 >= needs, qPrintable(QStringLiteral("\"%1\": %2 px for %3")
                                                                      .arg(badge->text)
                                                                      .arg(badge->width() - 16)
                                                                      .arg(needs)));
                QVERIFY2(badge->height() - 16 >= QFontMetrics(badge->font()).height(),
                         qPrintable(badge->text));
                const QRect inPlans(badge->mapTo(plans, QPoint(0, 0)), badge->size());
                QVERIFY2(QRect(QPoint(0, 0), plans->size()).contains(inPlans),
                         qPrintable(QStringLiteral("\"%1\" reaches past the tab").arg(badge->text)));
            }
            shoot(QStringLiteral("plans_%1.png").arg(sizeText(size)));
            return;
        }
        if (control == QLatin1String("ticket error line")) {
            nav()->pushRemoveUntil(QStringLiteral("/create_ticket_screen"));
            auto *page = qobject_cast<CreateTicketScreen *>(nav()->topWidget());
            QVERIFY(page);
            auto *line = page->findChild<QLabel *>(QStringLiteral("formError"));
            QVERIFY(line);
            QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QWidget *>(QStringLiteral("ticketForm"))->isVisible(),
                                     10000);
            // The message is put into the label directly, so that no failed request is needed to
            // see it.
            line->setText(CreateTicketBloc::notCreated);
            line->show();
            settle();
            QTRY_VERIFY(line->isVisible());
            shown = {line, textWidth(line), page};
            // Wrapped or not, the whole text is shown: the line is as high as its width needs.
            QTRY_VERIFY(line->height() >= line->heightForWidth(line->width()));
        } else if (control == QLatin1String("state choice")) {
            nav()->pushRemoveUntil(QStringLiteral("pc_subscription_forms_screen"));
            auto *page = qobject_cast<PcSubscriptionFormFillingScreen *>(nav()->topWidget());
            QVERIFY(page);
            WalkChoice *choice = page->choice(QStringLiteral("State"));
            QVERIFY(choice);
            QComboBox *box = choice->box();
            QTRY_VERIFY(box->isVisible());
            // The form is longer than the window, so the field is scrolled into view before it is
            // measured and pictured.
            if (auto *scroll = page->findChild<QScrollArea *>())
                scroll->ensureWidgetVisible(choice);
            settle();
            // The field beside the arrow holds the longest thing it can show: its hint, or an entry.
            QStringList texts{box->placeholderText()};
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
            int longest = 0;
            for (const QString &text : texts)
                longest = std::max(longest, QFontMetrics(box->font()).horizontalAdvance(text));
            // The option is filled in by hand because QComboBox::initStyleOption is protected. The
            // style then says which part of the box is left for text beside the arrow, and that is
            // narrower than the box itself.
            QStyleOptionComboBox option;
            option.initFrom(box);
            option.editable = false;
            option.frame = true;
            option.currentText = box->placeholderText();
            option.subControls = QStyle::SC_All;
            const QRect field =
                box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
            QVERIFY2(field.width() >= longest,
                     qPrintable(QStringLiteral("%1 px for %2").arg(field.width()).arg(longest)));
            QVERIFY2(field.height() >= QFontMetrics(box->font()).height(),
                     qPrintable(QString::number(field.height())));
            // Its message beneath shows whole too.
            QVERIFY(!choice->validate());
            auto *error = choice->findChild<QLabel *>(QStringLiteral("error"));
            QTRY_VERIFY(error && error->isVisible());
            // Either the message fits on one line, or it has wrapped and the label is as high as
            // the wrapped text needs.
            QTRY_VERIFY(error->width() >= textWidth(error) ||
                        error->height() >= error->heightForWidth(error->width()));
            shoot(QStringLiteral("subscription_form_%1.png").arg(sizeText(size)));
            // The text was already measured against the field, so the needed width is given as the
            // box's own. The shared checks at the end then amount to one: the box lies inside its
            // parent.
            shown = {box, box->width(), choice->parentWidget()};
        } else if (control.startsWith(QLatin1String("upload tile")) ||
                   control == QLatin1String("print save")) {
            // Opened as a window of its own without a parent, so the local unique_ptr owns it and
            // destroys it when the function ends, before cleanup() runs.
            form = std::make_unique<FormScreen>(nullptr, fx->apiServices(), fx->local(), fx->dio());
            form->resize(size);
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            settle();
            if (control == QLatin1String("print save")) {
                // Text and picture are separate child labels laid over the button. They must not
                // overlap, and the button's built-in icon has to stay empty, or a picture would be
                // drawn beside the label's own.
                auto *face = form->saveButton()->findChild<QLabel *>(QStringLiteral("text"));
                auto *icon = form->saveButton()->findChild<QLabel *>(QStringLiteral("icon"));
                QVERIFY(face && icon);
                QTRY_VERIFY(face->isVisible());
                QVERIFY(!QRect(icon->mapTo(form.get(), QPoint(0, 0)), icon->size())
                             .intersects(QRect(face->mapTo(form.get(), QPoint(0, 0)), face->size())));
                QVERIFY(form->saveButton()->icon().isNull());
                shown = {face, textWidth(face), form->saveButton()};
            } else {
                QWidget *input = form->headerLogoInput();
                QVERIFY(input);
                // The box follows the window: 18 % of its width wide, 15 % of it high.
                QTRY_COMPARE(input->width(), sizes::px(size.width() * 0.18));
                // The height too follows the window's width, not its height: a window 1280 px wide
                // gives 0.15 x 1280 = 192.
                QCOMPARE(input->height(), sizes::px(size.width() * 0.15));
                const QString text = control.endsWith(QLatin1String("caption"))
                                         ? QStringLiteral("Upload Header Logo")
                                         : QStringLiteral("PNG, JPG up to 5MB");
                QLabel *label = nullptr;
                // The label is found by its wording, so a changed caption fails here as a label
                // that does not exist.
                for (QLabel *l : input->findChildren<QLabel *>())
                    if (l->text() == text)
                        label = l;
                QVERIFY(label);
                QTRY_VERIFY(label->isVisible());
                QVERIFY(label->height() >= QFontMetrics(label->font()).height());
                // Drawn in a colour that shows on the light tile (a push button's white text did not).
                const QColor ink = label->palette().color(label->foregroundRole());
                QVERIFY2(ink.lightness() < 200, qPrintable(ink.name()));
                shown = {label, textWidth(label), input};
            }
            shoot(QStringLiteral("print_form_%1.png").arg(sizeText(size)));
        }
        QVERIFY(shown.widget);
        // A text longer than its surroundings may wrap, so the width asked for is limited to the
        // box less 16 px on both sides. A text of 900 px in a box of 600 must get at least 568,
        // and one of 300 its full 300.
        QVERIFY2(
            shown.widget->width() >= std::min(shown.needs, shown.within->width() - 2 * 16),
            qPrintable(
                QStringLiteral("%1: %2 px for %3").arg(control).arg(shown.widget->width()).arg(shown.needs)));
        const QRect inside(shown.widget->mapTo(shown.within, QPoint(0, 0)), shown.widget->size());
        QVERIFY2(QRect(QPoint(0, 0), shown.within->size()).contains(inside),
                 qPrintable(QStringLiteral("%1 reaches out of its box").arg(control)));
    }

    // The top banner comes down over the app bar, never over the note's patient name and date.
    void topBannerLeavesTheNoteHeaderFree_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("message");
        for (const QSize &size : {QSize(1280, 720), QSize(1366, 705), QSize(1920, 1080)}) {
            QTest::addRow("short at %s", qPrintable(sizeText(size)))
                << size << QStringLiteral("Saved Successfully!");
            // The longest message the client shows as a banner.
            QTest::addRow("long at %s", qPrintable(sizeText(size)))
                << size << EditTemplateBloc::saveFailedText;
        }
    }
    void topBannerLeavesTheNoteHeaderFree() {
        QFETCH(QSize, size);
        QFETCH(QString, message);
        fx->api.setHandler(dayWithLongNotes);
        HomeScreenPc *home = openHome(size);
        QVERIFY(home);
        PCSoupNote *note = openFirstNote(home);
        QVERIFY(note);
        QLabel *name = nullptr;
        QLabel *when = nullptr;
        // The header comes with the note's reply.
        QTRY_VERIFY_WITH_TIMEOUT((name = note->findChild<QLabel *>(QStringLiteral("notePatientName"))) &&
                                     (when = note->findChild<QLabel *>(QStringLiteral("noteVisitTime"))) &&
                                     name->isVisible() && when->isVisible(),
                                 10000);
        settle();
        // The banner stays its real time: at the tests' quickened pace it would be gone (and
        // deleted) before it could be measured.
        const double pace = delays::scale();
        delays::setScale(1.0);
        const auto restore = qScopeGuard([pace] { delays::setScale(pace); });
        extensions::showTopSnack(note, message);
        // Ours, not a banner the home page showed on its own.
        const auto ours = [this, &message]() -> TopSnackBar * {
            for (TopSnackBar *shown : window->findChildren<TopSnackBar *>())
                if (shown->message == message && shown->isVisible())
                    return shown;
            return nullptr;
        };
        TopSnackBar *banner = nullptr;
        QTRY_VERIFY((banner = ours()));
        // The banner slides in, and at full progress it reaches furthest down. Measured any
        // earlier, it could miss the header and pass wrongly.
        QTRY_COMPARE(banner->progress(), 1.0);
        settle();
        const QRect bannerRect(banner->mapTo(window.get(), QPoint(0, 0)), banner->size());
        for (QLabel *label : {name, when}) {
            // The text as drawn: the label's whole width, centred text or not.
            const QRect labelRect(label->mapTo(window.get(), QPoint(0, 0)), label->size());
            QVERIFY2(!bannerRect.intersects(labelRect),
                     qPrintable(QStringLiteral("%1 under the banner (%2,%3 %4x%5 over %6,%7 %8x%9)")
                                    .arg(label->objectName())
                                    .arg(bannerRect.x())
                                    .arg(bannerRect.y())
                                    .arg(bannerRect.width())
                                    .arg(bannerRect.height())
                                    .arg(labelRect.x())
                                    .arg(labelRect.y())
                                    .arg(labelRect.width())
                                    .arg(labelRect.height())));
        }
        // The whole message shows.
        auto *text = banner->findChild<QLabel *>(QStringLiteral("message"));
        QVERIFY(text);
        // The label wraps, so the height required for its present width tells whether the last
        // line is cut off.
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
        QVERIFY2(QRect(QPoint(0, 0), window->size()).contains(bannerRect),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                .arg(bannerRect.x())
                                .arg(bannerRect.y())
                                .arg(bannerRect.width())
                                .arg(bannerRect.height())
                                .arg(window->width())
                                .arg(window->height())));
        // The first word of the row's name, "short" or "long", goes into the file name, so that
        // the two messages at one size give two pictures.
        shoot(QStringLiteral("banner_%1_%2.png")
                  .arg(sizeText(size),
                       QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 0, 0)));
    }

    // ---- sizes taken once the page is in the window

    void newTicketPictureBoxIsHalfTheWindow_data() { sizeRows({QSize(1366, 768), QSize(1920, 1080)}); }
    void newTicketPictureBoxIsHalfTheWindow() {
        QFETCH(QSize, size);
        // The page is built at 1366x768 and resized afterwards, so a box measured once while
        // building would fail in the larger row. Half the window is 683x384 in the first row and
        // 960x540 in the second.
        openWindow(QSize(1366, 768));
        nav()->pushRemoveUntil(QStringLiteral("/create_ticket_screen"));
        QWidget *page = nav()->topWidget();
        auto *box = page->findChild<QWidget *>(QStringLiteral("attachmentBox"));
        QVERIFY(box);
        window->resize(size);
        QTRY_COMPARE(box->size(), QSize(sizes::px(size.width() * 0.5), sizes::px(size.height() * 0.5)));
    }

    // Built outside any window, a page measures the main window, not Qt's default 640x480.
    void sizesOfAPageBeingBuiltAreTheWindows() {
        openWindow(QSize(1920, 1080));
        QWidget loose;
        QCOMPARE(sizes::windowSize(&loose), QSize(1920, 1080));
        // A widget that has been given a size of its own keeps it: it is measured as 800x600
        // although the main window is larger.
        QWidget sized;
        sized.resize(800, 600);
        QCOMPARE(sizes::windowSize(&sized), QSize(800, 600));
    }

    // ---- dialogs follow their content

    void macroDialogStaysInPlaceWhileTyping() {
        openWindow(QSize(1366, 768));
        nav()->pushRemoveUntil(QStringLiteral("/landing_screen"));
        auto *macros = new MacrosScreen(fx->apiServices(), fx->local(), nav()->topWidget());
        QPointer<AddMacrosDialog> dialog = macros->showAddMacrosDialog(std::nullopt, {});
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        settle();
        auto *field = dialog->findChild<DecoratedTextField *>(QStringLiteral("longText"));
        QVERIFY(field);
        field->editor()->setFocus();
        // Taken after the dialog has settled. A dialog that widened with its text and was centred
        // again would move to the left, so an unchanged x after 30 letters shows that it does
        // neither.
        const int x = dialog->x();
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(field->editor(), Qt::Key_A);
            settle();
        }
        QCOMPARE(dialog->x(), x);
    }

    void feedbackErrorLineGetsItsOwnRoom() {
        openWindow(QSize(1366, 768));
        nav()->pushRemoveUntil(QStringLiteral("/feedback_screen"));
        auto *add = nav()->topWidget()->findChild<QToolButton *>(QStringLiteral("add"));
        QVERIFY(add);
        QTRY_VERIFY(add->isVisible());
        QTest::mouseClick(add, Qt::LeftButton);
        QTRY_VERIFY(dialogOpen());
        auto *field = nav()->topWidget()->findChild<QPlainTextEdit *>(QStringLiteral("feedbackField"));
        QVERIFY(field);
        field->setFocus();
        // A single letter is enough to bring up the error line, and no attempt to send is needed.
        QTest::keyClick(field, Qt::Key_A);
        auto *error = field->parentWidget()->findChild<QLabel *>(QStringLiteral("error"));
        QVERIFY(error);
        QTRY_VERIFY(error->isVisible());
        settle();
        const QRect fieldAt(field->mapTo(window.get(), QPoint(0, 0)), field->size());
        // The line must push its surroundings apart rather than be drawn over the field. Retried,
        // because showing it changes the layout a little later.
        QTRY_VERIFY(!QRect(error->mapTo(window.get(), QPoint(0, 0)), error->size()).intersects(fieldAt));
        QVERIFY(error->height() >= error->heightForWidth(error->width()));
    }

    void templatePromptFieldsGrowWithTheirText() {
        openWindow(QSize(1366, 768));
        DecoratedTextField::Options options;
        options.minLines = 2;
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        auto *field = new DecoratedTextField(options, &host);
        column->addWidget(field);
        // The stretch takes up the spare height, so the field gets what it asks for; without it
        // the field would fill the 700 px and its growth could not be measured.
        column->addStretch(1);
        host.resize(400, 700);
        host.show();
        auto *editor = qobject_cast<QPlainTextEdit *>(field->editor());
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        settle();
        const int twoLines = editor->height();
        QVERIFY(editor->viewport()->height() >= 2 * editor->fontMetrics().lineSpacing());
        // Eight lines and the empty one after the last break make nine, which is why more than
        // three times the height of the two-line field is expected.
        field->setText(QStringLiteral("A prompt that runs on\n").repeated(8));
        QTRY_VERIFY(editor->height() > twoLines * 3);
        settle();
        // With no scroll range left the field shows all of its text itself. Shortened again, it
        // must return to exactly its first height and not stay enlarged.
        QCOMPARE(editor->verticalScrollBar()->maximum(), 0);
        field->setText(QStringLiteral("short"));
        QTRY_COMPARE(editor->height(), twoLines);
    }

    // ---- the chat button answers over its whole face while the panel is open

    void chatButtonAnswersWhileThePanelIsOpen() {
        // init() marks the provider's plan as AI-only; the copy clears that flag and is stored
        // before the home page opens, so the start-visit panel is built for the other kind of
        // plan.
        UserInfo info = *fx->local().userInfo;
        info.isAiOnlyPlan = false;
        fx->local().userInfo = info;
        PcStartVisitPart *part = startVisitAt(QSize(1366, 705));
        QVERIFY(part);
        QToolButton *button = part->chatButton();
        QTRY_VERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(part->findChild<QWidget *>(QStringLiteral("scribeChatSlot"))->isVisible());
        settle();
        // What lies under the top third of the button is the button.
        const QPoint top = button->mapTo(part, QPoint(button->width() / 2, button->height() / 6));
        // mouseClick below sends its events straight to the button, even when another widget lies
        // over it. Asking the panel what is at that point is what proves that a real click would
        // arrive there.
        QWidget *hit = part->childAt(top);
        QVERIFY2(hit == button, hit ? qPrintable(hit->objectName()) : "nothing");
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 6));
        QTRY_VERIFY(!part->findChild<QWidget *>(QStringLiteral("scribeChatSlot"))->isVisible());
    }

    // ---- the note column keeps the caret in sight and its place across a reload

    // A reload (as a section save brings) keeps the column's place while the provider reads, and
    // the caret where it was while they write: the column follows the caret as the new cards grow.
    void noteColumnFollowsTheCaretAndKeepsItsPlace_data() {
        QTest::addColumn<bool>("writing");
        QTest::newRow("reading") << false;
        QTest::newRow("writing at the end of a section") << true;
    }
    void noteColumnFollowsTheCaretAndKeepsItsPlace() {
        QFETCH(bool, writing);
        fx->api.setHandler(dayWithLongNotes);
        HomeScreenPc *home = openHome(QSize(1366, 705));
        PCSoupNote *note = openFirstNote(home);
        QVERIFY(note);
        QTRY_COMPARE_WITH_TIMEOUT(note->bodyKind(), QStringLiteral("loaded"), 10000);
        // Looked up anew at each call, since a reload puts a new scroll area in place of the old
        // one. It is recognised by the name of the widget inside it, as the note holds other
        // scroll areas too.
        auto column = [note] {
            QScrollArea *found = nullptr;
            for (QScrollArea *area : note->findChildren<QScrollArea *>())
                if (area->widget() && area->widget()->objectName() == QLatin1String("noteRightColumn"))
                    found = area;
            return found;
        };
        // The cards grow for a few turns after a load, the more the busier the machine.
        const auto grown = [note] {
            for (NewExpandableWidget *card : note->cards())
                if (card->contentPending() || card->layingOut())
                    return false;
            return true;
        };
        // The caret's rectangle belongs to the editor's viewport and is moved into that of the
        // column. Its centre decides, so a caret touching the edge by a pixel or two still counts
        // as seen.
        const auto caretInView = [&column](RichTextEditor *editor) {
            QScrollArea *area = column();
            const QRect caret(editor->viewport()->mapTo(area->viewport(), editor->cursorRect().topLeft()),
                              editor->cursorRect().size());
            return area->viewport()->rect().contains(caret.center());
        };
        QVERIFY(column());
        QScrollArea *area = column();
        int caretAt = -1;
        if (writing) {
            NewExpandableWidget *first = note->cards().value(0);
            QVERIFY(first);
            first->handleIconPress(QStringLiteral("edit"));
            QTRY_VERIFY(first->editing());
            RichTextEditor *editor = first->editor();
            editor->setFocus();
            QTRY_VERIFY(editor->hasFocus());
            // The caret goes to the end of the section before typing, and 40 new lines then carry
            // it far enough down that the column has to scroll to keep it in view.
            QTextCursor cursor = editor->textCursor();
            cursor.movePosition(QTextCursor::End);
            editor->setTextCursor(cursor);
            for (int i = 0; i < 40; ++i)
                QTest::keyClick(editor, Qt::Key_Return);
            settle();
            // The caret is inside the column's view.
            QTRY_VERIFY(caretInView(editor));
            // Remembered as an offset in the text, not as a position on the screen, because the
            // reloaded text may be laid out at another height.
            caretAt = editor->caretOffset();
        } else {
            // The range is awaited together with the end of the cards' growth. Set too early, the
            // value 300 would be cut down to a maximum that is still rising.
            QTRY_VERIFY_WITH_TIMEOUT(grown() && area->verticalScrollBar()->maximum() > 300, 10000);
            area->verticalScrollBar()->setValue(300);
        }

        const int place = area->verticalScrollBar()->value();
        QVERIFY(place > 0);
        note->bloc()->add(PCSoapNotesBloc::PCSoapNotesFecth{});
        // The body is still "loaded" from before when the event is added, so that alone would pass
        // at once. A column that is not the old one shows that the reload has really replaced the
        // content. The old pointer is only compared here, not used.
        QTRY_VERIFY_WITH_TIMEOUT(note->bodyKind() == QStringLiteral("loaded") && column() != area, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(grown(), 10000);
        QScrollBar *bar = column()->verticalScrollBar();
        if (writing) {
            // Where the text grew on the reload (the loaded paragraphs lay out taller than typed
            // ones), the caret is shown rather than the pixels kept.
            NewExpandableWidget *resumed = note->cards().value(0);
            QVERIFY(resumed && resumed->editing());
            // The reloaded card has to take up the edit again by itself: in edit mode, with the
            // caret at the same offset and the keyboard focus back in its editor.
            QCOMPARE(resumed->caretOffset(), std::optional(caretAt));
            QVERIFY(resumed->editor()->hasFocus());
            QTRY_VERIFY(caretInView(resumed->editor()));
            QVERIFY(bar->value() >= std::min(place, bar->maximum()));
        } else {
            // The new column may be shorter than the old one; its end is then the nearest place it
            // can keep.
            QTRY_COMPARE(bar->value(), std::min(place, bar->maximum()));
        }
        QVERIFY(bar->value() > 0);
    }

    // ---- looks

    void disabledGradientButtonLooksDisabled_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }
    void disabledGradientButtonLooksDisabled() {
        QFETCH(bool, light);
        ThemeDatas::apply(*qApp, light);
        QWidget box;
        // Gives the box the page's background, so that a disabled button which lets it through is
        // compared as it would appear on a real page.
        box.setProperty(ThemeDatas::roleProperty, QStringLiteral("scaffold"));
        auto *row = new QHBoxLayout(&box);
        auto *button = new GradientButton(
            QStringLiteral("Save Addendum"), [] {}, QMargins(16, 8, 16, 8), &box);
        row->addWidget(button);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        settle();
        // Beside the label, on the box, as the window shows it.
        const QPoint probe = button->mapTo(&box, QPoint(8, button->height() / 2)) * box.devicePixelRatio();
        const QColor enabled = box.grab().toImage().pixelColor(probe);
        button->button()->setEnabled(false);
        settle();
        const QColor disabled = box.grab().toImage().pixelColor(probe);
        // The theme is put back before the check, because a failing QVERIFY2 returns at once and
        // would leave the dark theme to the tests that follow.
        ThemeDatas::apply(*qApp, true);
        const int distance = std::abs(enabled.red() - disabled.red()) +
                             std::abs(enabled.green() - disabled.green()) +
                             std::abs(enabled.blue() - disabled.blue());
        // The channel differences are added up; more than 60 in all, for example 21 in each
        // channel, is asked for so that a slight change of shade does not count as looking
        // disabled.
        QVERIFY2(distance > 60, qPrintable(QStringLiteral("%1 and %2").arg(enabled.name(), disabled.name())));
    }

    void supportPagesUseTheInterfaceFontAndRedErrors() {
        openWindow(QSize(1366, 768));
        Ticket ticket;
        ticket.ticket_id = QStringLiteral("41");
        nav()->pushRemoveUntil(QStringLiteral("/ticket_chat_screen"), QVariant::fromValue(ticket));
        auto *page = qobject_cast<TicketChatScreen *>(nav()->topWidget());
        QVERIFY(page);
        // The family is read from the theme rather than written out here, so the test follows a
        // change of the interface font.
        const QString family = theme_roles::font(14).family();
        QCOMPARE(page->font().family(), family);
        page->sbSheet();
        auto *sheet = page->findChild<QWidget *>(QStringLiteral("replySheet"));
        QVERIFY(sheet);
        auto *error = sheet->findChild<QLabel *>(QStringLiteral("error"));
        QVERIFY(error);
        auto *field = sheet->findChild<QLineEdit *>(QStringLiteral("replyField"));
        // One letter in the reply field brings up the error line, and its colour is then compared
        // with the theme's error colour.
        QTest::keyClick(field, Qt::Key_A);
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->palette().color(error->foregroundRole()),
                 theme_roles::color(theme_roles::Color::Error));
        for (const char *route : {"/tickets_screen", "/create_ticket_screen", "/feedback_screen"}) {
            nav()->pushRemoveUntil(QString::fromLatin1(route));
            QCOMPARE(nav()->topWidget()->font().family(), family);
            // Labels are checked one by one, as a style or font set on a single label does not
            // show in the page's own font. The message names the label, its text and its parent,
            // so the odd one can be found.
            for (QLabel *label : nav()->topWidget()->findChildren<QLabel *>())
                if (!label->text().isEmpty())
                    QVERIFY2(
                        label->font().family() == family,
                        qPrintable(route + QStringLiteral(": ") + label->objectName() + QStringLiteral(" ") +
                                   label->text() + QStringLiteral(" in ") + label->font().family() +
                                   QStringLiteral(" under ") + label->parentWidget()->objectName() +
                                   QStringLiteral(" ") +
                                   QString::fromLatin1(label->parentWidget()->metaObject()->className())));
        }
    }
};

// Creates the QApplication and runs the private slots above. The moc output is included below
// because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestScreenFit)
#include "tst_screen_fit.moc"
