// The visit list reloaded again and again: the real column (PcExistingListPart under the real
// ListBloc and ApiServices) fetching 10,000 visits from a local server (on a thread of its own)
// ten times, as choosing a filter does, in a process of its own, beside a plain Qt program in
// another doing the same fetches the plain way (QNetworkAccessManager, QJsonDocument, a
// QStandardItemModel in a QListView). Each tells its resident memory after every load and the
// time from the request to the list painted; the figures are the first and tenth memory, the
// median time of the later loads, and their ratios. KLVR_RELOAD_ROWS changes the number of visits.

#include "client_services.h"
#include "reply_server.h"
#include "services/common/hive_services.h"
#include "state/visits/between_list_and_record_bloc.h"
#include "state/visits/home_screen_pc_bloc.h"
#include "state/visits/list_bloc.h"
#include "state/visits/pc_start_visit_bloc.h"
#include "views/shell/navigator.h"
#include "views/visits/pc_existing_list_part.h"
#include "views/visits/visit_list_model.h"
#include "views/visits/visit_list_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

const char *const kChildFlag = "--reload-child=";
constexpr int kReloads = 10;

int rowsWanted() {
    return qEnvironmentVariableIsSet("KLVR_RELOAD_ROWS") ? qEnvironmentVariableIntValue("KLVR_RELOAD_ROWS")
                                                         : 10000;
}

// A list reply of `rows` visits over the month up to today, in every status.
QByteArray visitReply(int rows) {
    const QDate today = QDate::currentDate();
    const char *const kinds[] = {"record", "dictate", "upload"};
    const char *const names[] = {"Maria Lopez", "Liam O'Connor", "Grace Kim", "Noah Patel", "Emma Schultz"};
    const char *const reasons[] = {"Annual physical", "Persistent cough", "Headache",
                                   "Blood pressure check after the change of medication", ""};
    Json data = Json::array();
    for (int i = 0; i < rows; ++i) {
        const QDate day = today.addDays(-(i % 30));
        const QDateTime moment(day, QTime(8 + (i / 30) % 10, (i * 7) % 60));
        Json row = Json::object();
        row["bookingappointment_id"] = std::to_string(100000 + i);
        row["patient_id"] = std::to_string(5000 + i % 700);
        row["booktime_date"] = moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        row["is_read"] = i % 3 == 0 ? "1" : "0";
        row["ehr_posted_status"] = i % 5 ? "0" : "1";
        row["booktime_status"] = "1";
        row["appDate"] = day.toString(QStringLiteral("MM/dd/yyyy")).toStdString();
        row["start_time"] = moment.toString(QStringLiteral("hh:mm AP")).toStdString();
        row["patient_name"] = names[i % 5];
        row["mrn"] = "MRN-" + std::to_string(i);
        row["age"] = std::to_string(20 + i % 60);
        row["gender"] = i % 2 ? "Female" : "Male";
        row["appreason_name"] = reasons[i % 5];
        row["reason_forvisit"] = reasons[i % 5];
        row["audioType"] = kinds[i % 3];
        row["assembly_ai_content"] = std::string(600, 'x');
        row["audio_length"] = "00:12:05";
        row["audioId"] = std::to_string(700000 + i);
        row["status"] = i % 8 == 3 ? "1" : std::to_string(i % 8);
        row["audio_status"] = "1";
        data.push_back(row);
    }
    Json body = Json::object();
    body["status"] = "success";
    body["data"] = data;
    return QByteArray::fromStdString(body.dump());
}

double residentMb() {
    // KLVR_RELOAD_TRIM hands the free heap back first: what then remains is held, not spare.
    if (qEnvironmentVariableIsSet("KLVR_RELOAD_TRIM"))
        malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return double(std::stoll(line.substr(6))) / 1024.0;
    return -1;
}

