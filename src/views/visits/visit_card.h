#pragma once

#include "base/visits/appointment_details.h"
#include "base/visits/count_list.h"
#include "base/visits/grouped_notes.h"
#include "base/visits/upload_audio_model.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// The status a card marks with its icon. Waiting: the recording is with the service, which has
// not started on the note (not a failure, and not the gear of a note being written).
// WaitingToUpload: a recording saved here that the service does not have yet.
enum class VisitCardStatus { Other, Loading, Paused, Warning, Empty, Completed, Waiting, WaitingToUpload };

// The entries of a card's option menu.
enum class CardAction { Restore, Read, Unread, PostInEhr, UnpostInEhr, Delete };

// The parts of a card that carry a tooltip.
enum class CardPart { Name, Reason, Options, Status };

// The uploads the cards show as running: their appointment ids, and the running online upload's
// appointment and patient name.
struct UploadMarks {
    QStringList ids;
    std::optional<QString> currentId;
    QString currentName;

    static UploadMarks of(const QStringList &uploadingIds, const UploadAudioModel *currentUpload);
    bool operator==(const UploadMarks &) const = default;
};

// What one visit card shows, worked out from its row and the running uploads. Two equal cards
// look the same.
struct VisitCard {
    // The uploading patient's name while this visit's upload runs, else the row's name shortened,
    // else "Unknown". The tooltip shows the same text.
    QString name;
    // "MM/dd/yyyy | start_time " and the recording length.
    QString dateLine;
    // The reason for the visit ("Not Mentioned" when empty), shortened; reasonTooltip holds it whole.
    QString reason;
    QString reasonTooltip;
    // 100 for a reason of at most 13 characters, 250 otherwise.
    int reasonTooltipWidth = 100;
    // The display status, or loading while the card's upload runs.
    VisitCardStatus status = VisitCardStatus::Other;
    bool loading = false;
    // The words of the status icon, its tooltip (empty when there is no icon).
    QString statusWords;
    // This visit's recording is being uploaded now.
    bool uploading = false;
    bool readLook = false;
    // The menu entries, in order.
    QList<CardAction> menu;
    QString appreason;

    int elevation() const { return readLook ? 0 : 5; }
    bool operator==(const VisitCard &) const = default;
};
Q_DECLARE_METATYPE(VisitCard)

// One day of the list as shown: its rows and their cards.
struct DayCards {
    QDateTime date;
    QList<AppointmentDetails> rows;
    QList<VisitCard> cards;

    bool operator==(const DayCards &) const = default;
};

namespace pc_existing_list_part {

// For every day a group of the rows whose "patient_name" holds the text (both lower-cased; no
// name counts as empty). Days left empty are dropped; the order is kept.
QList<GroupedContent> filterByString(const QList<GroupedContent> &groups, const QString &text);
// Whether one row passes the name search (the rule of filterByString).
bool matchesName(const AppointmentDetails &row, const QString &lowerNeedle);

// The read look: a live visit ("booktime_status" "1") that is neither paused, warning nor empty,
// with "is_read" "0".
bool hasReadLook(const AppointmentDetails &row);
// The card status of a row's display status text.
VisitCardStatus cardStatus(const QString &displayStatus);
// The card status of a row before any upload mark.
VisitCardStatus statusOf(const AppointmentDetails &row);
// What the status icon of a card in that status says about the row.
QString statusWordsOf(const AppointmentDetails &row, VisitCardStatus status);
// "Restore" for a deleted visit; "Delete" alone for paused, warning and empty ones; otherwise
// "Unread" (read visits) or "Read", then "Posted in EHR" or "Unpost in EHR", then "Delete".
QList<CardAction> menuEntries(const AppointmentDetails &row);
// The text of a menu entry.
QString entryLabel(CardAction action);
// The card of a row. `currentUpload` is the running online upload, if any: its patient name is
// shown only on the card of its own appointment.
VisitCard cardFor(const AppointmentDetails &row, const QStringList &uploadingIds,
                  const UploadAudioModel *currentUpload);
VisitCard cardFor(const AppointmentDetails &row, const UploadMarks &marks);
QList<DayCards> dayCards(const QList<GroupedContent> &groups, const QStringList &uploadingIds,
                         const UploadAudioModel *currentUpload);
// The tooltip of a part of the card: the name as plain text, the reason whole in its box,
// "Options" on the menu button, and the status icon's words on the icon ("Uploading" while the
// card's recording is being uploaded).
QString cardToolTip(const VisitCard &card, CardPart part);
// The banner after a card action the server accepted.
QString successMessage(CardAction action);

// ---- recordings that wait to be uploaded
// A recording saved here stands in the list as a card of its own, with the patient's name and
// the form's day and time, until its upload has made it a visit the list shows.

inline const QString waitingToUploadWords = QStringLiteral("Waiting to upload");
inline const QString waitingToUploadTap = QStringLiteral("This recording is waiting to be uploaded.");
// The row of a waiting recording's card (its id marks it as such; it is no visit of the service).
AppointmentDetails waitingRow(const UploadAudioModel &entry);
bool isWaitingRow(const AppointmentDetails &row);
// The entries of the pending-upload queue that stand in the list: the signed-in provider's, not
// being sent by a job this moment (that visit shows with its spinner), of the list's day (any
// day without a date filter), under the All filter, and not yet a visit of `groups`.
QList<UploadAudioModel> waitingToShow(const QList<UploadAudioModel> &queue,
                                      const std::optional<QString> &providerId, VisitFilter filter,
                                      const std::optional<QDate> &day, const QList<GroupedContent> &groups);
// The groups with a card for each waiting recording at the top of its day, a day of their own
// added (newest first) where the list has none.
QList<GroupedContent> withWaitingUploads(QList<GroupedContent> groups,
                                         const QList<UploadAudioModel> &waiting);

} // namespace pc_existing_list_part
