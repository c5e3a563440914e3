/*
 * Lets the user speak or type an addendum to a visit's note and holds on to it until the note
 * lists it. The area swaps a button for the recorder panel as the bloc's state changes. In the
 * panel, a handful of flags hold the state, and rebuild() derives what the widgets show from them,
 * so it runs after a flag that matters to them changes. A save stops the recording, sends file and
 * text, then has the note read again; that listing comes back through the area to listed(), which
 * decides whether the addendum is let go, kept for another try, or still awaited.
 */
#include "views/notes/addendum_recorder.h"

#include "base/common/date_patterns.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/shown_back_kinds.h"
#include "base/visits/file_size.h"
#include "services/common/storage_services.h"
#include "services/server/api_services.h"
#include "services/visits/recorder.h"
#include "state/notes/pc_soap_notes_bloc.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"
#include "views/visits/waveform_view.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

// Fractions of a second are cut off, not rounded. For 3725.9 s the total is 3725: 3725 / 3600 = 1,
// 3725 / 60 % 60 = 62 % 60 = 2 and 3725 % 60 = 5, which gives "01:02:05". The hours are not
// wrapped, and the width of two is only a minimum, so 100 hours show three digits.
QString hms(std::chrono::microseconds elapsed) {
    const qint64 total = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return two(total / 3600) + QLatin1Char(':') + two(total / 60 % 60) + QLatin1Char(':') + two(total % 60);
}

// A round button around a glyph: 30 by 30 in the page colour.
QToolButton *roundButton(const QString &name, const QString &glyph, const QString &tip, bool red,
                         QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(glyph);
    button->setToolTip(tip);
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(theme_roles::font(red ? 18 : 20, QFont::Bold));
    theme_roles::setRole(button, red ? "roundRedTool" : "roundTool");
    return button;
}

// Closes the modal loader it opened when it goes out of scope, whatever the upload did.
class LoaderScope {
public:
    // The route on top right after the loader is opened is taken as the loader's own, and its id
    // is kept for the destructor. Without a navigator the id stays -1 and nothing is popped later.
    explicit LoaderScope(QWidget *context) : mNavigator(Navigator::of(context)) {
        detached(ContextExtension::showPopUpLoader(context), "addendum upload loader");
        mRoute = mNavigator ? mNavigator->topRouteId() : -1;
    }
    ~LoaderScope() {
        // Pops only while the remembered route is still on top: if something else was opened or
        // the loader has already gone, a blind pop would close the wrong page.
        if (mNavigator && mRoute >= 0 && mNavigator->topRouteId() == mRoute)
            mNavigator->pop();
    }
    LoaderScope(const LoaderScope &) = delete;
    LoaderScope &operator=(const LoaderScope &) = delete;

private:
    // The scope lives across the wait for the service in upload(), and the navigator may be
    // destroyed in that time, so the pointer has to turn null by itself.
    QPointer<Navigator> mNavigator;
    int mRoute = -1;
};

} // namespace

