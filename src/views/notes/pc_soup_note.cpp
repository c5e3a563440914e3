/*
 * Shows one visit's note: a left column with the recorded audio, the addendum form and earlier
 * addenda, and a right column with an editable card per section. The bloc's states drive it.
 * Loading sets open edits aside and deletes the pane, an error shows a page with a retry, and a
 * loaded note builds a new pane whose remaining cards, audio and addenda arrive later. mGeneration
 * rises with each reload, so work begun for an older pane ends without touching the new one.
 * Downloaded files are counted across notes, and the last user deletes them.
 */
#include "views/notes/pc_soup_note.h"
#include "base/common/bidi_text.h"

#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "services/common/storage_services.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "state/common/outcome_messages.h"
#include "state/notes/edit_soap_note_bloc.h"
#include "views/common/clipboard.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/notes/addendum_recorder.h"
#include "views/notes/new_expandable_widget.h"
#include "views/notes/rich_text_editor.h"
#include "views/shell/navigator.h"
#include "views/visits/home_helpers.h"
#include "views/visits/player_widget_windows.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include <algorithm>
#include <utility>

namespace {

// Wrapped, and a word too long for the pane breaks inside it rather than widen the pane.
QLabel *textLabel(const QString &text, QWidget *parent, int pixelSize, bool bold = false) {
    QLabel *label = widgets::plainLabel(widgets::breakableText(text), parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QFrame *divider(QWidget *parent, Qt::Orientation orientation = Qt::Horizontal) {
    auto *line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setObjectName(QStringLiteral("noteDivider"));
    return line;
}

// The column is put in its scroll area while still empty: what is then built in it is built in
// place. Moving a built column into the area would restyle every widget in it once more.
QScrollArea *scrollColumn(QWidget *body, QWidget *parent) {
    // The scroll area takes ownership of body in setWidget, so callers create the column without a
    // parent. Being resizable, the column takes the area's width, which is why its text wraps and
    // no horizontal bar is needed.
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    return scroll;
}

// Typing or pasting near the bottom of the column keeps the caret in sight: the cards' editors
// grow with their text rather than scroll, so the column scrolls for them.
void showCaret(QScrollArea *area) {
    // Goes by keyboard focus: nothing scrolls when the focus is outside this column or on
    // something other than a text edit.
    auto *editor = qobject_cast<QTextEdit *>(QApplication::focusWidget());
    if (!editor || !area->widget()->isAncestorOf(editor))
        return;
    const QRect caret = editor->cursorRect();
    const QPoint at = editor->viewport()->mapTo(area->widget(), caret.center());
    // The margin counts from the caret's centre: a caret 18 pixels high gives 18 / 2 + 24 = 33
    // pixels, so about 24 stay clear above and below it.
    area->ensureVisible(at.x(), at.y(), 0, caret.height() / 2 + 24);
}

// Has to run once the cards are in the column: findChildren looks a single time, so a card added
// later would not be followed. The connections have the scroll area as their context and end with
// it. The queued one lets the editor finish handling the change before the caret is measured.
void followCarets(QScrollArea *scroll) {
    const QPointer<QScrollArea> area(scroll);
    const auto follow = [area] {
        if (area)
            showCaret(area);
    };
    // The card's editor comes with its pencil: the card tells of its caret.
    for (NewExpandableWidget *card : scroll->widget()->findChildren<NewExpandableWidget *>())
        QObject::connect(card, &NewExpandableWidget::caretMoved, scroll, follow, Qt::QueuedConnection);
    // A new line makes the editor, then the column, taller: the caret is shown again once the
    // column has its new length.
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll, follow);
}

// The host check turns down relative paths and local files, and QUrl lowers the scheme's case, so
// an address typed with HTTPS passes too. getFile asks this before it starts a download.
bool isWebAddress(const QString &text) {
    const QUrl url(text);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// The downloaded files of the notes on screen, with how many notes use each: a note that goes
// deletes the files no other note still plays.
QHash<QString, int> &downloadUsers() {
    // One table for the whole process, shared by the notes and without a lock, so it belongs to
    // the GUI thread. An entry lives as long as its count is above zero.
    static QHash<QString, int> users;
    return users;
}

// Gives up one use of the file. With a count of 2 it drops to 1 and the file stays; with 1 it
// reaches 0, the entry goes and the file is deleted. A path that is not in the table is left
// alone, so its file is not deleted either.
void releaseDownload(const QString &path) {
    auto it = downloadUsers().find(path);
    if (it == downloadUsers().end() || --it.value() > 0)
        return;
    downloadUsers().erase(it);
    StorageServices::deleteFile(path);
}

// The folder the downloaded audio of notes and addenda is kept in, for its owner's eyes only.
QString audioFolder() {
    return StorageServices::getDownloadedAudioPath();
}

// How a download of audio ended: the file, or why there is none.
struct AudioFile {
    // Three outcomes fit in the two fields: a path means success, no path with noSpace means the
    // disk was full, and no path without it covers the other failures, a refused address included.
    std::optional<QString> path;
    bool noSpace = false;
};

// Streams the address into the audio folder as prefix + n + "." + extension, reporting progress.
[[nodiscard]] QCoro::Task<AudioFile> getFile(DioServices &dio, QString prefix, QString url, int n,
                                             DioServices::Progress progress = {}) {
    // An address that is not http or https ends here with no path and noSpace false, so callers
    // show it as an ordinary failed download. No request is made and the coroutine finishes
    // without suspending.
    if (!isWebAddress(url))
        co_return AudioFile{};
    const QString path = QDir(audioFolder()).filePath(PCSoupNote::cacheFileName(prefix, n, url));
    DevDebugExtension::toLog(QFileInfo(path).fileName(), QStringLiteral("Addenudm Path"));
    try {
        // The path that comes back, rather than the one asked for, is what is made private and
        // handed on to the player and to the use count.
        const QString stored = co_await dio.downloadMedia(url, path, std::move(progress));
        StorageServices::makePrivate(stored);
        co_return AudioFile{stored, false};
    } catch (const NoDiskSpaceError &e) {
        // This handler stands before the general one so that a full disk can be told apart and get
        // its own message. Both turn the exception into a result, so callers need no try block
        // around the await.
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("audio download failed"));
        co_return AudioFile{std::nullopt, true};
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("audio download failed"));
    }
    co_return AudioFile{};
}

} // namespace

