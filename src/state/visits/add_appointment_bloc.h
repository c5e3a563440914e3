#pragma once

#include "base/notes/template_model.h"
#include "base/visits/add_patient.h"
#include "base/visits/record_types.h"
#include "services/visits/visit_save_services.h"
#include "state/common/bloc.h"

#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

struct AddAppointmentBlocTypes {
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
    // A general template, or none.
    struct ChangeTemplate {
        std::optional<TemplateModel> chosenTemplate;
    };
    // The values of a row picked in the patient search; the MRN is not used.
    struct UpdateValues {
        int gender = 0;
        QString mrn;
        std::optional<QString> name;
        std::optional<QString> age;
    };
    // Sends or queues the file.
    struct StartUploadEvent {
        AddPatient patient;
        bool isDictate = false;
        QString path;
        QString duration;
        // A picked file rather than a recording.
        bool isUpload = false;
    };

    // A delta for the form: none = unchanged.
    struct UpdateState {
        std::optional<int> gender;
        std::optional<QString> patientType;
        std::optional<QString> name;
        std::optional<TemplateModel> chosenTemplate;
        std::optional<QString> age;
    };

    using AddAppointmentEvent =
        std::variant<ChangeGender, ChangePatientType, ChangeAppointmentDate, ChangeAppointmentTime,
                     ChangeTemplate, UpdateValues, StartUploadEvent>;
    using AddAppointmentState = std::variant<UpdateState>;
};

// The state holder of the add-patient form: the form's deltas, and the save of its file through
// the visit-save service. The paused visit's ids and the completed flag come from the route.
class AddAppointmentBloc : public Bloc<AddAppointmentBlocTypes::AddAppointmentEvent,
                                       AddAppointmentBlocTypes::AddAppointmentState> {
    Q_OBJECT
public:
    using ChangeGender = AddAppointmentBlocTypes::ChangeGender;
    using ChangePatientType = AddAppointmentBlocTypes::ChangePatientType;
    using ChangeAppointmentDate = AddAppointmentBlocTypes::ChangeAppointmentDate;
    using ChangeAppointmentTime = AddAppointmentBlocTypes::ChangeAppointmentTime;
    using ChangeTemplate = AddAppointmentBlocTypes::ChangeTemplate;
    using UpdateValues = AddAppointmentBlocTypes::UpdateValues;
    using StartUploadEvent = AddAppointmentBlocTypes::StartUploadEvent;
    using UpdateState = AddAppointmentBlocTypes::UpdateState;

    AddAppointmentBloc(bool audioCompleted, std::optional<PausedData> pausedData, QObject *parent = nullptr);

    const bool audioCompleted;
    const std::optional<PausedData> pausedData;

    const UpdateState &current() const { return std::get<UpdateState>(state()); }

    // The size text sent as "fileSize" with every upload of a recording.
    static QString getFileSizeString(qint64 bytes);

Q_SIGNALS:
    // Once per StartUploadEvent, when the service has settled it (the holder still alive).
    void saveSettled(const VisitSaveOutcome &outcome);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(AddAppointmentBlocTypes::AddAppointmentEvent event) override;
};
