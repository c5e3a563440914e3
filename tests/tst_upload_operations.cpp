/*
 * Runs the API calls that submit forms and files against a scripted server, checking what is sent,
 * that nothing is sent without a token, and which replies count as success. A table maps operation
 * names to small coroutines that call one ApiServices method with fixed arguments and turn its
 * result into text, so data rows can pick an operation by string. Tests that script their own
 * reply queue it first, run the operation through describeNow, then read what the server recorded.
 * One fixture serves the whole run, and the files to upload are written before the first test.
 */
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "support/service_fixture.h"

#include <QtTest>

#include <map>

#include <QFile>
#include <QTemporaryDir>

using namespace test_support;
using namespace test_support::operation_tables;

namespace {

// Hands out a reference to a static so that initTestCase can fill in the path and the coroutines,
// which receive nothing but the ApiServices pointer, can read it later. It is empty until then.
QString &logoPath() {
    static QString path;
    return path;
}
QString &recordingPath() {
    static QString path;
    return path;
}

// The form without a recording: path, size and length are all nullopt, and the id and description
// are the values addendumValues expects back.
QCoro::Task<QString> writtenAddendum(ApiServices *api) {
    co_return shownFlag(co_await api->sendAddendum(QStringLiteral("55"), std::nullopt, std::nullopt,
                                                   QStringLiteral("knee"), std::nullopt));
}
// Passes the size as ready text, so "1 KB" and the real 1024 bytes of the file are two separate
// values.
QCoro::Task<QString> spokenAddendum(ApiServices *api) {
    co_return shownFlag(co_await api->sendAddendum(QStringLiteral("55"), recordingPath(),
                                                   QStringLiteral("1 KB"), QStringLiteral("knee"),
                                                   QStringLiteral("00:00:05")));
}
QCoro::Task<QString> printSettings(ApiServices *api) {
    PdfPreference preference;
    preference.company_name = QStringLiteral("Clinic");
    co_return shownFlag(co_await api->savePrintSettings(preference, logoPath(), std::nullopt));
}
QCoro::Task<QString> ticket(ApiServices *api) {
    co_return shownFlag(co_await api->createTicket(QStringLiteral("Billing"), QStringLiteral("High"),
                                                   QStringLiteral("Cannot print"), std::nullopt));
}

// The keys must match the operation strings in the data rows exactly, because the lookups in this
// file use at(), which throws for an unknown name.
const std::map<QString, Describe> &operations() {
    static const std::map<QString, Describe> table{
        {QStringLiteral("sendAddendum"), writtenAddendum},
        {QStringLiteral("sendAddendum spoken"), spokenAddendum},
        {QStringLiteral("savePrintSettings"), printSettings},
        {QStringLiteral("createTicket"), ticket},
    };
    return table;
}

// Keeps the order of the parts in the body, including repeated names, so comparing the result with
// a list also checks order and count. A body that does not parse gives an empty list.
QList<QByteArray> partNames(const RecordedRequest &request) {
    QList<QByteArray> out;
    if (const auto parts = parseMultipart(request))
        for (const MultipartPart &part : *parts)
            out << part.name;
    return out;
}

QByteArray partData(const RecordedRequest &request, const QByteArray &name) {
    if (const auto parts = parseMultipart(request))
        for (const MultipartPart &part : *parts)
            if (part.name == name)
                return part.data;
    // A marker rather than an empty value, so a missing part can be told from one sent empty:
    // comparing file_size with "" fails if the part was left out.
    return "<absent>";
}

} // namespace

class TestUploadOperations : public QObject {
    Q_OBJECT
    QTemporaryDir mFiles;
    // Declared after mFiles, so it is destroyed first even if cleanupTestCase has not reset it,
    // while the files still exist.
    std::unique_ptr<ServiceFixture> fx;

