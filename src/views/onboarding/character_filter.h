#pragma once

#include <QRegularExpression>
#include <QValidator>

// Keeps a line edit to the characters it may hold, however they arrive: typed, pasted or dropped.
// Characters outside the allowed class are removed, and text beyond the length limit is cut from
// what was just put in (the characters before the cursor), so a full field drops further input.
class CharacterFilter : public QValidator {
    Q_OBJECT
public:
    // `allowed` matches one character; an invalid pattern allows every character. maxLength < 0
    // means no limit.
    CharacterFilter(QRegularExpression allowed, int maxLength, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;

    // The text as the field would keep it, cursor at the end.
    QString filtered(const QString &text) const;

    static CharacterFilter *digits(int maxLength, QObject *parent);

private:
    QRegularExpression mAllowed;
    int mMaxLength;
};
