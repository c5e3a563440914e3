/*
 * Tests audio recording from the WAV bytes on disk up to the panel the user clicks. Fake devices
 * made by factory() take samples through push(); these run through a RecorderController into a
 * file, which the tests read back while it is still being written. Higher tests drive the same
 * path through RecorderServices, PCRecordBloc and PCRecordingScreen. Delays run on a global scale
 * that a test may shrink, and file creation can be swapped for a full disk; both are process-wide
 * and put back by guard objects. The program also starts itself as a child process that records
 * until it is killed.
 */
#include "base/common/delays.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/common/storage_services.h"
#include "services/visits/playback.h"
#include "services/visits/recorder.h"
#include "services/visits/recorder_services.h"
#include "state/visits/pc_record_bloc.h"
#include "support/markup_text.h"
#include "support/message_recorder.h"
#include "support/temporary_folders.h"
#include "views/common/extensions.h"
#include "views/shell/message_host.h"
#include "views/shell/navigator.h"
#include "views/visits/pc_recording_screen.h"
#include "views/visits/pc_show_audio_windows.h"
#include "views/visits/waveform_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWaveDecoder>
#include <QtEndian>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

using namespace std::chrono_literals;
using recorder::FakeAudioInput;
using recorder::RecorderController;

namespace {

// Sets the global delay factor for one scope. The member initialiser runs before the constructor
// body, so `previous` holds the old factor, and nested guards unwind correctly: a factor of 1000
// inside a scope of 0.1 falls back to 0.1.
struct DelayScale {
    double previous = delays::scale();
    explicit DelayScale(double factor) { delays::setScale(factor); }
    ~DelayScale() { delays::setScale(previous); }
};

// Sees the hand-over loader come, however soon its (scaled) 2 s are over: the loader is the label
// that receives the animation.
class LoaderWatch : public QObject {
public:
    bool seen = false;
    LoaderWatch() { qApp->installEventFilter(this); }
    ~LoaderWatch() override { qApp->removeEventFilter(this); }

protected:
    // Installed on the application, the filter is shown the events of the main thread's objects,
    // so it needs no pointer to a loader that does not exist yet. ChildAdded goes to the parent,
    // hence the test on the watched object's name. Returning false lets the event go on to its
    // receiver.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::ChildAdded && watched->objectName() == QLatin1String("handOverLoader"))
            seen = true;
        return false;
    }
};

// Waits with the event loop running, so timers, posted events and the recorder's periodic update
// carry on meanwhile. The duration is given in unscaled time: 3 s under a factor of 0.01 take
// about 30 ms.
void waitDelay(std::chrono::milliseconds duration) {
    QCoro::waitFor(delays::wait(duration));
}

// Mono 16-bit samples counting up from `start`, so that lost or reordered samples show.
QByteArray ramp(int frames, int start = 0) {
    QByteArray out(frames * 2, Qt::Uninitialized);
    // The value wraps at 30000 to stay within a signed 16-bit sample. A second call continues the
    // first when its start is the count so far: ramp(4410) followed by ramp(2205, 4410) equals
    // ramp(6615). Past the wrap, sample 44100 carries 44100 % 30000 = 14100.
    for (int i = 0; i < frames; ++i)
        qToLittleEndian<qint16>(qint16((start + i) % 30000), out.data() + 2 * i);
    return out;
}

// Reads through a handle of its own, so it sees what the recorder has passed on to the system and
// not what still waits in the writer's memory. A file that cannot be opened gives an empty array,
// which callers catch by checking the size before they look at fields.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// There is no bounds check: four bytes must exist from `offset` on, so callers first make sure
// that the 44-byte header is there.
quint32 u32At(const QByteArray &bytes, int offset) {
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}
quint16 u16At(const QByteArray &bytes, int offset) {
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// The sizes a player trusts agree with what the file holds.
void verifyConsistentWav(const QByteArray &bytes, quint32 expectedData) {
    // For 1000 samples the file has 2044 bytes: the size at offset 4 is 2036, that at offset 40 is
    // 2000. The length check comes first because the field reads below are unchecked. A failed
    // check marks the test as failed but returns from this helper only, so the calling test runs
    // on.
    QVERIFY(bytes.size() >= 44);
    QCOMPARE(bytes.left(4), QByteArray("RIFF"));
    QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(u32At(bytes, 4), quint32(bytes.size() - 8));
    QCOMPARE(bytes.mid(36, 4), QByteArray("data"));
    QCOMPARE(u32At(bytes, 40), quint32(bytes.size() - 44));
    QCOMPARE(u32At(bytes, 40), expectedData);
}

QAudioFormat formatOf(int rate, int channels, QAudioFormat::SampleFormat sample) {
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(sample);
    return format;
}

// Maps a value between -1 and 1 to one sample; anything beyond would overflow the integer casts.
// Unsigned 8-bit samples are centred on 128, so 0.4 becomes 179 and -1 becomes 1. llround is used
// for 32 bits because long has only 32 bits on some platforms. A format without a case writes
// nothing, which in tone() would leave uninitialised bytes, so a new format needs its own case.
void putSample(char *at, QAudioFormat::SampleFormat sample, double value) {
    switch (sample) {
    case QAudioFormat::UInt8:
        *reinterpret_cast<quint8 *>(at) = quint8(std::lround(128 + value * 127));
        break;
    case QAudioFormat::Int16:
        qToLittleEndian<qint16>(qint16(std::lround(value * 32767)), at);
        break;
    case QAudioFormat::Int32:
        qToLittleEndian<qint32>(qint32(std::llround(value * 2147483647.0)), at);
        break;
    case QAudioFormat::Float: {
        const float f = float(value);
        std::memcpy(at, &f, sizeof f);
        break;
    }
    default:
        break;
    }
}

// A 440 Hz tone; each channel c has amplitude amplitudes[c].
QByteArray tone(const QAudioFormat &format, int frames, const QList<double> &amplitudes) {
    QByteArray out(frames * format.bytesPerFrame(), Qt::Uninitialized);
    // Frames are interleaved: in stereo float a frame has 8 bytes, so frame 10 of channel 1 starts
    // at byte 84. A channel missing from `amplitudes` gets 0 from value() and stays silent.
    for (int f = 0; f < frames; ++f) {
        const double s = std::sin(2 * std::numbers::pi * 440.0 * f / format.sampleRate());
        for (int c = 0; c < format.channelCount(); ++c)
            putSample(out.data() + f * format.bytesPerFrame() + c * format.bytesPerSample(),
                      format.sampleFormat(), amplitudes.value(c) * s);
    }
    return out;
}

// A file on a disk with room for `room` bytes: a write beyond it takes what fits and the next one
// fails, as on a full disk.
// A folder that takes no writes at all is one with no room, for another reason.
class FullDiskFile : public QFile {
public:
    explicit FullDiskFile(qint64 room, QString reason = QStringLiteral("No space left on device"))
        : mRoom(room), mReason(std::move(reason)) {}

protected:
    qint64 writeData(const char *data, qint64 len) override {
        // Room is measured from the write position and not from the number of bytes written so
        // far, so the header at the start can still be rewritten when the disk is full. With room
        // for 3044 bytes, a write of 2000 at position 2044 takes 1000 and reports just that; the
        // next one, at 3044, fails with the reason.
        const qint64 fits = std::clamp<qint64>(mRoom - pos(), 0, len);
        if (fits == 0 && len > 0) {
            setErrorString(mReason);
            return -1;
        }
        return QFile::writeData(data, fits);
    }

private:
    qint64 mRoom;
    QString mReason;
};

// Recording files are made on a disk with that much room while this lives.
struct FullDisk {
    explicit FullDisk(qint64 room) {
        // The factory is global and outlives this constructor, so it holds its own copy of `room`.
        // The guard has to exist before the recording file is opened, since a file made earlier
        // keeps the ordinary behaviour.
        recorder::setFileFactory(
            [room] { return std::unique_ptr<QFile>(std::make_unique<FullDiskFile>(room)); });
    }
    ~FullDisk() { recorder::setFileFactory({}); }
};

struct LogCapture {
    // A Qt message handler is a plain function without a context argument, so the captured lines
    // need static storage. They are shared by successive captures, which is why the constructor
    // clears them. While a capture lives, messages are not passed on to the previous handler.
    static QStringList &lines() {
        static QStringList captured;
        return captured;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message) { lines() << message; }
    QtMessageHandler previous;
    LogCapture() : previous(qInstallMessageHandler(&LogCapture::handler)) { lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(previous); }
};

// The recording process the kill test ends: it records into `path` from a microphone that hands
// over, every 10 ms, the ramp samples due since the start (as a sound card does, in real time), and
// writes after each hand-over how many samples the recorder has been given and how long the event
// loop was away before it (a busy machine's pause), one line each.
int recordUntilKilled(const QString &path) {
    // Real time, because the parent judges the loss against half a second of real recording.
    delays::setScale(1.0);
    // Filled in when the controller asks the factory for a device. The controller owns that
    // device, so the guarded pointer turns null if it is destroyed, and the tick below tests it
    // before pushing.
    QPointer<FakeAudioInput> input;
    RecorderController controller([&input] {
        auto made = std::make_unique<FakeAudioInput>();
        input = made.get();
        return std::unique_ptr<recorder::AudioInput>(std::move(made));
    });
    // The parent then sees this process end before the wanted number of samples was given, and
    // fails the test.
    if (!controller.record(path))
        return 2;
    QElapsedTimer clock;
    clock.start();
    qint64 given = 0;
    qint64 lastTick = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // Counted from the start of the clock and not per tick, so late ticks and rounding do not
        // add up. After 10 ms this is 10,000 µs * 44100 / 1,000,000 = 441 samples; a tick that
        // comes 50 ms late simply hands over the larger difference.
        const qint64 due = now / 1000 * 44100 / 1000000;
        if (input && due > given) {
            // Starting each piece at `given` makes the whole stream one ramp, which the parent can
            // rebuild from a sample count alone.
            input->push(ramp(int(due - given), int(given)));
            given = due;
        }
        // Printed after the push, so the parent is never told of samples the recorder has not been
        // given. The flush below is needed because output to a pipe is buffered, and the parent
        // would otherwise learn of it much later or, after the kill, not at all.
        std::printf("%lld %lld\n", static_cast<long long>(given),
                    static_cast<long long>((now - lastTick) / 1000000));
        std::fflush(stdout);
        lastTick = now;
    });
    tick.start(10);
    return QCoreApplication::exec();
}

} // namespace

