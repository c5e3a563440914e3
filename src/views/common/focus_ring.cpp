/*
 * Draws a ring around the focused control while the keyboard is in use. An event filter on the
 * whole application switches keyboard mode on at a key press and off at a mouse press, and focus
 * changes choose the target. These changes, and moves of the target or its ancestors, queue one
 * placement for a later turn of the event loop. The placement works out the rectangle and its
 * clip, then shows or hides the ring, and painting uses only what it stored.
 */
#include "views/common/focus_ring.h"

#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace {

constexpr int ringWidth = 2;
// How far outside the control the ring stands: a gap of one pixel, then the ring.
constexpr int ringReach = 3;

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

} // namespace

FocusRing::FocusRing(QWidget *window) : QWidget(window) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
    // A control may have the focus before the ring exists, and focusChanged reports only later
    // changes.
    follow(QApplication::focusWidget());
}

FocusRing *FocusRing::attach(QWidget *window) {
    if (!window)
        return nullptr;
    // Each window keeps a single ring, so attaching again gives back the one already there.
    if (FocusRing *ring = of(window))
        return ring;
    return new FocusRing(window->window());
}

FocusRing *FocusRing::of(const QWidget *window) {
    if (!window)
        return nullptr;
    // Relies on the name set in the constructor and on the ring being a direct child of the
    // top-level window.
    return window->window()->findChild<FocusRing *>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly);
}

bool FocusRing::wantsRing(const QWidget *widget) {
    if (!widget || qobject_cast<const QAbstractItemView *>(widget) ||
        widget->property("ownFocusMark").toBool() || ThemeDatas::sheetRingsFocus(widget))
        return false;
    // Tab never lands on it: a page or a panel that holds the focus for its keys, not a control.
    if (!(widget->focusPolicy() & Qt::TabFocus))
        return false;
    const QWidget *window = widget->window();
    // A widget that fills most of the window gets no ring: in one of 1000 by 800 it must cover
    // less than 720000 square pixels. The 64-bit product keeps the multiplication from
    // overflowing.
    return window && widget != window &&
           qint64(widget->width()) * widget->height() < qint64(window->width()) * window->height() * 9 / 10;
}

void FocusRing::repaintOnModeChange(QWidget *view, QWidget *surface) {
    // The window needs its ring before this is called, otherwise nothing is connected. The unique
    // connection lets a view call this repeatedly without multiplying the repaints.
    if (FocusRing *ring = of(view))
        connect(ring, &FocusRing::keyboardModeChanged, surface, qOverload<>(&QWidget::update),
                Qt::UniqueConnection);
}

void FocusRing::follow(QWidget *now) {
    QWidget *window = parentWidget();
    // Focus that moves to another window, such as a separate dialog, leaves this ring without a
    // target.
    mTarget = now && window && now->window() == window ? now : nullptr;
    scheduleUpdate();
}

void FocusRing::scheduleUpdate() {
    if (mQueued)
        return;
    mQueued = true;
    // After the event that moved things: the layouts have placed the control by then.
    QTimer::singleShot(0, this, [this] {
        // Cleared before placing, so that a change arriving during place() can queue another
        // round.
        mQueued = false;
        place();
    });
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        // A modifier alone does not count, so holding Shift or Ctrl for a click brings up no ring.
        // The filter also sees objects that are not widgets and other windows, hence the type
        // check before the cast.
        if (!mKeyboard && !isModifierKey(static_cast<QKeyEvent *>(event)->key()) && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == parentWidget()) {
            mKeyboard = true;
            scheduleUpdate();
            Q_EMIT keyboardModeChanged(true);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (mKeyboard && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == parentWidget()) {
            mKeyboard = false;
            scheduleUpdate();
            Q_EMIT keyboardModeChanged(false);
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (mKeyboard && mTarget && watched->isWidgetType() && watched != this) {
            auto *widget = static_cast<QWidget *>(watched);
            // When an ancestor moves, the control shifts in the window without a move event of its
            // own, so ancestors count too.
            if (widget == mTarget || widget->isAncestorOf(mTarget))
                scheduleUpdate();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::place() {
    QWidget *window = parentWidget();
    QWidget *target = mTarget;
    const bool show =
        window && mKeyboard && target && target->hasFocus() && target->isVisible() && wantsRing(target);
    if (!show) {
        mShown = false;
        mRing = QRect();
        hide();
        return;
    }
    const int inset = target->property("focusRingInset").toInt();
    const QRect own = target->rect().adjusted(inset, inset, -inset, -inset);
    // A control of 100 by 30 at (50, 40) with no inset gets a ring of 106 by 36 at (47, 37).
    mRing = QRect(target->mapTo(window, own.topLeft()), own.size())
                .adjusted(-ringReach, -ringReach, ringReach, ringReach);
    mRound = target->property("focusRingRound").toBool();
    // Cut where the control is scrolled out of sight, not at every box around it.
    QRect clip = window->rect();
    for (QWidget *w = target; w && w != window; w = w->parentWidget()) {
        auto *area = w->parentWidget() ? qobject_cast<QAbstractScrollArea *>(w->parentWidget()) : nullptr;
        if (area && area->viewport() == w)
            clip &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    }
    mClip = clip;
    // The widget covers only the visible part, while mRing keeps the full rectangle, so a
    // half-scrolled control shows a cut ring and not a smaller one.
    const QRect area = mRing & clip;
    if (area.isEmpty()) {
        mShown = false;
        hide();
        return;
    }
    mShown = true;
    setGeometry(area);
    raise();
    QWidget::show();
    update();
}

void FocusRing::paintEvent(QPaintEvent *) {
    if (!mShown)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // mRing and mClip are in the window's coordinates; this shift lets both be used unchanged.
    painter.translate(-pos());
    painter.setClipRect(mClip);
    const AppTheme &theme = ThemeDatas::of(this);
    painter.setPen(QPen(theme_roles::color(theme_roles::Color::Text, theme), ringWidth));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so pulling the path in by 1 keeps the whole 2 px line inside
    // mRing and leaves the gap of 1 px to the control.
    const QRectF ring =
        QRectF(mRing).adjusted(ringWidth / 2.0, ringWidth / 2.0, -ringWidth / 2.0, -ringWidth / 2.0);
    // Half the shorter side gives fully round ends: a ring of 106 by 36 is drawn at 104 by 34 with
    // a radius of 17.
    const double radius = mRound ? std::min(ring.width(), ring.height()) / 2.0 : 6.0;
    painter.drawRoundedRect(ring, radius, radius);
}
