#pragma once
// The long notes the note benchmarks open: every section filled, half of the note the transcript.

#include "base/notes/soap.h"
#include "base/visits/appointment_details.h"
#include "views/notes/pc_soup_note.h"

#include <QDate>
#include <QString>

namespace long_note {

// Section HTML of about `bytes` characters: paragraphs with emphasis and a list now and then.
inline QString sectionHtml(int bytes, int seed) {
    QString html;
    int i = 0;
    while (html.size() < bytes) {
        ++i;
        if (i % 9 == 0) {
            html += QStringLiteral("<ul><li>Ibuprofen 400 mg as needed</li><li>Ice for 20 minutes</li>"
                                   "<li>Follow up in %1 weeks</li></ul>")
                        .arg(i % 5 + 1);
            continue;
        }
        html +=
            QStringLiteral("<p>Finding %1.%2: the patient reports <strong>intermittent pain</strong> in the "
                           "left knee after exercise, <em>no swelling</em> at rest, full range of motion "
                           "and a stable gait; denies fever, chills or recent injury.</p>")
                .arg(seed)
                .arg(i);
    }
    return html;
}

// A note of about `kb` kilobytes over every section, half of it the transcript.
inline Soap bigNote(int kb) {
    const int total = kb * 1024;
    Soap soap;
    soap.displayVisitDt = QStringLiteral("03/04/2026");
    std::optional<QString> Soap::*const parts[] = {
        &Soap::visitsummary_note, &Soap::subjective_note, &Soap::ros_note,     &Soap::objective_note,
        &Soap::assessment_note,   &Soap::plan_note,       &Soap::medcode_note, &Soap::patient_instruction};
    int seed = 0;
    for (auto part : parts)
        soap.*part = sectionHtml(total / 2 / 8, ++seed);
    soap.assembly_ai_content = sectionHtml(total / 2, ++seed);
    return soap;
}

// The shown sections under their titles, as one HTML text for the plain references.
inline QString wholeNoteHtml(const Soap &soap) {
    QString html;
    for (const QString &title : PCSoupNote::shownSections(soap, QStringLiteral("record")))
        html +=
            QStringLiteral("<h3>") + title + QStringLiteral("</h3>") + PCSoupNote::sectionText(soap, title);
    return html;
}

// A completed visit of a captured conversation, a month ago.
inline AppointmentDetails visit() {
    AppointmentDetails details;
    details.audioId = QStringLiteral("4711");
    details.audioType = QStringLiteral("record");
    details.patient_name = QStringLiteral("Robin Hart");
    details.appDate = QDate::currentDate().addDays(-30).toString(QStringLiteral("MM/dd/yyyy"));
    details.start_time = QStringLiteral("09:30 AM");
    return details;
}

} // namespace long_note
