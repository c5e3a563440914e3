#pragma once

#include "base/visits/appointment_details.h"
#include "base/visits/count_list.h"
#include "base/visits/grouped_notes.h"
#include "base/visits/upload_audio_model.h"
#include "views/visits/visit_card.h"

#include <QDateTime>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ApiServices;
class BetweenListAndRecordBloc;
class HiveServices;
class ListBloc;
class LocalDatas;
class PopUpMenuWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;
class QToolButton;
class VisitFilterProxy;
class VisitListModel;
class VisitListView;

// A card on show: its row, what it shows, and where it lies in the day list's viewport.
struct ShownCard {
    AppointmentDetails row;
    VisitCard card;
    QRect rect;
};

// The home screen's left column: status filter with counts, date filter, refresh or clear,
// "Add Appointment", name search and the visits grouped by day. It finds ListBloc and the home's
// other state holders on its parent chain.
class PcExistingListPart : public QWidget {
    Q_OBJECT
public:
    // Asks `api` for the card actions and counts, reads the session in `local` and the waiting
    // uploads in `hive`.
    PcExistingListPart(double width, ApiServices &api, LocalDatas &local, HiveServices &hive,
                       QWidget *parent = nullptr);
    ~PcExistingListPart() override;

    // The note over a list that could not be refreshed since it was read at `readAt`.
    static QString offlineNoteText(const QDateTime &readAt);
    // The same when the service answered with a reply that gave no list.
    static QString unreadableNoteText(const QDateTime &readAt);
    // The body when such a reply came and no list was read before.
    inline static const QString unreadableText = QStringLiteral("The list could not be read.");

    // The clock the column reads "today" from (tests set it); an empty function brings back the
    // system clock.
    using Clock = std::function<QDateTime()>;
    static void setClock(Clock clock);
    static QDateTime now();
    // The note over a list whose reply held more visits than a list shows.
    static QString rowBoundNoteText(qsizetype shown, qsizetype leftOut);

    // The column width in logical pixels (21 % of the window); the home sets it again on resize.
    double columnWidth() const { return mWidth; }
    void setColumnWidth(double width);

    const QString &searchText() const { return mSearchText; }
    // The chosen filter's label as shown; selectedFilter() is the filter itself.
    const QString &selectedCategory() const { return mSelectedCategory; }
    VisitFilter selectedFilter() const { return mSelectedFilter; }
    const std::optional<QDateTime> &selectedDate() const { return mSelectedDate; }
    const QList<GroupedContent> &groups() const { return mGroups; }
    // The day groups the name search keeps (empty without a search), worked out when asked:
    // the list itself shows them through its filter proxy.
    QList<GroupedContent> filteredGroups() const;

    QComboBox *filterBox() const { return mFilter; }
    QLineEdit *dateField() const { return mDateField; }
    QToolButton *dateButton() const { return mDateButton; }
    QToolButton *addButton() const { return mAddButton; }
    QLineEdit *searchField() const { return mSearchField; }
    QTimer *pollTimer() const { return mTimer; }
    // "No Network !", "The list could not be read.", "No Records Found!", "loader" or "list":
    // what the body shows.
    QString bodyKind() const;
    // The cards on show, in order.
    QList<ShownCard> cards() const;
    std::optional<ShownCard> card(const QString &bookingAppointmentId) const;
    VisitListView *dayList() const { return mListPage; }
    VisitListModel *visitModel() const { return mModel; }
    VisitFilterProxy *visitProxy() const { return mProxy; }
    // How many times the day list took a changed list; a poll with an unchanged list leaves it.
    int layoutCount() const { return mLayoutCount; }
    // The option menu of the card of this visit, made for it and placed on its button (not
    // opened); null when the visit is not on show.
    PopUpMenuWidget *cardMenu(const QString &bookingAppointmentId);

    // Keeps the filter, the date and the scroll place for the list of the next home page.
    void keepPlace() const;

    // A tap on the card of this row, and a menu entry chosen on it.
    void tapCard(const AppointmentDetails &row);
    void chooseEntry(CardAction entry, const AppointmentDetails &row);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ListBloc *listBloc();
    // The state holder's list is the one on show, under the same upload marks.
    bool showsAlready() const;
    void attachBloc();
    void rebuild();
    void refreshFilter();
    void refreshDateRow();
    void refreshBody();
    void refreshOfflineNote();
    // The queue's recordings that stand in this list beside `groups` (visit_card.h).
    QList<UploadAudioModel> waitingUploads(const QList<GroupedContent> &groups) const;
    static QStringList idsOf(const QList<UploadAudioModel> &waiting);
    void showList(const QList<GroupedContent> &groups, bool animate);
    PopUpMenuWidget *menuAt(const QModelIndex &index, const QRect &buttonRect);
    void chooseCategory(int index);
    void clearDate();
    void addAppointment();
    void searchChanged(const QString &text);
    void clearSearch();
    void poll();
    // A list showing today goes on to the new day once midnight has passed.
    bool followMidnight();
    void fetch();
    void select(const AppointmentDetails &row);
    [[nodiscard]] QCoro::Task<> pickDate();
    [[nodiscard]] QCoro::Task<> markRead(QString bookingAppointmentId, std::optional<QDateTime> date);
    [[nodiscard]] QCoro::Task<> runCardAction(CardAction entry, AppointmentDetails row);

    ApiServices &mApi;
    LocalDatas &mLocal;
    HiveServices &mHive;
    double mWidth;
    QTimer *mTimer;
    // When the list on show was read, while it could not be refreshed since.
    std::optional<QDateTime> mShownReadAt;
    bool mShownUnreadable = false;
    // The waiting recordings shown as cards of their own.
    QStringList mShownWaiting;
    QString mSearchText;
    QString mSelectedCategory;
    VisitFilter mSelectedFilter = VisitFilter::All;
    QList<GroupedContent> mGroups;
    std::optional<QDateTime> mSelectedDate;
    // The date filter is the day the list was set to as today: it moves on at midnight.
    bool mShowsToday = false;

    QPointer<ListBloc> mBloc;
    // The visit selected for the right panel, whose card the list marks.
    QPointer<BetweenListAndRecordBloc> mSelection;
    bool mFreshState = false;
    int mLayoutCount = 0;
    // The entrance plays on the list's first fill only.
    bool mEntrancePlayed = false;
    // The scroll place to take back once the kept list is on show.
    std::optional<int> mPendingScroll;

    QComboBox *mFilter;
    QLineEdit *mDateField;
    QToolButton *mDateButton;
    QToolButton *mAddButton;
    QLineEdit *mSearchField;
    QStackedWidget *mBody;
    QLabel *mNoNetwork;
    QLabel *mUnreadable;
    QLabel *mNoRecords;
    // Over the list while it is one read earlier that could not be refreshed.
    QLabel *mOfflineNote;
    // Over the list while its reply held more visits than it shows.
    QLabel *mRowBoundNote;
    QWidget *mLoader;
    VisitListModel *mModel;
    VisitFilterProxy *mProxy;
    VisitListView *mListPage;
    QPointer<PopUpMenuWidget> mMenu;
    QWidget *mTopGap;
    QWidget *mMiddleGap;
};
