// A day with an unsteady service, against the stand-in stopped, started again and started again
// with the old session refused: the visit list kept and refreshed, an expired session back at the
// sign-in with the queue kept and sent after it, a sign-out that keeps each provider's queue, and
// the patient audio left on disk after a record, a play and a sign-out.

#include "base/common/detached.h"
#include "base/common/json_reader.h"
#include "services/common/get_it_bindings.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/common/storage_services.h"
#include "services/server/api_services.h"
#include "services/visits/independent_threads.h"
#include "services/visits/recorder.h"
#include "services/visits/recorder_services.h"
#include "services/visits/visit_save_services.h"
#include "state/visits/list_bloc.h"
#include "state/visits/pc_appointment_bloc.h"
#include "support/home_stand_ins.h"
#include "support/service_fixture.h"
#include "support/stand_in_process.h"
#include "views/account/landing_screen.h"
#include "views/account/local_auth_services.h"
#include "views/notes/pc_soup_note.h"
#include "views/shell/app_routes.h"
#include "views/shell/custom_app_bar.h"
#include "views/shell/navigator.h"

#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace test_support;

namespace {

const QString kEmail = QStringLiteral("demo@klvr.test");
const QString kPassword = QStringLiteral("Demo@2026");
const QString kOtherProvider = QStringLiteral("999");

// Every snack bar message shown, recorded as it appears (at the suite's speed it is gone at once).
class SnackRecorder : public QObject {
public:
    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("klvrSnack"))
            if (auto *label = watched->findChild<QLabel *>(QStringLiteral("message")))
                texts.append(label->text());
        return false;
    }
};

// A microphone that hands over a second of silence whenever it is asked.
class SilentInput : public recorder::AudioInput {
public:
    bool start(const QAudioFormat &wanted, std::chrono::milliseconds) override {
        mFormat = wanted;
        QTimer::singleShot(0, this,
                           [this] { Q_EMIT dataReady(QByteArray(mFormat.bytesForDuration(1000000), 0)); });
        return true;
    }
    QAudioFormat format() const override { return mFormat; }
    void suspend() override {}
    void resume() override {}
    void stop() override {}
    QString description() const override { return QStringLiteral("silence"); }

private:
    QAudioFormat mFormat;
};

// Qt's owner/group/other bits as the octal mode they stand for.
QString octal(const QString &path) {
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    int mode = 0;
    const std::pair<QFileDevice::Permission, int> bits[] = {
        {QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200}, {QFileDevice::ExeOwner, 0100},
        {QFileDevice::ReadGroup, 040},  {QFileDevice::WriteGroup, 020},  {QFileDevice::ExeGroup, 010},
        {QFileDevice::ReadOther, 04},   {QFileDevice::WriteOther, 02},   {QFileDevice::ExeOther, 01}};
    for (const auto &[bit, value] : bits)
        if (p.testFlag(bit))
            mode |= value;
    return QString::number(mode, 8).rightJustified(4, QLatin1Char('0'));
}

} // namespace

class TestOfflineRoads : public QObject {
    Q_OBJECT

    QTemporaryDir root;
    StandInProcess service;
    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<MainWindow> window;
    SnackRecorder snacks;

    LocalDatas &local() { return fx->local(); }
    Navigator *nav() const { return window->navigator(); }
    QString sessionsFile() const { return root.filePath(QStringLiteral("sessions")); }
    QString serviceData() const { return root.filePath(QStringLiteral("service")); }

