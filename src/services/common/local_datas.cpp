/*
 * Keeps the signed-in state in memory and wipes it at sign-out. The wipe takes the id from
 * providerId, uses it on the store, and only then resets the fields. Profile changes made through
 * setUserInfo reach listeners by signal.
 */
#include "services/common/local_datas.h"

#include "services/common/fonts.h"
#include "services/common/hive_services.h"
#include "services/common/storage_services.h"
#include "services/common/ui_hooks.h"

QObject *CurrentContext::messageTarget() const {
    if (mWidget)
        return mWidget.data();
    // The QPointer empties itself when the screen is destroyed but mRecorded stays true, which
    // tells a lost screen from none recorded.
    return mRecorded ? ui_hooks::mainWindow() : nullptr;
}

LocalDatas::LocalDatas() : patientTypes{QStringLiteral("New Patient")} {}

LocalDatas::LocalDatas(StorePort store) : LocalDatas() {
    mStore = std::move(store);
}

QFont LocalDatas::deviceFontStyle() {
    return QFont(fonts::family(QStringLiteral("Roboto")));
}

void LocalDatas::deleteAllDatas() {
    if (HiveServices *store = mStore ? mStore() : nullptr) {
        // Must run before setUserInfo(std::nullopt) below, since providerId reads userInfo.
        if (const std::optional<QString> provider = providerId())
            store->claimPendingUploads(*provider);
        store->clearAllDatas();
    }
    // The visit audio fetched for playback is the service's; it does not outlive the session.
    StorageServices::clearDownloadedAudio();
    jwt.reset();
    currentContext = nullptr;
    countList = CountList();
    setUserInfo(std::nullopt);
    specialities.clear();
    pendingUploadCount = 0;
    homeOpened = false;
    templates.clear();
    generalTemplates.clear();
    currentUpload.reset();
    uploadingAppointmentIds.clear();
    lastVisitList.reset();
    ++sessionSerial;
}

void LocalDatas::setUserInfo(std::optional<UserInfo> info) {
    userInfo = std::move(info);
    // Emitted after the assignment, so directly connected slots read the new profile.
    Q_EMIT mChanges.userInfoChanged();
}

std::optional<QString> LocalDatas::providerId() const {
    // An id holding the text "null" counts as none, so no upload is claimed under it.
    if (!userInfo || userInfo->provider_id.isEmpty() || userInfo->provider_id == QLatin1String("null"))
        return std::nullopt;
    return userInfo->provider_id;
}
