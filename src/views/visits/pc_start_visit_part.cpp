/*
 * Fills the start-visit panel with one of three contents, chosen from the visit bloc's state: the
 * running visit's panel, a loader, or the tiles that start a visit. rebuild() makes the choice and
 * replaceContent() swaps the widget in; updateChat() and placeOverlays() then set up the chat
 * button and chat panel that float above it. The tile actions and a paused visit end in
 * home_screen::startVisit, each behind a check that no visit is under way. Only the chat bloc's
 * changes are connected here, so a new visit state shows once rebuild() runs again.
 */
#include "views/visits/pc_start_visit_part.h"
#include "base/common/bidi_text.h"

#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "services/common/file_picker_services.h"
#include "services/common/local_datas.h"
#include "state/support/chat_open_bloc.h"
#include "state/visits/between_list_and_record_bloc.h"
#include "views/common/app_colors.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/pc_widgets.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"
#include "views/support/chat_container.h"
#include "views/visits/home_helpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFont pixelFont(int pixels, QFont::Weight weight = QFont::Normal) {
    return theme_roles::font(pixels, weight);
}

// The panel's line icons, white on the primary colour of their buttons and tiles.
QIcon lineIcon(icons::IconName name, int size, const QWidget *context) {
    return icons::icon(name, icons::ThemeRole::OnPrimary, QSize(size, size), context);
}

// Justified running text; the plain text stays readable from the "plainText" property.
QLabel *justifiedLabel(const QString &text, int pixels, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    // The label renders rich text, so the text is escaped first; a "<" or "&" in it then shows as
    // typed instead of being read as markup.
    label->setText(QStringLiteral("<p align=\"justify\">%1</p>").arg(text.toHtmlEscaped()));
    label->setProperty("plainText", text);
    label->setFont(pixelFont(pixels));
    return label;
}

QFrame *divider(const char *role, QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    theme_roles::setRole(line, role);
    return line;
}

// A missing bloc counts as not at rest, so callers need no null check of their own and start
// nothing without one.
bool atRest(const PCStartVisitBloc *bloc) {
    return bloc && bloc->stateIs<PCStartVisitBloc::StartVisitInitial>();
}

// The file picker is a coroutine: the part may be gone when it comes back.
[[nodiscard]] QCoro::Task<> pickThenUpload(FilePickerServices *files, QPointer<PcStartVisitPart> part,
                                           std::optional<AppointmentDetails> details,
                                           std::optional<PausedData> paused) {
    // The coroutine outlives the click that started it, so row and paused data are passed by
    // value: they stay those of the moment the tile was clicked, whatever is selected while the
    // picker is open.
    const std::optional<FilePickResult> picked = co_await files->selectFiles(true);
    if (!part || !picked || picked->path().isEmpty())
        co_return;
    // Checked after the picker returns, not before it opens, because another visit may have begun
    // in the meantime.
    if (!atRest(BlocProvider::find<PCStartVisitBloc>(part)))
        co_return;
    home_screen::startVisit(part, PCStartVisitBloc::StartVisit{RecordTypes::upload, picked->path(),
                                                               std::move(details), std::move(paused)});
}

} // namespace

// Points into the stored user info instead of copying it, and is null when there is none. Callers
// fetch it afresh on each use rather than keep the pointer.
const UserInfo *PcStartVisitPart::profile() const {
    return mLocal.userInfo ? &*mLocal.userInfo : nullptr;
}

// Shared by the help button and the dialog's heading, so the two stay the same. The string is
// built on the first call and lives on, which makes returning a reference valid.
const QString &PcStartVisitPart::helpTitle() {
    static const QString title = QStringLiteral("How do I tell my patient about Kelvora");
    return title;
}

const QString &PcStartVisitPart::helpText() {
    static const QString text = QString::fromUtf8(
        "To give you my full attention and provide the best possible care, I'll be using Kelvora AI to "
        "transcribe our conversation. This allows me to focus entirely on you while Kelvora AI handles the "
        "note-taking. Kelvora AI is fully HIPAA-compliant, ensuring your privacy and security. You have the "
        "option to access, revoke, or delete your data at any time. Kelvora AI is designed for accuracy, and "
        "I "
        "personally review and approve all notes. If you\u2019d prefer not to use it at any point, just let "
        "me "
        "know, and I can disable it. Choosing not to use Kelvora AI will not impact your care in any way.");
    return text;
}

