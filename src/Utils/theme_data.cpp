/*
 * Builds the light and dark looks and puts one of them on the whole application. Constructing
 * ThemeDatas fills in both themes: plain colours first, then a palette and a style sheet derived
 * from them, with pixel sizes taken from the window. apply makes a fresh pair from the main
 * window, copies the chosen theme into one shared AppTheme and hands its palette and sheet to Qt.
 * current and of return that same shared object, which starts out as the light theme. Sizes are
 * plain numbers in the sheet text, so they follow a resized window only after another apply.
 */
#include "Utils/theme_data.h"

#include "Utils/app_colors.h"
#include "Utils/sizes.h"
#include "platform/navigator.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

using app_colors_detail::argb;
using app_colors_detail::withOpacity;

namespace {

// Opaque colours go out as #rrggbb, which has no room for alpha; the others need the rgba form. Qt
// style sheets take alpha on the same 0 to 255 scale that alpha() returns, so 128 is about half.
QString css(const QColor &c) {
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// A translucent overlay laid on an opaque colour, as one opaque colour (style sheets cannot layer).
QColor over(const QColor &base, const QColor &overlay) {
    // The overlay counts with its alpha, the base with the rest: a channel of 0.5 under an overlay
    // of 1.0 at alpha 0.2 becomes 0.2 + 0.4 = 0.6. The base's own alpha is not read.
    const double a = overlay.alphaF();
    return QColor::fromRgbF(float(overlay.redF() * a + base.redF() * (1 - a)),
                            float(overlay.greenF() * a + base.greenF() * (1 - a)),
                            float(overlay.blueF() * a + base.blueF() * (1 - a)));
}

// Matches a widget of any class by the value of its dynamic role property. Qt evaluates such
// selectors when it polishes the widget, so a role changed later shows only after the widget is
// polished again.
QString role(const char *name) {
    return QStringLiteral("*[%1=\"%2\"]").arg(QLatin1String(ThemeDatas::roleProperty), QLatin1String(name));
}

// What buildSheet needs beyond the AppTheme fields; the constructor fills one for each theme.
struct Extra {
    QColor buttonOverlay;
    QColor pickerText;
    bool darkMenu = false;
};

QString buildSheet(const AppTheme &t, const Extra &x, const QWidget *window) {
    const QColor primary = t.primaryColor;
    const QColor red = AppColors::errorTextColor;
    const QColor grey = AppColors::greyColor;
    const int fieldRadius = sizes::scaledPx(12, window);
    // 0.1 percent of a 1366 pixel width is 1.366, rounded to 1; at 400 pixels it would round to 0,
    // so the minimum of 1 keeps the outline visible.
    const int fieldBorder = sizes::px(sizes::widthPercent(0.1, window), 1);
    const int cardRadius = sizes::scaledPx(10, window);
    const int cardTop = sizes::scaledPx(15, window);
    const QString fields =
        QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QAbstractSpinBox");
    // A suffix binds only to the selector it touches, so it has to be added to each part of a
    // comma list: "QLineEdit, QTextEdit" with ":focus" becomes "QLineEdit:focus, QTextEdit:focus".
    auto each = [](const QString &selector, const QString &suffix) {
        QStringList parts;
        for (const QString &part : selector.split(QLatin1Char(',')))
            parts << part.trimmed() + suffix;
        return parts.join(QStringLiteral(", "));
    };

    // Rule order matters: between selectors of equal weight the later one wins. In the templates,
    // an arg call with several strings fills the lowest markers in one pass and each following
    // number takes the next one, so the arguments must stay in marker order.
    QStringList s;
    // Scaffold.
    s << QStringLiteral("MainWindow, Navigator, QMainWindow, %1 { background-color: %2; }")
             .arg(role("scaffold"), css(t.scaffoldBackground));
    // Input fields: outlined; no border when disabled.
    s << QStringLiteral("%1 { border: %2px solid %3; border-radius: %4px; padding: 4px 8px; }")
             .arg(fields)
             .arg(fieldBorder)
             .arg(css(primary))
             .arg(fieldRadius);
    s << QStringLiteral("%1 { border-color: %2; }").arg(each(fields, QStringLiteral(":focus")), css(primary));
    s << QStringLiteral("%1 { background-color: %2; }")
             .arg(each(fields, QStringLiteral(":hover")), css(withOpacity(primary, 0.1)));
    // Weighs the same as the :focus rule above and wins by coming later. The next rule has both
    // conditions and so outweighs it: a field in error is red until it gets the focus, then
    // primary.
    s << QStringLiteral("%1 { border-color: %2; }")
             .arg(each(fields, QStringLiteral("[error=\"true\"]")), css(red));
    s << QStringLiteral("%1 { border-color: %2; }")
             .arg(each(fields, QStringLiteral("[error=\"true\"]:focus")), css(primary));
    // Comes after the single-condition error rule, so a disabled field loses its border even when
    // marked as in error.
    s << QStringLiteral("%1 { border: none; }").arg(each(fields, QStringLiteral(":disabled")));
    // Cards.
    s << QStringLiteral(
             "%1 { background-color: %2; border: 1px solid %3; border-radius: %4px; margin-top: %5px; }")
             .arg(role("card"), css(t.cardColor), css(primary))
             .arg(cardRadius)
             .arg(cardTop);
    // App bar: title centred by the bar itself; a primary line along the bottom.
    s << QStringLiteral("%1 { background-color: %2; border: none; border-bottom: 1px solid %3; }")
             .arg(role("appBar"), css(t.appBarColor), css(primary));
    s << QStringLiteral("%1 QLabel { color: %2; }").arg(role("appBar"), css(t.secondaryHeaderColor));
    // Dialogs and message areas.
    s << QStringLiteral("QDialog, %1 { background-color: %2; }").arg(role("dialog"), css(t.dialogBackground));
    s << QStringLiteral("%1 QLabel { color: %2; }").arg(role("dialog"), css(t.secondaryHeaderColor));
    s << QStringLiteral("%1 { background-color: %2; border-radius: 4px; }")
             .arg(role("snack"), css(t.scaffoldBackground));
    // Popup menus.
    if (x.darkMenu)
        s << QStringLiteral("QMenu { background-color: %1; color: %2; padding: 0px; }")
                 .arg(css(t.dialogBackground), css(t.secondaryHeaderColor));
    // Elevated buttons; flat push buttons stay text buttons.
    s << QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: 4px; "
                        "padding: 6px 16px; }")
             .arg(css(primary), css(AppColors::whiteTextColor));
    // The background replaces the normal one instead of lying on it, so a translucent overlay used
    // directly would let the parent show through rather than the primary colour.
    s << QStringLiteral("QPushButton:hover, QPushButton:pressed { background-color: %1; }")
             .arg(css(over(primary, x.buttonOverlay)));
    s << QStringLiteral("QPushButton:disabled { background-color: %1; color: %2; }")
             .arg(css(withOpacity(grey, 0.3)), css(grey));
    // Has to follow the hover and disabled rules, which weigh the same; placed earlier, flat
    // buttons would take on their fills.
    s << QStringLiteral("QPushButton:flat { background-color: transparent; color: %1; }").arg(css(primary));
    // Floating action button and bottom navigation.
    s << QStringLiteral(
             "%1 { background-color: %2; color: %3; border: none; border-radius: %4px; qproperty-iconSize: "
             "%5px; }")
             .arg(role("fab"), css(primary), css(AppColors::whiteIconColor))
             .arg(sizes::scaledPx(16, window))
             .arg(sizes::scaledPx(24, window));
    // One argument fills both places of %1.
    s << QStringLiteral("%1::tab { color: %2; } %1::tab:selected { color: %3; }")
             .arg(QStringLiteral("QTabBar") +
                      QStringLiteral("[%1=\"bottomNav\"]").arg(QLatin1String(ThemeDatas::roleProperty)),
                  css(grey), css(primary));
    // Date picker.
    const QString cal = QStringLiteral("QCalendarWidget");
    // The broad rule for everything inside the calendar comes first; the QToolButton rule below
    // has equal weight and would lose to it in the opposite order.
    s << QStringLiteral("%1 QWidget { background-color: %2; color: %3; }")
             .arg(cal, css(t.dialogBackground), css(x.pickerText));
    // This is the object name Qt itself gives the calendar's navigation bar; if it did not match,
    // the rule would silently do nothing.
    s << QStringLiteral(
             "%1 QWidget#qt_calendar_navigationbar { background-color: %2; border-bottom: 1px solid %3; }")
             .arg(cal, css(t.dialogBackground), css(primary));
    s << QStringLiteral("%1 QToolButton { color: %2; background-color: transparent; border: none; }")
             .arg(cal, css(x.pickerText));
    s << QStringLiteral(
             "%1 QAbstractItemView:enabled { background-color: %2; color: %3; selection-background-color: "
             "%4; selection-color: %5; }")
             .arg(cal, css(t.dialogBackground), css(x.pickerText), css(primary),
                  css(AppColors::whiteTextColor));
    s << QStringLiteral(
             "%1 QAbstractItemView::item:hover, %1 QAbstractItemView::item:pressed { background-color: %2; }")
             .arg(cal, css(red));
    s << QStringLiteral("%1 QAbstractItemView:disabled { color: %2; }").arg(cal, css(grey));
    // Time picker.
    s << QStringLiteral("QTimeEdit { color: %1; background-color: %2; }")
             .arg(css(primary), css(t.dialogBackground));
    s << QStringLiteral("QTimeEdit::up-button, QTimeEdit::down-button { background-color: transparent; }");
    return s.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QPalette buildPalette(const AppTheme &t, const QColor &placeholder) {
    QPalette p;
    // Active and Inactive get the same colours, so widgets do not change their look when the
    // window loses the focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, t.scaffoldBackground);
        p.setColor(group, QPalette::WindowText, t.secondaryHeaderColor);
        p.setColor(group, QPalette::Base, t.cardColor);
        p.setColor(group, QPalette::AlternateBase, t.primaryColorLight);
        p.setColor(group, QPalette::Text, t.onSurface);
        p.setColor(group, QPalette::PlaceholderText, placeholder);
        p.setColor(group, QPalette::Button, t.primaryColor);
        p.setColor(group, QPalette::ButtonText, AppColors::whiteTextColor);
        p.setColor(group, QPalette::BrightText, AppColors::errorTextColor);
        p.setColor(group, QPalette::Highlight, t.primaryColor);
        p.setColor(group, QPalette::HighlightedText, AppColors::whiteTextColor);
        p.setColor(group, QPalette::Link, t.primaryColor);
        p.setColor(group, QPalette::ToolTipBase, t.dialogBackground);
        p.setColor(group, QPalette::ToolTipText, t.secondaryHeaderColor);
        p.setColor(group, QPalette::Shadow, t.shadowColor);
        p.setColor(group, QPalette::Light, t.primaryColorLight);
    }
    // Disabled sets fewer roles; those left out, such as Highlight, keep what the
    // default-constructed palette provides.
    p.setColor(QPalette::Disabled, QPalette::Window, t.scaffoldBackground);
    p.setColor(QPalette::Disabled, QPalette::Base, t.cardColor);
    p.setColor(QPalette::Disabled, QPalette::WindowText, AppColors::greyColor);
    p.setColor(QPalette::Disabled, QPalette::Text, AppColors::greyColor);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, AppColors::greyColor);
    p.setColor(QPalette::Disabled, QPalette::Button, withOpacity(AppColors::greyColor, 0.3));
    return p;
}

