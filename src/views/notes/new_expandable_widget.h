#pragma once

#include "base/notes/macro_completion.h"
#include "state/notes/edit_soap_note_bloc.h"
#include "views/shell/unsaved_work.h"

#include <QFrame>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QTextCursor>

#include <functional>
#include <optional>

class MacroSuggestionList;
class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QTextDocument;
class QVBoxLayout;
class RichTextEditor;
class SectionIconButton;
class SectionTextView;
namespace rich_text {
class SafeTextDocument;
}

// One section of the note: its title over the section's HTML. Read-only until its edit icon is
// pressed: a light view paints the section's document until then, and the pencil puts the rich-text
// editor and its formatting strip in its place over the same document. The save icon sends the
// section to the server and, once the server has taken it, reloads the note. The card owns its
// state holder.
class NewExpandableWidget : public QFrame, public UnsavedWork {
    Q_OBJECT
public:
    NewExpandableWidget(QString title, QString html, std::optional<bool> expandAll, bool isRecord,
                        EditSoapNoteBloc *bloc, QWidget *parent = nullptr);
    ~NewExpandableWidget() override;

    const QString title;
    // The visit was a captured conversation ("record").
    const bool isRecord;

    static inline const QString notWritableText =
        QStringLiteral("The section could not be prepared for saving. Your text is kept.");
    static inline const QString tooLongText =
        QStringLiteral("This section is too long to show its formatting: it is shown as plain text and "
                       "cannot be saved from here.");
    static inline const QString cleanedText = QStringLiteral("\u2713 Source URL removed");

    // The note view's fold-all flag: followed, never saved.
    void setExpandAll(std::optional<bool> expandAll);
    // The section's text as the note now holds it; a changed text is loaded.
    void setHtml(const QString &html);
    // "edit", "save", "copy" or "expand".
    void handleIconPress(const QString &action);

    // Shows the server's HTML; gives the document in the writer's form (none when it cannot be
    // written).
    std::optional<QString> loadHtmlFromBackend(const QString &html);
    // Puts the section's text into the editor now if it still waits for its turn; every reader of
    // the card's text does so first. The note view calls it card by card after the pane shows.
    void loadContent();
    bool contentPending() const { return mContentPending; }
    // The editor's text is still being laid out, a few blocks a turn, and the card still grows.
    bool layingOut() const { return mLayoutPosition >= 0; }
    // The length of the text that waits for its turn (0 once it is in).
    qsizetype pendingLength() const { return mContentPending ? mHtml.size() : 0; }
    void loadPlainText(const QString &text);
    static QString stripHtmlTags(const QString &text);
    // The editor's document in the server's form; none when it cannot be written.
    std::optional<QString> deltaToHtml() const;
    QString getDeltaJson() const;

    // The text being edited when it differs from what the server holds; none otherwise. A reload
    // of the note hands it to the new card of the same section.
    std::optional<QString> unsavedHtml() const;
    // Starts the card in editing with a kept text, and why when it is back from a failed save; the
    // caret goes back where it was (an offset as caretOffset gives it), at the start without one.
    void resumeEditing(const QString &html, std::optional<QString> error = std::nullopt, bool announce = true,
                       std::optional<int> caret = std::nullopt);
    // Where the caret of the edit open is; none when the card is not editing.
    std::optional<int> caretOffset() const;
    // Why the edit open is back from a failed save, if it is.
    std::optional<QString> editProblem() const;

    // An edit that differs from what the server holds.
    bool hasUnsavedChanges() const override { return unsavedHtml().has_value(); }
    QString unsavedTitle() const override { return title; }
    // Sends the edit and completes with the server's answer; a refused one keeps the card editing.
    [[nodiscard]] QCoro::Task<bool> saveUnsaved() override;
    // Back to the section as the server holds it, read-only.
    void discardUnsaved() override;
    // Esc while editing: leaves editing, asking first when the text differs from the server's.
    void leaveEditing();

    // The writer of the document's HTML; replaceable to try a document that cannot be written.
    using HtmlWriter = std::function<std::optional<QString>(const QTextDocument &)>;
    void setHtmlWriter(HtmlWriter writer);

    // For the tests' eyes.
    EditSoapNoteBloc *bloc() const { return mBloc; }
    // Holds the section's text: a card whose text waits for its turn takes it first, and a card
    // shown read-only builds its editor (as the pencil does, without leaving read-only).
    RichTextEditor *editor() const { return const_cast<NewExpandableWidget *>(this)->ensureEditor(); }
    QWidget *toolbar() const {
        const_cast<NewExpandableWidget *>(this)->ensureToolbar();
        return mToolbar;
    }
    // The document the section's text is shown from, read-only or edited.
    const QTextDocument *document() const;
    // Some of the section's text is laid out: it has come into view, or is being edited.
    bool textLaidOut() const;
    QLabel *errorLabel() const { return const_cast<NewExpandableWidget *>(this)->ensureError(); }
    // The save icon is made the first time it is asked for: a card shows it only while edited.
    QAbstractButton *iconButton(const QString &action) const;
    bool expanded() const { return mExpanded; }
    bool editing() const;
    // The macro list while it is on screen, else null.
    MacroSuggestionList *shownSuggestions() const;
    // A paste waits for its cleaning.
    bool pastePending() const { return pasting; }

