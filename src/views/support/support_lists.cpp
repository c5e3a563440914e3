/*
 * Paints feedback entries, a ticket's thread and tickets as cards, reading the records straight
 * from the models instead of through data(). For each kind of card, sizeHint adds up the same
 * fonts, widths and gaps that paint then walks through, so a change to one must be made in the
 * other or text is cut or leaves a hole. The ticket card's parts come from static rectangle
 * functions that paint and the tap handling share, which keeps what is drawn and what reacts in
 * the same place. Opening a description changes the model's set of open rows, and sizeHint and
 * paint both read it.
 */
#include "views/support/support_lists.h"
#include "base/common/bidi_text.h"

#include "base/common/dev_debug_extension.h"
#include "base/common/value_extensions.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/theme_datas.h"
#include "views/support/tickets_screen.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace support_lists {

namespace {

// An option without a widget gets the current theme.
const AppTheme &themeOf(const QStyleOptionViewItem &option) {
    return option.widget ? ThemeDatas::of(option.widget) : ThemeDatas::current();
}

// Rounded up, since a text 33.2 pixels high needs 34; cutting the fraction would leave the row too
// short.
int textHeight(const QString &text, const QFont &font, int width) {
    return int(std::ceil(card_text::size(text, font, width).height()));
}

// One line of text cut to its room, drawn in the rectangle.
void drawLine(QPainter *painter, const QString &text, const QFont &font, const QRect &rect,
              Qt::Alignment alignment) {
    // The pen is the caller's: set the colour before calling.
    painter->setFont(font);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width());
    painter->drawText(rect, int(alignment) | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

int lineHeight(const QFont &font) {
    return QFontMetrics(font).height();
}

// A one-pixel pen is centred on its path, so the path runs half a pixel inside: on a card from 0
// to 100 the line covers 0 to 1 and 99 to 100. The pen and brush stay set afterwards, so callers
// choose their own again and restore the painter at the end.
void outline(QPainter *painter, const QRect &card, const QColor &border, qreal radius, const QBrush &fill) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(border, 1));
    painter->setBrush(fill);
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace

QFont CardLook::font(int pixelSize, bool bold) {
    QFont f;
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// ---- feedback

QRect FeedbackCardDelegate::cardRect(const QRect &row) {
    // A row 400 wide gives a card 360 wide that starts 20 in.
    const int width = int(row.width() * 0.9);
    return QRect(row.left() + (row.width() - width) / 2, row.top(), width, row.height());
}

QSize FeedbackCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const FeedbackModel &entry = FeedbackModelList::recordOf(index);
    const int inner = cardRect(option.rect).width() - 2 * CardLook::pad;
    // Follows paint from top to bottom: with a date 17 high and a text 40 high this is 10 + 17 +
    // 12 + 1 + 40 + 10 = 90. Both texts must be measured at the inner width they are drawn in, or
    // they wrap differently.
    const int height = CardLook::pad + textHeight(entry.date, CardLook::font(14), inner) +
                       2 * CardLook::ruleGap + 1 + textHeight(entry.txt_content, CardLook::font(16), inner) +
                       CardLook::pad;
    return QSize(option.rect.width(), height);
}

void FeedbackCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
    const AppTheme &theme = themeOf(option);
    const FeedbackModel &entry = FeedbackModelList::recordOf(index);
    const QRect card = cardRect(option.rect);
    painter->save();
    outline(painter, card, theme.shadowColor, 8, Qt::NoBrush);
    const QRect inner = card.adjusted(CardLook::pad, CardLook::pad, -CardLook::pad, -CardLook::pad);
    painter->setPen(theme.secondaryHeaderColor);
    const int dateHeight = textHeight(entry.date, CardLook::font(14), inner.width());
    card_text::draw(painter, entry.date, CardLook::font(14), inner, Qt::AlignHCenter);
    // In the example of sizeHint the rule is 33 below the card's top and the text starts at 40,
    // ending the padding of 10 above the card's edge.
    const int ruleY = inner.top() + dateHeight + CardLook::ruleGap;
    painter->fillRect(QRect(card.left() + 10, ruleY, card.width() - 20, 1), theme.primaryColor);
    painter->setPen(theme.secondaryHeaderColor);
    // The rectangle reaches below the card, but sizeHint has reserved the text's real height, so
    // the text ends inside.
    card_text::draw(painter, entry.txt_content, CardLook::font(16),
                    QRectF(inner.left(), ruleY + 1 + CardLook::ruleGap, inner.width(), inner.height()));
    painter->restore();
}

