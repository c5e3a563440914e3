// The add-patient form at "/add_patient" and its state holder: the route's entries, the form's
// first values and messages, the patient search, the three ways a file goes (new visit, paused
// visit, queue) against a fake server and a store in a temporary folder, and the banner only when
// an upload or a queue entry exists.

#include "base/common/json_reader.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/network_connection_checker.h"
#include "services/common/service_locator.h"
#include "services/common/storage_services.h"
#include "services/visits/independent_threads.h"
#include "services/visits/visit_save_services.h"
#include "state/visits/appointment_form_bloc.h"
#include "support/fake_server.h"
#include "support/home_stand_ins.h"
#include "support/message_recorder.h"
#include "support/service_fixture.h"
#include "views/common/widgets.h"
#include "views/shell/app_routes.h"
#include "views/shell/navigator.h"
#include "views/visits/add_patient_form.h"
#include "views/visits/visit_form_parts.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtTest>

#include <map>
#include <memory>

using namespace test_support;

namespace {

// Fixed moment that the save clock returns during the whole run, so names built from the time can
// be compared exactly. Its single-digit month, day, hour, minute and second also show where
// padding is applied.
const QDateTime kSaveTime(QDate(2026, 1, 3), QTime(9, 7, 2));
// kSaveTime with each part zero-padded: 9:07:02 on 3 January 2026 gives 2026_01_03_09_07_02.
// Change both constants together. The expected upload names further down spell the same text out
// and must change too.
const QString kStamp = QStringLiteral("2026_01_03_09_07_02");
const QString kBanner = QStringLiteral("Audio will be uploaded soon!");

// Builds a creation reply with ids at two levels: A0, P0 and U0 outside, and the given appointment
// and patient inside "data". The levels differ on purpose, so a test that expects 55 in the upload
// also proves that the inner id was taken. The arguments are pasted in unescaped, so they must not
// contain quotes or backslashes.
QByteArray newVisit(const char *appointment, const char *patient) {
    return QByteArray(
               R"({"AppointmentId":"A0","PatientId":"P0","AudioId":"U0","message":"Created",)"
               R"("status":"success","data":{"resStatus":"success","resMessgae":"ok","appointment_id":")") +
           appointment + R"(","patient_id":")" + patient + R"(","audioId":"U1","generalProviderId":7}})";
}

// Gives an empty array when the file can't be opened, so a missing file looks like an empty one.
// Compare the result with non-empty bytes if the file's existence matters.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One multipart upload, split for checking: the field names in the order they were sent, their
// values by name, and the bytes of the file part.
struct Upload {
    QList<QByteArray> order;
    // Tests read this with at(), which throws for a field that was not sent instead of quietly
    // yielding an empty value. That keeps "sent empty" apart from "not sent", as with the age of a
    // new visit.
    std::map<QByteArray, QByteArray> fields;
    QByteArray fileData;
};

// Sorts the parts of a recorded request by whether they carry a file name. If a field name came
// twice, both would stay in the order list while the map would keep the later value. A second file
// part would replace the first.
Upload uploadOf(const RecordedRequest &request) {
    Upload out;
    const auto parts = parseMultipart(request);
    // A body that is not readable multipart gives an empty Upload, so the failure shows up in the
    // caller's checks on fields or bytes.
    if (!parts)
        return out;
    for (const MultipartPart &part : *parts) {
        if (part.hasFilename) {
            out.fileData = part.data;
        } else {
            out.order << part.name;
            out.fields[part.name] = part.data;
        }
    }
    return out;
}

// Template with just the id and name filled in, the two values that the form record reports as
// apptTemplateId and apptTemplateTxt.
TemplateModel templ(const QString &id, const QString &name) {
    TemplateModel t;
    t.id = id;
    t.template_name = name;
    return t;
}

} // namespace

// Drives the real form through the real route and checks what reaches the fake server, the queue
// and the message recorder. Qt Test calls init() and cleanup() around each data row, so every row
// gets a new window, recorder and connection checker, while the fixture and the probe site last
// for the whole run. A usual test sets the session and replies, opens the form with openForm(),
// calls save() and then waits with the QTRY macros, because saving and uploading continue in the
// event loop.
class AddPatientTest : public QObject {
    Q_OBJECT

    QTemporaryDir mHome;
    // Created in initTestCase() and not here, because HOME must already point to the temporary
    // folder when the services are built.
    std::unique_ptr<ServiceFixture> mFixture;
    std::unique_ptr<FakeServer> mProbeSite;
    // Receives what the connection checker reports. Keeping it apart from local() means that a
    // probe can't flip the isOnline value a test has set.
    LocalDatas mProbeSession;
    // A QPointer, since the checker is handed to the service locator as a raw pointer and this
    // class does not delete it. It becomes null if the checker is destroyed.
    QPointer<NetworkConnectionChecker> mChecker;
    std::unique_ptr<MainWindow> mWindow;
    std::unique_ptr<MessageRecorder> mMessages;
    // Body and status of the next creation reply. The server handler reads them when a request
    // arrives, so a test may change them after init() has run, as long as it does so before
    // saving.
    QByteArray mCreateReply;
    int mCreateStatus = 200;
    QByteArray mSearchReply = R"({"status":"success","data":[]})";

    LocalDatas &local() { return mFixture->local(); }
    Navigator *navigator() const { return mWindow->navigator(); }
    // True only when "/home" is the single route left, so it also proves that the form and the
    // page beneath it are gone, not merely covered.
    bool wentHome() const { return navigator()->routeNames() == QStringList{QStringLiteral("/home")}; }

    // A take where the recorder makes them.
    QString recording(const QString &name, const QByteArray &bytes) {
        // The name is fixed by the caller, and opening with WriteOnly truncates, so a file left by
        // an earlier row under the same name is replaced.
        const QString path = StorageServices::getTakesPath() + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write a recording");
        // The QFile closes when the function returns, so the bytes are written out before the
        // caller passes the path to a form.
        file.write(bytes);
        return path;
    }

