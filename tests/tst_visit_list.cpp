/*
 * Exercises the visit list from the service's reply to the painted card. A scripted API answers
 * each request by its action name, the list holder turns replies into days of visits, and the list
 * column shows those as cards through a model, a search proxy and a delegate. One service fixture
 * serves the whole run, while init() builds a fresh window, home page and holders for each test,
 * so a test scripts its answers before it loads the view. The work is asynchronous: tests wait for
 * a state, then compare cards, banners, snacks and the recorded requests. Later cases drive the
 * model, the holder and its reading functions without the home's column.
 */
#include "base/common/delays.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "state/visits/between_list_and_record_bloc.h"
#include "state/visits/home_screen_pc_bloc.h"
#include "state/visits/list_bloc.h"
#include "state/visits/pc_start_visit_bloc.h"
#include "support/glyph_cover.h"
#include "support/service_fixture.h"
#include "support/waits.h"
#include "views/common/extensions.h"
#include "views/common/pc_widgets.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"
#include "views/visits/pc_existing_list_part.h"
#include "views/visits/visit_card_delegate.h"
#include "views/visits/visit_card_layout.h"
#include "views/visits/visit_filter_proxy.h"
#include "views/visits/visit_list_icons.h"
#include "views/visits/visit_list_model.h"
#include "views/visits/visit_list_view.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCalendarWidget>
#include <QChildEvent>
#include <QComboBox>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTextLayout>
#include <QThreadPool>
#include <QToolButton>
#include <QToolTip>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>

using namespace test_support;
using namespace std::chrono_literals;

// Test data columns are stored as QVariant, so the enum has to be known to the meta-type system
// before eachStatusIconHasItsLookAndWords_data can pass it through addColumn and QFETCH. The macro
// specialises a template and therefore stands outside the unnamed namespace below.
Q_DECLARE_METATYPE(VisitCardStatus)

namespace {

// Objects released with deleteLater go when their DeferredDelete event is delivered. With a null
// receiver this delivers those events for every object at once, so a test can tear widgets down
// and look at what is left without returning to the event loop.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Changes the global time scale for one scope. The destructor puts the former scale back even when
// a failed QVERIFY or QCOMPARE returns from the middle of a test, so fast polls do not leak into
// the next one. Declare it before loading the view: the poll timer takes its scaled interval as
// the column is made.
class DelayScale {
public:
    // The initialiser reads the scale in force before the body replaces it. Setting the new factor
    // first would make the destructor "restore" the fast scale.
    explicit DelayScale(double factor) : previous(delays::scale()) { delays::setScale(factor); }
    ~DelayScale() { delays::setScale(previous); }

private:
    double previous;
};

// Every snack bar and top banner that goes up on a window, whatever its lifetime.
class MessageLog : public QObject {
public:
    QStringList banners;
    QStringList snacks;

    // A ChildAdded event goes to the direct parent, so the log sees what is put on this window
    // itself and nothing that is nested deeper. Qt drops the filter when either object is
    // destroyed, so no matching removal is needed.
    void watch(QWidget *window) { window->installEventFilter(this); }
    void clear() {
        banners.clear();
        snacks.clear();
    }

protected:
    // The type, name and label are read at the moment the child is added. A widget that received
    // the window as parent while still under construction would not yet be a TopSnackBar to the
    // cast, nor carry its object name, and would go unrecorded. Returning false lets the window
    // handle the event as usual.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::ChildAdded)
            return false;
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (auto *banner = qobject_cast<TopSnackBar *>(child)) {
            banners << banner->message;
        } else if (child->objectName() == QLatin1String("klvrSnack")) {
            // A snack without its label is still logged, with a marker text. A test expecting no
            // snacks then fails on it, and the comparison shows what went wrong instead of
            // crashing on a null label.
            auto *label = child->findChild<QLabel *>(QStringLiteral("message"));
            snacks << (label ? label->text() : QStringLiteral("<no label>"));
        }
        return false;
    }
};

// Calls `seen` with every event the object receives while it lives.
class EventRecorder : public QObject {
public:
    // The filter lasts as long as the recorder, which may be shorter than the watched object's
    // life. Whatever the callback captures by reference must be declared before the recorder, so
    // that it is destroyed after it.
    EventRecorder(QObject *watched, std::function<void(QEvent *)> seen) : mSeen(std::move(seen)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        mSeen(event);
        return false;
    }

private:
    std::function<void(QEvent *)> mSeen;
};

// One visit row as the server sends it.
struct Row {
    // Also the source of the patient and audio ids: json() prefixes it, so id "7" gives "p7" and
    // "a7".
    QString id;
    // Without a value the key is left out of the reply altogether, not sent as null. The card then
    // shows "Unknown" for the name.
    std::optional<QString> name;
    // The day a visit is grouped under, as MM/dd/yyyy. A text in another form, such as 2024-03-05,
    // gives the visit no day and it is left out of the list, as rowsWithoutADayAreLeftOut shows.
    QString day = QStringLiteral("03/05/2024");
    std::optional<QString> type = QStringLiteral("record");
    // Chooses the card's look: "0" and "6" wait for processing, "1" is completed, "2" paused, "3"
    // being generated, "4" and "5" are warnings with different words.
    QString status = QStringLiteral("1");
    // Reads the opposite way round from its name: "1" is a visit not yet read, whose menu offers
    // "Read" and whose card is raised, and "0" is one already read, whose menu offers "Unread".
    QString isRead = QStringLiteral("1");
    // "1" marks a visit posted in the EHR, which turns the menu entry from "Posted in EHR" into
    // "Unpost in EHR".
    QString ehr = QStringLiteral("0");
    // "0" marks a deleted visit, whose menu holds nothing but "Restore".
    QString booktime = QStringLiteral("1");
    QString reason;
    QString appreason = QStringLiteral("Follow up");
    QString audioStatus = QStringLiteral("2");
    QString startTime = QStringLiteral("09:30");
    // Hours, minutes and seconds; the card drops the empty hours, so "00:05:00" reads "05:00
    // mins".
    QString length = QStringLiteral("00:05:00");

    // booktime_date is the same for every row, whatever `day` says. Grouping goes by appDate, so a
    // row of 03/04/2024 lands under Mar 04 although its booktime_date is the 5th.
    Json json() const {
        Json j = Json::object();
        j["bookingappointment_id"] = id.toStdString();
        j["patient_id"] = ("p" + id).toStdString();
        j["booktime_date"] = "2024-03-05";
        j["is_read"] = isRead.toStdString();
        j["ehr_posted_status"] = ehr.toStdString();
        j["booktime_status"] = booktime.toStdString();
        j["appDate"] = day.toStdString();
        j["start_time"] = startTime.toStdString();
        if (name)
            j["patient_name"] = name->toStdString();
        j["appreason_name"] = appreason.toStdString();
        j["reason_forvisit"] = reason.toStdString();
        if (type)
            j["audioType"] = type->toStdString();
        j["audio_length"] = length.toStdString();
        j["audioId"] = ("a" + id).toStdString();
        j["status"] = status.toStdString();
        j["audio_status"] = audioStatus.toStdString();
        return j;
    }
};

// Rows keep their order, which matters because visits of one day are shown in the order of the
// reply. No rows gives an empty data array in a successful reply: the service's own word that the
// day is empty, unlike a failed request.
QByteArray listReply(const QList<Row> &rows) {
    Json data = Json::array();
    for (const Row &row : rows)
        data.push_back(row.json());
    Json body = Json::object();
    body["status"] = "success";
    body["data"] = data;
    return QByteArray::fromStdString(body.dump());
}

// The five counts add up to 5 while the label below says All (4), so All is not the plain total.
// Likewise a CountList of five ones gives All (3) in cardActions. Keep the two constants in step
// when changing either.
const QByteArray countsReply =
    R"({"status":"success","data":{"read_count":"2","unread_count":"1","ehr_posted_count":"0",)"
    R"("inactive_count":"1","paused_status":"1"}})";
// In the order of the drop-down, so the position doubles as the index handed to activated(): 0 is
// All, 2 is Unread, 5 is Posted in EHR.
const QStringList countLabels{"All (4)",     "Read (2)",   "Unread (1)",
                              "Deleted (1)", "Paused (1)", "Posted in EHR (0)"};

// The services the fixture registered, handed to the list holders and the list column.
ApiServices &registeredApi() {
    // Looked up on each call instead of being kept, so it needs the fixture to be alive: call it
    // between initTestCase and cleanupTestCase.
    return get_it_bindings::getIt().get<ApiServices>();
}
LocalDatas &registeredSession() {
    return get_it_bindings::getIt().get<LocalDatas>();
}
// Made without a parent, so whoever calls it takes charge of it; makeHome hands it to the provider
// on the host.
ListBloc *newListBloc() {
    return new ListBloc(registeredApi(), registeredSession());
}
// Passes the three services but not the list holder. The column finds that one through the widget
// it is placed in, so the holder has to be provided on the parent or above it.
PcExistingListPart *newListPart(double width, QWidget *parent) {
    return new PcExistingListPart(width, registeredApi(), registeredSession(),
                                  get_it_bindings::getIt().get<HiveServices>(), parent);
}

// The list holder with its states handed in directly.
class StateListBloc : public ListBloc {
public:
    StateListBloc() : ListBloc(registeredApi(), registeredSession()) {}
    using ListBloc::emitState;
};

// Days of visits as the list holder groups them, `perDay` visits a day.
QList<GroupedContent> manyDays(int days, int perDay) {
    const QStringList names{"Ann Able", "Bob Stone", "Hanna Lee", "Cy New", "Di Gone"};
    QList<GroupedContent> groups;
    int id = 1;
    for (int d = 0; d < days; ++d) {
        GroupedContent group{QDate(2024, 3, 28).addDays(-d).startOfDay(), {}};
        group.items.reserve(perDay);
        for (int i = 0; i < perDay; ++i, ++id) {
            AppointmentDetails row;
            row.bookingappointment_id = QString::number(id);
            // The name follows from the id: 5 gives "Ann Able5", 7 gives "Hanna Lee7". Each of the
            // five names thus takes every fifth visit, which is where the 10,000 matches for
            // "hanna" among 50,000 come from.
            row.patient_name = names[id % names.size()] + QString::number(id);
            row.appDate = group.date.toString(QStringLiteral("MM/dd/yyyy"));
            row.booktime_date = group.date;
            row.start_time = QStringLiteral("02:30 PM");
            row.audio_length = QStringLiteral("00:12:05");
            row.booktime_status = QStringLiteral("1");
            // Odd ids are read visits and even ids unread ones, so both card looks occur in every
            // day of two or more visits.
            row.is_read = id % 2 ? QStringLiteral("0") : QStringLiteral("1");
            row.ehr_posted_status = QStringLiteral("0");
            // Runs through "0" to "5". A test that needs a certain change can use a value outside
            // that range, as shareUnchangedPairsTheDays does with "7".
            row.status = QString::number(id % 6);
            row.reason_forvisit = QStringLiteral("Cough and fever for three days");
            row.appreason_name = QStringLiteral("Follow-up");
            group.items.append(row);
        }
        groups.append(std::move(group));
    }
    return groups;
}

Json bodyOf(const RecordedRequest &request) {
    // The last argument switches exceptions off: a body that is not JSON comes back as a discarded
    // value, so the comparison that follows reports it instead of an exception ending the run.
    return Json::parse(request.body.toStdString(), nullptr, false);
}

// The form requests carry in selDate. The date field shows the same day as MM/dd/yyyy, so the two
// texts are never compared with each other.
QString today() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// The one filter key of a list request.
QString filterKeyOf(const Json &body) {
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it.key() != "selDate")
            return QString::fromStdString(it.key());
    }
    return {};
}

// A null date and an absent one both come out as the text "null", which is how tests state that
// every date was asked for. The two cases cannot be told apart here.
QString selDateOf(const Json &body) {
    const auto found = body.find("selDate");
    if (found == body.end() || found->is_null())
        return QStringLiteral("null");
    return QString::fromStdString(found->get<std::string>());
}

// The list part on a page of its own, its poll stopped, shown at the home's width.
struct ShownListPart {
    QWidget *page;
    StateListBloc *bloc;
    PcExistingListPart *part;
};
// The width is that of the list column in a 1366 pixel window: 1366 * 0.21 = 286.86, handed on as
// it is to the column and cut to 286 for the page.
ShownListPart shownListPart(QWidget *parent) {
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    auto *bloc = BlocProvider::provide(page, new StateListBloc);
    auto *part = newListPart(1366 * 0.21, page);
    // A poll would ask the fake API and replace the state a test has just emitted by hand, so the
    // timer is stopped before anything is shown.
    part->pollTimer()->stop();
    layout->addWidget(part);
    page->resize(int(1366 * 0.21), 700);
    page->show();
    return {page, bloc, part};
}

} // namespace

