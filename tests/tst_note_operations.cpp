/*
 * Drives the note, addendum, macro, template and print-settings calls of ApiServices against a
 * scripted server and compares what they send and how they take the reply. Small coroutines run
 * one call with fixed arguments and reduce its result to a short text, and operations() lists them
 * by name so that table rows can pick one by string. The request table checks method, path, query
 * and body; the judgement table feeds status, content type and body and checks the resulting text
 * and the message shown. A third table covers the mapping from section title to field type without
 * a server. The fixture lives for the whole run, while each row begins and drops its own operation
 * context.
 */
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "support/service_fixture.h"

#include <QtTest>

#include <map>

using namespace test_support;
using namespace test_support::operation_tables;

namespace {

// Only the id varies: nullopt makes the request body go out without an "id" key, while 3 puts
// "id":3 in front of the same two texts.
MacrosModel macro(std::optional<qint64> id) {
    MacrosModel m;
    m.short_text = QStringLiteral("bp");
    m.long_text = QStringLiteral("blood pressure");
    m.id = id;
    return m;
}

// Used both as the argument of the save call and as the source of its expected body, so a value
// changed here changes both sides together.
EditTemplateModel editedTemplate() {
    EditTemplateModel m = EditTemplateModel::fromJson();
    m.txtTempName = QStringLiteral("Knee");
    m.id = QStringLiteral("12");
    m.hasPlan = true;
    m.plan = QStringLiteral("rest");
    return m;
}

// ---- the operations as the tables call them

QCoro::Task<QString> soapNote(ApiServices *api) {
    // The result is kept whole because it has two levels of optional: an empty outer value means
    // no usable answer, an empty inner one means the server answered and there is no note.
    const ApiResult<std::optional<Soap>> result = co_await api->getSoapNote(QStringLiteral("55"));
    // The outcome goes to the session before any return below, so refused, failed and unreadable
    // replies all pass through the message display that the judgement table checks.
    outcome_messages::show(operation_tables::session(), result);
    // No value: no answer either way, which the pane tells from a visit without a note.
    if (!result.value)
        co_return result.failed() ? QStringLiteral("failed") : QStringLiteral("unreadable");
    // A reference into result, which stays alive in the coroutine frame until the function
    // returns.
    const std::optional<Soap> &note = *result.value;
    // A field absent from the note reads as "-", so it can't be confused with "none". The sample
    // row gives "Ann O'Neil|<p>it's sore</p>".
    co_return note ? note->patient_name.value_or(QStringLiteral("-")) + QLatin1Char('|') +
                         note->subjective_note.value_or(QStringLiteral("-"))
                   : QStringLiteral("none");
}
// The three save coroutines differ in title and text only. The title decides the field type sent:
// this one arrives as "VisitSummary".
QCoro::Task<QString> saveSummary(ApiServices *api) {
    co_return shownFlag(co_await api->updateSoapNotes(QStringLiteral("55"), QStringLiteral("Visit Summary"),
                                                      QStringLiteral("<p>x</p>")));
}
QCoro::Task<QString> saveTranscript(ApiServices *api) {
    co_return shownFlag(co_await api->updateSoapNotes(QStringLiteral("55"), QStringLiteral("Transcript"),
                                                      QStringLiteral("t")));
}
QCoro::Task<QString> saveCoding(ApiServices *api) {
    co_return shownFlag(co_await api->updateSoapNotes(QStringLiteral("55"), QStringLiteral("Medical Coding"),
                                                      QStringLiteral("J06.9")));
}
// The list readers all end in a count, a colon and the picked field of each row joined by a bar:
// one addendum gives "1:D", two macros "2:bp|hr", and no rows "0:".
QCoro::Task<QString> addenda(ApiServices *api) {
    const auto rows = shown(co_await api->getAddendum(QStringLiteral("55")));
    co_return listed(rows, [](const Addendum &a) { return a.description; });
}
QCoro::Task<QString> macros(ApiServices *api) {
    const auto rows = shown(co_await api->getMacrosList());
    co_return listed(rows, [](const MacrosModel &m) { return m.short_text; });
}
// The macro id travels as a number, {"id":3}, whereas deleteTemplate sends its id as text under a
// capitalised key, {"Id":"12"}.
QCoro::Task<QString> deleteMacro(ApiServices *api) {
    co_return shownFlag(co_await api->deleteMacros(3));
}
QCoro::Task<QString> insertMacro(ApiServices *api) {
    co_return shownFlag(co_await api->updateMacros(macro(std::nullopt)));
}
QCoro::Task<QString> updateMacro(ApiServices *api) {
    co_return shownFlag(co_await api->updateMacros(macro(3)));
}
QCoro::Task<QString> generalTemplates(ApiServices *api) {
    const auto rows = shown(co_await api->genralTemplates());
    co_return listed(rows, [](const TemplateModel &t) { return t.template_name; });
}
QCoro::Task<QString> ownTemplates(ApiServices *api) {
    const auto rows = shown(co_await api->getTemplates());
    co_return listed(rows, [](const TemplateModel &t) { return t.template_name; });
}
QCoro::Task<QString> customTemplates(ApiServices *api) {
    const auto rows = shown(co_await api->getCustomTemplates());
    co_return listed(rows, [](const CustomTemplate &t) { return t.template_name; });
}
QCoro::Task<QString> saveTemplate(ApiServices *api) {
    co_return shownFlag(co_await api->createOrUpdateTemplate(editedTemplate()));
}
QCoro::Task<QString> deleteTemplate(ApiServices *api) {
    co_return shownFlag(co_await api->deleteTemplate(QStringLiteral("12")));
}
// There is one level of optional here, so a refusal, missing data, an unreadable object and an
// HTTP failure all come out as "none".
QCoro::Task<QString> printSettings(ApiServices *api) {
    const ApiResult<PdfPreference> result = co_await api->getPrintSettings();
    outcome_messages::show(operation_tables::session(), result);
    const std::optional<PdfPreference> &settings = result.value;
    co_return settings ? settings->company_name : QStringLiteral("none");
}

// Both tables look operations up by these exact keys, and at() throws on a name that is not
// listed. Where one API method has several variants, the key carries a suffix such as "new" or
// "stored". The map is built on the first call and shared afterwards.
const std::map<QString, Describe> &operations() {
    static const std::map<QString, Describe> table{
        {QStringLiteral("getSoapNote"), soapNote},
        {QStringLiteral("updateSoapNotes"), saveSummary},
        {QStringLiteral("updateSoapNotes Transcript"), saveTranscript},
        {QStringLiteral("updateSoapNotes Medical Coding"), saveCoding},
        {QStringLiteral("getAddendum"), addenda},
        {QStringLiteral("getMacrosList"), macros},
        {QStringLiteral("deleteMacros"), deleteMacro},
        {QStringLiteral("updateMacros new"), insertMacro},
        {QStringLiteral("updateMacros stored"), updateMacro},
        {QStringLiteral("genralTemplates"), generalTemplates},
        {QStringLiteral("getTemplates"), ownTemplates},
        {QStringLiteral("getCustomTemplates"), customTemplates},
        {QStringLiteral("createOrUpdateTemplate"), saveTemplate},
        {QStringLiteral("deleteTemplate"), deleteTemplate},
        {QStringLiteral("getPrintSettings"), printSettings},
    };
    return table;
}

// Ids are deliberately mixed, numbers for id and appointment_id and text for provider_id and
// patient_id. The &#039; entities in the name and the note must come back as plain apostrophes.
const QByteArray soapRow = R"({"id":12,"provider_id":"7","date":"2026-03-02","appointment_id":881,)"
                           R"("patient_id":"p-3","patient_name":"Ann O&#039;Neil",)"
                           R"("subjective_note":"<p>it&#039;s sore</p>","plan_note":"P"})";
const QByteArray addendumRow =
    R"({"id":4,"user_id":9,"posteddate":"2026-03-02 09:15:00","displayVisitDt":"03/02/2026",)"
    R"("provider_id":7,"practice_id":"12","audioFilePath":"https://x/b.wav","file_name":"b.wav",)"
    R"("file_size":"1.2 MB","audio_length":"00:01:05","audioType":"addendum","transcribe_text":"T",)"
    R"("description":"D"})";
// Here the ids are text, unlike the numeric id of the addendum row.
const QByteArray templateRow = R"({"id":"1","acc_id":"2","provider_id":"7","template_name":"SOAP"})";

// The row is written by the model's own toJson(), so it follows the model when fields are added
// and the reading tests keep getting a complete row.
QByteArray customTemplateRow() {
    CustomTemplate t;
    t.id = 5;
    t.template_name = QStringLiteral("Mine");
    // A fixed UTC time keeps the row identical from run to run and independent of the machine's
    // time zone.
    t.posteddate = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    t.updateddate = t.posteddate;
    return QByteArray::fromStdString(t.toJson().dump());
}

QByteArray printSettingsRow() {
    PdfPreference p;
    p.company_name = QStringLiteral("Clinic");
    return QByteArray::fromStdString(p.toJson().dump());
}

// Joins the pieces as plain text without checking them: accepted("SOAP", "[]") gives
// {"status":"success","SOAP":[]}. Because the payload is not parsed, a row can also pass a
// deliberately broken one.
QByteArray accepted(const char *key, const QByteArray &payload) {
    return QByteArray(R"({"status":"success",")") + key + "\":" + payload + "}";
}

} // namespace

