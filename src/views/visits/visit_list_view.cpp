/*
 * Shows the day headings and visit cards, turns mouse and keyboard input into cardTapped and
 * menuRequested, and drives the list's movement. Frames come from two sources: mTick repaints the
 * whole viewport while cards slide in or a hover lift runs, and the shared AnimationClock repaints
 * just the squares of turning icons. kick() chooses between them and marks the cached squares
 * stale, so whatever moves or changes rows has to lead to it. A spinner frame is drawn over a
 * captured backdrop, which an ordinary paint makes stale again.
 */
#include "views/visits/visit_list_view.h"

#include "base/common/delays.h"
#include "views/common/animation_clock.h"
#include "views/common/focus_ring.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/visits/visit_card_delegate.h"
#include "views/visits/visit_list_icons.h"
#include "views/visits/visit_list_model.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

const QEasingCurve &easeOutCubic() {
    static const QEasingCurve curve(QEasingCurve::OutCubic);
    return curve;
}

const QEasingCurve &easeOutBack() {
    static const QEasingCurve curve(QEasingCurve::OutBack);
    return curve;
}

double scaledMs(std::chrono::milliseconds duration) {
    return delays::scale() * double(duration.count());
}

} // namespace

VisitListView::VisitListView(QWidget *parent)
    : QListView(parent), mDelegate(new VisitCardDelegate(this)), mTick(new QTimer(this)),
      mHover(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("dayList"));
    setItemDelegate(mDelegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    // Tab reaches the cards: every note and card menu can be opened without a mouse.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // The list lies on the column's own background, as the cards did.
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setCursor(Qt::PointingHandCursor);
    verticalScrollBar()->setSingleStep(20);

    mTick->setInterval(16);
    connect(mTick, &QTimer::timeout, this, &VisitListView::tick);
    mHover->setStartValue(0.0);
    mHover->setEndValue(1.0);
    mHover->setEasingCurve(QEasingCurve::InOutQuad);
    // The row is widened by 4 px above and below, so that a card drawn a little off its resting
    // place is repainted too.
    connect(mHover, &QVariantAnimation::valueChanged, this, [this] {
        if (mHovered.isValid())
            viewport()->update(visualRect(mHovered).adjusted(0, -4, 0, 4));
    });
}

VisitListView::~VisitListView() {
    // The clock's callback captures this view, so the viewport has to leave the clock before the
    // view is gone.
    AnimationClock::shared().leave(viewport());
}

// The end is reckoned from the longest day: n visits take n staggers plus the duration of one
// card. The last card, at place n - 1, is done one stagger earlier, so it is not cut short. The
// days are counted in the source model, before the proxy filters them; without such a proxy the
// length stays at one duration.
void VisitListView::playEntrance() {
    int longest = 0;
    if (auto *proxy = qobject_cast<QSortFilterProxyModel *>(model())) {
        if (auto *source = qobject_cast<VisitListModel *>(proxy->sourceModel()))
            for (const GroupedContent &group : source->groups())
                longest = std::max(longest, int(group.items.size()));
    }
    mEntranceEndMs = qint64(std::ceil(scaledMs(itemStagger) * longest + scaledMs(itemDuration)));
    mEntrance.start();
    ++mEntrancePlays;
    kick();
}

// An invalid timer makes entranceProgress answer 1 for every row, so the cards stand at their
// final place at the next paint.
void VisitListView::stopEntrance() {
    mEntrance.invalidate();
    viewport()->update();
}

bool VisitListView::entranceRunning() const {
    return mEntrance.isValid() && mEntrance.elapsed() <= mEntranceEndMs;
}

// Gives 0 before a card's turn, 1 when it has arrived. With a stagger of 50 ms and a duration of
// 200 ms, say, the card at place 2 stands at (200 - 100) / 200 = 0.5 after 200 ms. A heading has
// place -1 and so runs one stagger ahead of its day's first visit.
double VisitListView::entranceProgress(const QModelIndex &index) const {
    if (!entranceRunning())
        return 1.0;
    const int place = index.data(VisitListModel::IndexInDayRole).toInt();
    // The floor keeps the division below defined when the delays are scaled to zero.
    const double duration = std::max(1e-3, scaledMs(itemDuration));
    const double local = (double(mEntrance.elapsed()) - place * scaledMs(itemStagger)) / duration;
    return std::clamp(local, 0.0, 1.0);
}

