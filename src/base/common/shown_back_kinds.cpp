/*
 * Turns each kind of save into an Awaited record and each kind of listed record into a Row, so
 * that judge can compare them. The two builders of a kind form a pair: they must give their texts
 * in the same order and form their keys the same way. A save with a known id is matched by key,
 * while a new item carries the keys listed before it, whose rows are passed over.
 */
#include "base/common/shown_back_kinds.h"

#include "base/common/date_patterns.h"

#include "base/notes/addendum.h"
#include "base/notes/custom_template.h"
#include "base/notes/edit_template_model.h"
#include "base/notes/macros_model.h"
#include "base/support/feedback_model.h"
#include "base/support/ticket.h"
#include "base/support/ticket_message.h"
#include "base/visits/appointment_details.h"

namespace shown_back {

namespace {

Awaited withTexts(QStringList texts, QSet<QString> before = {}) {
    Awaited out;
    out.texts = std::move(texts);
    out.before = std::move(before);
    return out;
}

// An id the service leaves out reads as "null" or nothing.
QString knownId(const QString &id) {
    const QString trimmed = id.trimmed();
    return trimmed == QLatin1String("null") ? QString() : trimmed;
}

} // namespace

Awaited section(const QString &savedHtml) {
    return withTexts({savedHtml});
}

Listing noteRead(Read read, const std::optional<QString> &sectionText) {
    Listing out{read, {}};
    // A note without the section shows it empty.
    if (read == Read::Whole || sectionText)
        out.rows.append(Row{QStringLiteral("note"), {sectionText.value_or(QString())}});
    return out;
}

Awaited addendum(const QString &description, bool withRecording, QSet<QString> before) {
    Awaited out = withTexts({description}, std::move(before));
    // Without a recording the text alone is enough; with one, the row must also have an audio path
    // before it counts.
    out.settled = withRecording;
    return out;
}

Row rowOf(const Addendum &addendum) {
    // The record's words for a missing description are no description.
    const QString description =
        addendum.description == Addendum().description ? QString() : addendum.description;
    return Row{QString::number(addendum.id), {description}, !addendum.audioFilePath.trimmed().isEmpty()};
}

Awaited macro(const MacrosModel &macro, QSet<QString> before) {
    Awaited out = withTexts({macro.short_text, macro.long_text}, std::move(before));
    // judge rejects rows whose key is in before. With macro 7 listed earlier, an edit of 7 would
    // never count as shown if the set were kept.
    if (macro.id) {
        out.key = QString::number(*macro.id);
        // An edit is of a macro listed before.
        out.before.clear();
    }
    return out;
}

Awaited macroGone(qint64 id) {
    Awaited out;
    out.key = QString::number(id);
    out.gone = true;
    return out;
}

Row rowOf(const MacrosModel &macro) {
    return Row{macro.id ? QString::number(*macro.id) : QString(), {macro.short_text, macro.long_text}};
}

Awaited savedTemplate(const EditTemplateModel &model, QSet<QString> before) {
    QStringList texts{model.txtTempName};
    // A section left out may be stored empty or as it was: only the included ones must show.
    for (const TemplateSection &section : templateSections())
        if (model.*section.flag)
            texts << model.*section.text;
    Awaited out = withTexts(std::move(texts), std::move(before));
    // An id that is blank or "null" leaves the key unset, so the template is awaited as a new one
    // and before still applies.
    if (model.id && !knownId(*model.id).isEmpty()) {
        out.key = knownId(*model.id);
        out.before.clear();
    }
    return out;
}

Awaited templateGone(const QString &id) {
    Awaited out;
    out.key = knownId(id);
    out.gone = true;
    return out;
}

std::function<Row(const CustomTemplate &)> templateRows(const EditTemplateModel &model) {
    // The model is captured by copy, so the returned function can outlive the caller's. With two
    // sections included a row has three texts, as in savedTemplate; rowOf alone gives just the
    // name, and textsMatch would fail on the count.
    return [model](const CustomTemplate &listed) {
        Row row = rowOf(listed);
        for (const TemplateSection &section : templateSections())
            if (model.*section.flag)
                row.texts << listed.*section.source;
        return row;
    };
}

Row rowOf(const CustomTemplate &listed) {
    return Row{listed.id ? QString::number(*listed.id) : QString(), {listed.template_name}};
}

Awaited ticket(const QString &description, const QString &supportType, QSet<QString> before) {
    return withTexts({description, supportType}, std::move(before));
}

Row rowOf(const Ticket &ticket) {
    return Row{knownId(ticket.ticket_id), {ticket.issue_description, ticket.support_type}};
}

Awaited reply(const QString &text, QSet<QString> before) {
    return withTexts({text}, std::move(before));
}

// The same words sent again count as new only if the sender or posted date differs, since
// otherwise the key is already in before.
Row rowOf(const TicketMessage &message) {
    // Messages carry no id: who wrote what, when, tells them apart.
    return Row{message.sendername + QLatin1Char('\n') + message.posteddate + QLatin1Char('\n') +
                   message.message,
               {message.message}};
}

Awaited feedback(const QString &text, QSet<QString> before) {
    return withTexts({text}, std::move(before));
}

Row rowOf(const FeedbackModel &entry) {
    const QString id = knownId(entry.id);
    return Row{id.isEmpty() ? entry.date + QLatin1Char('\n') + entry.txt_content : id, {entry.txt_content}};
}

Awaited recording(const QString &appointmentId) {
    Awaited out;
    // A recording whose visit is not known is shown by no row.
    const QString id = knownId(appointmentId);
    // The key must be set even without a visit: left unset, judge would accept any settled row, as
    // this record names no texts.
    out.key = id.isEmpty() ? QStringLiteral("(no visit)") : id;
    out.settled = true;
    return out;
}

QString audioOf(const AppointmentDetails &row) {
    const QString address = row.audioFile.value_or(QString()).trimmed();
    return address.isEmpty() ? row.file_name.value_or(QString()).trimmed() : address;
}

std::function<Row(const AppointmentDetails &)> visitRows(const QString &audioId, const QString &audioBefore) {
    const QString sought = knownId(audioId);
    const QString before = audioBefore.trimmed();
    return [sought, before](const AppointmentDetails &row) {
        const QString status = appointment_detail_model::chooseStatus(row);
        const bool waiting = status == QLatin1String("paused") || status == QLatin1String("empty");
        const QString audio = audioOf(row);
        // A waiting visit counts once its audio changes: with "a.wav" before, "b.wav" is settled,
        // while "a.wav" or no audio is not. audioBefore has to be chosen as audioOf does for this
        // to hold.
        const bool settled = !waiting || (!audio.isEmpty() && audio != before);
        Row out{knownId(row.bookingappointment_id), {}, settled};
        // A row of that visit with another audio id is another recording's: it is not this one.
        const QString listedAudioId = knownId(row.audioId.value_or(QString()));
        // The suffix turns visit "12" into "12/other audio", which no longer equals the awaited
        // key. If either audio id is unknown the key is kept, and the visit id alone decides.
        if (!sought.isEmpty() && !listedAudioId.isEmpty() && listedAudioId != sought)
            out.key += QStringLiteral("/other audio");
        return out;
    };
}

Awaited appointment(const QString &patientName, const QString &normalDate, QSet<QString> before) {
    return withTexts({patientName.trimmed().toLower(), normalDate.trimmed()}, std::move(before));
}

Row appointmentRow(const AppointmentDetails &row) {
    QString name = row.patient_name.value_or(QString());
    if (name.trimmed().isEmpty())
        name =
            row.patient_fname.value_or(QString()) + QLatin1Char(' ') + row.patient_lname.value_or(QString());
    // The list writes its days as the client shows them; the form sent the stored form.
    const QString listed = row.appDate.value_or(QString()).trimmed();
    // A day that parses becomes ISO text such as "2024-03-05", to match the form sent; one that
    // does not is compared as listed.
    const std::optional<QDate> day = date_patterns::parseDate(listed, date_patterns::displayDate);
    return Row{knownId(row.bookingappointment_id),
               {name.trimmed().toLower(), day ? day->toString(Qt::ISODate) : listed}};
}

} // namespace shown_back
