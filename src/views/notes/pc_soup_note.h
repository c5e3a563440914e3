#pragma once

#include "base/notes/addendum.h"
#include "base/visits/appointment_details.h"
#include "state/notes/pc_soap_notes_bloc.h"
#include "views/shell/unsaved_work.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class NewExpandableWidget;
class AddendumArea;
class ApiServices;
class DioServices;
class LocalDatas;

// The right-hand pane of the home screen for a completed visit: its note section by section, its
// audio, the addendum area and the addenda, and the action bar (print, full screen, copy, fold).
class PCSoupNote : public QWidget, public UnsavedWork {
    Q_OBJECT
public:
    PCSoupNote(ApiServices &api, LocalDatas &local, DioServices &dio, AppointmentDetails details,
               double width, QWidget *parent = nullptr);
    ~PCSoupNote() override;

    const AppointmentDetails details;
    const double width;

    static inline const QString loadFailedText = QStringLiteral("The note could not be loaded.");
    static inline const QString audioUnavailableText = QStringLiteral(
        "Audio is unavailable for this appointment due to inaccessibility over the past 7 days.");
    static inline const QString audioFailedText = QStringLiteral("The audio of this visit cannot be loaded.");
    static inline const QString audioNoSpaceText =
        QStringLiteral("There is not enough free disk space to load the audio of this visit.");

    // Whole calendar days from the visit's "appDate" (MM/dd/yyyy) to today; 0 for a missing or
    // unreadable date, which counts as recent.
    static int daysSinceVisit(const std::optional<QString> &appDate, const QDate &today);
    // The extension a downloaded audio file is stored with: the address path's last extension when
    // it is 1 to 4 letters or digits, else "mp3".
    static QString audioExtension(const QString &url);
    // The section titles that get a card, in order.
    static QStringList shownSections(const Soap &soap, const std::optional<QString> &audioType);
    // The titles the section chooser offers.
    static QStringList chooserTitles(const Soap &soap, const std::optional<QString> &audioType);
    static QString sectionText(const Soap &soap, const QString &title);
    // The file name a download is stored under in the cache folder.
    static QString cacheFileName(const QString &prefix, int n, const QString &url);
    // Once a process: builds and paints a section card out of sight, so that the first note of a
    // session does not also pay for the card's styles, faces and icons on the click.
    static void prepareFirstOpen(ApiServices &api);

    PCSoapNotesBloc *bloc() const { return mBloc; }

    // For the tests' eyes: "loading", "error" or "loaded".
    QString bodyKind() const;
    QList<NewExpandableWidget *> cards() const;
    NewExpandableWidget *card(const QString &title) const;
    // "none", "loading", "player", "unavailable", "failed" or "nospace".
    QString audioState() const { return mAudioState; }
    QString audioFile() const { return mAudioFile; }
    int audioDownloads() const { return mAudioDownloads; }
    QWidget *addendumArea() const { return mAddendumArea; }
    AddendumArea *addendum() const { return mAddendum; }
    QList<QWidget *> addendumTiles() const { return mAddendumTiles; }
    QAbstractButton *actionButton(const QString &name) const;
    // The way back of the page in sight: the note's header, or the failed load's own arrow.
    QAbstractButton *backButton() const { return mBack ? mBack : mErrorBack; }
    QAbstractButton *retryButton() const { return mRetry; }
    QLabel *kindLabel() const { return mKindLabel; }
    std::optional<bool> expandAll() const { return mExpandAll; }

    // Edits kept over a reload that no card has taken back yet (the reload brought no note, or
    // failed), and sections the server took that no load has shown yet: the cards and the
    // addendum panel answer for their own.
    bool hasUnsavedChanges() const override;
    QString unsavedTitle() const override;
    [[nodiscard]] QCoro::Task<bool> saveUnsaved() override;
    void discardUnsaved() override;
    QStringList keptEdits() const { return mKeptEdits.keys(); }

    // The back arrow (and Esc): back to the start-visit panel once the unsaved work is settled.
    void leave();

    // The section chooser: "Select options to proceed" over the titles; the ticked titles in the
    // order they were ticked, empty when dismissed.
    [[nodiscard]] static QCoro::Task<QStringList> chooseSections(QPointer<QWidget> context,
                                                                 QStringList titles);

Q_SIGNALS:
    // A download of the note's audio or an addendum's audio has ended (the path, empty on failure).
    void downloadFinished(QString prefix, int n, QString path);
    void addendaShown(int count);
    // The note's audio is arriving: bytes so far of the whole, as the progress bar shows them.
    void audioProgress(qint64 received, qint64 total);

private:
    void stateChanged();
    void showLoaded(const PCSoapNotesBloc::PCSoapNotesLoaded &loaded);
    void buildPane(const PCSoapNotesBloc::PCSoapNotesLoaded &loaded);
    QWidget *ensureErrorPage();
    QWidget *buildHeader();
    QWidget *buildActionBar(QWidget *parent);
    void keepUnsavedEdits();
    void setAudioState(const QString &state, const QString &file = QString());
    void showAudioProgress(qint64 received, qint64 total);
    void showAddenda(const QList<Addendum> &addenda);
    void printPressed();
    void copyPressed();
    void toggleExpand();

