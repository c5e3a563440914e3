// The printed note of ten pages: from the note to its first preview page, and to its last, with the
// process's peak memory; and the whole print path against the local stand-in service (the print
// settings, both logos and the faces fetched, as a session's first print does) beside the plain
// way of printing the same note, a QTextDocument of its HTML printed on a QPdfWriter.

#include "services/common/device_info_services.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/secrets.h"
#include "services/common/service_locator.h"
#include "services/print/note_document.h"
#include "services/print/pdf_font_provider.h"
#include "services/print/pdf_layout.h"
#include "services/print/pdf_raster.h"
#include "services/print/print_helper.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "stand_in_launch.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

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

// The note printed through the services the set-up registered, as the print screen is handed them.
pdf_layout::Frame printed(note_document::Input input) {
    auto &locator = get_it_bindings::getIt();
    return QCoro::waitFor(note_document::printPagetoDoc(locator.get<ApiServices>(),
                                                        locator.get<DioServices>(), std::move(input)));
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void run(benchmark::State &state, int pages) {
    qsizetype made = 0;
    for (auto _ : state) {
        const pdf_layout::Frame frame = printed(tenPageNote());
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The stand-in service on a free port of 127.0.0.1, taking the session "bench-token".
struct StandIn : StandInLaunch {
    QTemporaryDir dir;
    // Stopped before its folder goes.
    ~StandIn() { stop(); }
    bool start() {
        const QString sessions = dir.filePath(QStringLiteral("sessions"));
        QFile file(sessions);
        if (!file.open(QIODevice::WriteOnly) || file.write("bench-token\n") < 0)
            return false;
        file.close();
        return StandInLaunch::start(QStringLiteral(KLVR_SOURCE_DIR "/tools/stand_in_service/stand_in.py"),
                                    {QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("data")),
                                     QStringLiteral("--sessions"), sessions});
    }
};
StandIn *gStandIn = nullptr;

// The services the print path asks, signed in to the stand-in.
void registerServices(const QString &folder) {
    qputenv("KLVR_API_ORIGIN", gStandIn->origin.toUtf8());
    qputenv("KLVR_FONT_ORIGIN", gStandIn->origin.toUtf8());
    qputenv("TMPDIR", QFile::encodeName(folder));
    secrets::setKeyFolder(folder + QStringLiteral("/keys"));
    HiveServices::init(folder + QStringLiteral("/store"));
    auto &locator = get_it_bindings::getIt();
    auto *dio = new DioServices;
    locator.registerSingleton(dio);
    PdfFontProvider::instance().attach(dio);
    auto *datas = new LocalDatas;
    datas->jwt = QStringLiteral("bench-token");
    locator.registerSingleton(datas);
    auto *hive = new HiveServices;
    locator.registerSingleton(hive);
    QCoro::waitFor(hive->openBoxes());
    auto *device = new DeviceInfoServices([] { return QByteArray("bench-machine"); });
    locator.registerSingleton(device);
    locator.registerSingleton(new ApiServices(*datas, locator.get<DioServices>(), *device,
                                              [hive]() -> HiveServices & { return *hive; }));
}

// The note's PDF both ways, one after the other in each round: the client's whole path (the
// settings, and for a session's first print the logos and the faces fetched from the stand-in;
// laid out and written), and the note's HTML in a QTextDocument printed on an A4 QPdfWriter.
// Medians of the rounds (wall time: the fetches are waits), their ratio, and the PDFs' sizes.
void BM_WholePrintBesideTextDocument(benchmark::State &state) {
    const note_document::Input input = tenPageNote();
    const QString html =
        input.soap.subjective_note.value_or(QString()) + input.soap.plan_note.value_or(QString());
    std::vector<double> clientMs, referenceMs;
    qsizetype clientBytes = 0, referenceBytes = 0;
    int referencePages = 0;
    QElapsedTimer clock;
    const bool later = state.range(0) != 0;
    if (later)
        printed(input);
    for (auto _ : state) {
        if (!later) {
            PdfFontProvider::instance().forget();
            QDir(PdfFontProvider::cacheFolder()).removeRecursively();
            PrintHelper::forgetLogos();
        }
        clock.start();
        const pdf_layout::Frame frame = printed(input);
        clientBytes = pdf_layout::writePdf(frame).size();
        clientMs.push_back(double(clock.nsecsElapsed()) / 1e6);

        clock.restart();
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            writer.setResolution(72);
            pdf_layout::setUpA4(writer);
            QTextDocument document;
            document.documentLayout()->setPaintDevice(&writer);
            document.setHtml(html);
            document.setPageSize(pdf_layout::a4ContentSize());
            referencePages = document.pageCount();
            document.print(&writer);
        }
        referenceBytes = bytes.size();
        referenceMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const double client = median(clientMs), reference = median(referenceMs);
    state.counters["client_ms"] = client;
    state.counters["text_document_ms"] = reference;
    state.counters["ratio"] = reference > 0 ? client / reference : 0;
    std::printf(
        "note of ten pages to PDF, %s, medians of %zu: the whole print path against the stand-in %.1f ms "
        "(%lld bytes); QTextDocument on QPdfWriter %.1f ms (%d pages, %lld bytes); ratio %.2fx\n",
        later ? "a later print of the session" : "the session's first print", clientMs.size(), client,
        static_cast<long long>(clientBytes), reference, referencePages,
        static_cast<long long>(referenceBytes), reference > 0 ? client / reference : 0);
}
// Arg 0: the session's first print (faces and logos fetched); 1: a later one.
BENCHMARK(BM_WholePrintBesideTextDocument)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The fetched faces are kept, and deleted each round, in a folder of this run's own.
    QTemporaryDir folder;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath(QStringLiteral("cache"))));
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KLVR-bench"));
    StandIn standIn;
    if (!folder.isValid() || !standIn.start()) {
        std::fprintf(stderr, "the stand-in service did not start\n");
        return 1;
    }
    gStandIn = &standIn;
    registerServices(folder.path());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    get_it_bindings::getIt().reset();
    return 0;
}
