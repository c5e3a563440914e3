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

// A page whose data other tabs change (or whose read can fail): the settings screen builds each
// page once and tells it when its tab is shown again, so that it can read again.
class TabPage {
public:
    virtual ~TabPage() = default;
    virtual void tabShownAgain() = 0;
};

} // namespace settings_widgets
