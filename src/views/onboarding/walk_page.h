#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QToolButton;

// The page under each step of the walk-through: its own background, and Esc closes it as the
// step's way back does, so no step is a dead end.
class WalkPage : public QWidget {
    Q_OBJECT
public:
    // No colour: the theme's page background.
    explicit WalkPage(std::optional<QColor> background = std::nullopt, QWidget *parent = nullptr);

    // A back arrow in the top-left corner, for steps without a button of their own to go back.
    QToolButton *addBackArrow(const QColor &color);
    QToolButton *backArrow() const { return mBack; }

    // True while the page is one of its navigator's routes (false once popped).
    bool onStack() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::optional<QColor> mBackground;
    QToolButton *mBack = nullptr;
};
