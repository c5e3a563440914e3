#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QLabel;
class QWidget;

// The small symbols of the walk-through's pages, drawn in one colour at the size asked for.
namespace walk_glyphs {

enum class Glyph {
    Check,
    Cross,
    ChevronLeft,
    ChevronRight,
    Clock,
    Heart,
    Sparkles,
    Rocket,
    Celebration,
    Shield,
    Card,
    Briefcase,
    Document,
    Assignment,
    Chat,
    ContactPage,
    Person,
    Mail,
    Copy,
    Play,
    CheckCircle,
    Verified,
    Arrow,
};

QPixmap pixmap(Glyph glyph, const QColor &color, int size, const QWidget *context = nullptr);
QIcon icon(Glyph glyph, const QColor &color, int size, const QWidget *context = nullptr);
// A label showing only the symbol.
QLabel *label(Glyph glyph, const QColor &color, int size, QWidget *parent);

} // namespace walk_glyphs
