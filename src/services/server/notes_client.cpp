// The clinical notes and the provider's writing aids: the note and its sections, addenda, macros,
// note templates and the print settings.

#include "services/server/notes_client.h"

#include "base/common/dev_debug_extension.h"
#include "services/common/local_datas.h"
#include "services/server/api_internal.h"

using api_internal::acceptedRows;
using api_internal::errorText;
using json_reader::utf8;

// Two titles have fixed names; the others lose their whitespace, so "Chief Complaint" becomes
// "ChiefComplaint". The comparison is case-sensitive: "medical coding" misses the first case and
// becomes "medicalcoding".
QString NotesClient::soapFieldType(const QString &sectionTitle) {
    if (sectionTitle == QLatin1String("Medical Coding"))
        return QStringLiteral("MedicalCode");
    if (sectionTitle == QLatin1String("Transcript"))
        return QStringLiteral("transcriptSummary");
    QString out;
    out.reserve(sectionTitle.size());
    for (const QChar c : sectionTitle)
        if (!c.isSpace())
            out.append(c);
    return out;
}

// The result has two layers: no outer value means the answer is unknown, while an outer value
// without a Soap means there is no note. Callers must test the outer one first.
QCoro::Task<ApiResult<std::optional<Soap>>> NotesClient::getSoapNote(QString audioId) {
    const api::Operation &op = api::ops::getSoapNote;
    Json body = Json::object();
    body["AudioId"] = utf8(audioId);
    const ApiOutcome outcome = co_await report(op, std::move(body), StoreRetriveKeys::soap);
    ApiResult<std::optional<Soap>> out(outcome);
    // A reply that cannot be read is no answer that there is no note: it gives no value, like a
    // failed exchange, so that the pane says the note could not be loaded and offers another try.
    if (outcome.kind == ApiOutcome::Unreadable || outcome.kind == ApiOutcome::Failed)
        co_return out;
    // The remaining outcomes that are not accepted count as an answer without a note: emplace()
    // sets the outer value and leaves the inner one empty.
    if (!outcome.accepted()) {
        out.value.emplace();
        co_return out;
    }
    try {
        if (!outcome.payload.is_array())
            throw ReadError("the note is not a list");
        std::optional<Soap> note;
        // An empty list leaves `note` empty, which still becomes an outer value below. Of a longer
        // list the first entry is read and the rest ignored.
        if (!outcome.payload.empty())
            note = Soap::fromJson(repairApostrophes(outcome.payload.front()));
        // Assigned last, so a throw from the shape check or from Soap::fromJson leaves no value.
        out.value = std::move(note);
    } catch (const std::exception &e) {
        logError(op, errorText(e));
        // The exchange itself was accepted, so the kind copied from it has to be changed here to
        // report the unreadable note.
        out.kind = ApiOutcome::Unreadable;
    }
    co_return out;
}

QCoro::Task<ApiResult<>> NotesClient::updateSoapNotes(QString audioId, QString sectionTitle, QString text) {
    const api::Operation &op = api::ops::updateSoapNotes;
    Json body = Json::object();
    body["AudioId"] = utf8(audioId);
    body["soapNoteText"] = utf8(text);
    body["fieldType"] = utf8(soapFieldType(sectionTitle));
    ApiResult<> out = co_await flag(op, std::move(body));
    // Logs the title and a fixed phrase, leaving the text of the note out of this entry.
    DevDebugExtension::toLog(sectionTitle,
                             out.accepted() ? QStringLiteral("Updated part") : QStringLiteral("Error on"));
    co_return out;
}

QCoro::Task<ApiResult<QList<Addendum>>> NotesClient::getAddendum(QString audioId) {
    const api::Operation &op = api::ops::getAddendum;
    Json body = Json::object();
    // The key here is "audio_id", where the soap note operations send "AudioId".
    body["audio_id"] = utf8(audioId);
    const ApiOutcome outcome = co_await report(op, std::move(body));
    co_return acceptedRows<Addendum>(mFrame, op, outcome);
}

QCoro::Task<ApiResult<QList<MacrosModel>>> NotesClient::getMacrosList() {
    const api::Operation &op = api::ops::getMacrosList;
    const ApiOutcome outcome = co_await report(op);
    co_return acceptedRows<MacrosModel>(mFrame, op, outcome);
}

QCoro::Task<ApiResult<>> NotesClient::deleteMacros(qint64 id) {
    Json body = Json::object();
    // Sent as a number under "id", whereas deleteTemplate sends text under "Id".
    body["id"] = id;
    co_return co_await flag(api::ops::deleteMacros, std::move(body));
}

