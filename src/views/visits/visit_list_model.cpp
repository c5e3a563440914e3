#include "views/visits/visit_list_model.h"

#include "views/common/animation_clock.h"

#include "base/common/delays.h"
#include "base/common/dev_debug_extension.h"
#include "views/common/extensions.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/visits/visit_list_icons.h"

#include <QEasingCurve>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// The menu button's square and the gaps of the card's two columns.
constexpr int kOptionsSize = 26;
constexpr int kColumnGap = 6;
constexpr int kLineGap = 2;
const QMargins kCardMargins(12, 8, 6, 10);

int statusWidth(VisitCardStatus status) {
    if (status == VisitCardStatus::Loading)
        return 15;
    return visit_list_icons::statusPicture(status) ? 14 : 0;
}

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

bool isVisit(const QModelIndex &index) {
    return index.isValid() && index.data(VisitListModel::KindRole).toInt() == VisitListModel::Visit;
}

// The last card of its day as shown: the next entry is a heading or there is none.
bool lastShownOfDay(const QModelIndex &index) {
    const QModelIndex next = index.sibling(index.row() + 1, 0);
    return !next.isValid() || !isVisit(next);
}

} // namespace

// ---- the model ---------------------------------------------------------------------------------

VisitListModel::VisitListModel(QObject *parent) : QAbstractListModel(parent) {}

int VisitListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(mEntries.size());
}

QHash<int, QByteArray> VisitListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KindRole, "kind");
    names.insert(RowRole, "row");
    names.insert(CardRole, "card");
    names.insert(DayRole, "day");
    names.insert(IdRole, "id");
    names.insert(IndexInDayRole, "indexInDay");
    names.insert(SpinsRole, "spins");
    return names;
}

VisitListModel::Kind VisitListModel::kindAt(int row) const {
    return mEntries[size_t(row)].item < 0 ? DayHeading : Visit;
}

const AppointmentDetails &VisitListModel::rowAt(int row) const {
    const Entry &entry = mEntries[size_t(row)];
    return mGroups[entry.group].items[std::max(0, entry.item)];
}

VisitCard VisitListModel::cardAt(int row) const {
    if (auto found = mCards.constFind(row); found != mCards.constEnd())
        return *found;
    // The rows in sight are a few dozen; a long scroll starts afresh rather than keep them all.
    if (mCards.size() >= 512)
        mCards.clear();
    return *mCards.insert(row, pc_existing_list_part::cardFor(rowAt(row), mMarks));
}

QDateTime VisitListModel::dayAt(int row) const {
    return mGroups[mEntries[size_t(row)].group].date;
}

QVariant VisitListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const bool visit = kindAt(row) == Visit;
    switch (role) {
    case KindRole:
        return int(kindAt(row));
    case Qt::DisplayRole:
        return visit ? cardAt(row).name : DateTypes::toChatDate(dayAt(row));
    case Qt::ToolTipRole:
        return visit ? pc_existing_list_part::cardToolTip(cardAt(row), CardPart::Name) : QVariant();
    case DayRole:
        return dayAt(row);
    case RowRole:
        return visit ? QVariant::fromValue(rowAt(row)) : QVariant();
    case CardRole:
        return visit ? QVariant::fromValue(cardAt(row)) : QVariant();
    case IdRole:
        return visit ? QVariant(rowAt(row).bookingappointment_id) : QVariant();
    case IndexInDayRole:
        return visit ? mEntries[size_t(row)].item : -1;
    case SpinsRole:
        return visit && (pc_existing_list_part::statusOf(rowAt(row)) == VisitCardStatus::Loading ||
                         mMarks.ids.contains(rowAt(row).bookingappointment_id));
    default:
        return {};
    }
}

QModelIndex VisitListModel::indexOfId(const QString &bookingAppointmentId) const {
    for (size_t i = 0; i < mEntries.size(); ++i) {
        if (mEntries[i].item >= 0 && rowAt(int(i)).bookingappointment_id == bookingAppointmentId)
            return index(int(i));
    }
    return {};
}

