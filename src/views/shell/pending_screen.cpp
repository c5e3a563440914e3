/*
 * Puts a page bar above a label that shows the same title, and passes the back-arrow calls on to
 * that bar. The constructor creates the bar as a child of the page, so Qt deletes it with the
 * page.
 */
#include "views/shell/pending_screen.h"

#include "views/common/page_bar.h"
#include "views/common/widgets.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

PendingScreen::PendingScreen(const QString &title, QWidget *parent) : QWidget(parent), mTitle(title) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PageBarOptions bar;
    bar.placement = PageBarOptions::Title::Centred;
    bar.margins = QMargins(8, 8, 8, 8);
    bar.titleName = QStringLiteral("barTitle");
    mBar = new PageBar(this, title, bar);
    layout->addWidget(mBar);

    auto *label = widgets::plainLabel(title, this);
    label->setObjectName(QStringLiteral("screenTitle"));
    label->setAlignment(Qt::AlignCenter);
    // The stretch of 1 gives the label the height left by the bar.
    layout->addWidget(label, 1);
}

QToolButton *PendingScreen::backButton() const {
    return mBar->backButton();
}

void PendingScreen::setBackAction(std::function<void()> action) {
    mBar->setBackAction(std::move(action));
}
