/*
 * Chooses the pictures for the visit list. A card's picture is settled in two steps: cardPicture
 * looks at the upload flag first and otherwise passes the status on to statusPicture, which pairs
 * it with a glyph and a colour. An unset result means there is no picture to draw. Icons for
 * entries go another way, with entryGlyph mapping an action to a glyph name and listIcon giving a
 * name its size and colour.
 */
#include "Views/visit_list_icons.h"

#include "Utils/widgets.h"

namespace {

const QColor kCoral(0xFF, 0x7F, 0x50);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kBlue(0x21, 0x96, 0xF3);

QPixmap statusIcon(icons::IconName name, const QColor &color) {
    return icons::pixmap(name, color, QSize(14, 14));
}

} // namespace

namespace visit_list_icons {

using icons::IconName;

QIcon listIcon(IconName name, int size, const QColor &color) {
    return icons::icon(name, color, QSize(size, size));
}

IconName entryGlyph(CardAction entry) {
    switch (entry) {
    case CardAction::Restore:
        return IconName::Restore;
    case CardAction::Read:
        return IconName::MarkRead;
    case CardAction::Unread:
        return IconName::MarkUnread;
    case CardAction::Delete:
        return IconName::Delete;
    case CardAction::PostInEhr:
    case CardAction::UnpostInEhr:
        break;
    }
    // Both EHR actions break out of the switch to here and so share one glyph; a value outside the
    // enumerators ends here too.
    return IconName::Send;
}

std::optional<QPixmap> statusPicture(VisitCardStatus status) {
    switch (status) {
    case VisitCardStatus::Paused:
        return statusIcon(IconName::Pause, kCoral);
    case VisitCardStatus::Warning:
        return statusIcon(IconName::Warning, kRed);
    case VisitCardStatus::Completed:
        return statusIcon(IconName::Verified, kGreen);
    case VisitCardStatus::Waiting:
        return statusIcon(IconName::Schedule, kBlue);
    case VisitCardStatus::Loading: {
        // Cached: every loading card of a long list paints the same gear.
        static const QPixmap gear =
            widgets::gradientChanger(widgets::glyph(widgets::Glyph::Settings, 15, Qt::black));
        return gear;
    }
    case VisitCardStatus::Empty:
    case VisitCardStatus::Other:
        break;
    }
    return std::nullopt;
}

std::optional<QPixmap> cardPicture(const VisitCard &card) {
    // The upload flag outranks the status: a Completed card that is still uploading shows the
    // upload glyph, not the green one.
    if (card.uploading)
        return icons::pixmap(IconName::Upload, icons::ThemeRole::Primary, QSize(15, 15));
    return statusPicture(card.status);
}

} // namespace visit_list_icons
