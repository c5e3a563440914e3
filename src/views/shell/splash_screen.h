#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class ApiServices;
class DeviceInfoServices;
class HiveServices;
class LocalDatas;

// The first screen: decides between the landing screen and, through the session load and the
// app lock, the home screen.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    // `hive` holds the stored session and passcode, `local` the session being opened, `api` the
    // sign-out of a passcode that cannot be read, `device` the machine's id.
    SplashScreen(HiveServices &hive, ApiServices &api, LocalDatas &local, DeviceInfoServices &device,
                 QWidget *parent = nullptr);

    static QString footerText();
    // Said on the landing screen when the stored passcode cannot be read.
    static QString unreadablePinText();

private:
    [[nodiscard]] QCoro::Task<> decide();
    void signOutForUnreadablePin();

    HiveServices &mHive;
    ApiServices &mApi;
    LocalDatas &mLocal;
    DeviceInfoServices &mDevice;
    std::optional<QString> mToken;
};