// The parameter named details has been moved from by the time the body runs, and it hides the
// member, so the body has to write this->details to read the visit.
PCSoupNote::PCSoupNote(ApiServices &api, LocalDatas &local, DioServices &dio, AppointmentDetails details,
                       double width, QWidget *parent)
    : QWidget(parent), details(std::move(details)), width(width), mApi(api), mLocal(local), mDio(dio) {
    setObjectName(QStringLiteral("pcSoupNote"));
    setProperty("noteKey", home_screen::noteKey(this->details));
    setFixedWidth(sizes::px(width, 1));
    mBloc = BlocProvider::provide(
        this, new PCSoapNotesBloc(
                  mApi, mLocal, this->details.audioId.value_or(QString()),
                  PCSoapNotesBloc::Visit{this->details.bookingappointment_id, this->details.patient_id}));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mStack = new QStackedWidget(this);
    layout->addWidget(mStack);

    // The first page added to a stacked widget becomes its current one, so the loader shows until
    // stateChanged picks another page.
    mLoader = new LoaderWidget(8, mStack);
    mStack->addWidget(mLoader);

    // Made once and owned by the note rather than by a pane. buildPane places it in each new pane,
    // and stateChanged takes it back before that pane is deleted.
    mAddendum = new AddendumArea(mApi, this->details.audioId.value_or(QString()), this);
    mAddendum->hide();

    // Connected before the first fetch is added, so the states that fetch leads to reach
    // stateChanged.
    connect(mBloc, &BlocBase::stateChanged, this, &PCSoupNote::stateChanged);
    mBloc->add(PCSoapNotesBloc::PCSoapNotesFecth{});
}

// mDownloaded holds a path at most once, because keepDownload refuses duplicates, so this note
// gives up exactly the one use it holds of each file.
PCSoupNote::~PCSoupNote() {
    for (const QString &path : std::as_const(mDownloaded))
        releaseDownload(path);
}

// Returns the same page on later failures. It is added to the stack without being made current;
// stateChanged does that. It stays in the stack across reloads, and bodyKind must therefore allow
// for a page that has not been made yet.
QWidget *PCSoupNote::ensureErrorPage() {
    if (mErrorPage)
        return mErrorPage;
    // Made the first time a load fails: most notes never show it.
    mErrorPage = new QWidget(mStack);
    mErrorPage->setObjectName(QStringLiteral("noteLoadFailed"));
    auto *errorColumn = new QVBoxLayout(mErrorPage);
    // A note that cannot be loaded must not hold the provider on this pane.
    auto *errorBack = new QToolButton(mErrorPage);
    errorBack->setObjectName(QStringLiteral("noteErrorBack"));
    errorBack->setAutoRaise(true);
    errorBack->setMinimumSize(40, 40);
    errorBack->setIconSize(QSize(22, 22));
    errorBack->setIcon(icons::icon(icons::IconName::ArrowBack, icons::ThemeRole::Text, QSize(22, 22), this));
    errorBack->setToolTip(QStringLiteral("Back"));
    errorBack->setCursor(Qt::PointingHandCursor);
    connect(errorBack, &QToolButton::clicked, this, &PCSoupNote::leave);
    mErrorBack = errorBack;
    errorColumn->addWidget(errorBack, 0, Qt::AlignLeft);
    errorColumn->addStretch(1);
    QLabel *errorText = textLabel(loadFailedText, mErrorPage, 16);
    errorText->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorText);
    auto *retry = new QPushButton(QStringLiteral("Retry"), mErrorPage);
    retry->setObjectName(QStringLiteral("noteRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setMinimumSize(120, 40);
    mRetry = retry;
    // Retry adds the same fetch event as the constructor, so the loading state that follows puts
    // the loader back in place of this page.
    connect(retry, &QPushButton::clicked, this, [this] { mBloc->add(PCSoapNotesBloc::PCSoapNotesFecth{}); });
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    mStack->addWidget(mErrorPage);
    return mErrorPage;
}

// Records that this note uses a finished download, and is called before any check of the
// generation, so that a file that came too late for its pane is still deleted in the end. Static,
// with a guarded pointer, because the note may be gone by then. No path means nothing was stored
// and nothing is counted.
void PCSoupNote::keepDownload(QPointer<PCSoupNote> self, const std::optional<QString> &path) {
    if (!path)
        return;
    // The note was left while the file came: nobody plays it.
    ++downloadUsers()[*path];
    // The use was counted first, so releasing it here restores the count. For a path this note
    // already holds, 1 becomes 2 and then 1, and the file stays. For a note that is gone, 0
    // becomes 1 and then 0, and the file is deleted, unless another note still holds it.
    if (!self || self->mDownloaded.contains(*path)) {
        releaseDownload(*path);
        return;
    }
    self->mDownloaded << *path;
}

// Builds and paints a throwaway copy of the note's widgets so that fonts and icons are loaded
// before the first real note. The static flag makes later calls return at once, whichever api they
// pass.
void PCSoupNote::prepareFirstOpen(ApiServices &api) {
    static bool prepared = false;
    if (std::exchange(prepared, true))
        return;
    QWidget host;
    // With this attribute show() lays the widgets out and treats them as visible, yet no window
    // appears. The host is a local, so its children go with it when the function ends.
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(900, 320);
    auto *column = new QVBoxLayout(&host);
    // Every letter and digit in each face the note shows, drawn once into the glyph cache: the first
    // note would otherwise load them as it paints.
    const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 /:;-.,'()%");
    auto *card = new NewExpandableWidget(
        QStringLiteral("Subjective"),
        QStringLiteral("<p>%1 <strong>%1</strong> <em>%1</em> <u>%1</u></p><ul><li>%1</li></ul>"
                       "<ol><li>%1</li></ol>")
            .arg(letters),
        true, false, nullptr, &host);
    column->addWidget(card);
    // The pane's own: a card's title, the patient's name, the visit's time, what was recorded, the
    // audio's line.
    for (const auto &[pixels, bold] : {std::pair{16, false}, {16, true}, {13, false}, {15, true}})
        column->addWidget(textLabel(letters, &host, pixels, bold));
    // The addendum's button, in the face of its own, and the loader with its image reader.
    column->addWidget(new AddendumArea(api, QString(), &host));
    column->addWidget(new LoaderWidget(8, &host));
    host.show();
    // The card holds its text back until asked, so it must be loaded before the render below, or
    // its bold, italic, underlined and list text would not be drawn.
    card->loadContent();
    QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
    host.render(&image);
    // The pane's own icons, drawn once into their cache.
    using icons::IconName;
    // The sizes repeat those used by buildHeader, buildActionBar and showAddenda. A size changed
    // there needs the same change here, or the drawing cached in advance is not the one the pane
    // asks for.
    const std::pair<IconName, int> paneIcons[] = {{IconName::ArrowBack, 22},  {IconName::Print, 22},
                                                  {IconName::Fullscreen, 22}, {IconName::Copy, 18},
                                                  {IconName::UnfoldLess, 20}, {IconName::UnfoldMore, 20},
                                                  {IconName::ExpandMore, 18}};
    for (const auto &[name, size] : paneIcons)
        icons::icon(name, icons::ThemeRole::Text, QSize(size, size), &host).pixmap(QSize(size, size));
}

// Counts whole days from the visit to today. A visit on 03/01/2024 seen on 03/08/2024 gives 7, the
// first value buildPane treats as too old for audio. A missing or unreadable date gives 0 and a
// future one a negative number, so in those cases the audio is still tried.
int PCSoupNote::daysSinceVisit(const std::optional<QString> &appDate, const QDate &today) {
    if (!appDate)
        return 0;
    const QDate visit = QDate::fromString(appDate->trimmed(), QStringLiteral("MM/dd/yyyy"));
    if (!visit.isValid())
        return 0;
    return int(visit.daysTo(today));
}

// Works on the address's path alone, so a query after the file name does not count. A last part of
// "visit.WAV" gives "wav"; "visit" has no dot and gives "mp3"; "visit." and "visit.x-wav" do not
// fit the shape of one to four letters or digits and give "mp3" as well. The result becomes part
// of a file name on disk.
QString PCSoupNote::audioExtension(const QString &url) {
    const QString path = QUrl(url).path();
    const QString last = path.section(QLatin1Char('/'), -1);
    const int dot = int(last.lastIndexOf(QLatin1Char('.')));
    if (dot < 0)
        return QStringLiteral("mp3");
    const QString extension = last.mid(dot + 1);
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9]{1,4}$"));
    return shape.match(extension).hasMatch() ? extension.toLower() : QStringLiteral("mp3");
}

