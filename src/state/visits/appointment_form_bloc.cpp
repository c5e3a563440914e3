#include "state/visits/appointment_form_bloc.h"

#include "base/common/shown_back_kinds.h"
#include "base/visits/appointment_details.h"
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

namespace {
// The visit list of the appointment's day, as the judge reads it.
[[nodiscard]] QCoro::Task<ApiResult<QList<AppointmentDetails>>> dayList(ApiServices *api,
                                                                        QString normalDate) {
    const QDate day = QDate::fromString(normalDate, Qt::ISODate);
    if (!day.isValid())
        co_return ApiResult<QList<AppointmentDetails>>{};
    co_return co_await api->getAppointments(VisitFilter::All, QDateTime(day, QTime(12, 0)));
}
} // namespace

QCoro::Task<> AppointmentFormBloc::create(ApiServices *api, const LocalDatas *local,
                                          DirectAppointment appointment, QPointer<QObject> context) {
    const std::weak_ptr<void> alive = aliveToken();
    const QString patientName = appointment.PatientName;
    const QString day = appointment.ApptDate;
    const auto rowOf = [](const AppointmentDetails &row) { return shown_back::appointmentRow(row); };
    // What the service took goes no second time: the list is read again for it.
    std::optional<shown_back::Awaited> awaited;
    if (mSent && mSent->appointment == appointment)
        awaited = mSent->record;
    ApiResult<> outcome;
    outcome.kind = ApiOutcome::Accepted;
    if (!awaited) {
        // A visit of that patient listed before is not the new one.
        const ApiResult<QList<AppointmentDetails>> before = co_await dayList(api, day);
        awaited = shown_back::appointment(patientName, day, shown_back::keys(before.valueOr(), rowOf));
        outcome = co_await api->createDirectAppointment(appointment);
        outcome_messages::show(*local, outcome);
    }
    // Read whatever the answer: a service that made it before it failed lists it.
    const ApiResult<QList<AppointmentDetails>> listed = co_await dayList(api, day);
    const shown_back::Outcome shown = shown_back::judge(*awaited, listingOf(listed, rowOf));
    if (!alive.expired()) {
        if (shown == shown_back::Outcome::Shown || !outcome.accepted())
            mSent.reset();
        else
            mSent = Sent{appointment, *awaited};
    }
    if (!context)
        co_return;
    // The loader is the top route.
    ui_hooks::pop(context);
    if (shown == shown_back::Outcome::Shown) {
        QObject *home = ui_hooks::replaceAll(context, QStringLiteral("/home"));
        ui_hooks::show(home, patientName + createdSuffix, ui_hooks::Banner::Top);
        co_return;
    }
    if (!outcome.accepted()) {
        // The form stays as filled in, so that the provider can try again.
        ui_hooks::show(context, outcome.refusal.value_or(fallbackMessage));
        co_return;
    }
    // Taken: the form stays until the list shows the visit; a list that could not be read says
    // nothing new.
    if (shown == shown_back::Outcome::NotShown)
        ui_hooks::show(context, notShownText);
}

bool AppointmentFormBloc::holdsSent(const DirectAppointment &appointment) const {
    return mSent && mSent->appointment == appointment;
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
