// The settings tables with many rows, each beside plain Qt doing the same work in the same run:
//  - BM_MacrosTabBesideQTableView: the macros tab fetching 5,000 macros from a local server to the
//    rows on show and measured; the longest time the interface thread went without turning its
//    event loop. Beside it: the same reply fetched with QNetworkAccessManager, read with
//    QJsonDocument into a QStandardItemModel and shown in a QTableView.
//  - BM_TemplateListBesideQListView: the templates tab, 1,000 templates from the same kind of
//    server to the rows painted, beside a QListView over a QStringListModel of the template names
//    fetched and read the plain way. Prints the ratio.
// A local server answers every request with the reply of the benchmark under way.

#include "base/notes/custom_template.h"
#include "client_services.h"
#include "reply_server.h"
#include "state/settings/macros_bloc.h"
#include "state/settings/template_bloc.h"
#include "views/settings/macros_screen.h"
#include "views/settings/settings_table.h"
#include "views/settings/template_list_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Set in main to a server on main's stack before the benchmarks run; plainFetch takes its address
// from here.
ReplyServer *gServer = nullptr;
// The server reads this at the moment of each request, so a benchmark has to fill it before its
// first fetch. Both sides of a comparison then receive the same bytes.
QByteArray gBody;

// Ids run from 1 while the texts count from 0, so the first row is id 1 with "mac0". Rows 0, 4, 8
// and so on get the long text, which makes 1,250 of 5,000.
QByteArray macrosReply(int count) {
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        QJsonObject row;
        row[QStringLiteral("id")] = i + 1;
        row[QStringLiteral("short_text")] = QStringLiteral("mac%1").arg(i);
        // Every fourth one long enough to wrap in its column.
        row[QStringLiteral("long_text")] =
            i % 4
                ? QStringLiteral("Patient denies chest pain, shortness of breath %1").arg(i)
                : QStringLiteral("Patient reports intermittent headaches over the past two weeks, worse in "
                                 "the mornings, relieved by rest and over-the-counter analgesics; no visual "
                                 "disturbance, no nausea, no weakness or numbness noted %1")
                      .arg(i);
        rows.append(row);
    }
    QJsonObject body;
    body[QStringLiteral("status")] = QStringLiteral("success");
    body[QStringLiteral("data")] = rows;
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The outer object is written by hand around what CustomTemplate::toJson gives for each row, so
// the field names and date format are the type's own. A count of 0 gives an empty data array.
QByteArray templatesReply(int count) {
    QByteArray out = R"({"status":"success","data":[)";
    for (int i = 0; i < count; ++i) {
        CustomTemplate row;
        row.id = i + 1;
        row.template_name = QStringLiteral("Template %1 for follow-up visits").arg(i);
        // Rows 0, 3, 6 and so on are drafts: 334 of 1,000.
        row.status = i % 3 ? QStringLiteral("Active") : QStringLiteral("Draft");
        row.allergies_pmpt = QStringLiteral("List allergies");
        row.plan_pmpt = QStringLiteral("Plan prompt");
        row.provider_name = QStringLiteral("Dr Roe");
        row.posteddate = QDateTime(QDate(2026, 1, 2), QTime(10, 0));
        row.updateddate = row.posteddate;
        // The comma goes before each row but the first, since JSON allows none after the last.
        if (i)
            out += ',';
        out += QByteArray::fromStdString(row.toJson().dump());
    }
    return out + "]}";
}

