#include "services/visits/recorder_services.h"

#include "services/common/storage_services.h"

#include <QDateTime>
#include <QFileInfo>

RecorderServices::RecorderServices(QObject *parent) : RecorderServices(recorder::SourceFactory(), parent) {}

RecorderServices::RecorderServices(recorder::SourceFactory factory, QObject *parent)
    : QObject(parent), controller(new recorder::RecorderController(std::move(factory), this)) {}

RecorderServices::~RecorderServices() = default;

QCoro::Task<bool> RecorderServices::startRecording() {
    if (controller->hasRecording())
        co_return controller->isRecording() || controller->resume();
    co_return controller->record(newRecordingPath());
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

QString RecorderServices::newRecordingPath() {
    const QString folder = StorageServices::getTakesPath();
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    // Two recordings started within the same millisecond must not share a file.
    for (;;) {
        const QString path = StorageServices::pathIn(folder, QStringLiteral("audio-%1.wav").arg(stamp));
        if (!QFileInfo::exists(path))
            return path;
        ++stamp;
    }
}
