/*
 * Writes a provider's mark into recording file names and reads it back, along with the start time.
 * One pattern serves every reader, so markOf() and marked() must keep producing what it matches,
 * or marked files would pass as unmarked.
 */
#include "services/visits/recording_owners.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>

namespace recording_owners {

namespace {

const QRegularExpression &markPattern() {
    // Anchored at the end, so only a final mark counts.
    static const QRegularExpression pattern(QStringLiteral("-(p[0-9a-f]{16})$"));
    return pattern;
}

} // namespace

QString markOf(const std::optional<QString> &providerId) {
    if (!providerId || providerId->isEmpty())
        return {};
    // The prefix is part of the hashed text: changing it would change every mark and cut existing
    // files off from their provider. Eight digest bytes give the 16 hex digits the pattern
    // expects.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayLiteral("klvr provider ") + providerId->toUtf8(), QCryptographicHash::Sha256);
    return QLatin1Char('p') + QString::fromLatin1(digest.left(8).toHex());
}

QString markIn(const QString &path) {
    const QRegularExpressionMatch match = markPattern().match(QFileInfo(path).completeBaseName());
    return match.hasMatch() ? match.captured(1) : QString();
}

bool belongsTo(const QString &path, const std::optional<QString> &providerId) {
    const QString mark = markIn(path);
    // With no provider markOf() is empty, so only unmarked files match.
    return mark.isEmpty() || mark == markOf(providerId);
}

QString marked(const QString &base, const QString &mark) {
    return mark.isEmpty() ? base : base + QLatin1Char('-') + mark;
}

QString shownName(const QString &path) {
    const QFileInfo file(path);
    QString base = file.completeBaseName();
    base.remove(markPattern());
    return file.suffix().isEmpty() ? base : base + QLatin1Char('.') + file.suffix();
}

QDateTime startedAt(const QString &path) {
    const QFileInfo file(path);
    QString base = file.completeBaseName();
    // The mark has to go first, as toLongLong() rejects a number with trailing text.
    base.remove(markPattern());
    if (base.startsWith(QLatin1String("audio-"))) {
        bool read = false;
        const qint64 ms = base.mid(6).toLongLong(&read);
        if (read && ms > 0)
            return QDateTime::fromMSecsSinceEpoch(ms);
    } else if (base.startsWith(QLatin1String("visit_"))) {
        // Taking 19 characters drops a copy number: visit_2024_03_05_14_07_09_2 reads as 14:07:09.
        const QDateTime stamp = QDateTime::fromString(base.mid(6, 19), QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
        if (stamp.isValid())
            return stamp;
    }
    return file.lastModified();
}

} // namespace recording_owners
