/*
 * Feeds tables of texts to the validators and compares the message that comes back with the
 * expected one. Qt Test runs a slot once per row of the table filled by the slot of the same name
 * ending in _data, and the slot fetches its cells by column name. A validator returns no message
 * for a valid text, so results pass through one helper that turns this into a marker string, and a
 * single text column can hold both outcomes. Some rows break several rules at once and so fix
 * which message wins.
 */
#include "base/common/validators.h"

#include <QtTest>

namespace {

// What a valid text shows; no rule's message is this.
const QString kValid = QStringLiteral("<valid>");

// Folds the optional into plain text so that QCOMPARE prints both sides on failure. A validator
// that returned an empty message would still fail a row expecting kValid, since only a missing
// message becomes the marker.
QString shown(const std::optional<QString> &message) {
    return message.value_or(kValid);
}

// Takes a view and not a single QChar because a character outside the basic plane needs two UTF-16
// units. The count is of repetitions, so 50 times such a character gives a text whose size() is
// 100. Zero times gives an empty text.
QString repeated(QStringView part, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

// An address of exactly the given length: local part padded with "a".
QString emailOfLength(int length) {
    // The domain is 9 characters long, so a length of 60 gives 51 letters before it. The length
    // must be above 9, or no local part is left and the pattern rule would answer instead of the
    // length rule.
    const QString domain = QStringLiteral("@klvr.com");
    return QString(length - domain.size(), QLatin1Char('a')) + domain;
}

} // namespace

class TestValidators : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Column types must match exactly what is streamed in and what QFETCH names. A plain literal
    // streamed into a row becomes a QString, which is why it fits these columns beside kValid.
    void email_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("valid") << "doctor@clinic.org" << kValid;
        // A null QString and an empty one are distinct in Qt, yet both must give the same message.
        QTest::newRow("null text") << QString() << "Login ID cannot be empty";
        QTest::newRow("empty") << ""
                               << "Login ID cannot be empty";
        QTest::newRow("no at sign") << "doctor.clinic.org"
                                    << "Please enter a valid email address";
        // The rest of this address is fine, so the row isolates the rule that one letter after the
        // last dot is too few.
        QTest::newRow("one-letter top level") << "doctor@clinic.o"
                                              << "Please enter a valid email address";
        QTest::newRow("blank inside") << "doc tor@clinic.org"
                                      << "Please enter a valid email address";
        // In a regular expression, $ also matches just before a final line break. This row fails
        // if the pattern is anchored that way instead of at the true end of the text.
        QTest::newRow("trailing line break") << "doctor@clinic.org\n"
                                             << "Please enter a valid email address";
        QTest::newRow("leading blank") << " doctor@clinic.org"
                                       << "Please enter a valid email address";
        // The accented letter is a letter to Unicode but not to this rule, so a pattern class that
        // widens to Unicode letters would break the row.
        QTest::newRow("non-ASCII letter")
            << QString::fromUtf8("médecin@clinic.org") << "Please enter a valid email address";
        QTest::newRow("plus and percent") << "a.b+c%d@x-y.example.io" << kValid;
        // Both sides of the upper limit: 51 letters plus the 9 of the domain make 60 and pass,
        // while one letter more is refused.
        QTest::newRow("60 characters") << emailOfLength(60) << kValid;
        QTest::newRow("61 characters") << emailOfLength(61) << "Login ID must be less than 60 characters";
        // Seven characters that satisfy the pattern, so only the lower limit can refuse them. The
        // next row adds one letter and passes.
        QTest::newRow("7 characters") << "a@b.com"
                                      << "Login ID must contain 8 characters";
        QTest::newRow("8 characters") << "ab@c.com" << kValid;
        // The pattern is checked before the lengths.
        QTest::newRow("long and invalid") << repeated(u"a", 70) << "Please enter a valid email address";
    }
    void email() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(shown(Validators::validateEmailTextField(value)), expected);
    }

    // This rule asks only for a text that is not empty and has no whitespace. A single letter
    // passes, so none of the strength rules of the two-field password check may leak in here.
    void basicPassword_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("valid") << "x" << kValid;
        QTest::newRow("empty") << ""
                               << "Password can't be empty";
        QTest::newRow("space") << "pass word"
                               << "Password can't contain spaces";
        QTest::newRow("tab") << "pass\tword"
                             << "Password can't contain spaces";
        // A break at the very end counts as whitespace too, so the text is neither trimmed first
        // nor searched only in its middle.
        QTest::newRow("trailing line break") << "password\n"
                                             << "Password can't contain spaces";
        // U+00A0 here and U+3000 below lie outside ASCII, so a search for the ASCII blanks alone
        // would let them through.
        QTest::newRow("no-break space")
            << QStringLiteral("pass\u00A0word") << "Password can't contain spaces";
        QTest::newRow("ideographic space")
            << QStringLiteral("pass\u3000word") << "Password can't contain spaces";
        QTest::newRow("symbols only") << "#%&*" << kValid;
    }
    void basicPassword() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(shown(Validators::basicPasswordValidation(value)), expected);
    }

    // The rows that expect a message mostly break a single rule, with both texts equal, so that no
    // other rule can answer. Where the second text is "x", the row also shows that the rule on the
    // first text is reported before the mismatch.
    void password_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("expected");
        QTest::newRow("valid") << "Secret1!"
                               << "Secret1!" << kValid;
        QTest::newRow("empty") << ""
                               << ""
                               << "Password cannot be empty";
        QTest::newRow("space") << "Secr et1!"
                               << "Secr et1!"
                               << "Password cannot contain spaces";
        QTest::newRow("no-break space") << QStringLiteral("Secret1!\u00A0") << "x"
                                        << "Password cannot contain spaces";
        // Holds an uppercase and a lowercase letter, a digit and a special character, so the
        // length of 7 is its only fault.
        QTest::newRow("7 characters") << "Secr1t!"
                                      << "Secr1t!"
                                      << "Password must be at least 8 characters long";
        QTest::newRow("no uppercase") << "secret1!"
                                      << "secret1!"
                                      << "Password must contain at least one uppercase letter";
        // Eight characters with lowercase letters, a digit and "!". The accented capital is the
        // only uppercase letter, and it does not count because the rule wants A to Z.
        QTest::newRow("non-ASCII uppercase only") << QString::fromUtf8("Écrét1!x") << "x"
                                                  << "Password must contain at least one uppercase letter";
        QTest::newRow("no lowercase") << "SECRET1!"
                                      << "SECRET1!"
                                      << "Password must contain at least one lowercase letter";
        QTest::newRow("no digit") << "Secrets!"
                                  << "Secrets!"
                                  << "Password must contain at least one digit";
        // The Arabic-Indic digit is a digit to QChar::isDigit, so a check built on that function
        // would accept this text. The rule wants 0 to 9.
        QTest::newRow("non-ASCII digit only") << QString::fromUtf8("Secret١!") << "x"
                                              << "Password must contain at least one digit";
        // The special characters are a closed list, the one in the message. A "#" is not on it,
        // although the basic password check accepts it.
        QTest::newRow("hash is not special")
            << "Secret1#"
            << "Secret1#"
            << "Password must contain at least one special character (@$!%*?&)";
        // Exactly 8 characters, the shortest length allowed, with "&" as the only special
        // character.
        QTest::newRow("each special") << "Aa1aaaa&"
                                      << "Aa1aaaa&" << kValid;
        QTest::newRow("mismatch") << "Secret1!"
                                  << "Secret1?"
                                  << "Confirm Password mismatch";
        QTest::newRow("mismatch in case") << "Secret1!"
                                          << "secret1!"
                                          << "Confirm Password mismatch";
        // The other text is only compared: an empty confirmation is a mismatch, not an error.
        QTest::newRow("empty confirmation") << "Secret1!"
                                            << ""
                                            << "Confirm Password mismatch";
    }
    void password() {
        QFETCH(QString, value);
        QFETCH(QString, other);
        QFETCH(QString, expected);
        QCOMPARE(shown(Validators::validatePasswordTextField(value, other)), expected);
    }

    // The text must be five characters long and read as a whole number. Most refused rows are five
    // characters long on purpose, so that the number rule and not the length has to catch them.
    void otp_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // The leading zero is kept in the count: as a number this is 1234, but the length is taken
        // from the text.
        QTest::newRow("five digits") << "01234" << kValid;
        QTest::newRow("empty") << ""
                               << "OTP Needs to be filled";
        QTest::newRow("four digits") << "1234"
                                     << "Enter valid OTP !";
        QTest::newRow("six digits") << "123456"
                                    << "Enter valid OTP !";
        QTest::newRow("letter") << "12a45"
                                << "Enter valid OTP !";
        QTest::newRow("blank in the middle") << "12 45"
                                             << "Enter valid OTP !";
        QTest::newRow("decimal point") << "12.45"
                                       << "Enter valid OTP !";
        // Five characters that a parser guessing the base from the prefix would read as 0x1F2, so
        // the number has to be read in base 10.
        QTest::newRow("hexadecimal") << "0x1F2"
                                     << "Enter valid OTP !";
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("١٢٣٤٥") << "Enter valid OTP !";
        // A whole number may carry a sign and surrounding blanks.
        QTest::newRow("sign") << "+1234" << kValid;
        // The sign takes one of the five places, so four digits follow it. The blank and the line
        // break in the next rows are counted the same way.
        QTest::newRow("minus") << "-1234" << kValid;
        QTest::newRow("leading blank") << " 1234" << kValid;
        QTest::newRow("trailing line break") << "1234\n" << kValid;
        // One sign and four blanks reach the length of five but leave no digit to read.
        QTest::newRow("sign only") << "+    "
                                   << "Enter valid OTP !";
        QTest::newRow("blanks only") << "     "
                                     << "Enter valid OTP !";
    }
    void otp() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(shown(Validators::otpValidator(value)), expected);
    }

    // The expected messages are compared character for character, including the trailing blank and
    // the line breaks inside them, so a tidier wording in the validator fails here.
    void phone_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("valid") << "9876543210" << kValid;
        QTest::newRow("empty") << ""
                               << "Mobile Number can't be empty ";
        // This text is not a number either, so the row also fixes that whitespace is reported
        // before the number rule.
        QTest::newRow("space") << "98765 43210"
                               << "Phone Number can't contain\n spaces";
        QTest::newRow("trailing line break") << "9876543210\n"
                                             << "Phone Number can't contain\n spaces";
        QTest::newRow("no-break space")
            << QStringLiteral("98765\u00A043210") << "Phone Number can't contain\n spaces";
        // The accepted lengths run from 7 to 15, both included. These rows and the two on 6 and 7
        // digits pin the edges.
        QTest::newRow("15 digits") << "123456789012345" << kValid;
        QTest::newRow("16 digits") << "1234567890123456"
                                   << "Phone number must be under 15\n digits";
        QTest::newRow("6 digits") << "123456"
                                  << "Phone number must be above 6\n digits";
        QTest::newRow("7 digits") << "1234567" << kValid;
        QTest::newRow("letter among digits") << "123a567"
                                             << "\"123a567\" is not a valid number";
        // Number parsers often accept this word and "NaN" as values. Its 8 characters are within
        // the limits, so only the number rule can refuse it.
        QTest::newRow("Infinity") << "Infinity"
                                  << "\"Infinity\" is not a valid number";
        // "NaN" alone has 3 characters and would break the lower limit, so digits are added to
        // bring the text to 7.
        QTest::newRow("NaN padded") << "NaN1234"
                                    << "\"NaN1234\" is not a valid number";
        QTest::newRow("two points") << "12.34.56"
                                    << "\"12.34.56\" is not a valid number";
        QTest::newRow("non-ASCII digits")
            << QString::fromUtf8("١٢٣٤٥٦٧") << QString::fromUtf8("\"١٢٣٤٥٦٧\" is not a valid number");
        // The rule reads a number, not only digits.
        QTest::newRow("sign") << "+1234567" << kValid;
        QTest::newRow("decimal point") << "1234.567" << kValid;
        // Seven characters but only six digits, as in the next row: the limits count characters,
        // not digits.
        QTest::newRow("exponent") << "12345e3" << kValid;
        QTest::newRow("leading point") << ".123456" << kValid;
    }
    void phone() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(shown(Validators::phoneNumberValidation(value)), expected);
    }

    // The flag selects the upper limit, 50 or 200, and the label is placed in the message, so the
    // expected texts change with both.
    void name_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("isPractice");
        QTest::addColumn<QString>("expected");
        const QString first = QStringLiteral("First Name");
        const QString practice = QStringLiteral("Practice Name");
        QTest::newRow("valid") << "Anna" << first << false << kValid;
        QTest::newRow("empty") << "" << first << false << "First Name is required.";
        QTest::newRow("underscore") << "Anna_Maria" << first << false << "Enter a valid First Name";
        QTest::newRow("colon") << "Dr: Anna" << first << false << "Enter a valid First Name";
        QTest::newRow("curly quote") << QStringLiteral("\u201CAnna\u201D") << first << false
                                     << "Enter a valid First Name";
        // The literal holds one backslash followed by "na", not a line break.
        QTest::newRow("backslash") << "An\\na" << first << false << "Enter a valid First Name";
        QTest::newRow("bracket") << "Anna]" << first << false << "Enter a valid First Name";
        // The forbidden character wins over the length.
        QTest::newRow("one forbidden character") << "!" << first << false << "Enter a valid First Name";
        QTest::newRow("apostrophe and hyphen") << "O'Neil-Smith" << first << false << kValid;
        QTest::newRow("allowed punctuation") << "St. Mary's, A/B $" << practice << true << kValid;
        QTest::newRow("braces allowed") << "{Anna}" << first << false << kValid;
        // Accented Latin, Greek, Cyrillic and Chinese letters pass together, so the rule names
        // forbidden characters instead of listing allowed ones.
        QTest::newRow("other alphabet") << QString::fromUtf8("Zoë Ἀθηνᾶ Иван 李") << first << false << kValid;
        QTest::newRow("50 characters") << repeated(u"a", 50) << first << false << kValid;
        QTest::newRow("51 characters")
            << repeated(u"a", 51) << first << false << "First Name must be under 50 characters";
        // Four times the limit of an ordinary name, accepted only because the flag is true.
        QTest::newRow("practice of 200") << repeated(u"a", 200) << practice << true << kValid;
        QTest::newRow("practice of 201")
            << repeated(u"a", 201) << practice << true << "Practice Name must be less than 200 characters";
        QTest::newRow("one letter") << "A" << first << false << "First Name must contain atleast 2 letters";
        // A character outside the basic plane counts once, as it was typed.
        QTest::newRow("50 characters outside the basic plane")
            << repeated(u"\U00020BB7", 50) << first << false << kValid;
        // Takes two UTF-16 units, so a check on size() would see 2 and wrongly accept it as two
        // letters.
        QTest::newRow("one character outside the basic plane")
            << QStringLiteral("\U00020BB7") << first << false << "First Name must contain atleast 2 letters";
        QTest::newRow("one letter of a practice")
            << "A" << practice << true << "Practice Name must contain atleast 2 letters";
        // Blanks count and nothing is trimmed.
        QTest::newRow("two blanks") << "  " << first << false << kValid;
    }
    void name() {
        QFETCH(QString, value);
        QFETCH(QString, label);
        QFETCH(bool, isPractice);
        QFETCH(QString, expected);
        QCOMPARE(shown(Validators::validateName(value, label, isPractice)), expected);
    }

    // The flag matters only for an empty text: false accepts it, true asks for a name. From one
    // letter on, both settings give the same result.
    void normal_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("isTempalteName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty prompt") << "" << false << kValid;
        QTest::newRow("empty name") << "" << true << "Please enter a template name.";
        QTest::newRow("one letter") << "a" << false << "Prompt must contain atleast 2 letters";
        QTest::newRow("one letter of a name") << "a" << true << "Prompt must contain atleast 2 letters";
        QTest::newRow("two letters") << "ab" << true << kValid;
        // Underscore and colon are refused by validateName but pass here, so the two rules must
        // not share a character check.
        QTest::newRow("any characters") << "_:#" << false << kValid;
    }
    void normal() {
        QFETCH(QString, value);
        QFETCH(bool, isTempalteName);
        QFETCH(QString, expected);
        QCOMPARE(shown(Validators::nomralValidate(value, QStringLiteral("Prompt"), isTempalteName)),
                 expected);
    }

    // Leaves out the last argument of both validators. The 51 letters would pass as a practice
    // name, and the empty text would be refused as a template name, so each check fails if its
    // default turns to true.
    void defaultsAreNotPractice() {
        QCOMPARE(shown(Validators::validateName(repeated(u"a", 51), QStringLiteral("Name"))),
                 QStringLiteral("Name must be under 50 characters"));
        QVERIFY(!Validators::nomralValidate(QString(), QStringLiteral("Prompt")).has_value());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file, and its name has to follow this
// file's name.
QTEST_GUILESS_MAIN(TestValidators)
#include "tst_validators.moc"