// The whole suite shares one temporary folder and one set of knobs for the fake devices, while
// each test function and data row gets a fresh main window from init(). Tests reach the device in
// use through lastInput() and the file through readAll(), so they need neither a microphone nor
// access to the recorder's internals.
class TestRecorder : public QObject {
    Q_OBJECT

    QTemporaryDir mRoot;
    // One entry for each fake device in the order of creation, so the size tells how many sources
    // a test has opened. The pointers do not own: an entry turns null once the recorder has
    // destroyed its device.
    QList<QPointer<FakeAudioInput>> mInputs;
    // How the next fake devices behave.
    bool mAcceptsWanted = true;
    bool mFailStart = false;
    QAudioFormat mDeviceFormat = recorder::targetFormat();
    std::unique_ptr<MainWindow> mWindow;

    // The returned function reads the knobs when it is called and not when it is made. A test can
    // therefore set mFailStart after a controller has its first device, and only the next one
    // fails to start. It captures `this`, so it must not be called once the test object is gone.
    recorder::SourceFactory factory() {
        return [this] {
            auto input = std::make_unique<FakeAudioInput>();
            input->acceptsWanted = mAcceptsWanted;
            input->failStart = mFailStart;
            input->deviceFormat = mDeviceFormat;
            mInputs << QPointer<FakeAudioInput>(input.get());
            return std::unique_ptr<recorder::AudioInput>(std::move(input));
        };
    }
    // Null both before the first device is made and after the last one has been destroyed; tests
    // that close a recorder have to allow for the second case.
    FakeAudioInput *lastInput() const { return mInputs.isEmpty() ? nullptr : mInputs.last().data(); }
    QString file(const QString &name) const { return mRoot.filePath(name); }

