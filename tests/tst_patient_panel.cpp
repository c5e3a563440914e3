// The patient panel of a running visit and the save behind it: the three save paths against a fake
// server and a store in a temporary folder, the copy that goes, the banner only when an upload or
// a queue entry exists, the return to "/home", the form's messages and values, and the running
// visit that carries the paused ids of the state that started it.

#include "base/visits/file_size.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/common/storage_services.h"
#include "services/server/dio_services.h"
#include "services/visits/independent_threads.h"
#include "services/visits/playback.h"
#include "services/visits/recorder.h"
#include "services/visits/visit_save_services.h"
#include "state/visits/between_list_and_record_bloc.h"
#include "state/visits/home_screen_pc_bloc.h"
#include "state/visits/pc_appointment_bloc.h"
#include "state/visits/pc_record_bloc.h"
#include "state/visits/pc_start_visit_bloc.h"
#include "support/fake_server.h"
#include "support/home_stand_ins.h"
#include "support/markup_text.h"
#include "support/message_recorder.h"
#include "support/service_fixture.h"
#include "views/common/input_filter.h"
#include "views/common/widgets.h"
#include "views/shell/app_routes.h"
#include "views/shell/navigator.h"
#include "views/visits/pc_patient_screen.h"
#include "views/visits/pc_recording_screen.h"
#include "views/visits/pc_show_audio_windows.h"
#include "views/visits/running_visit_panel.h"
#include "views/visits/visit_form_parts.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <map>
#include <memory>

using namespace test_support;

namespace {

// The time the save code is given as "now", through setClock() in initTestCase(). The copy's file
// name and the uploaded file name are built from it, so kStamp has to be the same moment written
// with underscores: 09:07:02 on 2026-01-03 ends in _09_07_02.
const QDateTime kSaveTime(QDate(2026, 1, 3), QTime(9, 7, 2));
const QString kStamp = QStringLiteral("2026_01_03_09_07_02");
const QString kBanner = QStringLiteral("Audio will be uploaded soon!");

// The outer ids end in 0 and the ids inside "data" end in 1. An upload that carries A1, P1 and U1
// therefore shows that the inner ones were used; with equal ids a mix-up would go unnoticed.
const QByteArray kNewVisit =
    R"({"AppointmentId":"A0","PatientId":"P0","AudioId":"U0","message":"Created","status":"success",)"
    R"("data":{"resStatus":"success","resMessgae":"ok","appointment_id":"A1","patient_id":"P1",)"
    R"("audioId":"U1","generalProviderId":7}})";

// Gives 28 fixed bytes and 2500 computed ones, 2528 in all. The seed shifts the computed part, so
// recordings of different tests differ and an upload can be told to hold the right one.
QByteArray recordingBytes(int seed) {
    // A WAV file's first twelve bytes, then a multipart boundary the upload must carry intact.
    QByteArray bytes("RIFF\x24\0\0\0WAVE--\r\n--boundary\r\n", 28);
    // Steps of 17 reach every value from 0 to 255 once in 256 bytes, since 17 and 256 have no
    // common factor. With seed 1 the bytes run 1, 18, 35 and so on. Zero bytes and line ends are
    // thus among them, which a text-based transfer would damage.
    for (int i = 0; i < 2500; ++i)
        bytes.append(char((i * 17 + seed) % 256));
    return bytes;
}

// A file that cannot be opened gives an empty array, the same as an empty file. Compared with
// recordingBytes(), which has 2528 bytes, a missing file therefore fails the test.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Upload {
    std::map<QByteArray, QByteArray> fields;
    QByteArray fileName;
    QByteArray fileData;
};

// Sorts the parts of a multipart body: the one with a file name becomes the file, the others
// become fields by name. If a name occurs twice the last one stays. A body that cannot be parsed
// gives an empty Upload, so a later fields.at() finds nothing in it.
Upload uploadOf(const RecordedRequest &request) {
    Upload out;
    const auto parts = parseMultipart(request);
    if (!parts)
        return out;
    for (const MultipartPart &part : *parts) {
        if (part.hasFilename) {
            out.fileName = part.filename;
            out.fileData = part.data;
        } else {
            out.fields[part.name] = part.data;
        }
    }
    return out;
}

// A listed visit with its ids, from which tests change single fields. Date and time are in the
// form the list shows, 12/14/2026 and 09:05 AM; the upload is expected to carry them as 2026-12-14
// and 09:05.
AppointmentDetails knownRow() {
    AppointmentDetails row;
    row.bookingappointment_id = QStringLiteral("55");
    row.patient_id = QStringLiteral("7");
    row.patient_fname = QStringLiteral("Ann");
    row.patient_lname = QStringLiteral("Lee");
    row.patient_name = QStringLiteral("Ann Lee");
    row.age = QStringLiteral("41");
    row.gender = QStringLiteral("Female");
    row.appDate = QStringLiteral("12/14/2026");
    row.start_time = QStringLiteral("09:05 AM");
    row.reason_forvisit = QStringLiteral("Cough");
    row.audioId = QStringLiteral("AU-5");
    return row;
}

TemplateModel templ(const QString &id, const QString &name) {
    TemplateModel t;
    t.id = id;
    t.template_name = name;
    return t;
}

} // namespace

// One service fixture and one fake server serve the whole run, while window, page, blocs and
// message recorder are made anew in init(). A test opens a panel on the page with openPanel(),
// gives it a recording with handOver() and calls save(). What came of it is read from four places:
// the route stack, the recorded messages, the requests at the server and the stored queue.
class PatientPanelTest : public QObject {
    Q_OBJECT

    QTemporaryDir mHome;
    std::unique_ptr<ServiceFixture> mFixture;
    std::unique_ptr<MainWindow> mWindow;
    std::unique_ptr<MessageRecorder> mMessages;
    // The navigator's page and the blocs provided on it are watched through QPointer, because a
    // successful save takes the page off the stack. The pointers then turn null on deletion and do
    // not dangle.
    QPointer<QWidget> mPage;
    QPointer<HomeScreenPcBloc> mHomeBloc;
    QPointer<PCStartVisitBloc> mStartBloc;
    QPointer<BetweenListAndRecordBloc> mSelection;
    // These three steer the handler set in init(), which reads them when a request arrives. A test
    // changes them before save(); init() puts them back, so a delay or a break does not reach the
    // next test.
    QByteArray mCreateReply = kNewVisit;
    std::chrono::milliseconds mCreateDelay{0};
    bool mUploadsBreak = false;

    LocalDatas &local() { return mFixture->local(); }
    Navigator *navigator() const { return mWindow->navigator(); }

    // A take where the recorder makes them.
    QString recording(const QString &name, const QByteArray &bytes) {
        // The file object closes when the function returns, so the bytes are written out before
        // the caller uses the path. A file that cannot be opened ends the whole run, since a test
        // without its recording would fail for a reason that has nothing to do with its subject.
        const QString path = StorageServices::getTakesPath() + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write a recording");
        file.write(bytes);
        return path;
    }

    // Provides a fresh PcAppointmentBloc on the page and then builds the panel as the page's
    // child, in that order, so the bloc is there when the panel is made. Without details the panel
    // shows the form. An empty isDictate stands for a picked file, where the panel asks for the
    // record type itself.
    PcPatientScreen *openPanel(std::optional<bool> isDictate, std::optional<AppointmentDetails> details,
                               std::optional<PausedData> paused = std::nullopt) {
        BlocProvider::provide(mPage.data(), new PcAppointmentBloc(mFixture->local()));
        auto *panel = new PcPatientScreen(mFixture->local(), 683, isDictate, std::move(details),
                                          std::move(paused), mPage);
        mPage->layout()->addWidget(panel);
        panel->show();
        return panel;
    }

    // Takes the recorder's part: the event with path, completed flag and duration is what the
    // panel waits for before it shows its form. The path is not checked here, so tests that do not
    // save can pass one that does not exist.
    static void handOver(PcPatientScreen *panel, const QString &path, bool completed,
                         const QString &duration) {
        panel->bloc()->add(PcAppointmentBloc::ShowAppointment{path, completed, duration});
    }

