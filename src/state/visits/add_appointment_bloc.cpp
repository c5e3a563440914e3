/*
 * Turns the add-patient form's events into small state deltas and hands its file to the visit-save
 * service. Each state carries just the fields one event changed, so the form has to apply them as
 * they come; the state is no full picture of the form. An upload emits no state and reports
 * through saveSettled.
 */
#include "state/visits/add_appointment_bloc.h"

#include "base/visits/file_size.h"

AddAppointmentBloc::AddAppointmentBloc(bool completed, std::optional<PausedData> paused, QObject *parent)
    : Bloc(UpdateState{}, parent), audioCompleted(completed), pausedData(std::move(paused)) {}

QString AddAppointmentBloc::getFileSizeString(qint64 bytes) {
    // The leading :: picks the free function; without it the member would call itself without end.
    return ::getFileSizeString(bytes);
}

QCoro::Task<> AddAppointmentBloc::onEvent(AddAppointmentBlocTypes::AddAppointmentEvent event) {
    if (const auto *gender = std::get_if<ChangeGender>(&event)) {
        UpdateState next;
        next.gender = gender->gender;
        emitState(next);
    } else if (const auto *type = std::get_if<ChangePatientType>(&event)) {
        UpdateState next;
        next.patientType = type->patientType;
        emitState(next);
    } else if (std::holds_alternative<ChangeAppointmentDate>(event) ||
               std::holds_alternative<ChangeAppointmentTime>(event)) {
        // The form keeps the date and the time itself.
        emitState(UpdateState{});
    } else if (const auto *chosen = std::get_if<ChangeTemplate>(&event)) {
        UpdateState next;
        next.chosenTemplate = chosen->chosenTemplate;
        emitState(next);
    } else if (const auto *values = std::get_if<UpdateValues>(&event)) {
        UpdateState next;
        next.gender = values->gender;
        // A picked row always sets this type, while a name or age the row lacks stays none and
        // leaves the form's own entry alone.
        next.patientType = QStringLiteral("Established Patient");
        next.name = values->name;
        next.age = values->age;
        emitState(next);
    } else if (const auto *upload = std::get_if<StartUploadEvent>(&event)) {
        VisitSave visit;
        visit.patient = upload->patient;
        visit.path = upload->path;
        visit.audioCompleted = audioCompleted;
        visit.duration = upload->duration;
        visit.isUpload = upload->isUpload;
        visit.isDictate = upload->isDictate;
        visit.pausedData = pausedData;
        // This form sends the file where it lies, and a continued visit goes as a paused recording
        // of a visit the server does not treat as existing.
        visit.keepCopy = false;
        visit.continuedIsExisting = false;
        const std::weak_ptr<void> alive = aliveToken();
        VisitSaveOutcome outcome;
        // A throw becomes a NotSaved outcome, so the form still gets its saveSettled instead of
        // waiting on.
        try {
            outcome = co_await VisitSaveServices::instance().saveVisit(std::move(visit));
        } catch (const std::exception &) {
            outcome.kind = VisitSaveOutcome::Kind::NotSaved;
            outcome.message = VisitSaveServices::unsavedMessage;
        }
        // The save may outlast the form; its outcome is then dropped, as the signal's sender is
        // gone.
        if (alive.expired())
            co_return;
        Q_EMIT saveSettled(outcome);
    }
}
