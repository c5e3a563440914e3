#pragma once

#include "views/common/icons.h"
#include "views/shell/app_bar_popup.h"

#include <QList>
#include <QString>

// The menu under the provider's face in the app bar: one row per item, an icon beside its label.
class ProfileMenu : public AppBarPopup {
    Q_OBJECT
public:
    struct Item {
        QString label;
        QString value;
    };

    ProfileMenu(const QList<Item> &items, QWidget *owner);

    // The icon beside an item's label, by its value.
    static icons::IconName iconOf(const QString &value);
};
