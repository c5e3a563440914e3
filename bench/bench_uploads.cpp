// Upload memory and throughput through the online and queue jobs, against a loopback sink that runs
// in a process of its own, beside the same file sent to the same sink from inside this process with
// sendfile(2), and `curl -F` (which pays its own start as well), in the same run; and the recording
// path's CPU cost per minute of audio.
#include "client_services.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/secrets.h"
#include "services/common/service_locator.h"
#include "services/visits/independent_threads.h"
#include "services/visits/recorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// 314,572,800 bytes, a whole number of the 1 MiB chunks that writeBigFile writes, so the file is
// exactly this long.
constexpr qint64 kUploadBytes = 300LL * 1024 * 1024;

// Reads each request to its end, discarding the body, and answers it. Keeps connections alive.
class SinkServer : public QTcpServer {
public:
    // No port is given, so the system picks a free one. Listening begins here, before the event
    // loop runs, and early connections wait in the queue until it does.
    SinkServer() {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    // Where one connection stands in its current request. `head` gathers bytes up to the blank
    // line, `left` counts the body bytes still to come, and `creates` picks the answer.
    struct Exchange {
        QByteArray head;
        bool inBody = false;
        qint64 left = 0;
        bool creates = false;
    };

    // sendfileUpload finds the end of an answer by the closing characters of these two bodies, so
    // a change here needs one there.
    static void answer(QTcpSocket *socket, bool creates) {
        const QByteArray body =
            creates ? QByteArray(R"({"AppointmentId":"x","PatientId":"x","AudioId":"x","message":"ok",)"
                                 R"("status":"success","data":{"resStatus":"1","resMessgae":"ok",)"
                                 R"("appointment_id":"AP1","patient_id":"PT1","audioId":"AU1",)"
                                 R"("generalProviderId":7}})")
                    : QByteArray(R"({"status":"success"})");
        // The stated length lets the client find the end of the answer while the connection stays
        // open for its next request.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    void serve(QTcpSocket *socket) {
        // Held by the readyRead slot alone once this method returns, so it lives as long as the
        // connection and goes with the socket.
        auto exchange = std::make_shared<Exchange>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [socket, exchange] {
            // readyRead tells of new arrivals, not of bytes left in the buffer, so the slot goes
            // on until the buffer is empty.
            while (socket->bytesAvailable() > 0) {
                if (exchange->inBody) {
                    // Drops at most what is left of this body, so the bytes of a later request are
                    // not swallowed.
                    const qint64 skipped = socket->skip(exchange->left);
                    if (skipped <= 0)
                        return;
                    exchange->left -= skipped;
                } else {
                    // A head may come in pieces. The pieces are joined before the search, so a
                    // blank line split between two reads is still found.
                    exchange->head += socket->read(4096);
                    const qsizetype end = exchange->head.indexOf("\r\n\r\n");
                    if (end < 0)
                        continue;
                    const QByteArray head = exchange->head.left(end);
                    // Whatever followed the blank line in the same read is already body. With a
                    // stated length of 10 and 3 such bytes, 7 are left to skip.
                    QByteArray rest = exchange->head.mid(end + 4);
                    exchange->head.clear();
                    exchange->creates = head.contains("addUnknownAppAudioContent");
                    // A request that states no length counts as having no body and is answered at
                    // once.
                    exchange->left = 0;
                    // Header names may come in any case, hence the lowering. The name with its
                    // colon is 15 characters long, and trimmed() drops the space and the '\r' that
                    // splitting at '\n' leaves.
                    for (const QByteArray &line : head.split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            exchange->left = line.mid(15).trimmed().toLongLong();
                    exchange->left -= rest.size();
                    exchange->inBody = true;
                    // A pipelined next request would not fit here; the client does not send one.
                }
                // Stands outside both branches, so a request whose body came whole with its head
                // is answered in the same pass, even when no more bytes are waiting.
                if (exchange->inBody && exchange->left <= 0) {
                    exchange->inBody = false;
                    answer(socket, exchange->creates);
                }
            }
        });
    }
};

// Peak resident set size of the process, in kB.
long peakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The number follows the label after some blanks; stol skips those and stops at the unit.
    // Without such a line the result is -1.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Lets the peak start again from the current resident size.
void resetPeak() {
    // The peak belongs to the whole process, so without this an earlier benchmark's peak would
    // hide the growth of a later one. The temporary stream is flushed and closed at the end of the
    // statement.
    std::ofstream("/proc/self/clear_refs") << "5";
}

QString writeBigFile(const QTemporaryDir &dir) {
    const QString path = dir.filePath(QStringLiteral("big.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the upload file");
    // One chunk is filled once and written 300 times, so memory use here stays near 1 MiB.
    QByteArray chunk(1 << 20, '\0');
    // The low byte of i * 131 repeats after 256 bytes: 0, 131, 6, 137 and so on.
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = char((i * 131) & 0xff);
    for (qint64 written = 0; written < kUploadBytes; written += chunk.size())
        file.write(chunk);
    return path;
}

// A complete record with all three ids set, as the online upload uses it. The queue benchmark
// clears the ids before storing it.
UploadAudioModel uploadRecord(const QString &path) {
    UploadAudioModel m;
    m.patientName = QStringLiteral("Bench Patient");
    m.appointment_id = QStringLiteral("A-1");
    m.patient_id = QStringLiteral("P-1");
    m.audioId = QStringLiteral("AU-1");
    m.selDate = QStringLiteral("2026-12-15");
    m.txtAppTime = QStringLiteral("10:00");
    m.txtFileName = QStringLiteral("2026_12_15_10_00_00.mp3");
    m.txtAudioType = QStringLiteral("Record");
    m.recordedPath = path;
    m.patientType = QStringLiteral("New Patient");
    m.age = QStringLiteral("40");
    // A picked file: nothing deletes it after its upload, so every run sends the same file.
    m.is_upload = true;
    m.audioCompleted = true;
    return m;
}

// Built on main's stack and reached through gEnv. The folder is deleted with it, while `hive` is a
// plain pointer to the object registered with the locator.
struct Environment {
    QTemporaryDir dir;
    QString origin;
    HiveServices *hive = nullptr;
    QString bigFile;
};

// CPU time (user and system) of this process, or of its waited-for children, in ms.
double cpuMs(int who) {
    // RUSAGE_SELF covers all threads of the process. RUSAGE_CHILDREN counts a child once it has
    // ended and been waited for, so the sink, which runs until the end of main, does not enter
    // curl's figures.
    rusage usage{};
    getrusage(who, &usage);
    // Seconds times 1,000 plus microseconds over 1,000: 1 s and 250,000 µs give 1,250 ms.
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1000.0 +
           (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1000.0;
}

// Sorts its own copy. Five values give the third smallest, an even number gives the upper of the
// two middle ones, and an empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the sink in a child process, so that the client's CPU time is the client's alone; gives
// the child's id and its port.
std::pair<pid_t, quint16> startSink(int argc, char **argv) {
    // The pipe carries the port from the child to the parent. The parent's read blocks until it
    // comes, so the sink is already listening when this returns.
    int fds[2];
    if (pipe(fds) != 0)
        qFatal("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        QCoreApplication app(argc, argv);
        SinkServer server;
        // The constructor has listened by now; had that failed, the port would be 0, which main
        // turns down.
        const quint16 port = server.serverPort();
        if (write(fds[1], &port, sizeof port) != sizeof port)
            _exit(1);
        close(fds[1]);
        // Runs until main sends SIGTERM. _exit is used in the child so that the exit handlers and
        // static objects copied from the parent are not run a second time.
        app.exec();
        _exit(0);
    }
    // The parent has to give up its own copy of the write end. Otherwise, if the child died before
    // writing, the read below would wait for good instead of seeing the end of the pipe.
    close(fds[1]);
    quint16 port = 0;
    if (read(fds[0], &port, sizeof port) != sizeof port)
        qFatal("the sink did not start");
    close(fds[0]);
    return {child, port};
}

// Set in main before the benchmarks run, and valid until main returns.
Environment *gEnv = nullptr;

// The least an upload of the file can cost: one blocking connection from this thread, a multipart
// POST of the same form whose file part the kernel copies from the file (sendfile), and a read of
// the answer. Gives whether the sink answered.
bool sendfileUpload(quint16 port, const QString &path) {
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (file < 0 || ::fstat(file, &st) != 0)
        return false;
    // From here on a failure just turns `ok` false. The later steps test it and do nothing, so
    // control still reaches the two closes at the end.
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = sock >= 0 && ::connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    // In the body each separator is this text with two more dashes in front, and the last one also
    // has two behind.
    const QByteArray boundary = "----bench-boundary";
    const QByteArray before =
        "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"patientName\"\r\n\r\nBench Patient\r\n--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"audioFile\"; filename=\"big.wav\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n";
    const QByteArray after = "\r\n--" + boundary + "--\r\n";
    // The sink answers after exactly this many body bytes, so the length must cover the form text
    // before the file, the file and the closing separator.
    const qint64 length = before.size() + qint64(st.st_size) + after.size();
    // The form text that precedes the file goes out in the same buffer as the headers.
    const QByteArray head = "POST /api/?actionVal=addPelmarAppAudioContent HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Authorization: Bearerbench\r\nContent-Type: multipart/form-data; boundary=" +
                            boundary + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n" +
                            before;
    // send may take fewer bytes than offered, so `at` moves on by what was taken. MSG_NOSIGNAL
    // turns a connection closed by the other end into an error result instead of a SIGPIPE that
    // would end the process.
    auto sendAll = [&](const QByteArray &bytes) {
        for (qsizetype at = 0; ok && at < bytes.size();) {
            const ssize_t n = ::send(sock, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            ok = n > 0;
            at += n > 0 ? n : 0;
        }
    };
    sendAll(head);
    // The kernel moves `offset` forward by what it copied, so a partial transfer goes on from
    // there. A result of 0 or less ends the loop as a failure.
    for (off_t offset = 0; ok && offset < st.st_size;)
        ok = ::sendfile(sock, file, &offset, size_t(st.st_size - offset)) > 0;
    sendAll(after);
    QByteArray answer;
    char buffer[4096];
    // The sink keeps the connection open, so there is no end of stream to wait for. The answer is
    // complete when the closing text of either sink body has come, perhaps over several reads.
    while (ok && !answer.contains("}}") && !answer.contains("\"success\"}")) {
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
        ok = n > 0;
        if (ok)
            answer.append(buffer, n);
    }
    if (sock >= 0)
        ::close(sock);
    ::close(file);
    return ok && answer.startsWith("HTTP/1.1 200");
}

// `before` has to be read after resetPeak. The growth is given in units of 1,024 kB: 10,240 kB
// more than before shows as 10.
void report(benchmark::State &state, long before, qint64 bytes) {
    state.counters["peak_rss_growth_MB"] = double(peakRssKb() - before) / 1024.0;
    state.SetBytesProcessed(bytes);
}

} // namespace

static void BM_OnlineUpload300MB(benchmark::State &state) {
    LocalDatas &datas = get_it_bindings::getIt().get<LocalDatas>();
    qint64 bytes = 0;
    resetPeak();
    const long before = peakRssKb();
    for (auto _ : state) {
        // The call below takes no record; the one to send is put into the shared LocalDatas first,
        // anew in each round.
        datas.currentUpload = uploadRecord(gEnv->bigFile);
        // waitFor turns the event loop until the task is done. The round passes with exactly one
        // flag that is true, so an empty list counts as a failure too.
        const QList<bool> flags =
            independent_threads::takenEach(QCoro::waitFor(independent_threads::callOnlineUploadIsolate()));
        if (flags != QList<bool>{true})
            state.SkipWithError("the upload failed");
        bytes += kUploadBytes;
    }
    report(state, before, bytes);
}
// Wall time is used because the rate should include waiting for the socket and work on other
// threads, which the CPU time of this thread would miss.
BENCHMARK(BM_OnlineUpload300MB)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_QueueUpload300MB(benchmark::State &state) {
    qint64 bytes = 0;
    resetPeak();
    const long before = peakRssKb();
    for (auto _ : state) {
        // Building and storing the queue entry is preparation and stays out of the measured time.
        state.PauseTiming();
        UploadAudioModel entry = uploadRecord(gEnv->bigFile);
        // Unlike the online record, the entry is queued without ids. The sink hands out ids of its
        // own in its answer to a request that names the create action.
        entry.appointment_id.reset();
        entry.patient_id.reset();
        entry.audioId = QString();
        // The entry has to be stored before the queue job starts. The check below expects a single
        // flag, one for this entry.
        QCoro::waitFor(gEnv->hive->storePendingUploadAudios(entry));
        state.ResumeTiming();
        const QList<bool> flags =
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios()));
        if (flags != QList<bool>{true})
            state.SkipWithError("the upload failed");
        bytes += kUploadBytes;
    }
    report(state, before, bytes);
}
BENCHMARK(BM_QueueUpload300MB)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// The online upload beside the same 300 MiB file sent to the same sink from this process with
// sendfile(2), and beside `curl -F`, one after the other in each round; the medians of the rounds
// and their ratios (client / reference) for wall and CPU time.
static void BM_OnlineUploadBesideCurl(benchmark::State &state) {
    LocalDatas &datas = get_it_bindings::getIt().get<LocalDatas>();
    std::vector<double> clientWall, clientCpu, sendWall, sendCpu, curlWall, curlCpu;
    const QString url = gEnv->origin + QStringLiteral("/api/?actionVal=addPelmarAppAudioContent");
    const auto port = quint16(QUrl(gEnv->origin).port());
    for (auto _ : state) {
        QElapsedTimer clock;
        // CPU and wall readings are taken around each upload on its own, so the three ways do not
        // mix within a round.
        double cpu = cpuMs(RUSAGE_SELF);
        clock.start();
        datas.currentUpload = uploadRecord(gEnv->bigFile);
        if (independent_threads::takenEach(QCoro::waitFor(independent_threads::callOnlineUploadIsolate())) !=
            QList<bool>{true})
            state.SkipWithError("the upload failed");
        clientWall.push_back(double(clock.nsecsElapsed()) / 1e6);
        clientCpu.push_back(cpuMs(RUSAGE_SELF) - cpu);

        cpu = cpuMs(RUSAGE_SELF);
        clock.restart();
        if (!sendfileUpload(port, gEnv->bigFile))
            state.SkipWithError("the sendfile upload failed");
        sendWall.push_back(double(clock.nsecsElapsed()) / 1e6);
        sendCpu.push_back(cpuMs(RUSAGE_SELF) - cpu);

        QProcess curl;
        // curl's CPU time is added to the children's total when it has been waited for, so the
        // second reading has to come after waitForFinished.
        cpu = cpuMs(RUSAGE_CHILDREN);
        clock.restart();
        // The empty Expect header keeps curl from asking for a "100 Continue" before the body. The
        // sink sends none, and curl would lose time waiting for it.
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                    QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("-H"),
                    QStringLiteral("Authorization: Bearerbench"), QStringLiteral("-F"),
                    QStringLiteral("patientName=Bench Patient"), QStringLiteral("-F"),
                    QStringLiteral("audioFile=@") + gEnv->bigFile, url});
        // Waits up to two minutes. A curl that could not be started also gives false here.
        if (!curl.waitForFinished(120000) || curl.exitCode() != 0)
            state.SkipWithError("curl failed (is it installed?)");
        curlWall.push_back(double(clock.nsecsElapsed()) / 1e6);
        curlCpu.push_back(cpuMs(RUSAGE_CHILDREN) - cpu);
    }
    const double wall = median(clientWall), cpu = median(clientCpu);
    const double sWall = median(sendWall), sCpu = median(sendCpu);
    const double refWall = median(curlWall), refCpu = median(curlCpu);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    state.counters["client_wall_ms"] = wall;
    state.counters["sendfile_wall_ms"] = sWall;
    state.counters["curl_wall_ms"] = refWall;
    // This counter and cpu_ratio compare with sendfile: 600 ms beside 200 ms gives 3. The ratios
    // to curl appear in the printed text alone.
    state.counters["wall_ratio"] = ratio(wall, sWall);
    state.counters["client_cpu_ms"] = cpu;
    state.counters["sendfile_cpu_ms"] = sCpu;
    state.counters["curl_cpu_ms"] = refCpu;
    state.counters["cpu_ratio"] = ratio(cpu, sCpu);
    std::printf(
        "upload of 300 MiB, medians of %zu: client %.0f ms wall, %.0f ms CPU; sendfile in this process "
        "%.0f ms wall, %.0f ms CPU; ratio %.2fx wall, %.2fx CPU\n",
        clientWall.size(), wall, cpu, sWall, sCpu, ratio(wall, sWall), ratio(cpu, sCpu));
    std::printf("  beside curl -F (its process start included): %.0f ms wall, %.0f ms CPU; ratio %.2fx wall, "
                "%.2fx CPU\n",
                refWall, refCpu, ratio(wall, refWall), ratio(cpu, refCpu));
}
BENCHMARK(BM_OnlineUploadBesideCurl)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// One minute of audio per iteration, pushed as fast as the writer and the peak tracking take it.
static void BM_RecordOneMinute(benchmark::State &state) {
    recorder::FakeAudioInput *input = nullptr;
    // The controller owns each input that the factory makes. `input` just borrows the latest one,
    // so that the loop below can push sound into it.
    recorder::RecorderController controller([&input]() -> std::unique_ptr<recorder::AudioInput> {
        auto made = std::make_unique<recorder::FakeAudioInput>();
        input = made.get();
        return made;
    });
    // 100 ms of a 440 Hz tone, 16-bit mono at 44,100 Hz.
    constexpr int frames = 4410;
    // 4,410 frames of two bytes make 8,820 bytes. They hold 44 whole waves of the tone, so pushing
    // the buffer again and again joins up without a jump.
    QByteArray buffer(frames * 2, '\0');
    for (int i = 0; i < frames; ++i) {
        // The loudest value is near 12,000, well inside the 16-bit range. Frame 25 is close to the
        // first crest and gives 11,999.
        const auto value = qint16(12000 * std::sin(2 * std::numbers::pi * 440.0 * i / 44100.0));
        // Low byte first: 11,999 is 0x2EDF and is stored as DF 2E.
        buffer[2 * i] = char(value & 0xff);
        buffer[2 * i + 1] = char((value >> 8) & 0xff);
    }
    const QString path = gEnv->dir.filePath(QStringLiteral("minute.wav"));
    for (auto _ : state) {
        if (!controller.record(path)) {
            state.SkipWithError("the recorder did not start");
            break;
        }
        // 600 pushes of 100 ms make the minute.
        for (int i = 0; i < 600; ++i)
            input->push(buffer);
        // Stopping is part of the measured round, so the cost of ending the recording is counted.
        benchmark::DoNotOptimize(controller.stop());
    }
    QFile::remove(path);
    // 5,292,000 bytes per round.
    state.SetBytesProcessed(state.iterations() * 600LL * buffer.size());
}
BENCHMARK(BM_RecordOneMinute)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // Before any thread exists.
    const auto [sink, port] = startSink(argc, argv);
    // Comes after the fork, so parent and child each build an application object of their own.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KLVR-bench"));
    Environment env;
    // Without a temporary folder or a listening sink there is nothing to measure.
    if (!env.dir.isValid() || port == 0)
        return 1;
    env.origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
    gEnv = &env;
    // Read once, on first use: set before any request is formed.
    qputenv("KLVR_API_ORIGIN", env.origin.toUtf8());
    // Keys and store go into the temporary folder, so a run does not mix with the data of an
    // installed client.
    secrets::setKeyFolder(env.dir.filePath(QStringLiteral("keys")));
    HiveServices::init(env.dir.filePath(QStringLiteral("store")));
    ServiceLocator &locator = get_it_bindings::getIt();
    // The services are made with new and handed to the locator, from which the benchmarks fetch
    // LocalDatas.
    auto *datas = new LocalDatas;
    datas->jwt = QStringLiteral("bench-token");
    locator.registerSingleton(datas);
    locator.registerSingleton(new DioServices);
    auto *api = registeredApiServices();
    locator.registerSingleton(api);
    env.hive = new HiveServices;
    locator.registerSingleton(env.hive);
    // The queue benchmark stores entries, so the boxes are opened before it runs.
    QCoro::waitFor(env.hive->openBoxes());
    // The uploads act on these; with the ports' defaults they tell nothing.
    auto *uploads =
        new independent_threads::UploadSession(independent_threads::UploadServices{*datas, *env.hive, *api});
    locator.registerSingleton(uploads);
    independent_threads::attach(*uploads);
    // Written once, before the library starts, so creating the file is not in any measured time.
    env.bigFile = writeBigFile(env.dir);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    QFile::remove(env.bigFile);
    // The sink's event loop does not end by itself, so it is ended by signal and then waited for,
    // which leaves no zombie process.
    kill(sink, SIGTERM);
    waitpid(sink, nullptr, 0);
    return 0;
}
