#pragma once

#include "base/onboarding/contact_us_model.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class ApiServices;
class ChoiceField;
class CountryDropDownWidget;
class DecoratedTextField;
class GradientButton;
class LocalDatas;
class QToolButton;

// The request for a business price: number of providers, specialty, practice name and mobile
// number. Only a request the server accepted closes the page; otherwise the entries stay and the
// provider is told it did not go out.
class CustomPricingForm : public QWidget {
    Q_OBJECT
public:
    static const QStringList &providerCounts();

    // `local` fills the form from the profile, holds the specialities and names the screen the
    // messages go to; `api` sends the request.
    CustomPricingForm(ApiServices &api, LocalDatas &local, QWidget *parent = nullptr);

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
    [[nodiscard]] static QCoro::Task<> send(QPointer<CustomPricingForm> self, ApiServices *api,
                                            LocalDatas *local, ContactUsModel model);
    void setSending(bool sending);

    ApiServices &mApi;
    LocalDatas &mLocal;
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
