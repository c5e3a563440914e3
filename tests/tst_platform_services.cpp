/*
 * Tests the platform layer with real files, timers and environment variables, keeping the files in
 * one temporary folder. initTestCase has to come first: it points the application's folders into
 * mRoot and sets the origin variables before anything reads them. The storage tests prepare files
 * with the local helpers, call StorageServices and read the bytes back, while mOutside is the
 * place that has to stay untouched. The debouncer, the device id and the file picker take lambdas,
 * so a test can count calls, throw, or answer in place of a dialog.
 */
#include "base/common/delays.h"
#include "services/common/debouncer.h"
#include "services/common/device_info_services.h"
#include "services/common/file_picker_services.h"
#include "services/common/storage_services.h"
#include "services/server/origins.h"
#include "support/temporary_folders.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Creates missing parent folders and replaces old content, since WriteOnly truncates. QVERIFY
// returns from this helper only: when the open fails the test is marked as failed, but the calling
// slot carries on.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so comparing with non-empty bytes also proves that
// the file exists. For an empty expectation the two cases look the same.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs these slots in the order of declaration. A slot ending in _data fills a table, and
// its partner then runs once for each row. Files, links and variables outlive the test that made
// them, so tests write the content they are about to compare.
class TestPlatformServices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mRoot.isValid());
        useTemporaryFolders(mRoot);
        QCoreApplication::setOrganizationName(QStringLiteral("KLVR"));
        QCoreApplication::setApplicationName(QStringLiteral("KLVR"));
        // A sibling of the application's folders within the same temporary tree: forbidden ground
        // for StorageServices, yet removed together with mRoot.
        mOutside = mRoot.filePath("outside");
        QDir().mkpath(mOutside);
        // Read once, on first use.
        qputenv("KLVR_SITE_ORIGIN", "http://127.0.0.1:9/");
        // Plain http to a host that is not loopback, so originsAreReadOnce expects the fallback
        // here. The empty and the unset variables below have to end in their fallbacks too.
        qputenv("KLVR_API_ORIGIN", "http://api.example.org");
        qunsetenv("KLVR_SOCKET_ORIGIN");
        qputenv("KLVR_FLAG_ORIGIN", "");
        qunsetenv("KLVR_FONT_ORIGIN");
    }

    // ---- Debouncer -------------------------------------------------------------------------

    void debouncerRunsTheLastActionOnceAfterQuiet() {
        const double before = delays::scale();
        // 500 ms become 250 ms: far longer than the pauses between the calls, even when a busy
        // machine stretches them.
        delays::setScale(0.5);
        Debouncer debouncer(500ms);
        QStringList runs;
        QElapsedTimer sinceLast;
        for (const QString &word : {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")}) {
            // The word is captured by value because the loop variable is gone by the time the
            // action runs; runs is captured by reference and outlives the debouncer's use of it.
            debouncer.call([&runs, word] { runs.append(word); });
            // Restarted on each pass, so after the loop it counts from the third call.
            sinceLast.start();
            QTest::qWait(10);
        }
        // About 30 ms have passed, well under the 250 ms delay, so no action may have run yet.
        QVERIFY(runs.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(runs.size(), 1, 5000);
        // The lower bound checked below is 95 % of the scaled delay: 250 * 0.95 = 237.5, cut to
        // 237. A timer left running from the first call would end some 20 ms sooner, near 230, and
        // miss it.
        const qint64 quiet = sinceLast.elapsed();
        QCOMPARE(runs.first(), QStringLiteral("abc"));
        // A delay after the third call (timers may fire a little early).
        QVERIFY2(quiet >= 237, QByteArray::number(quiet).constData());
        QVERIFY(!debouncer.isPending());
        // Stays in the event loop for another delay and 50 ms more, so that a second, unwanted run
        // would show up in the count.
        QTest::qWait(delays::ms(500ms) + 50);
        QCOMPARE(runs.size(), 1);
        delays::setScale(before);
    }

    void debouncerCancelAndDestruction() {
        // Declared outside the inner block because the actions hold a reference to it: were one to
        // run after its debouncer is gone, it would still count into a live variable.
        int runs = 0;
        {
            Debouncer debouncer(2s);
            debouncer.call([&runs] { ++runs; });
            QVERIFY(debouncer.isPending());
            debouncer.cancel();
            QVERIFY(!debouncer.isPending());
            auto gone = std::make_unique<Debouncer>(1s);
            gone->call([&runs] { ++runs; });
            gone.reset(); // the owner went away with a pending call
        }
        QTest::qWait(20);
        QCOMPARE(runs, 0);
    }

    // Checks reentrancy: the first action schedules another on the debouncer that is running it,
    // and the second deletes that debouncer. Debouncer therefore has to cope with its stored
    // action being replaced, and with its own object vanishing, before the action returns.
    void debouncerActionMayCallAgainOrDestroyIt() {
        int runs = 0;
        auto debouncer = std::make_unique<Debouncer>(500ms);
        // The outer action calls through this plain pointer; the unique_ptr stays the owner, and
        // the inner action resets it. The pointer dangles afterwards and is not used again.
        Debouncer *raw = debouncer.get();
        debouncer->call([&] {
            ++runs;
            raw->call([&] {
                ++runs;
                debouncer.reset(); // the action closes the owner
            });
        });
        // The count reaches 2 only after two delays in a row, since the second one starts inside
        // the first action.
        QTRY_COMPARE_WITH_TIMEOUT(runs, 2, 5000);
        QVERIFY(!debouncer);
    }

    // ---- StorageServices -------------------------------------------------------------------

    void foldersLieInTheClientsTree() {
        const QString support = StorageServices::getAppSupportPath();
        const QString cache = StorageServices::getAppCachePath();
        const QString temp = StorageServices::getTempPath();
        for (const QString &folder : {support, cache, temp}) {
            QVERIFY2(folder.startsWith(mRoot.path()), qPrintable(folder));
            QVERIFY(QFileInfo(folder).isDir());
        }
        // The added slash demands a folder below tmp: tmp itself, or a neighbour such as tmp2,
        // would not match.
        QVERIFY(temp.startsWith(mRoot.filePath("tmp") + "/"));
        // Masks out the read bits for group and others and expects nothing to remain. Mode 0700
        // passes, while 0755 would leave both bits set.
        QCOMPARE(QFileInfo(temp).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
    }

    void storeDataCopiesAndReplaces() {
        // The length is given because the text holds zero bytes: without it QByteArray would stop
        // at the first one and keep 4 bytes instead of 4 + 4 + 4 = 12.
        QByteArray bytes("RIFF\0\0\0\0WAVE", 12);
        bytes.append(QByteArray(300000, '\x7f'));
        const QString source = mRoot.filePath("sources/recording.wav");
        writeFile(source, bytes);
        const QString target = StorageServices::getAppSupportPath() + "/copy.wav";
        // The new content has 12 + 300000 = 300012 bytes. Overwriting in place without truncating
        // would leave the last 99988 old bytes behind, and the comparison below would fail.
        writeFile(target, QByteArray(400000, 'x')); // longer than the new content

        QCOMPARE(StorageServices::storeData(source, target), target);
        QCOMPARE(readFile(target), bytes);
        QCOMPARE(readFile(source), bytes);

        // Into a folder that does not exist yet, inside the cache.
        const QString nested = StorageServices::getAppCachePath() + "/audio/2024/n.wav";
        QCOMPARE(StorageServices::storeData(source, nested), nested);
        QCOMPARE(readFile(nested), bytes);
    }

    // A copy of any length comes whole, told piece by piece up to its length, whether the file
    // system shares blocks or the kernel copies them.
    void storeDataCopiesEveryByteAndTellsItsProgress_data() {
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("one byte") << qint64(1);
        // Sizes follow the service's own constant, so the rows keep crossing a piece boundary if
        // it changes. Here a final piece of a single byte remains; the next row ends with half a
        // piece.
        QTest::newRow("one piece and a byte") << StorageServices::kernelCopyPieceBytes + 1;
        QTest::newRow("two pieces and a half") << StorageServices::kernelCopyPieceBytes * 5 / 2;
    }
    void storeDataCopiesEveryByteAndTellsItsProgress() {
        QFETCH(qint64, size);
        QByteArray bytes(size, Qt::Uninitialized);
        // Gives neighbouring 4096-byte blocks different content, so a repeated or shifted block is
        // noticed. Byte 0 is 0, while byte 4096 is (4096 * 131 + 1) & 0xff = 1, as 4096 * 131 is a
        // multiple of 256.
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + i / 4096) & 0xff);
        const QString source = mRoot.filePath("sources/long.wav");
        writeFile(source, bytes);
        const QString target = StorageServices::getAppSupportPath() + "/long-copy.wav";
        // Longer than the new content in the rows of 0 and 1 bytes, so even an empty source has to
        // replace what was there.
        writeFile(target, QByteArray(100, 'x'));
        QList<qint64> told;
        QCOMPARE(StorageServices::storeData(source, target,
                                            [&told, size](qint64 copied, qint64 total) {
                                                // Inside the callback a failed QCOMPARE leaves only
                                                // the lambda, but still marks the test as failed.
                                                // The total has to equal the full size in every
                                                // report, not the part that remains.
                                                QCOMPARE(total, size);
                                                told.append(copied);
                                            }),
                 target);
        QCOMPARE(readFile(target), bytes);
        QVERIFY(std::is_sorted(told.begin(), told.end()));
        // No report at all counts as 0, which equals the size only for the empty file. Any other
        // row needs a last report of exactly its length.
        QCOMPARE(told.isEmpty() ? qint64(0) : told.last(), size);
    }

    void storeDataRefuses_data() {
        QTest::addColumn<QString>("target");
        const QString support = StorageServices::getAppSupportPath();
        // The table is built once, before the rows run, so the links are made here and not in the
        // test. They lie in an allowed folder but lead out of it.
        QFile::link(mOutside, support + "/linked-folder");
        QFile::link(mOutside + "/victim.txt", support + "/linked-file.wav");
        QTest::newRow("outside") << mOutside + "/x.wav";
        // As text this begins with the allowed folder, so a mere prefix check would accept it; the
        // dots have to be resolved first.
        QTest::newRow("climbs out") << support + "/../../../outside/x.wav";
        QTest::newRow("relative") << QStringLiteral("x.wav");
        QTest::newRow("the folder itself") << support;
        QTest::newRow("through a linked folder") << support + "/linked-folder/x.wav";
        QTest::newRow("onto a link") << support + "/linked-file.wav";
        QTest::newRow("empty") << QString();
    }
    void storeDataRefuses() {
        QFETCH(QString, target);
        // Written again for each row, so every target meets the same victim. It is also what
        // linked-file.wav points to, which makes writing through that link visible.
        writeFile(mOutside + "/victim.txt", "keep me");
        const QString source = mRoot.filePath("source.bin");
        writeFile(source, "payload");
        QVERIFY_THROWS_EXCEPTION(StorageServices::StorageError, StorageServices::storeData(source, target));
        // Shows that the refusal came before anything was created: a stray x.wav would appear in
        // this list.
        QCOMPARE(QDir(mOutside).entryList(QDir::Files), QStringList{"victim.txt"});
        QCOMPARE(readFile(mOutside + "/victim.txt"), QByteArray("keep me"));
    }

    // The source cannot be read, so storeData has to fail before it empties or replaces the
    // target.
    void storeDataPassesReadErrorsAndKeepsTheTarget() {
        const QString target = StorageServices::getAppSupportPath() + "/kept.wav";
        writeFile(target, "old");
        QVERIFY_THROWS_EXCEPTION(StorageServices::StorageError,
                                 StorageServices::storeData(mRoot.filePath("missing.wav"), target));
        QCOMPARE(readFile(target), QByteArray("old"));
    }

    // deleteFile reports by its result instead of throwing: true when the file is gone afterwards,
    // even if it never existed, and false when the path is refused.
    void deleteFile() {
        const QString inside = StorageServices::getTempPath() + "/rec.wav";
        writeFile(inside, "x");
        QVERIFY(StorageServices::deleteFile(inside));
        QVERIFY(!QFile::exists(inside));
        QVERIFY(StorageServices::deleteFile(inside)); // a missing file is no error

        const QString victim = mOutside + "/victim.txt";
        writeFile(victim, "keep me");
        QVERIFY(!StorageServices::deleteFile(victim));
        QVERIFY(
            !StorageServices::deleteFile(StorageServices::getAppCachePath() + "/../../outside/victim.txt"));
        QVERIFY(!StorageServices::deleteFile(QStringLiteral("outside/victim.txt")));
        QVERIFY(QFile::exists(victim));

        // A link in our folder goes, what it points to stays.
        const QString link = StorageServices::getAppCachePath() + "/link.wav";
        QVERIFY(QFile::link(victim, link));
        QVERIFY(StorageServices::deleteFile(link));
        // Asks about the link itself. The path check must not follow the link, or it would either
        // refuse the deletion or remove the victim.
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(QFile::exists(victim));

        const QString folder = StorageServices::getAppCachePath() + "/sub";
        QDir().mkpath(folder);
        // Folders are refused even when empty and inside the cache, and so is the cache folder
        // itself.
        QVERIFY(!StorageServices::deleteFile(folder));
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(!StorageServices::deleteFile(StorageServices::getAppCachePath()));
    }

    void safeFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Only the part after the last separator counts, with both slash and backslash as
        // separators on any system. If nothing usable is left, the name becomes "file".
        QTest::newRow("plain") << "visit 12.wav"
                               << "visit 12.wav";
        QTest::newRow("climbing") << "../../etc/passwd"
                                  << "passwd";
        QTest::newRow("windows climbing") << "..\\..\\Windows\\x.png"
                                          << "x.png";
        QTest::newRow("absolute") << "/etc/shadow"
                                  << "shadow";
        QTest::newRow("dots only") << ".."
                                   << "file";
        QTest::newRow("trailing separator") << "logo/"
                                            << "file";
        QTest::newRow("empty") << ""
                               << "file";
        QTest::newRow("hidden") << ".bashrc"
                                << "bashrc";
        // Unwanted characters are dropped, not replaced: the ten letters close up to abcdefghij.
        QTest::newRow("controls and reserved characters")
            << QString("a\nb\tc<d>e:f\"g|h?i*j.m4a") << "abcdefghij.m4a";
        QTest::newRow("trailing dots and spaces") << "report.pdf. . "
                                                  << "report.pdf";
        // The extension does not rescue a reserved Windows device name, and the whole name gives
        // way, not just its stem.
        QTest::newRow("device name") << "con.txt"
                                     << "file";
        QTest::newRow("unicode kept") << "Zoë façade.png"
                                      << "Zoë façade.png";
    }
    void safeFileName() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(StorageServices::safeFileName(name), expected);
    }

    void safeFileNameLimitsLengthKeepingTheExtension() {
        // The limit is in UTF-8 bytes, not characters. Each of the 300 letters takes 2 bytes, so
        // the name starts at 600 + 4 = 604; beside ".wav" at most 125 of them fit, 254 bytes in
        // all.
        const QString result = StorageServices::safeFileName(QString(300, QChar(0x00e9)) + ".wav");
        QVERIFY(result.toUtf8().size() <= 255);
        QVERIFY(result.endsWith(".wav"));
    }

    void pathInStaysInside() {
        const QString support = StorageServices::getAppSupportPath();
        const QString path = StorageServices::pathIn(support, "../../../outside/victim.txt");
        // The climbing part is cut off instead of resolved, so the result lies directly in the
        // given folder.
        QCOMPARE(path, support + "/victim.txt");
        QVERIFY(StorageServices::isInsideOwnFolders(path));
        QVERIFY(!StorageServices::isInsideOwnFolders(mOutside + "/victim.txt"));
    }

    // ---- Origins ---------------------------------------------------------------------------

    void originRules_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("socket");
        QTest::addColumn<QString>("expected"); // empty = the fallback
        QTest::newRow("unset") << "" << false << "";
        QTest::newRow("https host") << "https://example.org" << false << "https://example.org";
        QTest::newRow("trailing slash") << " https://example.org/ " << false << "https://example.org";
        // Scheme and host are brought to lower case, so equal origins compare equal as text; the
        // port is kept.
        QTest::newRow("case and port") << "HTTPS://Example.ORG:8443" << false << "https://example.org:8443";
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080" << false << "http://127.0.0.1:8080";
        QTest::newRow("http 127/8") << "http://127.8.9.10" << false << "http://127.8.9.10";
        QTest::newRow("http localhost") << "http://LocalHost:3000" << false << "http://localhost:3000";
        QTest::newRow("http ::1") << "http://[::1]:9000" << false << "http://[::1]:9000";
        QTest::newRow("http other host") << "http://example.org" << false << "";
        QTest::newRow("http private address") << "http://10.0.0.1" << false << "";
        QTest::newRow("http 128.0.0.1") << "http://128.0.0.1" << false << "";
        QTest::newRow("http ::2") << "http://[::2]" << false << "";
        // The host has to be judged as a whole: this one merely begins like a loopback address and
        // is an ordinary domain name.
        QTest::newRow("loopback look-alike") << "http://127.0.0.1.example.org" << false << "";
        QTest::newRow("localhost look-alike") << "http://localhost.example.org" << false << "";
        // What stands before the @ is a user name; the real host is example.org.
        QTest::newRow("user information") << "http://127.0.0.1@example.org" << false << "";
        QTest::newRow("credentials") << "https://user:pw@example.org" << false << "";
        QTest::newRow("path") << "https://example.org/api" << false << "";
        QTest::newRow("query") << "https://example.org?x=1" << false << "";
        QTest::newRow("other scheme") << "ftp://127.0.0.1" << false << "";
        QTest::newRow("no scheme") << "example.org" << false << "";
        QTest::newRow("garbage") << "::::" << false << "";
        // The scheme has to suit the kind as well: ws fails for the web even on loopback, just as
        // https fails for a socket.
        QTest::newRow("ws for the web") << "ws://127.0.0.1:9" << false << "";
        QTest::newRow("wss socket") << "wss://example.org" << true << "wss://example.org";
        QTest::newRow("ws loopback socket") << "ws://127.0.0.1:9001" << true << "ws://127.0.0.1:9001";
        QTest::newRow("ws other host") << "ws://example.org" << true << "";
        QTest::newRow("https for the socket") << "https://example.org" << true << "";
    }
    void originRules() {
        QFETCH(QString, value);
        QFETCH(bool, socket);
        QFETCH(QString, expected);
        const QString fallback = QStringLiteral("https://fallback.example");
        const auto kind = socket ? origins::Kind::Socket : origins::Kind::Web;
        QCOMPARE(origins::resolve(value, fallback, kind), expected.isEmpty() ? fallback : expected);
    }

    void originsAreReadOnce() {
        QCOMPARE(origins::site(), QStringLiteral("http://127.0.0.1:9"));
        // KLVR_SERVICE_HOST is a string literal macro, joined to the scheme at compile time.
        QCOMPARE(origins::api(), QStringLiteral("https://" KLVR_SERVICE_HOST)); // plain http refused
        QCOMPARE(origins::socket(), QStringLiteral("wss://" KLVR_SERVICE_HOST));
        QCOMPARE(origins::flag(), QStringLiteral("https://flags.invalid"));
        QCOMPARE(origins::font(), QStringLiteral("https://fonts.invalid"));
        // The new value is a valid loopback origin too, so a second read would change the result
        // and be caught.
        qputenv("KLVR_SITE_ORIGIN", "http://127.0.0.2");
        QCOMPARE(origins::site(), QStringLiteral("http://127.0.0.1:9"));
    }

    // ---- DeviceInfoServices ----------------------------------------------------------------

    void deviceIdIsAKeyedHashReadOnce() {
        int reads = 0;
        DeviceInfoServices info([&reads] {
            ++reads;
            return QByteArray("4c1d3b2a9f8e7d6c5b4a39281706f5e4\n");
        });
        QVERIFY(!info.deviceId.has_value());
        // Runs an event loop until the coroutine has finished, which lets a plain test slot use
        // its result.
        const QString id = QCoro::waitFor(info.getAndroidId());
        // \z matches at the very end only, whereas $ would let a trailing newline through.
        QVERIFY(QRegularExpression(QStringLiteral("\\A[0-9a-f]{32}\\z")).match(id).hasMatch());
        QVERIFY(id != QStringLiteral("4c1d3b2a9f8e7d6c5b4a39281706f5e4"));
        QCOMPARE(info.deviceId, std::optional<QString>(id));
        QCOMPARE(QCoro::waitFor(info.getAndroidId()), id);
        QCOMPARE(reads, 1);

        // The same id without the newline gives the same result, so white space at the end is
        // trimmed before hashing. In the next one only the last digit differs.
        DeviceInfoServices same([] { return QByteArray("4c1d3b2a9f8e7d6c5b4a39281706f5e4"); });
        QCOMPARE(QCoro::waitFor(same.getAndroidId()), id);
        DeviceInfoServices other([] { return QByteArray("4c1d3b2a9f8e7d6c5b4a39281706f5e5"); });
        QVERIFY(QCoro::waitFor(other.getAndroidId()) != id);
    }

    // An empty id and a throwing reader take the same way out. Both objects have to agree on a
    // value that outlives each of them, which is why a device_id file is expected in the support
    // folder.
    void deviceIdFallbackIsStableAndPrivate() {
        DeviceInfoServices first([] { return QByteArray(); });
        DeviceInfoServices second([]() -> QByteArray { throw std::runtime_error("no id"); });
        const QString a = QCoro::waitFor(first.getAndroidId());
        const QString b = QCoro::waitFor(second.getAndroidId());
        QCOMPARE(a.size(), 32);
        QCOMPARE(a, b);
        // A hash of the empty id would be the same on every machine, so the fallback must not be
        // that.
        QVERIFY(a != DeviceInfoServices::derive(QByteArray()));
        const QFileInfo kept(StorageServices::getAppSupportPath() + "/device_id");
        QVERIFY(kept.exists());
        QCOMPARE(kept.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    // ---- FilePickerServices ----------------------------------------------------------------

    void filePicker_data() {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("fileName"); // created in the tree unless it starts with '!'
        QTest::addColumn<bool>("picked");
        QTest::newRow("wav") << true << "take.wav" << true;
        QTest::newRow("upper-case m4a") << true << "Take.M4A" << true;
        QTest::newRow("mp3") << true << "x.mp3" << true;
        QTest::newRow("image for audio") << true << "logo.png" << false;
        QTest::newRow("png") << false << "logo.png" << true;
        QTest::newRow("jpg") << false << "face.jpg" << true;
        // The dialog's filter does not bind the user, who can type any name, so selectFiles has to
        // check the extension of the answer itself.
        QTest::newRow("typed other kind") << false << "notes.pdf" << false;
        QTest::newRow("missing file") << true << "!gone.wav" << false;
        QTest::newRow("cancelled") << true << "" << false;
    }
    void filePicker() {
        QFETCH(bool, audio);
        QFETCH(QString, fileName);
        QFETCH(bool, picked);
        QString path;
        if (!fileName.isEmpty()) {
            const bool create = !fileName.startsWith('!');
            // The mark is cut off, so "!gone.wav" gives the path picks/gone.wav, which the dialog
            // returns although no such file was created.
            path = mRoot.filePath("picks/" + (create ? fileName : fileName.mid(1)));
            if (create)
                writeFile(path, "data");
        }
        QString seenFilter;
        // Stands in for the dialog: it records the filter and returns the prepared path, or an
        // empty list as a cancelled dialog would.
        FilePickerServices picker([&](const QString &, const QString &filter) {
            seenFilter = filter;
            return path.isEmpty() ? QStringList() : QStringList{path};
        });
        const std::optional<FilePickResult> result = QCoro::waitFor(picker.selectFiles(audio));
        QCOMPARE(seenFilter, audio ? QStringLiteral("Audio (*.m4a *.mp3 *.wav)")
                                   : QStringLiteral("Images (*.jpg *.png)"));
        QCOMPARE(result.has_value(), picked);
        if (picked) {
            QCOMPARE(result->paths, QStringList{path});
            QCOMPARE(result->names, QStringList{QFileInfo(path).fileName()});
            QCOMPARE(result->path(), path);
        }
    }

    // A failing dialog looks to the caller just like a cancelled one: the coroutine ends with an
    // empty optional and no exception leaves it.
    void filePickerNeverThrows() {
        FilePickerServices picker([](const QString &, const QString &) -> QStringList {
            throw std::runtime_error("dialog failed");
        });
        QVERIFY(!QCoro::waitFor(picker.selectFiles(false)).has_value());
    }

private:
    // Owns the whole tree and deletes it when the test object is destroyed.
    QTemporaryDir mRoot;
    QString mOutside;
};

// Creates a QCoreApplication, which gives timers and coroutines their event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestPlatformServices)
#include "tst_platform_services.moc"
