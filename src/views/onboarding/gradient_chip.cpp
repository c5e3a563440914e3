/*
 * Draws a text chip on a horizontal gradient; ChipFace measures and paints the label, and
 * GradientChip hands that face to the hover base class and keeps the text readable from outside.
 */
#include "views/onboarding/gradient_chip.h"

#include "views/common/theme_roles.h"

#include <QPainter>

namespace {
// The chip's face: the label on a gradient ending in the primary colour.
class ChipFace : public QWidget {
public:
    ChipFace(const QString &label, QWidget *parent) : QWidget(parent), mLabel(label) {
        // Set on the widget so that sizeHint measures with the same font that paintEvent draws
        // with.
        setFont(theme_roles::font(14, QFont::Medium));
        setObjectName(QStringLiteral("chipFace"));
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // The additions leave 14 pixels at each side and 8 above and below the centred label: a
        // text of 100 by 17 asks for 128 by 33.
        return QSize(metrics.horizontalAdvance(mLabel) + 28, metrics.height() + 16);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        gradient.setColorAt(0, QColor(0xFFAC47FF));
        gradient.setColorAt(1, theme_roles::color(theme_roles::Color::Primary));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        // The shape was drawn without a pen, and text is drawn with the pen, so one has to be set
        // again here.
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, mLabel);
    }

private:
    QString mLabel;
};
} // namespace

GradientChip::GradientChip(const QString &text, QWidget *parent)
    : HoverLiftWidget(new ChipFace(text, nullptr), -10, parent), label(text) {
    setObjectName(QStringLiteral("benefitChip"));
}