// The share of the slide still to go, falling from 1 to 0. paintSpinFrame relies on it being
// exactly 0 once the entrance is over.
double VisitListView::rowShift(const QModelIndex &index) const {
    return 1.0 - easeOutCubic().valueForProgress(entranceProgress(index));
}

double VisitListView::rowOpacity(const QModelIndex &index) const {
    // This curve runs past 1 before it settles, which an opacity must not do, so the card is fully
    // opaque somewhat before it has stopped.
    return std::clamp(easeOutBack().valueForProgress(entranceProgress(index)), 0.0, 1.0);
}

// Just the hovered card is lifted. When the hover moves on, the card left behind is back at rest
// at once, without an animation down.
double VisitListView::liftOf(const QModelIndex &index) const {
    if (!mHovered.isValid() || index != QModelIndex(mHovered))
        return 0.0;
    return hoverLiftPx * mHover->currentValue().toDouble();
}

double VisitListView::spinnerAngle() const {
    // A held angle takes the place of the clock's until holdSpinnerAngle is called with nullopt.
    if (mHeldAngle)
        return *mHeldAngle;
    // One turn in 3 s, in step with every other spinning icon.
    return AnimationClock::shared().angle(3000ms);
}

bool VisitListView::ticking() const {
    return mTick->isActive() || AnimationClock::shared().isMember(viewport());
}

QRect VisitListView::optionsRect(const QModelIndex &index) const {
    if (!VisitListModel::isVisit(index))
        return {};
    const VisitCard card = index.data(VisitListModel::CardRole).value<VisitCard>();
    // The layout starts from the row's place in the viewport, so the rectangle is in viewport
    // coordinates, is outdated by a scroll, and can be compared with mouse positions directly.
    return mDelegate->layoutFor(card, mDelegate->cardRect(index, visualRect(index))).options;
}

void VisitListView::setHovered(const QModelIndex &index) {
    // A heading counts as no hover at all.
    const QModelIndex now = VisitListModel::isVisit(index) ? index : QModelIndex();
    // Moving the mouse within one card ends here; otherwise each move would start the lift again
    // from zero.
    if (now == QModelIndex(mHovered))
        return;
    // The card left behind has to be repainted while mHovered still names it.
    if (mHovered.isValid())
        viewport()->update(visualRect(mHovered).adjusted(0, -4, 0, 4));
    mHovered = now;
    mHover->stop();
    if (now.isValid()) {
        mHover->setDuration(std::max(1, delays::ms(200ms)));
        mHover->start();
    }
}

void VisitListView::setMarkedId(const QString &id) {
    if (id == mMarkedId)
        return;
    mMarkedId = id;
    // The mark leaves one card and appears on another, so the whole viewport is repainted rather
    // than two rows looked up.
    viewport()->update();
}

void VisitListView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    // A left press only notes the entry; the release decides what it meant. The base class is not
    // told, so it does not move the current entry by itself.
    mPressed = indexAt(event->position().toPoint());
    event->accept();
}

void VisitListView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // A tap needs press and release on the same entry, so dragging off a card before letting go
    // cancels it.
    const bool same = index.isValid() && index == QModelIndex(mPressed);
    // Cleared before the signals below go out, so a receiver that changes the model finds no press
    // pending.
    mPressed = QPersistentModelIndex();
    event->accept();
    if (!same || !VisitListModel::isVisit(index))
        return;
    const QRect options = optionsRect(index);
    // The options square is tried before the card. With an empty menu the click falls through and
    // counts as a tap on the card.
    if (options.contains(at) && !index.data(VisitListModel::CardRole).value<VisitCard>().menu.isEmpty()) {
        Q_EMIT menuRequested(index, options);
        return;
    }
    // The row can be larger than its card; a click in the space around the card does nothing.
    if (mDelegate->cardRect(index, visualRect(index)).contains(at)) {
        // The keyboard goes on from the card last tapped.
        setCurrentIndex(index);
        Q_EMIT cardTapped(index);
    }
}

