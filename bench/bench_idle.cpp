// The client at rest: the real client (the start-up the program runs, signed in against the local
// stand-in service, on its home screen) in a process of its own, beside a reference Qt Widgets
// program in another that turns two spinners at the client's frame rate (AnimationClock's, one
// turn in 3 s, each frame repainting the two squares alone), each measured from /proc/<pid>/stat
// and /proc/<pid>/status over the same span:
//  - BM_IdleHomeBesideSpinners: the share of one core each uses, with the visit list's spinners in
//    view (the stand-in's visits being processed and two uploads marked running); the client at
//    rest on its home screen with nothing moving (its list's spinners taken out of sight, so only
//    its clocks and polls run), beside a Qt Widgets hello; and the client minimised (nothing in
//    view, which only a real X server does), with the wake-ups per second of each: the interface
//    thread's voluntary context switches, the same over every thread, and all its switches with
//    preemptions.
// The processes draw on the X server KLVR_IDLE_DISPLAY names (an Xvfb with a window manager, such
// as ":16"), so that they pay what drawing on a server costs; without it they draw offscreen, and
// the figures say so. The span is 30 s unless KLVR_IDLE_SECONDS says otherwise. Needs python3 for
// the stand-in.

#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/secrets.h"
#include "services/common/service_locator.h"
#include "stand_in_launch.h"
#include "views/account/login_screen.h"
#include "views/common/animation_clock.h"
#include "views/common/widgets.h"
#include "views/shell/app_startup.h"
#include "views/shell/klvr_application.h"
#include "views/shell/my_app.h"
#include "views/shell/navigator.h"
#include "views/visits/pc_existing_list_part.h"
#include "views/visits/visit_list_model.h"
#include "views/visits/visit_list_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const char *const kChildFlag = "--idle-child=";

// ---- the measured processes ------------------------------------------------------------------

// Every thread's wake-ups, told by the process itself: the kernel adds those of a thread that
// ends to its process's, which reading each /proc/<pid>/task/<tid> from outside misses. A line
// "count" on standard input asks for them; the answer is "wakeups <voluntary switches>".
class WakeupTeller : public QObject {
public:
    explicit WakeupTeller(QObject *parent)
        : QObject(parent), mInput(STDIN_FILENO, QSocketNotifier::Read, this) {
        QObject::connect(&mInput, &QSocketNotifier::activated, this, [this] {
            char buffer[256];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                mInput.setEnabled(false);
                return;
            }
            for (ssize_t i = 0; i < got; ++i)
                if (buffer[i] == '\n')
                    tell();
        });
    }

private:
    static void tell() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("wakeups %ld\n", usage.ru_nvcsw);
        std::fflush(stdout);
    }
    QSocketNotifier mInput;
};

