/*
 * Shows the visits as a column of day groups with a status filter, a date picker and a name
 * search, and runs the actions of the cards. ListBloc supplies the groups: fetch() and poll() send
 * it the filter and date, and its state changes come back through rebuild(). From there dayCards()
 * turns rows into plain card data, and showDays() compares that data with what is on screen to
 * keep unchanged day views. Taps and menu choices travel from VisitCardView back to the column.
 * Upload marks, counts and the online flag are read from LocalDatas at the time of use.
 */
#include "Views/pc_existing_list_part.h"

#include "Bloc/between_list_and_record/between_list_and_record_bloc.h"
#include "Bloc/home_screen/home_screen_pc_bloc.h"
#include "Bloc/list/list_bloc.h"
#include "Bloc/pc_start_visit/pc_start_visit_bloc.h"
#include "Models/json_reader.h"
#include "Services/api_services.h"
#include "Services/local_datas.h"
#include "Utils/animations/list_view_animations.h"
#include "Utils/app_colors.h"
#include "Utils/dev_debug_extension.h"
#include "Utils/extensions.h"
#include "Utils/pc_widgets.h"
#include "Utils/sizes.h"
#include "Utils/theme_data.h"
#include "Utils/widgets.h"
#include "platform/delays.h"
#include "platform/navigator.h"
#include "platform/service_locator.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

using namespace std::chrono_literals;

namespace {

LocalDatas &session() {
    return get_it_bindings::getIt().get<LocalDatas>();
}

ApiServices &apiServices() {
    return get_it_bindings::getIt().get<ApiServices>();
}

const QString kSomethingWrong = QStringLiteral("Something went wrong !");

const QColor kCoral(0xFF, 0x7F, 0x50);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGreen(0x4C, 0xAF, 0x50);

// These three statuses limit a visit to the Delete entry in menuEntries() and rule out the read
// look in hasReadLook().
bool isQuiet(VisitCardStatus status) {
    return status == VisitCardStatus::Paused || status == VisitCardStatus::Warning ||
           status == VisitCardStatus::Empty;
}

VisitCardStatus statusOf(const AppointmentDetails &row) {
    return pc_existing_list_part::cardStatus(appointment_detail_model::chooseStatus(row));
}

// A menu entry's value in the option menu: the entry itself, not its text.
QString entryValue(CardAction action) {
    // The number is turned back into an action by comparison in menuButton(), so the labels can be
    // reworded without breaking the choice.
    return QString::number(int(action));
}

// The floor of 1 is needed because QFont refuses a pixel size of zero or less, which a scaled size
// could reach.
QFont textFont(int pixels, bool bold = false) {
    QFont font = LocalDatas::deviceFontStyle();
    font.setPixelSize(std::max(1, pixels));
    font.setBold(bold);
    return font;
}

// The alpha goes out on Qt's 0 to 255 scale; kCoral becomes rgba(255, 127, 80, 255).
QString css(const QColor &c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Through the palette: a style sheet per label is costly in a long list.
void setTextColour(QWidget *widget, const QColor &colour) {
    // WindowText is a QLabel's default foreground role, and ElidedLabel::paintEvent reads its pen
    // colour through that role, so the change reaches the custom painting too.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// Tooltips are rich text whenever they look like markup; reasons come from the server and are
// shown as the text they are.
QString boxedTip(const QString &text, int width) {
    // The table fixes the width at which the text wraps. The text is joined on after arg() has
    // run, so a percent sign with a digit in it is not taken for a placeholder.
    return QStringLiteral("<table width=\"%1\"><tr><td>").arg(width) + text.toHtmlEscaped() +
           QStringLiteral("</td></tr></table>");
}

// ---- icons -------------------------------------------------------------------------------------

enum class ListGlyph {
    Pause,
    Warning,
    Verified,
    Restore,
    MarkRead,
    MarkUnread,
    Send,
    Delete,
    Refresh,
    Clear,
    PersonAdd,
    Search
};

// Drawn on the 24-unit grid of paintGlyph(): the bin runs from y = 8 to 21 and the lid ends at
// 6.7, which leaves a thin gap between them.
QPainterPath trashPath() {
    QPainterPath path;
    path.addRect(QRectF(6, 8, 12, 13));
    QPainterPath lid;
    lid.addRect(QRectF(4.5, 4.5, 15, 2.2));
    lid.addRect(QRectF(9.5, 3, 5, 2));
    return path.united(lid);
}

// Draws on a 24 by 24 grid; listGlyph() scales the painter to the real size. The painter starts
// with a filled brush and no pen, so outlined glyphs have to switch both before they draw.
void paintGlyph(QPainter &p, ListGlyph kind, const QColor &color) {
    const QPen stroke(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    switch (kind) {
    case ListGlyph::Pause:
        p.drawRect(QRectF(6, 5, 4, 14));
        p.drawRect(QRectF(14, 5, 4, 14));
        break;
    case ListGlyph::Warning:
        p.setBrush(Qt::NoBrush);
        p.setPen(stroke);
        p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(22, 20.5), QPointF(2, 20.5)}));
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        // With a round-capped pen two units wide, a single point comes out as the dot of the
        // exclamation mark.
        p.drawPoint(QPointF(12, 17.3));
        break;
    case ListGlyph::Verified:
        p.drawEllipse(QPointF(12, 12), 10, 10);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8.5)}));
        break;
    case ListGlyph::Restore:
    case ListGlyph::Delete: {
        p.drawPath(trashPath());
        // Restore is the same bin as Delete with a white upward arrow laid over it, so the bin has
        // to be painted first.
        if (kind == ListGlyph::Restore) {
            p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawLine(QPointF(12, 18.5), QPointF(12, 11));
            p.drawPolyline(QPolygonF({QPointF(9, 13.5), QPointF(12, 10.5), QPointF(15, 13.5)}));
        }
        break;
    }
    case ListGlyph::MarkRead:
    case ListGlyph::MarkUnread:
        p.setBrush(Qt::NoBrush);
        p.setPen(stroke);
        p.drawRect(QRectF(3, 6, 18, 13));
        p.drawPolyline(QPolygonF({QPointF(3, 6), QPointF(12, 13), QPointF(21, 6)}));
        if (kind == ListGlyph::MarkUnread) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(20, 5), 3, 3);
        }
        break;
    case ListGlyph::Send:
        p.drawPolygon(QPolygonF({QPointF(2, 21), QPointF(23, 12), QPointF(2, 3), QPointF(2, 10),
                                 QPointF(17, 12), QPointF(2, 14)}));
        break;
    case ListGlyph::Refresh: {
        p.setBrush(Qt::NoBrush);
        p.setPen(stroke);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at 60 degrees and sweeps 290, leaving a gap of 70. Its start lies near
        // (15.75, 5.5), under the arrowhead drawn next.
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(14, 2.5), QPointF(20, 5.5), QPointF(14, 9.5)}));
        break;
    }
    case ListGlyph::Clear:
        p.setPen(stroke);
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case ListGlyph::PersonAdd:
        p.drawEllipse(QPointF(9, 8), 4, 4);
        // Half a turn from zero keeps the upper half of the ellipse, giving shoulders with a flat
        // lower edge at y = 21.
        p.drawChord(QRectF(1, 14, 16, 14), 0, 180 * 16);
        p.setPen(stroke);
        p.drawLine(QPointF(19, 7), QPointF(19, 15));
        p.drawLine(QPointF(15, 11), QPointF(23, 11));
        break;
    case ListGlyph::Search:
        p.setBrush(Qt::NoBrush);
        p.setPen(stroke);
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
        break;
    }
}