    bool startService(const QStringList &extra = {}) {
        service.stop();
        return service.start(QStringList{QStringLiteral("--data-dir"), serviceData(),
                                         QStringLiteral("--complete-after"), QStringLiteral("30"),
                                         QStringLiteral("--sessions"), sessionsFile()} +
                                 extra,
                             service.port);
    }
    void signIn() {
        local().isOnline = true;
        QVERIFY(QCoro::waitFor(fx->apiServices().login(kPassword, kEmail)).accepted());
        QVERIFY(local().providerId());
    }
    static const ListBloc::Loaded *loaded(const ListBloc &bloc) {
        return std::get_if<ListBloc::Loaded>(&bloc.state());
    }
    static void poll(ListBloc &bloc) {
        const ListBloc::FecthList first = ListBloc::firstFetch();
        bloc.add(ListBloc::CheckList{loaded(bloc) ? loaded(bloc)->groups : QList<GroupedContent>(),
                                     first.category, first.date});
    }
    QList<UploadAudioModel> queue() { return fx->hive().getPendingUploadAudios(); }

    // A take as the recorder leaves it, saved offline from the patient form: it waits in the queue.
    // A finished take in the takes folder, as Stop leaves it; empty when it could not be made.
    static QString recordTake() {
        RecorderServices recorder([] { return std::unique_ptr<recorder::AudioInput>(new SilentInput); });
        const bool started = QCoro::waitFor(recorder.startRecording());
        if (!started)
            return {};
        QTest::qWait(20);
        return QCoro::waitFor(recorder.stopRecording()).value_or(QString());
    }
    UploadAudioModel queuedSave() {
        const QString take = recordTake();
        if (take.isEmpty())
            return {};
        lastTake = take;
        local().isOnline = false;
        VisitSave save;
        save.patient.patientName = QStringLiteral("Ann Able");
        save.patient.txtGender = QStringLiteral("Female");
        save.patient.txtPatientType = QStringLiteral("New Patient");
        save.path = take;
        save.audioCompleted = true;
        save.duration = QStringLiteral("00:00:01");
        const VisitSaveOutcome out = QCoro::waitFor(VisitSaveServices::instance().saveVisit(save));
        local().isOnline = true;
        if (out.kind != VisitSaveOutcome::Kind::Queued || queue().isEmpty())
            return {};
        return queue().last();
    }
    QString lastTake;

    void wireDrain(bool on) {
        get_it_bindings::sessionLoadSteps().startUploadOfflineAudios = on ? std::function<void()>([] {
            detached(independent_threads::startUploadOfflineAudios(), "pending-upload drain");
        })
                                                                          : std::function<void()>();
    }
    QStringList storedUploads() const {
        return QDir(serviceData()).entryList({QStringLiteral("visit_*")}, QDir::Files);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(root.isValid());
        // The client's folders (the test mode's ones lie under the home folder) inside this run's.
        qputenv("HOME", root.filePath(QStringLiteral("home")).toUtf8());
        QDir().mkpath(root.filePath(QStringLiteral("home")));
        QVERIFY2(startService(), qPrintable(service.error));
        fx = std::make_unique<ServiceFixture>(service.origin);
        get_it_bindings::getIt().registerSingleton(new LocalAuthServices);
        Navigator::setRouteBuilder(AppRoutes::withHome(test_support::homeStandIns()));
        qApp->installEventFilter(&snacks);
    }
    void cleanupTestCase() {
        qApp->removeEventFilter(&snacks);
        get_it_bindings::sessionLoadSteps() = get_it_bindings::SessionLoadSteps();
        window.reset();
        fx.reset();
    }
    void init() {
        QVERIFY2(startService(), qPrintable(service.error));
        fx->resetSession();
        // The network probe finds the public site up, so the profile is asked of the service.
        fx->site().setRule("/", ScriptedReply::withStatus(200));
        wireDrain(false);
        QCoro::waitFor(fx->hive().deleteJwtToken());
        snacks.texts.clear();
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        nav()->pushRemoveUntil(QStringLiteral("/home"));
    }
    void cleanup() {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The day stays on screen while the service is away, marked with the time it was read, and
    // is read again once it answers; an empty day is shown only when the service says so.
    void theDayStaysWhileTheServiceIsAway() {
        signIn();
        ListBloc bloc(fx->apiServices(), fx->local());
        bloc.add(ListBloc::firstFetch());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(bloc) && !loaded(bloc)->groups.isEmpty(), 20000);
        QVERIFY(!loaded(bloc)->readAt);
        const qsizetype rows = ListBloc::rowCount(loaded(bloc)->groups);

        service.stop();
        poll(bloc);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(bloc) && loaded(bloc)->readAt, 20000);
        QCOMPARE(ListBloc::rowCount(loaded(bloc)->groups), rows);
        // Offline, a reload keeps it too.
        local().isOnline = false;
        bloc.add(ListBloc::firstFetch());
        QVERIFY(loaded(bloc) && loaded(bloc)->readAt);
        local().isOnline = true;

