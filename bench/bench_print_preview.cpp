// The print preview of a long note as the user opens it, beside the plain Qt way in the same run:
//  - BM_PreviewOpen/<KB>: from the page opened to its first page image on screen ("first_ms"), the
//    longest stretch the interface thread went without running its timers meanwhile ("stall_ms"),
//    and the heap the open preview holds once settled ("preview_MB") against the heap of the note
//    pane showing the same note ("note_MB"). The plain reference: the note's HTML on a
//    QTextDocument printed to a QPdfWriter, and its first page rendered by QPdfDocument, all on
//    the calling thread ("plain_first_ms").
//    "pdf_written_ms" is the part of first_ms until the whole PDF is written.
//  - Paging: Next pressed through every page; "next_ms" is the median from the press to the page
//    shown.

#include "base/visits/appointment_details.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "state/notes/pc_soap_notes_bloc.h"
#include "views/notes/pc_soup_note.h"
#include "views/notes/print_screen.h"

#include "client_services.h"
#include "long_note.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QElapsedTimer>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <malloc.h>
#include <vector>

namespace {

using namespace long_note;

std::size_t heapInUse() {
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    // Large blocks (page images) are mapped apart from the heap's arena.
    return info.uordblks + info.hblkhd;
}

void drain() {
    for (int i = 0; i < 5; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

void runFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The API of the whole run (its origin is read once). While the previews run it hangs up on each
// request as it comes, so that the document finds no print settings at once and fetches no logos;
// with no font client given the faces are not fetched either. Afterwards it holds every request
// unanswered, for the note pane.
class ApiStandIn : public QTcpServer {
public:
    ApiStandIn() { listen(QHostAddress::LocalHost); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    bool hangUp = true;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        if (hangUp) {
            socket->abort();
            socket->deleteLater();
        }
    }
};

ApiStandIn &apiStandIn() {
    static ApiStandIn server;
    return server;
}

// The signed-in session the preview's header is made from, and the clients the print screen is
// handed, asking the stand-in.
void registerSession() {
    qputenv("KLVR_API_ORIGIN", apiStandIn().origin().toUtf8());
    auto &locator = get_it_bindings::getIt();
    auto *local = new LocalDatas;
    local->userInfo.emplace();
    local->userInfo->title = QStringLiteral("Dr.");
    local->userInfo->provider_name = QStringLiteral("Ada Quill");
    local->userInfo->specialty_name = QStringLiteral("Orthopaedics");
    local->userInfo->practice_name = QStringLiteral("Harbour Clinic");
    locator.registerSingleton(local);
    locator.registerSingleton(new DioServices);
    locator.registerSingleton(registeredApiServices());
}

// The heap the note pane takes with the note shown, measured after the previews. The pane is handed
// its note by the run, and its own load waits on the stand-in, which no longer answers.
double noteFootprintMB(QWidget *window, const Soap &soap) {
    auto &locator = get_it_bindings::getIt();
    apiStandIn().hangUp = false;
    drain();
    const std::size_t before = heapInUse();
    auto *pane = new PCSoupNote(locator.get<ApiServices>(), locator.get<LocalDatas>(),
                                locator.get<DioServices>(), visit(), 1366 * 0.79, window);
    pane->setGeometry(0, 0, int(1366 * 0.79), 768);
    pane->show();
    pane->bloc()->add(PCSoapNotesBloc::PCSoapExpand{true, soap, {}});
    runFor(1500);
    const std::size_t after = heapInUse();
    delete pane;
    return double(after - before) / (1024.0 * 1024.0);
}

double plainFirstPageMs(const QString &html) {
    QElapsedTimer clock;
    clock.start();
    QByteArray bytes;
    {
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        QPdfWriter writer(&out);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        QTextDocument document;
        document.documentLayout()->setPaintDevice(&writer);
        document.setHtml(html);
        document.print(&writer);
    }
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&in);
    const QImage page = pdf.render(0, pdf.pagePointSize(0).toSize());
    benchmark::DoNotOptimize(page);
    return double(clock.nsecsElapsed()) / 1e6;
}

class StallWatch : public QObject {
public:
    StallWatch() {
        connect(&mTick, &QTimer::timeout, this, [this] {
            const qint64 now = mClock.nsecsElapsed();
            mLongest = std::max(mLongest, now - mLast);
            mLast = now;
        });
        mTick.setInterval(1);
        mClock.start();
        mTick.start();
    }
    double longestMs() const { return double(mLongest) / 1e6; }

private:
    QTimer mTick;
    QElapsedTimer mClock;
    qint64 mLast = 0;
    qint64 mLongest = 0;
};

void BM_PreviewOpen(benchmark::State &state) {
    const int kb = int(state.range(0));
    const Soap soap = bigNote(kb);
    QStringList titles = PCSoupNote::shownSections(soap, QStringLiteral("record"));
    QString whole;
    for (const QString &title : titles)
        whole +=
            QStringLiteral("<h3>") + title + QStringLiteral("</h3>") + PCSoupNote::sectionText(soap, title);
    QWidget window;
    window.resize(1366, 768);
    window.show();
    drain();
    std::vector<double> first, stall, plain, next, previewMB, leftMB, written;
    int pages = 0;
    for (auto _ : state) {
        plain.push_back(plainFirstPageMs(whole));
        drain();
        const std::size_t before = heapInUse();
        PrintScreen *screen = nullptr;
        QElapsedTimer clock;
        {
            // Opened from the event loop, as the note's Print does, so that the watch sees the
            // page's own construction too.
            StallWatch watch;
            QTimer::singleShot(0, &window, [&] {
                clock.start();
                auto &locator = get_it_bindings::getIt();
                screen = new PrintScreen(locator.get<LocalDatas>(), locator.get<ApiServices>(),
                                         locator.get<DioServices>(), QStringLiteral("Robin Hart"), soap,
                                         titles, &window);
                QObject::connect(screen, &PrintScreen::documentReady, screen,
                                 [&] { written.push_back(double(clock.nsecsElapsed()) / 1e6); });
                screen->setGeometry(0, 0, 1366, 768);
                screen->show();
            });
            while (!screen || (screen->shownPageIndex() < 0 && !screen->failed() && clock.elapsed() < 30000))
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            first.push_back(double(clock.nsecsElapsed()) / 1e6);
            runFor(300);
            stall.push_back(watch.longestMs());
        }
        if (screen->failed() || screen->shownPageIndex() < 0) {
            state.SkipWithError("no page shown");
            delete screen;
            break;
        }
        // Settled: whatever the page still does on its own is done. The first page is shown while
        // the rest is still being written: the long note's page count comes once it is.
        QElapsedTimer settling;
        settling.start();
        while (screen->pageCount() <= 1 && !screen->failed() && settling.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        runFor(1500);
        previewMB.push_back(double(heapInUse() - before) / (1024.0 * 1024.0));
        QPushButton *nextButton = screen->nextButton();
        pages = screen->pageCount();
        while (nextButton->isVisible() && nextButton->isEnabled()) {
            const int at = screen->pageIndex();
            QElapsedTimer step;
            step.start();
            nextButton->click();
            while (screen->pageIndex() == at && step.elapsed() < 5000)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            // Shown: the page's image is the one on screen.
            while (screen->shownPageIndex() != screen->pageIndex() && step.elapsed() < 5000)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            next.push_back(double(step.nsecsElapsed()) / 1e6);
        }
        pages = std::max(pages, screen->pageIndex() + 1);
        delete screen;
        drain();
        leftMB.push_back(double(qint64(heapInUse()) - qint64(before)) / (1024.0 * 1024.0));
    }
    const double noteMB = noteFootprintMB(&window, soap);
    state.counters["pages"] = pages;
    state.counters["first_ms"] = median(first);
    state.counters["pdf_written_ms"] = median(written);
    state.counters["plain_first_ms"] = median(plain);
    state.counters["first_ratio"] = median(plain) > 0 ? median(first) / median(plain) : 0;
    state.counters["stall_ms"] = median(stall);
    state.counters["next_ms"] = median(next);
    state.counters["preview_MB"] = median(previewMB);
    state.counters["note_MB"] = noteMB;
    state.counters["after_close_MB"] = median(leftMB);
}

BENCHMARK(BM_PreviewOpen)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerSession();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    get_it_bindings::getIt().reset();
    return 0;
}
