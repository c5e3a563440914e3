/*
 * Gives a walk-through step its painted background and two ways back, the Esc key and an optional
 * arrow, which both pop through the navigator. The arrow is a free child outside any layout, so
 * the page itself keeps it above the content.
 */
#include "views/onboarding/walk_page.h"

#include "views/common/extensions.h"
#include "views/common/theme_roles.h"
#include "views/onboarding/walk_glyphs.h"
#include "views/shell/navigator.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

WalkPage::WalkPage(std::optional<QColor> background, QWidget *parent)
    : QWidget(parent), mBackground(background) {
    // A plain widget takes no keyboard focus by default, and without it Esc might not reach the
    // page.
    setFocusPolicy(Qt::StrongFocus);
}

QToolButton *WalkPage::addBackArrow(const QColor &color) {
    // A second call returns the existing arrow and ignores the new colour.
    if (!mBack) {
        mBack = new QToolButton(this);
        mBack->setObjectName(QStringLiteral("back"));
        mBack->setIcon(walk_glyphs::icon(walk_glyphs::Glyph::ChevronLeft, color, 28, this));
        mBack->setIconSize(QSize(28, 28));
        mBack->setAutoRaise(true);
        mBack->setCursor(Qt::PointingHandCursor);
        mBack->setToolTip(QStringLiteral("Back"));
        theme_roles::setRole(mBack, "bareTool");
        connect(mBack, &QToolButton::clicked, this, [this] { ContextExtension::navigatorPop(this); });
        mBack->move(12, 12);
        mBack->raise();
    }
    return mBack;
}

bool WalkPage::onStack() const {
    const Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return false;
    // Compares by identity over all routes, so a page covered by another still counts.
    for (int i = 0; i < navigator->depth(); ++i) {
        if (navigator->routeWidget(i) == this)
            return true;
    }
    return false;
}

void WalkPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), mBackground.value_or(theme_roles::color(theme_roles::Color::Scaffold)));
}

void WalkPage::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        ContextExtension::navigatorPop(this);
        // The base class would ignore the key and let it travel on to the parent.
        return;
    }
    QWidget::keyPressEvent(event);
}

void WalkPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (mBack)
        mBack->raise();
}
