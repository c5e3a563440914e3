/*
 * Writes dates, times, durations and small numbers as text, and reads some times back from text.
 * The date functions differ mainly in their pattern and share the two format helpers, which fix
 * the locale. No state is kept, so the functions can be called in any order. The two that read
 * text treat bad input differently: toShownMoment hands it back unchanged, while toTime throws.
 */
#include "base/common/value_extensions.h"

#include "base/common/record_dates.h"

#include <QLocale>
#include <QStringList>

namespace extensions {

QString formatNumber(int number) {
    return number < 10 ? QStringLiteral("0") + QString::number(number) : QString::number(number);
}

} // namespace extensions

namespace DateTypes {

namespace {
// The C locale is set here for both overloads; with a default QLocale, MMM and AP would follow the
// user's language.
QString format(const QDateTime &dateTime, const QString &pattern) {
    return QLocale::c().toString(dateTime, pattern);
}
QString format(const QDate &date, const QString &pattern) {
    return QLocale::c().toString(date, pattern);
}
} // namespace

QString toNormalDate(const QDateTime &dateTime) {
    return format(dateTime, QStringLiteral("yyyy-MM-dd"));
}
QString toNormalDate(const QDate &date) {
    return format(date, QStringLiteral("yyyy-MM-dd"));
}
QString toDisplayDate(const QDateTime &dateTime) {
    return format(dateTime, QStringLiteral("MM/dd/yyyy"));
}
QString toDisplayDate(const QDate &date) {
    return format(date, QStringLiteral("MM/dd/yyyy"));
}
QString toCreateTicketDate(const QDateTime &dateTime) {
    return format(dateTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
QString toTicketDate(const QDateTime &dateTime) {
    // AP puts hh on the 12-hour clock: 15:04 is written "03:04 PM". Without AP, hh would count 00
    // to 23.
    return format(dateTime, QStringLiteral("MM/dd/yyyy hh:mm AP"));
}
// Tries each machine pattern in turn and then the tickets' own; the first that parses wins.
// "2024-03-05T14:07:00" becomes "03/05/2024 02:07 PM", the seconds dropped.
QString toShownMoment(const QString &sent) {
    const QString text = sent.trimmed();
    for (const QString &pattern :
         {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"),
          QStringLiteral("yyyy-MM-dd HH:mm")}) {
        // The pattern must cover the whole text, so a trailing zone or fraction of a second makes
        // it fail.
        const QDateTime moment = QLocale::c().toDateTime(text, pattern);
        if (moment.isValid())
            return toTicketDate(moment);
    }
    // The tickets' own pattern, with its two-digit year.
    if (const std::optional<QDateTime> moment = record_dates::parse(text, u"MM/dd/yy hh:mm aa"))
        return toTicketDate(*moment);
    // The caller's text goes back with its outer blanks, not the trimmed copy.
    return sent;
}
QString toChatDate(const QDateTime &dateTime) {
    return format(dateTime, QStringLiteral("MMM dd, yyyy"));
}
QString toChatDate(const QDate &date) {
    return format(date, QStringLiteral("MMM dd, yyyy"));
}
QString toNormalTime(const QDateTime &dateTime) {
    return format(dateTime, QStringLiteral("hh:mm AP"));
}
QString toNormalTime(const QTime &time) {
    return QLocale::c().toString(time, QStringLiteral("hh:mm AP"));
}
QString tocheckTime(const QDateTime &dateTime) {
    return format(dateTime, QStringLiteral("yyyy-MM-dd HH:mm:ss zzz"));
}

} // namespace DateTypes

namespace DurConvertor {

QString toRec(std::chrono::microseconds duration) {
    // Whole-number division cuts off fractions: 3,725,999,999 microseconds give 1 hour, 62 total
    // minutes, so 2 minutes, and 3725 - 3720 = 5 seconds: "01:02:05".
    const qint64 micros = duration.count();
    const qint64 hours = micros / 3'600'000'000LL;
    const qint64 totalMinutes = micros / 60'000'000LL;
    const qint64 minutes = totalMinutes - 60 * hours;
    const qint64 seconds = micros / 1'000'000LL - 60 * totalMinutes;
    // Pads but does not cut, so 100 hours keep all three digits.
    auto two = [](qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
}

} // namespace DurConvertor

namespace DateTimeFormats {

TimeOfDay toTime(const QString &text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    // Splitting an empty text still gives one part, so it ends here too.
    if (parts.size() < 2)
        throw FormatException("time without a minute part");
    bool hourOk = false;
    bool minuteOk = false;
    // Blanks around a part are accepted, an empty part is not: "9:" throws below. Ranges are not
    // checked, so "25:70" passes as 25 and 70.
    const int hour = parts[0].trimmed().toInt(&hourOk);
    const int minute = parts[1].trimmed().toInt(&minuteOk);
    if (!hourOk || !minuteOk)
        throw FormatException("time part is not a whole number");
    return TimeOfDay{hour, minute};
}

} // namespace DateTimeFormats

namespace TimeRelatedExtension {

QString toTimeOfDay(const TimeOfDay &time) {
    // Chosen from the 24-hour value, before the hour is folded to 12; afterwards 13 and 1 would
    // look the same.
    const QString marker = time.hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM");
    int hour = time.hour;
    if (hour == 0)
        hour = 12;
    else if (hour > 12)
        hour -= 12;
    return extensions::formatNumber(hour) + QStringLiteral(" : ") + extensions::formatNumber(time.minute) +
           marker;
}

QString toTimeOfDay(const QTime &time) {
    return toTimeOfDay(TimeOfDay{time.hour(), time.minute()});
}

} // namespace TimeRelatedExtension

namespace IntegerExtentionForConversion {

QString toTwoDigit(int number) {
    const QString text = QString::number(number);
    // The length of the text decides, a minus sign included: 7 becomes "07", -7 stays as it is.
    return text.size() == 1 ? QStringLiteral("0") + text : text;
}

} // namespace IntegerExtentionForConversion
