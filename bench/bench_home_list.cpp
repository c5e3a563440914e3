// The home's visit list as the user sees it: the real column (PcExistingListPart) on a host that
// provides the holders the home provides, offscreen.
//  - BM_ReadReplyOffThread: what the worker thread does with a list reply: read the JSON, the rows
//    and the day groups. Not interface-thread time.
//  - BM_ReplyToListShown: the interface thread's share from the read list to the list painted:
//    the holder's Loaded, the column filling its model, the view laid out and painted. Counters:
//    the bytes the model and view take per row, and the bytes of a parsed row.
//  - BM_PollSameReply: the 5 s poll whose reply bytes equal the list on show: the byte
//    comparison and the holder handing back the same list, until the column has dealt with it.
//  - BM_PollSameRowsColumnOnly: a list with the same rows read anew (other bytes, same content).
//  - BM_PollBesideQJsonDocument: in one run, the whole of an unchanged poll and of a poll with one
//    changed row at 2,000 rows (worker-thread read beside the last list, to repaint, the interface
//    thread's share apart), beside a plain QJsonDocument parse of the same reply, and the ratios to
//    it.

#include "base/visits/appointment_details.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "state/visits/between_list_and_record_bloc.h"
#include "state/visits/home_screen_pc_bloc.h"
#include "state/visits/list_bloc.h"
#include "state/visits/pc_start_visit_bloc.h"
#include "views/shell/navigator.h"
#include "views/visits/pc_existing_list_part.h"
#include "views/visits/visit_list_model.h"
#include "views/visits/visit_list_view.h"

#include "client_services.h"

#include <QtConcurrent/QtConcurrentRun>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QDate>
#include <QElapsedTimer>
#include <QFuture>
#include <QJsonDocument>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 2000;
constexpr int kDays = 30;

// The list holder with its replies handed in directly, so the figures leave the network out.
class ReplyListBloc : public ListBloc {
public:
    ReplyListBloc()
        : ListBloc(get_it_bindings::getIt().get<ApiServices>(), get_it_bindings::getIt().get<LocalDatas>()) {}
    using ListBloc::emitState;
};

// A reply of `rows` visits spread over the `days` days up to today, in every status.
QByteArray visitReply(int rows, int days) {
    const QDate today = QDate::currentDate();
    const char *const kinds[] = {"record", "dictate", "upload"};
    const char *const names[] = {"Maria Lopez",  "Liam O'Connor", "Grace Kim",    "Noah Patel",
                                 "Emma Schultz", "Oliver Nguyen", "Ava Johnson",  "Lucas Brown",
                                 "Mia Rossi",    "Ethan Walker",  "Sofia Haddad", "James Okafor"};
    const char *const reasons[] = {"Annual physical", "Persistent cough", "Headache",
                                   "Blood pressure check after the change of medication", ""};
    Json data = Json::array();
    for (int i = 0; i < rows; ++i) {
        const QDate day = today.addDays(-(i % days));
        const QDateTime moment(day, QTime(8 + (i / days) % 10, (i * 7) % 60));
        Json row = Json::object();
        row["bookingappointment_id"] = std::to_string(100000 + i);
        row["patient_id"] = std::to_string(5000 + i % 700);
        row["booktime_date"] = moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        row["is_read"] = i % 3 == 0 ? "1" : "0";
        row["ehr_posted_status"] = i % 5 ? "0" : "1";
        row["booktime_status"] = i % 11 ? "1" : "0";
        row["appDate"] = day.toString(QStringLiteral("MM/dd/yyyy")).toStdString();
        row["start_time"] = moment.toString(QStringLiteral("hh:mm AP")).toStdString();
        row["patient_name"] = names[i % 12];
        row["mrn"] = "MRN-" + std::to_string(i);
        row["age"] = std::to_string(20 + i % 60);
        row["gender"] = i % 2 ? "Female" : "Male";
        row["appreason_name"] = reasons[i % 5];
        row["reason_forvisit"] = reasons[i % 5];
        row["audioType"] = kinds[i % 3];
        row["assembly_ai_content"] = std::string(600, 'x');
        row["audio_length"] = "00:12:05";
        row["audioId"] = std::to_string(700000 + i);
        row["status"] = std::to_string(i % 8);
        row["audio_status"] = i % 17 ? "1" : "3";
        data.push_back(row);
    }
    Json body = Json::object();
    body["status"] = "success";
    body["data"] = data;
    return QByteArray::fromStdString(body.dump());
}

QList<AppointmentDetails> readRows(const QByteArray &reply) {
    const Json body = Json::parse(reply.constData(), reply.constData() + reply.size());
    QList<AppointmentDetails> rows;
    rows.reserve(qsizetype(body["data"].size()));
    for (const Json &row : body["data"])
        rows.append(AppointmentDetails::fromJson(row));
    return rows;
}