// Prefix "soap_audio", number 0 and an address ending in "visit.WAV" make "soap_audio0.wav". The
// rest of the address plays no part, so downloads with the same prefix, number and extension share
// one path, which is why uses of a path are counted.
QString PCSoupNote::cacheFileName(const QString &prefix, int n, const QString &url) {
    return prefix + QString::number(n) + QLatin1Char('.') + audioExtension(url);
}

QString PCSoupNote::sectionText(const Soap &soap, const QString &title) {
    return PCSoapNotesBloc::sectionText(soap, title);
}

// Gives the titles in the order of Soap::sections(), leaving out sections that are null or empty,
// with the transcript last. buildPane makes one card per title, so this order is also the order of
// the cards.
QStringList PCSoupNote::shownSections(const Soap &soap, const std::optional<QString> &audioType) {
    QStringList out;
    for (const Soap::SectionEntry &entry : Soap::sections()) {
        const std::optional<QString> &text = soap.*entry.field;
        if (!text || text->isEmpty())
            continue;
        // Compared as sent: "Dictate" still shows its instruction.
        if (entry.field == &Soap::patient_instruction && audioType == QStringLiteral("dictate"))
            continue;
        out << QString::fromLatin1(entry.title);
    }
    if (soap.assembly_ai_content && !soap.assembly_ai_content->isEmpty())
        out << QStringLiteral("Transcript");
    return out;
}

// A missing audio type counts as "record", and the type is lowered in case before it is used,
// unlike the comparison in shownSections.
QStringList PCSoupNote::chooserTitles(const Soap &soap, const std::optional<QString> &audioType) {
    return soap.getTitleList(audioType.value_or(QStringLiteral("record")).toLower());
}

// Answers from the page the stack shows, not from the bloc's state. Both page pointers are tested
// first because the error page is made late and the pane is null between a reload and the next
// loaded note.
QString PCSoupNote::bodyKind() const {
    if (mErrorPage && mStack->currentWidget() == mErrorPage)
        return QStringLiteral("error");
    if (mPane && mStack->currentWidget() == mPane)
        return QStringLiteral("loaded");
    return QStringLiteral("loading");
}

// mCards holds guarded pointers, so a card that has been deleted reads as null and is passed over
// here.
QList<NewExpandableWidget *> PCSoupNote::cards() const {
    QList<NewExpandableWidget *> out;
    for (const auto &card : mCards)
        if (card)
            out << card.data();
    return out;
}

NewExpandableWidget *PCSoupNote::card(const QString &title) const {
    for (const auto &card : mCards)
        if (card && card->title == title)
            return card.data();
    return nullptr;
}

// Finds a button by the object name buildActionBar gave it: "print", "fullscreen", "copy" or
// "expand" after the prefix. Gives null when the note has no action bar, as when its visit summary
// is empty, so callers have to check.
QAbstractButton *PCSoupNote::actionButton(const QString &name) const {
    if (!mActionBar)
        return nullptr;
    return mActionBar->findChild<QAbstractButton *>(QStringLiteral("action_") + name);
}

// Must run while the old cards still exist, since their text, caret and message are read from
// them. Carets are cleared first because they belong to this reload alone; mKeptEdits is not
// cleared, as it may hold an edit from an earlier reload whose section has had no card since. A
// newer edit of the same title replaces the older.
void PCSoupNote::keepUnsavedEdits() {
    // A reload rebuilds every card from the server's text: an edit still open goes to the new card.
    mKeptCarets.clear();
    for (const auto &card : mCards)
        if (card)
            if (const std::optional<QString> html = card->unsavedHtml()) {
                mKeptEdits.insert(card->title, *html);
                if (const std::optional<int> caret = card->caretOffset())
                    mKeptCarets.insert(card->title, *caret);
                if (const std::optional<QString> why = card->editProblem())
                    mKeptProblems.insert(card->title, *why);
            }
}

// Joins the titles from both sources, each once and sorted, since the order of hash keys is not
// fixed. An edit of "Plan" that is both kept and awaited appears a single time.
QString PCSoupNote::unsavedTitle() const {
    QStringList titles = mKeptEdits.keys();
    for (const QString &title : mBloc->awaited().keys())
        if (!titles.contains(title))
            titles << title;
    titles.sort();
    return titles.join(QStringLiteral(", "));
}

// Counts edits kept without a card and sections the bloc still awaits. An edit open in a card is
// not in mKeptEdits, as buildPane took it out when it gave it back.
bool PCSoupNote::hasUnsavedChanges() const {
    return !mKeptEdits.isEmpty() || !mBloc->awaited().isEmpty();
}

QCoro::Task<bool> PCSoupNote::saveUnsaved() {
    // A section the server took but no load has shown yet goes again: a section save replaces the
    // section, so sending it twice does no harm.
    QHash<QString, QString> edits = mBloc->awaited();
    // On the same title the kept edit replaces the awaited one, because it is the later text: with
    // "A" awaited and "B" kept for Plan, "B" is sent.
    edits.insert(mKeptEdits);
    return saveKeptEdits(this, mApi, mLocal, details.audioId.value_or(QString()), std::move(edits));
}

