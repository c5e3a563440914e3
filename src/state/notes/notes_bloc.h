#pragma once

#include "state/common/bloc.h"

struct NotesBlocTypes {
    struct FetchNotes {};
    struct NotesInitial {};
    using NotesEvent = std::variant<FetchNotes>;
    using NotesState = std::variant<NotesInitial>;
};

// Provided by the home route beside the home screen's holder; the note view loads its own data,
// so nothing moves this holder out of its initial state.
class NotesBloc : public Bloc<NotesBlocTypes::NotesEvent, NotesBlocTypes::NotesState> {
    Q_OBJECT
public:
    using FetchNotes = NotesBlocTypes::FetchNotes;
    using NotesInitial = NotesBlocTypes::NotesInitial;

    explicit NotesBloc(QObject *parent = nullptr) : Bloc(NotesInitial{}, parent) {}

protected:
    [[nodiscard]] QCoro::Task<> onEvent(NotesBlocTypes::NotesEvent) override { co_return; }
};