// Filled on the first call, with sizes from the main window or, without one, from the design size.
// The ThemeDatas constructor must not call this function, since that would re-enter the static's
// own initialisation.
AppTheme &appliedTheme() {
    static AppTheme theme = ThemeDatas(nullptr).lightTheme;
    return theme;
}

} // namespace

// Both themes are built whichever one is wanted. The window affects only the pixel sizes in the
// sheets.
ThemeDatas::ThemeDatas(const QWidget *window) {
    const QColor primary = argb(0xFF8E53FD);
    const QColor white = argb(0xFFFFFFFF);
    const QColor dark = argb(0xFF070710);

    AppTheme &l = lightTheme;
    l.light = true;
    l.primaryColor = primary;
    l.scaffoldBackground = argb(0xFFF5F5F5);
    l.secondaryHeaderColor = argb(0xFF060609);
    l.primaryColorLight = argb(0xFFF7F1FC);
    l.shadowColor = AppLightColors::shadow;
    l.hoverColor = AppLightColors::shadow;
    l.onSurface = argb(0xDD000000);
    l.cardColor = white;
    l.appBarColor = white;
    l.dialogBackground = white;
    Extra lx;
    lx.buttonOverlay = AppLightColors::primaryHoverColor;
    // Same value as onSurface; change the two together to keep calendar text in step with other
    // text.
    lx.pickerText = argb(0xDD000000);
    // The palette and sheet copy the colours as they are now, so the fields they read must be set
    // before these two calls.
    l.palette = buildPalette(l, withOpacity(l.secondaryHeaderColor, 0.3));
    l.styleSheet = buildSheet(l, lx, window);

    AppTheme &d = darkTheme;
    d.light = false;
    d.primaryColor = primary;
    d.scaffoldBackground = dark;
    d.secondaryHeaderColor = white;
    d.primaryColorLight = dark;
    d.shadowColor = AppDarkColors::shadow;
    d.hoverColor = AppLightColors::shadow;
    d.onSurface = argb(0xFFCCCEEF);
    d.cardColor = dark;
    d.appBarColor = dark;
    d.dialogBackground = dark;
    Extra dx;
    dx.buttonOverlay = AppDarkColors::primaryHoverColor;
    dx.pickerText = argb(0xFFCCCEEF);
    dx.darkMenu = true;
    d.palette = buildPalette(d, withOpacity(d.secondaryHeaderColor, 0.3));
    d.styleSheet = buildSheet(d, dx, window);
}

void ThemeDatas::apply(QApplication &app, bool light) {
    const ThemeDatas datas(MainWindow::instance());
    // A copy is needed because datas ends with this function. It is stored before Qt is told, so
    // widgets that react to the new palette or sheet already read the new theme through current.
    appliedTheme() = light ? datas.lightTheme : datas.darkTheme;
    // Once a style sheet is set the application's style is its wrapper, which has no name: keep our own note.
    static QPointer<QStyle> fusion;
    // The application owns the style once it is set. Should the style be destroyed, the QPointer
    // turns null and the next apply creates and sets a new one; otherwise switching themes leaves
    // the style alone.
    if (!fusion) {
        fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        app.setStyle(fusion);
    }
    QApplication::setPalette(appliedTheme().palette);
    app.setStyleSheet(appliedTheme().styleSheet);
}

// Gives a reference to the shared theme, not a snapshot: a later apply changes what a kept
// reference shows.
const AppTheme &ThemeDatas::current() {
    return appliedTheme();
}

// The widget is ignored, as one theme serves the whole application.
const AppTheme &ThemeDatas::of(const QWidget *) {
    return appliedTheme();
}
