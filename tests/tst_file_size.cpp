/*
 * Tests the file size text against a table of byte counts and expected strings, one comparison per
 * row.
 */
#include "base/visits/file_size.h"

#include <QtTest>

class TestFileSize : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizeText_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty file") << qint64(0) << "0 b";
        QTest::newRow("negative reads as empty") << qint64(-5) << "0 b";
        QTest::newRow("one byte") << qint64(1) << "1 b";
        QTest::newRow("last byte count") << qint64(1023) << "1023 b";
        QTest::newRow("one kb") << qint64(1024) << "1 kb";
        QTest::newRow("below the half") << qint64(1535) << "1 kb";
        // 1535 / 1024 is about 1.499 and gives 1, while 1536 / 1024 is exactly 1.5 and gives 2.
        QTest::newRow("half rounds up") << qint64(1536) << "2 kb";
        // The unit is settled before rounding: one byte short of a mb stays in kb, and 1023.999
        // rounds to 1024.
        QTest::newRow("ratio stays below 2") << qint64(1048575) << "1024 kb";
        QTest::newRow("one mb") << qint64(1048576) << "1 mb";
        // 5000000 / 1048576 is about 4.77, which rounds to 5.
        QTest::newRow("five million") << qint64(5000000) << "5 mb";
        QTest::newRow("one gb") << qint64(1073741824) << "1 gb";
        QTest::newRow("just under a gb") << qint64(1073741823) << "1024 mb";
        QTest::newRow("one tb") << qint64(1099511627776) << "1 tb";
        // Past the unit table the count stays in tb.
        QTest::newRow("beyond tb") << qint64(1125899906842624) << "1024 tb";
    }
    void sizeText() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(getFileSizeString(bytes), text);
    }
};

QTEST_GUILESS_MAIN(TestFileSize)
#include "tst_file_size.moc"