// Painted once per kind, size and colour: a long list asks for the same few again and again.
QPixmap listGlyph(ListGlyph kind, int size, const QColor &color) {
    // Entries are not removed, so sizes and colours should come from a small fixed set. The colour
    // enters the key with its alpha: the paused icon of a card is stored under 0/14/4294934352.
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1/%2/%3").arg(int(kind)).arg(size).arg(color.rgba());
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QPixmap pixmap(std::max(1, size), std::max(1, size));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixmap.width() / 24.0, pixmap.height() / 24.0);
    paintGlyph(painter, kind, color);
    // The painter has to let go of the pixmap before it is copied into the cache and returned.
    painter.end();
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon listIcon(ListGlyph kind, int size, const QColor &color) {
    return QIcon(listGlyph(kind, size, color));
}

// Glyph and size are fixed here, so the colour alone is enough as the key.
QIcon moreIcon(const QColor &color) {
    static QHash<QRgb, QIcon> cache;
    const auto found = cache.constFind(color.rgba());
    if (found != cache.constEnd())
        return *found;
    const QIcon icon = widgets::glyphIcon(widgets::Glyph::MoreVert, 24, color);
    cache.insert(color.rgba(), icon);
    return icon;
}

// Both EHR entries share the Send glyph, and so would a new CardAction that gets no case of its
// own.
ListGlyph entryGlyph(CardAction entry) {
    switch (entry) {
    case CardAction::Restore:
        return ListGlyph::Restore;
    case CardAction::Read:
        return ListGlyph::MarkRead;
    case CardAction::Unread:
        return ListGlyph::MarkUnread;
    case CardAction::Delete:
        return ListGlyph::Delete;
    case CardAction::PostInEhr:
    case CardAction::UnpostInEhr:
        break;
    }
    return ListGlyph::Send;
}

// ---- small views -------------------------------------------------------------------------------

// A one-line label that cuts its text with an ellipsis to the width it gets; text() stays whole.
// With an Ignored width it takes what the layout gives; otherwise it asks for its whole text.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString &text, QWidget *parent, QSizePolicy::Policy width = QSizePolicy::Ignored)
        : QLabel(parent) {
        widgets::setPlainText(this, text);
        setSizePolicy(width, QSizePolicy::Preferred);
    }
    // A minimum width of zero lets the layout shrink the label below its text; the hint of a plain
    // QLabel would hold the column open.
    QSize minimumSizeHint() const override { return QSize(0, fontMetrics().height()); }
    QSize sizeHint() const override {
        return QSize(fontMetrics().horizontalAdvance(text()), fontMetrics().height());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        // Cut afresh at each paint from the whole text, so the label gets its words back when it
        // grows.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shown);
    }
};

// The day heading: a rounded pill behind the day's date.
class DayPill : public QLabel {
public:
    // The object name matters: setColumnWidth() finds the pills by it when the column's width
    // changes.
    DayPill(const QString &text, QWidget *parent) : QLabel(text, parent) {
        setObjectName(QStringLiteral("dayPill"));
        setAlignment(Qt::AlignCenter);
        setFont(textFont(14, true));
        setContentsMargins(0, 6, 0, 6);
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ColorExtenstion::getOpacity(ThemeDatas::of(this).primaryColor, 0.2));
        // Half the height gives fully round ends, and 25 caps it: a pill 30 pixels high gets a
        // radius of 15, one of 60 gets 25.
        const double radius = std::min(25.0, height() / 2.0);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        // QLabel opens its own painter on this widget to draw the text, and two painters must not
        // be active on one widget, so this one ends first.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// Keeps a visit together with its prepared card, because the animated list hands its builder a
// single item.
struct CardItem {
    AppointmentDetails row;
    VisitCard card;
};

// Read and Unread make the same request with just the id, and so do the two EHR entries; the
// request does not say which direction was chosen. The id is taken by value so that it lives in
// the coroutine through the wait.
QCoro::Task<ApiOutcome> callFor(CardAction entry, QString id) {
    ApiServices &services = apiServices();
    switch (entry) {
    case CardAction::Restore:
        co_return co_await services.changeAsReadNotesOutcome(id, QStringLiteral("restore"));
    case CardAction::Read:
    case CardAction::Unread:
        co_return co_await services.changeAsReadNotesOutcome(id);
    case CardAction::PostInEhr:
    case CardAction::UnpostInEhr:
        co_return co_await services.postAndUnpostInEHROutcome(id);
    case CardAction::Delete:
        co_return co_await services.deleteSOUPNotesOutcome(id);
    }
    co_return ApiOutcome{};
}

// A failure is logged and goes no further, so an action that already succeeded is not reported as
// failed because its counts could not be refreshed.
QCoro::Task<> refreshCounts(std::optional<QDateTime> date) {
    try {
        co_await apiServices().dropDownCounts(std::move(date));
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                 QStringLiteral("visit counts got this error =>"));
    }
}

// Closes the loader of a card action when it is still the top route, and nothing else.
void closeLoader(const QPointer<Navigator> &navigator, int route) {
    // A route of -1 means that there was no navigator when the loader was opened, so there is
    // nothing to close.
    if (navigator && route >= 0 && navigator->topRouteId() == route)
        navigator->pop();
}

// The date handed to pop() is what pickDate() receives from its dialog. After the first pick the
// top route no longer contains the calendar, so the second signal of a double click does nothing.
void pickFrom(QCalendarWidget *calendar, QDate date) {
    Navigator *navigator = Navigator::of(calendar);
    QWidget *top = navigator ? navigator->topWidget() : nullptr;
    // A double click picks twice; only the picker's own route is closed.
    if (top && top->isAncestorOf(calendar))
        navigator->pop(date);
}

} // namespace

// ---- the model side ---------------------------------------------------------------------------

