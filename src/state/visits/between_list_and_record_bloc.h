#pragma once

#include "base/visits/appointment_details.h"
#include "state/common/bloc.h"

#include <optional>

struct BetweenListAndRecordBlocTypes {
    struct BetweenListAndRecordEvent {
        std::optional<AppointmentDetails> details;
    };
    using Event = std::variant<BetweenListAndRecordEvent>;
    // The visit selected in the list, or none.
    using State = std::variant<std::optional<AppointmentDetails>>;
};

using BetweenListAndRecordEvent = BetweenListAndRecordBlocTypes::BetweenListAndRecordEvent;

// The visit selected in the list, shared by the list and the right-hand panel.
class BetweenListAndRecordBloc
    : public Bloc<BetweenListAndRecordBlocTypes::Event, BetweenListAndRecordBlocTypes::State> {
    Q_OBJECT
public:
    explicit BetweenListAndRecordBloc(QObject *parent = nullptr)
        : Bloc(std::optional<AppointmentDetails>(), parent) {}

    const std::optional<AppointmentDetails> &selection() const { return std::get<0>(state()); }

protected:
    [[nodiscard]] QCoro::Task<> onEvent(BetweenListAndRecordBlocTypes::Event event) override {
        emitState(std::get<BetweenListAndRecordEvent>(event).details);
        co_return;
    }
};
