/*
 * Runs HiveServices against real box files in a temporary folder and checks what its getters
 * return, what bytes lie in the files, and how many syncs and bytes a write costs. Before each
 * test the store folder is emptied and a new service opened on it. reopen() replaces that service
 * by a new one, so later reads come from the disk and not from memory. Tests that plant old or
 * broken data first release the service, write through a BoxStore of their own or straight into
 * the file, and then reopen. The store folder is set once, before the first service is made.
 */
#include "base/account/user_info.h"
#include "base/common/json_reader.h"
#include "services/common/box_store.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/secrets.h"
#include "services/common/service_locator.h"
#include "services/common/storage_services.h"
#include "state/common/theme_bloc.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <qcoro/qcorotask.h>

namespace {
// Sets neither entryId nor providerId, so two calls with the same arguments give entries that
// match by content. Tests rely on this when they name a stored entry by building it again, as with
// entry("C") in queueAppendsAndRemovesInOrder().
UploadAudioModel entry(const QString &name, std::optional<QString> path = std::nullopt, bool picked = false) {
    UploadAudioModel m;
    m.patientName = name;
    m.patientType = QStringLiteral("New Patient");
    m.age = QStringLiteral("40");
    m.audioId = QString();
    m.recordedPath = std::move(path);
    m.is_upload = picked;
    m.audioCompleted = true;
    return m;
}

// QCoro::waitFor never comes back from a task that throws: catch inside a coroutine.
QCoro::Task<QString> errorOf(QCoro::Task<> task) {
    // An empty result means that the task finished without an exception. Callers test isEmpty()
    // either way: empty for a write that must succeed, not empty for one that must fail.
    try {
        // The task is a by-value parameter, so it lives in this coroutine's frame for as long as
        // it is awaited, even when the caller passed a temporary.
        co_await task;
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

// Takes the file's name, which is in lower case where the box name is not: the box
// "pendingUploadAudio" lies in "pendinguploadaudio.hive". A file that cannot be opened gives an
// empty array, just like an empty file, so a check that some text is absent says something only
// when the file is there.
QByteArray fileOf(const QString &folder, const QString &box) {
    QFile f(QDir(folder).filePath(box + QStringLiteral(".hive")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// The slots share one service, mHive. A slot that needs the box files for itself has to reset
// mHive first and call reopen() when it is done, since the service keeps its boxes open in
// between.
class TestHiveServices : public QObject {
    Q_OBJECT
    QTemporaryDir mDir;
    // Declared after mDir and therefore destroyed before the folder it writes in. It is null
    // between a test's own reset and its next reopen().
    std::unique_ptr<HiveServices> mHive;

    void reopen() {
        // The old service must be gone before the new one is built. With the assignment below
        // alone, make_unique would run first and two services would exist on the same files for a
        // moment.
        mHive.reset();
        mHive = std::make_unique<HiveServices>();
        QCoro::waitFor(mHive->openBoxes());
    }

    // The patients of the queued recordings, in queue order.
    QStringList queuedNames() const {
        QStringList out;
        for (const UploadAudioModel &e : mHive->getPendingUploadAudios())
            out << e.patientName;
        return out;
    }

private Q_SLOTS:
    // QtTest runs this once, ahead of the first init(). Test mode makes QStandardPaths answer with
    // test locations, so it is switched on before any path is asked for.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // The keys lie beside the store folder and not in it, so init() can empty the store
        // between tests without taking the keys away.
        secrets::setKeyFolder(mDir.filePath(QStringLiteral("keys")));
        HiveServices::init(mDir.filePath(QStringLiteral("store")));
    }
    // Runs before each test function and again before each data row, so a row never sees what an
    // earlier row stored.
    void init() {
        // cleanup() has already released the previous service, so no box is open while its folder
        // is removed.
        QDir(mDir.filePath(QStringLiteral("store"))).removeRecursively();
        reopen();
    }
    // QtTest also runs this after a failed check, so a test that returned early leaves no open box
    // to the next one.
    void cleanup() { mHive.reset(); }

    void missingBoxesBehaveAsTheTableSays() {
        // openBoxes() is not run on this service. Its reads fall back to defaults: no token, theme
        // true, an empty queue.
        HiveServices closed;
        QVERIFY(!closed.getJwtToken());
        QVERIFY(closed.getTheme());
        QVERIFY(closed.getPendingUploadAudios().isEmpty());
        // An append without a box has to end in an error, as the caller would otherwise take the
        // recording for stored. The token write below goes without errorOf() because it must
        // finish normally in the same state.
        QVERIFY(!QCoro::waitFor(errorOf(closed.storePendingUploadAudios(entry("A")))).isEmpty());
        QCoro::waitFor(closed.storeJwtToken(QStringLiteral("t"))); // skipped, no error
    }

    void tokenIsSealedAtRestAndSurvivesReopen() {
        const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.secret-token-value");
        QCoro::waitFor(mHive->storeJwtToken(token));
        QCOMPARE(mHive->getJwtToken().value_or(QString()), token);
        const QByteArray raw = fileOf(HiveServices::folder(), QStringLiteral("doctor"));
        QVERIFY(!raw.isEmpty());
        QVERIFY(!raw.contains(token.toUtf8()));
        // The last part is looked for by itself too, so a file that kept only that piece of the
        // token readable would also fail.
        QVERIFY(!raw.contains("secret-token-value"));
        reopen();
        QCOMPARE(mHive->getJwtToken().value_or(QString()), token);
        // The frame is 4 length + 1 key type + 1 count + 8 key + 1 type + 1 value + 4 checksum =
        // 20 bytes. The exact size shows that the box holds this one frame and that the reopen
        // added no second one.
        QCOMPARE(fileOf(HiveServices::folder(), QStringLiteral("google")).size(), 20); // "isGoogle" = false
    }

    void plainLegacyTokenIsReadAndProtectedOnNextWrite() {
        // Released first, because the block below opens the same "doctor" file through a store of
        // its own.
        mHive.reset();
        {
            // The inner block ends this store before reopen() opens the file again. The token goes
            // in as plain text under the key that the service reads, the way an unsealed token
            // would lie there.
            BoxStore store;
            store.openNow(HiveServices::folder(), QStringLiteral("doctor"))
                ->putNow(QStringLiteral("jwt"), QStringLiteral("plain-old"));
        }
        reopen();
        QCOMPARE(mHive->getJwtToken().value_or(QString()), QStringLiteral("plain-old"));
        QCoro::waitFor(mHive->storeJwtToken(QStringLiteral("plain-new")));
        reopen();
        // The read before this write returned the plain token unchanged, so reading accepts both
        // forms. Only the write turns to the sealed form, and the getter must then give the new
        // token back from it.
        QVERIFY(!fileOf(HiveServices::folder(), QStringLiteral("doctor")).contains("plain-new"));
        QCOMPARE(mHive->getJwtToken().value_or(QString()), QStringLiteral("plain-new"));
    }

    void pinIsHashedAndChecked() {
        QCoro::waitFor(mHive->storePin(QStringLiteral("4821")));
        // The PIN cannot be read back from the service; it is only compared through checkPin(), so
        // the file has no need to hold its digits.
        QVERIFY(!fileOf(HiveServices::folder(), QStringLiteral("securitypin")).contains("4821"));
        QVERIFY(mHive->checkPin(QStringLiteral("4821")));
        // Differs from the stored PIN in the last digit alone, so a check that compared only a
        // part of it would be noticed.
        QVERIFY(!mHive->checkPin(QStringLiteral("4822")));
        QCoro::waitFor(mHive->deletePin());
        QVERIFY(!mHive->hasPin());
        // With no PIN stored the answer has to be no, even for the one that was right a moment
        // ago. An absent PIN must not count as a match.
        QVERIFY(!mHive->checkPin(QStringLiteral("4821")));
    }

    void clearKeepsPinThemeAndQueueAndOrdersWithLaterWrites() {
        QCoro::waitFor(mHive->storePin(QStringLiteral("1111")));
        QCoro::waitFor(mHive->storeTheme(false));
        QCoro::waitFor(mHive->storeJwtToken(QStringLiteral("old")));
        QCoro::waitFor(mHive->storePendingUploadAudios(entry("A")));
        // The call is not awaited and the next write follows at once. If the clearing took effect
        // after that write, the reopened store would hold no token instead of "new".
        mHive->clearAllDatas();
        QCoro::waitFor(mHive->storeJwtToken(QStringLiteral("new")));
        reopen();
        QCOMPARE(mHive->getJwtToken().value_or(QString()), QStringLiteral("new"));
        QVERIFY(mHive->checkPin(QStringLiteral("1111")));
        // False is the telling value here: a theme box that had been wiped would answer with the
        // default, true.
        QCOMPARE(mHive->getTheme(), false);
        // A queued recording waits for its provider's next sign-in.
        QCOMPARE(mHive->getPendingUploadAudios().size(), 1);
        QCOMPARE(mHive->getPendingUploadAudios().first().patientName, entry("A").patientName);
    }

    // Entries of older versions name no provider: a sign-out gives them to the provider signing out,
    // and leaves every other entry as it was.
    void claimGivesOnlyUnownedEntriesTheProvider() {
        // One entry without a provider and one that already belongs to provider 7, queued in that
        // order, so that both branches of the claim are seen in a single call.
        UploadAudioModel theirs = entry("B");
        theirs.providerId = QStringLiteral("7");
        QCoro::waitFor(mHive->storePendingUploadAudios(entry("A")));
        QCoro::waitFor(mHive->storePendingUploadAudios(theirs));
        // Not awaited, and the service is replaced right after it, so the claim has to be in the
        // file by the time the call returns.
        mHive->claimPendingUploads(QStringLiteral("41"));
        reopen();
        const QList<UploadAudioModel> queue = mHive->getPendingUploadAudios();
        QCOMPARE(queue.size(), 2);
        // The claim changes entries in place: A is still first and now names 41, while B is still
        // second and keeps its 7.
        QCOMPARE(queue.at(0).providerId.value_or(QString()), QStringLiteral("41"));
        QCOMPARE(queue.at(1).providerId.value_or(QString()), QStringLiteral("7"));
    }

    // A session's sign-out wipes the store its port gives (none is in the service locator here),
    // and gives that store's unowned queue entries to the provider signing out; a session without
    // a store, or whose port has none yet, leaves every box as it was.
    void signOutWipesTheStoreTheSessionIsGiven_data() {
        QTest::addColumn<int>("port"); // 0 none, 1 giving no store yet, 2 giving the test's store
        QTest::addColumn<bool>("wiped");
        QTest::newRow("store given") << 2 << true;
        QTest::newRow("no store yet") << 1 << false;
        QTest::newRow("no port") << 0 << false;
    }
    void signOutWipesTheStoreTheSessionIsGiven() {
        QFETCH(int, port);
        QFETCH(bool, wiped);
        // With a service in the locator, a session without a port could find a store there, and
        // the rows that expect nothing to be wiped would no longer show that the port alone
        // decides.
        QVERIFY(!get_it_bindings::getIt().isRegistered<HiveServices>());
        QCoro::waitFor(mHive->storeJwtToken(QStringLiteral("tok")));
        QCoro::waitFor(mHive->storePendingUploadAudios(entry("A")));
        std::unique_ptr<LocalDatas> session;
        // Port 0 builds the session without a function to ask. Ports 1 and 2 give it one that
        // returns a null pointer or this test's service, so a session has to cope with both a
        // missing port and a null answer.
        if (port == 0)
            session = std::make_unique<LocalDatas>();
        else
            session =
                std::make_unique<LocalDatas>([this, port] { return port == 2 ? mHive.get() : nullptr; });
        UserInfo provider;
        provider.provider_id = QStringLiteral("41");
        // Has to come before deleteAllDatas(): the id set here is the only place from which the
        // sign-out can learn that the unowned entry goes to 41.
        session->setUserInfo(provider);
        session->deleteAllDatas();
        // Checked in the open service and again after reopen(), so a wipe that reached only the
        // memory or only the file would fail one of the two.
        QCOMPARE(mHive->getJwtToken().has_value(), !wiped);
        reopen();
        QCOMPARE(mHive->getJwtToken().has_value(), !wiped);
        const QList<UploadAudioModel> queue = mHive->getPendingUploadAudios();
        // The recording stays queued in all three rows. The sign-out changes at most its owner: 41
        // when the store was wiped, still none otherwise.
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue.first().providerId.value_or(QString()), wiped ? QStringLiteral("41") : QString());
    }

    void queueAppendsAndRemovesInOrder() {
        QCoro::waitFor(mHive->storePendingUploadAudios(entry("A")));
        QCoro::waitFor(mHive->storePendingUploadAudios(entry("B")));
        QCoro::waitFor(mHive->storePendingUploadAudios(entry("C")));
        // Takes the entry at the front. Of A, B, C the file then holds B, C, and after the removal
        // by identity below only B is left.
        QCoro::waitFor(mHive->removePendingUploadAudio());
        reopen();
        const auto queue = mHive->getPendingUploadAudios();
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue[0].patientName, QStringLiteral("B"));
        // The entry built here is a new object without an id, so it is found by its content.
        QVERIFY(QCoro::waitFor(mHive->removePendingUploadAudioEntry(entry("C"))));
        // A second removal finds nothing and answers false; it does not throw and does not take
        // another entry in its place.
        QVERIFY(!QCoro::waitFor(mHive->removePendingUploadAudioEntry(entry("C"))));
        QCOMPARE(mHive->getPendingUploadAudios().size(), 1);
    }

    // What a write promises survives a power cut: the queue's writes and the token's are on the
    // disk before they return; the other boxes are left to the system's write-back.
    void onlyTheQueueAndTheTokenAreSynced_data() {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("syncs");
        QTest::newRow("queue append") << "queue append" << HiveServices::pendingUploadAudioBox << 1;
        // The append and the removal; the removed entry's frame is blanked in place.
        QTest::newRow("queue removal") << "queue removal" << HiveServices::pendingUploadAudioBox << 2;
        QTest::newRow("token") << "token" << HiveServices::doctorBox << 1;
        // One sync for storing the token and one for deleting it, as both writes happen after the
        // starting count was taken.
        QTest::newRow("token removal") << "token removal" << HiveServices::doctorBox << 2;
        QTest::newRow("theme") << "theme" << HiveServices::themeBox << 0;
        QTest::newRow("user data") << "user data" << HiveServices::userDataBox << 0;
    }
    void onlyTheQueueAndTheTokenAreSynced() {
        QFETCH(QString, write);
        QFETCH(QString, box);
        QFETCH(int, syncs);
        // Only the difference is compared, so syncs made while the boxes were opened do not count
        // against the write.
        const int before = mHive->syncCount(box);
        if (write == QLatin1String("queue append")) {
            QCoro::waitFor(mHive->storePendingUploadAudios(entry("A")));
        } else if (write == QLatin1String("queue removal")) {
            QCoro::waitFor(mHive->storePendingUploadAudios(entry("A")));
            QVERIFY(QCoro::waitFor(mHive->removePendingUploadAudioEntry(entry("A"))));
        } else if (write == QLatin1String("token")) {
            QCoro::waitFor(mHive->storeJwtToken(QStringLiteral("tok")));
        } else if (write == QLatin1String("token removal")) {
            QCoro::waitFor(mHive->storeJwtToken(QStringLiteral("tok")));
            QCoro::waitFor(mHive->deleteJwtToken());
        } else if (write == QLatin1String("theme")) {
            QCoro::waitFor(mHive->storeTheme(true));
        } else {
            UserInfo info;
            QCoro::waitFor(mHive->storeUserData(info));
        }
        QCOMPARE(mHive->syncCount(box) - before, syncs);
        // This is the whole count and not a difference: no row writes to this box, and opening it
        // must not sync it either.
        QCOMPARE(mHive->syncCount(HiveServices::appointmentsBox), 0);
    }

    // A removal appends its deletion and blanks the removed entry's frame: what it writes and
    // syncs is the same for a queue of one as for a long one, and the file is never rewritten.
    void removalCostDoesNotGrowWithTheQueue_data() {
        QTest::addColumn<int>("queued");
        QTest::addColumn<bool>("first"); // the drain's removal of the first entry, or one by identity
        QTest::newRow("first of 1") << 1 << true;
        QTest::newRow("first of 80") << 80 << true;
        QTest::newRow("last of 80, by identity") << 80 << false;
    }
    void removalCostDoesNotGrowWithTheQueue() {
        QFETCH(int, queued);
        QFETCH(bool, first);
        const QString box = HiveServices::pendingUploadAudioBox;
        const QString file = QStringLiteral("pendinguploadaudio");
        qint64 entryBytes = 0;
        for (int i = 0; i < queued; ++i) {
            const qint64 before = mHive->bytesWritten(box);
            QCoro::waitFor(mHive->storePendingUploadAudios(
                entry(QStringLiteral("Patient %1").arg(i, 3, 10, QLatin1Char('0')))));
            // Ends up as the cost of the last append. The number in the name is padded to three
            // digits, so 7 becomes "Patient 007" and the names have one length. This cost
            // therefore fits the removed entry as well, apart from the number in its key.
            entryBytes = mHive->bytesWritten(box) - before;
        }
        const QByteArray before = fileOf(HiveServices::folder(), file);
        const qint64 written = mHive->bytesWritten(box);
        const int syncs = mHive->syncCount(box);
        // Rebuilds the name of the entry that is about to go: "Patient 000" for the first,
        // "Patient 079" for the last of 80.
        const QString gone =
            QStringLiteral("Patient %1").arg(first ? 0 : queued - 1, 3, 10, QLatin1Char('0'));
        if (first)
            QCoro::waitFor(mHive->removePendingUploadAudio());
        else
            QVERIFY(QCoro::waitFor(mHive->removePendingUploadAudioEntry(entry(gone))));

        // The same single sync is expected for a queue of 1 and of 80.
        QCOMPARE(mHive->syncCount(box) - syncs, 1);
        const QByteArray after = fileOf(HiveServices::folder(), file);
        // The file must grow, by the deletion frame. A file written anew without the removed entry
        // would be shorter instead.
        QVERIFY(after.size() > before.size());
        // What lies before the removed frame must be unchanged, byte for byte. The frame starts
        // somewhat before the name, with its header, its key and the beginning of the text, so the
        // comparison stops 40 bytes ahead of the name. qMax keeps the length from going below zero
        // when the name lies within the first 40 bytes of the file.
        QVERIFY(after.startsWith(before.left(qMax(qsizetype(0), before.indexOf(gone.toUtf8()) - 40))));
        QVERIFY(!after.contains(gone.toUtf8()));
        // The blanked entry and a deletion frame of a few dozen bytes.
        const qint64 removal = mHive->bytesWritten(box) - written;
        // The lower bound shows that the whole frame was blanked, and the upper bound leaves 40
        // bytes for the deletion. Neither depends on the number of queued entries, which is what
        // the three rows compare.
        QVERIFY2(removal >= entryBytes && removal <= entryBytes + 40,
                 qPrintable(QStringLiteral("%1 bytes for an entry of %2").arg(removal).arg(entryBytes)));
        reopen();
        QCOMPARE(mHive->getPendingUploadAudios().size(), queued - 1);
    }

    void removingFromEmptyQueueKeepsItEmpty() {
        // Removing from an empty queue must end without an exception, and the checks below show
        // that it also leaves nothing behind in the file.
        QVERIFY(QCoro::waitFor(errorOf(mHive->removePendingUploadAudio())).isEmpty());
        QVERIFY(mHive->getPendingUploadAudios().isEmpty());
        reopen();
        QVERIFY(mHive->getPendingUploadAudios().isEmpty());
    }

    // An append writes the new entry alone: what it adds to the file does not grow with the queue.
    void appendWritesOnlyTheNewEntry() {
        // Measures one append by the growth of the file. It stores the same content each time, so
        // two results can differ only by what surrounds the entry, such as its key.
        auto appendCost = [&] {
            const qint64 before = fileOf(HiveServices::folder(), QStringLiteral("pendinguploadaudio")).size();
            QCoro::waitFor(mHive->storePendingUploadAudios(entry("Same Length")));
            return fileOf(HiveServices::folder(), QStringLiteral("pendinguploadaudio")).size() - before;
        };
        const qint64 first = appendCost();
        for (int i = 0; i < 40; ++i)
            QCoro::waitFor(mHive->storePendingUploadAudios(entry(QStringLiteral("Patient %1").arg(i))));
        const qint64 later = appendCost();
        // The first entry has a key with a one-digit number, and the later one has 41 entries
        // before it and so a longer number. The 4 spare bytes cover that; an append that wrote the
        // queue again would exceed them by far.
        QVERIFY2(later <= first + 4, qPrintable(QStringLiteral("%1 then %2 bytes").arg(first).arg(later)));
        // One measured entry, 40 in the loop and one measured again make 42.
        QCOMPARE(mHive->getPendingUploadAudios().size(), 42);
        QCOMPARE(mHive->getPendingUploadAudios().last().patientName, QStringLiteral("Same Length"));
    }

    // A crash in the middle of a write leaves a torn frame at the end of the file: every entry
    // reported stored before it is read back, in order, and the queue goes on after it.
    void tornTailKeepsEveryEarlierEntry_data() {
        // A positive value is the number of bytes kept of the last frame. The negative values are
        // markers: -1 keeps all but the last byte, -2 keeps half of the frame.
        QTest::addColumn<int>("cut");
        QTest::newRow("one byte of the last frame") << 1;
        QTest::newRow("half of the last frame") << -2;
        QTest::newRow("all but its last byte") << -1;
    }
    void tornTailKeepsEveryEarlierEntry() {
        QFETCH(int, cut);
        for (const char *name : {"A", "B"})
            QCoro::waitFor(mHive->storePendingUploadAudios(entry(name)));
        const qint64 stored = fileOf(HiveServices::folder(), QStringLiteral("pendinguploadaudio")).size();
        QCoro::waitFor(mHive->storePendingUploadAudios(entry("C")));
        const qint64 full = fileOf(HiveServices::folder(), QStringLiteral("pendinguploadaudio")).size();
        // The service has to let go of the file before it is shortened from outside.
        mHive.reset();
        // If the file were 200 bytes after B and 300 after C, cut 1 would keep 201, -1 would keep
        // 299 and -2 would keep 250. Each of these ends inside C's frame, so A and B are whole in
        // every row.
        const qint64 keep = cut > 0 ? stored + cut : cut == -1 ? full - 1 : (stored + full) / 2;
        QVERIFY(QFile::resize(
            QDir(HiveServices::folder()).filePath(QStringLiteral("pendinguploadaudio.hive")), keep));
        reopen();
        QCOMPARE(queuedNames(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        // The torn bytes must not get in the way of the next append: D has to be readable after
        // another reopen, right behind B.
        QCoro::waitFor(mHive->storePendingUploadAudios(entry("D")));
        reopen();
        QCOMPARE(queuedNames(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D")}));
    }

    // One damaged byte costs the entry it hit, and nothing after it: the other entries are read,
    // the damaged bytes are kept beside the store, and the provider is told how many recordings
    // could not be read back.
    void aDamagedEntryCostsOnlyItself_data() {
        QTest::addColumn<QStringList>("hit"); // entries with a flipped byte in their patient's name
        QTest::addColumn<bool>("cutTail");    // the last entry's frame cut short
        QTest::addColumn<QStringList>("left");
        QTest::newRow("flip in the first entry")
            << QStringList{"Ann Able"} << false << QStringList{"Ben Baker", "Cy Cole"};
        QTest::newRow("flip in the middle entry")
            << QStringList{"Ben Baker"} << false << QStringList{"Ann Able", "Cy Cole"};
        QTest::newRow("flip in the last entry")
            << QStringList{"Cy Cole"} << false << QStringList{"Ann Able", "Ben Baker"};
        QTest::newRow("cut tail") << QStringList{} << true << QStringList{"Ann Able", "Ben Baker"};
        QTest::newRow("two bad frames")
            << QStringList{"Ann Able", "Cy Cole"} << false << QStringList{"Ben Baker"};
    }
    void aDamagedEntryCostsOnlyItself() {
        QFETCH(QStringList, hit);
        QFETCH(bool, cutTail);
        QFETCH(QStringList, left);
        for (const char *name : {"Ann Able", "Ben Baker", "Cy Cole"})
            QCoro::waitFor(mHive->storePendingUploadAudios(entry(QString::fromLatin1(name))));
        mHive.reset();
        const QString path = QDir(HiveServices::folder()).filePath(QStringLiteral("pendinguploadaudio.hive"));
        QByteArray file = fileOf(HiveServices::folder(), QStringLiteral("pendinguploadaudio"));
        for (const QString &name : hit) {
            const qsizetype at = file.indexOf(name.toUtf8());
            // A frame starts with its length and key, so the name cannot be at position 0; a
            // result of -1 would mean that it is not in the file at all.
            QVERIFY(at > 0);
            // Flips the lowest bit of the name's second letter: "Ann Able" becomes "Aon Able". The
            // text is still valid and has the same length, so neither parsing nor the frame's
            // borders give the damage away, only the checksum does.
            file[at + 1] = char(file.at(at + 1) ^ 0x01);
        }
        // Takes 20 bytes off the end, so the last frame's stated length reaches past the end of
        // the file.
        if (cutTail)
            file.chop(20);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(file);
        out.close();

        // This does more than hide the message: QtTest fails the test if the message does not
        // come, so the recovery has to have run.
        QTest::ignoreMessage(QtInfoMsg, "Recovering corrupted box.");
        reopen();
        QCOMPARE(queuedNames(), left);
        // Three entries were stored, so two bad frames leave one entry and a loss of 2.
        const int lost = 3 - int(left.size());
        QCOMPARE(mHive->unreadableQueueEntries(), lost);
        QCOMPARE(mHive->takeQueueNotice(), HiveServices::unreadableEntriesMessage(lost));
        // The notice is handed out once. The second call gets an empty text, so the provider is
        // not told twice.
        QVERIFY(mHive->takeQueueNotice().isEmpty());
        // One copy is kept for each recovery and not for each bad frame: the row with two damaged
        // entries also expects a single file.
        QCOMPARE(QDir(HiveServices::folder())
                     .entryList({QStringLiteral("pendinguploadaudio.damaged_*")}, QDir::Files)
                     .size(),
                 1);
        QCoro::waitFor(mHive->storePendingUploadAudios(entry("Dee Dunn")));
        reopen();
        QCOMPARE(queuedNames(), left + QStringList{QStringLiteral("Dee Dunn")});
        // The next open meets no damaged bytes any more, and the entry appended after the recovery
        // stands behind those that were left.
        QCOMPARE(mHive->unreadableQueueEntries(), 0);
    }

    // A queue kept by earlier versions, one list under the box's own name (each change wrote the
    // whole list again), is read in its order and moved to one key per entry in one synced write;
    // a move that was cut short before the list's deletion is done again without doubling entries.
    void legacyQueueIsMovedWithoutLoss_data() {
        QTest::addColumn<QStringList>("lists");
        QTest::addColumn<int>("movedAlready");
        QTest::addColumn<QStringList>("expected");
        // Ann and Cy carry an entryId and Bob does not. The row with two entries already moved
        // covers Ann and Bob, so repeated entries must be recognised both by their id and by their
        // content.
        const QString a = QStringLiteral(R"({"patientName":"Ann","patientType":"New","age":"3","audioId":"",)"
                                         R"("audioCompleted":true,"entryId":"e-a"})");
        const QString b = QStringLiteral(R"({"patientName":"Bob","patientType":"New","age":"4","audioId":"",)"
                                         R"("audioCompleted":true})");
        const QString c = QStringLiteral(R"({"patientName":"Cy","patientType":"Follow Up","age":"5",)"
                                         R"("audioId":"","audioCompleted":false,"entryId":"e-c"})");
        // The list as it grew: [Ann], then [Ann, Bob], then [Ann, Bob, Cy]. All three are put
        // under the same key one after the other, so the last one is the list that counts.
        const QStringList history{QLatin1Char('[') + a + QLatin1Char(']'),
                                  QLatin1Char('[') + a + QLatin1Char(',') + b + QLatin1Char(']'),
                                  QLatin1Char('[') + a + QLatin1Char(',') + b + QLatin1Char(',') + c +
                                      QLatin1Char(']')};
        const QStringList all{QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cy")};
        QTest::newRow("three versions of the list") << history << 0 << all;
        QTest::newRow("a move cut after two entries") << history << 2 << all;
        // The last value is a list with nothing in it, so the queue must be empty although older
        // frames of the same box still name three patients.
        QTest::newRow("an emptied list")
            << (history + QStringList{QStringLiteral("[]")}) << 0 << QStringList{};
    }
    void legacyQueueIsMovedWithoutLoss() {
        QFETCH(QStringList, lists);
        QFETCH(int, movedAlready);
        QFETCH(QStringList, expected);
        mHive.reset();
        {
            BoxStore store;
            auto legacy = store.openNow(HiveServices::folder(), QStringLiteral("pendingUploadAudio"));
            for (const QString &list : std::as_const(lists))
                legacy->putNow(QStringLiteral("pendingUploadAudio"), list);
            // What a cut move leaves: the first entries under their own keys, the list still there.
            const Json last = json_reader::parse(lists.last().toUtf8());
            // For a list of three the keys are "entry/-2", "entry/-1" and "entry/0". Numbers up to
            // 0 leave 1 and above to entries appended later, so the moved ones stay in front of
            // them.
            for (int i = 0; i < movedAlready; ++i)
                legacy->putNow(QStringLiteral("entry/%1").arg(i - int(last.size()) + 1),
                               QString::fromStdString(last[size_t(i)].dump()));
        }
        reopen();
        // Taken after the open and before the first look at the queue. The single sync counted
        // below therefore belongs to that read: it is the getter that moves the list, not
        // openBoxes().
        const int syncs = mHive->syncCount(HiveServices::pendingUploadAudioBox);
        QCOMPARE(queuedNames(), expected);
        QCOMPARE(mHive->syncCount(HiveServices::pendingUploadAudioBox) - syncs, 1);
        // Moving a list that can be read in full is no loss, so nothing is reported to the
        // provider.
        QVERIFY(mHive->takeQueueNotice().isEmpty());
        reopen();
        QCOMPARE(queuedNames(), expected);
        // The count starts again with each service, so zero here means that this one has synced
        // nothing at all, neither on opening nor on reading.
        QCOMPARE(mHive->syncCount(HiveServices::pendingUploadAudioBox), 0); // nothing left to move
        mHive.reset();
        {
            BoxStore store;
            auto moved = store.openNow(HiveServices::folder(), QStringLiteral("pendingUploadAudio"));
            QVERIFY(!moved->containsKey(QStringLiteral("pendingUploadAudio")));
            // The length counts keys. Three entries give three keys and the emptied list gives
            // none; entries doubled by repeating a cut move would give more than three.
            QCOMPARE(moved->length(), int(expected.size()));
        }
        reopen();

        // The moved queue goes on: appends after it, removals from its front, by identity.
        QCoro::waitFor(mHive->storePendingUploadAudios(entry("Dee")));
        QCoro::waitFor(mHive->removePendingUploadAudio());
        // The plain list goes through the same two steps. From Ann, Bob, Cy it becomes Bob, Cy,
        // Dee; from the emptied list Dee is the front entry itself, so nothing is left.
        QStringList after = expected + QStringList{QStringLiteral("Dee")};
        after.removeFirst();
        QCOMPARE(queuedNames(), after);
        reopen();
        QCOMPARE(queuedNames(), after);
    }

    // The three files lie in the same folder, so the folder cannot be what decides. Only the
    // picked flag and the name differ: a recording that was not picked is deleted, while a picked
    // file is deleted only when its name has the form of the client's own copy, as in the second
    // row.
    void removalDeletesOnlyRecordingsMadeHere_data() {
        QTest::addColumn<bool>("picked");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fileStays");
        QTest::newRow("recorded here") << false << "rec.wav" << false;
        QTest::newRow("the client's copy of a picked file")
            << true << "visit_2024_03_05_09_05_00.mp3" << false;
        QTest::newRow("picked where the provider keeps it") << true << "rec.wav" << true;
    }
    void removalDeletesOnlyRecordingsMadeHere() {
        QFETCH(bool, picked);
        QFETCH(QString, name);
        QFETCH(bool, fileStays);
        const QString path = StorageServices::pathIn(StorageServices::getAppSupportPath(), name);
        // Both ways of leaving the queue must treat the file alike, so the second pass creates it
        // anew and removes the entry by identity instead of from the front.
        for (int byIdentity = 0; byIdentity < 2; ++byIdentity) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("RIFF");
            f.close();
            const UploadAudioModel queued = entry("A", path, picked);
            QCoro::waitFor(mHive->storePendingUploadAudios(queued));
            if (byIdentity)
                QVERIFY(QCoro::waitFor(mHive->removePendingUploadAudioEntry(queued)));
            else
                QCoro::waitFor(mHive->removePendingUploadAudio());
            QCOMPARE(QFile::exists(path), fileStays);
            // Takes away the file that the third row leaves in place, so that no pass or row finds
            // one from before.
            QFile::remove(path);
        }
    }

    // An entry that left the queue is gone from the file too, not only from the list.
    void removedEntriesLeaveNoPatientNameInTheFile() {
        UploadAudioModel first = entry("Zelda Quux");
        first.entryId = QStringLiteral("e-1");
        UploadAudioModel second = entry("Yann Vort");
        QCoro::waitFor(mHive->storePendingUploadAudios(first));
        QCoro::waitFor(mHive->storePendingUploadAudios(second));
        // A change in place leaves an older frame behind as well.
        UploadAudioModel changed = first;
        changed.appointment_id = QStringLiteral("A-1");
        QVERIFY(QCoro::waitFor(mHive->updatePendingUploadAudio(first, changed)));
        QVERIFY(fileOf(HiveServices::folder(), QStringLiteral("pendinguploadaudio")).contains("Zelda Quux"));

        // Names the entry by the copy from before the change, which still matches through its
        // entryId. The name lies in the old frame as well as in the changed one, and neither may
        // keep it.
        QVERIFY(QCoro::waitFor(mHive->removePendingUploadAudioEntry(first)));
        QByteArray raw = fileOf(HiveServices::folder(), QStringLiteral("pendinguploadaudio"));
        QVERIFY(!raw.contains("Zelda Quux"));
        // The neighbour's frame must be untouched by the blanking. It is the front entry now, so
        // the next removal takes it.
        QVERIFY(raw.contains("Yann Vort"));
        QCoro::waitFor(mHive->removePendingUploadAudio());
        raw = fileOf(HiveServices::folder(), QStringLiteral("pendinguploadaudio"));
        QVERIFY(!raw.contains("Yann Vort"));
        reopen();
        QVERIFY(mHive->getPendingUploadAudios().isEmpty());
    }

    // Entries are found by their identity while they change; entries of older versions, which
    // carry none, by their content.
    void entriesAreFoundByIdentity() {
        UploadAudioModel legacy = entry("Old");
        UploadAudioModel tagged = entry("New");
        tagged.entryId = QStringLiteral("id-7");
        QCoro::waitFor(mHive->storePendingUploadAudios(legacy));
        QCoro::waitFor(mHive->storePendingUploadAudios(tagged));
        UploadAudioModel moved = tagged;
        moved.patientName = QStringLiteral("New, changed");
        // The update looks the stored entry up by its first argument and puts the second in its
        // place. Both carry "id-7", so the changed name does not matter to the search.
        QVERIFY(QCoro::waitFor(mHive->updatePendingUploadAudio(tagged, moved)));
        UploadAudioModel stranger = legacy;
        stranger.reason = QStringLiteral("other");
        // Without an id the whole content has to agree. This copy differs in its reason alone, and
        // that is enough to find nothing and change nothing.
        QVERIFY(!QCoro::waitFor(mHive->updatePendingUploadAudio(stranger, stranger)));
        // The stale copy of the tagged entry still names it; the legacy one only by content.
        QVERIFY(QCoro::waitFor(mHive->removePendingUploadAudioEntry(tagged)));
        QVERIFY(!QCoro::waitFor(mHive->removePendingUploadAudioEntry(stranger)));
        // Compares the complete entry and not only its name, so the failed update and removal must
        // have left the legacy entry exactly as it was stored.
        QCOMPARE(mHive->getPendingUploadAudios(), QList<UploadAudioModel>{legacy});
    }

    // Every kind of queue change, in a long mixed run, leaves the queue and the taken entries as a
    // plain list of the same changes says: in the open store, and read again from the file.
    void queueChangesMatchAPlainList() {
        QList<UploadAudioModel> queued, taken;
        // The fixed seed gives the same series of changes on every run, so a failure can be
        // repeated.
        QRandomGenerator random(49);
        // The list must hold at least one entry, as bounded() needs a limit above zero. The
        // branches below see to that before they call it.
        auto pick = [&random](const QList<UploadAudioModel> &list) {
            return int(random.bounded(int(list.size())));
        };
        // Uses the service's own rule for what counts as the same entry and drops the first match
        // only, so the plain list finds an entry in the way the service does.
        auto removeSame = [](QList<UploadAudioModel> &list, const UploadAudioModel &gone) {
            for (qsizetype i = 0; i < list.size(); ++i)
                if (HiveServices::isSameEntry(list[i], gone)) {
                    list.removeAt(i);
                    return;
                }
        };
        int made = 0;
        for (int step = 0; step < 400; ++step) {
            // With fewer than 5 queued entries the draw is 0, 1 or 2, which means an append. The
            // other kinds can come up only from 5 entries on, so they always have a queued entry
            // to work with.
            const int kind = int(random.bounded(queued.size() < 5 ? 3 : 10));
            if (kind < 3 || queued.isEmpty()) {
                // The running number makes each name different, so an entry without an id still
                // has content that no other entry shares. Numbers 1 and 2 get an id, 3 gets none,
                // and so on.
                UploadAudioModel next = entry(QStringLiteral("Patient %1").arg(++made));
                // Entries of older versions carry no identity and are found by their content.
                if (made % 3 != 0)
                    next.entryId = QStringLiteral("id-%1").arg(made);
                QCoro::waitFor(mHive->storePendingUploadAudios(next));
                queued.append(next);
            } else if (kind == 3) {
                QCoro::waitFor(mHive->removePendingUploadAudio());
                queued.removeFirst();
            } else if (kind == 4) {
                const UploadAudioModel gone = queued[pick(queued)];
                QVERIFY(QCoro::waitFor(mHive->removePendingUploadAudioEntry(gone)));
                removeSame(queued, gone);
            } else if (kind == 5) {
                const int at = pick(queued);
                UploadAudioModel changed = queued[at];
                // The step number keeps a changed entry distinct from all others, which matters
                // for those found by content.
                changed.reason = QStringLiteral("changed at %1").arg(step);
                QVERIFY(QCoro::waitFor(mHive->updatePendingUploadAudio(queued[at], changed)));
                queued[at] = changed;
            } else if (kind == 6 || (kind >= 7 && taken.isEmpty())) {
                // Kinds 7 to 9 also arrive here while nothing has been taken yet, so the branches
                // that pick from the taken entries never meet an empty list.
                const UploadAudioModel moved = queued[pick(queued)];
                QCoro::waitFor(mHive->markUploadTaken(moved));
                removeSame(queued, moved);
                taken.append(moved);
            } else if (kind == 7) {
                const UploadAudioModel gone = taken[pick(taken)];
                QVERIFY(QCoro::waitFor(mHive->removeTakenUpload(gone)));
                removeSame(taken, gone);
            } else if (kind == 8) {
                const UploadAudioModel back = taken[pick(taken)];
                UploadAudioModel again = back;
                // A requeued entry returns in its changed form and goes to the end of the queue,
                // not to the place it once had.
                again.reason = QStringLiteral("sent again at %1").arg(step);
                QVERIFY(QCoro::waitFor(mHive->requeueTakenUpload(back, again)));
                removeSame(taken, back);
                queued.append(again);
            } else {
                reopen();
            }
            // Checked after each step and in order, so a wrong change is caught at the step that
            // made it. When the step was a reopen, this compares what was read from the file.
            QCOMPARE(mHive->getPendingUploadAudios(), queued);
            QCOMPARE(mHive->getTakenUploads(), taken);
        }
        reopen();
        QCOMPARE(mHive->getPendingUploadAudios(), queued);
        QCOMPARE(mHive->getTakenUploads(), taken);
    }

    // A drain takes entries out one at a time, each on the disk before the next: a crash after any
    // one of them finds the file holding exactly the entries not yet taken out.
    void drainRemovalsAreOnTheDiskOneByOne_data() {
        QTest::addColumn<QString>("removal");
        QTest::newRow("the first entry") << "first";
        QTest::newRow("by identity, from the back") << "identity";
        QTest::newRow("moved to the taken ones") << "taken";
        QTest::newRow("taken ones that the service shows") << "confirmed";
    }
    void drainRemovalsAreOnTheDiskOneByOne() {
        QFETCH(QString, removal);
        const QString box = HiveServices::pendingUploadAudioBox;
        constexpr int count = 30;
        QList<UploadAudioModel> left;
        for (int i = 0; i < count; ++i) {
            UploadAudioModel next = entry(QStringLiteral("Patient %1").arg(i));
            next.entryId = QStringLiteral("id-%1").arg(i);
            QCoro::waitFor(mHive->storePendingUploadAudios(next));
            left.append(next);
        }
        // For this row the whole queue is first moved to the taken entries, so the loop below
        // drains those instead.
        const bool confirming = removal == QLatin1String("confirmed");
        if (confirming)
            for (const UploadAudioModel &each : std::as_const(left))
                QCoro::waitFor(mHive->markUploadTaken(each));
        // The names under the prefix in the file as it is now, read apart from the open store.
        const QString crashed = mDir.filePath(QStringLiteral("crashed"));
        auto namesOnDisk = [&](const QString &prefix) {
            // QFile::copy() does not overwrite an existing file, so without this the names would
            // come from the copy made in the first round.
            QDir(crashed).removeRecursively();
            QDir().mkpath(crashed);
            QFile::copy(QDir(HiveServices::folder()).filePath(QStringLiteral("pendinguploadaudio.hive")),
                        QDir(crashed).filePath(QStringLiteral("pendinguploadaudio.hive")));
            // The copy is opened by a separate store while the service still has its own file
            // open. It shows what a new start would find if the program stopped at this moment.
            BoxStore store;
            auto copy = store.openNow(crashed, QStringLiteral("pendingUploadAudio"));
            QStringList names;
            for (const QString &key : copy->textKeys())
                if (key.startsWith(prefix))
                    names << QString::fromStdString(
                        json_reader::parse(std::get<QString>(*copy->get(key)).toUtf8())["patientName"]
                            .get<std::string>());
            // Both sides are sorted because only the set of names is compared here. As text
            // "Patient 10" comes before "Patient 2", but it does so on both sides.
            names.sort();
            return names;
        };
        while (!left.isEmpty()) {
            // The removal by identity works from the back, so it is not simply the removal of the
            // front entry under another name.
            const UploadAudioModel gone = removal == QLatin1String("identity") ? left.last() : left.first();
            const int syncs = mHive->syncCount(box);
            if (removal == QLatin1String("first"))
                QCoro::waitFor(mHive->removePendingUploadAudio());
            else if (removal == QLatin1String("identity"))
                QVERIFY(QCoro::waitFor(mHive->removePendingUploadAudioEntry(gone)));
            else if (removal == QLatin1String("taken"))
                QCoro::waitFor(mHive->markUploadTaken(gone));
            else
                QVERIFY(QCoro::waitFor(mHive->removeTakenUpload(gone)));
            // One sync for each removal, also for the move to the taken entries, which takes a key
            // away and adds another. Two separately synced writes could leave the entry in both
            // places or in neither after a crash.
            QCOMPARE(mHive->syncCount(box) - syncs, 1);
            left.removeOne(gone);
            QStringList expected;
            for (const UploadAudioModel &each : std::as_const(left))
                expected << each.patientName;
            expected.sort();
            // Entries wait under "entry/" and are kept under "taken/" after they have been taken,
            // so the prefix selects the group that this row drains.
            QCOMPARE(namesOnDisk(confirming ? QStringLiteral("taken/") : QStringLiteral("entry/")), expected);
        }
        QVERIFY(mHive->getPendingUploadAudios().isEmpty());
        // Only the row that moves entries keeps them, all 30; in the others they are gone from
        // both groups.
        QCOMPARE(mHive->getTakenUploads().size(), removal == QLatin1String("taken") ? count : 0);
    }

    // A stored queue that cannot be read whole is kept aside, word for word, and the queue goes on
    // with what could be read: later saves and drains are not blocked.
    void unreadableQueueIsSetAsideAndRestarted_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("kept");
        // The first element lacks patientName and is skipped, while Ann behind it is kept: one bad
        // element does not cost the rest of the list.
        QTest::newRow("one entry without patientName")
            << R"([{"patientType":"New","age":"3","audioId":"","audioCompleted":true},)"
               R"({"patientName":"Ann","patientType":"New","age":"3","audioId":"","audioCompleted":true}])"
            << QStringList{QStringLiteral("Ann")};
        QTest::newRow("not a list") << R"({"patientName":"A"})" << QStringList{};
        QTest::newRow("not JSON") << "garbage" << QStringList{};
    }
    void unreadableQueueIsSetAsideAndRestarted() {
        QFETCH(QString, stored);
        QFETCH(QStringList, kept);
        mHive.reset();
        {
            BoxStore store;
            store.openNow(HiveServices::folder(), QStringLiteral("pendingUploadAudio"))
                ->putNow(QStringLiteral("pendingUploadAudio"), stored);
        }
        reopen();
        QStringList names;
        // The queue is read before the notice is asked for, since the old list is taken over on
        // the first read.
        for (const UploadAudioModel &e : mHive->getPendingUploadAudios())
            names << e.patientName;
        QCOMPARE(names, kept);
        QCOMPARE(mHive->takeQueueNotice(), HiveServices::queueSetAsideMessage);
        QVERIFY(mHive->takeQueueNotice().isEmpty());

        const QString aside = mHive->setAsideQueuePath();
        // The text is kept directly in the store folder, next to the box files.
        QCOMPARE(QFileInfo(aside).absolutePath(), QFileInfo(HiveServices::folder()).absoluteFilePath());
        QFile file(aside);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The whole stored text is kept, including the elements that could be read, and not just
        // the part that failed.
        QCOMPARE(QString::fromUtf8(file.readAll()), stored);
        // The text can hold patient data, so neither the group nor other users may read the file.
        QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());

        QVERIFY(QCoro::waitFor(errorOf(mHive->storePendingUploadAudios(entry("B")))).isEmpty());
        names.clear();
        for (const UploadAudioModel &e : mHive->getPendingUploadAudios())
            names << e.patientName;
        QCOMPARE(names, kept + QStringList{QStringLiteral("B")});
        // Setting the old text aside is reported once; neither the append nor the later reads
        // bring the notice back.
        QVERIFY(mHive->takeQueueNotice().isEmpty());
    }

    // An entry whose stored text cannot be read is set aside by itself; the others stay, in order.
    void unreadableEntryIsSetAsideAlone() {
        for (const char *name : {"A", "B", "C"})
            QCoro::waitFor(mHive->storePendingUploadAudios(entry(name)));
        mHive.reset();
        // The text breaks off after "age":, so it cannot be parsed. It replaces B, whose key is
        // "entry/2" because a new queue numbers its entries from 1. The frame itself is intact, so
        // this is not a case for the recovery of damaged frames.
        const QString broken = QStringLiteral(R"({"patientName":"B","age":)");
        {
            BoxStore store;
            store.openNow(HiveServices::folder(), QStringLiteral("pendingUploadAudio"))
                ->putNow(QStringLiteral("entry/2"), broken);
        }
        reopen();
        QCOMPARE(queuedNames(), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
        QCOMPARE(mHive->takeQueueNotice(), HiveServices::queueSetAsideMessage);
        QFile aside(mHive->setAsideQueuePath());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(aside.readAll()), broken);
        // The broken entry has left the box for good: the next open finds A and C alone and has
        // nothing to report.
        reopen();
        QCOMPARE(queuedNames(), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
        QVERIFY(mHive->takeQueueNotice().isEmpty());
    }

    void storingAppointmentsOnEmptyBoxWritesOneFrame() {
        // Storing the list must be a single put. A clearing or deleting frame ahead of it would
        // make the file longer than the one frame added up below.
        QCoro::waitFor(mHive->storeLocalAppointments({}));
        const QByteArray raw = fileOf(HiveServices::folder(), QStringLiteral("appointments"));
        // 4 length + 1 key type + 1 count + 12 key + 1 type + 4 count + 2 "[]" + 4 checksum
        QCOMPARE(raw.size(), 29);
        QVERIFY(mHive->getLocalAppointments().isEmpty());
    }

    void userDataRoundTripAndBadText() {
        // The provider's id is a number in the JSON and a string in UserInfo, so 7 has to come
        // back as "7" after it was stored and read again.
        UserInfo info = UserInfo::fromJson(json_reader::parse(R"({"provider_id":7,"plan_name":"Pro"})"));
        QCoro::waitFor(mHive->storeUserData(info));
        reopen();
        QVERIFY(mHive->getUserData());
        QCOMPARE(mHive->getUserData()->provider_id, QStringLiteral("7"));
        mHive.reset();
        {
            BoxStore store;
            store.openNow(HiveServices::folder(), QStringLiteral("userData"))
                ->putNow(QStringLiteral("userData"), QString());
        }
        reopen();
        QVERIFY(!mHive->getUserData());
    }

    void themeSwitchStoresBeforeEmitting() {
        // The holder writes to the store it is handed, not to one it finds.
        auto &locator = get_it_bindings::getIt();
        // With an empty locator the bloc can reach a store only through the reference it is given;
        // the check near the end shows that it registered none by itself.
        locator.reset();
        mHive.reset();
        auto hive = std::make_unique<HiveServices>();
        QCoro::waitFor(hive->openBoxes());
        QVERIFY(hive->getTheme());
        // The stored flag is true for the light theme, so its opposite is passed as the bloc's
        // dark flag: true gives isDark false.
        ThemeBloc bloc(*hive, !hive->getTheme());
        QVERIFY(!bloc.isDark);
        QList<bool> seen;
        // Reads the store at the moment of the signal. The first change goes to dark and stores
        // false, the second goes back to light and stores true. A signal sent ahead of the write
        // would record true, false instead.
        connect(&bloc, &BlocBase::stateChanged, this, [&] { seen.append(hive->getTheme()); });
        // The state is checked straight after add(), without running the event loop, so the change
        // and its write have to be complete when add() returns.
        bloc.add(ThemeBloc::ChangeTheme{});
        QVERIFY(bloc.stateIs<ThemeBloc::DarkTheme>());
        bloc.add(ThemeBloc::ChangeTheme{});
        QVERIFY(bloc.stateIs<ThemeBloc::LightTheme>());
        QCOMPARE(seen, (QList<bool>{false, true}));
        QVERIFY(!locator.isRegistered<HiveServices>());
        // Released before another service is opened on the same folder, in the same order as in
        // reopen().
        hive.reset();
        mHive = std::make_unique<HiveServices>();
        QCoro::waitFor(mHive->openBoxes());
    }
};

// Provides the QCoreApplication whose event loop waitFor() relies on, without needing a display.
// The moc file is included after it because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestHiveServices)
#include "tst_hive_services.moc"
