#pragma once

#include "state/visits/pc_start_visit_bloc.h"
#include "views/visits/home_factories.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BetweenListAndRecordBloc;
class ChatOpenBloc;
class FilePickerServices;
class LocalDatas;
class HomeScreenPcBloc;
class PcStartVisitPart;
class QScrollArea;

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
    // Gives the focus that came into the covered list on to the next control outside it, or to
    // the cover.
    void passOver(QWidget *from, Qt::FocusReason reason);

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

    // The start-visit panel it builds is given `local` and `files`.
    HomeColumns(HomeScreenPcBloc *home, HomeFactories factories, const LocalDatas &local,
                FilePickerServices &files, QWidget *parent);

    BetweenListAndRecordBloc *selectionBloc() const { return mSelection; }
    PCStartVisitBloc *startVisitBloc() const { return mStartVisit; }
    // Created on the first request.
    ChatOpenBloc *chatBloc() const;
    // Null when the list holder factory made none.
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
    const HomeFactories mFactories;
    const LocalDatas &mLocal;
    FilePickerServices &mFiles;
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

// The page of "/home": the app bar over the two columns in a horizontally scrolling row, its parts
// made by the factories it is given (the route hands it the program's set). It reads its
// HomeScreenPcBloc from the route (or makes its own when none is provided) when first shown, or
// at ensureBuilt().
class HomeScreenPc : public QWidget {
    Q_OBJECT
public:
    // The session in `local` and the file picker `files` go to the start-visit panel.
    HomeScreenPc(HomeFactories factories, const LocalDatas &local, FilePickerServices &files,
                 QWidget *parent = nullptr);

    void ensureBuilt();

    HomeScreenPcBloc *homeBloc() const { return mHome; }
    QWidget *appBar() const { return mAppBar; }
    HomeColumns *columns() const { return mColumns; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    const HomeFactories mFactories;
    const LocalDatas &mLocal;
    FilePickerServices &mFiles;
    HomeScreenPcBloc *mHome = nullptr;
    QWidget *mAppBar = nullptr;
    QScrollArea *mScroll = nullptr;
    HomeColumns *mColumns = nullptr;
    bool mNotePrepared = false;
};
