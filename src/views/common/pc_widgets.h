#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QString>
#include <QToolButton>

#include <functional>
#include <optional>

class QMenu;
class QVariantAnimation;

// One entry of the option menu: its value is its text in lower case.
struct PopupMenuEntry {
    QString text;
    QString value;
    QIcon icon;
    QColor color;
};

// The three-dot option button of the visit cards.
class PopUpMenuWidget : public QToolButton {
    Q_OBJECT
public:
    PopUpMenuWidget(std::function<void(const QString &)> onSelected, QList<PopupMenuEntry> items,
                    QWidget *parent = nullptr);

    const std::function<void(const QString &)> onSelected;
    const QList<PopupMenuEntry> items;

    // One entry: the icon before the text, both in the colour (the primary colour when none).
    static PopupMenuEntry popupMenu(const QString &text, const QIcon &icon,
                                    std::optional<QColor> color = std::nullopt);

    QMenu *entriesMenu() const { return mMenu; }
    // Where the menu opens: 20 to the left of and 30 below the button's corner (global).
    QPoint menuPosition() const;
    void openMenu();

private:
    QMenu *mMenu;
    QVariantAnimation *mOpening;
};

// The action cards of the start-visit panel, with the base text style taken at construction.
class PcWidgets {
public:
    PcWidgets();

    QFont textStyle;

    // A gradient card of the given width and 20% of the window height; a press anywhere runs onTap.
    QWidget *newDesign(const QString &description, const QIcon &icon, std::function<void()> onTap,
                       const QString &title, double width, QWidget *parent = nullptr) const;
};
