#pragma once

#include <QSize>

class QWidget;

// Sizes relative to the window. The interface is laid out for a 1366×768 window; "scaled points"
// grow and shrink with the window from there, percentages are of the window's current size.
namespace sizes {

inline constexpr QSize designSize{1366, 768};

// The size of the context's window; for no context, the main window's; without one, the design size.
QSize windowSize(const QWidget *context = nullptr);

// percent of the window's width / height (75 gives three quarters).
double widthPercent(double percent, const QWidget *context = nullptr);
double heightPercent(double percent, const QWidget *context = nullptr);

// The factor from design points to the window: the smaller of the two axis ratios.
double scale(const QWidget *context = nullptr);
double scaled(double points, const QWidget *context = nullptr);
// Rounded to whole pixels, never below `minimum`.
int scaledPx(double points, const QWidget *context = nullptr, int minimum = 0);
int px(double value, int minimum = 0);

} // namespace sizes
