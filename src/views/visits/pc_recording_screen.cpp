/*
 * Runs the recording half of a visit: one host widget shows a recorder, a loader or a player, and
 * rebuild() picks which from the given path and the bloc's state. The buttons act by posting
 * events to the bloc, whose state changes lead back to rebuild(), while the elapsed text also
 * follows the amplitude signal. A finished or given file leaves through recordingHandedOver, which
 * mHandedOver keeps to a single emission. appointmentShown() then halves the panel and holds it on
 * the player. Stopping is a coroutine that pauses first and asks for the status afterwards, so it
 * checks its pointers again after the wait.
 */
#include "views/visits/pc_recording_screen.h"
#include "base/common/bidi_text.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/logging.h"
#include "services/common/local_datas.h"
#include "state/visits/pc_record_bloc.h"
#include "views/common/app_colors.h"
#include "views/common/extensions.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"
#include "views/visits/home_helpers.h"
#include "views/visits/pc_show_audio_windows.h"
#include "views/visits/waveform_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Passed on as a plain int; the paint code draws the stop square for any value other than the
// first two.
enum Shape { RecordDot = 0, PauseBars = 1, StopSquare = 2 };

QFont fontOf(int pixels, QFont::Weight weight = QFont::Normal) {
    return theme_roles::font(pixels, weight);
}

// A white round button, raised, with the record dot (red), the pause bars or the stop square.
class RoundIconButton : public QAbstractButton {
public:
    // The disc is 50 px wide with a margin of 10 on each side, so the widget is 70 px square and
    // the shadow has room inside it.
    RoundIconButton(int shape, QColor color, QWidget *parent)
        : QAbstractButton(parent), mShape(shape), mColor(std::move(color)) {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(50 + 2 * margin, 50 + 2 * margin);
    }

protected:
    // Enter presses it as Space does: the keyboard starts, pauses and stops the recording.
    void keyPressEvent(QKeyEvent *event) override {
        // Enter on the numeric keypad arrives with KeypadModifier set, so that bit is removed
        // before the test for no modifiers. Shift+Enter and the like still go to the base class.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            modifiers == Qt::NoModifier) {
            // Accepted here so that the key does not travel on to a parent widget as well.
            event->accept();
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The disc sits 2 px above the middle, from y 8 to 58 of 70, which leaves more room below
        // for the shadow.
        const QRectF circle(margin, margin - 2, 50, 50);
        p.setPen(Qt::NoPen);
        // A soft shadow below, as a raised surface casts it.
        for (int i = margin; i > 0; i -= 2) {
            // Five faint ellipses, for i = 10, 8, 6, 4 and 2, add up to a shade that darkens
            // towards the disc. The widest reaches 5 px out and 3 px down, so it ends at y 66,
            // still inside the 70 px widget.
            p.setBrush(QColor(0, 0, 0, 6));
            p.drawEllipse(circle.adjusted(-i / 2.0, -i / 2.0 + 3, i / 2.0, i / 2.0 + 3));
        }
        p.setBrush(!isEnabled() ? QColor(240, 240, 240)
                                : (isDown() ? QColor(235, 235, 235) : QColor(Qt::white)));
        p.drawEllipse(circle);
        const QPointF c = circle.center();
        // The record dot ignores the colour given to the constructor; only the bars and the square
        // use it.
        p.setBrush(mShape == RecordDot ? AppColors::errorTextColor : mColor);
        // Set after the disc is drawn, so a disabled button fades its symbol and not its surface.
        if (!isEnabled())
            p.setOpacity(0.4);
        if (mShape == RecordDot) {
            p.drawEllipse(c, 10, 10);
        } else if (mShape == PauseBars) {
            p.drawRoundedRect(QRectF(c.x() - 9, c.y() - 11, 6, 22), 1.5, 1.5);
            p.drawRoundedRect(QRectF(c.x() + 3, c.y() - 11, 6, 22), 1.5, 1.5);
        } else {
            p.drawRoundedRect(QRectF(c.x() - 10, c.y() - 10, 20, 20), 2, 2);
        }
    }

private:
    static constexpr int margin = 10;
    int mShape;
    QColor mColor;
};

