#pragma once

#include <QDateTime>
#include <QString>

// Uncaught interface errors are appended to "klvr_crash_log.txt" in the working folder.
namespace crash_log {

inline constexpr const char *fileName = "klvr_crash_log.txt";

// "2026-12-14 12:16:08.123", with microseconds appended when they are not zero.
QString timeStamp(const QDateTime &when, int microseconds = 0);

// One record: "\n[" time "] " error "\n" stack "\n"; "null" stands for a missing stack.
QByteArray record(const QDateTime &when, int microseconds, const QString &error, const QString &stack);

// Prints the error to the console first, then appends its record in one write. A failed
// write is not reported.
void report(const QString &error, const QString &stack = QString(),
            const QString &path = QString::fromLatin1(fileName));

} // namespace crash_log
