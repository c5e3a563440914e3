/*
 * Picks the pictures for a visit card's status and for the entries of its menu. A status is
 * matched to a glyph and a pair of colours, the pair is settled by the theme in force at the time
 * of the call, and the answer is a finished pixmap, or nothing for a status without a picture. A
 * running upload is looked at before the status, so it decides the picture whatever the status
 * says.
 */
#include "views/visits/visit_list_icons.h"

#include "views/common/theme_datas.h"
#include "views/common/widgets.h"

namespace {

// The status colours, and their deeper shades for the light theme: the small icons stand on white
// and on the grey of a read card, where the bright shades read at barely 2:1.
struct StatusColour {
    QColor onDark;
    QColor onLight;
    QColor now() const { return ThemeDatas::current().light ? onLight : onDark; }
};
const StatusColour kCoral{QColor(0xFF, 0x7F, 0x50), QColor(0xD8, 0x43, 0x15)};
const StatusColour kRed{QColor(0xF4, 0x43, 0x36), QColor(0xD3, 0x2F, 0x2F)};
const StatusColour kGreen{QColor(0x4C, 0xAF, 0x50), QColor(0x2E, 0x7D, 0x32)};
const StatusColour kBlue{QColor(0x21, 0x96, 0xF3), QColor(0x19, 0x76, 0xD2)};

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
    // Both EHR entries leave the switch and share the Send glyph. With no default label, a
    // compiler can warn when a new CardAction is not handled here.
    case CardAction::PostInEhr:
    case CardAction::UnpostInEhr:
        break;
    }
    return IconName::Send;
}

std::optional<QPixmap> statusPicture(VisitCardStatus status) {
    switch (status) {
    case VisitCardStatus::Paused:
        return statusIcon(IconName::Pause, kCoral.now());
    case VisitCardStatus::Warning:
        return statusIcon(IconName::Warning, kRed.now());
    case VisitCardStatus::Completed:
        return statusIcon(IconName::Verified, kGreen.now());
    case VisitCardStatus::Waiting:
        return statusIcon(IconName::Schedule, kBlue.now());
    case VisitCardStatus::WaitingToUpload:
        return statusIcon(IconName::Upload, kCoral.now());
    // The gear is built when first asked for, so the application object has to exist by then, as
    // QPixmap requires.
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
    // A card that is uploading and also loading gets the arrow here, not the gear.
    if (card.uploading)
        return icons::pixmap(IconName::Upload, icons::ThemeRole::Primary, QSize(15, 15));
    return statusPicture(card.status);
}

} // namespace visit_list_icons
