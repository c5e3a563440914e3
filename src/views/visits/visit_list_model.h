#pragma once

#include "views/visits/visit_card.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QRegion>
#include <QSortFilterProxyModel>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

class QTimer;
class QVariantAnimation;

// The visit list as one flat list: a heading entry for every day, followed by that day's visits.
// The day groups are kept as they came (shared with the list holder's state, not copied); a
// visit's card is worked out when it is first asked for, so a row costs a few bytes of index here,
// and kept for the rows asked for since the last change: painting asks for the same few cards
// on every frame of a spinner.
class VisitListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Kind { DayHeading, Visit };
    enum Role {
        KindRole = Qt::UserRole + 1,
        // The AppointmentDetails of a visit.
        RowRole,
        // The VisitCard of a visit under the upload marks in force.
        CardRole,
        // The day of a heading or a visit (local midnight).
        DayRole,
        // A visit's "bookingappointment_id".
        IdRole,
        // A visit's place within its day, from 0.
        IndexInDayRole,
        // Whether a visit's card turns its status icon (the card's status is loading), told
        // without working out the whole card.
        SpinsRole,
    };

    explicit VisitListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Shows these days under these upload marks. A list of the same days with the same number
    // of visits each only signals the visits whose card changed; any other list resets the model.
    // False when nothing changed at all.
    bool setGroups(QList<GroupedContent> groups, UploadMarks marks);
    const QList<GroupedContent> &groups() const { return mGroups; }
    const UploadMarks &marks() const { return mMarks; }
    // How many times the model was reset, and how many updates of single rows it signalled.
    int resetCount() const { return mResets; }

    Kind kindAt(int row) const;
    const AppointmentDetails &rowAt(int row) const;
    VisitCard cardAt(int row) const;
    QDateTime dayAt(int row) const;
    int groupAt(int row) const { return mEntries[size_t(row)].group; }
    int visitCount() const { return mVisits; }
    // The entry of the visit with this id, or an invalid index.
    QModelIndex indexOfId(const QString &bookingAppointmentId) const;

private:
    struct Entry {
        qint32 group;
        qint32 item; // -1 for the day heading
    };
    void logUploading(int row) const;

    QList<GroupedContent> mGroups;
    std::vector<Entry> mEntries;
    UploadMarks mMarks;
    mutable QHash<int, VisitCard> mCards;
    int mVisits = 0;
    int mResets = 0;
};

// The name search over the list: keeps the visits whose "patient_name" holds the text (as
// pc_existing_list_part::filterByString does) and the headings of days that keep any.
class VisitFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit VisitFilterProxy(QObject *parent = nullptr);

    void setNameFilter(const QString &text);
    const QString &nameFilter() const { return mText; }
    // The visits that pass.
    int visitCount() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString mText;
    QString mNeedle;
};

// The fonts of a card: name > reason > date line at every window width.
struct CardFonts {
    QFont name;
    QFont dateLine;
    QFont reason;
    QFont appreason;
    QFont heading;

    // For the window of `context` (the date line follows the window, within the scale).
    static CardFonts forWindow(const QWidget *context);
};

// Where a card's parts go within its row, and the texts as they fit there.
struct CardTextLayout {
    QRectF body;
    QRect name;
    QRect dateLine;
    QRect reason;
    QRect options;
    QRect status;
    QRect appreason;
    QString nameText;
    QString dateLineText;
    QString reasonText;
    QString appreasonText;
    // The same texts shaped once under the card fonts (the delegate's layouts only): a repaint
    // then draws glyphs without shaping the text again.
    QStaticText nameShaped;
    QStaticText dateLineShaped;
    QStaticText reasonShaped;
    QStaticText appreasonShaped;
};

namespace visit_card_layout {

// Height of a card without the gap after a day's last card.
int cardHeight(const CardFonts &fonts);
int headingHeight(const CardFonts &fonts);
// The gap after the day heading and after a day's last card.
inline constexpr int dayGap = 10;
// The name and the date line get the width they need; the appointment reason beside them takes
// what is left and is cut first; the name and date line are cut only when even the narrowest
// right column leaves them too little. The visit reason below is cut to the text column.
CardTextLayout layoutCard(const VisitCard &card, const QRect &rect, const CardFonts &fonts);
// Where a card of this status shows its icon.
QRect statusSquare(const QRect &rect, VisitCardStatus status);

} // namespace visit_card_layout

class VisitListView;