void runUntil(const std::function<bool()> &done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The time of one load, from its start to the list painted.
void tell(int load, double mb, double ms) {
    std::printf("load %d %.1f %.1f\n", load, mb, ms);
    std::fflush(stdout);
}

// The visit list's column shown under its blocs, its poll stopped: the benchmark polls.
struct Column {
    // No queue: its boxes are not opened. Outlives the column.
    HiveServices hive;
    QWidget host;
    ListBloc *list = nullptr;
    PcExistingListPart *part = nullptr;

    Column() {
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        BlocProvider::provide(&host, new HomeScreenPcBloc);
        BlocProvider::provide(&host, new BetweenListAndRecordBloc);
        BlocProvider::provide(&host, new PCStartVisitBloc);
        ServiceLocator &locator = get_it_bindings::getIt();
        list =
            BlocProvider::provide(&host, new ListBloc(locator.get<ApiServices>(), locator.get<LocalDatas>()));
        part = new PcExistingListPart(1366 * 0.21, locator.get<ApiServices>(), locator.get<LocalDatas>(),
                                      hive, &host);
        part->pollTimer()->stop();
        layout->addWidget(part);
        host.resize(int(1366 * 0.21), 768 - 60);
        host.show();
    }
};

int klvrChild(int rows) {
    // Each reply other bytes than the one before, as a list does while visits move on: one
    // visit of every day changes its MRN.
    const QByteArray reply = visitReply(rows);
    auto served = std::make_shared<int>(0);
    ThreadedReplyServer server([reply, served](const QByteArray &head) {
        if (head.contains("get_dropdown_counts"))
            return QByteArray(R"({"status":"success"})");
        const int n = ++*served;
        const QByteArray mark = "MRN-" + QByteArray::number(n % 30);
        QByteArray out = reply;
        out.replace(mark + '"', mark + '-' + QByteArray::number(n) + '"');
        return out;
    });
    bindClientTo(server.origin(), QStringLiteral("token"));

    Column column;
    ListBloc *list = column.list;
    PcExistingListPart *part = column.part;
    QElapsedTimer clock;
    double loadedAt = 0;
    QObject::connect(list, &BlocBase::stateChanged, list, [&] {
        if (list->stateIs<ListBloc::Loaded>())
            loadedAt = double(clock.nsecsElapsed()) / 1e6;
    });
    for (int load = 1; load <= kReloads; ++load) {
        clock.start();
        // What choosing a filter sends: the counts, then the list, shown anew.
        list->add(ListBloc::FecthList{VisitFilter::All, std::nullopt});
        runUntil(
            [&] { return list->stateIs<ListBloc::Loaded>() && part->visitModel()->visitCount() == rows; });
        part->dayList()->viewport()->repaint();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (part->visitModel()->visitCount() != rows || part->bodyKind() != QLatin1String("list"))
            return 2;
        if (qEnvironmentVariableIsSet("KLVR_RELOAD_TRACE"))
            std::fprintf(stderr, "load %d: list read at %.1f ms, shown at %.1f ms\n", load, loadedAt, ms);
        tell(load, residentMb(), ms);
    }
    return 0;
}

// The CPU the benchmark's server thread had spent at its last request.
std::atomic<double> gServerCpuMs{0};

// Times each event the interface thread handles at the outermost level: the longest is the longest
// the interface stood still.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    double longestMs = 0;
    bool notify(QObject *receiver, QEvent *event) override {
        if (mDepth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --mDepth;
            return handled;
        }
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        --mDepth;
        longestMs = std::max(longestMs, double(clock.nsecsElapsed()) / 1e6);
        return handled;
    }

private:
    int mDepth = 0;
};

