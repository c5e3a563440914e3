#pragma once

#include "Bloc/pc_start_visit/record_types.h"
#include "Models/appointment_detail_model.h"
#include "Models/count_list_model.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QWidget;

// The places of the home screen filled by views that live elsewhere. Each factory is installed
// once at start-up; until then (and in tests that do not install one) a plain stand-in shows.
// Every factory returns a new widget owned by `parent`; a factory may return null where noted.
namespace home_slots {

// Builds a view of the given width (logical pixels).
using WidgetFactory = std::function<QWidget *(QWidget *parent, double width)>;

// The app bar above both columns; width = the window width.
WidgetFactory &appBarFactory();

// The visit list in the left column; width = 21 % of the window. It finds the list's state
// holder, the selection and the start-visit holder through BlocProvider::of.
WidgetFactory &listColumnFactory();

// The list's state holder, made when the columns are first built (before the list view, which
// reads it at once) with its first fetch for the category and the moment given. The home screen
// takes ownership. Default: none (returns null).
std::function<QObject *(VisitFilter category, const QDateTime &now)> &listBlocFactory();

// What a running visit shows: the state that started it, fixed when the loader ended.
struct VisitPanelRequest {
    // The row the visit was started for, or none.
    std::optional<AppointmentDetails> details;
    // Set for a recording (false = conversation, true = dictation); none for a picked file.
    std::optional<bool> isDictate;
    // The picked file of an upload; none for a recording.
    std::optional<QString> path;
    // The paused visit being continued, as it was when the visit started.
    std::optional<PausedData> pausedData;
    // The start-visit panel's width.
    double width = 0;

    bool operator==(const VisitPanelRequest &) const = default;
};

// The recorder or player with the patient panel, made once per running visit and deleted when
// the panel goes back to the tiles (or the right side shows something else). Its state holders
// belong to it.
std::function<QWidget *(QWidget *parent, const VisitPanelRequest &request)> &visitPanelFactory();

// The note view of a completed visit, made anew for every other selected visit.
std::function<QWidget *(QWidget *parent, const AppointmentDetails &row, double width)> &noteViewFactory();

// The appointment form of tab 1, made when the tab opens and kept while it stays open.
WidgetFactory &appointmentFormFactory();

// The floating scribe-chat panel, made while the chat is open. Default: null (nothing shows).
WidgetFactory &chatPanelFactory();

// Puts every factory back to its stand-in (tests).
void resetToDefaults();

} // namespace home_slots
