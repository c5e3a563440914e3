#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

// Speech recording into WAV files: a capture source (the sound card, or a fake in tests), a
// converter to the one file format we write, the WAV writer and the controller that ties them
// together with its stopwatch and amplitude stream.
namespace recorder {

// The file format of every recording: mono, 44,100 Hz, signed 16-bit little-endian PCM.
QAudioFormat targetFormat();

// Where captured audio comes from. A source delivers PCM in format() through dataReady while it
// runs; it reports through interrupted when it can deliver no more (device removed, taken by
// another program, driver error). After an interruption the source is dead: a new one is made to
// continue.
class AudioInput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the device. It captures in `wanted` when the device takes it, otherwise in the device's
    // preferred format, and hands over what it captured at least every `buffer`. False when no
    // device can be opened.
    virtual bool start(const QAudioFormat &wanted, std::chrono::milliseconds buffer) = 0;
    // The format of the delivered buffers; valid after a successful start.
    virtual QAudioFormat format() const = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    // A short description of the device, for the developer log.
    virtual QString description() const = 0;

Q_SIGNALS:
    void dataReady(const QByteArray &pcm);
    void interrupted(const QString &reason);
};

using SourceFactory = std::function<std::unique_ptr<AudioInput>()>;

// The factory used by controllers made without one: the default sound-card input unless a test
// installed another. An empty function restores the sound card.
void setDefaultSourceFactory(SourceFactory factory);
SourceFactory defaultSourceFactory();

// The system's default input device through QAudioSource.
class QtAudioInput : public AudioInput {
    Q_OBJECT
public:
    explicit QtAudioInput(QObject *parent = nullptr);
    ~QtAudioInput() override;

    bool start(const QAudioFormat &wanted, std::chrono::milliseconds buffer) override;
    QAudioFormat format() const override;
    void suspend() override;
    void resume() override;
    void stop() override;
    QString description() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A stand-in device for tests: buffers are pushed by hand.
class FakeAudioInput : public AudioInput {
    Q_OBJECT
public:
    explicit FakeAudioInput(QObject *parent = nullptr);

    // What the fake device prefers, and whether it also takes the format asked for.
    QAudioFormat deviceFormat;
    bool acceptsWanted = true;
    bool failStart = false;

    bool start(const QAudioFormat &wanted, std::chrono::milliseconds buffer) override;
    QAudioFormat format() const override { return mFormat; }
    void suspend() override;
    void resume() override;
    void stop() override;
    QString description() const override { return QStringLiteral("fake input"); }

    bool isRunning() const { return mRunning && !mSuspended; }
    bool isSuspended() const { return mSuspended; }
    bool isStopped() const { return !mRunning; }

    // Delivers a buffer as the device would; ignored (false) unless running.
    bool push(const QByteArray &pcm);
    // Audio the device has captured but not handed over yet; it comes out at the next suspend, as
    // a sound server that delivers in blocks does.
    void holdBack(const QByteArray &pcm) { mHeld += pcm; }
    // The device goes away: the source stops and reports it.
    void interrupt(const QString &reason = QStringLiteral("device lost"));

private:
    QAudioFormat mFormat;
    QByteArray mHeld;
    bool mRunning = false;
    bool mSuspended = false;
};

// Turns buffers of any PCM format the devices offer (8-bit unsigned, 16/32-bit signed, float;
// any channel count and rate) into targetFormat(): channels are averaged, the rate is changed by
// linear interpolation, samples are rounded and clipped to 16 bits. Keeps its state between
// buffers, so a stream split anywhere (even inside a frame) converts as one.
class PcmConverter {
public:
    explicit PcmConverter(const QAudioFormat &input);

    bool isValid() const { return mValid; }
    bool isPassThrough() const { return mPassThrough; }
    QByteArray convert(const QByteArray &input);

private:
    void emitSample(float value, QByteArray &out) const;

    QAudioFormat mInput;
    bool mValid = false;
    bool mPassThrough = false;
    int mFrameBytes = 0;
    QByteArray mPartial;
    // Resampling position in units of 1/outRate input frames, relative to the current buffer's
    // first frame; -1 frames (the previous buffer's last frame) is mLast.
    qint64 mPos = 0;
    float mLast = 0.0f;
};

// How recording files are made: a plain QFile unless a test installed another (one that runs out
// of room, say). An empty function restores the plain file.
using FileFactory = std::function<std::unique_ptr<QFile>()>;
void setFileFactory(FileFactory factory);

// The WAV file of one recording. Samples are kept in memory and written out at commit(), which
// then brings the header's sizes up to date and hands everything to the operating system: between
// commits the file on disk is a complete, playable WAV of what was committed, so a crash loses at
// most the samples since the last commit. A commit writes only the new samples and the two sizes,
// whatever the length of the recording.
class WavWriter {
public:
    static constexpr int headerBytes = 44;
    // The RIFF sizes are 32-bit: stop short of them (about 13 hours at our rate).
    static constexpr qint64 maxDataBytes = 0xFFFFFFFFLL - 36 - 1;

    // The canonical 44-byte header of targetFormat() for that much sample data.
    static QByteArray header(quint32 dataBytes);

    ~WavWriter();

    // Creates or truncates the file and writes an empty recording.
    bool open(const QString &path);
    bool isOpen() const { return mFile && mFile->isOpen(); }
    QString path() const { return mFile ? mFile->fileName() : QString(); }
    // 16-bit mono samples; whole samples only.
    void append(const QByteArray &samples);
    bool commit();
    bool close();

