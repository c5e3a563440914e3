#include "views/account/login_screen.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/validators.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/server/api_services.h"
#include "services/server/origins.h"
#include "state/common/outcome_messages.h"
#include "views/account/local_auth_services.h"
#include "views/common/app_colors.h"
#include "views/common/custom_web_view.h"
#include "views/common/extensions.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

QFont boldFont(double points, const QWidget *context) {
    return theme_roles::font(sizes::scaledPx(points, context, 1), QFont::Bold);
}

// The card's panel: the light primary colour at half opacity, a thin border and a light shadow in
// the theme's shadow colour, rounded corners. Painted here because the theme's card role brings a
// different fill, border and top margin.
class CardPanel : public QWidget {
public:
    static constexpr int shadowSpread = 1;
    static constexpr int shadowBlur = 2;
    static constexpr int shadowMargin = shadowSpread + shadowBlur;

    explicit CardPanel(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const AppTheme &theme = ThemeDatas::of(this);
        const double radius = sizes::scaled(10, this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
        // The shadow: the spread at full strength, then the blur fading out.
        QColor shade = theme.shadowColor;
        const int alpha = shade.alpha();
        painter.setPen(Qt::NoPen);
        for (int i = shadowMargin; i > 0; --i) {
            shade.setAlpha(i <= shadowSpread ? alpha : alpha * (shadowMargin - i + 1) / (shadowBlur + 2));
            painter.setBrush(shade);
            painter.drawRoundedRect(box.adjusted(-i, -i, i, i), radius + i, radius + i);
        }
        // Drawn over the page's own colour, so that the half opacity never shows the shadow through.
        painter.setBrush(theme.primaryColorLight);
        painter.drawRoundedRect(box, radius, radius);
        painter.setBrush(ColorExtenstion::getOpacity(theme.primaryColorLight, 0.5));
        painter.setPen(QPen(theme.shadowColor, 1));
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

} // namespace

LoginScreen::LoginScreen(ApiServices &api, HiveServices &hive, LocalDatas &local, QWidget *parent)
    : QWidget(parent), mApi(api), mHive(hive), mLocal(local) {
    setObjectName(QString::fromLatin1(formKey));
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    auto *card = new CardPanel(this);
    mCard = card;
    card->setObjectName(QStringLiteral("loginCard"));
    auto *column = new QVBoxLayout(card);

    auto *title = new QLabel(QStringLiteral("Sign In"), card);
    mTitle = title;
    title->setObjectName(QStringLiteral("signInTitle"));
    title->setFont(boldFont(15, nullptr));
    theme_roles::setRole(title, "accentText");
    column->addWidget(title);

    DecoratedTextField::Options email;
    email.label = QStringLiteral("Email ID");
    email.hint = QStringLiteral("Enter Email ID");
    email.keyboardType = Qt::ImhEmailCharactersOnly;
    email.autofillHints = QStringList{QStringLiteral("email")};
    email.validator = [](const QString &text) { return Validators::validateEmailTextField(text); };
    mEmail = new DecoratedTextField(email, card);
    column->addWidget(mEmail);

    DecoratedTextField::Options password;
    password.label = QStringLiteral("Password");
    password.hint = QStringLiteral("Enter Password");
    password.isPassword = true;
    // The keyboard of a password that may be shown: no prediction, no capitalisation.
    password.keyboardType = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLatin;
    password.autofillHints = QStringList{QStringLiteral("password")};
    password.validator = [](const QString &text) { return Validators::basicPasswordValidation(text); };
    password.onFieldSubmitted = [this](const QString &) { submit(); };
    mPassword = new DecoratedTextField(password, card);
    column->addWidget(mPassword);

    mSignIn = new GradientButton(
        QStringLiteral("Sign In"), [this] { submit(); }, QMargins(0, 10, 0, 10), card);
    column->addWidget(mSignIn);

    mForgot = new QPushButton(QStringLiteral("Forgot Password?"), card);
    mForgot->setObjectName(QStringLiteral("forgotPassword"));
    mForgot->setFlat(true);
    mForgot->setCursor(Qt::PointingHandCursor);
    QFont forgotFont = LocalDatas::deviceFontStyle();
    forgotFont.setPixelSize(sizes::scaledPx(16, nullptr, 1));
    mForgot->setFont(forgotFont);
    theme_roles::setRole(mForgot, "linkButton");
    connect(mForgot, &QPushButton::clicked, this,
            [this] { ContextExtension::navigationPush(this, QStringLiteral("/forgot_password_screen")); });
    column->addWidget(mForgot, 0, Qt::AlignRight);
    outer->addWidget(card, 0, Qt::AlignHCenter);

    mGapBelowCard = new QWidget(this);
    outer->addWidget(mGapBelowCard);
    mSignUp = new QLabel(this);
    mSignUp->setObjectName(QStringLiteral("signUpLink"));
    mSignUp->setTextFormat(Qt::RichText);
    showSignUpLine();
    mSignUp->setCursor(Qt::PointingHandCursor);
    theme_roles::setRole(mSignUp, "clearFrame");
    connect(mSignUp, &QLabel::linkActivated, this, [this] {
        // Opened only when it is an absolute web address with a host; a desktop that cannot start
        // a browser is said so.
        web_links::openInBrowser(this, signUpUrl());
    });
    outer->addWidget(mSignUp, 0, Qt::AlignHCenter);
    applySizes();
}

void LoginScreen::applySizes() {
    // Until the card is placed in the main window, the main window's size is the one to use.
    const QWidget *at = qobject_cast<const MainWindow *>(window()) ? this : nullptr;
    if (auto *outer = qobject_cast<QBoxLayout *>(layout()))
        outer->setContentsMargins(0, sizes::scaledPx(20, at), 0, 0);
    mCard->setFixedWidth(sizes::px(sizes::heightPercent(50, at)));
    const int padding = sizes::scaledPx(12, at) + CardPanel::shadowMargin;
    if (QLayout *column = mCard->layout()) {
        column->setContentsMargins(padding, padding, padding, padding);
        column->setSpacing(sizes::scaledPx(10, at));
    }
    mTitle->setFont(boldFont(15, at));
    // The fields, their labels and the button grow with the card, as the link under it does, so
    // that no text of the card is small beside a large one.
    const double scale = sizes::scale(at);
    for (DecoratedTextField *field : {mEmail, mPassword}) {
        if (auto *label = field->findChild<QLabel *>(QStringLiteral("label"))) {
            QFont font = label->font();
            font.setPixelSize(std::max(1, int(std::lround(14 * scale))));
            label->setFont(font);
        }
        if (auto *edit = field->findChild<QWidget *>(QStringLiteral("field"))) {
            QFont font = edit->font();
            font.setPixelSize(std::max(1, int(std::lround(14 * scale))));
            edit->setFont(font);
        }
        if (auto *error = field->findChild<QLabel *>(QStringLiteral("error"))) {
            QFont font = error->font();
            font.setPixelSize(std::max(1, int(std::lround(12 * scale))));
            error->setFont(font);
        }
    }
    if (auto *label = mSignIn->findChild<QLabel *>(QStringLiteral("text"))) {
        QFont font = label->font();
        font.setPixelSize(std::max(1, int(std::lround(14 * scale))));
        label->setFont(font);
    }
    QFont forgotFont = LocalDatas::deviceFontStyle();
    forgotFont.setPixelSize(sizes::scaledPx(16, at, 1));
    mForgot->setFont(forgotFont);
    mGapBelowCard->setFixedHeight(sizes::px(sizes::widthPercent(1, at)));
    mSignUp->setFont(boldFont(14, at));
}

void LoginScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The card opens ready to type: the caret in the e-mail field.
    if (!mFocusGiven) {
        mFocusGiven = true;
        if (auto *edit = mEmail->findChild<QWidget *>(QStringLiteral("field")))
            edit->setFocus(Qt::OtherFocusReason);
    }
}

QUrl LoginScreen::signUpUrl() {
    return QUrl(origins::api() + QStringLiteral("/KelvoraAiNotes/#signup"));
}

bool LoginScreen::openSignUp() {
    // Opened only when it is an absolute web address with a host, and only when the desktop can.
    return web_links::openInBrowser(signUpUrl());
}

void LoginScreen::showSignUpLine() {
    const AppTheme &theme = ThemeDatas::current();
    mSignUp->setText(QStringLiteral("<span style=\"color:%1\">Don't have an account? </span>"
                                    "<a href=\"signup\" style=\"color:%2; text-decoration:none\">Sign up</a>")
                         .arg(theme.secondaryHeaderColor.name(), theme.primaryColor.name()));
}

void LoginScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // The line's colours are written into its text: a theme switch writes them again.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        showSignUpLine();
}

