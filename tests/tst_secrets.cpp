#include "services/common/secrets.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

const QString kToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0MiJ9.c2lnbmF0dXJl");

mode_t modeOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

QByteArray sealedBytes(const QString &sealed) {
    return QByteArray::fromBase64(sealed.mid(int(qstrlen(secrets::kSealedPrefix))).toLatin1());
}

QString fromSealedBytes(const QByteArray &bytes) {
    return QLatin1String(secrets::kSealedPrefix) + QString::fromLatin1(bytes.toBase64());
}

} // namespace

class TestSecrets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        mDir.emplace();
        QVERIFY(mDir->isValid());
        secrets::setKeyFolder(mDir->filePath("app/data"));
    }

    void sealHidesTheValue_data() {
        QTest::addColumn<QString>("plain");
        QTest::newRow("session token") << kToken;
        QTest::newRow("short") << QStringLiteral("abc");
        QTest::newRow("non-ASCII") << QStringLiteral("Jürgen ✓ 患者");
        QTest::newRow("empty") << QString();
    }
    void sealHidesTheValue() {
        QFETCH(QString, plain);
        const QString sealed = secrets::seal(plain);
        QVERIFY(secrets::isSealed(sealed));
        QVERIFY(sealed.startsWith("sealed:v1:"));
        if (!plain.isEmpty()) {
            QVERIFY(!sealed.contains(plain));
            QVERIFY(!sealed.contains(QString::fromLatin1(plain.toUtf8().toBase64())));
            QVERIFY(!sealedBytes(sealed).contains(plain.toUtf8()));
        }
        QCOMPARE(secrets::open(sealed), std::optional<QString>(plain));
        // A fresh nonce each time: equal values do not give equal texts.
        QVERIFY(secrets::seal(plain) != sealed);
    }

    void keyFile() {
        const QString sealed = secrets::seal(kToken);
        const QString keyFile = secrets::keyFilePath();
        QCOMPARE(QFileInfo(keyFile).absolutePath(), mDir->filePath("app/data"));
        QCOMPARE(QFileInfo(keyFile).size(), 32);
        QCOMPARE(modeOf(keyFile), mode_t(0600));
        QCOMPARE(modeOf(mDir->filePath("app/data")), mode_t(0700));

        // The key outlives the process's memory of it...
        secrets::setKeyFolder(mDir->filePath("app/data"));
        QCOMPARE(secrets::open(sealed), std::optional<QString>(kToken));
        // ...and is the only one that opens the value.
        secrets::setKeyFolder(mDir->filePath("other"));
        QCOMPARE(secrets::open(sealed), std::nullopt);
        QVERIFY(!QFileInfo::exists(secrets::keyFilePath())); // opening never makes a key
        secrets::seal(kToken);
        QCOMPARE(secrets::open(sealed), std::nullopt);
    }

    void keyFileRepaired() {
        const QString sealed = secrets::seal(kToken);
        const QString keyFile = secrets::keyFilePath();

        // Widened permissions are narrowed again on the next load.
        QVERIFY(QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        secrets::setKeyFolder(mDir->filePath("app/data"));
        QCOMPARE(secrets::open(sealed), std::optional<QString>(kToken));
        QCOMPARE(modeOf(keyFile), mode_t(0600));

        // A damaged key is replaced: old values are lost, new ones can be sealed again.
        QFile::resize(keyFile, 10);
        secrets::setKeyFolder(mDir->filePath("app/data"));
        QCOMPARE(secrets::open(sealed), std::nullopt);
        QCOMPARE(QFileInfo(keyFile).size(), 32);
        QCOMPARE(secrets::open(secrets::seal(kToken)), std::optional<QString>(kToken));
    }

    void plainLegacyValues_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("token") << kToken;
        QTest::newRow("empty") << QString();
        QTest::newRow("prefix-like") << QStringLiteral("sealed:v2:abc");
    }
    void plainLegacyValues() {
        QFETCH(QString, stored);
        QVERIFY(!secrets::isSealed(stored));
        QCOMPARE(secrets::open(stored), std::optional<QString>(stored));
        QVERIFY(!QFileInfo::exists(secrets::keyFilePath())); // no key needed for that
    }

    void alteredSealedValues_data() {
        QTest::addColumn<int>("flip"); // byte to alter; -1 = keep the bytes
        QTest::addColumn<int>("keep"); // bytes to keep; -1 = all
        QTest::addColumn<QString>("suffix");
        QTest::newRow("nonce") << 0 << -1 << "";
        QTest::newRow("authenticator") << 30 << -1 << "";
        QTest::newRow("ciphertext") << 45 << -1 << "";
        QTest::newRow("last byte") << -2 << -1 << "";
        QTest::newRow("cut short") << -1 << 39 << "";
        QTest::newRow("nonce only") << -1 << 24 << "";
        QTest::newRow("nothing") << -1 << 0 << "";
        QTest::newRow("not base64") << -1 << -1 << "!!";
    }
    void alteredSealedValues() {
        QFETCH(int, flip);
        QFETCH(int, keep);
        QFETCH(QString, suffix);
        QByteArray bytes = sealedBytes(secrets::seal(kToken));
        if (flip == -2)
            flip = int(bytes.size()) - 1;
        if (flip >= 0)
            bytes[flip] = char(bytes.at(flip) ^ 0x20);
        if (keep >= 0)
            bytes.truncate(keep);
        QCOMPARE(secrets::open(fromSealedBytes(bytes) + suffix), std::nullopt);
    }

    void pins_data() {
        QTest::addColumn<bool>("hashed");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("hash, right") << true << "4821"
                                     << "4821" << true;
        QTest::newRow("hash, wrong") << true << "4821"
                                     << "4822" << false;
        QTest::newRow("hash, shorter") << true << "4821"
                                       << "482" << false;
        QTest::newRow("hash, empty typed") << true << "4821"
                                           << "" << false;
        QTest::newRow("plain, right") << false << "4821"
                                      << "4821" << true;
        QTest::newRow("plain, wrong") << false << "4821"
                                      << "1284" << false;
        QTest::newRow("plain, longer") << false << "4821"
                                       << "48210" << false;
        QTest::newRow("plain, empty stored") << false << ""
                                             << "" << false;
    }
    void pins() {
        QFETCH(bool, hashed);
        QFETCH(QString, pin);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        const QString stored = hashed ? secrets::hashPin(pin) : pin;
        QCOMPARE(secrets::isPinHash(stored), hashed);
        if (hashed) {
            QVERIFY(stored.startsWith("$argon2id$"));
            QVERIFY(secrets::hashPin(pin) != stored); // salted
        }
        QCOMPARE(secrets::verifyPin(stored, typed), accepted);
    }

private:
    std::optional<QTemporaryDir> mDir;
};

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
