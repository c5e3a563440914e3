/*
 * Fills a popup with one entry per item, in list order. An item's value goes to the entry and also
 * picks the icon, while its label is only the text shown.
 */
#include "views/shell/profile_menu.h"

#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"

#include <QHBoxLayout>
#include <QLabel>

using app_bar_detail::css;
using app_bar_detail::passiveLabel;
using app_bar_detail::textFont;

ProfileMenu::ProfileMenu(const QList<Item> &items, QWidget *owner) : AppBarPopup(0, std::nullopt, owner) {
    setObjectName(QStringLiteral("profileMenu"));
    for (const Item &item : items) {
        AppBarMenuEntry *entry = addEntry(item.value);
        entry->setFixedHeight(48);
        auto *line = new QHBoxLayout(entry);
        line->setContentsMargins(16, 0, 16, 0);
        line->setSpacing(12);
        QLabel *glyph = passiveLabel(entry);
        glyph->setObjectName(QStringLiteral("icon"));
        // Rendered once for the owner's pixel ratio, or for 1.0 without an owner.
        glyph->setPixmap(icons::pixmap(iconOf(item.value), icons::ThemeRole::MutedText, QSize(24, 24),
                                       owner ? owner->devicePixelRatioF() : 1.0));
        QLabel *label = passiveLabel(entry);
        label->setObjectName(QStringLiteral("label"));
        label->setText(item.label);
        label->setFont(textFont(14));
        theme_roles::setRole(label, "text");
        line->addWidget(glyph);
        // Only the label stretches, so with a 24 px icon the texts line up at 16 + 24 + 12 = 52
        // px.
        line->addWidget(label, 1);
    }
}

// Matching is exact and case-sensitive: "tickets" gives Ticket, but "Tickets" falls through to
// Exit, as does any value without a branch here.
icons::IconName ProfileMenu::iconOf(const QString &value) {
    if (value == QLatin1String("profile"))
        return icons::IconName::Person;
    if (value == QLatin1String("tickets"))
        return icons::IconName::Ticket;
    if (value == QLatin1String("feedback"))
        return icons::IconName::Feedback;
    if (value == QLatin1String("change_passcode"))
        return icons::IconName::Password;
    return icons::IconName::Exit;
}
