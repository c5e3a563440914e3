/*
 * Builds the plan cards for the subscription step. plans() holds the fixed texts and colours, and
 * cardContent() turns one plan into a widget tree: a coloured head, a row for every feature and a
 * button at the bottom. The constructor hands that tree to its base class, CursorAnimatorWidget,
 * and then finds the button in it by object name, so "planButton" has to be spelled the same in
 * both places.
 */
#include "views/onboarding/pricing_card.h"

#include "views/common/theme_roles.h"
#include "views/onboarding/color_box.h"
#include "views/onboarding/walk_button.h"
#include "views/onboarding/walk_glyphs.h"
#include "views/onboarding/walk_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The returned tree has no parent of its own yet; the PricingCard constructor passes it straight
// to the base class.
QWidget *cardContent(const PricingCard::Plan &plan, const std::function<void()> &onPressed) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // No margin at the top or the sides lets the coloured head reach the card's edges. The feature
    // list and the button row therefore set their own 16 pixels left and right.
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(15);

    auto *head = new ColorBox(plan.color, 20);
    head->setObjectName(QStringLiteral("planHead"));
    // The features follow directly below, so only the top corners are round. The 20 passed to the
    // head equals the 20 in the constructor's BoxDecoration; change both together.
    head->setTopCornersOnly(true);
    auto *headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(14, 18, 14, 18);
    headColumn->setSpacing(6);
    auto *name = walk_parts::text(plan.name, 20, QFont::Bold, "lightText", head);
    name->setObjectName(QStringLiteral("planName"));
    name->setAlignment(Qt::AlignCenter);
    headColumn->addWidget(name);
    auto *tagline = walk_parts::text(plan.tagline, 12, QFont::Normal, "lightText", head, true);
    tagline->setAlignment(Qt::AlignCenter);
    headColumn->addWidget(tagline);
    auto *price = walk_parts::text(plan.price, 28, QFont::Bold, "lightText", head);
    price->setObjectName(QStringLiteral("planPrice"));
    price->setAlignment(Qt::AlignCenter);
    headColumn->addWidget(price);
    auto *period = walk_parts::text(plan.period, 12, QFont::Normal, "lightText", head);
    period->setAlignment(Qt::AlignCenter);
    headColumn->addWidget(period);
    column->addWidget(head);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(5);
    body->addWidget(walk_parts::text(QStringLiteral("Key Features"), 12, QFont::Normal, "text", content));
    body->addSpacing(10);
    for (const PricingCard::Feature &feature : plan.features) {
        auto *row = new QWidget(content);
        // The object name records whether the feature is included, so a row can be told apart
        // without looking at its icon.
        row->setObjectName(feature.given ? QStringLiteral("featureGiven")
                                         : QStringLiteral("featureNotGiven"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // For example, "No Human Support" has given set to false: it gets the red cross here and
        // the muted text role below.
        line->addWidget(
            walk_glyphs::label(feature.given ? walk_glyphs::Glyph::Check : walk_glyphs::Glyph::Cross,
                               feature.given ? QColor(0xFF22C55E) : QColor(0xFFEF4444), 16, row));
        auto *label = walk_parts::text(feature.value, 13, QFont::Normal, feature.given ? "text" : "mutedText",
                                       row, true);
        label->setObjectName(QStringLiteral("featureText"));
        // The stretch of 1 gives the text all the width the icon leaves.
        line->addWidget(label, 1);
        body->addWidget(row);
    }
    column->addLayout(body);
    // Takes up spare height, so the button stays at the bottom when a card is taller than its
    // content.
    column->addStretch(1);

    WalkButton::Look look;
    look.fill = plan.color;
    auto *walkButton = new WalkButton(plan.buttonLabel, look, content);
    walkButton->setObjectName(QStringLiteral("planButton"));
    // The lambda keeps its own copy of onPressed, because the reference parameter is gone once the
    // card is built. An empty function is allowed; a press then does nothing.
    QObject::connect(walkButton, &QPushButton::clicked, walkButton, [onPressed] {
        if (onPressed)
            onPressed();
    });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(16, 0, 16, 0);
    buttonRow->addWidget(walkButton);
    column->addLayout(buttonRow);
    return content;
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. No entry gives a period, which leaves each plan with the default "per month" from the
// struct.
const QList<PricingCard::Plan> &PricingCard::plans() {
    static const QList<Plan> list = [] {
        // Wording shared by several plans is kept once: the first text is in all four, accuracy
        // and hour in the three Pellix plans, manager in the last two.
        const QString unlimited = QStringLiteral("Unlimited  AI-Generated Notes");
        const QString accuracy = QStringLiteral("99%  Accuracy");
        const QString hour = QStringLiteral("1 hour  Turnaround");
        const QString manager = QStringLiteral("Dedicated Account Manager");
        return QList<Plan>{
            {QStringLiteral("Orvane"),
             QStringLiteral("$199"),
             QStringLiteral("Providers comfortable with AI-only, low-cost entry"),
             QColor(0xFF3D7FFF),
             {{true, unlimited},
              {false, QStringLiteral("No Human Support")},
              {true, QStringLiteral("85 - 90%  Accuracy")},
              {true, QStringLiteral("Real-time  Turnaround")},
              {false, QStringLiteral("Standard Support")}},
             QStringLiteral("Try Now")},
            {QStringLiteral("Pellix - Lite"),
             QStringLiteral("$299"),
             QStringLiteral("Light users needing occasional human support"),
             QColor(0xFF6A7282),
             {{true, unlimited},
              {true, QStringLiteral("10 Days/month Human Support")},
              {true, accuracy},
              {true, hour},
              {true, QStringLiteral("Standard SLA")}},
             QStringLiteral("Subscribe Now")},
            {QStringLiteral("Pellix - Basic"),
             QStringLiteral("$599"),
             QStringLiteral("Balanced users with regular human QA needs"),
             QColor(0xFFAC47FF),
             {{true, unlimited},
              {true, QStringLiteral("20 Days/month Human Support")},
              {true, accuracy},
              {true, hour},
              {true, manager}},
             QStringLiteral("Subscribe Now")},
            {QStringLiteral("Pellix - Pro"),
             QStringLiteral("$899"),
             QStringLiteral("High-volume, high-accuracy specialty providers"),
             QColor(0xFF364152),
             {{true, unlimited},
              {true, QStringLiteral("30 Days/month Human Support")},
              {true, accuracy},
              {true, hour},
              {true, manager}},
             QStringLiteral("Subscribe Now")},
        };
    }();
    return list;
}

// The base class is initialised before the members, so cardContent() reads p before it is moved
// into plan. The button lookup also relies on this order, since child has to exist by then.
PricingCard::PricingCard(Plan p, std::function<void()> onPressed, QWidget *parent)
    : CursorAnimatorWidget(cardContent(p, onPressed), 250, 520, BoxDecoration{Qt::NoBrush, 20, QColor(), 0},
                           parent),
      plan(std::move(p)), mButton(child->findChild<QPushButton *>(QStringLiteral("planButton"))) {
    setObjectName(QStringLiteral("pricingCard"));
}
