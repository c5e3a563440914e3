#pragma once

#include <QValidator>

#include <functional>

class QLineEdit;

// A field that accepts only some characters drops the others, whether they are typed or pasted:
// a pasted "+1 (555) 010-2030" becomes "15550102030" instead of being refused whole, which is
// what a matching validator does.
class KeepOnlyValidator : public QValidator {
    Q_OBJECT
public:
    using Keep = std::function<bool(QChar)>;

    explicit KeepOnlyValidator(Keep keep, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

    // The text without the characters that are not kept.
    QString filtered(const QString &text) const;

private:
    Keep mKeep;
};

namespace input_filter {

// Decimal digits 0 to 9 only (no other scripts' digits: the server reads ASCII numbers).
bool isAsciiDigit(QChar c);

// Installs the filter on the field (the field owns it).
KeepOnlyValidator *keepOnly(QLineEdit *field, KeepOnlyValidator::Keep keep);
// Only 0 to 9.
KeepOnlyValidator *digitsOnly(QLineEdit *field);
// Anything but digits of any script.
KeepOnlyValidator *noDigits(QLineEdit *field);

} // namespace input_filter
