#include "views/notes/section_icon_button.h"

#include "views/common/theme_datas.h"

#include <QPainter>
#include <QStyle>

namespace {
constexpr int side = 40;
constexpr int iconSide = 20;
} // namespace

SectionIconButton::SectionIconButton(QWidget *parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setProperty("ownFocusMark", true);
    setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed, QSizePolicy::ToolButton));
    setIconSize(QSize(iconSide, iconSide));
    setMinimumSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QSize SectionIconButton::sizeHint() const {
    return QSize(side, side).expandedTo(iconSize());
}

void SectionIconButton::paintEvent(QPaintEvent *) {
    // The icon's modes as a raised tool button takes them: active under the mouse.
    QIcon::Mode mode = QIcon::Normal;
    if (!isEnabled())
        mode = QIcon::Disabled;
    else if (underMouse())
        mode = QIcon::Active;
    const QPixmap pixmap = icon().pixmap(rect().size().boundedTo(iconSize()), devicePixelRatio(), mode,
                                         isChecked() ? QIcon::On : QIcon::Off);
    QPainter painter(this);
    style()->drawItemPixmap(&painter, rect(), Qt::AlignCenter, pixmap);
    // A bare icon shows no focus of its own: a ring in the text colour shows where the tab key is.
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ThemeDatas::current().secondaryHeaderColor, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}