int helloChild(int argc, char **argv) {
    QApplication app(argc, argv);
    new WakeupTeller(&app);
    QLabel hello(QStringLiteral("Hello"));
    hello.resize(300, 100);
    hello.show();
    QTimer::singleShot(500, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}

// Two spinning icons of the client's size on a window of the client's size, turned at the
// client's frame rate; each frame repaints the two squares alone, as the client's list does.
class Spinners : public QWidget {
public:
    Spinners() {
        resize(1366, 768);
        mTurn.start();
        mFrames.setInterval(1000 / AnimationClock::framesPerSecond);
        QObject::connect(&mFrames, &QTimer::timeout, this, [this] {
            for (const QRect &square : squares())
                update(square);
        });
        mFrames.start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double angle = double(mTurn.elapsed() % 3000) * 360.0 / 3000.0;
        for (const QRect &square : squares()) {
            painter.fillRect(square, palette().window());
            painter.save();
            painter.translate(QRectF(square).center());
            painter.rotate(angle);
            painter.setPen(QPen(QColor(0x2f, 0x6f, 0xeb), 2.5));
            painter.drawArc(QRectF(-8, -8, 16, 16), 0, 270 * 16);
            painter.restore();
        }
    }

private:
    static QList<QRect> squares() { return {QRect(300, 180, 22, 22), QRect(300, 280, 22, 22)}; }
    QElapsedTimer mTurn;
    QTimer mFrames;
};

int spinnersChild(int argc, char **argv) {
    QApplication app(argc, argv);
    new WakeupTeller(&app);
    Spinners spinners;
    spinners.show();
    QTimer::singleShot(500, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}

template <typename T> T *findIn(QWidget *root) {
    return root ? root->findChild<T *>() : nullptr;
}

// With KLVR_IDLE_CENSUS set, the child tells on its standard error, every 10 s, which timers fired
// on the interface thread and how often: the owner's class (a QTimer's parent's) and interval;
// and which widgets were painted, how often and how much of them.
class TimerCensus : public QObject {
public:
    TimerCensus(QObject *parent, std::function<QString()> more) : QObject(parent), mMore(std::move(more)) {
        qApp->installEventFilter(this);
        startTimer(10000);
        mSince.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Timer && watched != this) {
            QString name = QString::fromLatin1(watched->metaObject()->className());
            if (auto *timer = qobject_cast<QTimer *>(watched)) {
                const QObject *owner = timer->parent();
                name = QStringLiteral("QTimer %1 ms of %2")
                           .arg(timer->interval())
                           .arg(owner ? QString::fromLatin1(owner->metaObject()->className())
                                      : QStringLiteral("(no parent)"));
            }
            ++mCounts[name];
        } else if (event->type() == QEvent::Paint) {
            const QRect area = static_cast<QPaintEvent *>(event)->region().boundingRect();
            ++mCounts[QStringLiteral("paint of %1 (%2 x %3)")
                          .arg(QString::fromLatin1(watched->metaObject()->className()))
                          .arg(area.width())
                          .arg(area.height())];
        }
        return QObject::eventFilter(watched, event);
    }
    void timerEvent(QTimerEvent *) override {
        const double seconds = double(mSince.restart()) / 1000.0;
        for (auto it = mCounts.cbegin(); it != mCounts.cend(); ++it)
            std::fprintf(stderr, "timer census: %.1f/s %s\n", double(it.value()) / seconds,
                         qPrintable(it.key()));
        mCounts.clear();
        if (mMore)
            std::fprintf(stderr, "timer census: %s\n", qPrintable(mMore()));
    }

private:
    std::function<QString()> mMore;
    QHash<QString, int> mCounts;
    QElapsedTimer mSince;
};

// Signs in as the stand-in's demo provider, waits for the home's list and then tells the parent.
enum class Pose { Spinning, AtRest, Minimised };

int clientChild(int argc, char **argv, Pose pose) {
    KlvrApplication app(argc, argv);
    new WakeupTeller(&app);
    QCoreApplication::setOrganizationName(QStringLiteral("KLVR"));
    QCoreApplication::setApplicationName(QStringLiteral("KLVR"));
    const app_startup::Places places{QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                     QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)};
    // A passcode already made: the sign-in goes straight to the home screen.
    secrets::setKeyFolder(places.appData);
    HiveServices::init(places.documents);
    {
        HiveServices hive;
        QCoro::waitFor(hive.openBoxes());
        QCoro::waitFor(hive.storePin(QStringLiteral("1111")));
    }
    MyApp root;
    if (!app_startup::run(root, places).isEmpty())
        return 1;
    MainWindow *window = root.window();

    auto *step = new QTimer(&app);
    step->setInterval(100);
    enum class Stage { Landing, Home, Marked, Ready } stage = Stage::Landing;
    int waited = 0;
    QObject::connect(step, &QTimer::timeout, [&] {
        ++waited;
        if (waited > 600) {
            std::fprintf(stderr, "the client did not reach its home screen\n");
            QCoreApplication::exit(2);
        }
        if (stage == Stage::Landing) {
            LoginScreen *login = findIn<LoginScreen>(window);
            if (!login || !login->isVisible())
                return;
            login->emailField()->lineEdit()->setText(QStringLiteral("demo@klvr.test"));
            login->passwordField()->lineEdit()->setText(QStringLiteral("Demo@2026"));
            login->signInButton()->button()->click();
            stage = Stage::Home;
        } else if (stage == Stage::Home) {
            PcExistingListPart *list = findIn<PcExistingListPart>(window);
            if (!list || !list->isVisible() || list->visitModel()->visitCount() == 0)
                return;
            // Two uploads running, on visits at the top of the list.
            QStringList ids;
            for (const GroupedContent &group : list->groups())
                for (const AppointmentDetails &row : group.items)
                    if (ids.size() < 2)
                        ids << row.bookingappointment_id;
            if (pose != Pose::AtRest)
                get_it_bindings::getIt().get<LocalDatas>().uploadingAppointmentIds = ids;
            stage = Stage::Marked;
            waited = 0;
        } else if (stage == Stage::Marked) {
            // The next poll shows the marks; a little more for the screen to settle.
            if (waited < 70)
                return;
            if (pose == Pose::Minimised)
                window->showMinimized();
            // Nothing moving: the stand-in's visits in processing would turn their icons.
            if (pose == Pose::AtRest)
                findIn<PcExistingListPart>(window)->dayList()->hide();
            stage = Stage::Ready;
            step->stop();
            if (qEnvironmentVariableIsSet("KLVR_IDLE_CENSUS")) {
                const QPointer<VisitListView> days = findIn<PcExistingListPart>(window)->dayList();
                new TimerCensus(&app, [days] {
                    return days ? QStringLiteral("spinner frames so far %1, %2 of them over kept backdrops")
                                      .arg(days->spinFrames())
                                      .arg(days->quickSpinFrames())
                                : QString();
                });
            }
            QTimer::singleShot(1000, [] {
                std::printf("ready\n");
                std::fflush(stdout);
            });
        }
    });
    step->start();
    return app.exec();
}