// The blocs are looked up from the parent, so the parent must already sit below their providers
// when the part is made. Either may come back null: without a visit bloc the tiles show but start
// nothing, and without a chat bloc the chat button does nothing.
PcStartVisitPart::PcStartVisitPart(const LocalDatas &local, FilePickerServices &files,
                                   std::optional<AppointmentDetails> selected, double initialWidth,
                                   std::optional<PausedData> paused, const HomeFactories &factories,
                                   QWidget *parent)
    : QWidget(parent), mLocal(local), mFiles(files), mMakeVisitPanel(factories.visitPanel),
      mMakeChatPanel(factories.chatPanel), mBloc(BlocProvider::find<PCStartVisitBloc>(parent)),
      mChat(BlocProvider::find<ChatOpenBloc>(parent)) {
    setObjectName(QStringLiteral("pcStartVisitPart"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The button is in no layout: it floats over the content and placeOverlays() positions it. It
    // stays hidden until updateChat() has looked at the mode and the user.
    mChatButton = new QToolButton(this);
    mChatButton->setObjectName(QStringLiteral("scribeChatButton"));
    mChatButton->setProperty(ThemeDatas::roleProperty, QStringLiteral("chatFab"));
    mChatButton->setProperty("focusRingRound", true);
    mChatButton->setFixedSize(56, 56);
    mChatButton->setIconSize(QSize(26, 26));
    mChatButton->setCursor(Qt::PointingHandCursor);
    mChatButton->hide();
    connect(mChatButton, &QToolButton::clicked, this, [this] {
        if (!mChat)
            return;
        // Closing takes the panel away, with a message being typed in it: that is asked first.
        if (auto *chat = qobject_cast<ChatContainer *>(mChatPanel.data()); chat && mChat->isOpen()) {
            chat->requestClose();
            return;
        }
        // Reached when the chat is closed, or when it is open with a panel that is not a
        // ChatContainer. The event carries the opposite of the present state, so the button works
        // as a toggle.
        mChat->add(OpenChat{!mChat->isOpen()});
    });
    mChatSlot = new QWidget(this);
    mChatSlot->setObjectName(QStringLiteral("scribeChatSlot"));
    // Keeps Qt from filling the slot's background, so the content below can show through where the
    // chat panel paints nothing.
    mChatSlot->setAttribute(Qt::WA_NoSystemBackground);
    auto *slotLayout = new QVBoxLayout(mChatSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    mChatSlot->hide();
    if (mChat)
        connect(mChat, &BlocBase::stateChanged, this, &PcStartVisitPart::updateChat);

    // Has to come last: rebuild() ends in updateChat(), which uses the chat button and the slot
    // without checking that they exist.
    rebuild(std::move(selected), std::move(paused), initialWidth);
}

void PcStartVisitPart::rebuild(std::optional<AppointmentDetails> selected, std::optional<PausedData> paused,
                               double newWidth) {
    // The fields are set before any content is built, because buildTiles() reads details and
    // panelWidth from them.
    details = std::move(selected);
    pausedData = std::move(paused);
    panelWidth = newWidth;

    std::optional<HomeFactories::VisitPanelRequest> visit;
    if (mBloc) {
        const auto &state = mBloc->state();
        // The visit's row and paused ids come from the state that started it, not from the list's
        // selection now: selecting another card while it runs must not move it to that patient.
        if (const auto *recorder = std::get_if<PCStartVisitBloc::ShowRecorder>(&state))
            visit = HomeFactories::VisitPanelRequest{recorder->details, recorder->isDictate, std::nullopt,
                                                     recorder->pausedData, panelWidth};
        else if (const auto *player = std::get_if<PCStartVisitBloc::ShowPlayer>(&state))
            visit = HomeFactories::VisitPanelRequest{player->details, std::nullopt, player->path,
                                                     player->pausedData, panelWidth};
    }

    if (visit) {
        // The width is left out of the comparison, so resizing does not tear down a running
        // recorder. With a panel made at 800 and a rebuild at 700, the copy gets 800 and compares
        // equal, and the panel stays; a different row, path or paused visit still replaces it.
        HomeFactories::VisitPanelRequest comparable = *visit;
        if (mVisit)
            comparable.width = mVisit->width;
        if (mMode != Mode::Visit || !mContent || !mVisit || !(*mVisit == comparable)) {
            QWidget *view = nullptr;
            if (mMakeVisitPanel)
                view = mMakeVisitPanel(this, *visit);
            // The view is null when no panel factory was given; replaceContent() then puts an
            // empty widget in its place.
            replaceContent(view, Mode::Visit);
        }
        // Stored even when the panel was kept, so the next comparison starts from the latest
        // width.
        mVisit = visit;
    } else if (mBloc && mBloc->stateIs<PCStartVisitBloc::StartVisitLoading>()) {
        mVisit.reset();
        // A loader already on show is kept, so its animation does not start over on each rebuild.
        if (mMode != Mode::Loading || !mContent) {
            auto *loader = new LoaderWidget(1.0, this);
            loader->setObjectName(QStringLiteral("startVisitLoader"));
            // The loader's box is as high as the window; below the app bar it takes what is left,
            // with the animation centred in it.
            loader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
            replaceContent(loader, Mode::Loading);
        }
    } else {
        mVisit.reset();
        // Unlike the other two contents, the tiles are built anew on each pass: the patient name
        // and the tile widths are fixed when the widgets are made, so a new row or width needs new
        // ones.
        replaceContent(buildTiles(), Mode::Tiles);
        // A paused visit goes on with a new conversation capture at once, without the consent
        // prompt: the patient agreed when it began.
        if (pausedData && atRest(mBloc))
            home_screen::startVisit(
                this, PCStartVisitBloc::StartVisit{RecordTypes::record, std::nullopt, details, pausedData});
    }
    // Must follow the branches above, since it reads the mode they leave behind to decide whether
    // the chat may show.
    updateChat();
}

// Takes over the view and accepts null. The old content is destroyed at once, not through
// deleteLater(), so this must not be reached from a signal of a widget inside that content.
void PcStartVisitPart::replaceContent(QWidget *view, Mode mode) {
    // Rebuilds run on their own turn of the event loop, never inside a handler of the old content.
    delete mContent;
    if (!view)
        view = new QWidget;
    view->setParent(this);
    mContent = view;
    mMode = mode;
    layout()->addWidget(view);
    // setParent() hides a widget, so it has to be shown explicitly. As the newest child it also
    // lies above its siblings, which is why the overlays are placed and raised again right after.
    view->show();
    placeOverlays();
}

QWidget *PcStartVisitPart::buildTiles() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("startVisitTiles"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (details) {
        auto *card = new QFrame(page);
        card->setObjectName(QStringLiteral("patientNameCard"));
        card->setProperty(ThemeDatas::roleProperty, QStringLiteral("card"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(16, 8, 8, 8);
        // The name is isolated for bidirectional text, so that a right-to-left name does not
        // reorder the label around it. A row without a name reads "Unknown"; with no row at all
        // the card is left out.
        const QString name = details->patient_name
                                 ? bidi_text::isolated(DevDebugExtension::capitalize(*details->patient_name))
                                 : QStringLiteral("Unknown");
        auto *label = widgets::plainLabel(QStringLiteral("Patient Name : ") + name, card);
        label->setObjectName(QStringLiteral("patientName"));
        label->setFont(pixelFont(sizes::scaledPx(18, this, 1)));
        row->addWidget(label, 1);
        auto *close = new QToolButton(card);
        close->setObjectName(QStringLiteral("patientCardClose"));
        close->setFixedSize(32, 32);
        close->setIcon(lineIcon(icons::IconName::Close, 18, this));
        theme_roles::setRole(close, "roundClose");
        close->setCursor(Qt::PointingHandCursor);
        // Only asks the selection bloc to clear the row. The card itself stays until a rebuild()
        // arrives without details.
        connect(close, &QToolButton::clicked, this, [this] {
            if (auto *selection = BlocProvider::find<BetweenListAndRecordBloc>(this))
                selection->add(BetweenListAndRecordEvent{std::nullopt});
        });
        row->addWidget(close, 0, Qt::AlignVCenter);
        column->addWidget(card);
    }
    column->addStretch(1);

    struct Tile {
        const char *kind;
        QString title;
        QString description;
        icons::IconName icon;
        void (PcStartVisitPart::*action)();
    };
    const Tile tiles[] = {
        {"record", QStringLiteral("Capture Conversation"),
         QStringLiteral("Record your patient conversation with ease"), icons::IconName::Microphone,
         &PcStartVisitPart::captureConversation},
        {"dictate", QStringLiteral("Dictate Notes"), QStringLiteral("Voice record your clinical notes"),
         icons::IconName::Notes, &PcStartVisitPart::dictate},
        {"upload", QStringLiteral("Upload"), QStringLiteral("Upload Audio File to create notes"),
         icons::IconName::Upload, &PcStartVisitPart::upload},
    };
    const PcWidgets design;
    const int gap = sizes::px(panelWidth * 0.05);
    // Three tiles of 30 % with their two gaps fill the panel exactly, leaving the outer tiles on the
    // panel's edges (the right one cut by a pixel of rounding). Half a gap stays free on either side,
    // and the tiles narrow to fit it rather than wrapping a lone tile onto a second row.
    const int usable = std::max(1, sizes::px(panelWidth) - gap);
    // With px() as plain rounding, a panel of 1000 has a gap of 50 and 950 usable. 30 % would be
    // 300, but three tiles and two gaps must fit, so (950 - 100) / 3 = 283 wins.
    const int tileWidth = std::max(1, std::min(sizes::px(panelWidth * 0.30), (usable - 2 * gap) / 3));
    // Centred and wrapping: as many tiles on a row as the panel holds.
    const int perRow = std::max(1, (usable + gap) / (tileWidth + gap));
    QHBoxLayout *row = nullptr;
    int onRow = 0;
    for (const Tile &tile : tiles) {
        // Opens a row for the first tile and whenever the current one is full. The full row gets
        // its closing stretch here, the last one after the loop; a stretch on both ends is what
        // centres the tiles.
        if (!row || onRow == perRow) {
            if (row)
                row->addStretch(1);
            row = new QHBoxLayout;
            row->setSpacing(gap);
            row->setContentsMargins(0, 0, 0, 0);
            row->addStretch(1);
            if (onRow > 0)
                column->addSpacing(gap);
            column->addLayout(row);
            onRow = 0;
        }
        QPointer<PcStartVisitPart> self(this);
        // Copied out because the click comes after this method has returned, when the local tile
        // table is gone.
        const auto action = tile.action;
        QWidget *card = design.newDesign(
            tile.description, lineIcon(tile.icon, 48, this),
            [self, action] {
                if (self)
                    (self.data()->*action)();
            },
            tile.title, tileWidth, page);
        card->setProperty("tileKind", QString::fromLatin1(tile.kind));
        row->addWidget(card);
        ++onRow;
    }
    if (row)
        row->addStretch(1);

    column->addSpacing(80);
    auto *help = new QPushButton(helpTitle(), page);
    help->setObjectName(QStringLiteral("helpButton"));
    help->setFlat(true);
    help->setCursor(Qt::PointingHandCursor);
    help->setFont(pixelFont(sizes::scaledPx(18, this, 1)));
    theme_roles::setRole(help, "errorText");
    connect(help, &QPushButton::clicked, this, &PcStartVisitPart::showHelpDialog);
    column->addWidget(help, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// Asks for consent first and starts the visit from the callback, which may run at once or only
// after the dialog has been answered. The row and paused data are therefore copied now, and the
// state is checked inside the callback, as a visit may have started since.
void PcStartVisitPart::captureConversation() {
    QPointer<PcStartVisitPart> self(this);
    // The row is the one selected when the tile was tapped.
    const std::optional<AppointmentDetails> row = details;
    const std::optional<PausedData> paused = pausedData;
    isConsentAvailable([self, row, paused] {
        if (self && atRest(self->mBloc))
            home_screen::startVisit(
                self, PCStartVisitBloc::StartVisit{RecordTypes::record, std::nullopt, row, paused});
    });
}

// Shows no consent prompt. It starts within the click itself, so the current details and paused
// data can be used directly.
void PcStartVisitPart::dictate() {
    if (atRest(mBloc))
        home_screen::startVisit(
            this, PCStartVisitBloc::StartVisit{RecordTypes::dictate, std::nullopt, details, pausedData});
}

// Opens the picker whatever the visit state is; pickThenUpload() decides once a file has come back
// whether a visit may start.
void PcStartVisitPart::upload() {
    detached(pickThenUpload(&mFiles, QPointer<PcStartVisitPart>(this), details, pausedData),
             "pick and upload a recording");
}

// Runs the callback before returning when there is no user info or consent is not enabled.
// Otherwise it opens the dialog and returns without waiting; the callback then runs only if the
// consent button is pressed.
void PcStartVisitPart::isConsentAvailable(std::function<void()> onConsent) {
    const UserInfo *user = profile();
    if (!user || !user->consentEnabled()) {
        if (onConsent)
            onConsent();
        return;
    }
    auto *viewer = new QWidget;
    viewer->setObjectName(QStringLiteral("consentDialog"));
    auto *column = new QVBoxLayout(viewer);
    column->setContentsMargins(20, 16, 20, 16);
    auto *title = new QLabel(QStringLiteral("Patient Consent"), viewer);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(pixelFont(sizes::scaledPx(18, this, 1), QFont::Bold));
    column->addWidget(title);

    const int bodyWidth = sizes::px(sizes::widthPercent(50, this));
    auto *body = new QWidget(viewer);
    body->setFixedWidth(bodyWidth);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(divider("textRule", body));
    auto *text = new QTextBrowser(body);
    text->setObjectName(QStringLiteral("consentText"));
    text->setFrameShape(QFrame::NoFrame);
    text->setOpenLinks(false);
    // A null consent text becomes an empty string, so the dialog still opens with its buttons and
    // the warning.
    const QString content =
        user->patconsent_content.is_null() ? QString() : json_reader::valueText(user->patconsent_content);
    // Set as plain text, so any markup in the consent wording shows literally instead of being
    // rendered.
    text->setPlainText(content);
    QTextCursor cursor(text->document());
    // Alignment belongs to each paragraph, so the whole document is selected and the format merged
    // into all its blocks. This has to follow setPlainText(), which creates those blocks.
    cursor.select(QTextCursor::Document);
    QTextBlockFormat justified;
    justified.setAlignment(Qt::AlignJustify);
    cursor.mergeBlockFormat(justified);
    text->setMaximumHeight(sizes::px(sizes::heightPercent(50, this)));
    bodyColumn->addWidget(text);
    bodyColumn->addSpacing(10);
    column->addWidget(body, 0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto consent = std::move(onConsent);
    auto *agree = new GradientButton(
        QStringLiteral("Patient consents to use Kelvora"),
        [viewer, consent] {
            // The dialog is popped before the callback runs, so the visit does not start with the
            // consent prompt still on top.
            ContextExtension::navigatorPop(viewer);
            if (consent)
                consent();
        },
        QMargins(16, 8, 16, 8), viewer);
    agree->setObjectName(QStringLiteral("consentButton"));
    // The keyboard starts on the answer that starts the capture; Tab reaches the opt-out.
    agree->button()->setDefault(true);
    buttons->addWidget(agree);
    buttons->addSpacing(15);
    auto *optOut = new QPushButton(QStringLiteral("Patient opts out"), viewer);
    optOut->setObjectName(QStringLiteral("optOutButton"));
    theme_roles::setRole(optOut, "optOutButton");
    // Opting out only closes the dialog: the callback is not run, no visit starts and the tiles
    // remain as they were.
    connect(optOut, &QPushButton::clicked, viewer, [viewer] { ContextExtension::navigatorPop(viewer); });
    buttons->addWidget(optOut);
    column->addLayout(buttons);
    column->addSpacing(20);
    auto *warning =
        new QLabel(QString::fromUtf8("\u26A0\uFE0F If the patient opts out the encounter will not be "
                                     "recorded."),
                   viewer);
    warning->setObjectName(QStringLiteral("consentWarning"));
    warning->setAlignment(Qt::AlignCenter);
    column->addWidget(warning);

    // Not awaited, so the method returns while the dialog is still open. What follows happens in
    // the button handlers above.
    detached(ContextExtension::showContentDialog(this, viewer), "consent dialog");
}

// Shows the explanation for patients and three buttons, one for each way to start a visit. The
// buttons start nothing themselves; they open a help page for that kind.
void PcStartVisitPart::showHelpDialog() {
    auto *viewer = new QWidget;
    viewer->setObjectName(QStringLiteral("helpDialog"));
    viewer->setMaximumWidth(sizes::px(sizes::widthPercent(60, this)));
    auto *column = new QVBoxLayout(viewer);
    column->setContentsMargins(20, 16, 20, 16);
    auto *title = new QLabel(helpTitle(), viewer);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(pixelFont(sizes::scaledPx(18, this, 1)));
    theme_roles::setRole(title, "accentText");
    column->addWidget(title);
    column->addWidget(divider("accentRule", viewer));
    QLabel *words = justifiedLabel(helpText(), sizes::scaledPx(15, this, 1), viewer);
    words->setObjectName(QStringLiteral("helpText"));
    column->addWidget(words);
    auto *featured = new QLabel(QStringLiteral("Featured Help:"), viewer);
    featured->setObjectName(QStringLiteral("featuredHelp"));
    featured->setFont(pixelFont(sizes::scaledPx(18, this, 1)));
    theme_roles::setRole(featured, "accentText");
    column->addWidget(featured);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    QPointer<PcStartVisitPart> self(this);
    for (const QString &label : {QStringLiteral("Capture Conversation"), QStringLiteral("Dictate Notes"),
                                 QStringLiteral("Upload")}) {
        auto *button = new QPushButton(label, viewer);
        button->setProperty("helpKind", label);
        button->setFixedWidth(sizes::px(sizes::widthPercent(15, this)));
        // The label is captured by copy, as the loop's list is gone by the time of a click. It
        // travels as the route's argument and tells the page which kind was chosen. The dialog is
        // popped first, so the pop cannot take away the page just pushed.
        connect(button, &QPushButton::clicked, viewer, [viewer, self, label] {
            ContextExtension::navigatorPop(viewer);
            ContextExtension::navigationPush(self, QStringLiteral("/about_screent"), QVariant(label));
        });
        row->addWidget(button);
    }
    row->addStretch(1);
    column->addLayout(row);

    detached(ContextExtension::showContentDialog(this, viewer), "visit kind dialog");
}

// Brings the chat button and panel in line with the mode, the user and the chat state. It can be
// called repeatedly: an open panel is reused, and nothing happens to one that is not there.
void PcStartVisitPart::updateChat() {
    const UserInfo *user = profile();
    const bool tiles = mMode == Mode::Tiles;
    const bool open = mChat && mChat->isOpen();
    // The button needs the tiles on show and a known user whose plan is not AI only. The panel
    // below depends just on the tiles and the open state.
    mChatButton->setVisible(tiles && user && !user->isAiOnlyPlan);
    mChatButton->setIcon(lineIcon(open ? icons::IconName::Close : icons::IconName::Chat, 26, this));
    mChatButton->setProperty("chatOpen", open);

    if (tiles && open) {
        // Built only when none exists, so a rebuild of the tiles leaves an open chat and its typed
        // text alone. Leaving the tiles removes the panel but not the bloc's open state, so coming
        // back with the chat still open makes a new one.
        if (!mChatPanel) {
            if (mMakeChatPanel)
                mChatPanel = mMakeChatPanel(mChatSlot, panelWidth);
            if (mChatPanel)
                mChatSlot->layout()->addWidget(mChatPanel);
        }
    } else if (mChatPanel) {
        // The panel may be the sender of the close: let its handler finish first.
        mChatPanel->hide();
        mChatPanel->deleteLater();
        // Cleared at once, although the deletion comes later, so that the slot hides now and the
        // next opening builds a fresh panel instead of reusing the dying one.
        mChatPanel = nullptr;
    }
    mChatSlot->setVisible(bool(mChatPanel));
    placeOverlays();
}

// The overlays are in no layout of this widget, so each resize has to move them by hand.
void PcStartVisitPart::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

void PcStartVisitPart::placeOverlays() {
    const int margin = 16;
    // Bottom right with a margin of 16: in a part of 1000 by 700 the 56 pixel button lands at 928,
    // 628.
    mChatButton->move(width() - mChatButton->width() - margin, height() - mChatButton->height() - margin);
    if (mChatPanel) {
        // Takes the preferred size, raised to the minimum if that is larger, then cut to the
        // part's own size. The cut comes last, so the part's size wins over the panel's minimum.
        const QSize size =
            mChatPanel->sizeHint().expandedTo(mChatPanel->minimumSizeHint()).boundedTo(this->size());
        // Anchored to the bottom right corner: a panel of 400 by 500 in a part of 1000 by 700
        // starts at 580, 154. A panel nearly as large as the part gets a negative origin and runs
        // past the left or top edge.
        mChatSlot->setGeometry(width() - 20 - size.width(), height() - 46 - size.height(), size.width(),
                               size.height());
        mChatSlot->raise();
    }
    // Above the panel: the panel's clear shadow margin reaches down over the button's top.
    mChatButton->raise();
}
