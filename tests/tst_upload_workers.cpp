/*
 * Runs the client's three recording uploads (a just-saved online visit, a direct appointment job
 * and the drain of the offline queue) against a fake HTTP server and a store in a temporary
 * folder. A test puts records into the session or the queue, starts a task, waits for it with
 * QCoro, then checks the recorded requests, the store, the session and the shown messages. The
 * tests share one server, store, session and worker gate, so init() resets them before each row
 * and cleanup() frees held workers. Expected forms are ordered lists, so the order of fields
 * counts.
 */
#include "base/account/user_info.h"
#include "base/common/dev_debug_extension.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/secrets.h"
#include "services/common/service_locator.h"
#include "services/common/storage_services.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "services/visits/independent_threads.h"
#include "support/fake_api_main.h"
#include "support/fake_server.h"
#include "support/file_size_limit.h"
#include "support/message_recorder.h"
#include "support/registered_services.h"
#include "views/shell/service_bindings.h"
#include "views/visits/pending_upload_screen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <atomic>

using test_support::actionOf;
using test_support::FakeServer;
using test_support::MultipartPart;
using test_support::RecordedRequest;
using test_support::ScriptedReply;

// Lets a ScriptedReply be a data column that QFETCH can read. The macro must stand at global
// scope, which is why it comes before the unnamed namespace.
Q_DECLARE_METATYPE(test_support::ScriptedReply)

namespace {

using Fields = QList<QPair<QByteArray, QByteArray>>;

// Compared with the recorded request target as a whole, so the order of the query items counts
// too. The online, the direct and the queue uploads share this target; only the creation of a
// visit uses the other one.
const QByteArray kUploadTarget =
    "/KelvoraAiNotes/api/?actionVal=addPelmarAppAudioContent&moduleVal=DictavoNotes";
const QByteArray kCreateTarget =
    "/KelvoraAiNotes/api/?actionVal=addUnknownAppAudioContent&moduleVal=DictavoNotes";
// init() puts this into the session as its jwt, so a request that carries another token did not
// take it from the session of the running test.
const QString kToken = QStringLiteral("tok-123");

// Bytes that would break a form written as text: boundaries' dashes, line breaks, zero bytes.
QByteArray recordingBytes(int seed) {
    // The prefix is 20 bytes long, so a recording has 3020 bytes. Since 31 and 256 share no
    // factor, the loop passes through each byte value once in 256 steps. The seed shifts the
    // start: seed 1 gives 1, 32, 63 and so on, so recordings with different small seeds differ and
    // a mixed-up file shows in the comparison.
    QByteArray bytes = "RIFF--\r\n--boundary\r\n";
    for (int i = 0; i < 3000; ++i)
        bytes.append(char((i * 31 + seed) % 256));
    return bytes;
}

QString writeRecording(const QString &name, const QByteArray &bytes) {
    // The file lies in the temporary folder and is truncated when opened, so a name used by an
    // earlier row is simply overwritten. The QFile closes when the function returns, so the bytes
    // are on disk before an upload reads the path.
    const QString path = StorageServices::getTempPath() + QLatin1Char('/') + name;
    QFile file(path);
    // QVERIFY returns without a value and so cannot stand in a function that returns a path;
    // qFatal ends the run instead.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write a recording");
    file.write(bytes);
    return path;
}

UploadAudioModel visitRecord(const QString &path) {
    // The common starting record: completed, recorded in the client, with the ids of an existing
    // visit. onlineFields() states the form this record must give, so a value changed here has to
    // change there as well.
    UploadAudioModel m;
    m.patientName = QStringLiteral("Jane Roe");
    m.appointment_id = QStringLiteral("A-7");
    m.fileSize = QStringLiteral("3 kb");
    m.patient_id = QStringLiteral("P-9");
    m.selDate = QStringLiteral("2024-03-05");
    m.txtAudioPriority = QStringLiteral("0");
    m.txtAudioType = QStringLiteral("Record");
    m.txtAudioTypeDuration = QString();
    m.txtDocComments = QString();
    m.txtFileLength = QStringLiteral("00:42");
    m.txtGender = QStringLiteral("Female");
    // The online form uses this name twice: as the txtFileName field and as the file name of the
    // audio part, whatever the file on disk is called.
    m.txtFileName = QStringLiteral("2024_03_05_09_05_00.mp3");
    // Together with selDate this gives the form's dateTimeString: 2024-03-05 and 9:05 become
    // "2024-03-05 9:05:00", with the hour left at one digit.
    m.txtAppTime = QStringLiteral("9:05");
    m.reason = QStringLiteral("Follow-up");
    m.recordedPath = path;
    m.patientType = QStringLiteral("New Patient");
    m.apptTemplateTxt = QStringLiteral("SOAP");
    m.apptTemplateId = QStringLiteral("12");
    m.age = QStringLiteral("41");
    m.audioId = QStringLiteral("AU-3");
    m.audioCompleted = true;
    return m;
}

// A new visit saved while offline.
UploadAudioModel queuedRecord(const QString &name, const QString &path, bool picked = false) {
    UploadAudioModel m = visitRecord(path);
    m.patientName = name;
    // Without an appointment id, a patient id and an audio id the drain has to create the visit on
    // the server before it can upload the recording.
    m.appointment_id.reset();
    m.patient_id.reset();
    m.audioId = QString();
    // No extension here: the drain appends the new ids and ".mp3" itself, as withVisit() does for
    // the expected value.
    m.txtFileName = QStringLiteral("2024_03_05_09_05_00");
    m.is_upload = picked;
    return m;
}

// The online form of visitRecord(), completed, recorded in the client.
Fields onlineFields() {
    // The 19 fields in the order they must be sent. The comparison is between lists, so a field
    // that moves fails the test just as a wrong value does. The rows of the online test derive
    // their variants from this list.
    return {{"is_from", "DirectVisit"},
            {"PatientName", "Jane Roe"},
            {"PatientTempId", "P-9"},
            {"AppointmentId", "A-7"},
            {"ApptReason", "Follow-up"},
            {"txtFileName", "2024_03_05_09_05_00.mp3"},
            {"ApptTemplateId", "12"},
            {"ApptDate", "2024-03-05"},
            {"ApptTime", "9:05"},
            {"txtAudioType", "Record"},
            {"AppointmentType", "New Patient"},
            {"AppointmentTypeId", ""},
            {"age", "41"},
            {"genderTxt", "Female"},
            {"AudioId", "AU-3"},
            {"fileSize", "3 kb"},
            {"duration", "00:42"},
            {"ApptTemplateTxt", "SOAP"},
            {"dateTimeString", "2024-03-05 9:05:00"}};
}

// Takes the list by value, so the caller's copy stays whole. With kPausedDrops it leaves 9 of the
// 19 online fields, among them the three ids, the file name and the time stamp.
Fields without(Fields fields, const QList<QByteArray> &names) {
    fields.removeIf([&names](const auto &field) { return names.contains(field.first); });
    return fields;
}

// Changes the value where the field stands and so keeps the order. A name that is not in the list
// changes nothing and raises no error, so a misspelt name would leave the expected form as it was.
Fields replaced(Fields fields, const QByteArray &name, const QByteArray &value) {
    for (auto &field : fields)
        if (field.first == name)
            field.second = value;
    return fields;
}

// A 200 that proves nothing was kept: what a crashed script, a captive portal or a proxy sends.
// JSON goes as JSON, anything else as a web page.
ScriptedReply answer(const QByteArray &body, int status = 200) {
    // The first byte picks the content type: "{}" and "[]" stay JSON, while "1", an empty body and
    // a page become text/html. A test that wants JSON text served as a page has to set contentType
    // itself.
    ScriptedReply reply = ScriptedReply::json(body, status);
    if (!body.startsWith('{') && !body.startsWith('['))
        reply.contentType = "text/html; charset=utf-8";
    return reply;
}
// The same page has two outcomes in these tests: as the reply to a visit's creation it is a
// failure, because it holds no ids, while as a 200 reply to an upload it counts as taken.
const QByteArray kHtmlPage = "<html><body><b>Fatal error</b>: Allowed memory size exhausted</body></html>";

// The ten fields that a paused recording of an existing visit leaves out. A paused recording of a
// new visit still sends them.
const QList<QByteArray> kPausedDrops = {"PatientName", "ApptReason",      "ApptTemplateId",    "ApptDate",
                                        "ApptTime",    "AppointmentType", "AppointmentTypeId", "age",
                                        "genderTxt",   "ApptTemplateTxt"};

// A recorded upload split into its text fields, in the order sent, and its audio part. While
// wellFormed is false, problem says why and the other members may be only partly filled, so the
// tests check wellFormed first and print problem.
struct Form {
    Fields fields;
    MultipartPart file;
    bool wellFormed = false;
    QString problem;
};

// The text parts must come first, without file name or content type, then exactly one file part.
Form formOf(const RecordedRequest &request) {
    Form form;
    const auto parts = test_support::parseMultipart(request);
    if (!parts || parts->isEmpty()) {
        form.problem = QStringLiteral("not a multipart body");
        return form;
    }
    // Stops one short of the end, because the last part is the file. A body with a single part
    // therefore gives no fields and that part as the file.
    for (qsizetype i = 0; i + 1 < parts->size(); ++i) {
        const MultipartPart &part = parts->at(i);
        // The one header allowed must read exactly form-data; name="AudioId", for the part
        // AudioId, for example. An added file name, content type or further header ends the
        // parsing with a problem.
        if (part.hasFilename || !part.contentType.isEmpty() || part.headers.size() != 1 ||
            part.headers.first().second != "form-data; name=\"" + part.name + '"') {
            form.problem = QStringLiteral("text part %1 has other headers").arg(QString::fromUtf8(part.name));
            return form;
        }
        form.fields.append({part.name, part.data});
    }
    // Taken by its position alone; the tests that care compare its name, file name, content type
    // and bytes themselves.
    form.file = parts->last();
    form.wellFormed = true;
    return form;
}

QByteArray newPatientReply(const QByteArray &appointment, const QByteArray &patient,
                           const QByteArray &audio) {
    // The ids at the top level are "x" and the real ones stand under data. A client that read the
    // top level would send "x" and fail the field comparisons.
    return R"({"AppointmentId":"x","PatientId":"x","AudioId":"x","message":"ok","status":"success",)"
           R"("data":{"resStatus":"1","resMessgae":"ok","appointment_id":")" +
           appointment + R"(","patient_id":")" + patient + R"(","audioId":")" + audio +
           R"(","generalProviderId":7}})";
}

// The entries without the queue's bookkeeping (identity, provider, form, in-flight mark, the last
// refusal, the day the drain created the visit).
QList<UploadAudioModel> bare(QList<UploadAudioModel> entries) {
    // Works on a copy of the list, so the stored entries keep their bookkeeping. Without this step
    // an expected record built by hand could not equal a stored one, whose identity and marks are
    // set by the queue.
    for (UploadAudioModel &entry : entries) {
        entry.entryId.clear();
        entry.providerId.reset();
        entry.uploadForm.reset();
        entry.inFlight = false;
        entry.refusal.reset();
        entry.visitDay.reset();
    }
    return entries;
}

// A queued entry once the drain created its visit.
UploadAudioModel withVisit(UploadAudioModel entry, const QString &appointment, const QString &patient,
                           const QString &audio) {
    entry.appointment_id = appointment;
    entry.patient_id = patient;
    entry.audioId = audio;
    // For example "2024_03_05_09_05_00" with AP2 and PT2 gives "2024_03_05_09_05_00_AP2PT2.mp3".
    // The entry passed in must still have its bare name; applied twice, the suffix would stand
    // there twice.
    entry.txtFileName = entry.txtFileName.value_or(QString()) + QLatin1Char('_') + appointment + patient +
                        QStringLiteral(".mp3");
    return entry;
}

// Gives the first value with this name. The result is empty for an absent field, for an empty one
// and for a request that is no multipart body, such as a visit's creation, so handlers look at the
// target before they rely on it.
QByteArray fieldOf(const RecordedRequest &request, const QByteArray &name) {
    for (const auto &[key, value] : formOf(request).fields)
        if (key == name)
            return value;
    return {};
}

} // namespace

