#include "services/common/hive_services.h"
#include "services/common/secrets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <numeric>
#include <unistd.h>
#include <vector>

namespace {
UploadAudioModel entry(int i) {
    UploadAudioModel m;
    m.patientName = QStringLiteral("Patient %1").arg(i);
    m.patientType = QStringLiteral("New Patient");
    m.age = QStringLiteral("42");
    m.audioId = QString();
    m.selDate = QStringLiteral("2026-12-15");
    m.txtFileName = QStringLiteral("2026_12_15_10_00_00_%1.wav").arg(i);
    m.recordedPath = QStringLiteral("/nonexistent/rec-%1.wav").arg(i);
    m.is_upload = true;
    m.audioCompleted = true;
    return m;
}

struct Fixture {
    QTemporaryDir dir;
    HiveServices hive;
    explicit Fixture(int entries) {
        secrets::setKeyFolder(dir.filePath(QStringLiteral("keys")));
        HiveServices::init(dir.filePath(QStringLiteral("store")));
        QCoro::waitFor(hive.openBoxes());
        for (int i = 0; i < entries; ++i)
            QCoro::waitFor(hive.storePendingUploadAudios(entry(i)));
    }
};
} // namespace

static void BM_ReadQueue(benchmark::State &state) {
    Fixture f(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.hive.getPendingUploadAudios());
}
BENCHMARK(BM_ReadQueue)->Arg(1000)->Unit(benchmark::kMillisecond);