// ---- ticket thread

bool TicketThreadDelegate::fromSupport(const TicketMessage &message) {
    // Case is ignored, but the whole name must match; a longer name or an added space makes it an
    // ordinary sender.
    return message.sendername.toLower() == QLatin1String("brightdesk");
}

QString TicketThreadDelegate::senderLabel(const TicketMessage &message) {
    return fromSupport(message) ? QStringLiteral("Support") : message.sendername;
}

QSize TicketThreadDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // The cast needs the view to use the thread model directly; the index of a proxy model would
    // break it.
    const auto *model = static_cast<const TicketThreadModel *>(index.model());
    const int inner = option.rect.width() - 2 * CardLook::pad;
    const QFont body = CardLook::font(14);
    // The top line is at least 16 high, the size of the icon on message cards; paint takes the
    // same maximum.
    int height = CardLook::pad + std::max(lineHeight(body), 16) + CardLook::ruleGap;
    if (index.row() == 0) {
        // The prefix is measured with the text because it takes room on the first line and can
        // change the wrapping.
        height +=
            textHeight(QStringLiteral("Description : ") + model->ticket().issue_description, body, inner);
    } else {
        // Message cards have a rule that the details card lacks, hence one pixel and one gap more.
        // With a top line of 17 and a text of 34, the details card is 77 high and a message card
        // 84.
        height +=
            1 + CardLook::ruleGap +
            textHeight(QStringLiteral("Message : ") + model->messageAt(index.row()).message, body, inner);
    }
    return QSize(option.rect.width(), height + CardLook::pad);
}

void TicketThreadDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
    const AppTheme &theme = themeOf(option);
    const auto *model = static_cast<const TicketThreadModel *>(index.model());
    // The last pixel row stays free, so that the outlines of neighbouring cards do not touch.
    const QRect card = option.rect.adjusted(0, 0, 0, -1);
    painter->save();
    outline(painter, card, theme.shadowColor, 8, Qt::NoBrush);
    const QRect inner = card.adjusted(CardLook::pad, CardLook::pad, -CardLook::pad, -CardLook::pad);
    const QFont body = CardLook::font(14);
    const int topHeight = std::max(lineHeight(body), 16);
    const QRect top(inner.left(), inner.top(), inner.width(), topHeight);
    if (index.row() == 0) {
        const Ticket &ticket = model->ticket();
        const QString date = DateTypes::toTicketDate(ticket.posteddate);
        // The date gets its full width and a little slack; the name gives way, ending 8 pixels
        // before it.
        const int dateWidth = QFontMetrics(body).horizontalAdvance(date) + 4;
        painter->setPen(theme.secondaryHeaderColor);
        drawLine(painter, bidi_text::isolated(DevDebugExtension::makeSmall(ticket.user_name, 25)), body,
                 top.adjusted(0, 0, -dateWidth - 8, 0), Qt::AlignLeft);
        drawLine(painter, date, body, top, Qt::AlignRight);
        card_text::draw(
            painter, QStringLiteral("Description : ") + ticket.issue_description, body,
            QRectF(inner.left(), top.bottom() + 1 + CardLook::ruleGap, inner.width(), inner.height()));
    } else {
        // Row 1 is the first message, since row 0 is the details card.
        const TicketMessage &message = model->messageAt(index.row());
        const QColor colour = fromSupport(message) ? theme.secondaryHeaderColor : theme.primaryColor;
        painter->drawPixmap(QRect(top.left(), top.center().y() - 8, 16, 16),
                            icons::pixmap(icons::IconName::Send, colour, QSize(16, 16)));
        painter->setPen(colour);
        // In the form the ticket above it shows its own date.
        const QString date = DateTypes::toShownMoment(message.posteddate);
        // The date may take half the line at most, so a long one cannot push the sender out. On an
        // inner width of 300 with a date 90 wide, the date gets 94 and the sender 174, after 24
        // for the icon and its gap and 8 before the date.
        const int dateWidth = std::min(inner.width() / 2, QFontMetrics(body).horizontalAdvance(date) + 4);
        drawLine(painter, senderLabel(message), body, top.adjusted(24, 0, -dateWidth - 8, 0), Qt::AlignLeft);
        drawLine(painter, date, body, QRect(top.right() - dateWidth + 1, top.top(), dateWidth, topHeight),
                 Qt::AlignRight);
        const int ruleY = top.bottom() + 1 + CardLook::ruleGap;
        painter->fillRect(QRect(inner.left(), ruleY, inner.width(), 1),
                          ColorExtenstion::getOpacity(theme.secondaryHeaderColor, 0.2));
        // The message is in the text colour whoever sent it; the sender's colour ends with the top
        // line.
        painter->setPen(theme.secondaryHeaderColor);
        card_text::draw(painter, QStringLiteral("Message : ") + message.message, body,
                        QRectF(inner.left(), ruleY + 1 + CardLook::ruleGap, inner.width(), inner.height()));
    }
    painter->restore();
}