    // The form as the route builds it: [visit kind, duration, path, completed, paused ids].
    AddPatientForm *openForm(const QVariant &kind, const QString &duration, const QString &path,
                             bool completed, const QVariant &paused = QVariant()) {
        // The route takes exactly these five entries in this order. An invalid QVariant as the
        // kind stands for a picked file, and an invalid one at the end means that no paused visit
        // is continued.
        navigator()->push(QStringLiteral("/add_patient"),
                          QVariantList{kind, duration, path, completed, paused});
        // Null if the top page is not an AddPatientForm. The navigator shows the form as soon as
        // push() returns, so no waiting is needed here.
        return qobject_cast<AddPatientForm *>(navigator()->topWidget());
    }

    // Filters the recorded requests by their action and keeps their order. The result is a
    // snapshot, so a test that waits for a request must call this again inside the QTRY expression
    // instead of holding on to one list.
    QList<RecordedRequest> requestsFor(const QByteArray &action) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &request : mFixture->apiRequests())
            if (actionOf(request) == action)
                out << request;
        return out;
    }
    // Requests that carry an audio file. The request that creates a visit has another action and
    // is looked up separately, which lets tests tell "visit created" from "file sent".
    QList<RecordedRequest> uploads() const { return requestsFor("addPelmarAppAudioContent"); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mHome.isValid());
        // Must come before the fixture and before any storage path is asked for, otherwise the
        // tests would work in the home folder of whoever runs them.
        qputenv("HOME", QFile::encodeName(mHome.path()));
        QCoreApplication::setApplicationName(QStringLiteral("KLVR"));
        mFixture = std::make_unique<ServiceFixture>();
        // A checker of its own site, reporting into a session of its own. Its probes time out fast
        // under the scaled delays, so the tests say what it reported last right before they look.
        mProbeSite = std::make_unique<FakeServer>();
        // Any probe gets this answer, whatever it asks for, so no handler is needed for the site.
        mProbeSite->setDefaultReply(ScriptedReply::text("ok"));
        Navigator::setRouteBuilder([routes = AppRoutes::withHome(test_support::homeStandIns())](
                                       const QString &name, const QVariant &arg) -> QWidget * {
            if (name == QLatin1String("/home") || name == QLatin1String("/add_patient"))
                return routes(name, arg);
            // Any other route becomes a blank widget named after it, so the navigator can be given
            // a neighbouring page without building the real one.
            auto *page = new QWidget;
            page->setObjectName(name);
            return page;
        });
        VisitSaveServices::setClock([] { return kSaveTime; });
    }
    void cleanupTestCase() {
        // An empty function takes the fixed clock away again, so kSaveTime does not outlast this
        // test class.
        VisitSaveServices::setClock({});
        mFixture.reset();
    }
    void init() {
        // Comes first, because everything below, such as the token and the online flag, is written
        // into the session that this clears.
        mFixture->resetSession();
        auto *checker = new NetworkConnectionChecker(mProbeSite->url(), &mProbeSession);
        // A new checker for each row, so the last value reported in one test can't decide what the
        // search does in the next.
        get_it_bindings::getIt().registerSingleton(checker);
        mChecker = checker;
        mCreateReply = newVisit("55", "7");
        mCreateStatus = 200;
        mSearchReply = R"({"status":"success","data":[]})";
        LocalDatas &session = local();
        // The starting point for every test is a signed-in, online session. Tests of the queue
        // switch isOnline off themselves, before they save.
        session.jwt = QStringLiteral("tok-1");
        session.isOnline = true;
        // Answers by action and reads the reply members through this at request time. Actions not
        // listed return std::nullopt, meaning that this handler has no reply for them.
        mFixture->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            const QByteArray action = actionOf(request);
            if (action == "addUnknownAppAudioContent")
                return ScriptedReply::json(mCreateReply, mCreateStatus);
            if (action == "addPelmarAppAudioContent")
                return ScriptedReply::json(R"({"status":"success"})");
            if (action == "getPatientList")
                return ScriptedReply::json(mSearchReply);
            return std::nullopt;
        });
        // Clears files left by earlier rows. The new-visit test later expects this folder to hold
        // no files, as proof that the form made no copy.
        QDir(StorageServices::getAppSupportPath()).removeRecursively();
        mMessages = std::make_unique<MessageRecorder>();
        mWindow = std::make_unique<MainWindow>();
        mWindow->resize(1366, 768);
        mWindow->show();
        // Puts a page under the form, so there is somewhere to return to: the back arrow test
        // expects "/page" after leaving, and wentHome() can show that the whole stack was
        // replaced.
        navigator()->push(QStringLiteral("/page"));
        local().currentContext = navigator()->topWidget();
    }
    void cleanup() {
        // Waits until running uploads are done, since they still work on the session and the
        // window that are about to go. After a failure the second half is true at once, so a stuck
        // upload doesn't add a timeout to the error already reported.
        QTRY_VERIFY(local().uploadingAppointmentIds.isEmpty() || QTest::currentTestFailed());
        mWindow.reset();
        mMessages.reset();
        // Objects released with deleteLater() normally wait for the event loop. Delivering those
        // events here destroys them now, before the next init() builds a new window and session
        // state.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- the route -------------------------------------------------------------------------------

    void routeGivesTheFormAndItsHolder() {
        // The three texts are the patient, appointment and audio id in that order, as the paused
        // upload test shows by where each one arrives.
        const PausedData paused{QStringLiteral("P-9"), QStringLiteral("B-3"), QStringLiteral("AU-3")};
        AddPatientForm *form = openForm(true, QStringLiteral("00:01:00"), QStringLiteral("/tmp/x.wav"), false,
                                        QVariant::fromValue(paused));
        QVERIFY(form);
        QCOMPARE(form->isDictate, std::optional<bool>(true));
        QCOMPARE(form->fileLength, QStringLiteral("00:01:00"));
        QCOMPARE(form->path, QStringLiteral("/tmp/x.wav"));
        AddAppointmentBloc *bloc = form->bloc();
        QCOMPARE(BlocProvider::of<AddAppointmentBloc>(form), bloc);
        // As the parent, the form owns the holder and deletes it with itself, so nothing else may
        // delete it.
        QCOMPARE(bloc->parent(), form);
        QVERIFY(!bloc->audioCompleted);
        QCOMPARE(bloc->pausedData, std::optional<PausedData>(paused));

        AddPatientForm *picked =
            openForm(QVariant(), QStringLiteral("0:00:00"), QStringLiteral("/tmp/y.mp3"), true);
        // No kind must stay "not chosen" and not turn into false, because false means a
        // conversation, and the form shows different controls for the two.
        QCOMPARE(picked->isDictate, std::nullopt);
        QVERIFY(picked->bloc()->audioCompleted);
        QCOMPARE(picked->bloc()->pausedData, std::nullopt);
    }

    // Each row spoils one thing in an otherwise valid list. QVariant would readily turn "yes" into
    // a bool, 12 into a string and an invalid value into false, so these rows hold only if the
    // route checks the stored types and does not just convert.
    void routeRefusesWrongEntries_data() {
        QTest::addColumn<QVariantList>("entries");
        QTest::newRow("kind as text") << QVariantList{QStringLiteral("yes"), QStringLiteral("0:00:00"),
                                                      QStringLiteral("/f"), true, QVariant()};
        QTest::newRow("duration as number") << QVariantList{true, 12, QStringLiteral("/f"), true, QVariant()};
        QTest::newRow("completed missing")
            << QVariantList{true, QStringLiteral("0:00:00"), QStringLiteral("/f"), QVariant(), QVariant()};
        QTest::newRow("paused ids as text") << QVariantList{
            true, QStringLiteral("0:00:00"), QStringLiteral("/f"), true, QStringLiteral("B-3")};
        // Leaving the last entry out is refused, although an invalid QVariant in its place is
        // accepted. Callers must therefore always pass five entries.
        QTest::newRow("four entries")
            << QVariantList{true, QStringLiteral("0:00:00"), QStringLiteral("/f"), true};
    }
    void routeRefusesWrongEntries() {
        QFETCH(QVariantList, entries);
        // The exception is expected before a widget exists. Should the route return one after all,
        // delete frees it and the macro reports the missing exception.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 delete AppRoutes::generateRoute(QStringLiteral("/add_patient"), entries));
    }

    // ---- the form --------------------------------------------------------------------------------

    void formStartsWithItsFirstValues() {
        local().generalTemplates = {templ("1", "A"), templ("2", "B"), templ("3", "C")};
        // The proposed patient name depends on the time at which the form is built. The clock is
        // read on both sides of that, and either name is accepted, so the test also passes when
        // the minute changes in between.
        const QDateTime before = QDateTime::currentDateTime();
        AddPatientForm *form = openForm(false, QStringLiteral("00:00:30"), QStringLiteral("/f.wav"), true);
        const QDateTime after = QDateTime::currentDateTime();
        const QStringList names{visit_form::initialPatientName(before),
                                visit_form::initialPatientName(after)};
        QVERIFY2(names.contains(form->nameField()->text()), qPrintable(form->nameField()->text()));
        // A worked case for the name: the digits 1, 3, 9 and 7 line up with month, day, hour and
        // minute, none of them padded.
        QCOMPARE(visit_form::initialPatientName(QDateTime(QDate(2026, 1, 3), QTime(9, 7))),
                 QStringLiteral("Patient 1397"));
        QCOMPARE(form->patientType(), QStringLiteral("New Patient"));
        QCOMPARE(form->genderIndex(), 0);
        // The index counts from zero, so 2 is the third tile, template "C". It is selected without
        // any press.
        QCOMPARE(form->generalTemplateIndex(), std::optional<int>(2));
        QCOMPARE(form->dateField()->text(), DateTypes::toDisplayDate(QDate::currentDate()));
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("selectedType"))->text(),
                 QStringLiteral("Selected Type : Conversation"));
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 QStringLiteral("Add Appointment"));
        // The kind was settled by the recording, so there is nothing to switch, and a finished
        // recording offers no cancel button either.
        QVERIFY(!form->findChild<QPushButton *>(QStringLiteral("conversationToggle")));
        QVERIFY(!form->findChild<QPushButton *>(QStringLiteral("cancelButton")));

        AddPatientForm *picked =
            openForm(QVariant(), QStringLiteral("0:00:00"), QStringLiteral("/f.mp3"), true);
        // For a picked file the kind is still open: the label gives way to a toggle that starts on
        // conversation, which is choice 0, and the visit can be cancelled.
        QVERIFY(!picked->findChild<QLabel *>(QStringLiteral("selectedType")));
        QVERIFY(picked->findChild<QPushButton *>(QStringLiteral("conversationToggle"))->isChecked());
        QCOMPARE(picked->visitKindChoice(), 0);
        QVERIFY(picked->findChild<QPushButton *>(QStringLiteral("cancelButton")));
    }

    // The kind alone decides here: both recorded kinds hold the user on the form, and only the
    // empty kind of a picked file lets them go back to the page below.
    void backArrowLeavesOnlyForAPickedFile_data() {
        QTest::addColumn<QVariant>("kind");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("dictation") << QVariant(true) << false;
        QTest::newRow("conversation") << QVariant(false) << false;
        QTest::newRow("picked file") << QVariant() << true;
    }
    void backArrowLeavesOnlyForAPickedFile() {
        QFETCH(QVariant, kind);
        QFETCH(bool, leaves);
        AddPatientForm *form = openForm(kind, QStringLiteral("0:00:00"), QStringLiteral("/f"), true);
        QCOMPARE(form->canLeave(), leaves);
        form->findChild<QToolButton *>(QStringLiteral("back"))->click();
        // Waits because leaving may finish after the click has returned. The last route name is
        // what the user sees on top.
        QTRY_COMPARE(navigator()->routeNames().last(),
                     leaves ? QStringLiteral("/page") : QStringLiteral("/add_patient"));
    }

    // Rows sit on both sides of each limit: age 116 and a reason of 225 characters still pass, 117
    // and 226 do not. An empty message stands for input that is accepted.
    void validationMessages_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("age 116") << "age"
                                 << "116"
                                 << "";
        QTest::newRow("age 117") << "age"
                                 << "117"
                                 << "Enter valid Age";
        QTest::newRow("age of four characters") << "age"
                                                << "1234"
                                                << "Enter valid Age";
        QTest::newRow("reason of 225") << "reason" << QString(225, QLatin1Char('r')) << "";
        QTest::newRow("reason of 226")
            << "reason" << QString(226, QLatin1Char('r')) << "Reason must be less than 225 characters";
        QTest::newRow("name empty") << "name"
                                    << ""
                                    << "Patient Name is required.";
    }
    void validationMessages() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // Offline, an accepted row ends in the local queue, so the outcome can be read from the
        // store and the route without any server reply.
        local().isOnline = false;
        // A real file is needed, because the accepted rows go all the way through the save and a
        // missing file would stop them for another reason.
        AddPatientForm *form =
            openForm(true, QStringLiteral("00:00:30"), recording(QStringLiteral("v.wav"), "RIFF-data"), true);
        DecoratedTextField *target = field == "age"      ? form->ageField()
                                     : field == "reason" ? form->reasonField()
                                                         : form->nameField();
        target->setText(text);
        // Taken after the form was opened, so an equal depth later means that the refused save
        // neither left the form nor put a page on top of it.
        const int depth = navigator()->depth();
        form->save();
        // No error text counts as an empty one, which lets the accepted and the refused rows share
        // a single comparison.
        QCOMPARE(target->errorText().value_or(QString()), message);
        if (message.isEmpty()) {
            QTRY_VERIFY(wentHome());
        } else {
            QCOMPARE(navigator()->depth(), depth);
            // A refused field must stop the save before the queue is written; otherwise each
            // further try would leave another entry behind.
            QVERIFY(mFixture->hive().getPendingUploadAudios().isEmpty());
        }
    }

    // Hour and minute are written as plain numbers, so 09:05 becomes "9:5" and midnight "0:0". The
    // uploads carry this same text in ApptTime, so padding it would change what the server
    // receives.
    void minutesAreNotPadded_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("09:05") << QTime(9, 5) << "9:5";
        QTest::newRow("14:30") << QTime(14, 30) << "14:30";
        QTest::newRow("midnight") << QTime(0, 0) << "0:0";
    }
    void minutesAreNotPadded() {
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        AddPatientForm *form = openForm(true, QStringLiteral("0:00:10"), QStringLiteral("/f"), true);
        form->setAppointmentTime(time);
        // formRecord() gives the values as they would be sent, without saving, which is why the
        // path "/f" need not exist.
        QCOMPARE(form->formRecord().txtAppTime.value_or(QString()), expected);
    }

    void templatesFollowTheirRules() {
        local().generalTemplates = {templ("1", "A"), templ("2", "B"), templ("3", "C")};
        local().templates = {templ("21", "Own"), templ("22", "Mine")};
        UserInfo profile;
        // Matches the id of "Mine", the second of the provider's own templates, so the test can
        // tell this default from simply taking the first one.
        profile.defprompt_id = QStringLiteral("22");
        local().userInfo = profile;
        AddPatientForm *form = openForm(true, QStringLiteral("0:00:10"), QStringLiteral("/f"), true);
        // A chip is selected: no custom list.
        QVERIFY(!form->customTemplateListShown());
        // Template id 3 belongs to the preselected third chip. While a chip is selected it wins
        // over the provider's default, 22.
        QCOMPARE(form->formRecord().apptTemplateId.value_or(QString()), QStringLiteral("3"));
        // Deselecting clears the chip while the provider has templates; the state then carries none.
        form->pressGeneralTemplate(2);
        // Pressing the selected chip again removes the selection. That is possible here because
        // the provider has own templates to fall back on, and the list then opens with the
        // default, "Mine".
        QCOMPARE(form->generalTemplateIndex(), std::nullopt);
        QVERIFY(form->customTemplateListShown());
        QCOMPARE(form->customTemplateShown(), QStringLiteral("Mine"));
        QCOMPARE(form->formRecord().apptTemplateTxt.value_or(QString()), QStringLiteral("Mine"));
        // Picking a custom name leaves the chips as they are.
        form->pickCustomTemplate(QStringLiteral("Own"));
        QCOMPARE(form->generalTemplateIndex(), std::nullopt);
        QVERIFY(form->customTemplateListShown());
        // The picked name is turned back into its id, "Own" into 21, so the record always carries
        // a matching pair of id and name.
        QCOMPARE(form->formRecord().apptTemplateId.value_or(QString()), QStringLiteral("21"));
        // Offline the same template goes: the one the form shows.
        local().isOnline = false;
        QCOMPARE(form->formRecord().apptTemplateId.value_or(QString()), QStringLiteral("21"));
        local().isOnline = true;
        // A chip again: its template goes, and the custom name is kept.
        form->pressGeneralTemplate(0);
        // The holder's state is checked as well as the form, since the two must agree on which
        // chip is selected.
        QCOMPARE(form->bloc()->current().generalTemplate, std::optional<int>(0));
        QVERIFY(!form->customTemplateListShown());
        QCOMPARE(form->customTemplateName(), std::optional<QString>(QStringLiteral("Own")));
        QCOMPARE(form->formRecord().apptTemplateTxt.value_or(QString()), QStringLiteral("A"));

        // Without templates of the provider's own, the selected chip stays selected.
        local().templates.clear();
        form->pressGeneralTemplate(0);
        // The same press that cleared the chip earlier now changes nothing: with an empty template
        // list, clearing it would leave the visit without any template.
        QCOMPARE(form->generalTemplateIndex(), std::optional<int>(0));
    }

    // The unit changes at 1024: 1023 stays in bytes, 2048 / 1024 gives 2 kb, and 5 * 1024 * 1024
    // gives 5 mb.
    void fileSizeTextIsTheSharedOne() {
        QCOMPARE(AddAppointmentBloc::getFileSizeString(1023), QStringLiteral("1023 b"));
        QCOMPARE(AddAppointmentBloc::getFileSizeString(2048), QStringLiteral("2 kb"));
        QCOMPARE(AddAppointmentBloc::getFileSizeString(5 * 1024 * 1024), QStringLiteral("5 mb"));
    }

    // ---- the patient search ---------------------------------------------------------------------

    void searchWhileOfflineOnlyTellsSo() {
        AddPatientForm *form = openForm(true, QStringLiteral("0:00:10"), QStringLiteral("/f"), true);
        const int depth = navigator()->depth();
        // The session still says online here, so the refusal can only come from the checker's last
        // report. It is sent directly before the search opens, so that no probe can report
        // something else in between.
        Q_EMIT mChecker->stream(false);
        form->openSearch();
        // Unchanged depth means that the search page was never pushed, so the user stays on the
        // form with just the notice.
        QCOMPARE(navigator()->depth(), depth);
        QTRY_COMPARE(mMessages->snacks, QStringList{QStringLiteral("Mobile network is poor !")});
        QVERIFY(requestsFor("getPatientList").isEmpty());
    }

    void pickedRowFillsTheForm() {
        // The two rows differ in shape: the first has a full "patientname" and a gender in words,
        // the second has separate first and last names and a gender as a digit. The second part of
        // the test depends on that difference.
        mSearchReply =
            R"({"status":"success","data":[)"
            R"({"patient_id":"1","mrn":"M1","patientname":"Ann Lee","gender":"Female","patient_age":"52"},)"
            R"({"patient_id":"2","mrn":"M2","patient_fname":"Bo","patient_lname":"Li","gender":"0",)"
            R"("patient_age":"33"}]})";
        AddPatientForm *form = openForm(true, QStringLiteral("0:00:10"), QStringLiteral("/f"), true);
        Q_EMIT mChecker->stream(true);
        form->findChild<QPushButton *>(QStringLiteral("searchCard"))->click();
        auto *view = qobject_cast<PatientSearchView *>(navigator()->topWidget());
        QVERIFY(view);
        // The list fills only after the server has answered, so this wait must precede any look at
        // the rows or at the recorded request.
        QTRY_COMPARE(view->suggestions()->count(), 2);
        // Opening the search already asks the server, with an empty text, before the user types
        // anything.
        QVERIFY(requestsFor("getPatientList").first().body.contains(R"("txtSearch":"")"));
        // Without "patientname" the row's text is made of first and last name joined with nothing
        // between them.
        QCOMPARE(view->suggestions()->item(1)->text(), QStringLiteral("BoLi"));
        view->findChild<QLineEdit *>(QStringLiteral("searchText"))->setText(QStringLiteral("  ann "));
        QTRY_COMPARE(requestsFor("getPatientList").size(), 2);
        // The typed text is trimmed before it is sent: "  ann " goes out as "ann".
        QVERIFY(requestsFor("getPatientList").last().body.contains(R"("txtSearch":"ann")"));
        QTRY_COMPARE(view->suggestions()->count(), 2);

        view->pick(0);
        // Picking closes the search page and brings back the same form object, so pointers to the
        // form stay valid across a search.
        QTRY_COMPARE(navigator()->topWidget(), static_cast<QWidget *>(form));
        QCOMPARE(form->searchText(), QStringLiteral("Ann Lee"));
        QCOMPARE(form->nameField()->text(), QStringLiteral("Ann Lee"));
        QCOMPARE(form->ageField()->text(), QStringLiteral("52"));
        // "Female" in the reply maps to index 1. The form started at 0, so this also shows that
        // the row changed it.
        QCOMPARE(form->genderIndex(), 1);
        QCOMPARE(form->patientType(), QStringLiteral("Established Patient"));
        QCOMPARE(form->formRecord().txtPatientType.value_or(QString()),
                 QStringLiteral("Established Patient"));

        // The values arrive once: what the provider types afterwards stays.
        form->nameField()->setText(QStringLiteral("Ann B. Lee"));
        // Any change of state notifies the form again. If the picked values were applied on each
        // change, and not once for each pick, this gender change would put "Ann Lee" back over the
        // typed name.
        form->bloc()->add(AddAppointmentBloc::ChangeGender{0});
        QCOMPARE(form->nameField()->text(), QStringLiteral("Ann B. Lee"));
        QCOMPARE(form->genderIndex(), 0);

        // A row without "patientname" leaves the name; the age still comes.
        Q_EMIT mChecker->stream(true);
        form->findChild<QPushButton *>(QStringLiteral("searchCard"))->click();
        // The first search page was closed by the pick, so the old pointer must not be used again;
        // this one belongs to a new page.
        view = qobject_cast<PatientSearchView *>(navigator()->topWidget());
        QTRY_COMPARE(view->suggestions()->count(), 2);
        view->pick(1);
        QTRY_COMPARE(navigator()->topWidget(), static_cast<QWidget *>(form));
        // The search box takes the row's display text, "BoLi", while the name field keeps what was
        // typed. The two are filled from different values.
        QCOMPARE(form->searchText(), QStringLiteral("BoLi"));
        QCOMPARE(form->nameField()->text(), QStringLiteral("Ann B. Lee"));
        QCOMPARE(form->ageField()->text(), QStringLiteral("33"));
        QCOMPARE(form->genderIndex(), 0);
    }

    // ---- sending the file --------------------------------------------------------------------

    void pickedFileOnlineMakesANewVisit() {
        // Starts with "ID3", the marker that opens many MP3 files. A picked file is checked for
        // audio before sending, and the refusal test shows that plain text is turned away.
        const QByteArray bytes = "ID3-picked-file-bytes";
        const QString path = recording(QStringLiteral("picked.mp3"), bytes);
        AddPatientForm *form = openForm(QVariant(), QStringLiteral("0:00:00"), path, true);
        // Lower case and an age of "0" are chosen because a new visit changes both before sending,
        // whereas a paused visit sends them as typed.
        form->nameField()->setText(QStringLiteral("jane roe"));
        form->ageField()->setText(QStringLiteral("0"));
        form->setAppointmentDate(QDateTime(QDate(2026, 1, 3), QTime(9, 5)));
        form->setAppointmentTime(QTime(9, 5));
        form->save();

        QTRY_VERIFY(wentHome());
        QCOMPARE(mMessages->banners, QStringList{kBanner});
        QCOMPARE(requestsFor("addUnknownAppAudioContent").size(), 1);
        // The creation request calls the file an "upload", while the later file request says
        // "Record". The same field name has different values in the two.
        QVERIFY(requestsFor("addUnknownAppAudioContent").first().body.contains(R"("txtAudioType":"upload")"));
        // The form leaves before the file has necessarily arrived, so the upload needs a wait of
        // its own after wentHome().
        QTRY_COMPARE(uploads().size(), 1);
        const Upload sent = uploadOf(uploads().first());
        // A picked file: dateTimeString comes first.
        QCOMPARE(sent.order.first(), QByteArray("dateTimeString"));
        // Date, unpadded time and fixed seconds: 2026-01-03, then 9:5, then :00.
        QCOMPARE(sent.fields.at("dateTimeString"), QByteArray("2026-01-03 9:5:00"));
        // The save clock's stamp, an underscore, then appointment 55 and patient 7 run together as
        // 557, and the extension.
        QCOMPARE(sent.fields.at("txtFileName"), QByteArray("2026_01_03_09_07_02_557.mp3"));
        QCOMPARE(sent.fields.at("txtAudioType"), QByteArray("Record"));
        QCOMPARE(sent.fields.at("ApptTime"), QByteArray("9:5"));
        QCOMPARE(sent.fields.at("PatientName"), QByteArray("Jane roe"));
        // For a new visit an age of "0" goes out as an empty field, and the field is still present
        // in the request.
        QCOMPARE(sent.fields.at("age"), QByteArray(""));
        QCOMPARE(sent.fields.at("genderTxt"), QByteArray("Male"));
        // 55 is the id inside "data"; the outer A0 of the same reply is not used.
        QCOMPARE(sent.fields.at("AppointmentId"), QByteArray("55"));
        QCOMPARE(sent.fileData, bytes);
        // The checks on files come only after the upload has finished, because any clean-up of the
        // recording would happen by then and would otherwise be missed.
        QTRY_VERIFY(local().uploadingAppointmentIds.isEmpty());
        // This form sends the file where it lies: no copy, and a picked file is kept.
        QVERIFY(QDir(StorageServices::getAppSupportPath()).entryList(QDir::Files).isEmpty());
        QCOMPARE(readAll(path), bytes);
    }

    void pausedVisitOnlineContinuesIt() {
        // These ids take the place of a creation reply: the visit already exists on the server, so
        // the save can go straight to the upload.
        const PausedData paused{QStringLiteral("P-9"), QStringLiteral("B-3"), QStringLiteral("AU-3")};
        const QString path = recording(QStringLiteral("audio-p.wav"), "RIFF-paused");
        AddPatientForm *form =
            openForm(false, QStringLiteral("00:03:00"), path, false, QVariant::fromValue(paused));
        form->nameField()->setText(QStringLiteral("jane roe"));
        form->ageField()->setText(QStringLiteral("0"));
        form->save();

        QTRY_VERIFY(wentHome());
        QCOMPARE(mMessages->banners, QStringList{kBanner});
        QTRY_COMPARE(uploads().size(), 1);
        // Creating a visit here would split one recording over two appointments.
        QVERIFY(requestsFor("addUnknownAppAudioContent").isEmpty());
        const Upload sent = uploadOf(uploads().first());
        QCOMPARE(sent.fields.at("AppointmentId"), QByteArray("B-3"));
        QCOMPARE(sent.fields.at("PatientTempId"), QByteArray("P-9"));
        QCOMPARE(sent.fields.at("AudioId"), QByteArray("AU-3"));
        // Built as for a new visit, from stamp, appointment and patient: B-3 and P-9 give B-3P-9.
        // The extension is mp3 although the recording's path ends in wav.
        QCOMPARE(sent.fields.at("txtFileName"), QByteArray("2026_01_03_09_07_02_B-3P-9.mp3"));
        // Not treated as an existing visit: every field goes, the name as typed, the age as "0".
        QCOMPARE(sent.fields.at("is_from"), QByteArray("audio_not_clear_pause"));
        QCOMPARE(sent.fields.at("PatientName"), QByteArray("jane roe"));
        QCOMPARE(sent.fields.at("age"), QByteArray("0"));
        QCOMPARE(sent.fields.at("duration"), QByteArray("00:03:00"));
    }

    void offlineSaveQueuesTheFile() {
        // Set before the save, as this flag decides between sending and queueing.
        local().isOnline = false;
        local().generalTemplates = {templ("1", "A"), templ("2", "B"), templ("3", "C")};
        // Ids are handed in on purpose, to show further down that a queued entry carries none of
        // them.
        const PausedData paused{QStringLiteral("P-9"), QStringLiteral("B-3"), QStringLiteral("AU-3")};
        const QString path = recording(QStringLiteral("audio-o.wav"), "RIFF-offline");
        AddPatientForm *form =
            openForm(true, QStringLiteral("00:00:40"), path, true, QVariant::fromValue(paused));
        form->ageField()->setText(QStringLiteral("0"));
        form->save();

        QTRY_VERIFY(wentHome());
        QCOMPARE(mMessages->banners, QStringList{VisitSaveOutcome::queuedBanner});
        const QList<UploadAudioModel> queue = mFixture->hive().getPendingUploadAudios();
        QCOMPARE(queue.size(), 1);
        const UploadAudioModel &entry = queue.first();
        // Only the stamp is stored: without a visit there are no ids to append, and no extension
        // is added either.
        QCOMPARE(entry.txtFileName.value_or(QString()), kStamp);
        // An entry without these ids has no visit on the server yet. Neither "B-3" nor "P-9" from
        // the paused data is taken over.
        QVERIFY(!entry.appointment_id && !entry.patient_id);
        QCOMPARE(entry.audioId, QString());
        // The template the form shows (the third tile) is the one sent, offline too.
        QCOMPARE(entry.apptTemplateId.value_or(QString()), QStringLiteral("3"));
        QCOMPARE(entry.apptTemplateTxt.value_or(QString()), QStringLiteral("C"));
        QCOMPARE(entry.txtAudioType.value_or(QString()), QStringLiteral("Dictate"));
        QCOMPARE(entry.age, QStringLiteral("0"));
        // The entry points to the recording where it lies and not to a copy, so the file must stay
        // there until it has been uploaded.
        QCOMPARE(entry.recordedPath.value_or(QString()), path);
        QVERIFY(!entry.exsistingAppointment);
        // The counter in the session must move together with the stored queue; here both stand at
        // one.
        QCOMPARE(local().pendingUploadCount, 1);
        // Offline means no request at all, not even an attempt to create the visit first.
        QVERIFY(mFixture->apiRequests().isEmpty());
    }

    // The saves and the uploads they start act on the session they are handed, not on the one the
    // locator holds: here the handed one is online where the registered one is not, or the other
    // way round, and has a provider and a token of its own.
    void savesActOnTheSessionTheyAreHanded_data() {
        QTest::addColumn<bool>("handedOnline");
        QTest::newRow("handed online, registered offline") << true;
        QTest::newRow("handed offline, registered online") << false;
    }
    void savesActOnTheSessionTheyAreHanded() {
        QFETCH(bool, handedOnline);
        // Differs from the registered session in online state, token and provider, so each of the
        // three shows which session a step really used.
        LocalDatas handed;
        handed.jwt = QStringLiteral("tok-handed");
        handed.isOnline = handedOnline;
        handed.userInfo = UserInfo::fromJson(json_reader::parse(QByteArray(R"({"provider_id":"88"})")));
        local().isOnline = !handedOnline;
        // Declared after the session it works on and before the guard below. Locals are destroyed
        // in reverse order, so the guard puts the registered services back while both objects
        // still exist.
        independent_threads::UploadSession handedUploads(
            independent_threads::UploadServices{handed, mFixture->hive(), mFixture->apiServices()});
        independent_threads::attach(handedUploads);
        VisitSaveServices::instance().attach(handed, mFixture->hive(), mFixture->apiServices());
        // A guard and not plain code at the end, because a failing QVERIFY or QCOMPARE returns
        // from the function at once and would leave the shared services attached to dead locals.
        const auto restore = qScopeGuard([this] {
            independent_threads::attach(get_it_bindings::getIt().get<independent_threads::UploadSession>());
            VisitSaveServices::instance().attach(local(), mFixture->hive(), mFixture->apiServices());
        });

        VisitSave save;
        save.patient.patientName = QStringLiteral("Ann Able");
        save.path = recording(QStringLiteral("audio-h.wav"), "RIFF-handed");
        save.audioCompleted = true;
        save.duration = QStringLiteral("00:00:40");
        save.keepCopy = false;
        // Runs the event loop until the save itself has finished. The upload it starts may still
        // be under way then, so the online branch waits again.
        const VisitSaveOutcome out = QCoro::waitFor(VisitSaveServices::instance().saveVisit(save));

        if (handedOnline) {
            QCOMPARE(out.kind, VisitSaveOutcome::Kind::Uploading);
            QTRY_COMPARE(uploads().size(), 1);
            QVERIFY(uploads().first().header("authorization").endsWith("tok-handed"));
            // Besides checking the state, this keeps the function from returning while an upload
            // still uses the local session.
            QTRY_VERIFY(handed.uploadingAppointmentIds.isEmpty() && !handed.currentUpload);
            // The upload passes through the store as a taken entry, which is still listed after
            // the upload is over. Its provider, 88, comes from the handed session.
            const QList<UploadAudioModel> taken = mFixture->hive().getTakenUploads();
            QCOMPARE(taken.size(), 1);
            QCOMPARE(taken.first().providerId, std::optional<QString>(QStringLiteral("88")));
        } else {
            QCOMPARE(out.kind, VisitSaveOutcome::Kind::Queued);
            QVERIFY(mFixture->apiRequests().isEmpty());
            QCOMPARE(handed.pendingUploadCount, 1);
            const QList<UploadAudioModel> queue = mFixture->hive().getPendingUploadAudios();
            QCOMPARE(queue.size(), 1);
            QCOMPARE(queue.first().providerId, std::optional<QString>(QStringLiteral("88")));
        }
        // In both rows the registered session must show no trace: no queued count, no visit marked
        // as uploading and no current upload.
        QCOMPARE(local().pendingUploadCount, 0);
        QVERIFY(local().uploadingAppointmentIds.isEmpty() && !local().currentUpload);
    }

    // Three ways to get no usable visit: a refusal sent with status 200, a success without any
    // ids, and a server error. All must end in the queue, so the status code alone can't decide.
    void noVisitFromTheServerQueuesTheFile_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::newRow("refused") << QByteArray(R"({"status":"error","message":"Not allowed"})") << 200;
        QTest::newRow("unreadable") << QByteArray(R"({"status":"success"})") << 200;
        QTest::newRow("server error") << QByteArray(R"({"status":"error"})") << 500;
    }
    void noVisitFromTheServerQueuesTheFile() {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        // The handler installed in init() reads these two when the request comes, so setting them
        // before save() is enough.
        mCreateReply = reply;
        mCreateStatus = status;
        const QString path = recording(QStringLiteral("audio-r.wav"), "RIFF-refused");
        AddPatientForm *form = openForm(false, QStringLiteral("00:00:40"), path, true);
        form->save();

        QTRY_VERIFY(wentHome());
        // The notice says where the recording waits; no banner promises an upload.
        QVERIFY(mMessages->banners.isEmpty());
        QTRY_VERIFY(mMessages->snacks.contains(VisitSaveServices::creationFailedNotice));
        // Without an appointment id there is nothing to attach a file to, so the upload must not
        // start.
        QVERIFY(uploads().isEmpty());
        QCOMPARE(mFixture->hive().getPendingUploadAudios().size(), 1);
        // The entry keeps the path of the original recording, so the provider's audio is not lost
        // although the server gave no visit.
        QCOMPARE(mFixture->hive().getPendingUploadAudios().first().recordedPath.value_or(QString()), path);
        QCOMPARE(local().pendingUploadCount, 1);
    }

    // A picked file that holds no audio is refused here too, before anything is sent.
    void aPickedFileWithoutAudioIsRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty, online") << QByteArray() << true << VisitSaveServices::emptyFileMessage;
        QTest::newRow("empty, offline") << QByteArray() << false << VisitSaveServices::emptyFileMessage;
        QTest::newRow("a text file") << QByteArray("Visit notes, typed.\n") << true
                                     << VisitSaveServices::notAudioMessage;
    }
    void aPickedFileWithoutAudioIsRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, online);
        QFETCH(QString, message);
        local().isOnline = online;
        const QString path = recording(QStringLiteral("picked.mp3"), bytes);
        AddPatientForm *form = openForm(QVariant(), QStringLiteral("0:00:00"), path, true);
        // Name and age are valid, so the file is the only thing that can hold this save back.
        form->nameField()->setText(QStringLiteral("Kept Name"));
        form->ageField()->setText(QStringLiteral("40"));
        // Becomes null if the form is deleted, so the check below can tell a surviving form from a
        // dangling pointer before the pointer is used.
        QPointer<AddPatientForm> guard(form);
        form->save();

        QTRY_COMPARE(mMessages->snacks, QStringList{message});
        QVERIFY(guard);
        QCOMPARE(navigator()->topWidget(), static_cast<QWidget *>(form));
        QVERIFY(mMessages->banners.isEmpty());
        QVERIFY(mFixture->hive().getPendingUploadAudios().isEmpty());
        // Covers the creation request too: a refused file must not leave an empty visit on the
        // server.
        QVERIFY(mFixture->apiRequests().isEmpty());
    }

    // Two different failures with the same duty: the form stays open with its input, and no banner
    // claims that the file was queued.
    void nothingSavedKeepsTheForm_data() {
        QTest::addColumn<bool>("storeBroken");
        QTest::newRow("queue write fails") << true;
        QTest::newRow("file missing") << false;
    }
    void nothingSavedKeepsTheForm() {
        QFETCH(bool, storeBroken);
        local().isOnline = false;
        // The broken store gets a good recording and the missing file gets a working store, so
        // each row has one cause of failure and its own message.
        const QString path = storeBroken ? recording(QStringLiteral("audio-k.wav"), "RIFF-kept")
                                         : QStringLiteral("/nowhere/x.wav");
        AddPatientForm *form = openForm(false, QStringLiteral("00:00:40"), path, true);
        form->nameField()->setText(QStringLiteral("Kept Name"));
        // The replacement store has not had openBoxes() called, so writing the queue entry fails.
        // It is swapped in after the form was opened, just before the save.
        if (storeBroken)
            mFixture->useStore(new HiveServices);
        QPointer<AddPatientForm> guard(form);
        form->save();

        const QString expected =
            storeBroken ? VisitSaveServices::queueFailedMessage : VisitSaveServices::unreadableMessage;
        QTRY_VERIFY(mMessages->snacks.contains(expected));
        QVERIFY(guard);
        QCOMPARE(navigator()->topWidget(), static_cast<QWidget *>(form));
        QVERIFY(mMessages->banners.isEmpty());
        QCOMPARE(form->nameField()->text(), QStringLiteral("Kept Name"));
        // A failed write must not raise the counter, or the session would announce an upload that
        // no entry stands for.
        QCOMPARE(local().pendingUploadCount, 0);
        if (storeBroken) {
            // The failed save must leave the recording in place, since it is now the only copy and
            // the retry below reads it.
            QVERIFY(QFile::exists(path));
            auto *hive = new HiveServices;
            mFixture->useStore(hive);
            // The boxes have to be open before the second save. Waiting here makes sure of that,
            // as openBoxes() finishes asynchronously.
            QCoro::waitFor(hive->openBoxes());
            // The same form is saved again without refilling anything, which proves that a failed
            // save leaves it usable. One entry afterwards shows that the first try left nothing
            // behind.
            form->save();
            QTRY_VERIFY(wentHome());
            QCOMPARE(mMessages->banners, QStringList{VisitSaveOutcome::queuedBanner});
            QCOMPARE(mFixture->hive().getPendingUploadAudios().size(), 1);
        }
    }
};

// Supplies main() with the application object that the widgets need and runs the private slots as
// tests. The moc output is included below it because the class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_MAIN(AddPatientTest)
#include "tst_add_patient.moc"
