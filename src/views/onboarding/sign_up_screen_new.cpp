/*
 * Runs the sign-up form and the account creation behind it, as coroutines that may outlive the
 * screen. createAccount() checks the form and starts create(), or resume() when the same account
 * already waits for a code. Both lead to confirmCodes(), which asks for the e-mail code first and
 * the mobile code second. mPending says which code is due, mMade which account it belongs to, and
 * mBusy blocks a second start. Coroutines that touch the screen hold it by QPointer and test it
 * again after a wait, since it can be deleted meanwhile.
 */
#include "views/onboarding/sign_up_screen_new.h"

#include "base/common/detached.h"
#include "base/common/validators.h"
#include "services/common/local_datas.h"
#include "services/server/api_services.h"
#include "services/server/origins.h"
#include "state/common/outcome_messages.h"
#include "views/account/otp_verify.h"
#include "views/common/country_drop_down_widget.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/input_filter.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/onboarding/onboarding_form_parts.h"
#include "views/shell/navigator.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kNameLabel = QStringLiteral("Doctor Name");

// The same account: the server names a new account by its e-mail address and mobile number.
bool sameAccount(const CreateAccountModel &a, const CreateAccountModel &b) {
    // Password, name, title and specialty are not compared, so changing one of them still counts
    // as the same account. A different address, dial code or number makes createAccount() start a
    // new one.
    return a.txtProvEmail == b.txtProvEmail && a.txtProvMobileCountryCode == b.txtProvMobileCountryCode &&
           a.txtProvMobileNo == b.txtProvMobileNo;
}

QString whatWaits(bool isMobile) {
    return isMobile ? QStringLiteral("mobile number") : QStringLiteral("e-mail address");
}

// The sheet itself: the page's background with rounded top corners.
class CodeSheetFrame : public QWidget {
public:
    explicit CodeSheetFrame(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("codeSheet")); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal radius = 16;
        const QRectF area = rect();
        QPainterPath path;
        path.moveTo(area.bottomLeft());
        path.lineTo(area.left(), area.top() + radius);
        // The corner itself is the control point, so the line bends from 16 pixels below the
        // corner to 16 pixels beside it. The bottom corners stay square because the sheet sits on
        // the layer's lower edge.
        path.quadTo(area.topLeft(), QPointF(area.left() + radius, area.top()));
        path.lineTo(area.right() - radius, area.top());
        path.quadTo(area.topRight(), QPointF(area.right(), area.top() + radius));
        path.lineTo(area.bottomRight());
        path.closeSubpath();
        painter.fillPath(path, theme_roles::color(theme_roles::Color::Scaffold));
    }
};

