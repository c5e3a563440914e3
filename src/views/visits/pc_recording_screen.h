#pragma once

#include "base/visits/appointment_details.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class PCRecordBloc;
class PcShowAudioWindows;
class QAbstractButton;
class QLabel;
class QTimer;
namespace recorder {
class WaveformView;
}

// The left side of a running visit: records a conversation or a dictation with a live waveform,
// the elapsed time and record, pause and stop buttons, or plays a picked file. When the recording
// stops with a chosen status, the result is handed over (recordingHandedOver) and the panel then
// shows a player of the file.
//
// The state holder is the nearest PCRecordBloc of the parent chain (the start-visit panel provides
// one per visit); without one the screen makes its own.
class PCRecordingScreen : public QWidget {
    Q_OBJECT
public:
    // The shortest conversation that may be saved.
    static constexpr std::chrono::microseconds minimumConversation{10'000'000};
    // Told when a recording cannot start because no input device opens.
    inline static const QString noMicrophoneText =
        QStringLiteral("The recording could not start: no microphone is available.");
    // Told when it cannot start because its file cannot be written: "... it cannot be written to
    // <folder> (<the system's reason>)."
    static QString cannotWriteText(const QString &folder, const QString &reason);

    // width: the start-visit panel's width. path: a picked file (none for a recording).
    // isDictate: true for a dictation, false for a conversation, none for a picked file.
    PCRecordingScreen(double width, std::optional<QString> path, std::optional<AppointmentDetails> details,
                      std::optional<bool> isDictate, QWidget *parent = nullptr);
    ~PCRecordingScreen() override;

    // The panel width given at construction (QWidget::width() is the laid-out one).
    const double panelWidth;
    // The picked file; after the patient panel has taken the visit, the file it holds.
    std::optional<QString> path;
    const std::optional<AppointmentDetails> details;
    const std::optional<bool> isDictate;

    PCRecordBloc *bloc() const { return mBloc; }
    // The patient line over the recorder: the row's patient name, or "New patient".
    QLabel *patientLabel() const { return mPatient; }
    static QString patientName(const std::optional<AppointmentDetails> &row);

    enum class Body { Recorder, Loader, Player };
    Body body() const { return mBody; }
    // The player once the body is one, else null.
    PcShowAudioWindows *player() const { return mPlayer; }

    // The stop button: pause, then the 10 s rule or the status dialog.
    void onStop();

public Q_SLOTS:
    // The patient panel holds the visit now (its state holder shows the appointment): the panel
    // takes half the width and shows the player of that file. Nothing is handed over again.
    void appointmentShown(const QString &path);

Q_SIGNALS:
    // Once per visit: the file, whether the provider chose "Completed" (always true for a picked
    // file) and the recorded time as "HH:MM:SS" ("0:00:00" for a picked file). The patient panel's
    // state holder takes it as its ShowAppointment.
    void recordingHandedOver(const QString &path, bool audioCompleted, const QString &duration);
    // "Delete" on a too-short conversation, or "Yes, go back": the visit is to be closed (back to
    // the home tab, the start-visit tiles, and no selected row). Whoever closes the visit also
    // closes the state holder, which releases the recorder.
    void closeVisitRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] static QCoro::Task<> stopFlow(QPointer<PCRecordingScreen> self);
    [[nodiscard]] static QCoro::Task<QVariant> showStatusDialog(QWidget *context);
    void rebuild();
    void handOver(const QString &file, bool completed, const QString &duration);
    void setBody(Body body, const QString &file = QString());
    QWidget *buildRecorderBody();
    void refreshRecorderBody();
    void refreshElapsed();
    void onBack();
    void closeVisit();
    // A round button of the row (elevation 10).
    QAbstractButton *icon(const QString &name, int shape);

    QPointer<PCRecordBloc> mBloc;
    bool mShown = false;
    bool mHandedOver = false;
    bool mAppointmentShown = false;
    bool mLoaderExpired = false;
    Body mBody = Body::Recorder;
    QString mPlayerFile;

    QLabel *mPatient = nullptr;
    QWidget *mBodyHost = nullptr;
    QWidget *mRecorderBody = nullptr;
    QWidget *mLoaderBody = nullptr;
    QPointer<PcShowAudioWindows> mPlayer;
    QLabel *mElapsed = nullptr;
    recorder::WaveformView *mWaveform = nullptr;
    QAbstractButton *mRecordButton = nullptr;
    QAbstractButton *mPauseButton = nullptr;
    QAbstractButton *mStopButton = nullptr;
};