bool VisitListView::showsKeyboardMark() const {
    if (!hasFocus() || !VisitListModel::isVisit(currentIndex()))
        return false;
    const FocusRing *ring = FocusRing::of(this);
    // Without a focus ring to ask, the mark is shown whenever the list has the focus.
    return !ring || ring->keyboardMode();
}

// Walks over the headings and stops at the last visit it can reach. With a heading in rows 0 and 3
// and visits in rows 1, 2 and 4, one step from row 2 gives row 4, and so do five steps. An invalid
// start gives the first visit whatever the steps are.
QModelIndex VisitListView::visitFrom(const QModelIndex &from, int steps) const {
    if (!model())
        return {};
    const int rows = model()->rowCount(rootIndex());
    QModelIndex found;
    if (!from.isValid()) {
        for (int row = 0; row < rows && !found.isValid(); ++row)
            if (const QModelIndex index = model()->index(row, 0, rootIndex()); VisitListModel::isVisit(index))
                found = index;
        return found;
    }
    found = VisitListModel::isVisit(from) ? from : QModelIndex();
    const int step = steps < 0 ? -1 : 1;
    int left = std::abs(steps);
    for (int row = from.row() + step; row >= 0 && row < rows && left > 0; row += step) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        if (VisitListModel::isVisit(index)) {
            found = index;
            --left;
        }
    }
    // Reached without a visit when the start was a heading with none in that direction; the first
    // visit is taken then. The inner call has an invalid start and so does not recurse further. A
    // list without visits gives an invalid index.
    return found.isValid() ? found : visitFrom(QModelIndex(), 0);
}

void VisitListView::openMenuOf(const QModelIndex &index) {
    if (!VisitListModel::isVisit(index) ||
        index.data(VisitListModel::CardRole).value<VisitCard>().menu.isEmpty())
        return;
    // Scrolling comes first, because optionsRect measures the row where it stands in the viewport.
    scrollTo(index);
    Q_EMIT menuRequested(index, optionsRect(index));
}

// The base class is not called, so its own key handling, such as search by typing, does not run
// here. Keys that are not handled are ignored and travel on to the parent.
void VisitListView::keyPressEvent(QKeyEvent *event) {
    const QModelIndex current = currentIndex();
    const int key = event->key();
    // Keys on the number pad carry KeypadModifier; with it removed, the pad's Enter counts as a
    // key without modifiers.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const auto moveTo = [this, event](const QModelIndex &index) {
        if (index.isValid())
            setCurrentIndex(index);
        event->accept();
        viewport()->update();
    };
    // Whole cards that fit in the viewport: a height of 600 with cards of 90 gives 6. Both limits
    // of 1 keep the division defined and a page key moving by at least one card.
    const int perPage = std::max(1, viewport()->height() / std::max(1, mDelegate->cardHeight()));
    if (modifiers == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_Down:
            return moveTo(visitFrom(current, 1));
        case Qt::Key_Up:
            return moveTo(visitFrom(current, current.isValid() ? -1 : 0));
        case Qt::Key_PageDown:
            return moveTo(visitFrom(current, perPage));
        case Qt::Key_PageUp:
            return moveTo(visitFrom(current, -perPage));
        case Qt::Key_Home:
            return moveTo(visitFrom(QModelIndex(), 0));
        case Qt::Key_End:
            // The row count is at least the number of visits ahead, so from a current card the
            // walk runs out at the last visit.
            return moveTo(visitFrom(current, model() ? model()->rowCount(rootIndex()) : 0));
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            event->accept();
            if (VisitListModel::isVisit(current))
                Q_EMIT cardTapped(current);
            return;
        case Qt::Key_Menu:
            event->accept();
            openMenuOf(current);
            return;
        default:
            break;
        }
    }
    if (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        event->accept();
        openMenuOf(current);
        return;
    }
    // Tab, Esc and the window's shortcuts go on to the page.
    event->ignore();
}

