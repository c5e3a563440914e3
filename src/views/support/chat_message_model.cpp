/*
 * Keeps a conversation as one flat list of rows, day headings and messages together in date order,
 * and paints them as chips and bubbles. Replacing the messages rebuilds the list, while adding a
 * batch splits it into what goes at the end and what has to be placed by date. Both rely on every
 * row holding a date, headings included, so that one binary search finds a place. The delegate
 * reads rows through the model's roles, and one measuring step serves both the row's height and
 * the bubble painted in it, so the two agree.
 */
#include "views/support/chat_message_model.h"

#include "base/common/record_dates.h"
#include "base/common/value_extensions.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int padX = 12;
constexpr int padTop = 8;
constexpr int padBottom = 6;
constexpr int timeGap = 2;
constexpr int radius = 16;
constexpr int chipPadX = 10;
constexpr int chipPadY = 4;
constexpr int chipAbove = 4;
constexpr int chipBelow = 8;

// Noon lies well inside the day and exists even on a date whose midnight is skipped by a clock
// change.
QString dayLabel(const QDate &day) {
    return record_dates::format(QDateTime(day, QTime(12, 0)), u"MMM dd, yyyy");
}

// Every corner rounded but the one at the lower end of the sender's side.
QPainterPath bubblePath(const QRectF &rect, bool own) {
    QPainterPath path;
    // The square laid over one corner overlaps the rounded rectangle; with the default odd-even
    // rule that overlap would be a hole.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(rect, radius, radius);
    const QRectF corner(own ? rect.right() - radius : rect.left(), rect.bottom() - radius, radius, radius);
    path.addRect(corner);
    return path;
}

} // namespace

ChatMessageModel::ChatMessageModel(QObject *parent) : QAbstractListModel(parent) {}

int ChatMessageModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(mRows.size());
}

QVariant ChatMessageModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= int(mRows.size()))
        return {};
    const Row &row = mRows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.heading ? dayLabel(row.day) : row.message.message;
    case HeadingRole:
        return row.heading;
    case OwnRole:
        // Compared on each call and not stored in the row. setScribeId sends no signal, so an id
        // set after the messages changes their side only when the view asks again.
        return !row.heading && row.message.receiver == mScribeId;
    case TimeRole:
        return row.heading ? QString() : DateTypes::toNormalTime(row.message.date);
    default:
        return {};
    }
}

QList<SupportModel> ChatMessageModel::messages() const {
    QList<SupportModel> out;
    out.reserve(mMessageCount);
    for (const Row &row : mRows)
        if (!row.heading)
            out.append(row.message);
    return out;
}

void ChatMessageModel::clear() {
    beginResetModel();
    mRows.clear();
    mRows.shrink_to_fit();
    mMessageCount = 0;
    endResetModel();
}

void ChatMessageModel::setMessages(QList<SupportModel> messages) {
    // Stable, so messages with equal dates keep the order they came in. appendRows needs sorted
    // input: it compares each day only with the one before, and unsorted days would get repeated
    // headings.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const SupportModel &a, const SupportModel &b) { return a.date < b.date; });
    beginResetModel();
    mRows.clear();
    mRows.reserve(size_t(messages.size()) + 16);
    mMessageCount = 0;
    appendRows(messages);
    endResetModel();
}

void ChatMessageModel::appendRows(const QList<SupportModel> &sorted) {
    // Starts from the last row's day, so a batch that goes on with a day already shown adds no
    // second heading. On an empty list, two messages of 1 May and one of 2 May give five rows:
    // heading, message, message, heading, message.
    QDate lastDay = mRows.empty() ? QDate() : mRows.back().day;
    for (const SupportModel &message : sorted) {
        const QDate day = dayOf(message);
        // The empty test matters for a message without a valid date: its null day equals the null
        // lastDay, and it would otherwise get no heading.
        if (day != lastDay || mRows.empty()) {
            // A heading carries its day's first date, so that the rows stay in date order.
            Row heading{true, day, {}};
            heading.message.date = message.date;
            mRows.push_back(std::move(heading));
            lastDay = day;
        }
        mRows.push_back(Row{false, day, message});
        ++mMessageCount;
    }
}

// Walks the batch by the same rule as appendRows without touching the rows, because
// beginInsertRows must be given the count beforehand. The two must change together, or the view
// would be told a wrong number of rows.
int ChatMessageModel::rowsFor(const QList<SupportModel> &sorted) const {
    int rows = 0;
    QDate lastDay = mRows.empty() ? QDate() : mRows.back().day;
    bool empty = mRows.empty();
    for (const SupportModel &message : sorted) {
        const QDate day = dayOf(message);
        if (day != lastDay || empty) {
            ++rows;
            lastDay = day;
            empty = false;
        }
        ++rows;
    }
    return rows;
}