// Insert and update go to the same operation and differ in the record built for them:
// toInsetJson() without an id, toJson() with one.
QCoro::Task<ApiResult<>> NotesClient::updateMacros(MacrosModel macro) {
    // Built before the await: temporaries inside an awaited expression are not safe under g++ 12.
    Json body = macro.id ? macro.toJson() : macro.toInsetJson();
    co_return co_await flag(api::ops::updateMacros, std::move(body));
}

QCoro::Task<ApiResult<QList<TemplateModel>>> NotesClient::genralTemplates() {
    const api::Operation &op = api::ops::genralTemplates;
    const ApiOutcome outcome = co_await report(op);
    co_return acceptedRows<TemplateModel>(mFrame, op, outcome);
}

QCoro::Task<ApiResult<QList<TemplateModel>>> NotesClient::getTemplates() {
    const api::Operation &op = api::ops::getTemplates;
    const ApiOutcome outcome = co_await report(op);
    co_return acceptedRows<TemplateModel>(mFrame, op, outcome);
}

// Reads its rows itself instead of through acceptedRows: exchange() gives the reply, listFrom()
// splits its bytes into rows and an envelope, judge() decides on the reply, and the rows are
// handed out once that is accepted.
QCoro::Task<ApiResult<QList<CustomTemplate>>> NotesClient::getCustomTemplates() {
    const api::Operation &op = api::ops::getCustomTemplates;
    Json body = Json::object();
    for (const char *key : {"fromdate", "todate", "txtSearch", "practsearch", "provsearch", "status_search"})
        body[key] = "";
    // Holds either a reply still to be judged or an outcome that the exchange has already settled.
    std::variant<ApiReply, ApiOutcome> exchanged = co_await exchange(op, std::move(body), true);
    // Stays without envelope and rows when no JSON reply came; judge() then gets the body the
    // reply already had.
    record_fields::Listed<CustomTemplate> listed;
    ApiOutcome outcome;
    if (auto *reply = std::get_if<ApiReply>(&exchanged)) {
        // The templates are read straight from the bytes; the rest of the reply is judged as any.
        if (reply->jsonType)
            listed = CustomTemplate::listFrom(reply->bytes, "data");
        // Put in place before judge() runs, so the verdict rests on the envelope parsed from the
        // bytes.
        if (listed.envelope)
            reply->body = std::move(*listed.envelope);
        outcome = judge(op, std::move(*reply), "data");
    } else {
        outcome = std::get<ApiOutcome>(std::move(exchanged));
    }
    ApiResult<QList<CustomTemplate>> out(outcome);
    if (!outcome.accepted())
        co_return out;
    // The reply can be accepted although its rows could not be read. That is reported as
    // Unreadable, with the reason logged, so it cannot be mistaken for an empty list.
    if (!listed.rows) {
        logError(op, listed.rowsError);
        out.kind = ApiOutcome::Unreadable;
        co_return out;
    }
    out.value = std::move(*listed.rows);
    co_return out;
}

QCoro::Task<ApiResult<>> NotesClient::createOrUpdateTemplate(EditTemplateModel model) {
    // A named local for the reason given in updateMacros.
    Json body = model.toJson();
    co_return co_await flag(api::ops::createOrUpdateTemplate, std::move(body));
}

QCoro::Task<ApiResult<>> NotesClient::deleteTemplate(QString id) {
    Json body = Json::object();
    body["Id"] = utf8(id);
    co_return co_await flag(api::ops::deleteTemplate, std::move(body));
}

QCoro::Task<ApiResult<PdfPreference>> NotesClient::getPrintSettings() {
    const api::Operation &op = api::ops::getPrintSettings;
    const ApiOutcome outcome = co_await report(op);
    ApiResult<PdfPreference> out(outcome);
    // An accepted reply with a null payload stays accepted but carries no value, so callers must
    // check the value as well as the kind.
    if (!outcome.accepted() || outcome.payload.is_null())
        co_return out;
    try {
        // Raised into the catch below, so a payload of the wrong shape and a failure inside
        // fromJson end alike: logged, Unreadable and without a value.
        if (!outcome.payload.is_object())
            throw ReadError("the print settings are not an object");
        out.value = PdfPreference::fromJson(outcome.payload);
    } catch (const std::exception &e) {
        logError(op, errorText(e));
        out.kind = ApiOutcome::Unreadable;
    }
    co_return out;
}
