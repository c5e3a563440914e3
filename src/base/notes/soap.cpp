/*
 * Reads a visit's note from a JSON row, writes it back, and lays out chosen sections for printing
 * and copying. One static table pairs each section title with a member pointer. The title filter,
 * the print list and the copy functions all walk that table, so they share its titles and its
 * order. Titles from getTitleList can be passed on as chosenTitles. Only the coding section is
 * turned into plain text on reading, and toCopyForms depends on that.
 */
#include "base/notes/soap.h"

#include "base/notes/rich_text.h"

namespace {
namespace jr = json_reader;

// A date the server may leave out; one it sends must be readable.
std::optional<QDateTime> optionalDate(const Json &row, const char *key) {
    const Json value = jr::any(row, key);
    if (value.is_null())
        return std::nullopt;
    return jr::date(row, key);
}

// An unset date becomes a JSON null, so the key stays in the output instead of being left out.
Json isoOrNull(const std::optional<QDateTime> &value) {
    return value ? Json(jr::utf8(jr::writeIso8601(*value))) : Json();
}
} // namespace

// Row order here is output order everywhere. Titles are matched by exact text, so renaming one
// makes a caller's list with the old title skip that section.
const QList<Soap::SectionEntry> &Soap::sections() {
    static const QList<SectionEntry> table = {
        {"Visit Summary", &Soap::visitsummary_note},
        {"Subjective", &Soap::subjective_note},
        {"ROS", &Soap::ros_note},
        {"Objective", &Soap::objective_note},
        {"Assessment", &Soap::assessment_note},
        {"Plan", &Soap::plan_note},
        {"Medical Coding", &Soap::medcode_note},
        {"Patient Instruction", &Soap::patient_instruction},
    };
    return table;
}

Soap Soap::fromJson(const Json &row) {
    jr::object(row);
    Soap s;
    s.id = jr::asText(row, "id");
    s.provider_id = jr::asText(row, "provider_id");
    s.date = optionalDate(row, "date");
    s.displayVisitDt = jr::optText(row, "displayVisitDt");
    s.appointment_id = jr::asText(row, "appointment_id");
    s.patient_id = jr::asText(row, "patient_id");
    s.patient_name = jr::optText(row, "patient_name");
    s.audioFilePath = jr::optText(row, "audioFilePath");
    s.file_name = jr::optText(row, "file_name");
    s.assembly_ai_content = jr::optText(row, "assembly_ai_content");
    s.visit_cc = jr::optText(row, "visit_cc");
    s.patient_instruction = jr::optText(row, "patient_instruction");
    s.subjective_note = jr::optText(row, "subjective_note");
    s.objective_note = jr::optText(row, "objective_note");
    s.assessment_note = jr::optText(row, "assessment_note");
    s.plan_note = jr::optText(row, "plan_note");
    s.ros_note = jr::optText(row, "ros_note");
    // The coding section arrives as markup or as a bare value; it is shown and copied as plain
    // text, one code a line as the markup had them ("<br>", paragraphs and items end a line).
    const Json medcode = jr::any(row, "medcode_note");
    // Null leaves the field unset. Otherwise the conversion has to happen here: toCopyForms
    // escapes this field as plain text, so markup kept now would show up there as literal tags.
    if (!medcode.is_null())
        s.medcode_note = rich_text::htmlToText(jr::valueText(medcode));
    s.visitsummary_note = jr::optText(row, "visitsummary_note");
    s.postdate = optionalDate(row, "postdate");
    s.updatedate = optionalDate(row, "updatedate");
    return s;
}

Json Soap::toJson() const {
    Json out = Json::object();
    out["id"] = jr::write(id);
    out["provider_id"] = jr::write(provider_id);
    // Only the day is written, unlike postdate and updatedate: a visit at 2024-03-05 14:30 goes
    // out as "2024-03-05", so reading the output back does not restore the time.
    out["date"] = date ? Json(jr::utf8(date->date().toString(QStringLiteral("yyyy-MM-dd")))) : Json();
    out["displayVisitDt"] = jr::write(displayVisitDt);
    out["appointment_id"] = jr::write(appointment_id);
    out["patient_id"] = jr::write(patient_id);
    out["patient_name"] = jr::write(patient_name);
    out["audioFilePath"] = jr::write(audioFilePath);
    out["file_name"] = jr::write(file_name);
    out["assembly_ai_content"] = jr::write(assembly_ai_content);
    out["visit_cc"] = jr::write(visit_cc);
    out["patient_instruction"] = jr::write(patient_instruction);
    out["subjective_note"] = jr::write(subjective_note);
    out["objective_note"] = jr::write(objective_note);
    out["assessment_note"] = jr::write(assessment_note);
    out["plan_note"] = jr::write(plan_note);
    out["ros_note"] = jr::write(ros_note);
    // This is the converted text, not the markup the row may have carried.
    out["medcode_note"] = jr::write(medcode_note);
    out["visitsummary_note"] = jr::write(visitsummary_note);
    out["postdate"] = isoOrNull(postdate);
    out["updatedate"] = isoOrNull(updatedate);
    return out;
}

