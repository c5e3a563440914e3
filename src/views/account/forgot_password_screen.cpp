/*
 * Builds the password reset form once, with the widgets of every step in it, and then shows or
 * hides them to match the state of a ForgotPasswordBloc. Control runs in a loop: the button, Enter
 * in a field or a tap on the countdown adds an event to the bloc, the bloc signals a state change,
 * and render() brings the widgets in line with the new state. The code and password fields sit in
 * boxes that grow and shrink by animation. The bloc is looked up late, so the form has to work
 * without one and then looks like the initial step.
 */
#include "views/account/forgot_password_screen.h"

#include "base/common/delays.h"
#include "base/common/validators.h"
#include "services/common/local_datas.h"
#include "state/account/forgot_password_bloc.h"
#include "views/account/expiry_timer.h"
#include "views/common/app_colors.h"
#include "views/common/extensions.h"
#include "views/common/page_bar.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

using namespace std::chrono_literals;

// Q_INIT_RESOURCE declares a function and must not be used inside a namespace, so this stands
// outside the anonymous one below. The static local makes the registration run once, however many
// screens are built.
static void initScreenAssets() {
    static const bool done = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

using FP = ForgotPasswordBloc;

QFont textFont(int pixels, bool bold = false) {
    return theme_roles::font(pixels, bold ? QFont::Bold : QFont::Normal);
}

// The gradient plate that stands in for the button once the password is changed.
class GradientPlate : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(widgets::appGradient(QRectF(rect())));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
};

// The veil over the form while a request runs.
class Veil : public QWidget {
public:
    explicit Veil(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // Half opacity keeps the form readable under the veil while still showing that it is busy.
        painter.fillRect(rect(), ColorExtenstion::getOpacity(ThemeDatas::of(this).scaffoldBackground, 0.5));
    }
};

} // namespace

namespace forgot_password_detail {

// Starts closed, with height 0 and hidden, in step with mOpen being false. The inner widget
// becomes a child of the box, so callers may build it without a parent.
GrowBox::GrowBox(QWidget *inner, double openHeightPercent, QWidget *parent)
    : QWidget(parent), content(inner), mPercent(openHeightPercent), mAnimation(new QVariantAnimation(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    inner->setParent(this);
    // Top alignment stops the layout from stretching the inner widget when the box is taller than
    // it asks for; the spare room stays below it.
    layout->addWidget(inner, 0, Qt::AlignTop);
    mAnimation->setEasingCurve(QEasingCurve::Linear);
    // Runs for each step of the animation. An opening box stays visible even at height 0 because
    // mOpen is already set; a closing one hides itself when it reaches 0.
    connect(mAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const int height = value.toInt();
        setFixedHeight(height);
        setVisible(height > 0 || mOpen);
    });
    setFixedHeight(0);
    hide();
}

// The larger of the two heights wins: 12 percent of a window 800 pixels high is 96, but content
// that asks for 110 gets 110.
int GrowBox::openHeight() const {
    // Never shorter than its content, so that a message under a field is not cut off.
    return std::max(sizes::px(sizes::heightPercent(mPercent, this)), content->sizeHint().height());
}

// A call that changes nothing returns at once, so render() can call this for every state without
// starting the animation over.
void GrowBox::setOpen(bool open) {
    if (open == mOpen)
        return;
    mOpen = open;
    mAnimation->stop();
    mAnimation->setDuration(delays::ms(600ms));
    // Starting from the present height lets a box turn round halfway: one that has opened to 60
    // pixels closes from 60, without a jump to its full height first.
    mAnimation->setStartValue(height());
    mAnimation->setEndValue(open ? openHeight() : 0);
    if (open)
        show();
    mAnimation->start();
}

} // namespace forgot_password_detail

using forgot_password_detail::GrowBox;

