/*
 * Builds a scroll area that paints no background of its own.
 */
#include "views/common/clear_scroll_area.h"

#include "views/common/theme_roles.h"

#include <QScrollArea>

QScrollArea *clearScrollArea(QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    theme_roles::setRole(scroll, "clearScroll");
    // The viewport is a separate widget and could fill its own background.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}