// Qt Test runs the private slots in turn: initTestCase() once, then init() and cleanup() around
// each test and each of its data rows. A slot ending in _data supplies the rows for the test of
// the same name. Helpers must stay outside the slots section, or they would run as tests.
class TestUploadWorkers : public QObject {
    Q_OBJECT
public:
    TestUploadWorkers(FakeServer *server, QTemporaryDir *root) : mServer(server), mRoot(root) {}

private:
    // Both pointers are borrowed: the server and the folder must outlive the test object, which
    // deletes neither.
    FakeServer *mServer;
    QTemporaryDir *mRoot;
    // Null until initTestCase() has made the store and registered it with the locator. Tests read
    // the queue and the taken uploads through it, while the uploads reach the same object.
    HiveServices *mHive = nullptr;
    // Holds back workers so that a test can act while a job is running. A held job takes one
    // permit; init() must find and remove permits that are left over, or the next held job would
    // pass straight through.
    QSemaphore mGate;
    // Atomic because the worker threads read it while the test writes it from the main thread.
    std::atomic<bool> mGated{false};
    // The screen on which the client's messages appear: init() makes it the session's current
    // context, and it stays shown for the whole run.
    QWidget mScreen;
    test_support::MessageRecorder mMessages;

    LocalDatas &session() { return get_it_bindings::getIt().get<LocalDatas>(); }

    void signInAs(const QString &provider) {
        // The id is spliced into the JSON text as it is, so it must hold no quote or back-slash.
        // Only userInfo changes: a test that stands for a new sign-in has to set the token itself.
        session().userInfo = UserInfo::fromJson(
            json_reader::parse(QByteArray(R"({"provider_id":")") + provider.toUtf8() + QByteArray(R"("})")));
    }

    // The online upload of the record, as a save starts it.
    QCoro::Task<independent_threads::UploadResults> startOnline(const UploadAudioModel &record) {
        // The upload takes no argument and reads its record from the session, so currentUpload
        // must be set before the call. The id goes into uploadingAppointmentIds because the end of
        // the job takes it out again; a record without an id adds an empty text.
        session().currentUpload = record;
        session().uploadingAppointmentIds.append(record.appointment_id.value_or(QString()));
        return independent_threads::callOnlineUploadIsolate();
    }

    static UploadDirectAppointment directJobFor(const QString &path) {
        // A completed job for the visit A-5 of patient P-6, with a record audio id. Its ids differ
        // from those of visitRecord(), so a mix-up of the direct and the online upload shows in
        // the comparisons.
        UploadDirectAppointment job;
        job.fileSize = QStringLiteral("3 kb");
        job.duration = QStringLiteral("01:10");
        job.txtFileName = QStringLiteral("2024_03_05_14_30_00_A-5P-6.mp3");
        job.txtAudioType = QStringLiteral("Dictate");
        job.appointmentTime = QDateTime(QDate(2024, 3, 5), QTime(14, 30));
        job.patientId = QStringLiteral("P-6");
        job.appointmentId = QStringLiteral("A-5");
        job.audioId = QStringLiteral("AU-4");
        job.recordedPath = path;
        job.completed = true;
        job.patientName = QStringLiteral("Jane Roe");
        return job;
    }

    void clearQueue() {
        // Each removal takes the head of the queue, so the loop ends once the last entry is gone.
        // Uploads that were taken are kept apart from the queue and need a removal of their own,
        // or takenNames() would show those of an earlier row.
        while (!mHive->getPendingUploadAudios().isEmpty())
            QCoro::waitFor(mHive->removePendingUploadAudio());
        for (const UploadAudioModel &taken : mHive->getTakenUploads())
            QCoro::waitFor(mHive->removeTakenUpload(taken));
    }

    // Used as int columns by the tests that treat the three uploads alike. Some other tests number
    // their rows differently under the same column name, so these constants do not apply there.
    static constexpr int kQueued = 0;
    static constexpr int kOnline = 1;
    static constexpr int kDirect = 2;

