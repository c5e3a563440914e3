#include "services/visits/playback.h"

#include "base/common/delays.h"
#include "base/common/logging.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>
#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace playback {

namespace {

QPointer<PlaybackEngine> &holder() {
    static QPointer<PlaybackEngine> current;
    return current;
}

std::chrono::milliseconds toMs(Duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d);
}

// The longest a file may take to open before it counts as unplayable.
constexpr std::chrono::milliseconds loadTimeout{10000};

} // namespace

PlaybackEngine &engine() {
    QPointer<PlaybackEngine> &current = holder();
    if (!current)
        current = new MediaPlayerEngine(QCoreApplication::instance());
    return *current;
}

void setEngine(PlaybackEngine *replacement) {
    QPointer<PlaybackEngine> &current = holder();
    if (current && current != replacement)
        delete current.data();
    current = replacement;
    if (replacement && !replacement->parent())
        replacement->setParent(QCoreApplication::instance());
}

// --- QMediaPlayer ---

struct MediaPlayerEngine::Source {
    QMediaPlayer *player = nullptr;
    Duration length{0};
    VoiceHandle voice = 0;
    bool ended = false;
};

MediaPlayerEngine::MediaPlayerEngine(QObject *parent) : PlaybackEngine(parent) {}

MediaPlayerEngine::~MediaPlayerEngine() {
    for (Source *source : std::as_const(mSources)) {
        source->player->disconnect(this);
        delete source->player;
        delete source;
    }
}

QCoro::Task<> MediaPlayerEngine::init() {
    mInitialized = true;
    co_return;
}

QCoro::Task<std::optional<SourceHandle>> MediaPlayerEngine::loadFile(QString path) {
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        co_return std::nullopt;
    QPointer<MediaPlayerEngine> self(this);
    auto *player = new QMediaPlayer(this);
    player->setAudioOutput(new QAudioOutput(player));
    QPointer<QMediaPlayer> guard(player);
    player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));

    auto settled = [](QMediaPlayer::MediaStatus status) {
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
               status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::NoMedia;
    };
    QDeadlineTimer deadline(delays::ms(loadTimeout));
    while (guard && !settled(guard->mediaStatus()) && !deadline.hasExpired()) {
        const auto left = std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
        const auto status = co_await qCoro(guard.data(), &QMediaPlayer::mediaStatusChanged, left);
        if (!status)
            break;
    }
    if (!self || !guard)
        co_return std::nullopt;
    const QMediaPlayer::MediaStatus status = guard->mediaStatus();
    if (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::BufferedMedia) {
        qCWarning(klvrDev) << "An audio file could not be opened:" << status << guard->errorString();
        guard->deleteLater();
        co_return std::nullopt;
    }
    if (guard->duration() <= 0)
        co_await qCoro(guard.data(), &QMediaPlayer::durationChanged, std::chrono::milliseconds(1000));
    if (!self || !guard)
        co_return std::nullopt;

    auto *source = new Source;
    source->player = guard.data();
    source->length = std::chrono::milliseconds(std::max<qint64>(0, guard->duration()));
    const SourceHandle handle = mNextHandle++;
    mSources.insert(handle, source);
    connect(source->player, &QMediaPlayer::mediaStatusChanged, this, [source](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia)
            source->ended = true;
    });
    connect(source->player, &QMediaPlayer::errorOccurred, this, [source](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError)
            source->ended = true;
    });
    co_return handle;
}

Duration MediaPlayerEngine::getLength(SourceHandle handle) const {
    const Source *source = mSources.value(handle);
    return source ? source->length : Duration(0);
}

QCoro::Task<std::optional<VoiceHandle>> MediaPlayerEngine::play(SourceHandle handle) {
    Source *source = mSources.value(handle);
    if (!source)
        co_return std::nullopt;
    // One voice per source: a new play ends the previous one.
    source->player->stop();
    source->player->setPosition(0);
    source->ended = false;
    source->voice = mNextHandle++;
    source->player->play();
    co_return source->voice;
}

MediaPlayerEngine::Source *MediaPlayerEngine::sourceOfVoice(VoiceHandle voice) const {
    if (voice <= 0)
        return nullptr;
    for (Source *source : std::as_const(mSources))
        if (source->voice == voice)
            return source;
    return nullptr;
}

void MediaPlayerEngine::setPause(VoiceHandle voice, bool paused) {
    Source *source = sourceOfVoice(voice);
    if (!source || source->ended)
        return;
    if (paused)
        source->player->pause();
    else
        source->player->play();
}