// Fills the navigator's overlay layer and holds its sheet at the bottom edge, as wide as the
// window allows up to a reading width.
class BottomSheetHolder : public QWidget {
public:
    explicit BottomSheetHolder(QWidget *parent) : QWidget(parent), sheet(new CodeSheetFrame(this)) {
        setObjectName(QStringLiteral("bottomSheet"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // The stretch above the row takes all spare height and so pushes the sheet down to the
        // bottom edge.
        column->addStretch(1);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        // The stretches 1, 4 and 1 give the sheet about two thirds of the width, for example 800
        // of 1200 pixels with 200 free on either side, unless its content needs more.
        row->addWidget(sheet, 4);
        row->addStretch(1);
        column->addLayout(row);
    }

    QWidget *const sheet;

    // The whole layer: the sheet places itself inside it.
    QSize sizeHint() const override { return parentWidget() ? parentWidget()->size() : QSize(1366, 768); }
    // With the minimum equal to the hint, a layout does not squeeze the layer down to the size of
    // the sheet.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

QLabel *rule(QWidget *parent) {
    auto *line = new QLabel(parent);
    line->setFixedHeight(1);
    // The label has no text, so its one pixel of styled background is all that shows.
    line->setAttribute(Qt::WA_StyledBackground);
    theme_roles::setRole(line, "mutedRule");
    return line;
}

QPushButton *linkButton(const QString &text, const char *name, QWidget *parent) {
    auto *link = new QPushButton(widgets::buttonText(text), parent);
    link->setObjectName(QString::fromLatin1(name));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(theme_roles::font(14, QFont::Bold));
    return link;
}

} // namespace

const QStringList &SignUpScreenNew::titles() {
    static const QStringList values = {QStringLiteral("Dr"), QStringLiteral("Mr"), QStringLiteral("Mrs"),
                                       QStringLiteral("Ms")};
    return values;
}

// Builds the form from top to bottom, then fills the specialty list twice: at once from what the
// session already holds, and again when the load started at the end has finished. The services are
// kept as plain pointers, so both must outlive the screen and also the coroutines that copy them.
SignUpScreenNew::SignUpScreenNew(ApiServices &api, LocalDatas &local, QWidget *parent)
    : QWidget(parent), mServices{&api, &local} {
    setObjectName(QStringLiteral("signUpScreenNew"));
    setProperty(ThemeDatas::roleProperty, QStringLiteral("scaffold"));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(onboarding_form::appBar(this, QStringLiteral("Create your Kelvora accounts"), &mBack));

    QScrollArea *scroll = onboarding_form::formScroll(this);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("body"));
    // A click on the background takes the focus from the field that has it.
    body->setFocusPolicy(Qt::ClickFocus);
    auto *outer = new QHBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *form = new QWidget(body);
    mForm = form;
    form->setObjectName(QStringLiteral("form"));
    // Equal stretches on both sides centre the form, whose width is set in resizeEvent().
    outer->addStretch(1);
    outer->addWidget(form);
    outer->addStretch(1);
    auto *column = new QVBoxLayout(form);
    const int gap = sizes::scaledPx(16, this);
    column->setContentsMargins(0, gap, 0, gap);
    column->setSpacing(gap);

    // 1. The "OR" divider.
    auto *divider = new QHBoxLayout;
    divider->addWidget(rule(form), 1);
    auto *orText = widgets::plainLabel(QStringLiteral("OR"), form);
    orText->setFont(theme_roles::font(14, QFont::Bold));
    theme_roles::setRole(orText, "text");
    divider->addWidget(orText);
    divider->addWidget(rule(form), 1);
    column->addLayout(divider);
    column->addSpacing(gap * 2);

    // 2. Title and name.
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(gap);
    mTitle = new ChoiceField(QStringLiteral("Title"), QStringLiteral("Title"), titles(), {}, form);
    mTitle->setObjectName(QStringLiteral("title"));
    // A title is preset, so a user who leaves this field alone passes the title check in
    // createAccount(). The specialty gets no preset and has to be chosen.
    mTitle->setValue(QStringLiteral("Dr"));
    nameRow->addWidget(mTitle, 1, Qt::AlignTop);
    DecoratedTextField::Options name;
    name.label = QStringLiteral("Name");
    name.hint = QStringLiteral("Name");
    name.validator = [](const QString &value) { return Validators::validateName(value, kNameLabel); };
    mName = new DecoratedTextField(name, form);
    mName->setObjectName(QStringLiteral("name"));
    input_filter::noDigits(mName->lineEdit());
    nameRow->addWidget(mName, 3);
    column->addLayout(nameRow);

    // 3. Dial code and mobile number.
    auto *phoneRow = new QHBoxLayout;
    phoneRow->setSpacing(gap);
    // The callback can arrive without a code. The last code is then kept, so record() still has
    // one to send.
    mCountry = new CountryDropDownWidget(
        [this](std::optional<QString> code) {
            if (code)
                mCountryCode = *code;
        },
        country_list::countrys(), mCountryCode,
        CountryDropDownWidget::Decoration{QStringLiteral("Country Code")}, origins::flag(), form);
    mCountry->setObjectName(QStringLiteral("countryCode"));
    phoneRow->addWidget(mCountry, 0, Qt::AlignTop);
    mMobile = onboarding_form::mobileField(QString(), form);
    phoneRow->addWidget(mMobile, 1);
    column->addLayout(phoneRow);

    // 4. Specialty.
    mSpecialty = new ChoiceField(QStringLiteral("Specialty"), QStringLiteral("Specialty"), {}, {}, form);
    mSpecialty->setObjectName(QStringLiteral("specialty"));
    column->addWidget(mSpecialty);

    // 5. E-mail and 6. password.
    DecoratedTextField::Options email;
    email.label = QStringLiteral("Email ID");
    email.hint = QStringLiteral("Email ID");
    email.keyboardType = Qt::ImhEmailCharactersOnly;
    email.validator = [](const QString &value) { return Validators::validateEmailTextField(value); };
    mEmail = new DecoratedTextField(email, form);
    mEmail->setObjectName(QStringLiteral("email"));
    column->addWidget(mEmail);
    DecoratedTextField::Options password;
    password.label = QStringLiteral("Password");
    password.hint = QStringLiteral("Password");
    password.isPassword = true;
    password.validator = [](const QString &value) { return Validators::basicPasswordValidation(value); };
    mPassword = new DecoratedTextField(password, form);
    mPassword->setObjectName(QStringLiteral("password"));
    mPassword->lineEdit()->setEchoMode(QLineEdit::Password);
    column->addWidget(mPassword);

    // 7. The terms.
    auto *termsRow = new QHBoxLayout;
    termsRow->setSpacing(0);
    termsRow->addStretch(1);
    mTerms = new QCheckBox(form);
    mTerms->setObjectName(QStringLiteral("terms"));
    mTerms->setCursor(Qt::PointingHandCursor);
    connect(mTerms, &QCheckBox::toggled, this, [this](bool checked) { mTermsAccepted = checked; });
    termsRow->addWidget(mTerms);
    // The row has no spacing, so the blanks inside the texts make the gaps around the two links.
    auto addText = [form, termsRow](const QString &text) {
        auto *label = widgets::plainLabel(text, form);
        label->setFont(theme_roles::font(14));
        theme_roles::setRole(label, "text");
        termsRow->addWidget(label);
    };
    addText(QStringLiteral(" I agree your "));
    mPrivacy = linkButton(QStringLiteral("Privacy Policy"), "privacyPolicy", form);
    // Both links open the same route and differ only in the argument: true for the privacy policy,
    // false for the terms of use.
    connect(mPrivacy, &QPushButton::clicked, this,
            [this] { ContextExtension::navigationPush(this, QStringLiteral("/web_view"), QVariant(true)); });
    termsRow->addWidget(mPrivacy);
    addText(QStringLiteral(" and "));
    mTermsOfUse = linkButton(QStringLiteral("Terms of use"), "termsOfUse", form);
    connect(mTermsOfUse, &QPushButton::clicked, this,
            [this] { ContextExtension::navigationPush(this, QStringLiteral("/web_view"), QVariant(false)); });
    termsRow->addWidget(mTermsOfUse);
    termsRow->addStretch(1);
    column->addLayout(termsRow);

    // 8. Create Account and 9. the way back to sign-in.
    mCreate = new GradientButton(
        QStringLiteral("Create Account"), [this] { createAccount(); }, QMargins(0, 12, 0, 12), form);
    mCreate->setObjectName(QStringLiteral("createAccount"));
    column->addWidget(mCreate);
    mSignIn = linkButton(QStringLiteral("Already have an account? Sign in"), "signIn", form);
    connect(mSignIn, &QPushButton::clicked, this, [this] { ContextExtension::navigatorPop(this); });
    column->addWidget(mSignIn, 0, Qt::AlignHCenter);
    column->addStretch(1);

    scroll->setWidget(body);
    root->addWidget(scroll, 1);

    refreshSpecialities();
    detached(loadSpecialities(QPointer<SignUpScreenNew>(this)), "sign-up specialities");
}

void SignUpScreenNew::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The form column is 60% of the window wide.
    mForm->setFixedWidth(std::max(0, std::min(sizes::px(width() * 0.6), width() - 32)));
}

