#pragma once

#include <QColor>
#include <QPointer>
#include <QVector>
#include <QWidget>

namespace recorder {

class RecorderController;

// The live waveform of a recording: one bar per amplitude event, newest on the right, scrolling
// left when the view is full. Follows its controller: bars are added only while it records, and
// the view empties when a recording starts afresh or ends.
class WaveformView : public QWidget {
    Q_OBJECT
public:
    explicit WaveformView(QWidget *parent = nullptr);

    void setController(RecorderController *controller);
    void setWaveColor(const QColor &color);
    void clear();
    // An amplitude in dBFS; -60 dB and below draw as the flat line.
    void addAmplitude(double db);

    // Bar heights from 0 to 1, oldest first.
    const QVector<double> &levels() const { return mLevels; }

    static constexpr int barWidth = 3;
    static constexpr int barSpacing = 2;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int capacity() const;

    QPointer<RecorderController> mController;
    QColor mColor;
    QVector<double> mLevels;
};

} // namespace recorder
