// What a running recording costs the processor for each second of sound, early in the recording
// and hours into it: the samples handed over every 10 ms (converted, their peak taken, kept) and
// written out every 250 ms with the header's sizes. A write touches only the new samples and the
// two sizes, so the cost stays the same however long the recording already is.
#include "services/visits/recorder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int rate = 44100;

QByteArray samples(int frames, int start) {
    QByteArray out(frames * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i)
        qToLittleEndian<qint16>(qint16(((start + i) * 37) % 20000 - 10000), out.data() + 2 * i);
    return out;
}

struct Recording {
    QTemporaryDir dir;
    QPointer<recorder::FakeAudioInput> input;
    std::unique_ptr<recorder::RecorderController> controller;
    int frame = 0;

    Recording() {
        controller = std::make_unique<recorder::RecorderController>([this] {
            auto made = std::make_unique<recorder::FakeAudioInput>();
            input = made.get();
            return std::unique_ptr<recorder::AudioInput>(std::move(made));
        });
        controller->record(dir.filePath(QStringLiteral("take.wav")));
    }

    // A quarter of a second as the sound card hands it over, then written out (a pause writes
    // what was captured and brings the header up to date, as the running recording's timer does).
    void quarterSecond(const QByteArray &tenMs) {
        for (int i = 0; i < 25; ++i)
            input->push(tenMs);
        frame += rate / 4;
        controller->pause();
        controller->resume();
    }
};

} // namespace

// One second of recording, `minutes` into it.
static void BM_RecordedSecond(benchmark::State &state) {
    Recording recording;
    const QByteArray tenMs = samples(rate / 100, 0);
    for (qint64 q = 0; q < state.range(0) * 60 * 4; ++q)
        recording.quarterSecond(tenMs);
    for (auto _ : state)
        for (int q = 0; q < 4; ++q)
            recording.quarterSecond(tenMs);
    state.counters["file MB"] = double(recording.controller->recordedBytes()) / 1e6;
}
BENCHMARK(BM_RecordedSecond)->Arg(0)->Arg(30)->Arg(120)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
