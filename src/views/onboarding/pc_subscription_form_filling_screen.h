#pragma once

#include "views/onboarding/walk_page.h"

#include <QList>
#include <QStringList>

#include <optional>

class DecoratedTextField;
class QLineEdit;
class WalkButton;
class WalkChoice;

// Step four of the walk-through: card and billing details beside a fixed order summary. Nothing
// typed here leaves the page: it is not sent, stored, logged or handed on, and the card and
// billing fields are emptied as soon as the page is closed.
class PcSubscriptionFormFillingScreen : public WalkPage {
    Q_OBJECT
public:
    explicit PcSubscriptionFormFillingScreen(QWidget *parent = nullptr);
    ~PcSubscriptionFormFillingScreen() override;

    const QStringList months;
    const QStringList years;
    const QStringList states;

    std::optional<QString> selectedMonth() const { return mSelectedMonth; }
    std::optional<QString> selectedYear() const { return mSelectedYear; }
    std::optional<QString> selectedState() const { return mSelectedState; }

    // The fields by their label ("Card Number", "CVV", ...) and the choices ("Month", "Year", "State").
    DecoratedTextField *field(const QString &label) const;
    WalkChoice *choice(const QString &label) const;
    QList<DecoratedTextField *> fields() const { return mFields; }
    QLineEdit *cardNumberController() const;

    // Every field and choice checks itself and shows its message; true when all are valid.
    bool validateAll();
    WalkButton *completeButton() const { return mComplete; }
    QWidget *summaryCard() const { return mSummary; }

    static QStringList yearChoices();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *formCard();
    QWidget *orderSummary();
    void clearCardDetails();

    std::optional<QString> mSelectedMonth;
    std::optional<QString> mSelectedYear;
    std::optional<QString> mSelectedState;
    QList<DecoratedTextField *> mFields;
    QList<WalkChoice *> mChoices;
    WalkButton *mComplete = nullptr;
    QWidget *mSummary = nullptr;
};
