/*
 * Holds the interface's colours as constants in three sets: one independent of the theme, one for
 * light and one for dark. Each value is built by argb from a packed number, and translucent
 * variants pass through withOpacity. The light and dark sets share most of their names, so a
 * change to one usually needs a look at the other.
 */
#pragma once

#include <QColor>
#include <QList>

#include <algorithm>
#include <cmath>

namespace app_colors_detail {
// A colour at an opacity from 0 to 1 (alpha rounded half away from zero, as the design tools do).
inline QColor withOpacity(QColor color, double opacity) {
    // Replaces the colour's alpha instead of multiplying it, and works on a copy, so the constant
    // passed in stays as it is. An opacity of 0.2 gives 51; 0.3 gives 76.5, rounded to 77.
    color.setAlpha(static_cast<int>(std::lround(255.0 * std::clamp(opacity, 0.0, 1.0))));
    return color;
}
// The top byte is alpha: 0xDD000000 is black at 221 of 255. QColor's constructor from a QRgb would
// ignore that byte and make the colour opaque, hence fromRgba.
inline QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}
} // namespace app_colors_detail

struct AppColors {
    static inline const QColor baseColor = app_colors_detail::argb(0xFF8E53FD);
    static inline const QColor primaryColor = app_colors_detail::argb(0xFF8E53FD);
    // An opaque colour of its own, unlike the light and dark sets, where the hover colour is the
    // primary colour at 30%.
    static inline const QColor primaryHoverColor = app_colors_detail::argb(0xFFFC7349);
    static inline const QList<QColor> gradientAppColors = {app_colors_detail::argb(0xFFF8565E),
                                                           app_colors_detail::argb(0xFFAC53CE),
                                                           app_colors_detail::argb(0xFF8E52FA)};
    // As many positions as gradientAppColors has colours, rising within 0 to 1; change the two
    // lists together.
    static inline const QList<double> gradientStops = {0.2, 0.7, 0.9};
    static inline const QColor whiteTextColor = app_colors_detail::argb(0xFFFFFFFF);
    static inline const QColor whiteIconColor = app_colors_detail::argb(0xFFFFFFFF);
    static inline const QColor greenIconColor = app_colors_detail::argb(0xFF4CAF50);
    static inline const QColor errorTextColor = app_colors_detail::argb(0xFFF44336);
    static inline const QColor greyColor = app_colors_detail::argb(0xFF9E9E9E);
};

// textColor exists only in this set, so code that picks between light and dark cannot rely on that
// name in both.
struct AppLightColors {
    static inline const QColor baseColor = app_colors_detail::argb(0xFF8E53FD);
    static inline const QColor primaryColor = app_colors_detail::argb(0xFF8E53FD);
    // Alpha 77 lets the background through, so the shade seen depends on what lies beneath.
    static inline const QColor primaryHoverColor =
        app_colors_detail::withOpacity(app_colors_detail::argb(0xFF8E53FD), 0.3);
    // The standard palette's black at 87%.
    static inline const QColor textColor = app_colors_detail::argb(0xDD000000);
    static inline const QColor webTextColor = app_colors_detail::argb(0xDD000000);
    static inline const QColor primaryTextColor = app_colors_detail::argb(0xFF060609);
    static inline const QColor shadow =
        app_colors_detail::withOpacity(app_colors_detail::argb(0xFF607D8B), 0.2);
    static inline const QColor buttonTextColor = app_colors_detail::argb(0xFFFFFFFF);
    static inline const QColor backgroundColor = app_colors_detail::argb(0xFFFFFFFF);
    static inline const QColor errorTextColor = app_colors_detail::argb(0xFFF44336);
    static inline const QColor greyColor = app_colors_detail::argb(0xFF9E9E9E);
};

struct AppDarkColors {
    static inline const QColor baseColor = app_colors_detail::argb(0xFF8E53FD);
    static inline const QColor primaryColor = app_colors_detail::argb(0xFF8E53FD);
    static inline const QColor primaryHoverColor =
        app_colors_detail::withOpacity(app_colors_detail::argb(0xFF8E53FD), 0.3);
    static inline const QColor webTextColor = app_colors_detail::argb(0xFFCCCEEF);
    static inline const QColor backgroundColor = app_colors_detail::argb(0xFF070710);
    // Based on the last colour of gradientAppColors, which differs slightly from primaryColor, and
    // set to alpha 51.
    static inline const QColor shadow =
        app_colors_detail::withOpacity(app_colors_detail::argb(0xFF8E52FA), 0.2);
    static inline const QColor buttonTextColor = app_colors_detail::argb(0xFFFFFFFF);
    static inline const QColor primaryTextColor = app_colors_detail::argb(0xFFFFFFFF);
    static inline const QColor errorTextColor = app_colors_detail::argb(0xFFF44336);
    static inline const QColor greyColor = app_colors_detail::argb(0xFF9E9E9E);
};
