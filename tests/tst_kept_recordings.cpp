/*
 * Follows recordings that an earlier run left unsent: takes of a killed client, copies outside the
 * queue, a damaged queue file and uploads not confirmed. A test lays the files down, then calls
 * reopenStore, which stands for the next start by registering new services over the same files.
 * sweepLeftovers and showNotices follow, the test answers the notices by their buttons, and the
 * files and the queue are checked. The service locator, the session and the folders are shared, so
 * init clears and registers them anew, and cleanup drops the window before the services.
 */
#include "base/common/delays.h"
#include "services/common/box_store.h"
#include "services/common/device_info_services.h"
#include "services/common/file_picker_services.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/secrets.h"
#include "services/common/service_locator.h"
#include "services/common/storage_services.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "services/visits/independent_threads.h"
#include "services/visits/playback.h"
#include "services/visits/recorder.h"
#include "services/visits/recorder_services.h"
#include "services/visits/recording_owners.h"
#include "services/visits/visit_save_services.h"
#include "state/account/details_bloc.h"
#include "state/common/theme_bloc.h"
#include "state/visits/pc_appointment_bloc.h"
#include "state/visits/pc_record_bloc.h"
#include "state/visits/pc_start_visit_bloc.h"
#include "support/home_stand_ins.h"
#include "support/registered_services.h"
#include "support/temporary_folders.h"
#include "views/settings/setting_screen.h"
#include "views/shell/app_routes.h"
#include "views/shell/message_host.h"
#include "views/shell/navigator.h"
#include "views/shell/service_bindings.h"
#include "views/shell/startup_notices.h"
#include "views/shell/unsaved_work.h"
#include "views/visits/home_helpers.h"
#include "views/visits/home_screen_pc.h"
#include "views/visits/pc_patient_screen.h"
#include "views/visits/pc_recording_screen.h"
#include "views/visits/pc_show_audio_windows.h"
#include "views/visits/pc_start_visit_part.h"
#include "views/visits/pending_upload_screen.h"
#include "views/visits/running_visit_panel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <memory>

namespace {

// A finished recording with neither a recordedPath nor an entryId; tests that need these set them
// before storing it.
UploadAudioModel entry(const QString &name) {
    UploadAudioModel m;
    m.patientName = name;
    m.patientType = QStringLiteral("New Patient");
    m.age = QStringLiteral("40");
    m.audioCompleted = true;
    return m;
}

// The label texts of the open start-up notice, or none.
QString noticeText(QWidget *window) {
    // Hidden frames are passed over, because an answered notice can remain a child of the window
    // until it is deleted. The tests read an empty text as no notice being open.
    for (QWidget *frame : window->findChildren<QWidget *>(QStringLiteral("startupNotice")))
        if (frame->isVisible())
            if (auto *label = frame->findChild<QLabel *>(QStringLiteral("title")))
                return label->text();
    return {};
}

// Null until an open notice has a button of that name, so a test can poll it while the next notice
// is still on its way.
QPushButton *noticeButton(QWidget *window, const QString &name) {
    for (QWidget *frame : window->findChildren<QWidget *>(QStringLiteral("startupNotice")))
        if (frame->isVisible())
            if (auto *button = frame->findChild<QPushButton *>(name))
                return button;
    return nullptr;
}

QWidget *openNotice(QWidget *window) {
    for (QWidget *frame : window->findChildren<QWidget *>(QStringLiteral("startupNotice")))
        if (frame->isVisible())
            return frame;
    return nullptr;
}

// The open confirmation dialog, or none.
QWidget *openDialog(QWidget *window) {
    // Dialogs and start-up notices are told apart by object name alone, so this does not find a
    // notice, nor openNotice a dialog.
    for (QWidget *frame : window->findChildren<QWidget *>(QStringLiteral("klvrDialog")))
        if (frame->isVisible())
            return frame;
    return nullptr;
}
QString dialogText(QWidget *window) {
    QWidget *dialog = openDialog(window);
    // Copes with no dialog and with a dialog that has no title, so that the text can be polled
    // before the dialog opens.
    QLabel *title = dialog ? dialog->findChild<QLabel *>(QStringLiteral("title")) : nullptr;
    return title ? title->text() : QString();
}

// A take as a killed client leaves it, started at 09:05 on 14 December 2026: 65.5 s of samples,
// behind a header that was last brought up to date when it held none; made by the provider of
// `mark` (none: before recordings were marked).
QString killedTake(const QString &mark = {}) {
    // The start goes into the file name as milliseconds since the epoch, taken from local time.
    // The offer is expected to say 09:05 AM, so it has to be read back as local time too, whatever
    // zone the machine is in.
    const qint64 started = QDateTime(QDate(2026, 12, 14), QTime(9, 5)).toMSecsSinceEpoch();
    const QString path =
        QDir(StorageServices::getTakesPath())
            .filePath(recording_owners::marked(QStringLiteral("audio-%1").arg(started), mark) +
                      QStringLiteral(".wav"));
    QFile file(path);
    // An empty path tells the caller that the file could not be made.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The header claims no samples, so the length told later has to come from the size of the
    // file.
    file.write(recorder::WavWriter::header(0));
    // The duration is in microseconds: 65500000 is 65.5 s, which the offer shows cut to whole
    // seconds as 00:01:05.
    file.write(QByteArray(recorder::targetFormat().bytesForDuration(65500000), '\x11'));
    // The file is closed as it goes out of scope here, so the caller finds all its bytes on disk.
    return path;
}

// A recording copy beside the queue, as a save or a kept take leaves it, made at 10:20 on
// 15 December 2026 by the provider of `mark`.
QString copyOf(const QString &mark) {
    // The stamp and the mark are the same for two calls by one provider. The test that lays down
    // two copies counts on two files, so copyTarget has to choose another name when the first is
    // taken.
    const QString path = VisitSaveServices::copyTarget(
        QStringLiteral("x.wav"), visit_records::stamp(QDateTime(QDate(2026, 12, 15), QTime(10, 20))), mark);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // Here the header agrees with the 8000 bytes that follow, unlike that of a killed take.
    file.write(recorder::WavWriter::header(8000));
    file.write(QByteArray(8000, '\x22'));
    return path;
}

// Looks the session up on each call. reopenStore registers a new one, so a reference kept from
// before it does not reach the session now in use.
LocalDatas &session() {
    return get_it_bindings::getIt().get<LocalDatas>();
}

// A sign-in of that provider: a session of its own.
void signInAs(const QString &provider) {
    UserInfo info;
    info.provider_id = provider;
    session().setUserInfo(info);
    // Goes up even when the same provider signs in again, so that a repeated sign-in also counts
    // as a session of its own.
    ++session().sessionSerial;
}

// Runs timings at another scale while it lives.
struct DelayScale {
    // Set before the constructor's body changes the scale, so it holds the scale outside. Scopes
    // can nest: 0.01, then 1000 in an inner block, then 0.01 again after it.
    double previous = delays::scale();
    explicit DelayScale(double factor) { delays::setScale(factor); }
    ~DelayScale() { delays::setScale(previous); }
};

// A file that cannot be opened gives no bytes, the same as an empty one.
QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// What earlier runs left for the provider to decide, told once the passcode has let them in.
class TestKeptRecordings : public QObject {
    Q_OBJECT
    QTemporaryDir *mRoot;
    // The store that reopenStore registered last; null between closeStore and the next
    // reopenStore. Code that runs after a reopening has to read this member again.
    HiveServices *mHive = nullptr;
    std::unique_ptr<MainWindow> mWindow;
    // The input of the recording running now, fed by the test.
    QPointer<recorder::FakeAudioInput> mInput;

