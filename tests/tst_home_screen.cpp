/*
 * Drives the home screen through a real window and checks which panel, visit state and dialog
 * result from clicks, keys and bloc events. The visit list, the visit panel and the chat panel are
 * replaced by small widgets whose factories record what the page asked for, so a test can check
 * both the blocs' state and the request that reached a panel. Services are registered once for the
 * whole run, while the window, the page and the records are made anew for each test. Input is sent
 * synchronously; queued rebuilds then need settle(), and timed changes such as the loader's end
 * need a QTRY macro. Accessors fetch widgets from the current page on each call, because a rebuild
 * may replace them.
 */
#include "base/common/delays.h"
#include "services/common/file_picker_services.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "state/support/chat_open_bloc.h"
#include "state/visits/between_list_and_record_bloc.h"
#include "state/visits/home_screen_pc_bloc.h"
#include "support/home_stand_ins.h"
#include "support/markup_text.h"
#include "support/registered_services.h"
#include "views/common/widgets.h"
#include "views/shell/app_routes.h"
#include "views/shell/navigator.h"
#include "views/shell/pending_screen.h"
#include "views/visits/about_screen.h"
#include "views/visits/appointment_creation_screen.h"
#include "views/visits/home_helpers.h"
#include "views/visits/home_screen_pc.h"
#include "views/visits/home_wiring.h"
#include "views/visits/pc_start_visit_part.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Hands out the one session object held by the locator, so it works only after initTestCase() has
// registered it. The object outlives a single test, and whatever a test writes here stays until
// init() clears it or another test overwrites it.
LocalDatas &session() {
    return get_it_bindings::getIt().get<LocalDatas>();
}

// deleteLater() only queues a deletion. Asking for this event type by name, with no receiver
// given, carries out the queued deletions now, so a QPointer checked afterwards tells whether its
// object was really given up.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Lets queued rebuilds run.
void settle() {
    // Work done in one pass can queue more, so a few passes are made. None of them waits: a timer
    // that is not yet due stays pending, which is why tests poll with QTRY macros for the loader's
    // end.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Runs timings at a readable scale for one test, then back to the suite's.
struct DelayScale {
    // The initialiser runs before the constructor's body, so this holds the scale in force before
    // the change. The destructor puts it back even when a failed check or a QSKIP leaves the test
    // early.
    double previous = delays::scale();
    explicit DelayScale(double factor) { delays::setScale(factor); }
    ~DelayScale() { delays::setScale(previous); }
};

// Stands in for the list's holder: keeps what it was created with.
class FakeListBloc : public QObject {
public:
    // In the initialiser list the outer names are the members and the inner ones the parameters,
    // although they are spelled alike.
    FakeListBloc(VisitFilter category, QDateTime now) : category(category), now(std::move(now)) {}
    VisitFilter category;
    QDateTime now;
};

// Stands in for the visit list: one card button, counting the times it is worked.
class FakeList : public QWidget {
public:
    // The provider is asked for the list holder while the widget is being built, so sawListBloc
    // tells whether the holder could already be found at that moment. A holder made after the list
    // would leave it false.
    FakeList(QWidget *parent, double width) : QWidget(parent), width(width) {
        setObjectName(QStringLiteral("fakeList"));
        sawListBloc = BlocProvider::find<FakeListBloc>(this) != nullptr;
        auto *layout = new QVBoxLayout(this);
        card = new QPushButton(QStringLiteral("card"), this);
        // Strong focus lets the card take the keyboard by Tab as well as by click, which the focus
        // tests rely on.
        card->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(card);
        connect(card, &QPushButton::clicked, this, [this] { ++presses; });
    }
    double width;
    bool sawListBloc = false;
    QPushButton *card;
    // Counts clicked signals, so a mouse click and a key press that works the button both add one.
    // A blocked input leaves it unchanged.
    int presses = 0;
};

// Builds one list row whose ids all come from the same suffix: "7" gives audio id "a7", patient id
// "p7" and booking id "b7". The distinct letters show up a mix-up between the ids when a test
// compares them.
AppointmentDetails row(const QString &kind, const QString &status, const QString &id,
                       std::optional<QString> name = QStringLiteral("ann lee")) {
    AppointmentDetails r;
    r.audioType = kind;
    r.status = status;
    r.audio_status = QStringLiteral("2");
    r.audioId = QStringLiteral("a") + id;
    r.patient_id = QStringLiteral("p") + id;
    r.bookingappointment_id = QStringLiteral("b") + id;
    r.patient_name = std::move(name);
    return r;
}
// Selecting a "record" row with status "1" is expected to open the note panel.
AppointmentDetails completedRow(const QString &id) {
    return row(QStringLiteral("record"), QStringLiteral("1"), id);
}
// Differs from completedRow() in the status alone. Selecting it is expected to continue the visit
// at once, provided the row still has its audio id.
AppointmentDetails pausedRow(const QString &id) {
    return row(QStringLiteral("record"), QStringLiteral("2"), id);
}
// A visit booked but not recorded yet.
AppointmentDetails freshRow(const QString &id, std::optional<QString> name = QStringLiteral("ann lee")) {
    // The name is passed through as an optional, so a test can ask for a row with no name by
    // giving an empty one, while leaving the argument out gives "ann lee".
    return row(QString(), QStringLiteral("0"), id, std::move(name));
}

// An unset consent and the text "no" are different inputs here: the first leaves the profile field
// empty, the second fills it. The question's text is filled in either way, so whether the dialog
// opens does not hinge on missing content.
UserInfo profileWithConsent(std::optional<QString> consent, bool aiOnly = true) {
    UserInfo info;
    info.isenable_patconsent = std::move(consent);
    info.patconsent_content = "Do you agree to be recorded?";
    info.isAiOnlyPlan = aiOnly;
    return info;
}

} // namespace

