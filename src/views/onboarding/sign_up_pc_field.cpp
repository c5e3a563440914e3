/*
 * Wraps one styled line edit in a layout without margins and sets it up once, in the constructor,
 * from the label, the hidden flag and the keyboard hints.
 */
#include "views/onboarding/sign_up_pc_field.h"

#include "views/common/app_designs.h"
#include "views/common/theme_roles.h"

#include <QLineEdit>
#include <QVBoxLayout>

SignUpPcField::SignUpPcField(const QString &labelText, bool hidden, Qt::InputMethodHints keyboard,
                             QWidget *parent)
    : QWidget(parent), label(labelText), obscure(hidden), keyboardType(keyboard), mEdit(new QLineEdit(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mEdit->setObjectName(QStringLiteral("field"));
    mEdit->setFont(theme_roles::font(14));
    mEdit->setMinimumHeight(40);
    // A hidden field adds its two hints to the caller's own, asking input methods not to store the
    // text; the echo mode below masks it on screen.
    mEdit->setInputMethodHints(keyboardType |
                               (obscure ? Qt::ImhHiddenText | Qt::ImhSensitiveData : Qt::ImhNone));
    if (obscure)
        mEdit->setEchoMode(QLineEdit::Password);
    AppDesigns::inputDec(this, label).applyTo(mEdit);
    theme_roles::setRole(mEdit, "fieldText");
    layout->addWidget(mEdit);
}

std::optional<QString> SignUpPcField::validator(const QString &) {
    return std::nullopt;
}
