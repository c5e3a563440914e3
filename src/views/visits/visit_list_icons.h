#pragma once

#include "views/common/icons.h"
#include "views/visits/visit_card.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <optional>

// The visit list's icons, taken from the client's icon set.
namespace visit_list_icons {

QIcon listIcon(icons::IconName name, int size, const QColor &color);
// The icon of a menu entry.
icons::IconName entryGlyph(CardAction entry);
// The status icon of a card at rest (no icon for empty and other statuses); a loading card
// shows the turning gear of the common views instead.
std::optional<QPixmap> statusPicture(VisitCardStatus status);
// The status icon of a card: the upload arrow while its recording is being uploaded (the gear
// stands for a note being made), else its status's picture.
std::optional<QPixmap> cardPicture(const VisitCard &card);

} // namespace visit_list_icons
