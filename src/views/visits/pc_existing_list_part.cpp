/*
 * Shows the visit list column: a filter, a date field, a name search and a stacked body that holds
 * the loader, a message or the list. Input changes the selected filter, date or search text, then
 * rebuild() redraws from the ListBloc state and fetch() asks that holder for new rows; its state
 * changes lead back to rebuild(). Groups go from the holder to mGroups, are joined with recordings
 * still waiting for upload, and reach the view through the model and the name-filter proxy. A
 * timer polls for changes and moves the date on after midnight. Card actions run as coroutines
 * that may outlive the widget, so they check a QPointer after waiting.
 */
#include "views/visits/pc_existing_list_part.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/json_reader.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"
#include "state/visits/between_list_and_record_bloc.h"
#include "state/visits/home_screen_pc_bloc.h"
#include "state/visits/list_bloc.h"
#include "state/visits/pc_start_visit_bloc.h"
#include "views/common/app_colors.h"
#include "views/common/extensions.h"
#include "views/common/pc_widgets.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"
#include "views/visits/home_helpers.h"
#include "views/visits/visit_card_delegate.h"
#include "views/visits/visit_card_layout.h"
#include "views/visits/visit_filter_proxy.h"
#include "views/visits/visit_list_icons.h"
#include "views/visits/visit_list_model.h"
#include "views/visits/visit_list_view.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

using namespace std::chrono_literals;

namespace {

const QString kSomethingWrong = QStringLiteral("Something went wrong !");

QColor entryColour(CardAction entry) {
    return entry == CardAction::Delete ? QColor(0xFF, 0x7F, 0x50) : AppColors::primaryColor;
}

// A menu entry's value in the option menu: the entry itself, not its text.
QString entryValue(CardAction action) {
    // The number is compared again in menuAt() when a choice comes back, so two entries with the
    // same label would still be told apart.
    return QString::number(int(action));
}

// The id is taken by value because the coroutine keeps its parameters across the wait, when the
// caller's row may be gone. Read and Unread make the same call, as do the two EHR entries: the
// direction is not sent along.
[[nodiscard]] QCoro::Task<ApiResult<>> callFor(ApiServices *api, CardAction entry, QString id) {
    ApiServices &services = *api;
    switch (entry) {
    case CardAction::Restore:
        co_return co_await services.changeAsReadNotes(id, QStringLiteral("restore"));
    case CardAction::Read:
    case CardAction::Unread:
        co_return co_await services.changeAsReadNotes(id);
    case CardAction::PostInEhr:
    case CardAction::UnpostInEhr:
        co_return co_await services.postAndUnpostInEHR(id);
    case CardAction::Delete:
        co_return co_await services.deleteSOUPNotes(id);
    }
    // Reached only by an entry that no case names; it answers with a default result and sends no
    // request.
    co_return ApiResult<>{};
}

// The entries whose request not sent at all leaves the list as it stands: the read marks, the
// restore and the delete.
bool keepsListWhenUnsent(CardAction entry) {
    // For example, a delete that could not be sent counts as unsent in runCardAction(), which then
    // skips the counts and the rebuild; an EHR post that failed the same way still goes through
    // both.
    return entry != CardAction::PostInEhr && entry != CardAction::UnpostInEhr;
}

// Exceptions end here in the log, so counts that cannot be read do not break off the card action
// or read mark that asked for them.
[[nodiscard]] QCoro::Task<> refreshCounts(ApiServices *api, const LocalDatas *local,
                                          std::optional<QDateTime> date) {
    try {
        outcome_messages::show(*local, co_await api->dropDownCounts(std::move(date)));
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                 QStringLiteral("visit counts got this error =>"));
    }
}

// Closes the loader of a card action when it is still the top route, and nothing else.
void closeLoader(const QPointer<Navigator> &navigator, int route) {
    // A route of -1 means no navigator was found when the loader was shown. Comparing ids keeps
    // the pop from closing a dialog or page that has since come on top.
    if (navigator && route >= 0 && navigator->topRouteId() == route)
        navigator->pop();
}

// One clock shared by all instances of the column. It starts empty, which now() takes as "use the
// system time".
PcExistingListPart::Clock &clockSlot() {
    static PcExistingListPart::Clock clock;
    return clock;
}

// Closes the picker with the date as its result, which pickDate() is waiting for. After the first
// pick the calendar is no longer inside the top route, so a second signal finds nothing to close.
void pickFrom(QCalendarWidget *calendar, QDate date) {
    Navigator *navigator = Navigator::of(calendar);
    QWidget *top = navigator ? navigator->topWidget() : nullptr;
    // A double click picks twice; only the picker's own route is closed.
    if (top && top->isAncestorOf(calendar))
        navigator->pop(date);
}

} // namespace

using namespace pc_existing_list_part;
using visit_list_icons::listIcon;

// ---- the column -------------------------------------------------------------------------------

