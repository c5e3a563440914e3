#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <chrono>

class QGraphicsOpacityEffect;
class QPushButton;
class QVariantAnimation;

// A notice that blinks while shown: a flat button with its text in white on its colour. Pressing
// it does nothing.
class MyBlinkingButton : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds halfPeriod{1000};

    MyBlinkingButton(QString text, QColor color, QWidget *parent = nullptr);

    const QString text;
    const QColor color;

    double opacity() const;
    bool isBlinking() const;
    QPushButton *button() const { return mButton; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *mButton;
    QGraphicsOpacityEffect *mEffect;
    QVariantAnimation *animationController = nullptr;
};
