#include "base/notes/macro_completion.h"

namespace macro_completion {

namespace {

bool asciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Where the trigger's full stop stands, or -1. A hand-written scan instead of a pattern: it runs on
// every keystroke over the whole text before the caret and must not depend on the text's length
// beyond the trailing letters.
int triggerDot(const QString &before) {
    int i = int(before.size());
    while (i > 0 && asciiLetter(before.at(i - 1)))
        --i;
    if (i == 0 || before.at(i - 1) != QLatin1Char('.'))
        return -1;
    const int dot = i - 1;
    if (dot > 0 && !before.at(dot - 1).isSpace())
        return -1;
    return dot;
}

} // namespace

std::optional<QString> triggerWord(const QString &before) {
    const int dot = triggerDot(before);
    if (dot < 0)
        return std::nullopt;
    return before.mid(dot + 1);
}

QList<MacrosModel> suggestions(const QList<MacrosModel> &macros, const QString &word) {
    QList<MacrosModel> out;
    for (const MacrosModel &macro : macros)
        if (macro.short_text.startsWith(word, Qt::CaseInsensitive))
            out << macro;
    return out;
}

QList<MacrosModel> offered(const QList<MacrosModel> &macros, const QString &before) {
    const std::optional<QString> word = triggerWord(before);
    if (!word)
        return {};
    return suggestions(macros, *word);
}

std::optional<Edit> choose(const QString &before, const MacrosModel &macro) {
    const int dot = triggerDot(before);
    if (dot < 0)
        return std::nullopt;
    return Edit{dot, int(before.size()), macro.long_text};
}

std::optional<Edit> inlineExpansion(const QString &before, const QList<MacrosModel> &macros) {
    const int size = int(before.size());
    // Trimmed once, not once a macro: a copy of the text for each of a thousand macros.
    const QStringView whole = QStringView(before).trimmed();
    for (const MacrosModel &macro : macros) {
        const QString &s = macro.short_text;
        if (s.isEmpty())
            continue;
        // Whitespace, ".", the short form and a closing blank or line break.
        const int dot = size - int(s.size()) - 2;
        if (dot >= 0) {
            const QChar close = before.at(size - 1);
            const bool closed = close == QLatin1Char(' ') || close == QLatin1Char('\n');
            const bool opened = dot == 0 || before.at(dot - 1).isSpace();
            if (closed && opened && before.at(dot) == QLatin1Char('.') &&
                QStringView(before).mid(dot + 1, s.size()) == s) {
                // At the start of the text nothing stands before the long text; elsewhere the blank
                // (or line break) before the full stop stays.
                return Edit{dot, size, macro.long_text};
            }
        }
        // The whole text is the short form.
        if (whole.size() == s.size() + 1 && whole.front() == QLatin1Char('.') && whole.mid(1) == s)
            return Edit{0, size, macro.long_text};
    }
    return std::nullopt;
}

int step(int selected, int count, bool down) {
    if (count <= 0)
        return 0;
    return down ? (selected + 1) % count : (selected - 1 + count) % count;
}

QRect placement(const QSize &window, const QPoint &caret) {
    const int h = window.height();
    const int w = window.width();
    const int x = caret.x();
    const int y = caret.y();
    int top = 0;
    if (h - y < listMaxHeight + 25 && y > h - y) {
        top = y - (listMaxHeight + 25);
        if (top < 0)
            top = 10;
    } else {
        top = y + 25;
        if (top + listMaxHeight > h)
            top = h - (listMaxHeight + 10);
    }
    int left = x;
    if (x + listWidth > w)
        left = w - (listWidth + 10);
    if (left < 0)
        left = 10;
    return QRect(left, top, listWidth, listMaxHeight);
}

} // namespace macro_completion
