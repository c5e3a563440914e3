#pragma once

#include "base/common/shown_back.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Addendum;
class AppointmentDetails;
class CustomTemplate;
class EditTemplateModel;
class FeedbackModel;
class Ticket;
class TicketMessage;
class MacrosModel;

// What each kind of save waits for, and its rows as the judge reads them (shown_back::judge).
namespace shown_back {

// A note section: the reload holds one text for it (the note's only row).
Awaited section(const QString &savedHtml);
Listing noteRead(Read read, const std::optional<QString> &sectionText);

// An addendum: a new one with the typed description, with audio when one was recorded.
Awaited addendum(const QString &description, bool withRecording, QSet<QString> before);
Row rowOf(const Addendum &addendum);

// A macro saved (an edit names its id; a new one is none listed before), or deleted.
Awaited macro(const MacrosModel &macro, QSet<QString> before);
Awaited macroGone(qint64 id);
Row rowOf(const MacrosModel &macro);

// A template saved: its name and the prompts of the sections it includes. The rows are read for
// that template, since which prompts count is its own.
Awaited savedTemplate(const EditTemplateModel &model, QSet<QString> before);
Awaited templateGone(const QString &id);
std::function<Row(const CustomTemplate &)> templateRows(const EditTemplateModel &model);
Row rowOf(const CustomTemplate &listed);

// A new ticket: its description and support type.
Awaited ticket(const QString &description, const QString &supportType, QSet<QString> before);
Row rowOf(const Ticket &ticket);

// A reply in a ticket's thread, and a feedback in the provider's list.
Awaited reply(const QString &text, QSet<QString> before);
Row rowOf(const TicketMessage &message);
Awaited feedback(const QString &text, QSet<QString> before);
Row rowOf(const FeedbackModel &entry);

// A recording of a visit: the visit the client created or was given (its appointment id, and its
// audio id when known), showing the audio: a row that has left the waiting states, or whose audio
// is not the one it showed when the recording was saved (`audioBefore`, empty for a visit that had
// none).
Awaited recording(const QString &appointmentId);
std::function<Row(const AppointmentDetails &)> visitRows(const QString &audioId, const QString &audioBefore);
// The audio a visit row shows (its address, else its file name); empty when none.
QString audioOf(const AppointmentDetails &row);

// A direct appointment: a visit of that patient (case aside) on that day ("yyyy-MM-dd") that was
// not listed before.
Awaited appointment(const QString &patientName, const QString &normalDate, QSet<QString> before);
Row appointmentRow(const AppointmentDetails &row);

} // namespace shown_back
