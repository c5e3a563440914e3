// The sound-card path of the recorder (QAudioSource) against a real PulseAudio server that this
// test starts for itself: a private daemon whose default source is a pipe fed with a 440 Hz tone.
// Everything the daemon and its clients write stays inside one temporary directory, so several
// runs can go side by side.
#include "base/common/delays.h"
#include "services/visits/recorder.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace std::chrono_literals;
using recorder::RecorderController;

namespace {

constexpr int rate = 44100;
constexpr double toneHz = 440.0;
constexpr double toneAmplitude = 0.5; // of full scale

// Writes a continuous tone into the daemon's pipe in real time, so the source delivers it at the
// pace of a microphone rather than in one burst.
class ToneFeeder {
public:
    ~ToneFeeder() { stop(); }

    bool start(const QString &fifo) {
        mFd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (mFd < 0)
            return false;
        mThread = std::thread([this] { run(); });
        return true;
    }

    void stop() {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
    }

private:
    void run() {
        using clock = std::chrono::steady_clock;
        const auto begin = clock::now();
        // A little ahead of the clock, so the source never runs dry between two writes.
        constexpr qint64 leadFrames = rate / 20;
        qint64 written = 0;
        std::vector<qint16> chunk;
        while (!mStop) {
            const auto since = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - begin);
            const qint64 due = since.count() * rate / 1000000 + leadFrames;
            chunk.clear();
            for (qint64 i = written; i < due; ++i) {
                const double phase = 2.0 * std::numbers::pi * toneHz * double(i) / rate;
                chunk.push_back(
                    qToLittleEndian(qint16(std::lround(std::sin(phase) * toneAmplitude * 32767.0))));
            }
            const char *bytes = reinterpret_cast<const char *>(chunk.data());
            std::size_t left = chunk.size() * sizeof(qint16);
            while (left > 0 && !mStop) {
                const ssize_t n = ::write(mFd, bytes, left);
                if (n > 0) {
                    bytes += n;
                    left -= std::size_t(n);
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    return; // the daemon went away
                } else {
                    std::this_thread::sleep_for(2ms);
                }
            }
            written = due;
            std::this_thread::sleep_for(10ms);
        }
    }

    int mFd = -1;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

struct WavInfo {
    QByteArray riff, wave, fmtId, dataId;
    quint32 riffSize = 0, fmtSize = 0, sampleRate = 0, byteRate = 0, dataSize = 0;
    quint16 audioFormat = 0, channels = 0, blockAlign = 0, bits = 0;
};

WavInfo readHeader(const QByteArray &file) {
    WavInfo w;
    if (file.size() < 44)
        return w;
    const auto *p = reinterpret_cast<const uchar *>(file.constData());
    w.riff = file.mid(0, 4);
    w.riffSize = qFromLittleEndian<quint32>(p + 4);
    w.wave = file.mid(8, 4);
    w.fmtId = file.mid(12, 4);
    w.fmtSize = qFromLittleEndian<quint32>(p + 16);
    w.audioFormat = qFromLittleEndian<quint16>(p + 20);
    w.channels = qFromLittleEndian<quint16>(p + 22);
    w.sampleRate = qFromLittleEndian<quint32>(p + 24);
    w.byteRate = qFromLittleEndian<quint32>(p + 28);
    w.blockAlign = qFromLittleEndian<quint16>(p + 32);
    w.bits = qFromLittleEndian<quint16>(p + 34);
    w.dataId = file.mid(36, 4);
    w.dataSize = qFromLittleEndian<quint32>(p + 40);
    return w;
}

} // namespace

class TestRecorderPulse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void recordsToneFromTheDefaultSource();

private:
    QString startDaemon();
    void stopDaemon();

    QTemporaryDir mDir;
    std::unique_ptr<QProcess> mDaemon;
    ToneFeeder mFeeder;
    QString mSkipReason;
};

