#include "views/common/sizes.h"

#include "views/shell/navigator.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace sizes {

namespace {
// A top-level that was neither shown nor sized has Qt's default 640x480, which is no window at
// all: a page or dialog being built, not yet placed in the window it will be shown in.
bool hasItsSize(const QWidget *window) {
    return window && window->width() > 0 && window->height() > 0 &&
           (window->isVisible() || window->testAttribute(Qt::WA_Resized));
}
} // namespace

QSize windowSize(const QWidget *context) {
    const QWidget *window = context ? context->window() : nullptr;
    if (!hasItsSize(window))
        window = MainWindow::instance();
    if (!hasItsSize(window))
        return designSize;
    return window->size();
}

namespace {
QSize roomFor(const QSize &available, const QMargins &frame) {
    return available.shrunkBy(frame).expandedTo(QSize(1, 1));
}
} // namespace

QSize fittedMinimumSize(const QSize &available, const QMargins &frame) {
    return minimumWindowSize.boundedTo(roomFor(available, frame));
}

QSize fittedWindowSize(const QSize &available, const QMargins &frame) {
    return designSize.boundedTo(roomFor(available, frame)).expandedTo(fittedMinimumSize(available, frame));
}

double widthPercent(double percent, const QWidget *context) {
    return windowSize(context).width() * percent / 100.0;
}

double heightPercent(double percent, const QWidget *context) {
    return windowSize(context).height() * percent / 100.0;
}

double scale(const QWidget *context) {
    const QSize size = windowSize(context);
    return std::min(double(size.width()) / designSize.width(), double(size.height()) / designSize.height());
}

double scaled(double points, const QWidget *context) {
    return points * scale(context);
}

int scaledPx(double points, const QWidget *context, int minimum) {
    return px(scaled(points, context), minimum);
}

int px(double value, int minimum) {
    return std::max(minimum, static_cast<int>(std::lround(value)));
}

} // namespace sizes