void VisitListModel::logUploading(int row) const {
    if (mMarks.ids.isEmpty() || kindAt(row) != Visit)
        return;
    const QString &id = rowAt(row).bookingappointment_id;
    if (mMarks.ids.contains(id))
        DevDebugExtension::toLog(id, QStringLiteral("Spining reflected for "));
}

bool VisitListModel::setGroups(QList<GroupedContent> groups, UploadMarks marks) {
    bool sameShape = groups.size() == mGroups.size();
    for (qsizetype g = 0; sameShape && g < groups.size(); ++g)
        sameShape = groups.at(g).date == mGroups.at(g).date &&
                    groups.at(g).items.size() == mGroups.at(g).items.size();
    if (sameShape) {
        const bool sameData = groups.constData() == mGroups.constData() || groups == mGroups;
        if (sameData && marks == mMarks)
            return false;
        mCards.clear();
        const UploadMarks before = std::exchange(mMarks, std::move(marks));
        QList<GroupedContent> old = std::exchange(mGroups, std::move(groups));
        // Only the visits whose row or upload mark changed are told about.
        int first = -1;
        int last = -1;
        const auto flush = [&] {
            if (first >= 0)
                Q_EMIT dataChanged(index(first), index(last));
            first = last = -1;
        };
        for (size_t i = 0; i < mEntries.size(); ++i) {
            const Entry &entry = mEntries[i];
            bool changed = false;
            if (entry.item >= 0) {
                // Read through const: a detach here would copy the rows shared with the holder.
                const AppointmentDetails &now = std::as_const(mGroups)[entry.group].items.at(entry.item);
                const AppointmentDetails &was = std::as_const(old)[entry.group].items.at(entry.item);
                // A day handed over as the very rows on show holds no change.
                changed = !sameData && &now != &was && !(now == was);
                if (!changed && !(before == mMarks)) {
                    const bool wasMarked = before.ids.contains(now.bookingappointment_id);
                    const bool isMarked = mMarks.ids.contains(now.bookingappointment_id);
                    changed = wasMarked || isMarked;
                }
            }
            if (changed) {
                logUploading(int(i));
                if (first < 0)
                    first = int(i);
                last = int(i);
            } else {
                flush();
            }
        }
        flush();
        return true;
    }
    beginResetModel();
    mCards.clear();
    mGroups = std::move(groups);
    mMarks = std::move(marks);
    mEntries.clear();
    mVisits = 0;
    for (qsizetype g = 0; g < mGroups.size(); ++g)
        mVisits += int(mGroups.at(g).items.size());
    mEntries.reserve(size_t(mGroups.size() + mVisits));
    for (qsizetype g = 0; g < mGroups.size(); ++g) {
        mEntries.push_back(Entry{qint32(g), -1});
        for (qsizetype i = 0; i < mGroups.at(g).items.size(); ++i)
            mEntries.push_back(Entry{qint32(g), qint32(i)});
    }
    ++mResets;
    endResetModel();
    if (!mMarks.ids.isEmpty()) {
        for (size_t i = 0; i < mEntries.size(); ++i)
            logUploading(int(i));
    }
    return true;
}

// ---- the name search ---------------------------------------------------------------------------

VisitFilterProxy::VisitFilterProxy(QObject *parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
}

void VisitFilterProxy::setNameFilter(const QString &text) {
    if (text == mText)
        return;
    mText = text;
    mNeedle = text.toLower();
    // One layout change for the whole list: filtering row by row would tell the view of every
    // removed stretch on its own, and a long list would be laid out once per stretch.
    invalidate();
}

int VisitFilterProxy::visitCount() const {
    const auto *source = static_cast<const VisitListModel *>(sourceModel());
    if (!source)
        return 0;
    if (mNeedle.isEmpty())
        return source->visitCount();
    return rowCount() - int(std::count_if(source->groups().cbegin(), source->groups().cend(),
                                          [this](const GroupedContent &group) {
                                              for (const AppointmentDetails &row : group.items)
                                                  if (pc_existing_list_part::matchesName(row, mNeedle))
                                                      return true;
                                              return false;
                                          }));
}