// The home's holders on a window-sized host, and the list column on it.
struct HomeHost {
    // No queue: its boxes are not opened.
    HiveServices hive;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    ReplyListBloc *list;
    PcExistingListPart *part;

    HomeHost() {
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        BlocProvider::provide(host.get(), new HomeScreenPcBloc);
        BlocProvider::provide(host.get(), new BetweenListAndRecordBloc);
        BlocProvider::provide(host.get(), new PCStartVisitBloc);
        list = BlocProvider::provide(host.get(), new ReplyListBloc);
        // 21 % of a 1366 by 768 window.
        ServiceLocator &locator = get_it_bindings::getIt();
        part = new PcExistingListPart(1366 * 0.21, locator.get<ApiServices>(), locator.get<LocalDatas>(),
                                      hive, host.get());
        // The poll is driven by hand here.
        part->pollTimer()->stop();
        layout->addWidget(part);
        host->resize(int(1366 * 0.21), 768 - 60);
        host->show();
        QCoreApplication::sendPostedEvents();
    }

    // Everything the event loop does next before the column can be painted: posted events,
    // layout requests down to the cards.
    void settle() {
        QCoreApplication::sendPostedEvents();
        part->dayList()->doItemsLayout();
        QCoreApplication::sendPostedEvents();
    }
    void dropDeleted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

void BM_ReadReplyOffThread(benchmark::State &state) {
    const QByteArray reply = visitReply(kRows, kDays);
    for (auto _ : state) {
        Json body = json_reader::parse(reply);
        const QList<GroupedContent> groups =
            grouped_notes::groupItemsByDate(ApiServices::appointmentRows(body["data"]));
        benchmark::DoNotOptimize(groups.size());
    }
}

void BM_ReplyToListShown(benchmark::State &state) {
    const QByteArray reply = visitReply(kRows, kDays);
    const std::size_t beforeRows = heapInUse();
    QList<GroupedContent> groups = ListBloc::group(readRows(reply));
    const std::size_t rowBytes = heapInUse() - beforeRows;
    HomeHost home;
    std::size_t viewBytes = 0;
    bool first = true;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        home.list->emitState(ListBloc::Loaded{groups, true});
        home.settle();
        benchmark::DoNotOptimize(home.part->dayList()->viewport()->grab());
        state.PauseTiming();
        if (first)
            viewBytes = heapInUse() - before;
        first = false;
        if (home.part->visitModel()->visitCount() != kRows || home.part->bodyKind() != QLatin1String("list"))
            state.SkipWithError("the list does not show every card");
        // The next reply is another list: a copy the column cannot take for the one on show.
        home.list->emitState(ListBloc::Loading{});
        home.settle();
        groups = ListBloc::group(readRows(reply));
        home.dropDeleted();
        state.ResumeTiming();
    }
    state.counters["days"] = double(groups.size());
    state.counters["view_bytes_per_row"] = double(viewBytes) / kRows;
    state.counters["parsed_bytes_per_row"] = double(rowBytes) / kRows;
}

void BM_PollSameReply(benchmark::State &state) {
    const QByteArray reply = visitReply(kRows, kDays);
    const QList<GroupedContent> shown = ListBloc::group(readRows(reply));
    HomeHost home;
    home.list->emitState(ListBloc::Loaded{shown, true});
    home.settle();
    const int layouts = home.part->layoutCount();
    const int resets = home.part->visitModel()->resetCount();
    for (auto _ : state) {
        // What the holder does with the poll's reply: the bytes against the last applied ones
        // (a copy, as the network hands over), then the list on show handed back.
        const QByteArray fresh(reply.constData(), reply.size());
        const bool same = fresh == reply;
        home.list->emitState(ListBloc::Loaded{same ? shown : QList<GroupedContent>{}, false});
        home.settle();
    }
    if (home.part->layoutCount() != layouts || home.part->visitModel()->resetCount() != resets)
        state.SkipWithError("the unchanged poll touched the list");
}

// The column's share of a poll whose rows are read anew: the same content in another list.
void BM_PollSameRowsColumnOnly(benchmark::State &state) {
    const QByteArray reply = visitReply(kRows, kDays);
    HomeHost home;
    home.list->emitState(ListBloc::Loaded{ListBloc::group(readRows(reply)), true});
    home.settle();
    const int layouts = home.part->layoutCount();
    const QList<GroupedContent> fresh = ListBloc::group(readRows(reply));
    for (auto _ : state) {
        home.list->emitState(ListBloc::Loaded{fresh, false});
        home.settle();
    }
    if (home.part->layoutCount() != layouts)
        state.SkipWithError("the unchanged poll rebuilt the cards");
}