    // The recording panel inside a window, with its state holder on the page, as the start-visit
    // panel places them.
    struct Panel {
        PCRecordBloc *bloc = nullptr;
        PCRecordingScreen *screen = nullptr;
    };
    // Pushes a blank page, provides the bloc on it and then builds the screen, 800 wide, as its
    // child. The path, the row and the dictation flag go to the screen as they are, so a test
    // picks its kind of visit through them. The returned pointers stay good as long as the page
    // does, at the longest until cleanup() drops the window.
    Panel openPanel(std::optional<QString> path, std::optional<AppointmentDetails> details,
                    std::optional<bool> isDictate) {
        Navigator *nav = mWindow->navigator();
        nav->push(QStringLiteral("/page"));
        QWidget *page = nav->topWidget();
        auto *bloc = BlocProvider::provide(page, new PCRecordBloc(factory()));
        auto *screen = new PCRecordingScreen(800, std::move(path), std::move(details), isDictate, page);
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(screen, 0, Qt::AlignLeft);
        page->show();
        // Shown explicitly because a child added to a widget that is already visible stays hidden
        // until show() is called on it.
        screen->show();
        return {bloc, screen};
    }
    // Gives the top entry only if it is an overlay such as a dialog, and null when a page is on
    // top. Tests use it both to reach an open dialog and to wait until one has closed.
    QWidget *topOverlay() const {
        Navigator *nav = mWindow->navigator();
        return nav->isOverlay(nav->depth() - 1) ? nav->topWidget() : nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mRoot.isValid());
        // Moves the folders the application writes to below mRoot, so recordings of this suite do
        // not land among the user's own files; recordingsGoToTheTakesFolderByStartTime checks
        // this.
        useTemporaryFolders(mRoot);
        QCoreApplication::setApplicationName(QStringLiteral("KLVR"));
        get_it_bindings::getIt().registerSingleton(new LocalDatas);
        // Any route name gives an empty page that carries it as its object name, so the tests can
        // push "/home" or "/page" without building the application's real pages.
        Navigator::setRouteBuilder([](const QString &name, const QVariant &) -> QWidget * {
            auto *page = new QWidget;
            page->setObjectName(name);
            return page;
        });
        // Nothing in this suite may reach for a sound card or a media player.
        recorder::setDefaultSourceFactory(factory());
        playback::setEngine(new playback::FakePlaybackEngine);
    }
    void cleanupTestCase() {
        // The default factory captured this test object, so it is taken away before the object can
        // go out of scope.
        recorder::setDefaultSourceFactory({});
        get_it_bindings::getIt().reset();
    }
    // QtTest calls this before each test function and each data row. The knobs are put back here
    // because a row may leave them changed, even when it ended early at a failed check.
    void init() {
        mInputs.clear();
        mAcceptsWanted = true;
        mFailStart = false;
        mDeviceFormat = recorder::targetFormat();
        mWindow = std::make_unique<MainWindow>();
        mWindow->show();
        mWindow->navigator()->push(QStringLiteral("/home"));
    }
    void cleanup() {
        mWindow.reset();
        // Objects passed to deleteLater() would otherwise wait for an event loop and could be
        // destroyed in the middle of the next test. Handling the pending deletions now keeps the
        // tests apart.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- the file ----------------------------------------------------------------------------

    void headerIsTheCanonicalMonoHeader() {
        // The argument is the number of data bytes, not the file size. Numbers are little-endian:
        // 36 + 1000 = 1036 is 0x40c and stands as 0c 04 00 00, and 44,100 is 0xac44 and stands as
        // 44 ac 00 00.
        const QByteArray h = recorder::WavWriter::header(1000);
        QByteArray expected;
        expected += "RIFF";
        expected += QByteArray::fromHex("0c040000"); // 36 + 1000
        expected += "WAVEfmt ";
        expected += QByteArray::fromHex("10000000"); // fmt chunk of 16
        expected += QByteArray::fromHex("0100");     // PCM
        expected += QByteArray::fromHex("0100");     // mono
        expected += QByteArray::fromHex("44ac0000"); // 44,100 Hz
        expected += QByteArray::fromHex("88580100"); // 88,200 bytes a second
        expected += QByteArray::fromHex("0200");     // block align
        expected += QByteArray::fromHex("1000");     // 16 bits
        expected += "data";
        expected += QByteArray::fromHex("e8030000");
        QCOMPARE(h, expected);
    }

    void pauseBringsTheHeaderUpToDate() {
        RecorderController controller(factory());
        const QString path = file("pause.wav");
        QVERIFY(controller.record(path));
        QCOMPARE(controller.state(), RecorderController::State::Recording);
        QVERIFY(lastInput()->push(ramp(4410)));
        // Samples the fake device has but has not delivered yet. pause() has to collect them
        // before it suspends the device, so the file ends up with 4410 + 2205 = 6615 samples, or
        // 13,230 bytes.
        lastInput()->holdBack(ramp(2205, 4410));
        QVERIFY(controller.pause());
        QVERIFY(lastInput()->isSuspended());

        const QByteArray bytes = readAll(path);
        verifyConsistentWav(bytes, 6615 * 2);
        QCOMPARE(bytes.left(44), recorder::WavWriter::header(6615 * 2));
        QCOMPARE(bytes.mid(44), ramp(6615));
        // While paused the device delivers nothing, and the file does not change.
        QVERIFY(!lastInput()->push(ramp(100)));
        QCOMPARE(readAll(path), bytes);

        QVERIFY(controller.resume());
        QVERIFY(lastInput()->push(ramp(100, 6615)));
        // What the device still holds at the stop belongs to the recording too.
        lastInput()->holdBack(ramp(50, 6715));
        QCOMPARE(controller.stop(), std::optional<QString>(path));
        QCOMPARE(readAll(path).mid(44), ramp(6765));
    }

    void periodicUpdateKeepsTheFileCurrent() {
        // QTRY_COMPARE keeps the event loop running while it polls, which lets the periodic update
        // write the file. The second push shows that the update repeats, and the check of the
        // state at the end shows that no pause was behind it.
        RecorderController controller(factory());
        const QString path = file("periodic.wav");
        QVERIFY(controller.record(path));
        lastInput()->push(ramp(1000));
        // The running recording's header follows every few seconds, without a pause.
        QTRY_COMPARE(readAll(path).size(), 44 + 2000);
        verifyConsistentWav(readAll(path), 2000);
        lastInput()->push(ramp(500, 1000));
        QTRY_COMPARE(readAll(path).size(), 44 + 3000);
        verifyConsistentWav(readAll(path), 3000);
        QCOMPARE(controller.state(), RecorderController::State::Recording);
        QCOMPARE(readAll(path).mid(44), ramp(1500));
    }

    void aCrashMidRecordingLeavesAPlayableFile() {
        // On the heap so that the test decides when the orderly end happens, which is after the
        // file has been examined in its crashed state.
        auto *controller = new RecorderController(factory());
        const QString path = file("crash.wav");
        QVERIFY(controller->record(path));
        lastInput()->push(ramp(44100));
        QTRY_COMPARE(readAll(path).size(), 44 + 88200);
        // More samples arrive, then the process dies before the next update: what is on disk
        // right now is what a crash leaves.
        lastInput()->push(ramp(22050, 44100));
        // Nothing between the push and this read returns to the event loop, so the file still
        // stands as the last update left it: 44,100 samples, without the 22,050 that followed.
        const QByteArray left = readAll(path);
        verifyConsistentWav(left, 88200);

        QFile copy(file("crash-copy.wav"));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(left);
        copy.close();
        QFile wav(copy.fileName());
        QVERIFY(wav.open(QIODevice::ReadOnly));
        // Qt's own WAV reader serves as a second opinion, independent of the header checks in this
        // file. It works on a copy, so the file being recorded is left alone. The format is only
        // known after the header has been parsed, hence the wait; 88,200 bytes at 88,200 bytes a
        // second make 1000 ms.
        QWaveDecoder decoder(&wav);
        QVERIFY(decoder.open(QIODevice::ReadOnly));
        QTRY_VERIFY(decoder.audioFormat().isValid());
        QCOMPARE(decoder.audioFormat().sampleRate(), 44100);
        QCOMPARE(decoder.audioFormat().channelCount(), 1);
        QCOMPARE(decoder.audioFormat().sampleFormat(), QAudioFormat::Int16);
        QCOMPARE(decoder.duration(), 1000);
        delete controller;
        // An orderly end still keeps everything.
        verifyConsistentWav(readAll(path), 66150 * 2);
    }

    // A recording process killed at a random moment keeps on disk all it was given but the last
    // half second, behind a header that tells what the file holds: the samples the recorder was
    // handed are written out at least every 250 ms. A run in which the machine held the process
    // back (its loop away for longer than the allowance) proves nothing and is not judged.
    void aKillCostsUnderHalfASecond() {
        constexpr qint64 rate = 44100;
        // Half a second in samples, 22,050.
        constexpr qint64 allowance = rate / 2;
        // Seeded from the clock, so each execution of the suite kills the child at other moments
        // instead of repeating the same few.
        QRandomGenerator random(quint32(QDateTime::currentMSecsSinceEpoch()));
        int judged = 0;
        for (int run = 0; run < 10 && judged < 4; ++run) {
            // Each run has its own file, so what an earlier child left cannot be taken for the
            // result of this one. The target below lies between 13,230 and 57,329 samples.
            const QString path = file(QStringLiteral("killed-%1.wav").arg(run));
            // Between 0.3 and 1.3 s of recording, at no particular place in the writes' rhythm.
            const qint64 target = rate * 3 / 10 + qint64(random.bounded(int(rate)));
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // main() looks for this variable and then runs recordUntilKilled() instead of the
            // tests. It is set in the child's environment only; in this process it would turn
            // nothing on, as main() has already passed that point.
            env.insert(QStringLiteral("KLVR_RECORDING_CHILD"), path);
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), QStringList());
            QVERIFY(child.waitForStarted(30000));
            qint64 given = 0;
            // When the child's loop was last away for long, in samples given by then.
            qint64 heldBackAt = -allowance;
            QByteArray pending;
            while (given < target && child.state() == QProcess::Running) {
                if (!child.waitForReadyRead(30000))
                    break;
                // Output arrives in chunks that may end in the middle of a line. The loop below
                // takes the complete lines off the front and leaves the rest for the next chunk.
                pending += child.readAllStandardOutput();
                qsizetype end;
                while ((end = pending.indexOf('\n')) >= 0) {
                    const QList<QByteArray> words = pending.left(end).split(' ');
                    pending.remove(0, end + 1);
                    if (words.size() != 2)
                        continue;
                    given = words.at(0).toLongLong();
                    // The child's timer is due every 10 ms, so a gap of more than 100 ms means
                    // that the machine kept it from running.
                    if (words.at(1).toLongLong() > 100)
                        heldBackAt = given;
                }
            }
            // Ends the child without letting it run any clean-up, so the file stays as the last
            // write left it.
            child.kill();
            QVERIFY(child.waitForFinished(30000));
            // Fails when the loop above was left early, for example because the child could not
            // start recording and returned 2.
            QVERIFY2(given >= target, "the recording process ended by itself");

            const QByteArray bytes = readAll(path);
            QVERIFY(bytes.size() >= 44);
            // The data size according to the header, in bytes. It is compared with the real length
            // further down, because a kill can fall between the writing of samples and the
            // header's update.
            const quint32 told = u32At(bytes, 40);
            QCOMPARE(bytes.left(4), QByteArray("RIFF"));
            QCOMPARE(bytes.mid(36, 4), QByteArray("data"));
            QCOMPARE(u32At(bytes, 4), 36 + told);
            // The header never claims more than the file holds, and the samples are the ones given,
            // in order, with nothing missing in between.
            const qint64 onDisk = (bytes.size() - 44) / 2;
            QVERIFY(qint64(told) / 2 <= onDisk);
            QCOMPARE(bytes.mid(44, int(onDisk * 2)), ramp(int(onDisk)));
            // `given` comes from the last line read, and the child may have handed over more
            // before it died. The true loss can be somewhat larger, and this number may even be
            // negative if the header already counts those later samples.
            const qint64 lost = given - qint64(told) / 2;
            // Excuses a loss above the allowance only if a long gap was reported within the last
            // 33,075 samples, which is 0.75 s. The starting value of heldBackAt never excuses a
            // run: `given` is at least 13,230 here, and 13,230 + 22,050 = 35,280 is beyond that
            // limit.
            if (lost > allowance && given - heldBackAt < allowance + rate / 4) {
                qInfo("run %d: the machine held the recording back; not judged", run);
                continue;
            }
            QVERIFY2(lost <= allowance, qPrintable(QStringLiteral("run %1: %2 ms of %3 ms lost")
                                                       .arg(run)
                                                       .arg(lost * 1000 / rate)
                                                       .arg(given * 1000 / rate)));
            ++judged;
        }
        // Without a judged run the test has shown nothing, so it is reported as skipped and not as
        // passed.
        if (judged == 0)
            QSKIP("the machine held every recording process back");
    }

    void aFullDiskKeepsWhatWasWritten_data() {
        // `room` counts the 44 bytes of the header, `kept` only the sample data. With room for
        // 3001 data bytes the odd one is half a sample and must not be counted, so 3000 remain.
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("kept");
        QTest::newRow("part of the samples fit") << 44 + 3000 << 3000;
        QTest::newRow("half a sample fits") << 44 + 3001 << 3000;
        QTest::newRow("nothing more fits") << 44 + 2000 << 2000;
    }
    void aFullDiskKeepsWhatWasWritten() {
        QFETCH(int, room);
        QFETCH(int, kept);
        // Must stand before open(), which is where the writer gets its file from the factory.
        FullDisk disk(room);
        const QString path = file("full.wav");
        recorder::WavWriter writer;
        QVERIFY(writer.open(path));
        writer.append(ramp(1000));
        QVERIFY(writer.commit());
        // The first 2000 bytes are committed by now. These 2000 meet room for 1000, 1001 or 0
        // more, depending on the row, so the second commit fails in each of them.
        writer.append(ramp(1000, 1000));
        QVERIFY(!writer.commit());
        QVERIFY(!writer.errorString().isEmpty());
        // The header tells exactly what reached the disk, so the file plays up to there.
        verifyConsistentWav(readAll(path), quint32(kept));
        QCOMPARE(readAll(path).mid(44), ramp(kept / 2));
        // Closing still reports the failure, and it must leave the header and the samples as the
        // failed commit left them.
        QVERIFY(!writer.close());
        verifyConsistentWav(readAll(path), quint32(kept));
        QCOMPARE(readAll(path).mid(44), ramp(kept / 2));
    }

    void stopwatchCountsOnlyRecordingTime() {
        // At this scale one real millisecond counts as 100 ms of recording, and elapsed() reports
        // the unscaled time. The lower limits follow from the waits: 3 s less 5 % is 2850 ms, and
        // two such waits make 5700 ms.
        DelayScale scale(0.01);
        RecorderController controller(factory());
        // The time the recording can have run, as the test saw it: a busy machine stretches the waits.
        QElapsedTimer running;
        running.start();
        QVERIFY(controller.record(file("watch.wav")));
        waitDelay(3s);
        controller.pause();
        // In nanoseconds: two windows truncated to whole milliseconds lose up to 200 ms at this scale.
        qint64 ranNs = running.nsecsElapsed();
        const auto atPause = controller.elapsed();
        // Timers may end a wait up to 5 % early.
        QVERIFY(atPause >= 2850ms);
        waitDelay(20s);
        QCOMPARE(controller.elapsed(), atPause);
        // The test's clock starts before resume() and is read after stop(), as it was around the
        // first stretch. Its windows enclose the recording, so their sum is a true upper limit for
        // it.
        running.restart();
        controller.resume();
        waitDelay(3s);
        controller.stop();
        ranNs += running.nsecsElapsed();
        // To compare, the real nanoseconds are scaled up by 100 and turned into microseconds,
        // which together is a division by 10: 62 ms are 62,000,000 ns and give 6,200,000 µs, or
        // 6.2 s. Another 100 ms are allowed on top.
        const auto total = controller.elapsed();
        // The 20 s paused are not in it.
        QVERIFY2(total >= 5700ms && total <= std::chrono::microseconds(ranNs / 10) + 100ms,
                 qPrintable(QString::number(total.count())));
        // It stays where it stopped, and a new recording starts from zero.
        waitDelay(2s);
        QCOMPARE(controller.elapsed(), total);
        running.restart();
        QVERIFY(controller.record(file("watch2.wav")));
        // The real time is cut to whole milliseconds here, and the part lost can be worth up to
        // 100 ms at this scale, hence the addition. Time left over from the first recording would
        // show as more than that.
        QVERIFY(controller.elapsed() <= std::chrono::milliseconds(running.elapsed() * 100 + 100));
        controller.stop();
    }

    // ---- conversion from what the device offers ------------------------------------------------

    void convertsTheDeviceFormat_data() {
        // The tolerance is the largest allowed difference of a single sample, in 16-bit units.
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("sample");
        QTest::addColumn<QList<double>>("amplitudes");
        QTest::addColumn<int>("tolerance");
        // Stereo channels of different loudness: the mono file carries their average.
        QTest::newRow("48 kHz stereo float")
            << 48000 << 2 << int(QAudioFormat::Float) << QList<double>{0.6, 0.2} << 120;
        QTest::newRow("16 kHz mono 16-bit")
            << 16000 << 1 << int(QAudioFormat::Int16) << QList<double>{0.4} << 400;
        // The rate is already that of the file, so nothing is resampled and only rounding remains,
        // which explains the tight tolerance of 2.
        QTest::newRow("44.1 kHz stereo 32-bit")
            << 44100 << 2 << int(QAudioFormat::Int32) << QList<double>{0.4, 0.4} << 2;
        // One step of an 8-bit sample is worth about 256 units of a 16-bit one, so rounding to 8
        // bits alone can be off by about 128.
        QTest::newRow("22.05 kHz mono 8-bit")
            << 22050 << 1 << int(QAudioFormat::UInt8) << QList<double>{0.4} << 600;
    }
    void convertsTheDeviceFormat() {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, sample);
        QFETCH(QList<double>, amplitudes);
        QFETCH(int, tolerance);
        // The fake device refuses the recorder's own format, so the controller has to take
        // mDeviceFormat and convert it; the check of captureFormat() makes sure that the
        // conversion is really in play.
        mAcceptsWanted = false;
        mDeviceFormat = formatOf(rate, channels, QAudioFormat::SampleFormat(sample));

        RecorderController controller(factory());
        const QString path = file(QStringLiteral("convert-%1.wav").arg(rate));
        QVERIFY(controller.record(path));
        QCOMPARE(controller.captureFormat(), mDeviceFormat);
        // One second, cut into pieces that split frames and samples.
        const QByteArray input = tone(mDeviceFormat, rate, amplitudes);
        // With 8-byte frames the first piece ends one byte into frame 126, since 1001 = 125 * 8 +
        // 1. The converter must keep such a remainder for the next piece; dropping it would shift
        // each later sample.
        for (qsizetype at = 0; at < input.size(); at += 1001)
            QVERIFY(lastInput()->push(input.mid(at, 1001)));
        QVERIFY(controller.stop());

        const QByteArray bytes = readAll(path);
        QCOMPARE(u16At(bytes, 22), quint16(1));
        QCOMPARE(u32At(bytes, 24), quint32(44100));
        QCOMPARE(u16At(bytes, 34), quint16(16));
        const int frames = int(u32At(bytes, 40) / 2);
        // One second must stay one second at the new rate. Three samples of play are left for what
        // happens at the ends of a resampled stream.
        QVERIFY2(std::abs(frames - 44100) <= 3, qPrintable(QString::number(frames)));
        QCOMPARE(bytes.size(), 44 + frames * 2);

        // Amplitudes of 0.6 and 0.2 average to 0.4, so the peak in the file should be near 0.4 *
        // 32767 = 13,107.
        double mean = 0;
        for (double a : amplitudes)
            mean += a;
        mean /= amplitudes.size();
        int worst = 0;
        for (int k = 0; k < frames; ++k) {
            // The expected sine is taken at the same sample index, so this tests timing as well as
            // loudness. At this amplitude a shift by a single sample changes a value by up to
            // about 820, more than the tolerance of any row.
            const int expected =
                int(std::lround(mean * 32767 * std::sin(2 * std::numbers::pi * 440.0 * k / 44100)));
            const int actual = qFromLittleEndian<qint16>(bytes.constData() + 44 + 2 * k);
            worst = std::max(worst, std::abs(actual - expected));
        }
        QVERIFY2(worst <= tolerance, qPrintable(QString::number(worst)));
    }

    void converterClipsInsteadOfWrapping() {
        // The three values cover both directions of clipping and one that fits. 1.7 is held at
        // 32767 and -2.5 at -32767, symmetrical around zero, while 0.5 * 32767 = 16383.5 rounds up
        // to 16384. A plain cast could turn a loud peak into one of the opposite sign.
        recorder::PcmConverter converter(formatOf(44100, 1, QAudioFormat::Float));
        QByteArray in(3 * 4, Qt::Uninitialized);
        const float values[3] = {1.7f, -2.5f, 0.5f};
        std::memcpy(in.data(), values, sizeof values);
        const QByteArray out = converter.convert(in);
        QCOMPARE(out.size(), 6);
        QCOMPARE(qFromLittleEndian<qint16>(out.constData()), qint16(32767));
        QCOMPARE(qFromLittleEndian<qint16>(out.constData() + 2), qint16(-32767));
        QCOMPARE(qFromLittleEndian<qint16>(out.constData() + 4), qint16(16384));
    }

    // ---- interruptions and failures ------------------------------------------------------------

    void interruptionPausesAndTheRecordingContinuesOnANewSource() {
        RecorderController controller(factory());
        const QString path = file("interrupted.wav");
        QSignalSpy interrupted(&controller, &RecorderController::interrupted);
        QVERIFY(controller.record(path));
        lastInput()->push(ramp(3000));
        lastInput()->interrupt(QStringLiteral("device lost"));

        // Checked without waiting: by the time interrupt() returns, the controller has paused,
        // sent its signal and brought the file up to date with the 3000 samples it had.
        QCOMPARE(controller.state(), RecorderController::State::Paused);
        QCOMPARE(interrupted.size(), 1);
        QCOMPARE(interrupted.at(0).at(0).toString(), QStringLiteral("device lost"));
        verifyConsistentWav(readAll(path), 6000);
        const auto atInterruption = controller.elapsed();
        waitDelay(500ms);
        QCOMPARE(controller.elapsed(), atInterruption);

        QVERIFY(controller.resume());
        // A lost device is not reused: resume() asks the factory for a second one. After an
        // ordinary pause the first device continues, as recordingsGoToTheTakesFolderByStartTime
        // shows with a count of 1.
        QCOMPARE(mInputs.size(), 2);
        // The new source carries on the ramp at 3000, so the final comparison with ramp(4000)
        // proves that the two parts join without a gap or an overlap.
        QVERIFY(lastInput()->push(ramp(1000, 3000)));
        QCOMPARE(controller.stop(), std::optional<QString>(path));
        QCOMPARE(readAll(path).mid(44), ramp(4000));
    }

    void interruptionReachesTheStateHolderAsPaused() {
        PCRecordBloc bloc(factory());
        // Starting is waited for, as the bloc need not have handled an event when add() returns.
        // The interruption is checked at once, because it has to reach the bloc's state within the
        // call.
        QSignalSpy reported(&bloc, &PCRecordBloc::recordingInterrupted);
        bloc.add(PCRecordBloc::StartRecording{});
        QTRY_VERIFY(bloc.stateIs<PCRecordBloc::Recording>());
        lastInput()->interrupt();
        QVERIFY(bloc.stateIs<PCRecordBloc::Paused>());
        QCOMPARE(reported.size(), 1);
        // The record button resumes it on a fresh source, into the same file.
        const QString path = bloc.recorder->controller->path();
        bloc.add(PCRecordBloc::StartRecording{});
        QTRY_VERIFY(bloc.stateIs<PCRecordBloc::Recording>());
        QCOMPARE(bloc.recorder->controller->path(), path);
        QCOMPARE(mInputs.size(), 2);
    }

    void aFullDiskPausesAndSaysSo_data() {
        QTest::addColumn<QString>("when");
        // After a stop there is nothing to resume, so only that row ends in Stopped; in the other
        // two the recording can still be taken up or stopped.
        QTest::addColumn<RecorderController::State>("after");
        QTest::newRow("the periodic update") << QStringLiteral("update") << RecorderController::State::Paused;
        QTest::newRow("a pause") << QStringLiteral("pause") << RecorderController::State::Paused;
        QTest::newRow("the stop") << QStringLiteral("stop") << RecorderController::State::Stopped;
    }
    void aFullDiskPausesAndSaysSo() {
        QFETCH(QString, when);
        QFETCH(RecorderController::State, after);
        // There is room for 1500 samples, and the 4000 pushed below need 8000 bytes, so the first
        // write of samples runs into the limit.
        FullDisk disk(44 + 3000);
        RecorderController controller(factory());
        QSignalSpy failed(&controller, &RecorderController::writeFailed);
        QSignalSpy interrupted(&controller, &RecorderController::interrupted);
        const QString path = file("full-" + when + ".wav");
        QVERIFY(controller.record(path));
        lastInput()->push(ramp(4000));
        // The "update" row does neither and leaves the failure to the periodic update, which comes
        // while QTRY_COMPARE waits. pause() and stop() themselves still succeed: the failed write
        // is told by the writeFailed signal, and stop() hands back the path of what was saved.
        if (when == QLatin1String("pause"))
            QVERIFY(controller.pause());
        else if (when == QLatin1String("stop"))
            QCOMPARE(controller.stop(), std::optional<QString>(path));
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(controller.state(), after);
        // Not a lost microphone: the device is fine and stays ready to resume.
        QCOMPARE(interrupted.size(), 0);
        verifyConsistentWav(readAll(path), 3000);
        QCOMPARE(readAll(path).mid(44), ramp(1500));
        // Stopping after the failure still gives the file, and the last check makes sure that this
        // changes nothing in it.
        if (after == RecorderController::State::Paused)
            QCOMPARE(controller.stop(), std::optional<QString>(path));
        verifyConsistentWav(readAll(path), 3000);
    }

    void aFullDiskIsShownAsSuch() {
        test_support::MessageRecorder messages;
        FullDisk disk(44 + 3000);
        Panel panel = openPanel(std::nullopt, std::nullopt, true);
        QSignalSpy interrupted(panel.bloc, &PCRecordBloc::recordingInterrupted);
        panel.bloc->add(PCRecordBloc::StartRecording{});
        QTRY_VERIFY(panel.bloc->stateIs<PCRecordBloc::Recording>());
        // The 8000 bytes exceed the 3000 that fit. No button is pressed, so it is the periodic
        // update that fails, pauses the bloc and brings up the message.
        lastInput()->push(ramp(4000));
        QTRY_VERIFY(panel.bloc->stateIs<PCRecordBloc::Paused>());
        QTRY_COMPARE(messages.snacks,
                     QStringList{QStringLiteral("The recording could not be written: the disk is full.")});
        QCOMPARE(interrupted.size(), 0);
        verifyConsistentWav(readAll(panel.bloc->recorder->controller->path()), 3000);
    }

    void resumeWithoutADeviceStaysPaused() {
        PCRecordBloc bloc(factory());
        QSignalSpy failed(&bloc, &PCRecordBloc::recordingFailed);
        bloc.add(PCRecordBloc::StartRecording{});
        QTRY_VERIFY(bloc.stateIs<PCRecordBloc::Recording>());
        lastInput()->interrupt();
        // Set only after the first device has started, so the source that the resume asks for is
        // the one that fails. The recording must stay paused, not fall back to Initial, since the
        // file with the first part is still there.
        mFailStart = true;
        bloc.add(PCRecordBloc::StartRecording{});
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(bloc.stateIs<PCRecordBloc::Paused>());
        QVERIFY(bloc.recorder->controller->isPaused());
    }

    void aStartWithoutADeviceIsNoRecording() {
        mFailStart = true;
        PCRecordBloc bloc(factory());
        QSignalSpy failed(&bloc, &PCRecordBloc::recordingFailed);
        // The takes folder is shared by the suite and may hold files of earlier tests, so the
        // listing is compared with its state before and not expected to be empty.
        const QStringList before = QDir(StorageServices::getTakesPath()).entryList(QDir::Files);
        bloc.add(PCRecordBloc::StartRecording{});
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(bloc.stateIs<PCRecordBloc::Initial>());
        QVERIFY(!bloc.recorder->controller->hasRecording());
        // No empty file is left behind.
        QCOMPARE(QDir(StorageServices::getTakesPath()).entryList(QDir::Files), before);
    }

    // A recording that cannot start says why: where its file cannot be written, and the system's
    // reason, or that no microphone opens. No file is left behind.
    void aStartThatFailsSaysWhy_data() {
        // `cause` selects the fault to set up, and `reason` is the system's text that must show up
        // in the message. The microphone row leaves it empty because its message does not use one.
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a read-only takes folder") << "read-only"
                                                  << "Read-only file system";
        QTest::newRow("a full disk") << "full"
                                     << "No space left on device";
        QTest::newRow("no microphone") << "device"
                                       << "";
    }
    void aStartThatFailsSaysWhy() {
        QFETCH(QString, cause);
        QFETCH(QString, reason);
        // Clears the file factory on each way out, including the early return of a failed check,
        // so that later tests do not inherit a disk without room. It does no harm in the
        // microphone row, which sets no factory.
        auto unfactory = qScopeGuard([] { recorder::setFileFactory({}); });
        if (cause == QLatin1String("device"))
            mFailStart = true;
        else
            recorder::setFileFactory(
                [reason] { return std::unique_ptr<QFile>(std::make_unique<FullDiskFile>(0, reason)); });
        test_support::MessageRecorder messages;
        Panel panel = openPanel(std::nullopt, std::nullopt, true);
        // Taken before the click, as the file would be created by it.
        const QStringList before = QDir(StorageServices::getTakesPath()).entryList(QDir::Files);
        QSignalSpy failed(panel.bloc, &PCRecordBloc::recordingFailed);
        QTest::mouseClick(panel.screen->findChild<QAbstractButton *>(QStringLiteral("recordButton")),
                          Qt::LeftButton);
        QTRY_COMPARE(failed.size(), 1);
        const QString said =
            cause == QLatin1String("device")
                ? PCRecordingScreen::noMicrophoneText
                : PCRecordingScreen::cannotWriteText(StorageServices::getTakesPath(), reason);
        QTRY_COMPARE(messages.snacks, QStringList{said});
        // The path in the message must be in the platform's own notation, which on Windows means
        // backslashes.
        if (cause != QLatin1String("device"))
            QVERIFY(said.contains(QDir::toNativeSeparators(StorageServices::getTakesPath())));
        QVERIFY(panel.bloc->stateIs<PCRecordBloc::Initial>());
        QCOMPARE(QDir(StorageServices::getTakesPath()).entryList(QDir::Files), before);
    }

    // ---- the recorder of a visit ---------------------------------------------------------------

    // Into the client's own takes folder beside the copies kept for upload (owner-only), not the
    // system's temporary folder, which a reboot empties.
    void recordingsGoToTheTakesFolderByStartTime() {
        RecorderServices services(factory());
        // The file name carries its start time, so the clock is read before and after the start
        // and the stamp has to lie in between.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(QCoro::waitFor(services.startRecording()));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        const QFileInfo info(services.controller->path());
        QCOMPARE(info.absolutePath(), QFileInfo(StorageServices::getTakesPath()).absoluteFilePath());
        QCOMPARE(QFileInfo(info.absolutePath()).absolutePath(),
                 QFileInfo(StorageServices::getAppSupportPath()).absoluteFilePath());
        QVERIFY(!info.absoluteFilePath().startsWith(
            QFileInfo(StorageServices::getTempPath()).absoluteFilePath()));
        // The permission bits of everyone but the owner; none of them may be set on the folder.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        QVERIFY(!(QFileInfo(info.absolutePath()).permissions() & others));
        // Canonical paths have symbolic links resolved. The temporary folder may be reached
        // through such a link, and a comparison of the plain texts would then fail for one and the
        // same place.
        QVERIFY(info.canonicalFilePath().startsWith(QFileInfo(mRoot.path()).canonicalFilePath()));
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^audio-(\\d+)\\.wav$")).match(info.fileName());
        QVERIFY2(match.hasMatch(), qPrintable(info.fileName()));
        const qint64 stamp = match.captured(1).toLongLong();
        QVERIFY(stamp >= before && stamp <= after);

        // Start again pauses nothing and starts nothing new; after a pause it resumes the same file.
        QVERIFY(QCoro::waitFor(services.startRecording()));
        QVERIFY(QCoro::waitFor(services.pauseRecording()));
        QVERIFY(QCoro::waitFor(services.startRecording()));
        QCOMPARE(services.controller->path(), info.absoluteFilePath());
        // One device served the start, the repeated start and the resume; a second one would mean
        // that a recording had been begun anew.
        QCOMPARE(mInputs.size(), 1);
        QCOMPARE(QCoro::waitFor(services.stopRecording()), std::optional<QString>(info.absoluteFilePath()));
        QVERIFY(QFileInfo::exists(info.absoluteFilePath()));
        // The first stop used up the recording, so a second one has nothing to return.
        QCOMPARE(QCoro::waitFor(services.stopRecording()), std::nullopt);
    }

    void stateHolderRunsThroughItsStates() {
        PCRecordBloc bloc(factory());
        // Collects the index of each state in the bloc's variant, so a change in the order of the
        // variant's types changes the numbers expected below.
        QList<int> seen;
        connect(&bloc, &BlocBase::stateChanged, this, [&] { seen << int(bloc.state().index()); });
        // All four events are added without waiting in between. They have to be handled one after
        // the other and in this order, or states would be missing from the list.
        bloc.add(PCRecordBloc::StartRecording{});
        bloc.add(PCRecordBloc::PauseRecording{});
        bloc.add(PCRecordBloc::ResumeRecording{});
        bloc.add(PCRecordBloc::StopRecording{true});
        QTRY_VERIFY(bloc.stateIs<PCRecordBloc::Stopped>());
        // Recording, Paused, Recording, Processing, Stopped.
        QCOMPARE(seen, (QList<int>{1, 2, 1, 3, 4}));
        const auto stopped = std::get<PCRecordBloc::Stopped>(bloc.state());
        QCOMPARE(stopped.path, bloc.recorder->controller->path());
        QVERIFY(stopped.audioCompleted);
        QVERIFY(QFileInfo::exists(stopped.path));
    }

    void closingReleasesAnUnfinishedRecording() {
        auto *bloc = new PCRecordBloc(factory());
        bloc->add(PCRecordBloc::StartRecording{});
        QTRY_VERIFY(bloc->stateIs<PCRecordBloc::Recording>());
        lastInput()->push(ramp(2000));
        const QString path = bloc->recorder->controller->path();
        {
            // Covers only the closing, so the line looked for cannot stem from the start. The text
            // must match the log message letter for letter, with the spelling it has there.
            LogCapture log;
            bloc->close();
            QVERIFY(LogCapture::lines().contains(QStringLiteral("Recoder Disposed Properly")));
        }
        QVERIFY(!bloc->recorder->controller->hasRecording());
        // Closing may destroy the device, which turns the guarded pointer null, or merely stop it;
        // either counts as released.
        QVERIFY(lastInput() == nullptr || lastInput()->isStopped());
        // The file stays, complete; it is not handed on.
        verifyConsistentWav(readAll(path), 4000);
        // An event that arrives after close() must not open the microphone again.
        bloc->add(PCRecordBloc::StartRecording{});
        QVERIFY(!bloc->recorder->controller->hasRecording());
        delete bloc;
    }

    // ---- the panel -------------------------------------------------------------------------------

    void stopAppliesTheTenSecondRuleToConversations_data() {
        // A conversation under 10 s is turned away with a message, while a dictation of the same 3
        // s goes through, so the rule depends on the kind of visit and not on time alone.
        QTest::addColumn<bool>("dictate");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("tooShort");
        QTest::newRow("conversation of 3 s") << false << 3 << true;
        QTest::newRow("conversation of 12 s") << false << 12 << false;
        QTest::newRow("dictation of 3 s") << true << 3 << false;
    }
    void stopAppliesTheTenSecondRuleToConversations() {
        QFETCH(bool, dictate);
        QFETCH(int, seconds);
        QFETCH(bool, tooShort);
        // 3 s are 300 ms here: a busy machine cannot stretch them past the 10 s rule.
        DelayScale scale(0.1);
        Panel panel = openPanel(std::nullopt, std::nullopt, dictate);
        test_support::MessageRecorder messages(mWindow.get());
        QSignalSpy handed(panel.screen, &PCRecordingScreen::recordingHandedOver);
        auto *record = panel.screen->findChild<QAbstractButton *>(QStringLiteral("recordButton"));
        // The record button disappears as the recording starts, because others take its place. It
        // comes back below when the recording was too short.
        QTest::mouseClick(record, Qt::LeftButton);
        QTRY_VERIFY(panel.bloc->stateIs<PCRecordBloc::Recording>());
        QVERIFY(!record->isVisible());
        waitDelay(std::chrono::seconds(seconds));

        QTest::mouseClick(panel.screen->findChild<QAbstractButton *>(QStringLiteral("stopButton")),
                          Qt::LeftButton);
        // Either way stopping first pauses the recording. The rule is applied to the paused time,
        // and the file is only finished once a status has been chosen.
        QTRY_VERIFY(panel.bloc->stateIs<PCRecordBloc::Paused>());
        if (tooShort && panel.bloc->recorder->controller->elapsed() >= 10s)
            QSKIP("the machine was too busy to stop the recording within 10 s of recorded time");
        if (tooShort) {
            QCOMPARE(messages.snacks, QStringList{QStringLiteral("Your recording is too short!")});
            QVERIFY(!topOverlay());
            QVERIFY(record->isVisible());
        } else {
            QVERIFY(messages.snacks.isEmpty());
            QWidget *dialog = topOverlay();
            QVERIFY(dialog);
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("title"))->text(),
                     QStringLiteral("Choose your recording status"));
            QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("statusPaused")));
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("statusCompleted")),
                              Qt::LeftButton);
            // Choosing "Completed" ends the recording, and the second argument of the hand-over
            // carries the choice as true.
            QTRY_VERIFY(panel.bloc->stateIs<PCRecordBloc::Stopped>());
            QTRY_COMPARE(handed.size(), 1);
            QVERIFY(handed.at(0).at(1).toBool());
        }
        QCOMPARE(handed.size(), tooShort ? 0 : 1);
    }

    void aTooShortConversationCanBeDeletedOrContinued() {
        // 6 s are 600 ms here: a busy machine cannot stretch them past the 10 s rule.
        DelayScale scale(0.1);
        Panel panel = openPanel(std::nullopt, std::nullopt, false);
        QSignalSpy closeVisit(panel.screen, &PCRecordingScreen::closeVisitRequested);
        QSignalSpy handed(panel.screen, &PCRecordingScreen::recordingHandedOver);
        panel.bloc->add(PCRecordBloc::StartRecording{});
        QTRY_VERIFY(panel.bloc->stateIs<PCRecordBloc::Recording>());
        waitDelay(6s);
        // Calls what the stop button leads to directly; the row-driven test of the ten-second rule
        // covers the click itself.
        panel.screen->onStop();
        QTRY_VERIFY(panel.bloc->stateIs<PCRecordBloc::Paused>());
        const QString path = panel.bloc->recorder->controller->path();
        const auto atStop = panel.bloc->recorder->controller->elapsed();
        if (atStop >= 10s)
            QSKIP("the machine was too busy to stop the recording within 10 s of recorded time");

        // The record button resumes the same file; the time continues from where it stopped.
        QTest::mouseClick(panel.screen->findChild<QAbstractButton *>(QStringLiteral("recordButton")),
                          Qt::LeftButton);
        QTRY_VERIFY(panel.bloc->stateIs<PCRecordBloc::Recording>());
        QCOMPARE(panel.bloc->recorder->controller->path(), path);
        QVERIFY(panel.bloc->recorder->controller->elapsed() >= atStop);
        // Waited for rather than slept: a busy machine delivers the recorded time late.
        QTRY_VERIFY_WITH_TIMEOUT(panel.bloc->recorder->controller->elapsed() >= atStop + 4750ms, 20000);
        // The first part lasted at least 5.7 s, as a wait of 6 s may end 5 % early, and 4.75 s
        // were waited for on top. That makes at least 10.45 s, so the stop now passes the 10 s
        // rule.
        panel.screen->onStop();
        // 11 s and more now: the status dialog, where a tap outside leaves it paused.
        QTRY_VERIFY(topOverlay());
        // Popping the top entry closes the dialog without an answer, as a tap outside does.
        mWindow->navigator()->pop();
        QTRY_VERIFY(!topOverlay());
        QVERIFY(panel.bloc->stateIs<PCRecordBloc::Paused>());
        QCOMPARE(handed.size(), 0);

        // A new short one: "Delete" closes the visit.
        QTRY_VERIFY(!MessageHost::of(panel.screen)->currentSnackBar());
        // Built on a page above the first, with a bloc and a signal spy of its own, so the two
        // panels' requests can be told apart: at the end the second must have asked to close its
        // visit and the first must not.
        Panel second = openPanel(std::nullopt, std::nullopt, false);
        QSignalSpy secondClose(second.screen, &PCRecordingScreen::closeVisitRequested);
        second.bloc->add(PCRecordBloc::StartRecording{});
        QTRY_VERIFY(second.bloc->stateIs<PCRecordBloc::Recording>());
        MessageHost *host = MessageHost::of(second.screen);
        QPushButton *action = nullptr;
        {
            // The snack bar's time starts at this scale: it cannot go before the test taps it,
            // however busy the machine.
            DelayScale held(1000.0);
            second.screen->onStop();
            QTRY_VERIFY(host->currentSnackBar());
            action = host->currentSnackBar()->widget()->findChild<QPushButton *>(QStringLiteral("action"));
            QVERIFY(action);
        }
        // Outside the inner block, so the scale is back at 0.1 here. The snack bar stays
        // nevertheless, because its timer was started under the factor of 1000.
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(secondClose.size(), 1);
        QCOMPARE(closeVisit.size(), 0);
    }

    void theChosenStatusAndTimeAreHandedOver_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("completed");
        QTest::newRow("Paused") << QStringLiteral("Paused") << false;
        QTest::newRow("Completed") << QStringLiteral("Completed") << true;
    }
    void theChosenStatusAndTimeAreHandedOver() {
        QFETCH(QString, choice);
        QFETCH(bool, completed);
        DelayScale scale(0.01);
        Panel panel = openPanel(std::nullopt, std::nullopt, true);
        QSignalSpy handed(panel.screen, &PCRecordingScreen::recordingHandedOver);
        // In place before anything is recorded, because at this scale the loader lasts about 20 ms
        // and could be gone before a polling check looks for it.
        LoaderWatch loaderWatch;
        // The time the recording can have run, as the test saw it: a busy machine stretches the waits.
        QElapsedTimer running;
        running.start();
        panel.bloc->add(PCRecordBloc::StartRecording{});
        QTRY_VERIFY(panel.bloc->stateIs<PCRecordBloc::Recording>());
        // 4410 samples of 2 bytes are the 8820 data bytes expected in the file below.
        lastInput()->push(ramp(4410));
        waitDelay(2s);
        panel.bloc->add(PCRecordBloc::PauseRecording{});
        qint64 ranMs = running.elapsed();
        waitDelay(30s); // paused time is not recorded time
        running.restart();
        // The same event that starts a recording resumes a paused one, so the path stays and the
        // time goes on.
        panel.bloc->add(PCRecordBloc::StartRecording{});
        waitDelay(2s);
        panel.screen->onStop();
        QTRY_VERIFY(topOverlay());
        ranMs += running.elapsed();
        {
            LogCapture log;
            QTest::mouseClick(topOverlay()->findChild<QPushButton *>(QStringLiteral("status") + choice),
                              Qt::LeftButton);
            QTRY_COMPARE(handed.size(), 1);
            // The chosen status is logged under the word on the button, so the row's text serves
            // both to find the button and to find the log line.
            QVERIFY(LogCapture::lines().contains(choice));
        }
        const QString path = panel.bloc->recorder->controller->path();
        QCOMPARE(handed.at(0).at(0).toString(), path);
        QCOMPARE(handed.at(0).at(1).toBool(), completed);
        const QString duration = handed.at(0).at(2).toString();
        QCOMPARE(duration, DurConvertor::toRec(panel.bloc->recorder->controller->elapsed()));
        const int seconds =
            QTime::fromString(duration, QStringLiteral("hh:mm:ss")).msecsSinceStartOfDay() / 1000;
        // The lower limit comes from the two waits of 2 s. The upper one scales the real
        // milliseconds by 100 and divides by 1000 to get seconds: 52 ms give 5.2, rounded to 5,
        // plus 1 makes 6. The 30 s of pause would go well beyond it.
        QVERIFY2(seconds >= 4 && seconds <= qRound(double(ranMs) / 10.0) + 1, qPrintable(duration));
        verifyConsistentWav(readAll(path), 8820);

        // The loader first, then the player of the file at the latest after 2 s.
        QVERIFY(loaderWatch.seen);
        QTRY_COMPARE(panel.screen->body(), PCRecordingScreen::Body::Player);
        QCOMPARE(panel.screen->player()->file, path);
        QCOMPARE(panel.screen->player()->panelWidth, 400.0);
        // The patient panel takes the visit: half the width, same player, nothing handed again.
        PcShowAudioWindows *player = panel.screen->player();
        panel.screen->appointmentShown(path);
        QCOMPARE(panel.screen->width(), 400);
        QCOMPARE(panel.screen->player(), player);
        // The second call for the same path only changes the layout; a repeated signal would hand
        // the same visit over twice.
        QCOMPARE(handed.size(), 1);
    }

    void thePatientPanelTakingOverEndsTheLoaderAtOnce() {
        Panel panel = openPanel(std::nullopt, std::nullopt, true);
        QSignalSpy handed(panel.screen, &PCRecordingScreen::recordingHandedOver);
        // The real link to the patient panel: hand-over in, appointment shown out.
        connect(
            panel.screen, &PCRecordingScreen::recordingHandedOver, panel.screen,
            [screen = panel.screen](const QString &path) { screen->appointmentShown(path); },
            Qt::QueuedConnection);
        // The link above is queued, so the answer arrives after the code that sent the hand-over
        // has returned. The screen then has to leave the loader for the player without waiting out
        // its time.
        panel.bloc->add(PCRecordBloc::StartRecording{});
        QTRY_VERIFY(panel.bloc->stateIs<PCRecordBloc::Recording>());
        // Stopped through the bloc with `false`, which must come out as the second argument of the
        // hand-over; no dialog takes part here.
        panel.bloc->add(PCRecordBloc::StopRecording{false});
        QTRY_COMPARE(handed.size(), 1);
        QTRY_COMPARE(panel.screen->body(), PCRecordingScreen::Body::Player);
        QCOMPARE(panel.screen->path, std::optional<QString>(handed.at(0).at(0).toString()));
        QVERIFY(!handed.at(0).at(1).toBool());
    }

    void aPickedFileIsHandedOverOnceAndOnlyPlayed() {
        const QString picked = file("picked.mp3");
        // The page is built by hand and not with openPanel(), which shows the screen before a test
        // could attach its spy. The hand-over of a picked file has already happened when show()
        // returns, so the signal would be missed.
        Navigator *nav = mWindow->navigator();
        nav->push(QStringLiteral("/picked"));
        QWidget *page = nav->topWidget();
        BlocProvider::provide(page, new PCRecordBloc(factory()));
        auto *screen = new PCRecordingScreen(800, picked, std::nullopt, std::nullopt, page);
        QSignalSpy handed(screen, &PCRecordingScreen::recordingHandedOver);
        new QVBoxLayout(page);
        page->layout()->addWidget(screen);
        screen->show();
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed.at(0).at(0).toString(), picked);
        QVERIFY(handed.at(0).at(1).toBool());
        // Nothing was recorded, so the length is zero, in the form with a single hour digit. The
        // table of existing durations treats this form as zero too and shows no label for it.
        QCOMPARE(handed.at(0).at(2).toString(), QStringLiteral("0:00:00"));
        QCOMPARE(screen->body(), PCRecordingScreen::Body::Player);
        QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("recorderBody")));
        PcShowAudioWindows *player = screen->player();
        QVERIFY(player);
        QCOMPARE(player->file, picked);
        // Rebuilding (a resize, a hide and show) shows the same player and sends nothing.
        mWindow->resize(1500, 900);
        screen->hide();
        screen->show();
        // Lets the resize, show and any queued work take effect first, so that a second hand-over
        // or a replaced player would be noticed by the checks that follow.
        QCoreApplication::processEvents();
        QCOMPARE(screen->player(), player);
        QCOMPARE(handed.size(), 1);
    }

    void existingDurationOfTheSelectedRow_data() {
        // Zero can be written with one or two hour digits, and both must count as no earlier
        // recording.
        QTest::addColumn<QString>("length");
        QTest::addColumn<bool>("shown");
        QTest::newRow("twelve and a half minutes") << QStringLiteral("00:12:30") << true;
        QTest::newRow("zero") << QStringLiteral("00:00:00") << false;
        QTest::newRow("zero without padding") << QStringLiteral("0:00:00") << false;
        // The length is the server's text: shown as it stands, loading nothing it names.
        static const test_support::MarkupText markup;
        QTest::newRow("markup") << markup.text() << true;
    }
    void existingDurationOfTheSelectedRow() {
        QFETCH(QString, length);
        QFETCH(bool, shown);
        AppointmentDetails row;
        row.audio_length = length;
        Panel panel = openPanel(std::nullopt, row, false);
        auto *label = panel.screen->findChild<QLabel *>(QStringLiteral("existingDuration"));
        // For a zero length the label is not created at all, so its absence is checked and not its
        // visibility.
        QCOMPARE(label != nullptr, shown);
        if (label) {
            QCOMPARE(label->text(), QStringLiteral("Existing duration : ") + length);
            QVERIFY(test_support::showsPlain(label));
        }
    }

    // Whom the recording is of stays on the panel from the first moment to the hand-over, for a
    // listed visit, a paused one taken up again, and a visit for a new patient.
    void patientNameStaysOnThePanel_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("hasRow");
        QTest::addColumn<QString>("shown");
        QTest::newRow("listed visit") << "Maria Lopez"
                                      << ""
                                      << "" << true << "Maria Lopez";
        // With no full name in the row, the first and last name are joined by a space. The
        // apostrophe has to come through unchanged.
        QTest::newRow("paused, names only in parts") << ""
                                                     << "Liam"
                                                     << "O'Connor" << true << "Liam O'Connor";
        QTest::newRow("markup stays text") << "<b>Ann</b>"
                                           << ""
                                           << "" << true << "<b>Ann</b>";
        QTest::newRow("row without a name") << ""
                                            << ""
                                            << "" << true << "New patient";
        QTest::newRow("new patient") << ""
                                     << ""
                                     << "" << false << "New patient";
    }
    void patientNameStaysOnThePanel() {
        QFETCH(QString, name);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(bool, hasRow);
        QFETCH(QString, shown);
        // Without a row the visit is for a new patient. With one, only the fields that the data
        // gives are assigned; the others keep their default, which is different from setting them
        // to an empty text.
        std::optional<AppointmentDetails> row;
        if (hasRow) {
            row.emplace();
            if (!name.isEmpty())
                row->patient_name = name;
            if (!first.isEmpty())
                row->patient_fname = first;
            if (!last.isEmpty())
                row->patient_lname = last;
        }
        Panel panel = openPanel(std::nullopt, row, false);
        QLabel *label = panel.screen->patientLabel();
        QVERIFY(label);
        QCOMPARE(label->text(), shown);
        QVERIFY(test_support::showsPlain(label));
        // The name is checked both before and after the start, since the buttons below change with
        // the state and the label must not go with them.
        QTRY_VERIFY(label->isVisible());
        auto *record = panel.screen->findChild<QAbstractButton *>(QStringLiteral("recordButton"));
        QTest::mouseClick(record, Qt::LeftButton);
        auto *pause = panel.screen->findChild<QAbstractButton *>(QStringLiteral("pauseButton"));
        QTRY_VERIFY(pause->isVisible());
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), shown);
        // Read whole: the label is not narrower than its text.
        QVERIFY(label->width() >= std::min(label->sizeHint().width(), panel.screen->width() / 2));
        // Saves a picture of the window only if this variable names a folder, and only for one
        // row, so a normal run writes nothing. The folder is created if needed.
        const QString folder = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (!folder.isEmpty() &&
            QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("listed visit")) {
            QDir().mkpath(folder);
            QVERIFY(mWindow->grab().save(QDir(folder).filePath(QStringLiteral("recorder_patient.png"))));
        }
    }

    void buttonsAndTimeFollowTheStates() {
        DelayScale scale(0.01);
        Panel panel = openPanel(std::nullopt, std::nullopt, false);
        auto *record = panel.screen->findChild<QAbstractButton *>(QStringLiteral("recordButton"));
        auto *pause = panel.screen->findChild<QAbstractButton *>(QStringLiteral("pauseButton"));
        auto *stop = panel.screen->findChild<QAbstractButton *>(QStringLiteral("stopButton"));
        auto *elapsed = panel.screen->findChild<QLabel *>(QStringLiteral("elapsed"));
        auto *wave = panel.screen->findChild<recorder::WaveformView *>(QStringLiteral("waveform"));
        // Before the first recording there is nothing to pause or stop, so the record button
        // stands alone.
        QVERIFY(record->isVisible() && !pause->isVisible() && !stop->isVisible());
        QCOMPARE(elapsed->text(), QStringLiteral("00:00:00"));

        QTest::mouseClick(record, Qt::LeftButton);
        QTRY_VERIFY(pause->isVisible());
        QVERIFY(!record->isVisible() && stop->isVisible());
        // The amplitude stream drives the waveform and the time.
        lastInput()->push(tone(recorder::targetFormat(), 4410, {0.5}));
        QTRY_VERIFY(!wave->levels().isEmpty());
        // Comparing the texts works because hours, minutes and seconds are padded to two digits,
        // so alphabetical order is the order in time. At this scale 2 s pass in about 20 ms.
        QTRY_VERIFY(elapsed->text() >= QStringLiteral("00:00:02"));

        QTest::mouseClick(pause, Qt::LeftButton);
        QTRY_VERIFY(record->isVisible());
        QVERIFY(!pause->isVisible() && stop->isVisible());
        QCOMPARE(elapsed->text(), DurConvertor::toRec(panel.bloc->recorder->controller->elapsed()));
        // The waveform gets one count before and one after a wait of 3 s, about 30 real
        // milliseconds, in which a running recording would have gone on drawing.
        const qsizetype bars = wave->levels().size();
        waitDelay(3s);
        QCOMPARE(wave->levels().size(), bars); // nothing is drawn while paused
    }

    // The recorder by keyboard: it opens with the keyboard on the record button, and the key that
    // presses a button leaves the keyboard on the button that takes its place.
    void recordingByKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }
    void recordingByKeyboard() {
        QFETCH(int, key);
        DelayScale scale(0.01);
        // Qt reports a focus widget only while one of the application's windows is active, so
        // without this step the focus checks below could not succeed.
        mWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mWindow.get()));
        Panel panel = openPanel(std::nullopt, std::nullopt, true);
        auto *record = panel.screen->findChild<QAbstractButton *>(QStringLiteral("recordButton"));
        auto *pause = panel.screen->findChild<QAbstractButton *>(QStringLiteral("pauseButton"));
        // QCOMPARE needs both sides to have the same type, hence the cast to the base class.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(record));
        QTest::keyClick(record, Qt::Key(key));
        QTRY_VERIFY(panel.bloc->stateIs<PCRecordBloc::Recording>());
        // The record button hides while it has the focus. The panel must pass the focus to the
        // pause button on purpose, or the next key press could go somewhere else.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(pause));
        QTest::keyClick(pause, Qt::Key(key));
        QTRY_VERIFY(panel.bloc->stateIs<PCRecordBloc::Paused>());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(record));
    }

    // The back arrow and Esc ask the same question before the visit goes.
    void goingBackAsksFirst_data() {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("back arrow") << false;
        QTest::newRow("Esc") << true;
    }
    void goingBackAsksFirst() {
        QFETCH(bool, byEsc);
        Panel panel = openPanel(std::nullopt, std::nullopt, false);
        QSignalSpy closeVisit(panel.screen, &PCRecordingScreen::closeVisitRequested);
        auto *back = panel.screen->findChild<QAbstractButton *>(QStringLiteral("back"));
        // Used twice, for the answer that stays and for the one that leaves. The checks inside
        // return from this lambda only, so after a failure it is the check of the dialog that ends
        // the test.
        const auto goBack = [&] {
            if (!byEsc) {
                QTest::mouseClick(back, Qt::LeftButton);
                return;
            }
            mWindow->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(mWindow.get()));
            // Esc has to work from whatever has the focus inside the panel, so it is sent to that
            // widget and not to the screen directly. The wait makes sure that the focus has
            // arrived there and is not null.
            QTRY_VERIFY(panel.screen->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        };
        goBack();
        QWidget *dialog = topOverlay();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 QStringLiteral("Are you sure you want to go back?\n Any unsaved data may be lost."));
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->text(),
                 QStringLiteral("No, stay"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QTRY_VERIFY(!topOverlay());
        // Staying closes the dialog and nothing else; the second round must be able to ask again.
        QCOMPARE(closeVisit.size(), 0);

        goBack();
        QTRY_VERIFY(topOverlay());
        auto *ok = topOverlay()->findChild<QPushButton *>(QStringLiteral("okButton"));
        QCOMPARE(ok->text(), QStringLiteral("Yes, go back"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_VERIFY(!topOverlay());
        QCOMPARE(closeVisit.size(), 1);
    }
};

// Decides between two programs before any application object exists, as a process may have only
// one. With the variable set it is the recording child, which needs no GUI and gets the target
// path from the variable's value; otherwise the tests run.
int main(int argc, char **argv) {
    if (const QByteArray child = qgetenv("KLVR_RECORDING_CHILD"); !child.isEmpty()) {
        QCoreApplication app(argc, argv);
        return recordUntilKilled(QString::fromLocal8Bit(child));
    }
    QApplication app(argc, argv);
    // Declared after the application, so it is destroyed before it; widgets must not outlive the
    // QApplication.
    TestRecorder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recorder.moc"
