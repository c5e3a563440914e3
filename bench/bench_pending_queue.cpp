#include "Services/hive_services.h"
#include "platform/secrets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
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

// One append, on the disk (fdatasync) before it returns, as the queue's writes are, beside the
// least such a write can cost: the entry's own bytes appended to a file of the same folder and
// synced. Medians of the rounds (wall time: the sync is a wait, not work) and their ratio.
static void BM_AppendToQueue(benchmark::State &state) {
    Fixture f(int(state.range(0)));
    QFile scratch(f.dir.filePath(QStringLiteral("store/reference.bin")));
    scratch.open(QIODevice::WriteOnly | QIODevice::Truncate);
    int i = 0;
    const int syncsBefore = f.hive.syncCount(HiveServices::pendingUploadAudioBox);
    QElapsedTimer clock;
    std::vector<double> appendMs, referenceMs;
    for (auto _ : state) {
        const UploadAudioModel next = entry(++i);
        clock.start();
        QCoro::waitFor(f.hive.storePendingUploadAudios(next));
        appendMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        QCoro::waitFor(f.hive.removePendingUploadAudio());
        const QByteArray bytes = QByteArray::fromStdString(next.toJson().dump());
        clock.start();
        scratch.write(bytes);
        scratch.flush();
        ::fdatasync(scratch.handle());
        referenceMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.ResumeTiming();
    }
    const double syncs = f.hive.syncCount(HiveServices::pendingUploadAudioBox) - syncsBefore;
    const double append = medianOf(appendMs), reference = medianOf(referenceMs);
    // Each round syncs its append and its removal.
    state.counters["syncs_per_append"] = syncs / double(2 * state.iterations());
    state.counters["append_ms"] = append;
    state.counters["write_and_sync_ms"] = reference;
    state.counters["ratio"] = reference > 0 ? append / reference : 0;
    std::printf("queue append at %lld entries, synced: %.3f ms (median of %zu); the entry's bytes written "
                "and synced %.3f ms; ratio %.2fx; %.1f syncs per round\n",
                static_cast<long long>(state.range(0)), append, appendMs.size(), reference,
                reference > 0 ? append / reference : 0, syncs / double(2 * state.iterations()));
}
BENCHMARK(BM_AppendToQueue)->Arg(1000)->Iterations(200)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
