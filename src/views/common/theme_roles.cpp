#include "views/common/theme_roles.h"

#include "services/common/local_datas.h"
#include "views/common/app_colors.h"
#include "views/common/sizes.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace theme_roles {

namespace {

double linear(double channel) {
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double ratio(const QColor &a, const QColor &b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// 4.5:1 is the least a text may read at, as painted: the smoothed edges of a small label never
// reach its full white (an 11-pixel line on the gradient shows #fbf7fc at most), so the flat colours
// keep a margin that holds such a label at 4.5:1.
constexpr double wanted = 4.85;

// Whole 8-bit channels, as every other colour of the theme, so that a colour read back off a
// picture compares equal to it.
QColor scaled(const QColor &c, double kept, int alpha) {
    return QColor(qRound(c.red() * kept), qRound(c.green() * kept), qRound(c.blue() * kept), alpha);
}

} // namespace

QColor color(Color role, const AppTheme &theme) {
    using app_colors_detail::withOpacity;
    switch (role) {
    case Color::Primary:
        return theme.primaryColor;
    case Color::PrimaryFill:
        return fillShade(theme.primaryColor);
    case Color::Text:
        return theme.secondaryHeaderColor;
    case Color::Body:
        return theme.onSurface;
    case Color::OnPrimary:
        return AppColors::whiteTextColor;
    case Color::Error:
        // The red of the error lines reads at under 4:1 on the light pages; a deeper red does not.
        return theme.light ? QColor(0xD3, 0x2F, 0x2F) : AppColors::errorTextColor;
    case Color::Muted:
        return AppColors::greyColor;
    case Color::SecondaryText:
        return withOpacity(theme.secondaryHeaderColor, 0.62);
    case Color::Scaffold:
        return theme.scaffoldBackground;
    case Color::Surface:
        return theme.dialogBackground;
    case Color::Card:
        return theme.cardColor;
    case Color::PrimaryTint:
        return withOpacity(theme.primaryColor, 0.1);
    case Color::HeadingTint:
        return withOpacity(theme.primaryColor, 0.2);
    case Color::Divider:
        return withOpacity(AppColors::greyColor, 0.4);
    case Color::Shadow:
        return theme.shadowColor;
    }
    return theme.primaryColor;
}

QColor brandShade(const QColor &brand) {
    // The same hue and saturation, 10 % less light: enough for white labels on it, and for it on the
    // light pages, to reach 4.5:1.
    return scaled(brand, 0.90, brand.alpha());
}

QColor over(const QColor &base, const QColor &overlay) {
    const double a = overlay.alphaF();
    return QColor::fromRgbF(float(overlay.redF() * a + base.redF() * (1 - a)),
                            float(overlay.greenF() * a + base.greenF() * (1 - a)),
                            float(overlay.blueF() * a + base.blueF() * (1 - a)));
}

QColor fillShade(const QColor &brand, double opacity) {
    const double a = std::clamp(opacity, 0.0, 1.0);
    const int alpha = opacity < 1.0 ? int(std::lround(255.0 * a)) : brand.alpha();
    for (int percent = 100; percent > 0; --percent) {
        const QColor shade = scaled(brand, percent / 100.0, alpha);
        QColor laid = shade;
        laid.setAlphaF(float(a));
        if (ratio(Qt::white, over(Qt::white, laid)) >= wanted)
            return shade;
    }
    return QColor(0, 0, 0, alpha);
}

QColor readableAgainst(const QColor &colour, const QColor &other) {
    if (ratio(colour, other) >= wanted)
        return colour;
    const bool deepen = luminance(other) > luminance(colour);
    for (int percent = 99; percent > 0; --percent) {
        QColor shade;
        if (deepen) {
            shade = scaled(colour, percent / 100.0, colour.alpha());
        } else {
            // Towards white: the same hue, lighter.
            const double towards = 1.0 - percent / 100.0;
            shade = QColor(qRound(colour.red() + (255 - colour.red()) * towards),
                           qRound(colour.green() + (255 - colour.green()) * towards),
                           qRound(colour.blue() + (255 - colour.blue()) * towards), colour.alpha());
        }
        if (ratio(shade, other) >= wanted)
            return shade;
    }
    return deepen ? QColor(0, 0, 0, colour.alpha()) : QColor(255, 255, 255, colour.alpha());
}

const QList<QColor> &gradientColors() {
    static const QList<QColor> shaded = [] {
        QList<QColor> out;
        for (const QColor &stop : AppColors::gradientAppColors)
            out << fillShade(stop);
        return out;
    }();
    return shaded;
}

QColor color(Color role) {
    return color(role, ThemeDatas::current());
}

QString css(const QColor &c) {
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString css(Color role, const AppTheme &theme) {
    return css(color(role, theme));
}

QFont font(int pixels, int weight) {
    QFont f = LocalDatas::deviceFontStyle();
    f.setPixelSize(std::max(1, pixels));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QFont font(Font role, const QWidget *context) {
    switch (role) {
    case Font::CardName:
        return font(13, QFont::Bold);
    case Font::CardReason:
        return font(12);
    case Font::CardDate:
        // Grows with the window from its 10 points but stays below the reason, so the name leads,
        // then the reason, then the date line.
        return font(std::min(sizes::scaledPx(10, context, 1), 11));
    case Font::CardMeta:
        return font(11);
    case Font::DayHeading:
        return font(14, QFont::Bold);
    }
    return font(12);
}

void setRole(QWidget *widget, const char *role) {
    const QString name = QString::fromLatin1(role);
    if (roleOf(widget) == name)
        return;
    widget->setProperty(ThemeDatas::roleProperty, name);
    // Property selectors are matched at polish time: a widget already polished must be polished again.
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

QString roleOf(const QWidget *widget) {
    return widget->property(ThemeDatas::roleProperty).toString();
}

} // namespace theme_roles
