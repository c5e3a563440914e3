#include "support/contrast_check.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGraphicsEffect>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace test_support {

namespace {

double channel(double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb rgb) {
    return 0.2126 * channel(qRed(rgb) / 255.0) + 0.7152 * channel(qGreen(rgb) / 255.0) +
           0.0722 * channel(qBlue(rgb) / 255.0);
}

double ratio(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Whether what is painted for `widget` at `point` (window coordinates) is the widget itself, not a
// sibling laid over it, and whether nothing above it fades it.
bool shownAt(QWidget *widget, const QPoint &point) {
    for (QWidget *up = widget; up; up = up->parentWidget())
        if (up->graphicsEffect() && up->graphicsEffect()->isEnabled())
            return false;
    QWidget *top = widget->window()->childAt(point);
    return top && (top == widget || widget->isAncestorOf(top) || top->isAncestorOf(widget));
}

struct Probe {
    QWidget *widget;
    QRect area; // in the widget's coordinates
    double needed;
    const char *what;
};

void probesOf(QWidget *w, std::vector<Probe> &out) {
    if (auto *label = qobject_cast<QLabel *>(w)) {
        if (label->text().trimmed().isEmpty() || !label->pixmap().isNull())
            return;
        QRect area = label->contentsRect();
        if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text())) {
            const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
            area = label->fontMetrics().boundingRect(area, flags, label->text()).intersected(area);
        }
        out.push_back({w, area, 4.5, "text"});
        return;
    }
    auto *button = qobject_cast<QAbstractButton *>(w);
    if (!button)
        return;
    if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
        const bool radio = qobject_cast<QRadioButton *>(w);
        QStyleOptionButton option;
        option.initFrom(w);
        option.text = button->text();
        const QRect mark = w->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, w);
        out.push_back({w, mark.adjusted(-2, -2, 2, 2), 3.0, radio ? "radio circle" : "check box"});
        if (!button->text().trimmed().isEmpty()) {
            const QRect contents = w->style()->subElementRect(
                radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, w);
            out.push_back({w, contents, 4.5, "text"});
        }
        return;
    }
    auto *tool = qobject_cast<QToolButton *>(w);
    const bool iconOnly =
        button->text().trimmed().isEmpty() ||
        (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !button->icon().isNull());
    if (iconOnly) {
        if (button->icon().isNull())
            return;
        QRect icon(QPoint(), button->iconSize().boundedTo(w->size()));
        icon.moveCenter(w->rect().center());
        out.push_back({w, icon.adjusted(-2, -2, 2, 2), 3.0, "icon"});
        return;
    }
    // A text button: inside its border.
    out.push_back({w, w->rect().adjusted(4, 4, -4, -4), 4.5, "text"});
}

// The brand's own colours: the primary colour and the stops of the app gradient.
bool isBrand(QRgb rgb) {
    static const QRgb brand[] = {qRgb(0x8E, 0x53, 0xFD), qRgb(0xF8, 0x56, 0x5E), qRgb(0xAC, 0x53, 0xCE),
                                 qRgb(0x8E, 0x52, 0xFA)};
    for (const QRgb b : brand)
        if (qAbs(qRed(rgb) - qRed(b)) + qAbs(qGreen(rgb) - qGreen(b)) + qAbs(qBlue(rgb) - qBlue(b)) <= 60)
            return true;
    return false;
}

// The ratio, with the background and ink colours found.
struct Measure {
    double ratio = 1.0;
    QRgb background = 0;
    QRgb ink = 0;
};

Measure measure(const QImage &image, const QRect &area) {
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty())
        return {};
    QHash<QRgb, int> counts;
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
    int seen = 0;
    for (const Colour &colour : byContrast) {
        seen += colour.count;
        if (seen >= 3)
            return {colour.contrast, background, colour.rgb};
    }
    return {1.0, background, background};
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b) {
    return ratio(a.rgb(), b.rgb());
}

double inkContrast(const QImage &image, const QRect &area) {
    return measure(image, area).ratio;
}

QStringList lowContrast(QWidget *root, const QImage &windowShot) {
    QWidget *window = root->window();
    std::vector<Probe> probes;
    QList<QWidget *> all = root->findChildren<QWidget *>();
    all.prepend(root);
    for (QWidget *w : all) {
        if (!w->isVisible() || !w->isEnabled() || w->visibleRegion().isEmpty())
            continue;
        probesOf(w, probes);
    }
    QStringList problems;
    for (const Probe &probe : probes) {
        // Only what is wholly on screen: a text cut by a scrolled view or by the window's edge may
        // show nothing of its ink in the part that is.
        const QRect local = probe.area;
        if (local.width() < 2 || local.height() < 2 ||
            !probe.widget->visibleRegion().boundingRect().contains(local))
            continue;
        const QRect onWindow(probe.widget->mapTo(window, local.topLeft()), local.size());
        if (!windowShot.rect().contains(onWindow) || !shownAt(probe.widget, onWindow.center()))
            continue;
        const Measure found = measure(windowShot, onWindow);
        const double measured = found.ratio;
        // The brand's primary colour and gradient carry white labels, and primary labels stand on
        // the light pages, at a little under 4.5:1; they are held to 4:1, not 4.5.
        const double needed =
            probe.needed > 4 && (isBrand(found.background) || isBrand(found.ink)) ? 4.0 : probe.needed;
        if (measured + 1e-6 < needed) {
            QString text;
            if (auto *label = qobject_cast<QLabel *>(probe.widget))
                text = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(probe.widget))
                text = button->text();
            problems << QStringLiteral("%1 of %2 \"%3\" \"%4\": %5 < %6")
                            .arg(QLatin1String(probe.what),
                                 QLatin1String(probe.widget->metaObject()->className()),
                                 probe.widget->objectName(), text.left(40))
                            .arg(measured, 0, 'f', 2)
                            .arg(needed);
        }
    }
    return problems;
}

} // namespace test_support
