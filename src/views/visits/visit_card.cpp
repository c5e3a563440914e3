/*
 * Turns appointment rows and queued uploads into the cards of the visit list. waitingToShow picks
 * the queued recordings that the list does not hold yet, withWaitingUploads inserts them into the
 * day groups as ordinary rows, and dayCards maps the rows through cardFor. There a waiting row
 * goes to waitingCard, while the others combine statusOf, the upload marks and menuEntries. A
 * waiting row is known by the prefix on its booking id, so waitingRow and isWaitingRow have to
 * agree on it. Nothing is remembered between calls: a change of row or queue shows when the cards
 * are built again.
 */
#include "views/visits/visit_card.h"
#include "base/common/bidi_text.h"

#include "base/common/dev_debug_extension.h"
#include "views/common/extensions.h"
#include "views/common/widgets.h"

#include <QLocale>

namespace {

// Rows in these states get no read look, and their menu shrinks to Delete.
bool isQuiet(VisitCardStatus status) {
    return status == VisitCardStatus::Paused || status == VisitCardStatus::Warning ||
           status == VisitCardStatus::Empty;
}

// Tooltips are rich text whenever they look like markup; reasons come from the server and are
// shown as the text they are.
QString boxedTip(const QString &text, int width) {
    // The width is filled in before the text is joined on, so a "%1" inside a reason stays as
    // written. Escaping keeps markup in the reason from being rendered.
    return QStringLiteral("<table width=\"%1\"><tr><td>").arg(width) + text.toHtmlEscaped() +
           QStringLiteral("</td></tr></table>");
}

} // namespace

// With no current upload the id and name keep their defaults, and cards then take their names from
// the rows.
UploadMarks UploadMarks::of(const QStringList &uploadingIds, const UploadAudioModel *currentUpload) {
    UploadMarks marks;
    marks.ids = uploadingIds;
    if (currentUpload) {
        marks.currentId = currentUpload->appointment_id;
        marks.currentName = currentUpload->patientName;
    }
    return marks;
}

