#pragma once

#include "base/onboarding/contact_us_model.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class ChoiceField;
class CountryDropDownWidget;
class DecoratedTextField;
class GradientButton;
class QToolButton;

// The request for a business price: number of providers, specialty, practice name and mobile
// number. Only a request the server accepted closes the page; otherwise the entries stay and the
// provider is told it did not go out.
class CustomPricingForm : public QWidget {
    Q_OBJECT
public:
    static const QStringList &providerCounts();

    explicit CustomPricingForm(QWidget *parent = nullptr);

    ChoiceField *providersField() const { return mProviders; }
    ChoiceField *specialtyField() const { return mSpecialty; }
    DecoratedTextField *groupNameField() const { return mGroupName; }
    DecoratedTextField *mobileField() const { return mMobile; }
    CountryDropDownWidget *countryDropDown() const { return mCountry; }
    GradientButton *submitButton() const { return mSubmit; }
    QToolButton *backButton() const { return mBack; }
    QString countryCode() const { return mCountryCode; }
    bool isSending() const { return mSending; }

    // "Submit": validates, then sends; the page closes only once the server has accepted.
    void submit();
    // The request as the fields stand; none while a specialty has no id.
    std::optional<ContactUsModel> request() const;

private:
    [[nodiscard]] static QCoro::Task<> send(QPointer<CustomPricingForm> self, ContactUsModel model);
    void setSending(bool sending);

    QToolButton *mBack = nullptr;
    ChoiceField *mProviders;
    ChoiceField *mSpecialty;
    DecoratedTextField *mGroupName;
    CountryDropDownWidget *mCountry;
    DecoratedTextField *mMobile;
    GradientButton *mSubmit;
    QString mCountryCode = QStringLiteral("+1");
    bool mSending = false;
};
