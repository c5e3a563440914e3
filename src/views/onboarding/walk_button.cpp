/*
 * Paints a push button wholly from its look rather than from the widget style, so hover, press and
 * disabled states show only through the opacity chosen while painting. The size hint and the
 * painting must agree on the icon's width plus an 8 px gap. The label is held as button text,
 * where "&&" stands for one ampersand, and is turned back just before drawing.
 */
#include "views/onboarding/walk_button.h"

#include "views/common/theme_roles.h"
#include "views/common/widgets.h"

#include <QPainter>

WalkButton::WalkButton(const QString &text, Look lookOf, QWidget *parent)
    : QPushButton(widgets::buttonText(text), parent), look(std::move(lookOf)) {
    setCursor(Qt::PointingHandCursor);
    setFont(theme_roles::font(15, look.bold ? QFont::Bold : QFont::Normal));
    setIconSize(QSize(18, 18));
}

// With a 100 px label and an 18 px icon the width is 100 + 48 + 26 = 174, which leaves 24 px on
// either side when painted.
QSize WalkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text()) + 48;
    if (!icon().isNull())
        width += iconSize().width() + 8;
    return QSize(width, std::max(44, metrics.height() + 22));
}

void WalkButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    else if (underMouse() || isDown())
        painter.setOpacity(0.9);
    // Half a pixel in, the 1 px outline falls on whole pixels and is not cut off at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(look.outline.isValid() ? QPen(look.outline, 1) : QPen(Qt::NoPen));
    painter.setBrush(look.fill.isValid() ? QBrush(look.fill) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(box, look.radius, look.radius);

    const QFontMetrics metrics(font());
    const QString label = text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    const int textWidth = metrics.horizontalAdvance(label);
    const bool withIcon = !icon().isNull();
    const int iconWidth = withIcon ? iconSize().width() + 8 : 0;
    int x = (width() - textWidth - iconWidth) / 2;
    if (withIcon) {
        const QPixmap pix =
            icon().pixmap(iconSize(), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
        painter.drawPixmap(x, (height() - iconSize().height()) / 2, pix);
        x += iconWidth;
    }
    // The pen still holds the outline, or none at all, so the text needs its own.
    painter.setPen(look.text);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}
