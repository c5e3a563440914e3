/*
 * Builds the save button, font and wrapping label that settings pages share; the button and the
 * label both get their fonts from font(), which starts from the device's font style.
 */
#include "views/settings/settings_widgets.h"

#include "services/common/local_datas.h"
#include "views/common/icons.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace settings_widgets {

GradientButton *saveButton(std::function<void()> onPressed, QWidget *parent) {
    auto *face = new QWidget;
    // Lets clicks on the icon and the label pass through to the button underneath.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(face);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *icon = new QLabel(face);
    icon->setPixmap(icons::pixmap(icons::IconName::Save, icons::ThemeRole::OnPrimary, QSize(20, 20)));
    row->addWidget(icon);
    auto *label = new QLabel(QStringLiteral("  SAVE  "), face);
    theme_roles::setRole(label, "lightText");
    label->setFont(font(15, true));
    row->addWidget(label);
    // Used twice, inside the button and for its minimum size: a face of 100 by 20 makes the button
    // at least 132 by 40.
    const QMargins padding(16, 10, 16, 10);
    auto *button = new GradientButton(face, std::move(onPressed), padding, parent);
    // A push button's own size ignores the face laid out inside it.
    button->button()->setMinimumSize(face->sizeHint().grownBy(padding));
    return button;
}

QFont font(int pixels, bool bold) {
    QFont f = LocalDatas::deviceFontStyle();
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLabel *text(const QString &content, int pixels, QWidget *parent, bool bold) {
    auto *label = new QLabel(content, parent);
    // Markup in the content is shown as typed, not rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font(pixels, bold));
    return label;
}

} // namespace settings_widgets