// ---- tickets

void TicketListModel::toggle(int row) {
    // Open rows are remembered by number, not by ticket, which is why setTickets clears them
    // before it puts in new records. Calling setRecords alone would leave the old numbers on other
    // tickets.
    if (mOpen.contains(row))
        mOpen.remove(row);
    else
        mOpen.insert(row);
    // The record is the same, but its card has another height and look, so the view must be told.
    const QModelIndex at = index(row, 0);
    Q_EMIT dataChanged(at, at);
}

namespace {
constexpr int ticketPadX = 12;
constexpr int ticketPadY = 10;
constexpr int avatarSize = 44;
constexpr int partGap = 8;
constexpr int toggleHeight = 26;
constexpr int boxPadX = 8;
constexpr int boxPadY = 4;

// The 1 above and 5 below are added again in sizeHint. A row of 400 by 150 holds a card of 396 by
// 144.
QRect ticketCard(const QRect &row) {
    // Room for the shadow of the card's elevation.
    return row.adjusted(2, 1, -2, -5);
}

QRect ticketInner(const QRect &row) {
    return ticketCard(row).adjusted(ticketPadX, ticketPadY, -ticketPadX, -ticketPadY);
}

// The taller of the type line and the chip, which has 6 pixels more than its text: line heights of
// 20 and 17 give 23.
int middleHeight() {
    return std::max(lineHeight(CardLook::font(16, true)), lineHeight(CardLook::font(14, true)) + 6);
}

// Used for measuring and for drawing, so both wrap alike: a row 400 wide leaves 356.
int descriptionWidth(const QRect &row) {
    return ticketInner(row).width() - 2 * boxPadX;
}
} // namespace

// The 28-pixel square is centred on the avatar's height, 8 below its top. It is given for tickets
// without a file too, so callers check for one first.
QRect TicketCardDelegate::attachmentRect(const QRect &row) {
    const QRect inner = ticketInner(row);
    return QRect(inner.left() + avatarSize + partGap, inner.top() + (avatarSize - 28) / 2, 28, 28);
}

// Depends on the row's top and width but not its height, so the toggle stays where it was when the
// description opens below it.
QRect TicketCardDelegate::toggleRect(const QRect &row) {
    const QRect inner = ticketInner(row);
    const int top = inner.top() + avatarSize + partGap + middleHeight() + partGap;
    return QRect(inner.left() + boxPadX, top + boxPadY, 120, toggleHeight);
}

