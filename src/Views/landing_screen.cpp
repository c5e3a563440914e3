#include "Views/landing_screen.h"

#include "Services/local_datas.h"
#include "Utils/theme_data.h"
#include "Utils/widgets.h"
#include "Views/login_screen.h"
#include "platform/service_locator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

const QStringList &LandingScreen::certificateLogos() {
    static const QStringList logos{
        QStringLiteral(":/assets/others/hipaa.png"), QStringLiteral(":/assets/others/gdpr.png"),
        QStringLiteral(":/assets/others/cyber.png"), QStringLiteral(":/assets/others/SOC2s.png")};
    return logos;
}

LandingScreen::LandingScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("landingScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ThemeDatas::current().primaryColorLight);
    setPalette(pal);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->addSpacing(int(768 * 0.05));

    auto *logo = new QLabel(content);
    logo->setObjectName(QStringLiteral("landingLogo"));
    const int logoHeight = int(768 * 0.13);
    logo->setPixmap(QPixmap(QStringLiteral(":/assets/logo/logo.png"))
                        .scaledToHeight(logoHeight, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    logo->setContentsMargins(35, 0, 35, 0);
    column->addWidget(logo);

    mLogin = new LoginScreen(content);
    column->addWidget(mLogin, 0, Qt::AlignHCenter);

    auto *badges = new QHBoxLayout;
    badges->addStretch(1);
    const int badgeSize = int(1366 * 0.05);
    const QStringList &logos = certificateLogos();
    for (int i = 0; i < logos.size(); ++i) {
        auto *badge = new QLabel(content);
        QPixmap image =
            QPixmap(logos[i]).scaled(badgeSize, badgeSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Every badge but the last takes the text colour; the last keeps its own.
        if (i + 1 < logos.size())
            image = widgets::tinted(image, ThemeDatas::current().secondaryHeaderColor);
        badge->setPixmap(image);
        badge->setFixedSize(badgeSize, badgeSize);
        badges->addWidget(badge);
    }
    badges->addStretch(1);
    column->addLayout(badges);
    column->addStretch(1);
    scroll->setWidget(content);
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
