#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <chrono>
#include <stdexcept>

// A time of day as the schedule screens hold it (no range check, like the values they read).
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
};

// A text that should hold a number did not.
class FormatException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace extensions {
// The number as text, with a leading "0" below 10.
QString formatNumber(int number);
} // namespace extensions

// Date and time texts: English month names and AM/PM whatever the system's language; a date-time
// is written in the time zone it carries.
namespace DateTypes {
QString toNormalDate(const QDateTime &dateTime);       // yyyy-MM-dd
QString toNormalDate(const QDate &date);               // yyyy-MM-dd
QString toDisplayDate(const QDateTime &dateTime);      // MM/dd/yyyy
QString toDisplayDate(const QDate &date);              // MM/dd/yyyy
QString toCreateTicketDate(const QDateTime &dateTime); // yyyy-MM-dd HH:mm:ss
QString toTicketDate(const QDateTime &dateTime);       // MM/dd/yyyy hh:mm AM
QString toChatDate(const QDateTime &dateTime);         // MMM dd, yyyy
QString toChatDate(const QDate &date);                 // MMM dd, yyyy
QString toNormalTime(const QDateTime &dateTime);       // hh:mm AM
QString toNormalTime(const QTime &time);               // hh:mm AM, as the visit cards show times
QString tocheckTime(const QDateTime &dateTime);        // yyyy-MM-dd HH:mm:ss and milliseconds
// A moment the server sends as text, in the app's own form (toTicketDate) when it comes as a
// machine time ("yyyy-MM-dd HH:mm:ss", with or without a "T") or in the tickets' pattern
// ("MM/dd/yy hh:mm aa"); any other text as it was sent.
QString toShownMoment(const QString &sent);
} // namespace DateTypes

namespace DurConvertor {
// hh:mm:ss, hours not wrapped at 24.
QString toRec(std::chrono::microseconds duration);
} // namespace DurConvertor

namespace DateTimeFormats {
// "09:30" gives 9 and 30; a seconds part ("09:30:00") is ignored. Throws FormatException when the
// hour or the minute is not a whole number or the minute is missing.
TimeOfDay toTime(const QString &text);
} // namespace DateTimeFormats

namespace TimeRelatedExtension {
// 12-hour text: 13:05 gives "01 : 05 PM", 0:15 gives "12 : 15 AM".
QString toTimeOfDay(const TimeOfDay &time);
QString toTimeOfDay(const QTime &time);
} // namespace TimeRelatedExtension

namespace IntegerExtentionForConversion {
// A one-character text gets a leading "0".
QString toTwoDigit(int number);
} // namespace IntegerExtentionForConversion
