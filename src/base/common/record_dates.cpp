/*
 * Walks a pattern one run of equal letters at a time, both to write a date-time and to read one
 * back. format turns each run into text. parse moves a second position through the input, gathers
 * the fields in any order the pattern gives them, and builds the date and time only once the whole
 * input is used up. Both split the pattern and name the months through the same helpers, and no
 * state is kept between calls.
 */
#include "base/common/record_dates.h"

#include <array>

namespace record_dates {

namespace {

// Indexed by month minus one, so the order matters; parse also relies on each name being three
// letters long.
const std::array<QLatin1StringView, 12> monthNames = {
    QLatin1StringView("Jan"), QLatin1StringView("Feb"), QLatin1StringView("Mar"), QLatin1StringView("Apr"),
    QLatin1StringView("May"), QLatin1StringView("Jun"), QLatin1StringView("Jul"), QLatin1StringView("Aug"),
    QLatin1StringView("Sep"), QLatin1StringView("Oct"), QLatin1StringView("Nov"), QLatin1StringView("Dec")};

// Length of the run of the same letter starting at `pos`.
qsizetype runLength(QStringView pattern, qsizetype pos) {
    // With `pos` inside the pattern the result is at least 1, which is what makes the loops in
    // format and parse advance.
    qsizetype end = pos;
    while (end < pattern.size() && pattern[end] == pattern[pos])
        ++end;
    return end - pos;
}

QString padded(int value, int width) {
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

// Reads between `minDigits` and `maxDigits` digits at `pos`.
std::optional<int> readNumber(QStringView text, qsizetype &pos, int minDigits, int maxDigits) {
    // isDigit also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // value, hence the bound of 128. `pos` stays past the digits read even when there are too few.
    int value = 0;
    int count = 0;
    while (pos < text.size() && count < maxDigits && text[pos].isDigit() && text[pos].unicode() < 128) {
        value = value * 10 + (text[pos].unicode() - '0');
        ++pos;
        ++count;
    }
    if (count < minDigits)
        return std::nullopt;
    return value;
}

} // namespace

QString format(const QDateTime &value, QStringView pattern) {
    const QDate date = value.date();
    const QTime time = value.time();
    QString out;
    for (qsizetype pos = 0; pos < pattern.size();) {
        const QChar c = pattern[pos];
        const qsizetype run = runLength(pattern, pos);
        if (c == QLatin1Char('y')) {
            out += run == 2 ? padded(date.year() % 100, 2) : padded(date.year(), 4);
        } else if (c == QLatin1Char('M')) {
            out += run >= 3 ? QString(monthNames[date.month() - 1]) : padded(date.month(), 2);
        } else if (c == QLatin1Char('d')) {
            out += padded(date.day(), 2);
        } else if (c == QLatin1Char('H')) {
            out += padded(time.hour(), 2);
        } else if (c == QLatin1Char('h')) {
            // Midnight and noon both show as 12: hour 0 gives "12", hour 13 gives "01".
            const int hour = time.hour() % 12;
            out += padded(hour == 0 ? 12 : hour, 2);
        } else if (c == QLatin1Char('m')) {
            out += padded(time.minute(), 2);
        } else if (c == QLatin1Char('s')) {
            out += padded(time.second(), 2);
        } else if (c == QLatin1Char('S')) {
            // Cut, not rounded: 45 ms is "045", and a run of two keeps "04".
            out += padded(time.msec(), 3).left(static_cast<int>(run));
        } else if (c == QLatin1Char('a')) {
            out += time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
        } else {
            out += pattern.mid(pos, run);
        }
        pos += run;
    }
    return out;
}

std::optional<QDateTime> parse(const QString &input, QStringView pattern) {
    const QStringView text(input);
    // A field the pattern does not name keeps its value here, so a pattern of time alone gives a
    // time on 1 January 1970.
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
    std::optional<bool> afternoon;
    bool twelveHour = false;
    qsizetype at = 0;
    for (qsizetype pos = 0; pos < pattern.size();) {
        const QChar c = pattern[pos];
        const qsizetype run = runLength(pattern, pos);
        pos += run;
        std::optional<int> number;
        if (c == QLatin1Char('y')) {
            const qsizetype start = at;
            number = readNumber(text, at, run == 2 ? 2 : 4, 4);
            // A two-letter year reads up to four digits, so three must be refused here: "24"
            // becomes 2024, "1999" stays 1999, "199" fails.
            if (!number || (at - start != 2 && at - start != 4))
                return std::nullopt;
            year = at - start == 2 ? 2000 + *number : *number;
        } else if (c == QLatin1Char('M') && run >= 3) {
            const QStringView name = text.mid(at, 3);
            int found = 0;
            for (int i = 0; i < 12 && !found; ++i) {
                if (name.compare(monthNames[i], Qt::CaseInsensitive) == 0)
                    found = i + 1;
            }
            if (!found)
                return std::nullopt;
            month = found;
            at += 3;
        } else if (c == QLatin1Char('S')) {
            number = readNumber(text, at, 1, static_cast<int>(run));
            if (!number)
                return std::nullopt;
            msec = *number;
        } else if (c == QLatin1Char('a')) {
            // Only remembered for now, since the marker may stand before or after the hour.
            const QStringView marker = text.mid(at, 2);
            if (marker.compare(QLatin1StringView("AM"), Qt::CaseInsensitive) == 0)
                afternoon = false;
            else if (marker.compare(QLatin1StringView("PM"), Qt::CaseInsensitive) == 0)
                afternoon = true;
            else
                return std::nullopt;
            at += 2;
        } else if (c == QLatin1Char('M') || c == QLatin1Char('d') || c == QLatin1Char('H') ||
                   c == QLatin1Char('h') || c == QLatin1Char('m') || c == QLatin1Char('s')) {
            number = readNumber(text, at, 1, 2);
            if (!number)
                return std::nullopt;
            if (c == QLatin1Char('M'))
                month = *number;
            else if (c == QLatin1Char('d'))
                day = *number;
            else if (c == QLatin1Char('H'))
                hour = *number;
            else if (c == QLatin1Char('h')) {
                // Checked here because the later modulo would turn 0 or 13 into a valid hour.
                if (*number < 1 || *number > 12)
                    return std::nullopt;
                hour = *number;
                twelveHour = true;
            } else if (c == QLatin1Char('m'))
                minute = *number;
            else
                second = *number;
        } else if (c.isSpace()) {
            // One blank at least is required; a run of blanks in the pattern counts as one.
            if (at >= text.size() || !text[at].isSpace())
                return std::nullopt;
            while (at < text.size() && text[at].isSpace())
                ++at;
        } else {
            // `pos` has already moved past the run, so the literal starts `run` back.
            const QStringView literal = pattern.mid(pos - run, run);
            if (!text.mid(at).startsWith(literal))
                return std::nullopt;
            at += run;
        }
    }
    if (at != text.size())
        return std::nullopt;
    // The modulo takes 12 to 0 first: 12 AM gives 0, 12 PM gives 12, 3 PM gives 15. An hour read
    // by HH ignores the marker.
    if (twelveHour && afternoon)
        hour = (hour % 12) + (*afternoon ? 12 : 0);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    // Most fields were read without a range check; 31 February or minute 75 is refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

} // namespace record_dates
