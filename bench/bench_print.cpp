// The printed note of ten pages: from the note to its first preview page, and to its last, with the
// process's peak memory.

#include "Services/printer/note_document.h"
#include "Services/printer/pdf_layout.h"
#include "Services/printer/pdf_raster.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <sys/resource.h>

namespace {

note_document::Input tenPageNote() {
    Soap soap;
    soap.displayVisitDt = QStringLiteral("03/04/2026");
    QString html;
    for (int i = 1; i <= 245; ++i)
        html += QStringLiteral(
                    "<p>Observation %1: the knee moves freely, no swelling, <strong>stable</strong>.</p>")
                    .arg(i);
    soap.subjective_note = html;
    soap.plan_note = QStringLiteral("<ol><li>Rest</li><li>Ice</li></ol>");
    UserInfo profile;
    profile.title = QStringLiteral("Dr.");
    profile.provider_name = QStringLiteral("Ada Quill");
    return {
        QStringLiteral("Robin Hart"), soap, {QStringLiteral("Subjective"), QStringLiteral("Plan")}, profile};
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void run(benchmark::State &state, int pages) {
    qsizetype made = 0;
    for (auto _ : state) {
        const pdf_layout::Frame frame = QCoro::waitFor(note_document::printPagetoDoc(tenPageNote()));
        const QByteArray pdf = pdf_layout::writePdf(frame);
        const QList<QImage> images = pdf_raster::renderAll(pdf, pages);
        made = images.size();
        benchmark::DoNotOptimize(images);
    }
    state.counters["pages_rendered"] = double(made);
    state.counters["peak_rss_MB"] = peakMegabytes();
}

void BM_NoteToFirstPreviewPage(benchmark::State &state) {
    run(state, 1);
}
void BM_NoteToLastPreviewPage(benchmark::State &state) {
    run(state, -1);
}

BENCHMARK(BM_NoteToFirstPreviewPage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NoteToLastPreviewPage)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