// Clears both sources that hasUnsavedChanges looks at, together with the messages and carets that
// belong to the kept edits.
void PCSoupNote::discardUnsaved() {
    mKeptEdits.clear();
    mKeptProblems.clear();
    mKeptCarets.clear();
    mBloc->forgetAwaited();
}

// Saves the sections one after another and stops at the first that is refused. Those taken before
// it are already forgotten, so another try sends just the rest. The id and the edits come by value
// because the coroutine keeps them across its awaits, while api and local are references and must
// outlive it.
QCoro::Task<bool> PCSoupNote::saveKeptEdits(QPointer<PCSoupNote> self, ApiServices &api,
                                            const LocalDatas &local, QString audioId,
                                            QHash<QString, QString> edits) {
    for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
        const QString title = it.key();
        const QString html = it.value();
        const ApiResult<> saved = co_await api.updateSoapNotes(audioId, title, html);
        outcome_messages::show(local, saved);
        const bool accepted = saved.accepted();
        // The note may have been deleted during the await. Its members are then out of reach, so
        // the loop ends with the result of this one save.
        if (!self)
            co_return accepted;
        if (!accepted) {
            extensions::showTopSnack(self, EditSoapNoteBloc::saveFailedText);
            co_return false;
        }
        // Taken: the pane is being left, so no load will show it.
        self->mKeptEdits.remove(title);
        self->mKeptProblems.remove(title);
        self->mBloc->forgetAwaited(title);
    }
    co_return true;
}

void PCSoupNote::leave() {
    detached(leaveSettled(this), "leave the note");
}

// Closes the visit when the unsaved-work question was settled in favour of leaving and the note
// still exists after the wait. Otherwise the note stays as it is. Both back buttons come here
// through leave().
QCoro::Task<> PCSoupNote::leaveSettled(QPointer<PCSoupNote> self) {
    const bool clear = co_await unsaved_work::settle(self.data());
    if (self && clear)
        home_screen::closeRunningVisit(self);
}

void PCSoupNote::stateChanged() {
    const auto &state = mBloc->state();
    if (std::holds_alternative<PCSoapNotesBloc::PCSoapNotesLoading>(state)) {
        // Comes before the pane is deleted, because the open edits live in its cards.
        keepUnsavedEdits();
        if (mPane) {
            if (mCardsScroll)
                mKeptScroll = mCardsScroll->verticalScrollBar()->value();
            mCardsScroll = nullptr;
            // The addendum being recorded or typed outlives the reload.
            mAddendum->hide();
            // Moved back under the note first: as a child of the pane it would be deleted along
            // with it.
            mAddendum->setParent(this);
            mStack->removeWidget(mPane);
            // The players and downloads of the old pane stop with it, before a new file replaces theirs.
            delete mPane;
            mPane = nullptr;
            mBack = nullptr;
        }
        mCards.clear();
        mAddendumTiles.clear();
        mActionBar = nullptr;
        mPaneBuilt = false;
        // Marks what is still running for the old pane as out of date. Downloads, the addenda
        // request and the timed loading of cards compare the number they started with and stop
        // when it differs.
        ++mGeneration;
        mStack->setCurrentWidget(mLoader);
        return;
    }
    if (std::holds_alternative<PCSoapNotesBloc::PCSoapNotesError>(state)) {
        // A print that waited for this reload is dropped, so that it does not open after a later
        // Retry.
        mPendingPrint.reset();
        // No list of addenda comes: an addendum that waits for one stays in its panel.
        mAddendum->addendaListed(std::nullopt);
        mStack->setCurrentWidget(ensureErrorPage());
        return;
    }
    showLoaded(std::get<PCSoapNotesBloc::PCSoapNotesLoaded>(state));
    // Comes after showLoaded, which stores the reloaded note that pushPrint reads. The exchange
    // empties the request, so the next loaded state, such as one from folding the cards, does not
    // print again.
    if (mPendingPrint) {
        const QStringList titles = *std::exchange(mPendingPrint, std::nullopt);
        pushPrint(titles);
    }
}

// A loaded state arrives both after a fetch and after a fold or unfold. mPaneBuilt tells them
// apart: stateChanged clears it on loading, so the first loaded state after that builds the pane
// and later ones just update it.
void PCSoupNote::showLoaded(const PCSoapNotesBloc::PCSoapNotesLoaded &loaded) {
    if (!mPaneBuilt) {
        buildPane(loaded);
        return;
    }
    // Folding all keeps the pane, its audio and its addenda as they are.
    mSoap = loaded.soap;
    mMacros = loaded.macros;
    mExpandAll = loaded.expandAll;
    for (const auto &card : mCards)
        if (card)
            card->setExpandAll(mExpandAll);
    if (auto *toggle = actionButton(QStringLiteral("expand"))) {
        const bool all = mExpandAll.value_or(false);
        toggle->setToolTip(all ? QStringLiteral("Shrink All") : QStringLiteral("Expand All"));
        toggle->setIcon(icons::icon(all ? icons::IconName::UnfoldLess : icons::IconName::UnfoldMore,
                                    icons::ThemeRole::Text, QSize(20, 20), this));
    }
}

QWidget *PCSoupNote::buildHeader() {
    auto *header = new QFrame(mPane);
    header->setObjectName(QStringLiteral("noteHeader"));
    theme_roles::setRole(header, "noteHeader");
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 6, 8, 6);
    auto *back = new QToolButton(header);
    back->setObjectName(QStringLiteral("noteBack"));
    back->setAutoRaise(true);
    theme_roles::setRole(back, "pageBarTool");
    back->setMinimumSize(40, 40);
    back->setIconSize(QSize(22, 22));
    back->setIcon(icons::icon(icons::IconName::ArrowBack, icons::ThemeRole::Text, QSize(22, 22), this));
    back->setToolTip(QStringLiteral("Back"));
    back->setCursor(Qt::PointingHandCursor);
    // The shortcut belongs to the button, so Escape goes through leave() and its unsaved-work
    // question just as a click does.
    back->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(back, &QToolButton::clicked, this, &PCSoupNote::leave);
    mBack = back;
    row->addWidget(back, 0, Qt::AlignVCenter);
    auto *middle = new QVBoxLayout;
    middle->setSpacing(2);
    // The name is isolated so that a right-to-left name does not reorder the text around it.
    QLabel *name = textLabel(bidi_text::isolated(details.patient_name.value_or(QStringLiteral("Unknown"))),
                             header, 16, true);
    name->setObjectName(QStringLiteral("notePatientName"));
    name->setAlignment(Qt::AlignCenter);
    // The separator is there even when a part is missing: a date without a time reads "03/01/2024
    // - ".
    QLabel *when = textLabel(details.appDate.value_or(QString()) + QStringLiteral(" - ") +
                                 details.start_time.value_or(QString()),
                             header, 13);
    when->setObjectName(QStringLiteral("noteVisitTime"));
    when->setAlignment(Qt::AlignCenter);
    middle->addWidget(name);
    middle->addWidget(when);
    row->addLayout(middle, 1);
    // Balances the back arrow so the name stays centred.
    row->addSpacing(40);
    return header;
}

