#pragma once

#include "views/onboarding/walk_page.h"

#include <QList>

class PricingCard;

// The second step of the walk-through: the four plans side by side. Any plan's button leads on to
// the scribe choice; the plan is not passed on.
class PcSubscriptionScreen : public WalkPage {
    Q_OBJECT
public:
    explicit PcSubscriptionScreen(QWidget *parent = nullptr);

    QList<PricingCard *> cards() const { return mCards; }

private:
    QList<PricingCard *> mCards;
};
