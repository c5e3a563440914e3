#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

// Date and time texts in fixed patterns (Unicode date-format letters), the same on every machine:
// English month names and the markers AM and PM whatever the system locale, and a two-digit year
// always in 2000-2099.
//
// Letters understood: y (yy: two-digit year), M (MMM: "Jan", MMMM: "January"), d, H (0-23),
// h (1-12), m, s, S (fraction of a second), a (AM/PM). Text between single quotes is literal, as
// is any other character. Reading is strict: every literal must match and nothing may follow;
// numeric fields take up to their usual width (one or two digits for a month, four for a year).
namespace date_patterns {

inline constexpr QStringView displayDate = u"MM/dd/yyyy";
inline constexpr QStringView normalDate = u"yyyy-MM-dd";
inline constexpr QStringView serverDateTime = u"yyyy-MM-dd HH:mm:ss";
inline constexpr QStringView time24 = u"HH:mm";
inline constexpr QStringView time12 = u"hh:mm aa";
inline constexpr QStringView ticketDate = u"MM/dd/yyyy hh:mm aa";
inline constexpr QStringView ticketPosted = u"MM/dd/yy hh:mm aa";
inline constexpr QStringView groupHeading = u"MMM dd, yyyy";
inline constexpr QStringView fileStamp = u"yyyy_MM_dd_HH_mm_ss";
inline constexpr QStringView appointmentDateTime = u"MM/dd/yyyy hh:mm a";
inline constexpr QStringView checkTime = u"yyyy-MM-dd HH:mm:ss SSS";

// Reads `text` as a local date-time. Fields the pattern lacks default to 1970-01-01 00:00:00.000;
// a pattern without a time of day gives the start of that day. None when the text does not match
// or names no real date or time.
std::optional<QDateTime> parse(QStringView text, QStringView pattern);
// The day alone.
std::optional<QDate> parseDate(QStringView text, QStringView pattern);

// Formats in the time zone the value carries. An invalid value gives the empty text.
QString format(const QDateTime &value, QStringView pattern);
QString format(QDate date, QStringView pattern);
QString format(QTime time, QStringView pattern);

} // namespace date_patterns