// The white disc of the elapsed time, with two soft shadows.
class ElapsedCircle : public QWidget {
public:
    explicit ElapsedCircle(QWidget *parent) : QWidget(parent) { setFixedSize(250 + 40, 250 + 40); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF disc(20, 20, 250, 250);
        // i runs 18, 15, down to 3. Each pass draws a dark ellipse moved 4 px down and right and a
        // light one moved 4 px up and left, and the thin layers build up towards the edge of the
        // disc.
        for (int i = 18; i > 0; i -= 3) {
            p.setBrush(QColor(0, 0, 0, 5));
            p.drawEllipse(disc.adjusted(-i + 4, -i + 4, i + 4, i + 4));
            p.setBrush(QColor(255, 255, 255, 12));
            p.drawEllipse(disc.adjusted(-i - 4, -i - 4, i - 4, i - 4));
        }
        // The disc comes last and covers the middle of the layers, which leaves just their rims
        // visible.
        p.setBrush(Qt::white);
        p.drawEllipse(disc);
    }
};

} // namespace

// `path` is the switch between the two uses of the panel: with a file it shows a player from the
// start, without one it records. The body host has to exist before the closing rebuild(), which
// fills it.
PCRecordingScreen::PCRecordingScreen(double width, std::optional<QString> file,
                                     std::optional<AppointmentDetails> row, std::optional<bool> dictate,
                                     QWidget *parent)
    : QWidget(parent), panelWidth(width), path(std::move(file)), details(std::move(row)), isDictate(dictate) {
    setObjectName(QStringLiteral("recordingPanel"));
    // The nearest bloc up the parent chain is shared with the rest of the visit; the fallback is a
    // child of this panel and goes with it.
    mBloc = parent ? BlocProvider::find<PCRecordBloc>(parent) : nullptr;
    if (!mBloc)
        mBloc = new PCRecordBloc(this);

    auto *column = new QVBoxLayout(this);
    // The 2 px on the right keep the children off the stripe that paintEvent() draws there.
    column->setContentsMargins(0, 0, 2, 0);
    column->setSpacing(0);
    column->addSpacing(sizes::px(sizes::heightPercent(2, this)));

    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("back"));
    back->setText(QStringLiteral("\u2190"));
    back->setFont(fontOf(24));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    theme_roles::setRole(back, "text");
    connect(back, &QToolButton::clicked, this, &PCRecordingScreen::onBack);
    // Esc asks as the back arrow does.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Works only while the focus is inside this panel, because the patient panel has its own Esc
    // shortcut and two active at once would be ambiguous to Qt.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &PCRecordingScreen::onBack);
    // Whom the recording is of stays in sight for the whole visit, beside the way back.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(back, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // patientName() falls back to a fixed text, so the header is never blank, even without a row.
    mPatient = widgets::plainLabel(bidi_text::isolated(patientName(details)), this);
    mPatient->setObjectName(QStringLiteral("patientName"));
    mPatient->setWordWrap(true);
    mPatient->setFont(fontOf(sizes::scaledPx(18, this, 14), QFont::Bold));
    theme_roles::setRole(mPatient, "text");
    header->addWidget(mPatient, 1, Qt::AlignVCenter);
    column->addLayout(header);

    mBodyHost = new QWidget(this);
    mBodyHost->setObjectName(QStringLiteral("body"));
    // setBody() casts this layout back to QVBoxLayout, so the type must stay the same in both
    // places.
    auto *hostLayout = new QVBoxLayout(mBodyHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(mBodyHost, 1);

    // The panel rebuilds on its holder's states; only the elapsed text follows the amplitude stream.
    connect(mBloc, &BlocBase::stateChanged, this, &PCRecordingScreen::rebuild);
    connect(mBloc->recorder->controller, &recorder::RecorderController::amplitudeChanged, this,
            &PCRecordingScreen::refreshElapsed);
    // One signal covers two causes. If the controller names a file it could not write, the message
    // gives its folder and the error; otherwise the microphone is taken to be the reason.
    connect(mBloc, &PCRecordBloc::recordingFailed, this, [this] {
        const std::optional<QString> file = mBloc->recorder->controller->unwritableFile();
        ContextExtension::toSnack(this, file ? cannotWriteText(QFileInfo(*file).absolutePath(),
                                                               mBloc->recorder->controller->errorString())
                                             : noMicrophoneText);
    });
    connect(mBloc, &PCRecordBloc::recordingInterrupted, this, [this] {
        ContextExtension::toSnack(
            this, QStringLiteral("The recording was paused: the microphone is no longer available."));
    });
    connect(mBloc, &PCRecordBloc::recordingWriteFailed, this, [this] {
        ContextExtension::toSnack(this,
                                  QStringLiteral("The recording could not be written: the disk is full."));
    });
    // mShown is still false here, so a given file gets its player now but is not announced until
    // the first show.
    rebuild();
}

