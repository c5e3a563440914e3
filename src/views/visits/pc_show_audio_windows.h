#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class PlayerWidgetWindows;

// Shows the loader animation for 100 ms, then a player of the file at 80 % of its width.
class PcShowAudioWindows : public QWidget {
    Q_OBJECT
public:
    // width: the box's width in logical pixels.
    PcShowAudioWindows(QString file, double width, QWidget *parent = nullptr);

    const QString file;
    // The width given at construction (QWidget::width() is the laid-out one).
    const double panelWidth;

    bool loading() const { return isLoading; }
    // Null while loading.
    PlayerWidgetWindows *player() const;

private:
    void finishLoading();

    bool isLoading = true;
    QWidget *mLoader = nullptr;
    QPointer<PlayerWidgetWindows> mPlayer;
};
