#pragma once

#include "services/visits/recorder.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// The recorder of one visit: a thin layer over the platform recorder that picks the file name.
// Recordings go to the client's takes folder as "audio-<start time in ms since the epoch>.wav".
class RecorderServices : public QObject {
    Q_OBJECT
public:
    // With the default capture source (the sound card unless a test installed another).
    explicit RecorderServices(QObject *parent = nullptr);
    explicit RecorderServices(recorder::SourceFactory factory, QObject *parent = nullptr);
    ~RecorderServices() override;

    // Owned by this object.
    recorder::RecorderController *const controller;

    // A new recording when none exists (new file, stopwatch from zero), otherwise a resume.
    // False when the recording could not start or continue.
    [[nodiscard]] QCoro::Task<bool> startRecording();
    [[nodiscard]] QCoro::Task<bool> pauseRecording();
    [[nodiscard]] QCoro::Task<bool> resumeRecording();
    // The finished file, or none when there was no recording.
    [[nodiscard]] QCoro::Task<std::optional<QString>> stopRecording();
    // Ends a recording that was not stopped; its file stays complete where it is.
    void release();

    // A free "audio-<ms>.wav" path in the takes folder for a recording starting now.
    static QString newRecordingPath();
};
