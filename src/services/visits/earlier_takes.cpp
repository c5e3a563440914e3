#include "services/visits/upload_internals.h"

#include "base/common/dev_debug_extension.h"
#include "base/common/value_extensions.h"
#include "services/common/storage_services.h"
#include "services/visits/recorder.h"
#include "services/visits/visit_save_services.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace independent_threads {

using namespace internal;

namespace {

// The takes that were there when this run started: only those are of earlier runs.
QStringList gEarlierTakes;

// The takes of `candidates` that are still there and that no entry names; none when the queue
// cannot be read, since then every take would look unnamed.
QStringList unnamedTakes(const QStringList &candidates) {
    const std::optional<QSet<QString>> named = queuedRecordingPaths();
    if (!named)
        return {};
    QStringList out;
    for (const QString &take : candidates)
        if (!named->contains(take) && StorageServices::isTake(take) && QFileInfo(take).isFile())
            out << take;
    return out;
}

bool isEarlierTake(const QString &path) {
    return !path.isEmpty() && earlierTakes().contains(QFileInfo(path).absoluteFilePath());
}

} // namespace

QStringList sweepLeftovers() {
    StorageServices::clearDownloadedAudio();
    gEarlierTakes = unnamedTakes(StorageServices::takes());
    if (!gEarlierTakes.isEmpty())
        DevDebugExtension::toLog(QString::number(gEarlierTakes.size()),
                                 QStringLiteral("unsaved recording takes of earlier runs found =>"));
    return gEarlierTakes;
}

QStringList earlierTakes() {
    return unnamedTakes(gEarlierTakes);
}

TakeFacts takeFacts(const QString &path) {
    const QFileInfo file(path);
    TakeFacts facts;
    // "audio-<ms since the epoch>.wav"
    bool read = false;
    const qint64 ms = file.completeBaseName().mid(QStringLiteral("audio-").size()).toLongLong(&read);
    facts.started = read && ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms) : file.lastModified();
    const qint64 bytesPerSecond = recorder::targetFormat().bytesForDuration(1000000);
    const qint64 samples = std::max<qint64>(0, file.size() - recorder::WavWriter::headerBytes);
    facts.length = std::chrono::seconds(bytesPerSecond > 0 ? samples / bytesPerSecond : 0);
    return facts;
}

QString earlierTakeQuestion(const TakeFacts &facts) {
    return QStringLiteral("An unsaved recording of %1 %2, %3 long, was found on this computer. Keep it for "
                          "upload? It then waits in Pending Uploads, where you can send it with the "
                          "patient's details or delete it.")
        .arg(DateTypes::toDisplayDate(facts.started), DateTypes::toNormalTime(facts.started),
             DurConvertor::toRec(facts.length));
}

std::optional<QString> keepEarlierTake(const QString &path) {
    if (!isEarlierTake(path))
        return std::nullopt;
    const QString take = QFileInfo(path).absoluteFilePath();
    QString target;
    try {
        target = VisitSaveServices::copyTarget(take, visit_records::stamp(takeFacts(take).started));
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Recovered recording "));
        return std::nullopt;
    }
    // The takes folder lies inside the application-support folder: a rename, whole or not at all.
    if (!QFile::rename(take, target)) {
        DevDebugExtension::toLog(QStringLiteral("An earlier take could not be moved for upload."));
        return std::nullopt;
    }
    StorageServices::makePrivate(target);
    DevDebugExtension::toLog(target, QStringLiteral("Recovered recording "));
    return target;
}

bool deleteEarlierTake(const QString &path) {
    return isEarlierTake(path) && StorageServices::dropTake(QFileInfo(path).absoluteFilePath());
}

} // namespace independent_threads