// ---- the measuring side ----------------------------------------------------------------------

struct Sample {
    double cpuSeconds = 0;
    // Context switches of the interface thread: voluntary ones are its wake-ups (it slept and was
    // woken), involuntary ones preemptions, which a loaded machine adds without any wake-up.
    long long switches = 0;
    long long wakeups = 0;
    // Voluntary switches of every thread of the process, ended ones included.
    long long processWakeups = 0;
};

long long voluntarySwitches(const std::string &statusPath, long long *involuntary = nullptr) {
    std::ifstream status(statusPath);
    std::string line;
    long long voluntary = 0;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            voluntary = std::stoll(line.substr(line.find(':') + 1));
        else if (involuntary && line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            *involuntary = std::stoll(line.substr(line.find(':') + 1));
    }
    return voluntary;
}

Sample sampleOf(qint64 pid) {
    Sample out;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in brackets and may hold spaces.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return out;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    out.cpuSeconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    long long involuntary = 0;
    out.wakeups = voluntarySwitches("/proc/" + std::to_string(pid) + "/status", &involuntary);
    out.switches = out.wakeups + involuntary;
    return out;
}

// Every thread's wake-ups as the process counts them, those of threads already ended included;
// -1 when it does not answer.
long long processWakeupsOf(QProcess &process) {
    process.write("count\n");
    QByteArray line;
    while (!line.contains('\n')) {
        if (!process.waitForReadyRead(5000))
            return -1;
        line += process.readAllStandardOutput();
    }
    const qsizetype at = line.lastIndexOf("wakeups ");
    return at < 0 ? -1 : line.mid(at + 8).trimmed().toLongLong();
}

struct Idle {
    double corePercent = -1;
    double switchesPerSecond = -1;
    double wakeupsPerSecond = -1;
    double processWakeupsPerSecond = -1;
};

// Starts this program as the given child, waits for its "ready", then measures it.
Idle measure(const QString &self, const QString &child, const QProcessEnvironment &env, int seconds) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(self, {QString::fromLatin1(kChildFlag) + child});
    if (!process.waitForStarted(10000))
        return {};
    QByteArray out;
    while (!out.contains("ready\n")) {
        if (!process.waitForReadyRead(90000)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        out += process.readAllStandardOutput();
    }
    const qint64 pid = process.processId();
    Sample before = sampleOf(pid);
    before.processWakeups = processWakeupsOf(process);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    Sample after = sampleOf(pid);
    after.processWakeups = processWakeupsOf(process);
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
    return {100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds,
            double(after.switches - before.switches) / seconds,
            double(after.wakeups - before.wakeups) / seconds,
            before.processWakeups < 0 || after.processWakeups < 0
                ? -1.0
                : double(after.processWakeups - before.processWakeups) / seconds};
}

// The stand-in's data lives in `dataDir`.
struct StandIn : StandInLaunch {
    bool start(const QString &dataDir) {
        return StandInLaunch::start(QStringLiteral(KLVR_SOURCE_DIR "/tools/stand_in_service/stand_in.py"),
                                    {QStringLiteral("--data-dir"), dataDir});
    }
};

QString gSelf;

