#include "Utils/theme_roles.h"

#include "Services/local_datas.h"
#include "Utils/app_colors.h"
#include "Utils/sizes.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace theme_roles {

QColor color(Color role, const AppTheme &theme) {
    using app_colors_detail::withOpacity;
    switch (role) {
    case Color::Primary:
        return theme.primaryColor;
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
    constexpr double kept = 0.90;
    // Whole 8-bit channels, as every other colour of the theme, so that a colour read back off a
    // picture compares equal to it.
    return QColor(qRound(brand.red() * kept), qRound(brand.green() * kept), qRound(brand.blue() * kept),
                  brand.alpha());
}

const QList<QColor> &gradientColors() {
    static const QList<QColor> shaded = [] {
        QList<QColor> out;
        for (const QColor &stop : AppColors::gradientAppColors)
            out << brandShade(stop);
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