// The factories made in init() and the file picker capture this object, so it has to outlive the
// route builder and the locator's contents; cleanupTestCase() drops both before the object goes.
class TestHomeScreen : public QObject {
    Q_OBJECT
    std::unique_ptr<MainWindow> window;
    // Holds the files that tests offer to the picker. The folder and its content are removed when
    // the test object is destroyed.
    QTemporaryDir dir;
    // What the file picker returns, read at the moment of the pick, so a test can set it just
    // before tapping the upload tile. An empty list stands for a cancelled pick.
    QStringList pickAnswer;
    // Gets one entry for each visit panel the page builds. Its size therefore also shows whether a
    // visit was started or built a second time.
    QList<HomeFactories::VisitPanelRequest> visitRequests;
    // What the page's chat factory makes; none leaves the slot empty.
    HomeFactories::WidgetFactory chatPanel;
    // Plain pointers, owned by the page's widget tree and not cleared when a list is destroyed.
    // Use list() for the list now on the page, and this record for how many were made.
    QList<FakeList *> lists;
    // Guarded pointers: an entry turns null once its holder is deleted, so a test can tell a
    // holder that is still alive from one that was replaced.
    QList<QPointer<FakeListBloc>> listBlocs;

    Navigator *nav() const { return window->navigator(); }
    // The page sits at the bottom of the route stack, so it is found even with a dialog or another
    // page above it. The accessors that follow go through this result without a null check; init()
    // verifies it before a test begins.
    HomeScreenPc *home() const { return qobject_cast<HomeScreenPc *>(nav()->routeWidget(0)); }
    HomeColumns *columns() const { return home()->columns(); }
    HomeScreenPcBloc *homeBloc() const { return home()->homeBloc(); }
    PCStartVisitBloc *startBloc() const { return columns()->startVisitBloc(); }
    BetweenListAndRecordBloc *selection() const { return columns()->selectionBloc(); }
    PcStartVisitPart *part() const { return columns()->startVisitPart(); }
    // The cast holds because init() installs a list factory that returns a FakeList. The class has
    // no Q_OBJECT macro, so qobject_cast is not available for it.
    FakeList *list() const { return static_cast<FakeList *>(columns()->listColumn()->list()); }

    // Searches the current start panel by the tileKind property. The result should not be kept
    // across a change of mode, since the tiles may have been rebuilt; null means that no such tile
    // is there now.
    QWidget *tile(const QString &kind) const {
        for (QWidget *w : part()->findChildren<QWidget *>()) {
            if (w->property("tileKind").toString() == kind)
                return w;
        }
        return nullptr;
    }
    // Clicks without settling, so the caller can check the state that the click itself brought
    // about, such as the loader or an open dialog. A missing tile fails the test but returns from
    // this helper alone; the caller's next lines still run.
    void tap(const QString &kind) {
        QWidget *card = tile(kind);
        QVERIFY2(card, qPrintable(kind));
        QTest::mouseClick(card, Qt::LeftButton);
    }
    // Depth 1 is the page by itself. With more on the stack, the topmost entry must also be an
    // overlay to count as a dialog.
    bool dialogOpen() const { return nav()->depth() > 1 && nav()->isOverlay(nav()->depth() - 1); }
    // Returns null both when no dialog is open and when the open one has no such child, so one
    // check covers both. Only descendants of the top widget are searched, not the top widget
    // itself.
    template <typename T = QWidget> T *inDialog(const QString &name) const {
        return dialogOpen() ? nav()->topWidget()->findChild<T *>(name) : nullptr;
    }
    // Feeds the selection bloc directly, without going through a card, and lets the rebuilds run.
    // An empty optional clears the selection. A test that needs the rebuild still queued adds the
    // event itself instead.
    void select(const std::optional<AppointmentDetails> &r) {
        selection()->add(BetweenListAndRecordEvent{r});
        settle();
    }

private Q_SLOTS:
    // Runs once, before the first init(). The services must be in the locator before a page is
    // built, and they stay there for the whole run.
    void initTestCase() {
        QVERIFY(dir.isValid());
        auto &locator = get_it_bindings::getIt();
        locator.registerSingleton(new LocalDatas);
        // The appointment form is handed the server client; nothing here reaches the server.
        test_support::registerApiClient();
        // The picker ignores both of its arguments and reads pickAnswer when called, so one
        // registration serves all the tests with differing answers.
        locator.registerSingleton(new FilePickerServices(
            [this](const QString &, const QString &) -> QStringList { return pickAnswer; }));
    }
    // The route builder holds lambdas that capture this object, so it is replaced by an empty one
    // here. By now cleanup() has destroyed the last window, so no page is left using the services
    // being dropped.
    void cleanupTestCase() {
        Navigator::setRouteBuilder({});
        get_it_bindings::getIt().reset();
    }

    // Gives each test a new window and page. The records are emptied first because building the
    // page already adds to them: the checks on the first display count the one list and the one
    // list holder made here.
    void init() {
        visitRequests.clear();
        chatPanel = nullptr;
        lists.clear();
        listBlocs.clear();
        pickAnswer.clear();
        // The session object is shared by the whole run. Without this, a profile set by one test
        // would decide in the next whether consent is asked or the chat button shown.
        session().userInfo.reset();
        HomeFactories parts = test_support::homeStandIns();
        // The appointment form is the one part taken from the application's own wiring, so the
        // appointment tab can be checked for a real AppointmentCreationScreen inside it.
        parts.appointmentForm = home_wiring::factories().appointmentForm;
        parts.listBloc = [this](VisitFilter category, const QDateTime &now) -> QObject * {
            auto *bloc = new FakeListBloc(category, now);
            listBlocs.append(bloc);
            return bloc;
        };
        parts.listColumn = [this](QWidget *parent, double width) -> QWidget * {
            auto *fake = new FakeList(parent, width);
            lists.append(fake);
            return fake;
        };
        // Keeps a copy of the request and returns a plain label. Nothing records or plays sound,
        // and the object name lets a test find the panel to give it the focus.
        parts.visitPanel = [this](QWidget *parent,
                                  const HomeFactories::VisitPanelRequest &request) -> QWidget * {
            visitRequests.append(request);
            auto *panel = new QLabel(QStringLiteral("visit"), parent);
            panel->setObjectName(QStringLiteral("visitPanel"));
            return panel;
        };
        // Looks at chatPanel at the moment of the call, not when the page is built. A test can
        // thus begin with an empty slot and supply a panel later on the same page.
        parts.chatPanel = [this](QWidget *parent, double width) -> QWidget * {
            return chatPanel ? chatPanel(parent, width) : nullptr;
        };
        // The builder has to be in place before the push below, which uses it to make the page.
        // The factories are moved into it, so parts is not to be used after this line.
        Navigator::setRouteBuilder(AppRoutes::withHome(std::move(parts)));
        window = std::make_unique<MainWindow>();
        // The window is really shown, because later checks on visibility, geometry and keyboard
        // focus have no meaning for a hidden one.
        window->show();
        nav()->push(QStringLiteral("/home"));
        settle();
        QVERIFY(home());
    }
    // Destroys the window and then carries out the deletions this queued, so that no object of
    // this test is still waiting to be deleted when the next one builds its page.
    void cleanup() {
        window.reset();
        flushDeletes();
    }