double medianMs(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A poll at 2,000 rows beside a QJsonDocument parse of the same bytes, the whole of each poll as
// the client makes it, from the reply's bytes to the list painted: the read on a worker thread
// beside the list last read (each row's bytes told by their fingerprint, only the rows the last
// list did not hold parsed), the days (the days whose rows all came again taken whole from the
// list shown), the hand-over to the interface thread, the list's update and the repaint of its
// viewport. Unchanged: the read finds the same list and the column is handed back the list on
// show. One row changed: that row is read, its day replaced. The interface thread's share (the
// update and the repaint) apart. Medians of the rounds and the ratios to the parse.
void BM_PollBesideQJsonDocument(benchmark::State &state) {
    const QByteArray reply = visitReply(kRows, kDays);
    const ListBloc::ReadList first = ListBloc::readReply(reply, {});
    QByteArray changedReply = reply;
    const qsizetype at = changedReply.indexOf("\"status\":\"3\"");
    changedReply.replace(at, 12, "\"status\":\"4\"");
    HomeHost home;
    home.list->emitState(ListBloc::Loaded{first.groups, true});
    home.settle();
    std::vector<double> unchangedMs, changedMs, interfaceMs, parseMs;
    qsizetype parsedRows = -1, unchangedParsed = -1;
    const auto poll = [&](const QByteArray &bytes, qsizetype &parsed) {
        // A copy, as the network hands over.
        QFuture<ListBloc::ReadList> read =
            QtConcurrent::run([](const QByteArray &fresh,
                                 const ListBloc::ReadList &last) { return ListBloc::readReply(fresh, last); },
                              QByteArray(bytes.constData(), bytes.size()), first);
        read.waitForFinished();
        const ListBloc::ReadList got = read.result();
        parsed = got.rowsParsed;
        QElapsedTimer part;
        part.start();
        home.list->emitState(ListBloc::Loaded{got.same ? first.groups : got.groups, false});
        home.settle();
        home.part->dayList()->viewport()->repaint();
        return double(part.nsecsElapsed()) / 1e6;
    };
    QElapsedTimer clock;
    const int resets = home.part->visitModel()->resetCount();
    for (auto _ : state) {
        clock.start();
        poll(reply, unchangedParsed);
        unchangedMs.push_back(double(clock.nsecsElapsed()) / 1e6);

        clock.start();
        interfaceMs.push_back(poll(changedReply, parsedRows));
        changedMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        home.list->emitState(ListBloc::Loaded{first.groups, false});
        home.settle();
        state.ResumeTiming();

        clock.start();
        benchmark::DoNotOptimize(QJsonDocument::fromJson(reply).isObject());
        parseMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    if (unchangedParsed != 0 || parsedRows != 1)
        state.SkipWithError("the poll read more rows than changed");
    if (home.part->visitModel()->resetCount() != resets)
        state.SkipWithError("a poll rebuilt the list");
    const double unchangedPoll = medianMs(unchangedMs), changedPoll = medianMs(changedMs),
                 interfacePart = medianMs(interfaceMs), parse = medianMs(parseMs);
    auto ratio = [parse](double value) { return parse > 0 ? value / parse : 0; };
    state.counters["unchanged_ms"] = unchangedPoll;
    state.counters["changed_ms"] = changedPoll;
    state.counters["changed_interface_ms"] = interfacePart;
    state.counters["qjsondocument_ms"] = parse;
    state.counters["unchanged_ratio"] = ratio(unchangedPoll);
    state.counters["changed_ratio"] = ratio(changedPoll);
    state.counters["changed_interface_ratio"] = ratio(interfacePart);
    std::printf(
        "poll at %d rows, medians of %zu: unchanged, read to list shown %.3f ms (rows parsed %lld); one row "
        "changed, read to repaint %.3f ms (rows parsed %lld), of which the interface thread %.3f ms; "
        "QJsonDocument parse of the same reply %.3f ms; ratios %.3fx, %.3fx and %.3fx\n",
        kRows, parseMs.size(), unchangedPoll, (long long)unchangedParsed, changedPoll, (long long)parsedRows,
        interfacePart, parse, ratio(unchangedPoll), ratio(changedPoll), ratio(interfacePart));
}

BENCHMARK(BM_ReadReplyOffThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyToListShown)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PollSameReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollSameRowsColumnOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollBesideQJsonDocument)->Unit(benchmark::kMillisecond)->Iterations(25);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto *local = new LocalDatas;
    local->isOnline = true;
    get_it_bindings::getIt().registerSingleton(local);
    // Never asked here: the replies are handed to the list holder directly.
    get_it_bindings::getIt().registerSingleton(new DioServices);
    get_it_bindings::getIt().registerSingleton(registeredApiServices());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    get_it_bindings::getIt().reset();
    return 0;
}
