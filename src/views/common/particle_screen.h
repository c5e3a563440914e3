#pragma once

#include <QList>
#include <QRandomGenerator>
#include <QWidget>

class QVariantAnimation;

// One dot of the particle background.
struct ParticleData {
    double x = 0;    // left edge, share of the window's width, [0, 1)
    double y = 0;    // top edge, share of the window's height, [0, 1)
    double size = 5; // diameter, [5, 13)
    // 0 to 1 and back over 1500 to 2499 ms (before scaling); the dot's opacity is its eased value.
    QVariantAnimation *controller = nullptr;
    bool looping = false;

    double opacityAnim() const;
};

// A purple-to-blue gradient with 100 dots fading in and out at random places. Each dot starts its
// own cycle after a random delay of up to 2 s and moves to a new place after every cycle. The
// cycles pause while the screen is hidden or its window minimised, and end with it.
class ParticleScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int particleCount = 100;

    explicit ParticleScreen(QWidget *parent = nullptr);

    const QList<ParticleData> &particles() const { return mParticles; }
    int loopsStarted() const;
    // The dots whose cycle runs now.
    int runningCycles() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ParticleData randomParticle();
    void startLoop(int index);
    bool inSight() const;
    void setRunning(bool running);
    void cycleEnded(int index);
    double uniform() { return random.generateDouble(); }

    QList<ParticleData> mParticles;
    QRandomGenerator random;
};
