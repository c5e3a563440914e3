/*
 * Plays one audio file through the shared playback engine, with a play button and a seek slider
 * and, outside the compact layout, times and ten-second jumps. The constructor shows a busy bar
 * and starts initPlayer, which loads the file, builds the controls and starts a timer that polls
 * the position. The loaded file is `source`, and one playback of it is `voice`: play() creates the
 * voice, stop() drops it, and pausing or seeking without one does nothing. Coroutines hold the
 * widget weakly and test it after each wait, as it may be deleted meanwhile.
 */
#include "views/visits/player_widget_windows.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "services/common/local_datas.h"
#include "views/common/extensions.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// A round raised button whose icon morphs from the play triangle (0) to the pause bars (1).
class PlayPauseButton : public QAbstractButton {
public:
    PlayPauseButton(int iconPx, QColor color, QWidget *parent)
        : QAbstractButton(parent), mIconPx(iconPx), mColor(std::move(color)) {
        setCursor(Qt::PointingHandCursor);
        // The white disc is 16 px wider than the icon, and the widget 4 px more to leave room for
        // the shadow. An icon of 24 gives a disc of 40 in a widget of 44.
        const int side = iconPx + 16;
        setFixedSize(side + 4, side + 4);
    }
    void setProgress(double progress) {
        mProgress = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Leaves 1 px above the disc and 3 below it, because the shadow is the same circle moved
        // down by 2.
        const QRectF circle = QRectF(rect()).adjusted(2, 1, -2, -3);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawEllipse(circle.translated(0, 2));
        p.setBrush(isDown() ? QColor(235, 235, 235) : QColor(Qt::white));
        p.drawEllipse(circle);

        const QPointF c = circle.center();
        const double s = mIconPx / 2.0;
        const double t = std::clamp(mProgress, 0.0, 1.0);
        // Moves a point from its place in the triangle, at t = 0, to its place in the bars, at t =
        // 1.
        auto lerp = [t](QPointF a, QPointF b) { return a + (b - a) * t; };
        // Two quadrilaterals: the halves of the triangle become the two bars.
        const QPointF l1[4] = {lerp(c + QPointF(-0.55 * s, -0.8 * s), c + QPointF(-0.7 * s, -0.8 * s)),
                               lerp(c + QPointF(0.05 * s, -0.4 * s), c + QPointF(-0.2 * s, -0.8 * s)),
                               lerp(c + QPointF(0.05 * s, 0.4 * s), c + QPointF(-0.2 * s, 0.8 * s)),
                               lerp(c + QPointF(-0.55 * s, 0.8 * s), c + QPointF(-0.7 * s, 0.8 * s))};
        // At 0 both shapes share the edge at x = 0.05 s and the two middle points of this one
        // coincide, which makes a single triangle with its tip at 0.75 s. At 1 they stand apart
        // from -0.2 s to 0.2 s, a gap of 4.8 px for an icon of 24.
        const QPointF l2[4] = {lerp(c + QPointF(0.05 * s, -0.4 * s), c + QPointF(0.2 * s, -0.8 * s)),
                               lerp(c + QPointF(0.75 * s, 0.0), c + QPointF(0.7 * s, -0.8 * s)),
                               lerp(c + QPointF(0.75 * s, 0.0), c + QPointF(0.7 * s, 0.8 * s)),
                               lerp(c + QPointF(0.05 * s, 0.4 * s), c + QPointF(0.2 * s, 0.8 * s))};
        p.setBrush(mColor);
        p.drawPolygon(l1, 4);
        p.drawPolygon(l2, 4);
    }

private:
    int mIconPx;
    QColor mColor;
    double mProgress = 0.0;
};

