#pragma once

#include "Models/soap_model.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QToolButton;

// Screens of roads that are not built yet: each shows its title and keeps what its route hands it.
// The app bar's back arrow leads back to where the page was opened from.
class PendingScreen : public QWidget {
    Q_OBJECT
public:
    explicit PendingScreen(const QString &title, QWidget *parent = nullptr);
    QString title() const { return mTitle; }
    QToolButton *backButton() const { return mBack; }
    // What the back arrow does instead of popping the route (a page shown inside another one).
    void setBackAction(std::function<void()> action);

private:
    QString mTitle;
    QToolButton *mBack;
    std::function<void()> mBackAction;
};

#define KLVR_PENDING_SCREEN(Name, Title)                                                                     \
    class Name : public PendingScreen {                                                                      \
    public:                                                                                                  \
        explicit Name(QWidget *parent = nullptr) : PendingScreen(QStringLiteral(Title), parent) {}           \
    };

KLVR_PENDING_SCREEN(SignUpScreenNew, "Sign Up")
KLVR_PENDING_SCREEN(CustomPricingForm, "Custom Pricing")
KLVR_PENDING_SCREEN(PcSignupScreen, "Sign Up")
KLVR_PENDING_SCREEN(PcSubscriptionScreen, "Subscription")
KLVR_PENDING_SCREEN(PcScribeChoosingScreen, "Choose Scribe")
KLVR_PENDING_SCREEN(PcSubscriptionFormFillingScreen, "Payment")
KLVR_PENDING_SCREEN(PcScribeDetailsGettingScreen, "Practice and Schedule")
KLVR_PENDING_SCREEN(PcEhrInformationScreen, "EHR Information")
KLVR_PENDING_SCREEN(PcSignUpCompleteScreen, "Sign Up Complete")
#undef KLVR_PENDING_SCREEN

class PrintScreen : public PendingScreen {
public:
    PrintScreen(QString patientName, Soap soap, QStringList titles, QWidget *parent = nullptr)
        : PendingScreen(QStringLiteral("Print"), parent), patientName(std::move(patientName)),
          soap(std::move(soap)), titles(std::move(titles)) {}
    QString patientName;
    Soap soap;
    QStringList titles;
};
