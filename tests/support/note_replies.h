#pragma once

// Note replies as the service sends them, and the client's whole reading of one, shared by the
// rich-text tests and the note benchmark (header only: the benchmarks do not link test support).

#include "base/notes/rich_text.h"
#include "base/notes/soap.h"
#include "services/server/api_services.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <string>

namespace note_replies {

// A reply holding one note, every section ordinary text unless given.
inline QByteArray noteReply(const std::map<std::string, QString> &sections) {
    Json row = Json::object();
    const auto put = [&row](const char *key, const char *value) { row[key] = value; };
    put("id", "301");
    put("provider_id", "101");
    put("date", "2026-12-16");
    put("displayVisitDt", "12/16/2026");
    put("appointment_id", "5001");
    put("patient_id", "7001");
    put("patient_name", "Maria Lopez");
    put("audioFilePath", "http://127.0.0.1:9/KelvoraAiNotes/uploads/demo_visit.wav");
    put("file_name", "2026_12_16_demo_visit.wav");
    for (const char *key :
         {"assembly_ai_content", "visit_cc", "patient_instruction", "subjective_note", "objective_note",
          "assessment_note", "plan_note", "ros_note", "medcode_note", "visitsummary_note"})
        put(key, "<p>Doing well.</p>");
    for (const auto &[key, text] : sections)
        row[key] = text.toStdString();
    Json reply = Json::object();
    reply["status"] = "success";
    reply["message"] = "Note found";
    reply["SOAP"] = Json::array({row});
    return QByteArray::fromStdString(reply.dump());
}

// The HTML the service writes in ordinary notes: paragraphs with emphasis and short lists.
inline QString ordinarySection(qsizetype length) {
    const QString paragraph =
        QStringLiteral("<p>Patient reports a <strong>dry cough</strong> for three days, <em>no fever</em>, "
                       "no shortness of breath.</p><ul><li>Rest</li><li>Fluids &amp; honey</li></ul>");
    return paragraph.repeated(int(length / paragraph.size()));
}

// About 200 KB of ordinary HTML spread over the sections.
inline QByteArray plainNoteReply() {
    std::map<std::string, QString> sections;
    for (const char *key : {"assembly_ai_content", "patient_instruction", "subjective_note", "objective_note",
                            "assessment_note", "plan_note", "ros_note", "medcode_note", "visitsummary_note"})
        sections[key] = ordinarySection(23 * 1024);
    return noteReply(sections);
}

// Everything the client does with a note reply before the provider sees it: the reply read, the
// note read, and each text through the import, the writer, the plain text, the clipboard's text,
// the tag stripper and the full-screen text. Gives the length of what came out, so that nothing
// is left out by the optimiser.
inline qsizetype readNote(const QByteArray &reply) {
    const Json body = json_reader::parse(reply);
    const Soap soap = Soap::fromJson(ApiServices::repairApostrophes(body.at("SOAP").at(0)));
    qsizetype total = 0;
    QList<std::optional<QString> Soap::*> fields{&Soap::assembly_ai_content, &Soap::visit_cc,
                                                 &Soap::patient_name};
    for (const Soap::SectionEntry &section : Soap::sections())
        fields << section.field;
    for (const auto field : fields) {
        const QString text = (soap.*field).value_or(QString());
        QString withBreaks = text;
        withBreaks.replace(QLatin1Char('\n'), QStringLiteral("<br></br>"));
        rich_text::SafeTextDocument document;
        rich_text::importHtml(document, withBreaks);
        total += rich_text::toHtml(document).value_or(QString()).size();
        total += rich_text::plainText(document).size();
        total += rich_text::readableText(document).size();
        total += rich_text::stripHtmlTags(text).size();
        total += rich_text::htmlToText(text).size();
    }
    return total;
}

} // namespace note_replies
