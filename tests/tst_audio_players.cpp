#include "base/common/delays.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/visits/playback.h"
#include "views/common/sizes.h"
#include "views/visits/pc_show_audio_windows.h"
#include "views/visits/player_widget_windows.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;
using playback::Duration;
using playback::FakePlaybackEngine;

namespace {

struct LogCapture {
    static QStringList &lines() {
        static QStringList captured;
        return captured;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message) { lines() << message; }
    QtMessageHandler previous;
    LogCapture() : previous(qInstallMessageHandler(&LogCapture::handler)) { lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(previous); }
};

const QString visitFile = QStringLiteral("/recordings/visit.wav");

} // namespace

class TestAudioPlayers : public QObject {
    Q_OBJECT

    FakePlaybackEngine *mEngine = nullptr;
    // A window of the design size, so that scaled points are the points themselves.
    std::unique_ptr<QWidget> mWindow;

    std::unique_ptr<PlayerWidgetWindows> makePlayer(const QString &file = visitFile,
                                                    std::optional<double> fontSize = std::nullopt,
                                                    std::optional<bool> compact = std::nullopt) {
        auto player = std::make_unique<PlayerWidgetWindows>(file, 23, fontSize, compact, mWindow.get());
        player->resize(600, 120);
        player->show();
        return player;
    }
    template <typename T> static T *part(const QWidget *player, const char *name) {
        return player->findChild<T *>(QLatin1String(name));
    }
    static QAbstractButton *playButton(const QWidget *player) {
        return part<QAbstractButton>(player, "playPause");
    }
    // The next value the poll publishes.
    static qint64 nextPosition(PlayerWidgetWindows *player) {
        QSignalSpy spy(player, &PlayerWidgetWindows::positions);
        if (!spy.wait(1000))
            return -1;
        return spy.takeFirst().at(0).toLongLong();
    }
    void playFrom(PlayerWidgetWindows *player, Duration position) {
        QTest::mouseClick(playButton(player), Qt::LeftButton);
        QTRY_VERIFY(player->currentVoice());
        mEngine->setPosition(*player->currentVoice(), position);
    }

private Q_SLOTS:
    void initTestCase() { get_it_bindings::getIt().registerSingleton(new LocalDatas); }
    void cleanupTestCase() {
        playback::setEngine(nullptr);
        get_it_bindings::getIt().reset();
    }
    void init() {
        // A fresh, uninitialised engine for every case; the real one is never made here.
        mEngine = new FakePlaybackEngine;
        playback::setEngine(mEngine);
        mEngine->addFile(visitFile, 75s + 500ms);
        mWindow = std::make_unique<QWidget>();
        mWindow->resize(sizes::designSize);
        mWindow->show();
    }
    void cleanup() { mWindow.reset(); }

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
        QVERIFY2(poll->interval() >= 30 && poll->interval() <= 50,
                 qPrintable(QString::number(poll->interval())));
        // Not a timer of every event-loop turn: a busy loop would publish thousands in this time.
        QSignalSpy published(player.get(), &PlayerWidgetWindows::positions);
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(published.size() >= 2 && clock.elapsed() >= 300, 10000);
        const qint64 spent = clock.elapsed();
        QVERIFY2(published.size() >= 2 && published.size() <= spent / 30 + 1,
                 qPrintable(QString::number(published.size())));
        for (const QList<QVariant> &value : published)
            QCOMPARE(value.at(0).toLongLong(), 0); // no voice yet
        QCOMPARE(mEngine->calls.count(QStringLiteral("load")), 1);
    }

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
        QTRY_COMPARE(player->iconProgress(), 1.0);

        mEngine->setPosition(voice, 5s + 300ms);
        QCOMPARE(nextPosition(player.get()), 5'300'000);
        QCOMPARE(part<QLabel>(player.get(), "position")->text(), QStringLiteral("00:00:05"));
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
        QCOMPARE(mEngine->calls.mid(2), (QStringList{"play", "pause", "resume"}));
    }

    void sliderSeeksOnlyAVoice() {
        auto player = makePlayer();
        QTRY_VERIFY(!player->loading());
        auto *slider = part<QSlider>(player.get(), "slider");
        QCOMPARE(slider->maximum(), 75500);

        // Before the first play there is nothing to seek; the thumb goes back to the start.
        slider->setValue(20000);
        QVERIFY(!mEngine->calls.join(' ').contains("seek"));
        QCOMPARE(nextPosition(player.get()), 0);
        QCOMPARE(slider->value(), 0);

        playFrom(player.get(), 1s);
        slider->setValue(30000);
        QCOMPARE(mEngine->calls.last(), QStringLiteral("seek 30000"));
        QCOMPARE(mEngine->voice(*player->currentVoice())->position, Duration(30s));
        QCOMPARE(nextPosition(player.get()), 30'000'000);
        QCOMPARE(part<QLabel>(player.get(), "position")->text(), QStringLiteral("00:00:30"));

        // Seeking while paused stays paused.
        QTest::mouseClick(playButton(player.get()), Qt::LeftButton);
        slider->setValue(40000);
        QCOMPARE(mEngine->voice(*player->currentVoice())->position, Duration(40s));
        QVERIFY(!player->playing());
        QVERIFY(mEngine->voice(*player->currentVoice())->paused);
    }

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
        QCOMPARE(nextPosition(player.get()), 300'000);
        QVERIFY(player->playing());
        const playback::VoiceHandle voice = *player->currentVoice();
        mEngine->setPosition(voice, 600ms); // the engine reaches the end
        QCOMPARE(nextPosition(player.get()), 0);
        QVERIFY(!player->playing());
        QVERIFY(!player->currentVoice());
        QCOMPARE(part<QSlider>(player.get(), "slider")->value(), 0);
        QTRY_COMPARE(player->iconProgress(), 0.0);
    }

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

    void disposingAPlayingPlayerSilencesIt() {
        auto player = makePlayer();
        QTRY_VERIFY(!player->loading());
        playFrom(player.get(), 2s);
        const playback::SourceHandle source = *player->currentSource();
        QCOMPARE(mEngine->getActiveVoiceCount(), 1);
        {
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
        mEngine->releaseLoads();
        QCoreApplication::processEvents();
        QCOMPARE(mEngine->loadedSources(), 0);
        QCOMPARE(mEngine->calls.last(), QStringLiteral("dispose"));
    }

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
        QTest::qWait(delays::ms(200ms) + 20);
        QVERIFY(mEngine->calls.isEmpty());
    }
};

QTEST_MAIN(TestAudioPlayers)
#include "tst_audio_players.moc"