bool VisitFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    if (mNeedle.isEmpty())
        return true;
    const auto *source = static_cast<const VisitListModel *>(sourceModel());
    if (source->kindAt(sourceRow) == VisitListModel::Visit)
        return pc_existing_list_part::matchesName(source->rowAt(sourceRow), mNeedle);
    // A day shows its heading while any of its visits passes.
    for (const AppointmentDetails &row : source->groups()[source->groupAt(sourceRow)].items) {
        if (pc_existing_list_part::matchesName(row, mNeedle))
            return true;
    }
    return false;
}

// ---- the layout --------------------------------------------------------------------------------

CardFonts CardFonts::forWindow(const QWidget *context) {
    CardFonts fonts;
    using theme_roles::Font;
    fonts.name = theme_roles::font(Font::CardName, context);
    fonts.reason = theme_roles::font(Font::CardReason, context);
    fonts.dateLine = theme_roles::font(Font::CardDate, context);
    fonts.appreason = theme_roles::font(Font::CardMeta, context);
    fonts.heading = theme_roles::font(Font::DayHeading, context);
    return fonts;
}

namespace visit_card_layout {

int cardHeight(const CardFonts &fonts) {
    const int left = QFontMetrics(fonts.name).height() + kLineGap + QFontMetrics(fonts.dateLine).height() +
                     kLineGap + QFontMetrics(fonts.reason).height();
    const int right = kOptionsSize + kLineGap + 15 + kLineGap + QFontMetrics(fonts.appreason).height();
    return kCardMargins.top() + std::max(left, right) + kCardMargins.bottom();
}

int headingHeight(const CardFonts &fonts) {
    return QFontMetrics(fonts.heading).height() + 12 + dayGap;
}

QRect statusSquare(const QRect &rect, VisitCardStatus status) {
    const QRect content = rect.marginsRemoved(kCardMargins);
    const int width = statusWidth(status);
    // Under the menu button, at the right edge.
    return QRect(content.right() + 1 - width, content.top() + kOptionsSize + kLineGap, width, width);
}

CardTextLayout layoutCard(const VisitCard &card, const QRect &rect, const CardFonts &fonts) {
    CardTextLayout out;
    out.body = QRectF(rect).adjusted(3, 2, -3, -5);
    const QRect content = rect.marginsRemoved(kCardMargins);
    const QFontMetrics nameMetrics(fonts.name);
    const QFontMetrics dateMetrics(fonts.dateLine);
    const QFontMetrics reasonMetrics(fonts.reason);
    const QFontMetrics appMetrics(fonts.appreason);
    const auto needs = [](const QFontMetrics &metrics, const QString &text) {
        return text.isEmpty() ? 0 : metrics.horizontalAdvance(text) + 1;
    };
    // The right column is at least as wide as its button and status icon whatever the reason.
    const int fixed = std::max(kOptionsSize, statusWidth(card.status));
    const int leftNeeds = std::max(needs(nameMetrics, card.name), needs(dateMetrics, card.dateLine));
    const int room = content.width() - kColumnGap - leftNeeds;
    const int right = std::max(fixed, std::min(needs(appMetrics, card.appreason), room));
    const int left = std::max(0, content.width() - kColumnGap - right);

    int y = content.top();
    out.name = QRect(content.left(), y, left, nameMetrics.height());
    y += out.name.height() + kLineGap;
    out.dateLine = QRect(content.left(), y, left, dateMetrics.height());
    y += out.dateLine.height() + kLineGap;
    out.reason = QRect(content.left(), y, left, reasonMetrics.height());
    out.nameText = nameMetrics.elidedText(card.name, Qt::ElideRight, left);
    out.dateLineText = dateMetrics.elidedText(card.dateLine, Qt::ElideRight, left);
    out.reasonText = reasonMetrics.elidedText(card.reason, Qt::ElideRight, left);

    const int rightEdge = content.right() + 1;
    out.options = QRect(rightEdge - kOptionsSize, content.top(), kOptionsSize, kOptionsSize);
    out.status = statusSquare(rect, card.status);
    const int status = out.status.width();
    y = out.status.top() + (status > 0 ? status : 0) + kLineGap;
    out.appreason = QRect(rightEdge - right, y, right, appMetrics.height());
    out.appreasonText = appMetrics.elidedText(card.appreason, Qt::ElideRight, right);
    return out;
}

} // namespace visit_card_layout