PcExistingListPart::PcExistingListPart(double width, ApiServices &api, LocalDatas &local, HiveServices &hive,
                                       QWidget *parent)
    : QWidget(parent), mApi(api), mLocal(local), mHive(hive), mWidth(width), mTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("pcExistingListPart"));
    setFixedWidth(sizes::px(width, 1));
    const AppTheme &theme = ThemeDatas::of(this);

    // These are the defaults for a fresh page: all visits of today. A kept place replaces them
    // just below.
    mSelectedDate = now();
    mSelectedCategory = mLocal.countList.label(VisitFilter::All);
    // HomeColumns has already used the same kept filter and date for the holder's first fetch, so
    // the controls set here match the rows that will arrive.
    if (std::optional<home_screen::ListPlace> kept = home_screen::takeListPlace()) {
        mSelectedFilter = kept->filter;
        mSelectedCategory = kept->category.isEmpty() ? mLocal.countList.label(kept->filter) : kept->category;
        mSelectedDate = kept->date;
        // There are no rows to scroll yet; showList() applies this once the first visits are in
        // the model.
        mPendingScroll = kept->scroll;
        // The provider has seen this list already: it comes back at rest.
        mEntrancePlayed = true;
    }

    auto *column = new QVBoxLayout(this);
    // The right margin is one pixel wider than the left, which leaves room for the line
    // paintEvent() draws along that edge.
    column->setContentsMargins(8, 0, 9, 0);
    column->setSpacing(6);

    mTopGap = new QWidget(this);
    column->addWidget(mTopGap);

    mFilter = new QComboBox(this);
    mFilter->setObjectName(QStringLiteral("statusFilter"));
    // activated is sent for a choice by the user and not for an index set in code, so
    // refreshFilter() cannot start a fetch through it.
    connect(mFilter, &QComboBox::activated, this, &PcExistingListPart::chooseCategory);
    column->addWidget(mFilter);

    auto *dateRow = new QHBoxLayout;
    dateRow->setSpacing(4);
    mDateField = new QLineEdit(this);
    mDateField->setObjectName(QStringLiteral("dateField"));
    mDateField->setReadOnly(true);
    mDateField->setPlaceholderText(QStringLiteral("Pick a Date"));
    mDateField->setCursor(Qt::PointingHandCursor);
    // The field is read-only, so clicks and keys are caught in eventFilter() and open the date
    // picker in place of editing.
    mDateField->installEventFilter(this);
    dateRow->addWidget(mDateField, 1);
    mDateButton = new QToolButton(this);
    mDateButton->setObjectName(QStringLiteral("dateButton"));
    mDateButton->setAutoRaise(true);
    theme_roles::setRole(mDateButton, "pageBarTool");
    mDateButton->setIconSize(QSize(22, 22));
    connect(mDateButton, &QToolButton::clicked, this, &PcExistingListPart::clearDate);
    dateRow->addWidget(mDateButton);
    mAddButton = new QToolButton(this);
    mAddButton->setObjectName(QStringLiteral("addAppointment"));
    mAddButton->setAutoRaise(true);
    theme_roles::setRole(mAddButton, "pageBarTool");
    mAddButton->setToolTip(QStringLiteral("Add Appointment"));
    mAddButton->setIcon(listIcon(icons::IconName::PersonAdd, 22, theme.primaryColor));
    mAddButton->setIconSize(QSize(22, 22));
    connect(mAddButton, &QToolButton::clicked, this, &PcExistingListPart::addAppointment);
    dateRow->addWidget(mAddButton);
    column->addLayout(dateRow);

    mSearchField = new QLineEdit(this);
    mSearchField->setObjectName(QStringLiteral("searchField"));
    mSearchField->setPlaceholderText(QStringLiteral("Search by Name"));
    mSearchField->addAction(icons::icon(icons::IconName::Search, icons::ThemeRole::Text, QSize(18, 18)),
                            QLineEdit::LeadingPosition);
    connect(mSearchField, &QLineEdit::textChanged, this, &PcExistingListPart::searchChanged);
    column->addWidget(mSearchField);

    mMiddleGap = new QWidget(this);
    column->addWidget(mMiddleGap);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    theme_roles::setRole(divider, "divider");
    column->addWidget(divider);

    // Both notes sit above the stacked body and not in it, so they can be seen together with the
    // list.
    mOfflineNote = widgets::plainLabel(QString(), this);
    mOfflineNote->setObjectName(QStringLiteral("listOfflineNote"));
    mOfflineNote->setAlignment(Qt::AlignCenter);
    mOfflineNote->setWordWrap(true);
    theme_roles::setRole(mOfflineNote, "warning");
    mOfflineNote->hide();
    column->addWidget(mOfflineNote);
    mRowBoundNote = widgets::plainLabel(QString(), this);
    mRowBoundNote->setObjectName(QStringLiteral("listRowBoundNote"));
    mRowBoundNote->setAlignment(Qt::AlignCenter);
    mRowBoundNote->setWordWrap(true);
    theme_roles::setRole(mRowBoundNote, "warning");
    mRowBoundNote->hide();
    column->addWidget(mRowBoundNote);

    mBody = new QStackedWidget(this);
    mNoNetwork = new QLabel(QStringLiteral("No Network !"), mBody);
    mNoNetwork->setAlignment(Qt::AlignCenter);
    mUnreadable = widgets::plainLabel(unreadableText, mBody);
    mUnreadable->setObjectName(QStringLiteral("listUnreadable"));
    mUnreadable->setAlignment(Qt::AlignCenter);
    mUnreadable->setWordWrap(true);
    mNoRecords = new QLabel(QStringLiteral("No Records Found!"), mBody);
    mNoRecords->setAlignment(Qt::AlignCenter);
    auto *loader = new LoaderWidget(1.0, mBody);
    // Centred in the body, not as tall as the window.
    loader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    mLoader = loader;
    // The model holds all the groups, the proxy filters them by name, and the view sees only the
    // proxy. Indexes from the view are therefore proxy indexes, and a model index must go through
    // mapFromSource() before the view or its delegate gets it.
    mModel = new VisitListModel(this);
    mProxy = new VisitFilterProxy(this);
    mProxy->setSourceModel(mModel);
    mListPage = new VisitListView(mBody);
    mListPage->cardDelegate()->setPillWidth(sizes::px(width / 2, 1));
    mListPage->setModel(mProxy);
    // The tap carries a copy of the row's data, so handling it does not depend on the index
    // staying valid through a reload.
    connect(mListPage, &VisitListView::cardTapped, this, [this](const QModelIndex &index) {
        tapCard(index.data(VisitListModel::RowRole).value<AppointmentDetails>());
    });
    connect(mListPage, &VisitListView::menuRequested, this,
            [this](const QModelIndex &index, const QRect &button) {
                if (PopUpMenuWidget *menu = menuAt(index, button))
                    menu->openMenu();
            });
    for (QWidget *page : {static_cast<QWidget *>(mLoader), static_cast<QWidget *>(mNoNetwork),
                          static_cast<QWidget *>(mUnreadable), static_cast<QWidget *>(mNoRecords),
                          static_cast<QWidget *>(mListPage)})
        mBody->addWidget(page);
    // The loader stands until rebuild() below has read the holder's state, and stays if there is
    // no holder yet.
    mBody->setCurrentWidget(mLoader);
    column->addWidget(mBody, 1);

    // Remembers that the list is on today, so that followMidnight() may move it on. A kept place
    // from an earlier day, or one without a date, gives false and stays where it is.
    mShowsToday = mSelectedDate && mSelectedDate->date() == now().date();
    // The poll runs every five seconds as scaled by delays::ms. The lower bound of 1 matters
    // because a timer with interval 0 fires on every turn of the event loop.
    mTimer->setInterval(std::max(1, delays::ms(5s)));
    connect(mTimer, &QTimer::timeout, this, &PcExistingListPart::poll);
    mTimer->start();

    attachBloc();
    rebuild();
}