PCRecordingScreen::~PCRecordingScreen() = default;

// Tries the full name, then first and last name joined, then the fixed text. Parts that are blank
// count as missing: an empty first name and "B" join to " B", and the outer trim leaves "B".
QString PCRecordingScreen::patientName(const std::optional<AppointmentDetails> &row) {
    if (row) {
        if (row->patient_name && !row->patient_name->trimmed().isEmpty())
            return row->patient_name->trimmed();
        const QString joined = QStringLiteral("%1 %2")
                                   .arg(row->patient_fname.value_or(QString()).trimmed(),
                                        row->patient_lname.value_or(QString()).trimmed())
                                   .trimmed();
        if (!joined.isEmpty())
            return joined;
    }
    return QStringLiteral("New patient");
}

void PCRecordingScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only the first show counts; a window that is hidden and shown again neither rebuilds nor
    // moves the focus. The rebuild is needed because mShown now lets a given file be handed over.
    if (!mShown) {
        mShown = true;
        rebuild();
        // The keyboard starts on the record button: Space or Enter starts the recording.
        QTimer::singleShot(0, this, [this] {
            if (mBody == Body::Recorder && mRecordButton && mRecordButton->isVisible())
                mRecordButton->setFocus(Qt::OtherFocusReason);
        });
    }
}

void PCRecordingScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(QRect(width() - 2, 0, 2, height()), ThemeDatas::of(this).primaryColor);
}

// With the path and the flag set, rebuild() takes its first branch from now on: half the width,
// the player on this file and no further handover, whatever state the bloc reports.
void PCRecordingScreen::appointmentShown(const QString &file) {
    path = file;
    mAppointmentShown = true;
    mHandedOver = true;
    rebuild();
}

// The cases are tested by priority: appointment shown, file given, recording stopped, and
// otherwise the recorder. It can run as often as states arrive, since setBody() does nothing when
// the wanted body is already up and handovers are guarded by mHandedOver.
void PCRecordingScreen::rebuild() {
    setFixedWidth(sizes::px(mAppointmentShown ? panelWidth / 2 : panelWidth));
    if (mAppointmentShown && path) {
        setBody(Body::Player, *path);
        return;
    }
    if (path) {
        // During construction no one could have connected to the signal yet, so the handover waits
        // for the first show. A given file counts as completed, and its duration is sent as zero
        // because this panel did not record it.
        if (mShown && !mHandedOver)
            handOver(*path, true, QStringLiteral("0:00:00"));
        setBody(Body::Player, *path);
        return;
    }
    if (mBloc) {
        if (const auto *stopped = std::get_if<PCRecordBloc::Stopped>(&mBloc->state())) {
            // Every rebuild in the stopped state comes through here, so the flag keeps both the
            // signal and the timer below to one run.
            if (!mHandedOver) {
                // The recorded time as it stood when the recording stopped, pauses not counted.
                const QString duration = DurConvertor::toRec(mBloc->recorder->controller->elapsed());
                handOver(stopped->path, stopped->audioCompleted, duration);
                // Keeps the loader up for about two seconds, after which the rebuild switches to
                // the player. If appointmentShown() comes earlier the player is already there and
                // this rebuild changes nothing. The timer is tied to the panel and does not fire
                // once it is destroyed.
                QTimer::singleShot(delays::ms(2s), this, [this] {
                    mLoaderExpired = true;
                    rebuild();
                });
            }
            setBody(mLoaderExpired ? Body::Player : Body::Loader, stopped->path);
            return;
        }
    }
    // Covers every remaining state. The refresh must follow setBody(), which creates the buttons
    // and labels on its first call.
    setBody(Body::Recorder);
    refreshRecorderBody();
}

// The flag is set before the signal, so a listener that leads straight back into rebuild() does
// not cause a second emission.
void PCRecordingScreen::handOver(const QString &file, bool completed, const QString &duration) {
    mHandedOver = true;
    Q_EMIT recordingHandedOver(file, completed, duration);
}