// The service pointers are copied before the wait because self may be null after it. The outcome
// is reported either way, but the list is refreshed only if the screen still exists.
QCoro::Task<> SignUpScreenNew::loadSpecialities(QPointer<SignUpScreenNew> self) {
    // A failed load leaves the list as it was; the dropdown offers that.
    const Services services = self->mServices;
    outcome_messages::show(*services.local, co_await services.api->getAllSpec());
    if (self)
        self->refreshSpecialities();
}

void SignUpScreenNew::refreshSpecialities() {
    // The session list grows with every load; each name is offered once.
    mSpecialty->setValues(onboarding_form::distinctNames(mServices.local->specialities));
}

// The cast gives null when mSheet holds nothing, so callers have to check the result.
OTPVerify *SignUpScreenNew::codeSheet() const {
    return qobject_cast<OTPVerify *>(mSheet.data());
}

std::optional<QString> SignUpScreenNew::selectedTitle() const {
    return mTitle->value();
}

std::optional<QString> SignUpScreenNew::selectedSpecialty() const {
    return mSpecialty->value();
}

// Takes a snapshot of the form without checking it; createAccount() validates first. An unset
// title or specialty becomes an empty string, and so does the specialty id when the session list
// has no entry for the chosen name.
CreateAccountModel SignUpScreenNew::record() const {
    CreateAccountModel model;
    model.accId = 2;
    model.txtProvEmail = mEmail->text();
    model.txtProvPassword = mPassword->text();
    model.txtProvMobileCountryCode = mCountryCode;
    model.txtProvMobileNo = mMobile->text();
    model.txtProvTitle = selectedTitle().value_or(QString());
    model.txtProvFName = mName->text();
    model.txtProvSpecialtyName = selectedSpecialty().value_or(QString());
    model.txtProvSpecialtyId =
        onboarding_form::specialityIdFor(mServices.local->specialities, model.txtProvSpecialtyName)
            .value_or(QString());
    return model;
}

