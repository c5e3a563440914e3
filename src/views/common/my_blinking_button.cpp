/*
 * Draws a coloured notice whose opacity one looping animation drives between 0 and 1. The
 * constructor puts a fully transparent opacity effect on the whole widget, so the painted fill and
 * the child button fade together. A show event builds and starts the animation, a hide event
 * destroys it, and in between minimising only pauses it.
 */
#include "views/common/my_blinking_button.h"

#include "base/common/delays.h"
#include "views/common/animation_clock.h"
#include "views/common/theme_roles.h"
#include "views/shell/app_bar_popup.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

#include <algorithm>

using app_bar_detail::textFont;

// ---- MyBlinkingButton

MyBlinkingButton::MyBlinkingButton(QString text, QColor color, QWidget *parent)
    : QWidget(parent), text(std::move(text)), color(std::move(color)) {
    setObjectName(QStringLiteral("offlineNotice"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The parameter of the same name has been moved from by now, so the member is read through
    // this.
    mButton = new QPushButton(this->text, this);
    mButton->setObjectName(QStringLiteral("offlineNoticeButton"));
    mButton->setFlat(true);
    mButton->setFocusPolicy(Qt::NoFocus);
    mButton->setFont(textFont(14, QFont::Medium));
    // The fill is the notice's own colour, painted under the button; the text takes its colour by role.
    theme_roles::setRole(mButton, "noticeButton");
    // Pressing it does nothing: it only tells.
    layout->addWidget(mButton);

    mEffect = new QGraphicsOpacityEffect(this);
    mEffect->setOpacity(0.0);
    setGraphicsEffect(mEffect);
}

void MyBlinkingButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}

double MyBlinkingButton::opacity() const {
    return mEffect->opacity();
}

bool MyBlinkingButton::isBlinking() const {
    return animationController && animationController->state() == QAbstractAnimation::Running;
}

void MyBlinkingButton::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (isBlinking())
        return;
    // Reached with no animation, where delete does nothing, or with a paused one, which is
    // replaced so that the fade begins again from 0.
    delete animationController;
    animationController = new QVariantAnimation(this);
    // Up over one half period, down over the next, for as long as it is shown.
    animationController->setStartValue(0.0);
    animationController->setKeyValueAt(0.5, 1.0);
    animationController->setEndValue(0.0);
    // The peak lies at 0.5, so if delays::ms returns 1000, the notice is opaque at 1000 ms and
    // transparent again at 2000. The floor of 2 keeps the duration above zero even if the scaled
    // value is 0.
    animationController->setDuration(std::max(2, 2 * delays::ms(halfPeriod)));
    animationController->setLoopCount(-1);
    connect(animationController, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { mEffect->setOpacity(value.toDouble()); });
    animationController->start();
    // No blinking for a minimised window.
    watchMinimised(this, [this](bool minimised) {
        // The callback can come while the notice is hidden, when hideEvent has already reset the
        // pointer.
        if (!animationController)
            return;
        if (minimised)
            animationController->pause();
        else if (animationController->state() == QAbstractAnimation::Paused)
            animationController->resume();
    });
    // Covers a window already minimised at this moment. It has to follow start(), because a
    // stopped animation cannot be paused.
    if (window()->isMinimized())
        animationController->pause();
}

void MyBlinkingButton::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // The pointer is reset as well as deleted, since isBlinking and the minimise callback both
    // test it. Zero opacity then keeps the next show from flashing the last frame.
    delete animationController;
    animationController = nullptr;
    mEffect->setOpacity(0.0);
}