// The fast-rewind (pointing left) or fast-forward icon.
QIcon seekIcon(bool forward, int px, const QColor &color) {
    // Twice the pixels at a device ratio of 2: the drawing below counts in logical px, and the
    // icon stays sharp on dense screens.
    QPixmap pixmap(px * 2, px * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Two triangles side by side, centred as a pair. For px = 24 each is 10.08 wide and 14.4 high,
    // starting 1.92 from the left and 4.8 from the top.
    const double h = px * 0.6;
    const double top = (px - h) / 2.0;
    const double w = px * 0.42;
    const double left = (px - 2 * w) / 2.0;
    for (int i = 0; i < 2; ++i) {
        const double x0 = left + i * w;
        QPolygonF triangle;
        if (forward)
            triangle << QPointF(x0, top) << QPointF(x0 + w, top + h / 2) << QPointF(x0, top + h);
        else
            triangle << QPointF(x0 + w, top) << QPointF(x0, top + h / 2) << QPointF(x0 + w, top + h);
        p.drawPolygon(triangle);
    }
    // The painter has to let go of the pixmap before the icon takes a copy of it.
    p.end();
    return QIcon(pixmap);
}

// A slider that a click on its track moves to the place clicked, as a tap on a touch screen does;
// the handle then follows a drag from there.
class SeekSlider : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void mousePressEvent(QMouseEvent *event) override {
        // With an empty range, as when the length is still unknown, there is no place to move to.
        if (event->button() == Qt::LeftButton && maximum() > minimum()) {
            QStyleOptionSlider option;
            initStyleOption(&option);
            const QRect handle =
                style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
            // A press on the handle itself is left to QSlider, so grabbing it does not make it
            // jump.
            if (!handle.contains(event->position().toPoint())) {
                const QRect groove =
                    style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
                // The handle's left edge travels over the groove less one handle width, and the
                // click is to become the handle's centre. With a groove of 200 and a handle of 20,
                // a click 100 px into the groove gives 90 of 180, the middle of the range.
                const int span = groove.width() - handle.width();
                const int at = event->position().toPoint().x() - groove.x() - handle.width() / 2;
                // This emits valueChanged, so the seek happens on the press and does not wait for
                // the release.
                setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), at, std::max(1, span),
                                                         option.upsideDown));
            }
        }
        // Comes last: the handle now lies under the pointer, so QSlider takes the press as the
        // start of a drag.
        QSlider::mousePressEvent(event);
    }
};

// Cuts off the fraction instead of rounding, so 1999.9 ms counts as 1999.
qint64 wholeMs(playback::Duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

} // namespace

PlayerWidgetWindows::PlayerWidgetWindows(QString path, double icon, std::optional<double> font,
                                         std::optional<bool> compactLayout, QWidget *parent)
    : QWidget(parent), file(std::move(path)), iconSize(icon), fontSize(font), compact(compactLayout),
      mEngine(&playback::engine()), animationController(new QVariantAnimation(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QProgressBar(this);
    spinner->setObjectName(QStringLiteral("loading"));
    // An empty range turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(sizes::px(iconSize * 2, 24), 6);
    mLoader = spinner;
    layout->addWidget(spinner, 0, Qt::AlignCenter);

    connect(animationController, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The progress is kept here as well as in the button, so that animateIcon can turn round
        // from wherever the icon stands. The cast gives null while there is no button, before
        // loading and after a failure.
        mIconProgress = value.toDouble();
        if (auto *button = dynamic_cast<PlayPauseButton *>(mPlayButton))
            button->setProgress(mIconProgress);
    });

    // A QCoro task runs at once up to its first real wait, so the layout, the loader and the
    // animation have to exist before this call.
    detached(initPlayer(QPointer<PlayerWidgetWindows>(this)), "player set-up");
}

PlayerWidgetWindows::~PlayerWidgetWindows() {
    if (pollTimer)
        pollTimer->stop();
    if (mEngine) {
        DevDebugExtension::toLog(QString::number(mEngine->getActiveVoiceCount()),
                                 QStringLiteral("Active Voice Count"));
        // The engine is shared and does not end with this widget, so the loaded file has to be
        // handed back here.
        if (source)
            mEngine->disposeSource(*source);
    }
}

// A negative duration shows as zero. For example, 65 seconds come out as 0:01:05 and are padded to
// 00:01:05.
QString PlayerWidgetWindows::formatDuration(playback::Duration duration) {
    // Hours unpadded, then two-digit minutes and seconds, the whole padded to 8 characters.
    return DurConvertor::toRec(std::max(duration, playback::Duration(0))).rightJustified(8, QLatin1Char('0'));
}

// Loads the file and brings the player to its working state, or to the failure message. Both the
// widget and the engine are held weakly and tested again after each wait.
QCoro::Task<> PlayerWidgetWindows::initPlayer(QPointer<PlayerWidgetWindows> self) {
    QPointer<playback::PlaybackEngine> engine = self->mEngine;
    if (!engine)
        co_return;
    if (!engine->isInitialized()) {
        co_await engine->init();
        if (!self || !engine)
            co_return;
    }
    const QString path = self->file;
    const std::optional<playback::SourceHandle> loaded = co_await engine->loadFile(path);
    if (!engine)
        co_return;
    if (!self) {
        // The player went while the file was loading: nobody will play it.
        if (loaded)
            engine->disposeSource(*loaded);
        co_return;
    }
    if (!loaded) {
        self->showLoadFailure();
        co_return;
    }
    self->source = loaded;
    self->isLoading = false;
    // Must be set before buildLoaded(), which takes the slider's range and the length text from
    // it.
    self->length = engine->getLength(*loaded);
    // Some streams tell their length only once they play, or correct it then.
    connect(engine.data(), &playback::PlaybackEngine::lengthChanged, self.data(),
            [player = self.data()](playback::SourceHandle of, playback::Duration reported) {
                // The engine reports for every source it holds, so lengths of other players' files
                // are filtered out by the handle.
                if (player->source && *player->source == of)
                    player->setLength(reported);
            });
    self->buildLoaded();
    self->triggerStream();
}