QString TestRecorderPulse::startDaemon() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty())
        return QStringLiteral("pulseaudio is not installed");
    if (!mDir.isValid())
        return QStringLiteral("no temporary directory");

    const QString runtime = mDir.filePath(QStringLiteral("run"));
    const QString socket = mDir.filePath(QStringLiteral("native"));
    const QString fifo = mDir.filePath(QStringLiteral("mic.fifo"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The pipe source makes its fifo itself and refuses one that exists.
    QFile script(mDir.filePath(QStringLiteral("default.pa")));
    if (!script.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the daemon's script");
    script.write(QStringLiteral("load-module module-null-sink sink_name=silent\n"
                                "load-module module-pipe-source source_name=mic file=%1 format=s16le "
                                "rate=44100 channels=1\n"
                                "load-module module-native-protocol-unix auth-anonymous=1 socket=%2\n"
                                "set-default-source mic\n")
                     .arg(fifo, socket)
                     .toUtf8());
    script.close();

    QFile clientConf(mDir.filePath(QStringLiteral("client.conf")));
    if (!clientConf.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the client configuration");
    clientConf.write("autospawn = no\n");
    clientConf.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), mDir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), mDir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
    env.insert(QStringLiteral("PULSE_STATE_PATH"), mDir.filePath(QStringLiteral("state")));
    env.remove(QStringLiteral("PULSE_SERVER"));

    mDaemon = std::make_unique<QProcess>();
    mDaemon->setProcessEnvironment(env);
    mDaemon->setProcessChannelMode(QProcess::MergedChannels);
    // Should this test die, the daemon goes with it instead of lingering.
    mDaemon->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    mDaemon->start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                             QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=false"),
                             QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"),
                             QStringLiteral("-F"), script.fileName()});
    if (!mDaemon->waitForStarted(2000))
        return QStringLiteral("pulseaudio did not start: %1").arg(mDaemon->errorString());

    QElapsedTimer waited;
    waited.start();
    while (!(QFileInfo::exists(socket) && QFileInfo::exists(fifo))) {
        if (mDaemon->state() != QProcess::Running || waited.elapsed() > 5000) {
            const QString log = QString::fromLocal8Bit(mDaemon->readAll()).right(600);
            return QStringLiteral("the PulseAudio daemon did not come up: %1").arg(log);
        }
        mDaemon->waitForFinished(20);
    }

    // Only now may the audio backend look for a server: it connects once, at first use.
    qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(socket));
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(clientConf.fileName()));
    qputenv("PULSE_COOKIE", QFile::encodeName(mDir.filePath(QStringLiteral("cookie"))));

    if (!mFeeder.start(fifo))
        return QStringLiteral("cannot open the daemon's pipe for writing");
    return {};
}

void TestRecorderPulse::stopDaemon() {
    mFeeder.stop();
    if (mDaemon && mDaemon->state() != QProcess::NotRunning) {
        mDaemon->terminate();
        if (!mDaemon->waitForFinished(1000)) {
            mDaemon->kill();
            mDaemon->waitForFinished(1000);
        }
    }
    mDaemon.reset();
}

void TestRecorderPulse::initTestCase() {
    // A dead daemon must end the feeder's write with an error, not the test.
    std::signal(SIGPIPE, SIG_IGN);
    mSkipReason = startDaemon();
    if (!mSkipReason.isEmpty()) {
        stopDaemon();
        return;
    }
    // The backend learns of the server's devices asynchronously; the pipe must be what it offers,
    // not some other input.
    QElapsedTimer waited;
    waited.start();
    while (QMediaDevices::defaultAudioInput().id() != QByteArray("mic") && waited.elapsed() < 2000)
        QTest::qWait(20);
    if (QMediaDevices::defaultAudioInput().id() != QByteArray("mic"))
        mSkipReason =
            QStringLiteral("the audio backend does not offer the test server's source (default input: %1)")
                .arg(QString::fromUtf8(QMediaDevices::defaultAudioInput().id()));
}

void TestRecorderPulse::cleanupTestCase() {
    stopDaemon();
}

