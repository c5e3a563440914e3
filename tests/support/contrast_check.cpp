/*
 * Finds the areas of a window that hold text, icons or control marks and measures each on a
 * picture of that window. probesOf() turns a widget into probes in its own coordinates, and
 * painted parts become probes as given. check() then drops the probes not wholly in view, maps the
 * rest to the window and compares what measure() finds with the ratio needed. Colours come from
 * the pixels alone, so the picture must show the window as it stands during the call.
 */
#include "support/contrast_check.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsEffect>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace test_support {

namespace {

// Undoes the sRGB curve for one channel given from 0 to 1, because luminance is a weighted sum of
// linear light.
double channel(double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb rgb) {
    return 0.2126 * channel(qRed(rgb) / 255.0) + 0.7152 * channel(qGreen(rgb) / 255.0) +
           0.0722 * channel(qBlue(rgb) / 255.0);
}

// The lighter colour is put on top, so the order of the arguments does not matter. Black and white
// give 1.05 / 0.05 = 21.
double ratio(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Whether what is painted for `widget` at `point` (window coordinates) is the widget itself, not a
// sibling laid over it, and whether nothing above it fades it.
bool shownAt(QWidget *widget, const QPoint &point) {
    // An enabled effect on the widget or on one of its ancestors can change the painted colours,
    // so such a widget is left unmeasured.
    for (QWidget *up = widget; up; up = up->parentWidget())
        if (up->graphicsEffect() && up->graphicsEffect()->isEnabled())
            return false;
    // childAt() gives null where no child stands at the point. A child or a parent of the widget
    // found there still counts as the widget itself; a sibling does not.
    QWidget *top = widget->window()->childAt(point);
    return top && (top == widget || widget->isAncestorOf(top) || top->isAncestorOf(widget));
}

struct Probe {
    QWidget *widget;
    QRect area; // in the widget's coordinates
    double needed;
    QString what;
};

// The band a field's one line of text takes: from just inside its left edge for the text's
// width, clear of the outline and its rounded corners.
QRect textBand(QWidget *field, const QString &text, int rightRoom) {
    const QFontMetrics metrics = field->fontMetrics();
    const int left = 8;
    // With a text 60 px wide in a field of 200 px and 6 px of room, right is min(194, 74) = 74, so
    // the band stops soon after the text and the empty rest of the field is left out.
    const int right = std::min(field->width() - rightRoom, left + metrics.horizontalAdvance(text) + 6);
    const int height = std::min(field->height() - 6, metrics.height());
    return QRect(left, (field->height() - height) / 2, right - left, height);
}

// Where a text box's first line holding text stands, in its viewport's coordinates.
QRect firstLine(QTextEdit *box) {
    const QPoint scrolled(box->horizontalScrollBar()->value(), box->verticalScrollBar()->value());
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout || block.text().trimmed().isEmpty())
            continue;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (line.textLength() == 0)
                continue;
            // The line's rectangle is relative to its block's layout, and the layout's position to
            // the document; taking off the scroll offset gives viewport coordinates.
            return line.naturalTextRect()
                .translated(layout->position())
                .toAlignedRect()
                .translated(-scrolled);
        }
    }
    return {};
}

// Appends the probes of one widget. The first kind that matches decides and returns, and a widget
// of no kind listed here adds nothing. Children are not visited: the caller passes them one by
// one.
void probesOf(QWidget *w, std::vector<Probe> &out) {
    // A field's typed text, or the hint it shows while empty: both tell the clinician what is there.
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        const bool hint = edit->text().isEmpty();
        const QString shown = hint ? edit->placeholderText() : edit->displayText();
        if (!shown.trimmed().isEmpty())
            out.push_back(
                {w, textBand(w, shown, 6), 4.5, hint ? QStringLiteral("hint") : QStringLiteral("text")});
        return;
    }
    // A text box's first line of text, on whatever its box shows behind it.
    if (auto *box = qobject_cast<QTextEdit *>(w)) {
        const QRect line = firstLine(box);
        // The probe belongs to the viewport, not the box, because firstLine() answers in the
        // viewport's coordinates.
        if (!line.isEmpty())
            out.push_back({box->viewport(), line, 4.5, QStringLiteral("text")});
        return;
    }
    if (auto *choice = qobject_cast<QComboBox *>(w)) {
        // An editable box shows its text in a line edit of its own, which is probed as a widget in
        // its own right. The 28 px keep the arrow at the right out of the band.
        if (!choice->currentText().trimmed().isEmpty() && !choice->isEditable())
            out.push_back({w, textBand(w, choice->currentText(), 28), 4.5, QStringLiteral("text")});
        return;
    }
    if (auto *label = qobject_cast<QLabel *>(w)) {
        if (label->text().trimmed().isEmpty() || !label->pixmap().isNull())
            return;
        QRect area = label->contentsRect();
        // Plain text is narrowed to the rectangle it really takes. Rich text keeps the whole
        // contents area, since font metrics would measure its markup as if it were text.
        if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text())) {
            const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
            area = label->fontMetrics().boundingRect(area, flags, label->text()).intersected(area);
        }
        out.push_back({w, area, 4.5, QStringLiteral("text")});
        return;
    }
    auto *button = qobject_cast<QAbstractButton *>(w);
    if (!button)
        return;
    // This has to come before the general button case, because these buttons need two probes: the
    // indicator at 3:1 and the label, if there is one, at 4.5:1.
    if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
        const bool radio = qobject_cast<QRadioButton *>(w);
        QStyleOptionButton option;
        option.initFrom(w);
        option.text = button->text();
        const QRect mark = w->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, w);
        // The 2 px around the mark bring in some of the background it is drawn on.
        out.push_back({w, mark.adjusted(-2, -2, 2, 2), 3.0,
                       radio ? QStringLiteral("radio circle") : QStringLiteral("check box")});
        if (!button->text().trimmed().isEmpty()) {
            const QRect contents = w->style()->subElementRect(
                radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, w);
            out.push_back({w, contents, 4.5, QStringLiteral("text")});
        }
        return;
    }
    auto *tool = qobject_cast<QToolButton *>(w);
    // A tool button set to show its icon only may still have a text, which is not painted, so its
    // icon is what gets measured.
    const bool iconOnly =
        button->text().trimmed().isEmpty() ||
        (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !button->icon().isNull());
    if (iconOnly) {
        if (button->icon().isNull())
            return;
        QRect icon(QPoint(), button->iconSize().boundedTo(w->size()));
        icon.moveCenter(w->rect().center());
        out.push_back({w, icon.adjusted(-2, -2, 2, 2), 3.0, QStringLiteral("icon")});
        return;
    }
    // A text button: inside its border.
    out.push_back({w, w->rect().adjusted(4, 4, -4, -4), 4.5, QStringLiteral("text")});
}