    void firstDisplayShowsTheTilesAndStartsTheList() {
        QVERIFY(session().homeOpened);
        // The page's holder is the route's one.
        QCOMPARE(homeBloc(), BlocProvider::of<HomeScreenPcBloc>(home()));
        QCOMPARE(homeBloc()->tab(), 0);
        QVERIFY(!selection()->selection());
        QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitInitial>());
        QCOMPARE(columns()->panel(), HomeColumns::Panel::StartVisit);
        QCOMPARE(part()->mode(), PcStartVisitPart::Mode::Tiles);
        for (const char *kind : {"record", "dictate", "upload"})
            QVERIFY2(tile(QString::fromLatin1(kind)), kind);
        QVERIFY(!part()->findChild<QWidget *>(QStringLiteral("patientNameCard")));
        QVERIFY(!columns()->listColumn()->isCovered());
        QVERIFY(!columns()->chatBloc()->isOpen());

        // One list holder for the page, made before the list for "All" and now.
        QCOMPARE(listBlocs.size(), 1);
        QCOMPARE(listBlocs[0]->category, VisitFilter::All);
        // The holder's time was taken a little earlier than this line runs, so a difference of up
        // to a minute either way is accepted.
        QVERIFY(qAbs(listBlocs[0]->now.secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(lists.size(), 1);
        QVERIFY(lists[0]->sawListBloc);
        QCOMPARE(lists[0]->width, double(home_screen::listColumnWidth(window->width())));

        // Rebuilds keep every holder and the list.
        auto *start = startBloc();
        // Sends the tab that is already current and then a new selection, to have the page rebuild
        // in two ways. Holders recreated during a rebuild would lose their state, hence the
        // comparison of pointers and counts.
        homeBloc()->add(HomeScreenPcBloc::ChangeTab{0});
        select(freshRow(QStringLiteral("1")));
        QCOMPARE(startBloc(), start);
        QCOMPARE(lists.size(), 1);
        QCOMPARE(listBlocs.size(), 1);
        QVERIFY(listBlocs[0]);
    }

    void completedSelectionShowsItsNoteView() {
        // The row with suffix "1" has audio id "a1" and patient id "p1"; the view's key joins them
        // to "a1_p1". The key decides whether a view is kept or replaced.
        select(completedRow(QStringLiteral("1")));
        QCOMPARE(columns()->panel(), HomeColumns::Panel::Note);
        QPointer<QWidget> first = columns()->panelView();
        QCOMPARE(first->objectName(), QStringLiteral("noteViewStandIn"));
        QCOMPARE(first->property("noteKey").toString(), QStringLiteral("a1_p1"));

        // The same visit again keeps its view; another completed visit gets a fresh one.
        select(completedRow(QStringLiteral("1")));
        QCOMPARE(columns()->panelView(), first.data());
        select(completedRow(QStringLiteral("2")));
        // The guarded pointer turning null shows that the first view was destroyed, not merely
        // hidden behind the second.
        QVERIFY(!first);
        QCOMPARE(columns()->panelView()->property("noteKey").toString(), QStringLiteral("a2_p2"));

        // A completed selection wins over the appointment tab.
        homeBloc()->add(HomeScreenPcBloc::ChangeTab{1});
        settle();
        QCOMPARE(columns()->panel(), HomeColumns::Panel::Note);
    }

    void pausedSelectionCapturesAtOnce_data() {
        QTest::addColumn<bool>("consentOn");
        QTest::newRow("consent on") << true;
        QTest::newRow("consent off") << false;
    }
    // Continuing a paused visit must skip the consent question whatever the profile says, so both
    // settings run through the same checks.
    void pausedSelectionCapturesAtOnce() {
        QFETCH(bool, consentOn);
        session().userInfo = profileWithConsent(consentOn ? "yes" : "no");
        const AppointmentDetails paused = pausedRow(QStringLiteral("7"));
        select(paused);
        QVERIFY(!dialogOpen());
        // The loader may or may not have ended while select() settled, so either state is accepted
        // here. The poll below then waits for the visit panel.
        QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitLoading>() ||
                startBloc()->stateIs<PCStartVisitBloc::ShowRecorder>());
        QVERIFY(homeBloc()->stateIs<HomeScreenPcBloc::ShowStaticTab>());
        QTRY_VERIFY(part() && part()->mode() == PcStartVisitPart::Mode::Visit);
        QVERIFY(!dialogOpen());
        const auto *recorder = std::get_if<PCStartVisitBloc::ShowRecorder>(&startBloc()->state());
        QVERIFY(recorder);
        QVERIFY(!recorder->isDictate);
        // The fields are patient id, booking id and audio id, in that order: "p7", "b7", "a7" for
        // this row. The same values must arrive in the bloc's state and in the request given to
        // the panel.
        const PausedData expected{QStringLiteral("p7"), QStringLiteral("b7"), QStringLiteral("a7")};
        QCOMPARE(recorder->pausedData, std::optional<PausedData>(expected));
        QCOMPARE(visitRequests.size(), 1);
        QCOMPARE(visitRequests[0].pausedData, std::optional<PausedData>(expected));
        QCOMPARE(visitRequests[0].details, std::optional<AppointmentDetails>(paused));
        QCOMPARE(visitRequests[0].isDictate, std::optional<bool>(false));
        settle();
        QVERIFY(columns()->listColumn()->isCovered());
    }

