#pragma once

#include <QMargins>
#include <QSize>

class QWidget;

// Sizes relative to the window. The interface is laid out for a 1366×768 window; "scaled points"
// grow and shrink with the window from there, percentages are of the window's current size.
namespace sizes {

inline constexpr QSize designSize{1366, 768};
// The smallest window content: with a title bar, borders and a desktop panel it still fits a
// 1280x720 screen. Below the design size pages scroll or compress.
inline constexpr QSize minimumWindowSize{1240, 640};

// For a screen whose free area (QScreen::availableGeometry) is `available` and a window frame of
// `frame`: the content size to open at (the design size where it fits) and the minimum (never
// more than the screen can hold, for screens smaller than 1280x720).
QSize fittedWindowSize(const QSize &available, const QMargins &frame);
QSize fittedMinimumSize(const QSize &available, const QMargins &frame);

// The size of the context's window; for no context, or one whose top-level is still being built
// (neither shown nor sized), the main window's; without one, the design size. A size taken so
// while a widget is built is a first guess: widgets that follow the window take it again on
// show and on resize.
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
