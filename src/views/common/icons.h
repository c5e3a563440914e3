#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

// The client's icons: SVG files of our own under assets/icons, drawn in one colour and tinted when
// loaded, so one file serves every theme and every colour a view asks for.
namespace icons {

enum class IconName {
    // Shared views.
    Settings,
    MoreVert,
    Visibility,
    VisibilityOff,
    ArrowBack,
    // The app bar and its menus.
    Person,
    Ticket,
    Feedback,
    Password,
    Exit,
    Notifications,
    // The visit panel.
    Microphone,
    Notes,
    Upload,
    Chat,
    Close,
    // The visit list.
    Pause,
    Schedule,
    Warning,
    Verified,
    Restore,
    MarkRead,
    MarkUnread,
    Send,
    Delete,
    Refresh,
    PersonAdd,
    Search,
    // The settings pages.
    DarkMode,
    LightMode,
    Save,
    Edit,
    Privacy,
    // The note view.
    Copy,
    ExpandMore,
    ExpandLess,
    Print,
    Fullscreen,
    UnfoldMore,
    UnfoldLess,
};

// The colours an icon takes from the theme applied at the time it is asked for.
enum class ThemeRole {
    Primary,   // the theme's primary colour
    Text,      // the text colour of menus, the app bar and form labels
    MutedText, // that text colour at 80%, for menu icons beside their label
    OnPrimary, // white, on primary-coloured buttons
};

// The resource path of the icon's SVG file.
QString path(IconName name);
QColor colorOf(ThemeRole role);

// The icon rendered at size (in device-independent pixels) for the given device pixel ratio, every
// painted pixel in the colour (its alpha kept as coverage). Cached per name, colour, size and ratio.
QPixmap pixmap(IconName name, const QColor &color, QSize size, qreal devicePixelRatio = 1.0);
QPixmap pixmap(IconName name, ThemeRole role, QSize size, qreal devicePixelRatio = 1.0);
// As a QIcon sharp on the screens of the context (the primary screen without one).
QIcon icon(IconName name, const QColor &color, QSize size, const QWidget *context = nullptr);
// One in a theme role is drawn in the role's colour of the theme shown at the time it is painted.
QIcon icon(IconName name, ThemeRole role, QSize size, const QWidget *context = nullptr);

} // namespace icons
