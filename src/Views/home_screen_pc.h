#pragma once

#include "Bloc/pc_start_visit/pc_start_visit_bloc.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BetweenListAndRecordBloc;
class ChatOpenBloc;
class HomeScreenPcBloc;
class PcStartVisitPart;
class QScrollArea;

// The events the views of the home page send to its state holders. Each finds the holders by
// walking up from `context`, so it must be called with a widget inside the home page's columns;
// a holder that cannot be found is skipped.
namespace home_screen {

// Drops the running visit or the appointment form and returns to the tiles with no selection:
// ChangeTab 0, then CloseCurrentRecording, then the selection cleared. Every closer uses this.
void closeRunningVisit(QWidget *context);
// The go-back question over a running visit or the appointment form: `title` with an empty body,
// the buttons swapped, "Yes, go back" and "No, stay". "Yes, go back" closes the dialog and then
// runs onYes, but only while context is still alive; "No, stay" and a tap outside only close it.
void confirmGoBack(QWidget *context, const QString &title, std::function<void()> onYes);
// "Add Appointment": the close above, then ChangeTab 1.
void openAppointmentForm(QWidget *context);
// Starts a visit: StartVisit, then ShowStatic.
void startVisit(QWidget *context, PCStartVisitBloc::StartVisit visit);

// The ids of the paused visit the selection continues, or none. A paused row without an audio
// id cannot be continued and is treated as a fresh visit for that patient.
std::optional<PausedData> pausedDataFor(const std::optional<AppointmentDetails> &selection);
// The key of a completed visit's note view: audio id, "_", patient id.
QString noteKey(const AppointmentDetails &row);

// The split of the window width: the list column's share (21 %) and the rest.
int listColumnWidth(int windowWidth);

// The go-back question of the list cover and the appointment form.
inline constexpr const char *coverTitle = "Are you sure you want to go back?\n Any unsaved data may be lost";
// The same question over the recorder and the patient panel, which end it with a full stop.
inline constexpr const char *visitGoBackTitle =
    "Are you sure you want to go back?\n Any unsaved data may be lost.";

} // namespace home_screen

// The left column: the visit list with, while a recording runs or the appointment form shows, a
// transparent cover that keeps every card, filter and button of the list out of reach and asks
// whether to go back.
class HomeListColumn : public QWidget {
    Q_OBJECT
public:
    explicit HomeListColumn(QWidget *parent = nullptr);
    ~HomeListColumn() override;

    // Takes ownership.
    void setList(QWidget *list);
    QWidget *list() const { return mList; }
    QWidget *cover() const { return mCover; }
    void setCovered(bool covered);
    bool isCovered() const { return mCovered; }

Q_SIGNALS:
    void coverTapped();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> mList;
    QWidget *mCover;
    bool mCovered = false;
};

// The two columns of the home page and the holders they share: the selection, the list's holder,
// the start-visit holder and the chat flag. Rebuilt, at most once per turn of the event loop, when
// the home state, the selection or the start-visit state changes, and when the window is resized;
// the holders and the views that keep entries (list, appointment form, note view, running visit)
// survive these rebuilds.
class HomeColumns : public QWidget {
    Q_OBJECT
public:
    enum class Panel { None, Note, Appointment, StartVisit };

    HomeColumns(HomeScreenPcBloc *home, QWidget *parent);

    BetweenListAndRecordBloc *selectionBloc() const { return mSelection; }
    PCStartVisitBloc *startVisitBloc() const { return mStartVisit; }
    // Created on the first request.
    ChatOpenBloc *chatBloc() const;
    // Null when no list holder factory is installed.
    QObject *listBloc() const { return mListBloc; }

    HomeListColumn *listColumn() const { return mListColumn; }
    QWidget *rightPanel() const { return mPanel; }
    QWidget *panelView() const { return mPanelView; }
    Panel panel() const { return mPanelKind; }
    // Set while the right side is the start-visit panel.
    PcStartVisitPart *startVisitPart() const;
    int listWidth() const { return mListWidth; }
    int panelWidth() const { return mPanelWidth; }

    void scheduleRefresh();
    void refresh();

private:
    void replacePanel(QWidget *view, Panel kind);
    void askToGoBack();

    HomeScreenPcBloc *mHome;
    BetweenListAndRecordBloc *mSelection;
    PCStartVisitBloc *mStartVisit;
    QObject *mListBloc = nullptr;
    HomeListColumn *mListColumn;
    QWidget *mPanel;
    QPointer<QWidget> mPanelView;
    Panel mPanelKind = Panel::None;
    QString mNoteKey;
    int mListWidth = 0;
    int mPanelWidth = 0;
    bool mRefreshPending = false;
};

// The page of "/home": the app bar over the two columns in a horizontally scrolling row. It reads
// its HomeScreenPcBloc from the route (or makes its own when none is provided) when first shown,
// or at ensureBuilt().
class HomeScreenPc : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreenPc(QWidget *parent = nullptr);

    void ensureBuilt();

    HomeScreenPcBloc *homeBloc() const { return mHome; }
    QWidget *appBar() const { return mAppBar; }
    HomeColumns *columns() const { return mColumns; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    HomeScreenPcBloc *mHome = nullptr;
    QWidget *mAppBar = nullptr;
    QScrollArea *mScroll = nullptr;
    HomeColumns *mColumns = nullptr;
};
