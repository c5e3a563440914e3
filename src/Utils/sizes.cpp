/*
 * Turns design measurements and percentages into sizes for a real window. The percentage and scale
 * helpers ask windowSize anew on each call, so a result goes stale once the window is resized.
 */
#include "Utils/sizes.h"

#include "platform/navigator.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace sizes {

QSize windowSize(const QWidget *context) {
    const QWidget *window = context ? context->window() : nullptr;
    if (!window)
        window = MainWindow::instance();
    // A window with no width or height would bring the scale down to zero, so the design size
    // stands in.
    if (!window || window->width() <= 0 || window->height() <= 0)
        return designSize;
    return window->size();
}

double widthPercent(double percent, const QWidget *context) {
    return windowSize(context).width() * percent / 100.0;
}

double heightPercent(double percent, const QWidget *context) {
    return windowSize(context).height() * percent / 100.0;
}

double scale(const QWidget *context) {
    const QSize size = windowSize(context);
    // A 2732×768 window gives min(2.0, 1.0) = 1.0, so scaled content still fits the tighter axis.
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