void PlayerWidgetWindows::setLength(playback::Duration reported) {
    // What has been played is part of the stream, whatever the engine says of its length.
    const playback::Duration played =
        (voice && mEngine) ? mEngine->getPosition(*voice) : playback::Duration(0);
    // If the engine reports 3 s when 5 s have been played, the length becomes 5 s.
    length = std::max(reported, played);
    if (mSlider) {
        // A shorter range can pull the slider's value down, and the signal from that would be
        // taken for a seek by the user. The flag makes onSliderChanged ignore it.
        mSettingSlider = true;
        // The slider counts in int, so a length beyond INT_MAX milliseconds, nearly 25 days, is
        // capped.
        mSlider->setRange(0, static_cast<int>(std::clamp<qint64>(wholeMs(length), 0, INT_MAX)));
        mSettingSlider = false;
    }
    refreshControls();
}

// Reached from initPlayer, with the loader still showing, or from tick, with the controls already
// built. Whichever is there gives way to the message.
void PlayerWidgetWindows::showLoadFailure() {
    mLoadFailed = true;
    if (pollTimer)
        pollTimer->stop();
    delete mLoader;
    mLoader = nullptr;
    // Whatever the controls were, they can do nothing for this file.
    if (mLoaded) {
        // Hidden at once, since deleteLater() acts only when control is back in the event loop.
        // The pointers below are cleared because those widgets are children of mLoaded; the other
        // methods test them for null.
        mLoaded->hide();
        mLoaded->deleteLater();
        mLoaded = nullptr;
        mSlider = nullptr;
        mPositionText = nullptr;
        mLengthText = nullptr;
        mPlayButton = nullptr;
        mRewind = nullptr;
        mForward = nullptr;
    }
    auto *message = new QLabel(QStringLiteral("This audio file cannot be played."), this);
    message->setObjectName(QStringLiteral("loadError"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    QFont font = LocalDatas::deviceFontStyle();
    font.setPixelSize(sizes::scaledPx(fontSize.value_or(13), this, 10));
    message->setFont(font);
    theme_roles::setRole(message, "text");
    layout()->addWidget(message);
}

void PlayerWidgetWindows::buildLoaded() {
    delete mLoader;
    mLoader = nullptr;
    const AppTheme &theme = ThemeDatas::of(this);
    const QColor primary = theme.primaryColor;
    const int iconPx = sizes::px(iconSize, 8);

    mLoaded = new QWidget(this);
    mLoaded->setObjectName(QStringLiteral("player"));
    auto *column = new QVBoxLayout(mLoaded);
    column->setContentsMargins(0, 0, 0, 0);

    mPlayButton = new PlayPauseButton(iconPx, primary, mLoaded);
    mPlayButton->setObjectName(QStringLiteral("playPause"));
    connect(mPlayButton, &QAbstractButton::clicked, this, &PlayerWidgetWindows::onPlayPause);

    auto *sliderRow = new QHBoxLayout;
    // The compact layout has just the play button and the slider in one row. The texts and jump
    // buttons are not made, so their pointers stay null.
    if (isCompact())
        sliderRow->addWidget(mPlayButton);
    mSlider = new SeekSlider(Qt::Horizontal, mLoaded);
    mSlider->setObjectName(QStringLiteral("slider"));
    mSlider->setRange(0, static_cast<int>(std::clamp<qint64>(wholeMs(length), 0, INT_MAX)));
    mSlider->setValue(0);
    theme_roles::setRole(mSlider, "playerSlider");
    // Connected after the range and the starting value are set, so that neither is taken for a
    // seek.
    connect(mSlider, &QSlider::valueChanged, this, &PlayerWidgetWindows::onSliderChanged);
    sliderRow->addWidget(mSlider, 1);
    column->addLayout(sliderRow);

    if (!isCompact()) {
        QFont font = LocalDatas::deviceFontStyle();
        // A size given by the caller is used without scaledPx; only the default of 13 goes through
        // it.
        font.setPixelSize(fontSize ? sizes::px(*fontSize, 1) : sizes::scaledPx(13, this, 1));
        auto makeText = [&](const QString &name, const QString &text) {
            auto *label = new QLabel(text, mLoaded);
            label->setObjectName(name);
            label->setFont(font);
            theme_roles::setRole(label, "text");
            return label;
        };
        auto makeSeek = [&](const QString &name, bool forward) {
            auto *button = new QToolButton(mLoaded);
            button->setObjectName(name);
            button->setIcon(seekIcon(forward, iconPx, primary));
            button->setIconSize(QSize(iconPx, iconPx));
            button->setAutoRaise(true);
            button->setCursor(Qt::PointingHandCursor);
            return button;
        };
        mPositionText = makeText(QStringLiteral("position"), formatDuration(playback::Duration(0)));
        mLengthText = makeText(QStringLiteral("length"), formatDuration(length));
        mRewind = makeSeek(QStringLiteral("rewind"), false);
        mForward = makeSeek(QStringLiteral("forward"), true);
        connect(mRewind, &QToolButton::clicked, this, &PlayerWidgetWindows::rewind);
        connect(mForward, &QToolButton::clicked, this, &PlayerWidgetWindows::forward);

        auto *controls = new QHBoxLayout;
        controls->addWidget(mPositionText);
        controls->addStretch(1);
        controls->addWidget(mRewind);
        controls->addWidget(mPlayButton);
        controls->addWidget(mForward);
        controls->addStretch(1);
        controls->addWidget(mLengthText);
        column->addLayout(controls);
    }
    layout()->addWidget(mLoaded);
    // Nothing plays yet, so this disables the jump buttons.
    refreshControls();
}

void PlayerWidgetWindows::triggerStream() {
    // One timer serves the widget from here on. It also ticks while nothing plays, and tick() then
    // publishes zero.
    if (pollTimer)
        return;
    pollTimer = new QTimer(this);
    pollTimer->setObjectName(QStringLiteral("positionPoll"));
    pollTimer->setInterval(pollPeriod);
    connect(pollTimer, &QTimer::timeout, this, &PlayerWidgetWindows::tick);
    pollTimer->start();
}

void PlayerWidgetWindows::tick() {
    if (!mEngine)
        return;
    if (!voice) {
        publish(playback::Duration(0));
        return;
    }
    // The engine decoded nothing of it after all: say so instead of showing a player that plays
    // nothing.
    if (source && mEngine->hasFailed(*source)) {
        // stop() goes first, while the controls it updates still exist. Failure is tested ahead of
        // the end of the voice, because a failed stream whose voice is no longer valid would pass
        // for a finished one.
        stop();
        showLoadFailure();
        return;
    }
    const playback::Duration position = mEngine->getPosition(*voice);
    // The end is where the engine's stream ends, not where its length said it would: a length
    // the engine does not know yet, or one that counts only the first of two appended
    // recordings, must not stop the playback.
    if (!mEngine->isValidVoiceHandle(*voice)) {
        // Dropping the voice keeps the source, so the next click on play starts the file from the
        // beginning.
        stop();
        publish(playback::Duration(0));
        return;
    }
    // The length grows before the position is published, so the slider has room for it. At 61 s of
    // a stream said to last 60 s, the length becomes 61 s.
    if (position > length)
        setLength(position);
    publish(position);
}

void PlayerWidgetWindows::publish(playback::Duration position) {
    // Sends the raw count, in whatever unit playback::Duration has, not in milliseconds.
    Q_EMIT positions(position.count());
    // While the user holds the handle, the poll must not pull it back to the playing position.
    if (mSlider && !mSlider->isSliderDown()) {
        const qint64 total = wholeMs(length);
        const int value = total < 1 ? 0 : static_cast<int>(std::clamp<qint64>(wholeMs(position), 0, total));
        // Marks the move as the player's own; without it, each tick would seek to the position it
        // has just read.
        mSettingSlider = true;
        mSlider->setValue(value);
        mSettingSlider = false;
    }
    if (mPositionText) {
        const playback::Duration now =
            (voice && mEngine) ? mEngine->getPosition(*voice) : playback::Duration(0);
        mPositionText->setText(formatDuration(now));
    }
}

void PlayerWidgetWindows::onPlayPause() {
    if (isPlaying) {
        animateIcon(false);
        pause();
        return;
    }
    // The icon turns at the click and does not wait for the engine. play() turns it back if no
    // voice could be started.
    animateIcon(true);
    if (!voice) {
        detached(play(QPointer<PlayerWidgetWindows>(this)), "player start");
    } else {
        resume();
    }
}

QCoro::Task<> PlayerWidgetWindows::play(QPointer<PlayerWidgetWindows> self) {
    // isPlaying turns true only once the engine has answered, so a second click during the wait
    // arrives here again. The pending flag keeps it from starting a second voice.
    if (!self->source || !self->mEngine || self->mPlayPending)
        co_return;
    self->mPlayPending = true;
    QPointer<playback::PlaybackEngine> engine = self->mEngine;
    const std::optional<playback::VoiceHandle> started = co_await engine->play(*self->source);
    // The widget went while the engine was starting the voice. It is stopped here, as nothing else
    // holds its handle and it would play on without controls.
    if (!self) {
        if (started && engine)
            engine->stop(*started);
        co_return;
    }
    self->mPlayPending = false;
    if (!started) {
        self->animateIcon(false);
        co_return;
    }
    self->voice = started;
    self->isPlaying = true;
    self->refreshControls();
}

void PlayerWidgetWindows::pause() {
    if (!voice || !mEngine)
        return;
    // The voice is kept, so resume() goes on from the same place, unlike stop(), which gives it
    // up.
    mEngine->setPause(*voice, true);
    isPlaying = false;
    refreshControls();
}

void PlayerWidgetWindows::resume() {
    if (!voice || !mEngine)
        return;
    mEngine->setPause(*voice, false);
    isPlaying = true;
    refreshControls();
}

void PlayerWidgetWindows::stop() {
    if (!voice)
        return;
    if (mEngine)
        mEngine->stop(*voice);
    // Reset before refreshControls(), which then finds no voice and shows the position as zero.
    voice.reset();
    isPlaying = false;
    animateIcon(false);
    refreshControls();
}

void PlayerWidgetWindows::seekto(playback::Duration position) {
    if (!voice || !mEngine)
        return;
    mEngine->seek(*voice, position);
    refreshControls();
}

void PlayerWidgetWindows::rewind() {
    const playback::Duration current =
        (voice && mEngine) ? mEngine->getPosition(*voice) : playback::Duration(0);
    const playback::Duration target = current - 10s;
    // At 4 s the target is -6 s and playback stops. At exactly 10 s the target is zero, which
    // still seeks to the start and plays on.
    if (target < playback::Duration(0))
        stop();
    else
        seekto(target);
}

void PlayerWidgetWindows::forward() {
    const playback::Duration current =
        (voice && mEngine) ? mEngine->getPosition(*voice) : playback::Duration(0);
    // With a length of 60 s, a jump from 50 s reaches the end and stops, while one from 45 s seeks
    // to 55 s.
    const playback::Duration target = current + 10s;
    // Without a known length the engine decides where its stream ends.
    if (length > playback::Duration(0) && target >= length)
        stop();
    else
        seekto(target);
}

void PlayerWidgetWindows::onSliderChanged(int value) {
    // Changes made by publish() and setLength() carry this flag; what gets past it came from the
    // user.
    if (mSettingSlider)
        return;
    // The slider counts whole milliseconds of the length, so its value is the target itself.
    seekto(std::chrono::milliseconds(value));
}

void PlayerWidgetWindows::animateIcon(bool forwardShape) {
    const double target = forwardShape ? 1.0 : 0.0;
    // Ends a turn still under way, so the new one starts from the shape the icon has now.
    animationController->stop();
    const int total = delays::ms(450ms);
    // The time is in proportion to the way left. From 0.4 to 1.0 it is 0.6 of the full turn, 270
    // ms if that is 450.
    const int duration = static_cast<int>(std::lround(std::abs(target - mIconProgress) * total));
    // Zero when the icon already has the shape or the delay comes out as nothing. The shape is
    // then set directly, without an animation.
    if (duration <= 0) {
        mIconProgress = target;
        if (auto *button = dynamic_cast<PlayPauseButton *>(mPlayButton))
            button->setProgress(target);
        return;
    }
    animationController->setStartValue(mIconProgress);
    animationController->setEndValue(target);
    animationController->setDuration(duration);
    animationController->start();
}

// Brings the controls in line with the state and is called after each change to it. The jump
// buttons work only during playback, not while paused, and the null tests cover the compact layout
// and a player whose load failed.
void PlayerWidgetWindows::refreshControls() {
    if (mRewind)
        mRewind->setEnabled(isPlaying);
    if (mForward)
        mForward->setEnabled(isPlaying);
    if (mPositionText) {
        const playback::Duration now =
            (voice && mEngine) ? mEngine->getPosition(*voice) : playback::Duration(0);
        mPositionText->setText(formatDuration(now));
    }
    if (mLengthText)
        mLengthText->setText(formatDuration(length));
}
