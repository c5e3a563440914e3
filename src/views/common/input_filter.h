#pragma once

#include <QString>
#include <QValidator>

#include <functional>

class DecoratedTextField;
class QLineEdit;

// A field that accepts only some characters drops the others, whether they are typed or pasted:
// a pasted "+1 (555) 010-2030" becomes "15550102030" instead of being refused whole, which is
// what a matching validator does. Characters are judged whole (an emoji is one, not two halves).
class KeepOnlyValidator : public QValidator {
    Q_OBJECT
public:
    using Keep = std::function<bool(char32_t)>;
    // Told the characters an edit left out, each once, in the order they came.
    using Dropped = std::function<void(const QString &dropped, const QString &kept)>;

    struct Rules {
        Keep keep;
        // Composed first (NFC), so that a letter typed as a base and an accent is one letter.
        bool composed = false;
        // A combining mark stays with the character it marks when that stays (the vowel signs
        // of Devanagari, an accent that has no composed form), and goes with it otherwise.
        bool marksFollowTheirBase = false;
    };

    explicit KeepOnlyValidator(Keep keep, QObject *parent = nullptr);
    KeepOnlyValidator(Rules rules, QObject *parent);

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

    // The text without the characters that are not kept.
    QString filtered(const QString &text) const;
    // The characters of the text that are not kept, each once.
    QString dropped(const QString &text) const;
    void setDroppedReport(Dropped report) { mReport = std::move(report); }
    // The text the program is about to put in the field, kept as it is given: the rule is for
    // what is typed or pasted (a name picked from the service's patients stays as they have it).
    // Only what an edit brings is judged.
    void give(const QString &text) const { mLast = text; }

private:
    QString filter(const QString &text, QString *dropped, bool previousKept = false) const;

    Rules mRules;
    Dropped mReport;
    // The text as the field last held it: an edit is told from it.
    mutable QString mLast;
};

namespace input_filter {

// Decimal digits 0 to 9 only (no other scripts' digits: the server reads ASCII numbers).
bool isAsciiDigit(char32_t c);

// Installs the filter on the field (the field owns it).
KeepOnlyValidator *keepOnly(QLineEdit *field, KeepOnlyValidator::Keep keep);
// Only 0 to 9.
KeepOnlyValidator *digitsOnly(QLineEdit *field);
// Anything but digits of any script.
KeepOnlyValidator *noDigits(QLineEdit *field);

// The two rules of a patient's name field, each saying under the field which typed or pasted
// characters it left out, so that a name never changes without a word.
// Letters of every script (with their marks), digits and blanks.
KeepOnlyValidator *lettersDigitsBlanks(DecoratedTextField *field);
// Only the letters a to z and A to Z, the digits 0 to 9 and spaces.
KeepOnlyValidator *asciiLettersDigitsSpaces(DecoratedTextField *field);

// The words under a field that left characters out: "Not taken: …" and what the field takes.
QString notTakenText(const QString &dropped, const QString &takes);
inline const QString lettersDigitsBlanksText =
    QStringLiteral("This name takes only letters, digits and blanks.");
inline const QString asciiLettersDigitsSpacesText =
    QStringLiteral("This name takes only the letters a to z, digits and spaces.");

} // namespace input_filter
