#pragma once

#include "base/notes/macros_model.h"
#include "base/notes/soap.h"
#include "state/common/bloc.h"

#include <QList>
#include <QString>

#include <optional>

struct PCSoapNotesBlocTypes {
    // Reload the macros and the whole note.
    struct PCSoapNotesFecth {};
    // Fold or unfold every card of the note already shown, without a request.
    struct PCSoapExpand {
        std::optional<bool> expandAll;
        std::optional<Soap> soap;
        QList<MacrosModel> macros;
    };
    struct PCSoapNotesLoading {};
    struct PCSoapNotesLoaded {
        // None when the server has no note for the audio.
        std::optional<Soap> soap;
        std::optional<bool> expandAll;
        QList<MacrosModel> macros;
    };
    // The note could not be fetched.
    struct PCSoapNotesError {};
    using PCSoapNotesEvent = std::variant<PCSoapNotesFecth, PCSoapExpand>;
    using PCSoapNotesState = std::variant<PCSoapNotesLoading, PCSoapNotesLoaded, PCSoapNotesError>;
};

// The note of one completed visit and the provider's macros, for the note pane.
class PCSoapNotesBloc
    : public Bloc<PCSoapNotesBlocTypes::PCSoapNotesEvent, PCSoapNotesBlocTypes::PCSoapNotesState> {
    Q_OBJECT
public:
    using PCSoapNotesFecth = PCSoapNotesBlocTypes::PCSoapNotesFecth;
    using PCSoapExpand = PCSoapNotesBlocTypes::PCSoapExpand;
    using PCSoapNotesLoading = PCSoapNotesBlocTypes::PCSoapNotesLoading;
    using PCSoapNotesLoaded = PCSoapNotesBlocTypes::PCSoapNotesLoaded;
    using PCSoapNotesError = PCSoapNotesBlocTypes::PCSoapNotesError;

    explicit PCSoapNotesBloc(QString audioId, QObject *parent = nullptr);
    ~PCSoapNotesBloc() override;

    const QString audioId;

    // How many fetches have started; a later one wins over an earlier one still running.
    int fetchCount() const { return mFetches; }

protected:
    [[nodiscard]] QCoro::Task<> onEvent(PCSoapNotesBlocTypes::PCSoapNotesEvent event) override;

private:
    [[nodiscard]] QCoro::Task<> fetch();
    int mFetches = 0;
};
