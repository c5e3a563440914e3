/*
 * Shows a menu of entries in a pop-up window that fades in and out. The owner creates an
 * AppBarPopup, fills it through addEntry() and then calls open() or openRightAligned(), which
 * measure the entries, place the window and start the fade. A click or Enter on an entry leads to
 * choose(), which emits the value once and fades the window out until it closes and deletes
 * itself. One animation serves both fades and drives the window's opacity through setFade().
 */
#include "views/shell/app_bar_popup.h"

#include "base/common/delays.h"
#include "services/common/local_datas.h"
#include "views/common/clear_scroll_area.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace app_bar_detail {

QLabel *passiveLabel(QWidget *parent) {
    auto *label = new QLabel(parent);
    // Presses belong to the entry around it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace app_bar_detail

namespace {

// The opening curve: slow at first, then straight on to the end.
QEasingCurve easeInToLinear() {
    // The curve runs from (0, 0) to (1, 1), and its low control points hold it back: after about
    // 62 percent of the time the value has only reached about 0.17.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.67, 0.03), QPointF(0.65, 0.09), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

// ---- AppBarMenuEntry

AppBarMenuEntry::AppBarMenuEntry(QString value, QColor background, QWidget *parent)
    : QAbstractButton(parent), value(std::move(value)), background(std::move(background)) {
    setObjectName(QStringLiteral("menuEntry"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint the entry when the mouse enters or leaves; paintEvent() relies on that for
    // its highlight.
    setAttribute(Qt::WA_Hover);
    // Its highlight shows where the keyboard is.
    setProperty("ownFocusMark", true);
}

// Paints the background and highlight only; the content comes from the child widgets. With the
// default transparent background the pop-up's own fill stays visible.
void AppBarMenuEntry::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), background);
    if (underMouse() || hasFocus() || isDown())
        painter.fillRect(rect(), ThemeDatas::of(this).hoverColor);
}

QSize AppBarMenuEntry::sizeHint() const {
    return layout() ? layout()->totalSizeHint() : QAbstractButton::sizeHint();
}

// ---- AppBarPopup

AppBarPopup::AppBarPopup(int minimumWidth, std::optional<int> maximumHeight, QWidget *owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      mMaximumHeight(maximumHeight) {
    setObjectName(QStringLiteral("appBarPopup"));
    // Any close deletes the pop-up, also the one Qt does for a press outside a Qt::Popup window.
    // It must therefore be made with new, and a pointer kept to it can dangle.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(minimumWidth);
    // Every pixel of the window is painted, in the scaffold colour under the entries.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ThemeDatas::of(owner).scaffoldBackground);
    setPalette(pal);

    auto *outer = new QVBoxLayout(this);
    // Room for the frame, which sets the pop-up off the page when both have the same colour.
    outer->setContentsMargins(frameWidth, frameWidth, frameWidth, frameWidth);
    QScrollArea *scroll = clearScrollArea(this);
    auto *list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("popupEntries"));
    mColumn = new QVBoxLayout(list);
    mColumn->setContentsMargins(0, 8, 0, 8);
    mColumn->setSpacing(0);
    scroll->setWidget(list);
    // The pop-up's own fill shows through (the scroll area fills the widget it takes).
    list->setAutoFillBackground(false);
    outer->addWidget(scroll);

    // Starts out invisible, so that show() in open() does not flash the whole pop-up before the
    // fade begins.
    setFade(0.0);
    mAnimation = new QVariantAnimation(this);
    connect(mAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setFade(value.toDouble()); });
}

// Entries have to be added and given their content before open(), which takes the window's size
// from them once and does not measure again.
AppBarMenuEntry *AppBarPopup::addEntry(const QString &value, QColor background) {
    auto *entry = new AppBarMenuEntry(value, std::move(background), mColumn->parentWidget());
    mColumn->addWidget(entry);
    mEntries.append(entry);
    entry->installEventFilter(this);
    connect(entry, &QAbstractButton::clicked, this, [this, value] { choose(value); });
    return entry;
}

double AppBarPopup::opacity() const {
    return mOpacity;
}

void AppBarPopup::setFade(double opacity) {
    mOpacity = opacity;
    setWindowOpacity(opacity);
}

void AppBarPopup::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(QPen(theme_roles::color(theme_roles::Color::Primary, ThemeDatas::of(this)), frameWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen draws centred on its line, so the rectangle is drawn in by half the pen. In a 200 px
    // wide window the 1 px frame runs from 0.5 to 199.5 and is not cut off at the edge.
    const double half = frameWidth / 2.0;
    painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
}

void AppBarPopup::open(QPoint globalTopLeft) {
    QWidget *list = mColumn->parentWidget();
    const int width = std::max(minimumWidth(), list->sizeHint().width() + 2 * frameWidth);
    const int inner = width - 2 * frameWidth;
    // The height is measured at the inner width, without the frame, because entries that wrap
    // their text grow taller as they get narrower.
    int height = (list->hasHeightForWidth() ? list->heightForWidth(inner) : list->sizeHint().height()) +
                 2 * frameWidth;
    if (mMaximumHeight)
        height = std::min(height, *mMaximumHeight);
    resize(width, height);

    // Kept inside the window it belongs to.
    if (QWidget *owner = parentWidget()) {
        const QWidget *window = owner->window();
        const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
        // The last position is never less than the first, as std::clamp needs. In an area from 100
        // with width 800, a 300 px pop-up may start at 600 at most; a 900 px one would give 0 and
        // is held at 100.
        const int lastX = std::max(area.left(), area.left() + area.width() - width);
        const int lastY = std::max(area.top(), area.top() + area.height() - height);
        globalTopLeft.setX(std::clamp(globalTopLeft.x(), area.left(), lastX));
        globalTopLeft.setY(std::clamp(globalTopLeft.y(), area.top(), lastY));
    }
    move(globalTopLeft);
    show();
    // The keyboard starts on the first entry, as in a menu, so that the arrows and Enter work at once.
    if (!mEntries.isEmpty())
        mEntries.first()->setFocus(Qt::PopupFocusReason);

    mAnimation->stop();
    mAnimation->setStartValue(0.0);
    mAnimation->setEndValue(1.0);
    mAnimation->setEasingCurve(easeInToLinear());
    // At least 1 ms, even where the delay comes out as 0.
    mAnimation->setDuration(std::max(1, delays::ms(transitionDuration)));
    mAnimation->start();
}

bool AppBarPopup::eventFilter(QObject *watched, QEvent *event) {
    // The keys are taken at the entry: the scroll area around the entries would scroll on the arrows.
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // Anything that is not an entry casts to null, which the list does not hold, so it gets -1 and
    // its keys pass on untouched.
    const qsizetype at = mEntries.indexOf(qobject_cast<AppBarMenuEntry *>(watched));
    if (at < 0)
        return QWidget::eventFilter(watched, event);
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        const qsizetype step = static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down ? 1 : -1;
        // Wraps round at both ends. With three entries, Up on the first gives (0 - 1 + 3) % 3 = 2,
        // the last, and Down on the last gives (2 + 1 + 3) % 3 = 0. Adding the size keeps the sum
        // from going negative.
        mEntries[(at + step + mEntries.size()) % mEntries.size()]->setFocus(Qt::TabFocusReason);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        mEntries[at]->click();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void AppBarPopup::openRightAligned(QPoint globalTopRight) {
    QWidget *list = mColumn->parentWidget();
    // The same width formula as in open(); if the two differed, the right edge would miss the
    // given point. A 240 px pop-up at x 1000 starts at 760.
    const int width = std::max(minimumWidth(), list->sizeHint().width() + 2 * frameWidth);
    open(QPoint(globalTopRight.x() - width, globalTopRight.y()));
}

void AppBarPopup::choose(const QString &value) {
    if (mClosing)
        return;
    // Set before the signal and never reset, so a second click during the fade or from within a
    // slot reports nothing.
    mClosing = true;
    // A slot connected to chosen() may destroy the pop-up, so its members are touched again only
    // if it is still there.
    const QPointer<AppBarPopup> self(this);
    Q_EMIT chosen(value);
    if (self)
        fadeOut();
}

void AppBarPopup::fadeOut() {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    mAnimation->stop();
    // Begins at the current opacity, not at 1: a choice made while the pop-up is still at 0.4
    // fades from there without a jump.
    mAnimation->setStartValue(mOpacity);
    mAnimation->setEndValue(0.0);
    mAnimation->setEasingCurve(QEasingCurve::InSine);
    mAnimation->setDuration(std::max(1, delays::ms(transitionDuration)));
    // Connected only now, so the end of the opening fade cannot close the pop-up.
    connect(mAnimation, &QVariantAnimation::finished, this, &QWidget::close, Qt::SingleShotConnection);
    mAnimation->start();
}
