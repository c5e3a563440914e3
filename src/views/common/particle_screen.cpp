/*
 * Paints a gradient with dots whose opacity follows one animation each. After a random delay
 * startLoop sets a dot going; from then on each finished fade calls cycleEnded, which reverses the
 * direction and queues the next start, so the loop feeds itself. Showing, hiding and minimising
 * only pause or resume these animations. Any code that starts one must pause it at once when the
 * screen is out of sight, because setRunning acts only on running or paused ones.
 */
#include "views/common/particle_screen.h"

#include "base/common/delays.h"
#include "views/common/animation_clock.h"
#include "views/common/sizes.h"

#include <QEasingCurve>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Built on the first call and shared by all dots. The curve is symmetric: progress 0.5 stays 0.5,
// while values near 0 and 1 change slowly.
const QEasingCurve &easeInOut() {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}

const QColor gradientLeft = QColor::fromRgba(0xFF571B8B);
const QColor gradientRight = QColor::fromRgba(0xFF20388E);
const QColor dotColor = QColor::fromRgba(0xFFAF61CF);

} // namespace

// A dot whose loop has not started yields 0, so paintEvent skips it.
double ParticleData::opacityAnim() const {
    return controller ? easeInOut().valueForProgress(controller->currentValue().toDouble()) : 0.0;
}

ParticleScreen::ParticleScreen(QWidget *parent)
    : QWidget(parent), random(QRandomGenerator::securelySeeded()) {
    for (int i = 0; i < particleCount; ++i) {
        mParticles << randomParticle();
        // This reference holds only within this pass, as a later append may move the list's
        // storage. The callbacks therefore capture the index.
        ParticleData &particle = mParticles.last();
        particle.controller = new QVariantAnimation(this);
        particle.controller->setStartValue(0.0);
        particle.controller->setEndValue(1.0);
        // Never a zero period: a cycle would otherwise end as soon as it starts, over and over.
        const auto cycle = std::chrono::milliseconds(1500 + random.bounded(1000));
        // This is the length of one fade, in or out: a draw of 1500 means 3000 ms, before scaling,
        // from one place to the next.
        particle.controller->setDuration(std::max(1, delays::ms(cycle)));
        connect(particle.controller, &QVariantAnimation::valueChanged, this, [this] { update(); });
        connect(particle.controller, &QVariantAnimation::finished, this, [this, i] { cycleEnded(i); });
        // Owned by the screen: closing it first cancels the start.
        QTimer::singleShot(delays::ms(std::chrono::milliseconds(random.bounded(2000))), this,
                           [this, i] { startLoop(i); });
    }
}

ParticleData ParticleScreen::randomParticle() {
    ParticleData particle;
    particle.x = uniform();
    particle.y = uniform();
    particle.size = 5 + 8 * uniform();
    return particle;
}

// Counts dots that have ever started, paused ones included, since looping is set in startLoop and
// not cleared afterwards. runningCycles counts the ones moving now.
int ParticleScreen::loopsStarted() const {
    return int(
        std::count_if(mParticles.begin(), mParticles.end(), [](const ParticleData &p) { return p.looping; }));
}

void ParticleScreen::startLoop(int index) {
    ParticleData &particle = mParticles[index];
    particle.looping = true;
    particle.controller->setDirection(QAbstractAnimation::Forward);
    particle.controller->start();
    // Started and then paused, rather than not started: setRunning resumes only paused animations,
    // so a stopped one would stay still once the screen is shown.
    if (!inSight())
        particle.controller->pause();
}

bool ParticleScreen::inSight() const {
    return isVisible() && !window()->isMinimized();
}

// Stopped animations are passed over. They are waiting for their first start or for a queued
// restart, and both check inSight themselves.
void ParticleScreen::setRunning(bool running) {
    for (const ParticleData &particle : std::as_const(mParticles)) {
        if (running && particle.controller->state() == QAbstractAnimation::Paused)
            particle.controller->resume();
        else if (!running && particle.controller->state() == QAbstractAnimation::Running)
            particle.controller->pause();
    }
}

void ParticleScreen::cycleEnded(int index) {
    ParticleData &particle = mParticles[index];
    QVariantAnimation *controller = particle.controller;
    // The direction tells which half has just ended. After the fade in the dot stays put and fades
    // out, as a backward start begins from the end value.
    if (controller->direction() == QAbstractAnimation::Forward) {
        controller->setDirection(QAbstractAnimation::Backward);
    } else {
        // The fade out has ended at opacity 0, so the jump to a new place is not seen.
        particle.x = uniform();
        particle.y = uniform();
        controller->setDirection(QAbstractAnimation::Forward);
    }
    // Next turn of the event loop: restarting from inside finished would nest the animations.
    QMetaObject::invokeMethod(
        controller,
        [this, controller] {
            controller->start();
            // The screen may have been hidden while this call was queued, when setRunning found
            // the animation stopped and left it alone.
            if (!inSight())
                controller->pause();
        },
        Qt::QueuedConnection);
}

void ParticleScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Nothing of it can be seen in a minimised window: the dots rest there too.
    watchMinimised(this, [this](bool minimised) { setRunning(!minimised && isVisible()); });
    // Also wakes the dots whose delayed start came while the screen was hidden and which were
    // paused straight away.
    setRunning(inSight());
}

void ParticleScreen::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    setRunning(false);
}

int ParticleScreen::runningCycles() const {
    return int(std::count_if(mParticles.begin(), mParticles.end(), [](const ParticleData &p) {
        return p.controller->state() == QAbstractAnimation::Running;
    }));
}

void ParticleScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, gradientLeft);
    gradient.setColorAt(1, gradientRight);
    painter.fillRect(rect(), gradient);
    // Places are shares of this size and not of the widget's own: with a width of 800, an x of 0.5
    // puts the dot's left edge at 400. Dots keep their relative places when the window is resized.
    const QSize window = sizes::windowSize(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor);
    for (const ParticleData &particle : std::as_const(mParticles)) {
        const double opacity = particle.opacityAnim();
        if (opacity <= 0)
            continue;
        painter.setOpacity(opacity);
        painter.drawEllipse(
            QRectF(particle.x * window.width(), particle.y * window.height(), particle.size, particle.size));
    }
}