// Creates the widgets of all steps in the order they appear down the page. Their visibility and
// the button's text are left to the render() call at the end.
ForgotPasswordScreen::ForgotPasswordScreen(QWidget *parent) : QWidget(parent) {
    initScreenAssets();
    setObjectName(QStringLiteral("forgotPasswordScreen"));
    setProperty(ThemeDatas::roleProperty, QStringLiteral("scaffold"));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The app bar: the back arrow and the centred title.
    PageBarOptions barOptions;
    barOptions.placement = PageBarOptions::Title::Centred;
    barOptions.margins = QMargins(8, 8, 8, 8);
    barOptions.titleFont = textFont(sizes::scaledPx(18, nullptr, 1), true);
    barOptions.escapeGoesBack = true;
    auto *bar = new PageBar(this, QStringLiteral("Forgot Password"), barOptions);
    mBack = bar->backButton();
    root->addWidget(bar);

    auto *holder = new QWidget(this);
    auto *grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(holder);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The page scrolls down only; its texts wrap to the width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    const int padding = sizes::scaledPx(15);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    // Built before it is placed in a window: sizes follow the main window.
    const auto gap = [](double percent) { return sizes::px(sizes::heightPercent(percent)); };

    column->addSpacing(gap(5));
    auto *logo = new QLabel(content);
    logo->setObjectName(QStringLiteral("logo"));
    // The height is kept at 1 or more because scaledToHeight returns a null pixmap for 0 or less.
    logo->setPixmap(QPixmap(QStringLiteral(":/assets/logo/logo.png"))
                        .scaledToHeight(std::max(1, gap(13)), Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    column->addWidget(logo);
    column->addSpacing(gap(2));

    DecoratedTextField::Options email;
    email.label = QStringLiteral("Email ID");
    email.hint = QStringLiteral("Enter Email ID");
    email.keyboardType = Qt::ImhEmailCharactersOnly;
    email.validator = [](const QString &text) { return Validators::validateEmailTextField(text); };
    // Each step's field sends on Enter, as the button does.
    email.onFieldSubmitted = [this](const QString &) { submit(); };
    mEmail = new DecoratedTextField(email, content);
    mEmail->setObjectName(QStringLiteral("email"));
    column->addWidget(mEmail);
    column->addSpacing(gap(2));

    DecoratedTextField::Options otp;
    otp.label = QStringLiteral("Enter OTP");
    otp.hint = QStringLiteral("Enter OTP");
    otp.keyboardType = Qt::ImhDigitsOnly;
    otp.validator = [](const QString &text) { return Validators::otpValidator(text); };
    otp.onFieldSubmitted = [this](const QString &) { submit(); };
    // Built without a parent, since the GrowBox made two lines further down adopts it.
    mOtp = new DecoratedTextField(otp, nullptr);
    mOtp->setObjectName(QStringLiteral("otp"));
    mOtpBox = new GrowBox(mOtp, 12, content);
    mOtpBox->setObjectName(QStringLiteral("otpBox"));
    column->addWidget(mOtpBox);

    mTimerRow = new QWidget(content);
    mTimerRow->setObjectName(QStringLiteral("timerRow"));
    mTimerLayout = new QHBoxLayout(mTimerRow);
    mTimerLayout->setContentsMargins(0, 0, 20, 0);
    // The stretch comes first, so the countdown that render() appends later is pushed to the right
    // edge.
    mTimerLayout->addStretch(1);
    mTimerRow->hide();
    column->addWidget(mTimerRow);

    auto *passwords = new QWidget;
    auto *passwordColumn = new QVBoxLayout(passwords);
    passwordColumn->setContentsMargins(0, 0, 0, 0);
    DecoratedTextField::Options password;
    password.label = QStringLiteral("Password");
    password.hint = QStringLiteral("Enter Password");
    password.isPassword = true;
    password.keyboardType = Qt::ImhHiddenText;
    password.validator = [](const QString &text) { return Validators::basicPasswordValidation(text); };
    password.onFieldSubmitted = [this](const QString &) { submit(); };
    mPassword = new DecoratedTextField(password, passwords);
    mPassword->setObjectName(QStringLiteral("password"));
    passwordColumn->addWidget(mPassword);
    DecoratedTextField::Options confirm;
    confirm.label = QStringLiteral("Confirm Password");
    confirm.hint = QStringLiteral("Confirm Password");
    confirm.isPassword = true;
    confirm.keyboardType = Qt::ImhHiddenText;
    // The password is read when the check runs, not when the option is set, so the comparison uses
    // what is in the other field at that moment.
    confirm.validator = [this](const QString &text) {
        return Validators::validatePasswordTextField(text, mPassword->text());
    };
    confirm.onFieldSubmitted = [this](const QString &) { submit(); };
    mConfirm = new DecoratedTextField(confirm, passwords);
    mConfirm->setObjectName(QStringLiteral("confirmPassword"));
    passwordColumn->addWidget(mConfirm);
    mPasswordBox = new GrowBox(passwords, 20, content);
    mPasswordBox->setObjectName(QStringLiteral("passwordBox"));
    column->addWidget(mPasswordBox);

    column->addSpacing(gap(2));
    column->addSpacing(gap(2));

    // The caption is empty here because it depends on the step; render() fills it in.
    mAction = new GradientButton(
        QString(), [this] { submit(); }, QMargins(0, 10, 0, 10), content);
    mAction->setObjectName(QStringLiteral("action"));
    // The button's own label is found by its object name, so that name has to match the one
    // GradientButton gives it. The pointer is used unchecked from here on.
    mActionLabel = mAction->findChild<QLabel *>(QStringLiteral("text"));
    mActionLabel->setFont(textFont(sizes::scaledPx(16, nullptr, 1)));
    column->addWidget(mAction);

    mSuccess = new GradientPlate(content);
    mSuccess->setObjectName(QStringLiteral("passwordUpdated"));
    // Both sides are taken from the window's width, which keeps the plate's proportions the same
    // in any window: 5 to 1, apart from rounding.
    mSuccess->setFixedSize(sizes::px(sizes::widthPercent(50)), sizes::px(sizes::widthPercent(10)));
    auto *successLayout = new QVBoxLayout(mSuccess);
    auto *successText = new QLabel(QStringLiteral("Password Updated !"), mSuccess);
    successText->setObjectName(QStringLiteral("text"));
    successText->setFont(textFont(18));
    successText->setAlignment(Qt::AlignCenter);
    theme_roles::setRole(successText, "lightText");
    successLayout->addWidget(successText);
    mSuccess->hide();
    column->addWidget(mSuccess, 0, Qt::AlignHCenter);
    column->addSpacing(gap(2));
    column->addStretch(1);
    scroll->setWidget(content);
    grid->addWidget(scroll, 0, 0);

    mVeil = new Veil(holder);
    mVeil->setObjectName(QStringLiteral("veil"));
    auto *veilLayout = new QVBoxLayout(mVeil);
    auto *loader = new LoaderWidget(5, mVeil);
    // The veil takes the size of the form, whatever the loader would like.
    loader->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    veilLayout->addWidget(loader);
    mVeil->hide();
    // The veil goes into the same grid cell as the scroll area, so it lies over the form and is
    // resized with it.
    grid->addWidget(mVeil, 0, 0);
    root->addWidget(holder, 1);

    // No bloc is known yet, so this first pass shows the initial step.
    render();
}

// Finds the bloc on first need and connects render() to it once. Returns null when none is found,
// and the next call looks again. The QPointer also turns null if the bloc is destroyed, which
// makes the lookup start afresh.
ForgotPasswordBloc *ForgotPasswordScreen::bloc() {
    if (!mBloc) {
        mBloc = BlocProvider::of<ForgotPasswordBloc>(this);
        if (mBloc)
            connect(mBloc, &BlocBase::stateChanged, this, &ForgotPasswordScreen::render);
    }
    return mBloc;
}

void ForgotPasswordScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // stateChanged reports later changes only, so the state the bloc already has must be drawn
    // here. Once the bloc is known, showing the page again skips this.
    if (!mBloc && bloc())
        render();
}

QString ForgotPasswordScreen::actionText() const {
    return mActionLabel->text();
}

// Sets every widget from the state alone, so it may be called at any time and repeatedly. It reads
// mBloc directly instead of calling bloc(), which lets the constructor use it before a lookup is
// possible.
void ForgotPasswordScreen::render() {
    const auto state = mBloc ? mBloc->state() : FP::StateType(FP::ForgotPasswordInitial{});
    // The argument serves only to name a state type; its value is not looked at.
    const auto is = [&state](auto kind) { return std::holds_alternative<decltype(kind)>(state); };

    // The address can be edited in the first step only. The later events send the field's text
    // again, so it has to stay the address the code was asked for.
    mEmail->lineEdit()->setReadOnly(!is(FP::ForgotPasswordInitial{}));
    // LoadingState matches neither box, so an open box begins to close during a request and opens
    // again if its step comes back.
    mOtpBox->setOpen(is(FP::OTPSent{}));
    mPasswordBox->setOpen(is(FP::OTPVerifed{}));

    // The countdown stays while the screen goes from a refused code back to asking for it; it is
    // made anew each time it comes back after a request.
    const bool countdown = is(FP::OTPSent{}) || is(FP::OTPWrong{});
    if (countdown && !mTimer) {
        mTimer = new ExpiryTimer(
            new ResendPill(ResendPill::Fill::Gradient), 120, [this] { resend(); }, mTimerRow);
        mTimer->setObjectName(QStringLiteral("expiryTimer"));
        mTimerLayout->addWidget(mTimer);
    } else if (!countdown && mTimer) {
        // Its own tap may be what led here: it goes when that is done.
        ExpiryTimer *old = mTimer;
        // Cleared at once, ahead of the delayed deletion, so that a render() in between can
        // already make a new countdown.
        mTimer = nullptr;
        old->hide();
        old->deleteLater();
    }
    mTimerRow->setVisible(countdown);

    // States without a caption of their own, LoadingState and OTPWrong among them, take the last
    // one.
    if (is(FP::OTPSent{}))
        mActionLabel->setText(QStringLiteral("Submit Verification PIN "));
    else if (is(FP::OTPVerifed{}))
        mActionLabel->setText(QStringLiteral("Update Pasword"));
    else
        mActionLabel->setText(QStringLiteral("Send Verification PIN "));
    const bool done = is(FP::PasswordResetSuccess{});
    mAction->setVisible(!done);
    mSuccess->setVisible(done);

    mVeil->setVisible(is(FP::LoadingState{}));
    mVeil->raise();

    // Each step opens with the caret in the field it asks for, so that what is typed at once lands
    // there; a refused step that comes back takes it there again.
    if (static_cast<int>(state.index()) != mStepShown) {
        // Recorded for states without a field as well. Going from OTPSent through LoadingState and
        // back therefore counts as two changes and moves the caret again, while another render()
        // in the same state leaves it where the user put it.
        mStepShown = static_cast<int>(state.index());
        DecoratedTextField *field = nullptr;
        if (is(FP::ForgotPasswordInitial{}))
            field = mEmail;
        else if (is(FP::OTPSent{}))
            field = mOtp;
        else if (is(FP::OTPVerifed{}))
            field = mPassword;
        if (field)
            widgets::focusWhenShown(field->editor());
    }
}

// The state at the moment of the press decides what is sent. In the remaining states, such as
// LoadingState, nothing happens, so pressing Enter again during a request adds no second event.
void ForgotPasswordScreen::submit() {
    ForgotPasswordBloc *holder = bloc();
    if (!holder)
        return;
    if (holder->stateIs<FP::ForgotPasswordInitial>()) {
        if (mEmail->validate())
            holder->add(FP::SendVerificationOTP{mEmail->text()});
    } else if (holder->stateIs<FP::OTPSent>()) {
        if (mOtp->validate())
            holder->add(FP::VerifyVerificationOTP{mEmail->text(), mOtp->text()});
    } else if (holder->stateIs<FP::OTPVerifed>()) {
        // Both fields show their messages; the pair decides.
        mPassword->validate();
        // Called even if the first field failed, so that both messages appear together.
        mConfirm->validate();
        if (!Validators::validatePasswordTextField(mPassword->text(), mConfirm->text()))
            holder->add(FP::UpdatePassword{mEmail->text(), mConfirm->text(), this});
    }
}

// Called by the countdown when its child is tapped. It checks the address with the validator
// itself instead of the field's validate(), so a bad address sends nothing and no message is
// requested from the field.
void ForgotPasswordScreen::resend() {
    ForgotPasswordBloc *holder = bloc();
    if (holder && !Validators::validateEmailTextField(mEmail->text()))
        holder->add(FP::SendVerificationOTP{mEmail->text()});
}
