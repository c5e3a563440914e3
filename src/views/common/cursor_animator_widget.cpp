#include "views/common/cursor_animator_widget.h"

#include "base/common/delays.h"
#include "views/common/theme_datas.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

namespace {
constexpr double restElevation = 10;
constexpr double hoverElevation = 14;
constexpr int cardMargin = 4;
} // namespace

// Paints its widget moved vertically; the widget keeps its geometry.
class LiftEffect : public QGraphicsEffect {
public:
    LiftEffect(double reach, QObject *parent) : QGraphicsEffect(parent), mReach(std::abs(reach)) {}

    double offset() const { return mOffset; }
    void setOffset(double offset) {
        if (offset == mOffset)
            return;
        mOffset = offset;
        update();
        // The painting reaches beyond the widget, where its own update does not repaint.
        if (auto *widget = qobject_cast<QWidget *>(parent()); widget && widget->parentWidget())
            widget->parentWidget()->update(boundingRectFor(widget->geometry()).toAlignedRect());
    }

    QRectF boundingRectFor(const QRectF &rect) const override { return rect.adjusted(0, -mReach, 0, mReach); }

protected:
    void draw(QPainter *painter) override {
        if (mOffset == 0.0) {
            drawSource(painter);
            return;
        }
        QPoint origin;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
        painter->drawPixmap(QPointF(origin) + QPointF(0, mOffset), pixmap);
    }

private:
    double mReach;
    double mOffset = 0;
};

// The card inside the hover box: corners of radius 20 and a shadow that deepens with elevation.
//
// Qt takes a widget that fills its background with an opaque brush to hide what lies behind it,
// and then paints nothing of its ancestors there. Inside the lift the content is painted moved,
// so the rows it leaves would show whatever was there before. The card therefore takes that fill
// over: its content stops claiming opacity and the card paints the content's backgrounds itself,
// inside the lifted painting, so the content looks the same.
class LiftCard : public QWidget {
public:
    explicit LiftCard(QWidget *parent) : QWidget(parent) {}

    double elevation = restElevation;

    // The widget and its descendants stop filling their own background; the card fills it.
    void adopt(QWidget *root) {
        QList<QWidget *> widgets{root};
        widgets += root->findChildren<QWidget *>();
        for (QWidget *widget : std::as_const(widgets)) {
            if (widget->isWindow())
                continue;
            widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
            if (!widget->autoFillBackground())
                continue;
            widget->setAutoFillBackground(false);
            mFilled.append(widget);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const AppTheme &theme = ThemeDatas::of(this);
        const QRectF box(rect());
        QColor shade = theme.shadowColor;
        shade.setAlphaF(shade.alphaF() * elevation / 40.0);
        painter.setBrush(shade);
        const double drop = elevation / 5.0;
        painter.drawRoundedRect(box.adjusted(0, drop, 0, drop), 20, 20);
        painter.setBrush(theme.cardColor);
        painter.drawRoundedRect(box, 20, 20);
        painter.setRenderHint(QPainter::Antialiasing, false);
        mFilled.removeAll(nullptr);
        for (const QPointer<QWidget> &widget : std::as_const(mFilled)) {
            if (!widget->isVisibleTo(this))
                continue;
            painter.fillRect(QRect(widget->mapTo(this, QPoint(0, 0)), widget->size()),
                             widget->palette().brush(widget->backgroundRole()));
        }
    }

private:
    QList<QPointer<QWidget>> mFilled;
};

HoverLiftWidget::HoverLiftWidget(QWidget *child, double lift, QWidget *parent)
    : QWidget(parent), mLift(lift), mAnimation(new QVariantAnimation(this)),
      mEffect(new LiftEffect(lift, this)), mCard(new LiftCard(this)) {
    setAttribute(Qt::WA_Hover);
    setGraphicsEffect(mEffect);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(cardMargin, cardMargin, cardMargin, cardMargin);
    layout->addWidget(mCard);
    auto *cardLayout = new QVBoxLayout(mCard);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    if (child) {
        cardLayout->addWidget(child);
        mCard->adopt(child);
    }

    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    mAnimation->setEasingCurve(easeInOut);
    connect(mAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { mEffect->setOffset(value.toDouble()); });
}

double HoverLiftWidget::currentLift() const {
    return mEffect->offset();
}

double HoverLiftWidget::elevation() const {
    return mCard->elevation;
}

void HoverLiftWidget::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void HoverLiftWidget::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void HoverLiftWidget::setHovered(bool hovered) {
    if (hovered == mHovered)
        return;
    mHovered = hovered;
    // Content added or made opaque since the card took it.
    for (QWidget *content : mCard->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        mCard->adopt(content);
    mCard->elevation = hovered ? hoverElevation : restElevation;
    // The whole lifted painting, which reaches beyond the card's own rectangle.
    update();
    const double target = hovered ? mLift : 0.0;
    mAnimation->stop();
    mAnimation->setStartValue(currentLift());
    mAnimation->setEndValue(target);
    mAnimation->setDuration(delays::ms(std::chrono::milliseconds(200)));
    if (mAnimation->duration() == 0) {
        mEffect->setOffset(target);
        return;
    }
    mAnimation->start();
}

CursorAnimatorWidget::CursorAnimatorWidget(QWidget *content, double width, double height,
                                           BoxDecoration boxDecoration, QWidget *parent)
    : HoverLiftWidget(content, -10, parent), child(content), boxHeight(height), boxWidth(width),
      decoration(std::move(boxDecoration)) {
    setFixedSize(int(std::lround(boxWidth)), int(std::lround(boxHeight)));
}

void CursorAnimatorWidget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (decoration.borderWidth > 0 && decoration.borderColor.isValid())
        painter.setPen(QPen(decoration.borderColor, decoration.borderWidth));
    else
        painter.setPen(Qt::NoPen);
    painter.setBrush(decoration.color);
    const double inset = painter.pen().style() == Qt::NoPen ? 0.0 : decoration.borderWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), decoration.borderRadius,
                            decoration.borderRadius);
}

CustomCursorAnimatorWidget::CustomCursorAnimatorWidget(QWidget *content, std::optional<double> lift,
                                                       QWidget *parent)
    : HoverLiftWidget(content, lift.value_or(-10), parent), child(content) {}