    // A recording for the upload kind: the direct one is the client's copy, as a save makes it.
    static QString recordingFor(int kind, int seed) {
        if (kind != kDirect)
            return writeRecording(QStringLiteral("kind%1.wav").arg(kind), recordingBytes(seed));
        // This folder is also where unreferencedRecordings() finds copies that no entry names. A
        // file left behind here could turn up in the test of those copies, so the tests that use
        // the direct kind remove it or check that it has gone.
        const QString path = StorageServices::pathIn(StorageServices::getAppSupportPath(),
                                                     QStringLiteral("visit_2024_03_05_14_30_00.wav"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write a recording");
        file.write(recordingBytes(seed));
        return path;
    }
    static QByteArray appointmentOf(int kind) {
        // AP1 is the id that the scripted creation reply gives to a queued visit; A-7 and A-5 come
        // from visitRecord() and directJobFor(). The visit list rows must carry these ids to be
        // matched with the upload.
        return kind == kQueued ? "AP1" : kind == kOnline ? "A-7" : "A-5";
    }
    QCoro::Task<independent_threads::UploadResults> startKind(int kind, const QString &path) {
        // The drain sends the whole queue, so the result holds one flag per queued entry. Callers
        // that expect a single flag must begin with an empty queue, as init() leaves it.
        if (kind == kQueued) {
            enqueue(queuedRecord(QStringLiteral("Ann"), path));
            return independent_threads::startUploadOfflineAudios();
        }
        if (kind == kOnline)
            return startOnline(visitRecord(path));
        session().uploadingAppointmentIds.append(QStringLiteral("A-5"));
        return independent_threads::callUploadInIsolated(directJobFor(path));
    }
    // The recording uploads the server has had since the last reset.
    int uploadsSent() const {
        // Counts by target, so the creation of a visit is not counted and neither is a read of the
        // visit list. A queued new visit thus gives 1, though it causes two requests.
        int n = 0;
        for (const RecordedRequest &request : sent())
            n += request.target == kUploadTarget ? 1 : 0;
        return n;
    }
    static QByteArray visitRow(const QByteArray &appointment, const QByteArray &status,
                               const QByteArray &audioStatus = "1", const QByteArray &fileName = {}) {
        // One row of the visit list as the service sends it. In these tests "2" with "3" stands
        // for a visit that still waits for its audio, and the status "0" for one that shows it; an
        // empty file name goes as null.
        Json row = Json::object();
        row["bookingappointment_id"] = appointment.toStdString();
        row["audioType"] = "record";
        row["status"] = status.toStdString();
        row["audio_status"] = audioStatus.toStdString();
        row["file_name"] = fileName.isEmpty() ? Json(nullptr) : Json(fileName.toStdString());
        return QByteArray::fromStdString(row.dump());
    }
    static QByteArray listOf(const QList<QByteArray> &rows) {
        // Joins the rows as raw text, so a test can put in something like "[1]", which is valid
        // JSON but no visit, to get a list that is only partly readable. No rows give an empty
        // data array.
        return R"({"status":"success","message":"ok","data":[)" + rows.join(',') + "]}";
    }
    // From now on: uploads are taken, and the visit list holds the rows.
    void serveTheList(const QByteArray &row) {
        // The reset has to come first: it drops the handler and the replies set before, and also
        // puts in an empty visit list, which the next line replaces.
        resetServer();
        mServer->setActionReply("getAppointmentList", ScriptedReply::json(listOf({row})));
        mServer->setDefaultReply(ScriptedReply::json(R"({"status":"success"})"));
    }
    // Forgets what the server was told and answers the visit list with no rows unless a test
    // serves some: an entry that holds its visit is looked for there before it goes again.
    void resetServer() {
        mServer->reset();
        mServer->setActionReply("getAppointmentList", ScriptedReply::json(listOf({})));
    }
    // The requests since the last reset but the visit-list reads.
    QList<RecordedRequest> sent() const {
        // A drain may read the visit list before it sends an entry that already has its visit.
        // Leaving those reads out lets the tests count creations and uploads exactly, with no
        // regard to how often the list was asked.
        QList<RecordedRequest> out = mServer->requests();
        out.removeIf(
            [](const RecordedRequest &request) { return actionOf(request) == "getAppointmentList"; });
        return out;
    }
    int listReads() const { return int(mServer->requests().size() - sent().size()); }

    // The patients of the uploads the service took and the visit list has not shown yet.
    QStringList takenNames() const {
        // Keeps the order in which the store returns them, which the drain test expects to be the
        // order of the uploads: Ann, then Cy.
        QStringList out;
        for (const UploadAudioModel &taken : mHive->getTakenUploads())
            out << taken.patientName;
        return out;
    }

    void enqueue(const UploadAudioModel &entry) {
        // Does both halves of an offline save: the entry goes into the store and the count goes
        // up. Tests that call the store directly leave the count alone and so begin with a count
        // that differs from the queue.
        QCoro::waitFor(mHive->storePendingUploadAudios(entry));
        ++session().pendingUploadCount;
    }

    // Each job message waits on its worker thread while the workers are held, until release().
    void waitAtTheGate() {
        // Runs on the worker thread. The wait ends after 20 seconds even without a permit, so a
        // test that fails before release() cannot block its worker for good.
        if (mGated)
            mGate.tryAcquire(1, 20000);
    }

    // The upload session as the client builds it, with the test's seams: its notices reach the
    // screens through the client's own owner unless the test listens itself, and its workers stop
    // at the gate unless the test gives them another start.
    void buildUploads(independent_threads::UploadPorts ports = {}) {
        // Only ports the test left empty are filled in. A test with its own onJobStart therefore
        // has to call waitAtTheGate() itself if its workers are to be held.
        if (!ports.report)
            ports.report = &get_it_bindings::reportUploadNotice;
        if (!ports.onJobStart)
            ports.onJobStart = [this](QNetworkAccessManager &) { waitAtTheGate(); };
        // The services come from the locator and from mHive, so those must exist before the first
        // call. attach() points the free functions of independent_threads at the new session,
        // which is how the tests reach it.
        ServiceLocator &locator = get_it_bindings::getIt();
        auto *uploads = new independent_threads::UploadSession(
            independent_threads::UploadServices{locator.get<LocalDatas>(), *mHive,
                                                locator.get<ApiServices>()},
            std::move(ports));
        independent_threads::attach(*uploads);
        locator.registerSingleton(uploads);
    }

    // The next job message waits on its worker thread until release().
    void holdWorkers() { mGated = true; }
    void release() {
        // The flag goes first, so that jobs starting from now on do not wait at all; the permits
        // then wake those already waiting. Ten is more than the tests hold at one time, and init()
        // removes what is left.
        mGated = false;
        mGate.release(10);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mServer->isListening());
        // The key folder and the store folder have to be set before the boxes are opened further
        // down, so that both lie in the temporary root of this run.
        secrets::setKeyFolder(mRoot->filePath(QStringLiteral("keys")));
        HiveServices::init(mRoot->filePath(QStringLiteral("store")));
        ServiceLocator &locator = get_it_bindings::getIt();
        // The session gets a function that finds the store, not the store itself, because the
        // store is registered only a few lines later.
        locator.registerSingleton(new LocalDatas(&get_it_bindings::registeredStore));
        test_support::registerApiClient();
        mHive = new HiveServices;
        locator.registerSingleton(mHive);
        QCoro::waitFor(mHive->openBoxes());
        // Comes after the session, the store and the API client are in place, since it looks up or
        // uses all three.
        buildUploads();
        // A guard for the whole run: the tests write, truncate and delete files in this folder, so
        // it must lie inside the temporary root.
        QVERIFY(StorageServices::getTempPath().startsWith(mRoot->path()));
        mScreen.show();
    }

    void init() {
        // Server, queue and session go back to the same state before each row. With no user signed
        // in, entries that name no provider can be drained, which most queue tests rely on.
        resetServer();
        mServer->setDefaultReply(ScriptedReply::json(R"({"status":"success"})"));
        clearQueue();
        LocalDatas &datas = session();
        datas.jwt = kToken;
        datas.currentUpload.reset();
        datas.uploadingAppointmentIds.clear();
        datas.pendingUploadCount = 0;
        datas.currentContext = &mScreen;
        datas.userInfo.reset();
        mMessages.clear();
        // Takes back the permits that release() left in cleanup(); with none left it acquires zero
        // and does not block. Otherwise holdWorkers() would have no effect in the next test.
        mGate.acquire(mGate.available());
    }

    void cleanup() {
        // Frees the workers first, so that one still held by a failed test can end. The rebuilt
        // session then has the default ports again, in place of hooks that may refer to the last
        // test's local variables.
        release();
        buildUploads();
    }

    // ---- Online upload ----------------------------------------------------------------------

    void onlineUploadSendsTheFormAndAppliesItsFlags_data() {
        QTest::addColumn<bool>("picked");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("absentOptionals");
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QList<bool>>("flags");

        // Each row changes this full form only where it differs, so the untouched fields are
        // checked in each row too.
        const Fields all = onlineFields();
        QTest::newRow("recorded, completed") << false << true << false << false << all << QList<bool>{true};
        QTest::newRow("recorded, completed continuation")
            << false << true << true << false << all << QList<bool>{true};
        // Ten of the 19 fields fall away because the visit exists already, and is_from turns into
        // DirectVisit_pause. The next row is paused as well but has no earlier visit: it keeps all
        // fields and says audio_not_clear_pause.
        QTest::newRow("recorded, paused continuation")
            << false << false << true << false
            << replaced(without(all, kPausedDrops), "is_from", "DirectVisit_pause") << QList<bool>{true};
        QTest::newRow("recorded, paused new visit")
            << false << false << false << false << replaced(all, "is_from", "audio_not_clear_pause")
            << QList<bool>{true};
        Fields picked = all;
        // Moves the last field, dateTimeString, to the front; the other 18 keep their order.
        picked.prepend(picked.takeLast());
        QTest::newRow("picked file leads with the time stamp")
            << true << true << false << false << picked << QList<bool>{true};
        // The five fields emptied here match the five values that the test resets when
        // absentOptionals is set. They must still be sent, in their places, and not be left out.
        Fields bare =
            replaced(replaced(replaced(all, "PatientTempId", ""), "AppointmentId", ""), "ApptReason", "");
        bare = replaced(replaced(bare, "genderTxt", ""), "ApptTemplateTxt", "");
        QTest::newRow("absent texts go as empty fields")
            << false << true << false << true << bare << QList<bool>{true};
    }
    void onlineUploadSendsTheFormAndAppliesItsFlags() {
        QFETCH(bool, picked);
        QFETCH(bool, completed);
        QFETCH(bool, existing);
        QFETCH(bool, absentOptionals);
        QFETCH(Fields, fields);
        QFETCH(QList<bool>, flags);

        const QByteArray bytes = recordingBytes(1);
        const QString path = writeRecording(QStringLiteral("online.wav"), bytes);
        UploadAudioModel record = visitRecord(path);
        record.is_upload = picked;
        record.audioCompleted = completed;
        record.exsistingAppointment = existing;
        if (absentOptionals) {
            record.patient_id.reset();
            record.appointment_id.reset();
            record.reason.reset();
            record.txtGender.reset();
            record.apptTemplateTxt.reset();
        }
        LocalDatas &datas = session();
        datas.currentUpload = record;
        // A-1 belongs to no upload of this test. It is there to show that the end of the job
        // removes its own id and leaves the others.
        datas.uploadingAppointmentIds = {QStringLiteral("A-1"), QStringLiteral("A-7")};

        // takenEach() turns the results into one flag per recording, so a single online upload
        // gives a list of one.
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::callOnlineUploadIsolate())),
            flags);

        QCOMPARE(sent().size(), 1);
        const RecordedRequest request = sent().last();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, kUploadTarget);
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer") + kToken.toUtf8());
        QVERIFY(request.header("Content-Type").startsWith("multipart/form-data; boundary="));
        const Form form = formOf(request);
        QVERIFY2(form.wellFormed, qPrintable(form.problem));
        QCOMPARE(form.fields, fields);
        QCOMPARE(form.file.name, QByteArray("audioFile"));
        // The part is named after the record's txtFileName, although the file on disk is
        // online.wav. The direct upload and the drain of new visits name the part after the file
        // on disk instead.
        QCOMPARE(form.file.filename, QByteArray("2024_03_05_09_05_00.mp3"));
        QCOMPARE(form.file.contentType, QByteArray("application/octet-stream"));
        QCOMPARE(form.file.data, bytes);

        // The taken upload left the queue; its recording waits until the visit list shows it.
        QVERIFY(QFile::exists(path));
        QVERIFY(mHive->getPendingUploadAudios().isEmpty());
        QCOMPARE(takenNames(), QStringList{QStringLiteral("Jane Roe")});
        QVERIFY(!datas.currentUpload);
        // A record without an appointment id has nothing to take out of the list, so both ids
        // remain; otherwise A-7 goes.
        QCOMPARE(datas.uploadingAppointmentIds,
                 absentOptionals ? QStringList({"A-1", "A-7"}) : QStringList({"A-1"}));
        QFile::remove(path);
    }

    // The uploads show nothing themselves: each word for the provider goes, with its kind, to the
    // owner the session was built with, and only what that owner shows reaches a screen.
    void outcomesGoToTheSessionsOwner_data() {
        QTest::addColumn<int>("job");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        using Kind = independent_threads::Notice::Kind;
        // The scripted reply is 500 with the body "{}", which holds no words of the service, so
        // the message falls back to the status.
        const QString refusedWith500 = independent_threads::refusedKeptMessage(QStringLiteral("status 500"));
        QTest::newRow("online refused, kept") << kOnline << true << int(Kind::Kept) << refusedWith500;
        QTest::newRow("online refused, recording gone")
            << kOnline << false << int(Kind::NotKept) << independent_threads::notKeptMessage;
        QTest::newRow("direct refused, kept") << kDirect << true << int(Kind::Kept) << refusedWith500;
        QTest::newRow("recovered recording not queued")
            << kQueued << true << int(Kind::NotQueued) << independent_threads::unreferencedNotQueuedMessage;
    }
    void outcomesGoToTheSessionsOwner() {
        QFETCH(int, job);
        QFETCH(bool, fileThere);
        QFETCH(int, kind);
        QFETCH(QString, text);
        // Held by a shared pointer because the report hook keeps its copy until cleanup() replaces
        // the session, which is after this function has returned.
        auto heard = std::make_shared<QStringList>();
        buildUploads({.report = [heard](const independent_threads::Notice &notice) {
            *heard << QString::number(int(notice.kind)) + QLatin1Char(':') + notice.text;
        }});
        mServer->setDefaultReply(ScriptedReply::json("{}", 500));
        const QString path =
            fileThere ? recordingFor(job, 70) : StorageServices::getTempPath() + QStringLiteral("/gone.wav");
        if (job == kQueued) {
            // Not a copy the client made: it may not join the queue.
            QVERIFY(!QCoro::waitFor(independent_threads::queueUnreferencedRecording(path)));
        } else {
            QCOMPARE(independent_threads::takenEach(QCoro::waitFor(startKind(job, path))),
                     QList<bool>{false});
        }
        // Exactly one notice, with its kind in front of the text: a second word about the same
        // outcome would fail here, too.
        QCOMPARE(*heard, QStringList{QString::number(kind) + QLatin1Char(':') + text});
        // Messages reach the screen through the event loop. Without this turn the list of messages
        // could be empty just because none had been delivered yet.
        QCoreApplication::processEvents();
        QVERIFY(mMessages.snacks.isEmpty());
        QFile::remove(path);
    }

    // A refusal is said at once in the service's words (else its status) and waits with them for
    // Pending Uploads; a recording that is gone is said so.
    void onlineFailureQueuesTheRecordingWithItsVisit_data() {
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("server error") << true << 500 << QByteArray("{}") << 1 << "status 500";
        // The reply names the server's own origin as its target. A client that followed it would
        // make a second request, so the count of 1 shows that it did not.
        QTest::newRow("redirect is not followed") << true << 302 << QByteArray("{}") << 1 << "status 302";
        QTest::newRow("refused in the body")
            << true << 200 << QByteArray(R"({"status":"failed","message":"no"})") << 1 << "no";
        // The file is looked for before anything is sent, hence no request. There is also nothing
        // to keep: the queue stays empty and the message is the one for a recording that is lost.
        QTest::newRow("recording missing") << false << 200 << QByteArray("{}") << 0 << QString();
    }
    void onlineFailureQueuesTheRecordingWithItsVisit() {
        QFETCH(bool, fileThere);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, requests);
        QFETCH(QString, refusal);
        mServer->setDefaultReply(answer(body, status).withHeader("Location", mServer->origin().toUtf8()));
        const QByteArray bytes = recordingBytes(2);
        const QString path = fileThere ? writeRecording(QStringLiteral("kept.wav"), bytes)
                                       : StorageServices::getTempPath() + QStringLiteral("/gone.wav");
        const UploadAudioModel record = visitRecord(path);
        LocalDatas &datas = session();
        datas.currentUpload = record;
        datas.uploadingAppointmentIds = {QStringLiteral("A-1"), QStringLiteral("A-7")};

        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::callOnlineUploadIsolate())),
            QList<bool>{false});

        QCOMPARE(sent().size(), requests);
        QCOMPARE(QFile::exists(path), fileThere);
        // The card stops spinning; the recording waits in the queue, with its visit's ids.
        QVERIFY(!datas.currentUpload);
        QCOMPARE(datas.uploadingAppointmentIds, QStringList{QStringLiteral("A-1")});
        // Waits for the message, which may arrive through the event loop after the task has
        // already ended.
        QTRY_VERIFY(mMessages.snacks.contains(fileThere ? independent_threads::refusedKeptMessage(refusal)
                                                        : independent_threads::notKeptMessage));
        if (!fileThere) {
            QVERIFY(mHive->getPendingUploadAudios().isEmpty());
            QCOMPARE(datas.pendingUploadCount, 0);
            return;
        }
        const QList<UploadAudioModel> queue = mHive->getPendingUploadAudios();
        // Apart from the bookkeeping the entry equals the record as it was saved, with its visit's
        // ids, so the next drain needs no new visit.
        QCOMPARE(bare(queue), QList<UploadAudioModel>{record});
        QCOMPARE(queue.first().uploadForm, std::optional<QString>(UploadAudioModel::uploadFormOnline));
        QVERIFY(!queue.first().inFlight);
        QCOMPARE(queue.first().refusal, std::optional<QString>(refusal));
        QCOMPARE(datas.pendingUploadCount, 1);

        // The next drain continues that visit: no new visit, the record's own ids and file name.
        resetServer();
        mServer->setDefaultReply(ScriptedReply::json(R"({"status":"success"})"));
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            QList<bool>{true});
        QCOMPARE(sent().size(), 1);
        const RecordedRequest upload = sent().last();
        QCOMPARE(upload.target, kUploadTarget);
        QCOMPARE(fieldOf(upload, "AppointmentId"), QByteArray("A-7"));
        QCOMPARE(fieldOf(upload, "PatientTempId"), QByteArray("P-9"));
        QCOMPARE(fieldOf(upload, "AudioId"), QByteArray("AU-3"));
        QCOMPARE(fieldOf(upload, "txtFileName"), QByteArray("2024_03_05_09_05_00.mp3"));
        QCOMPARE(formOf(upload).file.data, bytes);
        QVERIFY(mHive->getPendingUploadAudios().isEmpty());
        QCOMPARE(datas.pendingUploadCount, 0);
        QVERIFY(QFile::exists(path));
        QCOMPARE(takenNames(), QStringList{QStringLiteral("Jane Roe")});
    }

    void onlineFlagsActOnTheRecordThatJobSent() {
        const QString first = writeRecording(QStringLiteral("first.wav"), recordingBytes(3));
        const QString second = writeRecording(QStringLiteral("second.wav"), recordingBytes(4));
        UploadAudioModel a = visitRecord(first);
        UploadAudioModel b = visitRecord(second);
        b.appointment_id = QStringLiteral("B-8");
        LocalDatas &datas = session();
        datas.currentUpload = a;
        datas.uploadingAppointmentIds = {QStringLiteral("A-7")};
        // B's answer comes well after A's (the delay is scaled down in tests, to about 0.2 s).
        mServer->setHandler([](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (fieldOf(request, "AppointmentId") == "B-8")
                return ScriptedReply::json("{}").delayed(std::chrono::milliseconds(200000));
            return ScriptedReply::json("{}");
        });
        // A QCoro task starts to run at once and goes on to its first suspension, so the upload
        // has read A's record from the session before the next statement replaces it.
        auto jobA = independent_threads::callOnlineUploadIsolate();
        // A second save starts its upload before the first has answered.
        datas.currentUpload = b;
        datas.uploadingAppointmentIds.append(QStringLiteral("B-8"));
        auto jobB = independent_threads::callOnlineUploadIsolate();

        QCOMPARE(independent_threads::takenEach(QCoro::waitFor(std::move(jobA))), QList<bool>{true});
        // A's reply cleared only A's id, and left B's record in place.
        QCOMPARE(datas.currentUpload, std::optional<UploadAudioModel>(b));
        QCOMPARE(datas.uploadingAppointmentIds, QStringList{QStringLiteral("B-8")});
        QCOMPARE(independent_threads::takenEach(QCoro::waitFor(std::move(jobB))), QList<bool>{true});
        QVERIFY(!datas.currentUpload);
        QVERIFY(datas.uploadingAppointmentIds.isEmpty());
    }

    void onlineWithoutCurrentUploadDoesNothing() {
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::callOnlineUploadIsolate())),
            QList<bool>{});
        QVERIFY(sent().isEmpty());
    }

    // ---- Direct upload ----------------------------------------------------------------------

    void directUploadSendsTheFormAndAppliesItsFlag_data() {
        // fileName is the name on disk and partName the name expected in the request, so each row
        // shows how the client turns the one into the other.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("partName");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QByteArray>("body");
        const QByteArray ok = R"({"status":"success"})";
        QTest::newRow("completed, accepted")
            << "take.mp3" << QByteArray("take.mp3") << QByteArray("audio/mpeg") << true << 200 << true << ok;
        QTest::newRow("paused, accepted")
            << "take.mp3" << QByteArray("take.mp3") << QByteArray("audio/mpeg") << false << 200 << true << ok;
        QTest::newRow("201 is accepted")
            << "take.mp3" << QByteArray("take.mp3") << QByteArray("audio/mpeg") << true << 201 << true << ok;
        // The body says success, yet the status 500 decides: the upload counts as refused.
        QTest::newRow("server error")
            << "take.mp3" << QByteArray("take.mp3") << QByteArray("audio/mpeg") << true << 500 << false << ok;
        // The name with its back-slashes is written as one file name in the temporary folder. The
        // client must cut it at the last back-slash and send "visit 1.mp3".
        QTest::newRow("back-slash path gives its last component")
            << "C:\\Users\\dr\\rec\\visit 1.mp3" << QByteArray("visit 1.mp3") << QByteArray("audio/mpeg")
            << true << 200 << true << ok;
        QTest::newRow("unknown extension")
            << "take.zzq" << QByteArray("take.zzq") << QByteArray("application/octet-stream") << true << 200
            << true << ok;
        QTest::newRow("quotes escaped") << "say \"hi\".mp3" << QByteArray("say \"hi\".mp3")
                                        << QByteArray("audio/mpeg") << true << 200 << true << ok;
        // CR and LF go as %0D and %0A. Sent as they are they would end the header line, and the
        // rest of the name would begin a header of its own.
        QTest::newRow("line breaks cannot start a header")
            << "a\r\nX-Evil: 1.mp3" << QByteArray("a%0D%0AX-Evil: 1.mp3") << QByteArray("audio/mpeg") << true
            << 200 << true << ok;
        QTest::newRow("refused in the body")
            << "take.mp3" << QByteArray("take.mp3") << QByteArray("audio/mpeg") << true << 200 << false
            << QByteArray(R"({"status":"error","message":"no"})");
    }
    void directUploadSendsTheFormAndAppliesItsFlag() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, partName);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, completed);
        QFETCH(int, status);
        QFETCH(bool, flag);
        QFETCH(QByteArray, body);
        mServer->setDefaultReply(answer(body, status));
        const QByteArray bytes = recordingBytes(5);
        const QString path = writeRecording(fileName, bytes);

        UploadDirectAppointment job;
        job.fileSize = QStringLiteral("3 kb");
        job.duration = QStringLiteral("01:10");
        job.txtFileName = QStringLiteral("2024_03_05_14_30_00_A-5P-6.mp3");
        job.txtAudioType = QStringLiteral("Dictate");
        job.appointmentTime = QDateTime(QDate(2024, 3, 5), QTime(14, 30));
        job.patientId = QStringLiteral("P-6");
        job.appointmentId = QStringLiteral("A-5");
        job.audioId = QStringLiteral("AU-4");
        job.recordedPath = path;
        job.completed = completed;
        job.patientName = QStringLiteral("Jane Roe");
        // A-5 stands in the list twice on purpose: the end of one job may take out only one of the
        // two.
        session().uploadingAppointmentIds = {QStringLiteral("A-5"), QStringLiteral("A-9"),
                                             QStringLiteral("A-5")};

        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::callUploadInIsolated(job))),
            QList<bool>{flag});

        QCOMPARE(sent().size(), 1);
        const RecordedRequest request = sent().last();
        QCOMPARE(request.target, kUploadTarget);
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer ") + kToken.toUtf8());
        const Form form = formOf(request);
        QVERIFY2(form.wellFormed, qPrintable(form.problem));
        // The direct form has 11 fields in an order of its own. The appointment's time is split
        // into ApptDate and ApptTime, and completed picks DirectVisit or DirectVisit_pause.
        const Fields expected = {{"fileSize", "3 kb"},
                                 {"duration", "01:10"},
                                 {"txtFileName", "2024_03_05_14_30_00_A-5P-6.mp3"},
                                 {"txtAudioType", "Dictate"},
                                 {"ApptDate", "2024-03-05"},
                                 {"ApptTime", "14:30"},
                                 {"PatientId", "P-6"},
                                 {"DEF", ""},
                                 {"AppointmentId", "A-5"},
                                 {"AudioId", "AU-4"},
                                 {"is_from", completed ? "DirectVisit" : "DirectVisit_pause"}};
        QCOMPARE(form.fields, expected);
        QCOMPARE(form.file.name, QByteArray("audioFile"));
        QCOMPARE(form.file.filename, partName);
        QCOMPARE(form.file.contentType, contentType);
        QCOMPARE(form.file.data, bytes);
        // Two headers and no more: a line break that got through from the file name would have
        // made a third.
        QCOMPARE(form.file.headers.size(), 2);

        // Only the first occurrence leaves, whatever the flag; the recording stays either way.
        QCOMPARE(session().uploadingAppointmentIds, QStringList({"A-9", "A-5"}));
        QVERIFY(QFile::exists(path));
        const QList<UploadAudioModel> queue = mHive->getPendingUploadAudios();
        if (flag) {
            QVERIFY(queue.isEmpty());
            QCOMPARE(takenNames(), QStringList{QStringLiteral("Jane Roe")});
            QFile::remove(path);
            return;
        }
        // A refusal waits in the queue as that appointment's recording, with the service's words,
        // and is said at once.
        QCOMPARE(session().pendingUploadCount, 1);
        QCOMPARE(queue.size(), 1);
        const UploadAudioModel &entry = queue.first();
        // The refusal stored with the entry is the message from a 200 body that refuses, here
        // "no", or else the status, such as "status 500".
        const QString words = status == 200 ? QStringLiteral("no") : QStringLiteral("status %1").arg(status);
        QCOMPARE(entry.refusal, std::optional<QString>(words));
        QTRY_VERIFY(mMessages.snacks.contains(independent_threads::refusedKeptMessage(words)));
        QCOMPARE(entry.appointment_id, std::optional<QString>("A-5"));
        QCOMPARE(entry.patient_id, std::optional<QString>("P-6"));
        QCOMPARE(entry.audioId, QStringLiteral("AU-4"));
        QCOMPARE(entry.recordedPath, std::optional<QString>(path));
        QCOMPARE(entry.txtFileName, std::optional<QString>("2024_03_05_14_30_00_A-5P-6.mp3"));
        QCOMPARE(entry.patientName, QStringLiteral("Jane Roe"));
        // The queue entry must keep whether the recording was completed, since is_from is worked
        // out again from the entry when it is sent later.
        QCOMPARE(independent_threads::isFrom(entry),
                 completed ? QStringLiteral("DirectVisit") : QStringLiteral("DirectVisit_pause"));
        QFile::remove(path);
    }

    // ---- Queue drain ------------------------------------------------------------------------

    void drainCreatesEachVisitThenUploadsIt() {
        const QByteArray bytesA = recordingBytes(6), bytesB = recordingBytes(7), bytesC = recordingBytes(8);
        const QString pathA = writeRecording(QStringLiteral("qa.wav"), bytesA);
        const QString pathB = writeRecording(QStringLiteral("qb.mp3"), bytesB);
        const QString pathC = writeRecording(QStringLiteral("qc.mp3"), bytesC);
        const UploadAudioModel a = queuedRecord(QStringLiteral("Ann"), pathA);
        const UploadAudioModel b = queuedRecord(QStringLiteral("Ben"), pathB);
        // Cy's recording is a picked file. Its creation request must therefore say "upload", while
        // its upload form still carries the record's own audio type, Dictate.
        UploadAudioModel c = queuedRecord(QStringLiteral("Cy"), pathC, true);
        c.txtAudioType = QStringLiteral("Dictate");
        enqueue(a);
        enqueue(b);
        enqueue(c);

        int created = 0;
        // Numbers the visits in the order they are created, so AP1, AP2 and AP3 show which visit
        // each upload used. The 201 with an empty object for Ann and Cy counts as taken.
        mServer->setHandler([&created](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.target == kCreateTarget) {
                ++created;
                const QByteArray n = QByteArray::number(created);
                return ScriptedReply::json(newPatientReply("AP" + n, "PT" + n, "AU" + n));
            }
            // Ben's upload fails.
            if (fieldOf(request, "PatientName") == "Ben")
                return ScriptedReply::json("{}", 500);
            return ScriptedReply::json("{}", 201);
        });

        // One flag per entry in queue order. Ben's failure in the middle does not keep Cy from
        // being sent.
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            (QList<bool>{true, false, true}));

        const QList<RecordedRequest> requests = sent();
        // Three entries with two requests each. Creation and upload alternate, so entry i has its
        // creation at 2 * i and its upload at 2 * i + 1; creating all the visits first would break
        // this order.
        QCOMPARE(requests.size(), 6);
        const QList<QByteArray> usrTypes = {"Record", "Record", "upload"};
        const QList<QPair<QString, QByteArray>> files = {{pathA, bytesA}, {pathB, bytesB}, {pathC, bytesC}};
        const QList<QByteArray> names = {"Ann", "Ben", "Cy"};
        for (int i = 0; i < 3; ++i) {
            const RecordedRequest &create = requests[2 * i];
            QCOMPARE(create.target, kCreateTarget);
            QCOMPARE(create.method, QByteArray("POST"));
            QCOMPARE(create.header("Authorization"), QByteArray("Bearer") + kToken.toUtf8());
            QCOMPARE(create.header("Content-Type"), QByteArray("application/json"));
            QCOMPARE(create.body, R"({"txtAudioType":")" + usrTypes[i] + R"(","usrSysTime":"9:05"})");

            const RecordedRequest &upload = requests[2 * i + 1];
            QCOMPARE(upload.target, kUploadTarget);
            QCOMPARE(upload.header("Authorization"), QByteArray("Bearer") + kToken.toUtf8());
            QVERIFY(upload.header("Content-Type").startsWith("multipart/form-data; boundary="));
            const Form form = formOf(upload);
            QVERIFY2(form.wellFormed, qPrintable(form.problem));
            const QByteArray n = QByteArray::number(i + 1);
            // The same 19 names as in the online form, but in another order: ApptTemplateTxt
            // follows ApptTemplateId, and txtFileName comes after duration. The two forms
            // therefore cannot share one expected list.
            const Fields expected = {{"is_from", "DirectVisit"},
                                     {"PatientName", names[i]},
                                     {"PatientTempId", "PT" + n},
                                     {"AppointmentId", "AP" + n},
                                     {"ApptReason", "Follow-up"},
                                     {"ApptTemplateId", "12"},
                                     {"ApptTemplateTxt", "SOAP"},
                                     {"ApptDate", "2024-03-05"},
                                     {"ApptTime", "9:05"},
                                     {"txtAudioType", i == 2 ? "Dictate" : "Record"},
                                     {"AppointmentType", "New Patient"},
                                     {"AppointmentTypeId", ""},
                                     {"age", "41"},
                                     {"genderTxt", "Female"},
                                     {"fileSize", "3 kb"},
                                     {"duration", "00:42"},
                                     {"txtFileName", "2024_03_05_09_05_00_AP" + n + "PT" + n + ".mp3"},
                                     {"AudioId", "AU" + n},
                                     {"dateTimeString", "2024-03-05 9:05:00"}};
            QCOMPARE(form.fields, expected);
            QCOMPARE(form.file.name, QByteArray("audioFile"));
            QCOMPARE(form.file.filename, QFileInfo(files[i].first).fileName().toUtf8());
            QCOMPARE(form.file.data, files[i].second);
        }
        // Request 3 is Ben's upload. Its file is qb.mp3, so the content type follows the extension
        // on disk.
        QCOMPARE(formOf(requests[3]).file.contentType, QByteArray("audio/mpeg"));

        // Ben stays with his file and the visit made for him; Ann and Cy left the queue and wait,
        // with their recordings, for the visit list to show them.
        const UploadAudioModel benWithVisit = withVisit(b, "AP2", "PT2", "AU2");
        // The visit made for Ben is written into his entry even though his upload failed. Without
        // it the next drain would create a second visit for the same recording.
        QCOMPARE(bare(mHive->getPendingUploadAudios()), QList<UploadAudioModel>{benWithVisit});
        QCOMPARE(session().pendingUploadCount, 1);
        QCOMPARE(takenNames(), QStringList({"Ann", "Cy"}));
        QVERIFY(QFile::exists(pathA));
        QVERIFY(QFile::exists(pathB));
        QVERIFY(QFile::exists(pathC));
        QFile::remove(pathC);

        // The next drain continues Ben's visit: no second visit on the server.
        resetServer();
        mServer->setDefaultReply(ScriptedReply::json(R"({"status":"success"})"));
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            QList<bool>{true});
        QCOMPARE(sent().size(), 1);
        const RecordedRequest again = sent().last();
        QCOMPARE(again.target, kUploadTarget);
        QCOMPARE(fieldOf(again, "AppointmentId"), QByteArray("AP2"));
        QCOMPARE(fieldOf(again, "PatientTempId"), QByteArray("PT2"));
        QCOMPARE(fieldOf(again, "AudioId"), QByteArray("AU2"));
        // The file name already has its ids from the first drain, so the suffix must not be added
        // again.
        QCOMPARE(fieldOf(again, "txtFileName"), QByteArray("2024_03_05_09_05_00_AP2PT2.mp3"));
        QCOMPARE(formOf(again).file.data, bytesB);
        QVERIFY(mHive->getPendingUploadAudios().isEmpty());
        QCOMPARE(session().pendingUploadCount, 0);
    }

    void failedCreationKeepsTheEntry_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::newRow("server error") << ScriptedReply::json(R"({"message":"no"})", 500);
        // A success status is not enough: a reply without ids fails the creation, since there
        // would be no visit to attach the recording to.
        QTest::newRow("no ids in the reply") << ScriptedReply::json(newPatientReply("", "", ""));
        QTest::newRow("unreadable reply") << ScriptedReply::json("not json");
        QTest::newRow("200 with an HTML page") << answer(kHtmlPage);
        // A list is valid JSON but has no data object with ids. As the reply to an upload the same
        // body counts as taken.
        QTest::newRow("200 with a JSON list") << answer("[]");
    }
    void failedCreationKeepsTheEntry() {
        QFETCH(ScriptedReply, reply);
        const QString path = writeRecording(QStringLiteral("nocreate.wav"), recordingBytes(9));
        const UploadAudioModel entry = queuedRecord(QStringLiteral("Ann"), path);
        enqueue(entry);
        mServer->setHandler([reply](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.target == kCreateTarget)
                return reply;
            // No value means that the server answers as it would without a handler, here with the
            // default success. An upload sent after the failed creation would therefore succeed
            // and be noticed.
            return std::nullopt;
        });

        // Nothing goes out with empty ids; the entry waits for a drain that can create its visit.
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            QList<bool>{false});
        // The creation alone: no upload follows it, and it is not repeated within the same drain.
        QCOMPARE(sent().size(), 1);
        QCOMPARE(sent().last().target, kCreateTarget);
        QCOMPARE(mHive->getPendingUploadAudios(), QList<UploadAudioModel>{entry});
        QCOMPARE(session().pendingUploadCount, 1);
        QVERIFY(QFile::exists(path));
    }

    void missingRecordingFailsBeforeAnyRequest() {
        enqueue(queuedRecord(QStringLiteral("Ann"),
                             StorageServices::getTempPath() + QStringLiteral("/lost.wav")));
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            QList<bool>{false});
        // The file is checked before the visit is created; in the other order an empty visit would
        // stay behind on the server. Unlike an online upload whose file is gone, the entry stays
        // in the queue here.
        QVERIFY(sent().isEmpty());
        QCOMPARE(mHive->getPendingUploadAudios().size(), 1);
        QCOMPARE(session().pendingUploadCount, 1);
    }

    void allFailingKeepsEveryEntryAndFile_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::newRow("server error") << ScriptedReply::json("{}", 500);
        // The reply breaks off in the middle of its body, so the client cannot know the outcome
        // and must treat the upload as not taken.
        QTest::newRow("reply broken off") << ScriptedReply::broken(ScriptedReply::Failure::CloseMidBody);
        QTest::newRow("refused in the body") << ScriptedReply::json(R"({"status":"failed","message":"no"})");
    }
    void allFailingKeepsEveryEntryAndFile() {
        QFETCH(ScriptedReply, reply);
        const QString pathA = writeRecording(QStringLiteral("fa.wav"), recordingBytes(10));
        const QString pathB = writeRecording(QStringLiteral("fb.wav"), recordingBytes(11));
        const QList<UploadAudioModel> queue = {queuedRecord(QStringLiteral("Ann"), pathA),
                                               queuedRecord(QStringLiteral("Ben"), pathB)};
        for (const auto &entry : queue)
            enqueue(entry);
        // Creation works and only the upload fails, so both entries must come out with a visit.
        // The reply is the same each time, which is why both expect AP, PT and AU.
        mServer->setHandler([reply](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.target == kCreateTarget)
                return ScriptedReply::json(newPatientReply("AP", "PT", "AU"));
            return reply;
        });

        // Two flags, so the first failure did not end the drain.
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            (QList<bool>{false, false}));
        // Each keeps the visit that was made for it.
        QCOMPARE(bare(mHive->getPendingUploadAudios()),
                 (QList<UploadAudioModel>{withVisit(queue[0], "AP", "PT", "AU"),
                                          withVisit(queue[1], "AP", "PT", "AU")}));
        QCOMPARE(session().pendingUploadCount, 2);
        QVERIFY(QFile::exists(pathA));
        QVERIFY(QFile::exists(pathB));
    }

    void entriesLeaveByIdentityWhileTheQueueChanges() {
        const QString pathA = writeRecording(QStringLiteral("ia.wav"), recordingBytes(12));
        const QString pathB = writeRecording(QStringLiteral("ib.wav"), recordingBytes(13));
        const QString pathC = writeRecording(QStringLiteral("ic.wav"), recordingBytes(14));
        const QString pathD = writeRecording(QStringLiteral("id.wav"), recordingBytes(15));
        const UploadAudioModel a = queuedRecord(QStringLiteral("Ann"), pathA);
        const UploadAudioModel b = queuedRecord(QStringLiteral("Ben"), pathB);
        const UploadAudioModel c = queuedRecord(QStringLiteral("Cy"), pathC);
        const UploadAudioModel d = queuedRecord(QStringLiteral("Dee"), pathD);
        enqueue(a);
        enqueue(b);
        enqueue(c);
        mServer->setHandler([](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            // Only the entry in the middle succeeds, which is the case in which removal by
            // position would go wrong.
            if (request.target == kCreateTarget)
                return ScriptedReply::json(newPatientReply("AP", "PT", "AU"));
            return ScriptedReply::json("{}", fieldOf(request, "PatientName") == "Ben" ? 200 : 500);
        });

        // The workers must be held before the drain starts. The drain then has Ann, Ben and Cy in
        // hand while the queue turns into Ben, Cy and Dee; removing Ben by his old position 1
        // would hit Cy.
        holdWorkers();
        auto drain = independent_threads::startUploadOfflineAudios();
        // While the worker runs: the head leaves by another way and an offline save appends.
        QCoro::waitFor(mHive->removePendingUploadAudio());
        // Done by hand because the store call does not touch the session's count. The count then
        // runs 3, 2 after Ann, 3 with Dee and 2 once Ben has been taken.
        --session().pendingUploadCount;
        enqueue(d);
        release();

        QCOMPARE(independent_threads::takenEach(QCoro::waitFor(std::move(drain))),
                 (QList<bool>{false, true, false}));
        // Ben left, wherever he stood; Cy failed and stays; Dee waits for the next drain.
        QCOMPARE(bare(mHive->getPendingUploadAudios()),
                 (QList<UploadAudioModel>{withVisit(c, "AP", "PT", "AU"), d}));
        QCOMPARE(session().pendingUploadCount, 2);
        QCOMPARE(takenNames(), QStringList{QStringLiteral("Ben")});
        QVERIFY(QFile::exists(pathB));
        QVERIFY(QFile::exists(pathC));
        QVERIFY(QFile::exists(pathD));
    }

    void requestsDuringADrainRunItOnceMore() {
        const QString pathA = writeRecording(QStringLiteral("once.wav"), recordingBytes(16));
        const QString pathB = writeRecording(QStringLiteral("later.wav"), recordingBytes(19));
        const UploadAudioModel a = queuedRecord(QStringLiteral("Ann"), pathA);
        const UploadAudioModel b = queuedRecord(QStringLiteral("Ben"), pathB);
        enqueue(a);
        // Ben keeps failing: a third run would send him again.
        mServer->setHandler([](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.target == kCreateTarget)
                return ScriptedReply::json(newPatientReply("AP", "PT", "AU"));
            return ScriptedReply::json("{}", fieldOf(request, "PatientName") == "Ben" ? 500 : 200);
        });
        std::atomic<int> jobs{0};
        mGated = true;
        // Counts the jobs the workers start, one for each run of the drain, and still stops them
        // at the gate.
        buildUploads({.onJobStart = [this, &jobs](QNetworkAccessManager &) {
            ++jobs;
            waitAtTheGate();
        }});

        auto first = independent_threads::startUploadOfflineAudios();
        QVERIFY(independent_threads::isDrainRunning());
        // An offline save, then the network returns twice while the first drain still runs.
        enqueue(b);
        // A request during a running drain returns at once with an empty list and only notes that
        // another run is needed. Two such requests still lead to one further run.
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            QList<bool>{});
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            QList<bool>{});
        release();
        // The first run sent Ann only; the one run after it sent Ben.
        QCOMPARE(independent_threads::takenEach(QCoro::waitFor(std::move(first))),
                 (QList<bool>{true, false}));
        QVERIFY(!independent_threads::isDrainRunning());
        QCOMPARE(jobs.load(), 2);
        // A creation and an upload for each of the two. A third run would have sent Ben's upload
        // again and made it five.
        QCOMPARE(sent().size(), 4);
        QCOMPARE(bare(mHive->getPendingUploadAudios()),
                 QList<UploadAudioModel>{withVisit(b, "AP", "PT", "AU")});
        QCOMPARE(session().pendingUploadCount, 1);

        // A drain with no request meanwhile runs once (Ben's visit exists: only his upload goes).
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            QList<bool>{false});
        QCOMPARE(jobs.load(), 3);
        QCOMPARE(sent().size(), 5);
    }

    // ---- Durable, once, in the right session --------------------------------------------------

    // While a job runs its recording already stands in the queue, so a client that ends meanwhile
    // loses nothing; no drain sends it meanwhile; an accepted upload takes it out.
    void jobsStandInTheQueueWhileTheyRun_data() {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("online, accepted") << false << true;
        QTest::newRow("online, refused") << false << false;
        QTest::newRow("direct, accepted") << true << true;
        QTest::newRow("direct, refused") << true << false;
    }
    void jobsStandInTheQueueWhileTheyRun() {
        QFETCH(bool, direct);
        QFETCH(bool, accepted);
        // A signed-in provider is needed here, because the entry must record whose upload it is.
        signInAs(QStringLiteral("7"));
        mServer->setDefaultReply(ScriptedReply::json(R"({"status":"success"})", accepted ? 200 : 500));
        const QString path = writeRecording(QStringLiteral("held.wav"), recordingBytes(30));
        std::atomic<int> jobs{0};
        mGated = true;
        buildUploads({.onJobStart = [this, &jobs](QNetworkAccessManager &) {
            ++jobs;
            waitAtTheGate();
        }});

        QCoro::Task<independent_threads::UploadResults> job =
            direct ? independent_threads::callUploadInIsolated(directJobFor(path))
                   : startOnline(visitRecord(path));
        // Read straight after the start, with no turn of the event loop between: the entry has to
        // be stored by the time the call returns, before the reply is known.
        const QList<UploadAudioModel> held = mHive->getPendingUploadAudios();
        QCOMPARE(held.size(), 1);
        QVERIFY(held.first().inFlight);
        QVERIFY(!held.first().entryId.isEmpty());
        QCOMPARE(held.first().providerId, std::optional<QString>("7"));
        QCOMPARE(held.first().appointment_id, std::optional<QString>(direct ? "A-5" : "A-7"));
        QCOMPARE(held.first().uploadForm,
                 std::optional<QString>(direct ? UploadAudioModel::uploadFormDirect
                                               : UploadAudioModel::uploadFormOnline));
        // Makes sure that the worker has really started and stands at the gate, so that the checks
        // below happen while the job runs.
        QTRY_COMPARE(jobs.load(), 1);
        // An entry in flight is not counted as drainable, and a drain asked for now finds nothing
        // and starts no second worker. Otherwise the recording would be sent twice.
        QCOMPARE(independent_threads::drainableCount(), 0);
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            QList<bool>{});
        QCOMPARE(jobs.load(), 1);
        release();

        // value(0) gives false for an empty list, so a job without results cannot pass as accepted
        // or read past the end.
        QCOMPARE(independent_threads::takenEach(QCoro::waitFor(std::move(job))).value(0), accepted);
        const QList<UploadAudioModel> after = mHive->getPendingUploadAudios();
        if (accepted) {
            QVERIFY(after.isEmpty());
        } else {
            QCOMPARE(after.size(), 1);
            // The same identity shows that the entry was kept and its mark removed, not taken out
            // and added anew.
            QCOMPARE(after.first().entryId, held.first().entryId);
            QVERIFY(!after.first().inFlight);
            QCOMPARE(session().pendingUploadCount, 1);
            QCOMPARE(independent_threads::drainableCount(), 1);
        }
        QFile::remove(path);
    }

    // What a client that ended during a job leaves behind: an entry marked in flight. At the next
    // start it waits in the queue again and goes in its own form.
    // A drain whose store cannot be written stops before the next upload and says why; the visit
    // it created then is continued, not created again, once the store can be written.
    void aStoreThatCannotBeWrittenStopsTheDrain() {
        const QString pathA = writeRecording(QStringLiteral("full_a.wav"), recordingBytes(81));
        const QString pathB = writeRecording(QStringLiteral("full_b.wav"), recordingBytes(82));
        enqueue(queuedRecord(QStringLiteral("Ann"), pathA));
        enqueue(queuedRecord(QStringLiteral("Ben"), pathB));
        // Shared with the handler, which stays set on the server after this function has returned,
        // until the next reset.
        auto created = std::make_shared<int>(0);
        mServer->setHandler([created](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.target != kCreateTarget)
                return std::nullopt;
            ++*created;
            const QByteArray n = QByteArray::number(*created);
            return ScriptedReply::json(newPatientReply("AP" + n, "PT" + n, "AU" + n));
        });
        independent_threads::UploadResults results;
        {
            // No file of the store may grow: as on a full disk.
            qint64 largest = 0;
            for (const QFileInfo &file :
                 QDir(mRoot->filePath(QStringLiteral("store"))).entryInfoList(QDir::Files))
                largest = std::max(largest, file.size());
            // The limit is the size of the largest file in the store, so that file cannot grow by
            // a single byte. It holds only to the end of this block, which is why the drain is
            // awaited inside.
            const test_support::FileSizeLimit full(largest);
            QVERIFY(full.set);
            results = QCoro::waitFor(independent_threads::startUploadOfflineAudios());
        }
        // Ann's visit is created, but her upload is not sent while the visit cannot be stored; Ben
        // is not even started. So there is one creation, no upload, and two flags that are false.
        QCOMPARE(independent_threads::takenEach(results), (QList<bool>{false, false}));
        QCOMPARE(*created, 1);
        QCOMPARE(uploadsSent(), 0);
        QTRY_COMPARE(mMessages.snacks.size(), 1);
        QVERIFY2(mMessages.snacks.first().startsWith(QStringLiteral("The disk is full: ")),
                 qPrintable(mMessages.snacks.first()));
        QCOMPARE(mHive->getPendingUploadAudios().size(), 2);

        // With room again: Ann's visit is continued, Ben's made, each recording sent once.
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            (QList<bool>{true, true}));
        // Two creations in all, one from each drain: Ann's ids from the first were not lost though
        // the store refused them.
        QCOMPARE(*created, 2);
        QStringList visits;
        for (const RecordedRequest &request : sent())
            if (request.target == kUploadTarget)
                visits << QString::fromUtf8(fieldOf(request, "AppointmentId"));
        QCOMPARE(visits, QStringList({"AP1", "AP2"}));
        QVERIFY(mHive->getPendingUploadAudios().isEmpty());
    }

    // A queued upload that holds its visit is looked for in the visit list before it goes again:
    // while the list cannot tell it waits, unsent and unchanged; a list that lacks its audio sends it.
    void aVisitTheListCannotTellAboutWaits() {
        const QString path = writeRecording(QStringLiteral("tell.wav"), recordingBytes(83));
        UploadAudioModel entry = visitRecord(path);
        entry.entryId = QStringLiteral("entry-tell");
        entry.uploadForm = UploadAudioModel::uploadFormOnline;
        entry.refusal = QStringLiteral("status 500");
        enqueue(entry);
        // Two answers that settle nothing: a page, and a list in which one row cannot be read.
        // That row might be A-7, so its absence from the other rows is no proof that the audio is
        // missing.
        for (const QByteArray &unreadable :
             {QByteArray("<html>busy</html>"), listOf({visitRow("A-9", "0"), "[1]"})}) {
            mServer->setActionReply("getAppointmentList", answer(unreadable));
            QCOMPARE(independent_threads::takenEach(
                         QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
                     QList<bool>{false});
            QCOMPARE(uploadsSent(), 0);
            QCOMPARE(mHive->getPendingUploadAudios().first().refusal, entry.refusal);
        }
        // Now the list shows A-7 as still waiting for its audio, which is the proof needed to send
        // the recording again.
        mServer->setActionReply("getAppointmentList", answer(listOf({visitRow("A-7", "2", "3")})));
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            QList<bool>{true});
        QCOMPARE(uploadsSent(), 1);
        QVERIFY(mHive->getPendingUploadAudios().isEmpty());
    }

    void interruptedUploadsGoBackToTheQueueAtStartUp() {
        signInAs(QStringLiteral("7"));
        const QByteArray bytes = recordingBytes(31);
        const QString path = writeRecording(QStringLiteral("interrupted.wav"), bytes);
        UploadAudioModel left = visitRecord(path);
        left.entryId = QStringLiteral("left-by-a-crash");
        left.providerId = QStringLiteral("7");
        left.uploadForm = UploadAudioModel::uploadFormOnline;
        left.inFlight = true;
        UploadAudioModel othersLeft = left;
        othersLeft.entryId = QStringLiteral("of-another-provider");
        othersLeft.providerId = QStringLiteral("8");
        // Stored directly, without enqueue(), since both entries stand for what an earlier run
        // left on disk.
        QCoro::waitFor(mHive->storePendingUploadAudios(left));
        QCoro::waitFor(mHive->storePendingUploadAudios(othersLeft));

        QCoro::waitFor(independent_threads::reclaimInterruptedUploads());
        const QList<UploadAudioModel> queue = mHive->getPendingUploadAudios();
        QCOMPARE(queue.size(), 2);
        // Only the signed-in provider's entry loses its mark. The other provider's stays marked,
        // is not counted as drainable and is still in the queue at the end.
        QVERIFY(!queue[0].inFlight);
        QVERIFY(queue[1].inFlight);
        QCOMPARE(independent_threads::drainableCount(), 1);

        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            QList<bool>{true});
        QCOMPARE(sent().size(), 1);
        const Form form = formOf(sent().last());
        // The full online form, with the visit's own ids: the entry's uploadForm decides how it is
        // sent, so it does not go as a newly created visit.
        QCOMPARE(form.fields, onlineFields());
        QCOMPARE(form.file.data, bytes);
        QCOMPARE(mHive->getPendingUploadAudios().size(), 1);
        QCOMPARE(mHive->getPendingUploadAudios().first().entryId, QStringLiteral("of-another-provider"));
        QFile::remove(path);
    }

    // Copies in the application-support folder that no entry names are reported and kept.
    void unreferencedCopiesAreReportedAndKept() {
        const QString folder = StorageServices::getAppSupportPath();
        const QString lost = StorageServices::pathIn(folder, QStringLiteral("visit_2024_03_05_09_05_00.wav"));
        const QString named =
            StorageServices::pathIn(folder, QStringLiteral("visit_2024_03_05_09_06_00.wav"));
        const QString other = StorageServices::pathIn(folder, QStringLiteral("device.txt"));
        for (const QString &path : {lost, named, other}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("RIFF");
        }
        // Gives one of the two copies an entry, so only the other is unreferenced. device.txt is
        // not reported either: it has no entry, but it is not one of the client's recordings.
        enqueue(queuedRecord(QStringLiteral("Ann"), named));

        QCOMPARE(independent_threads::unreferencedRecordings(),
                 QStringList{QFileInfo(lost).absoluteFilePath()});
        // The start-up step runs with an unreferenced copy present and must leave the file alone,
        // since it may be the only copy of that recording.
        QCoro::waitFor(independent_threads::reclaimInterruptedUploads());
        QVERIFY(QFile::exists(lost));
        PendingUploadScreen screen(mHive->getPendingUploadAudios(),
                                   independent_threads::unreferencedRecordings());
        QStringList shown;
        for (const QLabel *label : screen.findChildren<QLabel *>(QStringLiteral("pendingUploadRecording")))
            shown << label->text();
        QCOMPARE(shown, QStringList{QStringLiteral("Recording : visit_2024_03_05_09_05_00.wav")});

        // Offered: it joins the queue as a new visit and goes with the next drain.
        auto *offer = screen.findChild<QPushButton *>(QStringLiteral("pendingUploadQueue"));
        QVERIFY(offer);
        offer->click();
        // The click starts work that ends later, so the message is waited for; only then are the
        // queue and the count read.
        QTRY_VERIFY(mMessages.snacks.contains(independent_threads::unreferencedQueuedMessage));
        QCOMPARE(mHive->getPendingUploadAudios().size(), 2);
        QCOMPARE(mHive->getPendingUploadAudios().last().recordedPath,
                 std::optional<QString>(QFileInfo(lost).absoluteFilePath()));
        QCOMPARE(session().pendingUploadCount, 2);
        QVERIFY(independent_threads::unreferencedRecordings().isEmpty());
        QVERIFY(!QCoro::waitFor(independent_threads::queueUnreferencedRecording(other)));
        for (const QString &path : {lost, named, other})
            QFile::remove(path);
    }

    // A kept upload goes again exactly as its own job sent it, not as a new queued visit.
    void requeuedUploadsGoAgainInTheirOwnForm_data() {
        // These numbers belong to this test alone: 1 is a picked online file and 3 the direct
        // upload, unlike the constants of the class.
        QTest::addColumn<int>("kind");
        QTest::newRow("online, recorded") << 0;
        QTest::newRow("online, picked") << 1;
        QTest::newRow("online, paused continuation") << 2;
        QTest::newRow("direct") << 3;
    }
    void requeuedUploadsGoAgainInTheirOwnForm() {
        QFETCH(int, kind);
        const QByteArray bytes = recordingBytes(32 + kind);
        const QString path = writeRecording(QStringLiteral("again.mp3"), bytes);
        // The first attempt is refused to get the recording into the queue. Its request is kept as
        // the measure for the second one.
        mServer->setDefaultReply(ScriptedReply::json("{}", 500));
        if (kind == 3) {
            session().uploadingAppointmentIds = {QStringLiteral("A-5")};
            QCOMPARE(independent_threads::takenEach(
                         QCoro::waitFor(independent_threads::callUploadInIsolated(directJobFor(path)))),
                     QList<bool>{false});
        } else {
            UploadAudioModel record = visitRecord(path);
            record.is_upload = kind == 1;
            record.audioCompleted = kind != 2;
            record.exsistingAppointment = kind == 2;
            QCOMPARE(independent_threads::takenEach(QCoro::waitFor(startOnline(record))), QList<bool>{false});
        }
        QCOMPARE(sent().size(), 1);
        const RecordedRequest first = sent().last();
        QCOMPARE(mHive->getPendingUploadAudios().size(), 1);

        resetServer();
        mServer->setDefaultReply(ScriptedReply::json(R"({"status":"success"})"));
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            QList<bool>{true});
        QCOMPARE(sent().size(), 1);
        const RecordedRequest again = sent().last();
        QCOMPARE(again.target, kUploadTarget);
        // Compared with the first request and not with a fixed text, because each kind of upload
        // has its own form of header, name and content type.
        QCOMPARE(again.header("Authorization"), first.header("Authorization"));
        const Form before = formOf(first);
        const Form after = formOf(again);
        QVERIFY2(after.wellFormed, qPrintable(after.problem));
        QCOMPARE(after.fields, before.fields);
        QCOMPARE(after.file.filename, before.file.filename);
        QCOMPARE(after.file.contentType, before.file.contentType);
        QCOMPARE(after.file.data, bytes);
        QVERIFY(mHive->getPendingUploadAudios().isEmpty());
        QCOMPARE(session().pendingUploadCount, 0);
        QFile::remove(path);
    }

    // A job started before a sign-out writes nothing into the next provider's session.
    void aJobEndingAfterASignOutLeavesTheNextSessionAlone_data() {
        QTest::addColumn<bool>("direct");
        QTest::newRow("online") << false;
        QTest::newRow("direct") << true;
    }
    void aJobEndingAfterASignOutLeavesTheNextSessionAlone() {
        QFETCH(bool, direct);
        signInAs(QStringLiteral("7"));
        mServer->setDefaultReply(ScriptedReply::json("{}", 500));
        const QString path = writeRecording(QStringLiteral("before.wav"), recordingBytes(40));
        // The job must still be running when the session changes, so its worker is held until the
        // next provider is signed in.
        holdWorkers();
        QCoro::Task<independent_threads::UploadResults> job =
            direct ? independent_threads::callUploadInIsolated(directJobFor(path))
                   : startOnline(visitRecord(path));
        QCOMPARE(mHive->getPendingUploadAudios().size(), 1);

        session().deleteAllDatas();
        signInAs(QStringLiteral("8"));
        session().jwt = QStringLiteral("tok-of-8");
        // Signing out also clears the screen context. It is set again so that a late message would
        // have somewhere to appear; without it the check for no messages would prove little.
        session().currentContext = &mScreen;
        // The next provider's list holds the same ids as the two jobs. A finished job that took
        // out its id without looking at the session would remove one of them.
        session().uploadingAppointmentIds = {QStringLiteral("A-5"), QStringLiteral("A-7")};
        release();

        QCOMPARE(independent_threads::takenEach(QCoro::waitFor(std::move(job))), QList<bool>{false});
        // The recording waits for its own provider's next sign-in, never in this session.
        const QList<UploadAudioModel> kept = mHive->getPendingUploadAudios();
        QCOMPARE(kept.size(), 1);
        // The entry still names provider 7, and so it does not count as drainable for provider 8,
        // and the count on screen stays at 0.
        QCOMPARE(kept.first().providerId.value_or(QString()), QStringLiteral("7"));
        QCOMPARE(independent_threads::drainableCount(), 0);
        QCOMPARE(session().pendingUploadCount, 0);
        QCOMPARE(session().uploadingAppointmentIds, QStringList({"A-5", "A-7"}));
        QVERIFY(mMessages.snacks.isEmpty());
        // The recording itself is not dropped.
        QVERIFY(QFile::exists(path));
        QFile::remove(path);
    }

    void drainSendsOnlyTheSignedInProvidersEntries() {
        signInAs(QStringLiteral("8"));
        const QString pathA = writeRecording(QStringLiteral("p7.wav"), recordingBytes(41));
        const QString pathB = writeRecording(QStringLiteral("p8.wav"), recordingBytes(42));
        const QString pathC = writeRecording(QStringLiteral("older.wav"), recordingBytes(43));
        UploadAudioModel ofSeven = queuedRecord(QStringLiteral("Ann"), pathA);
        ofSeven.providerId = QStringLiteral("7");
        UploadAudioModel ofEight = queuedRecord(QStringLiteral("Ben"), pathB);
        ofEight.providerId = QStringLiteral("8");
        // Written by an older version: it names no provider.
        const UploadAudioModel older = queuedRecord(QStringLiteral("Cy"), pathC);
        for (const auto &entry : {ofSeven, ofEight, older})
            QCoro::waitFor(mHive->storePendingUploadAudios(entry));
        // Ben's entry and the one that names no provider. Ann's belongs to provider 7 and is left
        // out, both from the count and from the drain.
        QCOMPARE(independent_threads::drainableCount(), 2);
        mServer->setHandler([](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.target == kCreateTarget)
                return ScriptedReply::json(newPatientReply("AP", "PT", "AU"));
            return ScriptedReply::json(R"({"status":"success"})");
        });

        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            (QList<bool>{true, true}));
        QStringList names;
        for (const RecordedRequest &request : sent())
            if (request.target == kUploadTarget)
                names << QString::fromUtf8(fieldOf(request, "PatientName"));
        QCOMPARE(names, QStringList({"Ben", "Cy"}));
        QCOMPARE(mHive->getPendingUploadAudios(), QList<UploadAudioModel>{ofSeven});
        QVERIFY(QFile::exists(pathA));
        QFile::remove(pathA);
    }

    // A worker that never answers cannot hold the drain: its wait ends, the entries stay, and the
    // next drain runs.
    void aWorkerThatNeverAnswersEndsTheDrain() {
        const QString path = writeRecording(QStringLiteral("stuck.wav"), recordingBytes(44));
        const UploadAudioModel entry = queuedRecord(QStringLiteral("Ann"), path);
        enqueue(entry);
        std::atomic<bool> resumed{false};
        mGated = true;
        buildUploads({.replyDeadline = std::chrono::milliseconds(50000),
                      .onJobStart = [this, &resumed](QNetworkAccessManager &nam) {
                          // The worker is stuck at the gate. Once it wakes, its requests go to a
                          // local proxy port where nothing is expected to answer, so they cannot
                          // reach the fake server and disturb the second drain.
                          waitAtTheGate();
                          // Whatever the stuck worker sends once it wakes goes nowhere.
                          nam.setProxy(
                              QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1));
                          resumed = true;
                      }});

        auto drain = independent_threads::startUploadOfflineAudios();
        QVERIFY(independent_threads::isDrainRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!independent_threads::isDrainRunning(), 20000);
        QCOMPARE(independent_threads::takenEach(QCoro::waitFor(std::move(drain))), QList<bool>{false});
        // No creation got through, so the entry is as it was stored and has no visit ids.
        QCOMPARE(mHive->getPendingUploadAudios(), QList<UploadAudioModel>{entry});
        QCOMPARE(session().pendingUploadCount, 1);
        release();
        // The flag is a local variable that the worker writes by reference, so the test waits for
        // that write before it builds the next session.
        QTRY_VERIFY(resumed.load());

        buildUploads();
        mServer->setHandler([](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.target == kCreateTarget)
                return ScriptedReply::json(newPatientReply("AP", "PT", "AU"));
            return ScriptedReply::json(R"({"status":"success"})");
        });
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            QList<bool>{true});
        QVERIFY(mHive->getPendingUploadAudios().isEmpty());
    }

    void countNeverFallsBelowZero() {
        const QString path = writeRecording(QStringLiteral("zero.wav"), recordingBytes(17));
        // Stored without enqueue(), so the queue holds one entry while the count says 0. The drain
        // takes the entry out, and the count must stop at 0 instead of becoming -1.
        QCoro::waitFor(mHive->storePendingUploadAudios(queuedRecord(QStringLiteral("Ann"), path)));
        session().pendingUploadCount = 0;
        mServer->setHandler([](const RecordedRequest &) -> std::optional<ScriptedReply> {
            // The same reply serves both requests: it gives the ids for the creation, and its
            // status "success" lets the upload count as taken.
            return ScriptedReply::json(newPatientReply("AP", "PT", "AU"));
        });
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            QList<bool>{true});
        QCOMPARE(session().pendingUploadCount, 0);
        QVERIFY(mHive->getPendingUploadAudios().isEmpty());
    }

    void emptyQueueStartsNoWorker() {
        std::atomic<int> jobs{0};
        buildUploads({.onJobStart = [&jobs](QNetworkAccessManager &) { ++jobs; }});
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            QList<bool>{});
        // The queue is looked at before a worker is started, so an idle call costs no thread and
        // no request.
        QCOMPARE(jobs.load(), 0);
        QVERIFY(sent().isEmpty());
    }

    // ---- Taken, then shown ----------------------------------------------------------------------

    // Every form a reply may take, for each of the three recording uploads: what is shown, what
    // stays on disk, what the next drain sends again, and what the next visit list confirms. A
    // refused one is looked for in its visit's list first: sent again only when the list shows the
    // visit still waiting, never when it shows the audio the service kept before it refused.
    void replyFormsOfTheThreeUploads_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("taken");
        // The service's words of a refusal, none when the exchange broke off.
        QTest::addColumn<QString>("refusal");
        // A refused one the service kept all the same: its list shows the audio.
        QTest::addColumn<bool>("keptAnyway");
        // Built by hand, because answer() would label a body that begins with a brace as JSON. The
        // pair shows that the content type does not matter: the body decides in both cases.
        ScriptedReply jsonAsPage = ScriptedReply::json(R"({"status":"success"})");
        jsonAsPage.contentType = "text/html; charset=UTF-8";
        ScriptedReply refusalAsPage =
            ScriptedReply::json(R"({"status":"error","message":"Session expired"})");
        refusalAsPage.contentType = "text/html; charset=UTF-8";
        struct Form {
            const char *name;
            ScriptedReply reply;
            bool taken;
            QString refusal;
        };
        // The rule behind the table: a complete 200 reply counts as taken unless its body states
        // an error, so even a page or a message without a status does. A status of 500 or a
        // broken-off reply does not. Four of the twelve forms are refusals and get a second row,
        // which makes 16 rows for each kind and 48 in all.
        const QList<Form> forms = {
            {"empty", answer(QByteArray()), true, {}},
            {"1 as text/html", answer("1"), true, {}},
            {"JSON served as text/html", jsonAsPage, true, {}},
            {"{}", answer("{}"), true, {}},
            {"message without status", answer(R"({"message":"Upload failed: storage full"})"), true, {}},
            {"status success", answer(R"({"status":"success"})"), true, {}},
            {"status error with message", answer(R"({"status":"error","message":"no"})"), false, "no"},
            {"refusal served as text/html", refusalAsPage, false, "Session expired"},
            {"HTML error page", answer(kHtmlPage), true, {}},
            {"[]", answer("[]"), true, {}},
            {"500", ScriptedReply::json(R"({"status":"success"})", 500), false, "status 500"},
            {"cut reply", ScriptedReply::broken(ScriptedReply::Failure::CloseMidBody), false, {}},
        };
        for (const auto &[kind, label] :
             {std::pair{kQueued, "queued"}, {kOnline, "online"}, {kDirect, "direct"}})
            for (const Form &form : forms) {
                QTest::addRow("%s, %s", label, form.name)
                    << kind << form.reply << form.taken << form.refusal << false;
                if (!form.taken)
                    QTest::addRow("%s, %s, kept by the service", label, form.name)
                        << kind << form.reply << form.taken << form.refusal << true;
            }
    }
    void replyFormsOfTheThreeUploads() {
        QFETCH(int, kind);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, taken);
        QFETCH(QString, refusal);
        QFETCH(bool, keptAnyway);
        const QString path = recordingFor(kind, 50 + kind);
        mServer->setHandler([reply](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.target == kCreateTarget)
                return ScriptedReply::json(newPatientReply("AP1", "PT1", "AU1"));
            if (request.target == kUploadTarget)
                return reply;
            return std::nullopt;
        });
        QCOMPARE(independent_threads::takenEach(QCoro::waitFor(startKind(kind, path))).value(0), taken);
        QCOMPARE(uploadsSent(), 1);

        // Shown: a refused online or direct upload says at once where its recording waits, in the
        // service's words when it gave any; a taken upload is never reported as failed.
        if (!taken && kind != kQueued)
            QTRY_VERIFY(mMessages.snacks.contains(refusal.isEmpty()
                                                      ? independent_threads::keptMessage
                                                      : independent_threads::refusedKeptMessage(refusal)));
        else
            QVERIFY(mMessages.snacks.isEmpty());
        // Kept on disk either way: for its visit list to show it, or to be sent again.
        QVERIFY(QFile::exists(path));
        // A taken upload moves from the queue to the taken ones and a refused one stays queued, so
        // the recording is in exactly one of the two.
        QCOMPARE(takenNames().size(), taken ? 1 : 0);
        const QList<UploadAudioModel> queue = mHive->getPendingUploadAudios();
        QCOMPARE(queue.size(), taken ? 0 : 1);
        // Pending Uploads says which: refused, with the service's words, or not sent.
        if (!taken) {
            // A reply that broke off leaves no refusal in the entry. That is how the screen can
            // tell a recording that was not sent from one the service refused.
            QCOMPARE(queue.first().refusal,
                     refusal.isEmpty() ? std::nullopt : std::optional<QString>(refusal));
            PendingUploadScreen screen(queue);
            QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("pendingUploadState"))->text(),
                     PendingUploadScreen::stateText(queue.first()));
            // The button to send now is offered for a refused entry only.
            QCOMPARE(screen.findChild<QPushButton *>(QStringLiteral("pendingUploadSendNow")) != nullptr,
                     !refusal.isEmpty());
        }

        // Sent again by the next drain only when it was not taken and its visit's list lacks the
        // audio.
        const QByteArray shown = visitRow(appointmentOf(kind), "0");
        // If the upload was taken, or kept in spite of the refusal, the list shows the audio and
        // the drain sends nothing. Otherwise the row says that the visit still waits, and the
        // recording goes once more. The queue is empty afterwards in both cases.
        serveTheList(taken || keptAnyway ? shown : visitRow(appointmentOf(kind), "2", "3"));
        independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios()));
        QCOMPARE(uploadsSent(), taken || keptAnyway ? 0 : 1);
        QVERIFY(mHive->getPendingUploadAudios().isEmpty());

        // The visit list shows the visit with its audio: the copy goes.
        serveTheList(shown);
        // Only now, with the audio visible in the list, may the client delete its own copy of the
        // recording.
        QCoro::waitFor(independent_threads::checkTakenUploads());
        QVERIFY(mHive->getTakenUploads().isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    // A taken upload waits for the visit list: a row of its visit with its audio (one that has left
    // the waiting states, or shows audio other than what the visit showed before, as a paused
    // visit's earlier part) confirms it; one the list has not shown by the end of the next day comes
    // back to Pending Uploads as not confirmed, even when the list cannot be read then, and goes
    // again only when the provider sends it again.
    void takenUploadsWaitForTheList_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("audioBefore");
        QTest::addColumn<bool>("confirmed");
        // The audio a paused visit showed before this upload. A list that still shows this name
        // proves nothing about the new part, while any other name on the same visit does.
        const QString earlier = QStringLiteral("visit_A-7_0001_2024_03_04_08_00_00.mp3");
        QTest::newRow("the list shows its audio") << listOf({visitRow("A-7", "0")}) << QString() << true;
        QTest::newRow("a paused visit shows audio of any name")
            << listOf({visitRow("A-7", "2", "1", "2024_03_05_09_05_00_renamed.mp3")}) << QString() << true;
        QTest::newRow("a paused visit shows other audio than before")
            << listOf({visitRow("A-7", "2", "1", "visit_A-7_0003_2024_03_05_09_05_00.mp3")}) << earlier
            << true;
        QTest::newRow("the paused visit still shows only its earlier part")
            << listOf({visitRow("A-7", "2", "3", earlier.toUtf8())}) << earlier << false;
        QTest::newRow("the visit still waits for its audio")
            << listOf({visitRow("A-7", "2", "3")}) << QString() << false;
        QTest::newRow("the list never shows the visit")
            << listOf({visitRow("A-8", "0")}) << QString() << false;
        QTest::newRow("the list cannot be read") << QByteArray("<html>busy</html>") << QString() << false;
        // The middle row is no visit. The list as a whole is still an answer, and A-7 in it still
        // waits, so the upload stays unconfirmed.
        QTest::newRow("a row cannot be read")
            << listOf({visitRow("A-8", "0"), "[1,2]", visitRow("A-7", "2", "3")}) << QString() << false;
    }
    void takenUploadsWaitForTheList() {
        QFETCH(QByteArray, list);
        QFETCH(QString, audioBefore);
        QFETCH(bool, confirmed);
        QDateTime clock(QDate(2024, 3, 5), QTime(10, 0));
        // The session reads the time through this hook, so setting the variable later moves the
        // client's clock without any waiting.
        buildUploads({.clock = [&clock] { return clock; }});
        const QString path = recordingFor(kOnline, 60);
        UploadAudioModel record = visitRecord(path);
        if (!audioBefore.isEmpty())
            record.audioBefore = audioBefore;
        QCOMPARE(independent_threads::takenEach(QCoro::waitFor(startOnline(record))), QList<bool>{true});
        auto lists = std::make_shared<QList<QByteArray>>();
        // The scripted list reply is taken away so that the handler below answers these requests
        // and can record their bodies.
        mServer->removeActionReply("getAppointmentList");
        mServer->setHandler([list, lists](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (actionOf(request) != "getAppointmentList")
                return std::nullopt;
            lists->append(request.body);
            return answer(list);
        });

        QCoro::waitFor(independent_threads::checkTakenUploads());
        QCOMPARE(QFile::exists(path), !confirmed);
        QCOMPARE(mHive->getTakenUploads().isEmpty(), confirmed);
        QVERIFY(!lists->isEmpty());
        // The first question is for the visit's own day, not for the whole list.
        QVERIFY(lists->first().contains(R"("selDate":"2024-03-05")"));
        if (confirmed)
            return;
        // Not before the bound: the end of the day after it was taken.
        clock = QDateTime(QDate(2024, 3, 6), QTime(23, 59));
        QCoro::waitFor(independent_threads::checkTakenUploads());
        QVERIFY(independent_threads::unconfirmedUploads().isEmpty());
        clock = QDateTime(QDate(2024, 3, 7), QTime(0, 0));
        QCoro::waitFor(independent_threads::checkTakenUploads());
        // Asked over every date before it comes back.
        QVERIFY(lists->last().contains(R"("selDate":null)"));
        QVERIFY(QFile::exists(path));
        QCOMPARE(independent_threads::unconfirmedUploads().size(), 1);
        QTRY_VERIFY(mMessages.snacks.contains(independent_threads::unconfirmedMessage));
        // Nothing sends it by itself.
        mServer->clearRequests();
        independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios()));
        QCOMPARE(uploadsSent(), 0);

        // The provider sends it again from Pending Uploads: once, in its own form.
        PendingUploadScreen screen({}, {}, independent_threads::unconfirmedUploads());
        QCOMPARE(screen.findChildren<QLabel *>(QStringLiteral("pendingUploadUnconfirmed")).size(), 1);
        // Sending again puts the recording back into the queue, where the next drain picks it up;
        // until this click no drain touches it.
        screen.findChild<QPushButton *>(QStringLiteral("pendingUploadSendAgain"))->click();
        QTRY_VERIFY(mMessages.snacks.contains(independent_threads::sentAgainMessage));
        QCOMPARE(mHive->getPendingUploadAudios().size(), 1);
        mServer->setHandler({});
        // With the handler gone the default reply takes the upload. The list has to show the visit
        // as waiting, or the drain would not send the recording again.
        mServer->setActionReply("getAppointmentList", answer(listOf({visitRow("A-7", "2", "3")})));
        independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios()));
        QCOMPARE(uploadsSent(), 1);
        QCOMPARE(fieldOf(sent().last(), "AppointmentId"), QByteArray("A-7"));
        QVERIFY(independent_threads::unconfirmedUploads().isEmpty());
        QCOMPARE(takenNames(), QStringList{QStringLiteral("Jane Roe")});
    }

    // Each queued recording leaves the queue as soon as its own upload is taken, before the next
    // one is sent: what the store holds when each upload arrives.
    void eachEntryLeavesTheQueueBeforeTheNextGoes() {
        for (const char *name : {"Ann", "Ben", "Cy"})
            enqueue(queuedRecord(QString::fromLatin1(name),
                                 writeRecording(QStringLiteral("each_%1.wav").arg(QLatin1String(name)),
                                                recordingBytes(name[0]))));
        QStringList seen;
        mServer->setHandler([this, &seen](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.target == kCreateTarget)
                return ScriptedReply::json(newPatientReply("AP", "PT", "AU"));
            // Runs when an upload arrives, before its reply. The text thus shows the store as it
            // was left by the entries sent before this one.
            QStringList queued;
            for (const UploadAudioModel &entry : mHive->getPendingUploadAudios())
                queued << entry.patientName;
            seen << fieldOf(request, "PatientName") + " with " + queued.join(',') + " queued, " +
                        takenNames().join(',') + " taken";
            return ScriptedReply::json("1", 200);
        });
        QCOMPARE(
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios())),
            (QList<bool>{true, true, true}));
        // Ann is already among the taken ones when Ben's upload arrives. Moving the entries only
        // at the end of the drain would leave all three queued in each line, and a client that
        // ended in between would send Ann again.
        QCOMPARE(seen, QStringList({"Ann with Ann,Ben,Cy queued,  taken", "Ben with Ben,Cy queued, Ann taken",
                                    "Cy with Cy queued, Ann,Ben taken"}));
        QCOMPARE(session().pendingUploadCount, 0);
    }

    // ---- Threads ----------------------------------------------------------------------------

    void workersRunOffTheMainThread_data() {
        // Here 0 is online, 1 direct and 2 the queue, which is not the numbering of the class
        // constants.
        QTest::addColumn<int>("kind");
        QTest::newRow("online") << 0;
        QTest::newRow("direct") << 1;
        QTest::newRow("queue") << 2;
    }
    void workersRunOffTheMainThread() {
        QFETCH(int, kind);
        struct Seen {
            QThread *thread = nullptr;
            QThread *clientThread = nullptr;
            // A QPointer turns null when its QThread is destroyed, which lets the test ask about
            // the thread afterwards without touching a deleted object.
            QPointer<QThread> alive;
        };
        auto seen = std::make_shared<Seen>();
        // Takes the place of the default hook, so this worker does not stop at the gate. The hook
        // runs on the worker thread, and the test reads what it noted only after the task has
        // ended.
        buildUploads({.onJobStart = [seen](QNetworkAccessManager &nam) {
            seen->thread = QThread::currentThread();
            seen->clientThread = nam.thread();
            seen->alive = QThread::currentThread();
        }});
        const QString path = writeRecording(QStringLiteral("thread.wav"), recordingBytes(18));
        if (kind == 0) {
            session().currentUpload = visitRecord(path);
            independent_threads::takenEach(QCoro::waitFor(independent_threads::callOnlineUploadIsolate()));
        } else if (kind == 1) {
            // Only the time and the path are filled in: this test is about threads, so the flags
            // that come back are not compared.
            UploadDirectAppointment job;
            job.appointmentTime = QDateTime::currentDateTime();
            job.recordedPath = path;
            independent_threads::takenEach(QCoro::waitFor(independent_threads::callUploadInIsolated(job)));
        } else {
            enqueue(queuedRecord(QStringLiteral("Ann"), path));
            independent_threads::takenEach(QCoro::waitFor(independent_threads::startUploadOfflineAudios()));
        }
        QVERIFY(seen->thread);
        QVERIFY(seen->thread != QCoreApplication::instance()->thread());
        // The worker's network client was made in the worker's own thread.
        QCOMPARE(seen->clientThread, seen->thread);
        // The worker ended with its job.
        QVERIFY(seen->alive.isNull());
        QFile::remove(path);
    }

    // ---- Settings tab -----------------------------------------------------------------------

    void pendingUploadScreenListsTheEntries() {
        // The name has 40 characters and is shown as its first 35 followed by three dots, with its
        // first letter raised. The short name "bob" is only raised.
        UploadAudioModel first =
            queuedRecord(QStringLiteral("a patient whose name is forty chars long"), "/x");
        UploadAudioModel second = queuedRecord(QStringLiteral("bob"), "/y");
        // An absent reason must not show as an empty line: the screen puts "Not Mentioned" in its
        // place.
        second.reason.reset();
        second.selDate = QStringLiteral("2024-03-06");
        second.txtGender = QStringLiteral("Male");
        QCOMPARE(first.patientName.size(), 40);

        PendingUploadScreen screen({first, second});
        QCOMPARE(screen.uploads(), (QList<UploadAudioModel>{first, second}));
        auto texts = [&screen](const QString &name) {
            QStringList out;
            for (const QLabel *label : screen.findChildren<QLabel *>(name))
                out << label->text();
            return out;
        };
        QCOMPARE(texts(QStringLiteral("pendingUploadName")),
                 QStringList({"Name : A patient whose name is forty chars...", "Name : Bob"}));
        // In the client's date form, as every other date on screen.
        QCOMPARE(texts(QStringLiteral("pendingUploadDate")), QStringList({"03/05/2024", "03/06/2024"}));
        // A text that is no date is shown as it stands, so odd data from the store stays visible
        // and is not lost.
        QCOMPARE(PendingUploadScreen::shownDate(QStringLiteral("not a day")), QStringLiteral("not a day"));
        QCOMPARE(texts(QStringLiteral("pendingUploadGender")),
                 QStringList({"Gender : Female", "Gender : Male"}));
        QCOMPARE(texts(QStringLiteral("pendingUploadReason")),
                 QStringList({"Reason : Follow-up", "Reason : Not Mentioned"}));
    }
};

int main(int argc, char **argv) {
    // The test object needs the server and the temporary folder in its constructor, so QTEST_MAIN,
    // which makes the object without arguments, cannot be used here.
    return mainWithFakeApi<TestUploadWorkers>(argc, argv);
}

#include "tst_upload_workers.moc"
