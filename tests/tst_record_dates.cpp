/*
 * Checks record_dates::format() and parse() against fixed texts, one table row per case. Each
 * _data slot fills a table that QtTest feeds row by row to the slot of the same name without the
 * suffix, which fetches the columns by name and makes one call. In the parse table an invalid
 * QDateTime stands for a text that must be refused. The main function is the one without a GUI, as
 * nothing here needs a window.
 */
#include "base/common/record_dates.h"

#include <QtTest>

class TestRecordDates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void format_data() {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        const QDateTime evening(QDate(2026, 3, 2), QTime(21, 5, 7, 45));
        // A quarter past midnight has hour 0, which the 12-hour clock writes as 12, so 00:15
        // becomes 12:15 AM.
        const QDateTime midnight(QDate(2026, 12, 31), QTime(0, 15));
        QTest::newRow("ticket list") << evening << "MM/dd/yyyy hh:mm aa"
                                     << "03/02/2026 09:05 PM";
        QTest::newRow("ticket row") << evening << "MM/dd/yy hh:mm aa"
                                    << "03/02/26 09:05 PM";
        QTest::newRow("midnight on the 12-hour clock") << midnight << "hh:mm aa"
                                                       << "12:15 AM";
        QTest::newRow("noon") << QDateTime(QDate(2026, 1, 1), QTime(12, 0)) << "hh:mm aa"
                              << "12:00 PM";
        QTest::newRow("day heading") << evening << "MMM dd, yyyy"
                                     << "Mar 02, 2026";
        QTest::newRow("December") << midnight << "MMM dd, yyyy"
                                  << "Dec 31, 2026";
        // The milliseconds are padded to three digits: the 45 set in `evening` comes out as 045.
        QTest::newRow("log stamp") << evening << "yyyy-MM-dd HH:mm:ss SSS"
                                   << "2026-03-02 21:05:07 045";
    }
    void format() {
        QFETCH(QDateTime, value);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(record_dates::format(value, pattern), expected);
    }

    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QDateTime>("expected"); // invalid: none
        QTest::newRow("two-digit year is 20yy")
            << "03/02/26 09:05 PM"
            << "MM/dd/yy hh:mm aa" << QDateTime(QDate(2026, 3, 2), QTime(21, 5));
        QTest::newRow("12 AM") << "01/01/27 12:00 AM"
                               << "MM/dd/yy hh:mm aa" << QDateTime(QDate(2027, 1, 1), QTime(0, 0));
        QTest::newRow("heading") << "mar 02, 2026"
                                 << "MMM dd, yyyy" << QDateTime(QDate(2026, 3, 2), QTime(0, 0));
        QTest::newRow("unknown month") << "Mrz 02, 2026"
                                       << "MMM dd, yyyy" << QDateTime();
        QTest::newRow("24-hour clock")
            << "2026-03-02 21:05:07"
            << "yyyy-MM-dd HH:mm:ss" << QDateTime(QDate(2026, 3, 2), QTime(21, 5, 7));
        QTest::newRow("hour 24") << "2026-03-02 24:00:00"
                                 << "yyyy-MM-dd HH:mm:ss" << QDateTime();
        QTest::newRow("two-digit year where four are due") << "26-03-02"
                                                           << "yyyy-MM-dd" << QDateTime();
        QTest::newRow("empty") << ""
                               << "MM/dd/yy" << QDateTime();
        // The month is written in decimal digits from outside ASCII, which a general test such as
        // QChar::isDigit() accepts; parse() has to refuse them.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("٠٣/02/26") << "MM/dd/yy" << QDateTime();
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QDateTime, expected);
        const auto parsed = record_dates::parse(text, pattern);
        // Compared first because a mismatch leaves the function here, so the value below is only
        // compared when a result was both wanted and returned.
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed)
            QCOMPARE(*parsed, expected);
    }
};

QTEST_GUILESS_MAIN(TestRecordDates)
#include "tst_record_dates.moc"
