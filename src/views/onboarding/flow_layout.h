#pragma once

#include <QLayout>
#include <QList>

// Lays its items out left to right, starting a new line when the width is used up; each line
// can be centred.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    FlowLayout(int hSpacing, int vSpacing, bool centred, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

    // How many lines the items take at the layout's current width.
    int lineCount() const { return mLines; }

private:
    int doLayout(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> mItems;
    int mH;
    int mV;
    bool mCentred;
    mutable int mLines = 0;
};