    // The same folder that HiveServices::init is given, which lets a test damage the queue file
    // directly.
    QString storeFolder() const { return mRoot->filePath(QStringLiteral("store")); }

    // The services of a new start: the store opened again from its files.
    void closeStore() {
        // The services go before a test changes a file of the store, so no open store stands over
        // the changed bytes. The pointer is cleared as well, since its service is no longer
        // registered.
        get_it_bindings::getIt().reset();
        mHive = nullptr;
    }
    // The order matters: the session and the API client are registered before the boxes open, and
    // the upload session comes last because it is built over all three. Nobody is signed in by
    // this call, so tests that need a provider call signInAs after it.
    void reopenStore() {
        closeStore();
        auto &locator = get_it_bindings::getIt();
        auto *local = new LocalDatas(&get_it_bindings::registeredStore);
        locator.registerSingleton(local);
        ApiServices &api = test_support::registerApiClient();
        mHive = new HiveServices;
        locator.registerSingleton(mHive);
        // Runs the event loop until the boxes are open. What follows reads the queue, so it must
        // not start earlier.
        QCoro::waitFor(mHive->openBoxes());
        auto *uploads =
            new independent_threads::UploadSession(independent_threads::UploadServices{*local, *mHive, api},
                                                   {.report = &get_it_bindings::reportUploadNotice});
        locator.registerSingleton(uploads);
        // sweepLeftovers and the other free functions take no session argument, so the new session
        // is attached before a test calls them.
        independent_threads::attach(*uploads);
    }

