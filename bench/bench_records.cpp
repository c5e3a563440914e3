/*
 * Measures how the cost of handling visit records grows with their number, in time per run and as
 * a linear fit. A generated server reply is parsed, its apostrophes repaired, its rows turned into
 * records and these grouped by date; one benchmark times that whole path, and two others time the
 * record conversion and the grouping alone. A fourth sends a queue of upload entries through JSON
 * text and back. Input is built before each timed loop from the row index alone, so every run of a
 * given size sees the same data.
 */
#include "base/visits/appointment_details.h"
#include "base/visits/grouped_notes.h"
#include "base/visits/upload_audio_model.h"
#include "services/server/api_services.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <string>

namespace {

// A visit-list reply as the server sends it: rows over about two months, some numbers sent as
// numbers, some names with encoded apostrophes.
QByteArray visitReply(int rows) {
    Json data = Json::array();
    const char *const kinds[] = {"Record", "dictate", "upload"};
    for (int i = 0; i < rows; ++i) {
        // Since 7 divides 28, the day is only ever 1, 8, 15 or 22, and the month follows the
        // parity of i. Together they give four dates however many rows there are: 04/01, 05/08,
        // 04/15 and 05/22. Larger inputs therefore make longer groups, not more of them.
        const int day = 1 + (i * 7) % 28;
        const int month = 4 + (i % 2);
        char appDate[16];
        std::snprintf(appDate, sizeof appDate, "%02d/%02d/2025", month, day);
        // Hours run from 08 to 17 and minutes from 00 to 59. Row 75 gets day 22, month 5, hour 13
        // and minute 15, so "2025-05-22 13:15:00".
        char bookDate[32];
        std::snprintf(bookDate, sizeof bookDate, "2025-%02d-%02d %02d:%02d:00", month, day, 8 + i % 10,
                      i % 60);
        Json row = Json::object();
        row["bookingappointment_id"] = 100000 + i;
        row["patient_id"] = std::to_string(5000 + i % 700);
        row["booktime_date"] = bookDate;
        row["is_read"] = i % 3 == 0 ? "1" : "0";
        row["ehr_posted_status"] = i % 5;
        row["booktime_status"] = "active";
        row["appDate"] = appDate;
        row["start_time"] = "10:30 AM";
        row["patient_fname"] = "Patient";
        row["patient_lname"] = i % 9 == 0 ? "O&#039;Neil" : "Lee";
        // Every ninth row also carries spaces around the full name, beside the encoded apostrophe.
        row["patient_name"] = i % 9 == 0 ? " Patient O&#039;Neil " : "Patient Lee";
        row["mrn"] = "MRN-" + std::to_string(i);
        row["age"] = std::to_string(20 + i % 60);
        row["DOB"] = "01/01/1980";
        row["gender"] = i % 2 ? "Female" : "Male";
        row["phone_code"] = "+1";
        row["mobile"] = "5550100";
        row["email"] = "patient@example.org";
        row["appreason_name"] = "Follow-up";
        // This text has an encoded apostrophe in every row, so the repair has something to replace
        // even where the name is plain.
        row["reason_forvisit"] = "Cough and fever for three days, patient&#039;s own words";
        row["audioType"] = kinds[i % 3];
        // A fixed 600 characters per row stand for the transcript; at 5000 rows that alone is 3 MB
        // of the reply.
        row["assembly_ai_content"] = std::string(600, 'x');
        row["level4_edited_content"] = nullptr;
        row["audioFile"] = "https://files.example.org/audio/" + std::to_string(i) + ".mp3";
        row["audio_length"] = "00:12:05";
        row["documentStatus"] = "done";
        row["audioId"] = 700000 + i;
        row["status"] = i % 8;
        row["docFile"] = nullptr;
        row["docId"] = nullptr;
        row["file_name"] = i % 4 ? "a.mp3" : "";
        row["visit_cc"] = "cough";
        row["MeetingID"] = nullptr;
        row["isASRDocumented"] = "1";
        row["isPlainTextDocumented"] = "0";
        row["audio_status"] = i % 4;
        data.push_back(std::move(row));
    }
    Json reply = Json::object();
    reply["status"] = "success";
    reply["message"] = "Appointment list";
    reply["data"] = std::move(data);
    // The QByteArray constructor copies the bytes, so the result stays valid after this local
    // string is gone.
    const std::string text = reply.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

Json repairApostrophes(const Json &row) {
    return ApiServices::repairApostrophes(row);
}

// Turns a reply body into records in the order of its rows, repairing each row just before it is
// converted.
QList<AppointmentDetails> readVisitRows(const QByteArray &body) {
    const Json reply = json_reader::parse(body);
    QList<AppointmentDetails> rows;
    // A reference into the parsed reply, which has to stay alive until the loop below is done.
    const Json &data = reply.at("data");
    rows.reserve(qsizetype(data.size()));
    for (const Json &row : data)
        rows.append(AppointmentDetails::fromJson(repairApostrophes(row)));
    return rows;
}

void BM_ReadVisitReplyAndGroup(benchmark::State &state) {
    const QByteArray body = visitReply(int(state.range(0)));
    for (auto _ : state) {
        // The parsed reply, the records and the groups are made anew in each iteration, so their
        // allocation and release are timed too.
        const QList<GroupedContent> groups = grouped_notes::groupItemsByDate(readVisitRows(body));
        benchmark::DoNotOptimize(groups.constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * body.size());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadVisitReplyAndGroup)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The records alone, from rows already parsed and repaired.
void BM_VisitRowsFromJson(benchmark::State &state) {
    const Json reply = json_reader::parse(visitReply(int(state.range(0))));
    Json rows = Json::array();
    // Parsing and repair happen here, ahead of the timed loop, which leaves only the conversion to
    // be measured.
    for (const Json &row : reply.at("data"))
        rows.push_back(repairApostrophes(row));
    for (auto _ : state) {
        QList<AppointmentDetails> read;
        read.reserve(qsizetype(rows.size()));
        for (const Json &row : rows)
            read.append(AppointmentDetails::fromJson(row));
        benchmark::DoNotOptimize(read.constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_VisitRowsFromJson)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_GroupVisitRows(benchmark::State &state) {
    const QList<AppointmentDetails> rows = readVisitRows(visitReply(int(state.range(0))));
    for (auto _ : state) {
        const QList<GroupedContent> groups = grouped_notes::groupItemsByDate(rows);
        benchmark::DoNotOptimize(groups.constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GroupVisitRows)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// An upload entry that varies with i: odd entries are "Record" and even ones "Dictate", and every
// fifth is marked as an upload. The file name repeats after 60 entries (7 and 67 both end in
// "_07"), while the recorded path stays distinct.
UploadAudioModel queuedEntry(int i) {
    UploadAudioModel m;
    m.patientName = QStringLiteral("Patient %1").arg(i);
    m.fileSize = QStringLiteral("1.2 MB");
    m.selDate = QStringLiteral("2025-05-02");
    m.txtAudioPriority = QStringLiteral("0");
    m.txtAudioType = i % 2 ? QStringLiteral("Record") : QStringLiteral("Dictate");
    m.txtAudioTypeDuration = QString();
    m.txtDocComments = QString();
    m.txtFileLength = QStringLiteral("00:12:05");
    m.txtGender = QStringLiteral("Female");
    m.txtFileName = QStringLiteral("2025_05_02_10_30_%1").arg(i % 60, 2, 10, QLatin1Char('0'));
    m.txtAppTime = QStringLiteral("10:30");
    m.reason = QStringLiteral("Cough and fever");
    m.recordedPath = QStringLiteral("/home/provider/.local/share/klvr/recordings/%1.wav").arg(i);
    m.patientType = QStringLiteral("New Patient");
    m.apptTemplateTxt = QStringLiteral("SOAP");
    m.apptTemplateId = QStringLiteral("7");
    m.age = QStringLiteral("42");
    m.audioId = QString();
    m.is_upload = i % 5 == 0;
    m.audioCompleted = true;
    return m;
}

void BM_UploadQueueWriteAndRead(benchmark::State &state) {
    QList<UploadAudioModel> queue;
    for (int i = 0; i < state.range(0); ++i)
        queue.append(queuedEntry(i));
    for (auto _ : state) {
        Json array = Json::array();
        for (const UploadAudioModel &entry : queue)
            array.push_back(entry.toJson());
        const std::string stored = array.dump();
        const Json back = Json::parse(stored);
        QList<UploadAudioModel> read;
        read.reserve(qsizetype(back.size()));
        for (const Json &entry : back)
            read.append(UploadAudioModel::fromJson(entry));
        // Compares the count and the last entry only, which keeps the check cheap, as it runs
        // inside the timed loop. The size is tested first; calling back() needs a queue that is
        // not empty, which the sizes registered below ensure.
        if (read.size() != queue.size() || !(read.back() == queue.back()))
            state.SkipWithError("queue did not read back");
        benchmark::DoNotOptimize(read.constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UploadQueueWriteAndRead)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

// The library's main makes no Qt application object, so code measured here has to work without
// one.
BENCHMARK_MAIN();
