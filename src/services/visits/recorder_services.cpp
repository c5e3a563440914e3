/*
 * Passes a visit's recording requests on to one recorder controller and picks the file each new
 * recording goes into. The coroutines await nothing, so each controller call is over before its
 * task is handed back. The provider is read only when a new path is made, so setProvider() has to
 * come before startRecording() to mark that file.
 */
#include "services/visits/recorder_services.h"

#include "services/common/storage_services.h"
#include "services/visits/recording_owners.h"

#include <QDateTime>
#include <QFileInfo>

RecorderServices::RecorderServices(QObject *parent) : RecorderServices(recorder::SourceFactory(), parent) {}

RecorderServices::RecorderServices(recorder::SourceFactory factory, QObject *parent)
    : QObject(parent), controller(new recorder::RecorderController(std::move(factory), this)) {}

RecorderServices::~RecorderServices() = default;

QCoro::Task<bool> RecorderServices::startRecording() {
    // A running recording answers true without reaching resume(); a paused one continues in its
    // own file.
    if (controller->hasRecording())
        co_return controller->isRecording() || controller->resume();
    co_return controller->record(newRecordingPath(mProvider));
}

QCoro::Task<bool> RecorderServices::pauseRecording() {
    co_return controller->pause();
}

QCoro::Task<bool> RecorderServices::resumeRecording() {
    co_return controller->isRecording() || controller->resume();
}

QCoro::Task<std::optional<QString>> RecorderServices::stopRecording() {
    co_return controller->stop();
}

void RecorderServices::release() {
    controller->release();
}

QString RecorderServices::newRecordingPath(const std::optional<QString> &providerId) {
    const QString folder = StorageServices::getTakesPath();
    const QString mark = recording_owners::markOf(providerId);
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    // Two recordings started within the same millisecond must not share a file.
    for (;;) {
        const QString path = StorageServices::pathIn(
            folder,
            recording_owners::marked(QStringLiteral("audio-%1").arg(stamp), mark) + QStringLiteral(".wav"));
        // The whole name is compared, mark included: if audio-1000.wav exists, audio-1001.wav is
        // tried next.
        if (!QFileInfo::exists(path))
            return path;
        ++stamp;
    }
}
