#pragma once

#include "base/visits/record_types.h"
#include "state/common/bloc.h"

#include <optional>

struct PCStartVisitBlocTypes {
    // The visit a recording belongs to is fixed here, when it starts: `pausedData` travels with
    // the event and the states, so a later selection in the list cannot re-target it.
    struct StartVisit {
        RecordTypes kind = RecordTypes::record;
        std::optional<QString> path;
        std::optional<AppointmentDetails> details;
        std::optional<PausedData> pausedData;
    };
    struct CloseCurrentRecording {};
    struct StartVisitInitial {};
    struct StartVisitLoading {};
    struct ShowRecorder {
        std::optional<AppointmentDetails> details;
        bool isDictate = false;
        std::optional<PausedData> pausedData;
    };
    struct ShowPlayer {
        std::optional<AppointmentDetails> details;
        QString path;
        std::optional<PausedData> pausedData;
    };
    using PCStartVisitEvent = std::variant<StartVisit, CloseCurrentRecording>;
    using PCStartVisitState = std::variant<StartVisitInitial, StartVisitLoading, ShowRecorder, ShowPlayer>;
};

class PCStartVisitBloc
    : public Bloc<PCStartVisitBlocTypes::PCStartVisitEvent, PCStartVisitBlocTypes::PCStartVisitState> {
    Q_OBJECT
public:
    using StartVisit = PCStartVisitBlocTypes::StartVisit;
    using CloseCurrentRecording = PCStartVisitBlocTypes::CloseCurrentRecording;
    using StartVisitInitial = PCStartVisitBlocTypes::StartVisitInitial;
    using StartVisitLoading = PCStartVisitBlocTypes::StartVisitLoading;
    using ShowRecorder = PCStartVisitBlocTypes::ShowRecorder;
    using ShowPlayer = PCStartVisitBlocTypes::ShowPlayer;

    explicit PCStartVisitBloc(QObject *parent = nullptr) : Bloc(StartVisitInitial{}, parent) {}

protected:
    [[nodiscard]] QCoro::Task<> onEvent(PCStartVisitBlocTypes::PCStartVisitEvent event) override;

private:
    // Bumped by every event, so a visit closed or restarted during its loader does not come back.
    quint64 mGeneration = 0;
};