void VisitListView::contextMenuEvent(QContextMenuEvent *event) {
    event->accept();
    // The menu key gave its menu as a key press already.
    if (event->reason() != QContextMenuEvent::Mouse)
        return;
    // A right click anywhere in a visit's row asks for the same menu as the options square, and
    // the signal carries that square's rectangle, not the pointer's position.
    const QModelIndex index = indexAt(event->pos());
    if (VisitListModel::isVisit(index))
        openMenuOf(index);
}

void VisitListView::focusInEvent(QFocusEvent *event) {
    QListView::focusInEvent(event);
    // The base class may just have made the first row current, which can be a heading, so the test
    // asks for a visit and not merely for a valid index.
    if (!VisitListModel::isVisit(currentIndex())) {
        // Where the keyboard starts: the visit open on the right, else the first card.
        QModelIndex start;
        if (!mMarkedId.isEmpty() && model())
            for (int row = 0; row < model()->rowCount(rootIndex()) && !start.isValid(); ++row)
                if (const QModelIndex index = model()->index(row, 0, rootIndex());
                    index.data(VisitListModel::IdRole).toString() == mMarkedId)
                    start = index;
        // The marked visit may be absent from the rows shown, for instance when the proxy filters
        // it out.
        start = start.isValid() ? start : visitFrom(QModelIndex(), 0);
        if (start.isValid())
            setCurrentIndex(start);
    }
    FocusRing::repaintOnModeChange(this, viewport());
    viewport()->update();
}

void VisitListView::focusOutEvent(QFocusEvent *event) {
    QListView::focusOutEvent(event);
    // The keyboard mark depends on the focus, so it has to be painted away here.
    viewport()->update();
}

void VisitListView::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    QListView::currentChanged(current, previous);
    // Without the focus the list keeps its scroll position, so a change of the current entry from
    // elsewhere does not move it under the reader.
    if (current.isValid() && hasFocus())
        scrollTo(current);
    viewport()->update();
}

void VisitListView::mouseDoubleClickEvent(QMouseEvent *event) {
    // A second press of a double click is a press like the first.
    mousePressEvent(event);
}

void VisitListView::mouseMoveEvent(QMouseEvent *event) {
    setHovered(indexAt(event->position().toPoint()));
    event->accept();
}

void VisitListView::leaveEvent(QEvent *event) {
    setHovered(QModelIndex());
    QListView::leaveEvent(event);
}

void VisitListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    // The cached spinner squares are in viewport coordinates and a scroll moves the rows under
    // them.
    kick();
}

void VisitListView::resizeEvent(QResizeEvent *event) {
    QListView::resizeEvent(event);
    kick();
}

void VisitListView::rowsInserted(const QModelIndex &parent, int start, int end) {
    QListView::rowsInserted(parent, start, end);
    kick();
}

void VisitListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                const QList<int> &roles) {
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A changed status can start or end a spinner, so the source of frames is chosen anew.
    kick();
}

void VisitListView::reset() {
    QListView::reset();
    mHovered = QPersistentModelIndex();
    mPressed = QPersistentModelIndex();
    // The kick waits for the event loop, by when the other receivers of the reset have had their
    // turn.
    QTimer::singleShot(0, this, &VisitListView::kick);
}

// Tells whether full repaints are needed: a hover lift is running, or a visit in sight has not
// finished its entrance. A card still waiting for its turn has progress 0 and counts as well, so
// the timer does not stop between two staggered cards.
bool VisitListView::smoothMovingInSight() const {
    if (!model() || model()->rowCount() == 0 || !isVisible())
        return false;
    if (mHover->state() == QAbstractAnimation::Running)
        return true;
    if (!entranceRunning())
        return false;
    const QRect sight = viewport()->rect();
    // The corner may lie on no row, and then the walk starts at row 0. It ends at the first row
    // below the viewport, so a long list costs no more than the rows up to there.
    QModelIndex index = indexAt(sight.topLeft());
    if (!index.isValid())
        index = model()->index(0, 0);
    for (; index.isValid(); index = index.sibling(index.row() + 1, 0)) {
        if (visualRect(index).top() > sight.bottom())
            break;
        if (VisitListModel::isVisit(index) && entranceProgress(index) < 1.0)
            return true;
    }
    return false;
}