// Swaps what the host shows. The recorder body is built once and then only hidden, while the
// loader and the player are deleted when they give way and made anew when needed.
void PCRecordingScreen::setBody(Body kind, const QString &file) {
    // The widget is tested as well as the kind, because mBody can name a body that has not been
    // built yet. A player also has to be playing the same file; another file gets a new player.
    const bool same = kind == mBody && (kind != Body::Player || (mPlayer && file == mPlayerFile)) &&
                      (kind != Body::Recorder || mRecorderBody) && (kind != Body::Loader || mLoaderBody);
    if (same)
        return;
    QLayout *hostLayout = mBodyHost->layout();
    // Hidden and not deleted: mElapsed, mWaveform and the three button pointers lead into this
    // body and are used again later.
    if (mRecorderBody)
        mRecorderBody->hide();
    if (mLoaderBody && kind != Body::Loader) {
        delete mLoaderBody;
        mLoaderBody = nullptr;
    }
    if (mPlayer && (kind != Body::Player || file != mPlayerFile)) {
        delete mPlayer.data();
        mPlayer = nullptr;
    }
    mBody = kind;
    switch (kind) {
    case Body::Recorder:
        if (!mRecorderBody) {
            mRecorderBody = buildRecorderBody();
            hostLayout->addWidget(mRecorderBody);
        }
        mRecorderBody->show();
        break;
    case Body::Loader: {
        auto *loader = new QLabel(mBodyHost);
        loader->setObjectName(QStringLiteral("handOverLoader"));
        loader->setAlignment(Qt::AlignCenter);
        // The movie is a child of the label, so deleting the loader body ends the animation too.
        auto *movie = new QMovie(QStringLiteral(":/assets/loader/loader.gif"), QByteArray(), loader);
        loader->setMovie(movie);
        movie->start();
        mLoaderBody = loader;
        hostLayout->addWidget(loader);
        break;
    }
    case Body::Player: {
        // The cast is needed for the stretch argument, which QLayout::addWidget() does not have.
        auto *holder = static_cast<QVBoxLayout *>(hostLayout);
        mPlayerFile = file;
        // Half the panel width even while the panel is still full width, so the same player can
        // stay when appointmentShown() halves the panel.
        mPlayer = new PcShowAudioWindows(file, panelWidth / 2, mBodyHost);
        holder->addWidget(mPlayer, 1, Qt::AlignHCenter);
        break;
    }
    }
}

// The button is returned without a parent; buildRecorderBody() gives it one.
QAbstractButton *PCRecordingScreen::icon(const QString &name, int shape) {
    auto *button = new RoundIconButton(shape, ThemeDatas::of(this).primaryColor, nullptr);
    button->setObjectName(name);
    // The focus ring goes round the white disc.
    button->setProperty("focusRingRound", true);
    // Goes with RoundIconButton::margin: the disc starts 10 px in from the sides, so a change of
    // that margin has to be matched here.
    button->setProperty("focusRingInset", 9);
    return button;
}

