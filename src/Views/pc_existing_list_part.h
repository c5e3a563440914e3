#pragma once

#include "Models/appointment_detail_model.h"
#include "Models/count_list_model.h"
#include "Models/grouped_notes.h"
#include "Models/upload_audio_model/upload_audio_model.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class ListBloc;
class PopUpMenuWidget;
class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

// The status a card marks with its icon.
enum class VisitCardStatus { Other, Loading, Paused, Warning, Empty, Completed };

// The entries of a card's option menu.
enum class CardAction { Restore, Read, Unread, PostInEhr, UnpostInEhr, Delete };

// What one visit card shows, worked out from its row and the running uploads. Two equal cards
// look the same, so an unchanged list can keep the cards it has.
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
    // This visit's recording is being uploaded now.
    bool uploading = false;
    bool readLook = false;
    // The menu entries, in order.
    QList<CardAction> menu;
    QString appreason;

    bool operator==(const VisitCard &) const = default;
};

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

// The read look: a live visit ("booktime_status" "1") that is neither paused, warning nor empty,
// with "is_read" "0".
bool hasReadLook(const AppointmentDetails &row);
// The card status of a row's display status text.
VisitCardStatus cardStatus(const QString &displayStatus);
// "Restore" for a deleted visit; "Delete" alone for paused, warning and empty ones; otherwise
// "Unread" (read visits) or "Read", then "Posted in EHR" or "Unpost in EHR", then "Delete".
QList<CardAction> menuEntries(const AppointmentDetails &row);
// The text of a menu entry.
QString entryLabel(CardAction action);
// The card of a row. `currentUpload` is the running online upload, if any: its patient name is
// shown only on the card of its own appointment.
VisitCard cardFor(const AppointmentDetails &row, const QStringList &uploadingIds,
                  const UploadAudioModel *currentUpload);
QList<DayCards> dayCards(const QList<GroupedContent> &groups, const QStringList &uploadingIds,
                         const UploadAudioModel *currentUpload);
// The banner after a card action the server accepted.
QString successMessage(CardAction action);

} // namespace pc_existing_list_part

class PcExistingListPart;

// One visit card: tapping it selects the visit; its menu runs the card actions.
class VisitCardView : public QWidget {
    Q_OBJECT
public:
    VisitCardView(AppointmentDetails row, VisitCard card, PcExistingListPart *list,
                  QWidget *parent = nullptr);

    const AppointmentDetails &row() const { return mRow; }
    const VisitCard &card() const { return mCard; }
    // The card's option menu, made on first use (the three-dot button stands in until then).
    PopUpMenuWidget *menuButton();
    // The spinning icon, the status picture, or null for no status icon.
    QWidget *statusIcon() const { return mStatus; }
    int elevation() const { return mCard.readLook ? 0 : 5; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Gives the name and the date line the width they need; the appointment reason beside them
    // takes what is left and is cut first.
    void fitTexts();

    AppointmentDetails mRow;
    VisitCard mCard;
    QPointer<PcExistingListPart> mList;
    PopUpMenuWidget *mMenu = nullptr;
    QToolButton *mMenuSlot = nullptr;
    QBoxLayout *mRight = nullptr;
    QWidget *mStatus = nullptr;
    QLabel *mName = nullptr;
    QLabel *mDateLine = nullptr;
    QLabel *mAppreason = nullptr;
};

// The home screen's left column: status filter with counts, date filter, refresh or clear,
// "Add Appointment", name search and the visits grouped by day. It finds ListBloc and the home's
// other state holders on its parent chain.
class PcExistingListPart : public QWidget {
    Q_OBJECT
public:
    explicit PcExistingListPart(double width, QWidget *parent = nullptr);
    ~PcExistingListPart() override;

    // The column width in logical pixels (21 % of the window); the home sets it again on resize.
    double columnWidth() const { return mWidth; }
    void setColumnWidth(double width);

    const QString &searchText() const { return mSearchText; }
    // The chosen filter's label as shown; selectedFilter() is the filter itself.
    const QString &selectedCategory() const { return mSelectedCategory; }
    VisitFilter selectedFilter() const { return mSelectedFilter; }
    const std::optional<QDateTime> &selectedDate() const { return mSelectedDate; }
    const QList<GroupedContent> &groups() const { return mGroups; }
    const QList<GroupedContent> &filteredGroups() const { return mFilteredGroups; }

    QComboBox *filterBox() const { return mFilter; }
    QLineEdit *dateField() const { return mDateField; }
    QToolButton *dateButton() const { return mDateButton; }
    QToolButton *addButton() const { return mAddButton; }
    QLineEdit *searchField() const { return mSearchField; }
    QTimer *pollTimer() const { return mTimer; }
    // "No Network !", "No Records Found!", "loader" or "list": what the body shows.
    QString bodyKind() const;
    // The cards on show, in order.
    QList<VisitCardView *> cards() const;
    // How many times the day list was laid out anew; a poll with an unchanged list leaves it.
    int layoutCount() const { return mLayoutCount; }

    // A tap on the card of this row, and a menu entry chosen on it.
    void tapCard(const AppointmentDetails &row);
    void chooseEntry(CardAction entry, const AppointmentDetails &row);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct DayView {
        DayCards day;
        QWidget *widget = nullptr;
    };

    ListBloc *listBloc();
    void attachBloc();
    void rebuild();
    void refreshFilter();
    void refreshDateRow();
    void refreshBody();
    void showDays(const QList<GroupedContent> &groups, bool animate, bool fresh);
    QWidget *buildDay(const DayCards &day, bool animate);
    void chooseCategory(int index);
    void clearDate();
    void addAppointment();
    void searchChanged(const QString &text);
    void clearSearch();
    void poll();
    void fetch();
    void select(const AppointmentDetails &row);
    QCoro::Task<> pickDate();
    QCoro::Task<> markRead(QString bookingAppointmentId, std::optional<QDateTime> date);
    QCoro::Task<> runCardAction(CardAction entry, AppointmentDetails row);

    double mWidth;
    QTimer *mTimer;
    QString mSearchText;
    QString mSelectedCategory;
    VisitFilter mSelectedFilter = VisitFilter::All;
    QList<GroupedContent> mGroups;
    QList<GroupedContent> mFilteredGroups;
    std::optional<QDateTime> mSelectedDate;

    QPointer<ListBloc> mBloc;
    bool mFreshState = false;
    int mLayoutCount = 0;
    std::vector<DayView> mDays;

    QComboBox *mFilter;
    QLineEdit *mDateField;
    QToolButton *mDateButton;
    QToolButton *mAddButton;
    QLineEdit *mSearchField;
    QStackedWidget *mBody;
    QLabel *mNoNetwork;
    QLabel *mNoRecords;
    QWidget *mLoader;
    QScrollArea *mListPage;
    QWidget *mDayHolder;
    QVBoxLayout *mDayLayout;
    QWidget *mTopGap;
    QWidget *mMiddleGap;
};