// Checks the form and starts the sign-up. The order of the checks decides which message appears: a
// missing title comes before a missing specialty, then the field errors stop the run, and the
// terms are asked for last. Nothing is sent and mBusy stays false until all of them pass.
void SignUpScreenNew::createAccount() {
    if (mBusy)
        return;
    bool valid = mName->validate();
    // validate() stands to the left of && so that it runs even when an earlier field has failed.
    // With the operands swapped, the first bad field would keep the later ones from being checked.
    valid = mMobile->validate() && valid;
    valid = mEmail->validate() && valid;
    valid = mPassword->validate() && valid;
    if (!selectedTitle()) {
        ContextExtension::toSnack(this, QStringLiteral("Select the Title !"));
        return;
    }
    if (!selectedSpecialty()) {
        ContextExtension::toSnack(this, QStringLiteral("Select the Specialty !"));
        return;
    }
    if (!valid)
        return;
    if (!mTermsAccepted) {
        ContextExtension::toSnack(this, QStringLiteral("Accept Terms and Conditions !"));
        return;
    }
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    const CreateAccountModel model = record();
    // Set before the coroutine starts, so a second press returns at the top. While the screen
    // exists, create() clears it when no account was made, and confirmCodes() clears it at both of
    // its ends.
    setBusy(true);
    // mMade and mPending survive a sheet closed with "Later". Pressing the button again with the
    // same address and number therefore picks up at the code that was due, the mobile one if the
    // e-mail code was already accepted.
    if (mMade && mPending != Pending::Nothing && sameAccount(*mMade, model)) {
        // The account exists and waits for a code: a new one is sent, nothing is made twice.
        detached(resume(QPointer<SignUpScreenNew>(this), *mMade), "sign-up resume");
        return;
    }
    detached(create(QPointer<SignUpScreenNew>(this), model), "sign-up");
}

// Makes the account behind a loader and then hands over to confirmCodes(). The services are copied
// first, so the outcome can be reported even if the screen has gone by the time the server
// answers.
QCoro::Task<> SignUpScreenNew::create(QPointer<SignUpScreenNew> self, CreateAccountModel model) {
    const Services services = self->mServices;
    detached(ContextExtension::showPopUpLoader(self), "sign-up loader");
    Navigator *navigator = Navigator::of(self);
    // Read right after the loader is started, so that the id names the loader's route. Without a
    // navigator it is 0, which closeRoute() ignores.
    const int loaderId = navigator ? navigator->topRouteId() : 0;
    const ApiResult<> created = co_await services.api->createAccount(model);
    outcome_messages::show(*services.local, created);
    const bool made = created.accepted();
    const bool failed = created.failed();
    if (!self)
        co_return;
    if (!made) {
        // The form keeps its values; a refusal has shown the server's message already.
        self->closeRoute(loaderId);
        self->setBusy(false);
        if (failed)
            ContextExtension::toSnack(
                self,
                QStringLiteral("The account could not be created. Check the connection and try again."));
        co_return;
    }
    // Remembered before the first code is asked for. If the user gives up on the code,
    // createAccount() can then see that the account exists.
    self->mMade = model;
    self->mPending = Pending::EmailCode;
    co_await confirmCodes(self, std::move(model), loaderId);
}

// Continues with an account made earlier. A new code goes out first, for whichever step mPending
// names. There is no loader on this path, hence the route id 0.
QCoro::Task<> SignUpScreenNew::resume(QPointer<SignUpScreenNew> self, CreateAccountModel model) {
    co_await resend(self->mServices, model, self->mPending == Pending::MobileCode);
    if (!self)
        co_return;
    co_await confirmCodes(self, std::move(model), 0);
}

