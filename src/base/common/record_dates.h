#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

// Fixed date patterns of the server's texts, in the letters of the Unicode date-format patterns:
// yyyy, yy, MMM (English month abbreviation), MM, dd, HH (0-23), hh (1-12), mm, ss, SSS and aa
// (AM/PM). Other characters stand for themselves. Month names and markers are English whatever
// the machine's language.
namespace record_dates {

// Formats the date-time in the time zone it carries.
QString format(const QDateTime &value, QStringView pattern);

// Reads a text in the pattern as local time. Numeric fields take one or two digits where the
// pattern has two letters; a two-digit year means 20yy, a four-digit one stands as it is; the
// marker is read in any letter case; a blank matches a run of blanks. Anything left over, or an
// impossible date or time, gives none.
std::optional<QDateTime> parse(const QString &text, QStringView pattern);

} // namespace record_dates