// ---- the delegate ------------------------------------------------------------------------------

VisitCardDelegate::VisitCardDelegate(VisitListView *view) : QStyledItemDelegate(view), mView(view) {
    setFonts(CardFonts::forWindow(view));
}

void VisitCardDelegate::setFonts(const CardFonts &fonts) {
    mFonts = fonts;
    mLayouts.clear();
    mCardHeight = visit_card_layout::cardHeight(mFonts);
    mHeadingHeight = visit_card_layout::headingHeight(mFonts);
}

QSize VisitCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
    if (!isVisit(index))
        return QSize(1, mHeadingHeight);
    const int gap = lastShownOfDay(index) ? visit_card_layout::dayGap : 0;
    return QSize(1, mCardHeight + gap);
}

CardTextLayout VisitCardDelegate::layoutFor(const VisitCard &card, const QRect &rect) const {
    const QChar gap(0x1f);
    const QString key = card.name + gap + card.dateLine + gap + card.reason + gap + card.appreason + gap +
                        QString::number(statusWidth(card.status)) + gap + QString::number(rect.width()) +
                        gap + QString::number(rect.height());
    auto found = mLayouts.constFind(key);
    if (found == mLayouts.constEnd()) {
        // A list shows a few hundred cards at most between two resizes; beyond that start afresh.
        if (mLayouts.size() >= 1024)
            mLayouts.clear();
        ++mLayoutsMeasured;
        CardTextLayout measured =
            visit_card_layout::layoutCard(card, QRect(QPoint(0, 0), rect.size()), mFonts);
        const auto shaped = [](const QString &text, const QFont &font) {
            QStaticText out(text);
            out.setTextFormat(Qt::PlainText);
            out.prepare(QTransform(), font);
            return out;
        };
        measured.nameShaped = shaped(measured.nameText, mFonts.name);
        measured.dateLineShaped = shaped(measured.dateLineText, mFonts.dateLine);
        measured.reasonShaped = shaped(measured.reasonText, mFonts.reason);
        measured.appreasonShaped = shaped(measured.appreasonText, mFonts.appreason);
        found = mLayouts.insert(key, std::move(measured));
    }
    CardTextLayout out = *found;
    const QPoint at = rect.topLeft();
    out.body.translate(at);
    for (QRect *part : {&out.name, &out.dateLine, &out.reason, &out.options, &out.status, &out.appreason})
        part->translate(at);
    return out;
}

QRect VisitCardDelegate::cardRect(const QModelIndex &index, const QRect &rowRect) const {
    QRect rect = rowRect;
    rect.setHeight(mCardHeight);
    Q_UNUSED(index);
    return rect;
}

void VisitCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
    if (isVisit(index))
        paintCard(painter, cardRect(index, option.rect), index);
    else
        paintHeading(painter, option.rect, index);
}

void VisitCardDelegate::paintHeading(QPainter *painter, const QRect &rect, const QModelIndex &index) const {
    const AppTheme &theme = ThemeDatas::of(mView);
    const int height = mHeadingHeight - visit_card_layout::dayGap;
    const int width = std::min(mPillWidth, rect.width());
    const QRect pill(rect.left() + (rect.width() - width) / 2, rect.top(), width, height);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme_roles::color(theme_roles::Color::HeadingTint, theme));
    const double radius = std::min(25.0, height / 2.0);
    painter->drawRoundedRect(QRectF(pill), radius, radius);
    painter->setPen(theme_roles::color(theme_roles::Color::Text, theme));
    painter->setFont(mFonts.heading);
    painter->drawText(pill, Qt::AlignCenter | Qt::TextSingleLine,
                      DateTypes::toChatDate(index.data(VisitListModel::DayRole).toDateTime()));
    painter->restore();
}