PcExistingListPart::~PcExistingListPart() {
    mTimer->stop();
}

// Saves filter, label, date and scroll position for the next instance, whose constructor takes
// them back. The search text is not part of it, so a new list starts unsearched.
void PcExistingListPart::keepPlace() const {
    home_screen::keepListPlace(
        {mSelectedFilter, mSelectedCategory, mSelectedDate, mListPage->verticalScrollBar()->value()});
}

// HomeColumns calls this at every refresh, so the costly step, a new layout of all cards, is taken
// only when the fonts really changed. The status pill is kept at half the column's width.
void PcExistingListPart::setColumnWidth(double width) {
    mWidth = width;
    setFixedWidth(sizes::px(width, 1));
    mListPage->cardDelegate()->setPillWidth(sizes::px(width / 2, 1));
    // The card type follows the window as the column does.
    const CardFonts fonts = CardFonts::forWindow(this);
    if (fonts.name != mListPage->cardDelegate()->fonts().name ||
        fonts.dateLine != mListPage->cardDelegate()->fonts().dateLine) {
        mListPage->cardDelegate()->setFonts(fonts);
        mListPage->doItemsLayout();
    }
    // A new pill width alone needs no layout but does need a repaint.
    mListPage->viewport()->update();
}

// Names the page now on show: the message itself for the three message pages, otherwise "list" or
// "loader".
QString PcExistingListPart::bodyKind() const {
    QWidget *page = mBody->currentWidget();
    if (page == mNoNetwork)
        return mNoNetwork->text();
    if (page == mUnreadable)
        return mUnreadable->text();
    if (page == mNoRecords)
        return mNoRecords->text();
    if (page == mListPage)
        return QStringLiteral("list");
    return QStringLiteral("loader");
}

// Lists the visits that pass the name search, in the order shown, and is empty while another page
// is up. The rectangles are in the viewport's coordinates, so scrolling makes them out of date.
QList<ShownCard> PcExistingListPart::cards() const {
    QList<ShownCard> out;
    if (mBody->currentWidget() != mListPage)
        return out;
    for (int i = 0; i < mProxy->rowCount(); ++i) {
        const QModelIndex index = mProxy->index(i, 0);
        // The model has rows of other kinds between the visits; those are no cards and are left
        // out.
        if (index.data(VisitListModel::KindRole).toInt() != VisitListModel::Visit)
            continue;
        out << ShownCard{index.data(VisitListModel::RowRole).value<AppointmentDetails>(),
                         index.data(VisitListModel::CardRole).value<VisitCard>(),
                         mListPage->cardDelegate()->cardRect(index, mListPage->visualRect(index))};
    }
    return out;
}

std::optional<ShownCard> PcExistingListPart::card(const QString &bookingAppointmentId) const {
    if (mBody->currentWidget() != mListPage)
        return std::nullopt;
    // indexOfId() answers for the model, and mapping to the proxy gives an invalid index when the
    // id is unknown or the name search hides the visit. Both cases end as "no card".
    const QModelIndex index = mProxy->mapFromSource(mModel->indexOfId(bookingAppointmentId));
    if (!index.isValid())
        return std::nullopt;
    return ShownCard{index.data(VisitListModel::RowRole).value<AppointmentDetails>(),
                     index.data(VisitListModel::CardRole).value<VisitCard>(),
                     mListPage->cardDelegate()->cardRect(index, mListPage->visualRect(index))};
}

