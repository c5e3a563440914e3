#include "views/common/theme_datas.h"

#include "views/common/app_colors.h"
#include "views/common/app_designs.h"
#include "views/common/sizes.h"
#include "views/common/theme_roles.h"
#include "views/shell/navigator.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>

using app_colors_detail::argb;
using app_colors_detail::withOpacity;
using theme_roles::css;
// Style sheets cannot layer: a translucent overlay is written as the opaque colour it shows.
using theme_roles::over;

namespace {

QString role(const char *name) {
    return QStringLiteral("*[%1=\"%2\"]").arg(QLatin1String(ThemeDatas::roleProperty), QLatin1String(name));
}

// A role under a type: as specific as "parent QLabel", so a role written later in the sheet wins over
// the look a dialog or the app bar gives the labels inside them.
QString typed(const char *type, const char *name) {
    return QStringLiteral("%1[%2=\"%3\"]")
        .arg(QLatin1String(type), QLatin1String(ThemeDatas::roleProperty), QLatin1String(name));
}

// Filled buttons by role: the fill, the corner and the padding.
struct Filled {
    const char *name;
    theme_roles::Color fill;
    int radius;
    int paddingV;
    int paddingH;
};
constexpr Filled filled[] = {{"dialogButton", theme_roles::Color::PrimaryFill, 8, 10, 10},
                             {"dialogCancelButton", theme_roles::Color::Muted, 8, 10, 10},
                             {"statusButton", theme_roles::Color::PrimaryFill, 8, 10, 20},
                             {"cancelButton", theme_roles::Color::Muted, 8, 10, 28},
                             {"continueButton", theme_roles::Color::PrimaryFill, 8, 8, 16},
                             {"verifyButton", theme_roles::Color::PrimaryFill, 4, 8, 16},
                             {"optOutButton", theme_roles::Color::Muted, 4, 8, 16},
                             {"actionButton", theme_roles::Color::PrimaryFill, 6, 6, 24}};

// The looks of single widgets by role. They come last in the sheet so that they win over the type
// rules above (the plain push button, its hover and disabled looks), as the widgets' own sheets did.
void addWidgetRoles(QStringList &s, const AppTheme &t, const QWidget *window) {
    using theme_roles::Color;
    auto c = [&t](Color role) { return css(theme_roles::color(role, t)); };
    auto w = [](const char *name) { return typed("QWidget", name); };
    auto b = [](const char *name) { return typed("QPushButton", name); };
    auto tool = [](const char *name) { return typed("QToolButton", name); };

    // Texts.
    const std::pair<const char *, Color> texts[] = {{"text", Color::Text},
                                                    {"accentText", Color::Primary},
                                                    {"lightText", Color::OnPrimary},
                                                    {"errorText", Color::Error}};
    for (const auto &[name, color] : texts)
        s << QStringLiteral("%1 { color: %2; background: transparent; }").arg(w(name), c(color));
    // A field's typed text in the heading colour.
    s << QStringLiteral("%1 { color: %2; }").arg(w("fieldText"), c(Color::Text));
    // Secondary lines: features not included, light labels.
    s << QStringLiteral("%1 { color: %2; background: transparent; }").arg(w("mutedText"), c(Color::Muted));
    // Lines under a heading or beside a value: the text colour softened, legible on either theme.
    s << QStringLiteral("%1 { color: %2; background: transparent; }")
             .arg(w("secondaryText"), c(Color::SecondaryText));

    // Lines and panels.
    s << QStringLiteral("%1 { color: %2; }").arg(w("divider"), c(Color::Divider));
    s << QStringLiteral("%1 { background-color: %2; }").arg(w("mutedRule"), c(Color::Muted));
    s << QStringLiteral("%1 { background-color: %2; border: none; }").arg(w("accentRule"), c(Color::Primary));
    s << QStringLiteral("%1 { background-color: %2; border: none; }").arg(w("textRule"), c(Color::Text));
    s << QStringLiteral("%1 { background-color: %2; }").arg(w("tintPanel"), c(Color::PrimaryTint));
    s << QStringLiteral("%1 { background-color: %2; border-radius: 12px; }")
             .arg(w("roundTintPanel"), c(Color::PrimaryTint));

    // Dialog frames: the dialog background at their corners (the labels inside follow the dialog rule).
    s << QStringLiteral("%1 { border-radius: 6px; }").arg(w("dialog"));
    s << QStringLiteral("%1 { border-radius: 8px; }").arg(w("panelDialog"));
    s << QStringLiteral("%1 { border-radius: 12px; }").arg(w("roundDialog"));
    s << QStringLiteral("%1 { border: 1px solid %2; border-radius: 6px; }")
             .arg(w("outlinedDialog"), css(withOpacity(t.primaryColor, 0.4)));

    // Filled buttons: the fill, white text, no border; corner and padding by use.
    // White on the plain grey reads at under 3:1; the grey fills are a shade darker.
    const QString mutedFill = css(argb(0xFF757575));
    for (const Filled &f : filled) {
        s << QStringLiteral(
                 "%1 { background-color: %2; color: %3; border: none; border-radius: %4px; padding: "
                 "%5px %6px; }")
                 .arg(b(f.name), f.fill == Color::Muted ? mutedFill : c(f.fill), c(Color::OnPrimary))
                 .arg(f.radius)
                 .arg(f.paddingV)
                 .arg(f.paddingH);
        // A border: none button draws no focus frame, so the keyboard's place would not show: a ring
        // in the text colour, inside the same size (the padding gives way to it).
        s << QStringLiteral("%1:focus { border: 2px solid %2; padding: %3px %4px; }")
                 .arg(b(f.name), c(Color::Text))
                 .arg(f.paddingV - 2)
                 .arg(f.paddingH - 2);
    }
    s << QStringLiteral("%1:disabled { background-color: %2; }").arg(b("continueButton"), c(Color::Muted));
    // Outlined, filled while checked (toggles).
    s << QStringLiteral("%1 { background: transparent; color: %2; border: 1px solid %2; border-radius: 6px; "
                        "padding: 6px 24px; }")
             .arg(b("outlineButton"), c(Color::Primary));
    s << QStringLiteral("%1:checked, %2:checked { background-color: %3; color: %4; }")
             .arg(b("outlineButton"), b("actionButton"), c(Color::PrimaryFill), c(Color::OnPrimary));
    // Text buttons.
    s << QStringLiteral("%1 { color: %2; border: none; padding: 8px 14px; }")
             .arg(b("pickerButton"), c(Color::Primary));
    s << QStringLiteral("%1 { color: %2; background: transparent; padding: 4px 0px; }")
             .arg(b("linkButton"), c(Color::Text));
    // A picked row and the template chips.
    s << QStringLiteral("%1 { text-align: left; padding: 10px; border: 1px solid %2; border-radius: 6px; "
                        "background: transparent; color: %3; }")
             .arg(b("searchCard"), c(Color::Primary), c(Color::Text));
    s << QStringLiteral("%1 { border: 1px solid %2; border-radius: 14px; padding: 4px 12px; background: "
                        "transparent; color: %3; }")
             .arg(b("chip"), c(Color::Primary), c(Color::Text));
    s << QStringLiteral("%1:checked { background-color: %2; }")
             .arg(b("chip"), css(withOpacity(t.primaryColor, 0.3)));
    // Icon buttons and scroll areas that show what lies under them.
    s << QStringLiteral("%1 { border: none; background: transparent; }").arg(tool("bareTool"));
    s << QStringLiteral("%1 { padding: 0px; border: none; background: transparent; }").arg(tool("iconTool"));
    // The icon buttons of a page's bar (back, add, the note's print and full screen) and those beside
    // a field: the style's raised look under the mouse or the focus is a shade of the primary colour,
    // on which the icons in the text or the primary colour all but vanished.
    s << QStringLiteral("%1 { border: none; border-radius: 4px; padding: 3px; background: transparent; } "
                        "%1:hover, %1:focus { background-color: %2; }")
             .arg(tool("pageBarTool"), c(Color::PrimaryTint));
    // A tool button that reads as a heading: the palette's button text is white, for the gradient
    // buttons, so a plain tool button's label would vanish on a light surface.
    s << QStringLiteral("%1, %1:checked, %1:hover { color: %2; border: none; background: transparent; }")
             .arg(tool("textTool"), c(Color::Text));
    s << QStringLiteral("%1 { border: none; background: transparent; }").arg(b("bareButton"));
    s << QStringLiteral("%1 { background: transparent; }").arg(typed("QScrollArea", "clearScroll"));
    s << QStringLiteral("%1 { background: transparent; border: none; }").arg(w("clearFrame"));
    // Round tool buttons on the primary colour.
    s << QStringLiteral(
             "%1 { background-color: %2; border: none; border-radius: 28px; qproperty-iconSize: %3px; }")
             .arg(tool("chatFab"), c(Color::PrimaryFill))
             .arg(sizes::scaledPx(24, window));
    s << QStringLiteral("%1 { background-color: %2; border: none; border-radius: 16px; }")
             .arg(tool("roundClose"), c(Color::PrimaryFill));

    // Choices and lists.
    s << QStringLiteral("%1 { border: 1px solid %2; border-radius: 8px; padding: 6px 10px; color: %3; }")
             .arg(typed("QComboBox", "formChoice"), c(Color::Primary), c(Color::Text));
    s << QStringLiteral("%1 { border: 1px solid %2; border-radius: 6px; padding: 6px; }")
             .arg(typed("QComboBox", "choice"), c(Color::Primary));
    s << QStringLiteral("%1 { background-color: %2; color: %3; border: 1px solid %4; border-radius: 6px; }")
             .arg(typed("QListWidget", "suggestions"), c(Color::Surface), c(Color::Text), c(Color::Primary));
    s << QStringLiteral("%1::item { padding: 8px 12px; }").arg(typed("QListWidget", "suggestions"));
    // The player's position.
    const QString slider = typed("QSlider", "playerSlider");
    s << QStringLiteral("%1::groove:horizontal { height: 4px; background: %2; border-radius: 2px; }")
             .arg(slider, css(withOpacity(t.primaryColor, 0.3)));
    s << QStringLiteral("%1::sub-page:horizontal { background: %2; border-radius: 2px; }")
             .arg(slider, c(Color::Primary));
    s << QStringLiteral(
             "%1::handle:horizontal { background: %2; width: 12px; margin: -4px 0; border-radius: 6px; }")
             .arg(slider, c(Color::Primary));

    // Snack bars: the plain one on the page background, the one with an action on the primary colour.
    s << QStringLiteral("%1 QLabel, %1 QToolButton { color: %2; background: transparent; border: none; }")
             .arg(role("snack"), c(Color::Text));
    s << QStringLiteral("%1 { background-color: %2; }")
             .arg(role("actionSnack"), css(theme_roles::fillShade(t.primaryColor, 0.8)));
    s << QStringLiteral("%1 QLabel { color: %2; background: transparent; }")
             .arg(role("actionSnack"), c(Color::OnPrimary));
    s << QStringLiteral("%1 QPushButton { color: %2; background-color: %3; border: none; border-radius: 4px; "
                        "padding: 6px 12px; }")
             .arg(role("actionSnack"), c(Color::Text), c(Color::Scaffold));
    // The addendum panel: its recording card on the soft tint, its round buttons on the page colour.
    s << QStringLiteral("%1 { background-color: %2; border: none; border-radius: 10px; text-align: left; }")
             .arg(b("addendumCard"), c(Color::PrimaryTint));
    s << QStringLiteral("%1 { background-color: %2; color: %3; border: none; border-radius: 20px; }")
             .arg(tool("roundTool"), c(Color::Scaffold), c(Color::Primary));
    s << QStringLiteral("%1 { background-color: %2; color: %3; border: none; border-radius: 20px; }")
             .arg(tool("roundRedTool"), c(Color::Scaffold), c(Color::Error));
    // The note that something was done for the provider: white on green.
    s << QStringLiteral("%1 { background-color: %2; } %1 QLabel { color: %3; background: transparent; }")
             .arg(role("successSnack"), css(AppColors::greenIconColor), c(Color::OnPrimary));
}

// The looks of the support pages, the chat panel, the passcode sheet and the app bar's pieces.
void addScreenRoles(QStringList &s, const AppTheme &t) {
    using theme_roles::Color;
    auto c = [&t](Color role) { return css(theme_roles::color(role, t)); };
    auto w = [](const char *name) { return typed("QWidget", name); };
    auto tool = [](const char *name) { return typed("QToolButton", name); };

    // Decorated fields: the outline their decoration gives; a field that also takes the heading
    // colour for its text keeps the standard outline.
    auto fields = [](const char *name) {
        QStringList parts;
        for (const char *type : {"QLineEdit", "QTextEdit", "QPlainTextEdit", "QComboBox", "QAbstractSpinBox"})
            parts << typed(type, name);
        return parts.join(QStringLiteral(", "));
    };
    const InputDecoration standard = AppDesigns::inputDec(t);
    s << standard.styleSheet(fields(standard.role)) + standard.styleSheet(fields("fieldText"));
    const InputDecoration web = AppDesigns::webDec(QString());
    s << web.styleSheet(fields(web.role));
    // A drop-down's arrow sits inside its rounded outline; the style's own button for it is a
    // square in the palette's button colour drawn over the outline's corner.
    s << QStringLiteral(
        "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; "
        "width: 22px; border: none; background: transparent; }");
    s << QStringLiteral(
             "QComboBox::down-arrow { image: url(:/assets/sheet/drop_down_arrow_%1.svg); width: 12px; "
             "height: 12px; }")
             .arg(t.light ? QStringLiteral("dark") : QStringLiteral("light"));
    const InputDecoration templ = AppDesigns::templateDec(t, QString());
    s << templ.styleSheet(fields(templ.role));

    // Outlined cards and boxes.
    s << QStringLiteral("%1 { border: 1px solid %2; border-radius: 8px; }")
             .arg(w("outlineCard"), css(t.shadowColor));
    s << QStringLiteral("%1 { border: 1px solid %2; border-radius: 10px; }")
             .arg(w("descriptionBox"), css(withOpacity(t.primaryColor, 0.5)));
    s << QStringLiteral("%1 { border: 1px solid %2; border-radius: 10px; }")
             .arg(tool("outlineTool"), c(Color::Primary));
    s << QStringLiteral("%1 { background-color: %2; border: none; }")
             .arg(w("faintRule"), css(withOpacity(t.secondaryHeaderColor, 0.2)));
    // Ticket cards: a replied ticket on the hover colour.
    for (const auto &[name, fill] :
         {std::pair{"ticketCard", t.scaffoldBackground}, std::pair{"repliedTicketCard", t.hoverColor}})
        s << QStringLiteral("%1 { background-color: %2; border: 1px solid %3; border-radius: 8px; }")
                 .arg(w(name), css(fill), css(t.shadowColor));
    // Ticket status chips by status.
    for (const auto &[name, base] :
         {std::pair{"pendingChip", t.secondaryHeaderColor}, std::pair{"progressChip", t.hoverColor},
          std::pair{"statusChip", t.primaryColor}})
        s << QStringLiteral("%1 { background-color: %2; border-radius: 10px; padding: 3px 10px; }")
                 .arg(w(name), css(withOpacity(base, 0.2)));
    // The reply sheet rising from the bottom.
    s << QStringLiteral("%1 { background-color: %2; border: 1px solid %3; border-top-left-radius: 16px; "
                        "border-top-right-radius: 16px; }")
             .arg(w("sheetDialog"), c(Color::Surface), css(t.shadowColor));
    s << QStringLiteral("%1 QLabel { color: %2; }").arg(role("sheetDialog"), c(Color::Text));
    // Errors stay red on the sheet: the rule above is as specific as the error role and comes later.
    s << QStringLiteral("%1 %2 { color: %3; }").arg(role("sheetDialog"), w("errorText"), c(Color::Error));

    // The chat panel: its box, the day chips, the bubbles and the send button.
    s << QStringLiteral("%1 { background-color: %2; border-radius: 8px; }")
             .arg(w("chatBox"), c(Color::Scaffold));
    s << QStringLiteral("%1 { background-color: %2; border-radius: 4px; padding: 2px 8px; }")
             .arg(w("dayChip"), c(Color::Divider));
    s << QStringLiteral(
             "%1 { background-color: %2; border-top-left-radius: 16px; border-top-right-radius: 16px; "
             "border-bottom-left-radius: 16px; border-bottom-right-radius: 0px; }")
             .arg(w("ownBubble"), c(Color::PrimaryFill));
    s << QStringLiteral("%1 QLabel { color: %2; }").arg(role("ownBubble"), c(Color::OnPrimary));
    s << QStringLiteral(
             "%1 { background-color: %2; border-top-left-radius: 16px; border-top-right-radius: 16px; "
             "border-bottom-left-radius: 0px; border-bottom-right-radius: 16px; }")
             .arg(w("scribeBubble"), c(Color::Scaffold));
    s << QStringLiteral("%1 QLabel { color: %2; }").arg(role("scribeBubble"), c(Color::Text));
    s << QStringLiteral("%1, %1 > QWidget > QWidget { background: transparent; }")
             .arg(typed("QScrollArea", "clearListScroll"));
    s << QStringLiteral("%1 { background-color: %2; border: none; border-radius: 20px; }")
             .arg(tool("sendButton"), c(Color::PrimaryFill));
    s << QStringLiteral("%1:disabled { background-color: %2; }").arg(tool("sendButton"), c(Color::Muted));

    // The passcode sheet: outlined round keys (the keys are 72 pixels square), bare function keys.
    const QString sheet = role("passcodeSheet");
    s << QStringLiteral("%1 { background-color: %2; }").arg(sheet, c(Color::Scaffold));
    s << QStringLiteral("%1 QPushButton { color: %2; background: transparent; border: 1px solid %2; "
                        "border-radius: 36px; font-size: 26px; }")
             .arg(sheet, c(Color::Primary));
    s << QStringLiteral("%1 QPushButton:pressed { background-color: %2; }")
             .arg(sheet, css(withOpacity(t.primaryColor, 60 / 255.0)));
    s << QStringLiteral("%1 QPushButton#fingerprintButton, %1 QPushButton#backspaceButton, "
                        "%1 QPushButton#cancelButton { border: none; }")
             .arg(sheet);
    s << QStringLiteral("%1 QPushButton#cancelButton { font-size: 18px; border-radius: 8px; padding: 8px; }")
             .arg(sheet);

    // Buttons drawn over a fill or gradient of their own: only the text and a light press.
    s << QStringLiteral("%1 { color: %2; background: transparent; border: none; border-radius: 4px; "
                        "padding: 8px 16px; }")
             .arg(typed("QPushButton", "noticeButton"), c(Color::OnPrimary));
    const QString gradient = typed("QPushButton", "gradientButton");
    s << QStringLiteral("%1 { background: transparent; border: none; border-radius: 4px; min-height: 30px; }")
             .arg(gradient);
    // A light veil under the mouse took the white label on the coral end under 4.5:1: a shade.
    s << QStringLiteral("%1:hover { background: rgba(0, 0, 0, 24); }").arg(gradient);
    s << QStringLiteral("%1:pressed { background: rgba(0, 0, 0, 48); }").arg(gradient);
}

// The note view: its cards on the card colour (the transcript raised on the primary colour), the
// editor's light box with black text in both themes, the formatting strip and the column's lines.
void addNoteRoles(QStringList &s, const AppTheme &t) {
    using theme_roles::Color;
    auto c = [&t](Color role) { return css(theme_roles::color(role, t)); };
    auto w = [](const char *name) { return typed("QWidget", name); };

    s << QStringLiteral("%1 { background-color: %2; border-radius: 8px; }")
             .arg(w("noteCard"), c(Color::Card));
    // The margin is the band the card paints its shadow in.
    s << QStringLiteral("%1 { background-color: %2; border-radius: 8px; margin: 0px 3px 8px 3px; }")
             .arg(w("raisedNoteCard"), css(withOpacity(t.primaryColor, 0.3)));
    s << QStringLiteral("%1 { background-color: %2; border-radius: 6px; }")
             .arg(w("noteHeader"), c(Color::PrimaryTint));
    s << QStringLiteral("%1 { color: %2; }").arg(w("accentDivider"), c(Color::Primary));
    s << QStringLiteral("%1 { background: transparent; }").arg(typed("QScrollBar", "clearScrollBar"));
    // Black on a light box: it reads the same in the dark theme. No field padding: the section's
    // read-only text, painted without an editor, stands where the editor shows it.
    s << QStringLiteral("%1 { border: none; padding: 0px; background: transparent; color: #000000; "
                        "selection-background-color: rgba(128, 128, 128, 77); selection-color: #000000; }")
             .arg(typed("QTextEdit", "noteEditor"));
    const QString box =
        QStringLiteral("%1 { background-color: %2; border: 1px solid #E0E0E0; border-radius: 8px; }");
    s << box.arg(w("noteEditorBox"), QStringLiteral("#ffffff"));
    // The primary colour at 10 % over white while the section is edited.
    s << box.arg(w("editingNoteEditorBox"), css(over(Qt::white, withOpacity(t.primaryColor, 0.1))));
    s << QStringLiteral("%1 { background-color: #EEEEEE; border-radius: 8px; }").arg(w("noteToolbar"));
    s << QStringLiteral("%1 QToolButton { color: #222222; border: none; padding: 4px 8px; }")
             .arg(role("noteToolbar"));
    s << QStringLiteral("%1 QToolButton:checked { background-color: #D6D6D6; border-radius: 4px; }")
             .arg(role("noteToolbar"));
    s << QStringLiteral("%1 { color: #BDBDBD; }").arg(w("noteToolbarSeparator"));
}

struct Extra {
    QColor buttonOverlay;
    QColor pickerText;
    bool darkMenu = false;
};

QString buildSheet(const AppTheme &t, const Extra &x, const QWidget *window) {
    const QColor primary = t.primaryColor;
    // Under white labels.
    const QColor fill = theme_roles::color(theme_roles::Color::PrimaryFill, t);
    const QColor red = AppColors::errorTextColor;
    const QColor grey = AppColors::greyColor;
    // A style sheet draws a square box once the radius passes half the field's height: on a full HD
    // window the scaled radius outgrew the list's one-line fields, which lost their rounding.
    const int fieldRadius = std::min(sizes::scaledPx(12, window), 14);
    const int fieldBorder = sizes::px(sizes::widthPercent(0.1, window), 1);
    const int cardRadius = sizes::scaledPx(10, window);
    const int cardTop = sizes::scaledPx(15, window);
    const QString fields =
        QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QAbstractSpinBox");
    auto each = [](const QString &selector, const QString &suffix) {
        QStringList parts;
        for (const QString &part : selector.split(QLatin1Char(',')))
            parts << part.trimmed() + suffix;
        return parts.join(QStringLiteral(", "));
    };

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
    s << QStringLiteral("%1 { border-color: %2; }")
             .arg(each(fields, QStringLiteral("[error=\"true\"]")), css(red));
    s << QStringLiteral("%1 { border-color: %2; }")
             .arg(each(fields, QStringLiteral("[error=\"true\"]:focus")), css(primary));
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
    for (const char *dialog : {"dialog", "panelDialog", "roundDialog", "outlinedDialog"}) {
        s << QStringLiteral("%1 { background-color: %2; }").arg(role(dialog), css(t.dialogBackground));
        s << QStringLiteral("%1 QLabel { color: %2; }").arg(role(dialog), css(t.secondaryHeaderColor));
    }
    s << QStringLiteral("QDialog { background-color: %1; }").arg(css(t.dialogBackground));
    // Tool buttons with a label sit on pages and cards, not on the gradient the palette's white
    // button text is for; a role gives a tool button on a coloured surface its own colour.
    s << QStringLiteral("QToolButton { color: %1; }").arg(css(t.secondaryHeaderColor));
    // Outlined: on the page's own colour, a snack bar over a form read as loose text over its fields.
    s << QStringLiteral("%1 { background-color: %2; border: 1px solid %3; border-radius: 4px; }")
             .arg(role("snack"), css(t.scaffoldBackground), css(primary));
    // Check boxes draw their own box. The style outlines it in a shade of the window colour, which a
    // transparent background or the dark theme's near-black surfaces leave invisible: only the labels
    // showed. A ticked box is filled inside its frame.
    // The padding is the same ticked or not: a ticked box grown by it was cut at its top and bottom.
    s << QStringLiteral(
             "QCheckBox::indicator { width: 10px; height: 10px; padding: 2px; border: 2px solid %1; "
             "border-radius: 3px; background-color: %2; }")
             .arg(css(primary), css(t.cardColor));
    s << QStringLiteral("QCheckBox::indicator:checked { background-color: %1; background-clip: content; }")
             .arg(css(primary));
    s << QStringLiteral("QCheckBox::indicator:disabled { border-color: %1; }").arg(css(grey));
    // Radio circles likewise: the style's own outline is a shade of the window colour, lost on the
    // dark theme's surfaces.
    s << QStringLiteral(
             "QRadioButton::indicator { width: 10px; height: 10px; padding: 2px; border: 2px solid "
             "%1; border-radius: 9px; background-color: %2; }")
             .arg(css(primary), css(t.cardColor));
    s << QStringLiteral("QRadioButton::indicator:checked { background-color: %1; background-clip: content; "
                        "border-radius: 9px; }")
             .arg(css(primary));
    s << QStringLiteral("QRadioButton::indicator:disabled { border-color: %1; }").arg(css(grey));

    // Popup menus: on the dialog colour, framed in the primary colour, so that a menu never reads as
    // loose text over the page beneath it (the dark menu's colour is the page's own). The dark
    // menu has no inner spacing. Its rows, headings and choices, are in the text colour.
    s << QStringLiteral("QMenu { background-color: %1; color: %2; border: 1px solid %3; padding: %4; }")
             .arg(css(t.dialogBackground), css(t.secondaryHeaderColor), css(primary),
                  x.darkMenu ? QStringLiteral("0px") : QStringLiteral("4px 0px"));
    s << QStringLiteral(
             "QMenu::item { background-color: transparent; color: %1; padding: 6px 24px 6px 16px; }")
             .arg(css(t.secondaryHeaderColor));
    s << QStringLiteral("QMenu::item:selected { background-color: %1; color: %2; }")
             .arg(css(over(t.dialogBackground, withOpacity(primary, 0.2))), css(t.secondaryHeaderColor));
    s << QStringLiteral("QMenu::item:disabled { color: %1; }").arg(css(grey));
    // A drop-down list's open list is a menu as well; the few pixels its holder leaves above and
    // below the list are of the list's colour.
    s << QStringLiteral("QComboBoxPrivateContainer { background-color: %1; }").arg(css(t.dialogBackground));
    s << QStringLiteral(
             "QComboBox QAbstractItemView { background-color: %1; color: %2; border: 1px solid %3; "
             "selection-background-color: %4; selection-color: %2; outline: 0px; }")
             .arg(css(t.dialogBackground), css(t.secondaryHeaderColor), css(primary),
                  css(over(t.dialogBackground, withOpacity(primary, 0.2))));
    // Elevated buttons; flat push buttons stay text buttons.
    s << QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: 4px; "
                        "padding: 6px 16px; }")
             .arg(css(fill), css(AppColors::whiteTextColor));
    // The overlay lightens the fill: deepened again where the label would read under 4.5:1 on it.
    s << QStringLiteral("QPushButton:hover, QPushButton:pressed { background-color: %1; }")
             .arg(css(theme_roles::fillShade(over(fill, x.buttonOverlay))));
    s << QStringLiteral("QPushButton:disabled { background-color: %1; color: %2; }")
             .arg(css(withOpacity(grey, 0.3)), css(grey));
    s << QStringLiteral("QPushButton:flat { background-color: transparent; color: %1; }").arg(css(primary));
    // Floating action button and bottom navigation.
    s << QStringLiteral(
             "%1 { background-color: %2; color: %3; border: none; border-radius: %4px; qproperty-iconSize: "
             "%5px; }")
             .arg(role("fab"), css(fill), css(AppColors::whiteIconColor))
             .arg(sizes::scaledPx(16, window))
             .arg(sizes::scaledPx(24, window));
    s << QStringLiteral("%1::tab { color: %2; } %1::tab:selected { color: %3; }")
             .arg(QStringLiteral("QTabBar") +
                      QStringLiteral("[%1=\"bottomNav\"]").arg(QLatin1String(ThemeDatas::roleProperty)),
                  css(grey), css(primary));
    // Table headings carry white labels on the fill. The style's own sections lighten and grey the
    // button colour, which left the labels at 3:1.
    s << QStringLiteral("QHeaderView::section { background-color: %1; color: %2; border: none; "
                        "border-right: 1px solid %3; padding: 2px 4px; }")
             .arg(css(fill), css(AppColors::whiteTextColor), css(t.scaffoldBackground));
    // Date picker.
    const QString cal = QStringLiteral("QCalendarWidget");
    s << QStringLiteral("%1 QWidget { background-color: %2; color: %3; }")
             .arg(cal, css(t.dialogBackground), css(x.pickerText));
    s << QStringLiteral(
             "%1 QWidget#qt_calendar_navigationbar { background-color: %2; border-bottom: 1px solid %3; }")
             .arg(cal, css(t.dialogBackground), css(primary));
    s << QStringLiteral("%1 QToolButton { color: %2; background-color: transparent; border: none; }")
             .arg(cal, css(x.pickerText));
    s << QStringLiteral(
             "%1 QAbstractItemView:enabled { background-color: %2; color: %3; selection-background-color: "
             "%4; selection-color: %5; }")
             .arg(cal, css(t.dialogBackground), css(x.pickerText), css(fill), css(AppColors::whiteTextColor));
    s << QStringLiteral(
             "%1 QAbstractItemView::item:hover, %1 QAbstractItemView::item:pressed { background-color: %2; }")
             .arg(cal, css(red));
    s << QStringLiteral("%1 QAbstractItemView:disabled { color: %2; }").arg(cal, css(grey));
    // Time picker.
    s << QStringLiteral("QTimeEdit { color: %1; background-color: %2; }")
             .arg(css(primary), css(t.dialogBackground));
    s << QStringLiteral("QTimeEdit::up-button, QTimeEdit::down-button { background-color: transparent; }");
    addWidgetRoles(s, t, window);
    addScreenRoles(s, t);
    addNoteRoles(s, t);
    return s.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QPalette buildPalette(const AppTheme &t, const QColor &placeholder) {
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, t.scaffoldBackground);
        p.setColor(group, QPalette::WindowText, t.secondaryHeaderColor);
        p.setColor(group, QPalette::Base, t.cardColor);
        p.setColor(group, QPalette::AlternateBase, t.primaryColorLight);
        p.setColor(group, QPalette::Text, t.onSurface);
        p.setColor(group, QPalette::PlaceholderText, placeholder);
        // Filled buttons and the selection carry white labels.
        const QColor fill = theme_roles::color(theme_roles::Color::PrimaryFill, t);
        p.setColor(group, QPalette::Button, fill);
        p.setColor(group, QPalette::ButtonText, AppColors::whiteTextColor);
        p.setColor(group, QPalette::BrightText, AppColors::errorTextColor);
        p.setColor(group, QPalette::Highlight, fill);
        p.setColor(group, QPalette::HighlightedText, AppColors::whiteTextColor);
        p.setColor(group, QPalette::Link, t.primaryColor);
        p.setColor(group, QPalette::ToolTipBase, t.dialogBackground);
        p.setColor(group, QPalette::ToolTipText, t.secondaryHeaderColor);
        p.setColor(group, QPalette::Shadow, t.shadowColor);
        p.setColor(group, QPalette::Light, t.primaryColorLight);
    }
    p.setColor(QPalette::Disabled, QPalette::Window, t.scaffoldBackground);
    p.setColor(QPalette::Disabled, QPalette::Base, t.cardColor);
    p.setColor(QPalette::Disabled, QPalette::WindowText, AppColors::greyColor);
    p.setColor(QPalette::Disabled, QPalette::Text, AppColors::greyColor);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, AppColors::greyColor);
    p.setColor(QPalette::Disabled, QPalette::Button, withOpacity(AppColors::greyColor, 0.3));
    return p;
}

