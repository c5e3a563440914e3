/*
 * Shows a centred title, a subtitle and one pricing card per plan in a flow layout, all inside a
 * scroll area. The constructor does all the work. Pressing a card runs a callback that pushes the
 * scribe-choosing route, and the back arrow is added last, once the scroll area is in place.
 */
#include "views/onboarding/pc_subscription_screen.h"

#include "base/common/route_models.h"
#include "views/common/extensions.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/onboarding/flow_layout.h"
#include "views/onboarding/pricing_card.h"
#include "views/onboarding/walk_parts.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// Draws its text with the app gradient instead of a flat colour. The painting is done entirely by
// hand, so the label's usual drawing does not run.
class GradientTitle : public QLabel {
public:
    GradientTitle(const QString &text, QWidget *parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(theme_roles::font(26, QFont::Bold));
        setAlignment(Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics metrics(font());
        const int w = metrics.horizontalAdvance(text());
        // The box must match the place where centred text lands, or the colours would be cut off:
        // 400 px of text in a 1000 px label gives a box from 300 to 700. Dividing by 2.0 keeps the
        // half pixel for odd differences.
        const QRectF box((width() - w) / 2.0, 0, w, height());
        painter.setPen(QPen(QBrush(widgets::appGradient(box)), 1));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};
} // namespace

PcSubscriptionScreen::PcSubscriptionScreen(QWidget *parent) : WalkPage(std::nullopt, parent) {
    setObjectName(QStringLiteral("pcSubscriptionScreen"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new GradientTitle(QStringLiteral("Choose Your Perfect Plan"), content));
    auto *subtitle = walk_parts::text(QStringLiteral("Select the plan that best fits your needs and budget"),
                                      20, QFont::Normal, "text", content);
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle);
    column->addSpacing(30);
    auto *cards = new QWidget(content);
    cards->setObjectName(QStringLiteral("planCards"));
    auto *flow = new FlowLayout(28, 28, true, cards);
    // The cards are appended in the order of plans(), so mCards has the same indexes as that list.
    for (const PricingCard::Plan &plan : PricingCard::plans()) {
        auto *card = new PricingCard(
            plan,
            [this] {
                // The route argument is a default-constructed SubscriptionDetails in a QVariant,
                // the same for each card.
                ContextExtension::navigationPush(this, QStringLiteral("pc_scribe_choosing_screen"),
                                                 QVariant::fromValue(SubscriptionDetails{}));
            },
            cards);
        flow->addWidget(card);
        mCards.append(card);
    }
    column->addWidget(cards);
    column->addSpacing(30);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *area = walk_parts::scrolling(content, this, true);
    layout->addWidget(area);
    // Nothing on the page goes back; the arrow keeps the step from being a dead end.
    addBackArrow(theme_roles::color(theme_roles::Color::Primary));
}
