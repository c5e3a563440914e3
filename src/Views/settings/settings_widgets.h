#pragma once

#include <QFont>
#include <QString>

#include <functional>

class GradientButton;
class QLabel;
class QWidget;

// Pieces the settings pages share.
namespace settings_widgets {

// The pages' SAVE button: the save icon and "  SAVE  " on the app gradient.
GradientButton *saveButton(std::function<void()> onPressed, QWidget *parent);
QFont font(int pixels, bool bold = false);
// A plain-text label that wraps.
QLabel *text(const QString &content, int pixels, QWidget *parent, bool bold = false);

} // namespace settings_widgets