// Finds the card as card() does and prepares its menu without opening it. Null when the list is
// not on show or the visit is not in it.
PopUpMenuWidget *PcExistingListPart::cardMenu(const QString &bookingAppointmentId) {
    if (mBody->currentWidget() != mListPage)
        return nullptr;
    const QModelIndex index = mProxy->mapFromSource(mModel->indexOfId(bookingAppointmentId));
    if (!index.isValid())
        return nullptr;
    return menuAt(index, mListPage->optionsRect(index));
}

// Builds the menu afresh from the actions the card offers at this moment, places it over the
// painted options button and returns it closed; the caller opens it.
PopUpMenuWidget *PcExistingListPart::menuAt(const QModelIndex &index, const QRect &buttonRect) {
    if (!index.isValid())
        return nullptr;
    const VisitCard card = index.data(VisitListModel::CardRole).value<VisitCard>();
    const AppointmentDetails row = index.data(VisitListModel::RowRole).value<AppointmentDetails>();
    // Only one menu is kept at a time. The old one is hidden at once but deleted later, as its own
    // signal may still be running.
    if (mMenu) {
        // The old menu may be the sender of the choice that led here.
        mMenu->entriesMenu()->hide();
        mMenu->deleteLater();
    }
    QList<PopupMenuEntry> entries;
    for (const CardAction entry : std::as_const(card.menu)) {
        PopupMenuEntry item = PopUpMenuWidget::popupMenu(
            entryLabel(entry), listIcon(visit_list_icons::entryGlyph(entry), 20, entryColour(entry)),
            entryColour(entry));
        item.value = entryValue(entry);
        entries << item;
    }
    // One menu for the card it was opened on; its button stays hidden on the painted one.
    auto *menu = new PopUpMenuWidget(
        [guard = QPointer<PcExistingListPart>(this), actions = card.menu, row](const QString &value) {
            // The lambda holds copies of the actions and the row, so a reload while the menu is
            // open cannot turn the choice onto another visit. The guard covers a list deleted in
            // the meantime.
            for (const CardAction action : actions) {
                if (entryValue(action) == value && guard)
                    guard->chooseEntry(action, row);
            }
        },
        entries, mListPage->viewport());
    menu->setGeometry(buttonRect);
    menu->hide();
    mMenu = menu;
    return menu;
}

// Tries the lookup again while there is no holder, so callers must still be ready for null.
ListBloc *PcExistingListPart::listBloc() {
    if (!mBloc)
        attachBloc();
    return mBloc;
}

// Looks up the selection holder and the list holder separately, since either may be missing. It
// can be called as often as needed: each is connected once, when it is first found.
void PcExistingListPart::attachBloc() {
    if (!mSelection && (mSelection = BlocProvider::find<BetweenListAndRecordBloc>(this))) {
        const auto mark = [this] {
            const std::optional<AppointmentDetails> &open = mSelection->selection();
            mListPage->setMarkedId(open ? open->bookingappointment_id : QString());
        };
        connect(mSelection, &BlocBase::stateChanged, this, mark);
        // Run once by hand because a visit may already be selected, and stateChanged tells only of
        // later changes.
        mark();
    }
    if (mBloc)
        return;
    mBloc = BlocProvider::find<ListBloc>(this);
    if (!mBloc)
        return;
    // New counts alter only the labels of the drop-down, so the body is left alone.
    connect(mBloc, &ListBloc::countsRefreshed, this, &PcExistingListPart::refreshFilter);
    connect(mBloc, &BlocBase::stateChanged, this, [this] {
        // Without this check each poll with an unchanged reply would rebuild the whole column.
        if (showsAlready())
            return;
        // The flag is true only during a rebuild caused by the holder. showList() reads it, so a
        // rebuild caused by typing or by a choice does not start the entrance.
        mFreshState = true;
        rebuild();
        mFreshState = false;
    });
}

// Compares what the holder now has with what refreshBody() and refreshOfflineNote() last recorded:
// groups, offline time, unreadable flag, waiting recordings and upload marks. Anything newly shown
// by the body that can change on its own must be compared here too, or its change will not appear.
bool PcExistingListPart::showsAlready() const {
    // The poll hands back the very list on show when the reply has not changed; with the same
    // upload marks there is nothing to do.
    const auto *loaded = mBloc ? std::get_if<ListBloc::Loaded>(&mBloc->state()) : nullptr;
    if (!loaded || mBody->currentWidget() != mListPage || loaded->groups.isEmpty() ||
        loaded->readAt != mShownReadAt || loaded->unreadable != mShownUnreadable)
        return false;
    // This compares storage, not content: mGroups was copied from the state, and Qt lists share
    // their data until one is modified. A new list with equal rows counts as changed and is merely
    // rebuilt.
    if (loaded->groups.constData() != mGroups.constData() || loaded->groups.size() != mGroups.size())
        return false;
    // The upload queue can change while the server's list does not, so it is read again here.
    if (idsOf(waitingUploads(loaded->groups)) != mShownWaiting)
        return false;
    const LocalDatas &local = mLocal;
    return UploadMarks::of(local.uploadingAppointmentIds,
                           local.currentUpload ? &*local.currentUpload : nullptr) == mModel->marks();
}

bool PcExistingListPart::event(QEvent *event) {
    // The base class handles the event first, so that the lookup below runs with the new parent in
    // place.
    const bool handled = QWidget::event(event);
    // A list made before it was placed under a provider finds its holder here, once it is given a
    // parent that leads to one.
    if (event->type() == QEvent::ParentChange && !mBloc) {
        attachBloc();
        if (mBloc)
            rebuild();
    }
    return handled;
}

