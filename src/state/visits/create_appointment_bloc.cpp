#include "state/visits/create_appointment_bloc.h"

#include "services/common/service_locator.h"
#include "services/common/ui_hooks.h"
#include "services/server/api_services.h"

QCoro::Task<> CreateAppointmentBloc::onEvent(CreateAppointmentBlocTypes::CreateAppointmentEvent event) {
    if (auto *type = std::get_if<ChangePatientType>(&event)) {
        UpdateState next;
        next.patientType = std::move(type->patientType);
        emitState(std::move(next));
    } else if (auto *chosen = std::get_if<ChangeTemplate>(&event)) {
        UpdateState next;
        next.chosenTemplate = std::move(chosen->chosenTemplate);
        emitState(std::move(next));
    } else if (auto *picked = std::get_if<UpdateValues>(&event)) {
        UpdateState next;
        next.gender = picked->gender;
        next.patientType = QStringLiteral("Established Patient");
        next.name = std::move(picked->name);
        next.age = std::move(picked->age);
        emitState(std::move(next));
    } else if (auto *creation = std::get_if<CreateDirectAppointment>(&event)) {
        // Runs on its own: the form may go (and this holder with it) while the request is out.
        co_await create(std::move(creation->appointment), creation->context);
    } else {
        // The date and the time: the form holds them; only a rebuild is wanted.
        emitState(UpdateState{});
    }
    co_return;
}

QCoro::Task<> CreateAppointmentBloc::create(DirectAppointment appointment, QPointer<QObject> context) {
    const QString patientName = appointment.PatientName;
    ApiServices::DirectAppointmentOutcome outcome;
    try {
        outcome = co_await get_it_bindings::getIt().get<ApiServices>().createDirectAppointment(
            std::move(appointment));
    } catch (const std::exception &) {
        // A failure the request frame did not absorb: the visit was not created.
        outcome = ApiServices::DirectAppointmentOutcome{};
    }
    if (!context)
        co_return;
    // The loader is the top route.
    ui_hooks::pop(context);
    if (!outcome.created) {
        // The form stays as filled in, so that the provider can try again.
        const bool said = outcome.message && !outcome.message->trimmed().isEmpty();
        ui_hooks::show(context, said ? *outcome.message : fallbackMessage);
        co_return;
    }
    QObject *home = ui_hooks::replaceAll(context, QStringLiteral("/home"));
    ui_hooks::show(home, patientName + createdSuffix, ui_hooks::Banner::Top);
}
