/*
 * Shows a centred loader animation first and swaps it for a player of the file after a 100 ms
 * timer. The constructor builds the loader and arms the timer; finishLoading() then removes the
 * loader and adds the player box to the same layout. Until that moment player() returns null.
 */
#include "views/visits/pc_show_audio_windows.h"

#include "base/common/delays.h"
#include "views/common/sizes.h"
#include "views/visits/player_widget_windows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

PcShowAudioWindows::PcShowAudioWindows(QString path, double width, QWidget *parent)
    : QWidget(parent), file(std::move(path)), panelWidth(width) {
    setFixedWidth(sizes::px(panelWidth));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *loader = new QLabel(this);
    loader->setObjectName(QStringLiteral("loader"));
    loader->setAlignment(Qt::AlignCenter);
    auto *movie = new QMovie(QStringLiteral(":/assets/loader/loader.gif"), QByteArray(), loader);
    // The animation is drawn at an eighth of its own size.
    movie->setScaledSize(QSize(8, 8));
    loader->setMovie(movie);
    movie->start();
    mLoader = loader;
    layout->addWidget(loader, 1);

    // With this object as the context, a box that is gone before the delay ends gets nothing.
    QTimer::singleShot(delays::ms(100ms), this, &PcShowAudioWindows::finishLoading);
}

PlayerWidgetWindows *PcShowAudioWindows::player() const {
    return mPlayer;
}

void PcShowAudioWindows::finishLoading() {
    // Makes a second call harmless: the loader is deleted and the player built once.
    if (!isLoading)
        return;
    isLoading = false;
    delete mLoader;
    mLoader = nullptr;
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("playerBox"));
    // A panelWidth of 500 gives a box of 400 before rounding.
    box->setFixedWidth(sizes::px(panelWidth * 0.8));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    mPlayer = new PlayerWidgetWindows(file, sizes::scaled(20, this), std::nullopt, std::nullopt, box);
    boxLayout->addWidget(mPlayer);
    // The cast holds because the constructor installs a QVBoxLayout; the equal stretches centre
    // the box vertically.
    auto *outer = static_cast<QVBoxLayout *>(layout());
    outer->addStretch(1);
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}