QWidget *PCSoupNote::buildActionBar(QWidget *parent) {
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("noteActionBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(4);
    row->addStretch(1);
    // The object name made here is the one actionButton looks for, so the first argument is a key
    // used elsewhere and not just a label.
    const auto add = [&](const QString &name, icons::IconName icon, const QString &tip, int size,
                         std::function<void()> onPress) {
        auto *button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("action_") + name);
        button->setAutoRaise(true);
        theme_roles::setRole(button, "pageBarTool");
        button->setMinimumSize(40, 40);
        button->setIconSize(QSize(size, size));
        button->setIcon(icons::icon(icon, icons::ThemeRole::Text, QSize(size, size), this));
        button->setToolTip(tip);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QToolButton::clicked, this, std::move(onPress));
        row->addWidget(button);
    };
    add(QStringLiteral("print"), icons::IconName::Print, QStringLiteral("Print"), 22,
        [this] { printPressed(); });
    add(QStringLiteral("fullscreen"), icons::IconName::Fullscreen, QStringLiteral("Full Screen"), 22, [this] {
        // Reads mSoap when pressed, so the full screen gets the note as last loaded and not as it
        // was when the bar was built.
        if (mSoap)
            ContextExtension::navigationPush(this, QStringLiteral("/full_screen"),
                                             QVariant::fromValue(*mSoap));
    });
    add(QStringLiteral("copy"), icons::IconName::Copy, QStringLiteral("Copy"), 18, [this] { copyPressed(); });
    const bool all = mExpandAll.value_or(false);
    add(QStringLiteral("expand"), all ? icons::IconName::UnfoldLess : icons::IconName::UnfoldMore,
        all ? QStringLiteral("Shrink All") : QStringLiteral("Expand All"), 20, [this] { toggleExpand(); });
    return bar;
}

// Remembers the state and file, then rebuilds what the audio card holds. The two fields outlive
// the pane, which lets buildPane see after a reload that a file was already playing. The state is
// one of "loading", "player", "unavailable", "failed" or "nospace"; any other value, such as
// "none", shows that there is no audio. The file matters for "player" alone.
void PCSoupNote::setAudioState(const QString &state, const QString &file) {
    mAudioState = state;
    mAudioFile = file;
    if (!mAudioCard)
        return;
    // The cast relies on buildPane having given the card a QVBoxLayout before the first call. The
    // old contents are deleted at once, so a former player is gone before a new one is made.
    auto *layout = static_cast<QVBoxLayout *>(mAudioCard->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        delete item;
    }
    const auto centred = [&](const QString &text) {
        QLabel *label = textLabel(text, mAudioCard, 13);
        label->setObjectName(QStringLiteral("noteAudioText"));
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    };
    if (state == QLatin1String("loading")) {
        auto *progress = new QProgressBar(mAudioCard);
        progress->setObjectName(QStringLiteral("noteAudioProgress"));
        // A range of 0 to 0 makes the bar a busy indicator, which it remains until
        // showAudioProgress learns a total size.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(6);
        layout->addWidget(progress);
    } else if (state == QLatin1String("player")) {
        layout->addWidget(new PlayerWidgetWindows(file, 23, 14, std::nullopt, mAudioCard));
    } else if (state == QLatin1String("unavailable")) {
        centred(audioUnavailableText);
    } else if (state == QLatin1String("failed")) {
        centred(audioFailedText);
    } else if (state == QLatin1String("nospace")) {
        centred(audioNoSpaceText);
    } else {
        centred(QStringLiteral("No audio is available for this visit."));
    }
}

