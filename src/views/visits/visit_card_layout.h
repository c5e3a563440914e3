#pragma once

#include "views/visits/visit_card.h"

#include <QFont>
#include <QRect>
#include <QStaticText>
#include <QString>

class QWidget;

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
// The width a card of this status gives its icon (none without one).
int statusWidth(VisitCardStatus status);
// Where a card of this status shows its icon.
QRect statusSquare(const QRect &rect, VisitCardStatus status);

} // namespace visit_card_layout
