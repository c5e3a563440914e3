/*
 * Turns a controller's amplitude events into levels from 0 to 1 and draws them as rounded bars
 * from the right edge leftwards. The list is trimmed as each level arrives, to what the current
 * width can show, so painting only walks it backwards.
 */
#include "views/visits/waveform_view.h"

#include "services/visits/recorder.h"

#include <QPainter>

#include <algorithm>

namespace recorder {

namespace {
constexpr double floorDb = -60.0;
// The largest number of bars kept whatever the width, so that a long recording does not grow it.
constexpr int maxBars = 2000;
} // namespace

WaveformView::WaveformView(QWidget *parent) : QWidget(parent), mColor(Qt::black) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void WaveformView::setController(RecorderController *controller) {
    // The old controller's connections go first, or its events would still reach this view after
    // the change.
    if (mController)
        mController->disconnect(this);
    mController = controller;
    clear();
    if (!controller)
        return;
    connect(controller, &RecorderController::amplitudeChanged, this, [this](double current, double) {
        if (mController && mController->isRecording())
            addAmplitude(current);
    });
    connect(controller, &RecorderController::stateChanged, this, [this](RecorderController::State state) {
        if (state == RecorderController::State::Stopped)
            clear();
    });
}

void WaveformView::setWaveColor(const QColor &color) {
    mColor = color;
    update();
}

void WaveformView::clear() {
    mLevels.clear();
    update();
}

void WaveformView::addAmplitude(double db) {
    // Maps -60..0 dB evenly onto 0..1: -15 dB gives 45 / 60 = 0.75, and anything above 0 dB stays
    // at 1.
    const double level = std::clamp((db - floorDb) / -floorDb, 0.0, 1.0);
    mLevels.append(level);
    const int keep = std::min(maxBars, std::max(1, capacity()));
    if (mLevels.size() > keep)
        mLevels.remove(0, mLevels.size() - keep);
    update();
}

// The extra bar is one cut by the left edge: at 102 px, 102 / 5 + 1 = 21 bars, the last at x = -1.
int WaveformView::capacity() const {
    return width() / (barWidth + barSpacing) + 1;
}

void WaveformView::paintEvent(QPaintEvent *) {
    if (mLevels.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mColor);
    const double mid = height() / 2.0;
    const int step = barWidth + barSpacing;
    int x = width() - barWidth;
    for (qsizetype i = mLevels.size() - 1; i >= 0 && x + barWidth > 0; --i, x -= step) {
        const double half = std::max(1.0, mLevels[i] * (mid - 2));
        painter.drawRoundedRect(QRectF(x, mid - half, barWidth, 2 * half), 1.5, 1.5);
    }
}

} // namespace recorder