// Builds both columns anew from a freshly loaded note. The order matters: kept edits are sorted
// out before the cards are made, the carets are followed once the cards exist, and the audio and
// addenda requests start last, when the widgets they fill are in place.
void PCSoupNote::buildPane(const PCSoapNotesBloc::PCSoapNotesLoaded &loaded) {
    mPaneBuilt = true;
    mSoap = loaded.soap;
    mMacros = loaded.macros;
    mExpandAll = loaded.expandAll;
    const int generation = mGeneration;
    const int paneWidth = sizes::px(width, 1);

    mPane = new QWidget(mStack);
    mPane->setObjectName(QStringLiteral("notePane"));
    auto *column = new QVBoxLayout(mPane);
    column->setContentsMargins(8, 8, 8, 0);
    column->setSpacing(8);
    column->addWidget(buildHeader());

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    column->addLayout(row, 1);

    // Left: what was recorded, the addendum area and the addenda.
    auto *left = new QWidget;
    left->setObjectName(QStringLiteral("noteLeftColumn"));
    QScrollArea *leftScroll = scrollColumn(left, mPane);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(4, 4, 8, 8);
    leftColumn->setSpacing(8);
    // Asks whether the summary is present, not whether it has text. An empty summary therefore
    // still reads "Recorded Conversation", while the action bar further down, which wants text, is
    // left out.
    const bool conversation = mSoap && mSoap->visitsummary_note.has_value();
    mKindLabel = textLabel(conversation ? QStringLiteral("Recorded Conversation")
                                        : QStringLiteral("Recorded Dictation"),
                           left, 15, true);
    mKindLabel->setObjectName(QStringLiteral("noteKind"));
    leftColumn->addWidget(mKindLabel);
    leftColumn->addWidget(divider(left));
    mAudioCard = new QFrame(left);
    mAudioCard->setObjectName(QStringLiteral("noteAudioCard"));
    theme_roles::setRole(mAudioCard, "noteCard");
    auto *audioLayout = new QVBoxLayout(mAudioCard);
    audioLayout->setContentsMargins(10, 10, 10, 10);
    leftColumn->addWidget(mAudioCard);
    // The addendum recorder's place; the note's addendum form fills it.
    mAddendumArea = new QWidget(left);
    mAddendumArea->setObjectName(QStringLiteral("addendumArea"));
    auto *areaLayout = new QVBoxLayout(mAddendumArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    // Adding the form to this layout moves it from the note into the new pane. It has to be shown
    // again because it was hidden when it was made or when the last pane went.
    areaLayout->addWidget(mAddendum);
    mAddendum->show();
    leftColumn->addWidget(mAddendumArea);
    auto *addenda = new QWidget(left);
    addenda->setObjectName(QStringLiteral("noteAddenda"));
    mAddendaLayout = new QVBoxLayout(addenda);
    mAddendaLayout->setContentsMargins(0, 0, 0, 0);
    mAddendaLayout->setSpacing(6);
    leftColumn->addWidget(addenda);
    leftColumn->addStretch(1);
    // Takes a fixed share, rounded down: a pane 1000 pixels wide gives this column 280. The cards'
    // column has the stretch and gets what remains.
    leftScroll->setFixedWidth(int(paneWidth * 0.28));
    theme_roles::setRole(leftScroll->verticalScrollBar(), "clearScrollBar");
    row->addWidget(leftScroll);

    auto *line = divider(mPane, Qt::Vertical);
    theme_roles::setRole(line, "accentDivider");
    row->addWidget(line);

    // Right: the action bar and one card per section.
    auto *right = new QWidget;
    right->setObjectName(QStringLiteral("noteRightColumn"));
    mCardsScroll = scrollColumn(right, mPane);
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(8, 0, 8, 8);
    rightColumn->setSpacing(8);
    mActionBar = nullptr;
    if (mSoap && mSoap->visitsummary_note && !mSoap->visitsummary_note->isEmpty()) {
        mActionBar = buildActionBar(right);
        rightColumn->addWidget(mActionBar);
    }
    rightColumn->addSpacing(10);
    mCardsLayout = rightColumn;
    mCards.clear();
    // A section the server took but this load does not show goes back to editing, with why; one
    // this load shows leaves editing, unless it was edited again meanwhile.
    for (auto it = loaded.notShown.cbegin(); it != loaded.notShown.cend(); ++it)
        mKeptEdits.insert(it.key(), it.value());
    if (mSoap)
        for (const QString &title : loaded.shown)
            if (mKeptEdits.contains(title) &&
                PCSoapNotesBloc::shows(sectionText(*mSoap, title), mKeptEdits[title])) {
                mKeptEdits.remove(title);
                mKeptProblems.remove(title);
            }
    if (mSoap) {
        const bool isRecord = details.audioType.value_or(QString()).toLower() == QLatin1String("record");
        for (const QString &title : shownSections(*mSoap, details.audioType)) {
            auto *bloc =
                new EditSoapNoteBloc(mApi, mLocal, details.audioId.value_or(QString()), title, mMacros);
            auto *card =
                new NewExpandableWidget(title, sectionText(*mSoap, title), mExpandAll, isRecord, bloc, right);
            rightColumn->addWidget(card);
            mCards << card;
            // The new card takes the edit back; an edit whose section did not come back stays kept.
            if (mKeptEdits.contains(title)) {
                const std::optional<QString> kept =
                    mKeptProblems.contains(title) ? std::optional(mKeptProblems.take(title)) : std::nullopt;
                // A section missing from this load gets a message chosen by whether the server
                // refused it; otherwise the card keeps the message it had before the reload.
                const std::optional<QString> why =
                    loaded.notShown.contains(title)
                        ? std::optional(loaded.refused.contains(title) ? EditSoapNoteBloc::saveFailedText
                                                                       : EditSoapNoteBloc::notShownText)
                        : kept;
                // What the card said before a reload it says on, not again.
                const std::optional<int> caret =
                    mKeptCarets.contains(title) ? std::optional(mKeptCarets.take(title)) : std::nullopt;
                // The third argument is true when the message is new. After a first refusal
                // nothing was kept, so the two differ; if the next reload brings the same message
                // back, they are equal and it is false. take() empties the kept entry, leaving the
                // card as the holder of the edit.
                card->resumeEditing(mKeptEdits.take(title), why, why != kept, caret);
            }
        }
    }
    for (const QString &title : loaded.notShown.keys())
        if (mKeptEdits.contains(title)) {
            // No card to take it back: it waits for the unsaved-work question.
            extensions::showTopSnack(this, loaded.refused.contains(title) ? EditSoapNoteBloc::saveFailedText
                                                                          : EditSoapNoteBloc::notShownText);
            // One message is enough, even when several sections have no card.
            break;
        }
    rightColumn->addStretch(1);
    row->addWidget(mCardsScroll, 1);
    followCarets(mCardsScroll);
    // The exchange makes the remembered place serve one pane. A column that was at its top needs
    // no restoring.
    if (const std::optional<int> kept = std::exchange(mKeptScroll, std::nullopt); kept && *kept > 0) {
        // The new cards lay out after this: the place is taken back once the column is that long.
        QScrollBar *bar = mCardsScroll->verticalScrollBar();
        auto *once = new QObject(bar);
        // Each growth moves the bar as far towards the place as it can go. With a place of 800, a
        // maximum of 500 scrolls to 500, and a later maximum of 1200 scrolls to 800. Deleting the
        // context object then ends the connection, so later growth leaves the provider's own
        // scrolling alone.
        connect(bar, &QScrollBar::rangeChanged, once, [bar, once, place = *kept](int, int maximum) {
            bar->setValue(std::min(place, maximum));
            if (maximum >= place)
                once->deleteLater();
        });
    }

    mStack->addWidget(mPane);
    mStack->setCurrentWidget(mPane);
    // The first screens now, the rest in larger steps on the next turns of the event loop, top to
    // bottom: the pane shows (and paints) before a long note's last section is read, a short note
    // paints once, whole, and a long one in a few steps, each no longer than a plain text view
    // takes to read the same text.
    if (loadSomeCards(firstTurnLength))
        loadCardsInTurn(this, generation);

    // The audio is fetched once for this load of the note; folding the cards does not fetch it again.
    const int days = daysSinceVisit(details.appDate, QDate::currentDate());
    DevDebugExtension::toLog(QStringLiteral("day ") + QString::number(days));
    // Zero, which also stands for an unknown date, and negative day counts fall below the limit
    // and go on to the checks for a file.
    if (days >= 7) {
        setAudioState(QStringLiteral("unavailable"));
    } else if (mSoap && mSoap->audioFilePath && !mSoap->audioFilePath->isEmpty()) {
        // The same audio is reused when the last state was a player, the address is unchanged and
        // the file is still on disk. If one of these fails, it is downloaded again.
        if (mAudioState == QLatin1String("player") && mAudioUrl == *mSoap->audioFilePath &&
            QFileInfo::exists(mAudioFile)) {
            // A reload (after a save) brings the same audio: the file this note fetched plays on.
            setAudioState(QStringLiteral("player"), mAudioFile);
        } else {
            mAudioUrl = *mSoap->audioFilePath;
            setAudioState(QStringLiteral("loading"));
            detached(loadAudio(this, mDio, *mSoap->audioFilePath, generation), "note audio load");
        }
    } else {
        setAudioState(QStringLiteral("none"));
    }
    detached(loadAddenda(this, mApi, mLocal, details.audioId.value_or(QString()), generation),
             "addenda load");
}

// Loads cards from the top until the turn's length is used up, and returns true while a card is
// still waiting. The length is checked before a card and not after it: with a limit of 1000 and
// cards of 600, 700 and 300, the first two load, making 1300, and the third waits. Thus a card
// longer than the limit still loads, provided the limit is above zero.
bool PCSoupNote::loadSomeCards(qsizetype turnLength) {
    qsizetype loaded = 0;
    for (const auto &card : std::as_const(mCards)) {
        if (!card || !card->contentPending())
            continue;
        if (loaded >= turnLength)
            return true;
        loaded += card->pendingLength();
        card->loadContent();
    }
    return false;
}

// Each turn sets up the next while cards remain. The timer has the note as its context, and the
// generation check ends the chain when a reload has replaced the cards it was loading.
void PCSoupNote::loadCardsInTurn(QPointer<PCSoupNote> self, int generation) {
    QTimer::singleShot(0, self, [self, generation] {
        if (self && self->mGeneration == generation && self->loadSomeCards(laterTurnLength))
            loadCardsInTurn(self, generation);
    });
}

// Static and holding a guarded pointer, because the download may outlast the note; the address is
// taken by value for the same reason. The file is counted first, even if its pane is gone, and
// after that the generation decides whether it may be shown.
QCoro::Task<> PCSoupNote::loadAudio(QPointer<PCSoupNote> self, DioServices &dio, QString url,
                                    int generation) {
    if (self)
        ++self->mAudioDownloads;
    const auto progress = [self, generation](qint64 received, qint64 total) {
        if (self && self->mGeneration == generation)
            self->showAudioProgress(received, total);
    };
    const AudioFile file = co_await getFile(dio, QStringLiteral("soap_audio"), url, 0, progress);
    keepDownload(self, file.path);
    if (!self || self->mGeneration != generation)
        co_return;
    if (file.path)
        self->setAudioState(QStringLiteral("player"), *file.path);
    else
        self->setAudioState(file.noSpace ? QStringLiteral("nospace") : QStringLiteral("failed"));
    // Sent for failures too, with an empty path, but not when the note or its pane was replaced
    // meanwhile.
    Q_EMIT self->downloadFinished(QStringLiteral("soap_audio"), 0, file.path.value_or(QString()));
}

void PCSoupNote::showAudioProgress(qint64 received, qint64 total) {
    auto *bar =
        mAudioCard ? mAudioCard->findChild<QProgressBar *>(QStringLiteral("noteAudioProgress")) : nullptr;
    // Without a known total there is no share to show, so the bar stays a busy indicator and
    // audioProgress is not emitted.
    if (!bar || total <= 0)
        return;
    // In thousandths: a media file's bytes do not fit the bar's int.
    bar->setRange(0, 1000);
    // Multiplied in 64 bits before dividing, so the fraction is not lost: 1,500,000 of 6,000,000
    // bytes gives 250. The clamp holds the value within the range when more arrives than was
    // announced.
    bar->setValue(int(std::clamp<qint64>(received * 1000 / total, 0, 1000)));
    Q_EMIT audioProgress(received, total);
}

// Started anew for each pane. A result that comes after a reload is dropped, since the reload's
// own request fills the new pane. A failed request still goes on to showAddenda, so addendaShown
// follows in that case too.
QCoro::Task<> PCSoupNote::loadAddenda(QPointer<PCSoupNote> self, ApiServices &api, const LocalDatas &local,
                                      QString audioId, int generation) {
    const ApiResult<QList<Addendum>> addenda = co_await api.getAddendum(audioId);
    outcome_messages::show(local, addenda);
    if (!self || self->mGeneration != generation)
        co_return;
    self->showAddenda(addenda.valueOr());
}

// Adds a folded tile per addendum, numbered from 1 in the order given. The number is both the
// title and part of the audio's file name, so "Addendum 2" stores its recording under "addnedum_2"
// and an extension. The layout is not cleared here; it starts empty because each pane makes its
// own.
void PCSoupNote::showAddenda(const QList<Addendum> &addenda) {
    int n = 0;
    for (const Addendum &addendum : addenda) {
        ++n;
        auto *tile = new QFrame;
        tile->setObjectName(QStringLiteral("addendumTile"));
        theme_roles::setRole(tile, "noteCard");
        auto *tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(8, 4, 8, 4);
        auto *head = new QToolButton(tile);
        head->setObjectName(QStringLiteral("addendumHead"));
        head->setText(QStringLiteral("Addendum ") + QString::number(n));
        head->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        head->setIcon(icons::icon(icons::IconName::ExpandMore, icons::ThemeRole::Text, QSize(18, 18), this));
        head->setAutoRaise(true);
        theme_roles::setRole(head, "textTool");
        head->setCheckable(true);
        head->setCursor(Qt::PointingHandCursor);
        head->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tileColumn->addWidget(head);
        auto *body = new QWidget(tile);
        body->setObjectName(QStringLiteral("addendumBody"));
        auto *bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(0, 0, 0, 25);
        auto *dateRow = new QHBoxLayout;
        dateRow->addWidget(textLabel(QStringLiteral("Date: ") + addendum.displayVisitDt, body, 13), 1);
        auto *copy = new QToolButton(body);
        copy->setObjectName(QStringLiteral("addendumCopy"));
        copy->setAutoRaise(true);
        copy->setMinimumSize(32, 32);
        copy->setIcon(icons::icon(icons::IconName::Copy, icons::ThemeRole::Text, QSize(18, 18), this));
        copy->setToolTip(QStringLiteral("Copy"));
        // Put together now and captured by value, since the list the addendum belongs to is gone
        // by the time the button is clicked.
        const QString copied = QStringLiteral("Notes:\n") + addendum.description +
                               QStringLiteral("\nTranscript:\n") + addendum.transcribe_text;
        connect(copy, &QToolButton::clicked, this, [copied] { clipboard::setText(copied); });
        dateRow->addWidget(copy);
        bodyColumn->addLayout(dateRow);
        if (!addendum.audioFilePath.isEmpty()) {
            auto *slot = new QWidget(body);
            slot->setObjectName(QStringLiteral("addendumAudio"));
            auto *slotLayout = new QVBoxLayout(slot);
            slotLayout->setContentsMargins(0, 0, 0, 0);
            auto *progress = new QProgressBar(slot);
            progress->setRange(0, 0);
            progress->setTextVisible(false);
            progress->setFixedHeight(6);
            slotLayout->addWidget(progress);
            bodyColumn->addWidget(slot);
            // Started with the slot and its layout already complete: a refused address makes the
            // coroutine run to its end inside this call and replace the progress bar at once. The
            // visit's age is not considered here, unlike for the note's own audio.
            detached(loadAddendumAudio(this, mDio, slot, addendum.audioFilePath, n, mGeneration),
                     "addendum audio load");
        }
        bodyColumn->addWidget(textLabel(QStringLiteral("Notes:"), body, 13, true));
        bodyColumn->addWidget(textLabel(addendum.description, body, 13));
        bodyColumn->addWidget(textLabel(QStringLiteral("Transcript:"), body, 13, true));
        bodyColumn->addWidget(textLabel(addendum.transcribe_text, body, 13));
        // Hidden to match the unchecked head; from here on the toggled signal keeps the two in
        // step.
        body->hide();
        tileColumn->addWidget(body);
        connect(head, &QToolButton::toggled, tile, [this, head, body](bool open) {
            body->setVisible(open);
            head->setIcon(icons::icon(open ? icons::IconName::ExpandLess : icons::IconName::ExpandMore,
                                      icons::ThemeRole::Text, QSize(18, 18), this));
        });
        mAddendaLayout->addWidget(tile);
        mAddendumTiles << tile;
    }
    // Told after the tiles are in place, with the same list, so that an addendum waiting for a
    // listing can be settled.
    mAddendum->addendaListed(addenda);
    Q_EMIT addendaShown(int(addenda.size()));
}

// The slot is guarded apart from the note because it goes with its pane while the note lives on.
// As in loadAudio, the file is counted before these checks, so one that arrives late is still
// deleted with its last user.
QCoro::Task<> PCSoupNote::loadAddendumAudio(QPointer<PCSoupNote> self, DioServices &dio,
                                            QPointer<QWidget> slot, QString url, int n, int generation) {
    const AudioFile file = co_await getFile(dio, QStringLiteral("addnedum_"), url, n);
    const std::optional<QString> &path = file.path;
    keepDownload(self, path);
    if (!self || !slot || self->mGeneration != generation)
        co_return;
    auto *layout = slot->layout();
    // Takes out the busy bar, so that the slot ends up holding either the player or the message.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (path) {
        layout->addWidget(new PlayerWidgetWindows(*path, 23, 14, true, slot));
    } else {
        QLabel *label = textLabel(file.noSpace ? audioNoSpaceText : audioFailedText, slot, 12);
        label->setObjectName(QStringLiteral("noteAudioText"));
        layout->addWidget(label);
    }
    Q_EMIT self->downloadFinished(QStringLiteral("addnedum_"), n, path.value_or(QString()));
}

