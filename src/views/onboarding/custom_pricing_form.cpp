/*
 * Builds a form that asks for a price and sends it to the server without blocking the window. The
 * constructor fills the fields from the stored profile, submit validates them and has request turn
 * them into a model, and send waits for the answer in a coroutine. The page may be closed during
 * that wait, so send works on a guarded pointer and touches the form only after checking it. The
 * sending flag spans the whole wait and is changed through setSending, which keeps the button in
 * step with it.
 */
#include "views/onboarding/custom_pricing_form.h"

#include "base/common/detached.h"
#include "base/common/validators.h"
#include "services/common/local_datas.h"
#include "services/server/api_services.h"
#include "services/server/origins.h"
#include "state/common/outcome_messages.h"
#include "views/common/country_drop_down_widget.h"
#include "views/common/extensions.h"
#include "views/common/input_filter.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/widgets.h"
#include "views/onboarding/onboarding_form_parts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kGroupLabel = QStringLiteral("Group/Practice Name");

// As a rule for ChoiceField, a returned text is the message to show, and nullopt means that the
// choice passes.
std::optional<QString> chooseProviders(const std::optional<QString> &value) {
    if (!value)
        return QStringLiteral("Please select Number of Providers");
    return std::nullopt;
}

std::optional<QString> chooseSpecialty(const std::optional<QString> &value) {
    if (!value)
        return QStringLiteral("Please select Specialty");
    return std::nullopt;
}

} // namespace

