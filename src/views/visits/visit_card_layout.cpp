/*
 * Works out the geometry of a visit card: row heights from the fonts, then the place of each part
 * and the text cut to fit it. Text lines stack in a left column, while menu button, status icon
 * and appointment reason stack in a right one. cardHeight and layoutCard add up the same sizes and
 * gaps separately, so a change to one has to be made in the other.
 */
#include "views/visits/visit_card_layout.h"

#include "views/common/theme_roles.h"
#include "views/visits/visit_list_icons.h"

#include <QWidget>

#include <algorithm>

namespace {

// The menu button's square and the gaps of the card's two columns.
constexpr int kOptionsSize = 26;
constexpr int kColumnGap = 6;
constexpr int kLineGap = 2;
// Left, top, right, bottom, in QMargins order.
const QMargins kCardMargins(12, 8, 6, 10);

} // namespace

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

// The icon is square, so this is its height as well.
int statusWidth(VisitCardStatus status) {
    if (status == VisitCardStatus::Loading)
        return 15;
    return visit_list_icons::statusPicture(status) ? 14 : 0;
}

int cardHeight(const CardFonts &fonts) {
    const int left = QFontMetrics(fonts.name).height() + kLineGap + QFontMetrics(fonts.dateLine).height() +
                     kLineGap + QFontMetrics(fonts.reason).height();
    // Reserves 15, the widest icon, whatever the status, so a card keeps its height when its
    // status changes. With left lines of 20, 16 and 17 the left column needs 57; a 14 high
    // appointment reason makes the right one 59, and the card is 8 + 59 + 10 = 77.
    const int right = kOptionsSize + kLineGap + 15 + kLineGap + QFontMetrics(fonts.appreason).height();
    return kCardMargins.top() + std::max(left, right) + kCardMargins.bottom();
}

int headingHeight(const CardFonts &fonts) {
    // The 12 is the pill's vertical padding: a font height of 18 gives a pill of 30 and a row of
    // 40.
    return QFontMetrics(fonts.heading).height() + 12 + dayGap;
}

QRect statusSquare(const QRect &rect, VisitCardStatus status) {
    const QRect content = rect.marginsRemoved(kCardMargins);
    // Without an icon the square is empty but keeps its top, from which layoutCard places the
    // appointment reason.
    const int width = statusWidth(status);
    // Under the menu button, at the right edge.
    return QRect(content.right() + 1 - width, content.top() + kOptionsSize + kLineGap, width, width);
}

CardTextLayout layoutCard(const VisitCard &card, const QRect &rect, const CardFonts &fonts) {
    CardTextLayout out;
    // The larger inset at the bottom leaves room for the shadow the delegate draws.
    out.body = QRectF(rect).adjusted(3, 2, -3, -5);
    const QRect content = rect.marginsRemoved(kCardMargins);
    const QFontMetrics nameMetrics(fonts.name);
    const QFontMetrics dateMetrics(fonts.dateLine);
    const QFontMetrics reasonMetrics(fonts.reason);
    const QFontMetrics appMetrics(fonts.appreason);
    // The extra pixel gives elidedText some slack; an empty text claims no width.
    const auto needs = [](const QFontMetrics &metrics, const QString &text) {
        return text.isEmpty() ? 0 : metrics.horizontalAdvance(text) + 1;
    };
    // The right column is at least as wide as its button and status icon whatever the reason.
    const int fixed = std::max(kOptionsSize, statusWidth(card.status));
    const int leftNeeds = std::max(needs(nameMetrics, card.name), needs(dateMetrics, card.dateLine));
    // With a content width of 282 and a name needing 180, room is 96: an appointment reason
    // needing 130 gets 96 and the name its 180. If the name needs 270, room is 6, the right column
    // falls back to 26 and the name is cut to 250.
    const int room = content.width() - kColumnGap - leftNeeds;
    const int right = std::max(fixed, std::min(needs(appMetrics, card.appreason), room));
    // On a very narrow card the left column shrinks to zero and does not go negative.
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
    // Without an icon the appointment reason moves up: with the square's top at 36 it starts at
    // 38, under a 14 pixel icon at 52.
    y = out.status.top() + (status > 0 ? status : 0) + kLineGap;
    out.appreason = QRect(rightEdge - right, y, right, appMetrics.height());
    out.appreasonText = appMetrics.elidedText(card.appreason, Qt::ElideRight, right);
    return out;
}

} // namespace visit_card_layout