namespace pc_existing_list_part {

// Keeps the order of days and rows, and drops days left without a match. Case is ignored: "AN"
// finds both "Diane" and "Hannah". A row without a name counts as an empty name, so a non-empty
// search leaves it out.
QList<GroupedContent> filterByString(const QList<GroupedContent> &groups, const QString &text) {
    const QString needle = text.toLower();
    QList<GroupedContent> out;
    for (const GroupedContent &group : groups) {
        GroupedContent kept{group.date, {}};
        for (const AppointmentDetails &row : group.items) {
            if (row.patient_name.value_or(QString()).toLower().contains(needle))
                kept.items.append(row);
        }
        if (!kept.items.isEmpty())
            out.append(std::move(kept));
    }
    return out;
}

// The match is exact, including case: "Completed" with a capital falls through to Other. Other has
// no status icon, is not quiet, and is not marked as read when its card is tapped.
VisitCardStatus cardStatus(const QString &displayStatus) {
    if (displayStatus == QLatin1String("loading"))
        return VisitCardStatus::Loading;
    if (displayStatus == QLatin1String("paused"))
        return VisitCardStatus::Paused;
    if (displayStatus == QLatin1String("warning"))
        return VisitCardStatus::Warning;
    if (displayStatus == QLatin1String("empty"))
        return VisitCardStatus::Empty;
    if (displayStatus == QLatin1String("completed"))
        return VisitCardStatus::Completed;
    return VisitCardStatus::Other;
}

// The look goes with is_read equal to "0", not "1"; tapCard() relies on the same reading when it
// decides whether a mark must be sent.
bool hasReadLook(const AppointmentDetails &row) {
    return row.booktime_status == QStringLiteral("1") && !isQuiet(statusOf(row)) &&
           row.is_read == QLatin1String("0");
}

// The order of the tests decides. A booktime_status other than "1" leaves just Restore, whatever
// else the row says, and a quiet status leaves just Delete. A completed row with status "1",
// is_read "1" and ehr_posted_status "0" gets Read, PostInEhr and Delete.
QList<CardAction> menuEntries(const AppointmentDetails &row) {
    if (row.booktime_status != QStringLiteral("1"))
        return {CardAction::Restore};
    if (isQuiet(statusOf(row)))
        return {CardAction::Delete};
    const CardAction ehr =
        row.ehr_posted_status == QLatin1String("0") ? CardAction::PostInEhr : CardAction::UnpostInEhr;
    if (row.is_read == QLatin1String("0"))
        return {CardAction::Unread, ehr, CardAction::Delete};
    return {CardAction::Read, ehr, CardAction::Delete};
}

// successMessage() reuses these texts for most actions, so a reworded label also changes the
// message shown after the action.
QString entryLabel(CardAction action) {
    switch (action) {
    case CardAction::Restore:
        return QStringLiteral("Restore");
    case CardAction::Read:
        return QStringLiteral("Read");
    case CardAction::Unread:
        return QStringLiteral("Unread");
    case CardAction::PostInEhr:
        return QStringLiteral("Posted in EHR");
    case CardAction::UnpostInEhr:
        return QStringLiteral("Unpost in EHR");
    case CardAction::Delete:
        return QStringLiteral("Delete");
    }
    return QString();
}

// Works from its arguments alone and keeps no state, so tapCard() can call it again to learn how a
// card stands at that moment. currentUpload may be null.
VisitCard cardFor(const AppointmentDetails &row, const QStringList &uploadingIds,
                  const UploadAudioModel *currentUpload) {
    VisitCard card;
    const VisitCardStatus status = statusOf(row);
    card.loading = status == VisitCardStatus::Loading;
    std::optional<QString> uploadName;
    // An upload makes the card loading even when the row's own status says otherwise; the separate
    // uploading mark lets tapCard() choose the fitting message.
    if (uploadingIds.contains(row.bookingappointment_id)) {
        card.loading = true;
        card.uploading = true;
        // Several uploads can run (a recording of its own and direct uploads of listed visits);
        // the running online upload names only its own visit.
        if (currentUpload && currentUpload->appointment_id == row.bookingappointment_id &&
            !currentUpload->patientName.isEmpty())
            uploadName = currentUpload->patientName;
    }
    // The running upload's name wins and is shown as given; the row's own name goes through
    // makeSmall(). "Unknown" is for a row with no name at all, not for an empty one.
    if (uploadName)
        card.name = *uploadName;
    else if (row.patient_name)
        card.name = DevDebugExtension::makeSmall(*row.patient_name);
    else
        card.name = QStringLiteral("Unknown");

    // The separators stay when the date or start time is missing, so a row without a date begins
    // with " | ".
    card.dateLine = (row.booktime_date ? DateTypes::toDisplayDate(*row.booktime_date) : QString()) +
                    QStringLiteral(" | ") + row.start_time.value_or(QString()) + QLatin1Char(' ') +
                    row.aLength();
    card.reasonTooltip =
        row.reason_forvisit.isEmpty() ? QStringLiteral("Not Mentioned") : row.reason_forvisit;
    card.reason = DevDebugExtension::makeSmall(card.reasonTooltip);
    // Short texts get a narrow tooltip. The fallback "Not Mentioned" has exactly 13 characters and
    // so still gets the width of 100.
    card.reasonTooltipWidth = card.reasonTooltip.size() <= 13 ? 100 : 250;
    // Loading replaces just the status. The read look and the menu below come from the row itself,
    // so a completed visit keeps its entries while its audio uploads.
    card.status = card.loading ? VisitCardStatus::Loading : status;
    card.readLook = hasReadLook(row);
    card.menu = menuEntries(row);
    card.appreason = row.appreason_name.value_or(QString());
    return card;
}

QList<DayCards> dayCards(const QList<GroupedContent> &groups, const QStringList &uploadingIds,
                         const UploadAudioModel *currentUpload) {
    QList<DayCards> days;
    days.reserve(groups.size());
    for (const GroupedContent &group : groups) {
        // The card at position i belongs to the row at position i; buildDay() pairs them by index,
        // so both lists must keep the same order and length.
        DayCards day{group.date, group.items, {}};
        day.cards.reserve(group.items.size());
        for (const AppointmentDetails &row : group.items)
            day.cards.append(cardFor(row, uploadingIds, currentUpload));
        days.append(std::move(day));
    }
    return days;
}

// Delete and Unpost have wording of their own; the rest build on the label, so Restore gives
// "Added to Restore" and PostInEhr gives "Added to Posted in EHR".
QString successMessage(CardAction action) {
    if (action == CardAction::UnpostInEhr)
        return QStringLiteral("Removed from EHR!");
    if (action == CardAction::Delete)
        return QStringLiteral("Deleted Successfully.");
    return QStringLiteral("Added to ") + entryLabel(action);
}

} // namespace pc_existing_list_part

