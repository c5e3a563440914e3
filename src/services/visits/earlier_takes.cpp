#include "services/visits/upload_internals.h"

#include "base/common/dev_debug_extension.h"
#include "base/common/value_extensions.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/storage_services.h"
#include "services/visits/recorder.h"
#include "services/visits/recording_owners.h"
#include "services/visits/visit_save_services.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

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

QString toldListPath() {
    return StorageServices::pathIn(StorageServices::getAppSupportPath(), QStringLiteral("recordings-told"));
}

QStringList readTold() {
    QFile file(toldListPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A key still stands while its recording is there: a path that exists, or a taken upload still
// waiting as not confirmed.
bool standing(const QString &key, const QSet<QString> &unconfirmed) {
    if (key.startsWith(QLatin1Char('/')))
        return QFileInfo::exists(key);
    return unconfirmed.contains(key);
}

} // namespace

QString unconfirmedKey(const UploadAudioModel &taken) {
    return QStringLiteral("unconfirmed %1 %2")
        .arg(taken.entryId.isEmpty() ? orEmpty(taken.recordedPath) : taken.entryId)
        .arg(orEmpty(taken.takenAt));
}

QStringList untold(const QStringList &keys) {
    const QStringList told = readTold();
    QStringList out;
    for (const QString &key : keys)
        if (!told.contains(key))
            out << key;
    return out;
}

void noteTold(const QStringList &keys) {
    if (keys.isEmpty())
        return;
    QSet<QString> unconfirmed;
    try {
        for (const UploadAudioModel &taken : hive().getTakenUploads())
            unconfirmed.insert(unconfirmedKey(taken));
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Pending Uploads "));
    }
    QStringList kept;
    for (const QString &key : readTold() + keys)
        if (!kept.contains(key) && standing(key, unconfirmed))
            kept << key;
    QSaveFile file(toldListPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(kept.join(QLatin1Char('\n')).toUtf8()) < 0 ||
        !file.commit()) {
        // Not kept: the provider hears of them once more at the next start.
        DevDebugExtension::toLog(file.errorString(), QStringLiteral("Pending Uploads "));
        return;
    }
    StorageServices::makePrivate(toldListPath());
}

QStringList sweepLeftovers() {
    StorageServices::clearDownloadedAudio();
    gEarlierTakes = unnamedTakes(StorageServices::takes());
    if (!gEarlierTakes.isEmpty())
        DevDebugExtension::toLog(QString::number(gEarlierTakes.size()),
                                 QStringLiteral("unsaved recording takes of earlier runs found =>"));
    return gEarlierTakes;
}

QStringList earlierTakes() {
    // Another provider's takes are never offered here.
    QStringList out = unnamedTakes(gEarlierTakes);
    const std::optional<QString> provider = session().providerId();
    out.removeIf([&provider](const QString &take) { return !recording_owners::belongsTo(take, provider); });
    return out;
}

TakeFacts takeFacts(const QString &path) {
    const QFileInfo file(path);
    TakeFacts facts;
    facts.started = recording_owners::startedAt(path);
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
        // A take of before recordings were marked becomes the provider's who keeps it.
        QString mark = recording_owners::markIn(take);
        if (mark.isEmpty())
            mark = recording_owners::markOf(session().providerId());
        target = VisitSaveServices::copyTarget(take, visit_records::stamp(takeFacts(take).started), mark);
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
    // Kept on the provider's word: nothing to tell them of it at the next start.
    noteTold({target});
    return target;
}

bool deleteEarlierTake(const QString &path) {
    return isEarlierTake(path) && StorageServices::dropTake(QFileInfo(path).absoluteFilePath());
}

} // namespace independent_threads
