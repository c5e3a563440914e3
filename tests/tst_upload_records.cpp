#include "base/visits/add_patient.h"
#include "base/visits/direct_appointment.h"
#include "base/visits/new_patient.h"
#include "base/visits/upload_audio_model.h"
#include "base/visits/upload_direct_appointment.h"
#include "support/record_reading.h"

#include <QtTest>

using namespace record_reading;

namespace {

// A queued (offline) entry, as the patient panel fills it.
UploadAudioModel queuedEntry() {
    UploadAudioModel m;
    m.patientName = "Ann O'Neil";
    m.fileSize = "1.2 MB";
    m.selDate = "2025-05-02";
    m.txtAudioPriority = "0";
    m.txtAudioType = "Record";
    m.txtAudioTypeDuration = "";
    m.txtDocComments = "";
    m.txtFileLength = "00:12:05";
    m.txtGender = "Female";
    m.txtFileName = "2025_05_02_10_30_00";
    m.txtAppTime = "10:30";
    m.reason = "cough";
    m.recordedPath = "/home/u/.local/share/klvr/rec 1.wav";
    m.patientType = "New Patient";
    m.apptTemplateTxt = "SOAP";
    m.apptTemplateId = "7";
    m.age = "";
    m.audioId = "";
    m.audioCompleted = true;
    return m;
}

UploadAudioModel onlineEntry() {
    UploadAudioModel m = queuedEntry();
    m.appointment_id = "9001";
    m.patient_id = "77";
    m.audioId = "55";
    m.age = "42";
    m.txtFileName = "2025_05_02_10_30_00_900177.mp3";
    m.is_upload = true;
    m.audioCompleted = false;
    m.exsistingAppointment = true;
    return m;
}

UploadAudioModel bareEntry() {
    UploadAudioModel m;
    m.patientName = "";
    m.patientType = "";
    m.age = "";
    m.audioId = "";
    return m;
}

UploadAudioModel awkwardTexts() {
    UploadAudioModel m = queuedEntry();
    m.patientName = QString::fromUtf8("Zoë \"Bo\" Łukasz \\ 漢字 \U0001F600");
    m.reason = "line one\nline two\t\u0001";
    m.txtFirstName = "";
    m.txtIsAddendum = "0";
    return m;
}

// An entry with the queue's bookkeeping set: written only when set, read back the same.
UploadAudioModel trackedEntry() {
    UploadAudioModel m = queuedEntry();
    m.entryId = "0c4f6c1e-4d1b-4d59-9d0a-6a3f2b8e7d10";
    m.providerId = "7";
    m.uploadForm = UploadAudioModel::uploadFormDirect;
    m.inFlight = true;
    return m;
}

const char *const storedEntry =
    R"({"is_upload":false,"patientName":"Ann","appointment_id":null,"fileSize":"1 MB","patient_id":null,)"
    R"("selDate":"2025-05-02","txtAudioPriority":"0","txtAudioType":"Dictate","txtAudioTypeDuration":"",)"
    R"("txtDocComments":"","txtFileLength":"00:00:10","txtFirstName":null,"txtLastName":null,"txtGender":"F",)"
    R"("txtIsAddendum":null,"txtFileName":"2025_05_02_10_30_00","txtAppTime":"10:30","reason":null,)"
    R"("recordedPath":"/tmp/a.wav","patientType":"New Patient","apptTemplateTxt":null,"apptTemplateId":null,)"
    R"("age":"","audioId":"","audioCompleted":true,"exsistingAppointment":false})";

} // namespace

class TestUploadRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void uploadRoundTrip_data() {
        QTest::addColumn<UploadAudioModel>("record");
        QTest::newRow("queued") << queuedEntry();
        QTest::newRow("online, existing visit") << onlineEntry();
        QTest::newRow("only the required fields") << bareEntry();
        QTest::newRow("awkward texts") << awkwardTexts();
        QTest::newRow("queue bookkeeping") << trackedEntry();
    }
    void uploadRoundTrip() {
        QFETCH(UploadAudioModel, record);
        // Through the stored text, as the pending-upload queue keeps it.
        const std::string text = record.toJson().dump();
        const UploadAudioModel back =
            UploadAudioModel::fromJson(json_reader::parse(QByteArray::fromStdString(text)));
        QVERIFY(back == record);
        QCOMPARE(back.toJson().dump(), text);
        // Absent stays absent and the empty text stays the empty text.
        QCOMPARE(back.txtFirstName.has_value(), record.txtFirstName.has_value());
        QCOMPARE(back.txtLastName.has_value(), record.txtLastName.has_value());
        QCOMPARE(back.txtIsAddendum.has_value(), record.txtIsAddendum.has_value());
    }

    void queueOfEntriesRoundTrip() {
        const QList<UploadAudioModel> queue = {queuedEntry(), onlineEntry(), bareEntry(), awkwardTexts()};
        Json array = Json::array();
        for (const auto &entry : queue)
            array.push_back(entry.toJson());
        const Json back = json_reader::parse(QByteArray::fromStdString(array.dump()));
        QCOMPARE(qsizetype(back.size()), queue.size());
        for (qsizetype i = 0; i < queue.size(); ++i)
            QVERIFY(UploadAudioModel::fromJson(back[size_t(i)]) == queue[i]);
    }

    void uploadWrittenInOrder() {
        const UploadAudioModel m = UploadAudioModel::fromJson(parsed(storedEntry));
        QCOMPARE(dumped(m.toJson()), QString::fromLatin1(storedEntry));
        // Key order on reading does not matter.
        Json reversed = Json::object();
        const Json original = parsed(storedEntry);
        for (auto it = original.rbegin(); it != original.rend(); ++it)
            reversed[it.key()] = it.value();
        QVERIFY(UploadAudioModel::fromJson(reversed) == m);
    }

    void uploadReading_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        const QString stored = storedEntry;
        QTest::newRow("stored") << stored << true;
        QTest::newRow("minimal")
            << R"({"patientName":"","patientType":"","age":"","audioId":"","audioCompleted":false})" << true;
        QTest::newRow("patientName missing")
            << QString(stored).replace(R"("patientName":"Ann",)", "") << false;
        QTest::newRow("patientName null")
            << QString(stored).replace(R"("patientName":"Ann")", R"("patientName":null)") << false;
        QTest::newRow("patientType missing")
            << QString(stored).replace(R"("patientType":"New Patient",)", "") << false;
        QTest::newRow("age missing") << QString(stored).replace(R"("age":"",)", "") << false;
        QTest::newRow("age a number") << QString(stored).replace(R"("age":"")", R"("age":42)") << false;
        QTest::newRow("audioId missing") << QString(stored).replace(R"("audioId":"",)", "") << false;
        QTest::newRow("audioCompleted missing")
            << QString(stored).replace(R"(,"audioCompleted":true)", "") << false;
        QTest::newRow("audioCompleted null")
            << QString(stored).replace(R"("audioCompleted":true)", R"("audioCompleted":null)") << false;
        QTest::newRow("audioCompleted a text")
            << QString(stored).replace(R"("audioCompleted":true)", R"("audioCompleted":"true")") << false;
        QTest::newRow("is_upload a text")
            << QString(stored).replace(R"("is_upload":false)", R"("is_upload":"no")") << false;
        QTest::newRow("exsistingAppointment a number")
            << QString(stored).replace(R"("exsistingAppointment":false)", R"("exsistingAppointment":0)")
            << false;
        QTest::newRow("reason a number")
            << QString(stored).replace(R"("reason":null)", R"("reason":5)") << false;
        QTest::newRow("not an object") << R"("entry")" << false;
    }
    void uploadReading() {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QCOMPARE(readable<UploadAudioModel>(json), ok);
    }

    void uploadFlagDefaults() {
        const UploadAudioModel m = UploadAudioModel::fromJson(
            parsed(R"({"patientName":"A","patientType":"T","age":"1","audioId":"","audioCompleted":true})"));
        QVERIFY(!m.is_upload);
        QVERIFY(!m.exsistingAppointment);
        QVERIFY(m.audioCompleted);
        QVERIFY(!m.txtFileName);
    }

    void directVisitBody() {
        const DirectAppointment d{"Ann Lee", "cough",       "SOAP", "7",     "2025-05-02",
                                  "9:5",     "New Patient", "42",   "Female"};
        QCOMPARE(
            dumped(d.toJson()),
            QStringLiteral(R"({"PatientId":"","PatientName":"Ann Lee","PatientTempId":"","AppointmentId":"",)"
                           R"("ApptReason":"cough","ApptTemplateTxt":"SOAP","ApptTemplateId":"7",)"
                           R"("ApptDate":"2025-05-02","ApptTime":"9:5","AppointmentType":"New Patient",)"
                           R"("AppointmentTypeId":"","age":"42","genderTxt":"Female"})"));
    }

    void patientFormWrittenInOrder() {
        AddPatient p;
        p.txtMRN = "MRN-1";
        p.txtGender = "Female";
        p.txtAppDate = "05/02/2025";
        p.txtAppTime = "9:5";
        p.txtPatientType = "New Patient";
        p.txtage = "0";
        p.apptTemplateTxt = "SOAP";
        p.apptTemplateId = "7";
        p.patientName = "Ann";
        QCOMPARE(dumped(p.toJson()),
                 QStringLiteral(
                     R"({"patientName":"Ann","txtMRN":"MRN-1","txtGender":"Female",)"
                     R"("txtAppDate":"05/02/2025","txtAppTime":"9:5","txtAppReason":null,)"
                     R"("txtPatientType":"New Patient","patient_id":null,"txtdobdate":null,"txtage":"0",)"
                     R"("apptTemplateId":"7","apptTemplateTxt":"SOAP"})"));
    }

    void creationReply_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        const QString reply =
            R"({"status":"success","message":"Added","AppointmentId":"1","PatientId":"2",)"
            R"("AudioId":"3","data":{"resStatus":"1","resMessgae":"ok","appointment_id":"10",)"
            R"("patient_id":"20","audioId":"30","generalProviderId":7}})";
        QTest::newRow("complete") << reply << true;
        QTest::newRow("message missing") << QString(reply).replace(R"("message":"Added",)", "") << false;
        QTest::newRow("AudioId a number")
            << QString(reply).replace(R"("AudioId":"3")", R"("AudioId":3)") << false;
        QTest::newRow("data missing")
            << QString(reply).left(reply.indexOf(QStringLiteral(",\"data\""))) + QStringLiteral("}") << false;
        QTest::newRow("data a list")
            << QString(reply).replace(R"("data":{)", R"("data":[{)").replace("7}}", "7}]}") << false;
        QTest::newRow("resMessgae missing") << QString(reply).replace(R"("resMessgae":"ok",)", "") << false;
        QTest::newRow("audioId null")
            << QString(reply).replace(R"("audioId":"30")", R"("audioId":null)") << false;
        QTest::newRow("generalProviderId missing")
            << QString(reply).replace(R"(,"generalProviderId":7)", "") << true;
    }
    void creationReply() {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QCOMPARE(readable<NewPatient>(json), ok);
    }

    void creationReplyValues() {
        const NewPatient p = NewPatient::fromJson(parsed(
            R"({"status":"success","message":"Added","AppointmentId":"1","PatientId":"2","AudioId":"3",)"
            R"("data":{"generalProviderId":7,"audioId":"30","patient_id":"20","appointment_id":"10",)"
            R"("resMessgae":"ok","resStatus":"1"}})"));
        QCOMPARE(p.data.generalProviderId, QStringLiteral("7"));
        QCOMPARE(p.data.appointment_id, QStringLiteral("10"));
        QCOMPARE(dumped(p.toJson()),
                 QStringLiteral(
                     R"({"AppointmentId":"1","PatientId":"2","AudioId":"3","message":"Added",)"
                     R"("status":"success","data":{"resStatus":"1","resMessgae":"ok",)"
                     R"("appointment_id":"10","patient_id":"20","audioId":"30","generalProviderId":"7"}})"));
        QVERIFY(NewPatient::fromJson(p.toJson()) == p);
        const PatientData d = PatientData::fromJson(parsed(
            R"({"resStatus":"1","resMessgae":"ok","appointment_id":"10","patient_id":"20","audioId":"30"})"));
        QCOMPARE(d.generalProviderId, QStringLiteral("null"));
    }

    void directJobIsAPlainValue() {
        const UploadDirectAppointment job{"1 MB",
                                          "00:00:10",
                                          "2025_05_02_10_30_00_9001_77.mp3",
                                          "Record",
                                          QDateTime(QDate(2025, 5, 2), QTime(10, 30)),
                                          "77",
                                          "9001",
                                          "55",
                                          "/tmp/a.wav",
                                          true};
        UploadDirectAppointment copy = job;
        QVERIFY(copy == job);
        copy.completed = false;
        QVERIFY(!(copy == job));
    }
};

QTEST_GUILESS_MAIN(TestUploadRecords)
#include "tst_upload_records.moc"