// The fixture lives for the whole class, the window for one test. The window owns the page, the
// host and the view, so everything below it goes with window.reset(); the QPointers turn null by
// themselves when that happens or when a test deletes the host or the view on purpose.
class TestVisitList : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> fx;
    // Must go before the fixture does, because the widgets and holders in it use the registered
    // services.
    std::unique_ptr<MainWindow> window;
    MessageLog messages;
    QPointer<QWidget> host;
    QPointer<HomeScreenPcBloc> home;
    QPointer<BetweenListAndRecordBloc> selection;
    QPointer<PCStartVisitBloc> startVisit;
    QPointer<PcExistingListPart> view;

    // What the fake API answers.
    QList<Row> rows;
    // When set, it answers list requests in place of `rows` and can look at the request's filter
    // and date.
    std::function<QList<Row>(const Json &body)> rowsFor;
    // Keyed by action name and consulted before the built-in answers, so an entry here overrides
    // rows, rowsFor, listDelay and the standard counts until it is removed.
    QHash<QByteArray, ScriptedReply> replies;
    // Delays list replies built from rows or rowsFor; an entry in `replies` carries its own delay.
    // It passes through the time scale, so 40 s at a scale of 0.001 is 40 ms.
    std::chrono::milliseconds listDelay{0};
    // Runs as a request comes in, before it is answered.
    std::function<void(const QByteArray &action)> onRequest;

    Navigator *nav() const { return window->navigator(); }
    LocalDatas &local() { return fx->local(); }

    // Requests come in the order they arrived since the last clearRequests(), so first() and
    // last() are meaningful. Tests clear the log before a step and then count from zero.
    QList<RecordedRequest> requests(const QByteArray &action) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &request : fx->apiRequests())
            if (actionOf(request) == action)
                out << request;
        return out;
    }
    QByteArrayList actions() const {
        QByteArrayList out;
        for (const RecordedRequest &request : fx->apiRequests())
            out << actionOf(request);
        return out;
    }
    // Looks the holder up on the host. As it is provided lazily, the first lookup may be what
    // makes it and thereby starts the first fetch.
    ListBloc *listBloc() const { return BlocProvider::of<ListBloc>(host); }

    // The holders the home screen provides, with the list's first fetch as the home starts it.
    void makeHome() {
        host = new QWidget(nav()->topWidget());
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        home = BlocProvider::provide(host.data(), new HomeScreenPcBloc);
        selection = BlocProvider::provide(host.data(), new BetweenListAndRecordBloc);
        startVisit = BlocProvider::provide(host.data(), new PCStartVisitBloc);
        // The first fetch is queued as the holder is made, and the holder is made on demand. This
        // leaves a test free to change isOnline, rows or replies after init() and still have them
        // count for the first load.
        BlocProvider::provideLazily<ListBloc>(host.data(), [] {
            auto *bloc = newListBloc();
            bloc->add(ListBloc::firstFetch());
            return bloc;
        });
        host->resize(400, 700);
        host->show();
    }
    // Does not wait, so the caller sees the loader first. Tests that need the real column width of
    // a 1366 window build the view with newListPart instead and set `view` themselves.
    PcExistingListPart *makeView() {
        view = newListPart(300, host);
        host->layout()->addWidget(view);
        view->show();
        return view;
    }
    // True for any body but the loader: a list, "No Network !", "No Records Found!" or the
    // unreadable text. A test that needs visits has to check for them separately.
    bool settled() { return view && view->bodyKind() != QLatin1String("loader"); }
    // A timeout only warns, since QVERIFY returns without a value and cannot be used in a function
    // that returns one. The test's next comparison then fails with the warning above it.
    PcExistingListPart *loadedView() {
        makeView();
        if (!QTest::qWaitFor([this] { return settled(); }))
            qWarning("the list did not settle");
        return view;
    }
    // Empty when the visit is not among the shown cards, for instance while the name search hides
    // it. Check before dereferencing unless an earlier line has proved the card is there.
    std::optional<ShownCard> card(const QString &id) const { return view->card(id); }
    // Ids in the order on screen, day headings left out, after the name search has been applied.
    QStringList cardIds() const {
        QStringList out;
        for (const ShownCard &card : view->cards())
            out << card.row.bookingappointment_id;
        return out;
    }
    // Reads the texts from the menu widget itself, while card(id)->card.menu holds the entries the
    // card was given; cardsAreGroupedByDayWithTheirLooks compares both.
    QStringList entriesOf(const QString &id) const {
        QStringList out;
        for (QAction *action : view->cardMenu(id)->entriesMenu()->actions())
            out << action->text();
        return out;
    }
    // Triggers the entry whose text matches exactly. With no such entry nothing happens, and a
    // failed QVERIFY leaves this helper but not the test, so callers always follow up with a wait
    // for the effect.
    void choose(const QString &id, const QString &entry) {
        PopUpMenuWidget *menu = view->cardMenu(id);
        QVERIFY(menu);
        for (QAction *action : menu->entriesMenu()->actions()) {
            if (action->text() == entry)
                action->trigger();
        }
    }
    // A click on the card, away from its menu button.
    void tap(const QString &id) {
        const std::optional<ShownCard> shown = card(id);
        QVERIFY(shown);
        // Item views take mouse events on their viewport, not on the view itself. Twenty pixels in
        // from the top left corner is clear of the options button.
        QTest::mouseClick(view->dayList()->viewport(), Qt::LeftButton, {},
                          shown->rect.topLeft() + QPoint(20, 20));
    }
    // The tooltip the list shows at a point of its viewport.
    QString toolTipAt(const QPoint &at) const {
        QWidget *viewport = view->dayList()->viewport();
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
    // Lays the card out with the delegate's own fonts, so the rectangles and cut texts are those
    // of the painted card. Measuring with other fonts would put clicks and pixel probes in the
    // wrong place.
    CardTextLayout layoutOf(const ShownCard &shown) const {
        return visit_card_layout::layoutCard(shown.card, shown.rect,
                                             view->dayList()->cardDelegate()->fonts());
    }
    // Null while no dialog is on top, so it can be polled with QTRY_VERIFY until the dialog has
    // opened.
    QPushButton *dialogButton(const char *name) const {
        QWidget *top = nav()->topWidget();
        return top ? top->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    }

private Q_SLOTS:
    // The route builder is set once for the class and gives a blank widget for every route name.
    // Navigation can then be checked by route names and depth alone, without building the real
    // pages.
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        Navigator::setRouteBuilder(
            [](const QString &, const QVariant &) -> QWidget * { return new QWidget; });
        // Most cases want no poll during their few milliseconds; the poll cases speed time up.
        delays::setScale(1.0);
    }
    // Order matters: the window goes first, then the objects it left to deleteLater, and the
    // fixture last, since the widgets and holders may still reach for its services while they are
    // destroyed.
    void cleanupTestCase() {
        window.reset();
        flushDeletes();
        fx.reset();
    }
    // Puts the session, the script and the window back to a known start: signed in, online, one
    // visit called Ann Able. The home is made last because it needs the pushed page to sit on.
    void init() {
        fx->resetSession();
        local().jwt = QStringLiteral("tok-1");
        local().isOnline = true;
        rows = {Row{QStringLiteral("1"), QStringLiteral("Ann Able")}};
        rowsFor = nullptr;
        replies.clear();
        listDelay = 0ms;
        onRequest = nullptr;
        // The order of the checks is the rule the scripts rely on: onRequest runs first, then an
        // entry in `replies` wins, then come the standard counts and the list. Every other action,
        // such as a read mark or a delete, gets a plain success.
        fx->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            const QByteArray action = actionOf(request);
            if (onRequest)
                onRequest(action);
            if (replies.contains(action))
                return replies.value(action);
            if (action == "get_dropdown_counts_2")
                return ScriptedReply::json(countsReply);
            if (action == "getAppointmentList")
                return ScriptedReply::json(listReply(rowsFor ? rowsFor(bodyOf(request)) : rows))
                    .delayed(listDelay);
            return ScriptedReply::json(R"({"status":"success","message":"Done"})");
        });
        window = std::make_unique<MainWindow>();
        window->show();
        // The only page under test conditions, so depth() == 1 later means that no loader, dialog
        // or date picker has been left on top.
        nav()->push(QStringLiteral("/home"));
        local().currentContext = nav()->topWidget();
        messages.clear();
        // Banners and snacks are children of the window, so the filter goes there and not on the
        // page. The log is emptied first because the object is shared between tests.
        messages.watch(window.get());
        makeHome();
    }
    // The window goes before the wait, so that nothing in it can start another request while the
    // remaining replies come in.
    void cleanup() {
        window.reset();
        flushDeletes();
        // A poll that found its list changed asks for the counts: that answer lands here, not in
        // the next test's requests.
        QTRY_VERIFY_WITH_TIMEOUT(test_support::repliesSettled(fx->dio().dio()), 10000);
        // Upload marks are session data, not window data. Left in place they would show cards of a
        // later test as uploading.
        local().currentUpload.reset();
        local().uploadingAppointmentIds.clear();
    }

    // ---- the first display

    void firstFetchIsAllAndToday() {
        makeView();
        QCOMPARE(view->bodyKind(), QStringLiteral("loader"));
        QCOMPARE(view->dateField()->text(), QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")));
        QCOMPARE(view->dateButton()->toolTip(), QStringLiteral("Clear"));
        QTRY_VERIFY(settled());
        QCOMPARE(actions(), (QByteArrayList{"get_dropdown_counts_2", "getAppointmentList"}));
        QCOMPARE(selDateOf(bodyOf(requests("get_dropdown_counts_2").first())), today());
        const Json list = bodyOf(requests("getAppointmentList").first());
        QCOMPARE(filterKeyOf(list), QStringLiteral("all"));
        QCOMPARE(selDateOf(list), today());
        QCOMPARE(cardIds(), QStringList{"1"});
        QVERIFY(std::get<ListBloc::Loaded>(listBloc()->state()).animate);
    }

    // The label is set while no counts are known and has to follow them when they arrive, so both
    // the chosen category and the text in the box are compared.
    void countsShownAndTheAllLabelFollowsThem() {
        loadedView();
        QStringList items;
        for (int i = 0; i < view->filterBox()->count(); ++i)
            items << view->filterBox()->itemText(i);
        QCOMPARE(items, countLabels);
        // Created before the counts came, the All label has followed them.
        QCOMPARE(view->selectedCategory(), QStringLiteral("All (4)"));
        QCOMPARE(view->filterBox()->currentText(), QStringLiteral("All (4)"));
    }

    void filterLabelChoosesTheServerKey_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        // The labels carry their counts; "Unread" holds "Read" and must still choose un_read.
        QTest::newRow("all") << 0 << "all";
        QTest::newRow("read") << 1 << "read";
        QTest::newRow("unread") << 2 << "un_read";
        QTest::newRow("deleted") << 3 << "deleted";
        QTest::newRow("paused") << 4 << "paused";
        QTest::newRow("posted") << 5 << "ehr_status";
    }
    void filterLabelChoosesTheServerKey() {
        QFETCH(int, index);
        QFETCH(QString, key);
        loadedView();
        fx->api.clearRequests();
        // activated() is what a user's choice emits; setting the index from code would not emit
        // it, so the test emits the signal itself. The loader check right after it shows that the
        // reload starts at once.
        Q_EMIT view->filterBox()->activated(index);
        QCOMPARE(view->selectedCategory(), countLabels[index]);
        QCOMPARE(view->bodyKind(), QStringLiteral("loader"));
        QTRY_VERIFY(settled());
        QCOMPARE(actions(), (QByteArrayList{"get_dropdown_counts_2", "getAppointmentList"}));
        QCOMPARE(filterKeyOf(bodyOf(requests("getAppointmentList").first())), key);
        QCOMPARE(view->filterBox()->currentText(), countLabels[index]);
    }

    // Sets the read count to 7 behind the view's back to separate two texts: the chosen category
    // keeps "Read (2)", while the drop-down shows the count held now.
    void aNonAllLabelKeepsItsTextUntilAnActionRefreshesIt() {
        loadedView();
        Q_EMIT view->filterBox()->activated(1);
        QTRY_VERIFY(settled());
        QCOMPARE(view->selectedCategory(), QStringLiteral("Read (2)"));
        local().countList.read_count = 7;
        view->searchField()->setText(QStringLiteral("a")); // a rebuild without a fetch
        QCOMPARE(view->selectedCategory(), QStringLiteral("Read (2)"));
        // The drop-down shows the read filter with its present count.
        QCOMPARE(view->filterBox()->currentText(), QStringLiteral("Read (7)"));
        // A card action takes the label from the counts it fetched.
        choose(QStringLiteral("1"), QStringLiteral("Read"));
        QTRY_COMPARE(view->selectedCategory(), QStringLiteral("Read (2)"));
        // One request for the first load, one for the filter change, and two for the card action:
        // after its call and again with the reload.
        QTRY_COMPARE(requests("get_dropdown_counts_2").size(), 4);
    }

    // The choice is refused before anything is sent: the banner is up at once, and category and
    // drop-down both stay on All, so the box never names a filter the list does not show.
    void filterChangeOfflineKeepsTheLabel() {
        loadedView();
        local().isOnline = false;
        fx->api.clearRequests();
        Q_EMIT view->filterBox()->activated(2);
        QCOMPARE(messages.banners, QStringList{"Internet connection issue!"});
        QCOMPARE(view->selectedCategory(), QStringLiteral("All (4)"));
        QCOMPARE(view->filterBox()->currentText(), QStringLiteral("All (4)"));
        // Gives a wrongly sent request time to reach the log; an emptiness check made at once
        // would pass too easily.
        QTest::qWait(20);
        QVERIFY(fx->apiRequests().isEmpty());
        QCOMPARE(view->bodyKind(), QStringLiteral("list"));
    }

    // Runs one day through three failures and a recovery: offline at the start, a dropped
    // connection, an HTTP 500 and a good reply. The flag stays false throughout, yet the last poll
    // brings the list, because polls go out regardless.
    void offlineStartShowsNoNetworkUntilTheServiceAnswers() {
        local().isOnline = false;
        loadedView();
        QCOMPARE(view->bodyKind(), QStringLiteral("No Network !"));
        QVERIFY(fx->apiRequests().isEmpty());
        // The poll does not look at the flag; a failed request tells nothing about the day.
        replies.insert("getAppointmentList", ScriptedReply::broken());
        const qsizetype before = requests("getAppointmentList").size();
        // CheckList is the poll's own event: the groups on show, the filter and the date. Adding
        // it by hand runs one poll without waiting for the five second timer.
        listBloc()->add(ListBloc::CheckList{view->groups(), view->selectedFilter(), view->selectedDate()});
        QTRY_COMPARE(requests("getAppointmentList").size(), before + 1);
        QTest::qWait(20);
        QCOMPARE(view->bodyKind(), QStringLiteral("No Network !"));
        // A reply that came and gave no list is not a lost network.
        replies.insert("getAppointmentList", ScriptedReply::withStatus(500));
        listBloc()->add(ListBloc::CheckList{view->groups(), view->selectedFilter(), view->selectedDate()});
        QTRY_COMPARE(view->bodyKind(), PcExistingListPart::unreadableText);
        replies.remove("getAppointmentList");
        listBloc()->add(ListBloc::CheckList{view->groups(), view->selectedFilter(), view->selectedDate()});
        QTRY_COMPARE(view->bodyKind(), QStringLiteral("list"));
        QVERIFY(!view->findChild<QLabel *>(QStringLiteral("listOfflineNote"))->isVisibleTo(view));
    }

    // A reply far past the old 16 MiB byte cap is read as it comes and shown whole: no "No Network !"
    // for a list that arrived.
    void aListOfManyMegabytesShowsWhole() {
        constexpr int count = 4500;
        Json sample = Row{QStringLiteral("ID"), QStringLiteral("Ann Able")}.json();
        sample["assembly_ai_content"] = std::string(4000, 't');
        // One row is serialised once and its id replaced in the text for each copy, which is far
        // cheaper than building 4500 JSON objects. The quotes are part of the search, so "pID" and
        // "aID" are left alone and just the appointment id changes.
        const QByteArray row = QByteArray::fromStdString(sample.dump());
        QByteArray reply = R"({"status":"success","data":[)";
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                reply += ',';
            reply += QByteArray(row).replace("\"ID\"", '"' + QByteArray::number(i + 1) + '"');
        }
        reply += "]}";
        QVERIFY(reply.size() > 17 * 1024 * 1024);
        replies.insert("getAppointmentList", ScriptedReply::json(reply));
        makeView();
        // Without this the timer could ask for the same huge reply again while the first one is
        // still being read.
        view->pollTimer()->stop();
        QTRY_COMPARE_WITH_TIMEOUT(view->bodyKind(), QStringLiteral("list"), 60000);
        QCOMPARE(view->visitModel()->visitCount(), count);
        QVERIFY(!view->findChild<QLabel *>(QStringLiteral("listRowBoundNote"))->isVisibleTo(view));
    }

    // A reply past the most a list holds shows that many and says plainly how many it leaves out.
    void aListPastTheRowBoundSaysSo() {
        auto [page, bloc, part] = shownListPart(nav()->topWidget());
        auto *note = part->findChild<QLabel *>(QStringLiteral("listRowBoundNote"));
        QVERIFY(note);
        // The fields after the groups are the animation wish, the time of reading (none), the
        // unreadable flag and the number of rows left out. The note takes its 12 from the visits
        // handed over, 3 days of 4, and writes the rest with a thousands separator.
        bloc->emitState(ListBloc::Loaded{manyDays(3, 4), true, std::nullopt, false, 12345});
        QCOMPARE(part->bodyKind(), QStringLiteral("list"));
        QCOMPARE(part->visitModel()->visitCount(), 12);
        QVERIFY(note->isVisibleTo(part));
        QCOMPARE(note->text(), QStringLiteral("Only the first 12 visits are shown; 12,345 more are not. Pick "
                                              "a date or a filter to see them."));
        // Built without the last fields, so nothing is left out, and the note has to go away again
        // with the next state.
        bloc->emitState(ListBloc::Loaded{manyDays(3, 4), false});
        QVERIFY(!note->isVisibleTo(part));
        delete page;
    }

    // A failed poll keeps the day that was read, marked with the time it was read; the service's
    // own answer replaces it, an empty one included.
    void aFailedPollKeepsTheListReadBefore_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Whether a reply came: then the list could not be read, which is no lost network.
        QTest::addColumn<bool>("answered");
        QTest::newRow("server error") << 500 << QByteArray() << true;
        QTest::newRow("refused") << 200 << QByteArray(R"({"status":"error","message":"Try later"})") << true;
        QTest::newRow("no JSON") << 200 << QByteArray("<html>gateway</html>") << true;
        QTest::newRow("connection dropped") << 0 << QByteArray() << false;
    }
    // Follows one column through a good load, a failed poll, an offline reload, a fresh list and
    // an empty day. The cards must survive the failures, and the note must name the reason of the
    // latest one.
    void aFailedPollKeepsTheListReadBefore() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, answered);
        rows = {Row{QStringLiteral("1"), QStringLiteral("Ann Able")},
                Row{QStringLiteral("2"), QStringLiteral("Bob Stone")}};
        loadedView();
        QCOMPARE(cardIds(), (QStringList{"1", "2"}));
        auto *note = view->findChild<QLabel *>(QStringLiteral("listOfflineNote"));
        QVERIFY(note);
        QVERIFY(!note->isVisibleTo(view));
        // Taken after the first load and before the failing poll. That readAt is not later than
        // this proves the note shows when the list was read, not when the poll failed.
        const QDateTime before = QDateTime::currentDateTime();
        ScriptedReply failed = status == 0 ? ScriptedReply::broken() : ScriptedReply::withStatus(status);
        failed.body = body;
        replies.insert("getAppointmentList", failed);
        listBloc()->add(ListBloc::CheckList{view->groups(), view->selectedFilter(), view->selectedDate()});
        QTRY_VERIFY(note->isVisibleTo(view));
        QCOMPARE(view->bodyKind(), QStringLiteral("list"));
        QCOMPARE(cardIds(), (QStringList{"1", "2"}));
        const auto &loaded = std::get<ListBloc::Loaded>(listBloc()->state());
        QVERIFY(loaded.readAt && *loaded.readAt <= before);
        const QDateTime readAt = *loaded.readAt;
        // Whether a reply came decides between the two note texts, so the flag is checked in the
        // state as well as in the wording.
        QCOMPARE(loaded.unreadable, answered);
        QCOMPARE(note->text(), answered ? PcExistingListPart::unreadableNoteText(readAt)
                                        : PcExistingListPart::offlineNoteText(readAt));
        QVERIFY(note->text().startsWith(
            answered ? QStringLiteral("The list could not be read \u2014 showing the list from ")
                     : QStringLiteral("Offline \u2014 showing the list from ")));
        QVERIFY(note->text().endsWith(DateTypes::toNormalTime(readAt)));
        // Offline, a reload keeps it too.
        local().isOnline = false;
        // A reload this time, not a poll. The list read before stays with its original reading
        // time, but the note changes to the offline wording even where the poll before had been
        // answered.
        listBloc()->add(ListBloc::FecthList{view->selectedFilter(), view->selectedDate()});
        QTRY_VERIFY(std::get_if<ListBloc::Loaded>(&listBloc()->state()));
        QCOMPARE(cardIds(), (QStringList{"1", "2"}));
        QVERIFY(note->isVisibleTo(view));
        QCOMPARE(note->text(), PcExistingListPart::offlineNoteText(readAt));
        local().isOnline = true;

        // The service answers again: the fresh list, unmarked.
        replies.remove("getAppointmentList");
        rows = {Row{QStringLiteral("2"), QStringLiteral("Bob Stone")}};
        listBloc()->add(ListBloc::CheckList{view->groups(), view->selectedFilter(), view->selectedDate()});
        QTRY_COMPARE(cardIds(), (QStringList{"2"}));
        QVERIFY(!note->isVisibleTo(view));
        // An empty day only when the service says so.
        rows.clear();
        listBloc()->add(ListBloc::CheckList{view->groups(), view->selectedFilter(), view->selectedDate()});
        QTRY_COMPARE(view->bodyKind(), QStringLiteral("No Records Found!"));
        QVERIFY(!note->isVisibleTo(view));
    }

    // The service no longer takes the token, whether it says so with its status or in its
    // message: the session ends (once) and the window goes to the sign-in, not to "Offline".
    void aRefusedSessionEndsAtTheList_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("401") << 401 << QByteArray();
        QTest::newRow("401 with a message")
            << 401 << QByteArray(R"({"status":"error","message":"Unauthorized"})");
        QTest::newRow("session expired")
            << 200 << QByteArray(R"({"status":"error","message":"Session expired"})");
    }
    void aRefusedSessionEndsAtTheList() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        loadedView();
        QCOMPARE(cardIds(), QStringList{"1"});
        ScriptedReply refused = ScriptedReply::withStatus(status);
        refused.body = body;
        replies.insert("getAppointmentList", refused);
        // Two polls are queued so that two refusals can arrive. The session must end a single
        // time, which the second look at the routes after 20 ms confirms: one sign-in page, not
        // two.
        listBloc()->add(ListBloc::CheckList{view->groups(), view->selectedFilter(), view->selectedDate()});
        listBloc()->add(ListBloc::CheckList{view->groups(), view->selectedFilter(), view->selectedDate()});
        QTRY_VERIFY(!local().jwt);
        // The route list holds the sign-in page alone, so the home page has been replaced and not
        // merely covered.
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")});
        QTest::qWait(20);
        QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")});
    }

    // The day read stays beyond its home page: the next one (after a save) shows it while the
    // list cannot be read, marked with when it was read. A sign-out takes it along.
    void theDayOutlivesItsHomePage_data() {
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("the next home page") << false;
        QTest::newRow("after a sign-out") << true;
    }
    // Deletes the first home page and makes a second while offline. The second cannot read
    // anything, so whatever it shows must come from lastVisitList in the session data.
    void theDayOutlivesItsHomePage() {
        QFETCH(bool, signedOut);
        rows = {Row{QStringLiteral("1"), QStringLiteral("Ann Able")},
                Row{QStringLiteral("2"), QStringLiteral("Bob Stone")}};
        loadedView();
        QCOMPARE(cardIds(), (QStringList{"1", "2"}));
        QVERIFY(local().lastVisitList);
        // Copied out before the host goes, to be compared with the note on the next page: the time
        // shown must be that of the first reading.
        const QDateTime readAt = local().lastVisitList->readAt;
        delete host.data();
        flushDeletes();
        if (signedOut) {
            // The new token makes the session a signed-in one again, so the missing list is due to
            // the cleared data and not to being signed out.
            local().deleteAllDatas();
            local().jwt = QStringLiteral("tok-2");
        }
        local().isOnline = false;
        makeHome();
        loadedView();
        auto *note = view->findChild<QLabel *>(QStringLiteral("listOfflineNote"));
        if (signedOut) {
            QCOMPARE(view->bodyKind(), QStringLiteral("No Network !"));
            QVERIFY(!note->isVisibleTo(view));
            return;
        }
        QCOMPARE(cardIds(), (QStringList{"1", "2"}));
        QVERIFY(note->isVisibleTo(view));
        QCOMPARE(note->text(), PcExistingListPart::offlineNoteText(readAt));
    }

    // A recording saved here and waiting in the queue is a card of its own (the patient's name,
    // the form's day and time, "Waiting to upload") until its upload has made it a visit of the
    // list; only the signed-in provider's, and not while a job is sending it.
    void aSavedRecordingWaitsAsACardOfItsOwn_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("shown");
        QTest::newRow("this provider's") << "mine" << true;
        QTest::newRow("while offline with no list") << "offline" << true;
        QTest::newRow("another provider's") << "theirs" << false;
        QTest::newRow("being sent") << "in flight" << false;
        QTest::newRow("already a visit of the list") << "listed" << false;
        QTest::newRow("of another day") << "yesterday" << false;
    }
    void aSavedRecordingWaitsAsACardOfItsOwn() {
        QFETCH(QString, kind);
        QFETCH(bool, shown);
        // The signed-in provider is 42. The "theirs" entry carries 7 and must stay hidden,
        // although it is stored on the same machine.
        UserInfo me;
        me.provider_id = QStringLiteral("42");
        local().setUserInfo(me);
        UploadAudioModel entry;
        entry.entryId = QStringLiteral("entry-1");
        entry.providerId = kind == QLatin1String("theirs") ? QStringLiteral("7") : QStringLiteral("42");
        entry.patientName = QStringLiteral("Jane Roe");
        entry.selDate = kind == QLatin1String("yesterday")
                            ? QDate::currentDate().addDays(-1).toString(Qt::ISODate)
                            : today();
        entry.txtAppTime = QStringLiteral("23:58");
        entry.txtFileName = QStringLiteral("2026_12_17_23_58_00");
        entry.inFlight = kind == QLatin1String("in flight");
        // An entry that already has an appointment id belongs to a visit of the list. With id "1"
        // it matches the row the service sends, and a card of its own would show the same visit
        // twice.
        if (kind == QLatin1String("listed"))
            entry.appointment_id = QStringLiteral("1");
        // Stored before the view is loaded, so the first display already has to take the queue
        // into account.
        QCoro::waitFor(fx->hive().storePendingUploadAudios(entry));
        if (kind == QLatin1String("offline"))
            local().isOnline = false;
        rows = {Row{QStringLiteral("1"), QStringLiteral("Ann Able"),
                    QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy"))}};
        loadedView();
        // The waiting card has no visit id yet, so it is known by a prefix and the queue entry's
        // id.
        const QString id = QStringLiteral("waiting-upload:entry-1");
        // Offline nothing is read from the service, so the waiting card stands alone; otherwise it
        // comes before the visit "1" of the same day.
        const QStringList listed = kind == QLatin1String("offline") ? QStringList{id} : QStringList{"1"};
        if (!shown) {
            QCOMPARE(cardIds(), listed);
            return;
        }
        QCOMPARE(cardIds(), kind == QLatin1String("offline") ? listed : (QStringList{id, "1"}));
        const ShownCard waiting = *card(id);
        QCOMPARE(layoutOf(waiting).nameText, QStringLiteral("Jane Roe"));
        // The form's time is kept in 24 hour style and shown in 12 hour style: "23:58" becomes
        // "11:58 PM". A waiting recording shows no length.
        QCOMPARE(waiting.card.dateLine,
                 DateTypes::toDisplayDate(QDate::currentDate()) + QStringLiteral(" | 11:58 PM"));
        QCOMPARE(waiting.card.reason, QStringLiteral("Waiting to upload"));
        QCOMPARE(waiting.card.status, VisitCardStatus::WaitingToUpload);
        QVERIFY(waiting.card.menu.isEmpty());
        auto *note = view->findChild<QLabel *>(QStringLiteral("listOfflineNote"));
        QCOMPARE(note->isVisibleTo(view), kind == QLatin1String("offline"));
        if (kind == QLatin1String("offline"))
            QCOMPARE(note->text(), QStringLiteral("No Network !"));
        // A tap says why it does not open; a press on its corner opens no menu.
        tap(id);
        QCOMPARE(messages.banners, QStringList{QStringLiteral("This recording is waiting to be uploaded.")});
        QVERIFY(!selection->selection());
        // Once the upload has made it a visit of the list, the card goes at the next reading.
        QVERIFY(QCoro::waitFor(fx->hive().removePendingUploadAudioEntry(entry)));
        local().isOnline = true;
        rows.append(Row{QStringLiteral("9"), QStringLiteral("Jane Roe")});
        listBloc()->add(ListBloc::CheckList{view->groups(), view->selectedFilter(), view->selectedDate()});
        QTRY_VERIFY(!card(id));
        QVERIFY(card(QStringLiteral("9")));
    }

    // ---- the date row and the add button

    void refreshAndClearLoadEveryDate() {
        loadedView();
        fx->api.clearRequests();
        view->dateButton()->click();
        QCOMPARE(view->dateField()->text(), QString());
        QCOMPARE(view->dateButton()->toolTip(), QStringLiteral("Refresh"));
        QTRY_VERIFY(settled());
        QCOMPARE(selDateOf(bodyOf(requests("getAppointmentList").first())), QStringLiteral("null"));
        QCOMPARE(selDateOf(bodyOf(requests("get_dropdown_counts_2").first())), QStringLiteral("null"));
        fx->api.clearRequests();
        view->dateButton()->click();
        QTRY_VERIFY(settled());
        QCOMPARE(selDateOf(bodyOf(requests("getAppointmentList").first())), QStringLiteral("null"));
    }

    // The picker is a page on the navigator, so depth 1 after the choice shows that it closed
    // itself. The opening date is the one in the field, between fixed limits.
    void pickingADateLoadsThatDay() {
        loadedView();
        fx->api.clearRequests();
        QTest::mouseClick(view->dateField(), Qt::LeftButton);
        QTRY_VERIFY(nav()->topWidget()->findChild<QCalendarWidget *>(QStringLiteral("datePicker")));
        auto *calendar = nav()->topWidget()->findChild<QCalendarWidget *>(QStringLiteral("datePicker"));
        QCOMPARE(calendar->selectedDate(), QDate::currentDate());
        QCOMPARE(calendar->minimumDate(), QDate(1900, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(2100, 1, 1));
        // Emits the calendar's own signal for a day in place of finding its cell on screen. The
        // day then goes three ways: into the field as 03/05/2024, into the request as 2024-03-05,
        // and into closing the picker.
        Q_EMIT calendar->clicked(QDate(2024, 3, 5));
        QTRY_COMPARE(view->dateField()->text(), QStringLiteral("03/05/2024"));
        QCOMPARE(nav()->depth(), 1);
        QTRY_VERIFY(settled());
        QCOMPARE(selDateOf(bodyOf(requests("getAppointmentList").first())), QStringLiteral("2024-03-05"));

        // Cancelling the picker changes nothing.
        fx->api.clearRequests();
        QTest::mouseClick(view->dateField(), Qt::LeftButton);
        QTRY_VERIFY(nav()->topWidget()->findChild<QCalendarWidget *>(QStringLiteral("datePicker")));
        // Taking the page off the navigator without a choice is the cancel. The field keeps the
        // earlier day and no request may follow.
        nav()->pop();
        QTest::qWait(20);
        QCOMPARE(view->dateField()->text(), QStringLiteral("03/05/2024"));
        QVERIFY(fx->apiRequests().isEmpty());
    }

    // A list showing today goes on to the new day once midnight has passed; one showing another
    // day, or every date, stays where the provider put it.
    void aListOfTodayMovesOnAtMidnight_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("afterMidnight");
        QTest::newRow("today") << "today"
                               << "12/18/2026";
        QTest::newRow("another day") << "03/05/2024"
                                     << "03/05/2024";
        QTest::newRow("every date") << ""
                                    << "";
    }
    void aListOfTodayMovesOnAtMidnight() {
        QFETCH(QString, shown);
        QFETCH(QString, afterMidnight);
        QDateTime clock(QDate(2026, 12, 17), QTime(23, 59, 58));
        // The clock is a static hook of the column, and the lambda reads the local variable, so
        // moving `clock` forward later moves time for the view.
        PcExistingListPart::setClock([&clock] { return clock; });
        // A shared_ptr made from nullptr with a deleter still calls that deleter, which makes it a
        // scope guard. It is declared after `clock`, so the hook is taken away before the variable
        // it refers to is gone, also when a check fails early.
        const std::shared_ptr<void> restore(nullptr, [](void *) { PcExistingListPart::setClock({}); });
        // Five seconds become 10 ms, so several polls pass while the test waits. It has to come
        // before loadedView(), which starts the timer.
        const DelayScale fast(0.002);
        loadedView();
        QCOMPARE(view->dateField()->text(), QStringLiteral("12/17/2026"));
        if (shown.isEmpty()) {
            view->dateButton()->click();
        } else if (shown != QLatin1String("today")) {
            QTest::mouseClick(view->dateField(), Qt::LeftButton);
            QTRY_VERIFY(nav()->topWidget()->findChild<QCalendarWidget *>(QStringLiteral("datePicker")));
            Q_EMIT nav()
                ->topWidget()
                ->findChild<QCalendarWidget *>(QStringLiteral("datePicker"))
                ->clicked(QDate::fromString(shown, QStringLiteral("MM/dd/yyyy")));
        }
        QTRY_COMPARE(view->dateField()->text(), shown == QLatin1String("today") ? "12/17/2026" : shown);
        QTRY_VERIFY(settled());
        fx->api.clearRequests();
        // Three seconds after the first time, yet on the next day. The clock is moved only after
        // the requests were cleared, so what the log holds from here on was sent around or after
        // midnight.
        clock = QDateTime(QDate(2026, 12, 18), QTime(0, 0, 1));
        // A few polls go by.
        QTRY_VERIFY(requests("getAppointmentList").size() >= 3);
        QCOMPARE(view->dateField()->text(), afterMidnight);
        const bool moved = afterMidnight == QLatin1String("12/18/2026");
        const QString expected = moved                     ? QStringLiteral("2026-12-18")
                                 : afterMidnight.isEmpty() ? QStringLiteral("null")
                                                           : QStringLiteral("2024-03-05");
        // A poll sent just before the move may reach the server after it on a busy machine: the
        // polls that follow ask for the new day.
        QTRY_COMPARE(selDateOf(bodyOf(requests("getAppointmentList").last())), expected);
        // For a list that stays put every poll is checked, not just the last one: none of them may
        // have asked for the new day.
        if (!moved)
            for (const auto &request : requests("getAppointmentList"))
                QCOMPARE(selDateOf(bodyOf(request)), expected);
        // Moving on is a reload of its own: the new day's counts are asked for too.
        if (moved)
            QTRY_VERIFY(!requests("get_dropdown_counts_2").isEmpty());
        else
            QVERIFY(requests("get_dropdown_counts_2").isEmpty());
    }

    // Tries the button offline first, where it may do nothing but say so, then online. The visit
    // selected beforehand shows the difference: it survives the refusal and is cleared when the
    // form opens.
    void addAppointmentOpensTheFormOnlineOnly() {
        loadedView();
        selection->add(BetweenListAndRecordEvent{AppointmentDetails{}});
        QSignalSpy homeSpy(home.data(), &BlocBase::stateChanged);
        QSignalSpy startSpy(startVisit.data(), &BlocBase::stateChanged);
        QList<int> tabs;
        // The connection's context object. Declared after `tabs`, it is destroyed first and cuts
        // the connection before the list the lambda writes to is gone.
        const QObject guard;
        connect(home.data(), &BlocBase::stateChanged, &guard, [this, &tabs] { tabs << home->tab(); });

        local().isOnline = false;
        view->addButton()->click();
        QCOMPARE(messages.banners, QStringList{"You're offline now !"});
        QCOMPARE(homeSpy.count(), 0);
        QVERIFY(selection->selection());

        local().isOnline = true;
        view->addButton()->click();
        // Both tab changes are recorded in order: the home goes to tab 0 and then to tab 1.
        // Comparing just the final tab would not notice if the first step were lost.
        QCOMPARE(tabs, (QList<int>{0, 1}));
        QCOMPARE(startSpy.count(), 1);
        QVERIFY(startVisit->stateIs<PCStartVisitBloc::StartVisitInitial>());
        QVERIFY(!selection->selection());
    }

    // ---- the cards

    void cardsAreGroupedByDayWithTheirLooks() {
        Row unread{QStringLiteral("1"), QStringLiteral("Ann Able")};
        // The tooltip width steps between 13 and 14 characters: this reason gives 100 and the one
        // of the next row 250. The two lengths are chosen on either side of that step.
        unread.reason = QStringLiteral("abcdefghijklm"); // 13 characters
        Row read{QStringLiteral("2"), QStringLiteral("Ben Best")};
        read.isRead = QStringLiteral("0");
        read.ehr = QStringLiteral("1");
        read.reason = QStringLiteral("abcdefghijklmn"); // 14
        Row paused{QStringLiteral("3"), QStringLiteral("Cy Paused")};
        paused.status = QStringLiteral("2");
        Row deleted{QStringLiteral("4"), QStringLiteral("Di Gone")};
        deleted.booktime = QStringLiteral("0");
        Row warning{QStringLiteral("5"), QStringLiteral("Ed Warn")};
        warning.status = QStringLiteral("4");
        Row loading{QStringLiteral("6"), QStringLiteral("Flo Busy")};
        loading.status = QStringLiteral("3");
        loading.day = QStringLiteral("03/04/2024");
        Row nameless{QStringLiteral("7"), std::nullopt};
        // Neither a name nor a type is sent. The card then reads "Unknown", has no status picture
        // and offers "Delete" alone.
        nameless.type.reset();
        nameless.day = QStringLiteral("03/04/2024");
        rows = {loading, unread, read, paused, deleted, warning, nameless};
        loadedView();

        QCOMPARE(cardIds(), (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
        QStringList pills;
        // Day headings are rows of the same model as the visits, so they are told apart by their
        // kind and collected in screen order.
        for (int i = 0; i < view->visitProxy()->rowCount(); ++i) {
            const QModelIndex index = view->visitProxy()->index(i, 0);
            if (index.data(VisitListModel::KindRole).toInt() == VisitListModel::DayHeading)
                pills << index.data().toString();
        }
        QCOMPARE(pills, (QStringList{"Mar 05, 2024", "Mar 04, 2024"}));

        const auto menu = [this](const char *id) {
            QStringList labels;
            const std::optional<ShownCard> shown = card(QString::fromLatin1(id));
            for (const CardAction entry : shown->card.menu)
                labels << pc_existing_list_part::entryLabel(entry);
            return labels;
        };
        QCOMPARE(menu("1"), (QStringList{"Read", "Posted in EHR", "Delete"}));
        QCOMPARE(menu("2"), (QStringList{"Unread", "Unpost in EHR", "Delete"}));
        QCOMPARE(menu("3"), QStringList{"Delete"});
        QCOMPARE(menu("4"), QStringList{"Restore"});
        QCOMPARE(menu("5"), QStringList{"Delete"});
        QCOMPARE(menu("7"), QStringList{"Delete"});
        QCOMPARE(entriesOf(QStringLiteral("2")), (QStringList{"Unread", "Unpost in EHR", "Delete"}));

        QCOMPARE(card(QStringLiteral("1"))->card.status, VisitCardStatus::Completed);
        QVERIFY(visit_list_icons::statusPicture(card(QStringLiteral("1"))->card.status));
        QCOMPARE(card(QStringLiteral("3"))->card.status, VisitCardStatus::Paused);
        QCOMPARE(card(QStringLiteral("5"))->card.status, VisitCardStatus::Warning);
        QCOMPARE(card(QStringLiteral("6"))->card.status, VisitCardStatus::Loading);
        QVERIFY(!visit_list_icons::statusPicture(card(QStringLiteral("7"))->card.status));
        // The loading card keeps the list's clock turning its icon.
        QTRY_VERIFY(view->dayList()->ticking());

        // An unread visit stands 5 high and a read one lies flat. Height is therefore a sign of
        // the read state, which the colours alone would not show.
        QCOMPARE(card(QStringLiteral("1"))->card.elevation(), 5);
        QCOMPARE(card(QStringLiteral("2"))->card.elevation(), 0);
        QCOMPARE(card(QStringLiteral("3"))->card.elevation(), 5); // paused never has the read look

        const std::optional<ShownCard> first = card(QStringLiteral("1"));
        QCOMPARE(first->card.name, QStringLiteral("Ann Able"));
        QCOMPARE(first->card.dateLine, QStringLiteral("03/05/2024 | 09:30 | 05:00 mins"));
        QCOMPARE(first->card.appreason, QStringLiteral("Follow up"));
        QCOMPARE(first->card.reasonTooltipWidth, 100);
        // The width travels inside the tooltip's rich text, so it is looked for in the markup.
        QVERIFY(toolTipAt(layoutOf(*first).reason.center()).contains("width=\"100\""));
        QCOMPARE(card(QStringLiteral("2"))->card.reasonTooltipWidth, 250);
        QCOMPARE(card(QStringLiteral("7"))->card.name, QStringLiteral("Unknown"));
        QCOMPARE(card(QStringLiteral("7"))->card.reason, QStringLiteral("Not Mentioned"));
    }

    // The button is painted by the delegate and is not a widget. The test takes its place from the
    // layout, compares it with the view's own answer, and expects a menu widget to exist only
    // after the click.
    void theOptionsButtonOpensTheCardMenu() {
        loadedView();
        const std::optional<ShownCard> first = card(QStringLiteral("1"));
        QVERIFY(first);
        const QRect options = layoutOf(*first).options;
        // Row 0 is the day heading, so the first visit is row 1.
        QCOMPARE(options, view->dayList()->optionsRect(view->visitProxy()->index(1, 0)));
        QCOMPARE(toolTipAt(options.center()), QStringLiteral("Options"));
        QVERIFY(!view->findChild<PopUpMenuWidget *>());
        QTest::mouseClick(view->dayList()->viewport(), Qt::LeftButton, {}, options.center());
        auto *menu = view->findChild<PopUpMenuWidget *>();
        QVERIFY(menu);
        QTRY_VERIFY(menu->entriesMenu()->isVisible());
        // The menu opens from the painted button, and a tap there does not select the visit.
        QCOMPARE(menu->geometry(), options);
        QVERIFY(!selection->selection());
        QStringList entries;
        for (QAction *action : menu->entriesMenu()->actions())
            entries << action->text();
        QCOMPARE(entries, (QStringList{"Read", "Posted in EHR", "Delete"}));
        menu->entriesMenu()->hide();
    }

    // The list by keyboard: it takes the focus on the first card, the arrows go from card to card
    // over the day headings, Home and End go to the ends, Enter and Space open the card as a tap
    // does, and the menu key and Shift+F10 open its menu; the card is ringed meanwhile.
    void theListWorksByKeyboard_data() {
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("action"); // open, menu or none
        using K = QList<QKeyCombination>;
        QTest::newRow("focus starts on the first card") << K{} << "1"
                                                        << "";
        QTest::newRow("down over the heading") << K{Qt::Key_Down, Qt::Key_Down} << "3"
                                               << "";
        QTest::newRow("up stays at the first") << K{Qt::Key_Up} << "1"
                                               << "";
        QTest::newRow("end, then up") << K{Qt::Key_End, Qt::Key_Up} << "2"
                                      << "";
        QTest::newRow("end, home") << K{Qt::Key_End, Qt::Key_Home} << "1"
                                   << "";
        QTest::newRow("page down") << K{Qt::Key_PageDown} << "3"
                                   << "";
        QTest::newRow("enter opens") << K{Qt::Key_Down, Qt::Key_Return} << "2"
                                     << "open";
        QTest::newRow("space opens") << K{Qt::Key_Space} << "1"
                                     << "open";
        QTest::newRow("menu key") << K{Qt::Key_End, Qt::Key_Menu} << "3"
                                  << "menu";
        QTest::newRow("shift+F10") << K{QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)} << "1"
                                   << "menu";
    }
    void theListWorksByKeyboard() {
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(QString, current);
        QFETCH(QString, action);
        Row bob{QStringLiteral("2"), QStringLiteral("Bob Stone")};
        Row cid{QStringLiteral("3"), QStringLiteral("Cid Moss")};
        cid.day = QStringLiteral("03/04/2024");
        rows = {Row{QStringLiteral("1"), QStringLiteral("Ann Able")}, bob, cid};
        loadedView();
        QCOMPARE(cardIds(), (QStringList{"1", "2", "3"}));
        // Key focus exists only in an active window, so activation is awaited before the list is
        // given the focus; otherwise hasFocus() would stay false.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        VisitListView *list = view->dayList();
        QVERIFY(list->focusPolicy() & Qt::TabFocus);
        QSignalSpy taps(list, &VisitListView::cardTapped);
        // The reason matters: focus by Tab is what has to place the current card on the first
        // visit without any key being pressed.
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        for (const QKeyCombination key : keys)
            QTest::keyClick(list, key.key(), key.keyboardModifiers());
        QCOMPARE(list->currentIndex().data(VisitListModel::IdRole).toString(), current);
        // The ring is asked for only after a key has been pressed; the row with no keys checks
        // just where the focus starts.
        if (!keys.isEmpty())
            QVERIFY(list->showsKeyboardMark());
        // Enter and Space must emit the same signal as a tap, once. The other keys may not emit
        // it, as moving through the list must not open visits.
        QCOMPARE(taps.size(), action == QLatin1String("open") ? 1 : 0);
        if (action == QLatin1String("open")) {
            QTRY_VERIFY(selection->selection());
            QCOMPARE(selection->selection()->bookingappointment_id, current);
        }
        auto *menu = view->findChild<PopUpMenuWidget *>();
        QCOMPARE(bool(menu), action == QLatin1String("menu"));
        if (menu) {
            QTRY_VERIFY(menu->entriesMenu()->isVisible());
            // On the card's own menu button, as a click there opens it.
            QCOMPARE(menu->geometry(), list->optionsRect(list->currentIndex()));
            menu->entriesMenu()->hide();
        }
    }

    // The lift is animated, so the hovered index is checked at once but the height only after a
    // wait. On leaving, the card must be down again immediately.
    void hoveringACardLiftsIt() {
        loadedView();
        const ShownCard shown = *card(QStringLiteral("1"));
        QWidget *viewport = view->dayList()->viewport();
        const QModelIndex index = view->visitProxy()->index(1, 0);
        QCOMPARE(view->dayList()->liftOf(index), 0.0);
        // A made-up move event with no button pressed. The real cursor is left alone, so the test
        // does not depend on where it stands.
        QMouseEvent move(QEvent::MouseMove, shown.rect.center(), viewport->mapToGlobal(shown.rect.center()),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QCOMPARE(view->dayList()->hoveredIndex(), index);
        QTRY_COMPARE(view->dayList()->liftOf(index), VisitListView::hoverLiftPx);
        // Leaving puts it back; a heading is never lifted.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(view->dayList(), &leave);
        QCOMPARE(view->dayList()->liftOf(index), 0.0);
        QVERIFY(!view->dayList()->hoveredIndex().isValid());
    }

    // A long appointment reason or visit reason gives way: the card at the list column's width
    // in a 1366x768 window still shows the whole name, date and time.
    void longReasonsLeaveTheNameAndDateWhole_data() {
        QTest::addColumn<bool>("appointmentReason");
        QTest::newRow("appointment reason") << true;
        QTest::newRow("visit reason") << false;
    }
    // One of the two reasons gets a text of 72 characters while the other keeps its default. Name
    // and date line must stay uncut in both cases, and the long text is the one that gives way.
    void longReasonsLeaveTheNameAndDateWhole() {
        QFETCH(bool, appointmentReason);
        const QString longText =
            QStringLiteral("Annual physical examination with a comprehensive metabolic panel reviews");
        QCOMPARE(longText.size(), 72);
        Row row{QStringLiteral("1"), QStringLiteral("Alexandra Montgomery")};
        if (appointmentReason)
            row.appreason = longText;
        else
            row.reason = longText;
        rows = {row};
        host->resize(1366, 768);
        // The column is 1366 * 0.21 = 286.86 wide here and not the 300 of makeView(), since the
        // narrower column is where the texts compete for room.
        view = newListPart(1366 * 0.21, host);
        host->layout()->addWidget(view);
        view->show();
        QTRY_VERIFY(settled());
        // A card may exist before the list has been laid out; its rectangle is then empty, and
        // measuring against it would prove nothing.
        QTRY_VERIFY(card(QStringLiteral("1")) && card(QStringLiteral("1"))->rect.width() > 0);
        const ShownCard shown = *card(QStringLiteral("1"));
        const CardTextLayout layout = layoutOf(shown);
        QCOMPARE(shown.card.dateLine, QStringLiteral("03/05/2024 | 09:30 | 05:00 mins"));
        QCOMPARE(layout.nameText, shown.card.name);
        QCOMPARE(layout.dateLineText, shown.card.dateLine);
        // The reason beside them stays within the card, cut rather than pushing them out.
        QVERIFY(layout.appreason.left() > layout.name.right());
        QVERIFY(layout.appreason.right() <= shown.rect.right());
        QVERIFY(layout.appreason.width() > 0);
        if (appointmentReason)
            QVERIFY(layout.appreasonText != longText && layout.appreasonText.endsWith(QChar(0x2026)));
        else
            QCOMPARE(layout.appreasonText, QStringLiteral("Follow up"));
        // The visit reason under the name is cut to the text column.
        QVERIFY(layout.reason.right() < layout.appreason.left());
        // The cut is a matter of the layout alone. The card's data keeps the whole text, so the
        // tooltip can still show it.
        QCOMPARE(shown.card.appreason, appointmentReason ? longText : QStringLiteral("Follow up"));
    }

    // The name holds both a tag and an ampersand. The painted text must keep them as typed, while
    // the tooltip, which is rich text, must carry them escaped; unescaped, the name would turn
    // bold there.
    void markupInNamesIsShownAsText() {
        rows = {Row{QStringLiteral("1"), QStringLiteral("<b>Ann</b> & Co")}};
        loadedView();
        const ShownCard shown = *card(QStringLiteral("1"));
        // Painted as the text it is, and so in its tooltip.
        QCOMPARE(layoutOf(shown).nameText, QStringLiteral("<b>Ann</b> & Co"));
        QVERIFY(toolTipAt(layoutOf(shown).name.center())
                    .contains(QStringLiteral("&lt;b&gt;Ann&lt;/b&gt; &amp; Co")));
    }

    // A name's direction controls and right-to-left letters stay inside it: an override does
    // not turn the name round, an embedding left open does not reorder what follows, and a
    // right-to-left name still reads right to left.
    void directionControlsInNamesStayInside_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("seen");
        QTest::newRow("plain") << QStringLiteral("Ann Able") << QStringLiteral("AnnAble");
        QTest::newRow("override") << QStringLiteral("\u202EAnn Able") << QStringLiteral("AnnAble");
        QTest::newRow("embedding left open")
            << QStringLiteral("Ann \u202BAble \u202Dx") << QStringLiteral("AnnAblex");
        QTest::newRow("isolate left open") << QStringLiteral("\u2067Ann Able") << QStringLiteral("AnnAble");
        QTest::newRow("right to left")
            << QStringLiteral("\u0633\u0627\u0631\u0629") << QStringLiteral("\u0629\u0631\u0627\u0633");
    }
    // Comparing strings would not show a reordering on screen, so the painted text is laid out
    // again and the letters are sorted by where their glyphs stand.
    void directionControlsInNamesStayInside() {
        QFETCH(QString, name);
        QFETCH(QString, seen);
        rows = {Row{QStringLiteral("1"), name}};
        loadedView();
        const ShownCard shown = *card(QStringLiteral("1"));
        const QString painted = layoutOf(shown).nameText;
        // The letters in the order they stand on screen, left to right.
        QTextLayout layout(painted, view->dayList()->cardDelegate()->fonts().name);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Wide enough to keep the whole name on one line; on a second line the x positions would
        // start again and mix with the first.
        line.setLineWidth(10000);
        layout.endLayout();
        QList<std::pair<qreal, QChar>> letters;
        for (int i = 0; i < painted.size(); ++i) {
            if (!painted[i].isLetter())
                continue;
            // Asks for the glyphs of one character at a time, which ties each position to the
            // letter it came from.
            const QList<QGlyphRun> runs = line.glyphRuns(i, 1);
            QVERIFY(!runs.isEmpty() && !runs.first().positions().isEmpty());
            letters.append({runs.first().positions().first().x(), painted[i]});
        }
        // A stable sort keeps letters with the same x in their stored order, so the result does
        // not vary from run to run.
        std::stable_sort(letters.begin(), letters.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QString order;
        for (const auto &[x, letter] : letters)
            order.append(letter);
        QCOMPARE(order, seen);
        // U+202A to U+202E are the embedding and override controls, none of which may reach the
        // painted text. The isolate characters lie outside this range and are allowed.
        for (const QChar c : painted)
            QVERIFY(!(c.unicode() >= 0x202A && c.unicode() <= 0x202E));
    }

    // A name in any script shows whole on the card and in the labels that take the application's
    // face (the note's header, the file dialog): a glyph for every character, no empty box.
    void namesOfEveryScriptShowWhole_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("Chinese") << QStringLiteral("\u738B\u4F1F");
        QTest::newRow("Japanese") << QStringLiteral("\u5C71\u7530\u592A\u90CE \u3084\u307E\u3060");
        QTest::newRow("Korean") << QStringLiteral("\uAE40\uBBFC\uC900");
        QTest::newRow("outside the basic plane") << QStringLiteral("\U00020BB7\u91CE");
        QTest::newRow("with an emoji") << QStringLiteral("Ana \U0001F642 Lee");
    }
    // Checked with two fonts, because they are set separately: the delegate's name font for the
    // card and the application font for ordinary labels. An empty result means that every
    // character has a glyph.
    void namesOfEveryScriptShowWhole() {
        QFETCH(QString, name);
        rows = {Row{QStringLiteral("1"), name}};
        loadedView();
        const QString painted = layoutOf(*card(QStringLiteral("1"))).nameText;
        QVERIFY(painted.contains(name));
        QCOMPARE(test_support::uncoveredCharacters(view->dayList()->cardDelegate()->fonts().name, painted),
                 QString());
        QCOMPARE(test_support::uncoveredCharacters(QApplication::font(), name), QString());
    }

    // The search ignores case and matches anywhere in the name, so "AN" finds both Ann and Hanna.
    // Clearing it brings the cards back in day order, 1, 3, 2, as visit 2 belongs to the earlier
    // day.
    void nameSearch() {
        Row other{QStringLiteral("2"), QStringLiteral("Bob Stone")};
        other.day = QStringLiteral("03/04/2024");
        rows = {Row{QStringLiteral("1"), QStringLiteral("Ann Able")}, other,
                Row{QStringLiteral("3"), QStringLiteral("Hanna Lee")}};
        loadedView();
        view->searchField()->setText(QStringLiteral("AN"));
        QCOMPARE(view->searchText(), QStringLiteral("AN"));
        QCOMPARE(cardIds(), (QStringList{"1", "3"}));
        QCOMPARE(view->filteredGroups().size(), 1); // the day without a match is dropped
        view->searchField()->setText(QStringLiteral("zzz"));
        QCOMPARE(view->bodyKind(), QStringLiteral("No Records Found!"));
        view->searchField()->clear();
        QCOMPARE(cardIds(), (QStringList{"1", "3", "2"}));
        // The filtered groups are kept only while a search is on; with an empty search the whole
        // list counts and they are empty.
        QVERIFY(view->filteredGroups().isEmpty());
    }

    void cardTap_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("isRead");
        QTest::addColumn<bool>("selects");
        QTest::addColumn<bool>("marksRead");
        QTest::addColumn<QStringList>("banners");
        QTest::newRow("unread completed: marked read, then selected") << "1"
                                                                      << "1" << true << true << QStringList();
        QTest::newRow("read completed: selected") << "1"
                                                  << "0" << true << false << QStringList();
        QTest::newRow("paused: selected") << "2"
                                          << "1" << true << false << QStringList();
        QTest::newRow("warning: message, selected") << "4"
                                                    << "1" << true << false << QStringList{"Audio not clear"};
        QTest::newRow("processing: message only") << "0"
                                                  << "1" << false << false << QStringList{"Audio uploaded"};
    }
    // Runs under the Unread filter so that the label can change visibly. The fake API ignores the
    // filter and sends the row in any case.
    void cardTap() {
        QFETCH(QString, status);
        QFETCH(QString, isRead);
        QFETCH(bool, selects);
        QFETCH(bool, marksRead);
        QFETCH(QStringList, banners);
        Row row{QStringLiteral("9"), QStringLiteral("Ann Able")};
        row.status = status;
        row.isRead = isRead;
        rows = {row};
        loadedView();
        Q_EMIT view->filterBox()->activated(2); // Unread (1)
        QTRY_VERIFY(settled());
        // The service would answer 1 again. The 5 can therefore only come from the counts held
        // locally, which proves that the label is renewed before any reply.
        local().countList.unread_count = 5; // what the counts say at the tap
        fx->api.clearRequests();
        tap(QStringLiteral("9"));
        // Selecting happens within the click itself, hence no wait. A visit still being processed
        // answers with a message and leaves the selection empty.
        QCOMPARE(bool(selection->selection()), selects);
        if (selects)
            QCOMPARE(selection->selection()->bookingappointment_id, QStringLiteral("9"));
        QCOMPARE(messages.banners, banners);
        if (!marksRead) {
            QTest::qWait(20);
            QVERIFY(requests("is_read_verification").isEmpty());
            QCOMPARE(view->selectedCategory(), QStringLiteral("Unread (1)"));
            return;
        }
        // Relabelled at once from the counts held now; the counts are asked again after the mark.
        QCOMPARE(view->selectedCategory(), QStringLiteral("Unread (5)"));
        QTRY_COMPARE(requests("get_dropdown_counts_2").size(), 1);
        // The mark has to go out before the counts are asked for, or the counts would still
        // describe the visit as unread.
        QCOMPARE(actions().mid(0, 2), (QByteArrayList{"is_read_verification", "get_dropdown_counts_2"}));
        const Json mark = bodyOf(requests("is_read_verification").first());
        QCOMPARE(mark["is_read_bookingappointment_id"], Json("9"));
        QCOMPARE(mark["action_type"], Json("read"));
    }

    // ---- the card actions

    void cardActions_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("isRead");
        QTest::addColumn<QString>("booktime");
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QString>("actionType");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("banners");
        QTest::addColumn<QStringList>("snacks");
        QTest::addColumn<bool>("raises");
        const QByteArray ok = R"({"status":"success","message":"Done"})";
        const QByteArray refused = R"({"status":"error","message":"Not allowed"})";
        const QByteArray bare = R"({"status":"error"})";
        const QStringList none;
        const QStringList wrong{"Something went wrong !"};
        QTest::newRow("read") << "Read"
                              << "1"
                              << "1" << QByteArray("is_read_verification") << "read" << 200 << ok
                              << QStringList{"Added to Read"} << none << false;
        // The service has one action type for both directions: "Unread" also sends "read". Only
        // the banner tells the two apart.
        QTest::newRow("unread sends read too") << "Unread"
                                               << "0"
                                               << "1" << QByteArray("is_read_verification") << "read" << 200
                                               << ok << QStringList{"Added to Unread"} << none << false;
        QTest::newRow("restore") << "Restore"
                                 << "1"
                                 << "0" << QByteArray("is_read_verification") << "restore" << 200 << ok
                                 << QStringList{"Added to Restore"} << none << false;
        QTest::newRow("post") << "Posted in EHR"
                              << "1"
                              << "1" << QByteArray("is_read_verification") << "post_hr" << 200 << ok
                              << QStringList{"Added to Posted in EHR"} << none << false;
        QTest::newRow("delete") << "Delete"
                                << "1"
                                << "1" << QByteArray("deleteSoapNote") << "" << 200 << ok
                                << QStringList{"Deleted Successfully."} << none << false;
        // A failure is never reported as success: the server's own words, or ours.
        QTest::newRow("read refused with a message")
            << "Read"
            << "1"
            << "1" << QByteArray("is_read_verification") << "read" << 200 << refused
            << QStringList{"Not allowed"} << none << false;
        QTest::newRow("read refused bare")
            << "Read"
            << "1"
            << "1" << QByteArray("is_read_verification") << "read" << 200 << bare << none << wrong << false;
        QTest::newRow("post refused") << "Posted in EHR"
                                      << "1"
                                      << "1" << QByteArray("is_read_verification") << "post_hr" << 200
                                      << refused << none << wrong << false;
        QTest::newRow("post HTTP 500")
            << "Posted in EHR"
            << "1"
            << "1" << QByteArray("is_read_verification") << "post_hr" << 500 << ok << none << wrong << false;
        QTest::newRow("delete refused with a message")
            << "Delete"
            << "1"
            << "1" << QByteArray("deleteSoapNote") << "" << 200 << refused << QStringList{"Not allowed"}
            << none << false;
        QTest::newRow("read raises on HTTP 500")
            << "Read"
            << "1"
            << "1" << QByteArray("is_read_verification") << "read" << 500 << ok << none << wrong << true;
    }
    // Every row goes the same way: narrow the list by a search, choose the entry, answer the
    // question if there is one, then compare messages, the request sent and the reloaded list. The
    // reload comes after failures too.
    void cardActions() {
        QFETCH(QString, entry);
        QFETCH(QString, isRead);
        QFETCH(QString, booktime);
        QFETCH(QByteArray, action);
        QFETCH(QString, actionType);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, banners);
        QFETCH(QStringList, snacks);
        QFETCH(bool, raises);
        Row row{QStringLiteral("9"), QStringLiteral("Ann Able")};
        row.isRead = isRead;
        row.booktime = booktime;
        row.ehr = QStringLiteral("0");
        rows = {row, Row{QStringLiteral("10"), QStringLiteral("Bob Stone")}};
        replies.insert(action, ScriptedReply::json(reply, status));
        loadedView();
        // Leaves one card of two on show, so that the end of the test can prove the action emptied
        // the search: both cards are back.
        view->searchField()->setText(QStringLiteral("ann"));
        QCOMPARE(cardIds(), QStringList{"9"});
        // Five ones give All (3), unlike the service's All (4). The label at the end therefore
        // shows that the counts were really fetched again.
        local().countList = CountList{1, 1, 1, 1, 1}; // All (3) until the counts come again
        fx->api.clearRequests();
        messages.clear();

        choose(QStringLiteral("9"), entry);
        // Delete asks first, and its dialog lies on top of the loader; the other entries show the
        // loader alone.
        QTRY_COMPARE(nav()->routeNames().last(),
                     entry == QLatin1String("Delete") ? QStringLiteral("dialog") : QStringLiteral("loader"));
        if (entry == QLatin1String("Delete")) {
            QCOMPARE(nav()->topWidget()->findChild<QLabel *>(QStringLiteral("title"))->text(),
                     QStringLiteral("Are you sure you want to delete?"));
            QCOMPARE(dialogButton("okButton")->text(), QStringLiteral("Confirm"));
            QCOMPARE(dialogButton("cancelButton")->text(), QStringLiteral("Cancel"));
            // The question opens on the answer that keeps the visit: Enter alone deletes nothing.
            QVERIFY(dialogButton("cancelButton")->isDefault());
            QVERIFY(!dialogButton("okButton")->isDefault());
            dialogButton("okButton")->click();
        }
        QTRY_COMPARE(requests("getAppointmentList").size(), 1);
        QTRY_VERIFY(settled());
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(messages.banners, banners);
        QCOMPARE(messages.snacks, snacks);

        const QList<RecordedRequest> sent = requests(action);
        QCOMPARE(sent.size(), 1);
        const Json body = bodyOf(sent.first());
        if (action == "deleteSoapNote") {
            QCOMPARE(body["AppointmentId"], Json("9"));
        } else {
            QCOMPARE(body["is_read_bookingappointment_id"], Json("9"));
            QCOMPARE(body["action_type"], Json(actionType.toStdString()));
        }
        // Counts after the call, then the full reload with the refreshed label.
        QCOMPARE(actions().indexOf(action), 0);
        // A call that raised skips the counts of its own; the reload asks for them all the same.
        QCOMPARE(requests("get_dropdown_counts_2").size(), raises ? 1 : 2);
        QCOMPARE(view->selectedCategory(), QStringLiteral("All (4)"));
        QCOMPARE(filterKeyOf(bodyOf(requests("getAppointmentList").first())), QStringLiteral("all"));
        // The name search is emptied.
        QCOMPARE(view->searchField()->text(), QString());
        QCOMPARE(view->searchText(), QString());
        QCOMPARE(cardIds(), (QStringList{"9", "10"}));
    }

    // Whether the operation already said why it failed is the operation's own report: a message
    // from elsewhere that goes up meanwhile does not stand in for it.
    void aMessageFromElsewhereDoesNotHideAFailedAction() {
        rows = {Row{QStringLiteral("9"), QStringLiteral("Ann Able")}};
        replies.insert("is_read_verification", ScriptedReply::json(R"({"status":"error"})"));
        // Raises the foreign banner at the moment the action's request arrives, which is while the
        // operation is still waiting for its answer.
        onRequest = [this](const QByteArray &action) {
            if (action == "is_read_verification")
                extensions::showTopSnack(nav()->topWidget(), QStringLiteral("Back online"));
        };
        loadedView();
        messages.clear();
        choose(QStringLiteral("9"), QStringLiteral("Read"));
        // The first load and the reload after the action, as the request log is not cleared in
        // this test.
        QTRY_COMPARE(requests("getAppointmentList").size(), 2);
        QTRY_VERIFY(settled());
        QCOMPARE(messages.banners, QStringList{"Back online"});
        QCOMPARE(messages.snacks, QStringList{"Something went wrong !"});
    }

    // Posting and unposting share the action type "post_hr", and the service switches the state.
    // What the user is told therefore depends on the state of the card and not on the request.
    void unpostReportsRemovedFromEhr() {
        Row row{QStringLiteral("9"), QStringLiteral("Ann Able")};
        row.ehr = QStringLiteral("1");
        rows = {row};
        loadedView();
        choose(QStringLiteral("9"), QStringLiteral("Unpost in EHR"));
        QTRY_COMPARE(requests("is_read_verification").size(), 1);
        QTRY_COMPARE(messages.banners, QStringList{"Removed from EHR!"});
        QCOMPARE(bodyOf(requests("is_read_verification").first())["action_type"], Json("post_hr"));
    }

    // Cancel closes the dialog and the loader beneath it and still reloads. No delete is sent, and
    // neither a banner nor a snack appears, since a cancelled question is not a failure.
    void cancelledDeleteSendsNothingAndStillReloads() {
        loadedView();
        fx->api.clearRequests();
        choose(QStringLiteral("1"), QStringLiteral("Delete"));
        QTRY_VERIFY(dialogButton("cancelButton"));
        QCOMPARE(nav()->routeNames(), (QStringList{"/home", "loader", "dialog"}));
        dialogButton("cancelButton")->click();
        QTRY_COMPARE(requests("getAppointmentList").size(), 1);
        QCOMPARE(actions().first(), QByteArray("get_dropdown_counts_2"));
        QVERIFY(requests("deleteSoapNote").isEmpty());
        QTRY_COMPARE(nav()->depth(), 1);
        QVERIFY(messages.banners.isEmpty());
        QVERIFY(messages.snacks.isEmpty());
    }

    // Offline the action ends with a snack before any request, and the depth of 1 shows that no
    // loader is left over the page.
    void actionOfflineOnlySaysSo() {
        loadedView();
        local().isOnline = false;
        fx->api.clearRequests();
        choose(QStringLiteral("1"), QStringLiteral("Read"));
        QTRY_COMPARE(messages.snacks, QStringList{"You are offline now !"});
        QCOMPARE(nav()->depth(), 1);
        QTest::qWait(20);
        QVERIFY(fx->apiRequests().isEmpty());
    }

    // ---- uploads

    void uploadingVisitsSpinAndShowTheirUpload() {
        Row own{QStringLiteral("7"), QStringLiteral("Row Name")};
        Row direct{QStringLiteral("8"), QStringLiteral("Bea Row")};
        Row done{QStringLiteral("9"), QStringLiteral("Cy Done")};
        rows = {own, direct, done};
        UploadAudioModel upload;
        upload.patientName = QStringLiteral("Zed Uploading");
        upload.appointment_id = QStringLiteral("7");
        local().currentUpload = upload;
        local().uploadingAppointmentIds = {QStringLiteral("7"), QStringLiteral("8")};
        // Loaded after the marks were set, so the first cards already show them.
        loadedView();

        QCOMPARE(card(QStringLiteral("7"))->card.status, VisitCardStatus::Loading);
        QVERIFY(card(QStringLiteral("7"))->card.uploading);
        QCOMPARE(card(QStringLiteral("7"))->card.name, QStringLiteral("Zed Uploading"));
        QCOMPARE(card(QStringLiteral("8"))->card.status, VisitCardStatus::Loading);
        QTRY_VERIFY(view->dayList()->ticking());
        // Their arrows stand still: a frame repaints nothing of them.
        QVERIFY(view->dayList()->spinArea().isEmpty());
        // Another visit's upload does not lend it the running upload's name.
        QCOMPARE(card(QStringLiteral("8"))->card.name, QStringLiteral("Bea Row"));
        QCOMPARE(card(QStringLiteral("9"))->card.status, VisitCardStatus::Completed);
        QVERIFY(fx->logText().contains(QStringLiteral("Spining reflected for => 7")));

        // A tap on an uploading visit explains itself and selects nothing, although the same visit
        // at rest would open.
        tap(QStringLiteral("7"));
        QCOMPARE(messages.banners, QStringList{"Uploading audio please wait..."});
        QVERIFY(!selection->selection());

        // The upload ends; the next poll shows the card at rest.
        local().uploadingAppointmentIds.clear();
        local().currentUpload.reset();
        // The marks are not watched by this test's view; the next poll is what brings the cards up
        // to date, even though the rows themselves are unchanged.
        listBloc()->add(ListBloc::CheckList{view->groups(), view->selectedFilter(), view->selectedDate()});
        QTRY_COMPARE(card(QStringLiteral("7"))->card.status, VisitCardStatus::Completed);
        // Nothing turns any more: the list stops repainting.
        QTRY_VERIFY(!view->dayList()->ticking());
        QCOMPARE(card(QStringLiteral("7"))->card.name, QStringLiteral("Row Name"));
    }

    // A spinner's frame repaints its square alone and measures no card text again: an idle list
    // with spinners in view does little per frame.
    void spinnerFramesRepaintTheirSquaresOnly() {
        Row first{QStringLiteral("1"), QStringLiteral("Ann Able")};
        first.status = QStringLiteral("0");
        Row second{QStringLiteral("2"), QStringLiteral("Bob Stone")};
        second.status = QStringLiteral("3");
        rows = {first, second, Row{QStringLiteral("3"), QStringLiteral("Cy Done")}};
        loadedView();
        VisitListView *list = view->dayList();
        QTRY_VERIFY(list->ticking());
        // Cards coming in repaint large areas, so the entrance has to be over before the areas are
        // recorded. The frames awaited next let paints still pending from it go by.
        QTRY_VERIFY(!list->entranceRunning());
        const int start = list->spinFrames();
        QTRY_VERIFY(list->spinFrames() >= start + 2);
        QCoreApplication::processEvents();

        // Declared before the recorder whose callback writes to it, so it is still there for the
        // last event.
        QList<QRect> painted;
        EventRecorder paints(list->viewport(), [&painted](QEvent *event) {
            if (event->type() == QEvent::Paint)
                painted << static_cast<QPaintEvent *>(event)->region().boundingRect();
        });
        const int measured = list->cardDelegate()->layoutsMeasured();
        const int frames = list->spinFrames();
        QTRY_VERIFY(list->spinFrames() >= frames + 3 && painted.size() >= 3);
        QCOMPARE(list->cardDelegate()->layoutsMeasured(), measured);
        // The card's height serves as the yardstick for the icon squares, so the limits follow the
        // font size and the scale of the machine.
        const int square = card(QStringLiteral("1"))->rect.height();
        for (const QRect &rect : painted)
            QVERIFY2(rect.width() < square && rect.height() < square * 2,
                     qPrintable(QStringLiteral("%1x%2").arg(rect.width()).arg(rect.height())));
    }

    // A spinner's frame lays down the card as it was last painted and turns the gear over it: the
    // result is what painting the whole list would show, after whatever changed what lies under
    // the gear.
    void spinnerFramesMatchAWholePaint_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("at rest") << "";
        QTest::newRow("theme switched") << "theme";
        QTest::newRow("card hovered") << "hover";
        QTest::newRow("list scrolled") << "scroll";
    }
    // Renders the spinner squares twice at the same angle, once through the quick path and once as
    // part of the whole viewport, and compares them pixel by pixel. A stored card that was not
    // renewed after a theme change, a hover or a scroll would show up as a difference.
    void spinnerFramesMatchAWholePaint() {
        QFETCH(QString, change);
        ThemeDatas::apply(*qApp, true);
        rows.clear();
        for (int i = 1; i <= 12; ++i) {
            Row row{QString::number(i), QStringLiteral("Patient %1").arg(i)};
            // Every third visit has status "3", so cards 3, 6, 9 and 12 turn and the others stand
            // still. A dozen cards also make the list long enough to scroll.
            row.status = i % 3 == 0 ? QStringLiteral("3") : QStringLiteral("0");
            rows << row;
        }
        loadedView();
        VisitListView *list = view->dayList();
        QWidget *viewport = list->viewport();
        // The entrance is not what this is about: a dozen cards take seconds to come in.
        list->stopEntrance();
        QTRY_VERIFY(list->ticking());
        QTRY_VERIFY(list->quickSpinFrames() >= 2);

        if (change == QLatin1String("theme")) {
            ThemeDatas::apply(*qApp, false);
        } else if (change == QLatin1String("hover")) {
            QTest::mouseMove(viewport, card(QStringLiteral("1"))->rect.center());
            QTRY_VERIFY(list->hoveredIndex().isValid());
            QTRY_COMPARE(list->liftOf(list->hoveredIndex()), VisitListView::hoverLiftPx);
        } else if (change == QLatin1String("scroll")) {
            QVERIFY(list->verticalScrollBar()->maximum() > 0);
            // Scrolls to the middle with a few pixels added, so cards are unlikely to sit where
            // they did before.
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2 + 7);
        }
        const int quick = list->quickSpinFrames();
        // Two more quick frames after the change make sure the quick path is back in use before it
        // is judged.
        QTRY_VERIFY(list->quickSpinFrames() >= quick + 2);

        // Both pictures must show the gear at the same angle; with the clock running it would have
        // turned between them. The hold is released after the second picture.
        list->holdSpinnerAngle(30.0);
        const QRegion area = list->spinArea();
        QVERIFY(!area.isEmpty());
        const QRect bounds = area.boundingRect();
        const qreal ratio = viewport->devicePixelRatioF();
        QImage quickFrame((QSizeF(viewport->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        quickFrame.setDevicePixelRatio(ratio);
        // Magenta appears in neither theme's card, so a pixel of the area that the quick frame
        // leaves unpainted is sure to be counted as different.
        quickFrame.fill(Qt::magenta);
        const int before = list->quickSpinFrames();
        // Passing just the spinner area makes this a quick frame, and the offset puts it at the
        // same place in the image as in the viewport. The counter below proves that the quick path
        // was taken, and its second check that the whole picture did not take it.
        viewport->render(&quickFrame, bounds.topLeft(), area);
        QCOMPARE(list->quickSpinFrames(), before + 1);
        const QImage whole = viewport->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        list->holdSpinnerAngle(std::nullopt);
        QCOMPARE(list->quickSpinFrames(), before + 1);

        int differing = 0;
        QString first;
        QCOMPARE(whole.size(), quickFrame.size());
        // In device pixels, whole ones only: at a fractional scale a square's edge pixel is
        // shared with what lies beside it.
        for (const QRect &logical : area) {
            // Rounds inwards to whole device pixels. At a ratio of 1.25, a square from 10 to 29
            // covers 12.5 to 37.5, so pixels 13 to 36 are compared. At a ratio of 1 nothing is cut
            // off.
            const QRect rect(
                QPoint(int(std::ceil(logical.left() * ratio)), int(std::ceil(logical.top() * ratio))),
                QPoint(int(std::floor((logical.right() + 1) * ratio)) - 1,
                       int(std::floor((logical.bottom() + 1) * ratio)) - 1));
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    const QColor a = quickFrame.pixelColor(x, y);
                    const QColor b = whole.pixelColor(x, y);
                    // Allows two steps per colour channel, since blending in a different order can
                    // round differently; a stale card differs by far more.
                    if (std::abs(a.red() - b.red()) > 2 || std::abs(a.green() - b.green()) > 2 ||
                        std::abs(a.blue() - b.blue()) > 2) {
                        if (differing++ == 0)
                            first = QStringLiteral("(%1, %2): %3 against %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(a.name(), b.name());
                    }
                }
            }
        }
        // The theme is global and the check below returns on failure, so it is put back first.
        ThemeDatas::apply(*qApp, true);
        qApp->setStyleSheet(QString());
        QVERIFY2(differing == 0,
                 qPrintable(QStringLiteral("%1 pixels differ, first %2").arg(differing).arg(first)));
    }

    // A card whose recording is being uploaded is told apart from one whose note is being made:
    // the upload arrow and "Uploading" against the turning gear without a tip.
    void uploadingHasItsOwnIconAndTip_data() {
        QTest::addColumn<bool>("uploading");
        QTest::addColumn<QString>("tip");
        QTest::newRow("uploading") << true << "Uploading";
        QTest::newRow("note being made") << false << "Generating Notes";
    }
    // Builds the card directly from a row and upload marks, with no list or service. Both cases
    // share the status Loading, so the picture and the tip are all that tells them apart.
    void uploadingHasItsOwnIconAndTip() {
        QFETCH(bool, uploading);
        QFETCH(QString, tip);
        AppointmentDetails row;
        row.audioType = QStringLiteral("record");
        row.status = QStringLiteral("3");
        VisitCard card = pc_existing_list_part::cardFor(
            row, UploadMarks{
                     uploading ? QStringList{row.bookingappointment_id} : QStringList{}, std::nullopt, {}});
        QCOMPARE(card.status, VisitCardStatus::Loading);
        QCOMPARE(card.uploading, uploading);
        const std::optional<QPixmap> picture = visit_list_icons::cardPicture(card);
        const std::optional<QPixmap> gear = visit_list_icons::statusPicture(VisitCardStatus::Loading);
        QVERIFY(picture && gear);
        // Images are compared by content: a note being made must give exactly the gear, and an
        // upload must give anything but the gear.
        QCOMPARE(picture->toImage() == gear->toImage(), !uploading);
        QCOMPARE(pc_existing_list_part::cardToolTip(card, CardPart::Status), tip);
        // Other statuses keep their own pictures.
        card.uploading = false;
        card.status = VisitCardStatus::Completed;
        QCOMPARE(visit_list_icons::cardPicture(card)->toImage(),
                 visit_list_icons::statusPicture(VisitCardStatus::Completed)->toImage());
    }

    // A recording the service has and has not started on looks like neither a failure nor a note
    // being written, and every status icon says in words what it means.
    void eachStatusIconHasItsLookAndWords_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("status");
        QTest::addColumn<VisitCardStatus>("look");
        QTest::addColumn<QString>("words");
        QTest::newRow("uploaded, waiting")
            << "record"
            << "0" << VisitCardStatus::Waiting << "Audio uploaded, waiting for processing";
        QTest::newRow("uploaded again, waiting")
            << "record"
            << "6" << VisitCardStatus::Waiting << "Audio uploaded, waiting for processing";
        QTest::newRow("dictation waiting")
            << "dictate"
            << "0" << VisitCardStatus::Waiting << "Audio uploaded, waiting for processing";
        QTest::newRow("picked file waiting")
            << "upload"
            << "0" << VisitCardStatus::Waiting << "Audio uploaded, waiting for processing";
        QTest::newRow("generating") << "record"
                                    << "3" << VisitCardStatus::Loading << "Generating Notes";
        QTest::newRow("audio not clear") << "record"
                                         << "4" << VisitCardStatus::Warning << "Audio not clear";
        QTest::newRow("generation failed") << "record"
                                           << "5" << VisitCardStatus::Warning << "Failed to generate notes";
        QTest::newRow("paused") << "record"
                                << "2" << VisitCardStatus::Paused << "Paused";
        QTest::newRow("completed") << "record"
                                   << "1" << VisitCardStatus::Completed << "Notes ready";
    }
    // cardFor and cardToolTip are called straight from the row's fields, with empty upload marks
    // so that the status alone decides.
    void eachStatusIconHasItsLookAndWords() {
        QFETCH(QString, type);
        QFETCH(QString, status);
        QFETCH(VisitCardStatus, look);
        QFETCH(QString, words);
        AppointmentDetails row;
        row.audioType = type;
        row.status = status;
        row.audio_status = QStringLiteral("1");
        row.file_name = QStringLiteral("a.wav");
        const VisitCard card = pc_existing_list_part::cardFor(row, UploadMarks{});
        QCOMPARE(card.status, look);
        QCOMPARE(pc_existing_list_part::cardToolTip(card, CardPart::Status), words);
        const std::optional<QPixmap> picture = visit_list_icons::cardPicture(card);
        QVERIFY(picture);
        // The waiting look has to differ from its two neighbours in the picture itself, not only
        // in the enum value.
        if (look == VisitCardStatus::Waiting) {
            QVERIFY(picture->toImage() !=
                    visit_list_icons::statusPicture(VisitCardStatus::Warning)->toImage());
            QVERIFY(picture->toImage() !=
                    visit_list_icons::statusPicture(VisitCardStatus::Loading)->toImage());
        }
    }

    // ---- the poll

    void pollKeepsAnUnchangedListAsItIs() {
        const DelayScale fast(0.001); // the 5 s poll every 5 ms
        Row other{QStringLiteral("2"), QStringLiteral("Bob Stone")};
        other.day = QStringLiteral("03/04/2024");
        rows = {Row{QStringLiteral("1"), QStringLiteral("Ann Able")}, other};
        loadedView();
        QVERIFY(view->pollTimer()->isActive());
        // The interval is compared with the scaled value, which confirms that the scale was in
        // force when the timer was set.
        QCOMPARE(view->pollTimer()->interval(), delays::ms(5s));
        // Polls sent while the first list was loading compare with an empty list; once one sent
        // after it has answered, the older ones can no longer be applied.
        QTRY_VERIFY(listBloc()->stateIs<ListBloc::Loaded>() &&
                    !std::get<ListBloc::Loaded>(listBloc()->state()).animate);
        QSignalSpy resets(view->visitModel(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(view->visitModel(), &QAbstractItemModel::dataChanged);
        const int layouts = view->layoutCount();
        const qsizetype before = requests("getAppointmentList").size();
        // Four further polls have to go by before the counters are read; a single one might still
        // belong to the time before.
        QTRY_VERIFY(requests("getAppointmentList").size() >= before + 4);
        QCOMPARE(requests("get_dropdown_counts_2").size(), 1); // no counts on a poll
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(view->layoutCount(), layouts);

        // A changed row with the same count: that card alone is told, not animated; the list is
        // not filled anew.
        rows[1].status = QStringLiteral("4");
        QTRY_COMPARE(card(QStringLiteral("2"))->card.status, VisitCardStatus::Warning);
        QVERIFY(!std::get<ListBloc::Loaded>(listBloc()->state()).animate);
        QCOMPARE(view->layoutCount(), layouts + 1);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changes.count(), 1);
        const QModelIndex changed = changes.first().first().value<QModelIndex>();
        // The first and last index of the change are the same, so one card was reported and not a
        // range.
        QCOMPARE(changes.first().first(), changes.first().at(1));
        QCOMPARE(changed.data(VisitListModel::IdRole).toString(), QStringLiteral("2"));
        const int plays = view->dayList()->entrancePlays();

        // One row more: animated in, once.
        QList<bool> animated;
        // Context object for the connection below. Declared after `animated`, it ends the
        // connection before that list is destroyed.
        const QObject guard;
        connect(listBloc(), &BlocBase::stateChanged, &guard, [this, &animated] {
            const auto *loaded = std::get_if<ListBloc::Loaded>(&listBloc()->state());
            if (loaded && ListBloc::rowCount(loaded->groups) == 3)
                animated << loaded->animate;
        });
        rows << Row{QStringLiteral("3"), QStringLiteral("Cy New")};
        QTRY_COMPARE(cardIds(), (QStringList{"1", "3", "2"}));
        // Waits for several states with three visits: the first is the change and the later ones
        // are polls that found it unchanged.
        QTRY_VERIFY(animated.size() >= 3);
        QVERIFY(animated.first());
        QVERIFY(!animated.mid(1).contains(true));
        // The holder asks for the entrance; the list played it on its first fill only.
        QCOMPARE(view->dayList()->entrancePlays(), plays);
        QCOMPARE(plays, 1);
    }

    // A poll that finds the list changed (the offline queue drained into it, a visit finished)
    // reads the counts again, and the filter shows them; an unchanged list asks nothing more.
    void aChangedListReadsTheCountsAgain_data() {
        QTest::addColumn<QString>("change"); // none, added or status
        QTest::addColumn<QString>("label");
        QTest::newRow("unchanged") << "none"
                                   << "All (4)";
        QTest::newRow("a visit more") << "added"
                                      << "All (5)";
        QTest::newRow("a visit finished") << "status"
                                          << "All (5)";
    }
    // Tells a changed list from an unchanged one by the number of count requests. The new counts
    // give All (5), but the label may only reach it if the poll asked for them.
    void aChangedListReadsTheCountsAgain() {
        QFETCH(QString, change);
        QFETCH(QString, label);
        const DelayScale fast(0.001); // the 5 s poll every 5 ms
        Row other{QStringLiteral("2"), QStringLiteral("Bob Stone")};
        other.status = QStringLiteral("0");
        rows = {Row{QStringLiteral("1"), QStringLiteral("Ann Able")}, other};
        loadedView();
        QTRY_VERIFY(listBloc()->stateIs<ListBloc::Loaded>() &&
                    !std::get<ListBloc::Loaded>(listBloc()->state()).animate);
        QTRY_COMPARE(view->selectedCategory(), QStringLiteral("All (4)"));
        // Polls sent while the first list was loading may still answer: wait for one sent after.
        qsizetype polls = requests("getAppointmentList").size();
        QTRY_VERIFY(requests("getAppointmentList").size() >= polls + 3);
        const qsizetype counts = requests("get_dropdown_counts_2").size();
        // The new counts are scripted before the list changes, so that whichever poll notices the
        // change already finds them. In the unchanged case the label must stay at All (4) although
        // the service has other numbers ready.
        replies.insert(
            "get_dropdown_counts_2",
            ScriptedReply::json(R"({"status":"success","data":{"read_count":"3","unread_count":"1",)"
                                R"("ehr_posted_count":"0","inactive_count":"1","paused_status":"1"}})"));
        if (change == QLatin1String("added"))
            rows << Row{QStringLiteral("3"), QStringLiteral("Cy New")};
        else if (change == QLatin1String("status"))
            rows[1].status = QStringLiteral("1");
        polls = requests("getAppointmentList").size();
        // Four polls are enough for the change to be noticed and for a repeated count request, if
        // there were one, to show.
        QTRY_VERIFY(requests("getAppointmentList").size() >= polls + 4);
        if (change == QLatin1String("none")) {
            QCOMPARE(requests("get_dropdown_counts_2").size(), counts);
        } else {
            QTRY_COMPARE(view->selectedCategory(), label);
            // Once for the change; the polls after it find the list as it is.
            QCOMPARE(requests("get_dropdown_counts_2").size(), counts + 1);
        }
        QCOMPARE(view->selectedCategory(), label);
    }

    // Takes the whole home page away in the middle of a poll. The late reply then has neither a
    // holder nor a view to go to, and must not open a page or crash.
    void pollAndRepliesAfterTheViewIsGoneDoNothing() {
        const DelayScale fast(0.001);
        loadedView();
        // A poll whose reply is slow is under way when the column goes, together with its holders.
        listDelay = 40s; // 40 ms here
        const qsizetype before = requests("getAppointmentList").size();
        QTRY_VERIFY(requests("getAppointmentList").size() > before);
        delete host.data();
        // The QPointer has turned null, so the column went with the host.
        QVERIFY(!view);
        QTRY_VERIFY(test_support::repliesSettled(fx->dio().dio()));
        flushDeletes();
        QCOMPARE(nav()->depth(), 1);
    }

    void actionRepliesAfterTheViewIsGoneDoNothing_data() {
        QTest::addColumn<bool>("keepHolders");
        QTest::newRow("holders gone too") << false;
        QTest::newRow("holders stay") << true;
    }
    // Leaves two answers outstanding and deletes either the view alone or the host with its
    // holders. In neither case may the answers lead to counts, a reload or a message, and the
    // action's loader must be gone.
    void actionRepliesAfterTheViewIsGoneDoNothing() {
        QFETCH(bool, keepHolders);
        Row unread{QStringLiteral("1"), QStringLiteral("Ann Able")};
        rows = {unread};
        replies.insert("deleteSoapNote", ScriptedReply::json(R"({"status":"success"})").delayed(100ms));
        replies.insert("is_read_verification", ScriptedReply::json(R"({"status":"success"})").delayed(100ms));
        loadedView();
        fx->api.clearRequests();

        // A read mark from a tap and a confirmed delete are both waiting for the server.
        tap(QStringLiteral("1"));
        // The read mark from the tap is still unanswered, as its reply takes 100 ms, so both
        // requests are under way together when the widgets go.
        choose(QStringLiteral("1"), QStringLiteral("Delete"));
        QTRY_VERIFY(dialogButton("okButton"));
        dialogButton("okButton")->click();
        QTRY_COMPARE(requests("deleteSoapNote").size(), 1);
        QCOMPARE(requests("is_read_verification").size(), 1);
        if (keepHolders)
            delete view.data();
        else
            delete host.data();
        // Both answers land, and whatever they could set off would be under way by then.
        QTRY_VERIFY(test_support::repliesSettled(fx->dio().dio()));
        flushDeletes();
        QVERIFY(requests("get_dropdown_counts_2").isEmpty());
        QVERIFY(requests("getAppointmentList").isEmpty());
        QVERIFY(messages.banners.isEmpty());
        QVERIFY(messages.snacks.isEmpty());
        // The action's loader does not outlive it.
        QCOMPARE(nav()->depth(), 1);
    }

    // ---- the model and view

    void theModelAndItsSearchPassTheModelTester() {
        VisitListModel model;
        VisitFilterProxy proxy;
        proxy.setSourceModel(&model);
        QAbstractItemModelTester modelCheck(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester proxyCheck(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<GroupedContent> groups = manyDays(3, 4);
        // setGroups returns whether anything changed, which is what the later calls rely on to
        // tell a repeated list from a new one.
        QVERIFY(model.setGroups(groups, {}));
        // One row per day heading plus one per visit. Row 0 is the first heading, so row 2 is the
        // second visit of that day and has index 1 within it.
        QCOMPARE(model.rowCount(), 3 + 12);
        QCOMPARE(model.visitCount(), 12);
        QCOMPARE(model.kindAt(0), VisitListModel::DayHeading);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("Mar 28, 2024"));
        QCOMPARE(model.index(2).data(VisitListModel::IndexInDayRole).toInt(), 1);
        // The same list again changes nothing; a changed visit is told alone.
        QVERIFY(!model.setGroups(groups, {}));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        groups[1].items[2].status = QStringLiteral("4");
        QVERIFY(model.setGroups(groups, {}));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changes.count(), 1);
        // The first day takes rows 0 to 4, so the second heading is row 5. Visit index 2 of that
        // day follows at 5 + 1 + 2 = 8.
        QCOMPARE(changes.first().first().value<QModelIndex>().row(), 5 + 3);
        // An upload mark reaches only its card.
        QVERIFY(model.setGroups(groups, UploadMarks{{QStringLiteral("2")}, std::nullopt, QString()}));
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.last().first().value<QModelIndex>().data(VisitListModel::IdRole).toString(),
                 QStringLiteral("2"));
        QCOMPARE(model.index(2).data(VisitListModel::CardRole).value<VisitCard>().status,
                 VisitCardStatus::Loading);
        // The spinning icons are told apart without the whole card, as the card tells them.
        for (int i = 0; i < model.rowCount(); ++i) {
            const QModelIndex at = model.index(i);
            const bool loading =
                model.kindAt(i) == VisitListModel::Visit &&
                at.data(VisitListModel::CardRole).value<VisitCard>().status == VisitCardStatus::Loading;
            QCOMPARE(at.data(VisitListModel::SpinsRole).toBool(), loading);
        }
        // Another shape fills the list anew.
        QVERIFY(model.setGroups(manyDays(2, 1), {}));
        // Two days of one visit each give 4 rows. When the rows no longer line up with those
        // before, the model resets instead of reporting single cells.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.rowCount(), 4);

        // The search keeps the matching visits and their days, as filterByString does.
        model.setGroups(manyDays(3, 4), {});
        proxy.setNameFilter(QStringLiteral("ANN"));
        // Among ids 1 to 12, "ANN" matches the Ann visits 5 and 10 and the Hanna visits 2, 7 and
        // 12. That makes 5 visits on 3 days, so the proxy shows 8 rows.
        const QList<GroupedContent> kept =
            pc_existing_list_part::filterByString(model.groups(), QStringLiteral("ANN"));
        QCOMPARE(proxy.rowCount(), int(kept.size() + ListBloc::rowCount(kept)));
        QCOMPARE(proxy.visitCount(), int(ListBloc::rowCount(kept)));
        proxy.setNameFilter(QStringLiteral("zzz"));
        QCOMPARE(proxy.rowCount(), 0);
        proxy.setNameFilter(QString());
        QCOMPARE(proxy.rowCount(), model.rowCount());
        model.setGroups({}, {});
        QCOMPARE(proxy.rowCount(), 0);
    }

    // Fifty thousand visits: filled, searched and painted within a bound that holds on a loaded
    // machine under the sanitizers.
    void fiftyThousandRowsStayResponsive() {
        const QList<GroupedContent> groups = manyDays(25, 2000);
        auto [page, bloc, part] = shownListPart(nav()->topWidget());
        QCoreApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        bloc->emitState(ListBloc::Loaded{groups, true});
        QCOMPARE(part->bodyKind(), QStringLiteral("list"));
        QCOMPARE(part->visitModel()->visitCount(), 50000);
        // The layout would otherwise be put off until the event loop runs. Forcing it, and
        // grabbing the viewport after it, brings both layout and painting into the measured time.
        part->dayList()->doItemsLayout();
        QVERIFY(!part->dayList()->viewport()->grab().isNull());
        // restart() returns the time so far and starts again from zero, so the spans do not
        // overlap.
        const qint64 filled = clock.restart();

        part->searchField()->setText(QStringLiteral("hanna"));
        QCOMPARE(part->visitProxy()->visitCount(), 10000);
        part->dayList()->doItemsLayout();
        QVERIFY(!part->dayList()->viewport()->grab().isNull());
        part->searchField()->clear();
        part->dayList()->doItemsLayout();
        part->dayList()->scrollToBottom();
        QVERIFY(!part->dayList()->viewport()->grab().isNull());
        const qint64 searched = clock.restart();

        // The same list again is left as it is.
        bloc->emitState(ListBloc::Loaded{groups, false});
        // No paint is forced here, as an unchanged list should need none; the limit is
        // correspondingly lower.
        const qint64 again = clock.elapsed();
        std::fprintf(stderr,
                     "50000 rows: fill and paint %lld ms, search and paint %lld ms, same list %lld ms\n",
                     qlonglong(filled), qlonglong(searched), qlonglong(again));
        QVERIFY2(filled < 3000, qPrintable(QString::number(filled)));
        QVERIFY2(searched < 3000, qPrintable(QString::number(searched)));
        QVERIFY2(again < 500, qPrintable(QString::number(again)));
        QVERIFY(part->dayList()->indexAt(QPoint(40, 40)).isValid());
        delete page;
    }

    // The name leads, then the reason, then the date line, at every window width; at 1366 the
    // time and the length read whole on every card, with the scroll bar up.
    // The cards are painted from the colour roles of the theme in force: after a switch they show the
    // new theme's card and text colours.
    void cardsPaintInTheThemeInForce_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("to light") << true;
        QTest::newRow("to dark") << false;
    }
    void cardsPaintInTheThemeInForce() {
        QFETCH(bool, light);
        // The opposite theme is applied first and the cards are loaded under it. Colours kept from
        // that first display would then be caught after the switch.
        ThemeDatas::apply(*qApp, !light);
        loadedView();
        QTRY_VERIFY(card(QStringLiteral("1")));
        ThemeDatas::apply(*qApp, light);
        const ThemeDatas datas;
        const AppTheme &theme = light ? datas.lightTheme : datas.darkTheme;
        const CardTextLayout layout = layoutOf(*card(QStringLiteral("1")));
        QWidget *viewport = view->dayList()->viewport();
        const auto pixel = [viewport](QPointF at) {
            return viewport->grab().toImage().pixelColor(at.toPoint()).name();
        };
        // Below the text lines: the raised card's fill.
        const QPointF fill(layout.body.center().x(), layout.body.bottom() - 3);
        // Within a step per channel: the edge of a lifted card's shadow may blend into the fill, and
        // the two themes' fills lie far apart. The dark card is the colour of the page: a raised
        // one wears the primary tint over it, so that it stands out.
        QImage expected(1, 1, QImage::Format_RGB32);
        expected.fill(theme_roles::color(theme_roles::Color::Card, theme));
        if (!light) {
            QPainter tint(&expected);
            tint.fillRect(expected.rect(), theme_roles::color(theme_roles::Color::PrimaryTint, theme));
        }
        const QColor cardFill = expected.pixelColor(0, 0);
        if (!light)
            QVERIFY(cardFill != theme.scaffoldBackground);
        // Once the entrance is over: a card fading in shows the page through it.
        const QModelIndex index = view->visitProxy()->index(1, 0);
        QCOMPARE(index.data(VisitListModel::IdRole).toString(), QStringLiteral("1"));
        // Waits until the row is fully opaque; a half faded card would mix the page colour into
        // every probe.
        QTRY_COMPARE(view->dayList()->rowOpacity(index), 1.0);
        const auto nearFill = [&] {
            const QColor seen(pixel(fill));
            return std::abs(seen.red() - cardFill.red()) <= 3 &&
                   std::abs(seen.green() - cardFill.green()) <= 3 &&
                   std::abs(seen.blue() - cardFill.blue()) <= 3;
        };
        QTRY_VERIFY2(nearFill(), qPrintable(pixel(fill) + QStringLiteral(" for ") + cardFill.name()));
        // The name is drawn in the text colour: its darkest (light) or brightest (dark) pixel is that.
        const auto nameInk = [viewport, &layout, light] {
            const QImage image = viewport->grab().toImage();
            QColor extreme = image.pixelColor(layout.name.topLeft());
            for (int y = layout.name.top(); y <= layout.name.bottom(); ++y) {
                for (int x = layout.name.left(); x <= layout.name.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (light ? c.lightness() < extreme.lightness() : c.lightness() > extreme.lightness())
                        extreme = c;
                }
            }
            return extreme.name();
        };
        QTRY_COMPARE(nameInk(), theme_roles::color(theme_roles::Color::Text, theme).name());
        // The theme and the style sheet belong to the application, which all tests share, so both
        // are put back at the end.
        ThemeDatas::apply(*qApp, true);
        qApp->setStyleSheet(QString());
    }

    void theTypeScaleHoldsAndTheTimeReadsWhole_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1366") << 1366;
        QTest::newRow("1920") << 1920;
        QTest::newRow("2560") << 2560;
        QTest::newRow("3840") << 3840;
    }
    // The order of the font sizes is checked at every width, on a bare widget of the same
    // proportions: 1920 gives 1920 * 768 / 1366 = 1079 in whole numbers. The card itself is tried
    // only at 1366, the narrowest.
    void theTypeScaleHoldsAndTheTimeReadsWhole() {
        QFETCH(int, width);
        QWidget sized;
        sized.resize(width, width * 768 / 1366);
        const CardFonts fonts = CardFonts::forWindow(&sized);
        QVERIFY(fonts.name.pixelSize() > fonts.reason.pixelSize());
        QVERIFY(fonts.reason.pixelSize() > fonts.dateLine.pixelSize());
        if (width != 1366)
            return;
        rows.clear();
        // Twenty cards do not fit the height of the window, so the scroll bar appears and takes
        // its width from the cards. That is the tightest case for the date line.
        for (int i = 1; i <= 20; ++i) {
            Row row{QString::number(i), QStringLiteral("Alexandra Montgomery")};
            row.startTime = QStringLiteral("02:30 PM");
            row.length = QStringLiteral("00:12:05");
            row.appreason = QStringLiteral("Annual physical examination");
            rows << row;
        }
        host->resize(1366, 768);
        view = newListPart(1366 * 0.21, host);
        host->layout()->addWidget(view);
        view->show();
        QTRY_VERIFY(settled());
        QTRY_VERIFY(view->dayList()->verticalScrollBar()->isVisible());
        const ShownCard first = view->cards().first();
        QCOMPARE(first.card.dateLine, QStringLiteral("03/05/2024 | 02:30 PM | 12:05 mins"));
        const CardTextLayout layout = layoutOf(first);
        QCOMPARE(layout.dateLineText, first.card.dateLine);
        QCOMPARE(layout.nameText, first.card.name);
        QVERIFY(layout.dateLine.right() < view->dayList()->viewport()->width());
    }

    // ---- the state holder

    void anUnchangedReplyHandsBackTheListOnShow() {
        ListBloc bloc(registeredApi(), registeredSession());
        QSignalSpy states(&bloc, &BlocBase::stateChanged);
        bloc.add(ListBloc::FecthList{VisitFilter::All, std::nullopt});
        QTRY_VERIFY(bloc.stateIs<ListBloc::Loaded>());
        const QList<GroupedContent> shown = std::get<ListBloc::Loaded>(bloc.state()).groups;
        // The fetch emits states on its way to the list; from here on each event must add exactly
        // one.
        states.clear();
        bloc.add(ListBloc::CheckList{shown, VisitFilter::All, std::nullopt});
        QTRY_COMPARE(states.count(), 1);
        const auto &again = std::get<ListBloc::Loaded>(bloc.state());
        QCOMPARE(again.groups.constData(), shown.constData());
        QVERIFY(!again.animate);
        // Other bytes are read anew.
        rows[0].status = QStringLiteral("4");
        bloc.add(ListBloc::CheckList{shown, VisitFilter::All, std::nullopt});
        QTRY_COMPARE(states.count(), 2);
        const auto &changed = std::get<ListBloc::Loaded>(bloc.state());
        QVERIFY(changed.groups.constData() != shown.constData());
        QCOMPARE(changed.groups.first().items.first().status, QStringLiteral("4"));
        // A failed reply keeps the list last read, marked as not refreshed.
        replies.insert("getAppointmentList", ScriptedReply::withStatus(500));
        bloc.add(ListBloc::CheckList{shown, VisitFilter::All, std::nullopt});
        QTRY_COMPARE(states.count(), 3);
        QCOMPARE(std::get<ListBloc::Loaded>(bloc.state()).groups.first().items.first().status,
                 QStringLiteral("4"));
        QVERIFY(std::get<ListBloc::Loaded>(bloc.state()).readAt);
        replies.clear();
        // With an empty list on show the holder must give back the full list, even though the
        // reply's bytes are the same as those it read before.
        bloc.add(ListBloc::CheckList{{}, VisitFilter::All, std::nullopt});
        QTRY_COMPARE(states.count(), 4);
        QCOMPARE(std::get<ListBloc::Loaded>(bloc.state()).groups.first().items.first().status,
                 QStringLiteral("4"));
    }

    // A changed reply is read on the worker, which hands the days left as they were over as the
    // very rows on show; the list takes it as it comes (no copy) and tells the changed card alone.
    void aChangedReplySharesTheDaysLeftAsTheyWere() {
        Row earlier{QStringLiteral("2"), QStringLiteral("Bob Stone")};
        earlier.day = QStringLiteral("03/04/2024");
        rows = {Row{QStringLiteral("1"), QStringLiteral("Ann Able")}, earlier};
        ListBloc bloc(registeredApi(), registeredSession());
        QSignalSpy states(&bloc, &BlocBase::stateChanged);
        bloc.add(ListBloc::FecthList{VisitFilter::All, std::nullopt});
        QTRY_VERIFY(bloc.stateIs<ListBloc::Loaded>());
        const QList<GroupedContent> shown = std::get<ListBloc::Loaded>(bloc.state()).groups;
        QCOMPARE(shown.size(), 2);
        VisitListModel model;
        QVERIFY(model.setGroups(shown, {}));
        states.clear();
        rows[0].status = QStringLiteral("4");
        bloc.add(ListBloc::CheckList{shown, VisitFilter::All, std::nullopt});
        QTRY_COMPARE(states.count(), 1);
        const QList<GroupedContent> changed = std::get<ListBloc::Loaded>(bloc.state()).groups;
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(0).items.at(0).status, QStringLiteral("4"));
        QVERIFY(changed.at(0).items.constData() != shown.at(0).items.constData());
        QCOMPARE(changed.at(1).items.constData(), shown.at(1).items.constData());

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setGroups(changed, {}));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.first().first().value<QModelIndex>().data(VisitListModel::IdRole).toString(),
                 QStringLiteral("1"));
        // The model holds the same storage it was given, so taking over a long list costs no copy
        // of its visits.
        QCOMPARE(model.groups().constData(), changed.constData());
        QCOMPARE(model.groups().at(1).items.constData(), shown.at(1).items.constData());
    }

    // A poll's reply is read beside the list last read: its days come out as a fresh read of the
    // whole reply would make them, and a day whose rows all came again, in the same order, is the
    // last list's day itself, shared and not compared; any other day is made anew.
    void aPollTakesTheDaysThatCameAgainWhole_data() {
        QTest::addColumn<QString>("change");
        // Per day of the fresh list, newest first: whether it is the last list's day itself.
        QTest::addColumn<QList<bool>>("shared");
        QTest::newRow("nothing") << "nothing" << QList<bool>{true, true, true};
        QTest::newRow("a row of the middle day") << "status" << QList<bool>{true, false, true};
        QTest::newRow("two rows of a day swapped") << "swap" << QList<bool>{true, false, true};
        QTest::newRow("a row moved to another day") << "move" << QList<bool>{false, false, true};
        QTest::newRow("a new day") << "new day" << QList<bool>{false, true, true, true};
        QTest::newRow("a day gone") << "day gone" << QList<bool>{true, true};
    }
    // Calls the reading function directly, with no holder. Nine visits lie on three days: ids 1-3
    // on 03/05, 4-6 on 03/04 and 7-9 on 03/03. list[4] is id 5 in the middle day, so moving it to
    // 03/05 remakes the first two days and leaves the third shared.
    void aPollTakesTheDaysThatCameAgainWhole() {
        QFETCH(QString, change);
        QFETCH(QList<bool>, shared);
        QList<Row> list;
        for (int i = 0; i < 9; ++i) {
            Row row{QString::number(i + 1), QStringLiteral("Patient %1").arg(i + 1)};
            // Integer division puts three visits on each day: i = 0 to 2 give the 5th, 3 to 5 the
            // 4th and 6 to 8 the 3rd.
            row.day = QStringLiteral("03/0%1/2024").arg(5 - i / 3);
            list.append(row);
        }
        // An empty second argument means there is no earlier list, so everything is read anew.
        // This result then serves as the earlier list for the reads below.
        const ListBloc::ReadList last = ListBloc::readReply(listReply(list), {});
        QVERIFY(last.grouped);
        QCOMPARE(last.groups.size(), 3);
        if (change == QLatin1String("status"))
            list[4].status = QStringLiteral("4");
        else if (change == QLatin1String("swap"))
            list.swapItemsAt(3, 4);
        else if (change == QLatin1String("move"))
            list[4].day = QStringLiteral("03/05/2024");
        else if (change == QLatin1String("new day"))
            list.prepend(Row{QStringLiteral("10"), QStringLiteral("New One"), QStringLiteral("03/06/2024")});
        else if (change == QLatin1String("day gone"))
            list.remove(0, 3);
        const QByteArray fresh = listReply(list);
        const ListBloc::ReadList read = ListBloc::readReply(fresh, last);
        const QList<GroupedContent> whole = ListBloc::readReply(fresh, {}).groups;
        // When the reply is the same, the result says so and the earlier groups stand in for it.
        // Otherwise the new groups must equal a read from scratch, since sharing may save work but
        // not alter the outcome.
        const QList<GroupedContent> groups = change == QLatin1String("nothing") ? last.groups : read.groups;
        QCOMPARE(read.same, change == QLatin1String("nothing"));
        QCOMPARE(groups, whole);
        QCOMPARE(groups.size(), shared.size());
        for (qsizetype g = 0; g < groups.size(); ++g) {
            bool isLast = false;
            for (const GroupedContent &day : last.groups)
                isLast = isLast || day.items.constData() == groups.at(g).items.constData();
            QCOMPARE(isLast, shared.at(g));
        }
        if (read.same)
            return;
        // Where its rows sit is kept for the next poll: the same reply again takes every day whole.
        const ListBloc::ReadList again = ListBloc::readReply(listReply(list), read);
        QVERIFY(again.same);
        // One visit changes after the previous read, so exactly one row should be parsed,
        // whichever change came before. The last day is not touched and keeps its storage.
        list[0].status = QStringLiteral("5");
        const ListBloc::ReadList next = ListBloc::readReply(listReply(list), read);
        QCOMPARE(next.rowsParsed, qsizetype(1));
        QCOMPARE(next.groups.last().items.constData(), read.groups.last().items.constData());
    }

    // Changed replies, reload after reload, are read on one thread of the list's own, also while
    // every thread of the shared pool is taken: each thread that read a reply kept a heap of its
    // own, and the client grew by a reply's parse on every reload of a long list.
    void changedRepliesAreReadOnOneThreadOfTheirOwn() {
        QThreadPool *shared = QThreadPool::globalInstance();
        QSemaphore started;
        QSemaphore release;
        // Lets the blocked tasks go and waits for them, also when a check fails and returns early.
        // It is declared after both semaphores, so the tasks have finished before the semaphores
        // they refer to are destroyed.
        struct Release {
            QSemaphore &release;
            QThreadPool *pool;
            int count;
            ~Release() {
                release.release(count);
                pool->waitForDone();
            }
        } releaseAtEnd{release, shared, shared->maxThreadCount()};
        for (int i = 0; i < shared->maxThreadCount(); ++i)
            shared->start([&started, &release] {
                started.release();
                release.acquire();
            });
        // Waits until every task has really started; until then a pool thread might still be free
        // and the test would prove nothing.
        QVERIFY(started.tryAcquire(shared->maxThreadCount(), 30000));
        const int before = ListBloc::readerThreads();
        ListBloc bloc(registeredApi(), registeredSession());
        QSignalSpy states(&bloc, &BlocBase::stateChanged);
        for (int load = 0; load < 6; ++load) {
            // The status runs 0, 1, 2, 3, 4, 0, so each reply differs from the one before and has
            // to be read, not just compared.
            rows[0].status = QString::number(load % 5);
            states.clear();
            bloc.add(ListBloc::CheckList{{}, VisitFilter::All, std::nullopt});
            QTRY_COMPARE(states.count(), 1);
            QCOMPARE(std::get<ListBloc::Loaded>(bloc.state()).groups.first().items.first().status,
                     QString::number(load % 5));
        }
        // The reading thread may already exist from an earlier test in the same process. The
        // number must therefore stay as it was, or become one if there was none.
        QCOMPARE(ListBloc::readerThreads(), std::max(before, 1));
    }

    // A list larger than the reader's feed holds comes whole: the reply waits while the feed is
    // full and is read on once the reader has taken its bytes, as often as it takes; the next poll
    // of the same rows is only compared.
    void aListLongerThanTheFeedComesWholeAndIsThenOnlyCompared() {
        rows.clear();
        const QString reason(2000, QLatin1Char('r'));
        for (int i = 0; i < 3000; ++i) {
            Row row{QString::number(i + 1), QStringLiteral("Ann Able")};
            row.reason = reason;
            rows.append(row);
        }
        ListBloc bloc(registeredApi(), registeredSession());
        QSignalSpy states(&bloc, &BlocBase::stateChanged);
        bloc.add(ListBloc::CheckList{{}, VisitFilter::All, std::nullopt});
        QTRY_COMPARE(states.count(), 1);
        const QList<GroupedContent> first = std::get<ListBloc::Loaded>(bloc.state()).groups;
        QCOMPARE(ListBloc::rowCount(first), qsizetype(3000));
        bloc.add(ListBloc::CheckList{first, VisitFilter::All, std::nullopt});
        QTRY_COMPARE(states.count(), 2);
        // The very list on show, not another read of the same rows.
        QCOMPARE(std::get<ListBloc::Loaded>(bloc.state()).groups.constData(), first.constData());
    }

    void shareUnchangedPairsTheDays_data() {
        QTest::addColumn<int>("lastDays");
        QTest::addColumn<int>("freshDays");
        QTest::addColumn<int>("changedDay");
        QTest::addColumn<QList<bool>>("shared");
        // manyDays counts back from one day, so a shorter list is the newer days of a longer one.
        QTest::newRow("nothing changed") << 3 << 3 << -1 << QList<bool>{true, true, true};
        QTest::newRow("one day changed") << 3 << 3 << 1 << QList<bool>{true, false, true};
        QTest::newRow("an older day more") << 2 << 3 << -1 << QList<bool>{true, true, false};
        QTest::newRow("an older day gone") << 3 << 2 << -1 << QList<bool>{true, true};
        QTest::newRow("no list before") << 0 << 2 << -1 << QList<bool>{false, false};
    }
    // manyDays gives equal days in separate storage, so any sharing found in the result was made
    // by shareUnchanged. A changedDay of -1 stands for no change.
    void shareUnchangedPairsTheDays() {
        QFETCH(int, lastDays);
        QFETCH(int, freshDays);
        QFETCH(int, changedDay);
        QFETCH(QList<bool>, shared);
        const QList<GroupedContent> last = manyDays(lastDays, 2);
        QList<GroupedContent> fresh = manyDays(freshDays, 2);
        // manyDays gives statuses "0" to "5" only, so "7" is a change whichever visit it falls on.
        if (changedDay >= 0)
            fresh[changedDay].items[1].status = QStringLiteral("7");
        const QList<GroupedContent> out = ListBloc::shareUnchanged(fresh, last);
        // The result must read exactly as the fresh list. Sharing replaces the storage of a day
        // and may not change its content or order.
        QCOMPARE(out, fresh);
        QList<bool> got;
        for (const GroupedContent &group : out) {
            bool same = false;
            for (const GroupedContent &before : last)
                same = same || group.items.constData() == before.items.constData();
            got << same;
        }
        QCOMPARE(got, shared);
    }

    void aStaleReplyDoesNotReplaceANewerList() {
        // The poll under the old filter answers last; the newer filter's list stays.
        rowsFor = [](const Json &body) {
            if (filterKeyOf(body) == QLatin1String("all"))
                return QList<Row>{Row{QStringLiteral("1"), QStringLiteral("Old Filter")}};
            return QList<Row>{Row{QStringLiteral("2"), QStringLiteral("New Filter")}};
        };
        ListBloc bloc(registeredApi(), registeredSession());
        // Replaces the handler from init(), so that the delay can depend on the filter: the
        // request under "all" answers after 150 ms and the newer one at once. The next init() sets
        // the usual handler again.
        fx->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            const QByteArray action = actionOf(request);
            if (action == "get_dropdown_counts_2")
                return ScriptedReply::json(countsReply);
            const Json body = bodyOf(request);
            const bool old = filterKeyOf(body) == QLatin1String("all");
            return ScriptedReply::json(listReply(rowsFor(body))).delayed(old ? 150ms : 0ms);
        });
        bloc.add(ListBloc::CheckList{{}, VisitFilter::All, std::nullopt});
        // The older request must have arrived before the filter changes; otherwise it could not be
        // the late one.
        QTRY_COMPARE(fx->api.requests().size(), 1);
        bloc.add(ListBloc::FecthList{VisitFilter::Read, std::nullopt});
        QTRY_VERIFY(bloc.stateIs<ListBloc::Loaded>());
        // The older filter's late answer lands too.
        QTRY_VERIFY(test_support::repliesSettled(fx->dio().dio()));
        const auto &loaded = std::get<ListBloc::Loaded>(bloc.state());
        QCOMPARE(loaded.groups.size(), 1);
        QCOMPARE(loaded.groups.first().items.first().bookingappointment_id, QStringLiteral("2"));
    }

    // Two visits have a day that can be read, one has none, and one has it in the wrong form,
    // 2024-03-05 in place of 03/05/2024. The last two belong to no group, and rowCount does not
    // count them either.
    void rowsWithoutADayAreLeftOut() {
        AppointmentDetails good;
        // emplace: g++ 12 at -O2 takes an assignment into an empty optional<QString> for a read of
        // uninitialised memory.
        good.appDate.emplace(QStringLiteral("03/05/2024"));
        AppointmentDetails missing;
        AppointmentDetails unreadable;
        unreadable.appDate = QStringLiteral("2024-03-05");
        const QList<GroupedContent> groups = ListBloc::group({good, missing, unreadable, good});
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().items.size(), 2);
        QCOMPARE(ListBloc::rowCount(groups), 2);
    }

    // Three days, of which the middle one holds just a visit without a name. It never matches, so
    // its day is dropped, while the other two keep their order and their Ann. An empty search text
    // returns all three days.
    void filterByStringKeepsDaysInOrder() {
        AppointmentDetails ann;
        ann.patient_name.emplace(QStringLiteral("Ann Able"));
        AppointmentDetails bob;
        bob.patient_name = QStringLiteral("Bob");
        AppointmentDetails nameless;
        const QDateTime d1 = QDate(2024, 3, 5).startOfDay();
        const QDateTime d2 = QDate(2024, 3, 4).startOfDay();
        const QDateTime d3 = QDate(2024, 3, 3).startOfDay();
        const QList<GroupedContent> groups{{d1, {ann, bob}}, {d2, {nameless}}, {d3, {bob, ann}}};
        const QList<GroupedContent> kept =
            pc_existing_list_part::filterByString(groups, QStringLiteral("aN"));
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept[0].date, d1);
        QCOMPARE(kept[0].items, QList<AppointmentDetails>{ann});
        QCOMPARE(kept[1].date, d3);
        QCOMPARE(pc_existing_list_part::filterByString(groups, QString()).size(), 3);
    }
};

// QTEST_MAIN sets up a QApplication, which the widgets here need. Q_OBJECT stands in a source file
// and not in a header, so the matching .moc file has to be included after the class.
QTEST_MAIN(TestVisitList)
#include "tst_visit_list.moc"