using namespace pc_existing_list_part;

// ---- the card ---------------------------------------------------------------------------------

VisitCardView::VisitCardView(AppointmentDetails row, VisitCard card, PcExistingListPart *list,
                             QWidget *parent)
    : QWidget(parent), mRow(std::move(row)), mCard(std::move(card)), mList(list) {
    setObjectName(QStringLiteral("visitCard"));
    setCursor(Qt::PointingHandCursor);
    if (mCard.uploading)
        DevDebugExtension::toLog(mRow.bookingappointment_id, QStringLiteral("Spining reflected for "));

    const AppTheme &theme = ThemeDatas::of(list);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 8, 6, 10);
    outer->setSpacing(6);

    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    mName = new ElidedLabel(mCard.name, this);
    mName->setObjectName(QStringLiteral("name"));
    mName->setFont(textFont(13, true));
    mName->setToolTip(widgets::plainToolTip(mCard.name));
    left->addWidget(mName);
    mDateLine = new ElidedLabel(mCard.dateLine, this);
    mDateLine->setObjectName(QStringLiteral("dateLine"));
    mDateLine->setFont(textFont(sizes::scaledPx(10, list, 1)));
    setTextColour(mDateLine, AppColors::greyColor);
    left->addWidget(mDateLine);
    auto *reason = new ElidedLabel(mCard.reason, this);
    reason->setObjectName(QStringLiteral("reason"));
    reason->setFont(textFont(12));
    reason->setToolTip(boxedTip(mCard.reasonTooltip, mCard.reasonTooltipWidth));
    left->addWidget(reason);
    outer->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    // The menu itself is made on first use: a long list would otherwise build thousands of
    // pop-up menus nobody opens.
    mMenuSlot = new QToolButton(this);
    mMenuSlot->setObjectName(QStringLiteral("options"));
    mMenuSlot->setToolTip(QStringLiteral("Options"));
    mMenuSlot->setIcon(moreIcon(theme.secondaryHeaderColor));
    mMenuSlot->setIconSize(QSize(24, 24));
    mMenuSlot->setAutoRaise(true);
    mMenuSlot->setCursor(Qt::PointingHandCursor);
    connect(mMenuSlot, &QToolButton::clicked, this, [this] { menuButton()->openMenu(); });
    right->addWidget(mMenuSlot, 0, Qt::AlignRight);
    // Kept so that menuButton() can swap the plain button for the real menu in the same place.
    mRight = right;

    if (mCard.status == VisitCardStatus::Loading) {
        mStatus = new SpinningIcon(this);
    } else {
        // Empty and Other set no picture, so mStatus stays null; fitTexts() allows for that.
        std::optional<QPixmap> picture;
        if (mCard.status == VisitCardStatus::Paused)
            picture = listGlyph(ListGlyph::Pause, 14, kCoral);
        else if (mCard.status == VisitCardStatus::Warning)
            picture = listGlyph(ListGlyph::Warning, 14, kRed);
        else if (mCard.status == VisitCardStatus::Completed)
            picture = listGlyph(ListGlyph::Verified, 14, kGreen);
        if (picture) {
            auto *icon = new QLabel(this);
            icon->setPixmap(*picture);
            mStatus = icon;
        }
    }
    if (mStatus) {
        mStatus->setObjectName(QStringLiteral("status"));
        right->addWidget(mStatus, 0, Qt::AlignRight);
    }
    // The Preferred policy asks for the whole text; the maximum width set in fitTexts() is what
    // cuts a long one.
    mAppreason = new ElidedLabel(mCard.appreason, this, QSizePolicy::Preferred);
    mAppreason->setObjectName(QStringLiteral("appreason"));
    mAppreason->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mAppreason->setFont(textFont(11));
    setTextColour(mAppreason, ColorExtenstion::getOpacity(theme.secondaryHeaderColor, 0.8));
    right->addWidget(mAppreason, 0, Qt::AlignRight);
    right->addStretch(1);
    outer->addLayout(right);
}

void VisitCardView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitTexts();
}

// Shares the width between the two columns: name and date line get what they need first, and the
// appointment reason takes the rest. At a width of 280, margins of 18 and spacing of 6 leave 256;
// if the longer left text needs 170, the reason may use 86. The text under the name is not
// measured and simply elides.
void VisitCardView::fitTexts() {
    // The cast holds because the constructor installs a QHBoxLayout as the card's layout; another
    // kind of layout there would break it.
    auto *outer = static_cast<QBoxLayout *>(layout());
    const QMargins margins = outer->contentsMargins();
    const int content = width() - margins.left() - margins.right() - outer->spacing();
    const auto needs = [](const QLabel *label) {
        // The extra pixel keeps a text that just fits from being elided.
        return label->fontMetrics().horizontalAdvance(label->text()) + 1;
    };
    // The right column is at least as wide as its button and status icon whatever the reason.
    int fixed = mMenu ? mMenu->sizeHint().width() : mMenuSlot ? mMenuSlot->sizeHint().width() : 0;
    if (mStatus)
        fixed = std::max(fixed, mStatus->sizeHint().width());
    const int room = std::max(fixed, content - std::max(needs(mName), needs(mDateLine)));
    // A new limit is laid out at once instead of at the next event; the comparison spares that
    // work when nothing has changed.
    if (mAppreason->maximumWidth() != room) {
        mAppreason->setMaximumWidth(room);
        outer->activate();
    }
}

// Builds the menu on the first call and returns the same one afterwards, so the entries are those
// the card had when it was created.
PopUpMenuWidget *VisitCardView::menuButton() {
    if (mMenu)
        return mMenu;
    QList<PopupMenuEntry> entries;
    for (const CardAction entry : std::as_const(mCard.menu)) {
        const QColor colour = entry == CardAction::Delete ? kCoral : AppColors::primaryColor;
        PopupMenuEntry item =
            PopUpMenuWidget::popupMenu(entryLabel(entry), listIcon(entryGlyph(entry), 20, colour), colour);
        item.value = entryValue(entry);
        entries << item;
    }
    // The handler holds its own copies of the actions and the row, and tests the pointer to the
    // column before it uses it.
    mMenu = new PopUpMenuWidget(
        [guard = mList, actions = mCard.menu, row = mRow](const QString &value) {
            for (const CardAction action : actions) {
                if (entryValue(action) == value && guard)
                    guard->chooseEntry(action, row);
            }
        },
        entries, this);
    if (mMenuSlot) {
        // replaceWidget() hands back the old layout item, which the caller then owns and has to
        // delete. The button itself is not deleted by this.
        delete mRight->replaceWidget(mMenuSlot, mMenu);
        // The slot may be the sender of the click that asked for the menu.
        mMenuSlot->hide();
        mMenuSlot->deleteLater();
        // From here fitTexts() measures the menu instead of the button.
        mMenuSlot = nullptr;
    }
    // A child added to a parent that is already visible stays hidden until it is shown.
    mMenu->show();
    return mMenu;
}

