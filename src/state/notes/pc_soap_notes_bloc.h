#pragma once

#include "base/notes/macros_model.h"
#include "base/notes/soap.h"
#include "state/common/bloc.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class ApiServices;
class LocalDatas;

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
        // Sections saved before this load whose saved text the note does not show: title to the
        // HTML the provider saved. Those the service took stay awaited: the next load looks again.
        QHash<QString, QString> notShown;
        // Of those, the ones the service refused: their save may be sent again.
        QStringList refused;
        // Sections awaited before this load that it shows: they are awaited no more.
        QStringList shown;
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

    // The visit the note is asked for: a note that names another appointment or patient (where
    // both sides name one) is refused as a failed load.
    struct Visit {
        QString appointmentId;
        QString patientId;
    };
    PCSoapNotesBloc(ApiServices &api, LocalDatas &local, QString audioId, QObject *parent = nullptr);
    PCSoapNotesBloc(ApiServices &api, LocalDatas &local, QString audioId, Visit visit,
                    QObject *parent = nullptr);
    ~PCSoapNotesBloc() override;

    const QString audioId;
    const Visit visit;

    // Whether the note names another visit than the one asked for.
    bool namesAnotherVisit(const Soap &soap) const;

    // A section the server took, to be checked against the notes loaded: it stays awaited until a
    // load shows it (PCSoapNotesLoaded::shown); each load that does not is reported in
    // PCSoapNotesLoaded::notShown, and a load that fails changes nothing.
    // A save the service refused (`taken` false) is looked for by the next load only: a service
    // that stored it before it failed shows it.
    void awaitShown(const QString &title, const QString &html, bool taken = true);
    const QHash<QString, QString> &awaited() const { return mAwaited; }
    void forgetAwaited() {
        mAwaited.clear();
        mRefused.clear();
    }
    void forgetAwaited(const QString &title) {
        mAwaited.remove(title);
        mRefused.remove(title);
    }
    // The section's text as the note holds it ("Transcript" is the transcript).
    static QString sectionText(const Soap &soap, const QString &title);
    // Whether held text shows what was saved, as a reader sees it (shown_back::sameText).
    static bool shows(const QString &held, const QString &saved);

    // How many fetches have started; a later one wins over an earlier one still running.
    int fetchCount() const { return mFetches; }

protected:
    [[nodiscard]] QCoro::Task<> onEvent(PCSoapNotesBlocTypes::PCSoapNotesEvent event) override;

private:
    [[nodiscard]] QCoro::Task<> fetch();
    // Judges the awaited sections against a loaded note: gives those it does not show, and drops
    // (into `shown`) those it does.
    QHash<QString, QString> judgeAwaited(const std::optional<Soap> &soap, QStringList &shown,
                                         QStringList &refused);
    ApiServices &mApi;
    // Where the requests' messages are shown.
    LocalDatas &mLocal;
    int mFetches = 0;
    QHash<QString, QString> mAwaited;
    QSet<QString> mRefused;
};