    // The audio id is needed to continue a recording. A paused row without one is treated like a
    // visit not yet recorded: the tiles' state stays and the patient card appears.
    void pausedRowWithoutAudioIdIsNotContinued() {
        AppointmentDetails paused = pausedRow(QStringLiteral("3"));
        paused.audioId.reset();
        select(paused);
        QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitInitial>());
        QVERIFY(part()->findChild<QWidget *>(QStringLiteral("patientNameCard")));
    }

    void appointmentTabIsCoveredAndNoStayKeepsIt() {
        // The focus starts inside the list, so the cover arrives while the list still holds the
        // keyboard.
        list()->card->setFocus();
        homeBloc()->add(HomeScreenPcBloc::ChangeTab{1});
        settle();
        QCOMPARE(columns()->panel(), HomeColumns::Panel::Appointment);
        QPointer<QWidget> form = columns()->panelView();
        QVERIFY(form && form->findChild<AppointmentCreationScreen *>());
        // Marks this very form object. If the form were rebuilt, the new one would lack the mark
        // and the guarded pointer would no longer match, so both show that typed data survives.
        form->setProperty("entry", QStringLiteral("typed"));
        QVERIFY(columns()->listColumn()->isCovered());
        QWidget *cover = columns()->listColumn()->cover();
        QVERIFY(cover->isVisible());
        QCOMPARE(cover->geometry(), columns()->listColumn()->rect());

        // Neither the keyboard nor the pointer reaches the list.
        QTest::keyClick(list()->card, Qt::Key_Space);
        QCOMPARE(list()->presses, 0);
        // The card's centre is turned into window coordinates, and the click goes to whichever
        // widget lies on top there, as a real pointer would. With the cover in place the card gets
        // no press and the question about going back opens instead.
        const QPoint onCard = list()->card->mapTo(window.get(), list()->card->rect().center());
        QTest::mouseClick(window->childAt(onCard), Qt::LeftButton, {},
                          window->childAt(onCard)->mapFrom(window.get(), onCard));
        QCOMPARE(list()->presses, 0);
        QVERIFY(dialogOpen());
        auto *title = inDialog<QLabel>(QStringLiteral("title"));
        QVERIFY(title);
        QCOMPARE(title->text(),
                 QStringLiteral("Are you sure you want to go back?\n Any unsaved data may be lost"));
        auto *ok = inDialog<QPushButton>(QStringLiteral("okButton"));
        auto *stay = inDialog<QPushButton>(QStringLiteral("cancelButton"));
        QCOMPARE(ok->text(), QStringLiteral("Yes, go back"));
        QCOMPARE(stay->text(), QStringLiteral("No, stay"));
        // Swapped order: the confirming button stands on the right.
        QVERIFY(ok->mapToGlobal(QPoint(0, 0)).x() > stay->mapToGlobal(QPoint(0, 0)).x());

        QTest::mouseClick(stay, Qt::LeftButton);
        settle();
        // A form that had been given up but was still waiting for deletion would pass the checks
        // below. Carrying out the deletions first makes the guarded pointer reliable.
        flushDeletes();
        QVERIFY(!dialogOpen());
        QCOMPARE(homeBloc()->tab(), 1);
        QCOMPARE(columns()->panelView(), form.data());
        QCOMPARE(form->property("entry").toString(), QStringLiteral("typed"));
        QVERIFY(columns()->listColumn()->isCovered());

        // A tap outside the dialog changes nothing either.
        QTest::mouseClick(cover, Qt::LeftButton);
        QVERIFY(dialogOpen());
        // The dialog's parent is the barrier that fills the space around it. The point (2, 2) lies
        // in the barrier's corner, away from the dialog.
        QWidget *barrier = nav()->topWidget()->parentWidget();
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(2, 2));
        settle();
        QVERIFY(!dialogOpen());
        QCOMPARE(columns()->panelView(), form.data());
    }

    // The keys never stop under the veil: Tab or Shift+Tab arriving in the covered list goes on
    // past it; any other arrival rests on the cover.
    void focusPassesOverTheCoveredList_data() {
        QTest::addColumn<int>("reason");
        QTest::newRow("Tab") << int(Qt::TabFocusReason);
        QTest::newRow("Shift+Tab") << int(Qt::BacktabFocusReason);
        QTest::newRow("given back by a closed dialog") << int(Qt::OtherFocusReason);
    }
    void focusPassesOverTheCoveredList() {
        QFETCH(int, reason);
        // QApplication::focusWidget() reports a widget only while one of the application's windows
        // is active, so the focus checks must wait for that.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        homeBloc()->add(HomeScreenPcBloc::ChangeTab{1});
        settle();
        QVERIFY(columns()->listColumn()->isCovered());
        list()->card->setFocus(Qt::FocusReason(reason));
        QWidget *cover = columns()->listColumn()->cover();
        // True once the focus rests on some widget that is neither the cover nor inside the list.
        // Having no focus at all counts as false, so losing the keyboard altogether does not pass.
        const auto away = [this, cover] {
            QWidget *focus = QApplication::focusWidget();
            return focus && focus != cover && !list()->isAncestorOf(focus);
        };
        // With this reason the cover has to take the focus first; with the two Tab reasons the
        // focus goes past it without a further key.
        if (reason == Qt::OtherFocusReason) {
            QTRY_COMPARE(QApplication::focusWidget(), cover);
            // Tab from the cover goes on as well.
            QTest::keyClick(cover, Qt::Key_Tab);
        }
        QTRY_VERIFY(away());
        // The widget reached must itself be a Tab stop, or the keyboard user could not have got
        // there by the same key.
        QVERIFY(QApplication::focusWidget()->focusPolicy() & Qt::TabFocus);
    }

    void yesGoBackSendsTheThreeEventsInOrder_data() {
        QTest::addColumn<bool>("recording");
        QTest::newRow("appointment form") << false;
        QTest::newRow("recording") << true;
    }
    // Both ways of covering the list are tried, since the same question and the same three events
    // must undo either one.
    void yesGoBackSendsTheThreeEventsInOrder() {
        QFETCH(bool, recording);
        select(freshRow(QStringLiteral("4")));
        if (recording) {
            // init() left the session without a profile, so no consent dialog comes between the
            // tap and the loader.
            tap(QStringLiteral("record"));
            QTRY_VERIFY(startBloc()->stateIs<PCStartVisitBloc::ShowRecorder>());
        } else {
            homeBloc()->add(HomeScreenPcBloc::ChangeTab{1});
        }
        settle();
        QVERIFY(columns()->listColumn()->isCovered());

        // Each handler writes down the state it finds when its bloc reports a change. The
        // comparison below is with the exact list, so an extra change, a missing one or another
        // order fails.
        QStringList order;
        connect(homeBloc(), &BlocBase::stateChanged, this,
                [&order, this] { order << QStringLiteral("tab %1").arg(homeBloc()->tab()); });
        connect(startBloc(), &BlocBase::stateChanged, this, [&order, this] {
            order << (startBloc()->stateIs<PCStartVisitBloc::StartVisitInitial>() ? "tiles" : "other");
        });
        connect(selection(), &BlocBase::stateChanged, this,
                [&order, this] { order << (selection()->selection() ? "selected" : "no selection"); });
        QTest::mouseClick(columns()->listColumn()->cover(), Qt::LeftButton);
        QVERIFY(dialogOpen());
        QTest::mouseClick(inDialog<QPushButton>(QStringLiteral("okButton")), Qt::LeftButton);
        // The dialog closes before the events go out.
        QVERIFY(!dialogOpen());
        QCOMPARE(order, (QStringList{"tab 0", "tiles", "no selection"}));
        // The handlers refer to the local list, while the blocs and this object live on after the
        // function returns. They are disconnected before more events run, so nothing writes to a
        // list that is gone.
        disconnect(homeBloc(), nullptr, this, nullptr);
        disconnect(startBloc(), nullptr, this, nullptr);
        disconnect(selection(), nullptr, this, nullptr);
        settle();
        QCOMPARE(columns()->panel(), HomeColumns::Panel::StartVisit);
        QCOMPARE(part()->mode(), PcStartVisitPart::Mode::Tiles);
        QVERIFY(!part()->findChild<QWidget *>(QStringLiteral("patientNameCard")));
        QVERIFY(!columns()->listColumn()->isCovered());
    }

    // The close of a paused visit must not restart it: the rebuild waits for all three events.
    void closingAContinuedVisitReturnsToTheTiles() {
        select(pausedRow(QStringLiteral("5")));
        QTRY_VERIFY(startBloc()->stateIs<PCStartVisitBloc::ShowRecorder>());
        settle();
        home_screen::closeRunningVisit(part());
        QTRY_VERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitInitial>());
        QTest::qWait(20); // nothing still under way starts it again
        QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitInitial>());
        QCOMPARE(part()->mode(), PcStartVisitPart::Mode::Tiles);
        // The one request is from the first start. A restart after the close would have built a
        // second panel and made this 2.
        QCOMPARE(visitRequests.size(), 1);
    }

    // Starts from a running dictation, so the form can be reached only by ending the visit.
    // Finding tab 1 together with no selection shows that the switch to the form was not undone by
    // the close.
    void openAppointmentFormClosesTheVisitFirst() {
        select(freshRow(QStringLiteral("6")));
        tap(QStringLiteral("dictate"));
        QTRY_VERIFY(startBloc()->stateIs<PCStartVisitBloc::ShowRecorder>());
        settle();
        home_screen::openAppointmentForm(part());
        settle();
        QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitInitial>());
        QVERIFY(!selection()->selection());
        QCOMPARE(homeBloc()->tab(), 1);
        QCOMPARE(columns()->panel(), HomeColumns::Panel::Appointment);
    }

    void pickedFileVisitGetsNoCover() {
        const QString file = dir.filePath(QStringLiteral("visit.wav"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Four bytes are enough: the file only has to exist under a name ending in .wav, because
        // the panel that would play it is a plain label here.
        out.write("RIFF");
        out.close();
        pickAnswer = {file};
        const AppointmentDetails chosen = freshRow(QStringLiteral("8"));
        select(chosen);
        tap(QStringLiteral("upload"));
        QTRY_VERIFY(startBloc()->stateIs<PCStartVisitBloc::ShowPlayer>());
        settle();
        QVERIFY(!columns()->listColumn()->isCovered());
        QCOMPARE(visitRequests.size(), 1);
        QCOMPARE(visitRequests[0].path, std::optional<QString>(QFileInfo(file).absoluteFilePath()));
        QCOMPARE(visitRequests[0].details, std::optional<AppointmentDetails>(chosen));
        // For a picked file the dictation flag stays unset, whereas a continued capture sends it
        // as false. The check is on the optional being empty, not on its value.
        QVERIFY(!visitRequests[0].isDictate);

        // The cards stay selectable; selecting another visit does not move the running one.
        QTest::mouseClick(list()->card, Qt::LeftButton);
        QCOMPARE(list()->presses, 1);
        // A paused row would normally start its visit at once. While the player is shown it must
        // not, so the player keeps row "8", gains no paused data, and no second panel is
        // requested.
        select(pausedRow(QStringLiteral("9")));
        QVERIFY(startBloc()->stateIs<PCStartVisitBloc::ShowPlayer>());
        const auto &player = std::get<PCStartVisitBloc::ShowPlayer>(startBloc()->state());
        QCOMPARE(player.details, std::optional<AppointmentDetails>(chosen));
        QVERIFY(!player.pausedData);
        QCOMPARE(visitRequests.size(), 1);
        QCOMPARE(part()->mode(), PcStartVisitPart::Mode::Visit);
    }

    void cancelledPickLeavesTheTiles() {
        pickAnswer = {};
        tap(QStringLiteral("upload"));
        settle();
        QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitInitial>());
        // This file is not created anywhere in the suite, and its name does not end like a
        // recording. The test requires that the pick is refused but does not tell which of the two
        // causes it.
        pickAnswer = {dir.filePath(QStringLiteral("notes.txt"))};
        tap(QStringLiteral("upload"));
        settle();
        QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitInitial>());
    }

    void widthsFollowTheWindow_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("1600") << 1600;
        QTest::newRow("2000") << 2000;
    }
    void widthsFollowTheWindow() {
        QFETCH(int, windowWidth);
        // The window opens 1366 wide: 21 % of that is 286.86, rounded to 287 for the list, which
        // leaves 1079 for the panel.
        QCOMPARE(columns()->listWidth(), 287);
        QCOMPARE(columns()->panelWidth(), 1366 - 287);
        window->resize(windowWidth, 900);
        // For 1600 this gives 336 and a panel of 1264; for 2000 it gives 420 and a panel of 1580.
        // The resize may reach the columns later, hence the polling comparison below.
        const int listWidth = qRound(windowWidth * 0.21);
        QTRY_COMPARE(columns()->listWidth(), listWidth);
        QCOMPARE(columns()->panelWidth(), windowWidth - listWidth);
        settle();
        QCOMPARE(columns()->listColumn()->width(), listWidth);
        QCOMPARE(columns()->rightPanel()->width(), windowWidth - listWidth);
        QCOMPARE(part()->panelWidth, double(windowWidth - listWidth));
        // 30 % of the panel, narrowed so that three tiles, their two gaps of 5 % and half a gap on
        // either side fit in it.
        const int panel = windowWidth - listWidth;
        // Two gaps between the tiles and half a gap at either end make three gaps. For the 1264
        // panel a gap is 63, so a tile gets (1264 - 189) / 3 = 358, less than the 379 that 30 %
        // would give. For the 1580 panel it is 447 against 474, so the narrowing decides in both
        // rows.
        const int gap = qRound(panel * 0.05);
        QCOMPARE(tile(QStringLiteral("record"))->width(),
                 std::min(qRound(panel * 0.30), (panel - 3 * gap) / 3));
    }

    // A visit starts from the keyboard: Tab goes from tile to tile, Enter or Space presses the one
    // it is on, and the consent question opens on its consenting answer, which Enter gives.
    void tilesStartAVisitFromTheKeyboard_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("consentOn");
        QTest::addColumn<bool>("dictate");
        QTest::newRow("Capture Conversation by Return, consent asked")
            << "record" << int(Qt::Key_Return) << true << false;
        QTest::newRow("Capture Conversation by Space, no consent")
            << "record" << int(Qt::Key_Space) << false << false;
        QTest::newRow("Dictate Notes by Enter") << "dictate" << int(Qt::Key_Enter) << true << true;
    }
    void tilesStartAVisitFromTheKeyboard() {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(bool, consentOn);
        QFETCH(bool, dictate);
        // The dictation row has consent switched on as well, to show that the setting has no
        // effect there: the dialog steps below are for "record" alone.
        session().userInfo = profileWithConsent(consentOn ? "yes" : "no");
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QWidget *first = tile(QStringLiteral("record"));
        first->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), first);
        // One Tab takes the focus from the first tile to the dictation tile. A row for a tile
        // further on would need more key presses than this.
        if (kind != QLatin1String("record"))
            QTest::keyClick(first, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), tile(kind));
        QTest::keyClick(tile(kind), Qt::Key(key));
        if (consentOn && kind == QLatin1String("record")) {
            QVERIFY(inDialog(QStringLiteral("consentDialog")));
            auto *agree = inDialog<GradientButton>(QStringLiteral("consentButton"));
            QTRY_COMPARE(QApplication::focusWidget(), agree->button());
            QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitInitial>());
            // The key goes to whichever widget holds the focus, which has just been checked to be
            // the consenting button. No settle follows, so the dialog must close and the loader
            // start within the key press itself.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QVERIFY(!dialogOpen());
        }
        QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitLoading>());
        QTRY_VERIFY(startBloc()->stateIs<PCStartVisitBloc::ShowRecorder>());
        QCOMPARE(std::get<PCStartVisitBloc::ShowRecorder>(startBloc()->state()).isDictate, dictate);
    }

    // The visit's panel goes with the keyboard's place in it: the keys go back to the tile that began
    // the visit, unless they went on somewhere else meanwhile.
    void theKeysGoBackToTheTileThatBeganTheVisit_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("focusElsewhere");
        QTest::newRow("Capture Conversation") << "record" << false;
        QTest::newRow("Dictate Notes") << "dictate" << false;
        QTest::newRow("Upload") << "upload" << false;
        QTest::newRow("the keys on a field outside") << "record" << true;
    }
    void theKeysGoBackToTheTileThatBeganTheVisit() {
        QFETCH(QString, kind);
        QFETCH(bool, focusElsewhere);
        // With consent off, the tap on the capture tile leads to the visit without a dialog that
        // would move the focus about.
        session().userInfo = profileWithConsent("no");
        if (kind == QLatin1String("upload")) {
            const QString file = dir.filePath(QStringLiteral("keys.wav"));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("RIFF");
            out.close();
            pickAnswer = {file};
        }
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        tap(kind);
        QTRY_COMPARE(part()->mode(), PcStartVisitPart::Mode::Visit);
        QWidget *panel = part()->findChild<QWidget *>(QStringLiteral("visitPanel"));
        QVERIFY(panel);
        QPointer<QLineEdit> outside;
        if (focusElsewhere) {
            // The field is a child of the page and not of the start panel, so it stays in place
            // when the visit's panel is taken away.
            outside = new QLineEdit(home());
            outside->show();
            outside->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(outside));
        } else {
            // A label does not accept the focus by default, so the policy is changed to let it
            // stand for a visit panel that holds the keyboard.
            panel->setFocusPolicy(Qt::StrongFocus);
            panel->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), panel);
        }
        home_screen::closeRunningVisit(part());
        QTRY_COMPARE(part()->mode(), PcStartVisitPart::Mode::Tiles);
        settle();
        // The tile is looked up only after the close, since a pointer taken before the visit could
        // belong to a tile that no longer exists.
        QWidget *expected = focusElsewhere ? static_cast<QWidget *>(outside) : tile(kind);
        QVERIFY(expected);
        QTRY_COMPARE(QApplication::focusWidget(), expected);
        // In the rows without the outside field this pointer is null, and deleting null does
        // nothing.
        delete outside;
    }

    // The word "yes" counts in any mix of capitals shown here, while "No" and an empty text do not
    // ask. In the last row the consent column is ignored, because no profile is set at all.
    void consentDialogOnlyWhenEnabled_data() {
        QTest::addColumn<bool>("hasProfile");
        QTest::addColumn<QString>("consent");
        QTest::addColumn<bool>("asks");
        QTest::newRow("yes") << true << "yes" << true;
        QTest::newRow("YES") << true << "YES" << true;
        QTest::newRow("Yes") << true << "Yes" << true;
        QTest::newRow("No") << true << "No" << false;
        QTest::newRow("empty") << true << "" << false;
        QTest::newRow("no profile") << false << "yes" << false;
    }
    void consentDialogOnlyWhenEnabled() {
        QFETCH(bool, hasProfile);
        QFETCH(QString, consent);
        QFETCH(bool, asks);
        if (hasProfile)
            session().userInfo = profileWithConsent(consent);
        tap(QStringLiteral("record"));
        // Without a question the loader starts from the tap itself, and the dialog steps below
        // would have nothing to work on, so the row ends here.
        if (!asks) {
            QVERIFY(!dialogOpen());
            QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitLoading>());
            return;
        }
        QVERIFY(inDialog(QStringLiteral("consentDialog")));
        QCOMPARE(inDialog<QLabel>(QStringLiteral("title"))->text(), QStringLiteral("Patient Consent"));
        QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitInitial>());

        // Opting out, by the button or by a tap outside, starts nothing.
        QTest::mouseClick(inDialog<QPushButton>(QStringLiteral("optOutButton")), Qt::LeftButton);
        settle();
        QVERIFY(!dialogOpen());
        tap(QStringLiteral("record"));
        QVERIFY(dialogOpen());
        QTest::mouseClick(nav()->topWidget()->parentWidget(), Qt::LeftButton, {}, QPoint(2, 2));
        settle();
        QVERIFY(!dialogOpen());
        QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitInitial>());

        // Dictation never asks.
        tap(QStringLiteral("dictate"));
        QVERIFY(!dialogOpen());
        QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitLoading>());
        QTRY_VERIFY(startBloc()->stateIs<PCStartVisitBloc::ShowRecorder>());
        // The tiles are gone while a visit runs. The dictation is closed first so that the capture
        // tile can be tapped again below.
        home_screen::closeRunningVisit(part());
        settle();

        // Consenting starts the capture.
        tap(QStringLiteral("record"));
        auto *agree = inDialog<GradientButton>(QStringLiteral("consentButton"));
        QVERIFY(agree);
        QTest::mouseClick(agree->button(), Qt::LeftButton);
        QVERIFY(!dialogOpen());
        QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitLoading>());
        QTRY_VERIFY(startBloc()->stateIs<PCStartVisitBloc::ShowRecorder>());
        QVERIFY(!std::get<PCStartVisitBloc::ShowRecorder>(startBloc()->state()).isDictate);
    }

    // The visit's patient is fixed when it starts: a card selected during the loader cannot take it.
    void selectionDuringTheLoaderKeepsTheVisitsIds_data() {
        QTest::addColumn<bool>("continued");
        QTest::newRow("new capture") << false;
        QTest::newRow("continued visit") << true;
    }
    void selectionDuringTheLoaderKeepsTheVisitsIds() {
        QFETCH(bool, continued);
        // A 500 ms loader: long enough that a busy machine still selects during it.
        DelayScale slower(0.5);
        const AppointmentDetails first =
            continued ? pausedRow(QStringLiteral("1")) : freshRow(QStringLiteral("1"));
        select(first);
        if (!continued)
            tap(QStringLiteral("record"));
        settle();
        if (startBloc()->stateIs<PCStartVisitBloc::ShowRecorder>())
            QSKIP("the machine was too busy to get here within the loader's 500 ms");
        QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitLoading>());
        QCOMPARE(part()->mode(), PcStartVisitPart::Mode::Loading);
        // The list is not covered during the loader: another paused card can be selected.
        QVERIFY(!columns()->listColumn()->isCovered());
        select(pausedRow(QStringLiteral("2")));
        // The test is skipped only if the recorder already shows the first row, which means the
        // loader ended before the selection arrived. A recorder showing another row falls through
        // to the check below and fails, so the skip cannot hide a visit that took the wrong
        // patient.
        if (const auto *shown = std::get_if<PCStartVisitBloc::ShowRecorder>(&startBloc()->state());
            shown && shown->details == std::optional<AppointmentDetails>(first))
            QSKIP("the machine was too busy to select within the loader's 500 ms");
        QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitLoading>());
        QTRY_VERIFY_WITH_TIMEOUT(startBloc()->stateIs<PCStartVisitBloc::ShowRecorder>(), 5000);
        settle();
        const auto &recorder = std::get<PCStartVisitBloc::ShowRecorder>(startBloc()->state());
        QCOMPARE(recorder.details, std::optional<AppointmentDetails>(first));
        // A continued visit must keep the ids of row "1", not those of the row "2" selected
        // meanwhile. A new capture has no paused data, although a paused row is selected when its
        // loader ends.
        const std::optional<PausedData> expected =
            continued ? std::optional<PausedData>(
                            PausedData{QStringLiteral("p1"), QStringLiteral("b1"), QStringLiteral("a1")})
                      : std::nullopt;
        QCOMPARE(recorder.pausedData, expected);
        QCOMPARE(visitRequests.size(), 1);
        QCOMPARE(visitRequests[0].details, std::optional<AppointmentDetails>(first));
        QCOMPARE(visitRequests[0].pausedData, expected);
    }

    void patientCardNamesTheSelection_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("shown");
        // Only the first letter is raised: "ann lee" is shown as "Ann lee", not "Ann Lee". A row
        // without a name gives "Unknown".
        QTest::newRow("named") << std::optional<QString>(QStringLiteral("ann lee"))
                               << "Patient Name : Ann lee";
        QTest::newRow("no name") << std::optional<QString>() << "Patient Name : Unknown";
        // The name is the server's text: shown as it stands, loading nothing it names.
        static const test_support::MarkupText markup;
        QTest::newRow("markup") << std::optional<QString>(markup.text())
                                << QStringLiteral("Patient Name : ") + markup.text();
    }
    void patientCardNamesTheSelection() {
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, shown);
        select(freshRow(QStringLiteral("1"), name));
        auto *label = part()->findChild<QLabel *>(QStringLiteral("patientName"));
        QVERIFY(label);
        QCOMPARE(label->text(), shown);
        QVERIFY(test_support::showsPlain(label));
        // The card's close button drops the selection itself, so the bloc must be empty and the
        // card gone afterwards.
        QTest::mouseClick(part()->findChild<QToolButton *>(QStringLiteral("patientCardClose")),
                          Qt::LeftButton);
        settle();
        QVERIFY(!selection()->selection());
        QVERIFY(!part()->findChild<QWidget *>(QStringLiteral("patientNameCard")));
    }

    void helpButtonsOpenTheirHelpPage_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("capture") << "Capture Conversation";
        QTest::newRow("dictate") << "Dictate Notes";
        QTest::newRow("upload") << "Upload";
    }
    void helpButtonsOpenTheirHelpPage() {
        QFETCH(QString, kind);
        QTest::mouseClick(part()->findChild<QPushButton *>(QStringLiteral("helpButton")), Qt::LeftButton);
        QVERIFY(inDialog(QStringLiteral("helpDialog")));
        QCOMPARE(inDialog<QLabel>(QStringLiteral("helpText"))->property("plainText").toString(),
                 PcStartVisitPart::helpText());
        QPushButton *button = nullptr;
        // The buttons are told apart by their helpKind property. The same text is expected as the
        // title of the page that opens, so the data column serves for both.
        for (auto *b : nav()->topWidget()->findChildren<QPushButton *>()) {
            if (b->property("helpKind").toString() == kind)
                button = b;
        }
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // The stack holds just the two pages, so the help dialog was taken off before the help
        // page was put on. The route name is compared exactly as it is spelled here.
        QCOMPARE(nav()->routeNames(), (QStringList{"/home", "/about_screent"}));
        auto *about = dynamic_cast<AboutScreen *>(nav()->topWidget());
        QVERIFY(about);
        QCOMPARE(about->title, kind);
    }

    void chatButtonFollowsThePlan_data() {
        QTest::addColumn<bool>("hasProfile");
        QTest::addColumn<bool>("aiOnly");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no profile") << false << false << false;
        QTest::newRow("AI-only plan") << true << true << false;
        QTest::newRow("scribe plan") << true << false << true;
    }
    void chatButtonFollowsThePlan() {
        QFETCH(bool, hasProfile);
        QFETCH(bool, aiOnly);
        QFETCH(bool, shown);
        // Consent is left unset because this test is about the plan alone: the button shows only
        // with a profile that is not on the AI-only plan.
        if (hasProfile)
            session().userInfo = profileWithConsent(std::nullopt, aiOnly);
        select(freshRow(QStringLiteral("1")));
        QToolButton *chat = part()->chatButton();
        QCOMPARE(chat->isVisible(), shown);
        if (!shown)
            return;
        QTest::mouseClick(chat, Qt::LeftButton);
        QVERIFY(columns()->chatBloc()->isOpen());
        QVERIFY(chat->property("chatOpen").toBool());
        // The chat panel comes later: the slot stays empty.
        QVERIFY(!part()->chatSlot()->isVisible());
        QTest::mouseClick(chat, Qt::LeftButton);
        QVERIFY(!columns()->chatBloc()->isOpen());

        // With a panel to show, the slot holds it while the chat is open.
        chatPanel = [](QWidget *parent, double) -> QWidget * {
            auto *panel = new QLabel(QStringLiteral("chat"), parent);
            panel->setObjectName(QStringLiteral("chatPanel"));
            return panel;
        };
        QTest::mouseClick(chat, Qt::LeftButton);
        QVERIFY(part()->chatSlot()->isVisible());
        QVERIFY(part()->chatSlot()->findChild<QLabel *>(QStringLiteral("chatPanel")));
        const QRect slot = part()->chatSlot()->geometry();
        // QRect::right() is the last column inside the rectangle, so one more is taken off to get
        // the free space: in a part 1000 wide, a right() of 979 leaves 20. The same holds for
        // bottom() and the 46 below.
        QCOMPARE(part()->width() - slot.right() - 1, 20);
        QCOMPARE(part()->height() - slot.bottom() - 1, 46);
    }

    // Rebuilds and the loader's end that arrive after the page is gone do nothing.
    void lateChangesAfterThePageIsGone() {
        // Shortens the loader to about 20 ms, so the 60 ms wait further down lasts well past the
        // moment when it would have ended.
        DelayScale slower(0.02);
        tap(QStringLiteral("dictate"));
        QPointer<PCStartVisitBloc> oldBloc = startBloc();
        // The event is added without settling, so that the rebuild it causes can still be queued
        // when the page is replaced.
        selection()->add(BetweenListAndRecordEvent{completedRow(QStringLiteral("1"))});
        nav()->pushRemoveUntil(QStringLiteral("/home"));
        flushDeletes();
        QVERIFY(!oldBloc);
        QTest::qWait(60);
        QVERIFY(home());
        QVERIFY(startBloc()->stateIs<PCStartVisitBloc::StartVisitInitial>());
        QCOMPARE(part()->mode(), PcStartVisitPart::Mode::Tiles);
        QVERIFY(visitRequests.isEmpty());
        // One list holder for the page that was removed and one for its successor. A late rebuild
        // must not have made a further one.
        QCOMPARE(listBlocs.size(), 2);
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots as
// tests. The moc file is included afterwards because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
