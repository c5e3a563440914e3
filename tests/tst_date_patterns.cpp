/*
 * Checks how date and time text is read and written by pattern: tables of rows feed one parsing
 * and one formatting test, and further tests cover locales, round trips and the overloads for a
 * lone date or time. Qt Test calls a function with a _data partner once per row of that partner's
 * table, and the function fetches the columns by name. Rows carry the pattern as a QString, so the
 * library's own patterns and literal ones run through the same test body. The default locale is
 * the one piece of state that outlives a test, and it is reset after each run.
 */
#include "base/common/date_patterns.h"

#include <QtTest>

using namespace date_patterns;

class TestDatePatterns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after every test and every data row, even when a check failed and returned early. The
    // default locale is shared by the whole process, so without this reset the tests that follow
    // the locale rows would start in Arabic.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void parsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QDateTime>("expected"); // invalid: must not read
        // A default QDateTime is invalid, and the test reads that as a demand that parse() returns
        // an empty optional.
        const QDateTime no;
        // QDateTime turns an invalid time beside a valid date into midnight, so rows for date-only
        // patterns still count as valid.
        QTest::newRow("display date")
            << "05/02/2025" << displayDate.toString() << QDateTime(QDate(2025, 5, 2), QTime());
        QTest::newRow("display date one digit")
            << "5/2/2025" << displayDate.toString() << QDateTime(QDate(2025, 5, 2), QTime());
        QTest::newRow("display date short year") << "05/02/25" << displayDate.toString() << no;
        QTest::newRow("no such day") << "02/29/2025" << displayDate.toString() << no;
        QTest::newRow("leap day") << "02/29/2024" << displayDate.toString()
                                  << QDateTime(QDate(2024, 2, 29), QTime());
        QTest::newRow("month 13") << "13/01/2025" << displayDate.toString() << no;
        QTest::newRow("trailing text") << "05/02/2025x" << displayDate.toString() << no;
        QTest::newRow("trailing newline") << "05/02/2025\n" << displayDate.toString() << no;
        QTest::newRow("empty") << "" << displayDate.toString() << no;
        QTest::newRow("wrong separator") << "05-02-2025" << displayDate.toString() << no;
        QTest::newRow("normal date") << "2025-05-02" << normalDate.toString()
                                     << QDateTime(QDate(2025, 5, 2), QTime());
        QTest::newRow("ticket PM") << "12/31/25 11:45 PM" << ticketPosted.toString()
                                   << QDateTime(QDate(2025, 12, 31), QTime(23, 45));
        // 99 becomes 2099, not 1999, and 12:05 AM is five minutes past midnight, so the hour turns
        // from 12 to 0.
        QTest::newRow("two-digit year is 20yy")
            << "01/02/99 12:05 AM" << ticketPosted.toString() << QDateTime(QDate(2099, 1, 2), QTime(0, 5));
        QTest::newRow("two-digit year 00")
            << "01/02/00 01:00 am" << ticketPosted.toString() << QDateTime(QDate(2000, 1, 2), QTime(1, 0));
        QTest::newRow("noon") << "06/01/24 12:00 PM" << ticketPosted.toString()
                              << QDateTime(QDate(2024, 6, 1), QTime(12, 0));
        QTest::newRow("hour 13 on 12-hour clock") << "06/01/24 13:00 PM" << ticketPosted.toString() << no;
        QTest::newRow("hour 0 on 12-hour clock") << "06/01/24 00:30 AM" << ticketPosted.toString() << no;
        QTest::newRow("marker missing") << "06/01/24 10:00" << ticketPosted.toString() << no;
        // Reading only two year digits would leave 24 where the pattern has its space, so the text
        // is refused rather than taken as 2020.
        QTest::newRow("four-digit year in yy") << "06/01/2024 10:00 AM" << ticketPosted.toString() << no;
        QTest::newRow("group heading")
            << "Jan 05, 2025" << groupHeading.toString() << QDateTime(QDate(2025, 1, 5), QTime());
        QTest::newRow("group heading any case")
            << "SEP 30, 2025" << groupHeading.toString() << QDateTime(QDate(2025, 9, 30), QTime());
        QTest::newRow("group heading local name") << "Okt 05, 2025" << groupHeading.toString() << no;
        QTest::newRow("time 24") << "23:59" << time24.toString()
                                 << QDateTime(QDate(1970, 1, 1), QTime(23, 59));
        QTest::newRow("time 24 out of range") << "24:00" << time24.toString() << no;
        QTest::newRow("minute 60") << "10:60" << time24.toString() << no;
        QTest::newRow("appointment time") << "05/02/2025 9:05 am" << appointmentDateTime.toString()
                                          << QDateTime(QDate(2025, 5, 2), QTime(9, 5));
        QTest::newRow("server date-time") << "2025-05-02 09:03:07" << serverDateTime.toString()
                                          << QDateTime(QDate(2025, 5, 2), QTime(9, 3, 7));
        QTest::newRow("file stamp") << "2025_05_02_09_03_07" << fileStamp.toString()
                                    << QDateTime(QDate(2025, 5, 2), QTime(9, 3, 7));
        QTest::newRow("milliseconds") << "2025-05-02 09:03:07 045" << checkTime.toString()
                                      << QDateTime(QDate(2025, 5, 2), QTime(9, 3, 7, 45));
        QTest::newRow("full month") << "March 3 2025"
                                    << "MMMM d yyyy" << QDateTime(QDate(2025, 3, 3), QTime());
        QTest::newRow("quoted literal") << "2025-05-02T10:00"
                                        << "yyyy-MM-dd'T'HH:mm" << QDateTime(QDate(2025, 5, 2), QTime(10, 0));
        // With nothing between the fields, the year must stop after four digits and the month
        // after two, or 20250502 could not be split.
        QTest::newRow("no separators") << "20250502"
                                       << "yyyyMMdd" << QDateTime(QDate(2025, 5, 2), QTime());
    }
    void parsing() {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QDateTime, expected);
        const auto value = parse(text, pattern);
        QCOMPARE(value.has_value(), expected.isValid());
        // Rows that must not read end here, since the optional is empty and must not be
        // dereferenced below.
        if (!value)
            return;
        QCOMPARE(value->date(), expected.date());
        QCOMPARE(value->time(), expected.time().isValid() ? expected.time() : QTime(0, 0));
        QCOMPARE(value->timeSpec(), Qt::LocalTime);
    }

    // Pins Qt's own reading, where 25 means 1925, next to parseDate(), where the same digits mean
    // 2025. If Qt ever changes its side, the first check fails and tells the maintainer that the
    // reason for the separate reading has gone.
    void qtReadsTwoDigitYearsAsLastCentury() {
        // Why we read these ourselves.
        QCOMPARE(QDateTime::fromString("01/02/25", "MM/dd/yy").date().year(), 1925);
        QCOMPARE(parseDate(u"01/02/25 10:00 AM", ticketPosted)->year(), 2025);
    }

    void formatting_data() {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        // One-digit month, day, second and millisecond show the padding, and hour 0 must come out
        // as 12 AM on the 12-hour clock.
        const QDateTime morning(QDate(2025, 3, 5), QTime(0, 5, 9, 7));
        // 2005 keeps its leading zero when shortened to 05, and hour 13 becomes 01 PM.
        const QDateTime afternoon(QDate(2005, 12, 31), QTime(13, 7, 0));
        QTest::newRow("display") << morning << displayDate.toString() << "03/05/2025";
        QTest::newRow("normal") << morning << normalDate.toString() << "2025-03-05";
        QTest::newRow("server") << afternoon << serverDateTime.toString() << "2005-12-31 13:07:00";
        QTest::newRow("24-hour") << afternoon << time24.toString() << "13:07";
        QTest::newRow("12-hour midnight") << morning << time12.toString() << "12:05 AM";
        QTest::newRow("12-hour afternoon") << afternoon << time12.toString() << "01:07 PM";
        QTest::newRow("ticket") << afternoon << ticketDate.toString() << "12/31/2005 01:07 PM";
        QTest::newRow("two-digit year") << afternoon << ticketPosted.toString() << "12/31/05 01:07 PM";
        QTest::newRow("heading") << morning << groupHeading.toString() << "Mar 05, 2025";
        QTest::newRow("heading December") << afternoon << groupHeading.toString() << "Dec 31, 2005";
        QTest::newRow("stamp") << morning << fileStamp.toString() << "2025_03_05_00_05_09";
        QTest::newRow("check") << morning << checkTime.toString() << "2025-03-05 00:05:09 007";
        QTest::newRow("unpadded") << morning << "d/M/y H:m"
                                  << "5/3/2025 0:5";
        // Quotes keep the letters of a literal from being read as fields, and two quotes inside
        // one stand for a single quote, so 'o''clock' gives o'clock.
        QTest::newRow("quoted") << morning << "'at' HH 'o''clock'"
                                << "at 00 o'clock";
        QTest::newRow("invalid") << QDateTime() << displayDate.toString() << "";
    }
    void formatting() {
        QFETCH(QDateTime, value);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(format(value, pattern), expected);
    }

    void englishWhateverTheLocale_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("French") << QLocale(QLocale::French, QLocale::France);
        // This locale has its own digits as well as its own month names, so it tests numbers too.
        QTest::newRow("Arabic") << QLocale(QLocale::Arabic, QLocale::Egypt);
    }
    void englishWhateverTheLocale() {
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        // The locale really differs here, so the check below means something.
        QVERIFY(QLocale().monthName(3, QLocale::ShortFormat) != QStringLiteral("Mar"));
        const QDateTime value(QDate(2025, 3, 5), QTime(15, 4));
        QCOMPARE(format(value, groupHeading), QStringLiteral("Mar 05, 2025"));
        QCOMPARE(format(value, ticketDate), QStringLiteral("03/05/2025 03:04 PM"));
        QCOMPARE(parse(u"Mar 05, 2025", groupHeading)->date(), QDate(2025, 3, 5));
        // Compares the whole date-time: 25 must give 2025 and 03:04 PM must give 15:04.
        QCOMPARE(parse(u"03/05/25 03:04 PM", ticketPosted), std::optional<QDateTime>(value));
    }

    void roundTrips_data() {
        QTest::addColumn<QString>("pattern");
        for (QStringView p : {displayDate, normalDate, serverDateTime, ticketDate, ticketPosted, groupHeading,
                              fileStamp, checkTime})
            QTest::newRow(p.toString().toUtf8().constData()) << p.toString();
    }
    // Compares texts rather than values, because a pattern may drop part of the value. 2031-11-30
    // 12:59:59.999 written with displayDate reads back as midnight, yet both write 11/30/2031.
    void roundTrips() {
        QFETCH(QString, pattern);
        // Midnight on the first day of a year, the last millisecond of the noon hour, and a leap
        // day with small seconds and milliseconds that need padding.
        for (const QDateTime &value : {QDateTime(QDate(2025, 1, 1), QTime(0, 0)),
                                       QDateTime(QDate(2031, 11, 30), QTime(12, 59, 59, 999)),
                                       QDateTime(QDate(2024, 2, 29), QTime(23, 0, 1, 10))}) {
            const QString text = format(value, pattern);
            const auto back = parse(text, pattern);
            QVERIFY2(back.has_value(), qPrintable(text));
            QCOMPARE(format(*back, pattern), text);
        }
    }

    void timeAndDateOverloads() {
        QCOMPARE(format(QTime(9, 5), time24), QStringLiteral("09:05"));
        QCOMPARE(format(QDate(2025, 5, 2), displayDate), QStringLiteral("05/02/2025"));
        QCOMPARE(format(QTime(), time24), QString());
        QCOMPARE(parseDate(u"05/02/2025", displayDate), std::optional<QDate>(QDate(2025, 5, 2)));
    }
};

// Dates need no window, so the test runs on a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestDatePatterns)
#include "tst_date_patterns.moc"
