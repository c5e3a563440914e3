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
#include "services/visits/recorder.h"
#include "services/visits/recorder_services.h"
#include "state/account/details_bloc.h"
#include "state/common/theme_bloc.h"
#include "state/visits/pc_appointment_bloc.h"
#include "support/registered_services.h"
#include "support/temporary_folders.h"
#include "views/settings/setting_screen.h"
#include "views/shell/navigator.h"
#include "views/shell/service_bindings.h"
#include "views/shell/startup_notices.h"
#include "views/shell/unsaved_work.h"
#include "views/visits/pending_upload_screen.h"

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
    for (QWidget *frame : window->findChildren<QWidget *>(QStringLiteral("startupNotice")))
        if (frame->isVisible())
            if (auto *label = frame->findChild<QLabel *>(QStringLiteral("title")))
                return label->text();
    return {};
}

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
    for (QWidget *frame : window->findChildren<QWidget *>(QStringLiteral("klvrDialog")))
        if (frame->isVisible())
            return frame;
    return nullptr;
}
QString dialogText(QWidget *window) {
    QWidget *dialog = openDialog(window);
    QLabel *title = dialog ? dialog->findChild<QLabel *>(QStringLiteral("title")) : nullptr;
    return title ? title->text() : QString();
}

// A take as a killed client leaves it, started at 09:05 on 14 December 2026: 65.5 s of samples,
// behind a header that was last brought up to date when it held none.
QString killedTake() {
    const qint64 started = QDateTime(QDate(2026, 12, 14), QTime(9, 5)).toMSecsSinceEpoch();
    const QString path =
        QDir(StorageServices::getTakesPath()).filePath(QStringLiteral("audio-%1.wav").arg(started));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(recorder::WavWriter::header(0));
    file.write(QByteArray(recorder::targetFormat().bytesForDuration(65500000), '\x11'));
    return path;
}

QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// What earlier runs left for the provider to decide, told once the passcode has let them in.
class TestKeptRecordings : public QObject {
    Q_OBJECT
    QTemporaryDir *mRoot;
    HiveServices *mHive = nullptr;
    std::unique_ptr<MainWindow> mWindow;

    QString storeFolder() const { return mRoot->filePath(QStringLiteral("store")); }

    // The services of a new start: the store opened again from its files.
    void closeStore() {
        get_it_bindings::getIt().reset();
        mHive = nullptr;
    }
    void reopenStore() {
        closeStore();
        auto &locator = get_it_bindings::getIt();
        auto *local = new LocalDatas(&get_it_bindings::registeredStore);
        locator.registerSingleton(local);
        ApiServices &api = test_support::registerApiClient();
        mHive = new HiveServices;
        locator.registerSingleton(mHive);
        QCoro::waitFor(mHive->openBoxes());
        auto *uploads =
            new independent_threads::UploadSession(independent_threads::UploadServices{*local, *mHive, api},
                                                   {.report = &get_it_bindings::reportUploadNotice});
        locator.registerSingleton(uploads);
        independent_threads::attach(*uploads);
    }

