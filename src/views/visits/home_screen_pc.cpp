#include "views/visits/home_screen_pc.h"

#include "base/common/delays.h"
#include "state/support/chat_open_bloc.h"
#include "state/visits/between_list_and_record_bloc.h"
#include "state/visits/home_screen_pc_bloc.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/shell/navigator.h"
#include "views/visits/home_helpers.h"
#include "views/visits/pc_existing_list_part.h"
#include "views/visits/pc_start_visit_part.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A veil over the list that takes every press and wheel turn meant for it: the list shows through,
// dimmed, so that it reads as out of reach until the visit or the form is left.
class ListCover : public QWidget {
public:
    // How much of the page's own colour lies over the list.
    static constexpr double veil = 0.55;

    ListCover(std::function<void()> onTap, QWidget *parent) : QWidget(parent), mOnTap(std::move(onTap)) {
        setObjectName(QStringLiteral("listCover"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::ClickFocus);
        setCursor(Qt::ForbiddenCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QColor shade = ThemeDatas::of(this).scaffoldBackground;
        shade.setAlphaF(veil);
        QPainter(this).fillRect(rect(), shade);
    }
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        if (mOnTap)
            mOnTap();
    }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }

private:
    std::function<void()> mOnTap;
};

} // namespace

// --- HomeListColumn ---

HomeListColumn::HomeListColumn(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homeListColumn"));
    mCover = new ListCover([this] { Q_EMIT coverTapped(); }, this);
    mCover->hide();
}

HomeListColumn::~HomeListColumn() {
    if (mCovered)
        qApp->removeEventFilter(this);
}

void HomeListColumn::setList(QWidget *list) {
    delete mList;
    mList = list;
    if (mList) {
        mList->setParent(this);
        mList->show();
    }
    place();
}

void HomeListColumn::setCovered(bool covered) {
    if (covered == mCovered)
        return;
    mCovered = covered;
    if (covered) {
        // Keys too: a card or field that had the focus must not be worked from the keyboard.
        qApp->installEventFilter(this);
        QWidget *focus = QApplication::focusWidget();
        if (focus && mList && mList->isAncestorOf(focus))
            mCover->setFocus();
        mCover->show();
        mCover->raise();
    } else {
        qApp->removeEventFilter(this);
        mCover->hide();
    }
}

void HomeListColumn::resizeEvent(QResizeEvent *) {
    place();
}

