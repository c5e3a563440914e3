/*
 * Builds the sign-in card and carries a sign-in from the form to the home page. The Return key in
 * the password field and the gradient button both lead to submit(), which validates the two fields
 * and starts the signIn() coroutine. While that runs, mBusy keeps a second request from starting
 * and mLoaderRoute remembers which route is the loader, so that closeLoader() can take that one
 * down. The page may be destroyed during a wait, so signIn() checks a QPointer to it before it
 * touches a member again.
 */
#include "Views/login_screen.h"

#include "Services/api_services.h"
#include "Services/hive_services.h"
#include "Services/local_datas.h"
#include "Services/origins.h"
#include "Utils/app_colors.h"
#include "Utils/dev_debug_extension.h"
#include "Utils/extensions.h"
#include "Utils/sizes.h"
#include "Utils/theme_data.h"
#include "Utils/validators.h"
#include "Utils/widgets.h"
#include "Views/custom_web_view.h"
#include "Views/local_auth_services.h"
#include "platform/delays.h"
#include "platform/navigator.h"
#include "platform/service_locator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Qt style sheets accept the alpha on the same 0 to 255 scale that QColor::alpha() returns, so no
// conversion is needed: opaque black gives rgba(0, 0, 0, 255).
QString css(const QColor &c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QFont boldFont(double points, const QWidget *context) {
    QFont font = LocalDatas::deviceFontStyle();
    font.setPixelSize(sizes::scaledPx(points, context, 1));
    font.setBold(true);
    return font;
}

// The card's panel: the light primary colour at half opacity, a thin border and a light shadow in
// the theme's shadow colour, rounded corners. Painted here because the theme's card role brings a
// different fill, border and top margin.
class CardPanel : public QWidget {
public:
    // The margin, 1 + 2 = 3 pixels, is the room the panel leaves inside its own rectangle for the
    // shadow. A widget cannot paint outside itself, and the constructor adds the same margin to
    // the card's padding.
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
        // Rings go from the largest to the smallest, so the stronger inner ones land on top. With
        // an alpha of 100, i = 3 gives 100 * 1 / 4 = 25, i = 2 gives 50, and i = 1 is the spread
        // at the full 100. The ring at i = 3 reaches exactly to the widget's edge.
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
        // Moved in by half a pixel so that the one-pixel pen covers whole pixels inside the box
        // instead of straddling its edge.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

} // namespace

// Colours are written into the style sheets and the link's markup as text, so they are the theme's
// colours at the moment of construction.
LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QString::fromLatin1(formKey));
    const AppTheme &theme = ThemeDatas::current();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, sizes::scaledPx(20), 0, 0);
    outer->setSpacing(0);
    auto *card = new CardPanel(this);
    card->setObjectName(QStringLiteral("loginCard"));
    // The width is taken from a height percentage, so the card's width does not follow the
    // window's width.
    card->setFixedWidth(sizes::px(sizes::heightPercent(50)));
    auto *column = new QVBoxLayout(card);
    // The layout measures from the widget's edge while the panel is drawn 3 pixels further in;
    // adding the margin keeps the visible padding at the scaled 12.
    const int padding = sizes::scaledPx(12) + CardPanel::shadowMargin;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(sizes::scaledPx(10));

    auto *title = new QLabel(QStringLiteral("Sign In"), card);
    title->setObjectName(QStringLiteral("signInTitle"));
    title->setFont(boldFont(15, nullptr));
    title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(theme.primaryColor)));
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
    mForgot->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; padding: 4px 0px; }")
            .arg(css(theme.secondaryHeaderColor)));
    connect(mForgot, &QPushButton::clicked, this,
            [this] { ContextExtension::navigationPush(this, QStringLiteral("/forgot_password_screen")); });
    column->addWidget(mForgot, 0, Qt::AlignRight);
    outer->addWidget(card, 0, Qt::AlignHCenter);

    outer->addSpacing(sizes::px(sizes::widthPercent(1)));
    mSignUp = new QLabel(this);
    mSignUp->setObjectName(QStringLiteral("signUpLink"));
    mSignUp->setTextFormat(Qt::RichText);
    mSignUp->setFont(boldFont(14, nullptr));
    // The href is just a trigger: the linkActivated handler ignores it and takes the address from
    // signUpUrl(). QColor::name() yields #rrggbb, which drops an alpha value.
    mSignUp->setText(QStringLiteral("<span style=\"color:%1\">Don't have an account? </span>"
                                    "<a href=\"signup\" style=\"color:%2; text-decoration:none\">Sign up</a>")
                         .arg(theme.secondaryHeaderColor.name(), theme.primaryColor.name()));
    mSignUp->setCursor(Qt::PointingHandCursor);
    mSignUp->setStyleSheet(QStringLiteral("background: transparent;"));
    connect(mSignUp, &QLabel::linkActivated, this, [] { openSignUp(); });
    outer->addWidget(mSignUp, 0, Qt::AlignHCenter);
}