bool PcExistingListPart::eventFilter(QObject *watched, QEvent *event) {
    // The release is not consumed: after starting the picker it goes on to the field as usual. The
    // key press below is consumed, so the field does not act on it as well.
    if (watched == mDateField && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        detached(pickDate(), "visit list date pick");
    }
    if (watched == mDateField && event->type() == QEvent::KeyPress &&
        widgets::opensPicker(static_cast<QKeyEvent *>(event))) {
        detached(pickDate(), "visit list date pick");
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Draws a one-pixel line down the right edge, between the list and the panel beside it.
void PcExistingListPart::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), ThemeDatas::of(this).primaryColor);
}

// Brings every part in line with the present fields and holder state. It sends no request, so
// callers that change the filter or date call fetch() as well.
void PcExistingListPart::rebuild() {
    attachBloc();
    const int gap = sizes::px(sizes::heightPercent(1, this));
    mTopGap->setFixedHeight(gap);
    mMiddleGap->setFixedHeight(gap);
    refreshFilter();
    refreshDateRow();
    refreshBody();
}

// Keeps the items in the order of CountList::filters(), which chooseCategory() relies on to turn
// an index back into a filter.
void PcExistingListPart::refreshFilter() {
    const CountList &counts = mLocal.countList;
    const QList<VisitFilter> filters = CountList::filters();
    QStringList items;
    for (const VisitFilter filter : filters)
        items << counts.label(filter);
    // The All label follows its count; the others keep their text until an action refreshes them.
    if (mSelectedFilter == VisitFilter::All)
        mSelectedCategory = counts.label(VisitFilter::All);
    // Clearing and refilling would otherwise send index changes for a choice nobody made.
    const QSignalBlocker blocker(mFilter);
    QStringList present;
    for (int i = 0; i < mFilter->count(); ++i)
        present << mFilter->itemText(i);
    // The items are replaced only when a label differs, so a rebuild with the same counts leaves
    // the drop-down as it is.
    if (present != items) {
        mFilter->clear();
        mFilter->addItems(items);
    }
    // The drop-down shows the chosen filter's item with its present count.
    mFilter->setPlaceholderText(mSelectedCategory);
    // If the filter is not among the items, indexOf() gives -1 and the box shows the placeholder
    // set above, which is the chosen category's text.
    mFilter->setCurrentIndex(int(filters.indexOf(mSelectedFilter)));
}

void PcExistingListPart::refreshDateRow() {
    const AppTheme &theme = ThemeDatas::of(this);
    mDateField->setText(mSelectedDate ? DateTypes::toDisplayDate(*mSelectedDate) : QString());
    // One button serves two uses: with a date it clears it, without one it reloads. Both go
    // through clearDate().
    if (mSelectedDate) {
        mDateButton->setToolTip(QStringLiteral("Clear"));
        mDateButton->setIcon(listIcon(icons::IconName::Close, 22, theme.primaryColor));
    } else {
        mDateButton->setToolTip(QStringLiteral("Refresh"));
        mDateButton->setIcon(listIcon(icons::IconName::Refresh, 22, theme.primaryColor));
    }
}

// Replaces the clock for every list, including those already built. An empty function brings the
// system time back.
void PcExistingListPart::setClock(Clock clock) {
    clockSlot() = std::move(clock);
}

QDateTime PcExistingListPart::now() {
    return clockSlot() ? clockSlot()() : QDateTime::currentDateTime();
}

QString PcExistingListPart::offlineNoteText(const QDateTime &readAt) {
    return QStringLiteral("Offline — showing the list from %1").arg(DateTypes::toNormalTime(readAt));
}

QString PcExistingListPart::unreadableNoteText(const QDateTime &readAt) {
    return QStringLiteral("The list could not be read — showing the list from %1")
        .arg(DateTypes::toNormalTime(readAt));
}

// The numbers are written with English grouping whatever the system's locale: 1000 shown and 250
// left out reads "Only the first 1,000 visits are shown; 250 more are not."
QString PcExistingListPart::rowBoundNoteText(qsizetype shown, qsizetype leftOut) {
    const QLocale numbers(QLocale::English);
    return QStringLiteral("Only the first %1 visits are shown; %2 more are not. Pick a date or a filter "
                          "to see them.")
        .arg(numbers.toString(shown), numbers.toString(leftOut));
}

// Also records the time and the unreadable flag that showsAlready() compares later, so it must run
// at every rebuild of the body, even when no note is needed.
void PcExistingListPart::refreshOfflineNote() {
    const auto *loaded = mBloc ? std::get_if<ListBloc::Loaded>(&mBloc->state()) : nullptr;
    mShownReadAt = loaded ? loaded->readAt : std::nullopt;
    mShownUnreadable = loaded && loaded->unreadable;
    // A reply that came and could not be read is no lost network: the note says which it is.
    if (mShownReadAt)
        widgets::setPlainText(mOfflineNote, mShownUnreadable ? unreadableNoteText(*mShownReadAt)
                                                             : offlineNoteText(*mShownReadAt));
    mOfflineNote->setVisible(mShownReadAt.has_value());
    const qsizetype leftOut = loaded ? loaded->rowsLeftOut : 0;
    // The count is of the visits in the reply. Waiting recordings added by refreshBody() are not
    // in it.
    if (leftOut > 0)
        widgets::setPlainText(mRowBoundNote, rowBoundNoteText(ListBloc::rowCount(loaded->groups), leftOut));
    mRowBoundNote->setVisible(leftOut > 0);
}

