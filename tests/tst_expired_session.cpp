// A session the service ends while something is being written (the visit list's poll refused by
// its message or by 401): the clinician is asked first, as at sign-out, and stays with the text on
// screen or goes to the sign-in. Nothing held: straight to the sign-in. Refusals heard while the
// question is open, or after the clinician stayed, ask nothing more; a save, a sign-in asked for or
// a page left ask again.

#include "services/common/local_datas.h"
#include "services/common/storage_services.h"
#include "services/server/api_services.h"
#include "services/visits/independent_threads.h"
#include "services/visits/recorder_services.h"
#include "state/notes/edit_soap_note_bloc.h"
#include "state/visits/list_bloc.h"
#include "state/visits/pc_appointment_bloc.h"
#include "support/message_recorder.h"
#include "support/service_fixture.h"
#include "support/waits.h"
#include "views/common/widgets.h"
#include "views/notes/addendum_recorder.h"
#include "views/notes/new_expandable_widget.h"
#include "views/notes/rich_text_editor.h"
#include "views/settings/macros_screen.h"
#include "views/shell/custom_app_bar.h"
#include "views/shell/navigator.h"
#include "views/shell/unsaved_work.h"
#include "views/visits/pc_patient_screen.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace test_support;

namespace {

const QString kTyped = QStringLiteral("BP 142/90, recheck in two weeks");

// The routes are plain pages named after themselves: what matters is where the window goes.
QWidget *plainPage(const QString &name, const QVariant &) {
    auto *page = new QWidget;
    page->setObjectName(name);
    new QVBoxLayout(page);
    return page;
}

// The questions on the navigator's stack: the unsaved-work one and the recordings' alert.
int openQuestions(const Navigator *nav) {
    const QStringList names = nav->routeNames();
    return int(names.count(QStringLiteral("unsaved_question")) + names.count(QStringLiteral("dialog")));
}

} // namespace