Duration MediaPlayerEngine::getPosition(VoiceHandle voice) const {
    const Source *source = sourceOfVoice(voice);
    return source ? Duration(std::chrono::milliseconds(source->player->position())) : Duration(0);
}

void MediaPlayerEngine::seek(VoiceHandle voice, Duration position) {
    Source *source = sourceOfVoice(voice);
    if (!source || source->ended)
        return;
    source->player->setPosition(std::max<qint64>(0, toMs(position).count()));
}

void MediaPlayerEngine::stop(VoiceHandle voice) {
    Source *source = sourceOfVoice(voice);
    if (!source)
        return;
    source->player->stop();
    source->voice = 0;
}

bool MediaPlayerEngine::isValidVoiceHandle(VoiceHandle voice) const {
    const Source *source = sourceOfVoice(voice);
    return source && !source->ended;
}

int MediaPlayerEngine::getActiveVoiceCount() const {
    return static_cast<int>(std::count_if(mSources.begin(), mSources.end(), [](const Source *source) {
        return source->voice != 0 && !source->ended;
    }));
}

void MediaPlayerEngine::disposeSource(SourceHandle handle) {
    Source *source = mSources.take(handle);
    if (!source)
        return;
    source->player->disconnect(this);
    source->player->stop();
    source->player->deleteLater();
    delete source;
}

// --- the stand-in ---

FakePlaybackEngine::FakePlaybackEngine(QObject *parent) : PlaybackEngine(parent) {}

void FakePlaybackEngine::addFile(const QString &path, Duration length) {
    mFiles.insert(path, length);
}

void FakePlaybackEngine::releaseLoads() {
    mHoldLoads = false;
    Q_EMIT loadsReleased();
}

std::optional<FakePlaybackEngine::Voice> FakePlaybackEngine::voice(VoiceHandle handle) const {
    const auto it = mVoices.constFind(handle);
    if (it == mVoices.cend())
        return std::nullopt;
    return *it;
}

void FakePlaybackEngine::setPosition(VoiceHandle handle, Duration position) {
    auto it = mVoices.find(handle);
    if (it == mVoices.end())
        return;
    if (position >= mSources.value(it->source))
        mVoices.erase(it);
    else
        it->position = std::max(Duration(0), position);
}

QCoro::Task<> FakePlaybackEngine::init() {
    calls << QStringLiteral("init");
    mInitialized = true;
    co_return;
}

QCoro::Task<std::optional<SourceHandle>> FakePlaybackEngine::loadFile(QString path) {
    calls << QStringLiteral("load");
    if (mHoldLoads)
        co_await qCoro(this, &FakePlaybackEngine::loadsReleased);
    if (!mFiles.contains(path))
        co_return std::nullopt;
    const SourceHandle handle = mNextHandle++;
    mSources.insert(handle, mFiles.value(path));
    co_return handle;
}

Duration FakePlaybackEngine::getLength(SourceHandle source) const {
    return mSources.value(source, Duration(0));
}

QCoro::Task<std::optional<VoiceHandle>> FakePlaybackEngine::play(SourceHandle source) {
    if (!mSources.contains(source))
        co_return std::nullopt;
    calls << QStringLiteral("play");
    const VoiceHandle handle = mNextHandle++;
    mVoices.insert(handle, Voice{source, Duration(0), false});
    co_return handle;
}

void FakePlaybackEngine::setPause(VoiceHandle handle, bool paused) {
    auto it = mVoices.find(handle);
    if (it == mVoices.end())
        return;
    calls << (paused ? QStringLiteral("pause") : QStringLiteral("resume"));
    it->paused = paused;
}

Duration FakePlaybackEngine::getPosition(VoiceHandle handle) const {
    const auto it = mVoices.constFind(handle);
    return it == mVoices.cend() ? Duration(0) : it->position;
}

void FakePlaybackEngine::seek(VoiceHandle handle, Duration position) {
    auto it = mVoices.find(handle);
    if (it == mVoices.end())
        return;
    calls << QStringLiteral("seek %1").arg(toMs(position).count());
    it->position = std::clamp(position, Duration(0), mSources.value(it->source));
}

void FakePlaybackEngine::stop(VoiceHandle handle) {
    if (mVoices.remove(handle))
        calls << QStringLiteral("stop");
}

void FakePlaybackEngine::disposeSource(SourceHandle source) {
    if (!mSources.remove(source))
        return;
    calls << QStringLiteral("dispose");
    for (auto it = mVoices.begin(); it != mVoices.end();) {
        if (it->source == source)
            it = mVoices.erase(it);
        else
            ++it;
    }
}

} // namespace playback