// Built on the API origin, so the sign-up page follows whichever host the services use. The part
// after the hash becomes the URL's fragment.
QUrl LoginScreen::signUpUrl() {
    return QUrl(origins::api() + QStringLiteral("/KelvoraAiNotes/#signup"));
}

bool LoginScreen::openSignUp() {
    // Opened only when it is an absolute web address with a host, and only when the desktop can.
    return web_links::openInBrowser(signUpUrl());
}

void LoginScreen::submit() {
    // Every field shows its message; nothing is sent unless all pass.
    const bool emailOk = mEmail->validate();
    // Both results are stored before they are tested; joining the calls with && would skip the
    // password's message when the email fails. mBusy is tested last, so a press during a running
    // sign-in still refreshes the messages but sends nothing.
    const bool passwordOk = mPassword->validate();
    if (!emailOk || !passwordOk || mBusy)
        return;
    // The task handle can be dropped because a QCoro task starts at once and runs on without it.
    auto run = signIn(mEmail->text(), mPassword->text());
    Q_UNUSED(run);
}

// Pops only when the remembered loader is still on top, so a route opened over it is not closed by
// mistake. The id is forgotten either way.
void LoginScreen::closeLoader() {
    Navigator *navigator = Navigator::of(this);
    if (navigator && navigator->topRouteId() == mLoaderRoute)
        navigator->pop();
    mLoaderRoute = 0;
}

// The strings are taken by value because the coroutine outlives the call in submit() and needs its
// own copies after the first wait.
QCoro::Task<> LoginScreen::signIn(QString email, QString password) {
    QPointer<LoginScreen> self(this);
    mBusy = true;
    auto loader = ContextExtension::showPopUpLoader(this);
    Q_UNUSED(loader);
    // Must directly follow the loader's opening: whatever is on top now is what closeLoader()
    // later treats as the loader.
    if (Navigator *navigator = Navigator::of(this))
        mLoaderRoute = navigator->topRouteId();
    bool accepted = false;
    try {
        // Mind the order of the arguments: the password comes first, then the email.
        accepted = co_await get_it_bindings::getIt().get<ApiServices>().login(password, email);
    } catch (const std::exception &) {
        // The request could not be made or was answered with an error status: a failed sign-in.
        // The error's text may quote the request, so it is not logged.
        DevDebugExtension::toLog(QStringLiteral("the sign-in request failed"),
                                 QStringLiteral("login got this error =>"));
        accepted = false;
    }
    // Runs after success and failure alike, so the loader does not merely flash by when the answer
    // is quick. The check below covers both waits, since no member is touched between them.
    co_await delays::wait(2s);
    if (!self)
        co_return;
    mBusy = false;
    closeLoader();
    // A refused sign-in ends here with the form still in place; mBusy is already cleared, so the
    // user can try again.
    if (!accepted)
        co_return;
    auto &locator = get_it_bindings::getIt();
    // Without a stored PIN the lock is set up before home opens. That is another wait, hence the
    // second check of self before navigating.
    if (!locator.get<HiveServices>().hasPin())
        co_await locator.get<LocalAuthServices>().createLock(this);
    if (self)
        ContextExtension::navigationPushRemoveUntil(this, QStringLiteral("/home"));
}