    // Three queued recordings, the second damaged on disk; the store opened again reads back two
    // and keeps the notice of the third.
    void damageOneOfThreeQueued() {
        // Each store is waited for, so all three entries are written before the file is touched.
        for (const char *name : {"Ann Able", "Ben Baker", "Cy Cole"})
            QCoro::waitFor(mHive->storePendingUploadAudios(entry(QString::fromLatin1(name))));
        closeStore();
        const QString path = QDir(storeFolder()).filePath(QStringLiteral("pendinguploadaudio.hive"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Turns Ben into BeX. A single byte changes and the length stays the same, so the entries
        // around it keep their places and can still be read. This relies on the name standing in
        // the file as plain bytes.
        bytes[bytes.indexOf("Ben Baker") + 2] = 'X';
        file.seek(0);
        file.write(bytes);
        file.close();
        // Announced before the store opens, since the message comes during the opening. Qt Test
        // also fails the test if the message does not come, which proves that the damage was
        // noticed.
        QTest::ignoreMessage(QtInfoMsg, "Recovering corrupted box.");
        reopenStore();
    }

    // The home page with its own visit panel and stand-ins for its other parts.
    HomeScreenPc *openHome() {
        // reopenStore registers no file picker, so one is added before the page is built.
        get_it_bindings::getIt().registerSingleton(new FilePickerServices);
        HomeFactories parts = test_support::homeStandIns();
        parts.visitPanel = [](QWidget *parent, const HomeFactories::VisitPanelRequest &request) -> QWidget * {
            return makeRunningVisitPanel(session(), parent, request.details, request.isDictate, request.path,
                                         request.pausedData, request.width);
        };
        // Replaces the builder from init, which makes empty pages; pushing the route again then
        // builds the home page with this one.
        Navigator::setRouteBuilder(AppRoutes::withHome(std::move(parts)));
        mWindow->navigator()->pushRemoveUntil(QStringLiteral("/home"));
        // Null when the page on top is of another type, which the caller checks.
        return qobject_cast<HomeScreenPc *>(mWindow->navigator()->topWidget());
    }
    // The visit can be the pane itself or sit inside it. Null means that no visit is running, and
    // tests wait for that too.
    static RunningVisitPanel *runningVisit(HomeColumns *columns) {
        QWidget *pane = columns->panelView();
        if (auto *visit = qobject_cast<RunningVisitPanel *>(pane))
            return visit;
        return pane ? pane->findChild<RunningVisitPanel *>() : nullptr;
    }
    // Answers the open go-back question.
    bool answer(bool yes) {
        // False when no dialog is open or when it lacks the button. OK means yes, go back; Cancel
        // means no, stay.
        QWidget *dialog = openDialog(mWindow.get());
        auto *button = dialog ? dialog->findChild<QPushButton *>(yes ? QStringLiteral("okButton")
                                                                     : QStringLiteral("cancelButton"))
                              : nullptr;
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    // The notice open now answered with OK; false when none is open.
    bool acknowledge() {
        QPushButton *ok = noticeButton(mWindow.get(), QStringLiteral("okButton"));
        if (!ok)
            return false;
        ok->click();
        return true;
    }

public:
    // The folder belongs to main, where it is declared before this object and so outlives it.
    explicit TestKeptRecordings(QTemporaryDir *root) : mRoot(root) {}

private Q_SLOTS:
    void initTestCase() {
        // Keys and store both go under the temporary root. This has to be done before init, which
        // opens the store for the first time.
        secrets::setKeyFolder(mRoot->filePath(QStringLiteral("keys")));
        HiveServices::init(storeFolder());
        // Tests close their only window, which would otherwise make Qt quit the application in the
        // middle of the run.
        qApp->setQuitOnLastWindowClosed(false);
        // No sound card and no media player: the visits record from a fake input the test feeds.
        recorder::setDefaultSourceFactory([this] {
            auto made = std::make_unique<recorder::FakeAudioInput>();
            // Noted before the ownership moves to the recorder. The QPointer turns null once the
            // recorder deletes the input, so tests check it before they push samples.
            mInput = made.get();
            return std::unique_ptr<recorder::AudioInput>(std::move(made));
        });
        playback::setEngine(new playback::FakePlaybackEngine);
    }
    // The factory holds a pointer to this object, so it is taken out before the object goes.
    void cleanupTestCase() { recorder::setDefaultSourceFactory({}); }
    void init() {
        // Removed before reopenStore opens the boxes. Qt Test calls init for each data row as
        // well, so every row starts with an empty queue.
        QDir(storeFolder()).removeRecursively();
        // Nothing an earlier test left: no take, no copy, nothing told.
        QDir(StorageServices::getTakesPath()).removeRecursively();
        // The visit_ files are recording copies, and recordings-told keeps what has been told
        // already. Left in place, it could keep quiet a notice that a later row waits for.
        const QDir support(StorageServices::getAppSupportPath());
        for (const QString &name :
             support.entryList({QStringLiteral("visit_*"), QStringLiteral("recordings-told")}, QDir::Files))
            QVERIFY(QFile::remove(support.filePath(name)));
        reopenStore();
        // An empty page is enough for tests that only show notices or dialogs; openHome puts its
        // own builder in place.
        Navigator::setRouteBuilder(
            [](const QString &, const QVariant &) -> QWidget * { return new QWidget; });
        mWindow = std::make_unique<MainWindow>();
        mWindow->show();
        mWindow->navigator()->pushRemoveUntil(QStringLiteral("/home"));
    }
    void cleanup() {
        // The window's pages use the registered services, so the window goes first.
        mWindow.reset();
        closeStore();
    }

    // A damaged queue read back in part: once home opens, a dialog says how many recordings could
    // not be read, and stays until it is answered.
    void unreadableEntriesAreToldOnce() {
        damageOneOfThreeQueued();
        QWidget *home = mWindow->navigator()->topWidget();
        // The task ends only when the notice is answered. It is kept here and waited for after the
        // click; waiting for it now would block the test for good.
        auto shown = startup_notices::showNotices(home, mHive);
        QTRY_COMPARE(noticeText(mWindow.get()), HiveServices::unreadableEntriesMessage(1));
        // A press beside it does not close it.
        QTest::mouseClick(mWindow.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(noticeText(mWindow.get()), HiveServices::unreadableEntriesMessage(1));
        noticeButton(mWindow.get(), QStringLiteral("okButton"))->click();
        // Returns only if the click closed the notice and nothing more is left to tell.
        QCoro::waitFor(std::move(shown));
        QVERIFY(noticeText(mWindow.get()).isEmpty());
        // Said once.
        QCoro::waitFor(startup_notices::showNotices(home, mHive));
        QVERIFY(noticeText(mWindow.get()).isEmpty());
    }

    // The first home page tells what the store start-up handed in kept; a home page with no start-up
    // behind it has nothing to tell.
    void theFirstHomeTellsWhatStartUpsStoreKept() {
        damageOneOfThreeQueued();
        QWidget *home = mWindow->navigator()->topWidget();
        // What start-up arms is global. The guard clears it even when a failed check leaves the
        // test early, so it does not reach the next test.
        auto forget = qScopeGuard([] { startup_notices::testing::reset(); });
        startup_notices::testing::reset();
        // Nothing has been armed yet, so this home page has to stay silent although the store does
        // hold an unreadable entry.
        startup_notices::showOnFirstHome(home, get_it_bindings::getIt().get<LocalDatas>());
        // Gives a notice shown by mistake the chance to appear before the check looks for it.
        QCoreApplication::processEvents();
        QVERIFY(noticeText(mWindow.get()).isEmpty());

        // The call above counts as the first home page, so that state is cleared before the real
        // case.
        startup_notices::testing::reset();
        // Hands over the store as start-up would; from here on the next home page has something to
        // tell.
        startup_notices::arm(*mHive);
        startup_notices::showOnFirstHome(home, get_it_bindings::getIt().get<LocalDatas>());
        QTRY_COMPARE(noticeText(mWindow.get()), HiveServices::unreadableEntriesMessage(1));
        noticeButton(mWindow.get(), QStringLiteral("okButton"))->click();
        QTRY_VERIFY(noticeText(mWindow.get()).isEmpty());
    }

    // A take an earlier run left and no visit saved stays until the provider's word: after the
    // passcode it is told with its date, time and length, and kept for upload (it then waits in
    // Pending Uploads, where it is sent with a patient's details), deleted after a second word, or
    // left for the next start. A take a queue entry names is the queue's, and is not offered.
    void anEarlierTakeWaitsForTheProvidersWord_data() {
        // named puts the take into a queue entry, and presses lists the buttons in the order they
        // are pressed. kept means a copy waits for upload at the end, while stays means the take
        // is still at its old path.
        QTest::addColumn<bool>("named");
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("stays");
        QTest::newRow("kept for upload") << false << QStringList{"keepTakeButton"} << true << false;
        QTest::newRow("deleted") << false << QStringList{"deleteTakeButton", "confirmDeleteTakeButton"}
                                 << false << false;
        // keepItButton backs out of the second question, and the first one has to open again so
        // that keepTakeButton can be pressed.
        QTest::newRow("delete, then thought better of")
            << false << QStringList{"deleteTakeButton", "keepItButton", "keepTakeButton"} << true << false;
        QTest::newRow("not answered") << false << QStringList{"escape"} << false << true;
        // Nothing is pressed, because no notice may open for a take that the queue already holds.
        QTest::newRow("named by a queue entry") << true << QStringList{} << false << true;
    }
    void anEarlierTakeWaitsForTheProvidersWord() {
        QFETCH(bool, named);
        QFETCH(QStringList, presses);
        QFETCH(bool, kept);
        QFETCH(bool, stays);
        const QString take = killedTake();
        QVERIFY(!take.isEmpty());
        // Read now, because the take is moved or deleted later and its copy is compared with these
        // bytes.
        const QByteArray audio = bytesOf(take);
        // Stored before the reopening, so the entry is read back from disk as it would be at a
        // real start.
        if (named) {
            UploadAudioModel waiting = entry(QStringLiteral("Ann Able"));
            waiting.entryId = QStringLiteral("names-the-take");
            waiting.recordedPath = take;
            QCoro::waitFor(mHive->storePendingUploadAudios(waiting));
        }

        // The next start.
        reopenStore();
        const QStringList offered = named ? QStringList{} : QStringList{take};
        // The sweep returns the takes to be asked about and must leave their files alone.
        QCOMPARE(independent_threads::sweepLeftovers(), offered);
        QVERIFY(QFileInfo::exists(take));
        QWidget *home = mWindow->navigator()->topWidget();
        auto shown = startup_notices::showNotices(home, mHive);
        if (!named)
            QTRY_COMPARE(
                noticeText(mWindow.get()),
                QStringLiteral("An unsaved recording of 12/14/2026 09:05 AM, 00:01:05 long, was found "
                               "on this computer. Keep it for upload? It then waits in Pending "
                               "Uploads, where you can send it with the patient's details or delete "
                               "it."));
        for (const QString &press : presses) {
            if (press == QLatin1String("escape")) {
                QTest::keyClick(openNotice(mWindow.get()), Qt::Key_Escape);
                continue;
            }
            // The notice that carries this button may still be on its way after the last press, so
            // it is waited for.
            QTRY_VERIFY(noticeButton(mWindow.get(), press));
            if (press == QLatin1String("deleteTakeButton")) {
                noticeButton(mWindow.get(), press)->click();
                // Gone for good only on a second word.
                QTRY_COMPARE(noticeText(mWindow.get()), PendingUploadScreen::deleteQuestion);
                // The first press has only opened the second question, so the file still has to be
                // there.
                QVERIFY(QFileInfo::exists(take));
                continue;
            }
            noticeButton(mWindow.get(), press)->click();
        }
        // Ends once the last question is answered. In the row with a queue entry there is none,
        // and the task has to end by itself.
        QCoro::waitFor(std::move(shown));
        QVERIFY(noticeText(mWindow.get()).isEmpty());

        // Keeping moves the take away and deleting removes it, so in both cases its old path is
        // empty.
        QCOMPARE(QFileInfo::exists(take), stays);
        const QStringList recovered = independent_threads::unreferencedRecordings();
        QCOMPARE(recovered.size(), kept ? 1 : 0);
        QList<SettingScreen::Tab> tabs = SettingScreen::tabsFor(false, mHive->getPendingUploadAudios());
        // The tab appears for an entry in the queue and also for a recording that waits outside
        // it.
        QCOMPARE(SettingScreen::labelsOf(tabs).contains(QStringLiteral("Pending Uploads")), kept || named);
        if (kept) {
            // Byte for byte, so keeping a take changes neither its samples nor its header.
            QCOMPARE(bytesOf(recovered.first()), audio);
            // The pending page uses none of the other pages' parts: plain ones stand in for them (the
            // server client over the download service start-up registers).
            auto &locator = get_it_bindings::getIt();
            DeviceInfoServices device;
            ApiServices api(locator.get<LocalDatas>(), locator.get<DioServices>(), device,
                            [this]() -> HiveServices & { return *mHive; });
            FilePickerServices files;
            ThemeBloc theme(*mHive, false);
            DetailsBloc details;
            const SettingsParts parts{
                api, locator.get<LocalDatas>(), *mHive, files, locator.get<DioServices>(), theme, details};
            // Pending Uploads is expected as the last tab. The page is declared after the services
            // it uses, so it is destroyed before them.
            std::unique_ptr<QWidget> page(tabs.last().build(parts));
            auto *pending = qobject_cast<PendingUploadScreen *>(page.get());
            QVERIFY(pending);
            QCOMPARE(pending->unqueued(), recovered);
            independent_threads::RecoveredPatient patient;
            patient.name = QStringLiteral("Dan Day");
            // Moves the recording from outside the queue into it, under the name entered here. The
            // entry has to name the same file, as the checks below show, and not a second copy.
            QVERIFY(
                QCoro::waitFor(independent_threads::queueUnreferencedRecording(recovered.first(), patient)));
            const QList<UploadAudioModel> queue = mHive->getPendingUploadAudios();
            QCOMPARE(queue.size(), 1);
            QCOMPARE(queue.first().patientName, QStringLiteral("Dan Day"));
            QCOMPARE(queue.first().recordedPath.value_or(QString()), recovered.first());
            QVERIFY(StorageServices::deleteFile(recovered.first()));
        }

        // The start after: only an unanswered take is asked about again.
        reopenStore();
        // A kept take is no longer a take and a deleted one is gone. The one named by the queue
        // still exists but is the queue's business, so only the unanswered one comes back.
        QCOMPARE(independent_threads::sweepLeftovers(), stays && !named ? QStringList{take} : QStringList{});
        for (const QString &left : StorageServices::takes() + independent_threads::unreferencedRecordings())
            QVERIFY(StorageServices::deleteFile(left));
    }

    // Closing the window while a visit is being recorded, or with a stopped take on the patient
    // form that no Save has sent, asks first: Stay keeps everything as it was; Close keeps the take
    // for Pending Uploads and the window goes.
    void closingTheWindowWithAnUnsavedTakeAsksFirst_data() {
        // recording chooses between a running recorder and a stopped take on the form; closes says
        // whether the button pressed lets the window go.
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("closes");
        QTest::newRow("recording, stay") << true << "cancelButton" << false;
        QTest::newRow("recording, close") << true << "okButton" << true;
        QTest::newRow("stopped on the form, stay") << false << "cancelButton" << false;
        QTest::newRow("stopped on the form, close") << false << "okButton" << true;
    }
    void closingTheWindowWithAnUnsavedTakeAsksFirst() {
        QFETCH(bool, recording);
        QFETCH(QString, button);
        QFETCH(bool, closes);
        // Parent of the recorder and of the form, so both belong to the window that is asked to
        // close.
        QWidget *page = mWindow->navigator()->topWidget();
        QPointer<recorder::FakeAudioInput> input;
        QPointer<recorder::RecorderController> controller;
        QPointer<PcAppointmentBloc> form;
        QString take;
        if (recording) {
            // Has its own source factory, so that the input made for this recorder can be fed from
            // here.
            controller = new recorder::RecorderController(
                [&input] {
                    auto made = std::make_unique<recorder::FakeAudioInput>();
                    input = made.get();
                    return std::unique_ptr<recorder::AudioInput>(std::move(made));
                },
                page);
            take = RecorderServices::newRecordingPath();
            QVERIFY(controller->record(take));
            // One second of silence, so the take holds samples and not just a header when it is
            // kept.
            QVERIFY(input && input->push(QByteArray(recorder::targetFormat().bytesForDuration(1000000), 0)));
        } else {
            take = killedTake();
            // Shows the take as stopped with its length, which makes the form its holder until a
            // save sends it.
            form = new PcAppointmentBloc(get_it_bindings::getIt().get<LocalDatas>(), page);
            form->add(PcAppointmentBloc::ShowAppointment{take, true, QStringLiteral("00:01:05")});
            QCOMPARE(form->heldTake().value_or(QString()), take);
        }

        QCloseEvent event;
        // Sent directly and not through close, so that the test can read whether the event was
        // accepted. It has to be refused at first, as the answer comes later.
        QApplication::sendEvent(mWindow.get(), &event);
        QVERIFY(!event.isAccepted());
        QTRY_COMPARE(dialogText(mWindow.get()), unsaved_work::closeWithTakesQuestion(1));
        // A second close while the question is open asks nothing more.
        QCloseEvent again;
        QApplication::sendEvent(mWindow.get(), &again);
        QVERIFY(!again.isAccepted());
        // Still the one dialog from the first close; the second has opened none.
        QCOMPARE(mWindow->findChildren<QWidget *>(QStringLiteral("klvrDialog")).size(), 1);
        QTest::mouseClick(openDialog(mWindow.get())->findChild<QPushButton *>(button), Qt::LeftButton);

        if (closes) {
            QTRY_VERIFY(!mWindow->isVisible());
            // The take has been moved to the copies, so its old path is empty and exactly one
            // recording waits there.
            QVERIFY(!QFileInfo::exists(take));
            const QStringList recovered = independent_threads::unreferencedRecordings();
            QCOMPARE(recovered.size(), 1);
            // Longer than the header alone, so the samples came along.
            QVERIFY(QFileInfo(recovered.first()).size() > recorder::WavWriter::headerBytes);
            QVERIFY(StorageServices::deleteFile(recovered.first()));
        } else {
            QTRY_VERIFY(!openDialog(mWindow.get()));
            // Lets pending events run first, so that a close still under way would show in the
            // checks that follow.
            QTest::qWait(0);
            QVERIFY(mWindow->isVisible());
            QVERIFY(QFileInfo::exists(take));
            QVERIFY(independent_threads::unreferencedRecordings().isEmpty());
            if (recording)
                QVERIFY(controller && controller->isRecording());
            else
                QCOMPARE(form->heldTake().value_or(QString()), take);
            // The recorder is still writing to the take, so it goes before the file is deleted. In
            // each row one of the two pointers is null, and deleting null does nothing.
            delete controller;
            delete form;
            QVERIFY(StorageServices::deleteFile(take));
        }
    }

    // A visit the provider gives up takes its take along, on every road that gives one up, once
    // the question is answered: the file is gone, it is kept nowhere, and the next start offers
    // nothing. "No, stay" keeps the visit and its recording; a picked file is never deleted.
    void aTakeGivenUpIsGoneForGood_data() {
        // stopped puts the take on the patient form before it is given up. road names the way out,
        // and yes is the answer to the go-back question.
        QTest::addColumn<QString>("visit");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("yes");
        QTest::newRow("a conversation too short to save, Delete")
            << "conversation" << false << "delete" << true;
        QTest::newRow("recording, the recorder's back, Yes, go back")
            << "dictation" << false << "recorder back" << true;
        QTest::newRow("recording, the recorder's back, No, stay")
            << "dictation" << false << "recorder back" << false;
        QTest::newRow("recording, the list's cover, Yes, go back") << "dictation" << false << "cover" << true;
        QTest::newRow("recording, the list's cover, No, stay") << "dictation" << false << "cover" << false;
        QTest::newRow("on the form, Cancel, Yes, go back") << "dictation" << true << "cancel" << true;
        QTest::newRow("on the form, Cancel, No, stay") << "dictation" << true << "cancel" << false;
        QTest::newRow("on the form, the list's cover, Yes, go back")
            << "dictation" << true << "cover" << true;
        QTest::newRow("a picked file, Cancel, Yes, go back") << "picked" << true << "cancel" << true;
    }
    void aTakeGivenUpIsGoneForGood() {
        QFETCH(QString, visit);
        QFETCH(bool, stopped);
        QFETCH(QString, road);
        QFETCH(bool, yes);
        // Runs the delays at a hundredth of their length for the whole test.
        DelayScale fast(0.01);
        const bool picked = visit == QLatin1String("picked");
        const QString pickedFile = mRoot->filePath(QStringLiteral("picked.wav"));
        if (picked) {
            QFile file(pickedFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Has a real header and samples of its own, so that its size can show at the end that
            // nothing touched it.
            file.write(recorder::WavWriter::header(16000) + QByteArray(16000, '\x33'));
        }
        HomeScreenPc *home = openHome();
        QVERIFY(home);
        HomeColumns *columns = home->columns();
        // A picked file is an upload, a dictation is dictate, and the conversation falls to the
        // last case, record.
        const RecordTypes kind = picked                                ? RecordTypes::upload
                                 : visit == QLatin1String("dictation") ? RecordTypes::dictate
                                                                       : RecordTypes::record;
        home_screen::startVisit(
            columns->startVisitPart(),
            PCStartVisitBloc::StartVisit{kind, picked ? std::optional<QString>(pickedFile) : std::nullopt,
                                         std::nullopt, std::nullopt});
        QTRY_VERIFY(runningVisit(columns));
        RunningVisitPanel *running = runningVisit(columns);
        QString take;
        if (!picked) {
            running->recordBloc()->add(PCRecordBloc::StartRecording{});
            QTRY_VERIFY(running->recordBloc()->stateIs<PCRecordBloc::Recording>());
            QVERIFY(mInput &&
                    mInput->push(QByteArray(recorder::targetFormat().bytesForDuration(1000000), 0)));
            // The recorder chooses the file name, so the path is asked from it. For a picked file
            // it stays empty.
            take = running->recordBloc()->recorder->controller->path();
            QVERIFY(StorageServices::isTake(take));
        }
        if (stopped && !picked) {
            running->recorder()->onStop();
            QPushButton *completed = nullptr;
            // The assignment is repeated on each try, so the variable ends with the button that
            // was found.
            QTRY_VERIFY((completed = mWindow->findChild<QPushButton *>(QStringLiteral("statusCompleted"))));
            QTest::mouseClick(completed, Qt::LeftButton);
        }
        // A picked file goes to the form without being recorded, so it waits here as well, though
        // the stop above is left out for it.
        if (stopped)
            QTRY_VERIFY(running->appointmentBloc()->shownRecording().has_value());
        const QString kept = picked ? pickedFile : take;
        // The form may hold nothing, as it does before a recording is stopped, and the fallback
        // then makes the check pass. If it does hold a take, it has to be this one.
        QCOMPARE(running->appointmentBloc()->heldTake().value_or(kept), kept);

        if (road == QLatin1String("delete")) {
            // Past the minimum length the conversation is no longer too short, and this row would
            // test something else. A slow machine therefore skips it and does not fail.
            if (running->recordBloc()->recorder->controller->elapsed() >=
                PCRecordingScreen::minimumConversation)
                QSKIP("the machine was too busy to stop the recording within 10 s of recorded time");
            QPushButton *action = nullptr;
            {
                // The snack bar stays until it is tapped, however busy the machine.
                DelayScale held(1000.0);
                // The message appears while the longer scale is in force. After the block the
                // scale is 0.01 again for everything that follows.
                running->recorder()->onStop();
                MessageHost *host = MessageHost::of(running->recorder());
                QTRY_VERIFY(host->currentSnackBar());
                action =
                    host->currentSnackBar()->widget()->findChild<QPushButton *>(QStringLiteral("action"));
                QVERIFY(action);
            }
            QTest::mouseClick(action, Qt::LeftButton);
        } else {
            // Used twice when the first answer is no, so the second attempt takes the same road as
            // the first.
            const auto goBack = [&] {
                if (road == QLatin1String("recorder back"))
                    QTest::mouseClick(
                        running->recorder()->findChild<QAbstractButton *>(QStringLiteral("back")),
                        Qt::LeftButton);
                else if (road == QLatin1String("cancel"))
                    running->patientPanel()->cancel();
                else
                    QTest::mouseClick(columns->listColumn()->cover(), Qt::LeftButton);
            };
            goBack();
            QTRY_VERIFY(openDialog(mWindow.get()));
            // Asked, not yet answered: nothing is gone.
            QVERIFY(QFileInfo::exists(kept));
            QVERIFY(answer(yes));
            if (!yes) {
                QTRY_VERIFY(!openDialog(mWindow.get()));
                // The very same panel and not a new one built for the same visit.
                QCOMPARE(runningVisit(columns), running);
                QVERIFY(QFileInfo::exists(take));
                if (stopped)
                    QCOMPARE(running->appointmentBloc()->heldTake().value_or(QString()), take);
                else
                    QVERIFY(running->recordBloc()->recorder->controller->isRecording());
                // Given up after all.
                goBack();
                // Rows that answered no also give the visit up in the end, so one set of checks
                // below serves them all.
                QTRY_VERIFY(openDialog(mWindow.get()));
                QVERIFY(answer(true));
            }
        }
        // The state returns to its start before the panel is gone, so each is waited for in turn.
        QTRY_VERIFY(columns->startVisitBloc()->stateIs<PCStartVisitBloc::StartVisitInitial>());
        QTRY_VERIFY(!runningVisit(columns));
        if (picked) {
            // A header of 44 bytes and the 16000 bytes after it, as written above.
            QCOMPARE(bytesOf(pickedFile).size(), 44 + 16000);
            QVERIFY(QFile::remove(pickedFile));
        } else {
            QVERIFY(!QFileInfo::exists(take));
        }
        QVERIFY(independent_threads::unreferencedRecordings().isEmpty());

        // The next start offers nothing.
        mWindow.reset();
        // Widgets set aside for later deletion go now, before reopenStore drops the services they
        // may still use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        reopenStore();
        // With a provider signed in, empty lists cannot be put down to there being no session.
        signInAs(QStringLiteral("7"));
        QCOMPARE(independent_threads::sweepLeftovers(), QStringList{});
        QCOMPARE(StorageServices::takes(), QStringList{});
        QVERIFY(independent_threads::unreferencedRecordings().isEmpty());
    }

    // A recording is its provider's: their take, their recovered copy and their upload not
    // confirmed are offered, listed and sent in their session only. Provider A's client is
    // killed, provider B signs in and hears and sees nothing of it, cannot send it; A signs in
    // again and is told of it. One made before recordings were marked is anyone's, as before.
    void aRecordingIsOnlyItsProvidersBusiness_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("marked");
        QTest::newRow("A's take") << "take" << true;
        QTest::newRow("a take of before") << "take" << false;
        QTest::newRow("A's recovered copy") << "copy" << true;
        QTest::newRow("a copy of before") << "copy" << false;
        QTest::newRow("A's upload not confirmed") << "unconfirmed" << true;
        QTest::newRow("an upload of before not confirmed") << "unconfirmed" << false;
    }
    void aRecordingIsOnlyItsProvidersBusiness() {
        QFETCH(QString, kind);
        QFETCH(bool, marked);
        const QString providerA = QStringLiteral("101");
        const QString providerB = QStringLiteral("202");
        signInAs(providerA);
        // An empty mark gives the file name that recordings had before they were marked.
        const QString mark = marked ? recording_owners::markOf(providerA) : QString();
        QString path;
        std::optional<QString> question;
        if (kind == QLatin1String("take")) {
            path = killedTake(mark);
            // Worked out from the file itself, with the function that words the real offer, so the
            // notice can be compared in full.
            question = independent_threads::earlierTakeQuestion(independent_threads::takeFacts(path));
        } else {
            path = copyOf(mark);
            if (kind == QLatin1String("unconfirmed")) {
                UploadAudioModel taken = entry(QStringLiteral("Ann Able"));
                taken.entryId = QStringLiteral("taken-1");
                taken.recordedPath = path;
                taken.takenAt = QStringLiteral("2026-12-15T10:21:00");
                taken.unconfirmed = true;
                // The entry carries its owner in a field besides the mark in the file name; an
                // upload of before has neither.
                if (marked)
                    taken.providerId = providerA;
                QCoro::waitFor(mHive->markUploadTaken(taken));
                question = startup_notices::unconfirmedNotice(1);
            } else {
                question = startup_notices::outsideQueueNotice(1);
            }
        }
        QVERIFY(!path.isEmpty());
        // Each kind waits in a list of its own, and each list is read for whoever is signed in at
        // the time of the call. The same check therefore serves both B and A.
        const auto visible = [&kind, &path] {
            if (kind == QLatin1String("take"))
                return independent_threads::earlierTakes().contains(path);
            if (kind == QLatin1String("copy"))
                return independent_threads::unreferencedRecordings().contains(path);
            return !independent_threads::unconfirmedUploads().isEmpty();
        };
        const auto pendingTab = [this] {
            const QList<SettingScreen::Tab> tabs =
                SettingScreen::tabsFor(false, mHive->getPendingUploadAudios());
            return SettingScreen::labelsOf(tabs).contains(QStringLiteral("Pending Uploads"));
        };

        // Killed; B signs in at the next start.
        reopenStore();
        // Run before B signs in: the take is found whoever made it. The owner comes into play
        // afterwards, when takes are listed, offered, kept or deleted.
        QVERIFY(independent_threads::sweepLeftovers().size() == (kind == QLatin1String("take") ? 1 : 0));
        signInAs(providerB);
        QCOMPARE(visible(), !marked);
        // A take does not bring up the tab even for its owner, because it reaches Pending Uploads
        // only once it is kept.
        QCOMPARE(pendingTab(), !marked && kind != QLatin1String("take"));
        QWidget *page = mWindow->navigator()->topWidget();
        auto told = startup_notices::showNotices(page, mHive);
        if (marked) {
            // Nothing may be told, so the task has to end without an answer; a notice shown to B
            // would keep it waiting.
            QCoro::waitFor(std::move(told));
            QVERIFY(noticeText(mWindow.get()).isEmpty());
            if (kind == QLatin1String("copy")) {
                // B is given the exact path and is still refused, so the owner is checked on the
                // action itself and not just by leaving the file out of the list.
                QVERIFY(!QCoro::waitFor(independent_threads::queueUnreferencedRecording(
                    path, independent_threads::RecoveredPatient{})));
                QVERIFY(!independent_threads::deleteUnreferencedRecording(path));
                QVERIFY(mHive->getPendingUploadAudios().isEmpty());
            } else if (kind == QLatin1String("take")) {
                // Both answers to a take are refused to B, and the file has to be in place
                // afterwards.
                QVERIFY(!independent_threads::keepEarlierTake(path));
                QVERIFY(!independent_threads::deleteEarlierTake(path));
            }
            QVERIFY(QFileInfo::exists(path));
        } else {
            // Told to B, who leaves a take for later.
            QTRY_COMPARE(noticeText(mWindow.get()), *question);
            // Escape puts the question off and leaves the take where it is, so that A still finds
            // it below.
            if (kind == QLatin1String("take"))
                QTest::keyClick(openNotice(mWindow.get()), Qt::Key_Escape);
            else
                QVERIFY(acknowledge());
            QCoro::waitFor(std::move(told));
        }

        // A signs in again.
        signInAs(providerA);
        QVERIFY(visible());
        QCOMPARE(pendingTab(), kind != QLatin1String("take"));
        // Only the marked ones are waited for here, since the unmarked ones have been told to B
        // above.
        if (marked) {
            auto again = startup_notices::showNotices(page, mHive);
            QTRY_COMPARE(noticeText(mWindow.get()), *question);
            if (kind == QLatin1String("take"))
                QTest::keyClick(openNotice(mWindow.get()), Qt::Key_Escape);
            else
                QVERIFY(acknowledge());
            QCoro::waitFor(std::move(again));
        }
        if (kind == QLatin1String("unconfirmed"))
            QVERIFY(QCoro::waitFor(mHive->removeTakenUpload(mHive->getTakenUploads().first())));
        else
            QVERIFY(StorageServices::deleteFile(path));
    }

    // Pending Uploads shows when a kept take began, the time its offer told, not when its file
    // last changed (for a killed take: the kill), and its name as the provider knows it.
    void pendingUploadsShowsWhenTheTakeBegan_data() {
        QTest::addColumn<bool>("crashed");
        QTest::newRow("kept after a crash") << true;
        QTest::newRow("kept as the session ended") << false;
    }
    void pendingUploadsShowsWhenTheTakeBegan() {
        QFETCH(bool, crashed);
        signInAs(QStringLiteral("101"));
        const QString take = killedTake(recording_owners::markOf(session().providerId()));
        // Makes sure that the time of the last change differs from the start, or the page could
        // show the wrong one and still pass.
        QVERIFY(QFileInfo(take).lastModified().date() != QDate(2026, 12, 14));
        QVERIFY(independent_threads::earlierTakeQuestion(independent_threads::takeFacts(take))
                    .contains(QStringLiteral(" 12/14/2026 09:05 AM,")));
        // The two roads by which a take becomes a copy: the provider's word at the next start, or
        // the end of the session itself.
        if (crashed) {
            reopenStore();
            signInAs(QStringLiteral("101"));
            QCOMPARE(independent_threads::sweepLeftovers(), QStringList{take});
            QVERIFY(independent_threads::keepEarlierTake(take));
        } else {
            VisitSaveServices::keepUnsavedTake(take);
        }
        const QStringList recovered = independent_threads::unreferencedRecordings();
        QCOMPARE(recovered.size(), 1);
        // Built with an empty queue and the recovered files, so the one card on the page is that
        // of the kept take.
        PendingUploadScreen page({}, recovered);
        const auto *recorded = page.findChild<QLabel *>(QStringLiteral("pendingUploadRecorded"));
        QVERIFY(recorded);
        QCOMPARE(recorded->text(), QStringLiteral("Recorded : 12/14/2026 09:05 AM"));
        const auto *name = page.findChild<QLabel *>(QStringLiteral("pendingUploadRecording"));
        QVERIFY(name);
        // The name carries the start time. The file's own name also holds the provider's mark,
        // which must not show here.
        QCOMPARE(name->text(), QStringLiteral("Recording : visit_2026_12_14_09_05_00.wav"));
    }

    // What waits outside the queue with nothing to send it by itself is told once after the
    // passcode: copies a queue file found empty no longer names, a recording come back as not
    // confirmed. A take kept on the provider's word, or as a session ended, was told of then.
    void whatNothingWillSendIsToldOnce_data() {
        // An empty told stands for no notice at all, even though a recording is waiting.
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("told");
        QTest::newRow("the queue file cut to nothing while a copy waits")
            << "emptied" << startup_notices::outsideQueueNotice(1);
        QTest::newRow("the queue's every frame lost while two copies wait")
            << "lost" << startup_notices::outsideQueueNotice(2);
        QTest::newRow("an upload come back as not confirmed")
            << "unconfirmed" << startup_notices::unconfirmedNotice(1);
        QTest::newRow("a take kept as the session ended") << "session ended" << QString();
        QTest::newRow("a take kept on the provider's word") << "kept" << QString();
    }
    void whatNothingWillSendIsToldOnce() {
        QFETCH(QString, cause);
        QFETCH(QString, told);
        signInAs(QStringLiteral("101"));
        const QString mark = recording_owners::markOf(session().providerId());
        QStringList made;
        if (cause == QLatin1String("emptied") || cause == QLatin1String("lost")) {
            for (const char *name : {"Ann Able", "Ben Baker"}) {
                UploadAudioModel waiting = entry(QString::fromLatin1(name));
                // Marked as this provider's, so the copy is theirs to hear of once the queue has
                // lost its entry.
                waiting.recordedPath = copyOf(mark);
                waiting.providerId = session().providerId();
                made << *waiting.recordedPath;
                QCoro::waitFor(mHive->storePendingUploadAudios(waiting));
                // One copy is enough for the emptied file. The lost queue goes on to a second, and
                // the notice then has to count two.
                if (cause == QLatin1String("emptied"))
                    break;
            }
            closeStore();
            QFile queue(QDir(storeFolder()).filePath(QStringLiteral("pendinguploadaudio.hive")));
            QVERIFY(queue.open(QIODevice::ReadWrite));
            if (cause == QLatin1String("emptied")) {
                // A file of length zero holds no damaged entry to report, so the waiting copy is
                // the only trace of what was lost.
                QVERIFY(queue.resize(0));
            } else {
                const qint64 size = queue.size();
                queue.seek(0);
                // The size stays as it was but no entry can be read any more, which is another way
                // to lose the whole queue.
                queue.write(QByteArray(size, '\0'));
            }
            queue.close();
        } else if (cause == QLatin1String("unconfirmed")) {
            UploadAudioModel taken = entry(QStringLiteral("Ann Able"));
            taken.entryId = QStringLiteral("taken-2");
            taken.recordedPath = copyOf(mark);
            taken.takenAt = QStringLiteral("2026-12-15T10:21:00");
            taken.unconfirmed = true;
            taken.providerId = session().providerId();
            made << *taken.recordedPath;
            // Puts the entry among the taken uploads and not into the queue, so nothing sends it
            // by itself.
            QCoro::waitFor(mHive->markUploadTaken(taken));
        } else if (cause == QLatin1String("session ended")) {
            // Given the provider's id, so the new take is marked as theirs, as one made in their
            // session would be.
            const QString take = RecorderServices::newRecordingPath(session().providerId());
            QFile file(take);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(recorder::WavWriter::header(8000) + QByteArray(8000, '\x11'));
            file.close();
            VisitSaveServices::keepUnsavedTake(take);
            QVERIFY(!QFileInfo::exists(take));
        } else {
            const QString take = killedTake(mark);
            reopenStore();
            signInAs(QStringLiteral("101"));
            QCOMPARE(independent_threads::sweepLeftovers(), QStringList{take});
            // Gives the new path when the take has been moved and nothing when it could not be.
            const std::optional<QString> moved = independent_threads::keepEarlierTake(take);
            QVERIFY(moved);
        }

        // The next two starts: told at the first only.
        for (int start = 0; start < 2; ++start) {
            reopenStore();
            signInAs(QStringLiteral("101"));
            independent_threads::sweepLeftovers();
            // Holds at both starts: the recordings go on waiting, and it is only the telling that
            // stops after the first.
            QCOMPARE(independent_threads::unreferencedRecordings().size() +
                         independent_threads::unconfirmedUploads().size(),
                     qsizetype(cause == QLatin1String("lost") ? 2 : 1));
            QWidget *page = mWindow->navigator()->topWidget();
            auto shown = startup_notices::showNotices(page, mHive);
            if (start == 0 && !told.isEmpty()) {
                QTRY_COMPARE(noticeText(mWindow.get()), told);
                QVERIFY(acknowledge());
            }
            // When there is nothing to tell, the task ends by itself. A notice repeated at the
            // second start would not be answered and would keep this waiting.
            QCoro::waitFor(std::move(shown));
            QVERIFY(noticeText(mWindow.get()).isEmpty());
        }
        for (const QString &left : independent_threads::unreferencedRecordings())
            QVERIFY(StorageServices::deleteFile(left));
        for (const UploadAudioModel &taken : mHive->getTakenUploads())
            QVERIFY(QCoro::waitFor(mHive->removeTakenUpload(taken)));
    }
};

int main(int argc, char **argv) {
    // Declared first and so destroyed last, after the test and the application that use files in
    // it.
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    // Done before the application and the test are made, so the paths they ask for already lie in
    // the temporary folder.
    useTemporaryFolders(root);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KLVR"));
    TestKeptRecordings test(&root);
    // The test object needs the folder, so it is built here and run by hand in place of one of Qt
    // Test's main macros.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kept_recordings.moc"
