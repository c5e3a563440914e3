/*
 * Builds the save button, font and wrapping label for settings pages, with both the button text
 * and the labels taking their font from font().
 */
#include "Views/settings/settings_widgets.h"

#include "Services/local_datas.h"
#include "Utils/icons.h"
#include "Utils/widgets.h"

#include <QHBoxLayout>
#include <QLabel>

namespace settings_widgets {

GradientButton *saveButton(std::function<void()> onPressed, QWidget *parent) {
    auto *face = new QWidget;
    // The face lets mouse events through, so that a click on the icon or the text reaches the
    // button beneath.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(face);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *icon = new QLabel(face);
    icon->setPixmap(icons::pixmap(icons::IconName::Save, icons::ThemeRole::OnPrimary, QSize(20, 20)));
    row->addWidget(icon);
    auto *label = new QLabel(QStringLiteral("  SAVE  "), face);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setFont(font(15, true));
    row->addWidget(label);
    return new GradientButton(face, std::move(onPressed), QMargins(16, 10, 16, 10), parent);
}

QFont font(int pixels, bool bold) {
    QFont f = LocalDatas::deviceFontStyle();
    f.setPixelSize(pixels);
    // Set in both directions, so a bold device font does not leak into regular text.
    f.setBold(bold);
    return f;
}

QLabel *text(const QString &content, int pixels, QWidget *parent, bool bold) {
    auto *label = new QLabel(content, parent);
    // Without this, QLabel could read content that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font(pixels, bold));
    return label;
}

} // namespace settings_widgets