// Repeats one round per sheet until no code is due. In a run without trouble, the e-mail sheet is
// confirmed, the loader closes and mPending becomes MobileCode; the mobile sheet is confirmed,
// mPending becomes Nothing and the loop ends. A sheet closed early leads to offerResend(), and a
// yes there sends a code and opens the same sheet again.
QCoro::Task<> SignUpScreenNew::confirmCodes(QPointer<SignUpScreenNew> self, CreateAccountModel model,
                                            int loaderId) {
    while (self && self->mPending != Pending::Nothing) {
        const bool isMobile = self->mPending == Pending::MobileCode;
        const bool confirmed = co_await showOtpBottomSheet(self, model, isMobile);
        if (!self)
            co_return;
        if (confirmed) {
            if (!isMobile) {
                // The loader beneath the e-mail sheet goes with it.
                self->closeRoute(loaderId);
                // The loader is dealt with, so the later closeRoute() call must not look for it
                // again.
                loaderId = 0;
                self->mPending = Pending::MobileCode;
            } else {
                self->mPending = Pending::Nothing;
            }
            continue;
        }
        // Closed without a confirmed code: the account exists but cannot be used yet.
        const bool again = co_await offerResend(self, isMobile);
        if (!self)
            co_return;
        if (again) {
            co_await resend(self->mServices, model, isMobile);
            if (!self)
                co_return;
            continue;
        }
        // mMade and mPending are left as they are here, which is what lets the next press resume.
        // Only the loader and the busy flag are cleared.
        self->closeRoute(loaderId);
        self->setBusy(false);
        ContextExtension::toSnack(
            self, QStringLiteral("Your account is not confirmed yet. Press \"Create Account\" "
                                 "to get a new code."));
        co_return;
    }
    // The loop also ends when the screen is deleted, so reaching this point does not yet mean that
    // both codes were confirmed.
    if (!self)
        co_return;
    // Both codes are confirmed, so there is nothing left to resume. The navigation comes last
    // because it may take this screen away; nothing reads self after it.
    self->mMade.reset();
    self->setBusy(false);
    extensions::showTopSnack(self, QStringLiteral("Your account is ready. Please sign in."));
    ContextExtension::navigationPushRemoveUntil(self, QStringLiteral("/landing_screen"));
}

// Shows the sheet for one code and waits until it is popped. The result is true only when verify()
// pops it with true; the close button and Escape pop it with false, and a missing navigator gives
// false without showing anything.
QCoro::Task<bool> SignUpScreenNew::showOtpBottomSheet(QPointer<SignUpScreenNew> self,
                                                      CreateAccountModel model, bool isMobile) {
    Navigator *navigator = Navigator::of(self);
    if (!self || !navigator)
        co_return false;
    // Built inside the window, so that its parts take the window's sizes and sheet from the start.
    auto *holder = new BottomSheetHolder(navigator);
    QWidget *sheet = holder->sheet;
    // The lambdas below can run late, so they reach the holder through this guard and do nothing
    // to a sheet that has been deleted.
    const QPointer<QWidget> holderGuard(holder);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 12, 24, 24);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *close = new QToolButton(sheet);
    close->setObjectName(QStringLiteral("closeSheet"));
    close->setIcon(icons::icon(icons::IconName::Close, icons::ThemeRole::Text, QSize(18, 18), self));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    close->setCursor(Qt::PointingHandCursor);
    top->addWidget(close);
    column->addLayout(top);
    const Services services = self->mServices;
    auto *panel = new OTPVerify(
        isMobile,
        [services, holderGuard, model, isMobile](const QString &code) {
            // The panel is looked up when a code is submitted, because it does not exist yet while
            // the arguments of its own constructor are being built.
            auto *otp = holderGuard ? holderGuard->findChild<OTPVerify *>() : nullptr;
            detached(verify(services, QPointer<OTPVerify>(otp), model, isMobile, code), "sign-up code check");
        },
        [services, model, isMobile] { detached(resend(services, model, isMobile), "sign-up code resend"); },
        sheet);
    column->addWidget(panel);

    // Pops only while this sheet is the topmost widget, so a late click cannot close a route that
    // was opened above it.
    auto closeEarly = [holderGuard] {
        Navigator *nav = holderGuard ? Navigator::of(holderGuard) : nullptr;
        if (nav && nav->topWidget() == holderGuard)
            nav->pop(false);
    };
    QObject::connect(close, &QToolButton::clicked, holder, closeEarly);
    Navigator::OverlayOptions options;
    // Clicks beside the sheet do not close it; leaving early takes the close button or Escape, and
    // both go through closeEarly.
    options.barrierDismissible = false;
    options.onEscape = closeEarly;
    const int sheetId = navigator->pushOverlay(holder, options, QStringLiteral("code_sheet"));
    panel->codeField()->setFocus();
    self->mSheet = panel;
    // Waits for this sheet's own id, not for whatever route is on top. An outcome without a value
    // converts to false and counts as not confirmed.
    const QVariant outcome = co_await navigator->popped(sheetId);
    co_return outcome.toBool();
}