void VisitCardDelegate::paintCard(QPainter *painter, const QRect &rect, const QModelIndex &index) const {
    const VisitCard card = index.data(VisitListModel::CardRole).value<VisitCard>();
    const AppTheme &theme = ThemeDatas::of(mView);
    const double opacity = mView->rowOpacity(index);
    if (opacity <= 0)
        return;
    painter->save();
    painter->setOpacity(opacity);
    painter->translate(mView->rowShift(index) * rect.width(), -mView->liftOf(index));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const CardTextLayout layout = layoutFor(card, rect);
    // A spinner's frame repaints its square alone: texts outside what is repainted are not laid out.
    const QRegion &exposed = mView->paintRegion();
    const QTransform placed = painter->transform();
    const auto shown = [&exposed, &placed](const QRect &part) {
        return exposed.isEmpty() || exposed.intersects(placed.mapRect(part).adjusted(-2, -2, 2, 2));
    };

    painter->setPen(Qt::NoPen);
    if (card.elevation() > 0) {
        // A soft shadow under the raised cards, a little deeper while lifted.
        const double lifted = mView->liftOf(index) / VisitListView::hoverLiftPx;
        for (int i = 3; i >= 1; --i) {
            painter->setBrush(QColor(0, 0, 0, int(10 * (4 - i) + 4 * lifted)));
            painter->drawRoundedRect(layout.body.adjusted(-i * 0.5, i * 0.8, i * 0.5, i * 1.2), 10, 10);
        }
        painter->setBrush(theme_roles::color(theme_roles::Color::Card, theme));
    } else {
        painter->setBrush(
            ColorExtenstion::getOpacity(theme_roles::color(theme_roles::Color::Text, theme), 0.1));
    }
    painter->drawRoundedRect(layout.body, 10, 10);

    const QColor text = theme_roles::color(theme_roles::Color::Text, theme);
    // As drawText would place a single line: centred in its line's height, at the left or the
    // right of its rect.
    const auto drawLine = [painter](const QRect &line, const QStaticText &shaped, bool right) {
        const QSizeF size = shaped.size();
        const double x = right ? line.left() + line.width() - size.width() : line.left();
        painter->drawStaticText(QPointF(x, line.top() + (line.height() - size.height()) / 2), shaped);
    };
    if (shown(layout.name)) {
        painter->setPen(text);
        painter->setFont(mFonts.name);
        drawLine(layout.name, layout.nameShaped, false);
    }
    if (shown(layout.dateLine)) {
        painter->setPen(theme_roles::color(theme_roles::Color::SecondaryText, theme));
        painter->setFont(mFonts.dateLine);
        drawLine(layout.dateLine, layout.dateLineShaped, false);
    }
    if (shown(layout.reason)) {
        painter->setPen(text);
        painter->setFont(mFonts.reason);
        drawLine(layout.reason, layout.reasonShaped, false);
    }

    if (mMoreColor != text || mMore.isNull()) {
        // Looked up once per text colour rather than on every repaint of a card.
        mMore = widgets::glyph(widgets::Glyph::MoreVert, 24, text);
        mMoreColor = text;
    }
    const QPixmap &more = mMore;
    // A card without entries (a recording waiting to be uploaded) offers no menu.
    if (!card.menu.isEmpty())
        painter->drawPixmap(
            QRectF(layout.options.center().x() - 11.5, layout.options.center().y() - 11.5, 24, 24), more,
            QRectF(more.rect()));
    if (const std::optional<QPixmap> picture = visit_list_icons::cardPicture(card)) {
        const QRectF target(layout.status);
        if (card.status == VisitCardStatus::Loading && !card.uploading) {
            // A backdrop for the spinner's frames is the card without its gear.
            if (!mView->capturingBackdrop())
                widgets::drawTurned(*painter, target, *picture, mView->spinnerAngle());
        } else {
            painter->drawPixmap(target, *picture, QRectF(picture->rect()));
        }
    }
    if (shown(layout.appreason)) {
        painter->setPen(ColorExtenstion::getOpacity(text, 0.8));
        painter->setFont(mFonts.appreason);
        drawLine(layout.appreason, layout.appreasonShaped, true);
    }
    painter->restore();
}

