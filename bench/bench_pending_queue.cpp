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

// One append and one removal of the first entry (what the drain does), each on the disk
// (fdatasync) before it returns, beside the least such a write can cost: the entry's own bytes
// appended to a file of the same folder and synced. Medians of the rounds (wall time: the sync
// is a wait, not work), their ratios, and the syncs and bytes each change made the box write,
// at two queue lengths so that a cost that grows with the queue shows.
static void BM_AppendAndRemove(benchmark::State &state) {
    Fixture f(int(state.range(0)));
    const QString box = HiveServices::pendingUploadAudioBox;
    QFile scratch(f.dir.filePath(QStringLiteral("store/reference.bin")));
    scratch.open(QIODevice::WriteOnly | QIODevice::Truncate);
    int i = int(state.range(0));
    QElapsedTimer clock;
    std::vector<double> appendMs, removeMs, referenceMs;
    double appendSyncs = 0, removeSyncs = 0, appendBytes = 0, removeBytes = 0, entryBytes = 0;
    for (auto _ : state) {
        const UploadAudioModel next = entry(++i);
        int syncs = f.hive.syncCount(box);
        qint64 bytes = f.hive.bytesWritten(box);
        clock.start();
        QCoro::waitFor(f.hive.storePendingUploadAudios(next));
        appendMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        appendSyncs += f.hive.syncCount(box) - syncs;
        appendBytes += double(f.hive.bytesWritten(box) - bytes);

        syncs = f.hive.syncCount(box);
        bytes = f.hive.bytesWritten(box);
        clock.start();
        QCoro::waitFor(f.hive.removePendingUploadAudio());
        removeMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        removeSyncs += f.hive.syncCount(box) - syncs;
        removeBytes += double(f.hive.bytesWritten(box) - bytes);

        const QByteArray text = QByteArray::fromStdString(next.toJson().dump());
        entryBytes += double(text.size());
        clock.start();
        scratch.write(text);
        scratch.flush();
        ::fdatasync(scratch.handle());
        referenceMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const double n = double(state.iterations());
    const double append = medianOf(appendMs), removal = medianOf(removeMs), reference = medianOf(referenceMs);
    state.counters["append_ms"] = append;
    state.counters["remove_ms"] = removal;
    state.counters["write_and_sync_ms"] = reference;
    state.counters["syncs_per_append"] = appendSyncs / n;
    state.counters["syncs_per_removal"] = removeSyncs / n;
    state.counters["bytes_per_append"] = appendBytes / n;
    state.counters["bytes_per_removal"] = removeBytes / n;
    std::printf(
        "queue of %lld entries, medians of %zu: append %.3f ms (%.2f syncs, %.0f bytes), removal of the "
        "first %.3f ms (%.2f syncs, %.0f bytes); the entry's %.0f bytes written and synced %.3f ms; "
        "ratios %.2fx and %.2fx\n",
        static_cast<long long>(state.range(0)), appendMs.size(), append, appendSyncs / n, appendBytes / n,
        removal, removeSyncs / n, removeBytes / n, entryBytes / n, reference,
        reference > 0 ? append / reference : 0, reference > 0 ? removal / reference : 0);
}
BENCHMARK(BM_AppendAndRemove)->Arg(100)->Arg(2000)->Iterations(200)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