static double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// This thread's CPU time in ms: what a change costs beside the wait for the disk.
static double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Wall and CPU time of one step, in ms.
struct Timed {
    std::vector<double> wall, cpu;
    template <typename F> void run(F &&step) {
        QElapsedTimer clock;
        const double cpuStart = threadCpuMs();
        clock.start();
        step();
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    double wallMs() const { return medianOf(wall); }
    double cpuMs() const { return medianOf(cpu); }
};

// The least such a write can cost: the entry's bytes appended to a file of the same folder and
// synced.
struct Reference {
    QFile file;
    Timed timed;
    explicit Reference(const QString &path) : file(path) {
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    void write(const UploadAudioModel &entry) {
        const QByteArray text = QByteArray::fromStdString(entry.toJson().dump());
        timed.run([&] {
            file.write(text);
            file.flush();
            ::fdatasync(file.handle());
        });
    }
};

// One append and one removal of the first entry, each on the disk (fdatasync) before it returns,
// beside the least such a write can cost: the entry's own bytes appended to a file of the same
// folder and synced. Medians of the rounds, wall (the sync is a wait, not work) and CPU time of
// this thread, their ratios, and the syncs and bytes each change made the box write, at two queue
// lengths so that a cost that grows with the queue shows.
static void BM_AppendAndRemove(benchmark::State &state) {
    Fixture f(int(state.range(0)));
    const QString box = HiveServices::pendingUploadAudioBox;
    Reference reference(f.dir.filePath(QStringLiteral("store/reference.bin")));
    int i = int(state.range(0));
    Timed appends, removals;
    double appendSyncs = 0, removeSyncs = 0, appendBytes = 0, removeBytes = 0;
    for (auto _ : state) {
        const UploadAudioModel next = entry(++i);
        int syncs = f.hive.syncCount(box);
        qint64 bytes = f.hive.bytesWritten(box);
        appends.run([&] { QCoro::waitFor(f.hive.storePendingUploadAudios(next)); });
        appendSyncs += f.hive.syncCount(box) - syncs;
        appendBytes += double(f.hive.bytesWritten(box) - bytes);

        syncs = f.hive.syncCount(box);
        bytes = f.hive.bytesWritten(box);
        removals.run([&] { QCoro::waitFor(f.hive.removePendingUploadAudio()); });
        removeSyncs += f.hive.syncCount(box) - syncs;
        removeBytes += double(f.hive.bytesWritten(box) - bytes);

        reference.write(next);
    }
    const double n = double(state.iterations());
    const Timed &ref = reference.timed;
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    state.counters["append_ms"] = appends.wallMs();
    state.counters["remove_ms"] = removals.wallMs();
    state.counters["write_and_sync_ms"] = ref.wallMs();
    state.counters["append_cpu_ms"] = appends.cpuMs();
    state.counters["remove_cpu_ms"] = removals.cpuMs();
    state.counters["write_and_sync_cpu_ms"] = ref.cpuMs();
    state.counters["syncs_per_append"] = appendSyncs / n;
    state.counters["syncs_per_removal"] = removeSyncs / n;
    state.counters["bytes_per_append"] = appendBytes / n;
    state.counters["bytes_per_removal"] = removeBytes / n;
    std::printf("queue of %lld entries, medians of %zu (wall / CPU): append %.3f / %.3f ms (%.2f syncs, %.0f "
                "bytes), removal of the first %.3f / %.3f ms (%.2f syncs, %.0f bytes); the entry written "
                "and synced %.3f / %.3f ms; ratios wall %.2fx and %.2fx, CPU %.2fx and %.2fx\n",
                static_cast<long long>(state.range(0)), appends.wall.size(), appends.wallMs(),
                appends.cpuMs(), appendSyncs / n, appendBytes / n, removals.wallMs(), removals.cpuMs(),
                removeSyncs / n, removeBytes / n, ref.wallMs(), ref.cpuMs(),
                ratio(appends.wallMs(), ref.wallMs()), ratio(removals.wallMs(), ref.wallMs()),
                ratio(appends.cpuMs(), ref.cpuMs()), ratio(removals.cpuMs(), ref.cpuMs()));
}
BENCHMARK(BM_AppendAndRemove)->Arg(100)->Arg(2000)->Iterations(200)->Unit(benchmark::kMillisecond);

// The store's part of a drain, per entry, as the drain does it: the visit the service created is
// written into the entry, the entry leaves the queue as taken once the service took its upload, and
// the taken entry goes once the visit list shows it. The whole drain of a queue of that length,
// each step beside one write and sync of the entry's bytes: a drain is linear when the per-entry
// figures stay the same from 100 to 2,000 entries.
static void BM_Drain(benchmark::State &state) {
    const int length = int(state.range(0));
    Timed updates, takes, confirmations;
    std::unique_ptr<Reference> reference;
    for (auto _ : state) {
        state.PauseTiming();
        Fixture f(length);
        reference = std::make_unique<Reference>(f.dir.filePath(QStringLiteral("store/reference.bin")));
        const QList<UploadAudioModel> queue = f.hive.getPendingUploadAudios();
        state.ResumeTiming();
        for (const UploadAudioModel &was : queue) {
            UploadAudioModel now = was;
            now.appointment_id = QStringLiteral("AP-%1").arg(was.patientName);
            now.patient_id = QStringLiteral("PT-1");
            now.audioId = QStringLiteral("AU-1");
            updates.run([&] { QCoro::waitFor(f.hive.updatePendingUploadAudio(was, now)); });
            takes.run([&] { QCoro::waitFor(f.hive.markUploadTaken(now)); });
            reference.get()->write(now);
        }
        for (const UploadAudioModel &taken : f.hive.getTakenUploads())
            confirmations.run([&] { QCoro::waitFor(f.hive.removeTakenUpload(taken)); });
        if (!f.hive.getPendingUploadAudios().isEmpty() || !f.hive.getTakenUploads().isEmpty())
            state.SkipWithError("the drain left entries behind");
    }
    const Timed &ref = reference->timed;
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    double drainCpu = 0;
    for (const Timed *steps : {&updates, &takes, &confirmations})
        drainCpu = std::accumulate(steps->cpu.begin(), steps->cpu.end(), drainCpu);
    const double iterations = double(state.iterations());
    state.counters["update_cpu_ms"] = updates.cpuMs();
    state.counters["take_cpu_ms"] = takes.cpuMs();
    state.counters["confirm_cpu_ms"] = confirmations.cpuMs();
    state.counters["write_and_sync_cpu_ms"] = ref.cpuMs();
    state.counters["cpu_per_entry_ms"] = drainCpu / iterations / length;
    std::printf(
        "drain of %d entries (wall / CPU medians): ids written %.3f / %.3f ms, taken out %.3f / %.3f ms, "
        "confirmed %.3f / %.3f ms; the entry written and synced %.3f / %.3f ms; CPU ratios %.2fx, "
        "%.2fx, %.2fx; the whole drain %.1f ms CPU, %.3f ms per entry\n",
        length, updates.wallMs(), updates.cpuMs(), takes.wallMs(), takes.cpuMs(), confirmations.wallMs(),
        confirmations.cpuMs(), ref.wallMs(), ref.cpuMs(), ratio(updates.cpuMs(), ref.cpuMs()),
        ratio(takes.cpuMs(), ref.cpuMs()), ratio(confirmations.cpuMs(), ref.cpuMs()), drainCpu / iterations,
        drainCpu / iterations / length);
}
BENCHMARK(BM_Drain)->Arg(100)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