void VisitCardView::paintEvent(QPaintEvent *) {
    const AppTheme &theme = ThemeDatas::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The inset leaves room for the shadow: its largest ring reaches 1.5 pixels past the sides and
    // 3.6 below, within the 3 and 5 left free.
    const QRectF body = QRectF(rect()).adjusted(3, 2, -3, -5);
    if (elevation() > 0) {
        // A soft shadow under the raised cards.
        for (int i = 3; i >= 1; --i) {
            // The rings darken inwards, with alphas of 10, 20 and 30 out of 255, and the card's
            // own fill then covers their middle.
            painter.setBrush(QColor(0, 0, 0, 10 * (4 - i)));
            painter.drawRoundedRect(body.adjusted(-i * 0.5, i * 0.8, i * 0.5, i * 1.2), 10, 10);
        }
        painter.setBrush(theme.cardColor);
    } else {
        painter.setBrush(ColorExtenstion::getOpacity(theme.secondaryHeaderColor, 0.1));
    }
    painter.drawRoundedRect(body, 10, 10);
}

// Acts on release, so dragging off the card before letting go cancels the tap. tapCard() gets mRow
// by reference although it may replace this very card; that holds because showDays() removes views
// with deleteLater().
void VisitCardView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (mList)
        mList->tapCard(mRow);
}

// ---- the column -------------------------------------------------------------------------------

PcExistingListPart::PcExistingListPart(double width, QWidget *parent)
    : QWidget(parent), mWidth(width), mTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("pcExistingListPart"));
    setFixedWidth(sizes::px(width, 1));
    const AppTheme &theme = ThemeDatas::of(this);

    // The column starts on today's date with the All filter. Nothing is fetched here: the first
    // content is whatever state the bloc already has.
    mSelectedDate = QDateTime::currentDateTime();
    mSelectedCategory = session().countList.label(VisitFilter::All);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 0, 9, 0);
    column->setSpacing(6);

    mTopGap = new QWidget(this);
    column->addWidget(mTopGap);

    mFilter = new QComboBox(this);
    mFilter->setObjectName(QStringLiteral("statusFilter"));
    // QComboBox emits activated for a choice by the user, not for setCurrentIndex(), so
    // refreshFilter() cannot set off a fetch.
    connect(mFilter, &QComboBox::activated, this, &PcExistingListPart::chooseCategory);
    column->addWidget(mFilter);

    auto *dateRow = new QHBoxLayout;
    dateRow->setSpacing(4);
    mDateField = new QLineEdit(this);
    mDateField->setObjectName(QStringLiteral("dateField"));
    mDateField->setReadOnly(true);
    mDateField->setPlaceholderText(QStringLiteral("Pick a Date"));
    mDateField->setCursor(Qt::PointingHandCursor);
    // QLineEdit has no clicked signal; eventFilter() watches for the release of the left button
    // and opens the picker.
    mDateField->installEventFilter(this);
    dateRow->addWidget(mDateField, 1);
    mDateButton = new QToolButton(this);
    mDateButton->setObjectName(QStringLiteral("dateButton"));
    mDateButton->setAutoRaise(true);
    mDateButton->setIconSize(QSize(22, 22));
    connect(mDateButton, &QToolButton::clicked, this, &PcExistingListPart::clearDate);
    dateRow->addWidget(mDateButton);
    mAddButton = new QToolButton(this);
    mAddButton->setObjectName(QStringLiteral("addAppointment"));
    mAddButton->setAutoRaise(true);
    mAddButton->setToolTip(QStringLiteral("Add Appointment"));
    mAddButton->setIcon(listIcon(ListGlyph::PersonAdd, 22, theme.primaryColor));
    mAddButton->setIconSize(QSize(22, 22));
    connect(mAddButton, &QToolButton::clicked, this, &PcExistingListPart::addAppointment);
    dateRow->addWidget(mAddButton);
    column->addLayout(dateRow);

    mSearchField = new QLineEdit(this);
    mSearchField->setObjectName(QStringLiteral("searchField"));
    mSearchField->setPlaceholderText(QStringLiteral("Search by Name"));
    mSearchField->addAction(listIcon(ListGlyph::Search, 18, theme.secondaryHeaderColor),
                            QLineEdit::LeadingPosition);
    connect(mSearchField, &QLineEdit::textChanged, this, &PcExistingListPart::searchChanged);
    column->addWidget(mSearchField);

    mMiddleGap = new QWidget(this);
    column->addWidget(mMiddleGap);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(
        QStringLiteral("color: %1;").arg(css(ColorExtenstion::getOpacity(AppColors::greyColor, 0.4))));
    column->addWidget(divider);

    mBody = new QStackedWidget(this);
    mNoNetwork = new QLabel(QStringLiteral("No Network !"), mBody);
    mNoNetwork->setAlignment(Qt::AlignCenter);
    mNoRecords = new QLabel(QStringLiteral("No Records Found!"), mBody);
    mNoRecords->setAlignment(Qt::AlignCenter);
    auto *loader = new LoaderWidget(1.0, mBody);
    // Centred in the body, not as tall as the window.
    loader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    mLoader = loader;
    mListPage = new QScrollArea(mBody);
    mListPage->setObjectName(QStringLiteral("dayList"));
    mListPage->setWidgetResizable(true);
    mListPage->setFrameShape(QFrame::NoFrame);
    mListPage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mDayHolder = new QWidget;
    // The cards take the width the column gives them (their texts elide); a card wider than
    // the viewport would hide its status and menu under the scroll bar.
    mDayHolder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    mDayLayout = new QVBoxLayout(mDayHolder);
    mDayLayout->setContentsMargins(0, 0, 0, 0);
    mDayLayout->setSpacing(0);
    // The stretch stays last and pushes the days to the top; showDays() inserts its views at
    // positions before it.
    mDayLayout->addStretch(1);
    mListPage->setWidget(mDayHolder);
    for (QWidget *page : {static_cast<QWidget *>(mLoader), static_cast<QWidget *>(mNoNetwork),
                          static_cast<QWidget *>(mNoRecords), static_cast<QWidget *>(mListPage)})
        mBody->addWidget(page);
    mBody->setCurrentWidget(mLoader);
    column->addWidget(mBody, 1);

    // An interval of zero would make the timer fire on every pass of the event loop, hence the
    // floor of 1 ms.
    mTimer->setInterval(std::max(1, delays::ms(5s)));
    connect(mTimer, &QTimer::timeout, this, &PcExistingListPart::poll);
    mTimer->start();

    // The bloc is attached first so that the first rebuild can show its state. If no provider is
    // reachable yet, the loader shows and event() tries again when the parent changes.
    attachBloc();
    rebuild();
}

