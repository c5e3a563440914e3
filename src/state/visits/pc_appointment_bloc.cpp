/*
 * Takes a finished recording, holds it as the shown state, and turns either kind of save event
 * into a request for the visit-save service. Both kinds end in settle(), which awaits the service,
 * puts the recording back if nothing was saved, and then announces the outcome through
 * saveSettled. The recording to go back to is copied from the save event itself, not from the
 * current state.
 */
#include "state/visits/pc_appointment_bloc.h"

#include "services/common/local_datas.h"
#include "services/common/storage_services.h"
#include "state/common/outcome_messages.h"

PcAppointmentBloc::PcAppointmentBloc(const LocalDatas &local, QObject *parent)
    : Bloc(PcAppointmentInitial{}, parent), mLocal(local) {}

std::optional<PcAppointmentBloc::PcShowAppointment> PcAppointmentBloc::shownRecording() const {
    if (const auto *shown = std::get_if<PcShowAppointment>(&state()))
        return *shown;
    return std::nullopt;
}

// While a save runs the state is PcAppointmentLoading, so this returns none then, just as it does
// for a path that StorageServices::isTake() rejects.
std::optional<QString> PcAppointmentBloc::heldTake() const {
    if (const std::optional<PcShowAppointment> shown = shownRecording();
        shown && StorageServices::isTake(shown->path))
        return shown->path;
    return std::nullopt;
}

QCoro::Task<> PcAppointmentBloc::onEvent(PcAppointmentBlocTypes::PcAppointmentEvent event) {
    if (const auto *show = std::get_if<ShowAppointment>(&event)) {
        emitState(PcShowAppointment{show->path, show->duration, show->audioCompleted});
        co_return;
    }
    // What the panel showed before the save, to go back to when nothing was saved.
    PcShowAppointment before;
    if (const auto *save = std::get_if<SaveAppointment>(&event))
        before = PcShowAppointment{save->path, save->duration, save->audioCompleted};
    else if (const auto *direct = std::get_if<DirectVisitUpload>(&event))
        before = PcShowAppointment{direct->path, direct->duration, direct->audioCompleted};
    emitState(PcAppointmentLoading{});

    if (const auto *save = std::get_if<SaveAppointment>(&event)) {
        VisitSave visit;
        visit.patient = save->patient;
        visit.path = save->path;
        visit.audioCompleted = save->audioCompleted;
        visit.duration = save->duration;
        visit.isUpload = save->isUpload;
        visit.isDictate = save->isDictate;
        visit.pausedData = save->pausedData;
        visit.keepCopy = true;
        visit.continuedIsExisting = true;
        visit.copyProgress = save->copyProgress;
        // Captures the LocalDatas pointer rather than `this`, so the callback does not depend on
        // this holder still existing; the LocalDatas object has to outlive the save.
        visit.showCreation = [local = &mLocal](const ApiReport &creation) {
            outcome_messages::show(*local, creation);
        };
        co_await settle(VisitSaveServices::instance().saveVisit(std::move(visit)), std::move(before));
        co_return;
    }
    const auto &direct = std::get<DirectVisitUpload>(event);
    DirectVisitSave visit;
    visit.path = direct.path;
    visit.audioCompleted = direct.audioCompleted;
    visit.duration = direct.duration;
    visit.details = direct.details;
    visit.isDictate = direct.isDictate;
    visit.isUpload = direct.isUpload;
    visit.copyProgress = direct.copyProgress;
    co_await settle(VisitSaveServices::instance().saveDirectVisit(std::move(visit)), std::move(before));
}

// An exception from the service becomes a NotSaved outcome, so it takes the same way back as a
// save the service turned down.
QCoro::Task<> PcAppointmentBloc::settle(QCoro::Task<VisitSaveOutcome> save, PcShowAppointment before) {
    // Taken before the wait, because the holder may be destroyed during it; once the token has
    // expired no member may be touched and no signal sent.
    const std::weak_ptr<void> alive = aliveToken();
    VisitSaveOutcome outcome;
    try {
        outcome = co_await std::move(save);
    } catch (const std::exception &) {
        outcome.kind = VisitSaveOutcome::Kind::NotSaved;
        outcome.message = VisitSaveServices::unsavedMessage;
    }
    if (alive.expired())
        co_return;
    // The state goes back before the signal is sent. After a successful save it stays
    // PcAppointmentLoading until another event arrives.
    if (!outcome.saved())
        emitState(std::move(before));
    Q_EMIT saveSettled(outcome);
}
