/*
 * Declares a holder whose one state is empty, so its news lies in the stateChanged signal that
 * emitState raises, not in the state's content.
 */
#pragma once

#include "state/common/bloc.h"

#include <QString>

struct DetailsBlocTypes {
    struct DataChanged {
        QString name;
    };
    struct UpdateState {};
    using DetailsEvent = std::variant<DataChanged>;
    using DetailsState = std::variant<UpdateState>;
};

// Tells the views that show the provider's name and picture to re-read the profile.
class DetailsBloc : public Bloc<DetailsBlocTypes::DetailsEvent, DetailsBlocTypes::DetailsState> {
    Q_OBJECT
public:
    using DataChanged = DetailsBlocTypes::DataChanged;
    using UpdateState = DetailsBlocTypes::UpdateState;
    using DetailsEvent = DetailsBlocTypes::DetailsEvent;
    using DetailsState = DetailsBlocTypes::DetailsState;

    // Starts in the same state it later emits, so a view must listen for the signal; comparing
    // states would show no change.
    explicit DetailsBloc(QObject *parent = nullptr) : Bloc(UpdateState{}, parent) {}

protected:
    [[nodiscard]] QCoro::Task<> onEvent(DetailsEvent event) override;
};