PcExistingListPart::~PcExistingListPart() {
    mTimer->stop();
}

void PcExistingListPart::setColumnWidth(double width) {
    mWidth = width;
    setFixedWidth(sizes::px(width, 1));
    // Existing pills are resized here, by the same half-width rule that buildDay() applies to new
    // ones.
    for (QLabel *pill : findChildren<QLabel *>(QStringLiteral("dayPill")))
        pill->setFixedWidth(sizes::px(width / 2, 1));
}

QString PcExistingListPart::bodyKind() const {
    QWidget *page = mBody->currentWidget();
    if (page == mNoNetwork)
        return mNoNetwork->text();
    if (page == mNoRecords)
        return mNoRecords->text();
    if (page == mListPage)
        return QStringLiteral("list");
    return QStringLiteral("loader");
}

QList<VisitCardView *> PcExistingListPart::cards() const {
    QList<VisitCardView *> out;
    // mDays keeps its views while another page is shown, so without this test the result would
    // include cards that are not on screen.
    if (mBody->currentWidget() != mListPage)
        return out;
    for (const DayView &day : mDays)
        out << day.widget->findChildren<VisitCardView *>();
    return out;
}

// Can still return null when no provider is found; callers have to check.
ListBloc *PcExistingListPart::listBloc() {
    if (!mBloc)
        attachBloc();
    return mBloc;
}

void PcExistingListPart::attachBloc() {
    // Returning early once a bloc is set keeps the signal from being connected twice, which would
    // rebuild twice per state.
    if (mBloc)
        return;
    mBloc = BlocProvider::of<ListBloc>(this);
    if (!mBloc)
        return;
    connect(mBloc, &BlocBase::stateChanged, this, [this] {
        // The flag is up just for the rebuild caused by a new state, which runs to its end inside
        // this call. Rebuilds from searching or choosing a date see it as false, so they do not
        // replay the entrance of the whole list.
        mFreshState = true;
        rebuild();
        mFreshState = false;
    });
}

// A column created without a parent has no provider above it. Once it gets one, the bloc is looked
// up again and the loader gives way to the bloc's state.
bool PcExistingListPart::event(QEvent *event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange && !mBloc) {
        attachBloc();
        if (mBloc)
            rebuild();
    }
    return handled;
}

bool PcExistingListPart::eventFilter(QObject *watched, QEvent *event) {
    if (watched == mDateField && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        auto task = pickDate();
        Q_UNUSED(task);
    }
    // The click is not swallowed: the field still gets its usual handling after the picker has
    // been started.
    return QWidget::eventFilter(watched, event);
}

void PcExistingListPart::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The one-pixel line lies in the layout's right margin of 9, so no child covers it.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), ThemeDatas::of(this).primaryColor);
}

// Brings the whole column in line with the present state and can be called after any change;
// showDays() leaves an unchanged list alone, which keeps repeated calls cheap.
void PcExistingListPart::rebuild() {
    const int gap = sizes::px(sizes::heightPercent(1, this));
    mTopGap->setFixedHeight(gap);
    mMiddleGap->setFixedHeight(gap);
    refreshFilter();
    refreshDateRow();
    refreshBody();
}

void PcExistingListPart::refreshFilter() {
    const CountList &counts = session().countList;
    const QList<VisitFilter> filters = CountList::filters();
    QStringList items;
    for (const VisitFilter filter : filters)
        items << counts.label(filter);
    // The All label follows its count; the others keep their text until an action refreshes them.
    if (mSelectedFilter == VisitFilter::All)
        mSelectedCategory = counts.label(VisitFilter::All);
    const QSignalBlocker blocker(mFilter);
    QStringList present;
    for (int i = 0; i < mFilter->count(); ++i)
        present << mFilter->itemText(i);
    // Refilled just when a text differs. clear() also loses the current index, which is why it is
    // set again below; a filter that is not in the list gives -1, and then the placeholder shows.
    if (present != items) {
        mFilter->clear();
        mFilter->addItems(items);
    }
    // The drop-down shows the chosen filter's item with its present count.
    mFilter->setPlaceholderText(mSelectedCategory);
    mFilter->setCurrentIndex(int(filters.indexOf(mSelectedFilter)));
}

// The button has two faces but one slot: clearDate() empties the date and fetches, and with no
// date set just the fetch has an effect.
void PcExistingListPart::refreshDateRow() {
    const AppTheme &theme = ThemeDatas::of(this);
    mDateField->setText(mSelectedDate ? DateTypes::toDisplayDate(*mSelectedDate) : QString());
    if (mSelectedDate) {
        mDateButton->setToolTip(QStringLiteral("Clear"));
        mDateButton->setIcon(listIcon(ListGlyph::Clear, 22, theme.primaryColor));
    } else {
        mDateButton->setToolTip(QStringLiteral("Refresh"));
        mDateButton->setIcon(listIcon(ListGlyph::Refresh, 22, theme.primaryColor));
    }
}

void PcExistingListPart::refreshBody() {
    ListBloc *bloc = listBloc();
    if (!bloc || bloc->stateIs<ListBloc::Loading>()) {
        mBody->setCurrentWidget(mLoader);
        return;
    }
    if (bloc->stateIs<ListBloc::ErrorLoading>()) {
        mBody->setCurrentWidget(mNoNetwork);
        return;
    }
    // The earlier returns deal with the other states; std::get throws if the bloc holds anything
    // but Loaded here, so a new state needs its own branch above. mGroups keeps the last loaded
    // list through loading and errors.
    const auto &loaded = std::get<ListBloc::Loaded>(bloc->state());
    mGroups = loaded.groups;
    // The search is applied again to the new groups, so a list that arrives while the user is
    // searching stays filtered.
    if (!mSearchText.isEmpty())
        mFilteredGroups = filterByString(mGroups, mSearchText);
    // An empty filter result has two meanings. With a search text it means that nothing matched;
    // without one it means that no filter is on, and the full list is shown unless that is empty
    // too.
    if (mFilteredGroups.isEmpty()) {
        if (!mSearchText.isEmpty() || mGroups.isEmpty()) {
            mBody->setCurrentWidget(mNoRecords);
            return;
        }
        showDays(mGroups, loaded.animate, mFreshState);
        return;
    }
    showDays(mFilteredGroups, loaded.animate, mFreshState);
}

