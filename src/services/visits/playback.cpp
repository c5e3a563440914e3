/*
 * Plays audio files through one engine for the process, built on QMediaPlayer unless setEngine put
 * another in its place. Loading a file gives a source handle, playing that source gives a voice
 * handle, and pausing, seeking and stopping go by the voice. Some WAV files reach the player
 * through a read-only device that shows only a window of their bytes, with a few replaced. Signals
 * from each player keep its source's length, end and failure current. The fake engine hands out
 * the same kinds of handles without sound and notes calls in a list.
 */
#include "services/visits/playback.h"

#include "base/common/delays.h"
#include "base/common/logging.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>
#include <QtEndian>
#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace playback {

namespace {

// A QPointer, so that an engine deleted elsewhere, as by its parent, reads as null here and
// engine() builds a new one instead of returning a dangling reference.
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

// Deletes the engine it replaces, so references taken from engine() before this call end with it;
// passing the current engine again keeps it. With null, the next engine() call builds a
// MediaPlayerEngine. A replacement that has no parent is given to the application, one that has a
// parent stays with it.
void setEngine(PlaybackEngine *replacement) {
    QPointer<PlaybackEngine> &current = holder();
    if (current && current != replacement)
        delete current.data();
    current = replacement;
    if (replacement && !replacement->parent())
        replacement->setParent(QCoreApplication::instance());
}

// --- what the engine is shown of a WAV file ---

namespace {

quint32 le32(const char *p) {
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(p));
}
quint16 le16(const char *p) {
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(p));
}

// The format tags of MPEG audio in a WAV file.
constexpr quint16 mpegTag = 0x0050;
constexpr quint16 mpegLayer3Tag = 0x0055;
constexpr quint16 extensibleTag = 0xFFFE;

// A file's bytes as ShownBytes give them: read-only, seekable.
class ShownFile : public QIODevice {
public:
    ShownFile(const QString &path, ShownBytes shown, QObject *parent)
        : QIODevice(parent), mFile(path), mShown(std::move(shown)) {}

    bool open(OpenMode mode) override {
        // ReadWrite contains the WriteOnly bit, so it is refused here as well.
        if ((mode & WriteOnly) || !mFile.open(QIODevice::ReadOnly))
            return false;
        return QIODevice::open(mode);
    }
    // Random access makes QIODevice keep a position and allow seeks, which readData relies on
    // through pos().
    bool isSequential() const override { return false; }
    // The length of the window, not of the file: reads stop here even when the file goes on behind
    // it.
    qint64 size() const override { return mShown.end - mShown.begin; }

protected:
    // Positions count from the start of the window, so the file is read at begin plus the
    // position. The file is sought on each read because its own position is not kept in step with
    // the device's.
    qint64 readData(char *data, qint64 wanted) override {
        const qint64 at = pos();
        const qint64 count = std::min(wanted, size() - at);
        if (count <= 0)
            return 0;
        if (!mFile.seek(mShown.begin + at))
            return -1;
        const qint64 got = mFile.read(data, count);
        if (got <= 0)
            return got;
        // Patch offsets count from the start of the window too, and a read may cover just part of
        // a patch. With four bytes at offset 4 and a read starting at 6, k runs -2, -1, 0, 1: the
        // last two bytes land in data[0] and data[1].
        for (const auto &[offset, bytes] : mShown.patches)
            for (qsizetype i = 0; i < bytes.size(); ++i)
                if (const qint64 k = offset + i - at; k >= 0 && k < got)
                    data[k] = bytes[i];
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile mFile;
    ShownBytes mShown;
};

} // namespace

