/*
 * Builds a placeholder page: an app bar with a back arrow and centred title, above the same title
 * repeated in the remaining space. The arrow's handler looks up the stored back action at click
 * time, so the action may be set or replaced after construction.
 */
#include "Views/pending_screens.h"

#include "Utils/extensions.h"
#include "Utils/theme_data.h"
#include "Utils/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

PendingScreen::PendingScreen(const QString &title, QWidget *parent)
    : QWidget(parent), mTitle(title), mBack(new QToolButton(this)) {
    const AppTheme &theme = ThemeDatas::of(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setProperty(ThemeDatas::roleProperty, QStringLiteral("appBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 8, 8);
    mBack->setParent(bar);
    mBack->setObjectName(QStringLiteral("back"));
    mBack->setIcon(widgets::glyphIcon(widgets::Glyph::ArrowBack, 24, theme.secondaryHeaderColor));
    mBack->setIconSize(QSize(24, 24));
    mBack->setAutoRaise(true);
    mBack->setCursor(Qt::PointingHandCursor);
    connect(mBack, &QToolButton::clicked, this, [this] {
        if (mBackAction) {
            // The local copy keeps the callable and its captures alive while it runs, even if the
            // action destroys this page and mBackAction with it; nothing after the call may touch
            // the page.
            const std::function<void()> action = mBackAction; // may delete this page
            action();
        } else {
            ContextExtension::navigatorPop(this);
        }
    });
    barLayout->addWidget(mBack);
    auto *heading = widgets::plainLabel(title, bar);
    heading->setObjectName(QStringLiteral("barTitle"));
    heading->setAlignment(Qt::AlignCenter);
    barLayout->addWidget(heading, 1);
    // Balances the arrow so that the title sits in the middle.
    barLayout->addSpacing(mBack->sizeHint().width());
    layout->addWidget(bar);

    auto *label = widgets::plainLabel(title, this);
    label->setObjectName(QStringLiteral("screenTitle"));
    label->setAlignment(Qt::AlignCenter);
    // Stretch 1 gives this label all the height the bar leaves, so its text is centred there.
    layout->addWidget(label, 1);
}

// Replaces any earlier action; passing an empty function brings back the default pop.
void PendingScreen::setBackAction(std::function<void()> action) {
    mBackAction = std::move(action);
}
