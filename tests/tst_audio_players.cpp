/*
 * Drives the audio player widget, and the box that shows it after a delay, through Qt Test. Most
 * cases run on a fake engine that `init` installs before each of them: a test clicks a control,
 * sets the voice's position by hand, then waits for the widget's poll to publish it and checks
 * labels, slider and the engine's call log. The helpers at the top build tones and WAV files in
 * memory. These feed the check of how such files are shown to the engine, and a last group of
 * files that the real engine plays in real time.
 */
#include "base/common/delays.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/visits/playback.h"
#include "services/visits/recorder.h"
#include "views/common/sizes.h"
#include "views/visits/pc_show_audio_windows.h"
#include "views/visits/player_widget_windows.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>
#include <QtTest>

#include <cmath>

#include <memory>

using namespace std::chrono_literals;
using playback::Duration;
using playback::FakePlaybackEngine;

namespace {

// Catches Qt log messages for as long as an instance lives. Messages caught this way go into the
// list and are not passed on to the earlier handler, so they do not appear in the test's output.
struct LogCapture {
    // Static because a Qt message handler is a plain function pointer and gets no object to write
    // to. The list therefore outlives the instance, and the constructor clears it so that one
    // capture does not see the lines of another.
    static QStringList &lines() {
        static QStringList captured;
        return captured;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message) { lines() << message; }
    QtMessageHandler previous;
    LogCapture() : previous(qInstallMessageHandler(&LogCapture::handler)) { lines().clear(); }
    // Restoring in the destructor also covers a failed QVERIFY, which returns from the test early.
    ~LogCapture() { qInstallMessageHandler(previous); }
};

const QString visitFile = QStringLiteral("/recordings/visit.wav");

// The three helpers differ in the width of their argument: qToLittleEndian writes as many bytes as
// the type has, which fills the uninitialized array completely. Header fields built from them have
// the same byte order on any host.
QByteArray le32(quint32 v) {
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian(v, out.data());
    return out;
}
QByteArray le16(quint16 v) {
    QByteArray out(2, Qt::Uninitialized);
    qToLittleEndian(v, out.data());
    return out;
}
QByteArray le64(quint64 v) {
    QByteArray out(8, Qt::Uninitialized);
    qToLittleEndian(v, out.data());
    return out;
}

// A tone of `seconds` at 440 Hz as PCM samples of `bits` (8 unsigned, 16 or 24 signed), mono.
QByteArray tone(double seconds, int rate, int bits) {
    QByteArray out;
    // The count is cut to whole frames: 0.5 s at 44,100 Hz gives 22,050, and 0.500125 s at 8,000
    // Hz gives 4,001.
    const int frames = int(seconds * rate);
    for (int i = 0; i < frames; ++i) {
        const double v = 0.4 * std::sin(2 * 3.14159265358979 * 440.0 * i / rate);
        if (bits == 8) {
            // 8-bit samples are centred on 128. With the amplitude of 0.4 the swing is at most 0.4
            // * 127 = 50.8, so the bytes stay between 77 and 179 and cannot wrap.
            out.append(char(quint8(std::lround(128 + v * 127))));
        } else {
            // Scales to the largest signed value of the width, 32,767 for 16 bits and 8,388,607
            // for 24. The loop below writes the low byte first and drops the upper bytes of the
            // 32-bit value, which for a negative sample only repeat the sign.
            const qint32 s = qint32(std::lround(v * ((1 << (bits - 1)) - 1)));
            for (int b = 0; b < bits / 8; ++b)
                out.append(char((s >> (8 * b)) & 0xff));
        }
    }
    return out;
}

// A WAV file: the mark ("RIFF", "RF64", "BW64"), a fmt chunk of the tag and the sample layout, the
// data (with its pad byte when its size is odd), then `after` (more chunks). The 64-bit forms
// carry their sizes in a ds64 chunk.
QByteArray wavFile(const QByteArray &mark, quint16 tag, int rate, int bits, const QByteArray &data,
                   const QByteArray &after = {}, const QByteArray &fmtExtra = {}) {
    // Whatever is not plain RIFF gets a ds64 chunk, and 0xFFFFFFFF in both 32-bit size fields to
    // say that the real size stands there.
    const bool wide = mark != "RIFF";
    // The block size is kept at 1 or more because compressed audio is passed with `bits` of 0,
    // which would otherwise give a block size and a byte rate of 0.
    QByteArray fmt = le16(tag) + le16(1) + le32(quint32(rate)) + le32(quint32(rate * std::max(1, bits / 8))) +
                     le16(quint16(std::max(1, bits / 8))) + le16(quint16(bits)) + fmtExtra;
    QByteArray body = "WAVE";
    // Chunks start on even offsets, so odd data is followed by one zero byte. It counts towards
    // the RIFF size but not towards the data chunk's own size.
    const QByteArray pad = (data.size() & 1) ? QByteArray(1, '\0') : QByteArray();
    const quint64 riffSize =
        4 + (wide ? 8 + 28 : 0) + 8 + fmt.size() + 8 + data.size() + pad.size() + after.size();
    // The 28 bytes are the RIFF size, the data size and a sample count of 8 bytes each, then a
    // 4-byte table length. The last two are left at 0.
    if (wide)
        body += "ds64" + le32(28) + le64(riffSize) + le64(quint64(data.size())) + le64(0) + le32(0);
    body += "fmt " + le32(quint32(fmt.size())) + fmt;
    // For 81 bytes of data after a 16-byte fmt chunk, this field says 81, while the RIFF size is 4
    // + 8 + 16 + 8 + 81 + 1 = 118. The expected values of the mending test rest on this
    // difference.
    body += "data" + le32(wide ? 0xFFFFFFFFu : quint32(data.size())) + data + pad + after;
    return mark + le32(wide ? 0xFFFFFFFFu : quint32(riffSize)) + body;
}

// What the recorder writes: its own header over 16-bit samples at 44,100 Hz.
QByteArray recorder_like() {
    // 22,050 samples of two bytes, so the header is told 44,100 bytes. Taking the header from the
    // recorder itself ties the playback test to what it really writes.
    const QByteArray samples = tone(0.5, 44100, 16);
    return recorder::WavWriter::header(quint32(samples.size())) + samples;
}

// A file that cannot be opened gives an empty array instead of an error, so the tests that play
// fixtures check for emptiness before using them.
QByteArray fixture(const char *name) {
    QFile file(QStringLiteral(KLVR_SOURCE_DIR "/tests/fixtures/audio/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The engine pointer is borrowed: it is handed to `playback::setEngine` and not deleted here.
// Players are made as children of the window but owned by a unique_ptr local to the test, so they
// are gone before `cleanup` destroys the window.
class TestAudioPlayers : public QObject {
    Q_OBJECT

    FakePlaybackEngine *mEngine = nullptr;
    // A window of the design size, so that scaled points are the points themselves.
    std::unique_ptr<QWidget> mWindow;

    // Returns as soon as the widget is shown, while the file may still be loading, so tests wait
    // for `loading()` to turn false before they use the controls. The caller must let the player
    // go before the window, its parent, is destroyed; otherwise both would delete it.
    std::unique_ptr<PlayerWidgetWindows> makePlayer(const QString &file = visitFile,
                                                    std::optional<double> fontSize = std::nullopt,
                                                    std::optional<bool> compact = std::nullopt) {
        auto player = std::make_unique<PlayerWidgetWindows>(file, 23, fontSize, compact, mWindow.get());
        player->resize(600, 120);
        player->show();
        return player;
    }
    // Finds a child at any depth by type and object name, and returns null when there is none.
    // Several tests use that null as proof that a part is absent, so renaming an object in the
    // widget would make such a check pass for the wrong reason.
    template <typename T> static T *part(const QWidget *player, const char *name) {
        return player->findChild<T *>(QLatin1String(name));
    }
    static QAbstractButton *playButton(const QWidget *player) {
        return part<QAbstractButton>(player, "playPause");
    }
    // The next value the poll publishes.
    static qint64 nextPosition(PlayerWidgetWindows *player) {
        // The spy is made here, so positions published earlier do not count. Waiting runs the
        // event loop, which is what lets the poll timer fire; -1 means that nothing came within a
        // second.
        QSignalSpy spy(player, &PlayerWidgetWindows::positions);
        if (!spy.wait(1000))
            return -1;
        return spy.takeFirst().at(0).toLongLong();
    }
    // Needs a loaded player that is not playing, since the same click on a playing one would pause
    // it. The voice appears some time after the click, so it is awaited before its position is
    // set.
    void playFrom(PlayerWidgetWindows *player, Duration position) {
        QTest::mouseClick(playButton(player), Qt::LeftButton);
        QTRY_VERIFY(player->currentVoice());
        mEngine->setPosition(*player->currentVoice(), position);
    }

private Q_SLOTS:
    // Registered once for the whole run, unlike the engine and the window, which are made anew for
    // each case.
    void initTestCase() { get_it_bindings::getIt().registerSingleton(new LocalDatas); }
    void cleanupTestCase() {
        playback::setEngine(nullptr);
        get_it_bindings::getIt().reset();
    }
    // Qt Test calls this before each test function and, for the data-driven ones, before each row,
    // so call logs and voices do not carry over.
    void init() {
        // A fresh, uninitialised engine for every case; the real one is never made here.
        mEngine = new FakePlaybackEngine;
        playback::setEngine(mEngine);
        // The extra half second tells apart the units and the rounding: the length label reads
        // 00:01:15, while the slider, which counts milliseconds, ends at 75500.
        mEngine->addFile(visitFile, 75s + 500ms);
        mWindow = std::make_unique<QWidget>();
        mWindow->resize(sizes::designSize);
        mWindow->show();
    }
    void cleanup() { mWindow.reset(); }

    // The text is cut to whole seconds, not rounded: 59,999,999 microseconds stay 00:00:59. Hours
    // neither wrap at a day nor stop at two digits.
    void formatsDurations_data() {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00:00");
        QTest::newRow("75 s") << qint64(75'000'000) << QStringLiteral("00:01:15");
        QTest::newRow("just under a minute") << qint64(59'999'999) << QStringLiteral("00:00:59");
        QTest::newRow("10 hours") << qint64(36'000'000'000) << QStringLiteral("10:00:00");
        QTest::newRow("100 hours") << qint64(360'000'000'000) << QStringLiteral("100:00:00");
    }
    void formatsDurations() {
        QFETCH(qint64, micros);
        QFETCH(QString, text);
        QCOMPARE(PlayerWidgetWindows::formatDuration(Duration(micros)), text);
    }

    void loadsOnceAndPollsAtAFrameRate() {
        // Holding the load keeps the widget in its loading state for as long as the checks below
        // need; otherwise it could finish before they run.
        mEngine->holdLoads(true);
        auto player = makePlayer();
        QVERIFY(player->loading());
        QVERIFY(part<QProgressBar>(player.get(), "loading"));
        QVERIFY(!player->positionPoll());
        // An uninitialised engine is initialised before the file loads.
        QCOMPARE(mEngine->calls, (QStringList{"init", "load"}));
        mEngine->releaseLoads();
        QTRY_VERIFY(!player->loading());
        QVERIFY(!part<QProgressBar>(player.get(), "loading"));
        QCOMPARE(player->sourceLength(), Duration(75s + 500ms));
        QCOMPARE(part<QLabel>(player.get(), "length")->text(), QStringLiteral("00:01:15"));
        QCOMPARE(part<QLabel>(player.get(), "position")->text(), QStringLiteral("00:00:00"));

        const QTimer *poll = player->positionPoll();
        QVERIFY(poll && poll->isActive());
        // The accepted range means about 20 to 33 updates a second.
        QVERIFY2(poll->interval() >= 30 && poll->interval() <= 50,
                 qPrintable(QString::number(poll->interval())));
        // Not a timer of every event-loop turn: a busy loop would publish thousands in this time.
        QSignalSpy published(player.get(), &PlayerWidgetWindows::positions);
        QElapsedTimer clock;
        clock.start();
        // Both conditions are needed: two updates show that the timer repeats, and 300 ms give the
        // upper bound below something to measure. The long timeout allows for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(published.size() >= 2 && clock.elapsed() >= 300, 10000);
        const qint64 spent = clock.elapsed();
        // The bound follows from the shortest interval accepted above: 300 ms allow at most 300 /
        // 30 + 1 = 11 updates. Using the time really spent keeps it valid when the wait took
        // longer.
        QVERIFY2(published.size() >= 2 && published.size() <= spent / 30 + 1,
                 qPrintable(QString::number(published.size())));
        for (const QList<QVariant> &value : published)
            QCOMPARE(value.at(0).toLongLong(), 0); // no voice yet
        // Counted after many polls, to show that polling does not load the file again.
        QCOMPARE(mEngine->calls.count(QStringLiteral("load")), 1);
    }

    // Follows one voice through play, pause and resume: pausing keeps the handle and the position,
    // and resuming goes on with the same voice instead of starting a second.
    void playPauseAndResume() {
        auto player = makePlayer();
        QTRY_VERIFY(!player->loading());
        auto *rewind = part<QToolButton>(player.get(), "rewind");
        auto *forward = part<QToolButton>(player.get(), "forward");
        QVERIFY(!rewind->isEnabled() && !forward->isEnabled());

        QTest::mouseClick(playButton(player.get()), Qt::LeftButton);
        QTRY_VERIFY(player->playing());
        const playback::VoiceHandle voice = *player->currentVoice();
        QVERIFY(rewind->isEnabled() && forward->isEnabled());
        // The icon moves gradually between 0 (stopped or paused) and 1 (playing), so its end value
        // is awaited rather than compared at once.
        QTRY_COMPARE(player->iconProgress(), 1.0);

        // The fake's position stays where the test puts it, which makes the exact comparisons
        // below possible.
        mEngine->setPosition(voice, 5s + 300ms);
        QCOMPARE(nextPosition(player.get()), 5'300'000);
        QCOMPARE(part<QLabel>(player.get(), "position")->text(), QStringLiteral("00:00:05"));
        // Positions are published in microseconds and the slider works in milliseconds, so
        // 5,300,000 becomes 5300.
        QCOMPARE(part<QSlider>(player.get(), "slider")->value(), 5300);

        QTest::mouseClick(playButton(player.get()), Qt::LeftButton);
        QVERIFY(!player->playing());
        QVERIFY(mEngine->voice(voice)->paused);
        QCOMPARE(player->currentVoice(), std::optional<playback::VoiceHandle>(voice));
        QVERIFY(!rewind->isEnabled() && !forward->isEnabled());
        QTRY_COMPARE(player->iconProgress(), 0.0);
        // A paused voice holds its place.
        QCOMPARE(nextPosition(player.get()), 5'300'000);

        QTest::mouseClick(playButton(player.get()), Qt::LeftButton);
        QVERIFY(player->playing());
        QVERIFY(!mEngine->voice(voice)->paused);
        // Skips "init" and "load". The exact list also proves that the poll's own moves of the
        // slider are not taken for seeks, since none is logged although the slider went to 5300.
        QCOMPARE(mEngine->calls.mid(2), (QStringList{"play", "pause", "resume"}));
    }

    // Covers the slider in three states: before the first play, while playing and while paused.
    void sliderSeeksOnlyAVoice() {
        auto player = makePlayer();
        QTRY_VERIFY(!player->loading());
        auto *slider = part<QSlider>(player.get(), "slider");
        QCOMPARE(slider->maximum(), 75500);

        // Before the first play there is nothing to seek; the thumb goes back to the start.
        slider->setValue(20000);
        QVERIFY(!mEngine->calls.join(' ').contains("seek"));
        // It is the next poll that puts the thumb back, so the slider is checked after a position
        // has been published.
        QCOMPARE(nextPosition(player.get()), 0);
        QCOMPARE(slider->value(), 0);

        playFrom(player.get(), 1s);
        // Setting the value from code stands in for a user's drag: the widget answers it with a
        // seek as long as there is a voice.
        slider->setValue(30000);
        QCOMPARE(mEngine->calls.last(), QStringLiteral("seek 30000"));
        QCOMPARE(mEngine->voice(*player->currentVoice())->position, Duration(30s));
        QCOMPARE(nextPosition(player.get()), 30'000'000);
        QCOMPARE(part<QLabel>(player.get(), "position")->text(), QStringLiteral("00:00:30"));

        // Seeking while paused stays paused.
        QTest::mouseClick(playButton(player.get()), Qt::LeftButton);
        // Moves the paused voice from 30 s to 40 s. Both the widget and the engine are asked
        // afterwards, as either could have resumed on its own.
        slider->setValue(40000);
        QCOMPARE(mEngine->voice(*player->currentVoice())->position, Duration(40s));
        QVERIFY(!player->playing());
        QVERIFY(mEngine->voice(*player->currentVoice())->paused);
    }

    // The buttons move by 10 s, and a target outside the file stops playback. From 5 s a rewind
    // would land at -5 s and stops, while from exactly 10 s it lands at 0 and still seeks. In the
    // file of 75.5 s, forward from 65.2 s gives 75.2 s and seeks; from 66 s it gives 76 s and
    // stops.
    void rewindAndForward_data() {
        QTest::addColumn<qint64>("fromMs");
        QTest::addColumn<bool>("isForward");
        QTest::addColumn<qint64>("seekMs"); // -1: playback stops
        QTest::newRow("rewind from 25 s") << qint64(25000) << false << qint64(15000);
        QTest::newRow("rewind from exactly 10 s") << qint64(10000) << false << qint64(0);
        QTest::newRow("rewind within the first 10 s") << qint64(5000) << false << qint64(-1);
        QTest::newRow("forward from 20 s") << qint64(20000) << true << qint64(30000);
        QTest::newRow("forward into the last second") << qint64(65200) << true << qint64(75200);
        QTest::newRow("forward past the end") << qint64(66000) << true << qint64(-1);
    }
    void rewindAndForward() {
        QFETCH(qint64, fromMs);
        QFETCH(bool, isForward);
        QFETCH(qint64, seekMs);
        auto player = makePlayer();
        QTRY_VERIFY(!player->loading());
        playFrom(player.get(), std::chrono::milliseconds(fromMs));
        // Copied before the click because a stop empties the player's own handle, and the old one
        // is needed to ask the engine whether the voice is really gone.
        const playback::VoiceHandle voice = *player->currentVoice();
        QTest::mouseClick(part<QToolButton>(player.get(), isForward ? "forward" : "rewind"), Qt::LeftButton);
        if (seekMs < 0) {
            QVERIFY(!player->currentVoice());
            QVERIFY(!player->playing());
            QVERIFY(!mEngine->isValidVoiceHandle(voice));
            QCOMPARE(mEngine->calls.last(), QStringLiteral("stop"));
            QTRY_COMPARE(player->iconProgress(), 0.0);
            // The next play starts from the beginning.
            QTest::mouseClick(playButton(player.get()), Qt::LeftButton);
            QTRY_VERIFY(player->playing());
            QCOMPARE(mEngine->voice(*player->currentVoice())->position, Duration(0));
        } else {
            // The call log gives seeks in milliseconds, the published position is in microseconds,
            // hence the factor of 1000 below.
            QCOMPARE(mEngine->calls.last(), QStringLiteral("seek %1").arg(seekMs));
            QVERIFY(player->playing());
            QCOMPARE(nextPosition(player.get()), seekMs * 1000);
        }
    }

    void playbackEndsAtTheEndOfTheFile() {
        // Even a file shorter than a second plays to its end.
        mEngine->addFile(QStringLiteral("/short.wav"), 600ms);
        auto player = makePlayer(QStringLiteral("/short.wav"));
        QTRY_VERIFY(!player->loading());
        playFrom(player.get(), 300ms);
        QCOMPARE(nextPosition(player.get()), 300'000);
        // Read twice on purpose: the voice has to survive more than one poll inside the last
        // second of the file.
        QCOMPARE(nextPosition(player.get()), 300'000);
        QVERIFY(player->playing());
        const playback::VoiceHandle voice = *player->currentVoice();
        mEngine->setPosition(voice, 600ms); // the engine reaches the end
        // The poll that finds the voice finished publishes 0 and resets the controls, so the
        // checks after this line need no further waiting, apart from the animated icon.
        QCOMPARE(nextPosition(player.get()), 0);
        QVERIFY(!player->playing());
        QVERIFY(!player->currentVoice());
        QCOMPARE(part<QSlider>(player.get(), "slider")->value(), 0);
        QTRY_COMPARE(player->iconProgress(), 0.0);
    }

    // With a length of 0 the slider's range is 0 to 0. Loading must still finish, and polling must
    // go on publishing 0.
    void aZeroLengthSourceKeepsTheSliderAtZero() {
        mEngine->addFile(QStringLiteral("/empty.wav"), Duration(0));
        auto player = makePlayer(QStringLiteral("/empty.wav"));
        QTRY_VERIFY(!player->loading());
        auto *slider = part<QSlider>(player.get(), "slider");
        QCOMPARE(slider->maximum(), 0);
        QCOMPARE(nextPosition(player.get()), 0);
        QCOMPARE(slider->value(), 0);
        QCOMPARE(part<QLabel>(player.get(), "length")->text(), QStringLiteral("00:00:00"));
    }

    // An unset `compact` gives the full layout. The compact one leaves out both time labels and
    // the two skip buttons, and keeps the play button and the slider.
    void layouts_data() {
        QTest::addColumn<std::optional<bool>>("compact");
        QTest::addColumn<std::optional<double>>("fontSize");
        QTest::addColumn<bool>("texts");
        QTest::newRow("full, default font") << std::optional<bool>() << std::optional<double>() << true;
        QTest::newRow("full, 14") << std::optional<bool>() << std::optional<double>(14) << true;
        QTest::newRow("compact") << std::optional<bool>(true) << std::optional<double>(14) << false;
    }
    void layouts() {
        QFETCH(std::optional<bool>, compact);
        QFETCH(std::optional<double>, fontSize);
        QFETCH(bool, texts);
        auto player = makePlayer(visitFile, fontSize, compact);
        QTRY_VERIFY(!player->loading());
        // Null in the compact layout, so the font check below is skipped there. Without a given
        // size the label uses 13 pixels.
        auto *position = part<QLabel>(player.get(), "position");
        QCOMPARE(position != nullptr, texts);
        QCOMPARE(part<QLabel>(player.get(), "length") != nullptr, texts);
        QCOMPARE(part<QToolButton>(player.get(), "rewind") != nullptr, texts);
        QCOMPARE(part<QToolButton>(player.get(), "forward") != nullptr, texts);
        QVERIFY(playButton(player.get()));
        QVERIFY(part<QSlider>(player.get(), "slider"));
        if (position)
            QCOMPARE(position->font().pixelSize(), fontSize ? int(*fontSize) : 13);
        // The play button works the same in both.
        QTest::mouseClick(playButton(player.get()), Qt::LeftButton);
        QTRY_VERIFY(player->playing());
    }

    // Destroying the widget is the sole action here: nobody pauses or stops first, so the widget
    // itself has to end the voice and free its source.
    void disposingAPlayingPlayerSilencesIt() {
        auto player = makePlayer();
        QTRY_VERIFY(!player->loading());
        playFrom(player.get(), 2s);
        // The handle is copied because the player that holds it is destroyed before the engine is
        // asked about it.
        const playback::SourceHandle source = *player->currentSource();
        QCOMPARE(mEngine->getActiveVoiceCount(), 1);
        {
            // Captures just the messages of the destruction. The expected count of 1 shows that
            // the widget logs it while its voice is still active, before the source is disposed
            // of.
            LogCapture log;
            player.reset();
            QVERIFY(LogCapture::lines().contains(QStringLiteral("Active Voice Count=> 1")));
        }
        QVERIFY(!mEngine->isSourceLoaded(source));
        QCOMPARE(mEngine->getActiveVoiceCount(), 0);
        QCOMPARE(mEngine->calls.last(), QStringLiteral("dispose"));
    }

    void aPlayerRemovedWhileLoadingFreesTheLateSource() {
        mEngine->holdLoads(true);
        auto player = makePlayer();
        player.reset();
        // The load finishes after its widget is gone. Nobody is left to hold the source, so the
        // code that receives it must dispose of it, or `loadedSources` would stay at 1.
        mEngine->releaseLoads();
        QCoreApplication::processEvents();
        QCOMPARE(mEngine->loadedSources(), 0);
        QCOMPARE(mEngine->calls.last(), QStringLiteral("dispose"));
    }

    // The path was not added to the fake engine, so the load fails. The player then shows a
    // message, makes no poll timer, and a click on it must not start another load or a voice.
    void aFileThatCannotLoadSaysSo() {
        auto player = makePlayer(QStringLiteral("/missing.wav"));
        QTRY_VERIFY(player->loadFailed());
        QCOMPARE(part<QLabel>(player.get(), "loadError")->text(),
                 QStringLiteral("This audio file cannot be played."));
        QVERIFY(!part<QProgressBar>(player.get(), "loading"));
        QVERIFY(!player->positionPoll());
        QTest::mouseClick(player.get(), Qt::LeftButton);
        QCOMPARE(mEngine->calls, (QStringList{"init", "load"}));
    }

    // The length follows the engine as it tells it, and playback runs to where the engine's stream
    // ends: a stream whose length is told only once it plays (an MP3 without its Xing or Info
    // frame) plays instead of stopping at once; one whose length counts only the first of two
    // appended recordings plays on to the end of the second, its length growing with what has
    // been played; a length corrected while playing (a VBR stream) is taken.
    void theLengthFollowsTheEngine_data() {
        // `atLoadMs` is the length the engine gives at first and `streamEndMs` is where its stream
        // really ends; the two differ in all three rows. `midwayMs` is a position between, which
        // in the first two rows lies beyond the length known so far.
        QTest::addColumn<qint64>("atLoadMs");
        QTest::addColumn<qint64>("streamEndMs");
        QTest::addColumn<qint64>("toldLaterMs"); // -1: never told again
        QTest::addColumn<qint64>("midwayMs");
        QTest::newRow("told only once it plays") << qint64(0) << qint64(8000) << qint64(8000) << qint64(3000);
        QTest::newRow("two recordings appended")
            << qint64(64000) << qint64(128000) << qint64(-1) << qint64(100000);
        QTest::newRow("corrected while it plays")
            << qint64(6600) << qint64(8000) << qint64(7700) << qint64(4000);
    }
    void theLengthFollowsTheEngine() {
        QFETCH(qint64, atLoadMs);
        QFETCH(qint64, streamEndMs);
        QFETCH(qint64, toldLaterMs);
        QFETCH(qint64, midwayMs);
        const QString path = QStringLiteral("/dictation.mp3");
        // The third argument sets the true end of the stream apart from the length told at load.
        mEngine->addFile(path, std::chrono::milliseconds(atLoadMs), std::chrono::milliseconds(streamEndMs));
        auto player = makePlayer(path);
        QTRY_VERIFY(!player->loading());
        auto *slider = part<QSlider>(player.get(), "slider");
        auto *lengthText = part<QLabel>(player.get(), "length");
        QCOMPARE(slider->maximum(), int(atLoadMs));

        playFrom(player.get(), 200ms);
        // Not stopped by a length the engine does not know yet.
        QCOMPARE(nextPosition(player.get()), 200'000);
        QVERIFY(player->playing());
        mEngine->setPosition(*player->currentVoice(), std::chrono::milliseconds(midwayMs));
        QCOMPARE(nextPosition(player.get()), midwayMs * 1000);
        QVERIFY(player->playing());
        // The maximum grows to the position when that is greater: 0 becomes 3000 in the first row
        // and 64000 becomes 100000 in the second. In the third it stays at 6600, as 4000 lies
        // below it.
        QCOMPARE(slider->maximum(), int(std::max(atLoadMs, midwayMs)));
        QCOMPARE(slider->value(), int(midwayMs));
        if (toldLaterMs >= 0) {
            mEngine->setLength(*player->currentSource(), std::chrono::milliseconds(toldLaterMs));
            // Checked without waiting, so a new length must reach the slider and the label
            // directly and not with the next poll.
            QCOMPARE(slider->maximum(), int(toldLaterMs));
            QCOMPARE(lengthText->text(),
                     PlayerWidgetWindows::formatDuration(std::chrono::milliseconds(toldLaterMs)));
        }
        // Near the end of the stream it still plays; at its end it stops.
        const playback::VoiceHandle voice = *player->currentVoice();
        mEngine->setPosition(voice, std::chrono::milliseconds(streamEndMs - 100));
        QCOMPARE(nextPosition(player.get()), (streamEndMs - 100) * 1000);
        QVERIFY(player->playing());
        // Matters most where the told length is too short: in the third row 7700 was told, but the
        // voice is at 7900, so the range has to grow once more.
        QVERIFY(slider->maximum() >= streamEndMs - 100);
        mEngine->setPosition(voice, std::chrono::milliseconds(streamEndMs));
        QCOMPARE(nextPosition(player.get()), 0);
        QVERIFY(!player->playing());
        QVERIFY(!player->currentVoice());
        QCOMPARE(slider->value(), 0);
    }

    // Forward without a known length goes where the engine takes it rather than stopping.
    void forwardWithoutAKnownLengthSeeks() {
        const QString path = QStringLiteral("/dictation.mp3");
        // Length unknown, stream of 30 s. From 2 s the button aims at 12 s; compared with a length
        // of 0 that would count as past the end and stop playback.
        mEngine->addFile(path, Duration(0), 30s);
        auto player = makePlayer(path);
        QTRY_VERIFY(!player->loading());
        playFrom(player.get(), 2s);
        QTest::mouseClick(part<QToolButton>(player.get(), "forward"), Qt::LeftButton);
        QCOMPARE(mEngine->calls.last(), QStringLiteral("seek 12000"));
        QVERIFY(player->playing());
    }

    // A file the engine opened but cannot play after all says so in place of the player.
    void aFileThatCannotBePlayedAfterAllSaysSo() {
        auto player = makePlayer();
        QTRY_VERIFY(!player->loading());
        playFrom(player.get(), 0s);
        // Fails the source after it has loaded and started to play, a path apart from the failed
        // load tested above.
        mEngine->failSource(*player->currentSource());
        QTRY_VERIFY(player->loadFailed());
        auto *message = part<QLabel>(player.get(), "loadError");
        QVERIFY(message);
        QCOMPARE(message->text(), QStringLiteral("This audio file cannot be played."));
        // The message is there as soon as the failure is reported, but the old controls may go a
        // little later, so their removal is awaited.
        QTRY_VERIFY(!part<QSlider>(player.get(), "slider"));
        QVERIFY(!playButton(player.get()));
        QVERIFY(!player->playing());
        // The poll timer exists here, unlike after a failed load, because the file did load; it
        // has to be stopped.
        QVERIFY(!player->positionPoll()->isActive());
    }

    // A click on the slider's track seeks there (a tap, as well as a drag); before the first play
    // there is nothing to seek.
    void aClickOnTheTrackSeeks_data() {
        QTest::addColumn<double>("fraction");
        QTest::newRow("a quarter in") << 0.25;
        QTest::newRow("three quarters in") << 0.75;
    }
    void aClickOnTheTrackSeeks() {
        QFETCH(double, fraction);
        auto player = makePlayer();
        QTRY_VERIFY(!player->loading());
        auto *slider = part<QSlider>(player.get(), "slider");
        // Asks the style for the groove, since its margins differ between styles, and clicks at
        // that fraction of its width, halfway down the slider.
        const auto clickAt = [slider](double f) {
            QStyleOptionSlider option;
            option.initFrom(slider);
            const QRect groove =
                slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
            QTest::mouseClick(slider, Qt::LeftButton, {},
                              QPoint(groove.x() + int(groove.width() * f), slider->height() / 2));
        };
        clickAt(fraction);
        QVERIFY(!mEngine->calls.join(' ').contains("seek"));
        QCOMPARE(nextPosition(player.get()), 0);
        QCOMPARE(slider->value(), 0);

        // Played from elsewhere, so that the click falls beside the thumb.
        const Duration from = fraction < 0.5 ? Duration(60s) : Duration(5s);
        // A quarter of the file is 18.875 s, so the thumb waits at 60 s; three quarters is 56.625
        // s, so it waits at 5 s. A press on the thumb itself would take hold of it instead of
        // testing the track.
        playFrom(player.get(), from);
        // Waiting for the position also makes sure that the poll has moved the thumb there before
        // the click.
        QCOMPARE(nextPosition(player.get()), from.count());
        clickAt(fraction);
        QVERIFY2(mEngine->calls.last().startsWith("seek "), qPrintable(mEngine->calls.last()));
        // Drops the five characters of "seek " and keeps the milliseconds.
        const double sought = mEngine->calls.last().mid(5).toDouble();
        // Within a few pixels of the place clicked.
        QVERIFY2(std::abs(sought - fraction * 75500) < 75500.0 * 12 / slider->width(),
                 qPrintable(mEngine->calls.last()));
        QVERIFY(player->playing());
    }

    // What the engine is shown of a WAV file it would refuse as it lies on disk.
    void wavFilesTheEngineRefusesAreShownMended_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("mended");
        QTest::addColumn<qint64>("begin");
        QTest::addColumn<qint64>("end");         // from the file's end when negative
        QTest::addColumn<QByteArray>("patched"); // the bytes shown at the start, when mended
        // 80 samples and one more byte. The odd size is the point, as it makes `wavFile` add a pad
        // byte.
        const QByteArray odd = tone(0.01, 8000, 8) + QByteArray(1, '\x80'); // 81 bytes
        const QByteArray even = tone(0.01, 8000, 16);
        QTest::newRow("16-bit, even")
            << wavFile("RIFF", 1, 8000, 16, even) << false << qint64(0) << qint64(0) << QByteArray();
        // The end moves back by one to hide the pad byte, and the RIFF size is shown as 36 + 81 =
        // 117 instead of the 118 on disk.
        QTest::newRow("8-bit, odd with its pad byte") << wavFile("RIFF", 1, 8000, 8, odd) << true << qint64(0)
                                                      << qint64(-1) << QByteArray("RIFF") + le32(36 + 81);
        QTest::newRow("8-bit, odd without a pad byte")
            << wavFile("RIFF", 1, 8000, 8, odd).chopped(1) << false << qint64(0) << qint64(0) << QByteArray();
        // The 13 hidden bytes are the pad byte and the LIST chunk of 8 + 4 bytes. The RIFF size
        // shown is again 117, as if the file ended with its data.
        QTest::newRow("odd, a list after it")
            << wavFile("RIFF", 1, 8000, 8, odd, QByteArray("LIST") + le32(4) + "INFO") << true << qint64(0)
            << qint64(-13) << QByteArray("RIFF") + le32(36 + 81);
        // Here the WAV wrapping is hidden altogether. The begin is 58: 12 bytes of RIFF header, 8
        // of fmt header, 30 of fmt body (16 plus the 14 extra), and 8 of data header. The 14 data
        // bytes need no pad, so the end stays the file's end.
        QTest::newRow("MPEG audio inside")
            << wavFile("RIFF", 0x55, 22050, 0, QByteArray("\xff\xf3\x40\xc4mp3 frames", 14), {},
                       le16(12) + QByteArray(12, '\0'))
            << true << qint64(12 + 8 + 30 + 8) << qint64(-0) << QByteArray("\xff\xf3\x40\xc4");
        QTest::newRow("RF64") << wavFile("RF64", 1, 8000, 16, even) << false << qint64(0) << qint64(0)
                              << QByteArray();
        // The two 64-bit forms are laid out alike by `wavFile`, so replacing the four letters of
        // the mark is enough and no byte is hidden.
        QTest::newRow("BW64") << wavFile("BW64", 1, 8000, 16, even) << true << qint64(0) << qint64(-0)
                              << QByteArray("RF64\xff\xff\xff\xffWAVEds64");
        QTest::newRow("no WAV file") << fixture("cbr.mp3") << false << qint64(0) << qint64(0) << QByteArray();
    }
    void wavFilesTheEngineRefusesAreShownMended() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, mended);
        QFETCH(qint64, begin);
        QFETCH(qint64, end);
        QFETCH(QByteArray, patched);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picked.wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        const std::optional<playback::ShownBytes> shown = playback::shownBytesOf(path);
        QCOMPARE(shown.has_value(), mended);
        if (!shown)
            return;
        QCOMPARE(shown->begin, begin);
        // `end` is one past the last byte shown. The rows give it relative to the file's size, so
        // -1 leaves out the last byte.
        QCOMPARE(shown->end, bytes.size() + end);
        // The range is cut out first because the patches' offsets count from the first byte shown,
        // not from the start of the file.
        QByteArray seen = bytes.mid(shown->begin, shown->end - shown->begin);
        for (const auto &[at, over] : shown->patches)
            seen.replace(at, over.size(), over);
        QCOMPARE(seen.left(patched.size()), patched);
    }

    // Files as recorders, phones and dictation devices write them, played to their end by the real
    // engine: each sounds for about its length, and none is said to be unplayable.
    void realFilesPlayToTheirEnd_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lengthMs");
        const QByteArray mp3 = fixture("cbr-no-info.mp3");
        // Stops at once when the fixture is missing; otherwise the row that wraps these bytes in a
        // WAV file would be built around nothing and would not be empty itself.
        QVERIFY(!mp3.isEmpty());
        QTest::newRow("our own recording") << recorder_like() << "take.wav" << 500;
        QTest::newRow("8-bit mono, odd size")
            << wavFile("RIFF", 1, 8000, 8, tone(0.5, 8000, 8) + "\x80") << "u8.wav" << 500;
        // 4,001 samples of three bytes make 12,003, an odd size, which is why the duration is not
        // a plain half second.
        QTest::newRow("24-bit mono, odd size")
            << wavFile("RIFF", 1, 8000, 24, tone(0.500125, 8000, 24)) << "s24.wav" << 500;
        QTest::newRow("RF64") << wavFile("RF64", 1, 22050, 16, tone(0.5, 22050, 16)) << "rf64.wav" << 500;
        QTest::newRow("BW64") << wavFile("BW64", 1, 22050, 16, tone(0.5, 22050, 16)) << "bw64.wav" << 500;
        QTest::newRow("MP3, CBR without its Info frame") << mp3 << "cbr.mp3" << 500;
        QTest::newRow("MP3, VBR without its Xing frame") << fixture("vbr-no-info.mp3") << "vbr.mp3" << 500;
        QTest::newRow("two MP3s appended")
            << fixture("cbr.mp3") + fixture("cbr.mp3") << "appended.mp3" << 1000;
        QTest::newRow("MP3 inside WAV")
            << wavFile("RIFF", 0x55, 22050, 0, mp3, {}, le16(12) + QByteArray(12, '\0')) << "mp3.wav" << 500;
        QTest::newRow("M4A, AAC") << fixture("voice-memo.m4a") << "memo.m4a" << 500;
        QTest::newRow("M4A, ALAC") << fixture("alac.m4a") << "alac.m4a" << 500;
    }
    void realFilesPlayToTheirEnd() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(int, lengthMs);
        QVERIFY(!bytes.isEmpty());
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        // Real time: the engine's own waits (opening a file) are not to be shortened here.
        const double scale = delays::scale();
        delays::setScale(1.0);
        // The scale is shared by the whole process. The guard puts it back on any way out, a
        // failed check included, so that later cases keep their own timing.
        const auto restore = qScopeGuard([scale] { delays::setScale(scale); });
        playback::setEngine(new playback::MediaPlayerEngine);
        // The real engine has replaced the fake one from `init`, so the pointer is cleared rather
        // than left to an engine no longer in use.
        mEngine = nullptr;
        auto player = makePlayer(path);
        QTRY_VERIFY_WITH_TIMEOUT(!player->loading() || player->loadFailed(), 20000);
        QVERIFY(!player->loadFailed());
        qint64 furthest = 0;
        // Keeps the highest position because the last one published is no use: at the end of
        // playback the player goes back to 0.
        connect(player.get(), &PlayerWidgetWindows::positions, this,
                [&furthest](qint64 us) { furthest = std::max(furthest, us); });
        QTest::mouseClick(playButton(player.get()), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(player->playing() || player->loadFailed(), 20000);
        // Played to its end by itself (or told unplayable, which fails below).
        QTRY_VERIFY_WITH_TIMEOUT(!player->currentVoice(), 30000);
        QVERIFY(!player->loadFailed());
        // Positions are in microseconds, so the factor of 700 asks for 70% of the length: 350,000
        // for 500 ms. The margin is needed because the poll samples from time to time and may miss
        // the last stretch before the end.
        QVERIFY2(furthest >= lengthMs * 700, qPrintable(QString::number(furthest)));
        // The player goes first, so that it can still release its source through the engine it was
        // using.
        player.reset();
        playback::setEngine(nullptr);
    }

    // The box shows an animated loader at first and replaces it with the player after a delay.
    // Neither font size nor compact mode is passed on, so the player appears in its full layout.
    void showAudioWaitsThenShowsThePlayer() {
        PcShowAudioWindows box(visitFile, 500, mWindow.get());
        box.show();
        QVERIFY(box.loading());
        auto *loader = part<QLabel>(&box, "loader");
        QVERIFY(loader && loader->movie());
        QCOMPARE(loader->movie()->fileName(), QStringLiteral(":/assets/loader/loader.gif"));
        QCOMPARE(box.width(), 500);
        QVERIFY(!box.player());
        QTRY_VERIFY(!box.loading());
        QVERIFY(!part<QLabel>(&box, "loader"));
        PlayerWidgetWindows *player = box.player();
        QVERIFY(player);
        QCOMPARE(player->file, visitFile);
        QCOMPARE(player->iconSize, 20.0);
        QVERIFY(!player->fontSize && !player->compact);
        QCOMPARE(part<QWidget>(&box, "playerBox")->width(), 400);
        QTRY_VERIFY(!player->loading());
    }

    void showAudioRemovedBeforeItsDelayChangesNothing() {
        auto box = std::make_unique<PcShowAudioWindows>(visitFile, 500);
        box.reset();
        // Waits a little past the scaled delay. A callback still pending after the box is gone
        // must do nothing; had it made a player, the log would hold at least "init".
        QTest::qWait(delays::ms(200ms) + 20);
        QVERIFY(mEngine->calls.isEmpty());
    }
};

// The test class uses Q_OBJECT inside a .cpp file, so the code moc makes for it has to be included
// here, after the class; without it the program would not link.
QTEST_MAIN(TestAudioPlayers)
#include "tst_audio_players.moc"
