// The home's visit list as the user sees it: the real column (PcExistingListPart) on a host that
// provides the holders the home provides, offscreen.
//  - BM_ReplyToListShown: a list reply reaches the list holder (Loaded, with the entrance) until
//    the column shows every card laid out.
//  - BM_PollSameRows: the 5 s poll's reply with the same rows, read afresh from the reply bytes as
//    the poll does, until the column has dealt with it. The cards must stay as they are.

#include "Bloc/between_list_and_record/between_list_and_record_bloc.h"
#include "Bloc/home_screen/home_screen_pc_bloc.h"
#include "Bloc/list/list_bloc.h"
#include "Bloc/pc_start_visit/pc_start_visit_bloc.h"
#include "Models/appointment_detail_model.h"
#include "Services/local_datas.h"
#include "Views/pc_existing_list_part.h"
#include "platform/navigator.h"
#include "platform/service_locator.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QDate>
#include <QLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <string>

namespace {

constexpr int kRows = 2000;
constexpr int kDays = 30;

// The list holder with its replies handed in directly, so the figures leave the network out.
class ReplyListBloc : public ListBloc {
public:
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
        part = new PcExistingListPart(1366 * 0.21, host.get());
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
        auto *page = part->findChild<QScrollArea *>(QStringLiteral("dayList"));
        if (page && page->widget() && page->widget()->layout())
            page->widget()->layout()->activate();
        QCoreApplication::sendPostedEvents();
    }
    void dropDeleted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

void BM_ReplyToListShown(benchmark::State &state) {
    const QList<GroupedContent> groups = ListBloc::group(readRows(visitReply(kRows, kDays)));
    HomeHost home;
    for (auto _ : state) {
        home.list->emitState(ListBloc::Loaded{groups, true});
        home.settle();
        state.PauseTiming();
        if (home.part->cards().size() != kRows || home.part->bodyKind() != QLatin1String("list"))
            state.SkipWithError("the list does not show every card");
        // The entrance starts over with the next reply; the old cards go first.
        home.list->emitState(ListBloc::Loading{});
        home.settle();
        home.dropDeleted();
        state.ResumeTiming();
    }
    state.counters["days"] = double(groups.size());
}

void BM_PollSameRows(benchmark::State &state) {
    const QByteArray reply = visitReply(kRows, kDays);
    HomeHost home;
    home.list->emitState(ListBloc::Loaded{ListBloc::group(readRows(reply)), true});
    home.settle();
    const int layouts = home.part->layoutCount();
    const VisitCardView *first = home.part->cards().value(0);
    for (auto _ : state) {
        // What the poll does with the reply: read the rows, group them by day, compare the
        // count, hand the result to the column.
        QList<GroupedContent> groups = ListBloc::group(readRows(reply));
        const bool changed = ListBloc::rowCount(groups) != kRows;
        home.list->emitState(ListBloc::Loaded{std::move(groups), changed});
        home.settle();
    }
    if (home.part->layoutCount() != layouts || home.part->cards().value(0) != first)
        state.SkipWithError("the unchanged poll rebuilt the cards");
    state.counters["rebuilds"] = double(home.part->layoutCount() - layouts);
}

// The column's share of the poll alone: the rows already read and grouped.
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

BENCHMARK(BM_ReplyToListShown)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PollSameRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollSameRowsColumnOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto *local = new LocalDatas;
    local->isOnline = true;
    get_it_bindings::getIt().registerSingleton(local);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    get_it_bindings::getIt().reset();
    return 0;
}
