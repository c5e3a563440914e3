// The visit list's work per reply, without painting: grouping the rows by day and working out
// every card (the full rebuild after a fetch), and the poll that finds the list unchanged and
// leaves the cards as they are; the model and view of the list, filled and painted once.

#include "base/visits/appointment_details.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/visits/visit_list_reader.h"
#include "state/visits/list_bloc.h"
#include "views/visits/pc_existing_list_part.h"
#include "views/visits/visit_filter_proxy.h"
#include "views/visits/visit_list_model.h"
#include "views/visits/visit_list_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>

namespace {

// A list reply as the server sends it: rows over about a month, in every status.
QByteArray visitReply(int rows) {
    Json data = Json::array();
    const char *const kinds[] = {"Record", "dictate", "upload"};
    for (int i = 0; i < rows; ++i) {
        const int day = 1 + (i * 7) % 30;
        char appDate[16];
        std::snprintf(appDate, sizeof appDate, "04/%02d/2025", day);
        char bookDate[32];
        std::snprintf(bookDate, sizeof bookDate, "2025-04-%02d %02d:%02d:00", day, 8 + i % 10, i % 60);
        Json row = Json::object();
        row["bookingappointment_id"] = std::to_string(100000 + i);
        row["patient_id"] = std::to_string(5000 + i % 700);
        row["booktime_date"] = bookDate;
        row["is_read"] = i % 3 == 0 ? "1" : "0";
        row["ehr_posted_status"] = i % 5 ? "0" : "1";
        row["booktime_status"] = i % 11 ? "1" : "0";
        row["appDate"] = appDate;
        row["start_time"] = "10:30 AM";
        row["patient_fname"] = "Patient";
        row["patient_lname"] = "Lee";
        row["patient_name"] = i % 13 ? "Patient Lee" : "A patient whose name is far too long to show whole";
        row["mrn"] = "MRN-" + std::to_string(i);
        row["age"] = std::to_string(20 + i % 60);
        row["gender"] = i % 2 ? "Female" : "Male";
        row["appreason_name"] = "Follow-up";
        row["reason_forvisit"] = i % 4 ? "Cough and fever for three days" : "";
        row["audioType"] = kinds[i % 3];
        row["assembly_ai_content"] = std::string(600, 'x');
        row["audio_length"] = "00:12:05";
        row["audioId"] = std::to_string(700000 + i);
        row["status"] = std::to_string(i % 8);
        row["file_name"] = "a.mp3";
        row["audio_status"] = "2";
        data.push_back(row);
    }
    Json body = Json::object();
    body["status"] = "success";
    body["data"] = data;
    return QByteArray::fromStdString(body.dump());
}

QList<AppointmentDetails> parseRows(const QByteArray &reply) {
    const Json body = Json::parse(reply.constData(), reply.constData() + reply.size());
    QList<AppointmentDetails> rows;
    rows.reserve(qsizetype(body["data"].size()));
    for (const Json &row : body["data"])
        rows.append(AppointmentDetails::fromJson(row));
    return rows;
}

// A few uploads running, as the cards see them.
const QStringList kUploading{QStringLiteral("100007"), QStringLiteral("100070")};

bool sameDays(const QList<DayCards> &a, const QList<DayCards> &b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

// The rebuild after a fetch: day groups and every card.
void BM_ListRebuild(benchmark::State &state) {
    const QList<AppointmentDetails> rows = parseRows(visitReply(int(state.range(0))));
    for (auto _ : state) {
        const QList<GroupedContent> groups = ListBloc::group(rows);
        const QList<DayCards> days = pc_existing_list_part::dayCards(groups, kUploading, nullptr);
        benchmark::DoNotOptimize(days.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A poll whose reply equals what is shown: grouped, counted, worked out and compared; the cards
// are left alone. The reply is read on its own, so nothing is shared with what is shown.
void BM_PollUnchanged(benchmark::State &state) {
    const QByteArray reply = visitReply(int(state.range(0)));
    const QList<GroupedContent> shownGroups = ListBloc::group(parseRows(reply));
    const QList<DayCards> shown = pc_existing_list_part::dayCards(shownGroups, kUploading, nullptr);
    const QList<AppointmentDetails> fresh = parseRows(reply);
    for (auto _ : state) {
        const QList<GroupedContent> groups = ListBloc::group(fresh);
        const bool animate = ListBloc::rowCount(groups) != ListBloc::rowCount(shownGroups);
        const QList<DayCards> days = pc_existing_list_part::dayCards(groups, kUploading, nullptr);
        const bool keep = !animate && sameDays(days, shown);
        if (!keep)
            state.SkipWithError("the unchanged list would be laid out again");
        benchmark::DoNotOptimize(keep);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same poll including the reading of the reply's bytes into rows.
void BM_PollUnchangedWithReading(benchmark::State &state) {
    const QByteArray reply = visitReply(int(state.range(0)));
    const QList<GroupedContent> shownGroups = ListBloc::group(parseRows(reply));
    const QList<DayCards> shown = pc_existing_list_part::dayCards(shownGroups, kUploading, nullptr);
    for (auto _ : state) {
        const QList<GroupedContent> groups = ListBloc::group(parseRows(reply));
        const QList<DayCards> days = pc_existing_list_part::dayCards(groups, kUploading, nullptr);
        benchmark::DoNotOptimize(sameDays(days, shown));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// For comparison with the card widgets this list once made: the model filled and the view laid
// out and painted once (offscreen).
void BM_ModelAndView(benchmark::State &state) {
    const QList<GroupedContent> groups = ListBloc::group(parseRows(visitReply(int(state.range(0)))));
    for (auto _ : state) {
        VisitListModel model;
        VisitFilterProxy proxy;
        proxy.setSourceModel(&model);
        VisitListView view;
        view.setModel(&proxy);
        view.resize(287, 700);
        model.setGroups(groups, UploadMarks::of(kUploading, nullptr));
        view.doItemsLayout();
        benchmark::DoNotOptimize(view.viewport()->grab());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A reply's bytes read into rows as the list reads them (straight from the parse into records),
// beside a QJsonDocument parse of the same bytes, which builds a document and reads nothing.
void BM_ReadReply(benchmark::State &state) {
    const QByteArray reply = visitReply(int(state.range(0)));
    for (auto _ : state) {
        const visit_list_reader::Read read = visit_list_reader::read(reply);
        if (read.rows.size() != state.range(0))
            state.SkipWithError("the reply was not read");
        benchmark::DoNotOptimize(read.rows.size());
    }
    state.SetBytesProcessed(state.iterations() * reply.size());
}

void BM_ReadReplyQJsonDocument(benchmark::State &state) {
    const QByteArray reply = visitReply(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(reply).isObject());
    state.SetBytesProcessed(state.iterations() * reply.size());
}

BENCHMARK(BM_ReadReply)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReplyQJsonDocument)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRebuild)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollUnchanged)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollUnchangedWithReading)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelAndView)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    get_it_bindings::getIt().registerSingleton(new LocalDatas);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    get_it_bindings::getIt().reset();
    return 0;
}