    // Three queued recordings, the second damaged on disk; the store opened again reads back two
    // and keeps the notice of the third.
    void damageOneOfThreeQueued() {
        for (const char *name : {"Ann Able", "Ben Baker", "Cy Cole"})
            QCoro::waitFor(mHive->storePendingUploadAudios(entry(QString::fromLatin1(name))));
        closeStore();
        const QString path = QDir(storeFolder()).filePath(QStringLiteral("pendinguploadaudio.hive"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        bytes[bytes.indexOf("Ben Baker") + 2] = 'X';
        file.seek(0);
        file.write(bytes);
        file.close();
        QTest::ignoreMessage(QtInfoMsg, "Recovering corrupted box.");
        reopenStore();
    }

public:
    explicit TestKeptRecordings(QTemporaryDir *root) : mRoot(root) {}

private Q_SLOTS:
    void initTestCase() {
        secrets::setKeyFolder(mRoot->filePath(QStringLiteral("keys")));
        HiveServices::init(storeFolder());
        qApp->setQuitOnLastWindowClosed(false);
    }
    void init() {
        QDir(storeFolder()).removeRecursively();
        reopenStore();
        Navigator::setRouteBuilder(
            [](const QString &, const QVariant &) -> QWidget * { return new QWidget; });
        mWindow = std::make_unique<MainWindow>();
        mWindow->show();
        mWindow->navigator()->pushRemoveUntil(QStringLiteral("/home"));
    }
    void cleanup() {
        mWindow.reset();
        closeStore();
    }

    // A damaged queue read back in part: once home opens, a dialog says how many recordings could
    // not be read, and stays until it is answered.
    void unreadableEntriesAreToldOnce() {
        damageOneOfThreeQueued();
        QWidget *home = mWindow->navigator()->topWidget();
        auto shown = startup_notices::showNotices(home, mHive);
        QTRY_COMPARE(noticeText(mWindow.get()), HiveServices::unreadableEntriesMessage(1));
        // A press beside it does not close it.
        QTest::mouseClick(mWindow.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(noticeText(mWindow.get()), HiveServices::unreadableEntriesMessage(1));
        noticeButton(mWindow.get(), QStringLiteral("okButton"))->click();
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
        auto forget = qScopeGuard([] { startup_notices::testing::reset(); });
        startup_notices::testing::reset();
        startup_notices::showOnFirstHome(home);
        QCoreApplication::processEvents();
        QVERIFY(noticeText(mWindow.get()).isEmpty());

        startup_notices::testing::reset();
        startup_notices::arm(*mHive);
        startup_notices::showOnFirstHome(home);
        QTRY_COMPARE(noticeText(mWindow.get()), HiveServices::unreadableEntriesMessage(1));
        noticeButton(mWindow.get(), QStringLiteral("okButton"))->click();
        QTRY_VERIFY(noticeText(mWindow.get()).isEmpty());
    }

    // A take an earlier run left and no visit saved stays until the provider's word: after the
    // passcode it is told with its date, time and length, and kept for upload (it then waits in
    // Pending Uploads, where it is sent with a patient's details), deleted after a second word, or
    // left for the next start. A take a queue entry names is the queue's, and is not offered.
    void anEarlierTakeWaitsForTheProvidersWord_data() {
        QTest::addColumn<bool>("named");
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("stays");
        QTest::newRow("kept for upload") << false << QStringList{"keepTakeButton"} << true << false;
        QTest::newRow("deleted") << false << QStringList{"deleteTakeButton", "confirmDeleteTakeButton"}
                                 << false << false;
        QTest::newRow("delete, then thought better of")
            << false << QStringList{"deleteTakeButton", "keepItButton", "keepTakeButton"} << true << false;
        QTest::newRow("not answered") << false << QStringList{"escape"} << false << true;
        QTest::newRow("named by a queue entry") << true << QStringList{} << false << true;
    }
    void anEarlierTakeWaitsForTheProvidersWord() {
        QFETCH(bool, named);
        QFETCH(QStringList, presses);
        QFETCH(bool, kept);
        QFETCH(bool, stays);
        const QString take = killedTake();
        QVERIFY(!take.isEmpty());
        const QByteArray audio = bytesOf(take);
        if (named) {
            UploadAudioModel waiting = entry(QStringLiteral("Ann Able"));
            waiting.entryId = QStringLiteral("names-the-take");
            waiting.recordedPath = take;
            QCoro::waitFor(mHive->storePendingUploadAudios(waiting));
        }

        // The next start.
        reopenStore();
        const QStringList offered = named ? QStringList{} : QStringList{take};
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
            QTRY_VERIFY(noticeButton(mWindow.get(), press));
            if (press == QLatin1String("deleteTakeButton")) {
                noticeButton(mWindow.get(), press)->click();
                // Gone for good only on a second word.
                QTRY_COMPARE(noticeText(mWindow.get()), PendingUploadScreen::deleteQuestion);
                QVERIFY(QFileInfo::exists(take));
                continue;
            }
            noticeButton(mWindow.get(), press)->click();
        }
        QCoro::waitFor(std::move(shown));
        QVERIFY(noticeText(mWindow.get()).isEmpty());

        QCOMPARE(QFileInfo::exists(take), stays);
        const QStringList recovered = independent_threads::unreferencedRecordings();
        QCOMPARE(recovered.size(), kept ? 1 : 0);
        QList<SettingScreen::Tab> tabs = SettingScreen::tabsFor(false, mHive->getPendingUploadAudios());
        QCOMPARE(SettingScreen::labelsOf(tabs).contains(QStringLiteral("Pending Uploads")), kept || named);
        if (kept) {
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
            std::unique_ptr<QWidget> page(tabs.last().build(parts));
            auto *pending = qobject_cast<PendingUploadScreen *>(page.get());
            QVERIFY(pending);
            QCOMPARE(pending->unqueued(), recovered);
            independent_threads::RecoveredPatient patient;
            patient.name = QStringLiteral("Dan Day");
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
        QCOMPARE(independent_threads::sweepLeftovers(), stays && !named ? QStringList{take} : QStringList{});
        for (const QString &left : StorageServices::takes() + independent_threads::unreferencedRecordings())
            QVERIFY(StorageServices::deleteFile(left));
    }

    // Closing the window while a visit is being recorded, or with a stopped take on the patient
    // form that no Save has sent, asks first: Stay keeps everything as it was; Close keeps the take
    // for Pending Uploads and the window goes.
    void closingTheWindowWithAnUnsavedTakeAsksFirst_data() {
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
        QWidget *page = mWindow->navigator()->topWidget();
        QPointer<recorder::FakeAudioInput> input;
        QPointer<recorder::RecorderController> controller;
        QPointer<PcAppointmentBloc> form;
        QString take;
        if (recording) {
            controller = new recorder::RecorderController(
                [&input] {
                    auto made = std::make_unique<recorder::FakeAudioInput>();
                    input = made.get();
                    return std::unique_ptr<recorder::AudioInput>(std::move(made));
                },
                page);
            take = RecorderServices::newRecordingPath();
            QVERIFY(controller->record(take));
            QVERIFY(input && input->push(QByteArray(recorder::targetFormat().bytesForDuration(1000000), 0)));
        } else {
            take = killedTake();
            form = new PcAppointmentBloc(get_it_bindings::getIt().get<LocalDatas>(), page);
            form->add(PcAppointmentBloc::ShowAppointment{take, true, QStringLiteral("00:01:05")});
            QCOMPARE(form->heldTake().value_or(QString()), take);
        }

        QCloseEvent event;
        QApplication::sendEvent(mWindow.get(), &event);
        QVERIFY(!event.isAccepted());
        QTRY_COMPARE(dialogText(mWindow.get()), unsaved_work::closeWithTakesQuestion(1));
        // A second close while the question is open asks nothing more.
        QCloseEvent again;
        QApplication::sendEvent(mWindow.get(), &again);
        QVERIFY(!again.isAccepted());
        QCOMPARE(mWindow->findChildren<QWidget *>(QStringLiteral("klvrDialog")).size(), 1);
        QTest::mouseClick(openDialog(mWindow.get())->findChild<QPushButton *>(button), Qt::LeftButton);

        if (closes) {
            QTRY_VERIFY(!mWindow->isVisible());
            QVERIFY(!QFileInfo::exists(take));
            const QStringList recovered = independent_threads::unreferencedRecordings();
            QCOMPARE(recovered.size(), 1);
            QVERIFY(QFileInfo(recovered.first()).size() > recorder::WavWriter::headerBytes);
            QVERIFY(StorageServices::deleteFile(recovered.first()));
        } else {
            QTRY_VERIFY(!openDialog(mWindow.get()));
            QTest::qWait(0);
            QVERIFY(mWindow->isVisible());
            QVERIFY(QFileInfo::exists(take));
            QVERIFY(independent_threads::unreferencedRecordings().isEmpty());
            if (recording)
                QVERIFY(controller && controller->isRecording());
            else
                QCOMPARE(form->heldTake().value_or(QString()), take);
            delete controller;
            delete form;
            QVERIFY(StorageServices::deleteFile(take));
        }
    }
};

int main(int argc, char **argv) {
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    useTemporaryFolders(root);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KLVR"));
    TestKeptRecordings test(&root);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kept_recordings.moc"
