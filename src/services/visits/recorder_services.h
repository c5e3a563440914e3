#pragma once

#include "services/visits/recorder.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// The recorder of one visit: a thin layer over the platform recorder that picks the file name.
// Recordings go to the client's takes folder as "audio-<start time in ms since the epoch>.wav", with
// the mark of the provider who makes them (recording_owners).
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

    // The provider whose recordings this recorder makes (recording_owners marks them); none: not
    // known, the recording is nobody's in particular.
    void setProvider(std::optional<QString> providerId) { mProvider = std::move(providerId); }

    // A free "audio-<ms>[-<mark>].wav" path in the takes folder for a recording of the provider
    // starting now.
    static QString newRecordingPath(const std::optional<QString> &providerId = std::nullopt);

private:
    std::optional<QString> mProvider;
};