// The list at rest, polled as the column polls it every 5 s: loaded once, then polled with the same
// reply again and again, then with one row changed at each poll. Tells, for each kind of poll, the
// median CPU time of the interface thread and of the client's threads per poll (the server's,
// which answers on a thread of its own, left out), the median time from the poll to its list
// applied, and the longest event the interface thread handled over all the polls of that kind.
int restChild(int rows) {
    const QByteArray reply = visitReply(rows);
    auto changed = std::make_shared<std::atomic<bool>>(false);
    auto served = std::make_shared<std::atomic<int>>(0);
    ThreadedReplyServer server([reply, changed, served](const QByteArray &head) {
        // What the server's thread has spent so far, told at each request: the writing of the last
        // reply is done by then.
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        gServerCpuMs.store(double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0);
        if (head.contains("get_dropdown_counts"))
            return QByteArray(R"({"status":"success"})");
        if (!changed->load())
            return reply;
        // One visit's processing status moves on at each poll.
        const int n = ++*served;
        QByteArray out = reply;
        const QByteArray mark = "\"MRN-7\"";
        out.replace(mark, "\"MRN-7-" + QByteArray::number(n) + '"');
        return out;
    });
    bindClientTo(server.origin(), QStringLiteral("token"));
    Column column;
    ListBloc *list = column.list;
    PcExistingListPart *part = column.part;
    list->add(ListBloc::FecthList{VisitFilter::All, std::nullopt});
    runUntil([&] { return list->stateIs<ListBloc::Loaded>() && part->visitModel()->visitCount() == rows; });
    part->dayList()->viewport()->repaint();
    auto threadCpuMs = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    };
    auto processCpuMs = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    };
    auto *timing = static_cast<TimingApplication *>(QCoreApplication::instance());
    for (const bool change : {false, true}) {
        changed->store(change);
        std::vector<double> mainCpu, allCpu, wall;
        timing->longestMs = 0;
        for (int poll = 0; poll < 8; ++poll) {
            // Waited for in an event loop that sleeps until something comes: a loop that spins
            // would be counted as the interface thread's own work.
            QEventLoop waiting;
            const auto connection =
                QObject::connect(list, &BlocBase::stateChanged, &waiting, &QEventLoop::quit);
            const QList<GroupedContent> shown = std::get<ListBloc::Loaded>(list->state()).groups;
            const double main0 = threadCpuMs(), all0 = processCpuMs() - gServerCpuMs.load();
            QElapsedTimer clock;
            clock.start();
            list->add(ListBloc::CheckList{shown, VisitFilter::All, std::nullopt});
            QTimer::singleShot(120000, &waiting, &QEventLoop::quit);
            waiting.exec();
            // The column's share of the state, and its repaint when the list changed.
            QCoreApplication::sendPostedEvents();
            part->dayList()->viewport()->repaint();
            wall.push_back(double(clock.nsecsElapsed()) / 1e6);
            mainCpu.push_back(threadCpuMs() - main0);
            // The server answers on a thread of its own: its share is not the client's.
            allCpu.push_back(processCpuMs() - gServerCpuMs.load() - all0);
            QObject::disconnect(connection);
            if (part->visitModel()->visitCount() != rows)
                return 2;
        }
        std::sort(mainCpu.begin(), mainCpu.end());
        std::sort(allCpu.begin(), allCpu.end());
        std::sort(wall.begin(), wall.end());
        std::printf("rest %d %.2f %.2f %.2f %.2f\n", change ? 1 : 0, mainCpu[4], allCpu[4], wall[4],
                    timing->longestMs);
        std::fflush(stdout);
    }
    return 0;
}

int plainChild(int rows) {
    const QByteArray reply = visitReply(rows);
    ThreadedReplyServer server([reply](const QByteArray &) { return reply; });
    QNetworkAccessManager manager;
    QStandardItemModel model;
    QListView view;
    view.setModel(&model);
    view.resize(int(1366 * 0.21), 768 - 60);
    view.show();
    QElapsedTimer clock;
    for (int load = 1; load <= kReloads; ++load) {
        clock.start();
        QNetworkRequest request(QUrl(server.origin() + QStringLiteral("/list")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply *answer = manager.post(request, QByteArray("{}"));
        runUntil([answer] { return answer->isFinished(); });
        const QJsonArray data =
            QJsonDocument::fromJson(answer->readAll()).object().value(QStringLiteral("data")).toArray();
        answer->deleteLater();
        model.clear();
        for (const QJsonValue &row : data) {
            const QJsonObject visit = row.toObject();
            model.appendRow(new QStandardItem(visit.value(QStringLiteral("patient_name")).toString() +
                                              QLatin1Char('\n') +
                                              visit.value(QStringLiteral("appreason_name")).toString()));
        }
        view.viewport()->repaint();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (model.rowCount() != rows)
            return 2;
        tell(load, residentMb(), ms);
    }
    return 0;
}

QString gSelf;

struct Loads {
    std::vector<double> mb;
    std::vector<double> ms;
};

Loads runChild(const QString &which) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(gSelf, {QString::fromLatin1(kChildFlag) + which});
    process.waitForFinished(600000);
    Loads out;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("load "))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        out.mb.push_back(fields.value(2).toDouble());
        out.ms.push_back(fields.value(3).toDouble());
    }
    return out;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The loads after the first: the first also pays for the code and the fonts coming in.
