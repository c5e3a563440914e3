#include "views/account/landing_screen.h"

#include "services/common/local_datas.h"
#include "views/account/login_screen.h"
#include "views/common/clear_scroll_area.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

// The images are compiled into the core library, whose resource registration is not linked in
// unless something calls it.
static void initAssets() {
    static const bool done = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    Q_UNUSED(done);
}

const QStringList &LandingScreen::certificateLogos() {
    static const QStringList logos{
        QStringLiteral(":/assets/others/hipaa.png"), QStringLiteral(":/assets/others/gdpr.png"),
        QStringLiteral(":/assets/others/cyber.png"), QStringLiteral(":/assets/others/SOC2s.png")};
    return logos;
}

LandingScreen::LandingScreen(ApiServices &api, HiveServices &hive, LocalDatas &local, QWidget *parent)
    : QWidget(parent), mLocal(local) {
    initAssets();
    setObjectName(QStringLiteral("landingScreen"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page's colour shows through the scrolling parts.
    QScrollArea *scroll = clearScrollArea(this);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    mTopSpace = new QWidget(content);
    column->addWidget(mTopSpace);

    mLogo = new QLabel(content);
    mLogo->setObjectName(QStringLiteral("landingLogo"));
    mLogo->setAlignment(Qt::AlignCenter);
    column->addWidget(mLogo);

    mLogin = new LoginScreen(api, hive, local, content);
    column->addWidget(mLogin, 0, Qt::AlignHCenter);

    auto *badges = new QHBoxLayout;
    badges->addStretch(1);
    const QStringList &logos = certificateLogos();
    for (int i = 0; i < logos.size(); ++i) {
        auto *badge = new QLabel(content);
        badge->setObjectName(QStringLiteral("certificateBadge"));
        // Every badge but the last takes the text colour; the last keeps its own.
        badge->setProperty("tinted", i + 1 < logos.size());
        badge->setAlignment(Qt::AlignCenter);
        badges->addWidget(badge);
        mBadges << badge;
    }
    badges->addStretch(1);
    column->addLayout(badges);
    column->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    outer->addWidget(scroll);
    applySizes();
    recordContext();
}

void LandingScreen::applySizes() {
    // Until the page is placed in the main window, the main window's size is the one to use.
    const QWidget *at = qobject_cast<const MainWindow *>(window()) ? this : nullptr;
    const QSize window = sizes::windowSize(at);
    if (window == mSizedFor)
        return;
    mSizedFor = window;
    mTopSpace->setFixedHeight(sizes::px(sizes::heightPercent(5, at)));
    const int logoHeight = sizes::px(sizes::heightPercent(13, at));
    mLogo->setPixmap(QPixmap(QStringLiteral(":/assets/logo/logo.png"))
                         .scaledToHeight(logoHeight, Qt::SmoothTransformation));
    const int logoMargin = sizes::scaledPx(35, at);
    mLogo->setContentsMargins(logoMargin, 0, logoMargin, 0);
    const int badgeSize = sizes::px(sizes::widthPercent(5, at));
    const QStringList &logos = certificateLogos();
    for (int i = 0; i < mBadges.size() && i < logos.size(); ++i) {
        QPixmap image =
            QPixmap(logos[i]).scaled(badgeSize, badgeSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mBadges[i]->property("tinted").toBool())
            image = widgets::tinted(image, ThemeDatas::current().secondaryHeaderColor);
        mBadges[i]->setPixmap(image);
        mBadges[i]->setFixedSize(badgeSize, badgeSize);
    }
    mLogin->applySizes();
}

void LandingScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A page built while the window had another size (a sign-out from a larger window) lays
    // itself out again for the window it is in.
    applySizes();
}

void LandingScreen::recordContext() {
    mLocal.currentContext = this;
}

void LandingScreen::showEvent(QShowEvent *event) {
    recordContext();
    QWidget::showEvent(event);
}

void LandingScreen::paintEvent(QPaintEvent *) {
    // Painted rather than set in the palette: the navigator fills its pages from the theme's
    // scaffold colour, which a palette set here would not win over under the style sheet.
    QPainter(this).fillRect(rect(), ThemeDatas::of(this).primaryColorLight);
}

void LandingScreen::keyPressEvent(QKeyEvent *event) {
    // The landing screen cannot be left backwards.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LandingScreen::mousePressEvent(QMouseEvent *event) {
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}
