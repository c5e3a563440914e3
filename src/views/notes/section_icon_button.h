#pragma once

#include <QAbstractButton>

// An icon button of a section card's header (copy, edit, save, fold): the icon alone, centred, as
// the style sheet shows a bare tool button, and reached with the tab key as a tool button is. It
// paints its icon itself: a note holds several cards of four of these, and a tool button asks the
// style sheet for its margins once more when made and again when it is polished.
class SectionIconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SectionIconButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