const QList<VisitListView::SpinSquare> &VisitListView::spinningInSight() const {
    // Rows move only on the events that call kick(): between two of them every frame repaints
    // the same squares.
    if (mSpinSquaresValid)
        return mSpinSquares;
    // Rebuilding the squares also outdates the backdrop, which was captured for the old ones. The
    // list is marked valid before the early return, so a viewport out of sight keeps an empty list
    // until the next kick().
    mSpinSquares.clear();
    mSpinArea = QRegion();
    mBackdropsValid = false;
    mSpinSquaresValid = true;
    if (!model() || model()->rowCount() == 0 || !AnimationClock::inSight(viewport()))
        return mSpinSquares;
    const QRect sight = viewport()->rect();
    QModelIndex index = indexAt(sight.topLeft());
    if (!index.isValid())
        index = model()->index(0, 0);
    for (; index.isValid(); index = index.sibling(index.row() + 1, 0)) {
        const QRect row = visualRect(index);
        if (row.top() > sight.bottom())
            break;
        // The cheap role sorts out the rows first; the whole card is fetched just for those that
        // may spin.
        if (!index.data(VisitListModel::SpinsRole).toBool())
            continue;
        const VisitCard card = index.data(VisitListModel::CardRole).value<VisitCard>();
        SpinSquare square;
        square.index = index;
        square.icon =
            visit_card_layout::statusSquare(mDelegate->cardRect(index, row), VisitCardStatus::Loading);
        // The turned square reaches out to its diagonal; the hover lift moves it a little.
        const int reach = square.icon.width() / 4 + 1 + int(std::ceil(hoverLiftPx));
        // A 20 px square turned by 45 degrees sticks out (28.3 - 20) / 2 = 4.1 px on a side, which
        // width / 4 = 5 covers. The part outside the viewport is cut off.
        square.area = square.icon.adjusted(-reach, -reach, reach, reach) & sight;
        // An uploading card's square stays in the list but does not turn, so it is left out of
        // mSpinArea and gets no gear.
        square.turns = card.status == VisitCardStatus::Loading && !card.uploading;
        if (square.turns)
            mSpinArea += square.area;
        mSpinSquares.append(square);
    }
    return mSpinSquares;
}

void VisitListView::captureBackdrops() {
    // Painted where the squares lie in the viewport, not moved to an origin of their own: a
    // picture at a half pixel would round to another row there.
    QRegion captured;
    for (const SpinSquare &square : std::as_const(mSpinSquares))
        if (square.turns)
            captured += square.area;
    captured &= viewport()->rect();
    const qreal ratio = viewport()->devicePixelRatioF();
    // The size is in device pixels: a viewport of 300 by 400 at a ratio of 1.5 needs 450 by 600.
    const QSize size = (QSizeF(viewport()->size()) * ratio).toSize();
    // The pixmap is kept while size and ratio fit. Just the captured region is painted into it;
    // the rest is undefined or out of date and must not reach the screen.
    if (mBackdrop.size() != size || mBackdrop.devicePixelRatio() != ratio) {
        mBackdrop = QPixmap(size);
        mBackdrop.setDevicePixelRatio(ratio);
    }
    // The render comes back through paintEvent. While this flag is set, paintSpinFrame steps aside
    // for the ordinary painting and paintEvent leaves the backdrop's state alone.
    mCapturing = true;
    if (!captured.isEmpty())
        viewport()->render(&mBackdrop, captured.boundingRect().topLeft(), captured,
                           QWidget::DrawWindowBackground);
    mCapturing = false;
    mBackdropsValid = true;
}