bool VisitCardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                  const QStyleOptionViewItem &option, const QModelIndex &index) {
    if (event->type() != QEvent::ToolTip || !isVisit(index))
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const VisitCard card = index.data(VisitListModel::CardRole).value<VisitCard>();
    const CardTextLayout layout = layoutFor(card, cardRect(index, option.rect));
    QString tip;
    if (layout.options.contains(event->pos()) && !card.menu.isEmpty())
        tip = pc_existing_list_part::cardToolTip(card, CardPart::Options);
    else if (layout.reason.contains(event->pos()))
        tip = pc_existing_list_part::cardToolTip(card, CardPart::Reason);
    else if (layout.name.contains(event->pos()))
        tip = pc_existing_list_part::cardToolTip(card, CardPart::Name);
    else if (layout.status.contains(event->pos()))
        tip = pc_existing_list_part::cardToolTip(card, CardPart::Status);
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport());
    return true;
}

// ---- the view ----------------------------------------------------------------------------------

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
    setFocusPolicy(Qt::NoFocus);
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
    connect(mHover, &QVariantAnimation::valueChanged, this, [this] {
        if (mHovered.isValid())
            viewport()->update(visualRect(mHovered).adjusted(0, -4, 0, 4));
    });
}

VisitListView::~VisitListView() {
    AnimationClock::shared().leave(viewport());
}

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

void VisitListView::stopEntrance() {
    mEntrance.invalidate();
    viewport()->update();
}

bool VisitListView::entranceRunning() const {
    return mEntrance.isValid() && mEntrance.elapsed() <= mEntranceEndMs;
}

double VisitListView::entranceProgress(const QModelIndex &index) const {
    if (!entranceRunning())
        return 1.0;
    const int place = index.data(VisitListModel::IndexInDayRole).toInt();
    const double duration = std::max(1e-3, scaledMs(itemDuration));
    const double local = (double(mEntrance.elapsed()) - place * scaledMs(itemStagger)) / duration;
    return std::clamp(local, 0.0, 1.0);
}

double VisitListView::rowShift(const QModelIndex &index) const {
    return 1.0 - easeOutCubic().valueForProgress(entranceProgress(index));
}

double VisitListView::rowOpacity(const QModelIndex &index) const {
    return std::clamp(easeOutBack().valueForProgress(entranceProgress(index)), 0.0, 1.0);
}

double VisitListView::liftOf(const QModelIndex &index) const {
    if (!mHovered.isValid() || index != QModelIndex(mHovered))
        return 0.0;
    return hoverLiftPx * mHover->currentValue().toDouble();
}

double VisitListView::spinnerAngle() const {
    if (mHeldAngle)
        return *mHeldAngle;
    // One turn in 3 s, in step with every other spinning icon.
    return AnimationClock::shared().angle(3000ms);
}

bool VisitListView::ticking() const {
    return mTick->isActive() || AnimationClock::shared().isMember(viewport());
}

QRect VisitListView::optionsRect(const QModelIndex &index) const {
    if (!isVisit(index))
        return {};
    const VisitCard card = index.data(VisitListModel::CardRole).value<VisitCard>();
    return mDelegate->layoutFor(card, mDelegate->cardRect(index, visualRect(index))).options;
}

void VisitListView::setHovered(const QModelIndex &index) {
    const QModelIndex now = isVisit(index) ? index : QModelIndex();
    if (now == QModelIndex(mHovered))
        return;
    if (mHovered.isValid())
        viewport()->update(visualRect(mHovered).adjusted(0, -4, 0, 4));
    mHovered = now;
    mHover->stop();
    if (now.isValid()) {
        mHover->setDuration(std::max(1, delays::ms(200ms)));
        mHover->start();
    }
}

void VisitListView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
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
    const bool same = index.isValid() && index == QModelIndex(mPressed);
    mPressed = QPersistentModelIndex();
    event->accept();
    if (!same || !isVisit(index))
        return;
    const QRect options = optionsRect(index);
    if (options.contains(at) && !index.data(VisitListModel::CardRole).value<VisitCard>().menu.isEmpty()) {
        Q_EMIT menuRequested(index, options);
        return;
    }
    if (mDelegate->cardRect(index, visualRect(index)).contains(at))
        Q_EMIT cardTapped(index);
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
    kick();
}