AppTheme &appliedTheme() {
    static AppTheme theme = ThemeDatas(nullptr).lightTheme;
    return theme;
}

} // namespace

ThemeDatas::ThemeDatas(const QWidget *window) {
    const QColor primary = argb(0xFF8E53FD);
    const QColor white = argb(0xFFFFFFFF);
    const QColor dark = argb(0xFF070710);

    AppTheme &l = lightTheme;
    l.light = true;
    // On the light pages the brand violet reads at a little under 4.5:1, and so do white labels on
    // it; a shade deeper reaches it. The dark theme keeps the brand's own violet, which its texts
    // need to read on the near-black pages.
    l.primaryColor = theme_roles::brandShade(primary);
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
    lx.pickerText = argb(0xDD000000);
    l.palette = buildPalette(l, theme_roles::color(theme_roles::Color::SecondaryText, l));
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
    d.palette = buildPalette(d, theme_roles::color(theme_roles::Color::SecondaryText, d));
    d.styleSheet = buildSheet(d, dx, window);
}

bool ThemeDatas::sheetRingsFocus(const QWidget *widget) {
    const QString name = widget ? widget->property(roleProperty).toString() : QString();
    return !name.isEmpty() && std::any_of(std::begin(filled), std::end(filled),
                                          [&name](const Filled &f) { return name == QLatin1String(f.name); });
}

void ThemeDatas::apply(QApplication &app, bool light) {
    const ThemeDatas datas(MainWindow::instance());
    appliedTheme() = light ? datas.lightTheme : datas.darkTheme;
    // Once a style sheet is set the application's style is its wrapper, which has no name: keep our own note.
    static QPointer<QStyle> fusion;
    if (!fusion) {
        fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        app.setStyle(fusion);
    }
    QApplication::setPalette(appliedTheme().palette);
    app.setStyleSheet(appliedTheme().styleSheet);
}

const AppTheme &ThemeDatas::current() {
    return appliedTheme();
}

const AppTheme &ThemeDatas::of(const QWidget *) {
    return appliedTheme();
}
