#pragma once

#include "services/visits/recorder_services.h"
#include "state/common/bloc.h"

#include <QString>

struct PCRecordBlocTypes {
    // Start, or resume when a recording exists.
    struct StartRecording {};
    struct ResumeRecording {};
    struct PauseRecording {};
    struct StopRecording {
        // True when the provider chose "Completed".
        bool audioCompleted = false;
    };

    struct Initial {};
    struct Recording {};
    struct Paused {};
    // The recorder is stopping.
    struct Processing {};
    struct Stopped {
        QString path;
        bool audioCompleted = false;
    };

    using PCRecordEvent = std::variant<StartRecording, ResumeRecording, PauseRecording, StopRecording>;
    using PCRecordState = std::variant<Initial, Recording, Paused, Processing, Stopped>;
};

// The recording of one visit. Owns its recorder; the start-visit panel makes a new one for every
// visit and closes it when the visit closes.
class PCRecordBloc : public Bloc<PCRecordBlocTypes::PCRecordEvent, PCRecordBlocTypes::PCRecordState> {
    Q_OBJECT
public:
    using StartRecording = PCRecordBlocTypes::StartRecording;
    using ResumeRecording = PCRecordBlocTypes::ResumeRecording;
    using PauseRecording = PCRecordBlocTypes::PauseRecording;
    using StopRecording = PCRecordBlocTypes::StopRecording;
    using Initial = PCRecordBlocTypes::Initial;
    using Recording = PCRecordBlocTypes::Recording;
    using Paused = PCRecordBlocTypes::Paused;
    using Processing = PCRecordBlocTypes::Processing;
    using Stopped = PCRecordBlocTypes::Stopped;
    using PCRecordEvent = PCRecordBlocTypes::PCRecordEvent;
    using PCRecordState = PCRecordBlocTypes::PCRecordState;

    // With the default capture source.
    explicit PCRecordBloc(QObject *parent = nullptr);
    explicit PCRecordBloc(recorder::SourceFactory factory, QObject *parent = nullptr);
    ~PCRecordBloc() override;

    // Owned by this holder.
    RecorderServices *const recorder;

    // Releases the recorder (a recording that was not stopped is not handed on; its file stays
    // complete in the takes folder). Events after this are ignored.
    void close();
    bool isClosed() const { return mClosed; }

Q_SIGNALS:
    // A start or resume failed (no usable input device, or the file could not be created).
    void recordingFailed();
    // The device failed while recording; the recording is now Paused.
    void recordingInterrupted();
    // The file took no more of the recording (the disk is full); what was written is kept. A
    // running recording is now Paused.
    void recordingWriteFailed();

protected:
    [[nodiscard]] QCoro::Task<> onEvent(PCRecordEvent event) override;

private:
    bool mClosed = false;
};
