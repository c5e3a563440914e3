#pragma once

#include "state/visits/pc_start_visit_bloc.h"

#include "base/visits/count_list.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The events the views of the home page send to its state holders. Each finds the holders by
// walking up from `context`, so it must be called with a widget inside the home page's columns;
// a holder that cannot be found is skipped.
namespace home_screen {

// Drops the running visit or the appointment form and returns to the tiles with no selection:
// ChangeTab 0, then CloseCurrentRecording, then the selection cleared. Every closer uses this.
void closeRunningVisit(QWidget *context);
// The provider gave the running visit up: its recording, running, paused or stopped and waiting on
// the patient form, is stopped and its take removed (a picked file stays where it is), then the
// visit closes as above. The visit is the running-visit panel around context, else the one in the
// right-hand pane of the columns around it.
void discardRunningVisit(QWidget *context);
// The go-back question over a running visit or the appointment form: `title` with an empty body,
// the buttons swapped, "Yes, go back" and "No, stay". "Yes, go back" closes the dialog and then
// runs onYes, but only while context is still alive; "No, stay" and a tap outside only close it.
void confirmGoBack(QWidget *context, const QString &title, std::function<void()> onYes);
// A road off the home page (the profile menu, the bell) taken while a visit's recording is open
// (running, paused, or stopped and waiting on the patient form): the back arrow's question is asked
// first, and "Yes, go back" gives the visit up as the back arrow does (discardRunningVisit) before
// `go` runs. With no open recording in context's window, `go` runs at once.
void leaveRunningVisitThen(QWidget *context, std::function<void()> go);
// Before the right-hand pane is replaced (another visit chosen, the appointment form opened), the
// unsaved work it holds is settled; `then` runs once nothing stands in the way, and only while
// context is alive. A pane whose note key is `sameKey` stays, so nothing is asked.
void replacePanelSettled(QWidget *context, std::function<void()> then,
                         std::optional<QString> sameKey = std::nullopt);
// "Add Appointment": the close above, then ChangeTab 1.
void openAppointmentForm(QWidget *context);
// Starts a visit: StartVisit, then ShowStatic.
void startVisit(QWidget *context, PCStartVisitBloc::StartVisit visit);

// The ids of the paused visit the selection continues, or none. A paused row without an audio
// id cannot be continued and is treated as a fresh visit for that patient.
std::optional<PausedData> pausedDataFor(const std::optional<AppointmentDetails> &selection);
// The key of a completed visit's note view: audio id, "_", patient id.
QString noteKey(const AppointmentDetails &row);

// Where the provider left the visit list: its filter (and the label shown for it), its date (none
// for every date) and how far it was scrolled. A save rebuilds the home page; the list of the new
// page takes the place kept before, so the provider is not sent back to the top of today.
struct ListPlace {
    VisitFilter filter = VisitFilter::All;
    QString category;
    std::optional<QDateTime> date;
    int scroll = 0;
};
void keepListPlace(const ListPlace &place);
const std::optional<ListPlace> &keptListPlace();
// The kept place, handed over once.
std::optional<ListPlace> takeListPlace();

// The split of the window width: the list column's share (21 %) and the rest.
int listColumnWidth(int windowWidth);

// The go-back question of the list cover and the appointment form.
inline constexpr const char *coverTitle = "Are you sure you want to go back?\n Any unsaved data may be lost";
// The same question over the recorder and the patient panel, which end it with a full stop.
inline constexpr const char *visitGoBackTitle =
    "Are you sure you want to go back?\n Any unsaved data may be lost.";

} // namespace home_screen