// Checks one code with the server. It depends on the services and the panel, not on the screen. On
// success it does not change mPending itself: popping the sheet with true resumes
// showOtpBottomSheet(), and confirmCodes() moves on to the next step.
QCoro::Task<> SignUpScreenNew::verify(Services services, QPointer<OTPVerify> panel, CreateAccountModel model,
                                      bool isMobile, QString code) {
    if (!panel)
        co_return;
    // Disabled during the request so that the button cannot send the same code twice; it is
    // enabled again once the answer is in and the panel still exists.
    panel->verifyButton()->setEnabled(false);
    ApiResult<> verified;
    if (isMobile)
        verified = co_await services.api->verifyNewUserMobileOTP(std::move(model), std::move(code));
    else
        verified = co_await services.api->verifyNewUserEmailOTP(std::move(model), std::move(code));
    outcome_messages::show(*services.local, verified);
    const bool accepted = verified.accepted();
    if (!panel)
        co_return;
    panel->verifyButton()->setEnabled(true);
    // A refused code leaves the sheet open for another try; the server's message is on show.
    if (!accepted)
        co_return;
    // The panel's parent is the sheet frame, and the frame's parent is the holder that was pushed
    // as the overlay. Another widget layer between them would break the comparison with
    // topWidget(), and the sheet would stay open.
    QWidget *holder = panel->parentWidget() ? panel->parentWidget()->parentWidget() : nullptr;
    Navigator *navigator = Navigator::of(panel);
    if (navigator && holder && navigator->topWidget() == holder)
        navigator->pop(true);
}

// Asks whether to send a new code after a sheet was closed early. The OK button pops the dialog
// with true and "Later" with false; an answer without a value also counts as no. For the mobile
// step both texts say "mobile number", otherwise "e-mail address".
QCoro::Task<bool> SignUpScreenNew::offerResend(QPointer<SignUpScreenNew> self, bool isMobile) {
    if (!self)
        co_return false;
    auto *content = widgets::plainLabel(
        QStringLiteral("The account cannot be used until the %1 is confirmed with the code we sent. "
                       "Send a new code now?")
            .arg(whatWaits(isMobile)));
    content->setObjectName(QStringLiteral("halfMade"));
    content->setWordWrap(true);
    content->setAlignment(Qt::AlignCenter);
    content->setFont(theme_roles::font(14));
    ContextExtension::AlertOptions options;
    options.okText = QStringLiteral("Resend Code");
    options.cancelText = QStringLiteral("Later");
    const QPointer<QWidget> guard(self.data());
    // The guard is captured in place of self so that the buttons' callbacks do not hold a bare
    // pointer to the screen.
    options.cancelOnTap = [guard] { ContextExtension::navigatorPop(guard, false); };
    // Started apart from the co_await: a capturing lambda in the awaiting expression itself is
    // freed twice by g++ 12.
    auto dialog = ContextExtension::showAlertPopUp(
        self, content, [guard] { ContextExtension::navigatorPop(guard, true); },
        QStringLiteral("Your account is created, but your %1 is not confirmed yet.").arg(whatWaits(isMobile)),
        options);
    const QVariant answer = co_await std::move(dialog);
    co_return answer.toBool();
}

// Sends a new code for one step and shows the outcome, but gives the caller no result. It needs
// only the services and the model, so the sheet's countdown, resume() and confirmCodes() can all
// use it, even when the screen is gone.
QCoro::Task<> SignUpScreenNew::resend(Services services, CreateAccountModel model, bool isMobile) {
    // Whatever came of it, the countdown offers another try.
    ApiResult<> sent;
    if (isMobile)
        sent = co_await services.api->resendNewUserMobileOTP(std::move(model));
    else
        sent = co_await services.api->resendNewUserEmailOTP(std::move(model));
    outcome_messages::show(*services.local, sent);
}

// Pops the route only if it is on top, so nothing else is closed by mistake when the loader has
// gone or is covered. The id 0 stands for no route.
void SignUpScreenNew::closeRoute(int routeId) {
    Navigator *navigator = Navigator::of(this);
    if (routeId && navigator && navigator->topRouteId() == routeId)
        navigator->pop();
}

// Only the flag changes; the button stays enabled, and createAccount() ignores presses while the
// flag is set.
void SignUpScreenNew::setBusy(bool busy) {
    mBusy = busy;
}
