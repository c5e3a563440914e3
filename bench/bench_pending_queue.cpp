#include "Services/hive_services.h"
#include "platform/secrets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <cstdio>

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

// One append, on the disk (fdatasync) before it returns, as the queue's writes are.
static void BM_AppendToQueue(benchmark::State &state) {
    Fixture f(int(state.range(0)));
    int i = 0;
    const int syncsBefore = f.hive.syncCount(HiveServices::pendingUploadAudioBox);
    QElapsedTimer clock;
    qint64 appendNs = 0;
    for (auto _ : state) {
        clock.start();
        QCoro::waitFor(f.hive.storePendingUploadAudios(entry(++i)));
        appendNs += clock.nsecsElapsed();
        state.PauseTiming();
        QCoro::waitFor(f.hive.removePendingUploadAudio());
        state.ResumeTiming();
    }
    const double syncs = f.hive.syncCount(HiveServices::pendingUploadAudioBox) - syncsBefore;
    // Each round syncs its append and its removal.
    state.counters["syncs_per_append"] = syncs / double(2 * state.iterations());
    std::printf("queue append at %lld entries, synced: %.2f ms each (mean of %lld); %.1f syncs per append\n",
                static_cast<long long>(state.range(0)), double(appendNs) / 1e6 / double(state.iterations()),
                static_cast<long long>(state.iterations()), syncs / double(2 * state.iterations()));
}
BENCHMARK(BM_AppendToQueue)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
