/*
 * Turns start, resume, pause and stop events into calls on the recorder, and picks the next state
 * from what the recorder reports once each call has finished. Interruptions and write failures
 * come from the recorder's controller as signals and can change the state outside any event.
 * Closing is final: afterwards both events and signals are ignored.
 */
#include "state/visits/pc_record_bloc.h"

#include "base/common/logging.h"

#include <type_traits>

PCRecordBloc::PCRecordBloc(QObject *parent) : PCRecordBloc(recorder::SourceFactory(), parent) {}

PCRecordBloc::PCRecordBloc(recorder::SourceFactory factory, QObject *parent)
    : Bloc(Initial{}, parent), recorder(new RecorderServices(std::move(factory), this)) {
    connect(recorder->controller, &recorder::RecorderController::interrupted, this, [this] {
        if (mClosed)
            return;
        emitState(Paused{});
        Q_EMIT recordingInterrupted();
    });
    connect(recorder->controller, &recorder::RecorderController::writeFailed, this, [this] {
        if (mClosed)
            return;
        // A stop that could not write its last samples still ends as a stop.
        if (recorder->controller->isPaused())
            emitState(Paused{});
        Q_EMIT recordingWriteFailed();
    });
}

// close() returns at once when it has already run, so a holder closed earlier can be destroyed
// without releasing the recorder twice.
PCRecordBloc::~PCRecordBloc() {
    close();
}

void PCRecordBloc::close() {
    if (mClosed)
        return;
    // Set before the release, so that an event handler still waiting on the recorder finds the
    // holder closed when it resumes and emits nothing.
    mClosed = true;
    recorder->controller->disconnect(this);
    recorder->release();
    qCDebug(klvrDev).noquote() << "Recoder Disposed Properly";
}

QCoro::Task<> PCRecordBloc::onEvent(PCRecordEvent event) {
    if (mClosed)
        co_return;
    // After each wait the token is tested before mClosed, since mClosed can only be read while the
    // holder exists.
    const std::weak_ptr<void> alive = aliveToken();
    if (std::holds_alternative<StartRecording>(event) || std::holds_alternative<ResumeRecording>(event)) {
        bool ok = false;
        if (std::holds_alternative<StartRecording>(event))
            ok = co_await recorder->startRecording();
        else
            ok = co_await recorder->resumeRecording();
        if (alive.expired() || mClosed)
            co_return;
        if (ok) {
            emitState(Recording{});
        } else {
            // Say what really is: a paused recording stays paused, none stays none.
            if (recorder->controller->hasRecording())
                emitState(Paused{});
            else
                emitState(Initial{});
            Q_EMIT recordingFailed();
        }
    } else if (std::holds_alternative<PauseRecording>(event)) {
        co_await recorder->pauseRecording();
        if (alive.expired() || mClosed)
            co_return;
        // A pause that finds no recording leaves the state as it was.
        if (recorder->controller->hasRecording())
            emitState(Paused{});
    } else if (const auto *stop = std::get_if<StopRecording>(&event)) {
        const bool completed = stop->audioCompleted;
        emitState(Processing{});
        const std::optional<QString> path = co_await recorder->stopRecording();
        if (alive.expired() || mClosed)
            co_return;
        // No path means that the stop produced no recording to hand on: the state returns to
        // Initial and recordingFailed is sent, as for a failed start.
        if (path) {
            emitState(Stopped{*path, completed});
        } else {
            emitState(Initial{});
            Q_EMIT recordingFailed();
        }
    }
}