    QList<RecordedRequest> requestsFor(const QByteArray &action) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &request : mFixture->apiRequests())
            if (actionOf(request) == action)
                out << request;
        return out;
    }
    QList<RecordedRequest> uploads() const { return requestsFor("addPelmarAppAudioContent"); }

    // The whole stack has to be "/home" alone. A loader still open above it, or the visit's page
    // still below it, makes this false, so waiting for it also waits for the loader to close.
    bool wentHome() const { return navigator()->routeNames() == QStringList{QStringLiteral("/home")}; }

    QStringList appSupportFiles() const {
        return QDir(StorageServices::getAppSupportPath()).entryList(QDir::Files);
    }
    // The one upload the service took waits, with its copy, for the visit list to show it.
    bool onlyTheTakenCopyLeft() const {
        // Three conditions hold together: one upload taken, an empty queue, and a support folder
        // whose single file is that upload's copy. The size is compared first, so first() is not
        // reached on an empty list. A second copy or a leftover file makes the result false.
        const QList<UploadAudioModel> taken = mFixture->hive().getTakenUploads();
        return taken.size() == 1 && mFixture->hive().getPendingUploadAudios().isEmpty() &&
               appSupportFiles() ==
                   QStringList{QFileInfo(taken.first().recordedPath.value_or(QString())).fileName()};
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mHome.isValid());
        // The standard folders (test mode) live under the home folder: keep them in the temporary one.
        qputenv("HOME", QFile::encodeName(mHome.path()));
        // Qt builds its per-application folders from the application name and the home folder.
        // Both are therefore set before the fixture is made, so that paths asked for later point
        // into the temporary folder.
        QCoreApplication::setApplicationName(QStringLiteral("KLVR"));
        mFixture = std::make_unique<ServiceFixture>();
        Navigator::setRouteBuilder([routes = AppRoutes::withHome(test_support::homeStandIns())](
                                       const QString &name, const QVariant &arg) -> QWidget * {
            if (name == QLatin1String("/home"))
                return routes(name, arg);
            auto *page = new QWidget;
            page->setObjectName(name);
            new QVBoxLayout(page);
            return page;
        });
        // Recorder and player get fakes, so the tests need no sound device. The save code gets a
        // fixed clock, without which the file names with their time stamp could not be compared.
        recorder::setDefaultSourceFactory(
            [] { return std::unique_ptr<recorder::AudioInput>(new recorder::FakeAudioInput); });
        playback::setEngine(new playback::FakePlaybackEngine);
        VisitSaveServices::setClock([] { return kSaveTime; });
    }
    void cleanupTestCase() {
        // Clock and recorder source are put back to their defaults, as both are set for the whole
        // process and not for this object. The fixture goes last.
        VisitSaveServices::setClock({});
        recorder::setDefaultSourceFactory({});
        mFixture.reset();
    }
    void init() {
        mFixture->resetSession();
        mCreateReply = kNewVisit;
        mCreateDelay = std::chrono::milliseconds(0);
        mUploadsBreak = false;
        LocalDatas &session = local();
        session.jwt = QStringLiteral("tok-1");
        session.isOnline = true;
        // The two actions of a save are answered from the members above: creating a visit with
        // mCreateReply after mCreateDelay, an upload with success or a broken connection. For
        // other actions the handler returns no scripted reply.
        mFixture->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            const QByteArray action = actionOf(request);
            if (action == "addUnknownAppAudioContent")
                return ScriptedReply::json(mCreateReply).delayed(mCreateDelay);
            if (action == "addPelmarAppAudioContent")
                return mUploadsBreak ? ScriptedReply::broken()
                                     : ScriptedReply::json(R"({"status":"success"})");
            return std::nullopt;
        });
        // Removes what earlier tests left in the support folder. The checks on appSupportFiles()
        // compare the whole folder, so one old copy there would fail them.
        QDir(StorageServices::getAppSupportPath()).removeRecursively();
        mMessages = std::make_unique<MessageRecorder>();
        mWindow = std::make_unique<MainWindow>();
        mWindow->resize(1366, 768);
        mWindow->show();
        // The window comes first, then the page, then the blocs provided on it, since each step
        // needs the one before. mPage is read from the top of the stack right after the push,
        // while nothing else lies above it.
        navigator()->push(QStringLiteral("/page"));
        mPage = navigator()->topWidget();
        mHomeBloc = BlocProvider::provide(mPage.data(), new HomeScreenPcBloc);
        mStartBloc = BlocProvider::provide(mPage.data(), new PCStartVisitBloc);
        mSelection = BlocProvider::provide(mPage.data(), new BetweenListAndRecordBloc);
        local().currentContext = mPage.data();
    }
    void cleanup() {
        // Upload jobs still running report into the session: let them finish first.
        QTRY_VERIFY(local().uploadingAppointmentIds.isEmpty() || QTest::currentTestFailed());
        mWindow.reset();
        mMessages.reset();
        // Runs the deletions that deleteLater() has put off. Otherwise widgets of this test would
        // be destroyed while the next one is already running, perhaps after the session they refer
        // to has been reset.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- the three save paths -------------------------------------------------------------------

    void knownPatientGoesStraightToItsVisit() {
        // The row has a name and all three ids, so the save needs no created visit: the upload
        // goes straight to appointment 55. The last check confirms that by the absence of a create
        // request.
        PcPatientScreen *panel = openPanel(false, knownRow());
        QVERIFY(panel->showsKnownPatient());
        const QByteArray bytes = recordingBytes(1);
        const QString path = recording(QStringLiteral("audio-1.wav"), bytes);
        handOver(panel, path, true, QStringLiteral("00:00:42"));
        panel->save();
        // The copy is made off the interface thread; the visit is marked once it is kept.
        QTRY_COMPARE(local().uploadingAppointmentIds, QStringList{QStringLiteral("55")});

        QTRY_VERIFY(wentHome());
        QCOMPARE(mMessages->banners, QStringList{kBanner});
        QTRY_COMPARE(uploads().size(), 1);
        const Upload sent = uploadOf(uploads().first());
        // The name is the stamp, an underscore, then the appointment id and the patient id without
        // a gap: 55 and 7 give "557". The server gets this name with the ending .mp3 while the
        // file part keeps the name of the copy.
        QCOMPARE(sent.fields.at("txtFileName"), QByteArray("2026_01_03_09_07_02_557.mp3"));
        QCOMPARE(sent.fields.at("ApptDate"), QByteArray("2026-12-14"));
        QCOMPARE(sent.fields.at("ApptTime"), QByteArray("09:05"));
        QCOMPARE(sent.fields.at("AppointmentId"), QByteArray("55"));
        QCOMPARE(sent.fields.at("PatientId"), QByteArray("7"));
        QCOMPARE(sent.fields.at("AudioId"), QByteArray("AU-5"));
        QCOMPARE(sent.fields.at("txtAudioType"), QByteArray("Record"));
        QCOMPARE(sent.fields.at("is_from"), QByteArray("DirectVisit"));
        QCOMPARE(sent.fields.at("duration"), QByteArray("00:00:42"));
        QCOMPARE(sent.fields.at("fileSize"), getFileSizeString(bytes.size()).toUtf8());
        // What goes is the copy in the application-support folder; the take it was made from is
        // not kept.
        QVERIFY2(sent.fileName.startsWith("visit_" + kStamp.toUtf8()), sent.fileName.constData());
        QCOMPARE(sent.fileData, bytes);
        QVERIFY(!QFile::exists(path));
        QTRY_VERIFY(local().uploadingAppointmentIds.isEmpty());
        // The taken copy waits for the list; nothing is left in the queue.
        QTRY_VERIFY(onlyTheTakenCopyLeft());
        QVERIFY(requestsFor("addUnknownAppAudioContent").isEmpty());
    }

    // Offline, the job sent for a listed visit fails: the provider hears that, and only that,
    // not first that the audio is on its way.
    void offlineKnownPatientHearsOnlyWhatBecameOfTheUpload() {
        // For a listed visit the job is sent even though the session is offline, so the connection
        // itself has to break as well. The recording then goes to the queue, where the last line
        // finds it.
        local().isOnline = false;
        mUploadsBreak = true;
        PcPatientScreen *panel = openPanel(false, knownRow());
        handOver(panel, recording(QStringLiteral("audio-off.wav"), recordingBytes(4)), true,
                 QStringLiteral("00:00:42"));
        panel->save();
        QTRY_VERIFY(wentHome());
        QTRY_VERIFY(local().uploadingAppointmentIds.isEmpty());
        // The list has to hold exactly this one message. A second snack, or a banner that promised
        // the upload before it failed, would break the rule stated above the test.
        QTRY_COMPARE(mMessages->snacks, QStringList{independent_threads::keptMessage});
        QVERIFY(mMessages->banners.isEmpty());
        QCOMPARE(mFixture->hive().getPendingUploadAudios().size(), 1);
    }

    // The longest of the three ways: no ids exist yet, so the visit is created first and the
    // upload then carries the ids from the reply. The order shows in the fields, since A1, P1 and
    // U1 are known only from that reply.
    void onlineNewVisitIsCreatedThenUploaded() {
        PcPatientScreen *panel = openPanel(false, std::nullopt);
        QVERIFY(!panel->showsKnownPatient());
        const QByteArray bytes = recordingBytes(2);
        const QString path = recording(QStringLiteral("audio-2.wav"), bytes);
        handOver(panel, path, true, QStringLiteral("00:01:05"));
        panel->nameField()->setText(QStringLiteral("jane roe"));
        panel->reasonField()->setText(QStringLiteral("follow-up"));
        // The form would otherwise start with the current day. Date and time are set here so that
        // the fields below can be compared with fixed texts.
        panel->setAppointmentDate(kSaveTime.date());
        panel->setAppointmentTime(QTime(9, 5));
        panel->save();

        QTRY_VERIFY(wentHome());
        QCOMPARE(mMessages->banners, QStringList{kBanner});
        QCOMPARE(requestsFor("addUnknownAppAudioContent").size(), 1);
        QVERIFY(requestsFor("addUnknownAppAudioContent").first().body.contains(R"("txtAudioType":"Record")"));
        QTRY_COMPARE(uploads().size(), 1);
        const Upload sent = uploadOf(uploads().first());
        QCOMPARE(sent.fields.at("AppointmentId"), QByteArray("A1"));
        // A new visit's patient goes under "PatientTempId", whereas the listed patient in the test
        // above goes under "PatientId". The file name follows the same pattern as there: A1 and P1
        // give "_A1P1".
        QCOMPARE(sent.fields.at("PatientTempId"), QByteArray("P1"));
        QCOMPARE(sent.fields.at("AudioId"), QByteArray("U1"));
        QCOMPARE(sent.fields.at("txtFileName"), QByteArray("2026_01_03_09_07_02_A1P1.mp3"));
        // Just the first letter of the text is raised: "jane roe" becomes "Jane roe", not "Jane
        // Roe", and "follow-up" becomes "Follow-up".
        QCOMPARE(sent.fields.at("PatientName"), QByteArray("Jane roe"));
        QCOMPARE(sent.fields.at("ApptReason"), QByteArray("Follow-up"));
        // The form writes the hour without a leading zero, so 09:05 goes as "9:05" and the
        // combined text as "2026-01-03 9:05:00". A listed visit's time, taken from its row, goes
        // as "09:05".
        QCOMPARE(sent.fields.at("ApptTime"), QByteArray("9:05"));
        QCOMPARE(sent.fields.at("dateTimeString"), QByteArray("2026-01-03 9:05:00"));
        // An age left empty goes as "0" in the form record and as the empty text for a new visit.
        QCOMPARE(sent.fields.at("age"), QByteArray(""));
        QCOMPARE(sent.fields.at("is_from"), QByteArray("DirectVisit"));
        QCOMPARE(sent.fileData, bytes);
        // The uploaded recording was the copy: it waits for the list; the take went with the save.
        QTRY_VERIFY(local().uploadingAppointmentIds.isEmpty());
        QVERIFY(!local().currentUpload);
        QTRY_VERIFY(onlyTheTakenCopyLeft());
        QVERIFY(!QFile::exists(path));
        // The path in the log is expected to be that of the copy, recognised by the support folder
        // and the stamp, and not that of the take, which is removed with the save.
        QVERIFY(mFixture->logText().contains(QStringLiteral("Recording path=> ") +
                                             StorageServices::getAppSupportPath() +
                                             QStringLiteral("/visit_") + kStamp));
    }

    // A visit recorded before midnight and saved after it keeps the day and the time the form
    // showed, online and queued alike.
    void aSaveAfterMidnightKeepsTheFormsDayAndTime_data() {
        QTest::addColumn<bool>("online");
        QTest::newRow("queued") << false;
        QTest::newRow("uploaded") << true;
    }
    void aSaveAfterMidnightKeepsTheFormsDayAndTime() {
        QFETCH(bool, online);
        local().isOnline = online;
        // The save code now believes it is four seconds past midnight on the 18th, while the form
        // below says 23:58 on the 17th. If the save used its own clock for the visit, both date
        // and time would come out wrong.
        VisitSaveServices::setClock([] { return QDateTime(QDate(2026, 12, 18), QTime(0, 0, 4)); });
        // A shared pointer to nothing still calls its deleter when it goes out of scope. That puts
        // the usual clock back on each way out: the early return of the queued row, the normal end
        // and a failed comparison, which returns from the function. init() does not set the clock,
        // so without this later tests would keep midnight.
        const std::shared_ptr<void> restore(
            nullptr, [](void *) { VisitSaveServices::setClock([] { return kSaveTime; }); });
        PcPatientScreen *panel = openPanel(false, std::nullopt);
        handOver(panel, recording(QStringLiteral("audio-mid.wav"), recordingBytes(6)), true,
                 QStringLiteral("00:01:00"));
        panel->nameField()->setText(QStringLiteral("jane roe"));
        panel->setAppointmentDate(QDate(2026, 12, 17));
        panel->setAppointmentTime(QTime(23, 58));
        panel->save();
        QTRY_VERIFY(wentHome());
        if (!online) {
            // In the queue, day and time stand apart, as "2026-12-17" and "23:58". The upload
            // joins them into one text with seconds added, as the online row checks further down.
            const QList<UploadAudioModel> queued = mFixture->hive().getPendingUploadAudios();
            QCOMPARE(queued.size(), 1);
            QCOMPARE(queued.first().selDate.value_or(QString()), QStringLiteral("2026-12-17"));
            QCOMPARE(queued.first().txtAppTime.value_or(QString()), QStringLiteral("23:58"));
            return;
        }
        QTRY_COMPARE(uploads().size(), 1);
        const Upload sent = uploadOf(uploads().first());
        QCOMPARE(sent.fields.at("dateTimeString"), QByteArray("2026-12-17 23:58:00"));
        QCOMPARE(sent.fields.at("ApptTime"), QByteArray("23:58"));
    }

    // From Save on the recording stands in the queue: a client that ends while the visit is created
    // finds it at the next start. It leaves once the server accepted the upload.
    void onlineSaveStandsInTheQueueWhileTheVisitIsCreated() {
        // About half a second in tests.
        mCreateDelay = std::chrono::milliseconds(500000);
        PcPatientScreen *panel = openPanel(false, std::nullopt);
        const QString path = recording(QStringLiteral("audio-9.wav"), recordingBytes(9));
        handOver(panel, path, true, QStringLiteral("00:00:20"));
        panel->nameField()->setText(QStringLiteral("jane roe"));
        panel->save();

        // The create request is the sign that save() has got past writing its queue entry. The
        // reply is still held back, so the entry can be looked at in between; an entry written
        // only after the reply would not be there yet.
        QTRY_COMPARE(requestsFor("addUnknownAppAudioContent").size(), 1);
        const QList<UploadAudioModel> held = mFixture->hive().getPendingUploadAudios();
        QCOMPARE(held.size(), 1);
        // The entry is marked as in flight and has no appointment id, because the server has not
        // given one yet. It already points to the copy in the support folder, not to the take.
        QVERIFY(held.first().inFlight);
        QVERIFY(!held.first().appointment_id);
        QCOMPARE(held.first().recordedPath.value_or(QString()), StorageServices::getAppSupportPath() +
                                                                    QStringLiteral("/visit_") + kStamp +
                                                                    QStringLiteral(".wav"));
        QVERIFY(uploads().isEmpty());

        // With the reply in, the upload follows and the entry has to leave the queue. The pending
        // count is checked as well, since it is kept apart from the stored entries and could get
        // out of step with them.
        QTRY_COMPARE(uploads().size(), 1);
        QTRY_VERIFY(local().uploadingAppointmentIds.isEmpty());
        QTRY_VERIFY(mFixture->hive().getPendingUploadAudios().isEmpty());
        QCOMPARE(local().pendingUploadCount, 0);
    }

    void offlineSaveQueuesTheCopy() {
        // Offline with no ids, the save sends nothing and writes a queue entry. The checks go
        // through that entry field by field, since it is what a later upload has to work with.
        local().isOnline = false;
        local().generalTemplates = {templ("1", "A"), templ("2", "B"), templ("3", "C")};
        PcPatientScreen *panel = openPanel(true, std::nullopt);
        const QByteArray bytes = recordingBytes(3);
        const QString path = recording(QStringLiteral("audio-3.wav"), bytes);
        handOver(panel, path, false, QStringLiteral("00:02:00"));
        panel->ageField()->setText(QStringLiteral("0"));
        panel->save();

        QTRY_VERIFY(wentHome());
        QCOMPARE(mMessages->banners, QStringList{VisitSaveOutcome::queuedBanner});
        QCOMPARE(local().pendingUploadCount, 1);
        const QList<UploadAudioModel> queue = mFixture->hive().getPendingUploadAudios();
        QCOMPARE(queue.size(), 1);
        const UploadAudioModel &entry = queue.first();
        // No visit was created, so there are no ids to add and the name is the bare stamp. Compare
        // the online case, where "_A1P1" and the ending follow.
        QCOMPARE(entry.txtFileName.value_or(QString()), kStamp);
        QVERIFY(!entry.appointment_id && !entry.patient_id);
        // The audio id is present but empty, while appointment and patient id are unset.
        QCOMPARE(entry.audioId, QString());
        QCOMPARE(entry.txtAudioType.value_or(QString()), QStringLiteral("Dictate"));
        // Offline too, the template sent is the one the form shows.
        QCOMPARE(entry.apptTemplateId.value_or(QString()), QStringLiteral("3"));
        QCOMPARE(entry.apptTemplateTxt.value_or(QString()), QStringLiteral("C"));
        QCOMPARE(entry.age, QStringLiteral("0"));
        // The recording was handed over as not completed, and the queue entry has to keep that.
        // The other two flags say that the entry belongs to no listed visit and has not been
        // uploaded.
        QVERIFY(!entry.audioCompleted);
        QVERIFY(!entry.exsistingAppointment);
        QVERIFY(!entry.is_upload);
        QVERIFY(entry.recordedPath->startsWith(StorageServices::getAppSupportPath() + QLatin1Char('/')));
        QCOMPARE(readAll(*entry.recordedPath), bytes);
        QVERIFY(mFixture->apiRequests().isEmpty());
    }

    void pausedVisitContinuesWithTheStatesIds() {
        // The list's selection is another visit now: the running visit keeps the ids it started with.
        AppointmentDetails other = knownRow();
        other.bookingappointment_id = QStringLiteral("99");
        mSelection->add(BetweenListAndRecordEvent{other});
        AppointmentDetails pausedRow;
        pausedRow.bookingappointment_id = QStringLiteral("B-3");
        pausedRow.patient_id = QStringLiteral("P-9");
        // The first name is "unknown" apart from blanks and case, so the panel shows the form and
        // not the known patient, although the row has ids. The visit is then saved along the
        // form's path with the paused ids.
        pausedRow.patient_fname = QStringLiteral(" Unknown ");
        pausedRow.audioId = QStringLiteral("AU-3");
        // The order is patient, appointment, audio. The ids differ from those of the list's
        // selection, 99 among them, so the upload fields below show which source was used.
        const PausedData paused{QStringLiteral("P-9"), QStringLiteral("B-3"), QStringLiteral("AU-3")};
        const QByteArray bytes = recordingBytes(4);
        const QString path = recording(QStringLiteral("picked.mp3"), bytes);

        // A visit still loading has no panel, so the factory returns null. Callers have to allow
        // for that before they use the result.
        QVERIFY(
            !makeRunningVisitPanel(mFixture->local(), mPage, PCStartVisitBloc::StartVisitLoading{}, 1000));
        QWidget *made = makeRunningVisitPanel(mFixture->local(), mPage,
                                              PCStartVisitBloc::ShowPlayer{pausedRow, path, paused}, 1000);
        auto *visit = qobject_cast<RunningVisitPanel *>(made);
        QVERIFY(visit);
        mPage->layout()->addWidget(visit);
        visit->show();
        QCOMPARE(visit->patientPanel()->pausedData, std::optional<PausedData>(paused));
        QVERIFY(!visit->patientPanel()->showsKnownPatient());
        // A picked file is handed over at once, as completed, with no recorded time.
        QTRY_VERIFY(visit->appointmentBloc()->shownRecording().has_value());
        QCOMPARE(visit->appointmentBloc()->shownRecording()->duration, QStringLiteral("0:00:00"));
        QVERIFY(visit->appointmentBloc()->shownRecording()->audioCompleted);
        QTRY_COMPARE(visit->recorder()->body(), PCRecordingScreen::Body::Player);
        QVERIFY(visit->patientPanel()->isVisible());

        // Switches the record type that a picked file asks for; kind 1 arrives in the upload as
        // "Dictate".
        visit->patientPanel()->setRecordKind(1);
        visit->patientPanel()->save();
        QTRY_VERIFY(wentHome());
        QCOMPARE(mMessages->banners, QStringList{kBanner});
        QTRY_COMPARE(uploads().size(), 1);
        // The paused visit already exists on the server, so creating one would double it. The
        // upload goes under the paused ids, and its name joins them like the others: B-3 and P-9
        // give "_B-3P-9".
        QVERIFY(requestsFor("addUnknownAppAudioContent").isEmpty());
        const Upload sent = uploadOf(uploads().first());
        QCOMPARE(sent.fields.at("AppointmentId"), QByteArray("B-3"));
        QCOMPARE(sent.fields.at("PatientTempId"), QByteArray("P-9"));
        QCOMPARE(sent.fields.at("AudioId"), QByteArray("AU-3"));
        QCOMPARE(sent.fields.at("txtFileName"), QByteArray("2026_01_03_09_07_02_B-3P-9.mp3"));
        QCOMPARE(sent.fields.at("txtAudioType"), QByteArray("Dictate"));
        QCOMPARE(sent.fileData, bytes);
        QTRY_VERIFY(local().uploadingAppointmentIds.isEmpty());
        // The client's copy of a picked file waits for the list; the picked file stays.
        QTRY_VERIFY(onlyTheTakenCopyLeft());
        QCOMPARE(readAll(path), bytes);
    }

    // ---- nothing announced that will not happen ------------------------------------------------

    void refusedVisitCreationQueuesTheRecording() {
        // The server answers, but with a refusal. The recording must not be lost for that: it has
        // to end up as one queue entry under the bare stamp, with no upload sent and the user
        // taken home.
        mCreateReply = R"({"status":"error","message":"Not allowed"})";
        PcPatientScreen *panel = openPanel(false, std::nullopt);
        const QString path = recording(QStringLiteral("audio-5.wav"), recordingBytes(5));
        handOver(panel, path, true, QStringLiteral("00:00:30"));
        panel->save();

        QTRY_VERIFY(wentHome());
        // The notice says where the recording waits; no banner promises an upload.
        QVERIFY(mMessages->banners.isEmpty());
        // Awaited with contains() and not compared as a list, so further messages do not matter
        // here. The empty banner list is what shows that no upload was promised.
        QTRY_VERIFY(mMessages->snacks.contains(VisitSaveServices::creationFailedNotice));
        QVERIFY(uploads().isEmpty());
        const QList<UploadAudioModel> queue = mFixture->hive().getPendingUploadAudios();
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue.first().txtFileName.value_or(QString()), kStamp);
        QCOMPARE(local().pendingUploadCount, 1);
    }

    void failedQueueWriteKeepsTheForm() {
        local().isOnline = false;
        PcPatientScreen *panel = openPanel(false, std::nullopt);
        const QString path = recording(QStringLiteral("audio-6.wav"), recordingBytes(6));
        handOver(panel, path, true, QStringLiteral("00:00:30"));
        panel->nameField()->setText(QStringLiteral("Kept Name"));
        // A store that is not open refuses every queue write.
        mFixture->useStore(new HiveServices);
        const int depth = navigator()->depth();
        QPointer<PcPatientScreen> guard(panel);
        panel->save();

        QTRY_VERIFY(mMessages->snacks.contains(VisitSaveServices::queueFailedMessage));
        QVERIFY(guard);
        QVERIFY(mMessages->banners.isEmpty());
        QCOMPARE(navigator()->depth(), depth);
        QCOMPARE(navigator()->topWidget(), mPage.data());
        QVERIFY(panel->bloc()->shownRecording().has_value());
        QCOMPARE(panel->nameField()->text(), QStringLiteral("Kept Name"));
        QCOMPARE(local().pendingUploadCount, 0);
        // The failed save leaves no copy behind but keeps the take. Without the take the second
        // attempt below would have nothing to save.
        QVERIFY(appSupportFiles().isEmpty());
        QVERIFY(QFile::exists(path));

        // Once the store takes it, the same form saves.
        auto *hive = new HiveServices;
        // The new store is opened after it is handed to the fixture, and the test waits until the
        // boxes are open. A save before that would meet the same refusal as the first one.
        mFixture->useStore(hive);
        QCoro::waitFor(hive->openBoxes());
        panel->save();
        QTRY_VERIFY(wentHome());
        QCOMPARE(mMessages->banners, QStringList{VisitSaveOutcome::queuedBanner});
        QCOMPARE(mFixture->hive().getPendingUploadAudios().size(), 1);
        QCOMPARE(mFixture->hive().getPendingUploadAudios().first().patientName, QStringLiteral("Kept Name"));
    }

    void unreadableRecordingIsNotAnnounced_data() {
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("online");
        QTest::newRow("form, online") << false << true;
        QTest::newRow("form, offline") << false << false;
        QTest::newRow("known patient") << true << true;
    }
    void unreadableRecordingIsNotAnnounced() {
        // The path below is in the temporary folder and no file was written there. The three rows
        // take the form online, the form offline and the listed visit, since each starts its save
        // in a different way and each has to stop before a message, request or entry comes of it.
        QFETCH(bool, known);
        QFETCH(bool, online);
        local().isOnline = online;
        PcPatientScreen *panel =
            openPanel(false, known ? std::optional<AppointmentDetails>(knownRow()) : std::nullopt);
        handOver(panel, StorageServices::getTempPath() + QStringLiteral("/gone.wav"), true,
                 QStringLiteral("00:00:30"));
        QPointer<PcPatientScreen> guard(panel);
        panel->save();

        QTRY_VERIFY(mMessages->snacks.contains(VisitSaveServices::unreadableMessage));
        QVERIFY(guard);
        QVERIFY(mMessages->banners.isEmpty());
        QCOMPARE(navigator()->topWidget(), mPage.data());
        QVERIFY(mFixture->hive().getPendingUploadAudios().isEmpty());
        QVERIFY(mFixture->apiRequests().isEmpty());
        QVERIFY(local().uploadingAppointmentIds.isEmpty());
    }

    // A picked file that holds no audio, one larger than the service takes, or one the disk
    // cannot hold a copy of is refused on the form as it is saved: nothing is copied, queued or
    // sent, and the form stays.
    void aPickedFileIsRefusedBeforeAnythingIsCopied_data() {
        // "head" is what is written to the file and "size" what the file is then grown to, so a
        // huge file needs only a few real bytes. A freeBytes of -1 leaves the disk's real free
        // space in force.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("message");
        const QByteArray wav = recordingBytes(11);
        const QByteArray pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj";
        // One byte above the limit, the smallest size that has to be refused. The file begins like
        // a WAV, so the refusal can only come from its size.
        const qint64 tooLarge = VisitSaveServices::largestUploadBytes + 1;
        const qint64 unset = -1;
        QTest::newRow("form: empty file")
            << QByteArray() << qint64(0) << unset << false << true << VisitSaveServices::emptyFileMessage;
        QTest::newRow("form: a document")
            << pdf << qint64(pdf.size()) << unset << false << false << VisitSaveServices::notAudioMessage;
        QTest::newRow("known patient: empty file")
            << QByteArray() << qint64(0) << unset << true << true << VisitSaveServices::emptyFileMessage;
        QTest::newRow("known patient: a document")
            << pdf << qint64(pdf.size()) << unset << true << true << VisitSaveServices::notAudioMessage;
        QTest::newRow("form: larger than the service takes")
            << wav << tooLarge << unset << false << true << VisitSaveServices::tooLargeMessage;
        QTest::newRow("known patient: larger than the service takes")
            << wav << tooLarge << unset << true << true << VisitSaveServices::tooLargeMessage;
        // The recording has 2528 bytes, more than the 1000 said to be free.
        QTest::newRow("form, offline: no room for the copy")
            << wav << qint64(wav.size()) << qint64(1000) << false << false
            << VisitSaveServices::noRoomMessage(wav.size());
        // 16 MiB are said to be free for a recording of 2528 bytes, and it is refused all the
        // same. The check therefore asks for a reserve beyond the size of the file.
        QTest::newRow("known patient: no room for the copy")
            << wav << qint64(wav.size()) << qint64(16LL * 1024 * 1024) << true << true
            << VisitSaveServices::noRoomMessage(wav.size());
    }
    void aPickedFileIsRefusedBeforeAnythingIsCopied() {
        QFETCH(QByteArray, head);
        QFETCH(qint64, size);
        QFETCH(qint64, freeBytes);
        QFETCH(bool, known);
        QFETCH(bool, online);
        QFETCH(QString, message);
        local().isOnline = online;
        const QString path = recording(QStringLiteral("picked.m4a"), head);
        // Failed comparisons return from the function at once, so removal is left to a guard that
        // also runs then. In the rows with a large size this matters most.
        const auto removeIt = qScopeGuard([&path] { QFile::remove(path); });
        if (size > head.size()) {
            // Sparse: a file of gigabytes that takes no room.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(size));
        }
        if (freeBytes >= 0)
            DioServices::setFreeSpaceForTests(freeBytes);
        // The free space set for a row is valid for the whole process, so it has to be lifted on
        // each way out. In rows that set none, lifting it changes nothing.
        const auto roomAgain = qScopeGuard([] { DioServices::setFreeSpaceForTests(std::nullopt); });
        PcPatientScreen *panel =
            openPanel(std::nullopt, known ? std::optional<AppointmentDetails>(knownRow()) : std::nullopt);
        handOver(panel, path, true, QStringLiteral("0:00:00"));
        if (!known)
            panel->nameField()->setText(QStringLiteral("Jane Roe"));
        QPointer<PcPatientScreen> guard(panel);
        panel->save();

        // Exactly one message is expected, with the row's text. Once it is there the refusal is
        // complete, and the checks after it look for traces: copy, entry, request or upload mark.
        QTRY_COMPARE(mMessages->snacks, QStringList{message});
        QVERIFY(guard);
        QVERIFY(mMessages->banners.isEmpty());
        QCOMPARE(navigator()->topWidget(), mPage.data());
        QVERIFY(appSupportFiles().isEmpty());
        QVERIFY(mFixture->hive().getPendingUploadAudios().isEmpty());
        QVERIFY(mFixture->apiRequests().isEmpty());
        QVERIFY(local().uploadingAppointmentIds.isEmpty());
        // The picked file belongs to the user, so a refusal must leave it as it was, at its full
        // size.
        QCOMPARE(QFileInfo(path).size(), size);
    }

    // What a picked file begins with decides whether it is taken as audio; the WAV forms that
    // recorders write past 4 GB (RF64, BW64) are WAV too.
    void whatCountsAsAPickedRecording_data() {
        // For the three WAV forms both marks count: the first four bytes and "WAVE" at offset 8.
        // That is why a RIFF file with AVI in that place, or RF64 with other content there, is
        // refused. The lengths are given by hand because the texts contain zero bytes, at which a
        // plain literal would end.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("audio");
        QTest::newRow("RIFF WAVE") << QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) << true;
        QTest::newRow("RF64 WAVE") << QByteArray("RF64\xff\xff\xff\xffWAVEds64", 16) << true;
        QTest::newRow("BW64 WAVE") << QByteArray("BW64\xff\xff\xff\xffWAVEds64", 16) << true;
        QTest::newRow("RIFF, not WAVE") << QByteArray("RIFF\x24\0\0\0AVI LIST", 16) << false;
        QTest::newRow("RF64, not WAVE") << QByteArray("RF64\xff\xff\xff\xffJUNKJUNK", 16) << false;
        QTest::newRow("MP3 with its tag") << QByteArray("ID3\x04\0\0\0\0\0\x21", 10) << true;
        QTest::newRow("MP3 frame") << QByteArray("\xff\xfb\x90\x64\0\0", 6) << true;
        // The literal is split after \x1c on purpose: the next letter is an "f", a hexadecimal
        // digit, and would be read as part of the escape. The mark "ftyp" has to start at offset
        // 4, after the four bytes of the size.
        QTest::newRow("M4A") << QByteArray("\0\0\0\x1c"
                                           "ftypM4A \0\0\x02\0",
                                           16)
                             << true;
        QTest::newRow("a document") << QByteArray("%PDF-1.7\n%\xe2\xe3", 12) << false;
    }
    void whatCountsAsAPickedRecording() {
        QFETCH(QByteArray, head);
        QFETCH(bool, audio);
        // Every row gets the same file name with the ending .wav, the document too. The result
        // thus depends on the content and not on the name.
        const QString path = recording(QStringLiteral("picked.wav"), head);
        const auto removeIt = qScopeGuard([&path] { QFile::remove(path); });
        QCOMPARE(VisitSaveServices::looksLikeAudio(path), audio);
        // The same files go through the check made before a copy. An empty text means that the
        // file is accepted; a refused one gets the message about content, not one about size or
        // room.
        QCOMPARE(VisitSaveServices::refusalBeforeCopy(path, true, false),
                 audio ? QString() : VisitSaveServices::notAudioMessage);
    }

    // The copy is made on a worker thread: the call comes back before it is done, and how far it
    // came is told on the interface thread, in order, up to the whole file.
    void theCopyIsMadeOffTheInterfaceThread() {
        // 2528 bytes and another 5 MiB, 5245408 in all. The file has to be large enough for
        // progress to be told more than once, which is checked below with at least two reports.
        QByteArray bytes = recordingBytes(12);
        bytes.append(QByteArray(5 * 1024 * 1024, 'a'));
        const QString path = recording(QStringLiteral("long.wav"), bytes);
        QList<qint64> told;
        bool fromTheInterfaceThread = true;
        QCoro::Task<QString> copying =
            VisitSaveServices::keepCopyOffThread(path, kStamp, [&](qint64 copied, qint64 total) {
                // Gathered in a flag and checked after the copy. A failed comparison inside the
                // lambda leaves only the lambda, not the test, so the flag is what lets the test
                // itself stop.
                fromTheInterfaceThread = fromTheInterfaceThread && QThread::currentThread() == qApp->thread();
                QCOMPARE(total, qint64(bytes.size()));
                told << copied;
            });
        // The task has just been started and must not be finished yet. If the copy were made
        // within the call, the task would be ready here and the window would have stood still
        // meanwhile.
        QVERIFY(!copying.isReady());
        const QString kept = QCoro::waitFor(std::move(copying));
        QCOMPARE(kept, StorageServices::getAppSupportPath() + QStringLiteral("/visit_") + kStamp +
                           QStringLiteral(".wav"));
        QCOMPARE(readAll(kept), bytes);
        // The last report travels through the event loop and may come after the result of the
        // copy, so it is awaited. Until a report has come the left side counts as 0.
        QTRY_COMPARE(told.isEmpty() ? 0 : told.last(), qint64(bytes.size()));
        QVERIFY(fromTheInterfaceThread);
        QVERIFY(told.size() >= 2);
        QVERIFY(std::is_sorted(told.cbegin(), told.cend()));
        QVERIFY(QFile::remove(kept));
    }

    // While the copy is made the loader says how far it came.
    void theLoaderTellsHowFarTheCopyCame() {
        // Holds back the answer to the visit's creation, which comes after the copy. The loader
        // stays open that long, so the test has time to read its line at 100 %.
        mCreateDelay = std::chrono::milliseconds(500000);
        PcPatientScreen *panel = openPanel(false, std::nullopt);
        handOver(panel, recording(QStringLiteral("audio-12.wav"), recordingBytes(12)), true,
                 QStringLiteral("00:00:20"));
        panel->nameField()->setText(QStringLiteral("jane roe"));
        panel->save();
        QLabel *line = nullptr;
        // Looks the label up again on each try, since the loader opens only some time after save()
        // and has to be the top widget of the stack by then. The double brackets keep the
        // assignment a single macro argument with its result tested.
        QTRY_VERIFY((line = navigator()->topWidget()->findChild<QLabel *>(QStringLiteral("loaderText"))));
        QTRY_COMPARE(line->text(), QStringLiteral("Keeping a copy of the recording: 100 %"));
        QTRY_VERIFY(wentHome());
        QTRY_VERIFY(local().uploadingAppointmentIds.isEmpty());
    }

    void knownPatientWithoutAudioIdIsQueuedAsANewVisit() {
        AppointmentDetails row = knownRow();
        // The upload for a listed visit needs the audio id. Without it the session being online
        // does not help, so the recording is queued with the patient's details from the row, as a
        // new visit would be, and the user is told by a notice and not by the banner.
        row.audioId.reset();
        PcPatientScreen *panel = openPanel(true, row);
        const QByteArray bytes = recordingBytes(7);
        handOver(panel, recording(QStringLiteral("audio-7.wav"), bytes), true, QStringLiteral("00:00:30"));
        panel->save();

        QTRY_VERIFY(wentHome());
        QVERIFY(mMessages->banners.isEmpty());
        QTRY_VERIFY(mMessages->snacks.contains(VisitSaveServices::noAudioIdNotice));
        QVERIFY(local().uploadingAppointmentIds.isEmpty());
        const QList<UploadAudioModel> queue = mFixture->hive().getPendingUploadAudios();
        QCOMPARE(queue.size(), 1);
        // Name, gender and reason come from the row, as no form was shown in which they could have
        // been typed. The record type comes from the panel, which was opened for a dictation.
        QCOMPARE(queue.first().patientName, QStringLiteral("Ann Lee"));
        QCOMPARE(queue.first().txtGender.value_or(QString()), QStringLiteral("Female"));
        QCOMPARE(queue.first().reason.value_or(QString()), QStringLiteral("Cough"));
        QCOMPARE(queue.first().txtAudioType.value_or(QString()), QStringLiteral("Dictate"));
        QCOMPARE(readAll(*queue.first().recordedPath), bytes);
        QCOMPARE(local().pendingUploadCount, 1);
    }

    void saveBeforeTheHandOverOnlyReturnsHome() {
        PcPatientScreen *panel = openPanel(false, knownRow());
        // No recording has been handed over, so there is nothing to copy or send. The save still
        // closes the visit, without a banner that would announce an upload.
        panel->save();
        QTRY_VERIFY(wentHome());
        QVERIFY(mMessages->banners.isEmpty());
        QVERIFY(mFixture->apiRequests().isEmpty());
    }

    // ---- the form --------------------------------------------------------------------------------

    void validationMessages_data() {
        // Rows stand on both sides of each limit: 116 and 117 for the age, 225 and 226 characters
        // for the reason. "0116" has the value 116 and is refused for its four characters. An
        // empty age is accepted, an empty name is not.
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
                                                << "0116"
                                                << "Enter valid Age";
        QTest::newRow("age empty") << "age"
                                   << ""
                                   << "";
        QTest::newRow("reason of 225") << "reason" << QString(225, QLatin1Char('a')) << "";
        QTest::newRow("reason of 226")
            << "reason" << QString(226, QLatin1Char('a')) << "Reason must be less than 225 characters";
        QTest::newRow("name empty") << "name"
                                    << ""
                                    << "Patient Name is required.";
        QTest::newRow("name with a symbol") << "name"
                                            << "Ann#"
                                            << "Enter a valid Patient Name";
    }
    void validationMessages() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // Offline, a valid form ends in the queue and needs no server, so the accepted rows can be
        // followed all the way home.
        local().isOnline = false;
        PcPatientScreen *panel = openPanel(false, std::nullopt);
        handOver(panel, recording(QStringLiteral("audio-8.wav"), recordingBytes(8)), true,
                 QStringLiteral("00:00:30"));
        // Only the field under test is changed. The others keep the values the form starts with,
        // among them the name it makes up, so a message can come from this field alone.
        DecoratedTextField *target = field == "age"      ? panel->ageField()
                                     : field == "reason" ? panel->reasonField()
                                                         : panel->nameField();
        target->setText(text);
        const int depth = navigator()->depth();
        panel->save();
        // Read straight after save() with no wait: the fields are checked before the copy or the
        // loader starts. A refused form thus stays at the same depth with its recording still
        // handed over.
        QCOMPARE(target->errorText().value_or(QString()), message);
        if (message.isEmpty()) {
            QTRY_VERIFY(wentHome());
        } else {
            // Nothing is sent and no loader shows.
            QCOMPARE(navigator()->depth(), depth);
            QVERIFY(panel->bloc()->shownRecording().has_value());
            QVERIFY(mFixture->hive().getPendingUploadAudios().isEmpty());
        }
    }

    void formStartsWithTheSessionsValues() {
        local().patientTypes = {QStringLiteral("New Patient"), QStringLiteral("Follow-up")};
        local().generalTemplates = {templ("1", "A"), templ("2", "B"), templ("3", "C")};
        PcPatientScreen *panel = openPanel(false, std::nullopt);
        // The form waits for the recording.
        QVERIFY(!panel->findChild<QWidget *>(QStringLiteral("patientBody"))->isVisible());
        handOver(panel, QStringLiteral("x.wav"), true, QStringLiteral("0:00:00"));
        QVERIFY(panel->findChild<QWidget *>(QStringLiteral("patientBody"))->isVisible());
        // The name is made up from the current time, so only its beginning can be compared here.
        // The exact digits are checked at the end with a fixed time.
        QVERIFY(panel->nameField()->text().startsWith(QStringLiteral("Patient ")));
        QCOMPARE(panel->patientType(), QStringLiteral("New Patient"));
        QCOMPARE(panel->genderChoice(), 0);
        // Index 2 is the third chip: with three general templates the form starts on "C".
        // templateChoice() shows what happens when there are fewer.
        QCOMPARE(panel->generalTemplateIndex(), std::optional<int>(2));
        QCOMPARE(panel->dateField()->text(), DateTypes::toDisplayDate(QDate::currentDate()));
        QCOMPARE(panel->findChild<QComboBox *>(QStringLiteral("genderBox"))->count(), 3);
        // Month, day, hour and minute are joined without padding: 12, 14, 9 and 5 give "121495".
        QCOMPARE(visit_form::initialPatientName(QDateTime(QDate(2026, 12, 14), QTime(9, 5))),
                 QStringLiteral("Patient 121495"));
    }

    void minutesArePaddedOnThisPanel_data() {
        // Minutes get two digits and the hour does not: 09:05 gives "9:05" and midnight "0:00".
        // The upload's "ApptTime" in the online test has this same form.
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("09:05") << QTime(9, 5) << "9:05";
        QTest::newRow("14:30") << QTime(14, 30) << "14:30";
        QTest::newRow("midnight") << QTime(0, 0) << "0:00";
    }
    void minutesArePaddedOnThisPanel() {
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        PcPatientScreen *panel = openPanel(false, std::nullopt);
        panel->setAppointmentTime(time);
        QCOMPARE(panel->formRecord().txtAppTime.value_or(QString()), expected);
    }

    void formRecordCarriesTheFormsValues() {
        PcPatientScreen *panel = openPanel(false, std::nullopt);
        panel->nameField()->setText(QStringLiteral("Ann"));
        // Age and reason are both emptied, and the record treats them differently: the age becomes
        // "0" while the reason is left unset.
        panel->ageField()->setText(QString());
        panel->reasonField()->setText(QString());
        panel->setGenderChoice(2);
        panel->setAppointmentDate(QDate(2026, 2, 9));
        const AddPatient record = panel->formRecord();
        QCOMPARE(record.patientName.value_or(QString()), QStringLiteral("Ann"));
        QCOMPARE(record.txtGender.value_or(QString()), QStringLiteral("Unspecified"));
        QCOMPARE(record.txtAppDate.value_or(QString()), QStringLiteral("02/09/2026"));
        QCOMPARE(record.txtage.value_or(QString()), QStringLiteral("0"));
        QVERIFY(!record.txtAppReason);
        // The fallback is "-" so that the comparison can tell an unset value from an empty one.
        // With an empty fallback both would pass, and the record has to carry the empty text.
        QCOMPARE(record.txtMRN.value_or(QStringLiteral("-")), QString());
        QCOMPARE(record.txtPatientType.value_or(QString()), QStringLiteral("New Patient"));
    }

    // The name takes the letters of every script with their marks, digits and blanks, typed or
    // pasted; what it leaves out it names under the field, and the record holds what it shows.
    void nameTakesLettersOfEveryScriptAndSaysWhatItLeavesOut_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("notice"); // empty: none
        const QString takes = input_filter::lettersDigitsBlanksText;
        // A letter typed as base and combining mark is kept as one composed character: "e" and
        // U+0301 become U+00E9. The field, the record and the expected text hold the composed
        // form, so the same name does not exist in two spellings.
        QTest::newRow("accents typed as base and mark")
            << QStringLiteral("Jose\u0301 Mu\u0308ller") << QStringLiteral("Jos\u00E9 M\u00FCller") << "";
        QTest::newRow("Chinese") << QStringLiteral("\u738B\u4F1F") << QStringLiteral("\u738B\u4F1F") << "";
        QTest::newRow("Japanese with an ideographic space")
            << QStringLiteral("\u5C71\u7530\u3000\u592A\u90CE")
            << QStringLiteral("\u5C71\u7530\u3000\u592A\u90CE") << "";
        // This letter lies above U+FFFF and takes two units in a QString. A filter that looked at
        // single units would see two halves that are no letters and drop them.
        QTest::newRow("outside the basic plane")
            << QStringLiteral("\U00020BB7\u91CE") << QStringLiteral("\U00020BB7\u91CE") << "";
        QTest::newRow("Devanagari vowel signs")
            << QStringLiteral("\u092A\u094D\u0930\u093F\u092F\u093E")
            << QStringLiteral("\u092A\u094D\u0930\u093F\u092F\u093E") << "";
        QTest::newRow("Arabic digits") << QStringLiteral("\u0639\u0644\u064A \u0663")
                                       << QStringLiteral("\u0639\u0644\u064A \u0663") << "";
        // Refused characters are dropped without a blank in their place, so the parts of the name
        // close up. The notice lists them in the order in which they stood, followed by what the
        // field takes.
        QTest::newRow("apostrophe and hyphen")
            << "O'Brien-Smith"
            << "OBrienSmith" << QStringLiteral("Not taken: \"'\", \"-\". ") + takes;
        QTest::newRow("an emoji") << QStringLiteral("Ana \U0001F642") << "Ana "
                                  << QStringLiteral("Not taken: \"\U0001F642\". ") + takes;
        // The sequence has four code points, of which two are invisible: the joiner U+200D and the
        // selector U+FE0F. Those are dropped silently, and the notice names just the two that can
        // be seen.
        QTest::newRow("an emoji sequence with its joiners")
            << QStringLiteral("\U0001F469\u200D\u2695\uFE0F Lee") << " Lee"
            << QStringLiteral("Not taken: \"\U0001F469\", \"\u2695\". ") + takes;
    }
    void nameTakesLettersOfEveryScriptAndSaysWhatItLeavesOut() {
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        QFETCH(QString, notice);
        PcPatientScreen *panel = openPanel(false, std::nullopt);
        // Uses the inner line edit and the clipboard, so the text takes the way of a user's paste.
        // The line is cleared first because the form starts with a made-up name that the pasted
        // text would join.
        QLineEdit *line = panel->nameField()->lineEdit();
        line->clear();
        QApplication::clipboard()->setText(pasted);
        line->paste();
        QCOMPARE(panel->nameField()->text(), shown);
        QCOMPARE(panel->nameField()->noticeText().value_or(QString()), notice);
        auto *words = panel->nameField()->findChild<QLabel *>(QStringLiteral("notice"));
        // The form is hidden until a recording is handed over, which does not happen here, so
        // isVisible() would be false in each row. isVisibleTo() asks whether the label would show
        // if the field did. A label that does not exist counts as hidden.
        QCOMPARE(words && words->isVisibleTo(panel->nameField()), !notice.isEmpty());
        QCOMPARE(panel->formRecord().patientName.value_or(QString()), shown);
        // Typing on keeps the words in sight; emptying the field takes them away.
        QTest::keyClicks(line, QStringLiteral("x"));
        QCOMPARE(panel->nameField()->noticeText().value_or(QString()), notice);
        // Selects the text and deletes it by key, as a user would, so the emptying passes through
        // the same signals as typing. The notice then has to be gone, not just empty.
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(line, Qt::Key_Delete);
        QCOMPARE(line->text(), QString());
        QCOMPARE(panel->nameField()->noticeText(), std::nullopt);
    }

    void templateChoice_data() {
        // The rows show which choice goes first: a custom template or a pressed chip, then the
        // preselected third chip, then the profile's own default, and last the fixed entry with id
        // 128. The first row checks that being offline does not change the result.
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("generals");
        QTest::addColumn<QString>("press"); // "chip0", "custom:<name>", or ""
        QTest::addColumn<QString>("defprompt");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("offline, the custom name shown") << false << 3 << "custom:Mine"
                                                        << "21"
                                                        << "22"
                                                        << "Mine";
        QTest::newRow("third chip at first") << true << 3 << ""
                                             << "21"
                                             << "3"
                                             << "C";
        QTest::newRow("a chip pressed") << true << 3 << "chip0"
                                        << "21"
                                        << "1"
                                        << "A";
        QTest::newRow("custom name") << true << 3 << "custom:Mine"
                                     << ""
                                     << "22"
                                     << "Mine";
        // With two general templates there is no third chip to preselect. The profile's default 21
        // is found among the provider's own templates, and its name "Own" goes along.
        QTest::newRow("too few chips: the profile's default") << true << 2 << ""
                                                              << "21"
                                                              << "21"
                                                              << "Own";
        // Again no chip is preselected, and 77 is in neither list. The record still needs a
        // template, so the fixed id and name are used.
        QTest::newRow("nothing matches") << true << 2 << ""
                                         << "77"
                                         << "128"
                                         << "Default Template";
    }
    void templateChoice() {
        QFETCH(bool, online);
        QFETCH(int, generals);
        QFETCH(QString, press);
        QFETCH(QString, defprompt);
        QFETCH(QString, id);
        QFETCH(QString, name);
        const QList<TemplateModel> all = {templ("1", "A"), templ("2", "B"), templ("3", "C")};
        // Takes the first two or three of the list. Templates and profile are set before the panel
        // is opened, because the form picks its first chip from them when it is made.
        local().generalTemplates = all.mid(0, generals);
        local().templates = {templ("21", "Own"), templ("22", "Mine")};
        UserInfo profile;
        profile.defprompt_id = defprompt;
        local().userInfo = profile;
        PcPatientScreen *panel = openPanel(false, std::nullopt);
        // "chip0" presses the first chip. For "custom:Mine" the seven characters of "custom:" are
        // cut off and "Mine" is chosen. An empty text leaves the form's first choice alone.
        if (press == "chip0")
            panel->pressGeneralTemplate(0);
        else if (press.startsWith("custom:"))
            panel->chooseCustomTemplate(press.mid(7));
        local().isOnline = online;
        const AddPatient record = panel->formRecord();
        QCOMPARE(record.apptTemplateId.value_or(QString()), id);
        QCOMPARE(record.apptTemplateTxt.value_or(QString()), name);
    }

    void chipsFollowTheirRules() {
        // Goes through the selection step by step on one panel, so the order of the presses
        // matters: each check builds on the chip and the custom choice left by the one before.
        local().generalTemplates = {templ("1", "A"), templ("2", "B"), templ("3", "C")};
        PcPatientScreen *panel = openPanel(false, std::nullopt);
        // Without templates of the provider's own, the selected chip stays selected.
        panel->pressGeneralTemplate(2);
        QCOMPARE(panel->generalTemplateIndex(), std::optional<int>(2));
        // The provider now has a template to fall back on, and the same press clears the selected
        // chip. The list is changed while the panel is open, so it has to be read at the press and
        // not when the panel was made.
        local().templates = {templ("21", "Own")};
        panel->pressGeneralTemplate(2);
        QCOMPARE(panel->generalTemplateIndex(), std::nullopt);
        UserInfo profile;
        profile.defprompt_id = QStringLiteral("21");
        local().userInfo = profile;
        // No chip is selected and nothing was chosen by hand, so the name shown is that of the
        // profile's default, id 21. It is only shown; the choice itself is made two lines further
        // down.
        QCOMPARE(panel->customTemplateShown(), QStringLiteral("Own"));
        panel->pressGeneralTemplate(1);
        // Chip 1 is selected just before, so that the custom choice has something to clear. Chip
        // and custom template exclude each other in both directions, as the last press shows.
        panel->chooseCustomTemplate(QStringLiteral("Own"));
        QCOMPARE(panel->generalTemplateIndex(), std::nullopt);
        QCOMPARE(panel->customTemplate(), std::optional<QString>(QStringLiteral("Own")));
        // A chip clears the custom choice.
        panel->pressGeneralTemplate(0);
        QCOMPARE(panel->customTemplate(), std::nullopt);
        QCOMPARE(panel->generalTemplateIndex(), std::optional<int>(0));
    }

    // ---- the known patient -------------------------------------------------------------------

    void knownPatientOrForm_data() {
        // Just one word leads to the form: "unknown", whatever its case and the blanks around it.
        // A row without a first name counts as a known patient.
        QTest::addColumn<QString>("fname");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<bool>("known");
        QTest::newRow("a name") << "Ann" << false << true;
        QTest::newRow("Unknown with blanks") << "  Unknown " << false << false;
        QTest::newRow("unknown") << "unknown" << false << false;
        QTest::newRow("no first name") << "" << true << true;
    }
    void knownPatientOrForm() {
        QFETCH(QString, fname);
        QFETCH(bool, missing);
        QFETCH(bool, known);
        AppointmentDetails row = knownRow();
        if (missing)
            row.patient_fname.reset();
        else
            row.patient_fname = fname;
        // The rule is checked on its own and on an opened panel, so a panel that decided by a rule
        // of its own would be noticed.
        QCOMPARE(visit_form::isKnownPatient(row), known);
        QCOMPARE(openPanel(false, row)->showsKnownPatient(), known);
    }

    void knownPatientRowsLeaveOutWhatIsMissing() {
        AppointmentDetails row = knownRow();
        // The word "Gender" itself counts as no gender, and an empty reason as no reason. In both
        // cases the whole line is left out, so no label stands there without a value.
        row.gender = QStringLiteral("Gender");
        row.reason_forvisit = QString();
        PcPatientScreen *panel = openPanel(std::nullopt, row);
        QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("patientName"))->text(),
                 QStringLiteral("Ann Lee"));
        QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("rowAge"))->text(), QStringLiteral("Age: 41"));
        QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("rowTime"))->text(),
                 QStringLiteral("Time: 09:05 AM"));
        QVERIFY(!panel->findChild<QLabel *>(QStringLiteral("rowGender")));
        QVERIFY(!panel->findChild<QLabel *>(QStringLiteral("rowReason")));
        // A picked file asks for the record type.
        QVERIFY(panel->findChild<QWidget *>(QStringLiteral("dictateRadio")));
    }

    // The row's texts come from the server: markup in them is shown as it stands and loads nothing.
    void knownPatientShowsServerTextAsItStands() {
        // By default a QLabel guesses from its content whether a text is rich text, so markup in a
        // name would be rendered. Each label that shows server text therefore has to be set to
        // plain text, which showsPlain() checks beside the unchanged text.
        const MarkupText markup;
        AppointmentDetails row = knownRow();
        row.patient_name = markup.text();
        row.age = markup.text();
        row.gender = markup.text();
        row.reason_forvisit = markup.text();
        PcPatientScreen *panel = openPanel(std::nullopt, row);
        auto *name = panel->findChild<QLabel *>(QStringLiteral("patientName"));
        QVERIFY(name);
        QCOMPARE(name->text(), markup.text());
        QVERIFY(showsPlain(name));
        // The labels are named "row" and the field, and their text starts with the same word, so
        // one list serves for both. The label's name is printed on failure to show which line it
        // was.
        for (const char *field : {"Age", "Gender", "Reason"}) {
            auto *line = panel->findChild<QLabel *>(QStringLiteral("row") + QLatin1String(field));
            QVERIFY2(line, field);
            QCOMPARE(line->text(), QLatin1String(field) + QStringLiteral(": ") + markup.text());
            QVERIFY2(showsPlain(line), field);
        }
    }

    // Template names go on buttons: an "&" in one is shown, not taken as a shortcut mark.
    void templateChipsShowAnAmpersand() {
        local().generalTemplates = {templ("1", "Q&A"), templ("2", "R & D")};
        PcPatientScreen *panel = openPanel(false, std::nullopt);
        const QStringList names = {QStringLiteral("Q&A"), QStringLiteral("R & D")};
        for (int i = 0; i < names.size(); ++i) {
            auto *chip = panel->findChild<QPushButton *>(QStringLiteral("chip%1").arg(i));
            QVERIFY(chip);
            // In a button's text a single "&" marks the next letter as a shortcut and is not
            // drawn, while "&&" draws one. No shortcut may be found, and undoing the doubling has
            // to give back the template's name.
            QVERIFY(QKeySequence::mnemonic(chip->text()).isEmpty());
            QCOMPARE(QString(chip->text()).replace(QStringLiteral("&&"), QStringLiteral("&")), names[i]);
        }
    }

    void coverAsksToFinishTheRecording() {
        PcPatientScreen *panel = openPanel(false, knownRow());
        auto *cover = panel->findChild<QWidget *>(QStringLiteral("contentCover"));
        QVERIFY(cover && cover->isVisible());
        // Clicked twice, and a single message is expected: an impatient user must not pile up the
        // same hint. Handing the recording over then takes the cover away.
        QTest::mouseClick(cover, Qt::LeftButton);
        QTest::mouseClick(cover, Qt::LeftButton);
        QTRY_COMPARE(mMessages->snacks,
                     QStringList{QStringLiteral("Complete your recording to fill or save the appointment")});
        handOver(panel, QStringLiteral("x.wav"), true, QStringLiteral("00:00:10"));
        QVERIFY(!cover->isVisible());
    }

    // Cancel and Esc on the form ask the same question.
    void cancelAsksThenClosesTheVisit_data() {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("yes, go back") << true << false;
        QTest::newRow("no, stay") << false << false;
        QTest::newRow("Esc, yes, go back") << true << true;
        QTest::newRow("Esc, no, stay") << false << true;
    }
    void cancelAsksThenClosesTheVisit() {
        QFETCH(bool, confirm);
        QFETCH(bool, byEsc);
        // Tab, selection and start state are all moved away from their first values. Otherwise it
        // could not be told whether "Yes, go back" had reset them or they had been there from the
        // start.
        mHomeBloc->add(HomeScreenPcBloc::ChangeTab{1});
        mSelection->add(BetweenListAndRecordEvent{knownRow()});
        mStartBloc->add(
            PCStartVisitBloc::StartVisit{RecordTypes::dictate, std::nullopt, knownRow(), std::nullopt});
        QTRY_VERIFY(mStartBloc->stateIs<PCStartVisitBloc::ShowRecorder>());
        PcPatientScreen *panel = openPanel(true, knownRow());
        const QString take = recording(QStringLiteral("audio-given-up.wav"), recordingBytes(8));
        handOver(panel, take, true, QStringLiteral("00:00:08"));
        if (byEsc) {
            // A key press reaches the widget with the focus, and that exists only in an active
            // window. The test then waits until the focus is inside the panel, so that Esc is
            // handled by the form and not by something else.
            mWindow->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(mWindow.get()));
            QTRY_VERIFY(panel->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTRY_VERIFY(navigator()->topWidget() != mPage.data());
        } else {
            panel->cancel();
        }
        // The question is opened on the navigator's stack like a page, so it is found as the top
        // widget. Had nothing been opened, the top would still be the visit's page.
        QWidget *dialog = navigator()->topWidget();
        QVERIFY(dialog != mPage.data());
        auto *title = dialog->findChild<QLabel *>(QStringLiteral("title"));
        QCOMPARE(title->text(),
                 QStringLiteral("Are you sure you want to go back?\n Any unsaved data may be lost."));
        auto *button = dialog->findChild<QPushButton *>(confirm ? QStringLiteral("okButton")
                                                                : QStringLiteral("cancelButton"));
        QCOMPARE(button->text(), confirm ? QStringLiteral("Yes, go back") : QStringLiteral("No, stay"));
        button->click();
        QTRY_COMPARE(navigator()->topWidget(), mPage.data());
        // Tab, start state and selection are three separate blocs, and closing the visit has to
        // reset each of them. After "No, stay" they must all be as set up above, with the dialog
        // gone.
        QCOMPARE(mHomeBloc->tab(), confirm ? 0 : 1);
        QCOMPARE(mStartBloc->stateIs<PCStartVisitBloc::StartVisitInitial>(), confirm);
        QCOMPARE(mSelection->selection().has_value(), !confirm);
        // A visit given up does not keep its take; one kept open does.
        QCOMPARE(QFile::exists(take), !confirm);
    }

    // The recording handed over, the keyboard goes to the form: into the name the form made up
    // (selected, so the first key replaces it), or to a known patient's Save.
    void theHandOverTakesTheKeyboardToTheForm_data() {
        QTest::addColumn<bool>("known");
        QTest::newRow("new patient") << false;
        QTest::newRow("known patient") << true;
    }
    void theHandOverTakesTheKeyboardToTheForm() {
        QFETCH(bool, known);
        mWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mWindow.get()));
        PcPatientScreen *panel = openPanel(false, known ? std::optional(knownRow()) : std::nullopt);
        handOver(panel, QStringLiteral("x.wav"), true, QStringLiteral("00:00:12"));
        if (known) {
            // The focus arrives a little after the hand-over, so it is awaited. The cast is needed
            // because QCOMPARE wants both sides in the same type, here QWidget.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel->findChild<QPushButton *>(
                                                          QStringLiteral("saveButton"))));
            return;
        }
        QLineEdit *name = panel->nameField()->lineEdit();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(name));
        // The whole made-up name has to be selected, not just part of it. The typing below then
        // replaces it, and "Ann" is left without remains of the old text.
        QCOMPARE(name->selectedText(), name->text());
        QTest::keyClicks(name, QStringLiteral("Ann"));
        QCOMPARE(name->text(), QStringLiteral("Ann"));
    }

    void recordingVisitShowsThePatientPanelAfterTheHandOver() {
        // The state has no row and no paused ids, a visit started from nothing. The panel is built
        // together with the recorder but stays hidden until there is a recording.
        auto *visit = qobject_cast<RunningVisitPanel *>(
            makeRunningVisitPanel(mFixture->local(), mPage,
                                  PCStartVisitBloc::ShowRecorder{std::nullopt, false, std::nullopt}, 1000));
        QVERIFY(visit);
        mPage->layout()->addWidget(visit);
        visit->show();
        QVERIFY(!visit->patientPanel()->isVisible());
        QCOMPARE(visit->recorder()->body(), PCRecordingScreen::Body::Recorder);
        const QString path = recording(QStringLiteral("audio-9.wav"), recordingBytes(9));
        // The test emits the recorder's own signal, so no real recording is needed while the
        // connection between recorder and patient panel is still used. The next lines compare
        // without a wait, since the signal is handled within the call.
        Q_EMIT visit->recorder()->recordingHandedOver(path, false, QStringLiteral("00:00:12"));
        QCOMPARE(visit->appointmentBloc()->shownRecording()->path, path);
        QVERIFY(!visit->appointmentBloc()->shownRecording()->audioCompleted);
        QVERIFY(visit->patientPanel()->isVisible());
        // After the hand-over the recorder's side switches to the player and takes over the path,
        // so the user can listen to the recording while filling in the form.
        QTRY_COMPARE(visit->recorder()->body(), PCRecordingScreen::Body::Player);
        QCOMPARE(visit->recorder()->path, std::optional<QString>(path));
        // The recorder's own close goes through the same three events.
        mSelection->add(BetweenListAndRecordEvent{knownRow()});
        // Asks for the close by signal, without the dialog that cancel() opens, so the selection
        // has to be gone at once.
        Q_EMIT visit->recorder()->closeVisitRequested();
        QVERIFY(!mSelection->selection());
    }
};

QTEST_MAIN(PatientPanelTest)
#include "tst_patient_panel.moc"
