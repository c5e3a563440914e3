#pragma once

#include "views/common/theme_roles.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace app_bar_detail {
// The device font at a pixel size and weight.
inline QFont textFont(int pixels, int weight = QFont::Normal) {
    return theme_roles::font(pixels, weight);
}
using theme_roles::css;
// A label inside an entry or button: presses go to what holds it.
QLabel *passiveLabel(QWidget *parent);
} // namespace app_bar_detail

// One entry of the app bar's pop-up menus: a flat, full-width row that reports its value when
// chosen. Its content is laid out by whoever builds it.
class AppBarMenuEntry : public QAbstractButton {
    Q_OBJECT
public:
    AppBarMenuEntry(QString value, QColor background, QWidget *parent = nullptr);

    const QString value;
    const QColor background;

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override;
};

// The pop-up of the profile menu and of the bell: a column of entries over the scaffold colour,
// scrolling once it reaches its maximum height. It fades in when opened, fades out when an entry
// is chosen, and deletes itself once closed.
// It is an opaque window: a translucent one draws black or nothing where no compositor runs. The
// fade is the window's opacity, which a desktop without a compositor ignores, showing the pop-up
// whole from its first frame.
class AppBarPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds transitionDuration{300};
    // The frame in the primary colour around the entries.
    static constexpr int frameWidth = 1;

    AppBarPopup(int minimumWidth, std::optional<int> maximumHeight, QWidget *owner);

    AppBarMenuEntry *addEntry(const QString &value, QColor background = QColor(Qt::transparent));
    QList<AppBarMenuEntry *> entries() const { return mEntries; }

    // Shows the pop-up with its upper left corner at the global point, kept inside the owner's window.
    void open(QPoint globalTopLeft);
    // Shows the pop-up with its upper right corner at the global point.
    void openRightAligned(QPoint globalTopRight);
    // 0 to 1 through the fade.
    double opacity() const;
    bool isClosing() const { return mClosing; }

Q_SIGNALS:
    // Once per pop-up, before it fades out.
    void chosen(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    // On an entry, Up and Down move between the entries and Enter chooses it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(const QString &value);
    void fadeOut();
    void setFade(double opacity);

    QVBoxLayout *mColumn;
    double mOpacity = 0.0;
    QVariantAnimation *mAnimation;
    QList<AppBarMenuEntry *> mEntries;
    std::optional<int> mMaximumHeight;
    bool mClosing = false;
};
