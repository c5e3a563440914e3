#pragma once

#include "views/common/my_blinking_button.h"
#include "views/shell/app_bar_popup.h"
#include "views/shell/notifications_widget.h"
#include "views/shell/profile_menu.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class ApiServices;
class DetailsBloc;
class HiveServices;
class LocalDatas;
class NetworkConnectionChecker;
class QNetworkAccessManager;
class QLabel;
class QPushButton;
class ThemeBloc;

// The bar across the top of the home screen: logo, offline notice, bell and profile menu. It
// follows the network checker's probes, the profile in the session (re-read on every state of the
// details holder) and the bell's poll.
class CustomAppBar : public QWidget {
    Q_OBJECT
public:
    using MenuItem = ProfileMenu::Item;
    // The profile menu's entries, in order.
    static const QList<MenuItem> &menuItems();

    // The bar follows the checker's probes, the session's profile (re-read on every state of the
    // details holder) and the theme holder; the bell polls through `api`, and the profile's
    // picture is fetched through `pictures`, the application's HTTP manager.
    CustomAppBar(ApiServices &api, LocalDatas &local, HiveServices &hive, QNetworkAccessManager &pictures,
                 NetworkConnectionChecker &checker, DetailsBloc &details, ThemeBloc &theme,
                 QWidget *parent = nullptr);
    ~CustomAppBar() override;

    // 80 for a window at least 700 wide, else 56.
    static int preferredHeight(int windowWidth);
    QSize sizeHint() const override;

    // The app lock's passcode change with the bar as its context.
    [[nodiscard]] QCoro::Task<> changePasscode(QWidget *context);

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
    QString pictureAddress() const;

    // The profile menu while it is open, else null.
    AppBarPopup *profileMenu() const { return mMenu; }
    void openProfileMenu();
    // Runs the action of a profile menu value ("profile", "tickets", ...).
    void choose(const QString &value);

    // Asks before a sign-out that would drop recordings not uploaded yet (queued, or still being
    // recorded, which are then stopped). True when the sign-out may go ahead.
    [[nodiscard]] static QCoro::Task<bool> confirmSignOut(HiveServices &hive, QPointer<QWidget> context);
    // The question before a sign-out that leaves recordings not uploaded, and the one before
    // deleting the queued ones instead.
    static QString signOutQuestion(int unsent);
    static QString deleteQueuedQuestion(int queued);

    // The one check before a session ends, whichever way: the unsaved work of every page
    // (unsaved_work::settle), then the recordings not uploaded yet. At a sign-out both the queue
    // (in `hive`) and the open recordings are asked about (confirmSignOut); at an expiry the
    // questions say that the session has expired and offer no save, and only the recordings still
    // open are asked about: the queue waits for the next sign-in either way, so no queue is needed.
    // True when the session may end; false when the provider stays with the page as it is.
    [[nodiscard]] static QCoro::Task<bool> settleSignOut(HiveServices &hive, QPointer<QWidget> context);
    [[nodiscard]] static QCoro::Task<bool> settleExpiredSession(QPointer<QWidget> context);
    // The question at an expiry while recordings are open (running, or stopped and not saved).
    static QString expiredTakesQuestion(int takes);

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
    // `changed`: the profile was saved or its picture cleared, so the picture at an unchanged address
    // may be a new one.
    void refreshProfile(bool changed);
    void applyTheme();
    void applySizes();
    void showName();
    [[nodiscard]] static QCoro::Task<> signOut(ApiServices &api, HiveServices &hive,
                                               QPointer<QWidget> context);

    ApiServices &mApi;
    LocalDatas &mLocal;
    HiveServices &mHive;
    std::optional<bool> mOnline;
    QLabel *mLogo;
    MyBlinkingButton *mNotice;
    NotificationsWidget *mBell;
    QPushButton *mProfileButton;
    QLabel *mName;
    // The provider's name as the profile holds it; the label may show it cut short.
    QString mFullName;
    QWidget *mNameGap;
    QWidget *mTrailingGap;
    Avatar *mAvatar;
    QPointer<AppBarPopup> mMenu;
    int mAppliedWidth = -1;
};