// The list is built on the first call and shared afterwards, so the returned reference stays
// valid. Its texts go into the request exactly as they are shown.
const QStringList &CustomPricingForm::providerCounts() {
    static const QStringList counts = {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                       QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                                       QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10")};
    return counts;
}

CustomPricingForm::CustomPricingForm(ApiServices &api, LocalDatas &local, QWidget *parent)
    : QWidget(parent), mApi(api), mLocal(local) {
    setObjectName(QStringLiteral("customPricingForm"));
    setProperty(ThemeDatas::roleProperty, QStringLiteral("scaffold"));

    // The profile fills the form once, as it opens: what the provider changes afterwards stays.
    QString groupName;
    QString mobile;
    if (local.userInfo) {
        groupName = local.userInfo->provider_name.value_or(QString());
        mobile = local.userInfo->mobile.value_or(QString());
        // A missing or empty code in the profile leaves the default of +1 in place, so the request
        // has a country code even if the drop-down is never touched.
        if (local.userInfo->country_code && !local.userInfo->country_code->isEmpty())
            mCountryCode = *local.userInfo->country_code;
    }

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(onboarding_form::appBar(this, QStringLiteral("Custom Pricing Form"), &mBack));

    QScrollArea *scroll = onboarding_form::formScroll(this);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("body"));
    auto *column = new QVBoxLayout(body);
    const int inset = sizes::scaledPx(20, this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(16);

    mProviders = new ChoiceField(QStringLiteral("Number of Providers"), QStringLiteral("Number of Providers"),
                                 providerCounts(), chooseProviders, body);
    mProviders->setObjectName(QStringLiteral("numProviders"));
    column->addWidget(mProviders);

    // The names are read once, here, whereas request looks up the id in the list as it stands on
    // submitting. A name that has gone from the list by then yields no request.
    mSpecialty = new ChoiceField(QStringLiteral("Specialty"), QStringLiteral("Specialty"),
                                 onboarding_form::distinctNames(local.specialities), chooseSpecialty, body);
    mSpecialty->setObjectName(QStringLiteral("specialty"));
    column->addWidget(mSpecialty);

    DecoratedTextField::Options group;
    group.label = kGroupLabel;
    group.hint = kGroupLabel;
    group.controller = groupName;
    group.validator = [](const QString &value) { return Validators::validateName(value, kGroupLabel); };
    mGroupName = new DecoratedTextField(group, body);
    mGroupName->setObjectName(QStringLiteral("groupName"));
    column->addWidget(mGroupName);

    auto *phoneRow = new QHBoxLayout;
    phoneRow->setSpacing(0);
    // The drop-down gets the code without dots, while the member keeps them: a stored "+1.868" is
    // passed as "+1868", and the dotted form is what gets sent unless another country is picked.
    mCountry = new CountryDropDownWidget(
        [this](std::optional<QString> code) {
            // A callback without a code keeps the last one, so the member is not emptied.
            if (code)
                mCountryCode = *code;
        },
        country_list::countrys(), QString(mCountryCode).remove(QLatin1Char('.')),
        CountryDropDownWidget::Decoration{QStringLiteral("Country Code")}, origins::flag(), body);
    mCountry->setObjectName(QStringLiteral("countryCode"));
    phoneRow->addWidget(mCountry, 0, Qt::AlignTop);
    phoneRow->addSpacing(sizes::px(sizes::widthPercent(5, this)));
    mMobile = onboarding_form::mobileField(mobile, body);
    // The stretch gives the number all the width that the country code leaves over.
    phoneRow->addWidget(mMobile, 1);
    column->addLayout(phoneRow);

    mSubmit = new GradientButton(
        QStringLiteral("Submit"), [this] { submit(); }, QMargins(0, 12, 0, 12), body);
    mSubmit->setObjectName(QStringLiteral("submit"));
    column->addWidget(mSubmit);
    column->addStretch(1);

    scroll->setWidget(body);
    root->addWidget(scroll, 1);
}

// Only the specialty can make this fail. The other fields are copied as they stand, with an empty
// text for a provider count not chosen, so submit validates before it calls this.
std::optional<ContactUsModel> CustomPricingForm::request() const {
    const QString specialty = mSpecialty->value().value_or(QString());
    const std::optional<QString> id = onboarding_form::specialityIdFor(mLocal.specialities, specialty);
    if (!id)
        return std::nullopt;
    ContactUsModel model;
    model.numProviders = mProviders->value().value_or(QString());
    model.groupName = mGroupName->text();
    model.phoneNumber = mMobile->text();
    model.countryCode = mCountryCode;
    model.specialityText = specialty;
    model.specialityId = *id;
    return model;
}

void CustomPricingForm::submit() {
    if (mSending)
        return;
    // Every field shows its message, not only the first that fails.
    bool valid = mProviders->validate();
    // The call stands to the left of the && because the other way round a field that failed
    // earlier would stop this one from being checked and showing its message.
    valid = mSpecialty->validate() && valid;
    valid = mGroupName->validate() && valid;
    valid = mMobile->validate() && valid;
    if (!valid)
        return;
    const std::optional<ContactUsModel> model = request();
    // A specialty can pass its rule and still have no id, since the rule asks only whether
    // something was chosen.
    if (!model) {
        ContextExtension::toSnack(
            this, QStringLiteral("This specialty cannot be requested. Please choose another."));
        return;
    }
    // The flag goes up before the coroutine starts. If the call finished without suspending,
    // setting it afterwards would leave the button disabled for good.
    setSending(true);
    detached(send(QPointer<CustomPricingForm>(this), &mApi, &mLocal, *model), "pricing request");
}

// Static, with everything passed in, so that nothing here depends on the form outliving the wait.
// The model is taken by value because submit's own copy is gone once submit returns. The api and
// local objects are plain pointers and have to outlive the call.
QCoro::Task<> CustomPricingForm::send(QPointer<CustomPricingForm> self, ApiServices *api, LocalDatas *local,
                                      ContactUsModel model) {
    const ApiResult<> sent = co_await api->contactUs(std::move(model));
    // Shown before the check on the form, so the outcome is reported even when the page has been
    // closed in the meantime.
    outcome_messages::show(*local, sent);
    const bool accepted = sent.accepted();
    if (!self)
        co_return;
    self->setSending(false);
    if (!accepted) {
        // The entries stay, so the provider can send them again.
        ContextExtension::toSnack(self, QStringLiteral("Your request could not be sent. Please try again."));
        co_return;
    }
    extensions::showTopSnack(self, QStringLiteral("Thank you! Our team will contact you shortly."));
    ContextExtension::navigatorPop(self);
}

void CustomPricingForm::setSending(bool sending) {
    // One request at a time: a second press would send the same request twice.
    mSending = sending;
    mSubmit->button()->setEnabled(!sending);
}
