// Reading a note: a 200 KB reply of ordinary HTML through everything the client does before the
// provider sees it (the reply and the note read, each section through the safe import, the writer,
// the plain text, the clipboard's text, the tag stripper and the full-screen text), beside Qt's
// own QTextDocument::setHtml of the same sections as the reference; and the nested-list note of
// the same size that once took minutes.

#include "../tests/support/note_replies.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace {

void BM_ReadPlainNote(benchmark::State &state) {
    const QByteArray reply = note_replies::plainNoteReply();
    for (auto _ : state)
        benchmark::DoNotOptimize(note_replies::readNote(reply));
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
}
BENCHMARK(BM_ReadPlainNote)->Unit(benchmark::kMillisecond);

// The reference: Qt reading the same sections' HTML, and nothing else.
void BM_SetHtmlOfPlainNote(benchmark::State &state) {
    const QByteArray reply = note_replies::plainNoteReply();
    const Json row = json_reader::parse(reply).at("SOAP").at(0);
    QStringList sections;
    for (auto it = row.begin(); it != row.end(); ++it)
        sections << QString::fromStdString(it.value().get<std::string>());
    for (auto _ : state) {
        for (const QString &html : sections) {
            QTextDocument document;
            document.setHtml(html);
            benchmark::DoNotOptimize(document.characterCount());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
}
BENCHMARK(BM_SetHtmlOfPlainNote)->Unit(benchmark::kMillisecond);

void BM_ReadNestedListNote(benchmark::State &state) {
    const QByteArray reply =
        note_replies::noteReply({{"visitsummary_note", QStringLiteral("<ul><li>").repeated(25000)}});
    for (auto _ : state)
        benchmark::DoNotOptimize(note_replies::readNote(reply));
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
}
BENCHMARK(BM_ReadNestedListNote)->Unit(benchmark::kMillisecond);

void BM_ReadOpenAnchorNote(benchmark::State &state) {
    const QByteArray reply = note_replies::noteReply({{"plan_note", QStringLiteral("<a").repeated(100000)}});
    for (auto _ : state)
        benchmark::DoNotOptimize(note_replies::readNote(reply));
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
}
BENCHMARK(BM_ReadOpenAnchorNote)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
