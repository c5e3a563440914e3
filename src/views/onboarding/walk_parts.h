#pragma once

#include "views/onboarding/walk_button.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <optional>

class DecoratedTextField;
class QLabel;
class QLayout;
class QValidator;
class QWidget;

// Pieces the walk-through's pages share.
namespace walk_parts {

// Brand colours of the walk-through's own pages.
inline const QColor purple = QColor(0xFF551B8A);
inline const QColor green = QColor(0xFF16A34A);
inline const QColor red = QColor(0xFFDC2626);

// A plain-text label at a pixel size and weight, coloured by role ("text", "lightText", ...).
QLabel *text(const QString &content, int pixels, int weight, const char *role, QWidget *parent,
             bool wrap = false);

// A flat card on a light ground: a person badge, the question as its title and the controls beneath.
QWidget *questionCard(const QString &question, QWidget *controls, QWidget *parent);

// A form field with its rule; the filter, when given, keeps it to the characters it may hold.
DecoratedTextField *field(const QString &label, const QString &hint,
                          std::function<std::optional<QString>(const QString &)> rule, QValidator *filter,
                          QWidget *parent);

// "Go Back" and the step's way on, in the forms' looks.
WalkButton *goBackButton(QWidget *parent);
WalkButton *filledButton(const QString &label, const QColor &fill, QWidget *parent);

// A thin line across.
QWidget *divider(QWidget *parent);

// A scroll area over the page holding content across its width (centred top to bottom when asked),
// its bar hidden.
// The scrolled part paints the page colour (the theme's page background without one), or is the
// given background widget.
QWidget *scrolling(QWidget *content, QWidget *page, bool centred = true,
                   std::optional<QColor> fill = std::nullopt, QWidget *background = nullptr);

} // namespace walk_parts
