#include "base/common/bidi_text.h"

#include <QStringView>

namespace bidi_text {

namespace {
constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popDirectionalIsolate = 0x2069;
} // namespace

bool isDirectionControl(char32_t c) {
    // LRE, RLE, PDF, LRO, RLO; LRI, RLI, FSI, PDI.
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString withoutDirectionControls(const QString &text) {
    QString out;
    out.reserve(text.size());
    // Every control lies in the basic plane: no surrogate pair is ever split.
    for (const QChar c : text)
        if (!isDirectionControl(c.unicode()))
            out.append(c);
    return out;
}

bool needsIsolating(const QString &text) {
    for (const char32_t c : text.toUcs4()) {
        if (isDirectionControl(c))
            return true;
        const QChar::Direction direction = QChar::direction(c);
        if (direction == QChar::DirR || direction == QChar::DirAL)
            return true;
    }
    return false;
}

QString isolated(const QString &name) {
    // A name written left to right throughout moves nothing: it is shown as it stands.
    if (!needsIsolating(name))
        return name;
    const QString clean = withoutDirectionControls(name);
    if (clean.isEmpty())
        return clean;
    return QChar(firstStrongIsolate) + clean + QChar(popDirectionalIsolate);
}

} // namespace bidi_text