        QVERIFY2(startService(), qPrintable(service.error));
        poll(bloc);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(bloc) && !loaded(bloc)->readAt, 20000);
        QCOMPARE(ListBloc::rowCount(loaded(bloc)->groups), rows);
        QVERIFY(local().jwt);

        // A day the service holds nothing for.
        bloc.add(ListBloc::FecthList{VisitFilter::All, QDateTime(QDate(2001, 1, 1), QTime(9, 0))});
        QTRY_VERIFY_WITH_TIMEOUT(loaded(bloc) && loaded(bloc)->groups.isEmpty(), 20000);
        QVERIFY(!loaded(bloc)->readAt);
    }

    // The service stops taking the token: the sign-in screen says why, the queued recording stays,
    // and it goes out after the next sign-in.
    void anExpiredSessionSignsInAgainAndSendsTheQueue() {
        signIn();
        const UploadAudioModel entry = queuedSave();
        QVERIFY(!entry.entryId.isEmpty());
        QCOMPARE(entry.providerId.value_or(QString()), local().providerId().value_or(QStringLiteral("none")));

        QVERIFY2(startService({QStringLiteral("--expire-sessions")}), qPrintable(service.error));
        ListBloc bloc(fx->apiServices(), fx->local());
        bloc.add(ListBloc::firstFetch());
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LandingScreen *>(nav()->topWidget()), 20000);
        QCOMPARE(nav()->depth(), 1);
        QTRY_VERIFY(snacks.texts.contains(ApiServices::sessionExpiredMessage));
        QVERIFY(!local().jwt);
        QVERIFY(!fx->hive().getJwtToken());
        QCOMPARE(queue().size(), 1);
        QVERIFY(QFileInfo::exists(*entry.recordedPath));
        // The list keeps no day of the session that ended as a fresh one.
        QVERIFY(!loaded(bloc) || loaded(bloc)->groups.isEmpty() || loaded(bloc)->readAt);

        const QStringList before = storedUploads();
        wireDrain(true);
        signIn();
        QTRY_VERIFY_WITH_TIMEOUT(queue().isEmpty(), 30000);
        QCOMPARE(storedUploads().size(), before.size() + 1);
        // Taken, the copy waits for the visit list to show the visit with its audio; then it goes.
        QTRY_COMPARE(fx->hive().getTakenUploads().size(), 1);
        QVERIFY(QFileInfo::exists(*entry.recordedPath));
        QCoro::waitFor(independent_threads::checkTakenUploads());
        QVERIFY(fx->hive().getTakenUploads().isEmpty());
        QVERIFY(!QFileInfo::exists(*entry.recordedPath));
    }

    // A sign-out keeps the queue; each provider's entries wait for that provider's sign-in, and
    // deleting them is a choice of its own.
    void signOutKeepsEachProvidersQueue() {
        signIn();
        const UploadAudioModel mine = queuedSave();
        QVERIFY(!mine.entryId.isEmpty());
        UploadAudioModel theirs = mine;
        theirs.entryId = QStringLiteral("other-provider-entry");
        theirs.providerId = kOtherProvider;
        theirs.recordedPath = std::nullopt;
        QCoro::waitFor(fx->hive().storePendingUploadAudios(theirs));
        // An entry of an older version names no provider: the sign-out gives it to this one.
        UploadAudioModel older = mine;
        older.entryId = QStringLiteral("older-entry");
        older.providerId = std::nullopt;
        older.recordedPath = StorageServices::storeData(
            *mine.recordedPath,
            StorageServices::pathIn(StorageServices::getAppSupportPath(), QStringLiteral("visit_older.wav")));
        QCoro::waitFor(fx->hive().storePendingUploadAudios(older));

        QCoro::Task<bool> asked =
            CustomAppBar::confirmSignOut(fx->hive(), QPointer<QWidget>(nav()->topWidget()));
        QTRY_VERIFY(nav()->topWidget()->findChild<QLabel *>(QStringLiteral("title")));
        QCOMPARE(nav()->topWidget()->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 CustomAppBar::signOutQuestion(2));
        QVERIFY(CustomAppBar::signOutQuestion(2).endsWith(
            QStringLiteral("They will be uploaded when you next sign in.")));
        QVERIFY(nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("deleteQueuedButton")));
        nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        QVERIFY(QCoro::waitFor(std::move(asked)));
        QCoro::waitFor(fx->apiServices().logout());
        QCOMPARE(queue().size(), 3);
        for (const UploadAudioModel &entry : queue())
            QVERIFY(entry.providerId);
        QVERIFY(QFileInfo::exists(*mine.recordedPath));

        // Back in: this provider's two go out, the other provider's one waits.
        wireDrain(true);
        signIn();
        QTRY_VERIFY_WITH_TIMEOUT(queue().size() == 1, 30000);
        QCOMPARE(queue().first().providerId.value_or(QString()), kOtherProvider);

        // Deleting instead: asked twice, then the entry and its recording go.
        const UploadAudioModel again = queuedSave();
        QVERIFY(!again.entryId.isEmpty());
        QCoro::Task<bool> second =
            CustomAppBar::confirmSignOut(fx->hive(), QPointer<QWidget>(nav()->topWidget()));
        QTRY_VERIFY(nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("deleteQueuedButton")));
        QCOMPARE(nav()->topWidget()->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 CustomAppBar::signOutQuestion(1));
        nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("deleteQueuedButton"))->click();
        QTRY_COMPARE(nav()->topWidget()->findChild<QLabel *>(QStringLiteral("title"))->text(),
                     CustomAppBar::deleteQueuedQuestion(1));
        nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        QVERIFY(QCoro::waitFor(std::move(second)));
        QCOMPARE(queue().size(), 1);
        QCOMPARE(queue().first().providerId.value_or(QString()), kOtherProvider);
        QVERIFY(!QFileInfo::exists(*again.recordedPath));
    }

    // A recording nobody saved or gave up when the session ends (running, or stopped and waiting on
    // the patient form) is kept in the client's folder for Pending Uploads: not left as a take
    // that the next start-up sweeps away.
    void aSessionThatEndsKeepsTheOpenTake_data() {
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("running");
        QTest::newRow("sign-out, stopped on the form") << false << false;
        QTest::newRow("sign-out, still recording") << false << true;
        QTest::newRow("session expired, stopped on the form") << true << false;
        QTest::newRow("session expired, still recording") << true << true;
    }
    void aSessionThatEndsKeepsTheOpenTake() {
        QFETCH(bool, expired);
        QFETCH(bool, running);
        signIn();
        QWidget *page = nav()->topWidget();
        QString take;
        if (running) {
            auto *controller = new recorder::RecorderController(
                [] { return std::unique_ptr<recorder::AudioInput>(new SilentInput); }, page);
            take = RecorderServices::newRecordingPath();
            QVERIFY(controller->record(take));
            QTRY_VERIFY(controller->recordedBytes() > 0);
        } else {
            take = recordTake();
            QVERIFY(!take.isEmpty());
            auto *form = new PcAppointmentBloc(local(), page);
            form->add(PcAppointmentBloc::ShowAppointment{take, true, QStringLiteral("0:00:01")});
            QCOMPARE(form->heldTake().value_or(QString()), take);
        }
        QVERIFY(StorageServices::isTake(take));
        const auto copies = [] {
            QStringList out;
            for (const QFileInfo &file : QDir(StorageServices::getAppSupportPath())
                                             .entryInfoList({QStringLiteral("visit_*")}, QDir::Files))
                out << file.absoluteFilePath();
            return out;
        };
        const QStringList before = copies();

        if (expired) {
            QVERIFY2(startService({QStringLiteral("--expire-sessions")}), qPrintable(service.error));
            ListBloc bloc(fx->apiServices(), fx->local());
            bloc.add(ListBloc::firstFetch());
            // Asked first, as at sign-out; the recording is kept whatever the answer.
            const auto question = [this] {
                const QLabel *title = nav()->topWidget()->findChild<QLabel *>(QStringLiteral("title"));
                return title ? title->text() : QString();
            };
            QTRY_COMPARE_WITH_TIMEOUT(question(), CustomAppBar::expiredTakesQuestion(1), 20000);
            nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LandingScreen *>(nav()->topWidget()), 20000);
        } else {
            QCoro::Task<bool> asked = CustomAppBar::confirmSignOut(fx->hive(), QPointer<QWidget>(page));
            QTRY_VERIFY(nav()->topWidget()->findChild<QLabel *>(QStringLiteral("title")));
            QCOMPARE(nav()->topWidget()->findChild<QLabel *>(QStringLiteral("title"))->text(),
                     CustomAppBar::signOutQuestion(1));
            nav()->topWidget()->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
            QVERIFY(QCoro::waitFor(std::move(asked)));
            QCoro::waitFor(fx->apiServices().logout());
        }

        QVERIFY(!QFileInfo::exists(take));
        const QStringList after = copies();
        QCOMPARE(after.size(), before.size() + 1);
        QString kept;
        for (const QString &path : after)
            if (!before.contains(path))
                kept = path;
        QVERIFY(QFileInfo(kept).size() > 44);
        // The provider's own: signed out, nobody is offered it.
        QVERIFY(!independent_threads::unreferencedRecordings().contains(kept));
        // The next start finds it still there.
        QVERIFY(independent_threads::sweepLeftovers().isEmpty());
        QVERIFY(QFileInfo::exists(kept));
        QVERIFY(StorageServices::deleteFile(kept));
    }

    // What a record, a play and a sign-out leave on disk, and with which modes.
    void patientAudioAtRest() {
        signIn();
        const UploadAudioModel entry = queuedSave();
        QVERIFY(!entry.entryId.isEmpty());
        // The take the save copied is gone; the copy is the owner's only.
        QVERIFY(!lastTake.isEmpty());
        QVERIFY(!QFileInfo::exists(lastTake));
        QCOMPARE(octal(QFileInfo(lastTake).absolutePath()), QStringLiteral("0700"));
        QCOMPARE(octal(*entry.recordedPath), QStringLiteral("0600"));
        QCOMPARE(octal(QFileInfo(*entry.recordedPath).absolutePath()), QStringLiteral("0700"));

        // A take in progress is the owner's only from its first byte.
        {
            recorder::RecorderController controller(
                [] { return std::unique_ptr<recorder::AudioInput>(new SilentInput); });
            const QString path = RecorderServices::newRecordingPath();
            QVERIFY(controller.record(path));
            QCOMPARE(octal(path), QStringLiteral("0600"));
            controller.stop();
            QVERIFY(StorageServices::dropTake(path));
        }

        // Play: the note's audio comes into the downloaded-audio folder and goes with the note.
        AppointmentDetails row;
        row.audioId = QStringLiteral("9001");
        row.patient_id = QStringLiteral("7001");
        row.bookingappointment_id = QStringLiteral("5001");
        row.appDate = QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy"));
        auto *note = new PCSoupNote(fx->apiServices(), fx->local(), fx->dio(), row, 900, nav()->topWidget());
        QSignalSpy downloads(note, &PCSoupNote::downloadFinished);
        QTRY_VERIFY_WITH_TIMEOUT(!downloads.isEmpty(), 20000);
        const QString played = downloads.first().at(2).toString();
        QVERIFY(!played.isEmpty());
        QCOMPARE(QFileInfo(played).absolutePath(), StorageServices::getDownloadedAudioPath());
        QCOMPARE(octal(played), QStringLiteral("0600"));
        QCOMPARE(octal(StorageServices::getDownloadedAudioPath()), QStringLiteral("0700"));
        delete note;
        QVERIFY(!QFileInfo::exists(played));

        // Played again, then signed out: nothing of it stays.
        note = new PCSoupNote(fx->apiServices(), fx->local(), fx->dio(), row, 900, nav()->topWidget());
        QSignalSpy again(note, &PCSoupNote::downloadFinished);
        QTRY_VERIFY_WITH_TIMEOUT(!again.isEmpty(), 20000);
        QVERIFY(QFileInfo::exists(played));
        QCoro::waitFor(fx->apiServices().logout());
        QVERIFY(!QFileInfo::exists(played));
        delete note;

        // Left behind: the store, the queued recording (it waits for the next sign-in), and the
        // copies of taken uploads the visit list has not shown yet.
        QStringList left;
        for (const QString &folder : {StorageServices::getAppSupportPath(),
                                      StorageServices::getAppCachePath(), StorageServices::getTempPath()}) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (path.endsWith(QLatin1String(".wav")) || path.contains(QLatin1String("/visit_")) ||
                    path.contains(QLatin1String("/audio/")))
                    left << octal(path) + QLatin1Char(' ') + path;
            }
        }
        QStringList expected{QStringLiteral("0600 ") + *entry.recordedPath};
        for (const UploadAudioModel &taken : fx->hive().getTakenUploads())
            expected << QStringLiteral("0600 ") + taken.recordedPath.value_or(QString());
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
    }

    // At start-up the playback audio earlier runs downloaded is removed; a take no queue entry
    // names is kept and noted for the provider's word, one an entry names is the queue's.
    void theStartUpSweep() {
        signIn();
        const UploadAudioModel entry = queuedSave();
        QVERIFY(!entry.entryId.isEmpty());
        const QString stray =
            StorageServices::pathIn(StorageServices::getTakesPath(), QStringLiteral("audio-1.wav"));
        const QString named =
            StorageServices::pathIn(StorageServices::getTakesPath(), QStringLiteral("audio-2.wav"));
        const QString download = StorageServices::pathIn(StorageServices::getDownloadedAudioPath(),
                                                         QStringLiteral("soap_audio0.wav"));
        const QString picked = root.filePath(QStringLiteral("picked.wav"));
        for (const QString &path : {stray, named, download, picked}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("RIFF");
        }
        UploadAudioModel waiting = entry;
        waiting.entryId = QStringLiteral("named-take");
        waiting.recordedPath = named;
        QCoro::waitFor(fx->hive().storePendingUploadAudios(waiting));

        QCOMPARE(independent_threads::sweepLeftovers(), QStringList{QFileInfo(stray).absoluteFilePath()});
        QCOMPARE(independent_threads::earlierTakes(), QStringList{QFileInfo(stray).absoluteFilePath()});
        QVERIFY(QFileInfo::exists(stray));
        QVERIFY(!QFileInfo::exists(download));
        QVERIFY(QFileInfo::exists(named));
        QVERIFY(QFileInfo::exists(*entry.recordedPath));
        QVERIFY(QFileInfo::exists(picked));
        QVERIFY(StorageServices::deleteFile(stray));
    }
};

QTEST_MAIN(TestOfflineRoads)
#include "tst_offline_roads.moc"
