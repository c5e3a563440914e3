#pragma once

#include "services/visits/playback.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QAbstractButton;
class QLabel;
class QSlider;
class QTimer;
class QToolButton;
class QVariantAnimation;

// The player of one local audio file: a position slider, the position and length texts, rewind and
// forward by 10 s and a play/pause button. The file is loaded once, when the player is made; give
// a player that should show another file a new instance.
class PlayerWidgetWindows : public QWidget {
    Q_OBJECT
public:
    PlayerWidgetWindows(QString file, double iconSize, std::optional<double> fontSize = std::nullopt,
                        std::optional<bool> compact = std::nullopt, QWidget *parent = nullptr);
    ~PlayerWidgetWindows() override;

    const QString file;
    const double iconSize;
    // Size of the time texts; 13 scaled points when absent.
    const std::optional<double> fontSize;
    // True for the compact layout (no time texts, no rewind and forward).
    const std::optional<bool> compact;

    // How often the position is read while the player is shown: about a frame at 25 frames per
    // second, enough for a smooth thumb without keeping the processor busy.
    static constexpr std::chrono::milliseconds pollPeriod{40};

    // 75 s gives "00:01:15"; 10 hours "10:00:00"; 100 hours "100:00:00".
    static QString formatDuration(playback::Duration duration);

    // For the tests' eyes.
    bool loading() const { return isLoading; }
    bool loadFailed() const { return mLoadFailed; }
    bool playing() const { return isPlaying; }
    std::optional<playback::VoiceHandle> currentVoice() const { return voice; }
    std::optional<playback::SourceHandle> currentSource() const { return source; }
    playback::Duration sourceLength() const { return length; }
    const QTimer *positionPoll() const { return pollTimer; }
    // 0 shows the play shape, 1 the pause shape.
    double iconProgress() const { return mIconProgress; }

Q_SIGNALS:
    // Each position the poll publishes, in microseconds from the beginning (zero without a voice).
    void positions(qint64 microseconds);

private:
    [[nodiscard]] static QCoro::Task<> initPlayer(QPointer<PlayerWidgetWindows> self);
    [[nodiscard]] static QCoro::Task<> play(QPointer<PlayerWidgetWindows> self);
    void buildLoaded();
    void showLoadFailure();
    void setLength(playback::Duration reported);
    void triggerStream();
    void tick();
    void publish(playback::Duration position);
    void onPlayPause();
    void pause();
    void resume();
    void stop();
    void seekto(playback::Duration position);
    void rewind();
    void forward();
    void onSliderChanged(int value);
    void animateIcon(bool forward);
    void refreshControls();
    bool isCompact() const { return compact.value_or(false); }

    QPointer<playback::PlaybackEngine> mEngine;
    std::optional<playback::SourceHandle> source;
    std::optional<playback::VoiceHandle> voice;
    bool isPlaying = false;
    playback::Duration length{0};
    QTimer *pollTimer = nullptr;
    QVariantAnimation *animationController;
    bool isLoading = true;

    bool mLoadFailed = false;
    bool mPlayPending = false;
    bool mSettingSlider = false;
    double mIconProgress = 0.0;
    QWidget *mLoader = nullptr;
    QWidget *mLoaded = nullptr;
    QSlider *mSlider = nullptr;
    QLabel *mPositionText = nullptr;
    QLabel *mLengthText = nullptr;
    QAbstractButton *mPlayButton = nullptr;
    QToolButton *mRewind = nullptr;
    QToolButton *mForward = nullptr;
};
