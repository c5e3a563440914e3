#pragma once

#include "Models/soap_model.h"

#include <QStringList>
#include <QWidget>

// Screens of roads that are not built yet: each shows its title and keeps what its route hands it.
class PendingScreen : public QWidget {
    Q_OBJECT
public:
    explicit PendingScreen(const QString &title, QWidget *parent = nullptr);
    QString title() const { return mTitle; }

private:
    QString mTitle;
};

#define KLVR_PENDING_SCREEN(Name, Title)                                                                     \
    class Name : public PendingScreen {                                                                      \
    public:                                                                                                  \
        explicit Name(QWidget *parent = nullptr) : PendingScreen(QStringLiteral(Title), parent) {}           \
    };

KLVR_PENDING_SCREEN(SignUpScreenNew, "Sign Up")
KLVR_PENDING_SCREEN(CustomPricingForm, "Custom Pricing")
KLVR_PENDING_SCREEN(SettingScreen, "Settings")
KLVR_PENDING_SCREEN(PcSignupScreen, "Sign Up")
KLVR_PENDING_SCREEN(PcSubscriptionScreen, "Subscription")
KLVR_PENDING_SCREEN(PcScribeChoosingScreen, "Choose Scribe")
KLVR_PENDING_SCREEN(PcSubscriptionFormFillingScreen, "Payment")
KLVR_PENDING_SCREEN(PcScribeDetailsGettingScreen, "Practice and Schedule")
KLVR_PENDING_SCREEN(PcEhrInformationScreen, "EHR Information")
KLVR_PENDING_SCREEN(PcSignUpCompleteScreen, "Sign Up Complete")
#undef KLVR_PENDING_SCREEN

class FullScreenViewNotes : public PendingScreen {
public:
    explicit FullScreenViewNotes(Soap soap, QWidget *parent = nullptr)
        : PendingScreen(QStringLiteral("Notes"), parent), soap(std::move(soap)) {}
    Soap soap;
};

class PrintScreen : public PendingScreen {
public:
    PrintScreen(QString patientName, Soap soap, QStringList titles, QWidget *parent = nullptr)
        : PendingScreen(QStringLiteral("Print"), parent), patientName(std::move(patientName)),
          soap(std::move(soap)), titles(std::move(titles)) {}
    QString patientName;
    Soap soap;
    QStringList titles;
};
