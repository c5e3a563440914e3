#include "Views/landing_screen.h"

#include "Services/local_datas.h"
#include "Utils/sizes.h"
#include "Utils/theme_data.h"
#include "Utils/theme_roles.h"
#include "Utils/widgets.h"
#include "Views/login_screen.h"
#include "platform/service_locator.h"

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

LandingScreen::LandingScreen(QWidget *parent) : QWidget(parent) {
    initAssets();
    setObjectName(QStringLiteral("landingScreen"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page's colour shows through the scrolling parts.
    theme_roles::setRole(scroll, "clearScroll");
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addSpacing(sizes::px(sizes::heightPercent(5)));

    auto *logo = new QLabel(content);
    logo->setObjectName(QStringLiteral("landingLogo"));
    const int logoHeight = sizes::px(sizes::heightPercent(13));
    logo->setPixmap(QPixmap(QStringLiteral(":/assets/logo/logo.png"))
                        .scaledToHeight(logoHeight, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    const int logoMargin = sizes::scaledPx(35);
    logo->setContentsMargins(logoMargin, 0, logoMargin, 0);
    column->addWidget(logo);

    mLogin = new LoginScreen(content);
    column->addWidget(mLogin, 0, Qt::AlignHCenter);

    auto *badges = new QHBoxLayout;
    badges->addStretch(1);
    const int badgeSize = sizes::px(sizes::widthPercent(5));
    const QStringList &logos = certificateLogos();
    for (int i = 0; i < logos.size(); ++i) {
        auto *badge = new QLabel(content);
        badge->setObjectName(QStringLiteral("certificateBadge"));
        QPixmap image =
            QPixmap(logos[i]).scaled(badgeSize, badgeSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Every badge but the last takes the text colour; the last keeps its own.
        const bool tint = i + 1 < logos.size();
        if (tint)
            image = widgets::tinted(image, ThemeDatas::current().secondaryHeaderColor);
        badge->setProperty("tinted", tint);
        badge->setAlignment(Qt::AlignCenter);
        badge->setPixmap(image);
        badge->setFixedSize(badgeSize, badgeSize);
        badges->addWidget(badge);
    }
    badges->addStretch(1);
    column->addLayout(badges);
    column->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    outer->addWidget(scroll);
    recordContext();
}

void LandingScreen::recordContext() {
    get_it_bindings::getIt().get<LocalDatas>().currentContext = this;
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
