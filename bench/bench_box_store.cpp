#include "platform/box_store.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString kToken = QString(180, QLatin1Char('t'));

// A box file of about the given size, made of text frames under distinct keys (no superseded
// entries, so opening it never compacts).
void writeBoxFile(const QString &path, qint64 bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QString value(100, QLatin1Char('v'));
    QByteArray all;
    all.reserve(bytes + 256);
    for (int i = 0; all.size() < bytes; ++i)
        all += Box::encodeFrame(QStringLiteral("key%1").arg(i, 7, 10, QLatin1Char('0')), value);
    file.write(all);
}

void BM_OpenBox(benchmark::State &state) {
    QTemporaryDir dir;
    const qint64 bytes = state.range(0) * 1000 * 1000;
    writeBoxFile(dir.filePath("b.hive"), bytes);
    qint64 keys = 0;
    for (auto _ : state) {
        BoxStore store;
        auto box = store.openNow(dir.path(), "b");
        keys = box->length();
        benchmark::DoNotOptimize(box.get());
    }
    state.counters["keys"] = double(keys);
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_OpenBox)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_AppendTo10MBBox(benchmark::State &state) {
    QTemporaryDir dir;
    writeBoxFile(dir.filePath("b.hive"), 10 * 1000 * 1000);
    BoxStore store;
    auto box = store.openNow(dir.path(), "b");
    for (auto _ : state)
        box->putNow(QStringLiteral("jwt"), kToken);
    // About 95,000 live keys: 10,000 superseded entries stay below the compaction ratio.
    state.counters["compacted"] = box->supersededCount() == 0 ? 1 : 0;
}
BENCHMARK(BM_AppendTo10MBBox)->Iterations(10000)->Unit(benchmark::kMicrosecond);

void BM_10000WritesOfOneKey(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        BoxStore store;
        auto box = store.openNow(dir.path(), "theme");
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i)
            box->putNow(QStringLiteral("theme"), i % 2 == 0);
        benchmark::DoNotOptimize(box->fileSize());
    }
}
BENCHMARK(BM_10000WritesOfOneKey)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