void PcExistingListPart::showDays(const QList<GroupedContent> &groups, bool animate, bool fresh) {
    const LocalDatas &local = session();
    const UploadAudioModel *current = local.currentUpload ? &*local.currentUpload : nullptr;
    QList<DayCards> days = dayCards(groups, local.uploadingAppointmentIds, current);
    // A fresh list that asks for the entrance plays it on every day; otherwise days that have not
    // changed keep their views, and an unchanged list is left exactly as it is.
    const bool replay = fresh && animate;
    // Comparing the prepared data, not just the rows, means that a started or finished upload also
    // counts as a change.
    if (!replay && mBody->currentWidget() == mListPage && qsizetype(mDays.size()) == days.size()) {
        bool same = true;
        for (qsizetype i = 0; same && i < days.size(); ++i)
            same = mDays[size_t(i)].day == days[i];
        if (same)
            return;
    }
    // Goes up only when the list is really laid out; the early return above leaves it as it was.
    ++mLayoutCount;
    std::vector<DayView> next;
    next.reserve(size_t(days.size()));
    for (DayCards &day : days) {
        QWidget *widget = nullptr;
        if (!replay) {
            for (DayView &old : mDays) {
                // Taking the view out of the old entry keeps two equal days from claiming the same
                // widget, and marks what remains in mDays as no longer needed. Going from days A
                // and B to B and C reuses B, builds C and leaves A to be removed.
                if (old.widget && old.day == day) {
                    widget = std::exchange(old.widget, nullptr);
                    break;
                }
            }
        }
        if (!widget)
            widget = buildDay(day, animate);
        // The day is moved here, so buildDay() has to read it beforehand.
        next.push_back(DayView{std::move(day), widget});
    }
    for (DayView &old : mDays) {
        if (!old.widget)
            continue;
        // Later: a card of this day may be the one asking for the new list.
        mDayLayout->removeWidget(old.widget);
        old.widget->hide();
        old.widget->deleteLater();
    }
    // The kept views are taken out as well, so that inserting from position 0 gives the new order
    // and leaves the stretch at the end.
    for (const DayView &view : next)
        mDayLayout->removeWidget(view.widget);
    for (size_t i = 0; i < next.size(); ++i) {
        mDayLayout->insertWidget(int(i), next[i].widget);
        next[i].widget->show();
    }
    mDays = std::move(next);
    mBody->setCurrentWidget(mListPage);
}

