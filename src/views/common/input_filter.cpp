#include "views/common/input_filter.h"

#include "views/common/widgets.h"

#include <QLineEdit>
#include <QStringList>

#include <memory>

namespace {

bool isMark(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// A character that shows by itself: what the words under the field can name.
bool standsAlone(char32_t c) {
    return !isMark(c) && QChar::category(c) != QChar::Other_Format;
}

QString fromCodePoint(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

// Calls each whole character of the text (a surrogate pair is one) with its position and length.
template <typename Visit> void eachCharacter(const QString &text, Visit visit) {
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text.at(i).unicode();
        qsizetype length = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            length = 2;
        }
        visit(c, i, length);
        i += length;
    }
}

} // namespace

KeepOnlyValidator::KeepOnlyValidator(Keep keep, QObject *parent)
    : KeepOnlyValidator(Rules{std::move(keep), false, false}, parent) {}

KeepOnlyValidator::KeepOnlyValidator(Rules rules, QObject *parent)
    : QValidator(parent), mRules(std::move(rules)) {}

QString KeepOnlyValidator::filter(const QString &text, QString *dropped, bool previousKept) const {
    const QString source = mRules.composed ? text.normalized(QString::NormalizationForm_C) : text;
    QString out;
    out.reserve(source.size());
    QString unseen; // dropped characters that do not show by themselves
    eachCharacter(source, [&](char32_t c, qsizetype at, qsizetype length) {
        const bool keep = mRules.marksFollowTheirBase && isMark(c) ? previousKept : mRules.keep(c);
        previousKept = keep;
        if (keep) {
            out.append(QStringView(source).mid(at, length));
            return;
        }
        if (!dropped)
            return;
        const QString character = fromCodePoint(c);
        QString &into = standsAlone(c) ? *dropped : unseen;
        if (!into.contains(character))
            into += character;
    });
    // A mark or a joiner left alone is named only when nothing that shows was left out with it.
    if (dropped && dropped->isEmpty())
        *dropped = unseen;
    return out;
}

QString KeepOnlyValidator::filtered(const QString &text) const {
    return filter(text, nullptr);
}

QString KeepOnlyValidator::dropped(const QString &text) const {
    QString out;
    filter(text, &out);
    return out;
}

QValidator::State KeepOnlyValidator::validate(QString &input, int &pos) const {
    // What the edit brought: the text between what it left alone before and after.
    const qsizetype most = std::min(input.size(), mLast.size());
    qsizetype start = 0;
    while (start < most && input.at(start) == mLast.at(start))
        ++start;
    qsizetype tail = 0;
    while (tail < most - start && input.at(input.size() - 1 - tail) == mLast.at(mLast.size() - 1 - tail))
        ++tail;
    qsizetype end = input.size() - tail;
    // Whole characters: a surrogate pair is not parted, and a mark the edit brought is judged
    // with the letter it marks (composed with it first).
    if (start > 0 && input.at(start - 1).isHighSurrogate())
        --start;
    if (end < input.size() && input.at(end).isLowSurrogate())
        ++end;
    if (mRules.composed && start > 0 && start < end && isMark(input.at(start).unicode())) {
        --start;
        if (start > 0 && input.at(start).isLowSurrogate())
            --start;
    }
    const bool afterKept = start > 0;
    QString dropped;
    const QString brought = input.mid(start, end - start);
    const QString kept = filter(brought, &dropped, afterKept);
    const QString result = input.left(start) + kept + input.mid(end);
    // The cursor stays after the last kept character that stood before it.
    if (pos > end)
        pos = int(pos - (end - start) + kept.size());
    else if (pos > start)
        pos =
            int(start + std::min(filter(brought.left(pos - start), nullptr, afterKept).size(), kept.size()));
    input = result;
    mLast = result;
    if (!dropped.isEmpty() && mReport)
        mReport(dropped, result);
    return Acceptable;
}

void KeepOnlyValidator::fixup(QString &input) const {
    input = filtered(input);
}

namespace input_filter {

bool isAsciiDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

KeepOnlyValidator *keepOnly(QLineEdit *field, KeepOnlyValidator::Keep keep) {
    auto *validator = new KeepOnlyValidator(std::move(keep), field);
    validator->give(field->text());
    field->setValidator(validator);
    return validator;
}

KeepOnlyValidator *digitsOnly(QLineEdit *field) {
    field->setInputMethodHints(field->inputMethodHints() | Qt::ImhDigitsOnly);
    return keepOnly(field, isAsciiDigit);
}

KeepOnlyValidator *noDigits(QLineEdit *field) {
    return keepOnly(field, [](char32_t c) { return !QChar::isDigit(c); });
}

namespace {

KeepOnlyValidator *nameFilter(DecoratedTextField *field, KeepOnlyValidator::Rules rules,
                              const QString &takes) {
    QLineEdit *line = field->lineEdit();
    auto *validator = new KeepOnlyValidator(std::move(rules), line);
    // A name typed letter by letter leaves its characters out one edit at a time: the words name
    // every one of them for as long as they stand, not only the last.
    auto named = std::make_shared<QString>();
    validator->setDroppedReport([field, takes, named](const QString &dropped, const QString &kept) {
        if (!field->noticeText())
            named->clear();
        eachCharacter(dropped, [&](char32_t, qsizetype at, qsizetype length) {
            const QStringView character = QStringView(dropped).mid(at, length);
            if (!named->contains(character))
                named->append(character);
        });
        field->setNotice(notTakenText(*named, takes), kept);
    });
    validator->give(line->text());
    line->setValidator(validator);
    return validator;
}

} // namespace

KeepOnlyValidator *lettersDigitsBlanks(DecoratedTextField *field) {
    KeepOnlyValidator::Rules rules;
    rules.keep = [](char32_t c) {
        return QChar::isLetter(c) || QChar::category(c) == QChar::Number_DecimalDigit ||
               QChar::category(c) == QChar::Separator_Space;
    };
    rules.composed = true;
    rules.marksFollowTheirBase = true;
    return nameFilter(field, std::move(rules), lettersDigitsBlanksText);
}

KeepOnlyValidator *asciiLettersDigitsSpaces(DecoratedTextField *field) {
    KeepOnlyValidator::Rules rules;
    rules.keep = [](char32_t c) {
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || isAsciiDigit(c) || c == U' ';
    };
    rules.composed = true;
    return nameFilter(field, std::move(rules), asciiLettersDigitsSpacesText);
}

QString notTakenText(const QString &dropped, const QString &takes) {
    constexpr int named = 8;
    QStringList shown;
    bool more = false;
    eachCharacter(dropped, [&](char32_t c, qsizetype, qsizetype) {
        if (shown.size() == named) {
            more = true;
            return;
        }
        if (c == U'\t')
            shown << QStringLiteral("tab");
        else if (c == U'\n' || c == U'\r')
            shown << QStringLiteral("line break");
        else if (c != U' ' && QChar::isPrint(c) && standsAlone(c) &&
                 QChar::category(c) != QChar::Separator_Space)
            shown << QLatin1Char('"') + fromCodePoint(c) + QLatin1Char('"');
        else
            shown << QStringLiteral("U+%1").arg(quint32(c), 4, 16, QLatin1Char('0')).toUpper();
    });
    if (more)
        shown << QStringLiteral("…");
    return QStringLiteral("Not taken: ") + shown.join(QStringLiteral(", ")) + QStringLiteral(". ") + takes;
}

} // namespace input_filter
