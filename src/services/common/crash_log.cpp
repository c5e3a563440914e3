/*
 * Formats an error and its stack as one text record and appends it to a log file, after printing
 * both to stderr so that they show even when the file cannot be opened.
 */
#include "services/common/crash_log.h"

#include <QFile>

#include <chrono>
#include <cstdio>

namespace crash_log {

QString timeStamp(const QDateTime &when, int microseconds) {
    QString out = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Padded to three digits after the milliseconds: 7 gives "007". At zero the stamp simply ends
    // three digits shorter.
    if (microseconds > 0)
        out += QStringLiteral("%1").arg(microseconds % 1000, 3, 10, QLatin1Char('0'));
    return out;
}

QByteArray record(const QDateTime &when, int microseconds, const QString &error, const QString &stack) {
    QString text = QStringLiteral("\n[") + timeStamp(when, microseconds) + QStringLiteral("] ") + error +
                   QLatin1Char('\n') + (stack.isEmpty() ? QStringLiteral("null") : stack) + QLatin1Char('\n');
    return text.toUtf8();
}

void report(const QString &error, const QString &stack, const QString &path) {
    std::fprintf(stderr, "══╡ EXCEPTION CAUGHT BY THE INTERFACE ╞══\n%s\n%s\n",
                 error.toLocal8Bit().constData(), stack.isEmpty() ? "" : stack.toLocal8Bit().constData());
    std::fflush(stderr);
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly))
        return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // One clock reading feeds both parts: a count ending in 123456 gives 123 milliseconds and 456
    // microseconds.
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    file.write(record(when, static_cast<int>(micros % 1000), error, stack));
}

} // namespace crash_log
