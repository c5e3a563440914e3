#pragma once

#include "views/common/cursor_animator_widget.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>

class QPushButton;

// One plan of the plan choice: its head in the plan's colour, the features, and a button at the
// bottom. Lifted while the pointer is over it.
class PricingCard : public CursorAnimatorWidget {
    Q_OBJECT
public:
    struct Feature {
        bool given = false;
        QString value;
    };
    struct Plan {
        QString name;
        QString price;
        QString tagline;
        QColor color;
        QList<Feature> features;
        QString buttonLabel;
        QString period = QStringLiteral("per month");
    };

    PricingCard(Plan plan, std::function<void()> onPressed, QWidget *parent = nullptr);

    const Plan plan;
    QPushButton *button() const { return mButton; }

    // The four built-in plans, in their order.
    static const QList<Plan> &plans();

private:
    QPushButton *mButton = nullptr;
};