class TestExpiredSession : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MessageRecorder> messages;
    std::unique_ptr<ListBloc> list;
    ScriptedReply refusal;
    // The holder's typed text as it stands now; empty once the holder is gone.
    std::function<QString()> typed;
    // The provider saves: the holder's own save where it goes through the service's client, a
    // section save otherwise. True when it was sent and taken.
    std::function<QCoro::Task<bool>()> save;
    // The routes while the holder is open.
    QStringList routesWithHolder;

    Navigator *nav() const { return window->navigator(); }
    LocalDatas &local() { return fx->local(); }
    QWidget *page() const { return nav()->routeWidget(0); }

    int listRequests() const {
        int n = 0;
        for (const RecordedRequest &request : fx->apiRequests())
            if (actionOf(request) == "getAppointmentList")
                ++n;
        return n;
    }
    // One poll of the visit list, as the home page's timer sends it, answered with the refusal.
    void poll() {
        const int before = listRequests();
        list->add(ListBloc::firstFetch());
        QTRY_COMPARE(listRequests(), before + 1);
        // The refusal has been judged once the list holder has settled on what to show.
        QTRY_VERIFY(!list->stateIs<ListBloc::Loading>());
    }
    // The home page's timer: the list again, without the counts or a loader.
    void timedPoll() {
        const int before = listRequests();
        const ListBloc::FecthList first = ListBloc::firstFetch();
        list->add(ListBloc::CheckList{{}, first.category, first.date});
        QTRY_COMPARE(listRequests(), before + 1);
        QTRY_VERIFY(test_support::repliesSettled(fx->dio().dio()));
        QCoreApplication::processEvents();
    }
    // How many times the end of a refused session was started.
    int endsStarted() const {
        return int(
            fx->logLines().filter(QStringLiteral("The service no longer takes the session's token.")).size());
    }
    QPushButton *questionButton(const char *name) const {
        QWidget *top = nav()->topWidget();
        return top ? top->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    }
    QString questionText() const {
        QWidget *top = nav()->topWidget();
        QLabel *title = top ? top->findChild<QLabel *>(QStringLiteral("title")) : nullptr;
        return title ? title->text() : QString();
    }

    // Opens the holder on the home page (or over it, as its screen does) with kTyped in it.
    // Gives the question the expiry must ask.
    QString openHolder(const QString &holder) {
        if (holder == QLatin1String("section editor")) {
            auto *bloc = new EditSoapNoteBloc(fx->apiServices(), fx->local(), QStringLiteral("9001"),
                                              QStringLiteral("Plan"), {});
            auto *card = new NewExpandableWidget(QStringLiteral("Plan"), QStringLiteral("<p>Stable.</p>"),
                                                 true, false, bloc, page());
            page()->layout()->addWidget(card);
            card->show();
            card->handleIconPress(QStringLiteral("edit"));
            QTextCursor end(card->editor()->document());
            end.movePosition(QTextCursor::End);
            end.insertText(kTyped);
            const QPointer<NewExpandableWidget> guard(card);
            typed = [guard] {
                return guard && guard->editing() ? guard->editor()->toPlainText() : QString();
            };
            // The card's own save, as its button sends it (the note reloads after it).
            save = [guard]() -> QCoro::Task<bool> {
                QSignalSpy finished(guard->bloc(), &EditSoapNoteBloc::saveFinished);
                guard->handleIconPress(QStringLiteral("save"));
                if (finished.isEmpty())
                    finished.wait();
                co_return !finished.isEmpty() && finished.first().first().toBool();
            };
            return unsaved_work::expiredQuestion(QStringLiteral("Plan"));
        }
        if (holder == QLatin1String("addendum")) {
            auto *addendum = new AddendumRecorder(fx->apiServices(), QStringLiteral("9001"), page());
            page()->layout()->addWidget(addendum);
            addendum->show();
            // Typed, as the provider does: the addendum's save takes only what was typed.
            QTest::keyClicks(addendum->textField()->editor(), kTyped);
            const QPointer<AddendumRecorder> guard(addendum);
            typed = [guard] { return guard ? guard->textField()->text() : QString(); };
            save = [guard] { return guard->saveUnsaved(); };
            return unsaved_work::expiredQuestion(AddendumRecorder::workTitle);
        }
        if (holder == QLatin1String("macro editor")) {
            auto *dialog =
                new AddMacrosDialog(std::nullopt, {}, [](MacrosModel, bool, QPointer<AddMacrosDialog>) {});
            dialog->routeId = nav()->pushOverlay(dialog, {}, QStringLiteral("addMacrosDialog"));
            dialog->longTextController()->setText(kTyped);
            const QPointer<AddMacrosDialog> guard(dialog);
            typed = [guard] { return guard ? guard->longTextController()->text() : QString(); };
            return unsaved_work::expiredQuestion(dialog->unsavedTitle());
        }
        // The patient form between Stop and Save: the take is kept either way, the typed patient
        // goes with the page.
        const QString take = RecorderServices::newRecordingPath();
        QFile file(take);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(2000, '\1')) != 2000)
            return QStringLiteral("the take could not be written");
        file.close();
        BlocProvider::provide(page(), new PcAppointmentBloc(fx->local()));
        auto *panel = new PcPatientScreen(fx->local(), 683, false, std::nullopt, std::nullopt, page());
        page()->layout()->addWidget(panel);
        panel->show();
        panel->bloc()->add(PcAppointmentBloc::ShowAppointment{take, true, QStringLiteral("00:00:01")});
        if (!panel->nameField())
            return QStringLiteral("the form did not show");
        panel->nameField()->setText(kTyped);
        const QPointer<PcPatientScreen> guard(panel);
        typed = [guard] { return guard && guard->nameField() ? guard->nameField()->text() : QString(); };
        return CustomAppBar::expiredTakesQuestion(1);
    }

    // A section save, as the note view sends it.
    [[nodiscard]] QCoro::Task<bool> savedSection() {
        const ApiResult<> saved = co_await fx->apiServices().updateSoapNotes(
            QStringLiteral("9001"), QStringLiteral("Plan"), QStringLiteral("<p>Stable.</p>"));
        co_return saved.accepted();
    }

