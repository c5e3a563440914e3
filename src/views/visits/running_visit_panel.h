#pragma once

#include "state/visits/pc_appointment_bloc.h"
#include "state/visits/pc_record_bloc.h"
#include "state/visits/pc_start_visit_bloc.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class LocalDatas;
class PCRecordingScreen;
class PcPatientScreen;

// One running visit: the recorder (or the player of a picked file) beside the patient panel,
// with the two state holders of the visit. The recorder's hand-over reaches the patient panel's
// holder as ShowAppointment; once that holder shows the appointment, the recorder shows the
// player at half width and the patient panel takes the other half. Deleting the panel releases
// the recorder.
class RunningVisitPanel : public QWidget {
    Q_OBJECT
public:
    // width: the start-visit panel's width. path: the picked file (none for a recording).
    // isDictate: true for a dictation, false for a conversation, none for a picked file. The
    // patient panel reads the session's lists from `local`.
    RunningVisitPanel(LocalDatas &local, double width, std::optional<AppointmentDetails> details,
                      std::optional<bool> isDictate, std::optional<QString> path,
                      std::optional<PausedData> pausedData, QWidget *parent = nullptr);
    ~RunningVisitPanel() override;

    const double panelWidth;

    PCRecordBloc *recordBloc() const { return mRecordBloc; }
    PcAppointmentBloc *appointmentBloc() const { return mAppointmentBloc; }
    PCRecordingScreen *recorder() const { return mRecorder; }
    PcPatientScreen *patientPanel() const { return mPatient; }

private:
    void appointmentStateChanged();

    QPointer<PCRecordBloc> mRecordBloc;
    QPointer<PcAppointmentBloc> mAppointmentBloc;
    PCRecordingScreen *mRecorder = nullptr;
    PcPatientScreen *mPatient = nullptr;
};

// The running visit of a ShowRecorder or ShowPlayer state (its row, visit kind, picked file and
// paused ids are the state's own); null for any other state. width: the start-visit panel's width.
QWidget *makeRunningVisitPanel(LocalDatas &local, QWidget *parent,
                               const PCStartVisitBlocTypes::PCStartVisitState &state, double width);
// The same from the plain values of the visit.
QWidget *makeRunningVisitPanel(LocalDatas &local, QWidget *parent, std::optional<AppointmentDetails> details,
                               std::optional<bool> isDictate, std::optional<QString> path,
                               std::optional<PausedData> pausedData, double width);