bool HomeListColumn::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod: {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (mCovered && mList && widget && (widget == mList || mList->isAncestorOf(widget)))
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void HomeListColumn::place() {
    if (mList)
        mList->setGeometry(rect());
    mCover->setGeometry(rect());
    mCover->raise();
}

// --- HomeColumns ---

HomeColumns::HomeColumns(HomeScreenPcBloc *home, HomeFactories factories, const LocalDatas &local,
                         FilePickerServices &files, QWidget *parent)
    : QWidget(parent), mHome(home), mFactories(std::move(factories)), mLocal(local), mFiles(files),
      mSelection(BlocProvider::provide(this, new BetweenListAndRecordBloc)),
      mStartVisit(BlocProvider::provide(this, new PCStartVisitBloc)) {
    setObjectName(QStringLiteral("homeColumns"));
    BlocProvider::provideLazily<ChatOpenBloc>(this, [] { return new ChatOpenBloc; });
    // The list reads its holder at once, so its first fetch goes out as the page is built.
    if (const auto &makeListBloc = mFactories.listBloc) {
        // After a save the list comes back where the provider left it.
        const std::optional<home_screen::ListPlace> &kept = home_screen::keptListPlace();
        mListBloc = kept ? makeListBloc(kept->filter, kept->date.value_or(QDateTime()))
                         : makeListBloc(VisitFilter::All, QDateTime::currentDateTime());
        if (mListBloc)
            mListBloc->setParent(this);
    }

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    mListColumn = new HomeListColumn(this);
    row->addWidget(mListColumn);
    mPanel = new QWidget(this);
    mPanel->setObjectName(QStringLiteral("homeRightPanel"));
    auto *panelLayout = new QVBoxLayout(mPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    row->addWidget(mPanel);
    row->addStretch(1);

    mListWidth = home_screen::listColumnWidth(sizes::windowSize(this).width());
    QWidget *list = nullptr;
    if (const auto &makeList = mFactories.listColumn)
        list = makeList(mListColumn, mListWidth);
    mListColumn->setList(list ? list : new QWidget);

    connect(mListColumn, &HomeListColumn::coverTapped, this, &HomeColumns::askToGoBack);
    connect(mHome, &BlocBase::stateChanged, this, &HomeColumns::scheduleRefresh);
    connect(mSelection, &BlocBase::stateChanged, this, &HomeColumns::scheduleRefresh);
    connect(mStartVisit, &BlocBase::stateChanged, this, &HomeColumns::scheduleRefresh);
    refresh();
}

ChatOpenBloc *HomeColumns::chatBloc() const {
    return BlocProvider::find<ChatOpenBloc>(this);
}

PcStartVisitPart *HomeColumns::startVisitPart() const {
    return mPanelKind == Panel::StartVisit ? qobject_cast<PcStartVisitPart *>(mPanelView.data()) : nullptr;
}

void HomeColumns::scheduleRefresh() {
    // Senders queue several events at once (the close sends three): build once they are all in,
    // so no view acts on a half-applied change.
    if (mRefreshPending)
        return;
    mRefreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            mRefreshPending = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void HomeColumns::refresh() {
    const int windowWidth = sizes::windowSize(this).width();
    mListWidth = home_screen::listColumnWidth(windowWidth);
    mPanelWidth = std::max(0, windowWidth - mListWidth);
    setFixedWidth(windowWidth);
    mListColumn->setFixedWidth(mListWidth);
    // The list keeps the width it was made with until told: told here, no band opens beside it.
    if (auto *list = qobject_cast<PcExistingListPart *>(mListColumn->list()))
        list->setColumnWidth(mListWidth);
    mPanel->setFixedWidth(mPanelWidth);

    const auto *current = std::get_if<HomeScreenPcBloc::CurrentTab>(&mHome->state());
    const bool appointmentTab = current && current->tab == 1;
    // A picked-file visit leaves the list free: only a recording and the form are covered.
    mListColumn->setCovered(appointmentTab || mStartVisit->stateIs<PCStartVisitBloc::ShowRecorder>());

    const std::optional<AppointmentDetails> selection = mSelection->selection();
    if (selection && appointment_detail_model::chooseStatus(*selection) == QLatin1String("completed")) {
        const QString key = home_screen::noteKey(*selection);
        if (mPanelKind != Panel::Note || mNoteKey != key || !mPanelView) {
            QWidget *view = nullptr;
            if (const auto &make = mFactories.noteView)
                view = make(mPanel, *selection, mPanelWidth);
            mNoteKey = key;
            replacePanel(view, Panel::Note);
        }
    } else if (appointmentTab) {
        if (mPanelKind != Panel::Appointment || !mPanelView) {
            QWidget *view = nullptr;
            if (const auto &make = mFactories.appointmentForm)
                view = make(mPanel, mPanelWidth);
            replacePanel(view, Panel::Appointment);
        }
    } else if (PcStartVisitPart *part = startVisitPart()) {
        part->rebuild(selection, home_screen::pausedDataFor(selection), mPanelWidth);
    } else {
        replacePanel(new PcStartVisitPart(mLocal, mFiles, selection, mPanelWidth,
                                          home_screen::pausedDataFor(selection), mFactories, mPanel),
                     Panel::StartVisit);
    }
    if (mPanelView)
        mPanelView->setFixedWidth(mPanelWidth);
}

void HomeColumns::replacePanel(QWidget *view, Panel kind) {
    // Only ever called from a rebuild on its own turn of the loop, never from a handler of the
    // view being replaced, so the old view can go at once.
    delete mPanelView;
    if (!view)
        view = new QWidget;
    mPanelView = view;
    mPanelKind = kind;
    if (kind == Panel::Note)
        view->setProperty("noteKey", mNoteKey);
    else
        mNoteKey.clear();
    view->setParent(mPanel);
    mPanel->layout()->addWidget(view);
    view->show();
}

void HomeColumns::askToGoBack() {
    QWidget *cover = mListColumn->cover();
    // Going back gives the running visit up, and its take with it.
    home_screen::confirmGoBack(cover, QString::fromUtf8(home_screen::coverTitle),
                               [cover] { home_screen::discardRunningVisit(cover); });
}

// --- HomeScreenPc ---

HomeScreenPc::HomeScreenPc(HomeFactories factories, const LocalDatas &local, FilePickerServices &files,
                           QWidget *parent)
    : QWidget(parent), mFactories(std::move(factories)), mLocal(local), mFiles(files) {
    setObjectName(QStringLiteral("homeScreenPc"));
    setProperty(ThemeDatas::roleProperty, QStringLiteral("scaffold"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

void HomeScreenPc::ensureBuilt() {
    if (mColumns)
        return;
    // The route provides the holder after constructing the page, so it is read here.
    mHome = BlocProvider::find<HomeScreenPcBloc>(this);
    if (!mHome)
        mHome = BlocProvider::provide(this, new HomeScreenPcBloc);

    const int windowWidth = sizes::windowSize(this).width();
    if (const auto &makeBar = mFactories.appBar)
        mAppBar = makeBar(this, windowWidth);
    if (mAppBar) {
        layout()->addWidget(mAppBar);
        mAppBar->show();
    }

    mScroll = new QScrollArea(this);
    mScroll->setObjectName(QStringLiteral("homeScroll"));
    mScroll->setFrameShape(QFrame::NoFrame);
    mScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mScroll->setWidgetResizable(true);
    // No stop of its own for Tab: it has nothing to scroll but in a window too narrow for the columns.
    mScroll->setFocusPolicy(Qt::NoFocus);
    // The columns scroll sideways only, in a window too narrow for them. Qt still scrolls the area
    // down when the focused widget is hidden (the note pane rebuilding behind a dialog moves the
    // focus on), and with no vertical bar nothing would bring the page back.
    QScrollBar *vertical = mScroll->verticalScrollBar();
    connect(vertical, &QScrollBar::valueChanged, vertical, [vertical](int value) {
        if (value != 0)
            vertical->setValue(0);
    });
    mColumns = new HomeColumns(mHome, mFactories, mLocal, mFiles, mScroll);
    mScroll->setWidget(mColumns);
    layout()->addWidget(mScroll);
    mScroll->show();
}

void HomeScreenPc::showEvent(QShowEvent *event) {
    ensureBuilt();
    QWidget::showEvent(event);
    if (mFactories.prepareNoteView && !std::exchange(mNotePrepared, true))
        QTimer::singleShot(delays::ms(std::chrono::milliseconds(300)), this, mFactories.prepareNoteView);
}

void HomeScreenPc::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Both widths follow the window at every build.
    if (mColumns)
        mColumns->scheduleRefresh();
}