    // Writes the macro's long text in place of the full stop and letters before the caret.
    void applyMacro(const MacrosModel &macro);
    // Cleans the pastes of the last 100 ms of addresses and their lead-ins.
    void cleanPastedContent();

Q_SIGNALS:
    // The caret moved in the section's editor.
    void caretMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Where a raised card's shadow falls, outside its background.
    static constexpr QMargins shadowBand{3, 0, 3, 8};
    void fitHeight();
    RichTextEditor *ensureEditor();
    // Shows the server's HTML as it reads; false when it was too long to read its markup.
    bool showHtml(const QString &html);
    // Asks the writer about the text shown first, if not yet asked: its answer is mServerHtml.
    void settleWriter();
    // The writer's form of the document shown; the text alone (shown so) when the writer cannot
    // carry `html` back.
    std::optional<QString> writtenOrPlain(const QString &html);
    void ensureToolbar();
    QLabel *ensureError();
    void showError(const QString &text);
    void hideError();
    // A fresh, empty document in the section's font and margin.
    rich_text::SafeTextDocument *freshDocument() const;
    // Puts the document in place of the one shown (which goes), the caret at its start or end.
    void showDocument(rich_text::SafeTextDocument *document, bool caretAtEnd);
    // A fresh layout of the document runs a few milliseconds a turn; the box grows as it goes.
    void startLayout();
    void layoutStep();
    SectionIconButton *buildIcon(const QString &action);
    SectionIconButton *ensureSave();
    void stateChanged();
    void rebuild();
    void updateExpansion(std::optional<bool> expandAll);
    void onSaveFinished(bool accepted);
    // Loads the note again after a save the server took, the saved text awaited in it.
    void reloadToConfirm(const QString &html, bool taken = true);
    void sendSave(const QString &html, bool reloadAfter);
    void toggleFormat(const QString &kind);
    void textChanged();
    void scheduleTextChange();
    void handleTextChange();
    // `base` is the document position of the start of the text the edit's offsets count in.
    void writeEdit(const macro_completion::Edit &edit, int base);
    void showMacroSuggestions(const QList<MacrosModel> &macros);
    void hideMacroSuggestions();
    void notePaste(int from, int to);
    void showNotWritable();
    [[nodiscard]] static QCoro::Task<> leaveEditingSettled(QPointer<NewExpandableWidget> self);

    QString mHtml;
    bool mContentPending = false;
    // The text shown first has not been through the writer yet.
    bool mWriterPending = false;
    // Where the running layout goes on (-1: laid out), the height laid out so far.
    int mLayoutPosition = -1;
    qreal mLaidOutHeight = 0;
    bool mLayoutQueued = false;
    std::optional<bool> mExpandAll;
    bool mExpanded = true;
    // What the server holds for this section, in the writer's form: a fold saves only a change.
    QString mServerHtml;
    // The same as the server holds it, in its own form: what a discard shows again.
    QString mServerSource;
    // A save accepted without the note's reload; leaving editing reloads it.
    bool mSavedUnreloaded = false;
    std::optional<QString> mSavingHtml;
    bool mReloadAfterSave = false;
    HtmlWriter mWriter;

    QPointer<EditSoapNoteBloc> mBloc;
    QLabel *mTitle = nullptr;
    QHBoxLayout *mHeader = nullptr;
    SectionIconButton *mCopy = nullptr;
    SectionIconButton *mEdit = nullptr;
    SectionIconButton *mSave = nullptr;
    SectionIconButton *mExpand = nullptr;
    QWidget *mToolbar = nullptr;
    // The unfolded part (the formatting strip, the text's box, the error line): a layout of the
    // card's own, with no widget of its own to fold.
    QVBoxLayout *mContentLayout = nullptr;
    QFrame *mEditorBox = nullptr;
    // The section's text; owned by the card, shown by the view until the editor takes it.
    rich_text::SafeTextDocument *mDocument = nullptr;
    bool mCaretAtEnd = false;
    // Where the caret of an edit resumed after a reload goes once the editor has the text.
    std::optional<int> mResumedCaret;
    SectionTextView *mView = nullptr;
    RichTextEditor *mEditor = nullptr;
    QLabel *mError = nullptr;
    // The error line has something to say (it shows while the card is unfolded).
    bool mErrorShown = false;

    // Macro completion and paste cleaning. The card's own writes (a macro, a cleaning) set a flag
    // for their duration, so that the change listener does not take them for the provider's.
    QList<MacrosModel> mMacros;
    QPointer<MacroSuggestionList> mSuggestions;
    bool mChangeQueued = false;
    bool mContentChanged = false;
    bool applyingMacro = false;
    bool mCleaning = false;
    // A paste waits for its cleaning; the ranges it left, kept up to date by the document.
    bool pasting = false;
    QList<QTextCursor> mPastes;
    // The length of the plain text at the last handled change: a short form is expanded only as
    // it is typed, not when deleting lands behind one.
    int lastLength = 0;
};
