/*
 * Records sound from an audio input into a 16-bit mono WAV file at 44100 Hz. Captured bytes arrive
 * through the input's dataReady signal, pass through PcmConverter, are measured for their peak and
 * queue in WavWriter's memory until a commit puts them on disk. RecorderController drives this as
 * a state machine of stopped, recording and paused, with one timer for level reports and one for
 * commits. It takes samples only while recording, so an input has to be suspended before the state
 * changes, or its last block is lost. The functions at the end walk a tree of QObjects to list,
 * end or discard the takes still open in it.
 */
#include "services/visits/recorder.h"

#include "base/common/delays.h"
#include "base/common/logging.h"
#include "services/common/storage_services.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSignalBlocker>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace recorder {

namespace {

constexpr int targetRate = 44100;

// A function-local static is built on first use, so it exists even if another static object
// installs a factory during start-up. An empty function means that nothing is installed.
SourceFactory &installedFactory() {
    static SourceFactory factory;
    return factory;
}

FileFactory &installedFileFactory() {
    static FileFactory factory;
    return factory;
}

void appendLe16(QByteArray &out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLe32(QByteArray &out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Floor division for a possibly negative numerator.
qint64 floorDiv(qint64 a, qint64 b) {
    // C++ division rounds towards zero, which is one too high for a negative, inexact quotient:
    // -40200 / 44100 gives 0, and the correction makes it -1. The divisor must be positive.
    const qint64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int periodMs(std::chrono::milliseconds period) {
    // Never a zero period: that would turn the timer into a busy loop.
    return std::max(1, delays::ms(period));
}

} // namespace

// The input is asked for this format and the WAV header is derived from it. The 16-bit sample size
// is also built into emitSample(), header() and the rounding to even byte counts in commit(), so a
// change here has to be carried through there.
QAudioFormat targetFormat() {
    QAudioFormat format;
    format.setSampleRate(targetRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

void setDefaultSourceFactory(SourceFactory factory) {
    installedFactory() = std::move(factory);
}

void setFileFactory(FileFactory factory) {
    installedFileFactory() = std::move(factory);
}

SourceFactory defaultSourceFactory() {
    if (installedFactory())
        return installedFactory();
    return [] { return std::unique_ptr<AudioInput>(std::make_unique<QtAudioInput>()); };
}

// --- the sound card ---

struct QtAudioInput::Impl {
    QAudioDevice device;
    QAudioFormat format;
    QAudioSource *source = nullptr;
    // Belongs to the QAudioSource that returned it, so stop() only forgets the pointer and never
    // deletes it.
    QIODevice *io = nullptr;
    QMediaDevices *devices = nullptr;
    QTimer *watch = nullptr;
    // Tells our own suspend or stop from one imposed by the system; the stateChanged handler reads
    // it.
    bool suspendedByUs = false;
    // Set with the first interruption, so that one run reports at most one, however many checks
    // notice the loss.
    bool reported = false;
};

QtAudioInput::QtAudioInput(QObject *parent) : AudioInput(parent), d(std::make_unique<Impl>()) {}

QtAudioInput::~QtAudioInput() {
    stop();
}

// Ends any earlier run first, so it can be called again. When the device does not support the
// wanted format its preferred one is used, so the caller has to read format() afterwards and
// convert. A failure is told by the return value only, without a signal.
bool QtAudioInput::start(const QAudioFormat &wanted, std::chrono::milliseconds buffer) {
    stop();
    d->reported = false;
    d->device = QMediaDevices::defaultAudioInput();
    if (d->device.isNull()) {
        qCWarning(klvrDev) << "No audio input device";
        return false;
    }
    QAudioFormat format = wanted;
    if (!d->device.isFormatSupported(format))
        format = d->device.preferredFormat();
    if (!format.isValid())
        return false;
    d->source = new QAudioSource(d->device, format, this);
    // Left to itself the sound server may hold seconds of sound before it hands them over: all lost
    // in a crash.
    if (buffer.count() > 0)
        d->source->setBufferSize(int(format.bytesForDuration(qint64(buffer.count()) * 1000)));
    // QAudioSource takes a buffer size only before it starts. bytesForDuration() counts in
    // microseconds, hence the factor of 1000 above: 100 ms of 44100 Hz mono Int16 is 4410 frames,
    // or 8820 bytes.
    d->io = d->source->start();
    if (!d->io || d->source->error() != QAudio::NoError) {
        qCWarning(klvrDev) << "The audio input could not be opened:" << d->source->error();
        stop();
        return false;
    }
    d->format = d->source->format();

    connect(d->io, &QIODevice::readyRead, this, [this] {
        if (!d->io)
            return;
        const QByteArray bytes = d->io->readAll();
        if (!bytes.isEmpty())
            Q_EMIT dataReady(bytes);
    });
    // Shared by the state handler and the device check. The input is stopped before the signal
    // goes out, so a receiver finds it already shut down and may let go of it.
    auto report = [this](const QString &reason) {
        if (d->reported)
            return;
        d->reported = true;
        stop();
        Q_EMIT interrupted(reason);
    };
    // An error counts only once the source has left the active state. Going idle without an error
    // is not an interruption, as a capture may simply have nothing to deliver for a moment.
    connect(d->source, &QAudioSource::stateChanged, this, [this, report](QAudio::State state) {
        if (!d->source)
            return;
        const QAudio::Error error = d->source->error();
        if (error != QAudio::NoError && state != QAudio::ActiveState)
            report(QStringLiteral("audio input error %1").arg(int(error)));
        else if (state == QAudio::SuspendedState && !d->suspendedByUs)
            report(QStringLiteral("audio input taken by the system"));
        else if (state == QAudio::StoppedState && !d->suspendedByUs)
            report(QStringLiteral("audio input stopped"));
    });
    // Looks for the device this run was started on, by its id. A change of the default input alone
    // therefore does not end the capture.
    auto checkPresent = [this, report] {
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        const bool present = std::any_of(inputs.begin(), inputs.end(), [this](const QAudioDevice &dev) {
            return dev.id() == d->device.id();
        });
        if (!present)
            report(QStringLiteral("audio input device removed"));
    };
    d->devices = new QMediaDevices(this);
    connect(d->devices, &QMediaDevices::audioInputsChanged, this, checkPresent);
    // The sound server may move a stream whose device went away to another one (often a silent
    // monitor) without any signal: look for the device now and then as well.
    d->watch = new QTimer(this);
    connect(d->watch, &QTimer::timeout, this, checkPresent);
    d->watch->start(std::max(1, delays::ms(std::chrono::milliseconds(1000))));
    return true;
}

QAudioFormat QtAudioInput::format() const {
    return d->format;
}

// Emits dataReady from inside the call, so the receiver must still be accepting samples when it
// calls this.
void QtAudioInput::suspend() {
    if (!d->source)
        return;
    // The sound server hands over captured audio in blocks: take what it holds before it stops.
    if (d->io) {
        const QByteArray rest = d->io->readAll();
        if (!rest.isEmpty())
            Q_EMIT dataReady(rest);
    }
    // Set before the call, because stateChanged may be emitted from within suspend() and would
    // otherwise read as the system taking the input.
    d->suspendedByUs = true;
    d->source->suspend();
}

void QtAudioInput::resume() {
    if (!d->source)
        return;
    // The flag is cleared only after resume(), so a state change emitted during the call still
    // counts as our own.
    d->source->resume();
    d->suspendedByUs = false;
}

// Each part is checked and then nulled, so a call before start(), or a second one, changes
// nothing. The objects go through deleteLater() because this can run inside a slot called by the
// timer, the device watcher or the source itself. No signal is emitted to the owner.
void QtAudioInput::stop() {
    if (d->watch) {
        d->watch->stop();
        d->watch->deleteLater();
        d->watch = nullptr;
    }
    if (d->devices) {
        d->devices->disconnect(this);
        d->devices->deleteLater();
        d->devices = nullptr;
    }
    if (d->source) {
        // Our own stop must not read as an interruption.
        d->suspendedByUs = true;
        d->source->disconnect(this);
        if (d->io)
            d->io->disconnect(this);
        d->source->stop();
        // It may be stopping from inside one of its own signals.
        d->source->deleteLater();
        d->source = nullptr;
        d->io = nullptr;
    }
    d->suspendedByUs = false;
}

QString QtAudioInput::description() const {
    return d->device.isNull() ? QStringLiteral("no device") : d->device.description();
}

// --- the stand-in device ---

FakeAudioInput::FakeAudioInput(QObject *parent) : AudioInput(parent), deviceFormat(targetFormat()) {}

// acceptsWanted chooses between a device that takes the requested format and one that insists on
// deviceFormat, which makes the controller convert. The buffer length is ignored.
bool FakeAudioInput::start(const QAudioFormat &wanted, std::chrono::milliseconds) {
    if (failStart)
        return false;
    mFormat = acceptsWanted ? wanted : deviceFormat;
    if (!mFormat.isValid())
        return false;
    mRunning = true;
    mSuspended = false;
    return true;
}

// Imitates a sound server that holds back a block: mHeld goes out before the input counts as
// suspended. It is emptied before the signal, so a nested call cannot deliver it twice.
void FakeAudioInput::suspend() {
    if (isRunning() && !mHeld.isEmpty()) {
        const QByteArray held = std::exchange(mHeld, QByteArray());
        Q_EMIT dataReady(held);
    }
    mSuspended = true;
}

void FakeAudioInput::resume() {
    mSuspended = false;
}

void FakeAudioInput::stop() {
    mRunning = false;
    mSuspended = false;
}

// The result tells whether the bytes were sent on; when the input is not running they are dropped.
bool FakeAudioInput::push(const QByteArray &pcm) {
    if (!isRunning())
        return false;
    Q_EMIT dataReady(pcm);
    return true;
}

// Looks at mRunning and not at mSuspended, so a suspended input can be interrupted too, as when a
// device is unplugged during a pause.
void FakeAudioInput::interrupt(const QString &reason) {
    if (!mRunning)
        return;
    mRunning = false;
    Q_EMIT interrupted(reason);
}

// --- conversion ---

PcmConverter::PcmConverter(const QAudioFormat &input) : mInput(input) {
    mValid = input.isValid() && input.sampleRate() > 0 && input.channelCount() > 0 &&
             input.sampleFormat() != QAudioFormat::Unknown && input.bytesPerFrame() > 0;
    mFrameBytes = mValid ? input.bytesPerFrame() : 0;
    // Bytes may be copied unchanged only if they already have the file's layout. Captured samples
    // are in the machine's byte order and WAV is little-endian, so a big-endian machine always
    // converts.
    mPassThrough = mValid && input.sampleRate() == targetRate && input.channelCount() == 1 &&
                   input.sampleFormat() == QAudioFormat::Int16 &&
                   QSysInfo::ByteOrder == QSysInfo::LittleEndian;
}

// Maps -1.0 to 1.0 onto -32767 to 32767, so both directions have the same reach: 0.5 becomes
// 16383.5 and rounds to 16384. Louder input is clipped, not wrapped round.
void PcmConverter::emitSample(float value, QByteArray &out) const {
    const double scaled = std::round(std::clamp(double(value), -1.0, 1.0) * 32767.0);
    const auto sample = static_cast<qint16>(std::clamp(scaled, -32768.0, 32767.0));
    appendLe16(out, static_cast<quint16>(sample));
}

// Mixes to mono and resamples by linear interpolation, block by block. mPartial, mPos and mLast
// carry the state between calls, so blocks of any size join without a gap, provided they come in
// order and from one input.
QByteArray PcmConverter::convert(const QByteArray &input) {
    if (!mValid)
        return {};
    // A block may end inside a frame. With 4-byte stereo frames, 10 bytes give 2 frames and the
    // last 2 bytes wait in mPartial for the next call.
    QByteArray data = mPartial.isEmpty() ? input : mPartial + input;
    const qsizetype frames = data.size() / mFrameBytes;
    mPartial = data.mid(frames * mFrameBytes);
    if (frames == 0)
        return {};
    if (mPassThrough) {
        data.truncate(frames * mFrameBytes);
        return data;
    }

    const int channels = mInput.channelCount();
    const int sampleBytes = mInput.bytesPerSample();
    std::vector<float> mono(static_cast<size_t>(frames));
    const char *base = data.constData();
    // The channels are averaged, not summed, so that full scale on all of them still fits.
    for (qsizetype f = 0; f < frames; ++f) {
        const char *frame = base + f * mFrameBytes;
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += mInput.normalizedSampleValue(frame + c * sampleBytes);
        mono[static_cast<size_t>(f)] = sum / float(channels);
    }

    const qint64 inRate = mInput.sampleRate();
    const qint64 outRate = targetRate;
    // Index -1 stands for the last frame of the previous block. Lower indexes do not occur, since
    // the loop below ends less than one frame before the end of its block.
    auto sampleAt = [this, &mono](qint64 i) { return i < 0 ? mLast : mono[static_cast<size_t>(i)]; };
    QByteArray out;
    out.reserve(static_cast<qsizetype>(frames * outRate / inRate + 2) * 2);
    for (;;) {
        // mPos is the read position in units of 1/44100 of an input frame, kept in integers so
        // that no rounding error builds up over a long take. From 48000 Hz the second output
        // sample is at 48000: i0 is 1, rem is 3900 and t about 0.088, so it is mostly frame 1 with
        // a little of frame 2.
        const qint64 i0 = floorDiv(mPos, outRate);
        const qint64 rem = mPos - i0 * outRate;
        // A position between two frames needs both. If the right one has not arrived yet, the
        // sample is left to the next call.
        if (i0 + (rem != 0 ? 1 : 0) > frames - 1)
            break;
        float value = sampleAt(i0);
        if (rem != 0) {
            const float t = float(double(rem) / double(outRate));
            value = value * (1.0f - t) + sampleAt(i0 + 1) * t;
        }
        emitSample(value, out);
        mPos += inRate;
    }
    // Makes the position relative to the next block. After 2 frames from 48000 Hz it is 48000 -
    // 88200 = -40200, which the next call splits into index -1 and rem 3900, a blend of mLast with
    // the first new frame.
    mPos -= frames * outRate;
    mLast = mono.back();
    return out;
}

// --- the file ---

QByteArray WavWriter::header(quint32 dataBytes) {
    const QAudioFormat format = targetFormat();
    const quint16 channels = quint16(format.channelCount());
    const quint16 bits = 16;
    const quint16 blockAlign = quint16(channels * bits / 8);
    const quint32 rate = quint32(format.sampleRate());
    QByteArray h;
    h.reserve(headerBytes);
    h.append("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36. One second of
    // sound, 88200 bytes, gives 88236.
    appendLe32(h, 36 + dataBytes);
    h.append("WAVE", 4);
    h.append("fmt ", 4);
    appendLe32(h, 16);
    appendLe16(h, 1); // PCM
    appendLe16(h, channels);
    appendLe32(h, rate);
    appendLe32(h, rate * blockAlign);
    appendLe16(h, blockAlign);
    appendLe16(h, bits);
    h.append("data", 4);
    appendLe32(h, dataBytes);
    return h;
}

WavWriter::~WavWriter() {
    if (isOpen())
        close();
}

// Ends a file still open, then writes a header for zero samples, so that the file is a valid WAV
// before the first commit. After a false return errorString() has the reason.
bool WavWriter::open(const QString &path) {
    if (isOpen())
        close();
    mPending.clear();
    mCommitted = 0;
    mError.clear();
    mFile = installedFileFactory() ? installedFileFactory()() : nullptr;
    if (!mFile)
        mFile = std::make_unique<QFile>();
    mFile->setFileName(path);
    // Unbuffered, so that a write tells how much of it reached the file. A patient's voice is
    // for its owner's eyes only, from the first byte.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!mFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered, ownerOnly)) {
        mError = mFile->errorString();
        return false;
    }
    // The permissions given to open() apply only to a file it creates; one that already existed
    // keeps its old ones until this call.
    mFile->setPermissions(ownerOnly);
    const QByteArray h = header(0);
    if (mFile->write(h) != h.size() || !mFile->flush()) {
        mError = mFile->errorString();
        mFile->close();
        return false;
    }
    return true;
}

// Only memory is touched here; the samples reach the file with the next commit() or close().
void WavWriter::append(const QByteArray &samples) {
    mPending.append(samples);
}

// Writes the waiting samples and then both size fields. False can mean a failed write, a full file
// or a file that is not open; writeFailed() is true only for the first, and callers use it to tell
// them apart.
bool WavWriter::commit() {
    mWriteFailed = false;
    if (!isOpen()) {
        mError = QStringLiteral("the recording file is not open");
        return false;
    }
    bool full = false;
    if (mCommitted + mPending.size() > maxDataBytes) {
        // Cuts the queue to the room left, rounded down to whole 16-bit samples: room for 5 bytes
        // keeps 4. What is cut off is gone.
        mPending.truncate(static_cast<qsizetype>((maxDataBytes - mCommitted) & ~qint64(1)));
        full = true;
    }
    bool written = true;
    if (!mPending.isEmpty()) {
        // The seek is needed each time, because the size updates below leave the file position
        // inside the header.
        const qint64 wrote = mFile->seek(headerBytes + mCommitted) ? mFile->write(mPending) : -1;
        if (wrote == mPending.size()) {
            mCommitted += mPending.size();
            mPending.clear();
        } else {
            written = false;
            mError =
                wrote >= 0 ? QStringLiteral("the file took only part of the samples") : mFile->errorString();
            // What reached the file stays in the recording, in whole samples; the rest waits for
            // the next commit, in case room turns up meanwhile.
            const qint64 kept = std::max<qint64>(0, wrote) & ~qint64(1);
            mCommitted += kept;
            mPending.remove(0, static_cast<qsizetype>(kept));
            mFile->resize(headerBytes + mCommitted);
        }
    }
    // The header is brought up to date whatever was written: it overwrites bytes already on disk.
    QByteArray riff;
    // Samples go first and sizes second: if the process dies in between, the old sizes still
    // describe a shorter but complete recording. Offsets 4 and 40 are the two size fields laid out
    // by header().
    appendLe32(riff, quint32(36 + mCommitted));
    QByteArray data;
    appendLe32(data, quint32(mCommitted));
    if (!mFile->seek(4) || mFile->write(riff) != 4 || !mFile->seek(40) || mFile->write(data) != 4 ||
        !mFile->flush()) {
        // The error of the failed sample write came first and is the one kept.
        if (written)
            mError = mFile->errorString();
        mWriteFailed = true;
        return false;
    }
    if (!written) {
        mWriteFailed = true;
        return false;
    }
    // Reported last, once the sizes are on disk. mWriteFailed stays false, as the file holds
    // everything it has room for.
    if (full) {
        mError = QStringLiteral("the recording reached the largest size of a WAV file");
        return false;
    }
    return true;
}

// Commits what is waiting and closes the file even if that fails. With no open file there is
// nothing to lose, so the result is true.
bool WavWriter::close() {
    if (!isOpen())
        return true;
    const bool ok = commit();
    mFile->close();
    return ok;
}

// --- the stopwatch ---

void Stopwatch::start() {
    // A second start while running must not restart the timer, or the time since the first would
    // be lost.
    if (!mRunning.isValid())
        mRunning.start();
}

void Stopwatch::stop() {
    if (mRunning.isValid()) {
        // Finished stretches add up in mDone, so pauses are left out: 3 s, a pause and 2 s more
        // read as 5 s.
        mDone += std::chrono::nanoseconds(mRunning.nsecsElapsed());
        mRunning.invalidate();
    }
}

void Stopwatch::reset() {
    mDone = std::chrono::nanoseconds(0);
    mRunning.invalidate();
}

std::chrono::microseconds Stopwatch::elapsed() const {
    std::chrono::nanoseconds total = mDone;
    if (mRunning.isValid())
        total += std::chrono::nanoseconds(mRunning.nsecsElapsed());
    // Undoes the scaling of delays, so that a recording under shortened delays shows the time it
    // stands for: at a factor of 0.01, 50 ms on the clock read as 5 s. A factor of zero or less
    // leaves the time as measured.
    const double factor = delays::scale();
    const double nanos = factor > 0 ? double(total.count()) / factor : double(total.count());
    return std::chrono::microseconds(static_cast<qint64>(nanos / 1000.0));
}

// --- the controller ---

double toDbfs(int peak) {
    // Zero has no logarithm, so silence gets the floor value. A peak of 32768 gives 0 dB and 16384
    // about -6 dB.
    if (peak <= 0)
        return silenceDb;
    return std::max(silenceDb, 20.0 * std::log10(double(peak) / 32768.0));
}

// The default factory is looked up here, once, so setDefaultSourceFactory() has no effect on
// controllers that already exist.
RecorderController::RecorderController(SourceFactory factory, QObject *parent)
    : QObject(parent), mFactory(factory ? std::move(factory) : defaultSourceFactory()),
      mAmplitudeTimer(new QTimer(this)), mHeaderTimer(new QTimer(this)) {
    connect(mAmplitudeTimer, &QTimer::timeout, this, &RecorderController::onAmplitudeTick);
    // A commit that fails pauses the recording. A file that is full takes the same way, but is
    // announced as an interruption and not as a failed write.
    connect(mHeaderTimer, &QTimer::timeout, this, [this] {
        if (mState == State::Recording && !commitFile())
            failWhileRecording(mError, mWriter.writeFailed());
    });
}

RecorderController::~RecorderController() {
    // Leave a complete file behind, without telling anyone: they may be going too.
    blockSignals(true);
    // Only this object's signals are blocked; the input can still hand over its last samples on
    // the way out.
    release();
}

QAudioFormat RecorderController::captureFormat() const {
    return mSource ? mSource->format() : QAudioFormat();
}

// The file is opened before the input, so sound is never captured without a place to put it. On
// failure the state stays stopped and errorString-style detail is kept in mError; mUnwritable is
// set only when the file was the cause.
bool RecorderController::record(const QString &path) {
    if (hasRecording()) {
        mError = QStringLiteral("a recording is already running");
        return false;
    }
    mError.clear();
    mUnwritable.reset();
    // Has to be asked before open(), which creates the file.
    const bool existed = QFileInfo::exists(path);
    if (!mWriter.open(path)) {
        mError = mWriter.errorString();
        mUnwritable = path;
        qCWarning(klvrDev).noquote() << "The recording file could not be created:" << mError;
        // A file made here but not written (no room for its header) is not left behind.
        if (!existed)
            QFile::remove(path);
        return false;
    }
    if (!openSource()) {
        mWriter.close();
        QFile::remove(path);
        return false;
    }
    mPath = path;
    mStopwatch.reset();
    mStopwatch.start();
    mPeriodPeak = 0;
    mMaxPeak = 0;
    mAmplitudeTimer->start(periodMs(settings.amplitudePeriod));
    mHeaderTimer->start(periodMs(settings.headerUpdatePeriod));
    // Comes last: onData() drops samples until the state is Recording, and listeners find the
    // timers and the stopwatch already running.
    setState(State::Recording);
    return true;
}

// The input is suspended while the state is still Recording, so that onData() accepts its last
// block and the commit below includes it. The amplitude timer runs on and reports silence during
// the pause.
bool RecorderController::pause() {
    if (mState != State::Recording)
        return false;
    if (mSource)
        mSource->suspend();
    mStopwatch.stop();
    mHeaderTimer->stop();
    const bool written = commitFile() || !mWriter.writeFailed();
    setState(State::Paused);
    if (!written)
        Q_EMIT writeFailed(mError);
    return true;
}

// After an interruption there is no source left, so a new one is opened, perhaps with another
// format and so a new converter. If that fails the recording stays paused and can be resumed
// later.
bool RecorderController::resume() {
    if (mState != State::Paused)
        return false;
    if (mSource)
        mSource->resume();
    else if (!openSource())
        return false;
    mStopwatch.start();
    mHeaderTimer->start(periodMs(settings.headerUpdatePeriod));
    setState(State::Recording);
    return true;
}

// Returns the path even if the last write failed, since what was committed earlier is still there;
// writeFailed then follows the state change. Without a recording it returns none.
std::optional<QString> RecorderController::stop() {
    if (!hasRecording())
        return std::nullopt;
    // Let the source hand over what it still holds while the samples are still wanted.
    if (mState == State::Recording && mSource)
        mSource->suspend();
    dropSource();
    mStopwatch.stop();
    mAmplitudeTimer->stop();
    mHeaderTimer->stop();
    bool written = true;
    if (!mWriter.close()) {
        mError = mWriter.errorString();
        written = !mWriter.writeFailed();
        qCWarning(klvrDev).noquote() << "The recording file could not be completed:" << mError;
    }
    mConverter.reset();
    setState(State::Stopped);
    if (!written)
        Q_EMIT writeFailed(mError);
    return mPath;
}

void RecorderController::release() {
    if (hasRecording())
        stop();
}

// The input stays in the unique_ptr until its format has proved usable, so every early return
// deletes it. After that the controller owns it as its parent. The converter is in place before
// the signals are connected, because onData() needs it.
bool RecorderController::openSource() {
    std::unique_ptr<AudioInput> input = mFactory ? mFactory() : nullptr;
    if (!input) {
        mError = QStringLiteral("no audio input");
        return false;
    }
    if (!input->start(targetFormat(), settings.captureBuffer)) {
        mError = QStringLiteral("the audio input could not be opened");
        qCWarning(klvrDev).noquote() << "The audio input could not be opened:" << input->description();
        return false;
    }
    PcmConverter converter(input->format());
    if (!converter.isValid()) {
        input->stop();
        mError = QStringLiteral("the audio input offers no usable format");
        return false;
    }
    if (!converter.isPassThrough())
        qCDebug(klvrDev) << "Recording converts from" << input->format().sampleRate() << "Hz,"
                         << input->format().channelCount() << "channels," << input->format().sampleFormat();
    mConverter.emplace(converter);
    AudioInput *source = input.release();
    source->setParent(this);
    mSource = source;
    connect(source, &AudioInput::dataReady, this, &RecorderController::onData);
    connect(source, &AudioInput::interrupted, this, &RecorderController::onInterrupted);
    return true;
}

void RecorderController::dropSource() {
    if (!mSource)
        return;
    AudioInput *source = mSource;
    // Cleared first, so that the sender checks in the slots no longer match this input. Deletion
    // is deferred because onInterrupted() gets here from the input's own signal.
    mSource = nullptr;
    source->disconnect(this);
    source->stop();
    source->deleteLater();
}

// sender() makes this usable only as a slot; it keeps out an input that has already been replaced.
void RecorderController::onData(const QByteArray &pcm) {
    if (mState != State::Recording || !mConverter || sender() != mSource)
        return;
    const QByteArray samples = mConverter->convert(pcm);
    const qsizetype count = samples.size() / 2;
    const char *bytes = samples.constData();
    int peak = mPeriodPeak;
    for (qsizetype i = 0; i < count; ++i) {
        // Widened to int first, as the absolute value of -32768 does not fit in 16 bits.
        const int value = std::abs(int(qFromLittleEndian<qint16>(bytes + 2 * i)));
        peak = std::max(peak, value);
    }
    mPeriodPeak = peak;
    mMaxPeak = std::max(mMaxPeak, peak);
    mWriter.append(samples);
}

// The source is dropped in each case. Depending on pauseOnInterruption the recording then pauses,
// to go on with a new source, or ends as a finished take.
void RecorderController::onInterrupted(const QString &reason) {
    if (sender() != mSource)
        return;
    qCWarning(klvrDev).noquote() << "Recording input interrupted:" << reason;
    dropSource();
    if (mState != State::Recording)
        return; // a paused recording opens a new source when it resumes
    if (!settings.pauseOnInterruption) {
        stop();
        return;
    }
    failWhileRecording(reason);
}

// Ends in Paused and not in Stopped, so that the take can still be resumed or closed. The flag
// also picks the signal: writeFailed for the file, interrupted for anything else.
void RecorderController::failWhileRecording(const QString &reason, bool writing) {
    if (mSource)
        mSource->suspend();
    mStopwatch.stop();
    mHeaderTimer->stop();
    // After a failed write the samples wait in memory for the next commit.
    if (!writing)
        commitFile();
    setState(State::Paused);
    if (writing)
        Q_EMIT writeFailed(reason);
    else
        Q_EMIT interrupted(reason);
}

void RecorderController::onAmplitudeTick() {
    if (!hasRecording())
        return;
    // The first value covers the time since the last tick and starts afresh; the second is the
    // loudest of the whole take.
    const double current = toDbfs(mPeriodPeak);
    mPeriodPeak = 0;
    Q_EMIT amplitudeChanged(current, toDbfs(mMaxPeak));
}

bool RecorderController::commitFile() {
    if (mWriter.commit())
        return true;
    mError = mWriter.errorString();
    qCWarning(klvrDev).noquote() << "The recording file could not be written:" << mError;
    return false;
}

void RecorderController::setState(State state) {
    if (mState == state)
        return;
    mState = state;
    Q_EMIT stateChanged(state);
}

TakeHolder::~TakeHolder() = default;

namespace {

// The root comes first, then its descendants at every depth. A null root gives an empty list.
QList<QObject *> selfAndChildren(QObject *root) {
    QList<QObject *> out;
    if (!root)
        return out;
    out << root;
    out << root->findChildren<QObject *>();
    return out;
}

} // namespace

QStringList openTakes(const QObject *root) {
    QStringList out;
    for (QObject *object : selfAndChildren(const_cast<QObject *>(root))) {
        if (const auto *controller = qobject_cast<RecorderController *>(object);
            controller && controller->hasRecording())
            out << controller->path();
        else if (const auto *holder = dynamic_cast<TakeHolder *>(object); holder && holder->heldTake())
            out << *holder->heldTake();
    }
    return out;
}

int openTakeCount(const QObject *root) {
    return int(openTakes(root).size());
}

// Stops running controllers and collects their paths; takes in a holder are only listed and stay
// with it.
QStringList endOpenTakes(QObject *root) {
    QStringList out;
    for (QObject *object : selfAndChildren(root)) {
        if (auto *controller = qobject_cast<RecorderController *>(object)) {
            if (const std::optional<QString> take = controller->stop())
                out << *take;
        } else if (const auto *holder = dynamic_cast<TakeHolder *>(object)) {
            if (const std::optional<QString> take = holder->heldTake())
                out << *take;
        }
    }
    // A stopped controller may have passed its take to a holder visited later in the walk, which
    // then names the same file again.
    out.removeDuplicates();
    return out;
}

int discardOpenTakes(QObject *root) {
    // Quiet: a stop would otherwise hand the take on to a patient form that is about to go.
    std::vector<std::unique_ptr<QSignalBlocker>> quiet;
    for (QObject *object : selfAndChildren(root))
        if (auto *controller = qobject_cast<RecorderController *>(object))
            quiet.push_back(std::make_unique<QSignalBlocker>(controller));
    // Counts only the takes that dropTake() reported as dropped. The blockers last until the
    // return, so the controllers stay silent throughout and then get their earlier signal state
    // back.
    int removed = 0;
    for (const QString &take : endOpenTakes(root))
        if (StorageServices::dropTake(take))
            ++removed;
    return removed;
}

} // namespace recorder
