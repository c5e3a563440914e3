#pragma once

#include "views/common/theme_datas.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

class QWidget;

// Colours and fonts by what they are for. Widgets do not carry colours of their own: they take a
// role (ThemeDatas::roleProperty) and the generated application sheet gives each role its look,
// so switching the theme restyles every widget from there. Painted views ask the same functions.
namespace theme_roles {

enum class Color {
    Primary, // accents, field borders, violet texts and icons on the pages
    // Filled buttons, bubbles and badges under white labels: the primary colour, a shade deeper
    // where white on it would read at under 4.5:1 (the dark theme's violet must stay light enough
    // for its texts on the near-black pages).
    PrimaryFill,
    Text,      // headings, labels, dialog and menu texts
    Body,      // running text on surfaces
    OnPrimary, // text and icons on the primary colour or a gradient
    Error,     // error texts and badges
    Muted,     // secondary lines, disabled and cancel buttons
    // Lines under a heading, dates beside a name, hints in empty fields: the text colour softened
    // only so far that it still reads at 4.5:1 on the pages, cards and dialogs of either theme.
    SecondaryText,
    Scaffold,    // page background
    Surface,     // dialogs, sheets, pop-ups
    Card,        // raised cards
    PrimaryTint, // the primary colour at 10%: soft panels and hovers
    HeadingTint, // the primary colour at 20%: day headings
    Divider,     // thin separating lines
    Shadow,
};

QColor color(Color role, const AppTheme &theme);
// The stops of the application gradient as painted: each of the brand's stops at its fill shade,
// so that the white labels on it read at 4.5:1 wherever they stand.
const QList<QColor> &gradientColors();
// The light theme's violet: a shade deeper than the brand's, for it on the light pages and white on it.
QColor brandShade(const QColor &brand);
// The lightest shade of a colour (its hue, darkened in whole percent steps) under which white
// labels read at 4.5:1 with a little to spare; the colour itself when they already do. With an
// opacity below 1 the shade comes at that opacity and is judged as laid over white, the lightest
// surface it can stand on.
QColor fillShade(const QColor &brand, double opacity = 1.0);
// A colour where it reads at 4.5:1, with a little to spare, against another (a text against the
// surface it stands on); otherwise the nearest shade of its hue that does: deeper against a lighter
// colour, lighter against a deeper one.
QColor readableAgainst(const QColor &colour, const QColor &other);
// A translucent colour laid on an opaque one, as the opaque colour shown.
QColor over(const QColor &base, const QColor &overlay);
// Against the theme applied last.
QColor color(Color role);

// A colour as style sheets write it: #rrggbb when opaque, rgba() otherwise.
QString css(const QColor &color);
QString css(Color role, const AppTheme &theme);

// The device family at a pixel size (never below one) and weight.
QFont font(int pixels, int weight = QFont::Normal);

enum class Font {
    CardName,   // a visit card's patient name
    CardReason, // its reason line
    CardDate,   // its date line, growing with the window up to just below the reason
    CardMeta,   // the appointment reason on the right
    DayHeading, // the day pill above a day's cards
};
QFont font(Font role, const QWidget *context = nullptr);

// Gives a widget its role and restyles it when the role changes after it was polished.
void setRole(QWidget *widget, const char *role);
QString roleOf(const QWidget *widget);

} // namespace theme_roles