// Picks from the local upload queue what belongs to this provider, filter and day; without a
// selected date no day is passed. If the queue cannot be read the result is empty and the list
// shows without it.
QList<UploadAudioModel> PcExistingListPart::waitingUploads(const QList<GroupedContent> &groups) const {
    QList<UploadAudioModel> queue;
    try {
        queue = mHive.getPendingUploadAudios();
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                 QStringLiteral("waiting uploads got this error =>"));
        return {};
    }
    return waitingToShow(queue, mLocal.providerId(), mSelectedFilter,
                         mSelectedDate ? std::optional<QDate>(mSelectedDate->date()) : std::nullopt, groups);
}

// Makes a fingerprint of the waiting rows for showsAlready(). The line break keeps the two parts
// apart: id "12" with name "3" and id "1" with name "23" would otherwise both give "123". A
// changed name or order counts as a change.
QStringList PcExistingListPart::idsOf(const QList<UploadAudioModel> &waiting) {
    QStringList ids;
    for (const UploadAudioModel &entry : waiting)
        ids << waitingRow(entry).bookingappointment_id + QLatin1Char('\n') + entry.patientName;
    return ids;
}

// Chooses the page of the body. No holder or a loading state gives the loader; an error gives its
// message unless recordings wait; no rows at all gives "No Records Found!"; the rest goes through
// showList().
void PcExistingListPart::refreshBody() {
    ListBloc *bloc = listBloc();
    refreshOfflineNote();
    // Cleared first, so that the early return with the loader leaves no old record behind.
    mShownWaiting.clear();
    if (!bloc || bloc->stateIs<ListBloc::Loading>()) {
        mBody->setCurrentWidget(mLoader);
        return;
    }
    const auto *error = std::get_if<ListBloc::ErrorLoading>(&bloc->state());
    const auto *loaded = std::get_if<ListBloc::Loaded>(&bloc->state());
    // Set before the waiting uploads are worked out, since they are matched against these groups.
    // An error empties it, so rows from before the error are not kept.
    mGroups = loaded ? loaded->groups : QList<GroupedContent>();
    // A recording saved here shows as soon as it waits for its upload, with or without a list.
    const QList<UploadAudioModel> waiting = waitingUploads(mGroups);
    mShownWaiting = idsOf(waiting);
    if (error && waiting.isEmpty()) {
        mBody->setCurrentWidget(error->unreadable ? mUnreadable : mNoNetwork);
        return;
    }
    // This must follow refreshOfflineNote(), which hides the note for any state that is not
    // loaded.
    if (error) {
        // What the body would have said stands over the waiting recordings.
        widgets::setPlainText(mOfflineNote, error->unreadable ? unreadableText : mNoNetwork->text());
        mOfflineNote->setVisible(true);
    }
    // The joined list is a separate value. mGroups stays exactly what the holder gave, as the
    // storage check in showsAlready() and the poll both need it.
    const QList<GroupedContent> shown = waiting.isEmpty() ? mGroups : withWaitingUploads(mGroups, waiting);
    if (shown.isEmpty()) {
        mBody->setCurrentWidget(mNoRecords);
        return;
    }
    // The model holds every day; the name search is the proxy's, and a search that keeps no
    // visit shows "No Records Found!".
    showList(shown, loaded && loaded->animate);
    // The row count is read after showList() has set the name filter, so it already reflects the
    // search.
    mBody->setCurrentWidget(mProxy->rowCount() > 0 ? static_cast<QWidget *>(mListPage) : mNoRecords);
}

// Gives the matching groups of the holder's list, without waiting recordings. With no search text
// the result is empty, not the full list.
QList<GroupedContent> PcExistingListPart::filteredGroups() const {
    if (mSearchText.isEmpty())
        return {};
    return filterByString(mGroups, mSearchText);
}

void PcExistingListPart::showList(const QList<GroupedContent> &groups, bool animate) {
    const LocalDatas &local = mLocal;
    UploadMarks marks =
        UploadMarks::of(local.uploadingAppointmentIds, local.currentUpload ? &*local.currentUpload : nullptr);
    // The counter goes up only when setGroups() returns true.
    if (mModel->setGroups(groups, std::move(marks)))
        ++mLayoutCount;
    mProxy->setNameFilter(mSearchText);
    // The kept position waits until there are visits. The layout is forced first because a scroll
    // bar clamps its value to its present range, which before the layout does not yet cover the
    // new rows. The exchange makes this happen once.
    if (mPendingScroll && mModel->visitCount() > 0) {
        const int scroll = *std::exchange(mPendingScroll, std::nullopt);
        mListPage->doItemsLayout();
        mListPage->verticalScrollBar()->setValue(scroll);
    }
    // The entrance greets the list once; later reloads, polls and card actions show it at rest.
    if (animate && mFreshState && !mEntrancePlayed && mModel->visitCount() > 0) {
        mEntrancePlayed = true;
        mListPage->playEntrance();
    }
}

// Takes an index into the drop-down. Offline, the choice is turned down and refreshFilter() puts
// the box back on the filter still in force.
void PcExistingListPart::chooseCategory(int index) {
    if (index < 0 || index >= mFilter->count())
        return;
    if (!mLocal.isOnline) {
        extensions::showTopSnack(this, QStringLiteral("Internet connection issue!"));
        refreshFilter();
        return;
    }
    const QList<VisitFilter> filters = CountList::filters();
    // The items and the filters are two lists, so the index is checked against each before use.
    if (index >= filters.size())
        return;
    mSelectedFilter = filters[index];
    mSelectedCategory = mFilter->itemText(index);
    fetch();
    rebuild();
}

