#pragma once

#include <QColor>
#include <QPushButton>

// A filled button of the walk-through: its own fill, text colour and optional outline, painted
// paler while disabled.
class WalkButton : public QPushButton {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor text = Qt::white;
        QColor outline;
        double radius = 10;
        bool bold = true;
    };

    WalkButton(const QString &text, Look look, QWidget *parent = nullptr);

    const Look look;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