private Q_SLOTS:
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        Navigator::setRouteBuilder(&plainPage);
    }
    void cleanupTestCase() {
        list.reset();
        window.reset();
        Navigator::setRouteBuilder({});
        fx.reset();
    }
    void init() {
        fx->resetSession();
        local().jwt = QStringLiteral("tok-1");
        local().isOnline = true;
        fx->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (actionOf(request) == "getAppointmentList")
                return refusal;
            return ScriptedReply::json(R"({"status":"success","message":"Done"})");
        });
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        nav()->pushRemoveUntil(QStringLiteral("/home"));
        local().currentContext = nav()->topWidget();
        messages = std::make_unique<MessageRecorder>(window.get());
        list = std::make_unique<ListBloc>(fx->apiServices(), fx->local());
        typed = nullptr;
    }
    void cleanup() {
        list.reset();
        messages.reset();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!unsaved_work::settling());
    }

    // Each holder of unsaved work, each way the service refuses the session: asked once however
    // many refusals come while the question is open. "stay" keeps the text, the page and the
    // session, and the page says that the session has ended; refusals then ask nothing more (once
    // per expiry), and the question comes again when the provider saves (nothing is sent), signs
    // in or leaves; "go" reaches the sign-in.
    void anExpiryAsksBeforeTheTypedTextGoes_data() {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("road"); // what asks again after staying
        const QByteArray expired = R"({"status":"error","message":"Session expired"})";
        for (const char *holder : {"section editor", "addendum", "macro editor", "patient form"}) {
            QTest::addRow("%s, Session expired", holder)
                << QString::fromLatin1(holder) << 200 << expired << QStringLiteral("save");
            QTest::addRow("%s, 401", holder)
                << QString::fromLatin1(holder) << 401 << QByteArray() << QStringLiteral("save");
        }
        QTest::newRow("section editor, Sign in")
            << QStringLiteral("section editor") << 200 << expired << QStringLiteral("sign in");
        QTest::newRow("section editor, leaving")
            << QStringLiteral("section editor") << 200 << expired << QStringLiteral("leave");
    }
    void anExpiryAsksBeforeTheTypedTextGoes() {
        QFETCH(QString, holder);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, road);
        refusal = body.isEmpty() ? ScriptedReply::withStatus(status) : ScriptedReply::json(body, status);
        save = [this]() -> QCoro::Task<bool> { return savedSection(); };
        const QString expected = openHolder(holder);
        QVERIFY(typed);
        QCOMPARE(typed().right(kTyped.size()), kTyped);
        routesWithHolder = nav()->routeNames();
        const bool alert = holder == QLatin1String("patient form");
        const char *stay = alert ? "cancelButton" : "keepEditingButton";
        const char *go = alert ? "okButton" : "discardButton";
        const QStringList keptBefore = independent_threads::unreferencedRecordings();

        // Two refusals while the question is open: one question.
        poll();
        QTRY_COMPARE(openQuestions(nav()), 1);
        poll();
        QTest::qWait(50);
        QCOMPARE(openQuestions(nav()), 1);
        QCOMPARE(endsStarted(), 1);
        QCOMPARE(questionText(), expected);
        QVERIFY(questionText().startsWith(QStringLiteral("Your session has expired.")));
        // No save is offered: the service would refuse it.
        QVERIFY(!questionButton("saveButton"));
        QVERIFY(local().jwt);

        // Stay: the text, the page and the session as they were.
        QVERIFY(questionButton(stay));
        QTest::mouseClick(questionButton(stay), Qt::LeftButton);
        QTRY_COMPARE(openQuestions(nav()), 0);
        QCOMPARE(nav()->routeNames(), routesWithHolder);
        QCOMPARE(typed().right(kTyped.size()), kTyped);
        QVERIFY(local().jwt);
        QVERIFY(!messages->snacks.contains(ApiServices::sessionExpiredMessage));
        QTRY_VERIFY(window->sessionEndedNotice() && window->sessionEndedNotice()->isVisible());
        // A line over the page, which keeps the window's height.
        QTRY_VERIFY2(window->sessionEndedNotice()->height() < window->height() / 8,
                     qPrintable(QStringLiteral("%1 of %2")
                                    .arg(window->sessionEndedNotice()->height())
                                    .arg(window->height())));

        // Three more refusals: no second question.
        for (int i = 0; i < 3; ++i)
            timedPoll();
        QCOMPARE(openQuestions(nav()), 0);
        QCOMPARE(endsStarted(), 1);

        // The provider saves (nothing goes out), signs in or leaves: the question again.
        const qsizetype sent = fx->apiRequests().size();
        if (road == QLatin1String("save"))
            QVERIFY(!QCoro::waitFor(save()));
        if (road == QLatin1String("sign in"))
            QTest::mouseClick(
                window->sessionEndedNotice()->findChild<QPushButton *>(QStringLiteral("sessionEndedSignIn")),
                Qt::LeftButton);
        if (road == QLatin1String("leave"))
            QVERIFY(!QCoro::waitFor(nav()->replaceAllSettled(QStringLiteral("/home"), QVariant())));
        QTRY_COMPARE(openQuestions(nav()), 1);
        QCOMPARE(endsStarted(), 2);
        QCOMPARE(questionText(), expected);
        QCOMPARE(fx->apiRequests().size(), sent);
        // While it is open the session stays ended: what is asked meanwhile (the note's reload
        // after a save) is held back and asks nothing more.
        QVERIFY(fx->apiServices().sessionEnded());
        QVERIFY(!QCoro::waitFor(fx->apiServices().getSoapNote(QStringLiteral("9001"))).value);
        QCOMPARE(openQuestions(nav()), 1);
        QCOMPARE(endsStarted(), 2);
        QCOMPARE(fx->apiRequests().size(), sent);
        // Go: the sign-in, as without a question.
        QTest::mouseClick(questionButton(go), Qt::LeftButton);
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")});
        QVERIFY(!local().jwt);
        QTRY_VERIFY(messages->snacks.contains(ApiServices::sessionExpiredMessage));
        QTRY_COMPARE(typed(), QString());
        QVERIFY(!window->sessionEndedNotice()->isVisible());
        if (alert) // the take itself is kept for Pending Uploads
            QCOMPARE(independent_threads::unreferencedRecordings().size(), keptBefore.size() + 1);
    }

    // Nothing typed: the sign-in at once, with no question, whichever way the session is refused.
    void anExpiryWithNothingUnsavedGoesStraightToTheSignIn_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("Session expired")
            << 200 << QByteArray(R"({"status":"error","message":"Session expired"})");
        QTest::newRow("401") << 401 << QByteArray();
    }
    void anExpiryWithNothingUnsavedGoesStraightToTheSignIn() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        refusal = body.isEmpty() ? ScriptedReply::withStatus(status) : ScriptedReply::json(body, status);
        // A section open but unchanged holds nothing unsaved.
        auto *bloc = new EditSoapNoteBloc(fx->apiServices(), fx->local(), QStringLiteral("9001"),
                                          QStringLiteral("Plan"), {});
        auto *card = new NewExpandableWidget(QStringLiteral("Plan"), QStringLiteral("<p>Stable.</p>"), true,
                                             false, bloc, page());
        page()->layout()->addWidget(card);
        card->handleIconPress(QStringLiteral("edit"));
        QVERIFY(!card->hasUnsavedChanges());
        int asked = 0;
        connect(nav(), &Navigator::routesChanged, this,
                [this, &asked] { asked = std::max(asked, openQuestions(nav())); });
        poll();
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")});
        QVERIFY(!local().jwt);
        QTRY_VERIFY(messages->snacks.contains(ApiServices::sessionExpiredMessage));
        QCOMPARE(asked, 0);
        disconnect(nav(), &Navigator::routesChanged, this, nullptr);
    }
};

QTEST_MAIN(TestExpiredSession)
#include "tst_expired_session.moc"