int ChatMessageModel::insertionRow(const QDateTime &date) const {
    // Headings carry their day's first date, so that the rows stay in date order throughout.
    const auto at = std::upper_bound(mRows.begin(), mRows.end(), date,
                                     [](const QDateTime &d, const Row &row) { return d < row.message.date; });
    return int(at - mRows.begin());
}

void ChatMessageModel::insertOne(const SupportModel &message) {
    const QDate day = dayOf(message);
    int row = insertionRow(message.date);
    // Within its day, after the heading; a day not shown yet gets a heading first.
    const bool dayShown = (row > 0 && mRows[size_t(row) - 1].day == day);
    // With messages of 2 May at 09:00 and 11:00 shown, one of 10:00 finds the 09:00 row before it
    // and goes in as a single row.
    if (dayShown) {
        beginInsertRows(QModelIndex(), row, row);
        mRows.insert(mRows.begin() + row, Row{false, day, message});
        endInsertRows();
    } else {
        // A message earlier than the first of a shown day goes above that day's heading, which
        // it then takes over.
        if (row < int(mRows.size()) && mRows[size_t(row)].heading && mRows[size_t(row)].day == day) {
            // The place found is the heading's own, so the message goes one below it. For a day
            // starting at 09:00, a message of 08:00 moves the heading's date to 08:00, which keeps
            // the search order right. The heading's text shows only the day, so no dataChanged is
            // needed.
            beginInsertRows(QModelIndex(), row + 1, row + 1);
            mRows[size_t(row)].message.date = message.date;
            mRows.insert(mRows.begin() + row + 1, Row{false, day, message});
            endInsertRows();
        } else {
            beginInsertRows(QModelIndex(), row, row + 1);
            Row heading{true, day, {}};
            heading.message.date = message.date;
            mRows.insert(mRows.begin() + row, {heading, Row{false, day, message}});
            endInsertRows();
        }
    }
    ++mMessageCount;
}

void ChatMessageModel::appendMessages(const QList<SupportModel> &incoming) {
    if (incoming.isEmpty())
        return;
    QList<SupportModel> newer;
    QList<SupportModel> older;
    const QDateTime last = mRows.empty() ? QDateTime() : mRows.back().message.date;
    for (const SupportModel &message : incoming)
        (mRows.empty() || !(message.date < last) ? newer : older).append(message);
    std::stable_sort(newer.begin(), newer.end(),
                     [](const SupportModel &a, const SupportModel &b) { return a.date < b.date; });
    // The usual case: all newer than what is shown, appended in one insertion.
    if (!newer.isEmpty()) {
        const int first = int(mRows.size());
        beginInsertRows(QModelIndex(), first, first + rowsFor(newer) - 1);
        appendRows(newer);
        endInsertRows();
    }
    // An older one (rare) goes where its date puts it.
    for (const SupportModel &message : older)
        insertOne(message);
}

ChatBubbleDelegate::ChatBubbleDelegate(QObject *parent) : CardDelegate(parent) {
    mBody.setPixelSize(14);
    mTime.setPixelSize(10);
    mChip.setPixelSize(12);
}

Qt::Alignment ChatBubbleDelegate::sideOf(const QModelIndex &index) {
    return index.data(ChatMessageModel::OwnRole).toBool() ? Qt::AlignRight : Qt::AlignLeft;
}

// A row 400 px wide leaves 400 - 20 - 50 - 24 = 306 px for text. The floor of 20 keeps the width
// positive in a very narrow list.
int ChatBubbleDelegate::maxTextWidth(int rowWidth) const {
    return std::max(20, rowWidth - 2 * sideMargin - freeSide - 2 * padX);
}

ChatBubbleDelegate::Measure ChatBubbleDelegate::measure(const QString &text, const QString &time,
                                                        int rowWidth, Qt::Alignment side) const {
    Measure m;
    // Laid out as it is painted, on its own side: the one layout serves both.
    m.text = card_text::size(text, mBody, maxTextWidth(rowWidth), side);
    const QFontMetrics timeMetrics(mTime);
    // The wider of text and time decides, so a one-letter message still has room for its time.
    // Rounded up, since a lost fraction could cut the last letter: a text of 120.4 px gives 121 +
    // 24 = 145.
    const int textWidth =
        int(std::ceil(std::max<qreal>(m.text.width(), timeMetrics.horizontalAdvance(time))));
    m.bubbleWidth = std::min(textWidth, maxTextWidth(rowWidth)) + 2 * padX;
    // With a text 34 px high and a time line of 12 this is 8 + 34 + 2 + 12 + 6 = 62.
    // estimateHeight adds up the same parts and must follow a change here.
    m.height = padTop + int(std::ceil(m.text.height())) + timeGap + timeMetrics.height() + padBottom;
    return m;
}

