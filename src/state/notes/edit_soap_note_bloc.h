#pragma once

#include "base/notes/macros_model.h"
#include "state/common/bloc.h"

#include <QList>
#include <QString>

#include <optional>

class ApiServices;
class LocalDatas;

struct EditSoapNoteBlocTypes {
    // "edit" or "save" (any case) with the section's HTML, or "discard" to leave editing without
    // saving; other words do nothing.
    struct EditSoapNoteEvent {
        QString action;
        QString html;
        // With "edit": why the card is back in editing (its save did not show in the note).
        std::optional<QString> error = std::nullopt;
        // Whether the reason is news to the provider (else it was said already and stays shown).
        bool announce = true;
    };
    struct EditSoapNoteInitial {};
    // Writable. `error` says why the card came back to editing (a save that failed).
    struct EditSoapNoteEdit {
        QString html;
        std::optional<QString> error;
        bool announce = true;
    };
    // Read-only while its save runs and after it was accepted.
    struct EditSoapNoteSave {
        QString html;
    };
    using EditSoapNoteState = std::variant<EditSoapNoteInitial, EditSoapNoteEdit, EditSoapNoteSave>;
};

// One section card's editing and saving.
class EditSoapNoteBloc
    : public Bloc<EditSoapNoteBlocTypes::EditSoapNoteEvent, EditSoapNoteBlocTypes::EditSoapNoteState> {
    Q_OBJECT
public:
    using EditSoapNoteEvent = EditSoapNoteBlocTypes::EditSoapNoteEvent;
    using EditSoapNoteInitial = EditSoapNoteBlocTypes::EditSoapNoteInitial;
    using EditSoapNoteEdit = EditSoapNoteBlocTypes::EditSoapNoteEdit;
    using EditSoapNoteSave = EditSoapNoteBlocTypes::EditSoapNoteSave;

    EditSoapNoteBloc(ApiServices &api, LocalDatas &local, QString audioId, QString sectionTitle,
                     QList<MacrosModel> macros, QObject *parent = nullptr);

    const QString audioId;
    const QString sectionTitle;
    // The suggestions' source.
    const QList<MacrosModel> macros;

    // The service refused the save (or it did not reach the service): it may be sent again.
    static inline const QString saveFailedText = QStringLiteral("The section could not be saved.");
    // The service took the save and the note does not show it yet: nothing invites a second send.
    static inline const QString notShownText =
        QStringLiteral("Sent. The note does not show this text yet; it is kept here until it does.");

    // The service has ended the session and the provider stays: a save is held back, never sent.
    bool sessionEnded() const;

Q_SIGNALS:
    // A save request has come back; when it was not accepted the card is writable again with the
    // text it tried to save.
    void saveFinished(bool accepted);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(EditSoapNoteEvent event) override;

private:
    ApiServices &mApi;
    // Where the save's messages are shown.
    LocalDatas &mLocal;
};
