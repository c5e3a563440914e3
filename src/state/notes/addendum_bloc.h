#pragma once

#include "state/common/bloc.h"

struct AddendumBlocTypes {
    // Open the recorder panel in the button's place.
    struct RecordReqeust {};
    // Back to the button.
    struct ResetAddendum {};
    struct AddendumInitial {};
    struct ShowAddendumRecorder {};
    using AddendumEvent = std::variant<RecordReqeust, ResetAddendum>;
    using AddendumState = std::variant<AddendumInitial, ShowAddendumRecorder>;
};

// The note view's addendum area: the button, or the recorder panel.
class AddendumBloc : public Bloc<AddendumBlocTypes::AddendumEvent, AddendumBlocTypes::AddendumState> {
    Q_OBJECT
public:
    using RecordReqeust = AddendumBlocTypes::RecordReqeust;
    using ResetAddendum = AddendumBlocTypes::ResetAddendum;
    using AddendumInitial = AddendumBlocTypes::AddendumInitial;
    using ShowAddendumRecorder = AddendumBlocTypes::ShowAddendumRecorder;

    explicit AddendumBloc(QObject *parent = nullptr);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(AddendumBlocTypes::AddendumEvent event) override;
};