    [[nodiscard]] static QCoro::Task<bool> saveKeptEdits(QPointer<PCSoupNote> self, ApiServices &api,
                                                         const LocalDatas &local, QString audioId,
                                                         QHash<QString, QString> edits);
    [[nodiscard]] static QCoro::Task<> leaveSettled(QPointer<PCSoupNote> self);
    // Puts the waiting cards' text in, top to bottom, until about `turnLength` characters are in;
    // true when some is left.
    bool loadSomeCards(qsizetype turnLength);
    // What the pane reads before it first shows, and on each later turn.
    static constexpr qsizetype firstTurnLength = 16 * 1024;
    static constexpr qsizetype laterTurnLength = 256 * 1024;
    static void loadCardsInTurn(QPointer<PCSoupNote> self, int generation);
    [[nodiscard]] static QCoro::Task<> loadAudio(QPointer<PCSoupNote> self, DioServices &dio, QString url,
                                                 int generation);
    [[nodiscard]] static QCoro::Task<> loadAddenda(QPointer<PCSoupNote> self, ApiServices &api,
                                                   const LocalDatas &local, QString audioId, int generation);
    [[nodiscard]] static QCoro::Task<> loadAddendumAudio(QPointer<PCSoupNote> self, DioServices &dio,
                                                         QPointer<QWidget> slot, QString url, int n,
                                                         int generation);
    [[nodiscard]] static QCoro::Task<> print(QPointer<PCSoupNote> self, QStringList titles);
    void pushPrint(const QStringList &titles);
    [[nodiscard]] static QCoro::Task<> copy(QPointer<PCSoupNote> self, std::optional<Soap> soap,
                                            QStringList titles);

    ApiServices &mApi;
    // Where the requests' messages are shown.
    LocalDatas &mLocal;
    DioServices &mDio;
    PCSoapNotesBloc *mBloc = nullptr;
    std::optional<Soap> mSoap;
    QList<MacrosModel> mMacros;
    std::optional<bool> mExpandAll = true;
    // Bumped by every fresh pane: work of an older one drops its result.
    int mGeneration = 0;
    bool mPaneBuilt = false;
    QHash<QString, QString> mKeptEdits;
    // Why a kept edit is back from a failed save, so that a later reload still says so.
    QHash<QString, QString> mKeptProblems;
    // Where the caret of each edit open at the reload was: the new card puts it back, so that the
    // column, which follows the caret, stays where the provider was writing.
    QHash<QString, int> mKeptCarets;
    // Sections chosen for printing while the reload that Print started still runs: printed from
    // the note it brings back.
    std::optional<QStringList> mPendingPrint;

    QStackedWidget *mStack = nullptr;
    QWidget *mLoader = nullptr;
    QWidget *mErrorPage = nullptr;
    QAbstractButton *mRetry = nullptr;
    QWidget *mPane = nullptr;
    QAbstractButton *mBack = nullptr;
    QAbstractButton *mErrorBack = nullptr;
    QLabel *mKindLabel = nullptr;
    QWidget *mAudioCard = nullptr;
    QWidget *mAddendumArea = nullptr;
    // Lives as long as the view: each new pane takes it into its addendum slot.
    AddendumArea *mAddendum = nullptr;
    QVBoxLayout *mAddendaLayout = nullptr;
    QList<QWidget *> mAddendumTiles;
    QWidget *mActionBar = nullptr;
    QVBoxLayout *mCardsLayout = nullptr;
    QList<QPointer<NewExpandableWidget>> mCards;
    // The cards' column; its place is kept across a reload (a section save reloads the note).
    QScrollArea *mCardsScroll = nullptr;
    std::optional<int> mKeptScroll;
    QString mAudioState = QStringLiteral("none");
    QString mAudioFile;
    // The address mAudioFile was fetched from.
    QString mAudioUrl;
    int mAudioDownloads = 0;
    // The audio files this note downloaded, deleted when it goes.
    QStringList mDownloaded;
    static void keepDownload(QPointer<PCSoupNote> self, const std::optional<QString> &path);
};
