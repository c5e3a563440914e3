#include "Views/login_screen.h"

#include "Services/api_services.h"
#include "Services/hive_services.h"
#include "Services/local_auth_services.h"
#include "Services/origins.h"
#include "Utils/app_colors.h"
#include "Utils/dev_debug_extension.h"
#include "Utils/extensions.h"
#include "Utils/theme_data.h"
#include "Utils/validators.h"
#include "Utils/widgets.h"
#include "platform/delays.h"
#include "platform/service_locator.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace std::chrono_literals;

LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QString::fromLatin1(formKey));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 20, 0, 0);
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("loginCard"));
    card->setProperty(ThemeDatas::roleProperty, QStringLiteral("card"));
    card->setFixedWidth(int(768 * 0.5));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);

    auto *title = new QLabel(QStringLiteral("Sign In"), card);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(15);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::primaryColor.name()));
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
    password.keyboardType = Qt::ImhHiddenText;
    password.autofillHints = QStringList{QStringLiteral("password")};
    password.validator = [](const QString &text) { return Validators::basicPasswordValidation(text); };
    password.onFieldSubmitted = [this](const QString &) { submit(); };
    mPassword = new DecoratedTextField(password, card);
    column->addWidget(mPassword);

    mSignIn = new GradientButton(
        QStringLiteral("Sign In"), [this] { submit(); }, QMargins(0, 10, 0, 10), card);
    column->addWidget(mSignIn);

    mForgot = new QPushButton(QStringLiteral("Forgot Password?"), card);
    mForgot->setFlat(true);
    mForgot->setCursor(Qt::PointingHandCursor);
    connect(mForgot, &QPushButton::clicked, this,
            [this] { ContextExtension::navigationPush(this, QStringLiteral("/forgot_password_screen")); });
    column->addWidget(mForgot, 0, Qt::AlignRight);
    outer->addWidget(card, 0, Qt::AlignHCenter);

    outer->addSpacing(int(1366 * 0.01));
    mSignUp = new QLabel(this);
    mSignUp->setTextFormat(Qt::RichText);
    mSignUp->setText(QStringLiteral("<b>Don't have an account? </b><a href=\"signup\" style=\"color:%1; "
                                    "text-decoration:none\"><b>Sign up</b></a>")
                         .arg(AppColors::primaryColor.name()));
    mSignUp->setCursor(Qt::PointingHandCursor);
    connect(mSignUp, &QLabel::linkActivated, this, [] {
        const QUrl url = signUpUrl();
        if (url.isValid() &&
            (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
            QDesktopServices::openUrl(url);
    });
    outer->addWidget(mSignUp, 0, Qt::AlignHCenter);
}

QUrl LoginScreen::signUpUrl() {
    return QUrl(origins::api() + QStringLiteral("/KelvoraAiNotes/#signup"));
}

void LoginScreen::submit() {
    // Both fields show their messages; nothing is sent unless both pass.
    const bool emailOk = mEmail->validate();
    const bool passwordOk = mPassword->validate();
    if (!emailOk || !passwordOk || mBusy)
        return;
    auto run = signIn(mEmail->text(), mPassword->text());
    Q_UNUSED(run);
}

QCoro::Task<> LoginScreen::signIn(QString email, QString password) {
    QPointer<LoginScreen> self(this);
    mBusy = true;
    auto loader = ContextExtension::showPopUpLoader(this);
    Q_UNUSED(loader);
    bool accepted = false;
    try {
        accepted = co_await get_it_bindings::getIt().get<ApiServices>().login(password, email);
    } catch (const std::exception &) {
        // The request could not be made; the card stays as typed.
        DevDebugExtension::toLog(QStringLiteral("the sign-in request failed"),
                                 QStringLiteral("login got this error =>"));
        accepted = false;
    }
    co_await delays::wait(2s);
    if (!self)
        co_return;
    mBusy = false;
    ContextExtension::navigatorPop(this);
    if (!accepted)
        co_return;
    auto &locator = get_it_bindings::getIt();
    if (!locator.get<HiveServices>().hasPin())
        co_await locator.get<LocalAuthServices>().createLock(this);
    if (self)
        ContextExtension::navigationPushRemoveUntil(this, QStringLiteral("/home"));
}
