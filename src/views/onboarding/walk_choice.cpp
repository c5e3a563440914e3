/*
 * Wraps a combo box with an optional caption above and an error line beneath. A choice by the user
 * and one made through code both end in the same handler, which updates the message first and then
 * tells the owner. An index of -1 means nothing is chosen, and the value, the placeholder and the
 * check all rest on it.
 */
#include "views/onboarding/walk_choice.h"

#include "views/common/app_designs.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

WalkChoice::WalkChoice(Options opts, QWidget *parent)
    : QWidget(parent), options(std::move(opts)), mBox(new QComboBox(this)), mErrorLabel(new QLabel(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (!options.label.isEmpty()) {
        auto *label = widgets::plainLabel(options.label, this);
        label->setObjectName(QStringLiteral("label"));
        label->setFont(theme_roles::font(14, QFont::Bold));
        theme_roles::setRole(label, "text");
        layout->addWidget(label);
    }
    mBox->setObjectName(QStringLiteral("choice"));
    for (const QString &entry : options.entries)
        mBox->addItem(entry);
    mBox->setPlaceholderText(options.hint.isEmpty() ? options.label : options.hint);
    // A combo box selects its first entry when filled, so the choice is cleared after the entries
    // are in; otherwise the first one would count as picked.
    mBox->setCurrentIndex(-1);
    mBox->setFont(theme_roles::font(14));
    mBox->setMinimumHeight(40);
    theme_roles::setRole(mBox, "formChoice");
    layout->addWidget(mBox);
    // This signal comes from user action only, and also when the same entry is chosen again, so
    // the callback can repeat.
    connect(mBox, &QComboBox::activated, this, &WalkChoice::picked);

    mErrorLabel->setObjectName(QStringLiteral("error"));
    mErrorLabel->setWordWrap(true);
    mErrorLabel->setFont(theme_roles::font(12));
    theme_roles::setRole(mErrorLabel, "errorText");
    mErrorLabel->hide();
    layout->addWidget(mErrorLabel);
}

std::optional<QString> WalkChoice::value() const {
    if (mBox->currentIndex() < 0)
        return std::nullopt;
    return mBox->currentText();
}

void WalkChoice::pick(const QString &entry) {
    const int index = mBox->findText(entry);
    if (index < 0)
        return;
    mBox->setCurrentIndex(index);
    // Setting the index in code does not emit the activated signal, so the handler is called
    // directly.
    picked(index);
}

void WalkChoice::picked(int index) {
    mInteracted = true;
    if (!options.missing.isEmpty())
        showError(index < 0 ? std::optional<QString>(options.missing) : std::nullopt);
    if (index >= 0 && options.onPicked)
        options.onPicked(mBox->itemText(index));
}

bool WalkChoice::validate() {
    // Without a message there is no rule, and an empty choice passes.
    if (options.missing.isEmpty())
        return true;
    showError(value() ? std::nullopt : std::optional<QString>(options.missing));
    return !mError;
}

void WalkChoice::showError(std::optional<QString> message) {
    mError = std::move(message);
    widgets::setPlainText(mErrorLabel, mError.value_or(QString()));
    mErrorLabel->setVisible(mError.has_value());
}