// Qt Test calls the private slots by name: a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestNoteOperations : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> fx;

    // Valid only between initTestCase() and cleanupTestCase(), since it reaches through the
    // fixture pointer.
    FakeServer &server() { return fx->api; }

private Q_SLOTS:
    void initTestCase() { fx = std::make_unique<ServiceFixture>(); }
    void cleanupTestCase() { fx.reset(); }
    // Runs before every row, not just every test function. requestForms() expects exactly one
    // recorded request in each row, so nothing recorded by an earlier row may be left over.
    void init() { fx->beginOperation(); }
    // Runs after every row, also after one that failed, so the next beginOperation() does not
    // start on top of an old context.
    void cleanup() { fx->dropContext(); }

    // ---- what goes out

    void requestForms_data() {
        // The operation column holds a key of operations(). The row name is only a label and may
        // say more than the key.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QByteArray>("module");
        QTest::addColumn<QString>("body"); // empty: no body and no content type

        // These are QByteArray because Qt Test stores a streamed string literal as QString, which
        // would not match a QByteArray column. The operation and body columns are QString and can
        // take literals directly.
        const QByteArray post = "POST";
        const QByteArray get = "GET";
        const QByteArray notes = "DictavoNotes";
        QTest::newRow("getSoapNote") << "getSoapNote" << post << apiPath << QByteArray("getAudioSoapNote")
                                     << notes << R"({"AudioId":"55"})";
        QTest::newRow("updateSoapNotes")
            << "updateSoapNotes" << post << apiPath << QByteArray("saveSoapNote") << notes
            << R"({"AudioId":"55","soapNoteText":"<p>x</p>","fieldType":"VisitSummary"})";
        QTest::newRow("updateSoapNotes Transcript")
            << "updateSoapNotes Transcript" << post << apiPath << QByteArray("saveSoapNote") << notes
            << R"({"AudioId":"55","soapNoteText":"t","fieldType":"transcriptSummary"})";
        QTest::newRow("updateSoapNotes Medical Coding")
            << "updateSoapNotes Medical Coding" << post << apiPath << QByteArray("saveSoapNote") << notes
            << R"({"AudioId":"55","soapNoteText":"J06.9","fieldType":"MedicalCode"})";
        // Addenda differ from notes in three ways: the path with the slash, their own module, and
        // the key audio_id where the note calls use AudioId.
        QTest::newRow("getAddendum") << "getAddendum" << post << apiSlashPath
                                     << QByteArray("getAddendumDetails") << QByteArray("Addendum")
                                     << R"({"audio_id":"55"})";
        // A POST with an empty expected body: the action in the query is all the server gets.
        QTest::newRow("getMacrosList") << "getMacrosList" << post << apiSlashPath
                                       << QByteArray("getAllMacroDetails") << notes << QString();
        QTest::newRow("deleteMacros")
            << "deleteMacros" << post << apiSlashPath << QByteArray("deleteMacro") << notes << R"({"id":3})";
        QTest::newRow("updateMacros new goes without id")
            << "updateMacros new" << post << apiSlashPath << QByteArray("upsertMacroLongText") << notes
            << R"({"short_text":"bp","long_text":"blood pressure"})";
        QTest::newRow("updateMacros stored goes with id")
            << "updateMacros stored" << post << apiSlashPath << QByteArray("upsertMacroLongText") << notes
            << R"({"id":3,"short_text":"bp","long_text":"blood pressure"})";
        QTest::newRow("genralTemplates")
            << "genralTemplates" << get << apiPath << QByteArray("templatename") << notes << QString();
        QTest::newRow("getTemplates")
            << "getTemplates" << get << apiPath << QByteArray("getProvtemplatename") << notes << QString();
        // Every filter is sent even though none is set, each as an empty string.
        QTest::newRow("getCustomTemplates")
            << "getCustomTemplates" << post << apiPath << QByteArray("ViewPromptTemplate") << notes
            << R"({"fromdate":"","todate":"","txtSearch":"","practsearch":"","provsearch":"","status_search":""})";
        // The expected text comes from the same model, so this row proves that the model's JSON is
        // sent as the body. It does not pin the key names, because a change in toJson() alters
        // both sides.
        QTest::newRow("createOrUpdateTemplate")
            << "createOrUpdateTemplate" << post << apiPath << QByteArray("save_prompt_template") << notes
            << QString::fromStdString(editedTemplate().toJson().dump());
        QTest::newRow("deleteTemplate") << "deleteTemplate" << post << apiPath
                                        << QByteArray("deletePromptTemplate") << notes << R"({"Id":"12"})";
        QTest::newRow("getPrintSettings")
            << "getPrintSettings" << post << apiPath << QByteArray("getPrintSettings")
            << QByteArray("ProviderProfile") << QString();
    }
    void requestForms() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, action);
        QFETCH(QByteArray, module);
        QFETCH(QString, body);
        // One reply serves all operations: it carries an empty list under both "data" and "SOAP".
        // What the call makes of it is ignored here, as only the request matters.
        server().enqueue(ScriptedReply::json(R"({"status":"success","data":[],"SOAP":[]})"));
        describeNow(operations().at(operation));
        // One call must make one request. The check also stops the test before lastRequest() is
        // read if nothing was sent.
        QCOMPARE(server().requests().size(), 1);
        const RecordedRequest &request = server().lastRequest();
        verifyRequestForm(request, method, path, query(action.constData(), module.constData()),
                          QStringLiteral("joined"));
        // A failed check inside a helper returns only from that helper, so the failure has to be
        // looked for here to keep the body check from running on a request already found wrong.
        if (QTest::currentTestFailed())
            return;
        verifyJsonBody(request, body);
    }

    void fieldTypes_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fieldType");
        // A fixed name, not the result of removing blanks, which would give "MedicalCoding".
        QTest::newRow("coding") << "Medical Coding"
                                << "MedicalCode";
        // Also a fixed name: the title has no blanks and would otherwise pass through unchanged.
        QTest::newRow("transcript") << "Transcript"
                                    << "transcriptSummary";
        QTest::newRow("blanks removed") << "Visit Summary"
                                        << "VisitSummary";
        // Two blanks in the middle and one at the end all go, so the removal is neither a trim nor
        // a single replacement.
        QTest::newRow("every blank") << "Patient  Instruction "
                                     << "PatientInstruction";
        QTest::newRow("one word") << "ROS"
                                  << "ROS";
    }
    void fieldTypes() {
        QFETCH(QString, title);
        QFETCH(QString, fieldType);
        QCOMPARE(ApiServices::soapFieldType(title), fieldType);
    }

    // ---- how replies are judged

    void judgements_data() {
        // Each row then gives the operation, HTTP status, content type, reply body, expected text
        // and expected message, in that order. The Messages value must be the one judgements()
        // passes to judge().
        addJudgementColumns(Messages::Snack);

        const QByteArray refusedWithMessage = R"({"status":"error","message":"Not allowed"})";
        // A refusal without a message is taken differently by kind of call: getSoapNote and
        // genralTemplates show the fallback message, while the saves tested with it count as done.
        const QByteArray refusedBare = R"({"status":"error"})";
        const QByteArray page = "<html><body>maintenance</body></html>";
        // The text "Internal" must not reach the user: every HTTP 500 row below expects no
        // message.
        const QByteArray serverError = R"({"status":"error","message":"Internal"})";
        const QByteArray ok = R"({"status":"success"})";

        // The list holds the row twice but the result is a single note, so a second row is not an
        // error.
        QTest::newRow("note: first row, apostrophes repaired")
            << "getSoapNote" << 200 << json << accepted("SOAP", "[" + soapRow + "," + soapRow + "]")
            << "Ann O'Neil|<p>it's sore</p>" << nothing;
        QTest::newRow("note: empty SOAP list")
            << "getSoapNote" << 200 << json << accepted("SOAP", "[]") << "none" << nothing;
        QTest::newRow("note: the payload is under SOAP, not data")
            << "getSoapNote" << 200 << json << accepted("data", "[" + soapRow + "]") << "unreadable"
            << nothing;
        // A refusal counts as an answer: the inner optional is empty and the text is "none", not
        // "unreadable", while the message tells the user why.
        QTest::newRow("note: refused with fallback")
            << "getSoapNote" << 200 << json << refusedBare << "none" << fallback;
        QTest::newRow("note: refused with message")
            << "getSoapNote" << 200 << json << refusedWithMessage << "none"
            << "Not allowed";
        // The note text is a number where a string is expected, so the whole note is unreadable
        // and the name is not shown with a "-" beside it.
        QTest::newRow("note: unreadable row")
            << "getSoapNote" << 200 << json << accepted("SOAP", R"([{"subjective_note":5}])") << "unreadable"
            << nothing;
        // An unreadable reply is no answer that there is no note: the pane offers another try.
        QTest::newRow("note: HTML") << "getSoapNote" << 200 << html << page << "unreadable" << nothing;
        QTest::newRow("note: empty body")
            << "getSoapNote" << 200 << json << QByteArray() << "unreadable" << nothing;
        QTest::newRow("note: JSON list")
            << "getSoapNote" << 200 << json << QByteArray("[]") << "unreadable" << nothing;
        // The only note row in which failed() is true; a 200 reply that can't be read is kept
        // apart from it.
        QTest::newRow("note: HTTP 500 fails")
            << "getSoapNote" << 500 << json << serverError << "failed" << nothing;

        QTest::newRow("save: accepted") << "updateSoapNotes" << 200 << json << ok << "true" << nothing;
        QTest::newRow("save: HTTP 200 without status")
            << "updateSoapNotes" << 200 << json << QByteArray(R"({"message":"Saved"})") << "true" << nothing;
        // Unlike reading a note, a refused save shows no message from the server and reports
        // false.
        QTest::newRow("save: refused is not saved")
            << "updateSoapNotes" << 200 << json << refusedWithMessage << "false" << nothing;
        QTest::newRow("save: HTTP 201") << "updateSoapNotes" << 201 << json << ok << "true" << nothing;
        // Answered with any body: only a plain refusal (a status that is not success, with a
        // message) is a failure; the reload shows whether the text was kept.
        QTest::newRow("save: status not text")
            << "updateSoapNotes" << 200 << json << QByteArray(R"({"status":false})") << "true" << nothing;
        QTest::newRow("save: status not text with a message")
            << "updateSoapNotes" << 200 << json << QByteArray(R"({"status":false,"message":"No"})") << "false"
            << nothing;
        QTest::newRow("save: HTML") << "updateSoapNotes" << 200 << html << page << "true" << nothing;
        // The content type does not shield a refusal: the body is still recognised as one, while
        // the maintenance page in the row before counts as saved.
        QTest::newRow("save: refusal served as HTML")
            << "updateSoapNotes" << 200 << html << refusedWithMessage << "false" << nothing;
        QTest::newRow("save: HTTP 500")
            << "updateSoapNotes" << 500 << json << serverError << "false" << nothing;

        QTest::newRow("addenda: HTTP 200 without status")
            << "getAddendum" << 200 << json << QByteArray(R"({"data":[)") + addendumRow + "]}"
            << "1:D" << nothing;
        // The only row can't be read, which gives an empty list and no message.
        QTest::newRow("addenda: unreadable row")
            << "getAddendum" << 200 << json << accepted("data", R"([{"id":"4"}])") << "0:" << nothing;
        QTest::newRow("addenda: HTTP 201")
            << "getAddendum" << 201 << json << accepted("data", "[" + addendumRow + "]") << "1:D" << nothing;
        QTest::newRow("addenda: HTTP 500") << "getAddendum" << 500 << json << serverError << "0:" << nothing;

        // The second macro has no id and is still listed, because the id is optional when reading
        // as well as when sending.
        QTest::newRow("macros: rows")
            << "getMacrosList" << 200 << json
            << accepted(
                   "data",
                   R"([{"id":3,"short_text":"bp","long_text":"b p"},{"short_text":"hr","long_text":"h"}])")
            << "2:bp|hr" << nothing;
        QTest::newRow("macros: HTML") << "getMacrosList" << 200 << html << page << "0:" << nothing;
        QTest::newRow("macros: HTTP 500") << "getMacrosList" << 500 << json << serverError << "0:" << nothing;
        QTest::newRow("macro delete: HTTP 200") << "deleteMacros" << 200 << json << ok << "true" << nothing;
        // Deleting follows the same rule as saving: a 200 reply is accepted even when its body is
        // not JSON.
        QTest::newRow("macro delete: HTML") << "deleteMacros" << 200 << html << page << "true" << nothing;
        QTest::newRow("macro delete: HTTP 500")
            << "deleteMacros" << 500 << json << serverError << "false" << nothing;
        QTest::newRow("macro save: HTTP 200") << "updateMacros new" << 200 << json << ok << "true" << nothing;
        QTest::newRow("macro save: HTTP 500")
            << "updateMacros stored" << 500 << json << serverError << "false" << nothing;

        QTest::newRow("general templates: rows")
            << "genralTemplates" << 200 << json << accepted("data", "[" + templateRow + "]") << "1:SOAP"
            << nothing;
        QTest::newRow("general templates: refused with fallback")
            << "genralTemplates" << 200 << json << refusedBare << "0:" << fallback;
        // This list passes the server's refusal text on to the user, whereas getTemplates, given
        // the same reply, stays silent.
        QTest::newRow("general templates: refused with message")
            << "genralTemplates" << 200 << json << refusedWithMessage << "0:"
            << "Not allowed";
        QTest::newRow("general templates: HTTP 500")
            << "genralTemplates" << 500 << json << serverError << "0:" << nothing;
        QTest::newRow("own templates: rows")
            << "getTemplates" << 200 << json << accepted("data", "[" + templateRow + "]") << "1:SOAP"
            << nothing;
        QTest::newRow("own templates: refused shows nothing")
            << "getTemplates" << 200 << json << refusedWithMessage << "0:" << nothing;
        QTest::newRow("own templates: HTML") << "getTemplates" << 200 << html << page << "0:" << nothing;

        QTest::newRow("editor list: rows")
            << "getCustomTemplates" << 200 << json << accepted("data", "[" + customTemplateRow() + "]")
            << "1:Mine" << nothing;
        QTest::newRow("editor list: unreadable row")
            << "getCustomTemplates" << 200 << json << accepted("data", R"([{"id":5}])") << "0:" << nothing;
        // An HTTP failure and an unreadable row look the same to the editor: an empty list without
        // a message.
        QTest::newRow("editor list: HTTP 500")
            << "getCustomTemplates" << 500 << json << serverError << "0:" << nothing;
        // The editor's list is read straight from the reply's bytes: judged as every other reply.
        QTest::newRow("editor list: rows before the status")
            << "getCustomTemplates" << 200 << json
            << QByteArray(R"({"data":[)") + customTemplateRow() + "," + customTemplateRow() +
                   R"(],"status":"success"})"
            << "2:Mine|Mine" << nothing;
        // Here the content type does count: well-formed rows are ignored when they are served as
        // HTML.
        QTest::newRow("editor list: JSON rows on an HTML page")
            << "getCustomTemplates" << 200 << html << accepted("data", "[" + customTemplateRow() + "]")
            << "0:" << nothing;
        QTest::newRow("editor list: HTML") << "getCustomTemplates" << 200 << html << page << "0:" << nothing;
        // The status decides over the data, so the rows that came with the refusal are dropped,
        // and its message is not shown.
        QTest::newRow("editor list: refused with rows")
            << "getCustomTemplates" << 200 << json
            << QByteArray(R"({"status":"error","message":"Not allowed","data":[)") + customTemplateRow() +
                   "]}"
            << "0:" << nothing;
        // The rows are readable, but the top level must be an object with "data" in it.
        QTest::newRow("editor list: a JSON list")
            << "getCustomTemplates" << 200 << json << "[" + customTemplateRow() + "]"
            << "0:" << nothing;
        // A single template object under "data" is not taken as a list of one.
        QTest::newRow("editor list: data not a list")
            << "getCustomTemplates" << 200 << json << accepted("data", customTemplateRow())
            << "0:" << nothing;
        // The opening bracket is never closed, as accepted() adds only the final brace. The
        // complete first row must not be shown from a reply that is broken further on.
        QTest::newRow("editor list: cut short")
            << "getCustomTemplates" << 200 << json << accepted("data", "[" + customTemplateRow())
            << "0:" << nothing;
        QTest::newRow("template save: HTTP 200")
            << "createOrUpdateTemplate" << 200 << json << ok << "true" << nothing;
        QTest::newRow("template save: HTTP 500")
            << "createOrUpdateTemplate" << 500 << json << serverError << "false" << nothing;
        QTest::newRow("template delete: HTTP 200")
            << "deleteTemplate" << 200 << json << ok << "true" << nothing;
        QTest::newRow("template delete: HTTP 201")
            << "deleteTemplate" << 201 << json << ok << "true" << nothing;
        QTest::newRow("template delete: HTML")
            << "deleteTemplate" << 200 << html << page << "true" << nothing;
        // A save is taken on any 2xx body that does not plainly refuse: the list it reloads shows
        // whether the server kept it, and a sound server that answers "1" is never told it failed.
        for (const char *save : {"updateMacros new", "createOrUpdateTemplate"}) {
            // addRow() formats the name, so each of the two saves gets its own label, such as
            // "updateMacros new: 200 with an HTML page".
            QTest::addRow("%s: 200 with an HTML page", save)
                << save << 200 << html << page << "true" << nothing;
            QTest::addRow("%s: 200 with an empty body", save)
                << save << 200 << json << QByteArray() << "true" << nothing;
            QTest::addRow("%s: 200 with a JSON list", save)
                << save << 200 << json << QByteArray("[]") << "true" << nothing;
            QTest::addRow("%s: 200 with 1 as HTML", save)
                << save << 200 << html << QByteArray("1") << "true" << nothing;
            // Without a message this is not a plain refusal, so the save counts as done; the next
            // row adds the message and turns the result to false.
            QTest::addRow("%s: an error without message", save)
                << save << 200 << json << refusedBare << "true" << nothing;
            QTest::addRow("%s: a refusal served as HTML", save)
                << save << 200 << html << refusedWithMessage << "false" << nothing;
        }

        // Print settings come as one object, not a list, and need no status field to be accepted.
        QTest::newRow("print settings: the data object")
            << "getPrintSettings" << 200 << json << QByteArray(R"({"data":)") + printSettingsRow() + "}"
            << "Clinic" << nothing;
        QTest::newRow("print settings: data null")
            << "getPrintSettings" << 200 << json << QByteArray(R"({"status":"success","data":null})")
            << "none" << nothing;
        QTest::newRow("print settings: no data")
            << "getPrintSettings" << 200 << json << ok << "none" << nothing;
        // The reverse of the template lists: a list holding one good object is not unpacked, and
        // the result is "none".
        QTest::newRow("print settings: data a list")
            << "getPrintSettings" << 200 << json << accepted("data", "[" + printSettingsRow() + "]") << "none"
            << nothing;
        // The company name is a number here, which makes the settings unreadable and gives the
        // same "none" as having no data.
        QTest::newRow("print settings: unreadable")
            << "getPrintSettings" << 200 << json << accepted("data", R"({"company_name":1})") << "none"
            << nothing;
        QTest::newRow("print settings: HTTP 500")
            << "getPrintSettings" << 500 << json << serverError << "none" << nothing;
    }
    // Runs once per row of judgements_data(), with the same operations map that the request test
    // uses.
    void judgements() { judge(*fx, operations(), Messages::Snack); }
};

// Supplies main() with an application object and runs the test class. The class is declared in a
// .cpp file with Q_OBJECT, so its generated moc code has to be included below the class.
QTEST_MAIN(TestNoteOperations)

#include "tst_note_operations.moc"