QRect TicketCardDelegate::chipRect(const QRect &row, const Ticket &ticket) {
    const QRect inner = ticketInner(row);
    const QFontMetrics metrics(CardLook::font(14, true));
    // The text and 20 pixels, up to half the inner width. Paint takes 8 off on either side, which
    // leaves 4 spare: a status 60 wide gives a chip of 80.
    const int width = std::min(inner.width() / 2, metrics.horizontalAdvance(ticket.ticket_statusname) + 20);
    const int top = inner.top() + avatarSize + partGap;
    return QRect(inner.right() - width + 1, top, width, middleHeight());
}

QSize TicketCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = static_cast<const TicketListModel *>(index.model());
    // A closed box is 34 high; with a middle line of 23 the row is 1 + 10 + 44 + 8 + 23 + 8 + 34 +
    // 10 + 5 = 143. An open description 51 high adds 55, its own height and one more padding, for
    // 198.
    int box = 2 * boxPadY + toggleHeight;
    if (model->isOpen(index.row()))
        box += textHeight(model->at(index.row()).issue_description, CardLook::font(14, true),
                          descriptionWidth(option.rect)) +
               boxPadY;
    const int height =
        1 + ticketPadY + avatarSize + partGap + middleHeight() + partGap + box + ticketPadY + 5;
    return QSize(option.rect.width(), height);
}

void TicketCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
    const AppTheme &theme = themeOf(option);
    const auto *model = static_cast<const TicketListModel *>(index.model());
    const Ticket &ticket = model->at(index.row());
    const QRect row = option.rect;
    const QRect card = ticketCard(row);
    const QRect inner = ticketInner(row);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Elevation 4: a soft shadow under the card.
    painter->setPen(Qt::NoPen);
    // From the widest and faintest layer to the narrowest and strongest, with alphas of 0.12, 0.24
    // and 0.36 unless the theme's colour is fainter. The lowest reaches 3 pixels below the card,
    // within the 5 left free there. All come before the card, which is painted over them.
    for (int i = 3; i >= 1; --i) {
        QColor shade = theme.shadowColor;
        shade.setAlphaF(std::min<qreal>(shade.alphaF(), 0.12 * (4 - i)));
        painter->setBrush(shade);
        painter->drawRoundedRect(QRectF(card).adjusted(-i * 0.5, i, i * 0.5, i), 6, 6);
    }
    // A ticket with isReply set stands out by its fill. In the light theme the pen is still off
    // here, so that card has no edge line.
    painter->setBrush(ticket.isReply != 0 ? theme.hoverColor : theme.scaffoldBackground);
    // On the dark page the shadow below is the only edge a card in the page's colour has: an edge
    // of the shadow's colour all round closes it at the top too.
    if (!theme.light)
        painter->setPen(QPen(theme.shadowColor, 1));
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter->setPen(Qt::NoPen);

    // The number on a shadow-coloured circle with the priority dot.
    const QRect avatar(inner.left(), inner.top(), avatarSize, avatarSize);
    painter->setBrush(theme.shadowColor);
    painter->drawEllipse(avatar.adjusted(2, 2, -2, -2));
    painter->setPen(theme.secondaryHeaderColor);
    // The number has 36 of the circle's 44 pixels and is shortened beyond that.
    drawLine(painter, ticket.ticket_id, CardLook::font(16, true), avatar.adjusted(4, 2, -4, -2),
             Qt::AlignHCenter);
    painter->setPen(Qt::NoPen);
    painter->setBrush(TicketsScreen::priorityColor(ticket.priority_type));
    // Flush with the avatar's lower right corner, and painted last so that it lies over the
    // circle.
    painter->drawEllipse(QRect(avatar.right() - 14, avatar.bottom() - 14, 15, 15));
    // The date may start right after the avatar, or after the attachment button when there is a
    // file; a card without one leaves no gap.
    int dateLeft = avatar.right() + partGap;
    if (!ticket.attachment_file.value_or(QString()).isEmpty()) {
        const QRect button = attachmentRect(row);
        // The icon is 20 pixels, but the whole 28-pixel square takes the tap.
        painter->drawPixmap(button.adjusted(4, 4, -4, -4),
                            icons::pixmap(icons::IconName::Notes, theme.secondaryHeaderColor, QSize(20, 20)));
        dateLeft = button.right() + partGap;
    }
    painter->setPen(theme.secondaryHeaderColor);
    drawLine(painter, DateTypes::toTicketDate(ticket.posteddate), CardLook::font(16, true),
             QRect(dateLeft, inner.top(), inner.right() - dateLeft + 1, avatarSize), Qt::AlignRight);

    // The type and the status chip.
    const QRect chip = chipRect(row, ticket);
    // The type ends a gap before the chip, so a wide status name shortens the type and never
    // overlaps it.
    const QRect middle(inner.left(), chip.top(), chip.left() - partGap - inner.left(), chip.height());
    drawLine(painter, QStringLiteral("Type : ") + ticket.support_type, CardLook::font(16, true), middle,
             Qt::AlignLeft);
    painter->setPen(Qt::NoPen);
    painter->setBrush(TicketsScreen::statusColor(ticket.ticket_status, option.widget));
    painter->drawRoundedRect(chip, 10, 10);
    painter->setPen(theme.secondaryHeaderColor);
    drawLine(painter, ticket.ticket_statusname, CardLook::font(14, true), chip.adjusted(8, 0, -8, 0),
             Qt::AlignHCenter);

    // The description box.
    const QRect toggle = toggleRect(row);
    // The top hangs on the toggle and the bottom on the row, so the box grows with the height from
    // sizeHint. In the closed example the toggle is at 98 and the inner bottom at 127, which gives
    // 34 again.
    const QRect box(inner.left(), toggle.top() - boxPadY, inner.width(),
                    inner.bottom() - toggle.top() + boxPadY + 1);
    outline(painter, box, ColorExtenstion::getOpacity(theme.primaryColor, 0.5), 10, Qt::NoBrush);
    const bool open = model->isOpen(index.row());
    QPainterPath arrow;
    const QPointF c(toggle.left() + 8, toggle.center().y() + 0.5);
    // The arrow points down when open and right when closed.
    if (open) {
        arrow.moveTo(c + QPointF(-4, -2));
        arrow.lineTo(c + QPointF(4, -2));
        arrow.lineTo(c + QPointF(0, 3));
    } else {
        arrow.moveTo(c + QPointF(-2, -4));
        arrow.lineTo(c + QPointF(3, 0));
        arrow.lineTo(c + QPointF(-2, 4));
    }
    arrow.closeSubpath();
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme.secondaryHeaderColor);
    painter->drawPath(arrow);
    painter->setPen(theme.secondaryHeaderColor);
    drawLine(painter, QStringLiteral("Description"), CardLook::font(14), toggle.adjusted(20, 0, 0, 0),
             Qt::AlignLeft);
    // Starts right under the toggle, at the width sizeHint measured.
    if (open)
        card_text::draw(painter, ticket.issue_description, CardLook::font(14, true),
                        QRectF(toggle.left(), toggle.bottom() + 1, descriptionWidth(row), row.height()));
    painter->restore();
}

QRect TicketCardDelegate::cardRect(const QStyleOptionViewItem &option, const QModelIndex &) const {
    return ticketCard(option.rect);
}

bool TicketCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                     const QStyleOptionViewItem &option, const QModelIndex &index) {
    // Acts on the release of the left button inside the card; the margins kept for the shadow do
    // not react.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !ticketCard(option.rect).contains(mouse->position().toPoint()))
        return false;
    auto *tickets = static_cast<TicketListModel *>(model);
    const QPoint at = mouse->position().toPoint();
    const Ticket &ticket = tickets->at(index.row());
    // The order decides: without a file, a tap where the button would be falls through and opens
    // the ticket. The toggle is its 120 by 26 rectangle, so a tap on the opened text opens the
    // ticket too. The ticket reference is not used after a signal or toggle, as a receiver may
    // replace the records.
    if (!ticket.attachment_file.value_or(QString()).isEmpty() && attachmentRect(option.rect).contains(at))
        Q_EMIT attachmentTapped(index.row());
    else if (toggleRect(option.rect).contains(at))
        tickets->toggle(index.row());
    else
        Q_EMIT ticketTapped(index.row());
    return true;
}

} // namespace support_lists
