#pragma once

#include "base/account/practice_field.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class DecoratedTextField;
class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

// Pieces the pricing request and the sign-up form share.
namespace onboarding_form {

// The names of the list, each once, in the order of their first occurrence; entries without a
// name are left out (there is nothing to show for them).
QStringList distinctNames(const QList<Speciality> &specialities);
// The id of the first entry of that name, as decimal text; none when no entry of that name has one.
std::optional<QString> specialityIdFor(const QList<Speciality> &specialities, const QString &name);

// The bar over a form: the back arrow (which pops the page) and the title, centred and bold.
QWidget *appBar(QWidget *page, const QString &title, QToolButton **back);
// The form's scrolling area, on the page's colour; the caller gives it its body.
QScrollArea *formScroll(QWidget *page);
// The mobile number: digits only, checked as a phone number, named "mobile".
DecoratedTextField *mobileField(const QString &number, QWidget *parent);

} // namespace onboarding_form

// A dropdown with its hint, an optional label above and the rule's message below. The choice is
// the shown text; nothing is chosen at first.
class ChoiceField : public QWidget {
    Q_OBJECT
public:
    using Rule = std::function<std::optional<QString>(const std::optional<QString> &)>;

    ChoiceField(const QString &label, const QString &hint, QStringList values, Rule rule = {},
                QWidget *parent = nullptr);

    QComboBox *comboBox() const { return mCombo; }
    std::optional<QString> value() const;
    // Selects the value when it is offered; none (or an unknown value) shows the hint.
    void setValue(const std::optional<QString> &value);
    // Offers new values, keeping the choice when it is still among them.
    void setValues(const QStringList &values);
    QStringList values() const { return mValues; }

    // Runs the rule now and shows its message. True when valid.
    bool validate();
    std::optional<QString> errorText() const { return mError; }

Q_SIGNALS:
    void chosen(const QString &value);

private:
    void showError(std::optional<QString> message);

    QComboBox *mCombo;
    QLabel *mErrorLabel;
    QStringList mValues;
    Rule mRule;
    std::optional<QString> mError;
    bool mFilling = false;
};
