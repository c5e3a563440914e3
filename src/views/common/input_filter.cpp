#include "views/common/input_filter.h"

#include <QLineEdit>

KeepOnlyValidator::KeepOnlyValidator(Keep keep, QObject *parent)
    : QValidator(parent), mKeep(std::move(keep)) {}

QString KeepOnlyValidator::filtered(const QString &text) const {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (mKeep(c))
            out.append(c);
    }
    return out;
}

QValidator::State KeepOnlyValidator::validate(QString &input, int &pos) const {
    // The cursor stays after the last kept character that stood before it.
    int kept = 0;
    QString out;
    out.reserve(input.size());
    for (int i = 0; i < input.size(); ++i) {
        if (!mKeep(input.at(i)))
            continue;
        out.append(input.at(i));
        if (i < pos)
            ++kept;
    }
    input = out;
    pos = kept;
    return Acceptable;
}

void KeepOnlyValidator::fixup(QString &input) const {
    input = filtered(input);
}

namespace input_filter {

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

KeepOnlyValidator *keepOnly(QLineEdit *field, KeepOnlyValidator::Keep keep) {
    auto *validator = new KeepOnlyValidator(std::move(keep), field);
    field->setValidator(validator);
    return validator;
}

KeepOnlyValidator *digitsOnly(QLineEdit *field) {
    field->setInputMethodHints(field->inputMethodHints() | Qt::ImhDigitsOnly);
    return keepOnly(field, isAsciiDigit);
}

KeepOnlyValidator *noDigits(QLineEdit *field) {
    return keepOnly(field, [](QChar c) { return !c.isDigit(); });
}

} // namespace input_filter