// Tests each table row's field through its member pointer and collects the titles that pass.
QStringList Soap::getTitleList(const QString &visitKind) const {
    // The match is exact and case-sensitive; any other value, the empty one included, counts as
    // not a dictation.
    const bool dictation = visitKind == QLatin1String("dictate");
    QStringList titles;
    for (const SectionEntry &s : sections()) {
        const QString title = QString::fromLatin1(s.title);
        const std::optional<QString> &text = this->*s.field;
        // Unset and empty are treated alike, but only length is tested, so markup without visible
        // words still counts as text.
        if (!text || text->isEmpty())
            continue;
        // Compares the field, not the title, so rewording the title does not disturb this rule.
        if (dictation && s.field == &Soap::patient_instruction)
            continue;
        titles << title;
    }
    return titles;
}

// Walks the table, not the chosen titles: a repeated title gives one entry and an unknown one
// gives none. A chosen section without text still gets an entry.
QList<Soap::NameContent> Soap::getAsList(const QStringList &chosenTitles) const {
    QList<NameContent> list;
    for (const SectionEntry &s : sections()) {
        const QString title = QString::fromLatin1(s.title);
        if (!chosenTitles.contains(title))
            continue;
        const QString text = (this->*s.field).value_or(QString());
        // The summary and the instruction stand on their own in the print layout; the other
        // sections sit after their heading on the same line.
        const bool standalone = s.field == &Soap::visitsummary_note || s.field == &Soap::patient_instruction;
        // With the text "Rest", Plan gives " Rest\n\n" and Visit Summary gives "Rest\n\n".
        list.append({title, (standalone ? QString() : QStringLiteral(" ")) + text + QStringLiteral("\n\n")});
    }
    return list;
}

Soap::CopyForms Soap::toCopyForms(const QStringList &chosenTitles) const {
    CopyForms out;
    for (const SectionEntry &s : sections()) {
        const QString title = QString::fromLatin1(s.title);
        if (!chosenTitles.contains(title))
            continue;
        const QString text = (this->*s.field).value_or(QString());
        // The coding section is held as plain text already; the others are HTML, or plain text
        // whose line feeds are line breaks.
        const bool plain = s.field == &Soap::medcode_note;
        // Escaping must come before the line feed replacement, or the inserted "<br>" would be
        // escaped too. A coding text "A<B\nC" becomes "A&lt;B<br>C".
        QString html = plain ? text.toHtmlEscaped() : text;
        html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        // The section body goes through the sanitiser last, after all changes to it; the heading
        // is added outside it, so the title is escaped separately.
        out.html += QStringLiteral("<p><strong>") + title.toHtmlEscaped() + QStringLiteral(":</strong></p>") +
                    rich_text::sanitizeHtml(html);
        // Starts again from the stored text, not from the HTML built above, so the added "<br>"
        // never reaches the plain form. The coding section has no markup left to strip.
        out.plain += title + QStringLiteral(": ") + QStringLiteral("\n\n") +
                     (plain ? text : rich_text::readableText(text)) + QStringLiteral("\n\n");
    }
    return out;
}

// Section texts are copied as stored, markup included: a Plan of "<b>Rest</b>" gives "Plan:
// \n\n<b>Rest</b>\n\n". A chosen section without text still gets its title, followed by four line
// feeds.
QString Soap::toCopySelectedSoap(const QStringList &chosenTitles) const {
    QString out;
    for (const SectionEntry &s : sections()) {
        const QString title = QString::fromLatin1(s.title);
        if (!chosenTitles.contains(title))
            continue;
        out += title + QStringLiteral(": ") + QStringLiteral("\n\n") + (this->*s.field).value_or(QString()) +
               QStringLiteral("\n\n");
    }
    return out;
}