namespace pc_existing_list_part {

// The needle must already be lower case, since only the name is folded here. A row without a name
// matches just the empty needle.
bool matchesName(const AppointmentDetails &row, const QString &lowerNeedle) {
    if (lowerNeedle.isEmpty())
        return true;
    return row.patient_name && row.patient_name->toLower().contains(lowerNeedle);
}

// Order is kept and days left without rows are dropped, which includes days that came in empty
// even when the text is empty.
QList<GroupedContent> filterByString(const QList<GroupedContent> &groups, const QString &text) {
    const QString needle = text.toLower();
    QList<GroupedContent> out;
    for (const GroupedContent &group : groups) {
        GroupedContent kept{group.date, {}};
        for (const AppointmentDetails &row : group.items) {
            if (matchesName(row, needle))
                kept.items.append(row);
        }
        if (!kept.items.isEmpty())
            out.append(std::move(kept));
    }
    return out;
}

// The match is exact and case-sensitive. Waiting and WaitingToUpload do not come from here:
// statusOf derives the first and waitingCard sets the second.
VisitCardStatus cardStatus(const QString &displayStatus) {
    if (displayStatus == QLatin1String("loading"))
        return VisitCardStatus::Loading;
    if (displayStatus == QLatin1String("paused"))
        return VisitCardStatus::Paused;
    if (displayStatus == QLatin1String("warning"))
        return VisitCardStatus::Warning;
    if (displayStatus == QLatin1String("empty"))
        return VisitCardStatus::Empty;
    if (displayStatus == QLatin1String("completed"))
        return VisitCardStatus::Completed;
    return VisitCardStatus::Other;
}

namespace {

// Uploaded, and not yet taken up by the note service.
bool isWaiting(const AppointmentDetails &row) {
    if (!row.audioType)
        return false;
    const QString kind = row.audioType->toLower();
    return (kind == QLatin1String("record") || kind == QLatin1String("dictate") ||
            kind == QLatin1String("upload")) &&
           (row.status == QLatin1String("0") || row.status == QLatin1String("6"));
}

} // namespace

// Waiting replaces Loading and Warning alone. A row with audio type "Dictate" and status "0" whose
// chosen word is "warning" becomes Waiting, while a paused one stays Paused.
VisitCardStatus statusOf(const AppointmentDetails &row) {
    const VisitCardStatus status = cardStatus(appointment_detail_model::chooseStatus(row));
    if ((status == VisitCardStatus::Loading || status == VisitCardStatus::Warning) && isWaiting(row))
        return VisitCardStatus::Waiting;
    return status;
}

QString statusWordsOf(const AppointmentDetails &row, VisitCardStatus status) {
    switch (status) {
    case VisitCardStatus::Waiting:
        return QStringLiteral("Audio uploaded, waiting for processing");
    case VisitCardStatus::Loading:
        return QStringLiteral("Generating Notes");
    case VisitCardStatus::Paused:
        return QStringLiteral("Paused");
    case VisitCardStatus::Completed:
        return QStringLiteral("Notes ready");
    case VisitCardStatus::Warning:
        // The row's own message wins; the fixed words stand in when it has none.
        if (const std::optional<QString> said = row.showSnackText().first)
            return *said;
        return QStringLiteral("Issues in records");
    case VisitCardStatus::WaitingToUpload:
        return waitingToUploadWords;
    case VisitCardStatus::Empty:
    case VisitCardStatus::Other:
        break;
    }
    return QString();
}

// These are the conditions under which menuEntries offers Unread, so the two must change together.
bool hasReadLook(const AppointmentDetails &row) {
    return row.booktime_status == QStringLiteral("1") && !isQuiet(statusOf(row)) &&
           row.is_read == QLatin1String("0");
}

// The booking status is tested first, so a paused row whose status is not "1" gets Restore, not
// Delete.
QList<CardAction> menuEntries(const AppointmentDetails &row) {
    if (row.booktime_status != QStringLiteral("1"))
        return {CardAction::Restore};
    if (isQuiet(statusOf(row)))
        return {CardAction::Delete};
    const CardAction ehr =
        row.ehr_posted_status == QLatin1String("0") ? CardAction::PostInEhr : CardAction::UnpostInEhr;
    if (row.is_read == QLatin1String("0"))
        return {CardAction::Unread, ehr, CardAction::Delete};
    return {CardAction::Read, ehr, CardAction::Delete};
}

// successMessage builds on these labels too, so a new wording here also changes what is said after
// an action.
QString entryLabel(CardAction action) {
    switch (action) {
    case CardAction::Restore:
        return QStringLiteral("Restore");
    case CardAction::Read:
        return QStringLiteral("Read");
    case CardAction::Unread:
        return QStringLiteral("Unread");
    case CardAction::PostInEhr:
        return QStringLiteral("Posted in EHR");
    case CardAction::UnpostInEhr:
        return QStringLiteral("Unpost in EHR");
    case CardAction::Delete:
        return QStringLiteral("Delete");
    }
    return QString();
}

VisitCard cardFor(const AppointmentDetails &row, const QStringList &uploadingIds,
                  const UploadAudioModel *currentUpload) {
    return cardFor(row, UploadMarks::of(uploadingIds, currentUpload));
}

namespace {

const QString kWaitingPrefix = QStringLiteral("waiting-upload:");

// Menu, loading and uploading are left at the card's defaults, because the visit has no row from
// the service to act on.
VisitCard waitingCard(const AppointmentDetails &row) {
    VisitCard card;
    card.name = row.patient_name ? bidi_text::isolated(DevDebugExtension::makeSmall(*row.patient_name))
                                 : QStringLiteral("Unknown");
    card.dateLine =
        row.appDate.value_or(QString()) + QStringLiteral(" | ") + row.start_time.value_or(QString());
    card.reason = waitingToUploadWords;
    card.reasonTooltip = waitingToUploadWords;
    card.status = VisitCardStatus::WaitingToUpload;
    card.statusWords = waitingToUploadWords;
    return card;
}

// The form's time ("9:05") as the list writes times.
QString shownTime(const std::optional<QString> &text) {
    // "9:05" becomes "09:05 AM" and "14:30" becomes "02:30 PM", whatever the system's language.
    // Text that does not parse is shown unchanged.
    const QTime time = QTime::fromString(text.value_or(QString()), QStringLiteral("H:mm"));
    return time.isValid()
               ? QLocale(QLocale::English, QLocale::UnitedStates).toString(time, QStringLiteral("hh:mm AP"))
               : text.value_or(QString());
}

// A missing or unreadable date gives an invalid QDate, which callers have to check for.
QDate dayOf(const UploadAudioModel &entry) {
    return QDate::fromString(entry.selDate.value_or(QString()), QStringLiteral("yyyy-MM-dd"));
}

} // namespace

AppointmentDetails waitingRow(const UploadAudioModel &entry) {
    AppointmentDetails row;
    // The file name identifies the entry when it has no id of its own.
    row.bookingappointment_id =
        kWaitingPrefix + (entry.entryId.isEmpty() ? entry.txtFileName.value_or(QString()) : entry.entryId);
    // A blank name is left unset so that waitingCard falls back to "Unknown".
    if (!entry.patientName.trimmed().isEmpty())
        row.patient_name = entry.patientName.trimmed();
    const QDate day = dayOf(entry);
    if (day.isValid())
        row.appDate = DateTypes::toDisplayDate(day);
    row.start_time = shownTime(entry.txtAppTime);
    row.audioType = entry.txtAudioType;
    return row;
}

bool isWaitingRow(const AppointmentDetails &row) {
    return row.bookingappointment_id.startsWith(kWaitingPrefix);
}

// Keeps the queue's order, which withWaitingUploads relies on. Under a filter other than All the
// result is empty.
QList<UploadAudioModel> waitingToShow(const QList<UploadAudioModel> &queue,
                                      const std::optional<QString> &providerId, VisitFilter filter,
                                      const std::optional<QDate> &day, const QList<GroupedContent> &groups) {
    QList<UploadAudioModel> out;
    if (filter != VisitFilter::All)
        return out;
    for (const UploadAudioModel &entry : queue) {
        // Another provider's recordings are not this one's to see.
        if (entry.providerId != providerId || entry.inFlight)
            continue;
        // An entry without a readable date differs from a valid chosen day and is left out.
        if (day && dayOf(entry) != *day)
            continue;
        // An entry whose appointment is already in the groups would show the same visit twice. An
        // entry without an appointment id cannot be matched and counts as not listed.
        bool listed = false;
        if (const QString id = entry.appointment_id.value_or(QString()); !id.isEmpty())
            for (const GroupedContent &group : groups)
                for (const AppointmentDetails &row : group.items)
                    listed = listed || row.bookingappointment_id == id;
        if (!listed)
            out.append(entry);
    }
    return out;
}

// The groups must come sorted with the newest day first, and the waiting entries with the oldest
// saved first: prepending A and then B to one day leaves B on top. An entry without a readable
// date goes under today.
QList<GroupedContent> withWaitingUploads(QList<GroupedContent> groups,
                                         const QList<UploadAudioModel> &waiting) {
    // The newest saved first within its day, as they would come from the service.
    for (const UploadAudioModel &entry : waiting) {
        const QDate day = dayOf(entry).isValid() ? dayOf(entry) : QDate::currentDate();
        // With groups for the 12th and the 10th, an entry of the 11th stops at index 1 and gets a
        // new group between them. The size test comes first so that a day older than all the
        // groups is appended without reading past the end.
        qsizetype at = 0;
        while (at < groups.size() && groups[at].date.date() > day)
            ++at;
        if (at == groups.size() || groups[at].date.date() != day)
            groups.insert(at, GroupedContent{day.startOfDay(), {}});
        groups[at].items.prepend(waitingRow(entry));
    }
    return groups;
}

VisitCard cardFor(const AppointmentDetails &row, const UploadMarks &marks) {
    // Waiting rows leave before statusOf and the upload marks, which are meant for rows of the
    // service.
    if (isWaitingRow(row))
        return waitingCard(row);
    VisitCard card;
    const VisitCardStatus status = statusOf(row);
    // A recording the service holds and has not started on is in process too: a tap only says so.
    card.loading = status == VisitCardStatus::Loading || status == VisitCardStatus::Waiting;
    std::optional<QString> uploadName;
    if (marks.ids.contains(row.bookingappointment_id)) {
        card.loading = true;
        card.uploading = true;
        // Several uploads can run (a recording of its own and direct uploads of listed visits);
        // the running online upload names only its own visit.
        if (marks.currentId == row.bookingappointment_id && !marks.currentName.isEmpty())
            uploadName = marks.currentName;
    }
    // The running upload's name goes before the row's, and "Unknown" is used when neither is
    // present.
    if (uploadName)
        card.name = bidi_text::isolated(*uploadName);
    else if (row.patient_name)
        card.name = bidi_text::isolated(DevDebugExtension::makeSmall(*row.patient_name));
    else
        card.name = QStringLiteral("Unknown");

    // Missing parts become empty text but the separators stay, so a row without a date begins with
    // " | ".
    card.dateLine = (row.booktime_date ? DateTypes::toDisplayDate(row.booktime_date->date) : QString()) +
                    QStringLiteral(" | ") + row.start_time.value_or(QString()) + QLatin1Char(' ') +
                    row.aLength();
    card.reasonTooltip =
        row.reason_forvisit.isEmpty() ? QStringLiteral("Not Mentioned") : row.reason_forvisit;
    card.reason = DevDebugExtension::makeSmall(card.reasonTooltip);
    // "Not Mentioned" has 13 characters and gets the narrow box of 100; a reason of 14 gets 250.
    card.reasonTooltipWidth = card.reasonTooltip.size() <= 13 ? 100 : 250;
    // An upload overrides the shown status and words, but the read look and menu still follow the
    // row: a paused visit being uploaded reads "Uploading" and offers Delete.
    card.status = card.uploading ? VisitCardStatus::Loading : status;
    card.statusWords = card.uploading ? QStringLiteral("Uploading") : statusWordsOf(row, card.status);
    card.readLook = hasReadLook(row);
    card.menu = menuEntries(row);
    card.appreason = row.appreason_name.value_or(QString());
    return card;
}

QList<DayCards> dayCards(const QList<GroupedContent> &groups, const QStringList &uploadingIds,
                         const UploadAudioModel *currentUpload) {
    // The marks are built once and shared by all rows of all days.
    const UploadMarks marks = UploadMarks::of(uploadingIds, currentUpload);
    QList<DayCards> days;
    days.reserve(groups.size());
    for (const GroupedContent &group : groups) {
        // Cards are appended in row order, so the card at an index belongs to the row at the same
        // index.
        DayCards day{group.date, group.items, {}};
        day.cards.reserve(group.items.size());
        for (const AppointmentDetails &row : group.items)
            day.cards.append(cardFor(row, marks));
        days.append(std::move(day));
    }
    return days;
}

QString cardToolTip(const VisitCard &card, CardPart part) {
    switch (part) {
    case CardPart::Name:
        return widgets::plainToolTip(card.name);
    case CardPart::Reason:
        return boxedTip(card.reasonTooltip, card.reasonTooltipWidth);
    case CardPart::Options:
        return QStringLiteral("Options");
    case CardPart::Status:
        // The client's own words, never server text.
        return card.statusWords;
    }
    return QString();
}

// Actions other than these two share one pattern, for example "Added to Read".
QString successMessage(CardAction action) {
    if (action == CardAction::UnpostInEhr)
        return QStringLiteral("Removed from EHR!");
    if (action == CardAction::Delete)
        return QStringLiteral("Deleted Successfully.");
    return QStringLiteral("Added to ") + entryLabel(action);
}

} // namespace pc_existing_list_part
