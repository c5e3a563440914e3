#pragma once

#include "base/common/shown_back.h"
#include "base/visits/add_patient.h"
#include "base/visits/direct_appointment.h"
#include "base/visits/record_types.h"
#include "services/visits/visit_save_services.h"
#include "state/common/bloc.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTime>

#include <optional>

class ApiServices;
class LocalDatas;

struct AppointmentFormBlocTypes {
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
    // The appointment form's Save: creates the visit; the form's loader is up. The context is the
    // form, which shows the outcome.
    struct CreateDirectAppointment {
        DirectAppointment appointment;
        QPointer<QObject> context;
    };
    // The add-patient form's Save: sends or queues the file.
    struct StartUploadEvent {
        AddPatient patient;
        bool isDictate = false;
        QString path;
        QString duration;
        // A picked file rather than a recording.
        bool isUpload = false;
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
    using AppointmentFormEvent = std::variant<ChangeGender, ChangePatientType, ChangeAppointmentDate,
                                              ChangeAppointmentTime, ChangeTemplate, ChooseCustomTemplate,
                                              UpdateValues, CreateDirectAppointment, StartUploadEvent>;
    using AppointmentFormState = std::variant<UpdateState>;
};

// The state holder of the two appointment forms, the appointment panel (AppointmentCreationScreen)
// and the add-patient screen (AddPatientForm), and the one place their choices live: every event
// but the two saves changes the form and emits it whole. The panel's Save creates a direct visit;
// the add-patient Save sends its file through the visit-save service, with the paused visit's ids
// and the completed flag the route gave.
class AppointmentFormBloc : public Bloc<AppointmentFormBlocTypes::AppointmentFormEvent,
                                        AppointmentFormBlocTypes::AppointmentFormState> {
    Q_OBJECT
public:
    using ChangeGender = AppointmentFormBlocTypes::ChangeGender;
    using ChangePatientType = AppointmentFormBlocTypes::ChangePatientType;
    using ChangeAppointmentDate = AppointmentFormBlocTypes::ChangeAppointmentDate;
    using ChangeAppointmentTime = AppointmentFormBlocTypes::ChangeAppointmentTime;
    using ChangeTemplate = AppointmentFormBlocTypes::ChangeTemplate;
    using ChooseCustomTemplate = AppointmentFormBlocTypes::ChooseCustomTemplate;
    using UpdateValues = AppointmentFormBlocTypes::UpdateValues;
    using CreateDirectAppointment = AppointmentFormBlocTypes::CreateDirectAppointment;
    using StartUploadEvent = AppointmentFormBlocTypes::StartUploadEvent;
    using UpdateState = AppointmentFormBlocTypes::UpdateState;

    // Shown when a visit was not created and the server said nothing about it.
    static inline const QString fallbackMessage = QStringLiteral("Something went wrong !");
    // Follows the patient name in the banner of a created visit, once the visit list shows it.
    static inline const QString createdSuffix = QStringLiteral(" appointment created !");
    // The service took it and its day's list does not show it yet.
    static inline const QString notShownText = QStringLiteral(
        "Sent. The visit list does not show the appointment yet; the form is kept, and Save looks again.");
    // The patient type of a picked search row.
    static inline const QString establishedPatient = QStringLiteral("Established Patient");

    // The appointment panel's holder; it creates the appointments through `api` and shows what the
    // server said of them on the screen `local` names for messages.
    AppointmentFormBloc(ApiServices &api, const LocalDatas &local, QObject *parent = nullptr);
    // The add-patient form's holder, with what its route gave.
    AppointmentFormBloc(ApiServices &api, const LocalDatas &local, bool audioCompleted,
                        std::optional<PausedData> pausedData, QObject *parent = nullptr);

    const bool audioCompleted = true;
    const std::optional<PausedData> pausedData;

    const UpdateState &current() const { return std::get<UpdateState>(state()); }
    // The holder's state; a new holder's while a form has none yet.
    static const UpdateState &stateOf(const AppointmentFormBloc *holder);

    // The size text sent as "fileSize" with every upload of a recording.
    static QString getFileSizeString(qint64 bytes);
    // The service took this appointment and its list does not show it yet: Save looks again.
    bool holdsSent(const DirectAppointment &appointment) const;

Q_SIGNALS:
    // Once per StartUploadEvent, when the service has settled it (the holder still alive).
    void saveSettled(const VisitSaveOutcome &outcome);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(AppointmentFormBlocTypes::AppointmentFormEvent event) override;

private:
    // The form after one event; none for the saves, which change nothing.
    static std::optional<UpdateState> next(UpdateState form,
                                           const AppointmentFormBlocTypes::AppointmentFormEvent &event);
    // Runs on after the holder went (it takes what it uses first, and touches the holder only
    // while it is alive).
    [[nodiscard]] QCoro::Task<> create(ApiServices *api, const LocalDatas *local,
                                       DirectAppointment appointment, QPointer<QObject> context);
    [[nodiscard]] QCoro::Task<> upload(StartUploadEvent upload);

    ApiServices &mApi;
    const LocalDatas &mLocal;
    // The appointment the service took, while its list does not show it.
    struct Sent {
        DirectAppointment appointment;
        shown_back::Awaited record;
    };
    std::optional<Sent> mSent;
};

// The names each form's screens know their holder by.
using CreateAppointmentBloc = AppointmentFormBloc;
using AddAppointmentBloc = AppointmentFormBloc;