// The ratio, with the background and ink colours found.
struct Measure {
    double ratio = 1.0;
    QRgb background = 0;
    QRgb ink = 0;
};

// Counts the colours of the area, takes the commonest as background and then looks for the ink
// among the others by contrast. An area wholly outside the image gives the default ratio of 1.
Measure measure(const QImage &image, const QRect &area) {
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty())
        return {};
    QHash<QRgb, int> counts;
    // The alpha is forced to opaque, so that pixels differing only in alpha count as one colour.
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    // The furthest colours first; the ink is where a few pixels together are reached, so that a lone
    // stray pixel does not count as text.
    struct Colour {
        double contrast;
        int count;
        QRgb rgb;
    };
    std::vector<Colour> byContrast;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byContrast.push_back({ratio(it.key(), background), it.value(), it.key()});
    std::sort(byContrast.begin(), byContrast.end(),
              [](const Colour &a, const Colour &b) { return a.contrast > b.contrast; });
    // Counts add up across colours: with 1, 1 and 5 pixels in falling contrast, the sum reaches 3
    // at the third colour, and that colour's contrast is returned, the lowest of the three.
    int seen = 0;
    for (const Colour &colour : byContrast) {
        seen += colour.count;
        if (seen >= 3)
            return {colour.contrast, background, colour.rgb};
    }
    // Reached only when the area has fewer than 3 pixels, as the background is itself in the list.
    return {1.0, background, background};
}

QStringList check(const std::vector<Probe> &probes, const QImage &windowShot) {
    QStringList problems;
    for (const Probe &probe : probes) {
        QWidget *window = probe.widget->window();
        // Only what is wholly on screen: a text cut by a scrolled view or by the window's edge may
        // show nothing of its ink in the part that is.
        const QRect local = probe.area;
        if (local.width() < 2 || local.height() < 2 ||
            !probe.widget->visibleRegion().boundingRect().contains(local))
            continue;
        // Window coordinates serve directly as pixel positions in the picture, so the picture has
        // to have one pixel per window unit.
        const QRect onWindow(probe.widget->mapTo(window, local.topLeft()), local.size());
        if (!windowShot.rect().contains(onWindow) || !shownAt(probe.widget, onWindow.center()))
            continue;
        const Measure found = measure(windowShot, onWindow);
        const double measured = found.ratio;
        const double needed = probe.needed;
        // The small margin keeps a ratio that equals the limit from failing through rounding.
        if (measured + 1e-6 < needed) {
            QString text;
            if (auto *label = qobject_cast<QLabel *>(probe.widget))
                text = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(probe.widget))
                text = button->text();
            problems << QStringLiteral("%1 of %2 \"%3\" \"%4\": %5 < %6 (%7 on %8)")
                            .arg(probe.what, QLatin1String(probe.widget->metaObject()->className()),
                                 probe.widget->objectName(), text.left(40))
                            .arg(measured, 0, 'f', 2)
                            .arg(needed)
                            .arg(QColor(found.ink).name(), QColor(found.background).name());
        }
    }
    return problems;
}

std::vector<Probe> probesOfParts(const QList<PaintedPart> &painted) {
    std::vector<Probe> probes;
    for (const PaintedPart &part : painted)
        probes.push_back({part.widget, part.area, part.needed, part.what});
    return probes;
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b) {
    return ratio(a.rgb(), b.rgb());
}

double inkContrast(const QImage &image, const QRect &area) {
    return measure(image, area).ratio;
}

QStringList lowContrast(QWidget *root, const QImage &windowShot, const QList<PaintedPart> &painted) {
    std::vector<Probe> probes = probesOfParts(painted);
    QList<QWidget *> all = root->findChildren<QWidget *>();
    // findChildren() leaves out the root itself, so it is added by hand.
    all.prepend(root);
    for (QWidget *w : all) {
        if (!w->isVisible() || !w->isEnabled() || w->visibleRegion().isEmpty())
            continue;
        probesOf(w, probes);
    }
    return check(probes, windowShot);
}

QStringList lowContrast(const QList<PaintedPart> &painted, const QImage &windowShot) {
    return check(probesOfParts(painted), windowShot);
}

} // namespace test_support
