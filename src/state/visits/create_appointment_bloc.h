#pragma once

#include "base/visits/direct_appointment.h"
#include "state/common/bloc.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTime>

#include <optional>

struct CreateAppointmentBlocTypes {
    struct ChangeGender {
        int gender = 0;
    };
    struct ChangePatientType {
        QString patientType;
    };
    struct ChangeAppointmentDate {
        QDateTime date;
    };
    struct ChangeAppointmentTime {
        QTime time;
    };
    // The template choice: a general template by its position in the form's list, or none, and
    // one of the provider's own by name, or none.
    struct ChangeTemplate {
        std::optional<int> generalTemplate;
        std::optional<QString> customTemplate;
    };
    // The appointment form's own-template dropdown: the name, no general template, and the last
    // picked search row written again over the edits made since (as every redraw of that form
    // always did).
    struct ChooseCustomTemplate {
        QString name;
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
    // The form as the provider has filled it in so far; the text fields hold what is typed.
    struct UpdateState {
        QString patientType = QStringLiteral("New Patient");
        // 0 Male, 1 Female, any other value Unspecified.
        int gender = 0;
        // The selected general template by position (the third at first); one outside the
        // form's list counts as none.
        std::optional<int> generalTemplate = 2;
        std::optional<QString> customTemplate;
        // None while not chosen: the form shows the moment it opened.
        std::optional<QDateTime> date;
        std::optional<QTime> time;
        // The last picked search row while it is in force: until another patient type, template,
        // date or time is chosen.
        std::optional<UpdateValues> picked;
        // Counts the states that write the picked name and age into the text fields.
        quint64 fills = 0;
    };
    using CreateAppointmentEvent =
        std::variant<ChangeGender, ChangePatientType, ChangeAppointmentDate, ChangeAppointmentTime,
                     ChangeTemplate, ChooseCustomTemplate, UpdateValues, CreateDirectAppointment>;
    using CreateAppointmentState = std::variant<UpdateState>;
};

// The state holder of the appointment form and the one place its choices live: every event but
// the creation changes the form and emits it whole.
class CreateAppointmentBloc : public Bloc<CreateAppointmentBlocTypes::CreateAppointmentEvent,
                                          CreateAppointmentBlocTypes::CreateAppointmentState> {
    Q_OBJECT
public:
    using ChangeGender = CreateAppointmentBlocTypes::ChangeGender;
    using ChangePatientType = CreateAppointmentBlocTypes::ChangePatientType;
    using ChangeAppointmentDate = CreateAppointmentBlocTypes::ChangeAppointmentDate;
    using ChangeAppointmentTime = CreateAppointmentBlocTypes::ChangeAppointmentTime;
    using ChangeTemplate = CreateAppointmentBlocTypes::ChangeTemplate;
    using ChooseCustomTemplate = CreateAppointmentBlocTypes::ChooseCustomTemplate;
    using UpdateValues = CreateAppointmentBlocTypes::UpdateValues;
    using CreateDirectAppointment = CreateAppointmentBlocTypes::CreateDirectAppointment;
    using UpdateState = CreateAppointmentBlocTypes::UpdateState;

    // Shown when a visit was not created and the server said nothing about it.
    static inline const QString fallbackMessage = QStringLiteral("Something went wrong !");
    // Follows the patient name in the banner of a created visit.
    static inline const QString createdSuffix = QStringLiteral(" appointment created !");
    // The patient type of a picked search row.
    static inline const QString establishedPatient = QStringLiteral("Established Patient");

    explicit CreateAppointmentBloc(QObject *parent = nullptr) : Bloc(UpdateState{}, parent) {}

    const UpdateState &current() const { return std::get<UpdateState>(state()); }

protected:
    [[nodiscard]] QCoro::Task<> onEvent(CreateAppointmentBlocTypes::CreateAppointmentEvent event) override;

private:
    // The form after one event; none for the creation, which changes nothing.
    static std::optional<UpdateState> next(UpdateState form,
                                           const CreateAppointmentBlocTypes::CreateAppointmentEvent &event);
    [[nodiscard]] static QCoro::Task<> create(DirectAppointment appointment, QPointer<QObject> context);
};