// Returns the ticked titles, and an empty list when there is no widget to show the dialog on. A
// dialog that ends without a value gives an empty list too, because an invalid QVariant converts
// to one, so print and copy treat empty as nothing to do.
QCoro::Task<QStringList> PCSoupNote::chooseSections(QPointer<QWidget> context, QStringList titles) {
    if (!context)
        co_return QStringList();
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("sectionChooser"));
    auto *column = new QVBoxLayout(body);
    QLabel *heading = textLabel(QStringLiteral("Select options to proceed"), body, 16, true);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    column->addWidget(divider(body));
    column->addWidget(new CheckBoxSelector(titles, body));
    const QVariant chosen = co_await ContextExtension::showContentDialog(context, body);
    co_return chosen.toStringList();
}

void PCSoupNote::printPressed() {
    // Copied before the fetch is added, so the dialog offers the sections of the note on screen
    // whatever the reload does. Before any note has loaded there is nothing to choose from, and
    // the press just reloads.
    const std::optional<Soap> shown = mSoap;
    // The note reloads behind the dialog, and what that reload brings back is what is printed:
    // the server may hold a newer note than the one on screen.
    mPendingPrint.reset();
    mBloc->add(PCSoapNotesBloc::PCSoapNotesFecth{});
    if (!shown)
        return;
    detached(print(this, chooserTitles(*shown, details.audioType)), "note print");
}