// Sets mElapsed, mWaveform and the three buttons that the refresh methods use. All three buttons
// are created whatever the state; refreshRecorderBody() then decides which are seen and must run
// afterwards.
QWidget *PCRecordingScreen::buildRecorderBody() {
    const AppTheme &theme = ThemeDatas::of(this);
    auto *body = new QWidget(mBodyHost);
    body->setObjectName(QStringLiteral("recorderBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);

    if (details && details->audio_length && !details->audio_length->contains(QStringLiteral("0:00:00"))) {
        auto *existing =
            widgets::plainLabel(QStringLiteral("Existing duration : ") + *details->audio_length, body);
        existing->setObjectName(QStringLiteral("existingDuration"));
        existing->setAlignment(Qt::AlignCenter);
        existing->setFont(fontOf(20));
        theme_roles::setRole(existing, "text");
        column->addWidget(existing, 0, Qt::AlignHCenter);
    }

    column->addSpacing(20);
    auto *circle = new ElapsedCircle(body);
    auto *circleLayout = new QVBoxLayout(circle);
    mElapsed = new QLabel(circle);
    mElapsed->setObjectName(QStringLiteral("elapsed"));
    mElapsed->setAlignment(Qt::AlignCenter);
    mElapsed->setFont(fontOf(sizes::scaledPx(17, this, 1)));
    theme_roles::setRole(mElapsed, "accentText");
    circleLayout->addWidget(mElapsed);
    column->addWidget(circle, 0, Qt::AlignHCenter);

    column->addSpacing(20);
    auto *line = new QFrame(body);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedSize(sizes::px(panelWidth * 0.4, 1), 2);
    theme_roles::setRole(line, "mutedRule");
    column->addWidget(line, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    auto *waveBox = new QFrame(body);
    waveBox->setObjectName(QStringLiteral("waveBox"));
    waveBox->setFixedSize(sizes::px(panelWidth / 2, 1), 100);
    theme_roles::setRole(waveBox, "roundTintPanel");
    auto *waveLayout = new QVBoxLayout(waveBox);
    waveLayout->setContentsMargins(8, 0, 8, 0);
    mWaveform = new recorder::WaveformView(waveBox);
    mWaveform->setObjectName(QStringLiteral("waveform"));
    mWaveform->setFixedHeight(100);
    mWaveform->setWaveColor(theme.primaryColor);
    // The waveform draws from the same controller that supplies the elapsed time, so the two
    // describe the same recording.
    mWaveform->setController(mBloc ? mBloc->recorder->controller : nullptr);
    waveLayout->addWidget(mWaveform);
    column->addWidget(waveBox, 0, Qt::AlignHCenter);

    column->addSpacing(20);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    mRecordButton = icon(QStringLiteral("recordButton"), RecordDot);
    mPauseButton = icon(QStringLiteral("pauseButton"), PauseBars);
    mStopButton = icon(QStringLiteral("stopButton"), StopSquare);
    for (QAbstractButton *button : {mRecordButton, mPauseButton, mStopButton}) {
        button->setParent(body);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    // The record button is also visible while paused, so this event is sent both for a first start
    // and for a resume; the bloc tells them apart by its state.
    connect(mRecordButton, &QAbstractButton::clicked, this, [this] {
        if (mBloc)
            mBloc->add(PCRecordBloc::StartRecording{});
    });
    connect(mPauseButton, &QAbstractButton::clicked, this, [this] {
        if (mBloc)
            mBloc->add(PCRecordBloc::PauseRecording{});
    });
    // Stop does not post its event directly, because the length check and the status question come
    // first.
    connect(mStopButton, &QAbstractButton::clicked, this, &PCRecordingScreen::onStop);
    return body;
}

void PCRecordingScreen::refreshRecorderBody() {
    if (!mRecorderBody || !mBloc)
        return;
    const bool recording = mBloc->stateIs<PCRecordBloc::Recording>();
    const bool paused = mBloc->stateIs<PCRecordBloc::Paused>();
    const bool processing = mBloc->stateIs<PCRecordBloc::Processing>();
    // A button that goes while it has the focus hands it to the one that takes its place, not to
    // whatever comes next in the window (the bell).
    QWidget *focus = QApplication::focusWidget();
    // Read before the visibility changes below: hiding a focused widget makes Qt pass the focus
    // on, and the answer would then be false.
    const bool buttonsHadFocus =
        focus && (focus == mRecordButton || focus == mPauseButton || focus == mStopButton);
    // Recording shows pause and stop, paused shows record and stop, and the initial state shows
    // record alone.
    mRecordButton->setVisible(!recording);
    // Nothing to start while the recorder is stopping.
    mRecordButton->setEnabled(!processing);
    mPauseButton->setVisible(recording);
    mStopButton->setVisible(recording || paused);
    if (buttonsHadFocus) {
        // After a press on record the focus moves to pause, so the next Space pauses; after a
        // press on pause it goes back to record. The test below skips a button that is hidden or
        // disabled.
        QAbstractButton *next = recording ? mPauseButton : (processing ? mStopButton : mRecordButton);
        if (next->isVisible() && next->isEnabled() && !next->hasFocus())
            next->setFocus(Qt::OtherFocusReason);
    }
    // Cleared in the initial state only, so the wave drawn so far survives a pause and a resume.
    if (mBloc->stateIs<PCRecordBloc::Initial>())
        mWaveform->clear();
    refreshElapsed();
}

// The reason goes in brackets if there is one, and the full stop is added last so that it closes
// both forms: "... written to /data (No space)." or "... written to /data."
QString PCRecordingScreen::cannotWriteText(const QString &folder, const QString &reason) {
    QString text = QStringLiteral("The recording could not start: it cannot be written to %1")
                       .arg(QDir::toNativeSeparators(folder));
    if (!reason.isEmpty())
        text += QStringLiteral(" (%1)").arg(reason);
    return text + QLatin1Char('.');
}

// The amplitude signal is connected before the recorder body exists, and a panel opened with a
// file may never build one, so the label is tested first.
void PCRecordingScreen::refreshElapsed() {
    if (mElapsed && mBloc)
        mElapsed->setText(DurConvertor::toRec(mBloc->recorder->controller->elapsed()));
}

// The flow outlives this call while the dialog is open, so it gets a guarded pointer in place of
// `this`.
void PCRecordingScreen::onStop() {
    detached(stopFlow(QPointer<PCRecordingScreen>(this)), "recording stop");
}

QCoro::Task<> PCRecordingScreen::stopFlow(QPointer<PCRecordingScreen> self) {
    if (!self || !self->mBloc)
        co_return;
    PCRecordBloc *bloc = self->mBloc;
    // Paused before anything is asked, so that the time spent in the dialog is not recorded and
    // the length below stands still.
    bloc->add(PCRecordBloc::PauseRecording{});
    const std::chrono::microseconds recorded = bloc->recorder->controller->elapsed();
    // The minimum applies to conversations alone. A dictation, or a visit with no kind set, goes
    // on to the dialog however short it is.
    const bool conversation = self->isDictate.has_value() && !*self->isDictate;
    if (conversation && recorded < minimumConversation) {
        // Too short to save: it can only be deleted, or resumed with the record button.
        QPointer<PCRecordingScreen> guard = self;
        ContextExtension::toSnackWithButton(self, [guard] {
            if (guard)
                guard->closeVisit();
        });
        // Ends without a StopRecording event, so the take stays paused and can still be continued.
        co_return;
    }
    const QVariant choice = co_await showStatusDialog(self);
    // Panel and bloc may both have gone while the dialog was open, so the checks from the top are
    // repeated before either is used.
    if (!self || !self->mBloc)
        co_return;
    // A dialog closed without a choice leaves the recording paused.
    if (choice.typeId() != QMetaType::QString)
        co_return;
    const QString label = choice.toString();
    qCDebug(klvrDev).noquote() << label;
    // "Paused" gives false and "Completed" gives true. The comparison uses the text of the button,
    // so rewording that label in showStatusDialog() without changing it here would turn every stop
    // into a completed one.
    self->mBloc->add(PCRecordBloc::StopRecording{label != QLatin1String("Paused")});
}

// Returns the label of the pressed button as a string. Without a navigator the result is an
// invalid QVariant, which stopFlow() treats as no choice made.
QCoro::Task<QVariant> PCRecordingScreen::showStatusDialog(QWidget *context) {
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        co_return QVariant();
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("statusDialog"));
    frame->setProperty(ThemeDatas::roleProperty, QStringLiteral("roundDialog"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(20);
    auto *title = new QLabel(QStringLiteral("Choose your recording status"), frame);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(fontOf(18, QFont::Bold));
    theme_roles::setRole(title, "text");
    column->addWidget(title);
    auto *row = new QHBoxLayout;
    row->setSpacing(sizes::px(sizes::widthPercent(3, context)));
    row->addStretch(1);
    // Each label serves three times: as the button's text, as the end of its object name and as
    // the dialog's result.
    for (const QString &label : {QStringLiteral("Paused"), QStringLiteral("Completed")}) {
        auto *button = new QPushButton(label, frame);
        button->setObjectName(QStringLiteral("status") + label);
        button->setFont(fontOf(18));
        button->setCursor(Qt::PointingHandCursor);
        theme_roles::setRole(button, "statusButton");
        // The label is captured by copy because the loop variable is gone by the time of the
        // click, and the frame as context ends the connection with the dialog.
        QObject::connect(button, &QPushButton::clicked, frame,
                         [frame, label] { ContextExtension::navigatorPop(frame, label); });
        row->addWidget(button);
    }
    row->addStretch(1);
    column->addLayout(row);
    // The number identifies this overlay, so the wait below is for this dialog and not for another
    // one on the stack.
    const int route = navigator->pushOverlay(frame, Navigator::OverlayOptions(), QStringLiteral("dialog"));
    co_return co_await navigator->popped(route);
}

// Shared by the arrow and Esc. The visit is closed only from the callback, so nothing happens to
// the recording before the question is answered.
void PCRecordingScreen::onBack() {
    home_screen::confirmGoBack(this, QString::fromUtf8(home_screen::visitGoBackTitle),
                               [this] { closeVisit(); });
}

// The panel does not close itself but asks through the signal; the way back and the message for a
// conversation that is too short both end here.
void PCRecordingScreen::closeVisit() {
    Q_EMIT closeVisitRequested();
}
