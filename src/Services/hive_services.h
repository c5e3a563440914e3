#pragma once

#include "Models/appointment_detail_model.h"
#include "Models/basic_info_model.h"
#include "Models/upload_audio_model/upload_audio_model.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>

class Box;
class BoxStore;

// The persistent key-value store: one box file per box in the documents folder. Readers return
// what was written at once; writes of one box reach the file in call order.
class HiveServices {
public:
    inline static const QString jwtKey = QStringLiteral("jwt");
    inline static const QString isGoogleKey = QStringLiteral("isGoogle");
    inline static const QString doctorBox = QStringLiteral("doctor");
    inline static const QString appointmentsBox = QStringLiteral("appointments");
    inline static const QString userDataBox = QStringLiteral("userData");
    inline static const QString pendingUploadAudioBox = QStringLiteral("pendingUploadAudio");
    inline static const QString securityPinBox = QStringLiteral("securityPin");
    inline static const QString themeBox = QStringLiteral("theme");
    inline static const QString googleBox = QStringLiteral("google");

    HiveServices();
    ~HiveServices();
    HiveServices(const HiveServices &) = delete;
    HiveServices &operator=(const HiveServices &) = delete;

    // The folder the boxes live in (the documents folder at start-up); set before openBoxes.
    static void init(const QString &folder);
    static QString folder();

    QCoro::Task<> openBoxes();

    std::optional<QString> getJwtToken() const;
    QCoro::Task<> storeJwtToken(QString token);
    // Forgets the stored token (a sign-in that could not finish leaves none behind).
    QCoro::Task<> deleteJwtToken();

    std::optional<UserInfo> getUserData() const;
    QCoro::Task<> storeUserData(UserInfo info);

    QList<UploadAudioModel> getPendingUploadAudios() const;
    QCoro::Task<> storePendingUploadAudios(UploadAudioModel model);
    QCoro::Task<> removePendingUploadAudio();
    // Removes the first entry equal to `model` (the drain removes by identity, not position),
    // deleting its recording when the client made it. Gives false when no entry matched.
    QCoro::Task<bool> removePendingUploadAudioEntry(UploadAudioModel model);

    QList<AppointmentDetails> getLocalAppointments() const;
    QCoro::Task<> storeLocalAppointments(QList<AppointmentDetails> list);

    // The stored PIN in its protected form (a one-way hash), or a legacy plain PIN.
    std::optional<QString> getPin() const;
    bool hasPin() const { return getPin().has_value(); }
    bool checkPin(const QString &typed) const;
    // The passcode box lost bytes at opening (a damaged or torn file), or holds something that is
    // no passcode: what it gives, none or an older passcode, is not the provider's lock. Cleared
    // when a passcode is stored or deleted.
    bool pinUnreadable() const;
    QCoro::Task<> storePin(QString pin);
    QCoro::Task<> deletePin();

    bool getTheme() const;
    QCoro::Task<> storeTheme(bool flag);

    // Started, not awaited; the PIN and the theme are kept.
    void clearAllDatas();

private:
    Box *box(const QString &name) const;
    std::optional<QString> readText(const QString &boxName, const QString &key) const;
    QCoro::Task<> writeText(QString boxName, QString key, QString value);
    // The queue as stored; throws when it cannot be read whole, so that no writer replaces it.
    QList<UploadAudioModel> readQueueStrict() const;
    // An entry that cannot be read gives an empty list when lenient, else raises.
    QList<UploadAudioModel> readQueue(bool lenient) const;
    QCoro::Task<> writeQueue(const QList<UploadAudioModel> &queue);

    std::unique_ptr<BoxStore> mStore;
    std::map<QString, std::shared_ptr<Box>> mBoxes;
    bool mPinDamaged = false;
};