// With the date already empty the reset changes nothing and the fetch acts as a plain reload.
// Dropping mShowsToday stops the midnight change, which needs a date to move.
void PcExistingListPart::clearDate() {
    mSelectedDate.reset();
    mShowsToday = false;
    rebuild();
    fetch();
}

void PcExistingListPart::addAppointment() {
    if (!mLocal.isOnline) {
        extensions::showTopSnack(this, QStringLiteral("You're offline now !"));
        return;
    }
    // Opening the form waits until the panel may be replaced, and the list can be deleted by then,
    // hence the guarded pointer.
    home_screen::replacePanelSettled(this, [self = QPointer<PcExistingListPart>(this)] {
        if (self)
            home_screen::openAppointmentForm(self);
    });
}

// The search works on the rows already loaded, so it needs no request and also works offline.
void PcExistingListPart::searchChanged(const QString &text) {
    mSearchText = text;
    rebuild();
}

// The blocked signal keeps searchChanged() from rebuilding at this point; the name filter itself
// is renewed at the next rebuild.
void PcExistingListPart::clearSearch() {
    {
        const QSignalBlocker blocker(mSearchField);
        mSearchField->clear();
    }
    mSearchText.clear();
}

// With a list opened on 3 May, the first poll after midnight finds 4 May, moves the date and
// fetches. mShowsToday stays true, so the next midnight is followed too. A day picked by hand
// other than today is left alone.
bool PcExistingListPart::followMidnight() {
    const QDateTime at = now();
    if (!mShowsToday || !mSelectedDate || mSelectedDate->date() == at.date())
        return false;
    // The day the provider works in, not the one that ended while the list stood open.
    mSelectedDate = at;
    rebuild();
    fetch();
    return true;
}

// A change of day already fetches, so the check is skipped on that tick. Otherwise the holder is
// sent the groups on show, together with the filter and date they belong to.
void PcExistingListPart::poll() {
    if (followMidnight())
        return;
    if (ListBloc *bloc = listBloc())
        bloc->add(ListBloc::CheckList{mGroups, mSelectedFilter, mSelectedDate});
}

void PcExistingListPart::fetch() {
    if (ListBloc *bloc = listBloc())
        bloc->add(ListBloc::FecthList{mSelectedFilter, mSelectedDate});
}

void PcExistingListPart::select(const AppointmentDetails &row) {
    // Another visit takes the note's place: what is being written there is answered for first.
    home_screen::replacePanelSettled(
        this,
        [self = QPointer<PcExistingListPart>(this), row] {
            if (!self)
                return;
            // The holder is looked up when the callback runs, through the guarded pointer, and not
            // captured beforehand.
            if (auto *selection = BlocProvider::find<BetweenListAndRecordBloc>(self))
                selection->add(BetweenListAndRecordEvent{row});
        },
        home_screen::noteKey(row));
}

// A waiting recording or a card still loading gives at most a message. A visit that is not
// completed, or already looks read, is opened. A completed one not yet read is opened and also
// marked as read.
void PcExistingListPart::tapCard(const AppointmentDetails &row) {
    if (isWaitingRow(row)) {
        // No visit of the service yet: there is nothing to open.
        extensions::showTopSnack(this, waitingToUploadTap);
        return;
    }
    const LocalDatas &local = mLocal;
    // The marks as they are now: the upload may have ended since the card was built.
    const VisitCard card =
        cardFor(row, local.uploadingAppointmentIds, local.currentUpload ? &*local.currentUpload : nullptr);
    const auto [message, processing] = row.showSnackText();
    if (card.loading) {
        if (card.uploading)
            extensions::showTopSnack(this, QStringLiteral("Uploading audio please wait..."));
        else if (message && processing)
            extensions::showTopSnack(this, *message);
        return;
    }
    // Here the row's message is shown whatever its processing flag says, and the visit still
    // opens; for a loading card above, the flag is required.
    if (statusOf(row) != VisitCardStatus::Completed || card.readLook) {
        if (message)
            extensions::showTopSnack(this, *message);
        select(row);
        return;
    }
    // Marking runs on its own, so the visit opens without waiting for the server.
    detached(markRead(row.bookingappointment_id, mSelectedDate), "mark a visit read");
    mSelectedCategory = local.countList.label(mSelectedFilter);
    select(row);
    rebuild();
}

// Both parameters are taken by value, since the coroutine goes on after the caller has returned.
// The QPointer is checked after each wait that is followed by use of the list.
QCoro::Task<> PcExistingListPart::markRead(QString bookingAppointmentId, std::optional<QDateTime> date) {
    const QPointer<PcExistingListPart> self(this);
    // The service and the session outlive this list, which may be gone when the answer comes.
    ApiServices *api = &mApi;
    const LocalDatas *local = &mLocal;
    const ApiResult<> outcome = co_await api->changeAsReadNotes(std::move(bookingAppointmentId));
    outcome_messages::show(*local, outcome);
    if (outcome.failed())
        DevDebugExtension::toLog(QStringLiteral("the request could not be made"),
                                 QStringLiteral("read mark got this error =>"));
    if (!self)
        co_return;
    co_await refreshCounts(api, local, std::move(date));
    if (self)
        self->refreshFilter();
}

void PcExistingListPart::chooseEntry(CardAction entry, const AppointmentDetails &row) {
    detached(runCardAction(entry, row), "visit card action");
}