// Decides whether the player should see something other than the plain file. None means that
// loadFile gives it the file itself, which is also the answer for files that are not WAV, cannot
// be read or have no data chunk.
std::optional<ShownBytes> shownBytesOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 total = file.size();
    const QByteArray head = file.read(12);
    if (head.size() < 12 || head.mid(8, 4) != "WAVE")
        return std::nullopt;
    // The replacement name is as long as the one it covers, so every later offset stays right and
    // the whole file is shown.
    if (head.startsWith("BW64"))
        return ShownBytes{0, total, {{0, QByteArrayLiteral("RF64")}}};
    if (!head.startsWith("RIFF"))
        return std::nullopt;
    // The chunks up to the data; a damaged list is shown as it is, for the engine to judge.
    std::optional<quint16> tag;
    qint64 at = 12;
    // Each chunk is a four-byte name, a four-byte little-endian size and the body. A format chunk
    // of 16 bytes at 12 has its body at 20, so the next chunk starts at 36. Even a chunk of size 0
    // moves the position on by 8, so the loop ends on damaged files too.
    while (at + 8 <= total) {
        if (!file.seek(at))
            return std::nullopt;
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return std::nullopt;
        // Held in 64 bits, so that a size near the 32-bit limit neither turns negative nor
        // overflows in the sums below.
        const qint64 size = le32(chunk.constData() + 4);
        const qint64 body = at + 8;
        if (chunk.startsWith("fmt ")) {
            // 26 bytes reach just past the first two bytes of the sub-format, which starts at 24.
            // A size field larger than that cannot cause a large read.
            const QByteArray fmt = file.read(std::min<qint64>(size, 26));
            if (fmt.size() >= 2)
                tag = le16(fmt.constData());
            // The extensible form names its format in the first two bytes of its sub-format.
            if (tag == extensibleTag && fmt.size() >= 26)
                tag = le16(fmt.constData() + 24);
        } else if (chunk.startsWith("data")) {
            // The size field may claim more than the file holds; the window then ends with the
            // file.
            const qint64 end = std::min(total, body + size);
            // The window leaves out the WAV header, so the player gets the bare MPEG stream. This
            // needs the format chunk to have come before the data; otherwise the tag is still
            // unset.
            if (tag == mpegTag || tag == mpegLayer3Tag)
                return ShownBytes{body, end, {}};
            // An odd-sized data chunk with its pad byte, or chunks after the data: shown ending
            // with the data, the RIFF size told to match.
            if ((size & 1) && end < total) {
                // The RIFF size leaves out the first 8 bytes of the file. Data of 1001 bytes
                // starting at 44 ends at 1045, so 1037 is written over the size field at offset 4.
                QByteArray riffSize(4, Qt::Uninitialized);
                qToLittleEndian(quint32(end - 8), riffSize.data());
                return ShownBytes{0, end, {{4, riffSize}}};
            }
            // An even-sized data chunk leads here even when other chunks follow it, and the player
            // reads the file as it is.
            return std::nullopt;
        }
        // Chunks start at even offsets: an odd size is followed by a pad byte that the size does
        // not count.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

// --- QMediaPlayer ---

struct MediaPlayerEngine::Source {
    QMediaPlayer *player = nullptr;
    Duration length{0};
    // 0 while the source has no voice. It keeps its number after the end is reached, until stop or
    // a new play, so ended must be read along with it.
    VoiceHandle voice = 0;
    bool ended = false;
    // Stays set for the life of the source: play clears ended and sounded but not this.
    bool failed = false;
    // Whether the voice of this source got past its beginning.
    bool sounded = false;
};

MediaPlayerEngine::MediaPlayerEngine(QObject *parent) : PlaybackEngine(parent) {}

MediaPlayerEngine::~MediaPlayerEngine() {
    for (Source *source : std::as_const(mSources)) {
        // Cut off first, so that no signal sent while the player goes runs a handler on a source
        // that is being deleted.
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
    // The engine or the player may be deleted while the coroutine waits below, so both are watched
    // and checked before they are used again.
    QPointer<MediaPlayerEngine> self(this);
    auto *player = new QMediaPlayer(this);
    player->setAudioOutput(new QAudioOutput(player));
    QPointer<QMediaPlayer> guard(player);
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    if (std::optional<ShownBytes> shown = shownBytesOf(info.absoluteFilePath())) {
        // Goes with the player, which reads it until then.
        auto *device = new ShownFile(info.absoluteFilePath(), std::move(*shown), player);
        if (device->open(QIODevice::ReadOnly))
            player->setSourceDevice(device, url);
        else
            player->setSource(url);
    } else {
        player->setSource(url);
    }

    // The states in which waiting longer brings nothing, good or bad; which of them it was is
    // judged after the loop.
    auto settled = [](QMediaPlayer::MediaStatus status) {
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
               status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::NoMedia;
    };
    QDeadlineTimer deadline(delays::ms(loadTimeout));
    // Each status change wakes the loop, and an unsettled one waits again for the time left only,
    // so the limit covers the whole load. If loading is reported after 3 of 10 seconds, the next
    // wait is at most 7. The lower bound of 1 keeps the wait positive when the deadline passes
    // between the check and this call.
    while (guard && !settled(guard->mediaStatus()) && !deadline.hasExpired()) {
        const auto left = std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
        const auto status = co_await qCoro(guard.data(), &QMediaPlayer::mediaStatusChanged, left);
        if (!status)
            break;
    }
    if (!self || !guard)
        co_return std::nullopt;
    // Read afresh, so a file that became ready just as the time ran out still counts as loaded.
    const QMediaPlayer::MediaStatus status = guard->mediaStatus();
    if (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::BufferedMedia) {
        qCWarning(klvrDev) << "An audio file could not be opened:" << status << guard->errorString();
        guard->deleteLater();
        co_return std::nullopt;
    }

    // A stream without a table of its length (an MP3 without its Xing or Info frame, a WAV of
    // MPEG audio) tells it only once it plays: the length follows as the engine reports it.
    auto *source = new Source;
    source->player = guard.data();
    source->length = std::chrono::milliseconds(std::max<qint64>(0, guard->duration()));
    const SourceHandle handle = mNextHandle++;
    mSources.insert(handle, source);
    // The handlers from here on hold the bare source pointer. That holds good because
    // disposeSource and the destructor disconnect the player from the engine before they delete
    // the source.
    connect(source->player, &QMediaPlayer::durationChanged, this, [this, handle, source](qint64 ms) {
        const Duration length = std::chrono::milliseconds(std::max<qint64>(0, ms));
        if (length == source->length)
            return;
        source->length = length;
        // Comes last: a listener may dispose of this source during the signal, so nothing touches
        // it afterwards.
        Q_EMIT lengthChanged(handle, length);
    });
    connect(source->player, &QMediaPlayer::positionChanged, this, [source](qint64 ms) {
        if (ms > 0)
            source->sounded = true;
    });
    connect(source->player, &QMediaPlayer::mediaStatusChanged, this, [source](QMediaPlayer::MediaStatus s) {
        if (s != QMediaPlayer::EndOfMedia)
            return;
        // An end before any sound, of a stream whose length never came: nothing could be decoded.
        if (source->voice != 0 && !source->sounded && source->length <= Duration(0))
            source->failed = true;
        source->ended = true;
    });
    connect(source->player, &QMediaPlayer::errorOccurred, this,
            [source](QMediaPlayer::Error error, const QString &text) {
                if (error == QMediaPlayer::NoError)
                    return;
                qCWarning(klvrDev).noquote() << "An audio file could not be played:" << text;
                // Ending the voice along with the failure makes isValidVoiceHandle false, so a
                // caller that waits for the end does not wait on a broken file.
                source->ended = true;
                source->failed = true;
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
    // Cleared after the old voice was stopped, so that nothing it left behind counts against the
    // new one. The new number also makes the old voice handle unknown.
    source->ended = false;
    source->sounded = false;
    source->voice = mNextHandle++;
    source->player->play();
    co_return source->voice;
}

MediaPlayerEngine::Source *MediaPlayerEngine::sourceOfVoice(VoiceHandle voice) const {
    // 0 marks a source without a voice, so looking it up would match a source that is not playing.
    if (voice <= 0)
        return nullptr;
    for (Source *source : std::as_const(mSources))
        if (source->voice == voice)
            return source;
    return nullptr;
}

void MediaPlayerEngine::setPause(VoiceHandle voice, bool paused) {
    Source *source = sourceOfVoice(voice);
    // After the end, play() would start the file over while the voice still counted as ended.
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
    // Only the lower bound is set here, since the length may still be unknown and read 0.
    source->player->setPosition(std::max<qint64>(0, toMs(position).count()));
}

void MediaPlayerEngine::stop(VoiceHandle voice) {
    Source *source = sourceOfVoice(voice);
    if (!source)
        return;
    source->player->stop();
    // The handle is forgotten but the source stays loaded and can be played again.
    source->voice = 0;
}

bool MediaPlayerEngine::isValidVoiceHandle(VoiceHandle voice) const {
    const Source *source = sourceOfVoice(voice);
    return source && !source->ended;
}

// A paused voice counts as active; one that reached its end or was stopped does not.
int MediaPlayerEngine::getActiveVoiceCount() const {
    return static_cast<int>(std::count_if(mSources.begin(), mSources.end(), [](const Source *source) {
        return source->voice != 0 && !source->ended;
    }));
}

bool MediaPlayerEngine::hasFailed(SourceHandle handle) const {
    const Source *source = mSources.value(handle);
    return source && source->failed;
}

// Taken out of the map and disconnected before the player stops, so that its last signals find no
// handler. The player itself goes later, as this may be called from within one of its signals.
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

// The length is what the engine reports, the stream end is where a voice really ends. A length of
// 0 with a stream end of 5 seconds plays like a stream whose length is not known at first;
// setLength can report it later.
void FakePlaybackEngine::addFile(const QString &path, Duration length, std::optional<Duration> streamEnd) {
    mFiles.insert(path, File{length, streamEnd.value_or(length)});
}

void FakePlaybackEngine::setLength(SourceHandle source, Duration length) {
    auto it = mSources.find(source);
    if (it == mSources.end())
        return;
    it->length = length;
    Q_EMIT lengthChanged(source, length);
}

// The voices of the source end at once, but the source stays loaded, so its length can still be
// asked for until it is disposed of.
void FakePlaybackEngine::failSource(SourceHandle source) {
    if (!mSources.contains(source))
        return;
    mFailed.insert(source);
    for (auto it = mVoices.begin(); it != mVoices.end();)
        it = it->source == source ? mVoices.erase(it) : std::next(it);
}

void FakePlaybackEngine::releaseLoads() {
    // Lowered before the signal, so that a load started by a resumed caller does not wait for a
    // release that has already happened.
    mHoldLoads = false;
    Q_EMIT loadsReleased();
}

std::optional<FakePlaybackEngine::Voice> FakePlaybackEngine::voice(VoiceHandle handle) const {
    const auto it = mVoices.constFind(handle);
    if (it == mVoices.cend())
        return std::nullopt;
    return *it;
}

// Stands for time passing: a voice that reaches the stream end is removed, as when playback
// finishes. With an end at 5 seconds, 4 keeps the voice and 5 ends it.
void FakePlaybackEngine::setPosition(VoiceHandle handle, Duration position) {
    auto it = mVoices.find(handle);
    if (it == mVoices.end())
        return;
    if (position >= mSources.value(it->source).streamEnd)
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
    // Looked up only after the wait, so a file added while loads are held is still found.
    if (!mFiles.contains(path))
        co_return std::nullopt;
    const SourceHandle handle = mNextHandle++;
    mSources.insert(handle, mFiles.value(path));
    co_return handle;
}

Duration FakePlaybackEngine::getLength(SourceHandle source) const {
    return mSources.value(source).length;
}

// Unlike the QMediaPlayer engine, this one lets several voices of one source exist side by side.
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
    // Notes the position asked for, before it is limited: a seek to -200 ms is listed as such
    // while the voice stands at 0. A seek to the stream end keeps the voice, where setPosition
    // would end it.
    calls << QStringLiteral("seek %1").arg(toMs(position).count());
    it->position = std::clamp(position, Duration(0), mSources.value(it->source).streamEnd);
}

void FakePlaybackEngine::stop(VoiceHandle handle) {
    // Listed only when a voice was there, so stopping the same voice twice shows once.
    if (mVoices.remove(handle))
        calls << QStringLiteral("stop");
}

void FakePlaybackEngine::disposeSource(SourceHandle source) {
    if (!mSources.remove(source))
        return;
    mFailed.remove(source);
    calls << QStringLiteral("dispose");
    // Voices go with their source without a stop in the list, so a voice never refers to a source
    // that is gone.
    for (auto it = mVoices.begin(); it != mVoices.end();) {
        if (it->source == source)
            it = mVoices.erase(it);
        else
            ++it;
    }
}

} // namespace playback