void LoginScreen::submit() {
    // Every field shows its message; nothing is sent unless all pass.
    const bool emailOk = mEmail->validate();
    const bool passwordOk = mPassword->validate();
    if (!emailOk || !passwordOk || mBusy)
        return;
    detached(signIn(mEmail->text(), mPassword->text()), "sign-in");
}

void LoginScreen::closeLoader() {
    Navigator *navigator = Navigator::of(this);
    if (navigator && navigator->topRouteId() == mLoaderRoute)
        navigator->pop();
    mLoaderRoute = 0;
}

QCoro::Task<> LoginScreen::signIn(QString email, QString password) {
    QPointer<LoginScreen> self(this);
    mBusy = true;
    detached(ContextExtension::showPopUpLoader(this), "sign-in loader");
    if (Navigator *navigator = Navigator::of(this))
        mLoaderRoute = navigator->topRouteId();
    // Held before the request: the card may be gone when it comes back.
    LocalDatas &local = mLocal;
    const ApiResult<> signedIn = co_await mApi.login(password, email);
    outcome_messages::show(local, signedIn);
    const bool accepted = signedIn.accepted();
    if (signedIn.failed())
        DevDebugExtension::toLog(QStringLiteral("the sign-in request failed"),
                                 QStringLiteral("login got this error =>"));
    co_await delays::wait(2s);
    if (!self)
        co_return;
    mBusy = false;
    closeLoader();
    if (!accepted)
        co_return;
    if (!mHive.hasPin()) {
        // The way back from the new passcode is the sign-in itself: the session just opened ends.
        const bool created = co_await LocalAuthServices::createLock({mHive, mApi}, this, true);
        if (!self)
            co_return;
        if (!created) {
            co_await mApi.logout();
            co_return;
        }
    }
    if (self)
        ContextExtension::navigationPushRemoveUntil(this, QStringLiteral("/home"));
}
