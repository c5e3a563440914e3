#include "services/common/box_store.h"
#include "services/common/file_lock.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <zlib.h>

namespace {

using test_support::FileSizeLimit;

QByteArray hex(const char *text) {
    return QByteArray::fromHex(text);
}

// A frame made by hand from the bytes between length and checksum.
QByteArray rawFrame(const QByteArray &body) {
    QByteArray frame(4, '\0');
    const quint32 length = quint32(body.size() + 8);
    for (int i = 0; i < 4; ++i)
        frame[i] = char((length >> (8 * i)) & 0xff);
    frame += body;
    const quint32 crc =
        quint32(crc32(0L, reinterpret_cast<const Bytef *>(frame.constData()), uInt(frame.size())));
    for (int i = 0; i < 4; ++i)
        frame.append(char((crc >> (8 * i)) & 0xff));
    return frame;
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString errorOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const BoxError &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// The error a task ends with, or an empty text. QCoro::waitFor never returns from a task that
// throws, so the task is awaited inside a coroutine that catches.
template <typename T> QCoro::Task<QString> taskError(QCoro::Task<T> task) {
    try {
        co_await task;
    } catch (const BoxError &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

template <typename T> QString errorOfTask(QCoro::Task<T> task) {
    return QCoro::waitFor(taskError(std::move(task)));
}

const QByteArray kThemeTrue = hex("1100000001057468656d65030188e7564f");
const QByteArray kThemeFalse = hex("1100000001057468656d6503001ed75138");

} // namespace

class TestBoxStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        mDir.emplace();
        QVERIFY(mDir->isValid());
    }

    void frameBytes_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value"); // invalid = deletion frame
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("theme true") << "theme" << QVariant(true) << kThemeTrue;
        QTest::newRow("theme false") << "theme" << QVariant(false) << kThemeFalse;
        QTest::newRow("text") << "jwt" << QVariant(QStringLiteral("ab"))
                              << hex("1400000001036a77740402000000616267692ac0");
        QTest::newRow("utf-8 text") << "k" << QVariant(QStringLiteral("Grüße"))
                                    << hex("1700000001016b04070000004772c3bcc39f65bea73802");
        QTest::newRow("deletion") << "theme" << QVariant() << hex("0f00000001057468656d6538cf925f");
    }
    void frameBytes() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, bytes);
        std::optional<BoxValue> boxValue;
        if (value.typeId() == QMetaType::Bool)
            boxValue = value.toBool();
        else if (value.isValid())
            boxValue = value.toString();
        QCOMPARE(Box::encodeFrame(key, boxValue).toHex(), bytes.toHex());

        if (!boxValue)
            return;
        // Written through a box, the file holds exactly that frame and reads back the value.
        {
            BoxStore store;
            auto box = store.openNow(mDir->path(), "b");
            writeThroughTask(box, key, *boxValue);
            QCOMPARE(box->readRawFile().toHex(), bytes.toHex());
        }
        BoxStore store;
        auto box = store.openNow(mDir->path(), "b");
        QCOMPARE(box->get(key), boxValue);
        QCOMPARE(box->length(), 1);
    }

    // The checksum is the format's own (zlib's CRC-32) for every length and alignment, so files
    // written now open in earlier versions and theirs open here.
    void checksumIsTheFormatsOwn_data() {
        QTest::addColumn<int>("valueBytes");
        for (int n : {0, 1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 63, 64, 65, 117, 1000, 4099})
            QTest::newRow(qPrintable(QString::number(n))) << n;
    }
    void checksumIsTheFormatsOwn() {
        QFETCH(int, valueBytes);
        QString value;
        for (int i = 0; i < valueBytes; ++i)
            value += QChar(u'a' + (i * 7) % 26);
        const QByteArray frame = Box::encodeFrame(QStringLiteral("k"), value);
        const QByteArray body = frame.left(frame.size() - 4);
        const quint32 zlibCrc =
            quint32(crc32(0L, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
        QByteArray expected = body;
        for (int i = 0; i < 4; ++i)
            expected.append(char((zlibCrc >> (8 * i)) & 0xff));
        QCOMPARE(frame.toHex(), expected.toHex());
        // And a frame made by hand with zlib's checksum is read.
        writeFile(mDir->filePath("b.hive"), rawFrame(frame.mid(4, frame.size() - 8)));
        BoxStore store;
        QCOMPARE(store.openNow(mDir->path(), "b")->get(QStringLiteral("k")), std::optional<BoxValue>(value));
    }

    // The sum itself beside its definition, bit by bit, and zlib's: at the lengths where its steps
    // change (single bytes, eight-byte steps, the sixteen- and sixty-four-byte folds) and from
    // starts off every alignment.
    void checksumMatchesTheDefinition_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("start");
        for (int length :
             {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 127, 128, 129, 255, 256, 257, 4095, 4096, 4097, 100003})
            for (int start : {0, 1, 3, 7, 8, 13})
                QTest::newRow(qPrintable(QStringLiteral("%1 bytes from %2").arg(length).arg(start)))
                    << length << start;
    }
    void checksumMatchesTheDefinition() {
        QFETCH(int, length);
        QFETCH(int, start);
        QByteArray bytes(start + length + 16, '\0');
        quint32 seed = 0x9E3779B9u ^ quint32(length);
        for (char &c : bytes) {
            seed = seed * 1103515245u + 12345u;
            c = char(seed >> 23);
        }
        const char *at = bytes.constData() + start;
        quint32 expected = 0xFFFFFFFFu;
        for (int i = 0; i < length; ++i) {
            expected ^= quint8(at[i]);
            for (int k = 0; k < 8; ++k)
                expected = (expected & 1) ? 0xEDB88320u ^ (expected >> 1) : expected >> 1;
        }
        expected ^= 0xFFFFFFFFu;
        QCOMPARE(Box::checksum(at, length), expected);
        QCOMPARE(quint32(crc32(0L, reinterpret_cast<const Bytef *>(at), uInt(length))), expected);
        QCOMPARE(Box::checksum("123456789", 9), 0xCBF43926u); // the standard's check value
    }

    // Files as earlier versions wrote them, byte for byte: each opens to the same keys and values,
    // and opening leaves the file as it was.
    void filesOfEarlierVersionsReadTheSame_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QVariantList>("values"); // the keys' values in order
        QTest::addColumn<int>("length");          // live keys of any type
        const QByteArray jwtAb = hex("1400000001036a77740402000000616267692ac0");
        const QByteArray greeting = hex("1700000001016b04070000004772c3bcc39f65bea73802");
        const QByteArray themeDeleted = hex("0f00000001057468656d6538cf925f");
        QTest::newRow("theme true") << kThemeTrue << QStringList{"theme"} << QVariantList{true} << 1;
        QTest::newRow("theme true, then false")
            << kThemeTrue + kThemeFalse << QStringList{"theme"} << QVariantList{false} << 1;
        QTest::newRow("texts, a superseded and a deleted key")
            << jwtAb + kThemeTrue + greeting + kThemeFalse + themeDeleted << QStringList{"jwt", "k", "theme"}
            << QVariantList{QStringLiteral("ab"), QStringLiteral("Grüße"), QVariant()} << 2;
        QTest::newRow("an integer key beside a text key")
            << rawFrame(hex("0007000000") + hex("0401000000") + "x") + jwtAb << QStringList{"jwt"}
            << QVariantList{QStringLiteral("ab")} << 2;
        QTest::newRow("queue entries, one removed")
            << rawFrame(hex("0107") + "entry/1" + hex("040d000000") + R"({"age":"40"})" + "\n") +
                   rawFrame(hex("0107") + "entry/2" + hex("0402000000") + "{}") +
                   rawFrame(hex("0107") + "entry/1")
            << QStringList{"entry/1", "entry/2"} << QVariantList{QVariant(), QStringLiteral("{}")} << 1;
    }
    void filesOfEarlierVersionsReadTheSame() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, keys);
        QFETCH(QVariantList, values);
        QFETCH(int, length);
        writeFile(mDir->filePath("b.hive"), file);
        for (int round = 0; round < 2; ++round) {
            BoxStore store;
            auto box = store.openNow(mDir->path(), "b");
            QCOMPARE(box->recoveredBytes(), 0);
            QCOMPARE(box->length(), length);
            for (qsizetype i = 0; i < keys.size(); ++i) {
                const QVariant &value = values[i];
                std::optional<BoxValue> expected;
                if (value.typeId() == QMetaType::Bool)
                    expected = value.toBool();
                else if (value.isValid())
                    expected = value.toString();
                QCOMPARE(box->get(keys[i]), expected);
            }
            QCOMPARE(box->readRawFile().toHex(), file.toHex());
        }
    }

    // Values are decoded when read; what is read after opening is what the last frames say, for
    // every kind of key and value, also over superseded and deleted ones.
    void reopenedBoxReadsTheLastValues() {
        {
            BoxStore store;
            auto box = store.openNow(mDir->path(), "b");
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < 20; ++i)
                    box->putNow(QStringLiteral("k%1").arg(i), QStringLiteral("v%1-%2").arg(i).arg(round));
            box->putNow(QStringLiteral("flag"), true);
            box->putNow(QStringLiteral("flag"), false);
            box->removeNow(QStringLiteral("k3"));
            box->putNow(QStringLiteral("Grüße"), QStringLiteral("wörld"));
        }
        writeFile(mDir->filePath("c.hive"),
                  readFile(mDir->filePath("b.hive")) + rawFrame(hex("00"
                                                                    "07000000") +
                                                                hex("0401000000") + "x"));
        for (const char *name : {"b", "c"}) {
            BoxStore store;
            auto box = store.openNow(mDir->path(), name);
            QCOMPARE(box->length(), 20 - 1 + 2 + (QLatin1String(name) == QLatin1String("c") ? 1 : 0));
            QCOMPARE(box->get(QStringLiteral("k0")), std::optional<BoxValue>(QStringLiteral("v0-2")));
            QCOMPARE(box->get(QStringLiteral("k19")), std::optional<BoxValue>(QStringLiteral("v19-2")));
            QVERIFY(!box->containsKey(QStringLiteral("k3")));
            QCOMPARE(box->get(QStringLiteral("flag")), std::optional<BoxValue>(false));
            QCOMPARE(box->get(QStringLiteral("Grüße")), std::optional<BoxValue>(QStringLiteral("wörld")));
            // Read twice, the same.
            QCOMPARE(box->get(QStringLiteral("k0")), std::optional<BoxValue>(QStringLiteral("v0-2")));
            // Values written after opening and values from the file live side by side.
            box->putNow(QStringLiteral("k0"), QStringLiteral("new"));
            QCOMPARE(box->get(QStringLiteral("k0")), std::optional<BoxValue>(QStringLiteral("new")));
            QCOMPARE(box->get(QStringLiteral("k1")), std::optional<BoxValue>(QStringLiteral("v1-2")));
            box->compact();
            QCOMPARE(box->get(QStringLiteral("k2")), std::optional<BoxValue>(QStringLiteral("v2-2")));
        }
    }

    // Thousands of keys, removed and written again in every order, read the same from the open
    // box, after reopening and after compaction as a plain map of the same changes says.
    void manyKeysMatchAPlainMap_data() {
        QTest::addColumn<int>("keys");
        QTest::addColumn<int>("removeEvery");
        QTest::newRow("a handful, written and removed within a few frames") << 5 << 1;
        QTest::newRow("few keys, most removed") << 40 << 1;
        QTest::newRow("thousands, every third removed") << 3000 << 3;
        QTest::newRow("thousands, every seventh removed") << 5000 << 7;
    }
    void manyKeysMatchAPlainMap() {
        QFETCH(int, keys);
        QFETCH(int, removeEvery);
        QMap<QString, QString> expected;
        auto check = [&](Box &box) {
            QCOMPARE(box.length(), int(expected.size()));
            for (int i = 0; i < keys; ++i) {
                const QString key = QStringLiteral("key-%1").arg(i);
                const auto it = expected.constFind(key);
                if (it == expected.constEnd()) {
                    QVERIFY2(!box.containsKey(key), qPrintable(key));
                    QVERIFY(!box.get(key));
                } else {
                    QCOMPARE(box.get(key), std::optional<BoxValue>(*it));
                }
            }
        };
        {
            BoxStore store;
            auto box = store.openNow(mDir->path(), "b");
            for (int i = 0; i < keys; ++i) {
                const QString key = QStringLiteral("key-%1").arg(i);
                box->putNow(key, QStringLiteral("first %1").arg(i));
                expected.insert(key, QStringLiteral("first %1").arg(i));
            }
            // Removals from the front and the back of what was written, then some keys again.
            for (int i = keys - 1; i >= 0; i -= removeEvery) {
                box->removeNow(QStringLiteral("key-%1").arg(i));
                expected.remove(QStringLiteral("key-%1").arg(i));
            }
            for (int i = 0; i < keys; i += 2 * removeEvery + 1) {
                const QString key = QStringLiteral("key-%1").arg(i);
                box->putNow(key, QStringLiteral("again %1").arg(i));
                expected.insert(key, QStringLiteral("again %1").arg(i));
            }
            check(*box);
        }
        BoxStore store;
        auto box = store.openNow(mDir->path(), "b");
        check(*box);
        box->compact();
        check(*box);
        box->putNow(QStringLiteral("key-0"), QStringLiteral("last"));
        expected.insert(QStringLiteral("key-0"), QStringLiteral("last"));
        check(*box);
    }

    // A durable box syncs every write before it returns; another box only the writes that ask.
    void durableWritesAreSynced_data() {
        QTest::addColumn<bool>("durable");
        QTest::addColumn<QString>("write");
        QTest::addColumn<int>("syncs");
        QTest::newRow("durable put") << true << "put" << 1;
        QTest::newRow("durable removal") << true << "remove" << 1;
        QTest::newRow("durable clear") << true << "clear" << 1;
        QTest::newRow("plain put") << false << "put" << 0;
        QTest::newRow("plain removal") << false << "remove" << 0;
        QTest::newRow("plain clear") << false << "clear" << 0;
        QTest::newRow("plain synced put") << false << "synced put" << 1;
        QTest::newRow("plain synced removal") << false << "synced remove" << 1;
    }
    void durableWritesAreSynced() {
        QFETCH(bool, durable);
        QFETCH(QString, write);
        QFETCH(int, syncs);
        BoxStore store;
        auto box = store.openNow(mDir->path(), "b");
        box->putNow(QStringLiteral("k"), QStringLiteral("v"));
        box->setDurable(durable);
        const int before = box->syncCount();
        if (write == QLatin1String("put"))
            QCoro::waitFor(box->put(QStringLiteral("k"), QStringLiteral("w")));
        else if (write == QLatin1String("remove"))
            QCoro::waitFor(box->remove(QStringLiteral("k")));
        else if (write == QLatin1String("clear"))
            QCoro::waitFor(box->clear());
        else if (write == QLatin1String("synced put"))
            box->putNow(QStringLiteral("k"), QStringLiteral("w"), true);
        else
            box->removeNow(QStringLiteral("k"), true);
        QCOMPARE(box->syncCount() - before, syncs);
    }

    void namesAndFolder() {
        BoxStore store;
        const QString folder = mDir->filePath("a/b") + "/";
        auto box = store.openNow(folder, "userData");
        QCOMPARE(box->name(), QStringLiteral("userdata"));
        QCOMPARE(box->filePath(), mDir->filePath("a/b/userdata.hive"));
        QVERIFY(QFileInfo::exists(mDir->filePath("a/b/userdata.hive")));
        QVERIFY(QFileInfo::exists(mDir->filePath("a/b/userdata.lock")));
        QCOMPARE(QFileInfo(box->filePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        // The same store hands out the open box again, whatever the case of its name.
        QCOMPARE(store.openNow(mDir->filePath("a/b"), "USERDATA").get(), box.get());
        QCOMPARE(store.find(folder, "userdata").get(), box.get());

        for (const char *bad : {"", "..", "x/y", "x\\y"})
            QCOMPARE(errorOf([&] { store.openNow(mDir->path(), bad); }), QStringLiteral("Invalid box name."));

        box->close();
        QVERIFY(!QFileInfo::exists(mDir->filePath("a/b/userdata.lock")));
        QVERIFY(QFileInfo::exists(mDir->filePath("a/b/userdata.hive")));
        QVERIFY(!store.find(folder, "userdata"));
        QVERIFY(errorOf([&] { box->putNow("k", true); }).contains("closed"));
    }

    void recoversDamagedTail_data() {
        QTest::addColumn<QByteArray>("tail");
        // Sound frames of other keys before the ones checked: the damage then comes after many
        // frames, at different places among those read together.
        QTest::addColumn<int>("before");
        const QByteArray next = Box::encodeFrame("jwt", QStringLiteral("token"));
        QByteArray badCrc = next;
        badCrc[badCrc.size() - 1] = char(badCrc.at(badCrc.size() - 1) ^ 0x01);
        QByteArray badBody = next;
        badBody[8] = 'x';
        QTest::newRow("cut-off frame") << next.left(next.size() - 3) << 0;
        QTest::newRow("only part of a length") << next.left(3) << 0;
        QTest::newRow("bad checksum") << badCrc << 0;
        QTest::newRow("altered byte") << badBody << 0;
        QTest::newRow("length below 8") << hex("0400000000000000") << 0;
        QTest::newRow("bad checksum after 14 frames") << badCrc << 14;
        QTest::newRow("bad checksum after 30 frames") << badCrc << 30;
        QTest::newRow("cut-off frame after 45 frames") << next.left(next.size() - 3) << 45;
    }
    void recoversDamagedTail() {
        QFETCH(QByteArray, tail);
        QFETCH(int, before);
        QByteArray good;
        for (int i = 0; i < before; ++i)
            good += Box::encodeFrame(QStringLiteral("k%1").arg(i), QStringLiteral("v%1").arg(i));
        good += kThemeTrue + Box::encodeFrame("pin", QStringLiteral("1234"));
        const QString path = mDir->filePath("b.hive");
        writeFile(path, good + tail);
        {
            BoxStore store;
            QTest::ignoreMessage(QtInfoMsg, "Recovering corrupted box.");
            auto box = store.openNow(mDir->path(), "b");
            QCOMPARE(box->get("theme"), std::optional<BoxValue>(true));
            QCOMPARE(box->get("pin"), std::optional<BoxValue>(QStringLiteral("1234")));
            QVERIFY(!box->containsKey("jwt"));
            QVERIFY(!box->containsKey("x"));
            QCOMPARE(box->length(), before + 2);
            for (int i = 0; i < before; ++i)
                QCOMPARE(box->get(QStringLiteral("k%1").arg(i)),
                         std::optional<BoxValue>(QStringLiteral("v%1").arg(i)));
            QCOMPARE(readFile(path).toHex(), good.toHex());
            QCOMPARE(box->recoveredBytes(), qint64(tail.size()));
            // The next frame goes where the damage was.
            box->putNow("theme", false);
            QCOMPARE(readFile(path).toHex(), (good + kThemeFalse).toHex());
        }
        BoxStore store;
        auto box = store.openNow(mDir->path(), "b");
        QCOMPARE(box->get("theme"), std::optional<BoxValue>(false));
        QCOMPARE(box->supersededCount(), 1);
        QCOMPARE(box->recoveredBytes(), qint64(0));
    }

    // A bad frame costs its own bytes only: the parse goes on at the next sound frame, the bad
    // bytes are kept in a private file beside the box, and the box file is written again without
    // them. Which keys lost their last change is told from the bad bytes.
    void aBadFrameCostsOnlyItself_data() {
        QTest::addColumn<QList<int>>("flipped");  // frames with one byte of their text flipped
        QTest::addColumn<int>("lengthOf");        // a frame whose length field is broken, or -1
        QTest::addColumn<bool>("cutTail");        // the last frame cut short
        QTest::addColumn<QStringList>("lost");    // keys gone with their frames
        QTest::addColumn<QStringList>("damaged"); // keys the bad bytes still name
        // Frames: entry/1, entry/2 (older), entry/2, entry/3, then "theme".
        QTest::newRow("flip in the first entry")
            << QList<int>{0} << -1 << false << QStringList{"entry/1"} << QStringList{"entry/1"};
        QTest::newRow("flip in the middle entry")
            << QList<int>{3} << -1 << false << QStringList{"entry/3"} << QStringList{"entry/3"};
        QTest::newRow("flip in the last frame")
            << QList<int>{4} << -1 << false << QStringList{"theme"} << QStringList{};
        QTest::newRow("broken length field")
            << QList<int>{} << 3 << false << QStringList{"entry/3"} << QStringList{"entry/3"};
        QTest::newRow("cut tail") << QList<int>{} << -1 << true << QStringList{"theme"} << QStringList{};
        QTest::newRow("two bad frames")
            << QList<int>{0, 3} << -1 << false << QStringList{"entry/1", "entry/3"}
            << QStringList{"entry/1", "entry/3"};
        // The newer value of entry/2 is bad: the older one is what the box holds.
        QTest::newRow("bad change of a key read before")
            << QList<int>{2} << -1 << false << QStringList{} << QStringList{"entry/2"};
        // A bad frame whose key is written again later costs nothing.
        QTest::newRow("bad older frame") << QList<int>{1} << -1 << false << QStringList{} << QStringList{};
    }
    void aBadFrameCostsOnlyItself() {
        QFETCH(QList<int>, flipped);
        QFETCH(int, lengthOf);
        QFETCH(bool, cutTail);
        QFETCH(QStringList, lost);
        QFETCH(QStringList, damaged);
        const QList<QPair<QString, BoxValue>> frames = {
            {QStringLiteral("entry/1"), QStringLiteral(R"({"patientName":"Ann Able"})")},
            {QStringLiteral("entry/2"), QStringLiteral(R"({"patientName":"Ben Old"})")},
            {QStringLiteral("entry/2"), QStringLiteral(R"({"patientName":"Ben Baker"})")},
            {QStringLiteral("entry/3"), QStringLiteral(R"({"patientName":"Cy Cole"})")},
            {QStringLiteral("theme"), QStringLiteral("dark and long enough to be flipped")}};
        QByteArray file;
        QByteArray bad;
        for (int i = 0; i < frames.size(); ++i) {
            QByteArray frame = Box::encodeFrame(frames[i].first, frames[i].second);
            if (flipped.contains(i))
                frame[frame.size() - 8] = char(frame.at(frame.size() - 8) ^ 0x20);
            if (lengthOf == i)
                frame[1] = char(0x7f);
            if (cutTail && i == frames.size() - 1)
                frame.chop(5);
            if (flipped.contains(i) || lengthOf == i || (cutTail && i == frames.size() - 1))
                bad += frame;
            file += frame;
        }
        const QString path = mDir->filePath("q.hive");
        writeFile(path, file);

        QMap<QString, BoxValue> expected;
        for (const auto &[key, value] : frames)
            if (!lost.contains(key))
                expected[key] = value;
        if (flipped.contains(2))
            expected[QStringLiteral("entry/2")] = frames[1].second;
        {
            BoxStore store;
            QTest::ignoreMessage(QtInfoMsg, "Recovering corrupted box.");
            auto box = store.openNow(mDir->path(), "q");
            QCOMPARE(box->length(), int(expected.size()));
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                QCOMPARE(box->get(it.key()), std::optional<BoxValue>(it.value()));
            QCOMPARE(box->recoveredBytes(), qint64(bad.size()));
            QCOMPARE(box->damagedTextKeys(QStringLiteral("entry/")), damaged);
            // The bad bytes, in their order, in a file of the owner's beside the box.
            const QString aside = box->damageCopyPath();
            QVERIFY(QFileInfo(aside).fileName().startsWith(QStringLiteral("q.damaged_")));
            QCOMPARE(QFileInfo(aside).absolutePath(), QFileInfo(path).absolutePath());
            QCOMPARE(readFile(aside), bad);
            QCOMPARE(QFileInfo(aside).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                     QFileDevice::Permissions());
            QVERIFY(!readFile(path).contains(bad));
            box->putNow(QStringLiteral("later"), true);
        }
        BoxStore store;
        auto box = store.openNow(mDir->path(), "q");
        QCOMPARE(box->recoveredBytes(), qint64(0));
        QCOMPARE(box->length(), int(expected.size()) + 1);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(box->get(it.key()), std::optional<BoxValue>(it.value()));
        QCOMPARE(box->get(QStringLiteral("later")), std::optional<BoxValue>(true));
    }

    // A box far larger than one read of its file, so that frames straddle the pieces it is read
    // in, with replaced and deleted keys among them: it reads as a plain map of the same writes
    // does, and one bad frame anywhere, near the start, far in or at the end, costs only itself.
    void aLargeBoxReadsLikeAPlainMap_data() {
        QTest::addColumn<int>("bad"); // the frame with a byte flipped, or -1
        QTest::addColumn<bool>("cutTail");
        QTest::newRow("sound") << -1 << false;
        QTest::newRow("a bad frame in the first piece") << 100 << false;
        QTest::newRow("a bad frame far in") << 15001 << false;
        QTest::newRow("the last frame cut short") << -1 << true;
    }
    void aLargeBoxReadsLikeAPlainMap() {
        QFETCH(int, bad);
        QFETCH(bool, cutTail);
        constexpr int kFrames = 20000;
        QMap<QString, QString> expected;
        int superseded = 0;
        QByteArray file;
        qint64 badBytes = 0;
        for (int i = 0; i < kFrames; ++i) {
            const bool deletion = i % 11 == 10;
            // The bad frame holds the only value of its key.
            const QString key = QStringLiteral("patient/%1")
                                    .arg(i == bad   ? 7000
                                         : deletion ? i * 3 % 7000
                                                    : i % 7000);
            const QString value = QStringLiteral("visit %1 ").arg(i) + QString(i % 97, QLatin1Char('n'));
            QByteArray frame =
                Box::encodeFrame(key, deletion ? std::nullopt : std::optional<BoxValue>(value));
            const bool last = i == kFrames - 1;
            if (i == bad) {
                QVERIFY(!deletion);
                frame[frame.size() - 8] = char(frame.at(frame.size() - 8) ^ 0x20);
            }
            if (cutTail && last)
                frame.chop(3);
            file += frame;
            if (i == bad || (cutTail && last)) {
                badBytes = frame.size();
                continue;
            }
            if (deletion)
                superseded += expected.remove(key) ? 1 : 0;
            else if (expected.contains(key))
                ++superseded;
            if (!deletion)
                expected.insert(key, value);
        }
        QVERIFY(file.size() > 1024 * 1024);
        writeFile(mDir->filePath("big.hive"), file);

        BoxStore store;
        if (badBytes > 0)
            QTest::ignoreMessage(QtInfoMsg, "Recovering corrupted box.");
        auto box = store.openNow(mDir->path(), "big");
        QCOMPARE(box->recoveredBytes(), badBytes);
        QCOMPARE(box->length(), int(expected.size()));
        if (badBytes == 0)
            QCOMPARE(box->supersededCount(), superseded);
        for (int k = 0; k <= 7000; ++k) {
            const QString key = QStringLiteral("patient/%1").arg(k);
            const auto it = expected.constFind(key);
            QCOMPARE(box->get(key), it == expected.constEnd() ? std::nullopt : std::optional<BoxValue>(*it));
        }
    }

    // Without room for the copy of the bad bytes the file is left as it is: the sound frames read
    // the same at the next opening, and what is written meanwhile goes after the damage.
    void badBytesStayWhenTheyCannotBeKeptAside() {
        QByteArray bad = Box::encodeFrame("a", QStringLiteral("first value"));
        bad[10] = char(bad.at(10) ^ 0x01);
        const QByteArray file = bad + Box::encodeFrame("b", QStringLiteral("second"));
        const QString path = mDir->filePath("q.hive");
        writeFile(path, file);
        {
            BoxStore store;
            QTest::ignoreMessage(QtInfoMsg, "Recovering corrupted box.");
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not keep its damaged bytes aside"));
            std::shared_ptr<Box> box;
            {
                // The disk takes less than the copy while the box opens.
                const FileSizeLimit limit(bad.size() - 1);
                QVERIFY(limit.set);
                box = store.openNow(mDir->path(), "q");
            }
            QVERIFY(box->damageCopyPath().isEmpty());
            QCOMPARE(QDir(mDir->path()).entryList({QStringLiteral("q.damaged_*")}, QDir::Files),
                     QStringList());
            QCOMPARE(readFile(path), file);
            QCOMPARE(box->get("b"), std::optional<BoxValue>(QStringLiteral("second")));
            box->putNow("c", true);
        }
        BoxStore store;
        QTest::ignoreMessage(QtInfoMsg, "Recovering corrupted box.");
        auto box = store.openNow(mDir->path(), "q");
        QCOMPARE(box->get("b"), std::optional<BoxValue>(QStringLiteral("second")));
        QCOMPARE(box->get("c"), std::optional<BoxValue>(true));
        QVERIFY(!box->damageCopyPath().isEmpty());
        QVERIFY(!readFile(path).startsWith(bad));
    }

    // A box that scrubs removed values blanks every frame its key left in the file and writes
    // nothing else: the other frames stay byte for byte, the file only grows by the deletion.
    void removalScrubsOnlyTheKeysFrames_data() {
        QTest::addColumn<int>("others");
        QTest::addColumn<int>("changes");   // writes of the key before the removal
        QTest::addColumn<bool>("together"); // removed in a write of several changes
        QTest::addColumn<bool>("earlier");  // the key's frames written by an earlier session
        QTest::newRow("alone") << 0 << 1 << false << false;
        QTest::newRow("among 50") << 50 << 1 << false << false;
        QTest::newRow("changed twice, among 50") << 50 << 3 << false << false;
        QTest::newRow("in a write of several") << 20 << 2 << true << false;
        QTest::newRow("changed twice in an earlier session") << 50 << 3 << false << true;
        QTest::newRow("in a write of several, of an earlier session") << 20 << 2 << true << true;
    }
    void removalScrubsOnlyTheKeysFrames() {
        QFETCH(int, others);
        QFETCH(int, changes);
        QFETCH(bool, together);
        QFETCH(bool, earlier);
        BoxStore store;
        auto box = store.openNow(mDir->path(), "q");
        box->setDurable(true);
        box->setScrubsRemovedValues(true);
        box->putNow("first", QStringLiteral("kept before"));
        for (int i = 0; i < changes; ++i)
            box->putNow("gone", QStringLiteral("Zelda Quux, visit %1").arg(i));
        for (int i = 0; i < others; ++i)
            box->putNow(QStringLiteral("k%1").arg(i), QStringLiteral("kept %1").arg(i));
        if (earlier) {
            box->close();
            box = store.openNow(mDir->path(), "q");
            box->setDurable(true);
            box->setScrubsRemovedValues(true);
        }
        const QByteArray before = box->readRawFile();
        const qint64 written = box->bytesWritten();
        const int syncs = box->syncCount();
        const QByteArray deletion = Box::encodeFrame("gone", std::nullopt);
        if (together)
            box->writeAllNow(
                {{QStringLiteral("gone"), std::nullopt}, {QStringLiteral("first"), std::nullopt}});
        else
            box->removeNow("gone");

        const QByteArray after = box->readRawFile();
        QVERIFY(!after.contains("Zelda"));
        const qint64 frame = Box::encodeFrame("gone", QStringLiteral("Zelda Quux, visit 0")).size();
        const qint64 firstFrame = Box::encodeFrame("first", QStringLiteral("kept before")).size();
        const qint64 appended =
            together ? deletion.size() + Box::encodeFrame("first", std::nullopt).size() : deletion.size();
        QCOMPARE(after.size(), before.size() + appended);
        QCOMPARE(box->bytesWritten() - written, appended + changes * frame + (together ? firstFrame : 0));
        QCOMPARE(box->syncCount() - syncs, 1);
        // Every byte outside the key's frames is as it was.
        int differing = 0;
        for (qsizetype i = 0; i < before.size(); ++i)
            differing += before[i] != after[i] ? 1 : 0;
        QVERIFY(differing > 0);
        QVERIFY2(differing <= changes * frame + (together ? firstFrame : 0),
                 qPrintable(QString::number(differing)));
        QCOMPARE(box->supersededCount(), changes + (together ? 1 : 0));

        box->close();
        auto reopened = store.openNow(mDir->path(), "q");
        QCOMPARE(reopened->recoveredBytes(), qint64(0));
        QVERIFY(!reopened->containsKey("gone"));
        QCOMPARE(reopened->containsKey("first"), !together);
        QCOMPARE(reopened->length(), others + (together ? 0 : 1));
        if (others > 0)
            QCOMPARE(reopened->get(QStringLiteral("k%1").arg(others - 1)),
                     std::optional<BoxValue>(QStringLiteral("kept %1").arg(others - 1)));
        // A clean box is left as it is when the next session turns scrubbing on.
        const qint64 reopenedWritten = reopened->bytesWritten();
        reopened->setScrubsRemovedValues(true);
        QCOMPARE(reopened->bytesWritten(), reopenedWritten);
    }

    // A crash during a scrub leaves frames whose checksum fails in the middle of the file. When a
    // later sound frame deletes their key they are passed over, not taken for a damaged tail;
    // the next session's scrub finishes them. A bad frame of a key that is not deleted later
    // still ends the file there (recoversDamagedTail).
    void cutScrubIsPassedOver_data() {
        QTest::addColumn<int>("cut"); // frames of the removed key cut short by the crash
        QTest::newRow("one frame") << 1;
        QTest::newRow("two frames") << 2;
    }
    void cutScrubIsPassedOver() {
        QFETCH(int, cut);
        const QString value = QStringLiteral("Zelda Quux, a patient with a long name");
        QByteArray file = Box::encodeFrame("a", QStringLiteral("before"));
        QList<QByteArray> removed;
        for (int i = 0; i < cut; ++i) {
            QByteArray frame = Box::encodeFrame("gone", value + QString::number(i));
            // Half of the text made blank, the checksum still the old one.
            const qsizetype textAt = frame.indexOf("Zelda");
            for (qsizetype j = textAt; j < textAt + 6; ++j)
                frame[j] = ' ';
            removed.append(frame);
            file += frame;
        }
        file += Box::encodeFrame("b", QStringLiteral("between")) + Box::encodeFrame("gone", std::nullopt) +
                Box::encodeFrame("c", QStringLiteral("after"));
        const QString path = mDir->filePath("q.hive");
        writeFile(path, file);

        BoxStore store;
        auto box = store.openNow(mDir->path(), "q");
        QCOMPARE(box->recoveredBytes(), qint64(0));
        QCOMPARE(readFile(path), file);
        QCOMPARE(box->get("a"), std::optional<BoxValue>(QStringLiteral("before")));
        QCOMPARE(box->get("b"), std::optional<BoxValue>(QStringLiteral("between")));
        QCOMPARE(box->get("c"), std::optional<BoxValue>(QStringLiteral("after")));
        QVERIFY(!box->containsKey("gone"));
        QVERIFY(readFile(path).contains("Quux"));
        box->setScrubsRemovedValues(true);
        QVERIFY(!readFile(path).contains("Quux"));
        QCOMPARE(readFile(path).size(), file.size());
        box->close();
        auto reopened = store.openNow(mDir->path(), "q");
        QCOMPARE(reopened->length(), 3);
        QCOMPARE(reopened->recoveredBytes(), qint64(0));
    }

    void failedOpen_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QString keyType = "Unsupported key type. Frame might be corrupted.";
        const QString short_ = "Not enough bytes available.";
        QTest::newRow("key type 2") << rawFrame(hex("0201610301")) << keyType;
        QTest::newRow("key type after good frames") << (kThemeTrue + rawFrame(hex("07"))) << keyType;
        QTest::newRow("no key type byte") << rawFrame({}) << short_;
        QTest::newRow("text key longer than frame") << rawFrame(hex("010a616263")) << short_;
        QTest::newRow("integer key cut") << rawFrame(hex("000102")) << short_;
        QTest::newRow("text value longer than frame") << rawFrame(hex("0101610410000000414243")) << short_;
        QTest::newRow("bool without its byte") << rawFrame(hex("01016103")) << short_;
        QTest::newRow("number value")
            << rawFrame(hex("010161050000000000000000"))
            << "Unsupported value type 5: this program reads only booleans and texts.";
    }
    void failedOpen() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        writeFile(mDir->filePath("b.hive"), bytes);
        BoxStore store;
        // The damage is told apart from a held lock, and names the box and its file.
        QVERIFY_THROWS_EXCEPTION(BoxDamagedError, store.openNow(mDir->path(), "b"));
        QCOMPARE(errorOf([&] { store.openNow(mDir->path(), "b"); }),
                 QStringLiteral("The box \"b\" is damaged (%1): %2").arg(mDir->filePath("b.hive"), error));
        // The failed open gave its lock back and left the file alone.
        QVERIFY(!QFileInfo::exists(mDir->filePath("b.lock")));
        QCOMPARE(readFile(mDir->filePath("b.hive")), bytes);
        QVERIFY(!store.find(mDir->path(), "b"));
        FileLock lock(mDir->filePath("b.lock"));
        QCOMPARE(lock.tryLock(), FileLock::Result::Locked);
    }

    void integerKeysSurvive() {
        // Frames with integer keys are no use to this program, but they stay through a compaction.
        const QByteArray intFrame = rawFrame(hex("00070000000301"));
        writeFile(mDir->filePath("b.hive"), intFrame + kThemeTrue);
        BoxStore store;
        auto box = store.openNow(mDir->path(), "b");
        QCOMPARE(box->length(), 2);
        box->compact();
        QCOMPARE(box->readRawFile().toHex(), (intFrame + kThemeTrue).toHex());
    }

    void compactionFileAtOpen_data() {
        QTest::addColumn<bool>("boxFileExists");
        QTest::newRow("leftover beside the box file is deleted") << true;
        QTest::newRow("compaction file becomes the box file") << false;
    }
    void compactionFileAtOpen() {
        QFETCH(bool, boxFileExists);
        const QString hive = mDir->filePath("theme.hive");
        const QString hivec = mDir->filePath("theme.hivec");
        if (boxFileExists)
            writeFile(hive, kThemeTrue);
        writeFile(hivec, kThemeFalse);
        if (!boxFileExists)
            QTest::ignoreMessage(QtInfoMsg, "Restoring compacted file.");
        BoxStore store;
        auto box = store.openNow(mDir->path(), "Theme");
        QVERIFY(!QFileInfo::exists(hivec));
        QCOMPARE(box->get("theme"), std::optional<BoxValue>(boxFileExists));
        QCOMPARE(readFile(hive), boxFileExists ? kThemeTrue : kThemeFalse);
    }

    void compactsAfter62Writes() {
        BoxStore store;
        auto box = store.openNow(mDir->path(), "theme");
        const QString hive = mDir->filePath("theme.hive");
        for (int i = 1; i <= 61; ++i)
            box->putNow("theme", i % 2 == 0);
        QCOMPARE(QFileInfo(hive).size(), 17 * 61);
        QCOMPARE(box->supersededCount(), 60);
        box->putNow("theme", true); // the 62nd write brings the count to 61
        QCOMPARE(readFile(hive).toHex(), kThemeTrue.toHex());
        QCOMPARE(box->supersededCount(), 0);
        QCOMPARE(box->fileSize(), 17);

        // From one frame on, the 61st write compacts; the next one lands behind the compacted
        // frame, at the offset the box recorded for it.
        for (int i = 1; i <= 60; ++i)
            box->putNow("theme", i % 2 == 0);
        QCOMPARE(QFileInfo(hive).size(), 17 * 61);
        box->putNow("theme", false);
        QCOMPARE(readFile(hive).toHex(), kThemeFalse.toHex());
        box->putNow("theme", true);
        QCOMPARE(readFile(hive).toHex(), (kThemeFalse + kThemeTrue).toHex());
        QVERIFY(!QFileInfo::exists(mDir->filePath("theme.hivec")));
        box->compact();
        QCOMPARE(readFile(hive).toHex(), kThemeTrue.toHex());
        box.reset();
        store.closeAll();
        BoxStore again;
        QCOMPARE(again.openNow(mDir->path(), "theme")->get("theme"), std::optional<BoxValue>(true));
    }

    void compactionKeepsLiveFramesInOrder() {
        BoxStore store;
        auto box = store.openNow(mDir->path(), "b");
        box->putNow("a", QStringLiteral("1"));
        box->putNow("b", QStringLiteral("2"));
        box->putNow("c", QStringLiteral("3"));
        box->removeNow("b");
        box->putNow("a", QStringLiteral("4")); // now after c in the file
        box->compact();
        QCOMPARE(box->readRawFile().toHex(),
                 (Box::encodeFrame("c", QStringLiteral("3")) + Box::encodeFrame("a", QStringLiteral("4")))
                     .toHex());
    }

    void compactionWithoutLiveKeys() {
        // With no live key left, the ratio counts as exceeded: the 61st deletion empties the file.
        BoxStore store;
        auto box = store.openNow(mDir->path(), "b");
        const qint64 pair = Box::encodeFrame("x", true).size() + Box::encodeFrame("x", std::nullopt).size();
        for (int i = 0; i < 60; ++i) {
            box->putNow("x", true);
            box->removeNow("x");
        }
        QCOMPARE(box->supersededCount(), 60);
        QCOMPARE(box->fileSize(), 60 * pair);
        box->putNow("x", true);
        box->removeNow("x");
        QCOMPARE(box->supersededCount(), 0);
        QCOMPARE(QFileInfo(box->filePath()).size(), 0);
        QCOMPARE(box->length(), 0);
    }

    void compactionOfShortFile() {
        BoxStore store;
        auto box = store.openNow(mDir->path(), "theme");
        box->putNow("theme", true);
        box->putNow("other", QStringLiteral("value"));
        QVERIFY(QFile::resize(box->filePath(), 20)); // behind the box's back
        QCOMPARE(errorOf([&] { box->compact(); }), QStringLiteral("Could not compact box: Unexpected EOF."));
        QVERIFY(!QFileInfo::exists(box->compactionFilePath()));
        QCOMPARE(box->get("other"), std::optional<BoxValue>(QStringLiteral("value")));
    }

    void deletion() {
        BoxStore store;
        auto box = store.openNow(mDir->path(), "appointments");
        box->removeNow("appointments");
        QCOMPARE(box->fileSize(), 0);
        QCOMPARE(box->readRawFile(), QByteArray());
        box->putNow("appointments", QStringLiteral("[]"));
        const QByteArray value = box->readRawFile();
        box->removeNow("appointments");
        QCOMPARE(box->readRawFile().toHex(),
                 (value + Box::encodeFrame("appointments", std::nullopt)).toHex());
        QVERIFY(!box->get("appointments"));
        QCOMPARE(box->supersededCount(), 1);
        box->removeNow("appointments"); // absent again: nothing more
        QCOMPARE(box->fileSize(), value.size() + Box::encodeFrame("appointments", std::nullopt).size());
    }

    void clearing() {
        BoxStore store;
        auto box = store.openNow(mDir->path(), "securityPin");
        box->putNow("securityPin", QStringLiteral("1"));
        box->putNow("securityPin", QStringLiteral("2"));
        QCoro::waitFor(box->clear());
        QCOMPARE(QFileInfo(box->filePath()).size(), 0);
        QCOMPARE(box->length(), 0);
        QCOMPARE(box->supersededCount(), 0);
        box->putNow("theme", true);
        QCOMPARE(box->readRawFile(), kThemeTrue);
    }

    void readerSeesValueBeforeTheWrite() {
        BoxStore store;
        auto box = store.openNow(mDir->path(), "theme");
        box->putNow("theme", true);
        std::optional<BoxValue> seen;
        qint64 sizeSeen = -1;
        box->setBeforeAppendHook([&] {
            seen = box->get("theme");
            sizeSeen = QFileInfo(box->filePath()).size();
        });
        QCoro::waitFor(box->put("theme", false));
        QCOMPARE(seen, std::optional<BoxValue>(false));
        QCOMPARE(sizeSeen, 17);
        QCOMPARE(QFileInfo(box->filePath()).size(), 34);
        box->setBeforeAppendHook({});
    }

    void failedWriteIsUndone() {
        BoxStore store;
        auto box = store.openNow(mDir->path(), "doctor");
        box->putNow("jwt", QStringLiteral("first"));
        const QByteArray before = box->readRawFile();

        // Let the file grow by only a few bytes, so that the next frame is torn.
        QString replaceError;
        QString newKeyError;
        {
            const FileSizeLimit limit(before.size() + 5);
            QVERIFY(limit.set);
            replaceError = errorOfTask(box->put("jwt", QStringLiteral("second")));
            newKeyError = errorOf([&] { box->putNow("other", true); });
            QCOMPARE(box->fileSize(), before.size());
        }

        QVERIFY2(replaceError.startsWith("Could not write box file"), qPrintable(replaceError));
        QVERIFY2(newKeyError.startsWith("Could not write box file"), qPrintable(newKeyError));
        QCOMPARE(box->get("jwt"), std::optional<BoxValue>(QStringLiteral("first")));
        QVERIFY(!box->containsKey("other"));
        QCOMPARE(box->supersededCount(), 0);
        QCOMPARE(box->readRawFile(), before); // no torn frame left behind

        box->putNow("jwt", QStringLiteral("third"));
        box.reset();
        store.closeAll();
        BoxStore again;
        auto reopened = again.openNow(mDir->path(), "doctor");
        QCOMPARE(reopened->get("jwt"), std::optional<BoxValue>(QStringLiteral("third")));
        QCOMPARE(reopened->supersededCount(), 1);
    }

    // Several changes go to the file as one piece in their order (a deletion of an absent key
    // writes nothing), synced once; a piece that cannot be written leaves map and file as they were.
    void writeAllIsOneWrite() {
        BoxStore store;
        auto box = store.openNow(mDir->path(), "b");
        box->putNow("a", QStringLiteral("1"));
        box->setDurable(true);
        const QByteArray before = box->readRawFile();
        const int syncs = box->syncCount();
        box->writeAllNow({{"b", QStringLiteral("2")},
                          {"gone", std::nullopt},
                          {"a", std::nullopt},
                          {"b", QStringLiteral("3")},
                          {"c", true}});
        QCOMPARE(box->syncCount() - syncs, 1);
        QCOMPARE(box->readRawFile().toHex(),
                 (before + Box::encodeFrame("b", QStringLiteral("2")) + Box::encodeFrame("a", std::nullopt) +
                  Box::encodeFrame("b", QStringLiteral("3")) + Box::encodeFrame("c", true))
                     .toHex());
        QCOMPARE(box->get("b"), std::optional<BoxValue>(QStringLiteral("3")));
        QVERIFY(!box->containsKey("a"));
        QCOMPARE(box->supersededCount(), 2);
        box->compact(); // from the offsets the piece recorded
        QCOMPARE(box->readRawFile().toHex(),
                 (Box::encodeFrame("b", QStringLiteral("3")) + Box::encodeFrame("c", true)).toHex());

        const QByteArray compacted = box->readRawFile();
        QString error;
        {
            const FileSizeLimit limit(compacted.size() + 30);
            QVERIFY(limit.set);
            error = errorOf([&] {
                box->writeAllNow(
                    {{"b", std::nullopt}, {"d", QStringLiteral("4")}, {"c", QStringLiteral("long enough")}});
            });
        }
        QVERIFY2(error.startsWith("Could not write box file"), qPrintable(error));
        QCOMPARE(box->readRawFile(), compacted);
        QCOMPARE(box->get("b"), std::optional<BoxValue>(QStringLiteral("3")));
        QCOMPARE(box->get("c"), std::optional<BoxValue>(true));
        QVERIFY(!box->containsKey("d"));
        QCOMPARE(box->supersededCount(), 0);
        QCOMPARE(box->length(), 2);
    }

    void taskErrorsReachTheCaller() {
        BoxStore store;
        auto box = QCoro::waitFor(store.open(mDir->path(), "google"));
        QCoro::waitFor(box->put("isGoogle", false));
        QCOMPARE(box->get("isGoogle"), std::optional<BoxValue>(false));
        QCOMPARE(errorOfTask(box->put(QString(256, 'k'), true)),
                 QStringLiteral("A box key holds at most 255 bytes."));
        box->close();
        QVERIFY(errorOfTask(box->remove("isGoogle")).contains("closed"));
        QVERIFY(errorOfTask(store.open(mDir->path(), "../x")) == "Invalid box name.");
    }

    void fileLockExcludesSecondDescriptor() {
        const QString path = mDir->filePath("x.lock");
        FileLock first(path);
        QCOMPARE(first.tryLock(), FileLock::Result::Locked);
        FileLock second(path);
        QCOMPARE(second.tryLock(), FileLock::Result::HeldElsewhere);
        QVERIFY(!second.isLocked());
        first.unlock(true);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(second.tryLock(), FileLock::Result::Locked);
        QVERIFY(QFileInfo::exists(path));
    }

    void secondOpenerFails() {
        BoxStore first;
        auto box = first.openNow(mDir->path(), "doctor");
        box->putNow("jwt", QStringLiteral("t"));

        BoxStore second; // another descriptor in this process
        QVERIFY_THROWS_EXCEPTION(BoxLockedError, second.openNow(mDir->path(), "doctor"));
        QCOMPARE(errorOf([&] { second.openNow(mDir->path(), "doctor"); }),
                 QStringLiteral("The box \"doctor\" is open in another process."));
        QVERIFY(QFileInfo::exists(mDir->filePath("doctor.lock"))); // still the first holder's

        QCOMPARE(runChild("doctor"), 3); // another process
        box->close();
        QCOMPARE(runChild("doctor"), 0);
        QCOMPARE(second.openNow(mDir->path(), "doctor")->get("jwt"),
                 std::optional<BoxValue>(QStringLiteral("t")));
    }

private:
    static void writeThroughTask(const std::shared_ptr<Box> &box, const QString &key, const BoxValue &value) {
        QCoro::waitFor(box->put(key, value));
    }

    int runChild(const QString &name) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--try-open", mDir->path(), name});
        if (!child.waitForFinished(30000))
            return -1;
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -2;
    }

    std::optional<QTemporaryDir> mDir;
};

int main(int argc, char **argv) {
    // Child mode: try to open one box and tell by the exit code whether it could be locked.
    if (argc == 4 && qstrcmp(argv[1], "--try-open") == 0) {
        QCoreApplication app(argc, argv);
        try {
            BoxStore store;
            store.openNow(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
            return 0;
        } catch (const BoxError &) {
            return 3;
        }
    }
    QCoreApplication app(argc, argv);
    TestBoxStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_box_store.moc"
