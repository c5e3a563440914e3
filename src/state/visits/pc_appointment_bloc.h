#pragma once

#include "base/visits/add_patient.h"
#include "base/visits/appointment_details.h"
#include "base/visits/record_types.h"
#include "services/visits/recorder.h"
#include "services/visits/visit_save_services.h"
#include "state/common/bloc.h"

#include <QString>

#include <functional>
#include <optional>

class LocalDatas;

struct PcAppointmentBlocTypes {
    // The recorder hands over the finished recording (once per visit).
    struct ShowAppointment {
        QString path;
        bool audioCompleted = false;
        QString duration;
    };
    // Save of the patient form.
    struct SaveAppointment {
        QString path;
        bool audioCompleted = false;
        AddPatient patient;
        bool isUpload = false;
        bool isDictate = false;
        QString duration;
        std::optional<PausedData> pausedData;
        // Hears how far the copy of the recording has come.
        std::function<void(qint64 copied, qint64 total)> copyProgress;
    };
    // Save of the known-patient panel.
    struct DirectVisitUpload {
        QString path;
        bool audioCompleted = false;
        AppointmentDetails details;
        bool isDictate = false;
        QString duration;
        // A picked file rather than a recording made here.
        bool isUpload = false;
        std::function<void(qint64 copied, qint64 total)> copyProgress;
    };

    // The recording is not finished yet.
    struct PcAppointmentInitial {};
    struct PcShowAppointment {
        QString path;
        QString duration;
        bool audioCompleted = false;
    };
    // Saving.
    struct PcAppointmentLoading {};

    using PcAppointmentEvent = std::variant<ShowAppointment, SaveAppointment, DirectVisitUpload>;
    using PcAppointmentState = std::variant<PcAppointmentInitial, PcShowAppointment, PcAppointmentLoading>;
};

// The patient side of one running visit: takes the finished recording and, on Save, hands it to
// the visit-save service. A save that comes to nothing (see VisitSaveOutcome) puts the holder back
// to PcShowAppointment, so that the panel keeps the form and Save can be pressed again.
class PcAppointmentBloc
    : public Bloc<PcAppointmentBlocTypes::PcAppointmentEvent, PcAppointmentBlocTypes::PcAppointmentState>,
      public recorder::TakeHolder {
    Q_OBJECT
public:
    using ShowAppointment = PcAppointmentBlocTypes::ShowAppointment;
    using SaveAppointment = PcAppointmentBlocTypes::SaveAppointment;
    using DirectVisitUpload = PcAppointmentBlocTypes::DirectVisitUpload;
    using PcAppointmentInitial = PcAppointmentBlocTypes::PcAppointmentInitial;
    using PcShowAppointment = PcAppointmentBlocTypes::PcShowAppointment;
    using PcAppointmentLoading = PcAppointmentBlocTypes::PcAppointmentLoading;

    // Shows what the server said of a created visit on the screen `local` names for messages.
    explicit PcAppointmentBloc(const LocalDatas &local, QObject *parent = nullptr);

    // The finished recording while one is held (PcShowAppointment), else none.
    std::optional<PcShowAppointment> shownRecording() const;
    // The recording made here that the form holds unsaved; a picked file is the provider's own.
    std::optional<QString> heldTake() const override;

Q_SIGNALS:
    // Once per save event, when the service has settled it (the holder still alive).
    void saveSettled(const VisitSaveOutcome &outcome);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(PcAppointmentBlocTypes::PcAppointmentEvent event) override;

private:
    [[nodiscard]] QCoro::Task<> settle(QCoro::Task<VisitSaveOutcome> save, PcShowAppointment before);

    const LocalDatas &mLocal;
};
