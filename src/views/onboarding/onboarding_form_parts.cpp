/*
 * Supplies list helpers and ready-made widgets for forms, and a drop-down that checks its own
 * choice. The helpers turn specialities into names to offer and a chosen name back into an id. In
 * ChoiceField, both a user's pick and validate pass the current value to the rule and hand the
 * result to showError, which stores the message and updates the look. Changes made by code run
 * under the mFilling flag, so they neither show a message nor emit chosen.
 */
#include "views/onboarding/onboarding_form_parts.h"

#include "base/common/validators.h"
#include "views/common/extensions.h"
#include "views/common/input_filter.h"
#include "views/common/page_bar.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace onboarding_form {

QStringList distinctNames(const QList<Speciality> &specialities) {
    QStringList names;
    // The set answers whether a name was seen, while the list keeps the order: A, B, A gives A, B.
    // Names that differ only in case count as different.
    QSet<QString> seen;
    for (const Speciality &entry : specialities) {
        if (!entry.speciality_name || entry.speciality_name->isEmpty() ||
            seen.contains(*entry.speciality_name))
            continue;
        seen.insert(*entry.speciality_name);
        names << *entry.speciality_name;
    }
    return names;
}

std::optional<QString> specialityIdFor(const QList<Speciality> &specialities, const QString &name) {
    for (const Speciality &entry : specialities) {
        // An entry without a name compares unequal to every text, so the optional needs no check
        // of its own.
        if (entry.speciality_name == name)
            return entry.speciality_id ? std::optional<QString>(QString::number(*entry.speciality_id))
                                       : std::nullopt;
    }
    return std::nullopt;
}

QWidget *appBar(QWidget *page, const QString &title, QToolButton **back) {
    PageBarOptions options;
    options.placement = PageBarOptions::Title::Centred;
    options.titleFont = theme_roles::font(20, QFont::Bold);
    auto *bar = new PageBar(page, title, options);
    // The caller may pass null when it has no use for the button.
    if (back)
        *back = bar->backButton();
    return bar;
}

QScrollArea *formScroll(QWidget *page) {
    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("scroll"));
    // The body follows the width of the visible area, so its fields stretch with the window
    // instead of keeping their first size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    theme_roles::setRole(scroll, "clearScroll");
    return scroll;
}

DecoratedTextField *mobileField(const QString &number, QWidget *parent) {
    DecoratedTextField::Options phone;
    phone.label = QStringLiteral("Mobile Number");
    phone.hint = QStringLiteral("Mobile Number");
    phone.controller = number;
    // The hint concerns on-screen keyboards; typing on a real one is left to the filter put on the
    // line edit below.
    phone.keyboardType = Qt::ImhDigitsOnly;
    phone.validator = [](const QString &value) { return Validators::phoneNumberValidation(value); };
    auto *field = new DecoratedTextField(phone, parent);
    field->setObjectName(QStringLiteral("mobile"));
    input_filter::digitsOnly(field->lineEdit());
    return field;
}

} // namespace onboarding_form

ChoiceField::ChoiceField(const QString &label, const QString &hint, QStringList values, Rule rule,
                         QWidget *parent)
    : QWidget(parent), mCombo(new QComboBox(this)), mErrorLabel(new QLabel(this)), mRule(std::move(rule)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sizes::scaledPx(8, parent));
    if (!label.isEmpty()) {
        auto *top = widgets::plainLabel(label, this);
        top->setObjectName(QStringLiteral("label"));
        top->setFont(theme_roles::font(14, QFont::Bold));
        theme_roles::setRole(top, "text");
        column->addWidget(top);
    }
    mCombo->setObjectName(QStringLiteral("choice"));
    // The hint is what the box shows while its index is -1, the state that stands for no choice
    // throughout this class.
    mCombo->setPlaceholderText(hint);
    mCombo->setFont(theme_roles::font(14));
    theme_roles::setRole(mCombo, "formChoice");
    column->addWidget(mCombo);
    mErrorLabel->setObjectName(QStringLiteral("error"));
    mErrorLabel->setTextFormat(Qt::PlainText);
    mErrorLabel->setWordWrap(true);
    mErrorLabel->setFont(theme_roles::font(12));
    theme_roles::setRole(mErrorLabel, "errorText");
    mErrorLabel->hide();
    column->addWidget(mErrorLabel);
    setValues(values);
    // Connected after the first filling. Later changes of the index by code are told from a user's
    // pick by mFilling, and an index below 0 is not a pick.
    connect(mCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (mFilling || index < 0)
            return;
        // A choice is the interaction the rule answers.
        if (mRule)
            showError(mRule(value()));
        Q_EMIT chosen(mCombo->itemText(index));
    });
}

std::optional<QString> ChoiceField::value() const {
    const int index = mCombo->currentIndex();
    return index < 0 ? std::nullopt : std::optional<QString>(mCombo->itemText(index));
}

void ChoiceField::setValue(const std::optional<QString> &value) {
    mFilling = true;
    // A value that is not offered gives -1 from indexOf, which clears the choice and brings back
    // the hint.
    mCombo->setCurrentIndex(value ? int(mValues.indexOf(*value)) : -1);
    mFilling = false;
}

void ChoiceField::setValues(const QStringList &values) {
    // Offering the same list again leaves the box untouched.
    if (values == mValues)
        return;
    // Read before the box is cleared, since clearing loses the choice.
    const std::optional<QString> kept = value();
    mFilling = true;
    mValues = values;
    mCombo->clear();
    for (const QString &text : mValues)
        mCombo->addItem(text);
    // Set explicitly because adding items can move the index. With B chosen, the new list A, C
    // gives -1 and the hint returns, while B, C gives 0 and keeps B. The signal stays silent
    // either way, so a caller that depends on the choice has to read value afterwards.
    mCombo->setCurrentIndex(kept ? int(mValues.indexOf(*kept)) : -1);
    mFilling = false;
}

bool ChoiceField::validate() {
    // Without a rule any state is valid, and a message left from before is cleared. The result is
    // then read from mError, so showError has to run first.
    showError(mRule ? mRule(value()) : std::nullopt);
    return !mError;
}

void ChoiceField::showError(std::optional<QString> message) {
    mError = std::move(message);
    mErrorLabel->setText(mError.value_or(QString()));
    mErrorLabel->setVisible(mError.has_value());
    mCombo->setProperty("error", mError.has_value());
    // A style sheet does not look at a changed property by itself; taking the style off and
    // putting it on again makes it apply the rules for the error state.
    mCombo->style()->unpolish(mCombo);
    mCombo->style()->polish(mCombo);
}
