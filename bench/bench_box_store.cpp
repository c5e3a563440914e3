#include "services/common/box_store.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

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

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// This thread's CPU time in ms: on a shared machine a span of wall time also holds other work.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Opening a 10 MB box beside the reference: a read of the same file and one CRC-32 over all of
// it, computed as the box computes it (with the processor's carry-less multiply where there is
// one); zlib's CRC of the same bytes beside it, as the second reference. The medians of the rounds
// (CPU time of this thread, which does all three) and their ratios. The box holds superseded
// values too, as a box that lives for a while does.
void BM_OpenBoxBesideReadAndCrc(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("b.hive");
    writeBoxFile(path, 9 * 1000 * 1000);
    {
        // About a tenth more of superseded values, under the compaction rule's ratio.
        BoxStore store;
        auto box = store.openNow(dir.path(), "b");
        const QString value(100, QLatin1Char('w'));
        for (int i = 0; box->fileSize() < 10 * 1000 * 1000; ++i)
            box->putNow(QStringLiteral("key%1").arg(i * 7 % 60000, 7, 10, QLatin1Char('0')), value);
    }
    std::vector<double> openMs, referenceMs, zlibMs;
    quint32 sameCrc = 0, zlibCrc = 0;
    for (auto _ : state) {
        double start = threadCpuMs();
        {
            BoxStore store;
            auto box = store.openNow(dir.path(), "b");
            benchmark::DoNotOptimize(box->length());
        }
        openMs.push_back(threadCpuMs() - start);
        start = threadCpuMs();
        {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QByteArray all = file.readAll();
            sameCrc = Box::checksum(all.constData(), all.size());
            benchmark::DoNotOptimize(sameCrc);
        }
        referenceMs.push_back(threadCpuMs() - start);
        start = threadCpuMs();
        {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QByteArray all = file.readAll();
            zlibCrc = quint32(crc32(0L, reinterpret_cast<const Bytef *>(all.constData()), uInt(all.size())));
            benchmark::DoNotOptimize(zlibCrc);
        }
        zlibMs.push_back(threadCpuMs() - start);
    }
    if (sameCrc != zlibCrc)
        state.SkipWithError("the box's CRC differs from zlib's");
    const double open = medianOf(openMs), reference = medianOf(referenceMs), zlib = medianOf(zlibMs);
    state.counters["open_ms"] = open;
    state.counters["read_and_crc_ms"] = reference;
    state.counters["read_and_zlib_crc_ms"] = zlib;
    state.counters["ratio"] = reference > 0 ? open / reference : 0;
    std::printf(
        "open of a 10 MB box, medians of %zu (CPU): %.2f ms; read + the box's CRC-32 of the file %.2f ms, "
        "ratio %.2fx; read + zlib's CRC-32 %.2f ms, ratio %.2fx\n",
        openMs.size(), open, reference, reference > 0 ? open / reference : 0, zlib,
        zlib > 0 ? open / zlib : 0);
}
BENCHMARK(BM_OpenBoxBesideReadAndCrc)->Iterations(15)->Unit(benchmark::kMillisecond);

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