// Runs one menu entry from start to end: loader, confirmation for a delete, request, new counts,
// rebuild, closing message and a fresh fetch. Every exit after the loader is shown must pass
// closeLoader(), or the loader would stay over the page.
QCoro::Task<> PcExistingListPart::runCardAction(CardAction entry, AppointmentDetails row) {
    const QPointer<PcExistingListPart> self(this);
    // The service and the session outlive this list, which may be gone when an answer comes.
    ApiServices *api = &mApi;
    const LocalDatas *local = &mLocal;
    if (!mLocal.isOnline) {
        ContextExtension::toSnack(this, QStringLiteral("You are offline now !"));
        co_return;
    }
    const QPointer<Navigator> navigator(Navigator::of(this));
    detached(ContextExtension::showPopUpLoader(this), "card action loader");
    // The id must be read now, while the loader is on top. The delete question opens above it
    // later and would give a different id.
    const int loaderRoute = navigator ? navigator->topRouteId() : -1;
    const bool isDelete = entry == CardAction::Delete;
    // These four choose the closing message: declined means the delete was not confirmed, accepted
    // that the server agreed, reported that its refusal is already on screen, unsent that a failed
    // request leaves the list as it stands.
    bool declined = false;
    bool accepted = false;
    bool reported = false;
    bool unsent = false;
    try {
        if (isDelete) {
            ContextExtension::AlertOptions options;
            options.barrierDismissible = false;
            options.okText = QStringLiteral("Confirm");
            options.cancelText = QStringLiteral("Cancel");
            options.cancelIsDefault = true; // the note goes for good
            const std::function<void(const QVariant &)> pop = ContextExtension::navigatorPopCallback(this);
            // Only this button answers true. Closing the question any other way gives a value that
            // reads as false, or an empty one, which does too, and so counts as declined.
            const std::function<void()> confirm = [pop] { pop(QVariant(true)); };
            const QVariant answer = co_await ContextExtension::showAlertPopUp(
                this, nullptr, confirm, QStringLiteral("Are you sure you want to delete?"), options);
            if (!self) {
                closeLoader(navigator, loaderRoute);
                co_return;
            }
            declined = !answer.toBool();
        }
        if (!declined) {
            clearSearch();
            // Copied before the request, so the counts are asked for the date the action was
            // started on, even if it changes during the wait.
            const std::optional<QDateTime> date = mSelectedDate;
            // The server's refusal goes on screen as soon as it is in, whether or not this list
            // is still there; a failure it did not explain is told once the list is rebuilt.
            const ApiResult<> outcome = co_await callFor(api, entry, row.bookingappointment_id);
            accepted = outcome.accepted();
            reported = outcome_messages::show(*local, outcome);
            unsent = outcome.failed() && keepsListWhenUnsent(entry);
            if (!self) {
                closeLoader(navigator, loaderRoute);
                co_return;
            }
            if (!unsent) {
                co_await refreshCounts(api, local, date);
                if (!self) {
                    closeLoader(navigator, loaderRoute);
                    co_return;
                }
                mSelectedCategory = mLocal.countList.label(mSelectedFilter);
                rebuild();
            }
        }
        closeLoader(navigator, loaderRoute);
        // A delete refused with a reason has reported true and unsent false, so no second message
        // follows. The same delete never sent has unsent true and gets the general one. A declined
        // delete ends silently.
        if (accepted)
            extensions::showTopSnack(this, successMessage(entry));
        else if (unsent || (!declined && !reported))
            ContextExtension::toSnack(this, kSomethingWrong);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                 QStringLiteral("card action got this error =>"));
        // An exception may come before or after the loader was closed; the id check makes a second
        // call harmless.
        closeLoader(navigator, loaderRoute);
        if (self)
            ContextExtension::toSnack(this, kSomethingWrong);
    }
    // Placed after the try block, so the list is loaded again after success, refusal, a declined
    // delete or an exception alike, provided the list is still there and online.
    if (self && mLocal.isOnline)
        fetch();
}

// Shows the calendar in a dialog and waits for it to close. Nothing of the list changes until a
// date has come back.
QCoro::Task<> PcExistingListPart::pickDate() {
    const QPointer<PcExistingListPart> self(this);
    auto *calendar = widgets::datePicker();
    calendar->setMinimumDate(QDate(1900, 1, 1));
    calendar->setMaximumDate(QDate(2100, 1, 1));
    calendar->setSelectedDate(mSelectedDate ? mSelectedDate->date() : QDate::currentDate());
    // clicked covers the mouse and activated the Enter key. A double click sends both, which
    // pickFrom() allows for.
    connect(calendar, &QCalendarWidget::clicked, calendar,
            [calendar](QDate date) { pickFrom(calendar, date); });
    connect(calendar, &QCalendarWidget::activated, calendar,
            [calendar](QDate date) { pickFrom(calendar, date); });
    const QVariant picked = co_await ContextExtension::showContentDialog(this, calendar);
    if (!self)
        co_return;
    mDateField->clearFocus();
    const QDate date = picked.toDate();
    // A dialog closed without a pick returns an empty value, and the earlier date then stays in
    // force.
    if (!picked.isValid() || !date.isValid())
        co_return;
    mSelectedDate = date.startOfDay();
    // Picking today lets the list follow midnight again, even after an earlier pick had turned
    // that off; any other day turns it off.
    mShowsToday = date == now().date();
    rebuild();
    fetch();
}
