#pragma once

#include "base/visits/appointment_details.h"
#include "base/visits/count_list.h"
#include "base/visits/record_types.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;
class QWidget;

// The places of the home screen filled by views that live elsewhere. The home route hands one
// set to the page; the program's set is made by home_wiring::factories(), and tests hand in
// their fakes or stand-ins the same way. Every factory must be set; each returns a new widget
// owned by `parent`, and may return null only where noted.
struct HomeFactories {
    // Builds a view of the given width (logical pixels).
    using WidgetFactory = std::function<QWidget *(QWidget *parent, double width)>;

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

    // The app bar above both columns; width = the window width.
    WidgetFactory appBar;

    // The visit list in the left column; width = 21 % of the window. It finds the list's state
    // holder, the selection and the start-visit holder through BlocProvider::find.
    WidgetFactory listColumn;

    // The list's state holder, made when the columns are first built (before the list view, which
    // reads it at once) with its first fetch for the category and the moment given (an invalid
    // moment: every date). The home screen takes ownership. May return null (no holder).
    std::function<QObject *(VisitFilter category, const QDateTime &now)> listBloc;

    // The recorder or player with the patient panel, made once per running visit and deleted when
    // the panel goes back to the tiles (or the right side shows something else). Its state holders
    // belong to it.
    std::function<QWidget *(QWidget *parent, const VisitPanelRequest &request)> visitPanel;

    // The note view of a completed visit, made anew for every other selected visit.
    std::function<QWidget *(QWidget *parent, const AppointmentDetails &row, double width)> noteView;
    // Done once while the home screen first stands idle: what the first note view of a session
    // would otherwise do on the click. May be empty.
    std::function<void()> prepareNoteView;

    // The appointment form of tab 1, made when the tab opens and kept while it stays open.
    WidgetFactory appointmentForm;

    // The floating scribe-chat panel, made while the chat is open. May return null (nothing shows).
    WidgetFactory chatPanel;

    // The names of the factories left unset; empty for a set the home screen can be built from.
    QStringList missing() const;
};
