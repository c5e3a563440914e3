/*
 * Describes borders and input fields as plain values and turns them into style sheet rules,
 * painting or widget settings. The AppDesigns functions fill a ShapeDesign or InputDecoration,
 * some from the theme of a context widget. An InputDecoration works in two parts: styleSheet
 * writes the border rules, while applyTo gives a field its hint and role. setError then flips the
 * property that the error rules select on.
 */
#include "views/common/app_designs.h"

#include "views/common/app_colors.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"

#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextEdit>

namespace {
// Alpha is written from 0 to 255 like the other channels: the primary colour at 0.4 becomes
// rgba(142, 83, 253, 102).
QString rgba(const QColor &c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Adds the suffix to every part of a selector list: "QLineEdit, QTextEdit" with ":focus" becomes
// "QLineEdit:focus, QTextEdit:focus". Appending it once would restrict only the last part. It
// splits at each comma, so a selector must not contain one inside an attribute value.
QString each(const QString &selector, const QString &suffix) {
    QStringList parts;
    for (const QString &part : selector.split(QLatin1Char(','), Qt::SkipEmptyParts))
        parts << part.trimmed() + suffix;
    return parts.join(QStringLiteral(", "));
}
} // namespace

QString ShapeDesign::styleSheet(const QString &selector) const {
    return QStringLiteral("%1 { border: %2px solid %3; border-radius: %4px; }")
        .arg(selector)
        .arg(sizes::px(edgeWidth, 1))
        .arg(rgba(edgeColor))
        .arg(sizes::px(radius));
}

void ShapeDesign::paint(QPainter &painter, const QRectF &rect, const QColor &fill) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(edgeColor, edgeWidth));
    painter.setBrush(fill);
    // A pen is centred on its path, so the outline is drawn half a width inside; with a width of 2
    // the path moves in by 1 on each side and the stroke stays within rect.
    const QRectF inner = rect.adjusted(edgeWidth / 2, edgeWidth / 2, -edgeWidth / 2, -edgeWidth / 2);
    if (circle)
        painter.drawEllipse(inner);
    else
        painter.drawRoundedRect(inner, radius, radius);
    painter.restore();
}

QString InputDecoration::styleSheet(const QString &selector) const {
    const int width = sizes::px(borderWidth, 1);
    const int corner = sizes::px(radius);
    QString sheet = QStringLiteral("%1 { border: %2px solid %3; border-radius: %4px; padding: 4px 8px; }\n")
                        .arg(selector)
                        .arg(width)
                        .arg(rgba(enabledBorder))
                        .arg(corner);
    // The order of these rules counts. :focus and [error="true"] weigh the same, so the later one
    // wins and a field in error keeps its error colour; :disabled comes last to remove the border
    // even then.
    sheet += QStringLiteral("%1 { border-color: %2; }\n")
                 .arg(each(selector, QStringLiteral(":focus")), rgba(focusedBorder));
    sheet += QStringLiteral("%1 { border-color: %2; }\n")
                 .arg(each(selector, QStringLiteral("[error=\"true\"]")), rgba(errorBorder));
    sheet += QStringLiteral("%1 { border-color: %2; }\n")
                 .arg(each(selector, QStringLiteral("[error=\"true\"]:focus")), rgba(focusedErrorBorder));
    sheet += QStringLiteral("%1 { border: none; }\n").arg(each(selector, QStringLiteral(":disabled")));
    return sheet;
}

// Sets no borders and no label; those fields of the decoration are not read here. A widget of
// another type gets no hint text but still receives the palette and the role.
void InputDecoration::applyTo(QWidget *field) const {
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->setPlaceholderText(hintText);
    else if (auto *text = qobject_cast<QTextEdit *>(field))
        text->setPlaceholderText(hintText);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->setPlaceholderText(hintText);
    // An unset hintColor is an invalid QColor, which leaves the field's palette untouched.
    if (hintColor.isValid()) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::PlaceholderText, hintColor);
        field->setPalette(palette);
    }
    theme_roles::setRole(field, role);
}

// The property name has to match the [error="true"] selectors in styleSheet. An unset property
// reads as false, so clearing a fresh field does nothing.
void InputDecoration::setError(QWidget *field, bool error) {
    if (field->property("error").toBool() == error)
        return;
    field->setProperty("error", error);
    // Qt does not evaluate property selectors again when a dynamic property changes; unpolishing
    // and polishing makes the new border take effect.
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->update();
}

ShapeDesign AppDesigns::border() {
    return ShapeDesign{6, app_colors_detail::withOpacity(AppColors::primaryColor, 0.4), 1, false};
}

// The radius stays 0 because paint draws an ellipse for a circle and does not use it.
ShapeDesign AppDesigns::circleBorder() {
    return ShapeDesign{0, app_colors_detail::withOpacity(AppColors::primaryColor, 0.4), 1, true};
}

InputDecoration AppDesigns::inputDec(const QWidget *context, const QString &hintText) {
    return inputDec(ThemeDatas::of(context), hintText);
}

InputDecoration AppDesigns::inputDec(const AppTheme &theme, const QString &hintText) {
    InputDecoration dec;
    dec.hintText = hintText;
    dec.labelColor = theme.primaryColor;
    dec.radius = 8;
    dec.borderWidth = 1;
    // Both states share one colour, so focus does not change the border.
    dec.enabledBorder = dec.focusedBorder = theme.primaryColor;
    dec.errorBorder = dec.focusedErrorBorder = AppColors::errorTextColor;
    return dec;
}

// Takes no theme: its colours come from AppColors and are the same in light and dark. It carries a
// label text where the other two carry a hint.
InputDecoration AppDesigns::webDec(const QString &labelText) {
    InputDecoration dec;
    dec.role = "webField";
    dec.labelText = labelText;
    dec.radius = 5;
    dec.borderWidth = 0.4;
    dec.enabledBorder = dec.focusedBorder = AppColors::primaryColor;
    dec.errorBorder = dec.focusedErrorBorder = AppColors::errorTextColor;
    return dec;
}

InputDecoration AppDesigns::templateDec(const QWidget *context, const QString &hintText) {
    return templateDec(ThemeDatas::of(context), hintText);
}

InputDecoration AppDesigns::templateDec(const AppTheme &theme, const QString &hintText) {
    InputDecoration dec;
    dec.role = "templateField";
    dec.hintText = hintText;
    // Softened as every hint is, but no further than it still reads.
    dec.hintColor = theme_roles::color(theme_roles::Color::SecondaryText, theme);
    dec.labelColor = theme.primaryColor;
    dec.radius = 8;
    dec.borderWidth = 0.8;
    dec.enabledBorder = dec.focusedBorder = theme.primaryColor;
    dec.errorBorder = dec.focusedErrorBorder = AppColors::errorTextColor;
    return dec;
}
