#pragma once

#include "views/onboarding/walk_glyphs.h"
#include "views/onboarding/walk_page.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

class GradientButton;
class ParticleScreen;
class QLabel;
class QNetworkAccessManager;
class QTimer;

// The walk-through's last page: congratulations with three cycling banners, a fixed summary of a
// plan and a scribe, the next steps and a dashboard button that leads nowhere yet.
class PcSignUpCompleteScreen : public WalkPage {
    Q_OBJECT
public:
    struct Banner {
        QString title;
        walk_glyphs::Glyph icon;
    };

    // The sample scribe's photo is fetched through `client`, the application's HTTP manager.
    explicit PcSignUpCompleteScreen(QNetworkAccessManager &client, QWidget *parent = nullptr);

    const QList<Banner> banners;
    // The entry the banner shows now.
    int bannerPosition() const { return mPosition; }
    QString bannerText() const;
    GradientButton *dashboardButton() const { return mDashboard; }
    ParticleScreen *particles() const { return mParticles; }

    static QString sampleScribeName() { return QStringLiteral("Jordan Ellis"); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void advanceBanner();
    QWidget *customTile(const QColor &color, walk_glyphs::Glyph icon, const QString &title, int pixels,
                        int weight);
    QWidget *greetCard(const QColor &boxColor, QWidget *content, walk_glyphs::Glyph icon,
                       const QColor &iconColor, const QString &title);
    QWidget *nextStepsCard(const QString &text, walk_glyphs::Glyph icon, const QString &title,
                           std::optional<int> iconSize = std::nullopt);

    int mPosition = 0;
    int mCardWidth = 0;
    QLabel *mBannerIcon = nullptr;
    QLabel *mBannerTitle = nullptr;
    QTimer *mTicker = nullptr;
    GradientButton *mDashboard = nullptr;
    ParticleScreen *mParticles = nullptr;
    QWidget *mScroll = nullptr;
};