void TestRecorderPulse::recordsToneFromTheDefaultSource() {
    if (!mSkipReason.isEmpty())
        QSKIP(qPrintable(mSkipReason));

    // Real time: the stopwatch is compared with what the device delivered.
    const double previousScale = delays::scale();
    delays::setScale(1.0);
    auto restore = qScopeGuard([previousScale] { delays::setScale(previousScale); });

    RecorderController controller(
        [] { return std::unique_ptr<recorder::AudioInput>(std::make_unique<recorder::QtAudioInput>()); });
    QSignalSpy amplitudes(&controller, &RecorderController::amplitudeChanged);
    QSignalSpy interruptions(&controller, &RecorderController::interrupted);

    const QString path = mDir.filePath(QStringLiteral("tone.wav"));
    // On a busy machine opening the stream takes a while, and audio may flow before it returns:
    // the recording lies between the time after the start and the time including it.
    QElapsedTimer outer;
    outer.start();
    QVERIFY2(controller.record(path), qPrintable(controller.errorString()));
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(1500);
    const auto stopped = controller.stop();
    const double wallSeconds = double(wall.elapsed()) / 1000.0;
    const double outerSeconds = double(outer.elapsed()) / 1000.0;
    QVERIFY(stopped.has_value());
    QCOMPARE(*stopped, path);
    QVERIFY2(interruptions.isEmpty(),
             interruptions.isEmpty() ? "" : qPrintable(interruptions.first().first().toString()));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const WavInfo w = readHeader(bytes);
    QCOMPARE(w.riff, QByteArray("RIFF"));
    QCOMPARE(w.wave, QByteArray("WAVE"));
    QCOMPARE(w.fmtId, QByteArray("fmt "));
    QCOMPARE(w.fmtSize, 16u);
    QCOMPARE(w.audioFormat, quint16(1));
    QCOMPARE(w.channels, quint16(1));
    QCOMPARE(w.sampleRate, quint32(rate));
    QCOMPARE(w.bits, quint16(16));
    QCOMPARE(w.blockAlign, quint16(2));
    QCOMPARE(w.byteRate, quint32(rate * 2));
    QCOMPARE(w.dataId, QByteArray("data"));
    QCOMPARE(qint64(w.dataSize), bytes.size() - 44);
    QCOMPARE(qint64(w.riffSize), bytes.size() - 8);

    // The server starts delivering a little after the stream opens and holds back up to a
    // fragment at the end; beyond that, the file holds as much audio as time went by.
    const double dataSeconds = double(w.dataSize) / (rate * 2);
    qInfo("recorded %.3f s of audio in %.3f s", dataSeconds, wallSeconds);
    QVERIFY2(dataSeconds > wallSeconds - 0.5 && dataSeconds < outerSeconds + 0.25,
             qPrintable(QStringLiteral("%1 s of audio in %2 to %3 s")
                            .arg(dataSeconds)
                            .arg(wallSeconds)
                            .arg(outerSeconds)));
    const double stopwatchSeconds = double(controller.elapsed().count()) / 1e6;
    QVERIFY2(stopwatchSeconds > wallSeconds - 0.2 && stopwatchSeconds < outerSeconds + 0.2,
             qPrintable(QString::number(stopwatchSeconds)));

    // The tone, not silence: its peak near the fed amplitude, and it crosses zero about 880 times
    // a second.
    const auto *samples = reinterpret_cast<const uchar *>(bytes.constData() + 44);
    const qint64 count = w.dataSize / 2;
    int peak = 0;
    qint64 crossings = 0;
    qint16 previous = 0;
    for (qint64 i = 0; i < count; ++i) {
        const auto s = qFromLittleEndian<qint16>(samples + 2 * i);
        peak = std::max(peak, std::abs(int(s)));
        if (i > 0 && ((previous < 0) != (s < 0)))
            ++crossings;
        previous = s;
    }
    QVERIFY2(peak > 0.4 * 32767, qPrintable(QString::number(peak)));
    QVERIFY2(peak < 0.6 * 32767, qPrintable(QString::number(peak)));
    const double crossingRate = double(crossings) / dataSeconds;
    QVERIFY2(std::abs(crossingRate - 2 * toneHz) < 0.1 * 2 * toneHz,
             qPrintable(QString::number(crossingRate)));

    // The amplitude stream saw the tone as well (about -6 dBFS).
    QVERIFY(!amplitudes.isEmpty());
    const double maxDb = amplitudes.last().at(1).toDouble();
    QVERIFY2(maxDb > -9.0 && maxDb < -3.0, qPrintable(QString::number(maxDb)));
}

QTEST_GUILESS_MAIN(TestRecorderPulse)
#include "tst_recorder_pulse.moc"
