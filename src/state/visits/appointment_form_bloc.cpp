#include "state/visits/appointment_form_bloc.h"

#include "base/visits/file_size.h"

#include "services/common/ui_hooks.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

AppointmentFormBloc::AppointmentFormBloc(ApiServices &api, const LocalDatas &local, QObject *parent)
    : Bloc(UpdateState{}, parent), mApi(api), mLocal(local) {}

AppointmentFormBloc::AppointmentFormBloc(ApiServices &api, const LocalDatas &local, bool completed,
                                         std::optional<PausedData> paused, QObject *parent)
    : Bloc(UpdateState{}, parent), audioCompleted(completed), pausedData(std::move(paused)), mApi(api),
      mLocal(local) {}

const AppointmentFormBloc::UpdateState &AppointmentFormBloc::stateOf(const AppointmentFormBloc *holder) {
    static const UpdateState initial;
    return holder ? holder->current() : initial;
}

QString AppointmentFormBloc::getFileSizeString(qint64 bytes) {
    return ::getFileSizeString(bytes);
}

std::optional<AppointmentFormBloc::UpdateState>
AppointmentFormBloc::next(UpdateState form, const AppointmentFormBlocTypes::AppointmentFormEvent &event) {
    if (const auto *gender = std::get_if<ChangeGender>(&event)) {
        // The picked row stays in force: a later own-template choice puts its gender back.
        form.gender = gender->gender;
    } else if (const auto *type = std::get_if<ChangePatientType>(&event)) {
        form.patientType = type->patientType;
        form.picked.reset();
    } else if (const auto *date = std::get_if<ChangeAppointmentDate>(&event)) {
        form.date = date->date;
        form.picked.reset();
    } else if (const auto *time = std::get_if<ChangeAppointmentTime>(&event)) {
        form.time = time->time;
        form.picked.reset();
    } else if (const auto *chosen = std::get_if<ChangeTemplate>(&event)) {
        form.generalTemplate = chosen->generalTemplate;
        form.customTemplate = chosen->customTemplate;
        form.picked.reset();
    } else if (const auto *custom = std::get_if<ChooseCustomTemplate>(&event)) {
        form.customTemplate = custom->name;
        form.generalTemplate.reset();
        if (form.picked) {
            form.gender = form.picked->gender;
            form.patientType = establishedPatient;
            ++form.fills;
        }
    } else if (const auto *picked = std::get_if<UpdateValues>(&event)) {
        form.gender = picked->gender;
        form.patientType = establishedPatient;
        form.picked = *picked;
        ++form.fills;
    } else {
        return std::nullopt;
    }
    return form;
}

QCoro::Task<> AppointmentFormBloc::onEvent(AppointmentFormBlocTypes::AppointmentFormEvent event) {
    if (std::optional<UpdateState> changed = next(current(), event)) {
        emitState(std::move(*changed));
    } else if (auto *creation = std::get_if<CreateDirectAppointment>(&event)) {
        // Runs on its own: the form may go (and this holder with it) while the request is out.
        co_await create(&mApi, &mLocal, std::move(creation->appointment), creation->context);
    } else if (auto *file = std::get_if<StartUploadEvent>(&event)) {
        co_await upload(std::move(*file));
    }
    co_return;
}

QCoro::Task<> AppointmentFormBloc::create(ApiServices *api, const LocalDatas *local,
                                          DirectAppointment appointment, QPointer<QObject> context) {
    const QString patientName = appointment.PatientName;
    const ApiResult<> outcome = co_await api->createDirectAppointment(std::move(appointment));
    outcome_messages::show(*local, outcome);
    if (!context)
        co_return;
    // The loader is the top route.
    ui_hooks::pop(context);
    if (!outcome.accepted()) {
        // The form stays as filled in, so that the provider can try again.
        ui_hooks::show(context, outcome.refusal.value_or(fallbackMessage));
        co_return;
    }
    QObject *home = ui_hooks::replaceAll(context, QStringLiteral("/home"));
    ui_hooks::show(home, patientName + createdSuffix, ui_hooks::Banner::Top);
}

QCoro::Task<> AppointmentFormBloc::upload(StartUploadEvent upload) {
    VisitSave visit;
    visit.patient = upload.patient;
    visit.path = upload.path;
    visit.audioCompleted = audioCompleted;
    visit.duration = upload.duration;
    visit.isUpload = upload.isUpload;
    visit.isDictate = upload.isDictate;
    visit.pausedData = pausedData;
    // This form sends the file where it lies, and a continued visit goes as a paused recording
    // of a visit the server does not treat as existing.
    visit.keepCopy = false;
    visit.continuedIsExisting = false;
    visit.showCreation = [local = &mLocal](const ApiReport &creation) {
        outcome_messages::show(*local, creation);
    };
    const std::weak_ptr<void> alive = aliveToken();
    VisitSaveOutcome outcome;
    try {
        outcome = co_await VisitSaveServices::instance().saveVisit(std::move(visit));
    } catch (const std::exception &) {
        outcome.kind = VisitSaveOutcome::Kind::NotSaved;
        outcome.message = VisitSaveServices::unsavedMessage;
    }
    if (alive.expired())
        co_return;
    Q_EMIT saveSettled(outcome);
}