AddendumButton::AddendumButton(std::function<void()> onPressed, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("addendumButton"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    mButton = new QPushButton(QStringLiteral("+  Addendum"), this);
    mButton->setObjectName(QStringLiteral("addendumOpen"));
    mButton->setCursor(Qt::PointingHandCursor);
    mButton->setFont(theme_roles::font(15, QFont::DemiBold));
    // Calling an empty std::function throws, hence the test before the call.
    connect(mButton, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
    layout->addWidget(mButton, 0, Qt::AlignLeft);
}

// The recorder controller is a child of the panel and goes with it. The service is held by
// reference and has to outlive the panel and any upload still running.
AddendumRecorder::AddendumRecorder(ApiServices &api, QString audioId, QWidget *parent)
    : QWidget(parent), audioId(std::move(audioId)), mApi(api),
      mRecorder(new recorder::RecorderController({}, this)) {
    setObjectName(QStringLiteral("addendumRecorder"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    theme_roles::setRole(rule, "divider");
    column->addWidget(rule);
    mClose = new QToolButton(this);
    mClose->setObjectName(QStringLiteral("addendumClose"));
    mClose->setIcon(icons::icon(icons::IconName::Close, icons::ThemeRole::Text, QSize(20, 20), this));
    mClose->setToolTip(QStringLiteral("Close"));
    mClose->setAutoRaise(true);
    mClose->setCursor(Qt::PointingHandCursor);
    connect(mClose, &QToolButton::clicked, this, &AddendumRecorder::close);
    column->addWidget(mClose, 0, Qt::AlignRight);

    // The recording card: what the recorder does, and the way to start it.
    mCard = new QPushButton(this);
    mCard->setObjectName(QStringLiteral("addendumCard"));
    mCard->setFixedHeight(50);
    mCard->setCursor(Qt::PointingHandCursor);
    theme_roles::setRole(mCard, "addendumCard");
    auto *cardLayout = new QHBoxLayout(mCard);
    cardLayout->setContentsMargins(10, 4, 10, 4);
    mCardFace = new QStackedWidget(mCard);
    // The face lies over the card and would take its clicks; letting the mouse through makes the
    // whole card one button.
    mCardFace->setAttribute(Qt::WA_TransparentForMouseEvents);
    mCardText = widgets::plainLabel(QString(), mCardFace);
    mCardText->setObjectName(QStringLiteral("addendumCardText"));
    mCardText->setFont(theme_roles::font(14));
    theme_roles::setRole(mCardText, "text");
    mCardFace->addWidget(mCardText);
    mWave = new recorder::WaveformView(mCardFace);
    mWave->setObjectName(QStringLiteral("addendumWave"));
    mWave->setWaveColor(theme_roles::color(theme_roles::Color::Primary));
    mWave->setController(mRecorder);
    mCardFace->addWidget(mWave);
    cardLayout->addWidget(mCardFace);
    // This tests whether there is a value at all, not which one: a click starts a recording only
    // in the "new" stage, and does nothing while one runs or after it was stopped, so a finished
    // recording is not overwritten.
    connect(mCard, &QPushButton::clicked, this, [this] {
        if (!mRecording)
            start();
    });
    column->addWidget(mCard);
    column->addSpacing(15);

    mControls = new QWidget(this);
    auto *controls = new QHBoxLayout(mControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(12);
    controls->addStretch(1);
    mResume = roundButton(QStringLiteral("addendumResume"), QStringLiteral("\u25CF"),
                          QStringLiteral("Resume"), true, mControls);
    mPause =
        roundButton(QStringLiteral("addendumPause"), QString(), QStringLiteral("Pause"), false, mControls);
    mPause->setIcon(icons::icon(icons::IconName::Pause, icons::ThemeRole::Primary, QSize(20, 20), this));
    mStop = roundButton(QStringLiteral("addendumStop"), QStringLiteral("\u25A0"), QStringLiteral("Stop"),
                        false, mControls);
    controls->addWidget(mResume);
    controls->addWidget(mPause);
    controls->addWidget(mStop);
    controls->addStretch(1);
    connect(mPause, &QToolButton::clicked, this, &AddendumRecorder::pause);
    connect(mResume, &QToolButton::clicked, this, &AddendumRecorder::resume);
    connect(mStop, &QToolButton::clicked, this, &AddendumRecorder::stop);
    column->addWidget(mControls);
    column->addSpacing(15);

    DecoratedTextField::Options options;
    options.label = QStringLiteral("Addendum");
    options.hint = QStringLiteral("Addendum Text");
    options.maxLines = 4;
    options.onChanged = [this](const QString &text) { textChanged(text); };
    mText = new DecoratedTextField(options, this);
    mText->setObjectName(QStringLiteral("addendumText"));
    column->addWidget(mText);
    // The button that opened the panel is gone: the keys go to the text, so that an addendum typed
    // at once is not lost.
    widgets::focusWhenShown(mText->editor());
    column->addSpacing(15);

    mError = widgets::plainLabel(QString(), this);
    mError->setObjectName(QStringLiteral("addendumError"));
    mError->setWordWrap(true);
    theme_roles::setRole(mError, "errorText");
    mError->hide();
    column->addWidget(mError);

    mSave = new GradientButton(
        saveText, [this] { save(); }, QMargins(), this);
    mSave->setObjectName(QStringLiteral("addendumSave"));
    column->addWidget(mSave);
    mEmptyHint = widgets::plainLabel(QString::fromLatin1(emptyText), this);
    mEmptyHint->setObjectName(QStringLiteral("addendumEmptyHint"));
    mEmptyHint->setWordWrap(true);
    mEmptyHint->setAlignment(Qt::AlignHCenter);
    theme_roles::setRole(mEmptyHint, "secondaryText");
    column->addWidget(mEmptyHint);

    // The elapsed text keeps "00:00:00" until a reading finds a full second recorded.
    // textChanged() relies on this to tell whether there is any recorded time.
    connect(mRecorder, &recorder::RecorderController::amplitudeChanged, this,
            [this] { mElapsedText = hms(mRecorder->elapsed()); });
    connect(mRecorder, &recorder::RecorderController::stateChanged, this, [this] {
        // An interruption pauses the recording behind the panel's back.
        if (mRecording == true && mRecorder->isPaused() != mPaused) {
            mPaused = mRecorder->isPaused();
            rebuild();
        }
    });
    // Comes last because rebuild() touches nearly every widget made above.
    rebuild();
}

AddendumRecorder::~AddendumRecorder() {
    DevDebugExtension::toLog(QStringLiteral("Addendum Recorded Disposed Succefully !"));
}

// The order of the tests matters: no value first, since the value may only be read once there is
// one, then false for stopped. The paused flag counts only while a recording is running.
QString AddendumRecorder::stage() const {
    if (!mRecording)
        return QStringLiteral("new");
    if (!*mRecording)
        return QStringLiteral("stopped");
    return mPaused ? QStringLiteral("paused") : QStringLiteral("recording");
}

// Asks for visibility relative to the panel, so the answer does not depend on whether the panel
// itself is on screen.
bool AddendumRecorder::saveEnabled() const {
    return mSave->isVisibleTo(this) && mSave->button()->isEnabled();
}

// A recording counts from the moment it starts, before it is stopped. The text is not trimmed, so
// a single space counts too.
bool AddendumRecorder::holdsSomething() const {
    return mRecording.has_value() || !mText->text().isEmpty();
}

// Brings the widgets in line with the flags and changes no flag itself, so calling it once too
// often does no harm, while forgetting it after a change leaves stale buttons.
void AddendumRecorder::rebuild() {
    // Comparing the optional with true is false both for "nothing recorded" and for "stopped", so
    // a single test covers the running and paused stages.
    const bool running = mRecording == true;
    if (running) {
        mCardFace->setCurrentWidget(mWave);
    } else {
        mCardFace->setCurrentWidget(mCardText);
        // The running case is handled above, so a value here can only mean stopped.
        widgets::setPlainText(mCardText, mRecording
                                             ? QStringLiteral("Recording Complete!")
                                             : QStringLiteral("\u25CF  Click here to record addendum"));
    }
    mCard->setCursor(mRecording ? Qt::ArrowCursor : Qt::PointingHandCursor);
    mControls->setVisible(running);
    mResume->setVisible(running && mPaused);
    mPause->setVisible(running && !mPaused);
    mSave->setVisible(!running);
    mSave->button()->setEnabled(!mSaveDisabled && !mUploading);
    // The same button either sends or only looks again, and its words follow holdsSent(), the test
    // save() uses to choose between the two.
    if (auto *words = qobject_cast<QLabel *>(mSave->child))
        widgets::setPlainText(words, holdsSent() ? lookAgainText : saveText);
    mEmptyHint->setVisible(!running && mSaveDisabled && !mUploading);
    // Closing and typing are locked during an upload: the text must stay the one that was sent,
    // since holdsSent() compares the two afterwards.
    mClose->setEnabled(!mUploading);
    mText->setEnabled(!mUploading);
}

void AddendumRecorder::start() {
    const QString path =
        QDir(StorageServices::getTempPath())
            .filePath(QStringLiteral("audio-%1.wav").arg(QDateTime::currentMSecsSinceEpoch()));
    // No microphone: the card stays as it was.
    if (!mRecorder->record(path))
        return;
    // The flags change only once the recorder has really started. A recording alone is enough to
    // save, so Save is enabled even without text.
    mFile = path;
    mSaveDisabled = false;
    mRecording = true;
    mPaused = false;
    mError->hide();
    rebuild();
}

// Does nothing unless a recording is running, and the flag follows only if the recorder agreed, so
// the buttons do not show a pause that did not happen.
void AddendumRecorder::pause() {
    if (mRecording != true || mPaused)
        return;
    if (mRecorder->pause()) {
        mPaused = true;
        rebuild();
    }
}

// The mirror of pause(): it needs a paused recording, and a recorder that refuses leaves the panel
// paused.
void AddendumRecorder::resume() {
    if (mRecording != true || !mPaused)
        return;
    if (mRecorder->resume()) {
        mPaused = false;
        rebuild();
    }
}

void AddendumRecorder::stop() {
    if (mRecording != true)
        return;
    // The path the recorder reports wins; if it reports none, the one given to it in start()
    // stays.
    if (const std::optional<QString> path = mRecorder->stop())
        mFile = *path;
    // False, not empty: the panel still holds this recording, so the card cannot start another and
    // close() asks before dropping it.
    mRecording = false;
    mPaused = false;
    rebuild();
}

void AddendumRecorder::textChanged(const QString &text) {
    // The button's words follow whether the text is still the one sent.
    if (mAwaited)
        rebuild();
    // Only until the recording has measured time: after that the addendum is never empty.
    if (mElapsedText != QLatin1String("00:00:00"))
        return;
    // Rebuilds only when the text turns from empty to filled or back. Typing "ab" into an empty
    // field: at "a" the new value is false against the stored true, so Save is enabled; at "ab"
    // both are false and nothing happens.
    const bool disabled = text.isEmpty();
    if (disabled != mSaveDisabled) {
        mSaveDisabled = disabled;
        rebuild();
    }
}

// The file is looked up on each call. If it has vanished, the recording counts as none and a save
// sends the text alone.
std::optional<QString> AddendumRecorder::heldRecording() const {
    return mRecording.has_value() && QFileInfo::exists(mFile) ? std::optional<QString>(mFile) : std::nullopt;
}

// Both parts must match what was sent. Changing one letter of the text makes this false, and the
// next save sends a new addendum; changing it back makes it true again.
bool AddendumRecorder::holdsSent() const {
    return mAwaited && mAwaited->description == mText->text() && mAwaited->recording == heldRecording();
}

void AddendumRecorder::save() {
    if (mSaveDisabled || mUploading)
        return;
    // Stopping has to come first: it settles the file's path, which holdsSent() and
    // heldRecording() read below.
    if (mRecording == true)
        stop();
    mUploading = true;
    mError->hide();
    rebuild();
    // What the service took goes no second time: the note is read again for it.
    if (holdsSent()) {
        // An addendum still awaited at this point was taken by the service. The flag makes
        // listed() keep it when the new list does not show it either, instead of treating it as
        // refused.
        mTaken = true;
        lookAgain();
        return;
    }
    const std::optional<QString> path = heldRecording();
    if (path)
        DevDebugExtension::toLog(QFileInfo(*path).fileName(), QStringLiteral("addendum recording"));
    // Whole seconds, cut off: 7.9 s are sent as 7. Without a recording no length is sent at all.
    const std::optional<qint64> seconds =
        path ? std::optional<qint64>(
                   std::chrono::duration_cast<std::chrono::seconds>(mRecorder->elapsed()).count())
             : std::nullopt;
    // The coroutine gets its own copies of path and text, since it may outlast the panel.
    detached(upload(this, mApi, audioId, path, mText->text(), seconds), "addendum upload");
}

// With a note bloc around, the answer arrives later through listed(). Without one, an empty list
// is handed in at once, so that the upload still ends and the panel is unlocked.
void AddendumRecorder::lookAgain() {
    if (PCSoapNotesBloc *note = BlocProvider::find<PCSoapNotesBloc>(this)) {
        note->add(PCSoapNotesBloc::PCSoapNotesFecth{});
        return;
    }
    listed(QList<Addendum>{});
}

// Static, with a guarded pointer, because the panel can be destroyed while the service is awaited.
// Its members are touched only after the pointer has been tested.
QCoro::Task<> AddendumRecorder::upload(QPointer<AddendumRecorder> self, ApiServices &api, QString audioId,
                                       std::optional<QString> path, QString description,
                                       std::optional<qint64> seconds) {
    // The ids known before sending let the later check tell the new addendum from an older one
    // with the same words. They come from the area, the panel's parent; under another parent the
    // set stays empty.
    QSet<QString> before;
    if (self)
        if (auto *area = qobject_cast<AddendumArea *>(self->parentWidget()))
            before = area->listedIds();
    Awaited awaited{description, path,
                    shown_back::addendum(description, path.has_value(), std::move(before))};
    bool accepted = false;
    {
        // The inner block closes the loader as soon as the answer is there, before the note is
        // read again.
        const LoaderScope loader(self);
        std::optional<QString> size;
        if (path)
            size = getFileSizeString(QFileInfo(*path).size());
        const std::optional<QString> length =
            seconds ? std::optional<QString>(QString::number(*seconds)) : std::nullopt;
        const ApiResult<> sent = co_await api.sendAddendum(audioId, path, size, description, length);
        accepted = sent.accepted();
    }
    if (!self)
        co_return;
    // The note is read again whatever the answer: a service that kept it before it failed lists it.
    self->mAwaited = std::move(awaited);
    // Both fields must be set before lookAgain(), which may call listed() before it returns. With
    // nothing awaited, listed() would leave at once and the panel would stay locked as uploading.
    self->mTaken = accepted;
    self->lookAgain();
}

// Runs for every load of the note passed on by the area, including loads that no save asked for,
// and does nothing unless an addendum is awaited.
void AddendumRecorder::listed(const std::optional<QList<Addendum>> &addenda) {
    if (!mAwaited)
        return;
    // True when this load ends a save. A load started elsewhere finds the flag already false, and
    // then problems are neither shown nor signalled again.
    const bool answering = std::exchange(mUploading, false);
    // A load that failed is not the same as an empty list: it becomes a failed listing, which says
    // nothing about the addendum.
    const shown_back::Listing listing =
        addenda ? shown_back::listing(shown_back::Read::Whole, *addenda,
                                      [](const Addendum &a) { return shown_back::rowOf(a); })
                : shown_back::Listing::failed();
    const shown_back::Outcome outcome = shown_back::judge(mAwaited->record, listing);
    if (outcome == shown_back::Outcome::Shown) {
        // Taken out before the rest runs, so that a further call to listed(), for instance from a
        // receiver of the signal, finds nothing awaited and returns. The recording's file can go
        // now that the note lists the addendum.
        const Awaited awaited = *std::exchange(mAwaited, std::nullopt);
        if (awaited.recording)
            StorageServices::deleteFile(*awaited.recording);
        mError->hide();
        extensions::showTopSnack(this, QStringLiteral("Addendum uploaded"));
        Q_EMIT uploadFinished(true);
        if (AddendumBloc *area = BlocProvider::find<AddendumBloc>(this))
            area->add(AddendumBloc::ResetAddendum{});
        return;
    }
    // A load that failed ends up here as well when the service refused the addendum. Forgetting
    // what was awaited makes the next Save send it again instead of only looking for it.
    if (!mTaken) {
        // Refused and not listed: everything stays for another try.
        mAwaited.reset();
        rebuild();
        if (answering) {
            showProblem(failedText);
            Q_EMIT uploadFinished(false);
        }
        return;
    }
    // Taken and not listed yet: kept, and looked for again at the next load. A load that could
    // not tell says nothing new.
    rebuild();
    // Reports true although the list does not show the addendum yet, because the service did take
    // it.
    if (answering) {
        if (outcome == shown_back::Outcome::NotShown)
            showProblem(notShownText);
        Q_EMIT uploadFinished(true);
    }
}

// The message stays in the panel until the next save or recording hides it, while the snack
// passes.
void AddendumRecorder::showProblem(const QString &text) {
    widgets::setPlainText(mError, text);
    mError->show();
    rebuild();
    ContextExtension::toSnack(this, text);
}

void AddendumRecorder::close() {
    if (mUploading)
        return;
    if (!holdsSomething()) {
        reset();
        return;
    }
    detached(closeSettled(this), "close the addendum");
}

// The guarded pointer is needed because the panel may be gone by the time the question is
// answered.
QCoro::Task<> AddendumRecorder::closeSettled(QPointer<AddendumRecorder> self) {
    // A discard has reset the panel already; a save resets it once the server has taken it.
    const bool clear = co_await unsaved_work::settle(self.data());
    // An addendum taken but not yet listed is still held, so the panel stays open for it even when
    // the answer is clear.
    if (self && clear && !self->holdsSomething())
        self->reset();
}

QCoro::Task<bool> AddendumRecorder::saveUnsaved() {
    if (mSaveDisabled || mUploading)
        return unsaved_work::saved(false);
    const unsaved_work::PendingSave pending(this);
    // Connected before save() is called, because the signal can come before save() returns:
    // looking again without a note bloc answers at once. Single-shot, so that a later upload does
    // not finish this task a second time.
    connect(
        this, &AddendumRecorder::uploadFinished, this, [pending](bool accepted) { pending.finish(accepted); },
        Qt::SingleShotConnection);
    save();
    return pending.outcome();
}

// Clears none of the panel's own fields: the area drops the whole panel once the bloc leaves the
// recorder state.
void AddendumRecorder::reset() {
    mRecorder->release();
    if (AddendumBloc *area = BlocProvider::find<AddendumBloc>(this))
        area->add(AddendumBloc::ResetAddendum{});
}

AddendumArea::AddendumArea(ApiServices &api, QString audioId, QWidget *parent)
    : QWidget(parent), mApi(api), mAudioId(std::move(audioId)) {
    setObjectName(QStringLiteral("addendumPlace"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Provided on the area, so the panel inside it finds the same bloc when it asks to be reset.
    mBloc = BlocProvider::provide(this, new AddendumBloc);
    connect(mBloc, &BlocBase::stateChanged, this, &AddendumArea::stateChanged);
    // Called once by hand, since the signal reports only changes and the first child has to be
    // made from the starting state.
    stateChanged();
}

// The waiting addendum is judged first, then the ids are renewed. A failed load leaves the earlier
// ids in place, so the next upload still compares with the last list that was really read.
void AddendumArea::addendaListed(const std::optional<QList<Addendum>> &addenda) {
    if (mRecorder)
        mRecorder->listed(addenda);
    if (!addenda)
        return;
    mListedIds = shown_back::keys(*addenda, [](const Addendum &a) { return shown_back::rowOf(a); });
}

// Each branch also checks that its widget is not there yet, so a state reported twice changes
// nothing and a running recording is not replaced.
void AddendumArea::stateChanged() {
    const bool panel = mBloc->stateIs<AddendumBloc::ShowAddendumRecorder>();
    if (panel && !mRecorder) {
        delete mButton.data();
        mRecorder = new AddendumRecorder(mApi, mAudioId, this);
        layout()->addWidget(mRecorder);
    } else if (!panel && !mButton) {
        // Later: the panel may be the one asking.
        if (mRecorder) {
            mRecorder->hide();
            mRecorder->deleteLater();
            // Cleared by hand because the deletion comes later: until then the guarded pointer
            // would still lead to the old panel, and the area would hand it new listings.
            mRecorder = nullptr;
        }
        // The button holds the bloc by a guarded pointer, so a click after the bloc is gone does
        // nothing.
        mButton = new AddendumButton(
            [bloc = QPointer<AddendumBloc>(mBloc)] {
                if (bloc)
                    bloc->add(AddendumBloc::RecordReqeust{});
            },
            this);
        layout()->addWidget(mButton);
    }
}