void BM_IdleHomeBesideSpinners(benchmark::State &state) {
    const int seconds = qEnvironmentVariableIsSet("KLVR_IDLE_SECONDS")
                            ? qEnvironmentVariableIntValue("KLVR_IDLE_SECONDS")
                            : 30;
    const QString display = qEnvironmentVariable("KLVR_IDLE_DISPLAY");
    QTemporaryDir root;
    StandIn standIn;
    if (!standIn.start(root.filePath(QStringLiteral("stand_in")))) {
        state.SkipWithError("the stand-in service did not start");
        return;
    }
    const QString port = standIn.origin.section(QLatin1Char(':'), -1);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
    }
    env.insert(QStringLiteral("KLVR_API_ORIGIN"), standIn.origin);
    env.insert(QStringLiteral("KLVR_SITE_ORIGIN"), standIn.origin);
    env.insert(QStringLiteral("KLVR_SOCKET_ORIGIN"), QStringLiteral("ws://127.0.0.1:") + port);
    env.remove(QStringLiteral("KLVR_DELAY_SCALE"));
    Idle hello, spinners, home, rest, minimised;
    for (auto _ : state) {
        hello = measure(gSelf, QStringLiteral("hello"), env, seconds);
        spinners = measure(gSelf, QStringLiteral("spinners"), env, seconds);
        for (const char *which : {"home", "rest", "minimised"}) {
            // A store of its own each time: the store's lock belongs to one process.
            const QString place = root.filePath(QString::fromLatin1(which));
            QDir().mkpath(place);
            env.insert(QStringLiteral("HOME"), place);
            env.insert(QStringLiteral("XDG_DATA_HOME"), place + QStringLiteral("/data"));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), place + QStringLiteral("/config"));
            env.insert(QStringLiteral("XDG_CACHE_HOME"), place + QStringLiteral("/cache"));
            const Idle measured = measure(gSelf, QString::fromLatin1(which), env, seconds);
            (std::strcmp(which, "home") == 0   ? home
             : std::strcmp(which, "rest") == 0 ? rest
                                               : minimised) = measured;
        }
    }
    for (const Idle *each : {&hello, &spinners, &home, &rest, &minimised})
        if (each->corePercent < 0)
            state.SkipWithError("a measured process did not get ready");
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    state.counters["spinners_core_pct"] = spinners.corePercent;
    state.counters["home_core_pct"] = home.corePercent;
    state.counters["home_ratio"] = ratio(home.corePercent, spinners.corePercent);
    state.counters["hello_core_pct"] = hello.corePercent;
    state.counters["rest_core_pct"] = rest.corePercent;
    state.counters["minimised_core_pct"] = minimised.corePercent;
    state.counters["spinners_wakeups_per_s"] = spinners.wakeupsPerSecond;
    state.counters["home_wakeups_per_s"] = home.wakeupsPerSecond;
    state.counters["rest_wakeups_per_s"] = rest.wakeupsPerSecond;
    state.counters["hello_wakeups_per_s"] = hello.wakeupsPerSecond;
    state.counters["minimised_wakeups_per_s"] = minimised.wakeupsPerSecond;
    const QByteArray where = display.isEmpty()
                                 ? QByteArray("offscreen (no X server: the figures leave drawing out)")
                                 : ("on the X server " + display.toUtf8());
    std::printf(
        "idle over %d s, %s, share of one core:\n"
        "  spinning: client on its home screen with spinners in view %.2f %%; reference with two spinners "
        "at %d frames a second %.2f %%; ratio %.2fx\n"
        "  at rest: client on its home screen with nothing moving %.2f %%; Qt Widgets hello %.2f %% "
        "(difference %.2f points)\n"
        "  client minimised %.2f %%\n"
        "  interface-thread wake-ups per second: home %.1f, reference %.1f, at rest %.1f, hello %.1f, "
        "minimised %.1f (all threads: %.1f, %.1f, %.1f, %.1f, %.1f)\n",
        seconds, where.constData(), home.corePercent, AnimationClock::framesPerSecond, spinners.corePercent,
        ratio(home.corePercent, spinners.corePercent), rest.corePercent, hello.corePercent,
        rest.corePercent - hello.corePercent, minimised.corePercent, home.wakeupsPerSecond,
        spinners.wakeupsPerSecond, rest.wakeupsPerSecond, hello.wakeupsPerSecond, minimised.wakeupsPerSecond,
        home.processWakeupsPerSecond, spinners.processWakeupsPerSecond, rest.processWakeupsPerSecond,
        hello.processWakeupsPerSecond, minimised.processWakeupsPerSecond);
}
BENCHMARK(BM_IdleHomeBesideSpinners)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kChildFlag, std::strlen(kChildFlag)) != 0)
            continue;
        const std::string child = argv[i] + std::strlen(kChildFlag);
        if (child == "hello")
            return helloChild(argc, argv);
        if (child == "spinners")
            return spinnersChild(argc, argv);
        return clientChild(argc, argv,
                           child == "minimised" ? Pose::Minimised
                           : child == "rest"    ? Pose::AtRest
                                                : Pose::Spinning);
    }
    QCoreApplication app(argc, argv);
    gSelf = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
