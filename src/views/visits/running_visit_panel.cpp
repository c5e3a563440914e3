#include "views/visits/running_visit_panel.h"

#include "services/common/local_datas.h"
#include "state/visits/pc_appointment_bloc.h"
#include "state/visits/pc_record_bloc.h"
#include "views/common/sizes.h"
#include "views/shell/navigator.h"
#include "views/visits/home_helpers.h"
#include "views/visits/pc_patient_screen.h"
#include "views/visits/pc_recording_screen.h"
#include "views/visits/pc_show_audio_windows.h"

#include <QHBoxLayout>

RunningVisitPanel::RunningVisitPanel(LocalDatas &local, double width,
                                     std::optional<AppointmentDetails> details, std::optional<bool> isDictate,
                                     std::optional<QString> path, std::optional<PausedData> pausedData,
                                     QWidget *parent)
    : QWidget(parent), panelWidth(width) {
    setObjectName(QStringLiteral("runningVisit"));
    setFixedWidth(sizes::px(width, 1));
    // The two holders of this visit, found by the two screens through the parent chain.
    mRecordBloc = BlocProvider::provide(this, new PCRecordBloc);
    // The take is the signed-in provider's, and is offered to no one else.
    mRecordBloc->recorder->setProvider(local.providerId());
    mAppointmentBloc = BlocProvider::provide(this, new PcAppointmentBloc(local));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    mRecorder = new PCRecordingScreen(width, std::move(path), details, isDictate, this);
    mPatient =
        new PcPatientScreen(local, width / 2, isDictate, std::move(details), std::move(pausedData), this);
    row->addWidget(mRecorder, 0, Qt::AlignLeft);
    row->addWidget(mPatient, 0, Qt::AlignLeft);
    row->addStretch(1);

    connect(mRecorder, &PCRecordingScreen::recordingHandedOver, mAppointmentBloc,
            [bloc = mAppointmentBloc](const QString &file, bool completed, const QString &duration) {
                if (bloc)
                    bloc->add(PcAppointmentBloc::ShowAppointment{file, completed, duration});
            });
    // Asked for by a "Delete" or a "Yes, go back": the take goes with the visit.
    connect(mRecorder, &PCRecordingScreen::closeVisitRequested, this,
            [this] { home_screen::discardRunningVisit(this); });
    connect(mAppointmentBloc, &BlocBase::stateChanged, this, &RunningVisitPanel::appointmentStateChanged);
    appointmentStateChanged();
}

RunningVisitPanel::~RunningVisitPanel() {
    // The recorder goes with the visit; a recording that was not stopped is not handed on.
    if (mRecordBloc)
        mRecordBloc->close();
}

void RunningVisitPanel::appointmentStateChanged() {
    if (!mAppointmentBloc)
        return;
    // Until the recording is handed over the recorder takes the whole width.
    const bool initial = mAppointmentBloc->stateIs<PcAppointmentBloc::PcAppointmentInitial>();
    mPatient->setVisible(!initial);
    // Queued: the hand-over that led here may still be running inside the recorder.
    if (const auto shown = mAppointmentBloc->shownRecording())
        QMetaObject::invokeMethod(mRecorder, "appointmentShown", Qt::QueuedConnection,
                                  Q_ARG(QString, shown->path));
}

QWidget *makeRunningVisitPanel(LocalDatas &local, QWidget *parent, std::optional<AppointmentDetails> details,
                               std::optional<bool> isDictate, std::optional<QString> path,
                               std::optional<PausedData> pausedData, double width) {
    return new RunningVisitPanel(local, width, std::move(details), isDictate, std::move(path),
                                 std::move(pausedData), parent);
}

QWidget *makeRunningVisitPanel(LocalDatas &local, QWidget *parent,
                               const PCStartVisitBlocTypes::PCStartVisitState &state, double width) {
    if (const auto *recorder = std::get_if<PCStartVisitBloc::ShowRecorder>(&state))
        return makeRunningVisitPanel(local, parent, recorder->details, recorder->isDictate, std::nullopt,
                                     recorder->pausedData, width);
    if (const auto *player = std::get_if<PCStartVisitBloc::ShowPlayer>(&state))
        return makeRunningVisitPanel(local, parent, player->details, std::nullopt, player->path,
                                     player->pausedData, width);
    return nullptr;
}
