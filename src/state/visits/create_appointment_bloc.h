#pragma once

#include "base/notes/template_model.h"
#include "base/visits/direct_appointment.h"
#include "state/common/bloc.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTime>

#include <optional>

struct CreateAppointmentBlocTypes {
    struct ChangePatientType {
        QString patientType;
    };
    // The form keeps the date and the time itself; these only rebuild it.
    struct ChangeAppointmentDate {
        QDateTime date;
    };
    struct ChangeAppointmentTime {
        QTime time;
    };
    // A general template tile was chosen, or none.
    struct ChangeTemplate {
        std::optional<TemplateModel> chosenTemplate;
    };
    // A row of the patient search was picked. The MRN travels along but is not used.
    struct UpdateValues {
        int gender = 0;
        std::optional<QString> mrn;
        std::optional<QString> name;
        std::optional<QString> age;
    };
    // Creates the visit; the form's loader is up. The context is the form, which shows the outcome.
    struct CreateDirectAppointment {
        DirectAppointment appointment;
        QPointer<QObject> context;
    };
    // A change to the form: each field present replaces the form's value, an absent one leaves it.
    struct UpdateState {
        std::optional<int> gender;
        std::optional<QString> patientType;
        std::optional<QString> name;
        std::optional<TemplateModel> chosenTemplate;
        std::optional<QString> age;
    };
    using CreateAppointmentEvent =
        std::variant<ChangePatientType, ChangeAppointmentDate, ChangeAppointmentTime, ChangeTemplate,
                     UpdateValues, CreateDirectAppointment>;
    using CreateAppointmentState = std::variant<UpdateState>;
};

// The state holder of the appointment form. Every event but the creation emits a new UpdateState,
// so every one of them rebuilds the form.
class CreateAppointmentBloc : public Bloc<CreateAppointmentBlocTypes::CreateAppointmentEvent,
                                          CreateAppointmentBlocTypes::CreateAppointmentState> {
    Q_OBJECT
public:
    using ChangePatientType = CreateAppointmentBlocTypes::ChangePatientType;
    using ChangeAppointmentDate = CreateAppointmentBlocTypes::ChangeAppointmentDate;
    using ChangeAppointmentTime = CreateAppointmentBlocTypes::ChangeAppointmentTime;
    using ChangeTemplate = CreateAppointmentBlocTypes::ChangeTemplate;
    using UpdateValues = CreateAppointmentBlocTypes::UpdateValues;
    using CreateDirectAppointment = CreateAppointmentBlocTypes::CreateDirectAppointment;
    using UpdateState = CreateAppointmentBlocTypes::UpdateState;

    // Shown when a visit was not created and the server said nothing about it.
    static inline const QString fallbackMessage = QStringLiteral("Something went wrong !");
    // Follows the patient name in the banner of a created visit.
    static inline const QString createdSuffix = QStringLiteral(" appointment created !");

    explicit CreateAppointmentBloc(QObject *parent = nullptr) : Bloc(UpdateState{}, parent) {}

    const UpdateState &current() const { return std::get<UpdateState>(state()); }

protected:
    [[nodiscard]] QCoro::Task<> onEvent(CreateAppointmentBlocTypes::CreateAppointmentEvent event) override;

private:
    [[nodiscard]] static QCoro::Task<> create(DirectAppointment appointment, QPointer<QObject> context);
};