QSize ChatBubbleDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const int width = option.rect.width();
    if (index.data(ChatMessageModel::HeadingRole).toBool())
        return QSize(width, chipAbove + QFontMetrics(mChip).height() + 2 * chipPadY + chipBelow);
    const Measure m = measure(index.data().toString(), index.data(ChatMessageModel::TimeRole).toString(),
                              width, sideOf(index));
    return QSize(width, m.height + gap);
}

// Differs from sizeHint in the text's height alone, which is estimated rather than laid out by
// measure; headings get their exact height.
int ChatBubbleDelegate::estimateHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    if (index.data(ChatMessageModel::HeadingRole).toBool())
        return sizeHint(option, index).height();
    return padTop +
           card_text::estimateHeight(index.data().toString(), mBody, maxTextWidth(option.rect.width())) +
           timeGap + QFontMetrics(mTime).height() + padBottom + gap;
}

QRect ChatBubbleDelegate::bubbleRect(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QRect row = option.rect;
    const Measure m = measure(index.data().toString(), index.data(ChatMessageModel::TimeRole).toString(),
                              row.width(), sideOf(index));
    const bool own = index.data(ChatMessageModel::OwnRole).toBool();
    // QRect::right() is the last pixel inside, hence the + 1: in a row from 0 to 399 a bubble of
    // 145 starts at 245 and ends at 389, leaving 10 px.
    const int x = own ? row.right() - sideMargin - m.bubbleWidth + 1 : row.left() + sideMargin;
    return QRect(x, row.top(), m.bubbleWidth, m.height);
}

void ChatBubbleDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
    const AppTheme &theme = option.widget ? ThemeDatas::of(option.widget) : ThemeDatas::current();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(ChatMessageModel::HeadingRole).toBool()) {
        const QString day = index.data().toString();
        const QFontMetrics metrics(mChip);
        const int w = metrics.horizontalAdvance(day) + 2 * chipPadX;
        const QRect chip(option.rect.center().x() - w / 2, option.rect.top() + chipAbove, w,
                         metrics.height() + 2 * chipPadY);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(158, 158, 158, 102));
        painter->drawRoundedRect(chip, 4, 4);
        painter->setPen(theme.secondaryHeaderColor);
        painter->setFont(mChip);
        painter->drawText(chip, Qt::AlignCenter | Qt::TextSingleLine, day);
        painter->restore();
        return;
    }
    const bool own = index.data(ChatMessageModel::OwnRole).toBool();
    const QRect bubble = bubbleRect(option, index);
    // A light shadow under the bubble, drawn rather than rendered by an effect.
    QColor shade = theme.shadowColor;
    shade.setAlphaF(std::min<qreal>(shade.alphaF(), 0.35));
    painter->setPen(Qt::NoPen);
    painter->setBrush(shade);
    painter->drawPath(bubblePath(QRectF(bubble).translated(0, 1).adjusted(-0.5, 0, 0.5, 0.5), own));
    painter->setBrush(own ? theme_roles::color(theme_roles::Color::PrimaryFill, theme)
                          : theme.scaffoldBackground);
    painter->drawPath(bubblePath(bubble, own));
    const QColor ink = own ? QColor(Qt::white) : theme.secondaryHeaderColor;
    painter->setPen(ink);
    const Qt::Alignment side = sideOf(index);
    const QRectF textBox(bubble.left() + padX, bubble.top() + padTop, bubble.width() - 2 * padX,
                         bubble.height() - padTop - padBottom);
    // The width limit passed is the one measure used, so the lines break where they were measured.
    card_text::draw(painter, index.data().toString(), mBody, textBox, side,
                    maxTextWidth(option.rect.width()));
    painter->setFont(mTime);
    const QFontMetrics timeMetrics(mTime);
    const QRectF timeBox(textBox.left(), textBox.bottom() - timeMetrics.height(), textBox.width(),
                         timeMetrics.height());
    painter->drawText(timeBox, int(side) | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(ChatMessageModel::TimeRole).toString());
    painter->restore();
}
