#include "views/shell/splash_screen.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/logging.h"
#include "services/common/device_info_services.h"
#include "services/common/get_it_bindings.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"
#include "views/account/local_auth_services.h"
#include "views/common/extensions.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

// The images are compiled into the core library, whose resource registration is not linked in
// unless something calls it.
static void initAssets() {
    static const bool done = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    Q_UNUSED(done);
}

SplashScreen::SplashScreen(HiveServices &hive, ApiServices &api, LocalDatas &local,
                           DeviceInfoServices &device, QWidget *parent)
    : QWidget(parent), mHive(hive), mApi(api), mLocal(local), mDevice(device) {
    initAssets();
    setProperty(ThemeDatas::roleProperty, QStringLiteral("scaffold"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("splashLogo"));
    logo->setPixmap(QPixmap(QStringLiteral(":/assets/logo/logo.png")));
    logo->setAlignment(Qt::AlignCenter);
    const int padding = sizes::scaledPx(15);
    logo->setContentsMargins(padding, padding, padding, padding);
    column->addWidget(logo);
    column->addStretch(1);
    auto *footer = new QLabel(footerText(), this);
    footer->setObjectName(QStringLiteral("splashFooter"));
    footer->setAlignment(Qt::AlignCenter);
    QPalette footerPalette = footer->palette();
    footerPalette.setColor(QPalette::WindowText, ThemeDatas::current().secondaryHeaderColor);
    footer->setPalette(footerPalette);
    column->addWidget(footer);
    column->addSpacing(sizes::px(sizes::heightPercent(5)));
    QTimer::singleShot(0, this, [this] { detached(decide(), "splash decision"); });
}

QString SplashScreen::footerText() {
    return QStringLiteral("Clinical notes, written for you.");
}

QString SplashScreen::unreadablePinText() {
    return QStringLiteral("Your passcode could not be read. Please sign in again and set a new one.");
}

// The stored session is only opened behind the passcode: without a passcode that can be trusted
// the provider signs out, as from the forgotten-passcode alert, and signs in again.
void SplashScreen::signOutForUnreadablePin() {
    qCWarning(klvrDev) << "The stored passcode cannot be read; signing out";
    // Held apart: the splash is gone once the landing screen replaces it.
    LocalDatas &session = mLocal;
    // The store applies them in call order.
    detached(mHive.deletePin(), "passcode removal");
    detached(mApi.logout(), "sign-out");
    ContextExtension::navigationPushRemoveUntil(this, QStringLiteral("/landing_screen"));
    if (QWidget *landing = session.currentContext)
        ContextExtension::toSnack(landing, unreadablePinText());
}

QCoro::Task<> SplashScreen::decide() {
    QPointer<SplashScreen> self(this);
    // Held apart from the page: it may be gone at any resumption.
    HiveServices &hive = mHive;
    ApiServices &api = mApi;
    LocalDatas &session = mLocal;
    // The first screen is not reached through a named navigation; recorded here so that the
    // session load's messages are shown.
    session.currentContext = this;
    mToken = hive.getJwtToken();
    // Cached by the device service; the sign-in reads it again.
    detached(mDevice.getAndroidId(), "device id lookup");

    if (!mToken) {
        co_await delays::wait(3s);
        if (self)
            ContextExtension::navigationPushRemoveUntil(this, QStringLiteral("/landing_screen"));
        co_return;
    }

    co_await delays::wait(1s);
    if (!self)
        co_return;
    if (hive.pinUnreadable()) {
        signOutForUnreadablePin();
        co_return;
    }
    session.jwt = *mToken;
    const ApiResult<> load = co_await get_it_bindings::basicDataSettings(session, api);
    outcome_messages::show(session, load);
    const bool loaded = !load.failed();
    if (!loaded)
        DevDebugExtension::toLog(QStringLiteral("the profile could not be had"),
                                 QStringLiteral("basicDataSettings got this error =>"));
    if (!self)
        co_return;
    // Without a profile (the server could not be asked and none is stored) there is nothing to
    // open: the provider signs in again rather than waiting on the splash for good.
    if (!loaded || !session.userInfo) {
        ContextExtension::navigationPushRemoveUntil(this, QStringLiteral("/landing_screen"));
        if (QWidget *landing = session.currentContext)
            ContextExtension::toSnack(landing,
                                      QStringLiteral("Could not load your profile. Please sign in again."));
        co_return;
    }

    if (const auto pin = hive.getPin(); !pin) {
        co_await LocalAuthServices::createLock({hive, api}, this);
    } else {
        const bool unlocked = co_await LocalAuthServices::lockScreen({hive, api}, this, *pin);
        if (!unlocked)
            co_return;
    }
    if (self)
        ContextExtension::navigationPushRemoveUntil(this, QStringLiteral("/home"));
}