    qint64 committedBytes() const { return mCommitted; }
    qint64 pendingBytes() const { return mPending.size(); }
    QString errorString() const { return mError; }
    // The last commit failed because the file took no more (a full disk, say), not at the size limit.
    bool writeFailed() const { return mWriteFailed; }

private:
    std::unique_ptr<QFile> mFile;
    QByteArray mPending;
    qint64 mCommitted = 0;
    QString mError;
    bool mWriteFailed = false;
};

// A stopwatch that runs only between start and stop and adds up its runs. It reads in the client's
// delay time (base/common/delays), so tests that shorten the waits see the same recorded times.
class Stopwatch {
public:
    void start();
    void stop();
    void reset();
    bool isRunning() const { return mRunning.isValid(); }
    std::chrono::microseconds elapsed() const;

private:
    std::chrono::nanoseconds mDone{0};
    QElapsedTimer mRunning;
};

// How the controller records. Automatic gain, echo cancellation and noise suppression are off:
// the capture is taken raw. The bit rate is kept for the record; PCM WAV has no use for it.
struct RecordSettings {
    QString encoder = QStringLiteral("wav");
    int sampleRate = 44100;
    int numChannels = 1;
    int bitRate = 48000;
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;
    bool pauseOnInterruption = true;
    std::chrono::milliseconds amplitudePeriod{250};
    // How often a running recording's captured samples are written out and its header brought up
    // to date: a crash, a kill or a lost device then costs at most this much of the recording,
    // with what the sound card still holds (captureBuffer).
    std::chrono::milliseconds headerUpdatePeriod{250};
    // How much captured sound the sound card's stream may hold before it hands it over.
    std::chrono::milliseconds captureBuffer{100};
};

// Decibels relative to full scale of silence (the floor of the amplitude stream).
inline constexpr double silenceDb = -160.0;

// One recording at a time into a WAV file, with pause and resume, a stopwatch of the time spent
// recording and an amplitude stream.
class RecorderController : public QObject {
    Q_OBJECT
public:
    enum class State { Stopped, Recording, Paused };
    Q_ENUM(State)

    explicit RecorderController(SourceFactory factory = {}, QObject *parent = nullptr);
    ~RecorderController() override;

    const RecordSettings settings;

    // Starts a new recording into path (stopwatch from zero). False, with errorString(), when the
    // file or the device cannot be opened; nothing is left behind then.
    bool record(const QString &path);
    // Pauses a running recording; the header is brought up to date.
    bool pause();
    // Continues a paused recording in the same file. After an interruption a new source is opened.
    // False when no device can be opened (the recording stays paused).
    bool resume();
    // Finishes the file; gives its path, or none without a recording.
    std::optional<QString> stop();
    // Ends any recording without handing it on: capture stops and the file is closed complete.
    void release();

    State state() const { return mState; }
    bool hasRecording() const { return mState != State::Stopped; }
    bool isRecording() const { return mState == State::Recording; }
    bool isPaused() const { return mState == State::Paused; }
    // The current recording's file, or after stop the finished one.
    QString path() const { return mPath; }
    // Time spent recording in the current (or last) recording.
    std::chrono::microseconds elapsed() const { return mStopwatch.elapsed(); }
    // The format the device delivers (what conversion starts from).
    QAudioFormat captureFormat() const;
    qint64 recordedBytes() const { return mWriter.committedBytes() + mWriter.pendingBytes(); }
    QString errorString() const { return mError; }
    // After a record() that failed because its file could not be created or written (a folder
    // that is read-only or full), that file; none when the device failed, or after a start.
    std::optional<QString> unwritableFile() const { return mUnwritable; }

Q_SIGNALS:
    // Every amplitude period while a recording exists: the loudest sample of the period and of the
    // recording so far, in dBFS (silenceDb for nothing).
    void amplitudeChanged(double current, double max);
    void stateChanged(recorder::RecorderController::State state);
    // The device failed while recording: the recording has been paused and its file is complete.
    void interrupted(const QString &reason);
    // The file took no more of the recording (the disk is full): the recording has been paused, or
    // ended when it was stopping, and its file is complete with what was written.
    void writeFailed(const QString &reason);

private:
    bool openSource();
    void dropSource();
    void onData(const QByteArray &pcm);
    void onInterrupted(const QString &reason);
    void onAmplitudeTick();
    bool commitFile();
    void setState(State state);
    void failWhileRecording(const QString &reason, bool writing = false);

    SourceFactory mFactory;
    QPointer<AudioInput> mSource;
    std::optional<PcmConverter> mConverter;
    WavWriter mWriter;
    Stopwatch mStopwatch;
    State mState = State::Stopped;
    QString mPath;
    QString mError;
    std::optional<QString> mUnwritable;
    QTimer *mAmplitudeTimer;
    QTimer *mHeaderTimer;
    int mPeriodPeak = 0;
    int mMaxPeak = 0;
};

// Converts a peak sample magnitude (0 to 32768) into dBFS.
double toDbfs(int peak);

// Something that holds a finished take the provider has neither saved nor given up yet (the patient
// form between Stop and Save). When the session ends such a take is kept like a running one.
class TakeHolder {
public:
    virtual ~TakeHolder();
    virtual std::optional<QString> heldTake() const = 0;
};

// The recordings inside root (root included) that nobody has saved or given up: the running or
// paused ones, and the finished takes their holders keep; their files, as they stand.
QStringList openTakes(const QObject *root);
int openTakeCount(const QObject *root);
// The same recordings' files, each complete: a running or paused one is stopped here.
QStringList endOpenTakes(QObject *root);
// The provider gave these recordings up: each is stopped without a word to its screens, and each
// take among them (never a file the provider picked) is removed from the takes folder, so nothing
// of it is offered again. Gives how many were removed.
int discardOpenTakes(QObject *root);

} // namespace recorder
