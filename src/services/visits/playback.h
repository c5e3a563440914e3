#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// Playback of local audio files through one engine for the whole process. A file is loaded into a
// source; playing a source gives a voice, which can be paused, sought and stopped. Handles are
// plain numbers; a handle that is no longer known is ignored by every operation.
namespace playback {

using SourceHandle = int;
using VoiceHandle = int;
using Duration = std::chrono::microseconds;

class PlaybackEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isInitialized() const = 0;
    [[nodiscard]] virtual QCoro::Task<> init() = 0;
    // The whole file as one source; none when it cannot be loaded.
    [[nodiscard]] virtual QCoro::Task<std::optional<SourceHandle>> loadFile(QString path) = 0;
    // The length as the engine knows it now; zero while it does not know it yet (a stream without
    // a table of its length tells it only once it plays). A later word comes as lengthChanged.
    virtual Duration getLength(SourceHandle source) const = 0;
    // Starts the source from its beginning; none when it cannot play.
    [[nodiscard]] virtual QCoro::Task<std::optional<VoiceHandle>> play(SourceHandle source) = 0;
    // A paused voice holds its position.
    virtual void setPause(VoiceHandle voice, bool paused) = 0;
    // From the source's beginning.
    virtual Duration getPosition(VoiceHandle voice) const = 0;
    // Works while playing and while paused.
    virtual void seek(VoiceHandle voice, Duration position) = 0;
    // The voice ends; its handle is not used again.
    virtual void stop(VoiceHandle voice) = 0;
    // False once the voice has ended (stopped, freed, or played to the end).
    virtual bool isValidVoiceHandle(VoiceHandle voice) const = 0;
    virtual int getActiveVoiceCount() const = 0;
    // Any voice still playing the source ends with it.
    virtual void disposeSource(SourceHandle source) = 0;
    // True once the engine found, while playing it, that the source cannot be played after all
    // (its decoder failed, or it ended before any sound came out).
    virtual bool hasFailed(SourceHandle source) const = 0;

Q_SIGNALS:
    // The engine knows another length of the source (it learnt it, or corrected it while playing).
    void lengthChanged(playback::SourceHandle source, playback::Duration length);
};

// Where a WAV file's bytes are shown to the engine in another form than they lie on disk, because
// the engine refuses the form on disk: an odd-sized data chunk followed by its pad byte (shown
// without the pad and what follows), MPEG audio inside a WAV file (shown as the MPEG stream of its
// data chunk), the BW64 form (shown under the RF64 mark, which is the same layout). The file
// itself is never changed.
struct ShownBytes {
    qint64 begin = 0;
    qint64 end = 0;
    // Bytes laid over the range, at offsets from `begin`.
    QList<QPair<qint64, QByteArray>> patches;
};
// None when the engine takes the file as it is (or it is no WAV file).
std::optional<ShownBytes> shownBytesOf(const QString &path);

// The process's engine: the installed one, or the real one, created on the first call.
PlaybackEngine &engine();
// Installs an engine (tests install a fake before any player exists). Takes ownership; the
// previous engine is deleted. nullptr goes back to creating the real one on demand.
void setEngine(PlaybackEngine *engine);

// QMediaPlayer with a QAudioOutput for each loaded source; a source has one voice at a time.
class MediaPlayerEngine : public PlaybackEngine {
    Q_OBJECT
public:
    explicit MediaPlayerEngine(QObject *parent = nullptr);
    ~MediaPlayerEngine() override;

    bool isInitialized() const override { return mInitialized; }
    [[nodiscard]] QCoro::Task<> init() override;
    [[nodiscard]] QCoro::Task<std::optional<SourceHandle>> loadFile(QString path) override;
    Duration getLength(SourceHandle source) const override;
    [[nodiscard]] QCoro::Task<std::optional<VoiceHandle>> play(SourceHandle source) override;
    void setPause(VoiceHandle voice, bool paused) override;
    Duration getPosition(VoiceHandle voice) const override;
    void seek(VoiceHandle voice, Duration position) override;
    void stop(VoiceHandle voice) override;
    bool isValidVoiceHandle(VoiceHandle voice) const override;
    int getActiveVoiceCount() const override;
    void disposeSource(SourceHandle source) override;
    bool hasFailed(SourceHandle source) const override;

private:
    struct Source;
    Source *sourceOfVoice(VoiceHandle voice) const;

    bool mInitialized = false;
    int mNextHandle = 1;
    QHash<SourceHandle, Source *> mSources;
};

// A stand-in engine for tests: files are declared with their lengths, positions are set by hand.
class FakePlaybackEngine : public PlaybackEngine {
    Q_OBJECT
public:
    explicit FakePlaybackEngine(QObject *parent = nullptr);

    // A loadable file; any other path fails to load. `length` is what the engine reports at load
    // (zero: unknown); `streamEnd`, where playback really ends (none: at the length).
    void addFile(const QString &path, Duration length, std::optional<Duration> streamEnd = std::nullopt);
    // The engine learns another length of a loaded source.
    void setLength(SourceHandle source, Duration length);
    // Playing the source fails: its voices end and it counts as unplayable.
    void failSource(SourceHandle source);
    // While held, loads wait until releaseLoads().
    void holdLoads(bool hold) { mHoldLoads = hold; }
    void releaseLoads();

    // What a voice is doing, for the test's eyes.
    struct Voice {
        SourceHandle source = 0;
        Duration position{0};
        bool paused = false;
    };
    std::optional<Voice> voice(VoiceHandle handle) const;
    // Moves a voice as if it had played on; at or past the end of its stream it ends.
    void setPosition(VoiceHandle handle, Duration position);
    bool isSourceLoaded(SourceHandle source) const { return mSources.contains(source); }
    int loadedSources() const { return static_cast<int>(mSources.size()); }

    // One entry per operation: "init", "load", "play", "pause", "resume", "seek <ms>", "stop",
    // "dispose".
    QStringList calls;

    bool isInitialized() const override { return mInitialized; }
    [[nodiscard]] QCoro::Task<> init() override;
    [[nodiscard]] QCoro::Task<std::optional<SourceHandle>> loadFile(QString path) override;
    Duration getLength(SourceHandle source) const override;
    [[nodiscard]] QCoro::Task<std::optional<VoiceHandle>> play(SourceHandle source) override;
    void setPause(VoiceHandle voice, bool paused) override;
    Duration getPosition(VoiceHandle voice) const override;
    void seek(VoiceHandle voice, Duration position) override;
    void stop(VoiceHandle voice) override;
    bool isValidVoiceHandle(VoiceHandle voice) const override { return mVoices.contains(voice); }
    int getActiveVoiceCount() const override { return static_cast<int>(mVoices.size()); }
    void disposeSource(SourceHandle source) override;
    bool hasFailed(SourceHandle source) const override { return mFailed.contains(source); }

Q_SIGNALS:
    void loadsReleased();

private:
    struct File {
        Duration length{0};
        Duration streamEnd{0};
    };
    bool mInitialized = false;
    bool mHoldLoads = false;
    int mNextHandle = 1;
    QHash<QString, File> mFiles;
    QHash<SourceHandle, File> mSources;
    QSet<SourceHandle> mFailed;
    QHash<VoiceHandle, Voice> mVoices;
};

} // namespace playback
