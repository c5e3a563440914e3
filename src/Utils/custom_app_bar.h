#pragma once

#include "Models/ticket/notification_model.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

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
class AppBarPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds transitionDuration{300};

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

private:
    void choose(const QString &value);
    void fadeOut();

    QWidget *mContent;
    QVBoxLayout *mColumn;
    QGraphicsOpacityEffect *mFade;
    QVariantAnimation *mAnimation;
    QList<AppBarMenuEntry *> mEntries;
    std::optional<int> mMaximumHeight;
    bool mClosing = false;
};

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

private:
    QPushButton *mButton;
    QGraphicsOpacityEffect *mEffect;
    QVariantAnimation *animationController = nullptr;
};

// The bell: the number of ticket notifications on a badge and their list in a menu. Asks the
// server for the list every 5 s, one request at a time.
class NotificationsWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollPeriod{5000};

    explicit NotificationsWidget(QWidget *parent = nullptr);
    ~NotificationsWidget() override;

    QList<NotificationsModel> notifications() const { return mNotifications; }
    int count() const { return mCount; }
    // Empty for none, the number up to 99, "99+" above.
    static QString badgeText(int count);

    QToolButton *bell() const { return mBell; }
    // The badge; hidden while the number is 0.
    QLabel *badge() const { return mBadge; }
    // The menu while it is open, else null.
    AppBarPopup *menu() const { return mMenu; }
    bool isPolling() const { return mPolling; }

    // The bell's tap: the list in a menu under the bell; nothing without notifications.
    void openMenu();

Q_SIGNALS:
    // A poll has ended (whatever it brought) while the bell was still there.
    void polled();
    // The list shown was replaced.
    void notificationsChanged();

private:
    void tick();
    void apply(const QList<NotificationsModel> &list);
    void showBadge();
    static QCoro::Task<> poll(QPointer<NotificationsWidget> self);

    QTimer timer;
    QList<NotificationsModel> mNotifications;
    int mCount = 0;
    bool mPolling = false;
    QToolButton *mBell;
    QLabel *mBadge;
    QPointer<AppBarPopup> mMenu;
};

// The bar across the top of the home screen: logo, offline notice, bell and profile menu. It
// follows the network checker's probes, the profile in the session (re-read on every state of the
// details holder) and the bell's poll.
class CustomAppBar : public QWidget {
    Q_OBJECT
public:
    struct MenuItem {
        QString label;
        QString value;
    };
    // The profile menu's entries, in order.
    static const QList<MenuItem> &menuItems();

    explicit CustomAppBar(QWidget *parent = nullptr);
    ~CustomAppBar() override;

    // 80 for a window at least 700 wide, else 56.
    static int preferredHeight(int windowWidth);
    QSize sizeHint() const override;

    // The app lock's passcode change with the bar as its context.
    static QCoro::Task<> changePasscode(QWidget *context);

    // The latest probe result; none before the first one.
    std::optional<bool> online() const { return mOnline; }
    MyBlinkingButton *offlineNotice() const { return mNotice; }
    NotificationsWidget *notificationsWidget() const { return mBell; }
    QPushButton *profileButton() const { return mProfileButton; }
    QString providerName() const;
    QColor dotColor() const;
    // The avatar's circle radius, the dot's diameter and its white edge, in pixels.
    double avatarRadius() const;
    double dotDiameter() const;
    double dotEdge() const;
    // True while the avatar shows a picture loaded from the profile's address.
    bool showsProfilePicture() const;
    // The address of the picture shown or being loaded; empty for the default picture.
    QString pictureAddress() const { return mPictureAddress; }

    // The profile menu while it is open, else null.
    AppBarPopup *profileMenu() const { return mMenu; }
    void openProfileMenu();
    // Runs the action of a profile menu value ("profile", "tickets", ...).
    void choose(const QString &value);

    // An address the avatar may load: absolute http(s) with a host.
    static bool isPictureAddress(const QString &address);

Q_SIGNALS:
    // The avatar's picture changed (loaded, failed, or back to the default).
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Avatar;

    void setOnline(bool online);
    void refreshProfile();
    void applyTheme();
    void applySizes();
    void setPicture(const QString &address, const QPixmap &picture);
    static QCoro::Task<> loadPicture(QPointer<CustomAppBar> self, QString address, quint64 ticket);
    static QCoro::Task<> signOut(QPointer<QWidget> context);

    std::optional<bool> mOnline;
    QLabel *mLogo;
    MyBlinkingButton *mNotice;
    NotificationsWidget *mBell;
    QPushButton *mProfileButton;
    QLabel *mName;
    QWidget *mNameGap;
    QWidget *mTrailingGap;
    Avatar *mAvatar;
    QPointer<AppBarPopup> mMenu;
    QString mPictureAddress;
    quint64 mPictureTicket = 0;
    int mAppliedWidth = -1;
};
