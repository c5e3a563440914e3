#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

// One complete look: the colours views read, the palette and the one style sheet handed to Fusion.
struct AppTheme {
    bool light = true;
    QColor primaryColor;
    QColor scaffoldBackground;
    // The text colour of messages, dialog titles, menus, the app bar and form labels.
    QColor secondaryHeaderColor;
    QColor primaryColorLight;
    QColor shadowColor;
    QColor hoverColor;
    QColor onSurface;
    QColor cardColor;
    QColor appBarColor;
    QColor dialogBackground;
    QPalette palette;
    QString styleSheet;
};

// Builds the light and the dark theme. Sizes in scaled points follow the given window (the main
// window when none is given) at the time of building.
class ThemeDatas {
public:
    explicit ThemeDatas(const QWidget *window = nullptr);

    AppTheme lightTheme;
    AppTheme darkTheme;

    // Widgets take a themed role through this dynamic property, set before they are shown:
    // "scaffold", "card", "appBar", "dialog", "snack", "fab", "bottomNav".
    static constexpr const char *roleProperty = "klvrRole";

    // Whether the sheet rings the widget itself when it has the focus (the filled buttons).
    static bool sheetRingsFocus(const QWidget *widget);
    // Fusion with the chosen theme's palette and style sheet, for the whole application.
    static void apply(QApplication &app, bool light);
    // The theme applied last (the light one before any).
    static const AppTheme &current();
    // The theme of a context: the application has one look at a time.
    static const AppTheme &of(const QWidget *context);
};