// Paints the region and answers true, or answers false before a painter has been opened, so that
// paintEvent can paint in the ordinary way. A region reaching even one pixel outside mSpinArea is
// declined, since the backdrop holds nothing usable there.
bool VisitListView::paintSpinFrame(const QRegion &region) {
    if (!mSpinSquaresValid || !mBackdropsValid || mCapturing || !(region - mSpinArea).isEmpty())
        return false;
    for (const SpinSquare &square : mSpinSquares) {
        // Not while a card slides or fades in: its gear moves between frames.
        if (square.turns &&
            (!square.index.isValid() || rowShift(square.index) != 0.0 || rowOpacity(square.index) < 1.0))
            return false;
    }
    const std::optional<QPixmap> gear = visit_list_icons::statusPicture(VisitCardStatus::Loading);
    QPainter painter(viewport());
    // The backdrop lies pixel on pixel over the viewport; the paint's own clip keeps it to the
    // squares.
    painter.drawPixmap(QPointF(0, 0), mBackdrop);
    for (const SpinSquare &square : mSpinSquares) {
        // Squares outside the region are skipped, because several spinners need not be repainted
        // together.
        if (!square.turns || !region.intersects(square.area))
            continue;
        if (gear)
            widgets::drawTurned(painter, QRectF(square.icon).translated(0, -liftOf(square.index)), *gear,
                                spinnerAngle());
    }
    ++mQuickFrames;
    return true;
}

QRegion VisitListView::spinArea() const {
    // Called for its effect: it fills mSpinArea if the cache is stale.
    spinningInSight();
    return mSpinArea;
}

void VisitListView::holdSpinnerAngle(std::optional<double> degrees) {
    mHeldAngle = degrees;
}

void VisitListView::kick() {
    // Done even while the timer runs, because the rows may have moved. The timer needs no restart,
    // and tick() calls back here when the movement ends.
    mSpinSquaresValid = false;
    if (mTick->isActive())
        return;
    if (smoothMovingInSight()) {
        // The viewport leaves the clock before the timer starts, so the two do not both drive it.
        AnimationClock::shared().leave(viewport());
        mTick->start();
        return;
    }
    // Only icons turn: the shared clock's slower frames, and only their own squares repainted.
    if (!spinningInSight().isEmpty())
        AnimationClock::shared().join(viewport(), [this] { spinFrame(); });
}

void VisitListView::tick() {
    // The repaint is asked for before the check, so the frame in which everything has come to rest
    // is painted as well.
    viewport()->update();
    if (!smoothMovingInSight()) {
        // The timer has to stop first: kick() returns early while it is active and would not hand
        // the spinners over to the clock.
        mTick->stop();
        kick();
    }
}

void VisitListView::spinFrame() {
    // Brings the squares up to date before the capture, which works from mSpinSquares and does not
    // refresh them itself.
    const QList<SpinSquare> &squares = spinningInSight();
    if (squares.isEmpty()) {
        AnimationClock::shared().leave(viewport());
        return;
    }
    ++mSpinFrames;
    // What lies under the gears is painted once; each frame then lays it down and turns the gear
    // over it, where painting the cards again would cost several times as much.
    if (!mBackdropsValid)
        captureBackdrops();
    if (!mSpinArea.isEmpty())
        viewport()->update(mSpinArea);
}

void VisitListView::doItemsLayout() {
    QListView::doItemsLayout();
    // A new layout can give the rows other rectangles.
    kick();
}

void VisitListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) {
    QListView::rowsAboutToBeRemoved(parent, start, end);
    // The rows are still in the model at this point, so the squares are just marked stale and
    // looked up again from the event loop, after the removal.
    mSpinSquaresValid = false;
    QTimer::singleShot(0, this, &VisitListView::kick);
}

void VisitListView::paintEvent(QPaintEvent *event) {
    // The quick way is tried first. If it declines, the full paint below makes the backdrop stale
    // and the next spinner frame captures it again.
    if (paintSpinFrame(event->region()))
        return;
    // Whatever else is painted may change what lies under a gear.
    if (!mCapturing)
        mBackdropsValid = false;
    // Holds the region for the length of the base class's painting and is empty at other times.
    mPaintRegion = event->region();
    QListView::paintEvent(event);
    mPaintRegion = QRegion();
}

void VisitListView::showEvent(QShowEvent *event) {
    QListView::showEvent(event);
    // Starts the frames again that hideEvent stopped, once the event loop is reached.
    QTimer::singleShot(0, this, &VisitListView::kick);
}

void VisitListView::hideEvent(QHideEvent *event) {
    QListView::hideEvent(event);
    // Both sources are stopped, so a hidden list costs no frames.
    mTick->stop();
    AnimationClock::shared().leave(viewport());
}