void VisitListView::reset() {
    QListView::reset();
    mHovered = QPersistentModelIndex();
    mPressed = QPersistentModelIndex();
    QTimer::singleShot(0, this, &VisitListView::kick);
}

bool VisitListView::smoothMovingInSight() const {
    if (!model() || model()->rowCount() == 0 || !isVisible())
        return false;
    if (mHover->state() == QAbstractAnimation::Running)
        return true;
    if (!entranceRunning())
        return false;
    const QRect sight = viewport()->rect();
    QModelIndex index = indexAt(sight.topLeft());
    if (!index.isValid())
        index = model()->index(0, 0);
    for (; index.isValid(); index = index.sibling(index.row() + 1, 0)) {
        if (visualRect(index).top() > sight.bottom())
            break;
        if (isVisit(index) && entranceProgress(index) < 1.0)
            return true;
    }
    return false;
}

const QList<VisitListView::SpinSquare> &VisitListView::spinningInSight() const {
    // Rows move only on the events that call kick(): between two of them every frame repaints
    // the same squares.
    if (mSpinSquaresValid)
        return mSpinSquares;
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
        if (!index.data(VisitListModel::SpinsRole).toBool())
            continue;
        const VisitCard card = index.data(VisitListModel::CardRole).value<VisitCard>();
        SpinSquare square;
        square.index = index;
        square.icon =
            visit_card_layout::statusSquare(mDelegate->cardRect(index, row), VisitCardStatus::Loading);
        // The turned square reaches out to its diagonal; the hover lift moves it a little.
        const int reach = square.icon.width() / 4 + 1 + int(std::ceil(hoverLiftPx));
        square.area = square.icon.adjusted(-reach, -reach, reach, reach) & sight;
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
    const QSize size = (QSizeF(viewport()->size()) * ratio).toSize();
    if (mBackdrop.size() != size || mBackdrop.devicePixelRatio() != ratio) {
        mBackdrop = QPixmap(size);
        mBackdrop.setDevicePixelRatio(ratio);
    }
    mCapturing = true;
    if (!captured.isEmpty())
        viewport()->render(&mBackdrop, captured.boundingRect().topLeft(), captured,
                           QWidget::DrawWindowBackground);
    mCapturing = false;
    mBackdropsValid = true;
}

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
    spinningInSight();
    return mSpinArea;
}

void VisitListView::holdSpinnerAngle(std::optional<double> degrees) {
    mHeldAngle = degrees;
}

void VisitListView::kick() {
    mSpinSquaresValid = false;
    if (mTick->isActive())
        return;
    if (smoothMovingInSight()) {
        AnimationClock::shared().leave(viewport());
        mTick->start();
        return;
    }
    // Only icons turn: the shared clock's slower frames, and only their own squares repainted.
    if (!spinningInSight().isEmpty())
        AnimationClock::shared().join(viewport(), [this] { spinFrame(); });
}

void VisitListView::tick() {
    viewport()->update();
    if (!smoothMovingInSight()) {
        mTick->stop();
        kick();
    }
}

void VisitListView::spinFrame() {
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
    kick();
}

void VisitListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) {
    QListView::rowsAboutToBeRemoved(parent, start, end);
    mSpinSquaresValid = false;
    QTimer::singleShot(0, this, &VisitListView::kick);
}

void VisitListView::paintEvent(QPaintEvent *event) {
    if (paintSpinFrame(event->region()))
        return;
    // Whatever else is painted may change what lies under a gear.
    if (!mCapturing)
        mBackdropsValid = false;
    mPaintRegion = event->region();
    QListView::paintEvent(event);
    mPaintRegion = QRegion();
}

void VisitListView::showEvent(QShowEvent *event) {
    QListView::showEvent(event);
    QTimer::singleShot(0, this, &VisitListView::kick);
}

void VisitListView::hideEvent(QHideEvent *event) {
    QListView::hideEvent(event);
    mTick->stop();
    AnimationClock::shared().leave(viewport());
}