// The longest gap between two turns of the event loop while `done` is false.
struct StallMeter {
    // With an interval of 0 the timer fires once per turn of the event loop, so the time between
    // two timeouts is the time one turn took.
    QTimer tick;
    QElapsedTimer since;
    qint64 longestNs = 0;
    StallMeter() {
        tick.setInterval(0);
        // The slot holds the meter's address, so a meter has to stay where it was built. The
        // connection ends with the timer, which is a member.
        QObject::connect(&tick, &QTimer::timeout, [this] {
            longestNs = std::max(longestNs, since.nsecsElapsed());
            since.start();
        });
    }
    // Turns the event loop until `done` holds or the limit passes, and gives the longest gap in
    // ms. It does not tell which of the two ended it, so callers test their own condition
    // afterwards. `done` is asked before the first turn; if it already holds, no events are
    // processed.
    double runUntil(const std::function<bool()> &done, int limitMs = 60000) {
        // Each call starts from zero, but the value stays readable after the return, until the
        // next call.
        longestNs = 0;
        QElapsedTimer total;
        total.start();
        since.start();
        tick.start();
        // The limit is looked at between batches of events, so a single long handler can run past
        // it.
        while (!done() && total.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        tick.stop();
        // The last gap has no tick to close it. If the last tick came at 40 ms and a handler that
        // makes `done` true returns at 190 ms, the loop ends before another tick, and those 150 ms
        // are counted here.
        longestNs = std::max(longestNs, since.nsecsElapsed());
        return double(longestNs) / 1e6;
    }
};

// The fixed size and zero margins give both sides the same area to lay out and paint. Widgets
// added to the layout become children of the host and are deleted with it.
std::unique_ptr<QWidget> windowHost() {
    auto host = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    host->resize(1366, 700);
    return host;
}

// Posts an empty JSON object and waits inside the meter's event loop, so the longest gap during
// the fetch is left in meter.longestNs for the caller. `ok` turns false on a network error.
QByteArray plainFetch(QNetworkAccessManager &manager, StallMeter &meter, bool &ok) {
    QNetworkRequest request(QUrl(gServer->origin() + QStringLiteral("/list")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply *reply = manager.post(request, QByteArray("{}"));
    bool finished = false;
    QObject::connect(reply, &QNetworkReply::finished, [&finished] { finished = true; });
    meter.runUntil([&finished] { return finished; });
    ok = reply->error() == QNetworkReply::NoError;
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    return bytes;
}

// Each round overwrites the four figures, so the counters and the printed line show the last
// round, not a mean or a median.
void BM_MacrosTabBesideQTableView(benchmark::State &state) {
    const int count = int(state.range(0));
    gBody = macrosReply(count);
    StallMeter meter;
    double klvrStall = 0, plainStall = 0, klvrMs = 0, plainMs = 0;
    QNetworkAccessManager manager;
    for (auto _ : state) {
        QElapsedTimer clock;
        {
            auto host = windowHost();
            host->show();
            // Handles the events of showing the empty window before the clock starts, so that they
            // are not charged to the screen.
            QCoreApplication::processEvents();
            clock.start();
            // The host is the parent and deletes the screen at the end of the block.
            auto *screen = new MacrosScreen(get_it_bindings::getIt().get<ApiServices>(),
                                            get_it_bindings::getIt().get<LocalDatas>(), host.get());
            host->layout()->addWidget(screen);
            SettingsTable *table = screen->table();
            // The row count alone would not show that the row heights are done, so the wait also
            // asks for no rows left to measure.
            klvrStall = meter.runUntil(
                [table, count] { return table->rowCount() == count && table->rowsToMeasure() == 0; });
            klvrMs = double(clock.nsecsElapsed()) / 1e6;
            // Asked again because runUntil also returns when its 60 seconds are over.
            if (table->rowCount() != count)
                state.SkipWithError("the macros did not all come");
        }
        {
            auto host = windowHost();
            host->show();
            QCoreApplication::processEvents();
            clock.start();
            // The view does not own its model. This one goes at the end of the block, before the
            // host and the view in it.
            QStandardItemModel model;
            auto *view = new QTableView(host.get());
            view->setModel(&model);
            view->setWordWrap(true);
            host->layout()->addWidget(view);
            bool ok = false;
            const QByteArray bytes = plainFetch(manager, meter, ok);
            // Taken now because the next runUntil sets the meter back to zero.
            double stall = meter.longestNs / 1e6;
            // Reading the reply, filling the model and painting run in one go without a turn of
            // the event loop, so the meter's timer cannot see them. This clock times them as a
            // single stall.
            QElapsedTimer block;
            block.start();
            const QJsonArray rows =
                QJsonDocument::fromJson(bytes).object().value(QStringLiteral("data")).toArray();
            model.setColumnCount(3);
            int n = 0;
            for (const QJsonValue &row : rows) {
                const QJsonObject macro = row.toObject();
                // appendRow takes ownership of the three items.
                model.appendRow({new QStandardItem(QString::number(++n)),
                                 new QStandardItem(macro.value(QStringLiteral("short_text")).toString()),
                                 new QStandardItem(macro.value(QStringLiteral("long_text")).toString())});
            }
            // repaint paints before it returns, where update would leave the painting to a later
            // turn, outside this clock.
            view->viewport()->repaint();
            // The larger of the two stalls counts: a fetch gap of 6 ms and a block of 90 ms give
            // 90 ms.
            stall = std::max(stall, double(block.nsecsElapsed()) / 1e6);
            plainStall = std::max(stall, meter.runUntil([] { return true; }));
            plainMs = double(clock.nsecsElapsed()) / 1e6;
            // A reply that cannot be read as JSON gives an empty array and no rows, so the count
            // catches what `ok` does not.
            if (!ok || model.rowCount() != count)
                state.SkipWithError("the plain fetch failed");
        }
    }
    state.counters["klvr_longest_stall_ms"] = klvrStall;
    state.counters["plain_longest_stall_ms"] = plainStall;
    state.counters["klvr_total_ms"] = klvrMs;
    state.counters["plain_total_ms"] = plainMs;
    std::printf("macros tab, %d rows: longest interface stall %.1f ms (all rows measured after %.1f ms); "
                "plain QTableView with a QStandardItemModel %.1f ms (shown after %.1f ms)\n",
                count, klvrStall, klvrMs, plainStall, plainMs);
}

// Each round adds one time per side, from before the page or view is made until its viewport is
// painted. The times are reported as medians, while klvrStall keeps the worst gap of all rounds.
void BM_TemplateListBesideQListView(benchmark::State &state) {
    const int count = int(state.range(0));
    gBody = templatesReply(count);
    StallMeter meter;
    QNetworkAccessManager manager;
    std::vector<double> klvr, plain;
    double klvrStall = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        {
            auto host = windowHost();
            host->show();
            QCoreApplication::processEvents();
            clock.start();
            // The page is made without a parent, so the host takes it over below. The screen is
            // looked up inside the page straight away and used unchecked, so it has to exist by
            // the time providedPage returns.
            QWidget *page = TemplateListScreen::providedPage(get_it_bindings::getIt().get<ApiServices>(),
                                                             get_it_bindings::getIt().get<LocalDatas>());
            page->setParent(host.get());
            host->layout()->addWidget(page);
            auto *screen = page->findChild<TemplateListScreen *>();
            SettingsTable *table = screen->table();
            klvrStall =
                std::max(klvrStall, meter.runUntil([table, count] { return table->rowCount() == count; }));
            // Paints at once, so that the time read on the next line includes it.
            table->view()->viewport()->repaint();
            klvr.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (table->rowCount() != count)
                state.SkipWithError("the templates did not all come");
        }
        {
            auto host = windowHost();
            host->show();
            QCoreApplication::processEvents();
            clock.start();
            QStringListModel model;
            auto *view = new QListView(host.get());
            view->setModel(&model);
            host->layout()->addWidget(view);
            bool ok = false;
            const QByteArray bytes = plainFetch(manager, meter, ok);
            QStringList names;
            for (const QJsonValue &row :
                 QJsonDocument::fromJson(bytes).object().value(QStringLiteral("data")).toArray())
                names << row.toObject().value(QStringLiteral("template_name")).toString();
            model.setStringList(names);
            view->viewport()->repaint();
            plain.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (!ok || model.rowCount() != count)
                state.SkipWithError("the plain fetch failed");
        }
    }
    std::sort(klvr.begin(), klvr.end());
    std::sort(plain.begin(), plain.end());
    // With seven rounds this is index 3, the fourth smallest. Each round adds to both lists, so
    // neither is empty here.
    const double k = klvr[klvr.size() / 2], p = plain[plain.size() / 2];
    state.counters["klvr_ms"] = k;
    state.counters["plain_ms"] = p;
    // Above 1 the client is the slower one: 30 ms beside 20 ms gives 1.5. A plain time of 0 gives
    // 0 instead of a division by zero.
    state.counters["ratio"] = p > 0 ? k / p : 0;
    std::printf("template list, %d rows, fetch to painted, medians of %zu: %.1f ms (longest stall %.1f ms); "
                "plain QListView with a QStringListModel %.1f ms; ratio %.2fx\n",
                count, klvr.size(), k, klvrStall, p, p > 0 ? k / p : 0);
}

// Arg reaches the benchmark as state.range(0). The fixed number of rounds keeps the library from
// choosing its own.
BENCHMARK(BM_MacrosTabBesideQTableView)->Arg(5000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TemplateListBesideQListView)->Arg(1000)->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform plugin when QApplication is built, so this has to come first. The
    // widgets then paint without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ReplyServer server;
    server.answer = [](const QByteArray &) { return gBody; };
    gServer = &server;
    // The benchmarks take their services from the locator and expect this server's replies, so the
    // binding comes before they run.
    bindClientTo(server.origin());
    // Takes the library's own flags out of argv; what is left over is reported below and ends the
    // program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
