/*
 * Filters text character by character and then cuts it to a length; validate corrects the caller's
 * string and cursor in place, and filtered runs the same pass over a copy.
 */
#include "views/onboarding/character_filter.h"

CharacterFilter::CharacterFilter(QRegularExpression allowed, int maxLength, QObject *parent)
    : QValidator(parent), mAllowed(std::move(allowed)), mMaxLength(maxLength) {
    // Anchoring makes the pattern cover the whole one-character string. Unanchored, a pattern such
    // as a* would find an empty match in "b" and let it through.
    if (mAllowed.isValid() && !mAllowed.pattern().isEmpty())
        mAllowed.setPattern(QRegularExpression::anchoredPattern(mAllowed.pattern()));
}

QValidator::State CharacterFilter::validate(QString &input, int &pos) const {
    if (mAllowed.isValid() && !mAllowed.pattern().isEmpty()) {
        QString kept;
        kept.reserve(input.size());
        int cursor = pos;
        for (int i = 0; i < input.size(); ++i) {
            const QString one(input.at(i));
            if (mAllowed.match(one).hasMatch())
                kept.append(input.at(i));
            else if (i < pos)
                --cursor;
        }
        input = kept;
        pos = cursor;
    }
    if (mMaxLength >= 0 && input.size() > mMaxLength) {
        const int excess = int(input.size()) - mMaxLength;
        // With a limit of 10, 12 characters and the cursor at 5, characters 3 and 4 go and the
        // cursor ends at 3. With the cursor at 1 only one can go there, and the truncation takes
        // the other from the end.
        const int before = std::min(excess, pos);
        input.remove(pos - before, before);
        pos -= before;
        if (input.size() > mMaxLength)
            input.truncate(mMaxLength);
        pos = std::min(pos, int(input.size()));
    }
    return Acceptable;
}

QString CharacterFilter::filtered(const QString &text) const {
    QString copy = text;
    int pos = int(copy.size());
    validate(copy, pos);
    return copy;
}

CharacterFilter *CharacterFilter::digits(int maxLength, QObject *parent) {
    return new CharacterFilter(QRegularExpression(QStringLiteral("[0-9]")), maxLength, parent);
}