double laterMedian(const std::vector<double> &values) {
    return median(
        std::vector<double>(values.begin() + std::min<std::size_t>(1, values.size()), values.end()));
}

void BM_TenReloadsBesidePlainQt(benchmark::State &state) {
    Loads klvr, plain;
    for (auto _ : state) {
        klvr = runChild(QStringLiteral("klvr"));
        plain = runChild(QStringLiteral("plain"));
    }
    if (klvr.mb.size() != kReloads || plain.mb.size() != kReloads) {
        state.SkipWithError("a child did not finish its loads");
        return;
    }
    state.counters["klvr_first_mb"] = klvr.mb.front();
    state.counters["klvr_tenth_mb"] = klvr.mb.back();
    state.counters["plain_first_mb"] = plain.mb.front();
    state.counters["plain_tenth_mb"] = plain.mb.back();
    const double klvrMs = laterMedian(klvr.ms), plainMs = laterMedian(plain.ms);
    state.counters["klvr_load_ms"] = klvrMs;
    state.counters["plain_load_ms"] = plainMs;
    state.counters["load_ratio"] = plainMs > 0 ? klvrMs / plainMs : 0;
    std::string all;
    for (const double mb : klvr.mb)
        all += std::to_string(int(mb)) + " ";
    std::printf("visit list of %d rows, resident memory after each of %d loads: %s MB; first %.0f MB, tenth "
                "%.0f MB (%.2fx); plain Qt first %.0f MB, tenth %.0f MB (%.2fx)\n",
                rowsWanted(), kReloads, all.c_str(), klvr.mb.front(), klvr.mb.back(),
                klvr.mb.back() / klvr.mb.front(), plain.mb.front(), plain.mb.back(),
                plain.mb.back() / plain.mb.front());
    std::printf(
        "  a load from the request to the list painted, median of loads 2 to %d: %.0f ms; QListView over "
        "QStandardItemModel fed by QJsonDocument, same server: %.0f ms; ratio %.2fx\n",
        kReloads, klvrMs, plainMs, plainMs > 0 ? klvrMs / plainMs : 0);
}
BENCHMARK(BM_TenReloadsBesidePlainQt)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The column at rest with 10,000 and 50,000 visits, polled with an unchanged reply and with one
// row changed (restChild tells how).
void BM_PollsAtRest(benchmark::State &state) {
    const int rows = int(state.range(0));
    QByteArray out;
    for (auto _ : state) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KLVR_RELOAD_ROWS"), QString::number(rows));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(gSelf, {QString::fromLatin1(kChildFlag) + QStringLiteral("rest")});
        process.waitForFinished(600000);
        out = process.readAllStandardOutput();
    }
    int kinds = 0;
    for (const QByteArray &line : out.split('\n')) {
        if (!line.startsWith("rest "))
            continue;
        const QList<QByteArray> f = line.split(' ');
        const bool change = f.value(1) == "1";
        const std::string kind = change ? "changed_" : "unchanged_";
        state.counters[kind + "main_cpu_ms"] = f.value(2).toDouble();
        state.counters[kind + "process_cpu_ms"] = f.value(3).toDouble();
        state.counters[kind + "poll_ms"] = f.value(4).toDouble();
        state.counters[kind + "longest_stall_ms"] = f.value(5).toDouble();
        std::printf("%d visits, poll with %s: interface thread %.2f ms CPU, client %.2f ms CPU (%.2f %% of "
                    "a 5 s period), poll to list applied %.1f ms, longest the interface thread stood "
                    "still %.1f ms\n",
                    rows, change ? "one row changed" : "an unchanged reply", f.value(2).toDouble(),
                    f.value(3).toDouble(), f.value(3).toDouble() / 50.0, f.value(4).toDouble(),
                    f.value(5).toDouble());
        ++kinds;
    }
    if (kinds != 2)
        state.SkipWithError("the child did not finish its polls");
}
BENCHMARK(BM_PollsAtRest)->Arg(10000)->Arg(50000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kChildFlag, std::strlen(kChildFlag)) != 0)
            continue;
        const std::string child = argv[i] + std::strlen(kChildFlag);
        if (child == "rest") {
            TimingApplication app(argc, argv);
            return restChild(rowsWanted());
        }
        QApplication app(argc, argv);
        return child == "klvr" ? klvrChild(rowsWanted()) : plainChild(rowsWanted());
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