// Returns a view that belongs to mDayHolder but is not yet in its layout; showDays() inserts and
// shows it.
QWidget *PcExistingListPart::buildDay(const DayCards &day, bool animate) {
    auto *box = new QWidget(mDayHolder);
    box->setObjectName(QStringLiteral("day"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *pill = new DayPill(DateTypes::toChatDate(day.date), box);
    pill->setFixedWidth(sizes::px(mWidth / 2, 1));
    layout->addWidget(pill, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    QList<CardItem> items;
    items.reserve(day.rows.size());
    for (qsizetype i = 0; i < day.rows.size(); ++i)
        items.append(CardItem{day.rows[i], day.cards[i]});
    auto *list = new AnimatedListWidgetOptimized<CardItem>(
        std::move(items),
        [this](const CardItem &item) -> QWidget * { return new VisitCardView(item.row, item.card, this); },
        animate, box);
    layout->addWidget(list);
    layout->addSpacing(10);
    return box;
}

void PcExistingListPart::chooseCategory(int index) {
    if (index < 0 || index >= mFilter->count())
        return;
    if (!session().isOnline) {
        extensions::showTopSnack(this, QStringLiteral("Internet connection issue!"));
        // The combo box has already switched to the clicked item; this puts the old choice back,
        // since mSelectedFilter has not changed.
        refreshFilter();
        return;
    }
    const QList<VisitFilter> filters = CountList::filters();
    if (index >= filters.size())
        return;
    // The index is valid for the filters because refreshFilter() fills the box in the order of
    // CountList::filters().
    mSelectedFilter = filters[index];
    mSelectedCategory = mFilter->itemText(index);
    fetch();
    rebuild();
}

// The rebuild empties the field at once; the visits on screen stay until the bloc answers the
// fetch, which goes out without a date.
void PcExistingListPart::clearDate() {
    mSelectedDate.reset();
    rebuild();
    fetch();
}

void PcExistingListPart::addAppointment() {
    if (!session().isOnline) {
        extensions::showTopSnack(this, QStringLiteral("You're offline now !"));
        return;
    }
    HomeScreenPcBloc *home = BlocProvider::of<HomeScreenPcBloc>(this);
    PCStartVisitBloc *startVisit = BlocProvider::of<PCStartVisitBloc>(this);
    BetweenListAndRecordBloc *selection = BlocProvider::of<BetweenListAndRecordBloc>(this);
    // The order matters: tab 0 is requested first, then the current recording is closed and the
    // selection emptied, and tab 1 comes last, so it is asked for after the old visit has been let
    // go. A bloc without a provider is skipped.
    if (home)
        home->add(HomeScreenPcBloc::ChangeTab{0});
    if (startVisit)
        startVisit->add(PCStartVisitBloc::CloseCurrentRecording{});
    if (selection)
        selection->add(BetweenListAndRecordEvent{std::nullopt});
    if (home)
        home->add(HomeScreenPcBloc::ChangeTab{1});
}

void PcExistingListPart::searchChanged(const QString &text) {
    mSearchText = text;
    // Emptying the filtered groups for an empty text is what tells refreshBody() to show the full
    // list again.
    if (!text.isEmpty())
        mFilteredGroups = filterByString(mGroups, text);
    else
        mFilteredGroups.clear();
    rebuild();
}

void PcExistingListPart::clearSearch() {
    {
        // Without the blocker, clear() would run searchChanged() and rebuild right away. As it is,
        // the full list comes back with the caller's next rebuild.
        const QSignalBlocker blocker(mSearchField);
        mSearchField->clear();
    }
    mSearchText.clear();
    mFilteredGroups.clear();
}

void PcExistingListPart::poll() {
    if (ListBloc *bloc = listBloc())
        bloc->add(ListBloc::CheckList{mGroups, mSelectedFilter, mSelectedDate});
}

void PcExistingListPart::fetch() {
    if (ListBloc *bloc = listBloc())
        bloc->add(ListBloc::FecthList{mSelectedFilter, mSelectedDate});
}

void PcExistingListPart::select(const AppointmentDetails &row) {
    if (auto *selection = BlocProvider::of<BetweenListAndRecordBloc>(this))
        selection->add(BetweenListAndRecordEvent{row});
}

// Sorts the tap into three cases: a loading card shows at most a message, a card that needs no
// read mark is selected, and a completed card without the read look is marked and selected.
void PcExistingListPart::tapCard(const AppointmentDetails &row) {
    const LocalDatas &local = session();
    // The marks as they are now: the upload may have ended since the card was built.
    const VisitCard card =
        cardFor(row, local.uploadingAppointmentIds, local.currentUpload ? &*local.currentUpload : nullptr);
    const auto [message, processing] = row.showSnackText();
    if (card.loading) {
        // The upload message comes first; otherwise the row's own text is shown just when it is
        // flagged as processing. The visit is not selected in either case.
        if (card.uploading)
            extensions::showTopSnack(this, QStringLiteral("Uploading audio please wait..."));
        else if (message && processing)
            extensions::showTopSnack(this, *message);
        return;
    }
    if (statusOf(row) != VisitCardStatus::Completed || card.readLook) {
        if (message)
            extensions::showTopSnack(this, *message);
        select(row);
        return;
    }
    // Runs on by itself, so the selection does not wait for the server. The date is passed as a
    // copy, so the counts belong to the day chosen at the tap even if it changes meanwhile.
    auto mark = markRead(row.bookingappointment_id, mSelectedDate);
    Q_UNUSED(mark);
    mSelectedCategory = local.countList.label(mSelectedFilter);
    select(row);
    rebuild();
}

// A failed mark is logged and the counts are fetched all the same. They then show in the filter's
// labels, provided the column still exists.
QCoro::Task<> PcExistingListPart::markRead(QString bookingAppointmentId, std::optional<QDateTime> date) {
    const QPointer<PcExistingListPart> self(this);
    try {
        co_await apiServices().changeAsReadNotes(std::move(bookingAppointmentId));
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("read mark got this error =>"));
    }
    if (!self)
        co_return;
    co_await refreshCounts(std::move(date));
    if (self)
        self->refreshFilter();
}

void PcExistingListPart::chooseEntry(CardAction entry, const AppointmentDetails &row) {
    // runCardAction() takes the row by value, so the caller's copy may disappear while the action
    // is waiting.
    auto task = runCardAction(entry, row);
    Q_UNUSED(task);
}

QCoro::Task<> PcExistingListPart::runCardAction(CardAction entry, AppointmentDetails row) {
    const QPointer<PcExistingListPart> self(this);
    if (!session().isOnline) {
        ContextExtension::toSnack(this, QStringLiteral("You are offline now !"));
        co_return;
    }
    // Held as a QPointer of its own, because the loader has to be closed even if this column is
    // destroyed during a wait.
    const QPointer<Navigator> navigator(Navigator::of(this));
    auto loader = ContextExtension::showPopUpLoader(this);
    Q_UNUSED(loader);
    // Read before the delete question opens above the loader. closeLoader() compares this id, so
    // it cannot close the question or another page in its place.
    const int loaderRoute = navigator ? navigator->topRouteId() : -1;
    const bool isDelete = entry == CardAction::Delete;
    bool declined = false;
    bool accepted = false;
    bool reported = false;
    try {
        if (isDelete) {
            ContextExtension::AlertOptions options;
            options.barrierDismissible = false;
            options.okText = QStringLiteral("Confirm");
            options.cancelText = QStringLiteral("Cancel");
            const std::function<void(const QVariant &)> pop = ContextExtension::navigatorPopCallback(this);
            // Confirm closes the question with true. An answer that does not convert to true, such
            // as an empty one, counts as declined.
            const std::function<void()> confirm = [pop] { pop(QVariant(true)); };
            const QVariant answer = co_await ContextExtension::showAlertPopUp(
                this, nullptr, confirm, QStringLiteral("Are you sure you want to delete?"), options);
            // This check returns after each wait in the action: members are off limits once self
            // is null, but the loader is still taken down.
            if (!self) {
                closeLoader(navigator, loaderRoute);
                co_return;
            }
            declined = !answer.toBool();
        }
        if (!declined) {
            clearSearch();
            // Copied before the request, so the counts are for the date in force when the action
            // began.
            const std::optional<QDateTime> date = mSelectedDate;
            // The operations show the server's refusals where LocalDatas says, and tell whether
            // they did.
            const ApiOutcome outcome = co_await callFor(entry, row.bookingappointment_id);
            accepted = outcome.accepted();
            reported = outcome.messageShown;
            if (!self) {
                closeLoader(navigator, loaderRoute);
                co_return;
            }
            // Refreshed after a refusal too; accepted and reported already hold the outcome for
            // the message below.
            co_await refreshCounts(date);
            if (!self) {
                closeLoader(navigator, loaderRoute);
                co_return;
            }
            mSelectedCategory = session().countList.label(mSelectedFilter);
            rebuild();
        }
        // The loader goes first, and then one message at most follows: success, or the general
        // error. A declined delete stays silent, and so does a refusal that the service has
        // already shown.
        closeLoader(navigator, loaderRoute);
        if (accepted)
            extensions::showTopSnack(this, successMessage(entry));
        else if (!declined && !reported)
            ContextExtension::toSnack(this, kSomethingWrong);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                 QStringLiteral("card action got this error =>"));
        closeLoader(navigator, loaderRoute);
        // The exception may arrive after the column has gone, so self is tested before the
        // message.
        if (self)
            ContextExtension::toSnack(this, kSomethingWrong);
    }
    // Reached after success, refusal, a declined delete and an error alike, so the list is brought
    // up to date in each case. The online flag is read again because it may have changed during
    // the waits.
    if (self && session().isOnline)
        fetch();
}

QCoro::Task<> PcExistingListPart::pickDate() {
    const QPointer<PcExistingListPart> self(this);
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("datePicker"));
    calendar->setMinimumDate(QDate(1900, 1, 1));
    calendar->setMaximumDate(QDate(2100, 1, 1));
    calendar->setSelectedDate(mSelectedDate ? mSelectedDate->date() : QDate::currentDate());
    // The calendar is its own connection context and the lambda captures nothing else, so these
    // handlers end with it and do not depend on the column.
    connect(calendar, &QCalendarWidget::clicked, calendar,
            [calendar](QDate date) { pickFrom(calendar, date); });
    connect(calendar, &QCalendarWidget::activated, calendar,
            [calendar](QDate date) { pickFrom(calendar, date); });
    const QVariant picked = co_await ContextExtension::showContentDialog(this, calendar);
    if (!self)
        co_return;
    mDateField->clearFocus();
    const QDate date = picked.toDate();
    // A dialog closed without a pick yields no valid date; the earlier date and list then stay as
    // they are.
    if (!picked.isValid() || !date.isValid())
        co_return;
    // A picked day begins at its first moment, whereas the initial value from the constructor
    // carries the current time.
    mSelectedDate = date.startOfDay();
    rebuild();
    fetch();
}