// Paints the day headings (a pill behind the date) and the visit cards (status icon, texts, menu
// button, shadow, hover lift, the spinning icon of a running upload, the entrance).
class VisitCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit VisitCardDelegate(VisitListView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    void setFonts(const CardFonts &fonts);
    const CardFonts &fonts() const { return mFonts; }
    // The width of a day's pill (half the column).
    void setPillWidth(int width) { mPillWidth = width; }
    // The card part of a row (the row without the gap after a day's last card).
    QRect cardRect(const QModelIndex &index, const QRect &rowRect) const;
    // visit_card_layout::layoutCard under these fonts, measured once per card text and size: a
    // spinner's frame would otherwise measure its card's texts twice over.
    CardTextLayout layoutFor(const VisitCard &card, const QRect &rect) const;
    // How many card layouts were measured rather than taken as measured before.
    int layoutsMeasured() const { return mLayoutsMeasured; }

private:
    void paintHeading(QPainter *painter, const QRect &rect, const QModelIndex &index) const;
    void paintCard(QPainter *painter, const QRect &rect, const QModelIndex &index) const;

    VisitListView *mView;
    CardFonts mFonts;
    // The heights the fonts give, worked out once: a layout asks every row for its size.
    int mCardHeight = 0;
    int mHeadingHeight = 0;
    int mPillWidth = 100;
    // Layouts at the origin, by the texts and size they were measured for.
    mutable QHash<QString, CardTextLayout> mLayouts;
    mutable int mLayoutsMeasured = 0;
    // The menu button's glyph in the colour it was last drawn in.
    mutable QPixmap mMore;
    mutable QColor mMoreColor;
};

// The scrolling day list. It tells taps on a card from taps on its menu button, and keeps the
// clocks of the entrance, the hover lift and the spinning icons, repainting only while one of
// them moves on a row in sight.
class VisitListView : public QListView {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds itemStagger{150};
    static constexpr std::chrono::milliseconds itemDuration{600};
    static constexpr double hoverLiftPx = 2.0;

    explicit VisitListView(QWidget *parent = nullptr);
    ~VisitListView() override;

    VisitCardDelegate *cardDelegate() const { return mDelegate; }

    // The entrance: each day's card i slides in from one row width to the right (ease-out cubic)
    // and fades in (ease-out back, its overshoot counting as opaque) from 150·i ms to 150·i + 600 ms.
    void playEntrance();
    void stopEntrance();
    bool entranceRunning() const;
    // How many times the entrance started.
    int entrancePlays() const { return mEntrancePlays; }
    // The share of the row's width a card still has to slide, and its opacity.
    double rowShift(const QModelIndex &index) const;
    double rowOpacity(const QModelIndex &index) const;
    // How far the hovered card is raised.
    double liftOf(const QModelIndex &index) const;
    QModelIndex hoveredIndex() const { return mHovered; }
    // The turn of the spinning icons, in degrees.
    double spinnerAngle() const;
    // Whether a repaint clock runs: the list's own for the entrance and the hover lift, or the
    // shared animation clock for the spinning icons alone.
    bool ticking() const;
    // Frames the spinning icons alone were repainted for, and how many of them were laid over
    // the kept backdrops.
    int spinFrames() const { return mSpinFrames; }
    int quickSpinFrames() const { return mQuickFrames; }
    // What a spinner's frame repaints.
    QRegion spinArea() const;
    // Whether the cards are being painted without their turning gears, as backdrops.
    bool capturingBackdrop() const { return mCapturing; }
    // Stops the turn at this angle (for tests); none turns on again.
    void holdSpinnerAngle(std::optional<double> degrees);
    void doItemsLayout() override;

    // The visit open in the right panel, whose card is framed in the primary colour; empty for none.
    void setMarkedId(const QString &id);
    const QString &markedId() const { return mMarkedId; }

    // Where the menu button of the card at index is, in viewport coordinates.
    QRect optionsRect(const QModelIndex &index) const;
    // What the paint under way repaints, in viewport coordinates (empty outside a paint).
    const QRegion &paintRegion() const { return mPaintRegion; }

Q_SIGNALS:
    void cardTapped(const QModelIndex &index);
    void menuRequested(const QModelIndex &index, const QRect &buttonRect);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void reset() override;

protected Q_SLOTS:
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    void setHovered(const QModelIndex &index);
    void kick();
    void tick();
    void spinFrame();
    // Whether the entrance or the hover lift moves in sight (painted at the screen's rate).
    bool smoothMovingInSight() const;
    // A loading card in sight: the square a frame repaints (with room for the turn), where its
    // icon goes and whether it turns (an upload's arrow stands still).
    struct SpinSquare {
        QPersistentModelIndex index;
        QRect area;
        QRect icon;
        bool turns = false;
    };
    const QList<SpinSquare> &spinningInSight() const;
    void captureBackdrops();
    // Paints a frame from the backdrops where the region holds nothing else; false otherwise.
    bool paintSpinFrame(const QRegion &region);
    double entranceProgress(const QModelIndex &index) const;

    VisitCardDelegate *mDelegate;
    QString mMarkedId;
    QTimer *mTick;
    QElapsedTimer mEntrance;
    qint64 mEntranceEndMs = 0;
    int mEntrancePlays = 0;
    int mSpinFrames = 0;
    mutable QList<SpinSquare> mSpinSquares;
    mutable bool mSpinSquaresValid = false;
    mutable QRegion mSpinArea;
    mutable bool mBackdropsValid = false;
    // The viewport as painted without the turning gears, where they are.
    QPixmap mBackdrop;
    bool mCapturing = false;
    int mQuickFrames = 0;
    std::optional<double> mHeldAngle;
    QPersistentModelIndex mHovered;
    QVariantAnimation *mHover;
    QPersistentModelIndex mPressed;
    QRegion mPaintRegion;
};
