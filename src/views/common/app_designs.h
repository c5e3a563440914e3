#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;
struct AppTheme;

// A shape with an edge: rounded rectangle or circle.
struct ShapeDesign {
    double radius = 0;
    QColor edgeColor;
    double edgeWidth = 1;
    bool circle = false;

    // Style-sheet rule giving the selected widgets this edge and corner (the fill is left to the theme).
    QString styleSheet(const QString &selector) const;
    // For painted widgets: fills rect with the shape and draws its edge.
    void paint(QPainter &painter, const QRectF &rect, const QColor &fill) const;
};

// An outlined input decoration. Fields show the error state through the "error" property
// (InputDecoration::setError); "no border otherwise" is the disabled state.
struct InputDecoration {
    static inline const QString defaultSelector =
        QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QAbstractSpinBox");

    QString hintText;
    QString labelText;
    QColor hintColor;  // invalid: the palette's
    QColor labelColor; // for the label beside or above the field
    double radius = 8;
    double borderWidth = 1;
    QColor enabledBorder;
    QColor focusedBorder;
    QColor errorBorder;
    QColor focusedErrorBorder;
    // The role whose look in the application sheet is this decoration's outline.
    const char *role = "inputField";

    QString styleSheet(const QString &selector = defaultSelector) const;
    // Sets the hint as placeholder and gives the field the decoration's role, so that the outline
    // follows the theme.
    void applyTo(QWidget *field) const;
    static void setError(QWidget *field, bool error);
};

struct AppDesigns {
    // Corner radius 6, edge FF8E53FD at 40%: confirmation and content dialogs, several cards.
    static ShapeDesign border();
    static ShapeDesign circleBorder();
    static InputDecoration inputDec(const QWidget *context, const QString &hintText = QString());
    static InputDecoration inputDec(const AppTheme &theme, const QString &hintText = QString());
    static InputDecoration webDec(const QString &labelText);
    static InputDecoration templateDec(const QWidget *context, const QString &hintText);
    static InputDecoration templateDec(const AppTheme &theme, const QString &hintText);
};
