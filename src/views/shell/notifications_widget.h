#pragma once

#include "base/support/notifications_model.h"
#include "views/shell/app_bar_popup.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class ApiServices;
class LocalDatas;
class QLabel;
class QToolButton;

// The bell: the number of ticket notifications on a badge and their list in a menu. Asks the
// server for the list every 5 s, one request at a time.
class NotificationsWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollPeriod{5000};

    // Polls through `api`; the poll's messages go to the screen `local` names.
    NotificationsWidget(ApiServices &api, LocalDatas &local, QWidget *parent = nullptr);
    ~NotificationsWidget() override;

    QList<NotificationsModel> notifications() const { return mNotifications; }
    int count() const { return mCount; }
    // Empty for none, the number up to 99, "99+" above.
    static QString badgeText(int count);
    // The ticket a notification's text names ("Support replied to ticket #41" gives "41").
    static std::optional<QString> ticketNumberOf(const QString &text);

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
    [[nodiscard]] static QCoro::Task<> poll(QPointer<NotificationsWidget> self);

    ApiServices &mApi;
    LocalDatas &mLocal;
    QTimer timer;
    QList<NotificationsModel> mNotifications;
    int mCount = 0;
    bool mPolling = false;
    QToolButton *mBell;
    QLabel *mBadge;
    QPointer<AppBarPopup> mMenu;
};