// The reload and the dialog run side by side, and either may finish first. If the note is still
// loading, the choice waits in mPendingPrint for stateChanged; if it has loaded, the print screen
// opens at once.
QCoro::Task<> PCSoupNote::print(QPointer<PCSoupNote> self, QStringList titles) {
    const QStringList chosen = co_await chooseSections(self.data(), titles);
    if (!self || chosen.isEmpty())
        co_return;
    if (self->mBloc->stateIs<PCSoapNotesBloc::PCSoapNotesLoading>())
        self->mPendingPrint = chosen;
    else if (self->mBloc->stateIs<PCSoapNotesBloc::PCSoapNotesLoaded>())
        self->pushPrint(chosen);
    // A failed reload prints nothing: the pane shows the failure with its Retry.
}

// Takes the note from mSoap as it is now, while the titles come from the earlier choice. The
// argument's order is name, note, titles.
void PCSoupNote::pushPrint(const QStringList &titles) {
    if (!mSoap)
        return;
    const QVariantList argument{details.patient_name.value_or(QStringLiteral("Unknown")),
                                QVariant::fromValue(*mSoap), titles};
    ContextExtension::navigationPush(this, QStringLiteral("print_screen"), argument);
}

void PCSoupNote::copyPressed() {
    if (mSoap)
        detached(copy(this, mSoap, chooserTitles(*mSoap, details.audioType)), "note copy");
}

// Works on the note handed over at the press, so a reload behind the open dialog does not change
// what is copied. This differs from print, which wants the reloaded note.
QCoro::Task<> PCSoupNote::copy(QPointer<PCSoupNote> self, std::optional<Soap> soap, QStringList titles) {
    const QStringList chosen = co_await chooseSections(self.data(), titles);
    if (!self || chosen.isEmpty() || !soap)
        co_return;
    const Soap::CopyForms forms = soap->toCopyForms(chosen);
    clipboard::setHtml(forms.html, forms.plain);
    extensions::showTopSnack(self, QStringLiteral("Selected items copied to clipboard"));
}

void PCSoupNote::toggleExpand() {
    // Goes back and forth between true and no value: true becomes none, and none or false becomes
    // true. The note and macros travel with the event because showLoaded replaces both members
    // from the state that follows.
    const std::optional<bool> next = mExpandAll.value_or(false) ? std::nullopt : std::optional<bool>(true);
    mBloc->add(PCSoapNotesBloc::PCSoapExpand{next, mSoap, mMacros});
}