    FakeServer &server() { return fx->api; }

private Q_SLOTS:
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        // A failed check here ends initTestCase, and Qt Test then runs none of the tests, so none
        // works with paths in a directory that was not created.
        QVERIFY(mFiles.isValid());
        logoPath() = mFiles.filePath(QStringLiteral("logo.png"));
        recordingPath() = mFiles.filePath(QStringLiteral("addendum.wav"));
        for (const QString &path : {logoPath(), recordingPath()}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The content is filler, but the length matters: addendumValues expects 1024 bytes in
            // audio_file. Each QFile is closed at the end of its loop pass, which flushes the
            // bytes to disk.
            file.write(QByteArray(1024, 'x'));
        }
    }
    void cleanupTestCase() { fx.reset(); }
    // Qt Test calls this before each data row, not just once per function. The exact request
    // counts checked below rely on a row starting with none recorded.
    void init() { fx->beginOperation(); }
    void cleanup() { fx->dropContext(); }

    void withoutATokenNothingIsSent_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("emptyToken");
        QTest::newRow("addendum, signed out") << "sendAddendum" << false;
        QTest::newRow("addendum, empty token") << "sendAddendum" << true;
        QTest::newRow("print settings, signed out") << "savePrintSettings" << false;
        QTest::newRow("print settings, empty token") << "savePrintSettings" << true;
    }
    void withoutATokenNothingIsSent() {
        QFETCH(QString, operation);
        QFETCH(bool, emptyToken);
        // Signed out is an optional without a value; the empty token is an optional that holds an
        // empty string. Both must stop the call.
        session().jwt = emptyToken ? std::optional<QString>(QString()) : std::nullopt;
        // A success is queued although no request is expected: if one did go out, the operation
        // could report true and fail the next check.
        server().enqueue(ScriptedReply::json(R"({"status":"success"})"));
        QCOMPARE(describeNow(operations().at(operation)), QStringLiteral("false"));
        // Lets pending events run before counting, so a request started but not yet delivered has
        // a chance to show up.
        QCoreApplication::processEvents();
        QCOMPARE(server().requests().size(), 0);
    }

    void requestForms_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QByteArray>("module");
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QList<QByteArray>>("parts");
        // The order is part of the expectation, since the lists are compared element by element.
        const QList<QByteArray> written{"audio_id",    "audioType",    "file_size",
                                        "description", "audio_length", "has_audio"};
        QTest::newRow("written addendum") << "sendAddendum" << QByteArray("saveAddendumAudioFile")
                                          << QByteArray("Addendum") << "spaced" << written;
        // Copies the six written names and appends audio_file, so a spoken addendum must have
        // seven parts with the file last.
        QTest::newRow("spoken addendum")
            << "sendAddendum spoken" << QByteArray("saveAddendumAudioFile") << QByteArray("Addendum")
            << "spaced" << (QList<QByteArray>(written) << "audio_file");
        QTest::newRow("ticket") << "createTicket" << QByteArray("createTicket") << QByteArray("DictavoNotes")
                                << "joined"
                                << QList<QByteArray>{"dateTimeString", "support_type", "priority_type",
                                                     "issue_description"};
    }
    void requestForms() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, action);
        QFETCH(QByteArray, module);
        QFETCH(QString, headers);
        QFETCH(QList<QByteArray>, parts);
        server().enqueue(ScriptedReply::json(R"({"status":"success"})"));
        QCOMPARE(describeNow(operations().at(operation)), QStringLiteral("true"));
        QCOMPARE(server().requests().size(), 1);
        const RecordedRequest &request = server().lastRequest();
        verifyRequestForm(request, "POST", apiPath, query(action.constData(), module.constData()), headers);
        // A failed check inside the helper returns only from the helper, so this stops the row
        // before the parts are compared.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(partNames(request), parts);
    }

    void addendumValues() {
        server().enqueue(ScriptedReply::json(R"({"status":"success"})"));
        describeNow(writtenAddendum);
        const RecordedRequest &written = server().lastRequest();
        QCOMPARE(partData(written, "audio_id"), QByteArray("55"));
        QCOMPARE(partData(written, "description"), QByteArray("knee"));
        // A missing size or length goes as an empty text.
        QCOMPARE(partData(written, "file_size"), QByteArray(""));
        QCOMPARE(partData(written, "audio_length"), QByteArray(""));
        QCOMPARE(partData(written, "has_audio"), QByteArray("0"));

        // The checks on the first request are finished by now, and lastRequest is asked again
        // after the second operation.
        server().enqueue(ScriptedReply::json(R"({"status":"success"})"));
        describeNow(spokenAddendum);
        const RecordedRequest &spoken = server().lastRequest();
        QCOMPARE(partData(spoken, "file_size"), QByteArray("1 KB"));
        QCOMPARE(partData(spoken, "audio_length"), QByteArray("00:00:05"));
        QCOMPARE(partData(spoken, "has_audio"), QByteArray("1"));
        QCOMPARE(partData(spoken, "audio_file").size(), 1024);
    }

    void ticketValues() {
        server().enqueue(ScriptedReply::json(R"({"status":"success"})"));
        describeNow(ticket);
        const RecordedRequest &request = server().lastRequest();
        // Only the shape is checked, as the time differs on each run. The anchors cover the whole
        // text, so a trailing newline or the "<absent>" marker does not match.
        QVERIFY(QRegularExpression(QStringLiteral("\\A\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\z"))
                    .match(QString::fromUtf8(partData(request, "dateTimeString")))
                    .hasMatch());
        QCOMPARE(partData(request, "support_type"), QByteArray("Billing"));
        QCOMPARE(partData(request, "priority_type"), QByteArray("High"));
        QCOMPARE(partData(request, "issue_description"), QByteArray("Cannot print"));
    }

    void judgements_data() {
        // The rows below give operation, HTTP status, content type, body and expected answer, in
        // that order. The Messages value must agree with the one passed to judge.
        addJudgementColumns(Messages::None);
        const QByteArray json = "application/json";
        const QByteArray ok = R"({"status":"success"})";
        const QByteArray refused = R"({"status":"error","message":"Not allowed"})";
        QTest::newRow("addendum: HTTP 200") << "sendAddendum" << 200 << json << ok << "true";
        QTest::newRow("addendum: HTTP 500") << "sendAddendum" << 500 << json << refused << "false";
        QTest::newRow("addendum: HTTP 201") << "sendAddendum" << 201 << json << ok << "true";
        QTest::newRow("addendum: refused in the body") << "sendAddendum" << 200 << json << refused << "false";
        // In the addendum rows a body refuses only when it has both a status other than success
        // and a message: {"status":false} alone passes, and adding "message":"No" turns it into a
        // refusal.
        QTest::newRow("addendum: status not text")
            << "sendAddendum" << 200 << json << QByteArray(R"({"status":false})") << "true";
        QTest::newRow("addendum: status not text with a message")
            << "sendAddendum" << 200 << json << QByteArray(R"({"status":false,"message":"No"})") << "false";
        QTest::newRow("addendum: no status") << "sendAddendum" << 200 << json << QByteArray("{}") << "true";
        QTest::newRow("print settings: HTTP 200") << "savePrintSettings" << 200 << json << ok << "true";
        QTest::newRow("print settings: HTTP 500") << "savePrintSettings" << 500 << json << refused << "false";
        QTest::newRow("print settings: refused in the body")
            << "savePrintSettings" << 200 << json << refused << "false";
        // A status outside 2xx fails even though the body says success.
        QTest::newRow("print settings: redirect") << "savePrintSettings" << 302 << json << ok << "false";
        // Their body is no part of the answer: a 2xx is taken unless a JSON object in it plainly
        // refuses, whatever type it is served as. What was kept shows in the lists that follow.
        const QByteArray html = "text/html";
        const QByteArray page = "<html><body>Fatal error</body></html>";
        // Runs the same six bodies through both operations; the operation name in the row title
        // keeps the twelve titles distinct.
        for (const char *operation : {"sendAddendum", "savePrintSettings"}) {
            QTest::addRow("%s: 200 with an HTML page", operation)
                << operation << 200 << html << page << "true";
            QTest::addRow("%s: 200 with an empty body", operation)
                << operation << 200 << json << QByteArray() << "true";
            QTest::addRow("%s: 200 with a JSON list", operation)
                << operation << 200 << json << QByteArray("[]") << "true";
            QTest::addRow("%s: 200 with 1 as HTML", operation)
                << operation << 200 << html << QByteArray("1") << "true";
            QTest::addRow("%s: a message without status", operation)
                << operation << 200 << json << QByteArray(R"({"message":"Upload failed"})") << "true";
            QTest::addRow("%s: a refusal served as HTML", operation)
                << operation << 200 << html << refused << "false";
        }
        // Tickets are judged more strictly: the body must carry the text "success" as its status.
        // So {"status":true} and an HTML page fail here, while the uploads above accept an HTML
        // page with a 200.
        QTest::newRow("ticket: HTTP 201") << "createTicket" << 201 << json << ok << "true";
        QTest::newRow("ticket: status not text")
            << "createTicket" << 200 << json << QByteArray(R"({"status":true})") << "false";
        QTest::newRow("ticket: success") << "createTicket" << 200 << json << ok << "true";
        QTest::newRow("ticket: status error") << "createTicket" << 200 << json << refused << "false";
        QTest::newRow("ticket: HTML")
            << "createTicket" << 200 << QByteArray("text/html") << QByteArray("<html></html>") << "false";
        // Its caller keeps the form, as for a refusal.
        QTest::newRow("ticket: HTTP 500") << "createTicket" << 500 << json << refused << "false";
    }
    void judgements() { judge(*fx, operations(), Messages::None); }
};

// Supplies main for the class. The generated moc file has to be included after it because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestUploadOperations)

#include "tst_upload_operations.moc"
